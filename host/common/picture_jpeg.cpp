// JPEG on libjpeg-turbo: read into the 32-bit block with the EXIF block,
// the chroma sampling and the quality of its tables kept, written at the
// quality asked for or the one read.
#include <algorithm>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

// jpeglib.h wants size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "host/common/picture_codecs.h"

namespace {

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    bool truncated = false;   // the data ran out
    bool corrupt = false;     // the coded data cannot be decoded as it is
    bool endedEarly = false;  // a scan's coded data ended before its picture, the file going on
    char message[JMSG_LENGTH_MAX] = "";
};

void JpegErrorExit(j_common_ptr jpeg) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(jpeg->err);
    (*jpeg->err->format_message)(jpeg, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings are decoded on, as the library does, except those that say the
// picture has holes: its data ended early, or was broken. A marker met
// inside a progressive file's refinement scan only leaves that scan's extra
// precision out, so the picture is whole and is read; met in any other scan
// it leaves blocks grey.
void JpegMessage(j_common_ptr jpeg, int level) {
    if (level >= 0) return;   // trace messages
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(jpeg->err);
    const j_decompress_ptr reading = jpeg->is_decompressor ? reinterpret_cast<j_decompress_ptr>(jpeg) : nullptr;
    switch (jpeg->err->msg_code) {
    case JWRN_JPEG_EOF: errors->truncated = true; break;
    case JWRN_HIT_MARKER:
        if (!reading || !reading->progressive_mode || reading->Ah == 0) errors->endedEarly = true;
        break;
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL: errors->corrupt = true; break;
    default: break;
    }
}

void UseErrors(jpeg_common_struct* jpeg, JpegErrors* errors) {
    jpeg->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = JpegErrorExit;
    errors->manager.emit_message = JpegMessage;
}

bool IsExif(const jpeg_marker_struct* marker) {
    return marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 && std::memcmp(marker->data, "Exif\0\0", 6) == 0;
}

// The quality (1 to 100) at which libjpeg's own scaling of its standard
// tables gives the tables nearest to the file's: the very quality for a
// file made by libjpeg or any encoder that scales those tables, the nearest
// scale for others. 0 when the file has no luma table.
int EstimatedQuality(const jpeg_decompress_struct* source) {
    const JQUANT_TBL* luma = source->quant_tbl_ptrs[0];
    const JQUANT_TBL* chroma = source->quant_tbl_ptrs[1];
    if (!luma) return 0;
    jpeg_compress_struct probe = {};
    JpegErrors errors;
    UseErrors(reinterpret_cast<jpeg_common_struct*>(&probe), &errors);
    if (setjmp(errors.jump)) {   // only the library's own set-up can fail here
        jpeg_destroy_compress(&probe);
        return 0;
    }
    jpeg_create_compress(&probe);
    probe.in_color_space = JCS_RGB;
    probe.input_components = 3;
    jpeg_set_defaults(&probe);
    bool baseline = true;   // libjpeg holds baseline tables to 255
    for (const JQUANT_TBL* table : {luma, chroma})
        for (int i = 0; table && i < DCTSIZE2; ++i) baseline = baseline && table->quantval[i] <= 255;
    int best = 0;
    long nearest = 0;
    for (int quality = 1; quality <= 100; ++quality) {
        jpeg_set_quality(&probe, quality, baseline ? TRUE : FALSE);
        long distance = 0;
        for (int i = 0; i < DCTSIZE2; ++i) {
            distance += std::labs(long(probe.quant_tbl_ptrs[0]->quantval[i]) - luma->quantval[i]);
            if (chroma) distance += std::labs(long(probe.quant_tbl_ptrs[1]->quantval[i]) - chroma->quantval[i]);
        }
        if (best == 0 || distance <= nearest) best = quality, nearest = distance;   // ties: the higher
    }
    jpeg_destroy_compress(&probe);
    return best;
}

// What a YCbCr JPEG read keeps for a JPEG written from it: its luma's
// sampling factors, where its chroma is sampled once an MCU (4:4:4, 4:2:2,
// 4:2:0, 4:4:0, 4:1:1, ...), and its quality.
void KeepJpegSettings(const jpeg_decompress_struct* jpeg, PictureMetadata* metadata) {
    metadata->jpegQuality = EstimatedQuality(jpeg);
    if (jpeg->jpeg_color_space != JCS_YCbCr || jpeg->num_components != 3) return;
    const jpeg_component_info* components = jpeg->comp_info;
    for (int c = 1; c < 3; ++c)
        if (components[c].h_samp_factor != 1 || components[c].v_samp_factor != 1) return;
    const int h = components[0].h_samp_factor, v = components[0].v_samp_factor;
    if (h * v + 2 > C_MAX_BLOCKS_IN_MCU) return;   // an MCU libjpeg would not write
    metadata->jpegSampling[0] = h, metadata->jpegSampling[1] = v;
}

uint8_t Clamp(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

bool ReadJpeg(jpeg_decompress_struct* jpeg, JpegErrors* errors, const uint8_t* data, size_t size, ImageBlock* block,
              std::string* error) {
    if (setjmp(errors->jump)) {
        block->bytes.clear();
        if (errors->manager.msg_code == JERR_OUT_OF_MEMORY) return Fail(error, "not enough memory for the picture");
        return Fail(error, std::string("damaged: the JPEG file cannot be decoded (") + errors->message + ")");
    }
    jpeg_mem_src(jpeg, data, static_cast<unsigned long>(size));
    jpeg_save_markers(jpeg, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(jpeg, TRUE);
    // The limits are judged on the frame header the decoder itself uses.
    if (!WithinPictureLimits(jpeg->image_width, jpeg->image_height))
        return Fail(error, "too large: " + std::to_string(jpeg->image_width) + " x " +
                               std::to_string(jpeg->image_height) + " pixels, more than " + PictureLimitsText());
    const bool cmyk = jpeg->jpeg_color_space == JCS_CMYK || jpeg->jpeg_color_space == JCS_YCCK;
    jpeg->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;   // BGRA: the fourth byte 255
    jpeg_start_decompress(jpeg);
    const JDIMENSION width = jpeg->output_width, height = jpeg->output_height;
    if (width > INT32_MAX || height > INT32_MAX || jpeg->output_components != 4)
        return Fail(error, "damaged: the JPEG header is broken");
    if (!MakeImageBlock(static_cast<int32_t>(width), static_cast<int32_t>(height), block, error)) return false;
    block->metadata.alpha = false;
    KeepJpegSettings(jpeg, &block->metadata);
    for (const jpeg_marker_struct* marker = jpeg->marker_list; marker; marker = marker->next)
        if (IsExif(marker)) {
            if (!AppendBytes(&block->metadata.exif, marker->data, marker->data_length)) {
                block->bytes.clear();
                return Fail(error, "not enough memory for the picture");
            }
            break;
        }
    ImageBuffer* image = block->image();
    while (jpeg->output_scanline < height) {
        JSAMPROW rows[4];
        const int32_t first = static_cast<int32_t>(jpeg->output_scanline);
        const int32_t count = std::min<int32_t>(4, static_cast<int32_t>(height) - first);
        for (int32_t i = 0; i < count; ++i) rows[i] = ImageRow(image, StorageRow(image, first + i));
        jpeg_read_scanlines(jpeg, rows, static_cast<JDIMENSION>(count));
        if (errors->truncated || errors->corrupt || errors->endedEarly) break;   // the rest would be filled, not decoded
    }
    if (!errors->truncated && !errors->corrupt && !errors->endedEarly) jpeg_finish_decompress(jpeg);
    if (errors->truncated) {
        block->bytes.clear();
        return Fail(error, "truncated: the JPEG file ends before its picture does");
    }
    if (errors->corrupt) {
        block->bytes.clear();
        return Fail(error, "damaged: the JPEG file's coded data is broken");
    }
    if (errors->endedEarly) {
        block->bytes.clear();
        return Fail(error, "damaged: the JPEG file's coded data ends before its picture does");
    }
    if (cmyk) {
        // Adobe's files store CMYK inverted (0 = full ink); others as is.
        const bool inverted = jpeg->saw_Adobe_marker;
        uint8_t* pixel = ImagePixels(image);
        for (size_t i = 0, n = size_t{width} * height; i < n; ++i, pixel += 4) {
            int c = pixel[0], m = pixel[1], y = pixel[2], k = pixel[3];
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            pixel[kBlue] = Clamp((y * k + 127) / 255);
            pixel[kGreen] = Clamp((m * k + 127) / 255);
            pixel[kRed] = Clamp((c * k + 127) / 255);
            pixel[kFourth] = 255;
        }
    }
    return true;
}

// Collects the compressed bytes in the file, a block at a time.
struct JpegOutput {
    jpeg_destination_mgr manager;
    std::vector<uint8_t>* file;
    JOCTET buffer[65536];
};

void JpegOutputStart(j_compress_ptr jpeg) {
    JpegOutput* output = reinterpret_cast<JpegOutput*>(jpeg->dest);
    output->manager.next_output_byte = output->buffer;
    output->manager.free_in_buffer = sizeof output->buffer;
}

boolean JpegOutputFull(j_compress_ptr jpeg) {
    JpegOutput* output = reinterpret_cast<JpegOutput*>(jpeg->dest);
    if (!AppendBytes(output->file, output->buffer, sizeof output->buffer)) ERREXIT(jpeg, JERR_OUT_OF_MEMORY);
    JpegOutputStart(jpeg);
    return TRUE;
}

void JpegOutputEnd(j_compress_ptr jpeg) {
    JpegOutput* output = reinterpret_cast<JpegOutput*>(jpeg->dest);
    if (!AppendBytes(output->file, output->buffer, sizeof output->buffer - output->manager.free_in_buffer))
        ERREXIT(jpeg, JERR_OUT_OF_MEMORY);
}

bool WriteJpeg(jpeg_compress_struct* jpeg, JpegErrors* errors, JpegOutput* output, const ImageBuffer* image,
               int quality, const PictureMetadata* source, std::string* error) {
    if (setjmp(errors->jump)) {
        if (errors->manager.msg_code == JERR_OUT_OF_MEMORY) return Fail(error, "not enough memory to write the picture");
        return Fail(error, std::string("the JPEG encoder failed (") + errors->message + ")");
    }
    output->manager.init_destination = JpegOutputStart;
    output->manager.empty_output_buffer = JpegOutputFull;
    output->manager.term_destination = JpegOutputEnd;
    jpeg->dest = &output->manager;
    jpeg->image_width = static_cast<JDIMENSION>(image->width);
    jpeg->image_height = static_cast<JDIMENSION>(image->height);
    jpeg->input_components = 4;
    jpeg->in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(jpeg);
    jpeg_set_quality(jpeg, quality, TRUE);
    // The chroma sampling of the JPEG the picture came from; else full
    // colour resolution at high qualities, half each way below, as common
    // encoders choose.
    const int sampling = quality >= 90 ? 1 : 2;
    const bool kept = source && source->jpegSampling[0] > 0;
    jpeg->comp_info[0].h_samp_factor = kept ? source->jpegSampling[0] : sampling;
    jpeg->comp_info[0].v_samp_factor = kept ? source->jpegSampling[1] : sampling;
    for (int c = 1; c < 3; ++c) jpeg->comp_info[c].h_samp_factor = jpeg->comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(jpeg, TRUE);
    const std::vector<uint8_t>* exif = source ? &source->exif : nullptr;
    if (exif && !exif->empty() && exif->size() <= 65533) {
        const std::vector<uint8_t> upright = ExifUpright(*exif);
        jpeg_write_marker(jpeg, JPEG_APP0 + 1, upright.data(), static_cast<unsigned int>(upright.size()));
    }
    while (jpeg->next_scanline < jpeg->image_height) {
        // The library only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPROW>(ImageRow(image, StorageRow(image, static_cast<int32_t>(jpeg->next_scanline))));
        jpeg_write_scanlines(jpeg, &row, 1);
    }
    jpeg_finish_compress(jpeg);
    return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, ImageBlock* block, std::string* error) {
    block->bytes.clear();
    jpeg_decompress_struct jpeg;
    JpegErrors errors;
    UseErrors(reinterpret_cast<jpeg_common_struct*>(&jpeg), &errors);
    jpeg_create_decompress(&jpeg);
    const bool read = ReadJpeg(&jpeg, &errors, data, size, block, error);
    jpeg_destroy_decompress(&jpeg);
    return read;
}

bool EncodeJpeg(const ImageBuffer* image, int quality, const PictureMetadata* source, std::vector<uint8_t>* file,
                std::string* error) {
    file->clear();
    if (quality == 0) quality = source && source->jpegQuality > 0 ? source->jpegQuality : kDefaultJpegQuality;
    quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    jpeg_compress_struct jpeg;
    JpegErrors errors;
    JpegOutput* output = new (std::nothrow) JpegOutput;
    if (!output) return Fail(error, "not enough memory to write the picture");
    output->file = file;
    UseErrors(reinterpret_cast<jpeg_common_struct*>(&jpeg), &errors);
    jpeg_create_compress(&jpeg);
    const bool written = WriteJpeg(&jpeg, &errors, output, image, quality, source, error);
    jpeg_destroy_compress(&jpeg);
    delete output;
    if (!written) file->clear();
    return written;
}
