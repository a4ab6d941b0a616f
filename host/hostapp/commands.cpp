// hostapp's commands, written once: the table below gives each its id, its
// name for scripts, its menu and text, its shortcuts, the hint the status bar
// shows while its menu item is highlighted, and what it does. The menus, the
// accelerator table, the menu hints and the names hostapp_remote takes are
// all made from it.
#include <windows.h>

#include <cstring>

#include "host/common/files.h"
#include "host/hostapp/app_state.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostapp/remote.h"

namespace {

enum class Menu { kFile, kEdit, kImage, kView };

const char* const kMenuTexts[] = {"&File", "&Edit", "&Image", "&View"};
constexpr int kMenus = sizeof kMenuTexts / sizeof kMenuTexts[0];

// A shortcut: the key (a virtual-key code) and whether Ctrl and Shift are held.
struct Shortcut {
    bool control = false, shift = false;
    WORD key = 0;   // 0: none
};

constexpr Shortcut Ctrl(WORD key) { return {true, false, key}; }
constexpr Shortcut CtrlShift(WORD key) { return {true, true, key}; }

bool HasPicture() { return ::HasPicture(g_app.document); }
bool CanUndo() { return !g_app.document.history.undo.empty(); }
bool CanRedo() { return !g_app.document.history.redo.empty(); }
bool CanRepeat() { return HasPicture() && g_app.lastFilter >= 0; }
bool ShowsTransparency() { return g_app.showTransparency; }

struct CommandEntry {
    int id;
    const char* name;   // what scripts call it (hostapp_remote)
    Menu menu;
    bool separatorBefore;
    const char* text;   // with its Alt mnemonic; the menu adds a tab and the first shortcut
    Shortcut keys[3];   // the first is the one the menu shows
    const char* hint;
    void (*handler)();
    bool (*enabled)();          // null: always
    std::string (*label)();     // null: `text`; else the text for now ("&Undo Soften")
    bool (*checked)() = nullptr;   // null: never shows a check mark
};

const CommandEntry kCommands[] = {
    {kCommandOpen, "open", Menu::kFile, false, "&Open...", {Ctrl('O')}, "Opens a picture file", CommandOpen,
     nullptr, nullptr},
    {kCommandSave, "save", Menu::kFile, false, "&Save", {Ctrl('S')},
     "Writes the picture back to its file in its own format", CommandSave, HasPicture, nullptr},
    {kCommandSaveAs, "save-as", Menu::kFile, false, "Save &As...", {CtrlShift('S')},
     "Writes the picture to a file of a name and type you choose", CommandSaveAs, HasPicture, nullptr},
    {kCommandRevert, "revert", Menu::kFile, false, "Re&vert", {}, "Goes back to the picture as its file holds it",
     CommandRevert, CanRevert, nullptr},
    {kCommandExit, "exit", Menu::kFile, true, "E&xit", {}, "Closes hostapp, asking first about unsaved changes",
     CommandExit, nullptr, nullptr},

    {kCommandUndo, "undo", Menu::kEdit, false, "&Undo", {Ctrl('Z')}, "Takes the last change back", CommandUndo,
     CanUndo, UndoText},
    {kCommandRedo, "redo", Menu::kEdit, false, "&Redo", {Ctrl('Y'), CtrlShift('Z')},
     "Makes the change that was taken back again", CommandRedo, CanRedo, RedoText},
    {kCommandRepeat, "repeat", Menu::kEdit, false, "Re&peat Last Filter", {Ctrl('F')},
     "Runs the last filter again on the selection, with the same settings", RepeatFilter, CanRepeat, RepeatText},
    {kCommandCut, "cut", Menu::kEdit, true, "Cu&t", {Ctrl('X')},
     "Puts the selection on the clipboard and leaves its place transparent (white without alpha)", CommandCut,
     HasPicture, nullptr},
    {kCommandCopy, "copy", Menu::kEdit, false, "&Copy", {Ctrl('C')},
     "Puts the selection, or the whole picture, on the clipboard", CommandCopy, HasPicture, nullptr},
    {kCommandPaste, "paste", Menu::kEdit, false, "Pa&ste", {Ctrl('V')},
     "Puts the clipboard's picture over this one as a selection to drag into place", CommandPaste, CanPaste,
     nullptr},
    {kCommandPasteAsNew, "paste-as-new", Menu::kEdit, false, "Paste as Ne&w Picture", {CtrlShift('V')},
     "Makes the clipboard's picture a new picture of its own", CommandPasteAsNew, CanPaste, nullptr},
    {kCommandSelectAll, "select-all", Menu::kEdit, true, "Select &All", {Ctrl('A')}, "Selects the whole picture",
     CommandSelectAll, HasPicture, nullptr},
    {kCommandSelectNone, "select-none", Menu::kEdit, false, "Select &None", {Ctrl('D')},
     "Drops the selection: filters take the whole picture", CommandSelectNone, HasPicture, nullptr},

    {kCommandCrop, "crop", Menu::kImage, false, "&Crop to Selection", {CtrlShift('X')},
     "Cuts the picture down to the selection", CommandCropToSelection, CanCrop, nullptr},
    {kCommandRotateLeft, "rotate-left", Menu::kImage, true, "Rotate 90° &Left", {},
     "Turns the picture a quarter turn counter-clockwise", CommandRotateLeft, HasPicture, nullptr},
    {kCommandRotateRight, "rotate-right", Menu::kImage, false, "Rotate 90° &Right", {},
     "Turns the picture a quarter turn clockwise", CommandRotateRight, HasPicture, nullptr},
    {kCommandRotate180, "rotate-180", Menu::kImage, false, "Rotate &180°", {}, "Turns the picture upside down",
     CommandRotateHalf, HasPicture, nullptr},
    {kCommandFlipHorizontal, "flip-horizontal", Menu::kImage, true, "Flip &Horizontal", {},
     "Mirrors the picture: left and right change places", CommandFlipHorizontal, HasPicture, nullptr},
    {kCommandFlipVertical, "flip-vertical", Menu::kImage, false, "Flip &Vertical", {},
     "Mirrors the picture: top and bottom change places", CommandFlipVertical, HasPicture, nullptr},
    {kCommandResize, "resize", Menu::kImage, true, "Re&size...", {},
     "Gives the picture a new width and height", CommandResize, HasPicture, nullptr},

    {kCommandZoomIn, "zoom-in", Menu::kView, false, "Zoom &In", {Ctrl(VK_OEM_PLUS), CtrlShift(VK_OEM_PLUS), Ctrl(VK_ADD)},
     "Shows the picture larger", CommandZoomIn, HasPicture, nullptr},
    {kCommandZoomOut, "zoom-out", Menu::kView, false, "Zoom &Out", {Ctrl(VK_OEM_MINUS), Ctrl(VK_SUBTRACT)},
     "Shows the picture smaller", CommandZoomOut, HasPicture, nullptr},
    {kCommandActualSize, "actual-size", Menu::kView, false, "&Actual Size", {Ctrl('1'), Ctrl(VK_NUMPAD1)},
     "Shows one picture pixel as one screen pixel", CommandActualSize, HasPicture, nullptr},
    {kCommandFit, "fit", Menu::kView, false, "&Fit to Window", {Ctrl('0'), Ctrl(VK_NUMPAD0)},
     "Shows the whole picture as large as the window allows", CommandFit, HasPicture, nullptr},
    {kCommandZoomToSelection, "zoom-to-selection", Menu::kView, false, "Zoom to &Selection", {},
     "Shows the selection as large as the window allows", CommandZoomToSelection, CanZoomToSelection, nullptr},
    {kCommandShowTransparency, "show-transparency", Menu::kView, true, "Show &Transparency", {},
     "Shows transparent pixels over a checkerboard; off: their colours as if opaque", CommandShowTransparency,
     nullptr, nullptr, ShowsTransparency},
};

const CommandEntry* Find(int id) {
    for (const CommandEntry& entry : kCommands)
        if (entry.id == id) return &entry;
    return nullptr;
}

std::string KeyName(WORD key) {
    switch (key) {
    case VK_OEM_PLUS: return "+";
    case VK_OEM_MINUS: return "-";
    case VK_ADD: return "Num +";
    case VK_SUBTRACT: return "Num -";
    }
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return "Num " + std::string(1, static_cast<char>('0' + key - VK_NUMPAD0));
    return std::string(1, static_cast<char>(key));
}

std::string ShortcutText(const Shortcut& shortcut) {
    return std::string(shortcut.control ? "Ctrl+" : "") + (shortcut.shift ? "Shift+" : "") + KeyName(shortcut.key);
}

// The item's text: the command's, then a tab and its first shortcut.
std::string ItemText(const CommandEntry& entry) {
    std::string text = entry.label ? entry.label() : entry.text;
    // Wine starts the shortcuts' column right at the end of the longest text:
    // a few spaces keep a gap before them.
    if (entry.keys[0].key) text += "   \t" + ShortcutText(entry.keys[0]);
    return text;
}

}  // namespace

