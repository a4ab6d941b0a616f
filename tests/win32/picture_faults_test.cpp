// Broken and oversized pictures through plughost and hostapp, under Wine:
// each is refused with one line or one message naming the reason, nothing is
// written, and hostapp keeps the picture it had; a picture within the limits
// that does not fit in memory is said to be so.
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/files.h"
#include "host/hostapp/hostapp.h"
#include "host/hostapp/remote.h"
#include "tests/win32/dialog_harness.h"
#include "tests/win32/plugin_runs.h"

namespace {

// --- broken and oversized pictures ------------------------------------------

void Put32(std::string* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// A BMP header (file and version-3 info header) for width x height at `bits`
// per pixel whose sizes claim every pixel byte; only `present` of them follow.
std::string BmpHeader(int32_t width, int32_t height, int bits, size_t present) {
    std::string bytes(54, '\0');
    const uint64_t stride = (static_cast<uint64_t>(width < 0 ? 0 : width) * bits + 31) / 32 * 4;
    const uint64_t pixels = stride * static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    bytes[0] = 'B', bytes[1] = 'M';
    Put32(&bytes, 2, static_cast<uint32_t>(54 + pixels));
    Put32(&bytes, 10, 54);
    Put32(&bytes, 14, 40);
    Put32(&bytes, 18, static_cast<uint32_t>(width));
    Put32(&bytes, 22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = static_cast<char>(bits);
    Put32(&bytes, 34, static_cast<uint32_t>(pixels));
    bytes.append(present, '\x5A');
    return bytes;
}

struct BadPicture {
    const char* what;
    std::string bytes;     // empty with `sparseBytes`: a file of that size, all zeros but a header
    uint64_t sparseBytes = 0;
};

std::vector<BadPicture> BadPictures() {
    const std::string good = BmpHeader(6, 4, 32, 6 * 4 * 4);
    auto with = [&](size_t at, uint32_t value) {
        std::string bytes = good;
        Put32(&bytes, at, value);
        return bytes;
    };
    std::string twelve = good;
    twelve[14] = 12;   // an OS/2 header
    std::string planes = good;
    planes[26] = 0;
    std::string masks = with(30, 3);   // BI_BITFIELDS without the masks
    masks.resize(54);
    return {
        {"empty", ""},
        {"not a BMP", "hello, this is text and not a picture at all, not even close........"},
        {"cut inside the file header", good.substr(0, 9)},
        {"cut inside the info header", good.substr(0, 40)},
        {"header only", good.substr(0, 54)},
        {"cut in the last row", good.substr(0, good.size() - 5)},
        {"30000 x 30000 claimed, 1000 bytes present", BmpHeader(30000, 30000, 32, 1000)},
        {"30000 x 30000 top-down claimed", BmpHeader(30000, -30000, 24, 1000)},
        {"32769 pixels wide", BmpHeader(32769, 1, 32, 1000)},
        {"within the limits, its pixels missing", BmpHeader(10000, 9000, 32, 4096)},
        {"width 0", with(18, 0)},
        {"negative width", with(18, 0xFFFFFFF6u)},
        {"height 0", with(22, 0)},
        {"height INT_MIN", with(22, 0x80000000u)},
        {"width INT_MAX", with(18, 0x7FFFFFFFu)},
        {"33 bits a pixel", with(28, 33)},
        {"run-length compressed", with(30, 1)},
        {"colour masks missing", masks},
        {"planes 0", planes},
        {"OS/2 header", twelve},
        {"info header larger than the file", with(14, 0xFFFFFFF0u)},
        {"pixels beyond the end", with(10, 0x7FFFFFF0u)},
        {"pixels inside the header", with(10, 20)},
        {"over 1 GB", "", (1ull << 30) + 100},
    };
}

void WritePicture(const std::string& path, const BadPicture& picture) {
    if (picture.sparseBytes == 0) {
        WriteFileBytes(path, picture.bytes);
        return;
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A picture within the limits (64 million pixels): only its file's size
    // or the memory left can refuse it.
    const std::string header = BmpHeader(8000, 8000, 32, 0);
    DWORD written = 0;
    WriteFile(file, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(picture.sparseBytes);
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
}

// Every broken picture: one line on stderr, exit 2, IN as it was, and no OUT;
// an OUT that was there before is left alone.
TEST(BadPictures, PlughostRefusesEachWithOneLineAndWritesNothing) {
    ScratchFolder folder;
    const std::string input = folder.File("in.bmp"), output = folder.File("out.bmp"),
                      kept = folder.File("kept.bmp");
    WriteFileBytes(kept, "an earlier result");
    for (const BadPicture& picture : BadPictures()) {
        SCOPED_TRACE(picture.what);
        WritePicture(input, picture);
        WIN32_FILE_ATTRIBUTE_DATA before = {};
        GetFileAttributesExA(input.c_str(), GetFileExInfoStandard, &before);
        for (const std::string& out : {output, kept}) {
            ProcessResult result = RunPlughost("run " + Quoted(InBinaryFolder("negative.dll")) + " " + Quoted(input) +
                                               " " + Quoted(out) + " --dialog none");
            EXPECT_EQ(result.exitCode, 2u) << result.output;
            EXPECT_EQ(result.output.find("plughost: "), 0u) << result.output;
            EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
        }
        EXPECT_FALSE(FileExists(output));
        EXPECT_EQ(ReadFileText(kept), "an earlier result");
        WIN32_FILE_ATTRIBUTE_DATA after = {};
        GetFileAttributesExA(input.c_str(), GetFileExInfoStandard, &after);
        EXPECT_EQ(after.nFileSizeLow, before.nFileSizeLow);
        EXPECT_EQ(after.nFileSizeHigh, before.nFileSizeHigh);
        if (!picture.sparseBytes) {
            EXPECT_EQ(ReadFileText(input), picture.bytes);
        }
        DeleteFileA(input.c_str());
    }
}

// hostapp given the same pictures, on its command line and through Open:
// a message box that names the file, and the picture it had stays.
TEST(BadPictures, HostappShowsAMessageAndKeepsItsPicture) {
    ScratchFolder folder;
    const std::string plugins = folder.File("plugins"), good = folder.File("good.bmp"), bad = folder.File("bad.bmp"),
                      saved = folder.File("saved.bmp");
    CreateDirectoryA(plugins.c_str(), nullptr);
    TestImage picture(7, 5);
    picture.FillRandom(8);
    WriteBmp(good, picture);
    const std::string goodBytes = ReadFileText(good);
    const std::vector<BadPicture> pictures = BadPictures();

    HostAppStart start;
    start.pluginFolder = plugins.c_str();
    start.quitOnClose = false;
    start.show = SW_SHOWNORMAL;
    {
        SCOPED_TRACE("on the command line");
        WritePicture(bad, pictures[6]);   // the 30000 x 30000 claim
        start.picture = bad.c_str();
        MessageBoxWatch boxes;
        HWND main = CreateHostApp(GetModuleHandleA(nullptr), start);
        ASSERT_NE(main, nullptr);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_NE(boxes.seen[0].text.find("Cannot open " + bad), std::string::npos) << boxes.seen[0].text;
        DestroyWindow(main);
    }
    start.picture = good.c_str();
    HWND main = CreateHostApp(GetModuleHandleA(nullptr), start);
    ASSERT_NE(main, nullptr);
    for (const BadPicture& c : pictures) {
        SCOPED_TRACE(c.what);
        WritePicture(bad, c);
        MessageBoxWatch boxes;
        EXPECT_EQ(SendFileCommand(main, kCopyDataOpen, bad), 0);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_NE(boxes.seen[0].text.find("Cannot open " + bad), std::string::npos) << boxes.seen[0].text;
        if (!c.sparseBytes) {
            EXPECT_EQ(ReadFileText(bad), c.bytes);
        }
    }
    DeleteFileA(bad.c_str());
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, saved), 1);
    EXPECT_EQ(ReadFileText(saved), goodBytes);
    DestroyWindow(main);
}

// While the object lives, the process's free address space is taken up but
// for scattered 16 MB holes, so no block much larger than that can be had.
struct AddressSpaceHog {
    std::vector<void*> reserved;
    AddressSpaceHog() {
        constexpr SIZE_T kChunk = 16u << 20;
        for (void* at; (at = VirtualAlloc(nullptr, kChunk, MEM_RESERVE, PAGE_NOACCESS)) != nullptr;)
            reserved.push_back(at);
        for (SIZE_T size = kChunk / 2; size >= 64 * 1024; size /= 2)
            for (void* at; (at = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) != nullptr;)
                reserved.push_back(at);
        // Holes for the work that must still go on: heaps, the message box.
        for (size_t i = 0; i < 12 && i * 2 < reserved.size(); ++i) {
            VirtualFree(reserved[i * 2], 0, MEM_RELEASE);
            reserved[i * 2] = nullptr;
        }
    }
    ~AddressSpaceHog() {
        for (void* at : reserved)
            if (at) VirtualFree(at, 0, MEM_RELEASE);
    }
    AddressSpaceHog(const AddressSpaceHog&) = delete;
    AddressSpaceHog& operator=(const AddressSpaceHog&) = delete;
};

// A picture well inside the size limits that the process has no room for:
// hostapp says so and keeps the picture it had.
TEST(BadPictures, HostappSaysSoWhenAPictureWithinTheLimitsDoesNotFitInMemory) {
    ScratchFolder folder;
    const std::string plugins = folder.File("plugins"), good = folder.File("good.bmp"), big = folder.File("big.bmp"),
                      saved = folder.File("saved.bmp");
    CreateDirectoryA(plugins.c_str(), nullptr);
    TestImage picture(7, 5);
    picture.FillRandom(9);
    WriteBmp(good, picture);
    const std::string goodBytes = ReadFileText(good);
    // 8000 x 8000 at 32 bits: a 256 MB file and a 256 MB image block.
    BadPicture large{"large", "", 54 + 8000ull * 8000 * 4};
    WritePicture(big, large);

    HostAppStart start;
    start.pluginFolder = plugins.c_str();
    start.quitOnClose = false;
    start.show = SW_SHOWNORMAL;
    start.picture = good.c_str();
    HWND main = CreateHostApp(GetModuleHandleA(nullptr), start);
    ASSERT_NE(main, nullptr);
    std::vector<ShownMessageBox> seen;
    LRESULT opened = -1;
    {
        AddressSpaceHog hog;
        MessageBoxWatch boxes;
        opened = SendFileCommand(main, kCopyDataOpen, big);
        seen = boxes.seen;
    }
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].text.find("Cannot open " + big), std::string::npos) << seen[0].text;
    EXPECT_NE(seen[0].text.find("memory"), std::string::npos) << seen[0].text;
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, saved), 1);
    EXPECT_EQ(ReadFileText(saved), goodBytes);
    DestroyWindow(main);
}

