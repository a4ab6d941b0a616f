#include "host/hostapp/core/selection_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/hostapp/core/document.h"

Selection MovedSelection(const Selection& start, int32_t dx, int32_t dy, int32_t width, int32_t height) {
    dx = std::clamp(dx, -start.left, width - 1 - start.right);
    dy = std::clamp(dy, -start.top, height - 1 - start.bottom);
    Selection moved = start;
    moved.left += dx, moved.right += dx, moved.top += dy, moved.bottom += dy;
    return moved;
}

Selection ResizedSelection(const Selection& start, unsigned edges, int32_t x, int32_t y, bool keepAspect,
                           int32_t width, int32_t height) {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const bool corner = (edges & (kEdgeLeft | kEdgeRight)) && (edges & (kEdgeTop | kEdgeBottom));
    if (!keepAspect || !corner) {
        int32_t left = start.left, top = start.top, right = start.right, bottom = start.bottom;
        if (edges & kEdgeLeft) left = x;
        if (edges & kEdgeRight) right = x;
        if (edges & kEdgeTop) top = y;
        if (edges & kEdgeBottom) bottom = y;
        return SpanBetween(left, top, right, bottom);
    }
    // The corner opposite the handle stays; the size grows by the larger of
    // the two factors the pointer asks for, and no more than the picture
    // holds on the pointer's side of that corner.
    const int32_t fixedX = edges & kEdgeLeft ? start.right : start.left;
    const int32_t fixedY = edges & kEdgeTop ? start.bottom : start.top;
    const double startWidth = start.right - start.left + 1, startHeight = start.bottom - start.top + 1;
    const int32_t toX = x >= fixedX ? 1 : -1, toY = y >= fixedY ? 1 : -1;
    double scale = std::max((std::abs(x - fixedX) + 1) / startWidth, (std::abs(y - fixedY) + 1) / startHeight);
    const double roomX = toX > 0 ? width - fixedX : fixedX + 1, roomY = toY > 0 ? height - fixedY : fixedY + 1;
    scale = std::min({scale, roomX / startWidth, roomY / startHeight});
    const auto side = [](double length, double room) {
        return static_cast<int32_t>(std::clamp<double>(std::round(length), 1, room));
    };
    const int32_t newWidth = side(startWidth * scale, roomX), newHeight = side(startHeight * scale, roomY);
    return SpanBetween(fixedX, fixedY, fixedX + toX * (newWidth - 1), fixedY + toY * (newHeight - 1));
}