HMENU BuildMenus() {
    HMENU bar = CreateMenu();
    HMENU popups[kMenus];
    for (HMENU& popup : popups) popup = CreatePopupMenu();
    g_app.recentMenu = CreatePopupMenu();
    for (const CommandEntry& entry : kCommands) {
        HMENU popup = popups[static_cast<int>(entry.menu)];
        if (entry.separatorBefore) AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(popup, MF_STRING, entry.id, WideFromUtf8(ItemText(entry)).c_str());
        // File > Recent follows Open.
        if (entry.id == kCommandOpen)
            AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(g_app.recentMenu), "&Recent");
    }
    for (int i = 0; i < kMenus; ++i) AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popups[i]), kMenuTexts[i]);
    FillRecentMenu();

    g_app.filtersMenu = CreatePopupMenu();
    std::vector<std::string> labels;
    for (const LoadedPlugin& plugin : g_app.plugins.plugins) labels.push_back(plugin.label);
    const std::vector<std::string> texts = MenuTextsWithMnemonics(labels);
    for (size_t i = 0; i < texts.size(); ++i)
        AppendMenuW(g_app.filtersMenu, MF_STRING, kFilterCommandFirst + i, WideFromUtf8(texts[i]).c_str());
    if (g_app.plugins.plugins.empty()) AppendMenuA(g_app.filtersMenu, MF_STRING | MF_GRAYED, 0, "(no plug-ins)");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(g_app.filtersMenu), "Filte&rs");
    return bar;
}

