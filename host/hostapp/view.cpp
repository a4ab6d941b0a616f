// The picture view: the zoomed picture with scroll bars, the rubber-band
// selection in picture coordinates, the scrolling keys and wheels.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>

#include "host/hostapp/app_state.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostapp/core/selection_edit.h"
#include "host/hostapp/core/transparency.h"

namespace {

constexpr int kLineStep = 16;   // view pixels per scroll-bar arrow click, arrow key or wheel line
constexpr int kMostEdgeStep = 64;
constexpr int kHandleReach = 4;   // a handle is drawn 2 * 3 + 1 pixels wide and taken 4 pixels around its middle

SIZE ViewSize() {
    RECT client;
    GetClientRect(g_app.view, &client);
    return {client.right, client.bottom};
}

int64_t ZoomedWidth() { return ZoomedLength(PictureWidth(g_app.document), g_app.zoom); }
int64_t ZoomedHeight() { return ZoomedLength(PictureHeight(g_app.document), g_app.zoom); }

// The view's size without its scroll bars: what a picture that fits takes.
SIZE FullViewSize() {
    SIZE view = ViewSize();
    const LONG style = GetWindowLongA(g_app.view, GWL_STYLE);
    if (style & WS_VSCROLL) view.cx += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) view.cy += GetSystemMetrics(SM_CYHSCROLL);
    return view;
}

// Where the zoomed picture's top-left corner is in the view: centred on an
// axis where the picture is smaller than the view, else where the scroll
// position puts it.
POINT PictureCorner() {
    const SIZE view = ViewSize();
    const int64_t width = ZoomedWidth(), height = ZoomedHeight();
    return {static_cast<LONG>(width < view.cx ? (view.cx - width) / 2 : -g_app.scrollX),
            static_cast<LONG>(height < view.cy ? (view.cy - height) / 2 : -g_app.scrollY)};
}

// Scroll bars count in view pixels; a position beyond their 32-bit range
// cannot occur, as a zoomed picture is at most 32768 x 16 pixels a side. A
// bar whose page holds the whole length goes.
void SetBar(int bar, int64_t length, LONG page, int64_t position) {
    SCROLLINFO info = {sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    info.nMax = static_cast<int>(std::max<int64_t>(length - 1, 0));
    info.nPage = static_cast<UINT>(std::max<LONG>(page, 0));
    info.nPos = static_cast<int>(position);
    SetScrollInfo(g_app.view, bar, &info, TRUE);
}

void ScrollTo(int64_t x, int64_t y) {
    g_app.scrollX = x;
    g_app.scrollY = y;
    UpdateScrollBars();
    RedrawPicture();
}

// The new position for a scroll-bar action on one axis.
int64_t ScrollPosition(HWND view, int bar, int code, int64_t position, int page) {
    switch (code) {
    case SB_LINEUP: return position - kLineStep;
    case SB_LINEDOWN: return position + kLineStep;
    case SB_PAGEUP: return position - page;
    case SB_PAGEDOWN: return position + page;
    case SB_TOP: return 0;
    case SB_BOTTOM: return INT32_MAX / 2;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info = {sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(view, bar, &info);
        return info.nTrackPos;
    }
    default: return position;
    }
}

// The view rectangle that shows picture pixels left..right, top..bottom.
RECT ViewRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const POINT corner = PictureCorner();
    return {static_cast<LONG>(ZoomedAt(left, g_app.zoom) + corner.x),
            static_cast<LONG>(ZoomedAt(top, g_app.zoom) + corner.y),
            static_cast<LONG>(ZoomedAt(int64_t(right) + 1, g_app.zoom) + corner.x),
            static_cast<LONG>(ZoomedAt(int64_t(bottom) + 1, g_app.zoom) + corner.y)};
}

// The selection's frame in the view: its outer pixels, right and bottom
// exclusive; a reduced view may show a small selection in less than a pixel.
RECT SelectionFrame() {
    const Selection& s = g_app.document.selection;
    RECT frame = ViewRectangle(s.left, s.top, s.right, s.bottom);
    frame.right = std::max(frame.right, frame.left + 1);
    frame.bottom = std::max(frame.bottom, frame.top + 1);
    return frame;
}

