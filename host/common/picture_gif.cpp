// GIF on giflib: the first frame, composed on the logical screen at its
// offset (the rest of the screen transparent), with its transparent colour;
// a GIF without any colour table is read as grey.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "host/common/picture_codecs.h"

namespace {

struct GifInput {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool ranOut;
};

int GifRead(GifFileType* gif, GifByteType* to, int count) {
    GifInput* input = static_cast<GifInput*>(gif->UserData);
    if (count < 0) return 0;
    size_t taken = static_cast<size_t>(count);
    if (taken > input->size - input->at) {
        taken = input->size - input->at;
        input->ranOut = true;
    }
    if (taken) std::memcpy(to, input->data + input->at, taken);
    input->at += taken;
    return static_cast<int>(taken);
}

bool GifFailure(int code, const GifInput& input, std::string* error) {
    if (code == D_GIF_ERR_NOT_ENOUGH_MEM) return Fail(error, "not enough memory for the picture");
    if (input.ranOut || code == D_GIF_ERR_READ_FAILED)
        return Fail(error, "truncated: the GIF file ends before its picture does");
    // The frame's coded data closed early, with the file going on.
    if (code == D_GIF_ERR_EOF_TOO_SOON)
        return Fail(error, "damaged: the GIF frame's picture data ends before its last pixel");
    const char* said = GifErrorString(code);
    return Fail(error, std::string("damaged: the GIF file cannot be decoded (") + (said ? said : "unknown error") + ")");
}

bool ReadGif(GifFileType* gif, GifInput* input, ImageBlock* block, std::string* error) {
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return GifFailure(gif->Error, *input, error);
        if (record == TERMINATE_RECORD_TYPE) return Fail(error, "damaged: the GIF file holds no picture");
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif, &code, &extension) == GIF_ERROR) return GifFailure(gif->Error, *input, error);
            if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            while (extension)
                if (DGifGetExtensionNext(gif, &extension) == GIF_ERROR) return GifFailure(gif->Error, *input, error);
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return GifFailure(gif->Error, *input, error);
        break;
    }
    const GifImageDesc& frame = gif->Image;
    const int64_t left = frame.Left, top = frame.Top, frameWidth = frame.Width, frameHeight = frame.Height;
    const int64_t width = std::max<int64_t>(gif->SWidth, left + frameWidth);
    const int64_t height = std::max<int64_t>(gif->SHeight, top + frameHeight);
    if (frameWidth <= 0 || frameHeight <= 0) return Fail(error, "damaged: the GIF frame has no pixels");
    if (!WithinPictureLimits(width, height))
        return Fail(error, "too large: " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels, more than " + PictureLimitsText());
    if (!MakeImageBlock(static_cast<int32_t>(width), static_cast<int32_t>(height), block, error)) return false;
    const bool covered = left == 0 && top == 0 && frameWidth == width && frameHeight == height;
    block->metadata.alpha = transparent != NO_TRANSPARENT_COLOR || !covered;

    // The colours: the frame's own table, else the screen's, else grey
    // levels over the indices the screen's table size would have had.
    uint8_t palette[256][4];   // blue, green, red, fourth byte
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    const int greyLevels = 2 << (input->size > 10 ? input->data[10] & 7 : 7);
    for (int i = 0; i < 256; ++i) {
        uint8_t* entry = palette[i];
        if (map) {
            const bool inside = i < map->ColorCount;
            entry[kBlue] = inside ? map->Colors[i].Blue : 0;
            entry[kGreen] = inside ? map->Colors[i].Green : 0;
            entry[kRed] = inside ? map->Colors[i].Red : 0;
        } else {
            const int level = i < greyLevels ? i * 255 / (greyLevels - 1) : 255;
            entry[kBlue] = entry[kGreen] = entry[kRed] = static_cast<uint8_t>(level);
        }
        entry[kFourth] = i == transparent ? 0 : 255;
        if (i == transparent) entry[kBlue] = entry[kGreen] = entry[kRed] = 0;
    }

    std::vector<GifPixelType> line;
    if (!AppendBytes(&line, nullptr, static_cast<size_t>(frameWidth))) {
        block->bytes.clear();
        return Fail(error, "not enough memory for the picture");
    }
    ImageBuffer* image = block->image();
    // Interlaced frames come in four passes: every 8th row from 0, every 8th
    // from 4, every 4th from 2, every 2nd from 1.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
        for (int64_t row = start; row < frameHeight; row += step) {
            if (DGifGetLine(gif, line.data(), static_cast<int>(frameWidth)) == GIF_ERROR) {
                block->bytes.clear();
                return GifFailure(gif->Error, *input, error);
            }
            uint8_t* to = ImageRow(image, StorageRow(image, static_cast<int32_t>(top + row))) + left * kBytesPerPixel;
            for (int64_t x = 0; x < frameWidth; ++x, to += 4)
                if (line[static_cast<size_t>(x)] != transparent) std::memcpy(to, palette[line[static_cast<size_t>(x)]], 4);
        }
    }
    return true;
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, ImageBlock* block, std::string* error) {
    block->bytes.clear();
    GifInput input = {data, size, 0, false};
    int code = 0;
    GifFileType* gif = DGifOpen(&input, GifRead, &code);
    if (!gif) return GifFailure(code, input, error);
    const bool read = ReadGif(gif, &input, block, error);
    DGifCloseFile(gif, &code);
    return read;
}
