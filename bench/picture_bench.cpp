// What reading and writing a 24-megapixel PNG and JPEG costs, under Wine:
// the Imaging Component's own decode (its pixels copied out as it stores
// them, and converted to 32-bit blue, green, red, alpha), the hosts' reader
// and writer (host/common/picture.h), and plughost reading and writing the
// file with nothing done between (Flip cancelled), less its cost on a
// one-pixel picture. Medians of --runs N (default 5) in ms.
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/common/picture.h"

namespace {

double NowMs() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = NowMs();
        work();
        times.push_back(NowMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Something like a photograph for the encoders: smooth shading with fine grain.
void DrawPhotoLike(ImageBuffer* image) {
    unsigned noise = 1;
    for (int32_t y = 0; y < image->height; ++y) {
        uint8_t* pixel = ImageRow(image, StorageRow(image, y));
        for (int32_t x = 0; x < image->width; ++x, pixel += 4) {
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>((noise >> 16) & 15) - 8;
            pixel[kBlue] = static_cast<uint8_t>(std::clamp(40 + x * 180 / image->width + grain, 0, 255));
            pixel[kGreen] = static_cast<uint8_t>(std::clamp(200 - y * 150 / image->height + grain, 0, 255));
            pixel[kRed] = static_cast<uint8_t>(std::clamp((x + y) % 512 / 2 + grain, 0, 255));
            pixel[kFourth] = 255;
        }
    }
}

// The component alone: decoder, frame, and its pixels copied out in one
// call, as stored or converted to 32-bit BGRA. False if a step failed.
bool ComponentDecode(const std::vector<uint8_t>& file, bool convert, std::vector<uint8_t>* pixels) {
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT width = 0, height = 0;
    WICPixelFormatGUID format;
    IWICPixelFormatInfo* info = nullptr;
    IWICComponentInfo* component = nullptr;
    UINT bits = 32;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
              SUCCEEDED(factory->CreateStream(&stream)) &&
              SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()))) &&
              SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&width, &height)) &&
              SUCCEEDED(frame->GetPixelFormat(&format));
    IWICBitmapSource* source = frame;
    if (ok && convert) {
        ok = SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
             SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                             WICBitmapPaletteTypeCustom));
        source = converter;
    } else if (ok && SUCCEEDED(factory->CreateComponentInfo(format, &component)) &&
               SUCCEEDED(component->QueryInterface(IID_IWICPixelFormatInfo, reinterpret_cast<void**>(&info)))) {
        info->GetBitsPerPixel(&bits);
    }
    const UINT stride = (width * bits + 7) / 8;
    if (ok) {
        pixels->resize(static_cast<size_t>(stride) * height);
        ok = SUCCEEDED(source->CopyPixels(nullptr, stride, static_cast<UINT>(pixels->size()), pixels->data()));
    }
    for (IUnknown* object : std::initializer_list<IUnknown*>{info, component, converter, frame, decoder, stream, factory})
        if (object) object->Release();
    return ok;
}

// plughost.exe beside this program, run on IN with Flip cancelled; the ms it took, or -1.
double PlughostMs(const std::string& input, const std::string& output) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string folder(self);
    folder.resize(folder.find_last_of("\\/") + 1);
    std::string line = "\"" + folder + "plughost.exe\" run \"" + folder + "flip.dll\" \"" + input + "\" \"" + output +
                       "\" --dialog cancel";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE nothing = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    SetHandleInformation(nothing, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    startup.hStdOutput = startup.hStdError = nothing;
    (void)inherit;
    PROCESS_INFORMATION process = {};
    const double start = NowMs();
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(nothing);
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    const double took = NowMs() - start;
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(nothing);
    return code == 0 ? took : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int32_t width = 6000, height = 4000;
    ImageBlock block;
    std::string error;
    if (!MakeImageBlock(width, height, &block, &error)) {
        std::fprintf(stderr, "picture_bench: %s\n", error.c_str());
        return 1;
    }
    DrawPhotoLike(block.image());
    char temporary[MAX_PATH];
    GetTempPathA(sizeof temporary, temporary);
    const std::string folder = temporary;

    std::printf("24 MP (%d x %d), median of %d runs, ms\n", width, height, runs);
    std::printf("| format | file MB | component: decode, copy as stored | component: decode, convert to BGRA | "
                "DecodePicture | EncodePicture | plughost read + write, less a 1-pixel run |\n|---|---|---|---|---|---|---|\n");
    for (PictureFormat format : {PictureFormat::kPng, PictureFormat::kJpeg}) {
        std::vector<uint8_t> file, pixels;
        const double encode = MedianMs(runs, [&] {
            if (!EncodePicture(block.image(), format, PictureWriteOptions(), &file, &error))
                std::fprintf(stderr, "picture_bench: %s\n", error.c_str());
        });
        bool componentOk = true;
        const double stored = MedianMs(runs, [&] { componentOk = ComponentDecode(file, false, &pixels) && componentOk; });
        const double converted = MedianMs(runs, [&] { componentOk = ComponentDecode(file, true, &pixels) && componentOk; });
        pixels.clear();
        pixels.shrink_to_fit();
        ImageBlock decoded;
        const double ours = MedianMs(runs, [&] {
            decoded.bytes.clear();
            if (!DecodePicture(file.data(), file.size(), &decoded, nullptr, &error))
                std::fprintf(stderr, "picture_bench: %s\n", error.c_str());
        });
        decoded.bytes.clear();
        decoded.bytes.shrink_to_fit();
        // plughost on the file, writing the same format; then on a 1-pixel picture of it.
        const std::string extension = format == PictureFormat::kPng ? ".png" : ".jpg";
        const std::string big = folder + "picture_bench_in" + extension, out = folder + "picture_bench_out" + extension,
                          tiny = folder + "picture_bench_tiny" + extension;
        ImageBlock onePixel;
        MakeImageBlock(1, 1, &onePixel, &error);
        WritePictureFile(tiny.c_str(), onePixel.image(), PictureWriteOptions(), &error);
        HANDLE handle = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(handle, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
        CloseHandle(handle);
        const double whole = MedianMs(runs, [&] { PlughostMs(big, out); });
        const double startOnly = MedianMs(runs, [&] { PlughostMs(tiny, out); });
        DeleteFileA(big.c_str());
        DeleteFileA(out.c_str());
        DeleteFileA(tiny.c_str());
        std::printf("| %s | %.1f | %s | %s | %.0f | %.0f | %.0f |\n", PictureFormatName(format), file.size() / 1e6,
                    componentOk ? std::to_string(static_cast<int>(stored + 0.5)).c_str() : "failed",
                    componentOk ? std::to_string(static_cast<int>(converted + 0.5)).c_str() : "failed", ours, encode,
                    whole - startOnly);
    }
    std::fflush(stdout);
    CoUninitialize();
    return 0;
}
