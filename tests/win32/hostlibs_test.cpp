// The stand-in host libraries, through their real DLLs.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "frame/host.h"
#include "host/hostprefs/store_report.h"
#include "tests/win32/test_support.h"

namespace {

class Store : public ::testing::Test {
protected:
    ScratchFolder folder;
    std::string path = folder.File("prefs.ini");
    ScopedEnvironment environment{"HOSTPREFS_FILE", path};
};

}  // namespace

TEST_F(Store, RoundTripsSignedValuesAndAnswers0xFFFFForMissingKeys) {
    EXPECT_EQ(GetProInt("CONTRAST", "SHIFT"), 0xFFFF);   // no file yet
    SetPublic(0);
    for (int value : {-20, 0, 1, -1, 65536, INT_MIN, INT_MAX}) {
        WriteProInt("CONTRAST", "SHIFT", value, 1);
        EXPECT_EQ(GetProInt("CONTRAST", "SHIFT"), value);
    }
    WriteProInt("CONTRAST", "STRETCH", 150, 1);
    WriteProInt("EMBOSS", "STRETCH", -7, 1);
    EXPECT_EQ(GetProInt("CONTRAST", "STRETCH"), 150);
    EXPECT_EQ(GetProInt("EMBOSS", "STRETCH"), -7);
    EXPECT_EQ(GetProInt("EMBOSS", "SHIFT"), 0xFFFF);
    EXPECT_EQ(GetProInt("PIXELIZE", "GRAIN"), 0xFFFF);
    EXPECT_NE(ReadFileText(path).find("[CONTRAST]"), std::string::npos);
}

TEST_F(Store, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    WriteFileBytes(path, "; kept\r\n[OTHER]\r\nX=5\r\n");
    WriteProInt("NEGATIVE", "COLORS", 20, 1);
    EXPECT_EQ(GetProInt("OTHER", "X"), 5);
    EXPECT_EQ(ReadFileText(path).rfind("; kept", 0), 0u);
    // Beside the store only its lock file, which stays (empty) for the
    // next writer.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(folder.File("*").c_str(), &found);
    std::vector<std::string> files;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"prefs.ini", "prefs.ini.lock"}));
    EXPECT_EQ(ReadFileText(path + ".lock"), "");
}

