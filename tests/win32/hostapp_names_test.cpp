// File names outside the ANSI code page.
#include "tests/win32/hostapp_driver.h"

#include <shlobj.h>

#include "host/hostapp/core/recent_files.h"
#include "tests/win32/hostapp_process.h"

namespace {

std::wstring WindowTitle(HWND window) {
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return text;
}

// The HDROP of a file named in UTF-16, as the shell hands it over.
HGLOBAL WideDropOf(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + (wide.size() + 2) * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

// Names no ANSI code page holds whole: CJK, Greek and Latin letters together.
const char kWideName[] = "bild-\xE6\x97\xA5\xE6\x9C\xAC-\xCE\xB1-\xC3\xBC.bmp";         // bild-日本-α-ü.bmp
const char kOtherWideName[] = "\xE5\x86\x99\xE7\x9C\x9F-\xCF\x89.bmp";                  // 写真-ω.bmp
const wchar_t kWideTitle[] = L"bild-\u65E5\u672C-\u03B1-\u00FC.bmp - hostapp";

}  // namespace

// A picture named outside the ANSI code page opens from the start, the
// Open dialog and a drop, is saved under such a name, shows its name in the
// title, and keeps it in the Recent list (UTF-8 in the settings file).
TEST_F(HostAppEditor, NamesOutsideTheAnsiCodePageOpenSaveAndStayInRecent) {
    const std::string named = folder.File(kWideName), otherNamed = folder.File(kOtherWideName);
    WriteBmp(named, picture);
    WriteBmp(otherNamed, other);
    HostAppStart start;
    start.picture = named.c_str();
    start.pluginFolder = plugins.c_str();
    start.quitOnClose = false;
    start.show = SW_SHOWNORMAL;
    main = CreateHostApp(GetModuleHandleA(nullptr), start);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Size(), "40 x 30 pixels");
    EXPECT_TRUE(WindowTitle(main) == kWideTitle);
    EXPECT_NE(ReadFileText(folder.File("hostapp.ini")).find(named), std::string::npos) << "UTF-8 in the settings";

    SendMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(WideDropOf(otherNamed)), 0);
    EXPECT_EQ(Size(), "12 x 8 pixels");

    const std::string saved = folder.File("gespeichert-\xE6\x97\xA5.bmp");
    ASSERT_EQ(SendFileCommand(main, kCopyDataSaveAs, saved), 1);
    EXPECT_TRUE(FileExists(saved));

    HMENU recent = GetSubMenu(BarMenu(main, "&File"), 1);
    SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(recent), 1);
    wchar_t item[MAX_PATH + 8] = L"";
    GetMenuStringW(recent, 2, item, MAX_PATH + 8, MF_BYPOSITION);
    EXPECT_TRUE(std::wstring(item) == L"&3 " + WideFromUtf8(named));
    Command(main, kCommandRecentFirst + 2);
    EXPECT_EQ(Size(), "40 x 30 pixels");

    BoxAnswer open(IDOK);
    bool typed = false;
    open.whileUp = [&] {
        HWND dialog = FindThreadDialog();
        HWND name = GetDlgItem(dialog, 1148);
        if (!name) name = GetDlgItem(dialog, 1152);
        typed = name && SetWindowTextW(name, WideFromUtf8(otherNamed).c_str());
    };
    AnswerNextBox(&open);
    Command(main, kCommandOpen);
    StopAnswering();
    EXPECT_TRUE(typed);
    EXPECT_EQ(Size(), "12 x 8 pixels");
}

// hostapp.exe takes such a name from its command line.
TEST(HostAppProgram, TakesANameOutsideTheAnsiCodePageFromItsCommandLine) {
    ScratchFolder folder;
    TestImage picture = RandomPicture(20, 10, 51);
    const std::string named = folder.File(kWideName);
    WriteBmp(named, picture);
    ScopedEnvironment settings("HOSTAPP_SETTINGS", folder.File("hostapp.ini"));
    HostAppProcess app("--plugins " + Quoted(folder.path) + " " + Quoted(named));
    ASSERT_NE(app.main, nullptr);
    ASSERT_TRUE(app.Send(WM_NULL, 0, 0)) << "hostapp is in its message loop, the picture opened";
    EXPECT_TRUE(WindowTitle(app.main) == kWideTitle) << Utf8FromWide(WindowTitle(app.main));
    EXPECT_EQ(FindProcessWindow(app.process.dwProcessId, "#32770"), nullptr) << "a message box came up";
    PostMessageA(app.main, WM_COMMAND, kCommandExit, 0);
    EXPECT_EQ(app.Exit(), 0u);
}
