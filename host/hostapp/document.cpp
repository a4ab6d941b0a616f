#include "host/hostapp/document.h"

#include <algorithm>
#include <new>

#include "host/common/image_edit.h"

namespace {

size_t UndoBytes(const std::vector<UndoStep>& steps) {
    size_t total = 0;
    for (const UndoStep& step : steps) total += step.block.bytes.size();
    return total;
}

// Drops the oldest steps until the limits hold for the steps plus one of
// `incoming` bytes; the newest step is dropped only when `everything`.
void TrimUndo(std::vector<UndoStep>* steps, size_t incoming, bool everything) {
    while (!steps->empty() &&
           (everything || steps->size() + 1 > kUndoSteps || UndoBytes(*steps) + incoming > kUndoBytes))
        steps->erase(steps->begin());
}

}  // namespace

bool HasPicture(const Document& document) { return document.block.bytes.size() >= kImageHeaderBytes; }

int32_t PictureWidth(const Document& document) { return HasPicture(document) ? document.block.image()->width : 0; }

int32_t PictureHeight(const Document& document) {
    return HasPicture(document) ? document.block.image()->height : 0;
}

void ReplacePicture(Document* document, ImageBlock&& block, const std::string& path) {
    document->block = std::move(block);
    document->selection = Selection{};
    document->path = path;
    document->modified = false;
    document->undo.clear();
}

Selection SpanBetween(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Selection span;
    span.active = true;
    span.left = std::min(x0, x1), span.right = std::max(x0, x1);
    span.top = std::min(y0, y1), span.bottom = std::max(y0, y1);
    return span;
}

Selection JobRectangle(const Document& document) {
    if (document.selection.active) return document.selection;
    return SpanBetween(0, 0, PictureWidth(document) - 1, PictureHeight(document) - 1);
}

void ClampToPicture(const Document& document, int32_t* x, int32_t* y) {
    *x = std::clamp(*x, 0, std::max(PictureWidth(document) - 1, 0));
    *y = std::clamp(*y, 0, std::max(PictureHeight(document) - 1, 0));
}

bool PushUndo(Document* document, const std::string& what) {
    const size_t incoming = document->block.bytes.size();
    TrimUndo(&document->undo, incoming, false);
    // The copy is made before it joins the list, so a failed copy leaves the
    // list as it was; on a first failure the older steps make room.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            UndoStep step;
            step.block = document->block;
            step.selection = document->selection;
            step.what = what;
            document->undo.push_back(std::move(step));
            return true;
        } catch (const std::bad_alloc&) {
            TrimUndo(&document->undo, incoming, true);
        }
    }
    return false;
}

bool PopUndo(Document* document) {
    if (document->undo.empty()) return false;
    UndoStep& step = document->undo.back();
    document->block = std::move(step.block);
    document->selection = step.selection;
    document->undo.pop_back();
    document->modified = true;
    return true;
}

bool CropToSelection(Document* document, std::string* error) {
    if (!document->selection.active) return true;
    const Selection& s = document->selection;
    ImageBlock cropped;
    if (!CropImageBlock(document->block, s.left, s.top, s.right, s.bottom, &cropped, error)) return false;
    document->block = std::move(cropped);
    document->selection = Selection{};
    document->modified = true;
    return true;
}
