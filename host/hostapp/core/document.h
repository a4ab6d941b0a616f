// The picture hostapp edits: the image block handed to the plug-ins, the
// selection, the Undo and Redo history and whether it differs from the file.
// Portable; the window code is elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/common/bmp.h"
#include "host/hostapp/core/undo_store.h"

struct Document {
    ImageBlock block;   // no bytes: no picture open
    Selection selection;
    std::string path;   // the file it was read from or last saved to
    UndoHistory history;
    // Every edit gives the picture a new state number and Undo and Redo bring
    // the old numbers back, so the picture differs from its file exactly when
    // the numbers differ.
    uint64_t state = 0, savedState = 0, nextState = 1;
    // Makes the spare copy for the next edit's snapshot on a thread of its
    // own, after an edit whose step kept the last one.
    std::shared_ptr<struct SpareMaker> spareMaker;
};

bool HasPicture(const Document& document);
int32_t PictureWidth(const Document& document);    // 0 without a picture
int32_t PictureHeight(const Document& document);
bool IsModified(const Document& document);

// The picture now differs from every file (a picture pasted as a new one).
void MarkUnsaved(Document* document);

// Makes `block` the picture read from `path`: nothing selected, no history.
void ReplacePicture(Document* document, ImageBlock&& block, const std::string& path);

// The picture now is what `path` holds.
void MarkSaved(Document* document, const std::string& path);

// `path` now holds the picture with less than it has (its transparency
// flattened away): the picture's file, but the picture stays changed.
void MarkSavedWithLoss(Document* document, const std::string& path);

// The rectangle from one picked pixel to another, either corner first.
Selection SpanBetween(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The rectangle a filter runs on: the selection, or the whole picture.
Selection JobRectangle(const Document& document);

// Moves a point into the picture (the nearest pixel).
void ClampToPicture(const Document& document, int32_t* x, int32_t* y);

// Before a plug-in runs: a copy of the picture to compare with afterwards,
// written into the spare copy the last edit left when there is one. False
// when there is not memory for it.
bool BeginEdit(Document* document, Pieces* snapshot);

// After it ran: keeps what changed for Undo under `what`, with the selection
// it ran on, and gives the picture a new state (nothing changed: nothing
// kept). False when memory is short for the step; the picture stays changed
// but cannot be undone, and the older steps go.
bool EndEdit(Document* document, Pieces&& snapshot, const Selection& selectionBefore, const std::string& what);

// Undo or Redo of one step; false with a message when there is none or it
// cannot be read back (then nothing changed).
bool UndoStepBack(Document* document, std::string* error);
bool RedoStep(Document* document, std::string* error);

// The picture cut down to the selection, which then goes (nothing
// selected: unchanged), as one undo step.
bool CropToSelection(Document* document, std::string* error);

// The picture replaced whole by `block`, with `selection`, as one undo step
// named `what`. False when memory is short for the step: the picture is
// replaced but cannot be undone, and the older steps go.
bool ReplaceWholePicture(Document* document, ImageBlock&& block, const Selection& selection, const std::string& what);
