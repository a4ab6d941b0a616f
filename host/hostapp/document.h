// The picture hostapp edits: the image block handed to the plug-ins, the
// selection, and the undo steps. Portable; the window code is elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/bmp.h"

// A rectangle in picture coordinates (row 0 at the top, bounds inclusive), as
// ImageJob carries it. `active` false: nothing is selected.
struct Selection {
    bool active = false;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct UndoStep {
    ImageBlock block;
    Selection selection;
    std::string what;   // e.g. "Soften", for the menu
};

struct Document {
    ImageBlock block;   // no bytes: no picture open
    Selection selection;
    std::string path;   // the file it was read from or last saved to
    bool modified = false;
    std::vector<UndoStep> undo;   // oldest first
};

// Undo keeps at most this many steps and, beyond the newest one, at most
// this many bytes of copies: a 32-bit process has 2 GB in all.
constexpr size_t kUndoSteps = 16;
constexpr size_t kUndoBytes = size_t{256} << 20;

bool HasPicture(const Document& document);
int32_t PictureWidth(const Document& document);    // 0 without a picture
int32_t PictureHeight(const Document& document);

// Makes `block` the picture read from `path`: nothing selected, no undo.
void ReplacePicture(Document* document, ImageBlock&& block, const std::string& path);

// The rectangle from one picked pixel to another, either corner first.
Selection SpanBetween(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The rectangle a filter runs on: the selection, or the whole picture.
Selection JobRectangle(const Document& document);

// Moves a point into the picture (the nearest pixel).
void ClampToPicture(const Document& document, int32_t* x, int32_t* y);

// Keeps a copy of the picture and the selection, to be restored by Undo.
// Older steps go when the limits are passed; false (nothing kept, nothing
// changed) when there is not memory for even this copy.
bool PushUndo(Document* document, const std::string& what);

// Restores the newest step and drops it; false when there is none.
bool PopUndo(Document* document);

// The picture cut down to the selection, which then goes (nothing
// selected: unchanged).
bool CropToSelection(Document* document, std::string* error);
