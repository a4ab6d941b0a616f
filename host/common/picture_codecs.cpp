// Which codec reads a file, and the bytes the encoders collect.
#include "host/common/picture_codecs.h"

#include <new>

bool AppendBytes(std::vector<uint8_t>* file, const void* data, size_t size) {
    if (size > SIZE_MAX - file->size() || !WriteMemoryAllowed(file->size() + size)) return false;
    try {
        if (data) {
            const uint8_t* from = static_cast<const uint8_t*>(data);
            file->insert(file->end(), from, from + size);
        } else {
            file->resize(file->size() + size);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool DecodeKnownPicture(const uint8_t* data, size_t size, const PictureHeader& header, ImageBlock* block,
                        std::string* error) {
    bool decoded = false;
    switch (header.format) {
    case PictureFormat::kPng: decoded = DecodePng(data, size, block, error); break;
    case PictureFormat::kJpeg: decoded = DecodeJpeg(data, size, block, error); break;
    case PictureFormat::kTiff: decoded = DecodeTiff(data, size, block, error); break;
    case PictureFormat::kGif: decoded = DecodeGif(data, size, block, error); break;
    case PictureFormat::kWebp: decoded = DecodeWebp(data, size, block, error); break;
    case PictureFormat::kIco: decoded = DecodeIco(data, size, header, block, error); break;
    case PictureFormat::kBmp:
        decoded = header.ownBmpCodec ? DecodeBmp(data, size, block, error)
                                     : Fail(error, "not supported: a BMP of OS/2's own compressions (Huffman, 24-bit run lengths)");
        break;
    case PictureFormat::kUnknown: decoded = Fail(error, "not a picture file"); break;
    }
    if (!decoded || !OrientImageBlock(header.orientation, block, error)) {
        block->bytes.clear();
        return false;
    }
    return true;
}
