// The menus, their mnemonics and shortcuts, and the window's smaller habits:
// painting after a resize, a centred small picture, the replace question.
#include "tests/win32/hostapp_driver.h"

#include <commctrl.h>
#include <commdlg.h>

#include "tests/common/plugins.h"

namespace {

// The WM_COMMANDs a main window gets, kept instead of done.
std::vector<int> g_commands;
WNDPROC g_mainProc;
LRESULT CALLBACK KeepCommands(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        g_commands.push_back(LOWORD(wParam));
        return 0;
    }
    return CallWindowProcA(g_mainProc, window, message, wParam, lParam);
}

// The command a shortcut such as "Ctrl+Shift+S" or "Ctrl++" sends through
// hostapp's message loop; 0 when it sends none.
int CommandOfShortcut(HWND main, std::string shortcut) {
    bool control = false, shift = false;
    for (;;) {
        if (shortcut.rfind("Ctrl+", 0) == 0 && shortcut.size() > 5) {
            control = true;
            shortcut.erase(0, 5);
        } else if (shortcut.rfind("Shift+", 0) == 0 && shortcut.size() > 6) {
            shift = true;
            shortcut.erase(0, 6);
        } else {
            break;
        }
    }
    EXPECT_EQ(shortcut.size(), 1u) << shortcut;
    const UINT key = shortcut == "+" ? VK_OEM_PLUS : shortcut == "-" ? VK_OEM_MINUS : static_cast<UINT>(shortcut[0]);
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = control ? 0x80 : 0;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    g_commands.clear();
    MSG message = {GetDlgItem(main, kViewId), WM_KEYDOWN, key, 1, 0, {0, 0}};
    TranslateHostAppMessage(&message);
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    return g_commands.size() == 1 ? g_commands[0] : 0;
}

}  // namespace

// Every drop-down menu and every item of the File, Edit, Image and View menus has
// an Alt mnemonic; an item's shortcut stands after a tab, and pressing it
// runs that item's command.
TEST_F(HostAppEditor, EveryMenuItemHasAMnemonicAndItsShortcutAfterATabRunsIt) {
    PrivateDesktop own(true);   // a clipboard of its own, for Paste to have something to take
    ASSERT_TRUE(own.ok);
    AddPlugin("soften.dll");
    Start(&picture);
    Command(main, kCommandCopy);
    // Undo, Redo and Repeat each with something to do: a greyed item's
    // shortcut does nothing.
    RunFilter("Soften");
    RunFilter("Soften");
    Command(main, kCommandUndo);
    HMENU bar = GetMenu(main);
    std::vector<std::string> barTexts;
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        char text[64] = "";
        GetMenuStringA(bar, i, text, sizeof text, MF_BYPOSITION);
        barTexts.push_back(text);
    }
    EXPECT_EQ(barTexts, (std::vector<std::string>{"&File", "&Edit", "&Image", "&View", "Filte&rs"}));
    char saveAs[64] = "";
    GetMenuStringA(bar, kCommandSaveAs, saveAs, sizeof saveAs, MF_BYCOMMAND);
    EXPECT_STREQ(saveAs, "Save &As...   \tCtrl+Shift+S");

    g_mainProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeepCommands)));
    int shortcuts = 0;
    DragOnPicture(main, {{2, 2}, {10, 8}});   // Crop to Selection wants one
    for (const char* name : {"&File", "&Edit", "&Image", "&View"}) {
        HMENU menu = BarMenu(main, name);
        ASSERT_NE(menu, nullptr) << name;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[128] = "";
            if (GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION) == 0) continue;   // a separator
            const std::string item = text;
            SCOPED_TRACE(item);
            const size_t tab = item.find('\t');
            EXPECT_NE(item.substr(0, tab).find('&'), std::string::npos) << "no mnemonic";
            if (tab == std::string::npos) continue;
            EXPECT_EQ(item.find('\t', tab + 1), std::string::npos);
            EXPECT_EQ(CommandOfShortcut(main, item.substr(tab + 1)), static_cast<int>(GetMenuItemID(menu, i)));
            ++shortcuts;
        }
    }
    EXPECT_GT(shortcuts, 0);
    SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainProc));

    // While an item is highlighted the status bar says what it does; the
    // last message comes back when the menu closes.
    const std::string before = Message();
    SendMessageA(main, WM_MENUSELECT, MAKEWPARAM(kCommandSaveAs, MF_HILITE),
                 reinterpret_cast<LPARAM>(BarMenu(main, "&File")));
    EXPECT_EQ(Message(), "Writes the picture to a file of a name and type you choose");
    SendMessageA(main, WM_MENUSELECT, MAKEWPARAM(FilterCommand(main, "Soften"), MF_HILITE),
                 reinterpret_cast<LPARAM>(BarMenu(main, "Filte&rs")));
    EXPECT_EQ(Message(), "Runs Soften on the selection, or on the whole picture when nothing is selected");
    SendMessageA(main, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageA(main, WM_EXITMENULOOP, 0, 0);
    EXPECT_EQ(Message(), before);
    DestroyWindow(main);   // before its desktop goes
    main = nullptr;
}

