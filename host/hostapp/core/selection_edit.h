// Changing a selection that is there: moving it whole, and moving some of
// its edges, as the handles at its corners and edges do. Picture
// coordinates, bounds inclusive. Portable; tested natively.
#pragma once

#include <cstdint>

#include "host/hostapp/core/undo_store.h"

// Which edges a handle moves: a corner two, an edge one; all four: the
// whole selection moves.
enum SelectionEdge : unsigned {
    kEdgeLeft = 1,
    kEdgeTop = 2,
    kEdgeRight = 4,
    kEdgeBottom = 8,
    kAllEdges = 15,
};

// `start` moved by dx, dy as far as the picture (width x height) allows.
Selection MovedSelection(const Selection& start, int32_t dx, int32_t dy, int32_t width, int32_t height);

// `start` with the edges named moved to the picture pixel x, y (the others
// stay; an edge taken past its opposite one swaps with it). With
// `keepAspect` a corner keeps the start's proportions, as large as the
// pointer asks and the picture allows from the opposite corner.
Selection ResizedSelection(const Selection& start, unsigned edges, int32_t x, int32_t y, bool keepAspect,
                           int32_t width, int32_t height);
