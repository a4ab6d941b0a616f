// The driving library of hostapp's window tests: reading its menus and
// status bar, answering its boxes, pressing keys, reading what the view shows.
#include "tests/win32/hostapp_driver.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstring>

#include "host/common/dialog_driver.h"
#include "host/hostapp/hostapp.h"

// ---- driving a window of this process -------------------------------------

std::string StatusText(HWND main, int part) {
    HWND status = GetDlgItem(main, kStatusId);
    char text[512] = "";
    if (LOWORD(SendMessageA(status, SB_GETTEXTLENGTHA, part, 0)) < sizeof text)
        SendMessageA(status, SB_GETTEXTA, part, reinterpret_cast<LPARAM>(text));
    return text;
}

// The menu bar's drop-down menu of that text ("&Edit"); null if there is none.
HMENU BarMenu(HWND main, const std::string& text) {
    HMENU bar = GetMenu(main);
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        char shown[64] = "";
        GetMenuStringA(bar, i, shown, sizeof shown, MF_BYPOSITION);
        if (text == shown) return GetSubMenu(bar, i);
    }
    return nullptr;
}

void SetStatusText(HWND main, int part, const char* text) {
    SendMessageA(GetDlgItem(main, kStatusId), SB_SETTEXTA, part, reinterpret_cast<LPARAM>(text));
}

std::vector<std::string> FiltersMenu(HWND main) {
    HMENU filters = BarMenu(main, "Filte&rs");
    std::vector<std::string> labels;
    for (int i = 0; i < GetMenuItemCount(filters); ++i) {
        char text[256] = "";
        GetMenuStringA(filters, i, text, sizeof text, MF_BYPOSITION);
        labels.push_back(WithoutMnemonic(text));
    }
    return labels;
}

std::string WithoutMnemonic(const std::string& text) {
    std::string label;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;   // "&&" stands for one '&'
        label += text[i];
    }
    return label;
}

// The command of the Filters item with that label; 0 if there is none.
int FilterCommand(HWND main, const std::string& label) {
    HMENU filters = BarMenu(main, "Filte&rs");
    std::vector<std::string> labels = FiltersMenu(main);
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == label) return static_cast<int>(GetMenuItemID(filters, static_cast<int>(i)));
    return 0;
}

void Command(HWND main, int id) { SendMessageA(main, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

namespace {

BoxAnswer* g_answer;
UINT_PTR g_answerTimer;

void CALLBACK AnswerBox(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = FindThreadDialog();
    if (!box || !g_answer) return;
    KillTimer(nullptr, g_answerTimer);
    g_answerTimer = 0;
    char text[1024] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);   // a message box's text
    BoxAnswer* answer = g_answer;
    answer->text = text;
    answer->seen = true;
    // whileUp may arm the answer to a box that this one's button brings up.
    if (answer->whileUp) answer->whileUp();
    SendMessageA(GetDlgItem(box, answer->button), BM_CLICK, 0, 0);
}

}  // namespace

void AnswerNextBox(BoxAnswer* answer) {
    g_answer = answer;
    g_answerTimer = SetTimer(nullptr, 0, 10, AnswerBox);
}

void StopAnswering() {
    if (g_answerTimer) KillTimer(nullptr, g_answerTimer);
    g_answerTimer = 0;
    g_answer = nullptr;
}

// Types a name into the file dialog that is up and picks the type of that
// index in its list; false when the dialog has no such boxes.
bool FillFileDialog(const std::string& path, int typeIndex) {
    HWND dialog = FindThreadDialog();
    HWND name = GetDlgItem(dialog, 1148);   // the file name box (cmb13), or edt1 in the old style
    if (!name) name = GetDlgItem(dialog, 1152);
    HWND type = GetDlgItem(dialog, 1136);   // the type list (cmb1)
    if (!name || !type) return false;
    SendMessageA(type, CB_SETCURSEL, typeIndex, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1136, CBN_SELENDOK), reinterpret_cast<LPARAM>(type));
    SetWindowTextA(name, path.c_str());
    return true;
}

// Equal bytes, or where the first difference is (never the whole dump).
::testing::AssertionResult Same(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << at;
}
::testing::AssertionResult Same(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
    return Same(std::string(actual.begin(), actual.end()), std::string(expected.begin(), expected.end()));
}

TestImage RandomPicture(int width, int height, uint32_t seed) {
    TestImage picture(width, height);
    picture.FillRandom(seed);
    return picture;
}

// The picture turned a quarter clockwise, as the test plug-in turns it.
TestImage QuarterTurn(TestImage& picture) {
    TestImage turned(picture.height(), picture.width());
    for (int y = 0; y < turned.height(); ++y)
        for (int x = 0; x < turned.width(); ++x)
            std::memcpy(turned.at(x, y), picture.at(y, picture.height() - 1 - x), 4);
    return turned;
}

TestImage Cropped(TestImage& picture, int left, int top, int right, int bottom) {
    TestImage part(right - left + 1, bottom - top + 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) std::memcpy(part.at(x - left, y - top), picture.at(x, y), 4);
    return part;
}

Screen Captured(HWND window, const std::function<void(HDC)>& paint) {
    RECT client;
    GetClientRect(window, &client);
    Screen screen;
    screen.width = client.right, screen.height = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof info.bmiHeader, client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    paint(dc);
    GdiFlush();
    const uint8_t* from = static_cast<const uint8_t*>(bits);
    screen.pixels.assign(from, from + size_t(screen.width) * screen.height * 4);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return screen;
}

Screen ShownInView(HWND main) {
    HWND view = GetDlgItem(main, kViewId);
    return Captured(view, [&](HDC dc) { SendMessageA(view, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT); });
}