// Each Filters item has an Alt letter no other item of the menu has (Alt+R
// then N is Negative), and in every menu no two items share a letter.
TEST_F(HostAppEditor, EveryFiltersItemHasAnAltLetterOfItsOwn) {
    Start(&picture, nullptr);   // every plug-in the build makes
    for (const char* name : {"&File", "&Edit", "&Image", "&View", "Filte&rs"}) {
        SCOPED_TRACE(name);
        HMENU menu = BarMenu(main, name);
        std::string letters;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[128] = "";
            if (GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION) == 0) continue;   // a separator
            const std::string item = text;
            size_t at = 0;
            while ((at = item.find('&', at)) != std::string::npos && item.compare(at, 2, "&&") == 0) at += 2;
            ASSERT_NE(at, std::string::npos) << item << " has no Alt letter";
            const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(item[at + 1])));
            EXPECT_EQ(letters.find(letter), std::string::npos) << item << ": its letter is taken";
            letters += letter;
        }
    }
    std::vector<std::string> texts;
    HMENU filters = BarMenu(main, "Filte&rs");
    for (int i = 0; i < GetMenuItemCount(filters); ++i) {
        char text[128] = "";
        GetMenuStringA(filters, i, text, sizeof text, MF_BYPOSITION);
        texts.push_back(text);
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "&Negative..."), texts.end());
    const std::vector<std::string> labels = FiltersMenu(main);
    for (const PluginFacts& plugin : Plugins())
        EXPECT_NE(std::find(labels.begin(), labels.end(), plugin.label), labels.end()) << plugin.label;
}

// A filter started while a drag is held past the view's edge ends the drag
// and the scrolling with it.
TEST_F(HostAppEditor, RepeatDuringADragPastTheEdgeStopsTheScrolling) {
    AddPlugin("soften.dll");
    TestImage large = RandomPicture(2000, 1500, 28);
    Start(&large);
    RunFilter("Soften");
    Command(main, kCommandActualSize);
    HWND view = GetDlgItem(main, kViewId);
    RECT client;
    GetClientRect(view, &client);
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.right + 40, 20));
    ASSERT_EQ(GetCapture(), view);
    SetStatusText(main, kStatusMessage, "");
    Command(main, kCommandRepeat);   // Wine's accelerators take no key while the mouse is captured
    EXPECT_EQ(Message(), "Soften done");
    EXPECT_NE(GetCapture(), view);
    EXPECT_FALSE(KillTimer(view, kViewEdgeTimer)) << "the edge timer runs on after the drag";
    const int stopped = ScrollPosition(main, SB_HORZ);
    Pump(100);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), stopped);
}

// A Recent list that cannot be written is said after what the command did.
TEST_F(HostAppEditor, ARecentListThatCannotBeWrittenIsSaid) {
    const std::string settingsFolder = folder.File("settings-folder");
    ASSERT_TRUE(CreateDirectoryA(settingsFolder.c_str(), nullptr));
    ScopedEnvironment unwritable("HOSTAPP_SETTINGS", settingsFolder);
    WriteBmp(otherFile, other);
    Start(&picture);
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, otherFile), 1);
    EXPECT_EQ(Message(), "Opened other.bmp; the Recent list could not be written to " + settingsFolder);
    ASSERT_EQ(SendFileCommand(main, kCopyDataSaveAs, output), 1);
    EXPECT_EQ(Message(), "Saved out.bmp; the Recent list could not be written to " + settingsFolder);
}

