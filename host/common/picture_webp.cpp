// WebP on libwebp: a still picture decoded straight into the block, the
// first frame of an animation composed on its canvas (the rest of it
// transparent), the EXIF chunk kept; written lossy at the quality asked for,
// lossless at 100, with alpha where the picture has it.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <cstring>

#include "host/common/picture_codecs.h"

namespace {

constexpr int kLosslessQuality = 100;

bool WebpFailure(VP8StatusCode status, std::string* error) {
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return Fail(error, "not enough memory for the picture");
    case VP8_STATUS_NOT_ENOUGH_DATA: return Fail(error, "truncated: the WebP file ends before its picture does");
    case VP8_STATUS_UNSUPPORTED_FEATURE: return Fail(error, "not supported: a WebP file of this kind");
    default: return Fail(error, "damaged: the WebP file's picture data cannot be decoded");
    }
}

// The EXIF chunk as a JPEG's EXIF segment holds it, "Exif\0\0" first.
bool KeepExif(const WebPDemuxer* demux, PictureMetadata* metadata) {
    WebPChunkIterator chunk;
    if (!WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) return true;
    const WebPData& payload = chunk.chunk;
    const bool prefixed = payload.size >= 6 && std::memcmp(payload.bytes, "Exif\0\0", 6) == 0;
    const bool kept = (prefixed || AppendBytes(&metadata->exif, "Exif\0\0", 6)) &&
                      AppendBytes(&metadata->exif, payload.bytes, payload.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    return kept;
}

// The first frame of an animation, as the animation decoder composes it on
// the canvas (top-down), copied into the bottom-up block.
bool ReadFirstFrame(const WebPData& whole, ImageBlock* block, std::string* error) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return Fail(error, "the WebP library cannot be used");
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&whole, &options);
    if (!decoder) return Fail(error, "damaged: the WebP animation cannot be decoded");
    WebPAnimInfo info;
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    bool read = WebPAnimDecoderGetInfo(decoder, &info) && WithinPictureLimits(info.canvas_width, info.canvas_height);
    if (!read) Fail(error, "damaged: the WebP animation's canvas is broken");
    if (read) read = MakeImageBlock(static_cast<int32_t>(info.canvas_width), static_cast<int32_t>(info.canvas_height),
                                    block, error);
    if (read && !WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) {
        block->bytes.clear();
        read = Fail(error, "damaged: the WebP animation's first frame cannot be decoded");
    }
    if (read) {
        ImageBuffer* image = block->image();
        const size_t stride = size_t{info.canvas_width} * kBytesPerPixel;
        for (int32_t y = 0; y < image->height; ++y)
            std::memcpy(ImageRow(image, StorageRow(image, y)), canvas + stride * static_cast<size_t>(y), stride);
    }
    WebPAnimDecoderDelete(decoder);
    return read;
}

bool ReadStill(const uint8_t* data, size_t size, ImageBlock* block, std::string* error) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return Fail(error, "the WebP library cannot be used");
    const VP8StatusCode features = WebPGetFeatures(data, size, &config.input);
    if (features != VP8_STATUS_OK) return WebpFailure(features, error);
    // The limits are judged on the size the decoder will fill.
    if (!WithinPictureLimits(config.input.width, config.input.height))
        return Fail(error, "too large: " + std::to_string(config.input.width) + " x " +
                               std::to_string(config.input.height) + " pixels, more than " + PictureLimitsText());
    if (!MakeImageBlock(config.input.width, config.input.height, block, error)) return false;
    ImageBuffer* image = block->image();
    // The decoder writes rows top-down; flipped, the first lands on the
    // block's last storage row.
    config.options.flip = 1;
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = ImagePixels(image);
    config.output.u.RGBA.stride = image->width * kBytesPerPixel;
    config.output.u.RGBA.size = block->bytes.size() - kImageHeaderBytes;
    const VP8StatusCode status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        block->bytes.clear();
        return WebpFailure(status, error);
    }
    block->metadata.alpha = config.input.has_alpha != 0;
    return true;
}

int WebpWrite(const uint8_t* data, size_t size, const WebPPicture* picture) {
    return AppendBytes(static_cast<std::vector<uint8_t>*>(picture->custom_ptr), data, size) ? 1 : 0;
}

const char* EncodeFailure(WebPEncodingError code) {
    switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BAD_WRITE: return "not enough memory to write the picture";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "the WebP encoder failed (a WebP picture is at most 16383 pixels each way)";
    default: return "the WebP encoder failed";
    }
}

}  // namespace

bool DecodeWebp(const uint8_t* data, size_t size, ImageBlock* block, std::string* error) {
    block->bytes.clear();
    const WebPData whole = {data, size};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    WebPDemuxer* demux = WebPDemuxPartial(&whole, &state);
    if (!demux || state != WEBP_DEMUX_DONE) {
        if (demux) WebPDemuxDelete(demux);
        return Fail(error, state == WEBP_DEMUX_PARSE_ERROR ? "damaged: the WebP file's structure is broken"
                                                           : "truncated: the WebP file ends before its picture does");
    }
    const uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    bool read = (flags & ANIMATION_FLAG) ? ReadFirstFrame(whole, block, error) : ReadStill(data, size, block, error);
    if (read && (flags & ANIMATION_FLAG)) {
        // Transparent where the first frame has alpha or leaves the canvas bare.
        WebPIterator frame;
        block->metadata.alpha = true;
        if (WebPDemuxGetFrame(demux, 1, &frame)) {
            block->metadata.alpha = frame.has_alpha || frame.x_offset != 0 || frame.y_offset != 0 ||
                                    frame.width != block->image()->width || frame.height != block->image()->height;
            WebPDemuxReleaseIterator(&frame);
        }
    }
    if (read && !KeepExif(demux, &block->metadata)) {
        block->bytes.clear();
        read = Fail(error, "not enough memory for the picture");
    }
    WebPDemuxDelete(demux);
    return read;
}

bool EncodeWebp(const ImageBuffer* image, bool alpha, int quality, std::vector<uint8_t>* file, std::string* error) {
    file->clear();
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return Fail(error, "the WebP library cannot be used");
    const bool lossless = quality >= kLosslessQuality;
    config.lossless = lossless ? 1 : 0;
    // Lossless: the library's usual effort; lossy: the quality asked for.
    config.quality = lossless ? 75.0f : static_cast<float>(quality < 1 ? 1 : quality);
    config.method = 4;
    picture.width = image->width;
    picture.height = image->height;
    picture.use_argb = lossless ? 1 : 0;
    picture.writer = WebpWrite;
    picture.custom_ptr = file;
    // The top row is the block's last storage row; each next one lies a
    // stride lower.
    const int stride = image->width * kBytesPerPixel;
    const uint8_t* top = ImageRow(image, StorageRow(image, 0));
    bool written = alpha ? WebPPictureImportBGRA(&picture, top, -stride) : WebPPictureImportBGRX(&picture, top, -stride);
    if (!written) {
        WebPPictureFree(&picture);
        return Fail(error, "not enough memory to write the picture");
    }
    written = WebPEncode(&config, &picture) != 0;
    if (!written) Fail(error, EncodeFailure(picture.error_code));
    WebPPictureFree(&picture);
    if (!written) file->clear();
    return written;
}