// plughost started suspended with its address space taken up in chunks of
// 64 MB and more, but for a hole of `hole` bytes, so it starts and runs in
// what is left, then let run: its exit code and what it said.
ProcessResult RunPlughostInLittleRoom(const std::string& arguments, SIZE_T hole) {
    ProcessResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    std::string line = Quoted(InBinaryFolder("plughost.exe")) + " " + arguments;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "cannot start " << line;
        return result;
    }
    CloseHandle(writeEnd);
    void* kept = hole ? VirtualAllocEx(process.hProcess, nullptr, hole, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
    EXPECT_EQ(kept != nullptr, hole != 0);
    int chunks = 0;
    for (SIZE_T size = 256u << 20; size >= (64u << 20); size /= 2)
        while (VirtualAllocEx(process.hProcess, nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) ++chunks;
    EXPECT_GT(chunks, 0);
    if (kept) VirtualFreeEx(process.hProcess, kept, 0, MEM_RELEASE);
    ResumeThread(process.hThread);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    char buffer[4096];
    DWORD got = 0, available = 0;
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
           ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        result.output.append(buffer, got);
    CloseHandle(readEnd);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return result;
}

// A file of `size` bytes, all zeros after the header (sparse: it costs no
// disk).
void WriteSparsePicture(const std::string& path, const std::string& header, long long size) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = size;
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
}

