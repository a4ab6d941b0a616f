#include "host/hostapp/core/document.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "host/common/image_edit.h"

bool HasPicture(const Document& document) { return document.block.bytes.size() >= kImageHeaderBytes; }

int32_t PictureWidth(const Document& document) { return HasPicture(document) ? document.block.image()->width : 0; }

int32_t PictureHeight(const Document& document) {
    return HasPicture(document) ? document.block.image()->height : 0;
}

bool IsModified(const Document& document) { return HasPicture(document) && document.state != document.savedState; }

// A spare copy in the making: `made` is the maker thread's until it is joined.
struct SpareMaker {
    std::thread thread;
    Pieces made;
    bool ok = false;
    ~SpareMaker() {
        if (thread.joinable()) thread.join();
    }
};

namespace {

// The spare copy the maker made, once it is done.
void TakeMadeSpare(Document* document) {
    if (!document->spareMaker) return;
    const std::shared_ptr<SpareMaker> maker = std::move(document->spareMaker);
    if (maker->thread.joinable()) maker->thread.join();
    if (maker->ok && document->history.spare.empty()) document->history.spare = std::move(maker->made);
}

// Writing every page of a fresh picture-sized copy costs more than copying
// the picture into it, so when the last edit's step kept the snapshot a
// new spare is made at once on another thread, while the window is drawn
// and the user looks at the result.
void StartSpareMaker(Document* document) {
    if (!document->history.spare.empty() || document->spareMaker || !HasPicture(*document)) return;
    const size_t rowBytes = ImageStride(document->block.image()), rows = document->block.image()->height;
    try {
        auto maker = std::make_shared<SpareMaker>();
        SpareMaker* raw = maker.get();
        raw->thread = std::thread([raw, rowBytes, rows] { raw->ok = MakeSpareSnapshot(rowBytes, rows, &raw->made); });
        document->spareMaker = std::move(maker);
    } catch (const std::bad_alloc&) {
        // No spare: the next snapshot takes fresh memory.
    } catch (const std::system_error&) {
    }
}

}  // namespace

void ReplacePicture(Document* document, ImageBlock&& block, const std::string& path) {
    TakeMadeSpare(document);
    Pieces().swap(document->history.spare);   // sized for the old picture
    ClearHistory(&document->history);
    document->block = std::move(block);
    document->selection = Selection{};
    document->path = path;
    document->state = document->savedState = document->nextState++;
}

void MarkSaved(Document* document, const std::string& path) {
    document->path = path;
    document->savedState = document->state;
}

void MarkUnsaved(Document* document) { document->savedState = 0; }

void MarkSavedWithLoss(Document* document, const std::string& path) {
    document->path = path;
    document->savedState = 0;   // no picture's state: every state differs from the file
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

bool BeginEdit(Document* document, Pieces* snapshot) {
    TakeMadeSpare(document);
    if (snapshot->empty()) snapshot->swap(document->history.spare);
    return TakeSnapshot(document->block, snapshot);
}

bool EndEdit(Document* document, Pieces&& snapshot, const Selection& selectionBefore, const std::string& what) {
    bool changed = true;
    const bool kept = RecordChange(&document->history, document->block, std::move(snapshot), selectionBefore,
                                   document->state, what, &changed);
    // The older steps restore the picture as it was before this change, so
    // without a step for it they no longer lead anywhere.
    if (!kept) ClearHistory(&document->history);
    if (changed) document->state = document->nextState++;
    StartSpareMaker(document);
    return kept;
}

bool UndoStepBack(Document* document, std::string* error) {
    return ApplyStep(&document->history, true, &document->block, &document->selection, &document->state, error);
}

bool RedoStep(Document* document, std::string* error) {
    return ApplyStep(&document->history, false, &document->block, &document->selection, &document->state, error);
}

bool CropToSelection(Document* document, std::string* error) {
    if (!document->selection.active) return true;
    const Selection s = document->selection;
    ImageBlock cropped;
    if (!CropImageBlock(document->block, s.left, s.top, s.right, s.bottom, &cropped, error)) return false;
    ReplaceWholePicture(document, std::move(cropped), Selection{}, "Crop");
    return true;
}

bool ReplaceWholePicture(Document* document, ImageBlock&& block, const Selection& selection, const std::string& what) {
    ImageBlock before = std::move(document->block);
    const Selection selectionBefore = document->selection;
    document->block = std::move(block);
    document->selection = selection;
    const uint64_t stateBefore = document->state;
    document->state = document->nextState++;
    const bool kept = RecordWholeChange(&document->history, std::move(before), selectionBefore, stateBefore, what);
    // The older steps lead back from the picture as it was before this one.
    if (!kept) ClearHistory(&document->history);
    return kept;
}