// What a window shows on the screen now, and what it paints afresh.
Screen OnScreen(HWND window, bool afresh) {
    return Captured(window, [&](HDC mem) {
        if (afresh) {
            SendMessageA(window, WM_PRINT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT | PRF_ERASEBKGND);
            return;
        }
        RECT r;
        GetClientRect(window, &r);
        HDC dc = GetDC(window);
        BitBlt(mem, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
        ReleaseDC(window, dc);
    });
}

// After the window grows or shrinks, the status bar on the screen is what it
// paints afresh: no size grip left where the corner was.
TEST_F(HostAppEditor, AResizeLeavesNoStaleSizeGrip) {
    Start(&picture);
    HWND status = GetDlgItem(main, kStatusId);
    RECT box;
    GetWindowRect(main, &box);
    for (int grow : {60, 130, -40}) {
        SCOPED_TRACE(grow);
        SetWindowPos(main, nullptr, 0, 0, box.right - box.left + grow, box.bottom - box.top + grow / 3,
                     SWP_NOMOVE | SWP_NOZORDER);
        RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        const Screen shown = OnScreen(status, false), fresh = OnScreen(status, true);
        ASSERT_EQ(shown.pixels.size(), fresh.pixels.size());
        int stale = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x) stale += std::memcmp(shown.at(x, y), fresh.at(x, y), 3) != 0;
        EXPECT_EQ(stale, 0);
    }
}

// A picture smaller than the view shows in its middle without scroll bars,
// edged by a line that shows on any picture against the grey workspace,
// and the pointer and a drag there name its own pixels; one wider than the
// view has a horizontal bar and is centred only up and down.
TEST_F(HostAppEditor, ASmallPictureIsCentredWithoutScrollBarsAndItsEdgeShows) {
    Start(&picture);
    HWND view = GetDlgItem(main, kViewId);
    auto bars = [&] { return GetWindowLongA(view, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); };
    EXPECT_EQ(bars(), 0);
    Screen screen = ShownInView(main);
    const int left = (screen.width - 40) / 2, top = (screen.height - 30) / 2;
    int mismatches = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) mismatches += std::memcmp(screen.at(left + x, top + y), picture.at(x, y), 3) != 0;
    EXPECT_EQ(mismatches, 0);
    // A line of the window frame's colour edges the picture, the workspace beyond it.
    const COLORREF workspace = GetSysColor(COLOR_APPWORKSPACE), edge = GetSysColor(COLOR_WINDOWFRAME);
    ASSERT_NE(workspace, edge);
    for (int x = left - 1; x <= left + 40; ++x)
        for (int y : {top - 1, top + 30}) EXPECT_TRUE(ShowsColour(screen, x, y, edge)) << x << "," << y;
    for (int y = top - 1; y <= top + 30; ++y)
        for (int x : {left - 1, left + 40}) EXPECT_TRUE(ShowsColour(screen, x, y, edge)) << x << "," << y;
    for (POINT beside : {POINT{left - 2, top}, POINT{left + 41, top + 29}, POINT{left, top - 2}, POINT{left + 39, top + 31}})
        EXPECT_TRUE(ShowsColour(screen, beside.x, beside.y, workspace)) << beside.x << "," << beside.y;
    SendMessageA(view, WM_MOUSEMOVE, 0, MAKELPARAM(left + 5, top + 4));
    EXPECT_EQ(StatusText(main, kStatusPointer), "5, 4");
    SendMessageA(view, WM_MOUSEMOVE, 0, MAKELPARAM(left - 1, top + 4));
    EXPECT_EQ(StatusText(main, kStatusPointer), "");
    DragOnView(main, {{left + 3, top + 2}, {left + 20, top + 12}});
    EXPECT_EQ(Selected(), "Selection 3,2 - 20,12 (18 x 11)");

    // Twice 400 is wider than the view; twice 50 is not as high.
    TestImage wide = RandomPicture(400, 50, 29);
    WriteBmp(otherFile, wide);
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, otherFile), 1);
    for (int i = 0; i < 2; ++i) Command(main, kCommandZoomIn);
    ASSERT_EQ(StatusText(main, kStatusZoom), "200%");
    EXPECT_EQ(bars(), WS_HSCROLL);
    PressKey(main, VK_HOME);
    screen = ShownInView(main);
    const int below = (screen.height - 100) / 2;
    ASSERT_GT(below, 0);
    EXPECT_TRUE(ShowsColour(screen, 0, below - 1, edge));
    EXPECT_TRUE(ShowsColour(screen, 0, below - 2, workspace));
    EXPECT_EQ(std::memcmp(screen.at(0, below), wide.at(0, 0), 3), 0);
    EXPECT_EQ(std::memcmp(screen.at(1, below + 99), wide.at(0, 49), 3), 0);
    EXPECT_TRUE(ShowsColour(screen, 0, below + 100, edge));
    EXPECT_TRUE(ShowsColour(screen, 0, below + 101, workspace));
    Command(main, kCommandFit);
    EXPECT_EQ(bars(), 0);
}

