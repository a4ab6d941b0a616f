// The Image menu: Crop to Selection, the turns and mirror images, Resize;
// and File > Revert. Each is one undo step of the whole picture, made by
// hostapp itself (picture_edits.h), not by a plug-in.
#include <windows.h>

#include "host/hostapp/app_state.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostapp/core/picture_edits.h"

namespace {

// After the picture was replaced whole: the view starts afresh where the
// size changed, and a step that could not be kept is said.
void ShowReplaced(int32_t width, int32_t height, bool kept, unsigned dropped, const std::string& what,
                  const std::string& message) {
    if (PictureWidth(g_app.document) != width || PictureHeight(g_app.document) != height)
        ViewNewPicture();
    ShowDocument();
    SetMessage(message);
    if (!kept) ReportFailure("There was not enough memory to keep " + what + " for Undo, so it cannot be undone.");
    ReportDroppedSteps(dropped);
}

void TurnCommand(Turn turn, const char* what) {
    Document& document = g_app.document;
    if (!HasPicture(document)) return;
    StopDrag();
    ImageBlock turned;
    std::string error;
    if (!TurnPicture(document.block, turn, &turned, &error)) {
        ReportFailure(std::string("Cannot ") + what + ": " + error + ".");
        return;
    }
    Selection selection = document.selection;
    if (selection.active)
        TurnRectangle(PictureWidth(document), PictureHeight(document), turn, &selection.left, &selection.top,
                      &selection.right, &selection.bottom);
    const int32_t width = PictureWidth(document), height = PictureHeight(document);
    const unsigned dropped = document.history.dropped;
    const bool kept = ReplaceWholePicture(&document, std::move(turned), selection, what);
    ShowReplaced(width, height, kept, dropped, what, std::string(what) + " done");
}

}  // namespace

void CropToTheSelection(const std::string& name) {
    Document& document = g_app.document;
    if (!document.selection.active) {
        SetMessage(name + ": nothing is selected, so the picture is kept whole");
        return;
    }
    StopDrag();
    std::string error;
    const unsigned dropped = document.history.dropped;
    if (!CropToSelection(&document, &error)) {
        ReportFailure("Cannot crop the picture: " + error + ".");
        return;
    }
    ViewNewPicture();
    ShowDocument();
    SetMessage(Format("Cropped to %d x %d", PictureWidth(document), PictureHeight(document)));
    ReportDroppedSteps(dropped);
}

void CommandCropToSelection() {
    if (HasPicture(g_app.document)) CropToTheSelection("Crop to Selection");
}

void CommandRotateLeft() { TurnCommand(Turn::kLeft, "Rotate 90° Left"); }
void CommandRotateRight() { TurnCommand(Turn::kRight, "Rotate 90° Right"); }
void CommandRotateHalf() { TurnCommand(Turn::kHalf, "Rotate 180°"); }
void CommandFlipHorizontal() { TurnCommand(Turn::kFlipHorizontal, "Flip Horizontal"); }
void CommandFlipVertical() { TurnCommand(Turn::kFlipVertical, "Flip Vertical"); }

void CommandResize() {
    Document& document = g_app.document;
    if (!HasPicture(document)) return;
    StopDrag();
    const int32_t width = PictureWidth(document), height = PictureHeight(document);
    int32_t newWidth = width, newHeight = height;
    ResizeFilter filter = ResizeFilter::kBox;
    if (!AskNewSize(&newWidth, &newHeight, &filter)) return;
    if (newWidth == width && newHeight == height) {
        SetMessage("Resize: the picture already has that size");
        return;
    }
    ImageBlock resized;
    std::string error;
    if (!ResizePicture(document.block, newWidth, newHeight, filter, &resized, &error)) {
        ReportFailure("Cannot resize the picture: " + error + ".");
        return;
    }
    const unsigned dropped = document.history.dropped;
    const bool kept = ReplaceWholePicture(&document, std::move(resized), Selection{}, "Resize");
    ShowReplaced(width, height, kept, dropped, "Resize",
                 Format("Resized to %d x %d (%s)", newWidth, newHeight,
                        filter == ResizeFilter::kBicubic ? "bicubic" : "box filter"));
}

// File > Revert: the picture as its file holds it now, after asking; one
// undo step, so Undo brings the changes back.
void CommandRevert() {
    Document& document = g_app.document;
    if (!HasPicture(document) || document.path.empty()) return;
    if (!IsModified(document)) {
        SetMessage("Revert: " + PictureName() + " has no changes since it was opened or saved");
        return;
    }
    StopDrag();
    if (!AskYesNo("Revert to " + PictureName() + " as it was last opened or saved?\nUndo brings the changes back."))
        return;
    ImageBlock block;
    PictureFormat format = PictureFormat::kUnknown;
    std::string error;
    const std::string path = document.path;
    if (!ReadPicture(path.c_str(), &block, &format, &error)) {
        ReportFailure("Cannot revert to " + Shown(path) + ":\n" + error);
        return;
    }
    const int32_t width = PictureWidth(document), height = PictureHeight(document);
    const unsigned dropped = document.history.dropped;
    const bool kept = ReplaceWholePicture(&document, std::move(block), Selection{}, "Revert");
    MarkSaved(&document, path);
    g_app.fileFormat = format;
    ShowReplaced(width, height, kept, dropped, "Revert", "Reverted to " + PictureName());
}

bool CanCrop() { return HasPicture(g_app.document) && g_app.document.selection.active; }

bool CanRevert() { return IsModified(g_app.document) && !g_app.document.path.empty(); }