// The handles: the middle of each, and the edges it moves; corners first,
// as they win where a small selection's handles overlap.
struct Handle {
    POINT at;
    unsigned edges;
};
constexpr int kHandles = 8;
void Handles(const RECT& frame, Handle handles[kHandles]) {
    const LONG left = frame.left, top = frame.top, right = frame.right - 1, bottom = frame.bottom - 1;
    const LONG middleX = (left + right) / 2, middleY = (top + bottom) / 2;
    const Handle all[kHandles] = {
        {{left, top}, kEdgeLeft | kEdgeTop},       {{right, top}, kEdgeRight | kEdgeTop},
        {{left, bottom}, kEdgeLeft | kEdgeBottom}, {{right, bottom}, kEdgeRight | kEdgeBottom},
        {{middleX, top}, kEdgeTop},                {{middleX, bottom}, kEdgeBottom},
        {{left, middleY}, kEdgeLeft},              {{right, middleY}, kEdgeRight},
    };
    std::copy(all, all + kHandles, handles);
}

// What a press at this view point does to the selection: the edges of the
// handle under it, all edges inside the selection (a move), 0 elsewhere (a
// new selection).
unsigned EdgesAt(POINT point) {
    if (!HasPicture(g_app.document) || !g_app.document.selection.active) return 0;
    const RECT frame = SelectionFrame();
    if (IsPasting()) return PtInRect(&frame, point) ? unsigned(kAllEdges) : 0u;   // a paste only moves
    Handle handles[kHandles];
    Handles(frame, handles);
    // A handle reaches out from the frame and only a pixel into it, so that
    // a press inside moves the selection.
    auto reaches = [](LONG at, LONG middle, bool outwardBelow, bool outwardAbove) {
        return at >= middle - (outwardBelow || !outwardAbove ? kHandleReach : 1) &&
               at <= middle + (outwardAbove || !outwardBelow ? kHandleReach : 1);
    };
    for (const Handle& handle : handles)
        if (reaches(point.x, handle.at.x, handle.edges & kEdgeLeft, handle.edges & kEdgeRight) &&
            reaches(point.y, handle.at.y, handle.edges & kEdgeTop, handle.edges & kEdgeBottom))
            return handle.edges;
    return PtInRect(&frame, point) ? unsigned(kAllEdges) : 0u;
}

void DrawSelectionFrame(HDC dc) {
    const RECT frame = SelectionFrame();
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // White under black dots: the band shows on light and dark pictures alike.
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, white);
    Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    HPEN dots = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    SelectObject(dc, dots);
    SetBkMode(dc, TRANSPARENT);
    Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    // The handles: white squares edged in black.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Handle handles[kHandles];
    Handles(frame, handles);
    for (const Handle& handle : handles)
        Rectangle(dc, handle.at.x - 3, handle.at.y - 3, handle.at.x + 4, handle.at.y + 4);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(white);
    DeleteObject(dots);
}

// Pixels with alpha show over a checkerboard unless View > Show
// Transparency is off; a picture without alpha is drawn as it is.
bool ShowsChecks() { return g_app.showTransparency && g_app.document.block.metadata.alpha; }

// A line of the window frame's colour just outside the picture, where the
// workspace shows: a picture of the workspace's own grey (an Emboss result)
// still has a visible edge. `edge` holds the line's pixels, right and
// bottom included.
void DrawPictureEdge(uint32_t* bits, SIZE view, RECT edge) {
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    const uint32_t colour = (GetRValue(frame) << 16) | (GetGValue(frame) << 8) | GetBValue(frame);
    auto put = [&](LONG x, LONG y) {
        if (x >= 0 && y >= 0 && x < view.cx && y < view.cy) bits[size_t(y) * view.cx + x] = colour;
    };
    for (LONG x = std::max<LONG>(edge.left, 0); x <= std::min<LONG>(edge.right, view.cx - 1); ++x)
        put(x, edge.top), put(x, edge.bottom);
    for (LONG y = std::max<LONG>(edge.top, 0); y <= std::min<LONG>(edge.bottom, view.cy - 1); ++y)
        put(edge.left, y), put(edge.right, y);
}

