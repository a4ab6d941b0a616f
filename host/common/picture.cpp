// The Windows half of picture.h: the files themselves, and, on Windows
// itself, the platform's Imaging Component as the last resort for a file of
// no format the hosts' own codecs read.
#include "host/common/picture.h"

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "host/common/files.h"
#include "host/common/picture_codecs.h"

namespace {

// Holds one reference of a COM object and gives it back when it goes.
template <class Interface>
struct ComRef {
    Interface* pointer = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (pointer) pointer->Release();
    }
    Interface* operator->() const { return pointer; }
    Interface** Out() { return &pointer; }
};

// COM for the calling thread for the length of one read or write. A thread
// that already has COM, in either model, keeps it as it is.
struct ComSession {
    HRESULT result;
    ComSession() : result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComSession() {
        if (SUCCEEDED(result)) CoUninitialize();
    }
    ComSession(const ComSession&) = delete;
    ComSession& operator=(const ComSession&) = delete;
};

bool MakeFactory(ComRef<IWICImagingFactory>* factory, std::string* error) {
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory->Out()))))
        return Fail(error, "the system's Imaging Component (windowscodecs) is not available");
    return true;
}

std::string DecodeFailure(HRESULT result, PictureFormat format) {
    if (result == E_OUTOFMEMORY) return "not enough memory for the picture";
    const std::string name = PictureFormatName(format);
    if (result == WINCODEC_ERR_COMPONENTNOTFOUND || result == WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT ||
        result == WINCODEC_ERR_UNSUPPORTEDOPERATION || result == E_NOTIMPL)
        return "not supported: a " + name + " file of this kind";
    return "damaged: the " + name + " file's picture data cannot be decoded";
}

// The frame's pixels, converted to 32-bit blue, green, red, alpha with
// straight alpha (255 where the picture has none), into a new block.
bool DecodeWithComponent(const uint8_t* data, size_t size, PictureFormat format, ImageBlock* block,
                         std::string* error) {
    ComSession com;
    ComRef<IWICImagingFactory> factory;
    if (!MakeFactory(&factory, error)) return false;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    HRESULT result = factory->CreateStream(stream.Out());
    if (SUCCEEDED(result))
        result = stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
    if (SUCCEEDED(result))
        result = factory->CreateDecoderFromStream(stream.pointer, nullptr, WICDecodeMetadataCacheOnDemand,
                                                  decoder.Out());
    if (SUCCEEDED(result)) result = decoder->GetFrame(0, frame.Out());
    if (FAILED(result)) return Fail(error, DecodeFailure(result, format));

    UINT width = 0, height = 0;
    if (FAILED(frame->GetSize(&width, &height)) || width > INT32_MAX || height > INT32_MAX)
        return Fail(error, DecodeFailure(E_FAIL, format));
    WICPixelFormatGUID stored;
    if (FAILED(frame->GetPixelFormat(&stored))) return Fail(error, DecodeFailure(E_FAIL, format));
    IWICBitmapSource* source = frame.pointer;
    ComRef<IWICFormatConverter> converter;
    if (!IsEqualGUID(stored, GUID_WICPixelFormat32bppBGRA)) {
        result = factory->CreateFormatConverter(converter.Out());
        if (SUCCEEDED(result))
            result = converter->Initialize(frame.pointer, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                           nullptr, 0.0, WICBitmapPaletteTypeCustom);
        if (FAILED(result)) return Fail(error, DecodeFailure(WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT, format));
        source = converter.pointer;
    }
    if (!MakeImageBlock(static_cast<int32_t>(width), static_cast<int32_t>(height), block, error)) return false;
    // The component hands out rows top-down; each goes straight to its
    // storage row, so the pixels are copied once.
    ImageBuffer* image = block->image();
    const UINT stride = width * kBytesPerPixel;
    for (UINT y = 0; y < height; ++y) {
        const WICRect row = {0, static_cast<INT>(y), static_cast<INT>(width), 1};
        result = source->CopyPixels(&row, stride, stride, ImageRow(image, StorageRow(image, static_cast<int32_t>(y))));
        if (FAILED(result)) {
            block->bytes.clear();
            return Fail(error, DecodeFailure(result, format));
        }
    }
    return true;
}

}  // namespace

// Wine's Imaging Component reads the formats it shares with the hosts'
// codecs, and others, wrongly (palette colours, alpha, damaged files filled
// with grey): under Wine it is never used.
bool RunningUnderWine() {
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

bool DecodePicture(const uint8_t* data, size_t size, ImageBlock* block, PictureFormat* format, std::string* error) {
    block->bytes.clear();
    PictureHeader header;
    const bool known = ReadPictureHeader(data, size, &header, error);
    if (format) *format = header.format;
    // A file of a format the hosts read is read or refused by its own codec.
    if (header.format != PictureFormat::kUnknown) return known && DecodeKnownPicture(data, size, header, block, error);
    // Any other file, on Windows itself: whatever codecs the user has installed.
    if (RunningUnderWine()) return false;
    const std::string notAPicture = *error;
    if (!DecodeWithComponent(data, size, header.format, block, error)) {
        *error = notAPicture;
        return false;
    }
    block->metadata.alpha = false;
    return true;
}

bool ReadFromFile(void* context, uint64_t offset, void* to, size_t bytes) {
    HANDLE file = static_cast<HANDLE>(context);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return false;
    uint8_t* into = static_cast<uint8_t*>(to);
    while (bytes > 0) {
        DWORD got = 0;
        const DWORD asked = static_cast<DWORD>(std::min<size_t>(bytes, 1u << 20));
        if (!ReadFile(file, into, asked, &got, nullptr) || got == 0) return false;
        into += got;
        bytes -= got;
    }
    return true;
}

// Reads only what the header of the file at `path` needs for the picture's
// size (a TIFF's directory at its offset, a JPEG's segments by their
// lengths), so that a picture beyond the size limits is refused before a
// file of hundreds of megabytes is read whole. False, with the reason, for
// such a picture; true otherwise, also when the file cannot be opened
// (reading it whole then says why).
bool SizeAllowsReading(const char* path, std::string* error) {
    HANDLE file = OpenFileForReading(path);
    if (file == INVALID_HANDLE_VALUE) return true;
    bool allowed = true;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        const PictureSource source = {static_cast<uint64_t>(size.QuadPart), file, ReadFromFile};
        allowed = !PictureBeyondLimits(source, error);
    }
    CloseHandle(file);
    return allowed;
}

bool ReadPictureFile(const char* path, ImageBlock* block, PictureFormat* format, std::string* error,
                     PictureFileMemory* memory) {
    block->bytes.clear();
    if (format) *format = PictureFormat::kUnknown;
    if (!SizeAllowsReading(path, error)) return false;
    std::string own, reason;
    std::string& content = memory ? memory->read : own;
    switch (ReadWholeFile(path, size_t{1} << 30, &content, &reason)) {
    case ReadResult::kOk: break;
    case ReadResult::kMissing: return Fail(error, "there is no such file");
    case ReadResult::kUnreadable: return Fail(error, "the file cannot be read: " + reason);
    case ReadResult::kTooLarge:
        return Fail(error, "the file is larger than 1 GB or there is not enough memory to read it");
    }
    return DecodePicture(reinterpret_cast<const uint8_t*>(content.data()), content.size(), block, format, error);
}
