// hostapp's Undo and Redo: each step keeps only what an edit changed (the
// rectangle of pixels a filter touched, or the whole image block when the
// picture's size changed), in memory up to a budget and beyond it in files
// of a folder the caller names. Portable; tested natively.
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

// Bytes kept in pieces of at most kPieceBytes (whole rows), so that a copy of
// a 400 MB picture needs no 400 MB of contiguous address space.
using Pieces = std::vector<std::vector<uint8_t>>;
constexpr size_t kPieceBytes = size_t{16} << 20;

struct UndoStep {
    std::string what;        // e.g. "Soften", for the menu
    Selection selection;     // the selection that goes with the kept pixels
    uint64_t state = 0;      // the document state the kept pixels belong to
    bool whole = false;      // the pieces hold a whole image block (header too)
    int32_t left = 0, top = 0, right = 0, bottom = 0;   // else this rectangle, rows top to bottom
    size_t bytes = 0;        // how many bytes the step keeps
    Pieces pieces;           // in memory, or empty when in `file`
    std::string file;        // the file holding them; empty when in memory
};

struct UndoHistory {
    std::vector<UndoStep> undo;   // oldest first; back() is undone next
    std::vector<UndoStep> redo;   // back() is redone next
    size_t memoryBudget = size_t{256} << 20;   // bytes of steps kept in memory
    size_t mostSteps = 16;                     // undo steps kept
    std::string folder;        // where steps beyond the budget go, ending in a separator; empty: none
    unsigned nextFile = 0;
    unsigned dropped = 0;      // steps lost because they could not be written out
    std::string dropCause;     // why the last of them were lost, e.g. "they could not be written to ...: the disk is full"
    // The last snapshot when no step kept it, for the next one to write over.
    Pieces spare;
};

// The whole image block copied into pieces, taken before a plug-in runs:
// into the pieces `snapshot` holds when they have the block's shape, else
// into new ones. False when memory is short (nothing kept).
bool TakeSnapshot(const ImageBlock& block, Pieces* snapshot);

// Pieces in the shape of a snapshot of a block with `rows` rows of
// `rowBytes`, every page written once, for TakeSnapshot to write over.
bool MakeSpareSnapshot(size_t rowBytes, size_t rows, Pieces* spare);

// Puts the snapshot back into the block it was taken of, whose byte count a
// plug-in cannot change (its header it can).
void RestoreSnapshot(const Pieces& snapshot, ImageBlock* block);

// The smallest rectangle holding every pixel that differs between the
// snapshot and the block of the same size; false when none differs.
bool ChangedRectangle(const Pieces& snapshot, const ImageBlock& block, int32_t* left, int32_t* top,
                      int32_t* right, int32_t* bottom);

// Adds the step that takes the document back from the change just made:
// `before` is the snapshot (consumed). The redo steps go. Older steps are
// written out or, when that fails, dropped as the limits say; the new step
// itself is never dropped, it stays in memory beyond the budget instead. `changed` false: no pixel
// differs and nothing was kept. False when memory is short (nothing kept).
bool RecordChange(UndoHistory* history, const ImageBlock& after, Pieces&& before, const Selection& selectionBefore,
                  uint64_t stateBefore, const std::string& what, bool* changed);

// The same for a change that replaced the whole block (a crop): `before` is
// the old block, moved into the step.
bool RecordWholeChange(UndoHistory* history, ImageBlock&& before, const Selection& selectionBefore,
                       uint64_t stateBefore, const std::string& what);

// Undo (from the undo list) or Redo (from the redo list): the step's pixels,
// selection and state trade places with the document's, and the step moves
// to the other list, where the limits never drop it. False with a message
// when the step cannot be read back or memory is short; then nothing changed.
bool ApplyStep(UndoHistory* history, bool undo, ImageBlock* block, Selection* selection, uint64_t* state,
               std::string* error);

// Drops every step and removes their files.
void ClearHistory(UndoHistory* history);

// Bytes of the steps held in memory.
size_t HistoryMemory(const UndoHistory& history);
