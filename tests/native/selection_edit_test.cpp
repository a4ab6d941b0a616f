// Moving a selection and moving its edges, as its handles do.
#include <gtest/gtest.h>

#include "host/hostapp/core/document.h"
#include "host/hostapp/core/selection_edit.h"

namespace {

std::string Text(const Selection& s) {
    return std::to_string(s.left) + "," + std::to_string(s.top) + " - " + std::to_string(s.right) + "," +
           std::to_string(s.bottom);
}

}  // namespace

TEST(SelectionEdit, AMoveStaysInsideThePicture) {
    const Selection start = SpanBetween(10, 10, 29, 19);   // 20 x 10 in a 40 x 30 picture
    struct Case { int32_t dx, dy; const char* moved; };
    const Case cases[] = {
        {5, -3, "15,7 - 34,16"}, {-20, 0, "0,10 - 19,19"}, {100, 100, "20,20 - 39,29"}, {0, 0, "10,10 - 29,19"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(MovedSelection(start, c.dx, c.dy, 40, 30)), c.moved) << c.dx << "," << c.dy;
}

TEST(SelectionEdit, HandlesMoveTheirEdgesAndShiftKeepsACornersProportions) {
    const Selection start = SpanBetween(10, 10, 29, 19);   // 20 x 10
    struct Case { const char* what; unsigned edges; int32_t x, y; bool shift; const char* resized; };
    const Case cases[] = {
        {"bottom-right corner", kEdgeRight | kEdgeBottom, 34, 24, false, "10,10 - 34,24"},
        {"right edge: the height stays", kEdgeRight, 20, 3, false, "10,10 - 20,19"},
        {"top edge past the bottom one", kEdgeTop, 5, 25, false, "10,19 - 29,25"},
        {"top-left corner outside the picture", kEdgeLeft | kEdgeTop, -5, -9, false, "0,0 - 29,19"},
        {"with Shift, the larger factor", kEdgeRight | kEdgeBottom, 39, 21, true, "10,10 - 39,24"},
        {"with Shift, held to the picture", kEdgeRight | kEdgeBottom, 39, 29, true, "10,10 - 39,24"},
        {"with Shift, towards the top-left", kEdgeLeft | kEdgeTop, 5, 5, true, "0,5 - 29,19"},
        {"Shift on an edge handle does nothing more", kEdgeBottom, 0, 25, true, "10,10 - 29,25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(ResizedSelection(start, c.edges, c.x, c.y, c.shift, 40, 30)), c.resized) << c.what;
}
