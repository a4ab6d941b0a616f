// The Windows half of picture.h: decoding and encoding through the
// platform's Imaging Component, and the files themselves.
#include "host/common/picture.h"

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "host/common/files.h"

namespace {

bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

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
        return "a " + name + " file of this kind is not supported";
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

const GUID* ContainerFor(PictureFormat format) {
    switch (format) {
    case PictureFormat::kPng: return &GUID_ContainerFormatPng;
    case PictureFormat::kJpeg: return &GUID_ContainerFormatJpeg;
    case PictureFormat::kTiff: return &GUID_ContainerFormatTiff;
    default: return nullptr;
    }
}

// A stream that collects what an encoder writes in a vector, growing it by
// doubling. The system's memory stream (CreateStreamOnHGlobal) re-sizes its
// block to the exact new length at every write, and the PNG encoder writes
// in thousands of small pieces: a 24-megapixel PNG took 17.1 s under Wine
// through that stream, 10.8 s through this one (measured). Seeking and
// writing over earlier bytes work, as an encoder may go back to a header.
class VectorStream final : public IStream {
public:
    std::vector<uint8_t> bytes;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ISequentialStream) || IsEqualIID(id, IID_IStream)) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE Read(void* to, ULONG count, ULONG* done) override {
        if (!to) return STG_E_INVALIDPOINTER;
        const size_t available = position_ < bytes.size() ? bytes.size() - position_ : 0;
        const ULONG taken = static_cast<ULONG>(count < available ? count : available);
        if (taken) std::memcpy(to, bytes.data() + position_, taken);
        position_ += taken;
        if (done) *done = taken;
        return taken < count ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* from, ULONG count, ULONG* done) override {
        if (done) *done = 0;
        if (!from) return STG_E_INVALIDPOINTER;
        if (count > SIZE_MAX - position_) return STG_E_MEDIUMFULL;
        const size_t end = position_ + count;
        if (end > bytes.size() && !Grow(end)) return STG_E_MEDIUMFULL;
        if (count) std::memcpy(bytes.data() + position_, from, count);
        position_ = end;
        if (done) *done = count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* reached) override {
        LONGLONG base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
        case STREAM_SEEK_END: base = static_cast<LONGLONG>(bytes.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        const LONGLONG target = base + move.QuadPart;
        if (target < 0 || static_cast<ULONGLONG>(target) > SIZE_MAX) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<size_t>(target);
        if (reached) reached->QuadPart = position_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        if (size.QuadPart > SIZE_MAX) return STG_E_MEDIUMFULL;
        if (size.QuadPart <= bytes.size()) {
            bytes.resize(static_cast<size_t>(size.QuadPart));
            return S_OK;
        }
        return Grow(static_cast<size_t>(size.QuadPart)) ? S_OK : STG_E_MEDIUMFULL;
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* status, DWORD) override {
        if (!status) return STG_E_INVALIDPOINTER;
        *status = STATSTG();
        status->type = STGTY_STREAM;
        status->cbSize.QuadPart = bytes.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override {
        if (copy) *copy = nullptr;
        return E_NOTIMPL;
    }

private:
    // Lengthens the bytes to `size`, zero-filled, the room at least doubling.
    bool Grow(size_t size) {
        try {
            if (size > bytes.capacity()) {
                const size_t doubled = bytes.capacity() > SIZE_MAX / 2 ? SIZE_MAX : bytes.capacity() * 2;
                bytes.reserve(size > doubled ? size : doubled);
            }
            bytes.resize(size);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    LONG references_ = 1;
    size_t position_ = 0;
};

bool EncodeWithComponent(const ImageBuffer* image, PictureFormat format, const PictureWriteOptions& options,
                         std::vector<uint8_t>* file, std::string* error) {
    const GUID* container = ContainerFor(format);
    if (!container) return Fail(error, "pictures cannot be written in this format");
    const UINT width = static_cast<UINT>(image->width), height = static_cast<UINT>(image->height);
    ComSession com;
    ComRef<IWICImagingFactory> factory;
    if (!MakeFactory(&factory, error)) return false;
    ComRef<VectorStream> stream;
    ComRef<IWICBitmapEncoder> encoder;
    ComRef<IWICBitmapFrameEncode> frame;
    ComRef<IPropertyBag2> frameOptions;
    stream.pointer = new (std::nothrow) VectorStream;
    if (!stream.pointer) return Fail(error, "not enough memory to write the picture");
    HRESULT result = S_OK;
    if (SUCCEEDED(result)) result = factory->CreateEncoder(*container, nullptr, encoder.Out());
    if (SUCCEEDED(result)) result = encoder->Initialize(stream.pointer, WICBitmapEncoderNoCache);
    if (SUCCEEDED(result)) result = encoder->CreateNewFrame(frame.Out(), frameOptions.Out());
    if (SUCCEEDED(result) && format == PictureFormat::kJpeg && frameOptions.pointer) {
        PROPBAG2 option = {};
        option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_R4;
        const int quality = options.jpegQuality < 1 ? 1 : options.jpegQuality > 100 ? 100 : options.jpegQuality;
        value.fltVal = static_cast<float>(quality) / 100.0f;
        result = frameOptions->Write(1, &option, &value);
    }
    if (SUCCEEDED(result)) result = frame->Initialize(frameOptions.pointer);
    if (SUCCEEDED(result)) result = frame->SetSize(width, height);
    // JPEG has no alpha: its rows go as blue, green, red.
    const bool threeBytes = format == PictureFormat::kJpeg;
    const WICPixelFormatGUID wanted = threeBytes ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat32bppBGRA;
    WICPixelFormatGUID given = wanted;
    if (SUCCEEDED(result)) result = frame->SetPixelFormat(&given);
    if (SUCCEEDED(result) && !IsEqualGUID(given, wanted)) result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (FAILED(result))
        return Fail(error, std::string("the system cannot write ") + PictureFormatName(format) + " pictures");

    std::vector<uint8_t> converted;
    const UINT stride = width * (threeBytes ? 3 : 4);
    try {
        if (threeBytes) converted.resize(stride);
    } catch (const std::bad_alloc&) {
        return Fail(error, "not enough memory to write the picture");
    }
    ImageBuffer* pixels = const_cast<ImageBuffer*>(image);
    for (UINT y = 0; SUCCEEDED(result) && y < height; ++y) {
        uint8_t* row = ImageRow(pixels, StorageRow(pixels, static_cast<int32_t>(y)));
        if (threeBytes) {
            for (UINT x = 0; x < width; ++x) std::memcpy(&converted[x * 3], row + x * 4, 3);
            row = converted.data();
        }
        result = frame->WritePixels(1, stride, stride, row);
    }
    if (SUCCEEDED(result)) result = frame->Commit();
    if (SUCCEEDED(result)) result = encoder->Commit();
    if (FAILED(result)) {
        return Fail(error, result == E_OUTOFMEMORY ? std::string("not enough memory to write the picture")
                                                   : std::string("the system could not encode the ") +
                                                         PictureFormatName(format) + " picture");
    }
    *file = std::move(stream->bytes);
    return true;
}

}  // namespace

bool DecodePicture(const uint8_t* data, size_t size, ImageBlock* block, PictureFormat* format, std::string* error) {
    block->bytes.clear();
    PictureHeader header;
    const bool known = ReadPictureHeader(data, size, &header, error);
    if (format) *format = header.format;
    if (!known) return false;
    const bool decoded = header.ownBmpCodec ? DecodeBmp(data, size, block, error)
                                            : DecodeWithComponent(data, size, header.format, block, error);
    if (!decoded || !OrientImageBlock(header.orientation, block, error)) {
        block->bytes.clear();
        return false;
    }
    return true;
}

bool EncodePicture(const ImageBuffer* image, PictureFormat format, const PictureWriteOptions& options,
                   std::vector<uint8_t>* file, std::string* error) {
    if (image->width <= 0 || image->height <= 0 || int64_t{image->width} * image->height > kMaxBmpPixels)
        return Fail(error, "the picture has an unusable size");
    if (format == PictureFormat::kBmp) return EncodeBmp(image, file, error);
    return EncodeWithComponent(image, format, options, file, error);
}

bool ReadPictureFile(const char* path, ImageBlock* block, PictureFormat* format, std::string* error) {
    block->bytes.clear();
    if (format) *format = PictureFormat::kUnknown;
    std::string content, reason;
    switch (ReadWholeFile(path, size_t{1} << 30, &content, &reason)) {
    case ReadResult::kOk: break;
    case ReadResult::kMissing: return Fail(error, "there is no such file");
    case ReadResult::kUnreadable: return Fail(error, "the file cannot be read: " + reason);
    case ReadResult::kTooLarge:
        return Fail(error, "the file is larger than 1 GB or there is not enough memory to read it");
    }
    return DecodePicture(reinterpret_cast<const uint8_t*>(content.data()), content.size(), block, format, error);
}

bool WritePictureFile(const char* path, const ImageBuffer* image, const PictureWriteOptions& options,
                      std::string* error) {
    const PictureFormat format = WritableFormatForPath(path);
    if (!CanWritePictureFormat(format))
        return Fail(error, std::string("the file name must end in ") + WritableExtensionsText());
    std::vector<uint8_t> file;
    if (!EncodePicture(image, format, options, &file, error)) return false;
    std::string reason;
    if (!WriteFileAtomically(path, file.data(), file.size(), &reason)) return Fail(error, reason);
    return true;
}