// A floating paste over the picture where the selection is, inside the part
// of the view that shows the picture (`shown`, right and bottom exclusive).
// It is drawn zoomed from its own corner, so in a reduced view it may sit up
// to a view pixel from where it will be placed.
void DrawPaste(uint32_t* bits, SIZE view, POINT corner, RECT shown) {
    const Selection& at = g_app.document.selection;
    const ImageBuffer* pasted = g_app.pasted.image();
    const int64_t x = corner.x + ZoomedAt(at.left, g_app.zoom), y = corner.y + ZoomedAt(at.top, g_app.zoom);
    const int64_t left = std::max<int64_t>(x, shown.left), top = std::max<int64_t>(y, shown.top);
    const int64_t right = std::min<int64_t>(x + ZoomedLength(pasted->width, g_app.zoom), shown.right);
    const int64_t bottom = std::min<int64_t>(y + ZoomedLength(pasted->height, g_app.zoom), shown.bottom);
    if (right <= left || bottom <= top) return;
    const int64_t stride = int64_t(view.cx) * 4;
    (ShowsChecks() ? DrawZoomedOnChecks : DrawZoomed)(pasted, g_app.zoom, left - x, top - y,
                                                      static_cast<int>(right - left), static_cast<int>(bottom - top),
                                                      reinterpret_cast<uint8_t*>(bits) + top * stride + left * 4,
                                                      stride);
}

// Draws the visible part of the zoomed picture, the workspace colour beside
// it and the picture's edge into the kept bitmap.
void DrawShown(SIZE view) {
    if (!g_app.shown || g_app.shownWidth != view.cx || g_app.shownHeight != view.cy) {
        if (g_app.shown) DeleteObject(g_app.shown);
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof info.bmiHeader, view.cx, -view.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        g_app.shown = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &g_app.shownBits, nullptr, 0);
        g_app.shownWidth = g_app.shown ? view.cx : 0;
        g_app.shownHeight = g_app.shown ? view.cy : 0;
        if (!g_app.shown) return;
    }
    GdiFlush();
    const COLORREF workspace = GetSysColor(COLOR_APPWORKSPACE);
    const uint32_t fill = (GetRValue(workspace) << 16) | (GetGValue(workspace) << 8) | GetBValue(workspace);
    uint32_t* bits = static_cast<uint32_t*>(g_app.shownBits);
    std::fill(bits, bits + size_t(view.cx) * view.cy, fill);
    if (!HasPicture(g_app.document)) return;
    const POINT corner = PictureCorner();
    const int left = std::max<int>(corner.x, 0), top = std::max<int>(corner.y, 0);
    const int width = static_cast<int>(std::clamp<int64_t>(ZoomedWidth() - g_app.scrollX, 0, view.cx - left));
    const int height = static_cast<int>(std::clamp<int64_t>(ZoomedHeight() - g_app.scrollY, 0, view.cy - top));
    const int64_t stride = int64_t(view.cx) * 4;
    if (width > 0 && height > 0)
        (ShowsChecks() ? DrawZoomedOnChecks : DrawZoomed)(g_app.document.block.image(), g_app.zoom, g_app.scrollX,
                                                          g_app.scrollY, width, height,
                                                          reinterpret_cast<uint8_t*>(bits) + top * stride + left * 4,
                                                          stride);
    if (IsPasting() && width > 0 && height > 0) DrawPaste(bits, view, corner, {left, top, left + width, top + height});
    DrawPictureEdge(bits, view, {left - 1, top - 1, left + width, top + height});
    g_app.shownValid = true;
}

void DrawView(HDC dc, HDC target, SIZE view) {
    if (g_app.shown) {
        HDC source = CreateCompatibleDC(target);
        if (source) {
            HGDIOBJ oldSource = SelectObject(source, g_app.shown);
            BitBlt(dc, 0, 0, view.cx, view.cy, source, 0, 0, SRCCOPY);
            SelectObject(source, oldSource);
            DeleteDC(source);
        }
    }
    if (HasPicture(g_app.document) && g_app.document.selection.active) DrawSelectionFrame(dc);
}