// A picture within the limits that plughost has no room for: one line, exit
// 2, no OUT. With a hole left for the file's bytes, it is the image block
// that finds no room.
TEST(BadPictures, PlughostSaysSoWhenAPictureWithinTheLimitsDoesNotFitInMemory) {
    struct Case {
        int bits;
        SIZE_T hole;         // left free for the file's bytes
        const char* words;
    };
    const Case cases[] = {
        {32, 0, "not enough memory to read it"},
        // Room for the 192 MB of the file but not for the 256 MB block beside it.
        {24, 400u << 20, "not enough memory for the picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        ScratchFolder folder;
        const std::string big = folder.File("big.bmp"), output = folder.File("out.bmp");
        // 8000 x 8000, its sizes claiming every pixel byte, all there.
        WriteSparsePicture(big, BmpHeader(8000, 8000, c.bits, 0), 54 + 8000ll * 8000 * (c.bits / 8));
        const ProcessResult result = RunPlughostInLittleRoom(
            "run " + Quoted(InBinaryFolder("negative.dll")) + " " + Quoted(big) + " " + Quoted(output) +
                " --dialog none",
            c.hole);
        EXPECT_EQ(result.exitCode, 2u) << result.output;
        EXPECT_EQ(result.output.find("plughost: "), 0u) << result.output;
        EXPECT_NE(result.output.find(c.words), std::string::npos) << result.output;
        EXPECT_FALSE(FileExists(output));
    }
}

// A sparse file of `size` bytes holding `pieces` (offset, bytes), zeros elsewhere.
void WriteSparsePieces(const std::string& path, long long size, const std::vector<std::pair<long long, std::string>>& pieces) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    for (const auto& piece : pieces) {
        LARGE_INTEGER at;
        at.QuadPart = piece.first;
        DWORD written = 0;
        EXPECT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                    WriteFile(file, piece.second.data(), static_cast<DWORD>(piece.second.size()), &written, nullptr));
    }
    LARGE_INTEGER end;
    end.QuadPart = size;
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
}

