// The Filters menu's commands: a plug-in's dialog and filter run on the
// selection, its crop, and Edit > Repeat.
#include <windows.h>

#include "host/common/dialog_outcome.h"
#include "host/common/image_edit.h"
#include "host/hostapp/app_state.h"

namespace {

// Runs the plug-in's filter on the selection with the settings its dialog
// last ended with, keeping what it changes for Undo.
void ApplyFilter(size_t index) {
    const LoadedPlugin& plugin = g_app.plugins.plugins[index];
    const std::string name = CommandName(plugin.label);
    Document& document = g_app.document;
    Pieces snapshot;
    if (!BeginEdit(&document, &snapshot)) {
        ReportFailure("There is not enough memory to keep a copy of the picture for Undo, so " + name + " was not run.");
        return;
    }
    const Selection before = document.selection;
    const Selection rectangle = JobRectangle(document);
    const int32_t width = PictureWidth(document), height = PictureHeight(document);
    ImageJob job = {};
    job.left = rectangle.left;
    job.top = rectangle.top;
    job.right = rectangle.right;
    job.bottom = rectangle.bottom;
    job.image = document.block.image();
    plugin.entry.doImageProcess(&job);
    g_app.lastFilter = static_cast<int>(index);

    if (!HeaderFitsBlock(document.block)) {
        RestoreSnapshot(snapshot, &document.block);
        ShowDocument();
        SetMessage(name + " left a picture size that does not fit its pixels; the picture is as it was");
        return;
    }
    if (PictureWidth(document) != width || PictureHeight(document) != height) document.selection = Selection{};
    const unsigned dropped = document.history.dropped;
    const bool kept = EndEdit(&document, std::move(snapshot), before, name);
    if (PictureWidth(document) != width || PictureHeight(document) != height) ViewNewPicture();
    ShowDocument();
    SetMessage(name + " done");
    if (!kept) ReportFailure("There was not enough memory to keep " + name + " for Undo, so it cannot be undone.");
    ReportDroppedSteps(dropped);
}

}  // namespace

void RunPlugin(size_t index) {
    if (index >= g_app.plugins.plugins.size()) return;
    const LoadedPlugin& plugin = g_app.plugins.plugins[index];
    const std::string name = CommandName(plugin.label);
    if (!HasPicture(g_app.document)) {
        SetMessage("Open a picture first");
        return;
    }
    StopDrag();
    g_app.busy = true;
    int result = 0;
    const DialogOutcome outcome = ShowPluginDialog(plugin.entry, g_app.main, &result);
    // The filter dispatches no messages: repaint what the dialog covered now,
    // so its progress window shows over the picture.
    RedrawWindow(g_app.main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    switch (outcome) {
    case DialogOutcome::kRun: ApplyFilter(index); break;
    case DialogOutcome::kCrop: CropToTheSelection(name); break;
    case DialogOutcome::kCancelled: SetMessage(name + " cancelled"); break;
    case DialogOutcome::kNotShown:
        SetMessage(Format("%s: its dialog could not be shown (result %d)", name.c_str(), result));
        break;
    }
    g_app.busy = false;
}

// Edit > Repeat: the last filter again on the selection, without its dialog.
// The plug-in keeps the settings its dialog ended with.
void RepeatFilter() {
    if (g_app.lastFilter < 0 || !HasPicture(g_app.document)) {
        SetMessage("No filter to repeat");
        return;
    }
    StopDrag();
    g_app.busy = true;
    ApplyFilter(static_cast<size_t>(g_app.lastFilter));
    g_app.busy = false;
}

std::string RepeatText() {
    if (g_app.lastFilter < 0) return "Re&peat Last Filter";
    return "Re&peat " + MenuItemText(CommandName(g_app.plugins.plugins[g_app.lastFilter].label));
}
