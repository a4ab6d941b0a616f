// JPEG on libjpeg-turbo: read into the 32-bit block with the EXIF block,
// the chroma sampling and the quality of its tables kept, written at the
// quality asked for or the one read.
#include <algorithm>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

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

}  // namespace

// The decompressor and what it says as it goes.
struct JpegReading {
    jpeg_decompress_struct jpeg;
    JpegErrors errors;
    bool cmyk = false;
};

namespace {

bool ReadFailure(JpegReading* reading, std::string* error) {
    if (reading->errors.manager.msg_code == JERR_OUT_OF_MEMORY) return Fail(error, "not enough memory for the picture");
    return Fail(error, std::string("damaged: the JPEG file cannot be decoded (") + reading->errors.message + ")");
}

// What the warnings said: a picture with holes is refused.
bool ReadWhole(const JpegErrors& errors, std::string* error) {
    if (errors.truncated) return Fail(error, "truncated: the JPEG file ends before its picture does");
    if (errors.corrupt) return Fail(error, "damaged: the JPEG file's coded data is broken");
    if (errors.endedEarly) return Fail(error, "damaged: the JPEG file's coded data ends before its picture does");
    return true;
}

bool StartReading(JpegReading* reading, const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                  PictureMetadata* metadata, std::string* error) {
    jpeg_decompress_struct* jpeg = &reading->jpeg;
    if (setjmp(reading->errors.jump)) return ReadFailure(reading, error);
    jpeg_mem_src(jpeg, data, static_cast<unsigned long>(size));
    jpeg_save_markers(jpeg, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(jpeg, TRUE);
    // The limits are judged on the frame header the decoder itself uses.
    if (!WithinPictureLimits(jpeg->image_width, jpeg->image_height))
        return Fail(error, "too large: " + std::to_string(jpeg->image_width) + " x " +
                               std::to_string(jpeg->image_height) + " pixels, more than " + PictureLimitsText());
    reading->cmyk = jpeg->jpeg_color_space == JCS_CMYK || jpeg->jpeg_color_space == JCS_YCCK;
    jpeg->out_color_space = reading->cmyk ? JCS_CMYK : JCS_EXT_BGRA;   // BGRA: the fourth byte 255
    jpeg_start_decompress(jpeg);
    if (jpeg->output_width > INT32_MAX || jpeg->output_height > INT32_MAX || jpeg->output_components != 4)
        return Fail(error, "damaged: the JPEG header is broken");
    *width = static_cast<int32_t>(jpeg->output_width);
    *height = static_cast<int32_t>(jpeg->output_height);
    *metadata = {};
    metadata->alpha = false;
    KeepJpegSettings(jpeg, metadata);
    for (const jpeg_marker_struct* marker = jpeg->marker_list; marker; marker = marker->next)
        if (IsExif(marker)) {
            if (!AppendBytes(&metadata->exif, marker->data, marker->data_length))
                return Fail(error, "not enough memory for the picture");
            break;
        }
    return true;
}

// CMYK rows as blue, green, red, 255. Adobe's files store CMYK inverted (0
// = full ink); others as is.
void CmykRowsToBgr(const jpeg_decompress_struct* jpeg, uint8_t* const* rows, int32_t count) {
    const bool inverted = jpeg->saw_Adobe_marker;
    for (int32_t r = 0; r < count; ++r) {
        uint8_t* pixel = rows[r];
        for (JDIMENSION x = 0; x < jpeg->output_width; ++x, pixel += 4) {
            int c = pixel[0], m = pixel[1], y = pixel[2], k = pixel[3];
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            pixel[kBlue] = Clamp((y * k + 127) / 255);
            pixel[kGreen] = Clamp((m * k + 127) / 255);
            pixel[kRed] = Clamp((c * k + 127) / 255);
            pixel[kFourth] = 255;
        }
    }
}

}  // namespace

JpegReading* StartJpegReading(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                              PictureMetadata* metadata, std::string* error) {
    JpegReading* reading = new (std::nothrow) JpegReading;
    if (!reading) {
        Fail(error, "not enough memory for the picture");
        return nullptr;
    }
    UseErrors(reinterpret_cast<jpeg_common_struct*>(&reading->jpeg), &reading->errors);
    jpeg_create_decompress(&reading->jpeg);
    if (!StartReading(reading, data, size, width, height, metadata, error)) {
        EndJpegReading(reading);
        return nullptr;
    }
    return reading;
}

bool ReadJpegRows(JpegReading* reading, uint8_t* const* rows, int32_t count, std::string* error) {
    jpeg_decompress_struct* jpeg = &reading->jpeg;
    if (setjmp(reading->errors.jump)) return ReadFailure(reading, error);
    // Four rows a call, the warnings looked at after each: once the data has
    // a hole the rest would be filled, not decoded.
    for (int32_t done = 0; done < count;) {
        if (jpeg->output_scanline >= jpeg->output_height) return Fail(error, "damaged: the JPEG header is broken");
        const int32_t piece = std::min<int32_t>(4, count - done);
        const JDIMENSION got = jpeg_read_scanlines(jpeg, const_cast<JSAMPARRAY>(rows + done), static_cast<JDIMENSION>(piece));
        if (!ReadWhole(reading->errors, error)) return false;
        if (reading->cmyk) CmykRowsToBgr(jpeg, rows + done, static_cast<int32_t>(got));
        done += static_cast<int32_t>(got);
    }
    return true;
}

bool FinishJpegReading(JpegReading* reading, std::string* error) {
    if (setjmp(reading->errors.jump)) return ReadFailure(reading, error);
    jpeg_finish_decompress(&reading->jpeg);
    return ReadWhole(reading->errors, error);
}

void EndJpegReading(JpegReading* reading) {
    if (!reading) return;
    jpeg_destroy_decompress(&reading->jpeg);
    delete reading;
}

bool DecodeJpeg(const uint8_t* data, size_t size, ImageBlock* block, std::string* error) {
    block->bytes.clear();
    int32_t width = 0, height = 0;
    PictureMetadata metadata;
    JpegReading* reading = StartJpegReading(data, size, &width, &height, &metadata, error);
    if (!reading) return false;
    bool read = MakeImageBlock(width, height, block, error);
    if (read) {
        block->metadata = std::move(metadata);
        ImageBuffer* image = block->image();
        for (int32_t first = 0; read && first < height; first += 4) {
            uint8_t* rows[4];
            const int32_t count = std::min<int32_t>(4, height - first);
            for (int32_t i = 0; i < count; ++i) rows[i] = ImageRow(image, StorageRow(image, first + i));
            read = ReadJpegRows(reading, rows, count, error);
        }
        read = read && FinishJpegReading(reading, error);
    }
    EndJpegReading(reading);
    if (!read) block->bytes.clear();
    return read;
}

// The compressor, with the room its bytes are collected in before they go
// to the sink.
struct JpegWriting {
    jpeg_compress_struct jpeg;
    JpegErrors errors;
    jpeg_destination_mgr destination;
    JpegSink sink;
    JOCTET buffer[65536];
};

namespace {

JpegWriting* WritingOf(j_compress_ptr jpeg) { return static_cast<JpegWriting*>(jpeg->client_data); }

void JpegOutputStart(j_compress_ptr jpeg) {
    JpegWriting* writing = WritingOf(jpeg);
    writing->destination.next_output_byte = writing->buffer;
    writing->destination.free_in_buffer = sizeof writing->buffer;
}

boolean JpegOutputFull(j_compress_ptr jpeg) {
    JpegWriting* writing = WritingOf(jpeg);
    if (!writing->sink.write(writing->sink.context, writing->buffer, sizeof writing->buffer))
        ERREXIT(jpeg, JERR_OUT_OF_MEMORY);
    JpegOutputStart(jpeg);
    return TRUE;
}

void JpegOutputEnd(j_compress_ptr jpeg) {
    JpegWriting* writing = WritingOf(jpeg);
    if (!writing->sink.write(writing->sink.context, writing->buffer,
                             sizeof writing->buffer - writing->destination.free_in_buffer))
        ERREXIT(jpeg, JERR_OUT_OF_MEMORY);
}

bool WriteFailure(JpegWriting* writing, std::string* error) {
    if (writing->errors.manager.msg_code == JERR_OUT_OF_MEMORY)
        return Fail(error, "not enough memory to write the picture");
    return Fail(error, std::string("the JPEG encoder failed (") + writing->errors.message + ")");
}

bool StartWriting(JpegWriting* writing, int32_t width, int32_t height, int quality, const PictureMetadata* source,
                  std::string* error) {
    jpeg_compress_struct* jpeg = &writing->jpeg;
    if (setjmp(writing->errors.jump)) return WriteFailure(writing, error);
    writing->destination.init_destination = JpegOutputStart;
    writing->destination.empty_output_buffer = JpegOutputFull;
    writing->destination.term_destination = JpegOutputEnd;
    jpeg->dest = &writing->destination;
    jpeg->image_width = static_cast<JDIMENSION>(width);
    jpeg->image_height = static_cast<JDIMENSION>(height);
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
    return true;
}

}  // namespace

JpegWriting* StartJpegWriting(int32_t width, int32_t height, int quality, const PictureMetadata* source,
                              const JpegSink& sink, std::string* error) {
    if (quality == 0) quality = source && source->jpegQuality > 0 ? source->jpegQuality : kDefaultJpegQuality;
    quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    JpegWriting* writing = new (std::nothrow) JpegWriting;
    if (!writing) {
        Fail(error, "not enough memory to write the picture");
        return nullptr;
    }
    writing->sink = sink;
    UseErrors(reinterpret_cast<jpeg_common_struct*>(&writing->jpeg), &writing->errors);
    jpeg_create_compress(&writing->jpeg);
    writing->jpeg.client_data = writing;
    if (!StartWriting(writing, width, height, quality, source, error)) {
        EndJpegWriting(writing);
        return nullptr;
    }
    return writing;
}

bool WriteJpegRows(JpegWriting* writing, const uint8_t* const* rows, int32_t count, std::string* error) {
    if (setjmp(writing->errors.jump)) return WriteFailure(writing, error);
    // The library only reads the rows it is given.
    for (int32_t done = 0; done < count;) {
        const JDIMENSION taken = jpeg_write_scanlines(&writing->jpeg, const_cast<JSAMPARRAY>(rows + done),
                                                      static_cast<JDIMENSION>(count - done));
        if (taken == 0) return Fail(error, "the JPEG encoder failed (more rows than the picture has)");
        done += static_cast<int32_t>(taken);
    }
    return true;
}

bool FinishJpegWriting(JpegWriting* writing, std::string* error) {
    if (setjmp(writing->errors.jump)) return WriteFailure(writing, error);
    jpeg_finish_compress(&writing->jpeg);
    return true;
}

void EndJpegWriting(JpegWriting* writing) {
    if (!writing) return;
    jpeg_destroy_compress(&writing->jpeg);
    delete writing;
}

namespace {

bool AppendToFile(void* context, const uint8_t* bytes, size_t size) {
    return AppendBytes(static_cast<std::vector<uint8_t>*>(context), bytes, size);
}

}  // namespace

bool EncodeJpeg(const ImageBuffer* image, int quality, const PictureMetadata* source, std::vector<uint8_t>* file,
                std::string* error) {
    file->clear();
    JpegWriting* writing = StartJpegWriting(image->width, image->height, quality, source, {file, AppendToFile}, error);
    bool written = writing != nullptr;
    for (int32_t y = 0; written && y < image->height; ++y) {
        const uint8_t* row = ImageRow(image, StorageRow(image, y));
        written = WriteJpegRows(writing, &row, 1, error);
    }
    written = written && FinishJpegWriting(writing, error);
    EndJpegWriting(writing);
    if (!written) file->clear();
    return written;
}
