// The Edit menu's own commands: Undo and Redo, and the selection.
#include <windows.h>

#include "host/hostapp/app_state.h"

namespace {

void UndoOrRedo(bool undo) {
    const std::vector<UndoStep>& from = undo ? g_app.document.history.undo : g_app.document.history.redo;
    if (from.empty()) {
        SetMessage(undo ? "Nothing to undo" : "Nothing to redo");
        return;
    }
    StopDrag();
    const std::string what = from.back().what;
    const int32_t width = PictureWidth(g_app.document), height = PictureHeight(g_app.document);
    std::string error;
    const unsigned dropped = g_app.document.history.dropped;
    if (!(undo ? UndoStepBack(&g_app.document, &error) : RedoStep(&g_app.document, &error))) {
        ReportFailure(std::string(undo ? "Cannot undo " : "Cannot redo ") + what + ": " + error + ".");
        return;
    }
    if (PictureWidth(g_app.document) != width || PictureHeight(g_app.document) != height) ViewNewPicture();
    ShowDocument();
    SetMessage((undo ? "Undone: " : "Redone: ") + what);
    ReportDroppedSteps(dropped);
}

}  // namespace

void CommandUndo() { UndoOrRedo(true); }

void CommandRedo() { UndoOrRedo(false); }

void CommandSelectAll() {
    if (HasPicture(g_app.document))
        SetSelection(SpanBetween(0, 0, PictureWidth(g_app.document) - 1, PictureHeight(g_app.document) - 1));
}

void CommandSelectNone() { SetSelection(Selection{}); }

std::string UndoText() {
    const UndoHistory& history = g_app.document.history;
    return history.undo.empty() ? "&Undo" : "&Undo " + MenuItemText(history.undo.back().what);
}

std::string RedoText() {
    const UndoHistory& history = g_app.document.history;
    return history.redo.empty() ? "&Redo" : "&Redo " + MenuItemText(history.redo.back().what);
}