int ScrollPosition(HWND main, int bar) { return GetScrollPos(GetDlgItem(main, kViewId), bar); }

// Where the picture's top-left corner shows in the view: the first pixel of
// the middle row and column that is not the workspace beside the picture.
bool ShowsColour(const Screen& screen, int x, int y, COLORREF colour) {
    const uint8_t* pixel = screen.at(x, y);
    return pixel[0] == GetBValue(colour) && pixel[1] == GetGValue(colour) && pixel[2] == GetRValue(colour);
}

POINT ShownCorner(HWND main) {
    const Screen screen = ShownInView(main);
    const COLORREF workspace = GetSysColor(COLOR_APPWORKSPACE), edge = GetSysColor(COLOR_WINDOWFRAME);
    POINT corner = {0, 0};
    while (corner.x < screen.width - 1 && ShowsColour(screen, corner.x, screen.height / 2, workspace)) ++corner.x;
    if (corner.x > 0 && ShowsColour(screen, corner.x, screen.height / 2, edge)) ++corner.x;
    while (corner.y < screen.height - 1 && ShowsColour(screen, screen.width / 2, corner.y, workspace)) ++corner.y;
    if (corner.y > 0 && ShowsColour(screen, screen.width / 2, corner.y, edge)) ++corner.y;
    return corner;
}

std::vector<POINT> Shifted(std::vector<POINT> points, POINT by) {
    for (POINT& point : points) point.x += by.x, point.y += by.y;
    return points;
}


// A drag on the view, the points counted from the picture's top-left corner
// where it shows (a picture smaller than the view is centred in it).
void DragOnPicture(HWND main, const std::vector<POINT>& points) { DragOnView(main, Shifted(points, ShownCorner(main))); }

std::string Title(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Runs this thread's messages for a while, through hostapp's shortcuts as
// its own message loop does, sleeping until the next message or the end.
void Pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        // The deadline holds inside the drain too: a timer that keeps the queue
        // busy (a scroll step slower than its period) ends here, not in ctest's time-out.
        MSG message;
        while (GetTickCount() - start < milliseconds && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!TranslateHostAppMessage(&message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        const DWORD passed = GetTickCount() - start;
        if (passed >= milliseconds) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - passed, QS_ALLINPUT);
    }
}

namespace {

int g_ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

}  // namespace

// Runs this thread's messages until a timer of `period` ms of its own has
// ticked `ticks` times (at most 10 s): any other timer of this thread as fast
// has had its turns by then, however slow the machine.
void PumpTicks(UINT period, int ticks) {
    g_ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, period, CountTick);
    for (const DWORD start = GetTickCount(); g_ticks < ticks && GetTickCount() - start < 10000;) Pump(period);
    KillTimer(nullptr, timer);
    EXPECT_GE(g_ticks, ticks) << "the timer never ticked";
}

// A key pressed on the focused view with Ctrl and Shift held as given.
void PressKey(HWND main, UINT key, bool control, bool shift) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = control ? 0x80 : 0;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    HWND view = GetDlgItem(main, kViewId);
    PostMessageA(view, WM_KEYDOWN, key, 1);
    PostMessageA(view, WM_KEYUP, key, 0xC0000001);
    Pump(30);
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}


// The HDROP that the shell hands a window when a file is dropped on it.
HGLOBAL DropOf(const std::string& path) {
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + path.size() + 2);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(), path.size() + 1);
    GlobalUnlock(memory);
    return memory;
}

// The average of the picture pixels a reduced view pixel covers, rounded.
void BoxAverage(TestImage& picture, int x0, int y0, int size, uint8_t out[3]) {
    for (int c = 0; c < 3; ++c) {
        unsigned sum = 0;
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x) sum += picture.at(x, y)[c];
        out[c] = static_cast<uint8_t>((sum + size * size / 2) / (size * size));
    }
}

// A picture whose alpha runs through 0, partial and 255 in bands, with a
// hidden colour under the transparent pixels, written as PNG with alpha.
TestImage AlphaPicture(int width, int height) {
    TestImage picture = RandomPicture(width, height, 31);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = picture.at(x, y);
            const int band = (x / 5 + y / 7) % 3;
            pixel[3] = band == 0 ? 0 : band == 1 ? static_cast<uint8_t>(40 + x + y) : 255;
            if (band == 0) pixel[0] = 0, pixel[1] = 255, pixel[2] = 0;   // hidden green
        }
    return picture;
}

// A picture file read back as hostapp reads it.
TestImage ReadBack(const std::string& path, PictureFormat* format) {
    ImageBlock block;
    std::string error;
    PictureFormat read = PictureFormat::kUnknown;
    EXPECT_TRUE(ReadPictureFile(path.c_str(), &block, &read, &error)) << path << ": " << error;
    if (format) *format = read;
    TestImage picture(0, 0);
    picture.bytes = block.bytes;
    return picture;
}

PrivateDesktop::PrivateDesktop(bool ownStation) {
    const std::string name = "hostapp-test-" + std::to_string(GetCurrentProcessId());
    oldDesktop = GetThreadDesktop(GetCurrentThreadId());
    if (ownStation) {
        oldStation = GetProcessWindowStation();
        station = CreateWindowStationA(name.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
        if (!station || !SetProcessWindowStation(station)) return;
    }
    desktop = CreateDesktopA(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ok = desktop && SetThreadDesktop(desktop);
}

PrivateDesktop::~PrivateDesktop() {
    if (oldDesktop) SetThreadDesktop(oldDesktop);
    if (oldStation) SetProcessWindowStation(oldStation);
    if (desktop) CloseDesktop(desktop);
    if (station) CloseWindowStation(station);
}