TEST_F(Store, BadStoresReadAsMissingAndAreNeverLost) {
    struct Case { const char* what; std::string content; };
    const Case cases[] = {
        {"malformed value", "[FLIP]\r\nFLIPDEG=ninety\r\n"},
        {"out of range", "[FLIP]\r\nFLIPDEG=99999999999\r\n"},
        {"binary garbage", std::string("\0\xff[FLIP\n=\n\x01", 12)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        WriteFileBytes(path, c.content);
        EXPECT_EQ(GetProInt("FLIP", "FLIPDEG"), 0xFFFF) << c.what;
        WriteProInt("FLIP", "TOPBOTTOM", 1, 1);
        EXPECT_EQ(GetProInt("FLIP", "TOPBOTTOM"), 1) << c.what;
        EXPECT_EQ(ReadFileText(path).compare(0, c.content.size(), c.content), 0) << c.what << ": old text kept";
    }
}

// What the store told its host, through the report a host can set.
std::vector<std::string> g_reports;
void WINAPI RecordReport(const char* store, const char* reason) {
    g_reports.push_back(std::string(store) + ": " + reason);
}

DWORD WINAPI CloseAfterAWhile(void* handle) {
    Sleep(50);
    CloseHandle(handle);
    return 0;
}

// A store that cannot be written is never overwritten or lost, and the host
// hears why once per save (the writes after one SetPublic); one held for a
// moment by a reader is written once the reader lets it go.
TEST_F(Store, AWriteThatCannotLandIsReportedOncePerSaveWithItsReason) {
    SetStoreFailureReport(RecordReport);
    struct Case {
        const char* what;
        const char* reason;   // null: the write lands
    };
    const Case cases[] = {
        {"a folder where the file should be", "a folder has that name"},
        {"read-only", "the file is read-only"},
        {"held without sharing", "another program has the file open"},
        {"held by a reader for 50 ms", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_reports.clear();
        const std::string what = c.what;
        const std::string before = "[FLIP]\r\nFLIPDEG=180\r\n";
        HANDLE held = INVALID_HANDLE_VALUE;
        if (what.find("folder") != std::string::npos) {
            ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
        } else {
            WriteFileBytes(path, before);
        }
        if (what == "read-only") SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
        if (what.find("held") == 0) {
            const DWORD share = c.reason ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
            held = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        HANDLE closer = c.reason ? nullptr : CreateThread(nullptr, 0, CloseAfterAWhile, held, 0, nullptr);
        for (int save = 0; save < 2; ++save) {
            SetPublic(0);
            EXPECT_EQ(WriteProInt("FLIP", "FLIPDEG", 90, 1), c.reason ? 0 : 1);
            EXPECT_EQ(WriteProInt("FLIP", "TOPBOTTOM", 1, 1), c.reason ? 0 : 1);
        }
        if (closer) {
            WaitForSingleObject(closer, INFINITE);
            CloseHandle(closer);
        } else if (held != INVALID_HANDLE_VALUE) {
            CloseHandle(held);
        }
        if (c.reason) {
            EXPECT_EQ(g_reports, std::vector<std::string>(2, path + ": " + c.reason));
        } else {
            EXPECT_TRUE(g_reports.empty());
        }
        if (what.find("folder") != std::string::npos) {
            EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
            RemoveDirectoryA(path.c_str());
        } else {
            EXPECT_EQ(ReadFileText(path), c.reason ? before : "[FLIP]\r\nFLIPDEG=90\r\nTOPBOTTOM=1\r\n");
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    }
    SetStoreFailureReport(nullptr);
}

TEST_F(Store, MakesTheFoldersOfANewStore) {
    ScopedEnvironment deeper("HOSTPREFS_FILE", folder.File("a\\b\\prefs.ini"));
    WriteProInt("FLIP", "LEFTRIGHT", 1, 1);
    EXPECT_EQ(GetProInt("FLIP", "LEFTRIGHT"), 1);
    DeleteFileA(folder.File("a\\b\\prefs.ini").c_str());
    RemoveDirectoryA(folder.File("a\\b").c_str());
    RemoveDirectoryA(folder.File("a").c_str());
}

TEST(Memory, GivesBlocksAndRefusesThemWhenTold) {
    void* block = TevMemAlloc(4292);
    ASSERT_NE(block, nullptr);
    memset(block, 0xAB, 4292);
    TevMemFree(block);
    {
        ScopedEnvironment limit("HOSTCORE_ALLOC_LIMIT", "1");
        void* first = TevMemAlloc(16);
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(TevMemAlloc(16), nullptr);
        TevMemFree(first);
    }
    {
        ScopedEnvironment none("HOSTCORE_ALLOC_LIMIT", "0");
        EXPECT_EQ(TevMemAlloc(16), nullptr);
    }
    void* again = TevMemAlloc(16);
    EXPECT_NE(again, nullptr);
    TevMemFree(again);
}

namespace {

ProgressRecord MakeRecord(const char* caption, const char* status, int percent) {
    ProgressRecord record = {};
    lstrcpyA(record.caption, caption);
    lstrcpyA(record.status, status);
    record.background = GetSysColor(COLOR_BTNFACE);
    record.bar = 0x00FF00;
    record.percent = percent;
    return record;
}

}  // namespace

TEST(ProgressWindow, ShowsTheRecordUpdatesAndCloses) {
    TraceCapture trace;
    ProgressRecord record = MakeRecord("Emboss - Stone Effect", "Setting Up", 0);
    HWND window = CreateTimerDialog(nullptr, &record);
    ASSERT_NE(window, nullptr);
    char title[64];
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ(title, "Emboss - Stone Effect");
    EXPECT_TRUE(IsWindowVisible(window));

    lstrcpyA(record.status, "48% Done");
    record.percent = 48;
    SendMessageA(window, TDM_SETPROGRESS, 0, reinterpret_cast<LPARAM>(&record));
    record.percent = 100;
    lstrcpyA(record.status, "100% Done");
    SendMessageA(window, TDM_SETPROGRESS, 0, reinterpret_cast<LPARAM>(&record));
    SendMessageA(window, TDM_CLOSE, 0, reinterpret_cast<LPARAM>(&record));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(trace.Lines("hostctls"),
              (std::vector<std::string>{"hostctls CenterWindow",
                                        "hostctls CreateTimerDialog Emboss - Stone Effect|Setting Up|0|owner 00000000",
                                        "hostctls TDM_SETPROGRESS 48 48% Done",
                                        "hostctls TDM_SETPROGRESS 100 100% Done", "hostctls TDM_CLOSE"}));
}

namespace {

// What the progress window's client area shows: the columns that hold the
// bar's colour, and the pixels in the text colour (the status line and the
// bar's frame).
struct Shown {
    int barColumns = 0;
    int textPixels = 0;
    std::vector<uint32_t> pixels;   // the whole client area, top row first
};

Shown ReadBack(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;
    // One copy of the client area into a top-down 32-bit picture, whose
    // pixels then read as 0x00RRGGBB.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC windowDc = GetDC(window);
    HDC copyDc = CreateCompatibleDC(windowDc);
    HGDIOBJ before = SelectObject(copyDc, picture);
    BitBlt(copyDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
    Shown shown;
    const auto* pixels = static_cast<const uint32_t*>(bits);
    shown.pixels.assign(pixels, pixels + width * height);
    for (int x = 0; x < width; ++x) {
        bool bar = false;
        for (int y = 0; y < height; ++y) {
            const uint32_t pixel = pixels[y * width + x] & 0xFFFFFF;
            bar = bar || pixel == 0x00FF00;   // pure green reads the same either way round
            shown.textPixels += pixel == 0;
        }
        shown.barColumns += bar;
    }
    SelectObject(copyDc, before);
    DeleteDC(copyDc);
    ReleaseDC(window, windowDc);
    DeleteObject(picture);
    return shown;
}

void Send(HWND window, ProgressRecord& record, int percent, const char* status) {
    record.percent = percent;
    lstrcpyA(record.status, status);
    SendMessageA(window, TDM_SETPROGRESS, 0, reinterpret_cast<LPARAM>(&record));
}

}  // namespace

// Each update is drawn as it comes, without a message loop: the bar grows and
// shrinks to the percentage, and a new status line replaces the old one: what
// an update drew is what the window painted whole shows, and what a window
// opened on the same record shows.
TEST(ProgressWindow, DrawsEachUpdateAsItComes) {
    ProgressRecord record = MakeRecord("Negative", "", 100);
    HWND window = CreateTimerDialog(nullptr, &record);
    ASSERT_NE(window, nullptr);
    const Shown full = ReadBack(window);
    ASSERT_GT(full.barColumns, 100);
    const int framePixels = full.textPixels;

    struct Step {
        int percent;
        const char* status;
    };
    for (const Step& step : {Step{48, "48% Done"}, Step{20, "20% Done"}, Step{0, ""}, Step{150, "100% Done"},
                             Step{-5, ""}, Step{48, "48% Done"}}) {
        Send(window, record, step.percent, step.status);
        const Shown shown = ReadBack(window);
        const int clamped = std::clamp(step.percent, 0, 100);
        EXPECT_EQ(shown.barColumns, full.barColumns * clamped / 100) << step.percent;
        if (*step.status)
            EXPECT_GT(shown.textPixels, framePixels) << step.status;
        else
            EXPECT_EQ(shown.textPixels, framePixels) << "an empty status leaves only the frame";
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        EXPECT_TRUE(ReadBack(window).pixels == shown.pixels)
            << "the update to " << step.percent << " left something of the last one";
        HWND fresh = CreateTimerDialog(nullptr, &record);
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(ReadBack(fresh).pixels == shown.pixels)
            << "after the update to " << step.percent << " the window differs from one opened on the record";
        SendMessageA(fresh, TDM_CLOSE, 0, reinterpret_cast<LPARAM>(&record));
    }
    // Painted whole (after being uncovered, say), it shows the same.
    const Shown drawn = ReadBack(window);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    const Shown painted = ReadBack(window);
    EXPECT_EQ(painted.barColumns, drawn.barColumns);
    EXPECT_EQ(painted.textPixels, drawn.textPixels);
    SendMessageA(window, TDM_CLOSE, 0, reinterpret_cast<LPARAM>(&record));
}

TEST(ProgressWindow, CanBeRefusedWithAnErrorCode) {
    ScopedEnvironment refuse("HOSTCTLS_REFUSE_PROGRESS", "1400");
    ProgressRecord record = MakeRecord("Emboss", "Setting Up", 0);
    SetLastError(0);
    EXPECT_EQ(CreateTimerDialog(nullptr, &record), nullptr);
    EXPECT_EQ(GetLastError(), 1400u);
}

TEST(Placement, CentresOverTheOwnerAndLinesItemsUp) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND window = CreateWindowExA(0, "STATIC", "child", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, owner, nullptr,
                                  nullptr, nullptr);
    CenterWindow(window, owner, 0);
    RECT box;
    GetWindowRect(window, &box);
    EXPECT_EQ(box.left, 250);
    EXPECT_EQ(box.top, 225);

    HWND first = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 20, 30, 12, owner,
                                 reinterpret_cast<HMENU>(122), nullptr, nullptr);
    HWND second = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 90, 60, 10, 13, owner,
                                  reinterpret_cast<HMENU>(123), nullptr, nullptr);
    AlignItemsHorz(owner, 122, 123, -1);
    RECT a, b;
    GetWindowRect(first, &a);
    GetWindowRect(second, &b);
    EXPECT_EQ(b.left, a.right);
    EXPECT_EQ(b.top, a.top);
    DestroyWindow(owner);
}