HACCEL MakeAccelerators() {
    std::vector<ACCEL> keys;
    for (const CommandEntry& entry : kCommands)
        for (const Shortcut& shortcut : entry.keys)
            if (shortcut.key)
                keys.push_back({static_cast<BYTE>(FVIRTKEY | (shortcut.control ? FCONTROL : 0) |
                                                  (shortcut.shift ? FSHIFT : 0)),
                                shortcut.key, static_cast<WORD>(entry.id)});
    return CreateAcceleratorTableA(keys.data(), static_cast<int>(keys.size()));
}

bool SayNothingToUndoOrRedo(const MSG* message) {
    if (message->message != WM_KEYDOWN || g_app.busy) return false;
    const bool control = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    for (const CommandEntry& entry : kCommands) {
        if ((entry.id != kCommandUndo && entry.id != kCommandRedo) || entry.enabled()) continue;
        for (const Shortcut& shortcut : entry.keys)
            if (shortcut.key && shortcut.key == message->wParam && shortcut.control == control && shortcut.shift == shift) {
                Command(entry.id);   // says there is nothing to take
                return true;
            }
    }
    return false;
}

// Greys what cannot be done now and names the steps Undo, Redo and Repeat
// would take.
void PrepareMenu(HMENU menu) {
    for (const CommandEntry& entry : kCommands) {
        if (GetMenuState(menu, entry.id, MF_BYCOMMAND) == static_cast<UINT>(-1)) continue;
        const UINT enabled = !entry.enabled || entry.enabled() ? MF_ENABLED : MF_GRAYED;
        if (entry.label)
            ModifyMenuW(menu, entry.id, MF_BYCOMMAND | MF_STRING | enabled, entry.id,
                        WideFromUtf8(ItemText(entry)).c_str());
        else
            EnableMenuItem(menu, entry.id, MF_BYCOMMAND | enabled);
        if (entry.checked) CheckMenuItem(menu, entry.id, MF_BYCOMMAND | (entry.checked() ? MF_CHECKED : MF_UNCHECKED));
    }
    const UINT picture = HasPicture() ? MF_ENABLED : MF_GRAYED;
    for (size_t i = 0; i < g_app.plugins.plugins.size(); ++i)
        EnableMenuItem(menu, kFilterCommandFirst + i, MF_BYCOMMAND | picture);
    if (menu == g_app.recentMenu) FillRecentMenu();
}

void Command(int id) {
    if (g_app.busy) return;
    // A floating paste is placed before anything else is done; Undo takes it back.
    if (IsPasting()) {
        if (id == kCommandUndo) {
            DropPaste();
            SetMessage("Paste taken back");
            return;
        }
        if (!PlacePaste()) return;
    }
    if (const CommandEntry* entry = Find(id)) {
        entry->handler();
        return;
    }
    if (id >= kCommandRecentFirst && id < kCommandRecentLimit) CommandRecent(static_cast<size_t>(id - kCommandRecentFirst));
    if (id >= kFilterCommandFirst && id < kFilterCommandLimit) RunPlugin(static_cast<size_t>(id - kFilterCommandFirst));
}

// WM_MENUSELECT: the highlighted item's hint in the status bar.
void ShowMenuHint(UINT item, UINT flags, HMENU menu) {
    if (flags == 0xFFFF && !menu) return;   // the menu closed: WM_EXITMENULOOP shows the message again
    std::string hint;
    if (flags & MF_POPUP) {
        if (GetSubMenu(menu, static_cast<int>(item)) == g_app.recentMenu) hint = "Opens a picture opened or saved lately";
    } else if (const CommandEntry* entry = Find(static_cast<int>(item))) {
        hint = entry->hint;
    } else if (item >= kCommandRecentFirst && item < kCommandRecentLimit && item - kCommandRecentFirst < g_app.recent.size()) {
        hint = "Opens " + g_app.recent[item - kCommandRecentFirst];
    } else if (item >= kFilterCommandFirst && item - kFilterCommandFirst < g_app.plugins.plugins.size()) {
        hint = "Runs " + CommandName(g_app.plugins.plugins[item - kFilterCommandFirst].label) +
               " on the selection, or on the whole picture when nothing is selected";
    }
    if (hint.empty())
        ShowLastMessage();
    else
        ShowHint(hint);
}

int CommandByName(const std::string& name) {
    for (const CommandEntry& entry : kCommands)
        if (name == entry.name) return entry.id;
    return 0;
}