// A name typed with or without its extension (which gets the chosen
// type's) names a file that exists: hostapp asks, and only once, whether to
// replace it; No goes back to Save As, Yes replaces it.
TEST_F(HostAppEditor, NoToReplacingAFileGoesBackToSaveAs) {
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    Start(&picture);
    size_t count = 0;
    const PictureType* types = WritablePictureTypes(&count);
    int png = -1;
    for (size_t i = 0; i < count; ++i)
        if (types[i].format == PictureFormat::kPng) png = static_cast<int>(i);
    const std::string existing = folder.File("kept.png"), other = folder.File("other.png");
    for (const char* typed : {"kept", "kept.png"}) {
        SCOPED_TRACE(typed);
        WriteFileBytes(existing, "not replaced");
        BoxAnswer first(IDOK), question(IDNO), second(IDOK), replaceOther(IDOK);
        first.whileUp = [&] {
            FillFileDialog(folder.File(typed), png);
            AnswerNextBox(&question);
        };
        question.whileUp = [&] { AnswerNextBox(&second); };
        bool again = false;
        second.whileUp = [&] {
            again = FillFileDialog(other, png);
            AnswerNextBox(&replaceOther);   // from the second round on, other.png exists
            replaceOther.button = IDYES;
        };
        AnswerNextBox(&first);
        Command(main, kCommandSaveAs);
        StopAnswering();
        EXPECT_EQ(question.text, "kept.png already exists.\nDo you want to replace it?");
        EXPECT_TRUE(again) << "Save As did not come back";
        EXPECT_EQ(ReadFileText(existing), "not replaced");
        EXPECT_EQ(Title(main), "other.png - hostapp");

        BoxAnswer save(IDOK), replace(IDYES), twice(IDYES);
        save.whileUp = [&] {
            FillFileDialog(folder.File(typed), png);
            AnswerNextBox(&replace);
        };
        replace.whileUp = [&] { AnswerNextBox(&twice); };
        AnswerNextBox(&save);
        Command(main, kCommandSaveAs);
        StopAnswering();
        EXPECT_TRUE(replace.seen);
        EXPECT_EQ(replace.text, "kept.png already exists.\nDo you want to replace it?");
        EXPECT_FALSE(twice.seen) << "a second question: " << twice.text;
        EXPECT_EQ(Title(main), "kept.png - hostapp");
        EXPECT_NE(ReadFileText(existing), "not replaced");
    }
}