// The kept picture and the selection over it, through a bitmap so that a
// drag does not flicker; short of GDI objects for that bitmap, straight onto
// the target.
void PaintView(HDC target) {
    SIZE view = ViewSize();
    if (view.cx <= 0 || view.cy <= 0) return;
    if (!g_app.shownValid || g_app.shownWidth != view.cx || g_app.shownHeight != view.cy) DrawShown(view);
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(target, view.cx, view.cy) : nullptr;
    if (!bitmap) {
        if (dc) DeleteDC(dc);
        DrawView(target, target, view);
        return;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    DrawView(dc, target, view);
    BitBlt(target, 0, 0, view.cx, view.cy, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// The picture pixel under a point of the view, or the nearest one.
void PixelAt(POINT point, int32_t* x, int32_t* y) {
    const POINT corner = PictureCorner();
    const int64_t column = PictureAt(int64_t(point.x) - corner.x, g_app.zoom);
    const int64_t row = PictureAt(int64_t(point.y) - corner.y, g_app.zoom);
    *x = static_cast<int32_t>(std::clamp<int64_t>(column, INT32_MIN / 2, INT32_MAX / 2));
    *y = static_cast<int32_t>(std::clamp<int64_t>(row, INT32_MIN / 2, INT32_MAX / 2));
    ClampToPicture(g_app.document, x, y);
}

void ShowPointer(POINT point) {
    if (!HasPicture(g_app.document)) return;
    const POINT corner = PictureCorner();
    const int64_t zoomedX = int64_t(point.x) - corner.x, zoomedY = int64_t(point.y) - corner.y;
    const int64_t x = PictureAt(zoomedX, g_app.zoom), y = PictureAt(zoomedY, g_app.zoom);
    const bool inside = point.x >= 0 && point.y >= 0 && zoomedX >= 0 && zoomedY >= 0 &&
                        x < PictureWidth(g_app.document) && y < PictureHeight(g_app.document);
    char text[48] = "";
    if (inside) std::snprintf(text, sizeof text, "%lld, %lld", static_cast<long long>(x), static_cast<long long>(y));
    SetStatusPart(kStatusPointer, text);
}

// Where the pointer was last seen over the view, and whether it was.
POINT g_lastPointer;
bool g_pointerSeen = false;

// The pointer part again after the picture moved under a pointer that did
// not: a zoom, a scroll, a new or cropped picture.
void ShowPointerNow() {
    if (g_pointerSeen) ShowPointer(g_lastPointer);
}

// The selection for the pointer at this view point: a new one from the
// pressed pixel, the one the drag started from moved, or its edges moved.
void SelectTo(POINT point) {
    int32_t x, y;
    PixelAt(point, &x, &y);
    if (x != g_app.anchorX || y != g_app.anchorY) g_app.moved = true;
    if (!g_app.moved) return;
    const int32_t width = PictureWidth(g_app.document), height = PictureHeight(g_app.document);
    if (g_app.dragEdges == 0)
        SetSelection(SpanBetween(g_app.anchorX, g_app.anchorY, x, y));
    else if (g_app.dragEdges == kAllEdges)
        SetSelection(MovedSelection(g_app.dragStart, x - g_app.anchorX, y - g_app.anchorY, width, height));
    else
        SetSelection(ResizedSelection(g_app.dragStart, g_app.dragEdges, x, y, g_app.dragShift, width, height));
}

// How far a point lies past the view's edges (0 inside), a step at most.
POINT PastTheEdge(POINT point) {
    const SIZE view = ViewSize();
    auto past = [](LONG at, LONG size) -> LONG {
        if (at < 0) return std::max<LONG>(at, -kMostEdgeStep);
        if (at >= size) return std::min<LONG>(at - size + 1, kMostEdgeStep);
        return 0;
    };
    return {past(point.x, view.cx), past(point.y, view.cy)};
}

// A drag held past the view's edge scrolls the view that way, and the
// selection follows the pointer over what comes into view.
void ScrollWithDrag() {
    const POINT step = PastTheEdge(g_app.dragPoint);
    if (step.x == 0 && step.y == 0) {
        KillTimer(g_app.view, kViewEdgeTimer);
        return;
    }
    ScrollTo(g_app.scrollX + step.x, g_app.scrollY + step.y);
    SelectTo(g_app.dragPoint);
}

void DragTo(POINT point) {
    g_app.dragPoint = point;
    const POINT step = PastTheEdge(point);
    if (step.x != 0 || step.y != 0) {
        ScrollWithDrag();
        SetTimer(g_app.view, kViewEdgeTimer, 30, nullptr);
    }
    SelectTo(point);
}

void StartDrag(POINT point) {
    SetFocus(g_app.view);
    if (!HasPicture(g_app.document)) return;
    // A press beside a floating paste places it, and starts a new selection.
    if (IsPasting() && EdgesAt(point) != kAllEdges && !PlacePaste()) return;
    PixelAt(point, &g_app.anchorX, &g_app.anchorY);
    g_app.dragEdges = EdgesAt(point);
    g_app.dragStart = g_app.document.selection;
    g_app.dragging = true;
    g_app.moved = false;
    g_app.dragPoint = point;
    SetCapture(g_app.view);
}

void EndDrag(POINT point) {
    if (!g_app.dragging) return;
    SelectTo(point);
    const bool moved = g_app.moved;
    StopDrag();
    if (!moved && !IsPasting()) SetSelection(Selection{});   // a click without a drag drops the selection
}

POINT PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// Ctrl with an arrow moves the selection by one picture pixel.
bool NudgeKey(WPARAM key) {
    const Selection& selection = g_app.document.selection;
    if (GetKeyState(VK_CONTROL) >= 0 || !selection.active || g_app.dragging) return false;
    const int32_t width = PictureWidth(g_app.document), height = PictureHeight(g_app.document);
    switch (key) {
    case VK_LEFT: SetSelection(MovedSelection(selection, -1, 0, width, height)); return true;
    case VK_RIGHT: SetSelection(MovedSelection(selection, 1, 0, width, height)); return true;
    case VK_UP: SetSelection(MovedSelection(selection, 0, -1, width, height)); return true;
    case VK_DOWN: SetSelection(MovedSelection(selection, 0, 1, width, height)); return true;
    }
    return false;
}

// The pointer over the selection shows what a press there would do.
bool SetSelectionCursor() {
    POINT point;
    GetCursorPos(&point);
    ScreenToClient(g_app.view, &point);
    const unsigned edges = g_app.dragging ? g_app.dragEdges : EdgesAt(point);
    if (edges == 0) return false;
    const bool across = edges & (kEdgeLeft | kEdgeRight), down = edges & (kEdgeTop | kEdgeBottom);
    const bool falling = (edges & kEdgeLeft && edges & kEdgeTop) || (edges & kEdgeRight && edges & kEdgeBottom);
    const char* cursor = edges == kAllEdges ? IDC_SIZEALL
                         : across && down   ? (falling ? IDC_SIZENWSE : IDC_SIZENESW)
                         : across           ? IDC_SIZEWE
                                            : IDC_SIZENS;
    SetCursor(LoadCursorA(nullptr, cursor));
    return true;
}

// Panning: a drag with the space bar held or with the middle button moves
// the picture with the pointer, as a hand would.
struct Panning {
    bool spaceHeld = false, active = false;
    POINT from = {0, 0};
    int64_t scrollX = 0, scrollY = 0;   // where the view was when the drag began
};
Panning g_panning;

void ShowPanCursor() {
    SendMessageA(g_app.view, WM_SETCURSOR, reinterpret_cast<WPARAM>(g_app.view), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void SetPanning(bool held) {
    if (g_panning.spaceHeld == held) return;
    g_panning.spaceHeld = held;
    ShowPanCursor();
}

void StartPan(POINT point) {
    SetFocus(g_app.view);
    if (!HasPicture(g_app.document) || g_app.dragging) return;
    g_panning.active = true;
    g_panning.from = point;
    g_panning.scrollX = g_app.scrollX, g_panning.scrollY = g_app.scrollY;
    SetCapture(g_app.view);
    ShowPanCursor();
}

void PanTo(POINT point) {
    ScrollTo(g_panning.scrollX - (point.x - g_panning.from.x), g_panning.scrollY - (point.y - g_panning.from.y));
}

void EndPan() {
    if (!g_panning.active) return;
    g_panning.active = false;
    if (GetCapture() == g_app.view) ReleaseCapture();
    ShowPanCursor();
}

// Arrows, Page Up and Down, Home and End.
bool ScrollKey(WPARAM key) {
    const SIZE view = ViewSize();
    switch (key) {
    case VK_LEFT: ScrollTo(g_app.scrollX - kLineStep, g_app.scrollY); return true;
    case VK_RIGHT: ScrollTo(g_app.scrollX + kLineStep, g_app.scrollY); return true;
    case VK_UP: ScrollTo(g_app.scrollX, g_app.scrollY - kLineStep); return true;
    case VK_DOWN: ScrollTo(g_app.scrollX, g_app.scrollY + kLineStep); return true;
    case VK_PRIOR: ScrollTo(g_app.scrollX, g_app.scrollY - view.cy); return true;
    case VK_NEXT: ScrollTo(g_app.scrollX, g_app.scrollY + view.cy); return true;
    case VK_HOME: ScrollTo(0, 0); return true;
    case VK_END: ScrollTo(INT32_MAX / 2, INT32_MAX / 2); return true;
    }
    return false;
}

}  // namespace

void UpdateScrollBars() {
    static bool updating;
    if (updating || !g_app.view) return;
    updating = true;
    // Which bars the picture needs follows from the view's size without
    // them, so the bars settle in one pass whatever they were before: a
    // picture that fits the whole view needs none, and a bar on one axis
    // brings the other only if the picture no longer fits beside it.
    const SIZE full = FullViewSize();
    const int64_t width = ZoomedWidth(), height = ZoomedHeight();
    const LONG barWidth = GetSystemMetrics(SM_CXVSCROLL), barHeight = GetSystemMetrics(SM_CYHSCROLL);
    bool across = width > full.cx, down = height > full.cy;
    if (across != down) {
        down = down || height > full.cy - barHeight;
        across = across || width > full.cx - barWidth;
    }
    const SIZE view = {full.cx - (down ? barWidth : 0), full.cy - (across ? barHeight : 0)};
    g_app.scrollX = std::max<int64_t>(0, std::min<int64_t>(g_app.scrollX, width - view.cx));
    g_app.scrollY = std::max<int64_t>(0, std::min<int64_t>(g_app.scrollY, height - view.cy));
    // A bar goes when its page holds the whole length, so each is given the
    // page of the view that the other bar leaves.
    SetBar(SB_HORZ, width, across ? view.cx : static_cast<LONG>(std::max<int64_t>(width, 1)), g_app.scrollX);
    SetBar(SB_VERT, height, down ? view.cy : static_cast<LONG>(std::max<int64_t>(height, 1)), g_app.scrollY);
    updating = false;
    ShowPointerNow();
}

void RedrawPicture() {
    g_app.shownValid = false;
    if (g_app.view) InvalidateRect(g_app.view, nullptr, FALSE);
}

void ShowZoom() { SetStatusPart(kStatusZoom, HasPicture(g_app.document) ? ZoomText(g_app.zoom) : ""); }

void SetZoom(Zoom zoom, const POINT* around) {
    const SIZE view = ViewSize();
    const POINT centre = around ? *around : POINT{view.cx / 2, view.cy / 2};
    // The middle of the view pixel at `centre` keeps its place on the
    // picture, so the picture pixel under it stays there.
    const Zoom old = g_app.zoom;
    const POINT corner = PictureCorner();
    const int64_t zoomedX = int64_t(centre.x) - corner.x, zoomedY = int64_t(centre.y) - corner.y;
    g_app.zoom = zoom;
    const auto rezoom = [&](int64_t at) {
        return (2 * at + 1) * zoom.numerator * old.denominator / (2 * zoom.denominator * old.numerator);
    };
    g_app.scrollX = rezoom(zoomedX) - centre.x;
    g_app.scrollY = rezoom(zoomedY) - centre.y;
    UpdateScrollBars();
    RedrawPicture();
    ShowZoom();
}

void FitToWindow() {
    // A fitted picture needs no scroll bars, so it may take their room too.
    const SIZE view = FullViewSize();
    g_app.zoom = FitZoom(PictureWidth(g_app.document), PictureHeight(g_app.document), view.cx, view.cy);
    g_app.scrollX = g_app.scrollY = 0;
    UpdateScrollBars();
    RedrawPicture();
    ShowZoom();
}

void ViewNewPicture() {
    const SIZE view = FullViewSize();
    if (PictureWidth(g_app.document) > view.cx || PictureHeight(g_app.document) > view.cy) {
        FitToWindow();
        return;
    }
    g_app.zoom = kActualSize;
    g_app.scrollX = g_app.scrollY = 0;
    UpdateScrollBars();
    RedrawPicture();
    ShowZoom();
}

void Wheel(WPARAM wParam, LPARAM lParam, bool sideways) {
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    const WORD keys = GET_KEYSTATE_WPARAM(wParam);
    if (!sideways && (keys & MK_CONTROL)) {
        if (!HasPicture(g_app.document) || delta == 0) return;
        POINT pointer = PointOf(lParam);
        ScreenToClient(g_app.view, &pointer);
        SetZoom(delta > 0 ? ZoomStepIn(g_app.zoom) : ZoomStepOut(g_app.zoom), &pointer);
        return;
    }
    // Three lines a notch; a tilt wheel's positive delta goes right, the
    // wheel's goes up, and Shift turns the wheel sideways.
    const int64_t step = int64_t(delta) * 3 * kLineStep / WHEEL_DELTA;
    if (sideways)
        ScrollTo(g_app.scrollX + step, g_app.scrollY);
    else if (keys & MK_SHIFT)
        ScrollTo(g_app.scrollX - step, g_app.scrollY);
    else
        ScrollTo(g_app.scrollX, g_app.scrollY - step);
}

void StopDrag() {
    // Cleared first: letting go of the mouse sends WM_CAPTURECHANGED, which
    // comes back here.
    const bool dragging = g_app.dragging;
    g_app.dragging = false;
    if (!dragging) return;
    KillTimer(g_app.view, kViewEdgeTimer);
    if (GetCapture() == g_app.view) ReleaseCapture();
}

void CommandZoomIn() {
    if (HasPicture(g_app.document)) SetZoom(ZoomStepIn(g_app.zoom), nullptr);
}

void CommandZoomOut() {
    if (HasPicture(g_app.document)) SetZoom(ZoomStepOut(g_app.zoom), nullptr);
}

void CommandActualSize() {
    if (HasPicture(g_app.document)) SetZoom(kActualSize, nullptr);
}

void CommandFit() {
    if (HasPicture(g_app.document)) FitToWindow();
}

void VisibleTopLeft(int32_t* x, int32_t* y) { PixelAt({0, 0}, x, y); }

bool CanZoomToSelection() { return HasPicture(g_app.document) && g_app.document.selection.active; }

// The largest zoom that shows the selection whole in the view (with room
// for both bars, which a zoomed picture may need), centred on it.
void CommandZoomToSelection() {
    if (!CanZoomToSelection()) return;
    const Selection& s = g_app.document.selection;
    const SIZE full = FullViewSize();
    const Zoom zoom = FitZoom(int64_t(s.right) - s.left + 1, int64_t(s.bottom) - s.top + 1,
                              full.cx - GetSystemMetrics(SM_CXVSCROLL), full.cy - GetSystemMetrics(SM_CYHSCROLL));
    g_app.zoom = zoom;
    UpdateScrollBars();
    const SIZE view = ViewSize();
    const int64_t left = ZoomedAt(s.left, zoom), right = ZoomedAt(int64_t(s.right) + 1, zoom);
    const int64_t top = ZoomedAt(s.top, zoom), bottom = ZoomedAt(int64_t(s.bottom) + 1, zoom);
    g_app.scrollX = (left + right - view.cx) / 2;
    g_app.scrollY = (top + bottom - view.cy) / 2;
    UpdateScrollBars();
    RedrawPicture();
    ShowZoom();
}

void CommandShowTransparency() {
    g_app.showTransparency = !g_app.showTransparency;
    RedrawPicture();
}

void FreeView() {
    if (g_app.shown) DeleteObject(g_app.shown);
    g_app.shown = nullptr;
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        PaintView(dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        PaintView(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        UpdateScrollBars();
        RedrawPicture();
        return 0;
    case WM_HSCROLL:
        ScrollTo(ScrollPosition(window, SB_HORZ, LOWORD(wParam), g_app.scrollX, ViewSize().cx), g_app.scrollY);
        return 0;
    case WM_VSCROLL:
        ScrollTo(g_app.scrollX, ScrollPosition(window, SB_VERT, LOWORD(wParam), g_app.scrollY, ViewSize().cy));
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        Wheel(wParam, lParam, message == WM_MOUSEHWHEEL);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE && IsPasting()) {
            StopDrag();
            DropPaste();
            SetMessage("Paste dropped");
            return 0;
        }
        if (wParam == VK_ESCAPE) {
            StopDrag();
            SetSelection(Selection{});
            return 0;
        }
        if (wParam == VK_RETURN && IsPasting()) {
            StopDrag();
            PlacePaste();
            return 0;
        }
        if (wParam == VK_SPACE) {
            if (!(lParam & (1 << 30))) SetPanning(true);   // not the key's repeats
            return 0;
        }
        if (NudgeKey(wParam) || ScrollKey(wParam)) return 0;
        break;
    case WM_KEYUP:
        if (wParam == VK_SPACE) {
            SetPanning(false);
            return 0;
        }
        break;
    case WM_KILLFOCUS:
        SetPanning(false);
        break;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_MBUTTONDOWN:
        StartPan(PointOf(lParam));
        return 0;
    case WM_MBUTTONUP:
        EndPan();
        return 0;
    case WM_LBUTTONDOWN:
        if (g_panning.spaceHeld) {
            StartPan(PointOf(lParam));
            return 0;
        }
        g_app.dragShift = wParam & MK_SHIFT;
        StartDrag(PointOf(lParam));
        return 0;
    case WM_SETCURSOR:
        if (ShowBusyCursor()) return TRUE;
        if (LOWORD(lParam) == HTCLIENT && (g_panning.active || g_panning.spaceHeld)) {
            SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
            return TRUE;
        }
        if (LOWORD(lParam) == HTCLIENT && SetSelectionCursor()) return TRUE;
        break;
    case WM_MOUSEMOVE:
        if (g_panning.active) PanTo(PointOf(lParam));
        if (g_app.dragging) g_app.dragShift = wParam & MK_SHIFT;
        g_lastPointer = PointOf(lParam);
        if (!g_pointerSeen) {   // told when it leaves, to clear the pointer's pixel
            TRACKMOUSEEVENT leave = {sizeof leave, TME_LEAVE, window, 0};
            TrackMouseEvent(&leave);
        }
        g_pointerSeen = true;
        ShowPointer(g_lastPointer);
        if (g_app.dragging) DragTo(PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (g_panning.active) {
            EndPan();
            return 0;
        }
        EndDrag(PointOf(lParam));
        return 0;
    case WM_MOUSELEAVE:
        g_pointerSeen = false;
        SetStatusPart(kStatusPointer, "");
        return 0;
    case WM_TIMER:
        if (wParam == kViewEdgeTimer && g_app.dragging) ScrollWithDrag();
        return 0;
    case WM_CAPTURECHANGED:   // another window took the mouse
        StopDrag();
        g_panning.active = false;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
