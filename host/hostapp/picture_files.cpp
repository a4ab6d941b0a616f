// Opening and saving pictures: File > Open, Save, Save As, Recent and Exit,
// a dropped file, the question before changes are lost, and the test hook
// that stands for the file dialogs.
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cctype>

#include "host/common/files.h"
#include "host/common/picture.h"
#include "host/hostapp/app_state.h"
#include "host/hostapp/core/file_types.h"
#include "host/hostapp/hostapp_ids.h"

namespace {

std::string Capitalised(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// A file dialog's filter: pairs of a shown name and its patterns, each
// ending in a NUL, the whole in a second one.
void AddFilter(std::wstring* filter, const std::string& name, const std::string& patterns) {
    *filter += WideFromUtf8(name + " (" + patterns + ")");
    filter->push_back(L'\0');
    *filter += WideFromUtf8(patterns);
    filter->push_back(L'\0');
}

bool FileExists(const std::string& path) { return FileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The file dialogs' name buffer: room for a long path.
constexpr DWORD kDialogPathChars = 32768;

}  // namespace

bool ReadPicture(const char* path, ImageBlock* block, PictureFormat* format, std::string* error) {
    if (!ReadPictureFile(path, block, format, error)) {
        *error = Capitalised(*error) + ".";
        return false;
    }
    return true;
}

void ShowOpenFailure(const std::string& path, const std::string& error) {
    ReportFailure("Cannot open " + Shown(path) + ":\n" + error);
}

// Writes `written` (the picture, or its copy flattened onto `onto`) to the
// file, in the format its name says.
bool WritePicture(const std::string& path, PictureFormat format, const ImageBlock& written, const std::string& onto) {
    std::string error;
    PictureWriteOptions options;
    options.metadata = &written.metadata;
    options.jpegQuality = g_app.jpegQuality;
    if (!RunLongWork("Saving " + FileName(path) + "...",
                     [&] { return WritePictureFile(path.c_str(), written.image(), options, &error); })) {
        ReportFailure("Cannot write " + Shown(path) + ":\n" + Capitalised(error) + ".");
        return false;
    }
    if (onto.empty())
        MarkSaved(&g_app.document, path);
    else
        MarkSavedWithLoss(&g_app.document, path);
    g_app.fileFormat = format;
    ShowTitle();
    SetMessage("Saved " + FileName(path) + (onto.empty() ? "" : ", flattened onto " + onto));
    ChangeRecent(path, true);
    return true;
}

bool SaveFile(const std::string& path) {
    if (!PlacePaste()) return false;
    if (!HasPicture(g_app.document)) {
        SetMessage("There is no picture to save");
        return false;
    }
    std::string onto;
    ImageBlock flattened;
    const PictureFormat format = WritableFormatForPath(path.c_str());
    if (!FlattenForFormat(format, g_app.document.block, &flattened, &onto)) return false;
    return WritePicture(path, format, onto.empty() ? g_app.document.block : flattened, onto);
}

// File > Save As: false when the dialog was cancelled or the file could not
// be written. The dialog offers the types that are written, the picture's
// own first chosen where it can hold the picture.
bool SaveAs() {
    if (!HasPicture(g_app.document)) return false;
    size_t count = 0;
    const PictureType* types = WritablePictureTypes(&count);
    std::wstring filter;
    for (size_t i = 0; i < count; ++i) AddFilter(&filter, types[i].name, types[i].patterns);
    const bool ownHolds = FormatHoldsPicture(g_app.fileFormat, g_app.document.block.image());
    const size_t type = SaveTypeFor(ownHolds ? g_app.fileFormat : PictureFormat::kPng);
    const std::string proposed = ownHolds ? g_app.document.path : ProposedSavePath(g_app.document.path, type);
    std::vector<wchar_t> path(kDialogPathChars, L'\0');
    const std::wstring wideProposed = WideFromUtf8(proposed);
    if (wideProposed.size() < path.size()) std::copy(wideProposed.begin(), wideProposed.end(), path.begin());
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = g_app.main;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(type + 1);
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = kDialogPathChars;
    // hostapp asks about replacing a file itself: the dialog cannot know the
    // name a missing extension turns the typed one into.
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    for (;;) {
        if (!GetSaveFileNameW(&dialog)) return false;
        const std::string typed = Utf8FromWide(path.data());
        // The file's type follows its extension; a name without one of the
        // written types gets the chosen type's. No to replacing goes back to
        // the dialog.
        const std::string chosen = PathForSaveType(typed, dialog.nFilterIndex > 0 ? dialog.nFilterIndex - 1 : 0);
        if (FileExists(chosen) &&
            ShowBox(FileName(chosen) + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING) != IDYES)
            continue;
        // What the format cannot hold is asked first, so that an answer
        // given to the JPEG options is never thrown away by a later Cancel;
        // Cancel in the JPEG options goes back to the file dialog.
        const PictureFormat format = WritableFormatForPath(chosen.c_str());
        std::string onto;
        ImageBlock flattened;
        if (!FlattenForFormat(format, g_app.document.block, &flattened, &onto)) return false;
        if (format == PictureFormat::kJpeg && !AskJpegQuality()) continue;
        return WritePicture(chosen, format, onto.empty() ? g_app.document.block : flattened, onto);
    }
}

// File > Save: back to the picture's own file in its own format; Save As
// when it has no file, or its format is only read or cannot hold it.
bool Save() {
    if (!HasPicture(g_app.document)) return false;
    const std::string& path = g_app.document.path;
    if (path.empty() || WritableFormatForPath(path.c_str()) != g_app.fileFormat ||
        !FormatHoldsPicture(g_app.fileFormat, g_app.document.block.image()))
        return SaveAs();
    // Compressing an unchanged JPEG again would only lose more of it.
    if (g_app.fileFormat == PictureFormat::kJpeg && !IsModified(g_app.document)) {
        SetMessage(FileName(path) + " has not changed since it was opened or saved: nothing written");
        return true;
    }
    return SaveFile(path);
}

// Before the picture is closed: true when it may go (no changes, they were
// saved, or the user let them go); false keeps everything as it was.
bool MayClosePicture() {
    if (!PlacePaste()) return false;
    if (!IsModified(g_app.document)) return true;
    // The question's modal loop dispatches messages: commands from outside
    // wait until it is answered.
    const bool wasBusy = g_app.busy;
    g_app.busy = true;
    const int answer = AskWithButtonNames("Save changes to " + PictureName() + "?", MB_YESNOCANCEL | MB_ICONWARNING,
                                          "&Save", "Do&n't Save");
    const bool mayClose = answer == IDYES ? Save() : answer == IDNO;
    g_app.busy = wasBusy;
    return mayClose;
}

void TakePicture(ImageBlock&& block, PictureFormat format, const std::string& path) {
    ReplacePicture(&g_app.document, std::move(block), path);
    g_app.fileFormat = format;
    ViewNewPicture();
    ShowDocument();
    ShowPointerOfWindowUnderIt();   // what is under it changed
    SetMessage("Opened " + FileName(path));
}

// Reads the picture, and only then asks whether the changes of the one
// open may go: a file that cannot be read loses nothing.
bool OpenFile(const std::string& path) {
    ImageBlock block;
    PictureFormat format = PictureFormat::kUnknown;
    std::string error;
    if (!RunLongWork("Opening " + FileName(path) + "...",
                     [&] { return ReadPicture(path.c_str(), &block, &format, &error); })) {
        ShowOpenFailure(path, error);
        return false;
    }
    if (!MayClosePicture()) return false;
    TakePicture(std::move(block), format, path);
    ChangeRecent(path, true);
    return true;
}

void CommandOpen() {
    // The dialog starts in the open picture's folder.
    const std::string& open = g_app.document.path;
    const size_t slash = open.find_last_of("\\/");
    const std::wstring folder = slash == std::string::npos ? std::wstring() : WideFromUtf8(open.substr(0, slash + 1));
    std::wstring filter;
    AddFilter(&filter, "Pictures", ReadablePicturePatterns());
    AddFilter(&filter, "All files", "*.*");
    std::vector<wchar_t> path(kDialogPathChars, L'\0');
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = g_app.main;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = kDialogPathChars;
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (GetOpenFileNameW(&dialog)) OpenFile(Utf8FromWide(path.data()));
}

void CommandSave() { Save(); }

void CommandSaveAs() { SaveAs(); }

void CommandExit() {
    if (MayClosePicture()) DestroyWindow(g_app.main);
}

void CommandRecent(size_t index) {
    if (index >= g_app.recent.size()) return;
    const std::string path = g_app.recent[index];
    if (!FileExists(path)) {
        ChangeRecent(path, false);
        ReportFailure("Cannot open " + Shown(path) + ":\nThe file is no longer there, so it was taken off the Recent list.");
        return;
    }
    OpenFile(path);
}

void DropFiles(HDROP drop) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    const UINT length = count > 0 ? DragQueryFileW(drop, 0, nullptr, 0) : 0;
    std::wstring path(length, L'\0');
    const bool named = length > 0 && DragQueryFileW(drop, 0, &path[0], length + 1) == length;
    DragFinish(drop);
    if (!named || g_app.busy) return;
    SetForegroundWindow(g_app.main);
    OpenFile(Utf8FromWide(path));
}

// File > Open or Save As with the file already picked.
LRESULT CopyData(const COPYDATASTRUCT* data) {
    if (g_app.busy || !data || !data->lpData || data->cbData == 0) return 0;
    const char* text = static_cast<const char*>(data->lpData);
    if (text[data->cbData - 1] != '\0') return 0;
    if (data->dwData == kCopyDataOpen) return OpenFile(text) ? 1 : 0;
    if (data->dwData == kCopyDataSaveAs) return SaveFile(text) ? 1 : 0;
    return 0;
}