// The box that refuses a dropped file that is not a picture takes the
// keyboard, though another window was active when the file came; a second
// drop while it is up opens nothing behind it.
TEST_F(HostAppEditor, TheBoxForABadDropHasTheKeyboardAndASecondDropWaits) {
    WriteBmp(otherFile, other);
    WriteFileBytes(folder.File("bad.bmp"), "not a picture");
    Start(&picture);
    HWND elsewhere = CreateWindowExA(0, "STATIC", "elsewhere", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                     nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(elsewhere, nullptr);
    SetForegroundWindow(elsewhere);
    SetActiveWindow(elsewhere);
    BoxAnswer answer;
    bool focused = false, ours = false;
    // Tests beside this one start programs that may take the foreground
    // meanwhile; the keyboard is the box's only while this process has it,
    // so the focus is judged only when it had the foreground both before and
    // after the focus was read.
    auto foregroundIsOurs = [] {
        DWORD process = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &process);
        return process == GetCurrentProcessId();
    };
    answer.whileUp = [&] {
        HWND box = FindThreadDialog();
        const bool oursBefore = foregroundIsOurs();
        HWND focus = GetFocus();
        focused = focus && (focus == box || IsChild(box, focus));
        ours = oursBefore && foregroundIsOurs();
        SendMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(otherFile)), 0);
    };
    AnswerNextBox(&answer);
    SendMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(folder.File("bad.bmp"))), 0);
    StopAnswering();
    DestroyWindow(elsewhere);
    ASSERT_TRUE(answer.seen);
    if (ours) {
        EXPECT_TRUE(focused);
    }
    EXPECT_EQ(Size(), "40 x 30 pixels") << "the second drop opened other.bmp";
    EXPECT_EQ(Title(main), "in.bmp - hostapp");
}

// The smaller habits: Undo and Redo with nothing to take say so; the
// pointer's pixel goes when the pointer leaves the view; the status
// message can be read in a tooltip when it is cut off; Open starts in the
// open picture's folder; with Linux names, a path on Z: reads as one.
TEST_F(HostAppEditor, TheWindowSaysWhatItCannotDoAndShowsNothingStale) {
    ScopedEnvironment unixNames("HOSTAPP_UNIX_NAMES", "1");
    const std::string inner = folder.File("inner");
    ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
    WriteBmp(inner + "\\pic.bmp", picture);
    Start(nullptr);
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, inner + "\\pic.bmp"), 1);

    const struct { UINT key; bool shift; const char* said; } keys[] = {
        {'Z', false, "Nothing to undo"}, {'Y', false, "Nothing to redo"}, {'Z', true, "Nothing to redo"}};
    for (const auto& k : keys) {
        SetStatusText(main, kStatusMessage, "");
        PressKey(main, k.key, true, k.shift);
        EXPECT_EQ(Message(), k.said);
    }

    HWND view = GetDlgItem(main, kViewId);
    const POINT corner = ShownCorner(main);
    SendMessageA(view, WM_MOUSEMOVE, 0, MAKELPARAM(corner.x + 5, corner.y + 4));
    EXPECT_EQ(StatusText(main, kStatusPointer), "5, 4");
    SendMessageA(view, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(StatusText(main, kStatusPointer), "") << "the pointer left";

    Command(main, kCommandSelectAll);
    wchar_t tip[256] = L"";
    SendMessageW(GetDlgItem(main, kStatusId), SB_GETTIPTEXTW, MAKEWPARAM(kStatusMessage, 256), reinterpret_cast<LPARAM>(tip));
    EXPECT_EQ(Utf8FromWide(tip), Message());
    EXPECT_FALSE(Message().empty());

    BoxAnswer open(IDCANCEL);
    std::string started;
    open.whileUp = [&] {
        wchar_t shown[MAX_PATH] = L"";
        SendMessageW(FindThreadDialog(), CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(shown));
        started = Utf8FromWide(shown);
    };
    AnswerNextBox(&open);
    Command(main, kCommandOpen);
    StopAnswering();
    ASSERT_TRUE(open.seen);
    EXPECT_EQ(_stricmp(started.c_str(), inner.c_str()), 0) << started << " instead of " << inner;

    BoxAnswer failed(IDOK);
    AnswerNextBox(&failed);
    EXPECT_EQ(SendFileCommand(main, kCopyDataOpen, "Z:\\no such folder here\\pic.png"), 0);
    StopAnswering();
    EXPECT_EQ(failed.text.substr(0, failed.text.find('\n')), "Cannot open /no such folder here/pic.png:");
}