std::string Little16(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Little32(uint32_t v) { return Little16(v) + Little16(v >> 16); }
std::string Big16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// 700 MB: a TIFF header, and its directory (40000 x 40000) at the very end.
std::vector<std::pair<long long, std::string>> TiffWithItsDirectoryAtTheEnd(long long size) {
    const long long directory = size - 64;
    auto entry = [](uint32_t tag, uint32_t value) { return Little16(tag) + Little16(4) + Little32(1) + Little32(value); };
    return {{0, std::string("II*\0", 4) + Little32(static_cast<uint32_t>(directory))},
            {directory, Little16(3) + entry(256, 40000) + entry(257, 40000) + entry(259, 1) + Little32(0)}};
}

// A JPEG whose frame header (50000 x 50000) follows 308 MB of APP1 segments
// (their contents zeros).
std::vector<std::pair<long long, std::string>> JpegAfterAppSegments(long long* size) {
    std::vector<std::pair<long long, std::string>> pieces = {{0, std::string("\xFF\xD8", 2)}};
    const long long segments = (308ll << 20) / 65537;
    for (long long i = 0; i < segments; ++i) pieces.push_back({2 + i * 65537, std::string("\xFF\xE1\xFF\xFF", 4)});
    const long long frame = 2 + segments * 65537;
    pieces.push_back({frame, std::string("\xFF\xC0", 2) + Big16(11) + "\x08" + Big16(50000) + Big16(50000) +
                                 std::string("\x01\x01\x11\x00", 4)});
    *size = frame + 4096;
    return pieces;
}

// A file of hundreds of megabytes whose header claims more than the limits
// is refused from the few pieces its size needs, without being read whole:
// plughost is left 48 MB of room, which reading the file would need many
// times over (and then say "not enough memory").
TEST(BadPictures, AFileOverTheLimitsIsRefusedWithoutBeingRead) {
    ScratchFolder folder;
    const std::string output = folder.File("out.bmp");
    long long jpegBytes = 0;
    const auto jpegPieces = JpegAfterAppSegments(&jpegBytes);
    struct Case {
        const char* name;
        long long size;
        std::vector<std::pair<long long, std::string>> pieces;
        const char* words;
    };
    const Case cases[] = {
        {"big.bmp", 700ll << 20, {{0, BmpHeader(40000, 40000, 32, 0)}}, "too large: 40000 x 40000"},
        {"big.tif", 700ll << 20, TiffWithItsDirectoryAtTheEnd(700ll << 20), "too large: 40000 x 40000"},
        {"big.jpg", jpegBytes, jpegPieces, "too large: 50000 x 50000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string big = folder.File(c.name);
        WriteSparsePieces(big, c.size, c.pieces);
        const ProcessResult result = RunPlughostInLittleRoom(
            "run " + Quoted(InBinaryFolder("negative.dll")) + " " + Quoted(big) + " " + Quoted(output) + " --dialog none",
            48u << 20);
        EXPECT_EQ(result.exitCode, 2u) << result.output;
        EXPECT_EQ(result.output.find("plughost: " + big + ": " + c.words), 0u) << result.output;
        EXPECT_FALSE(FileExists(output));
        DeleteFileA(big.c_str());
    }
}

}  // namespace
