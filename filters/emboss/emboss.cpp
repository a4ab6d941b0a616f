#include "filters/emboss/emboss.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "frame/services.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Each filter has its own progress window and record.
ProgressRecord g_reliefRecord;
ProgressRecord g_stoneRecord;

// Blue + green + red: three times the intensity.
inline uint32_t ChannelSum(const uint8_t* pixel) { return pixel[kBlue] + pixel[kGreen] + pixel[kRed]; }

inline uint8_t Clamp255(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// ---------------------------------------------------------------------------
// Relief
//
// The neighbours of a pixel are the pixels of its sampling box, a rectangle
// reaching |dx| columns and |dy| rows ahead of the scan, less the centre and
// less the few box pixels farther than DEPTH (near the far corner; at most
// four for DEPTH up to 20). The scan keeps, for every column, the sum over
// the box's rows (column sums), and along each row the sum of the box's
// columns (box sum), so a pixel costs the same at any DEPTH: one column sum
// in, one out, one pixel of the row entering the box, and the far pixels.
// Everything the sums hold was read before the scan rewrote it.

constexpr int32_t kBufferColumns = 16384;
constexpr int32_t kFarCapacity = 1024;
constexpr int64_t kBandRows = 256;
// Boxes up to this many pixels sum to less than 2^32 (765 per pixel).
constexpr int64_t kNarrowBoxPixels = 5600000;

union ColumnSums {
    uint32_t narrow[kBufferColumns];
    uint64_t wide[kBufferColumns];
};
ColumnSums g_columnSums;

// A box pixel beyond DEPTH, in steps ahead of the centre.
struct FarPixel {
    int64_t column;
    int64_t row;
    ptrdiff_t offset;   // bytes from the centre
};
FarPixel g_far[kFarCapacity];

// The selection and the box in scan terms: column i and row k count from
// the first pixel of the scan in the scan's own directions.
struct Relief {
    uint8_t* origin;          // first pixel of the scan
    ptrdiff_t columnStep;     // bytes to the next pixel of a row, +4 or -4
    ptrdiff_t rowStep;        // bytes to the next row, + or - the stride
    int64_t columns;          // selected columns (clipped to the image)
    int64_t rows;             // selected rows
    int64_t columnLimit;      // image columns from the first on, in scan direction
    int64_t rowLimit;         // image rows from the first on
    int64_t ax, ay;           // reach of the box, cut to the image
    int64_t depthSquared;
    int32_t farCount;         // entries of g_far, by ascending row
    bool useColor;
    int embossBlue, embossGreen, embossRed;
    ProgressWindow window;
};

void ReliefOffset(int32_t depth, int32_t angle, int64_t* dx, int64_t* dy) {
    // Degrees in double: a stored ANGLE near the int limits does not overflow.
    const double theta = (static_cast<double>(angle) + 180.0) * kPi / 180.0;
    const double reach = depth + 0.5;
    *dx = static_cast<int64_t>(reach * std::cos(theta));   // |value| < 2^31 + 1
    *dy = static_cast<int64_t>(reach * std::sin(theta));
    if (*dx == 0 && *dy == 0) *dx = 1;
}

// Largest r with r * r <= value, for 0 <= value < 2^63.
int64_t SquareRootFloor(int64_t value) {
    int64_t root = static_cast<int64_t>(std::sqrt(static_cast<double>(value)));
    while (root > 0 && root * root > value) --root;
    while ((root + 1) * (root + 1) <= value) ++root;
    return root;
}

// Lists the box pixels beyond DEPTH, row by row; false when they do not fit.
bool ListFarPixels(Relief& r) {
    r.farCount = 0;
    for (int64_t j = 0; j <= r.ay; ++j) {
        const int64_t room = r.depthSquared - j * j;
        const int64_t first = room < 0 ? 0 : SquareRootFloor(room) + 1;
        for (int64_t i = first; i <= r.ax; ++i) {
            if (r.farCount == kFarCapacity) return false;
            g_far[r.farCount++] = FarPixel{i, j, static_cast<ptrdiff_t>(i * r.columnStep + j * r.rowStep)};
        }
    }
    return true;
}

void ReliefProgress(const Relief& r, int64_t k) {
    const int64_t percent = 100 * (k + 1) / r.rows;
    if (percent % 3 == 0) ProgressStep(r.window, &g_reliefRecord, static_cast<int>(percent));
}

inline void Shade(uint8_t* pixel, int diff, const Relief& r) {
    if (r.useColor) {
        pixel[kBlue] = Clamp255(r.embossBlue - diff);
        pixel[kGreen] = Clamp255(r.embossGreen - diff);
        pixel[kRed] = Clamp255(r.embossRed - diff);
    } else {
        pixel[kBlue] = Clamp255(pixel[kBlue] - 4 * diff);
        pixel[kGreen] = Clamp255(pixel[kGreen] - 4 * diff);
        pixel[kRed] = Clamp255(pixel[kRed] - 4 * diff);
    }
}

// Shades one pixel from the sum `total` of `count` neighbours.
template <typename Sum>
inline void ShadeFromSum(uint8_t* pixel, uint32_t centre, Sum total, Sum count, const Relief& r) {
    const int average = count > 0 ? static_cast<int>(total / (3 * count)) : 128;
    Shade(pixel, average - static_cast<int>(centre / 3), r);
}

// Columns c0 to c1 - 1 of rows k0 to k1 - 1. Sums are modular in Sum; the
// true values of the box sums fit it.
template <typename Sum>
void ReliefTile(const Relief& r, Sum* sums, int64_t c0, int64_t c1, int64_t k0, int64_t k1, bool progress) {
    // The buffer holds the columns of the tile and those its boxes reach.
    const int64_t end = std::min(c1 + r.ax, r.columnLimit);
    const int32_t width = static_cast<int32_t>(end - c0);
    const int32_t tileColumns = static_cast<int32_t>(c1 - c0);
    // Pixels whose whole box lies inside the image in columns.
    const int32_t interior = static_cast<int32_t>(std::clamp<int64_t>(r.columnLimit - r.ax - c0, 0, tileColumns));
    const ptrdiff_t columnStep = r.columnStep;

    std::fill(sums, sums + width, Sum{0});
    for (int64_t k = k0; k <= std::min(k0 + r.ay, r.rowLimit - 1); ++k) {
        const uint8_t* pixel = r.origin + k * r.rowStep + c0 * columnStep;
        for (int32_t b = 0; b < width; ++b, pixel += columnStep) sums[b] += ChannelSum(pixel);
    }

    for (int64_t k = k0; k < k1; ++k) {
        if (progress) ReliefProgress(r, k);
        uint8_t* const first = r.origin + k * r.rowStep + c0 * columnStep;
        const int64_t boxRows = std::min(r.ay, r.rowLimit - 1 - k) + 1;
        // The row that enters the box when the scan moves to the next row.
        const bool entering = r.ay + 1 < r.rowLimit - k;
        const ptrdiff_t enteringOffset = static_cast<ptrdiff_t>((r.ay + 1) * r.rowStep);
        int32_t farRows = 0;   // far pixels whose row is inside the image
        while (farRows < r.farCount && g_far[farRows].row < r.rowLimit - k) ++farRows;

        Sum box = 0;
        for (int32_t b = 0; b <= std::min<int64_t>(r.ax, width - 1); ++b) box += sums[b];

        const Sum interiorCount = static_cast<Sum>((r.ax + 1) * boxRows - 1 - farRows);
        uint8_t* pixel = first;
        for (int32_t b = 0; b < tileColumns; ++b, pixel += columnStep) {
            if (b > 0 && b + r.ax < width) box += sums[b + r.ax];
            const uint32_t centre = ChannelSum(pixel);
            Sum total = box - centre;
            Sum count;
            if (b < interior) {
                for (int32_t q = 0; q < farRows; ++q) total -= ChannelSum(pixel + g_far[q].offset);
                count = interiorCount;
            } else {
                // Near the image's edge in scan direction the box is cut.
                const int64_t inside = r.columnLimit - (c0 + b);   // columns from here to the edge
                int64_t n = inside * boxRows - 1;
                for (int32_t q = 0; q < farRows; ++q) {
                    if (g_far[q].column >= inside) continue;
                    total -= ChannelSum(pixel + g_far[q].offset);
                    --n;
                }
                count = static_cast<Sum>(n);
            }
            ShadeFromSum(pixel, centre, total, count, r);
            box -= sums[b];
            sums[b] += (entering ? Sum{ChannelSum(pixel + enteringOffset)} : Sum{0}) - Sum{centre};
        }
        // Columns past the tile: moved on to the next row as well.
        for (int32_t b = tileColumns; b < width; ++b, pixel += columnStep)
            sums[b] += (entering ? Sum{ChannelSum(pixel + enteringOffset)} : Sum{0}) - Sum{ChannelSum(pixel)};
    }
}

// The definition itself, box by box, for boxes too wide for the buffer or
// with more far pixels than listed. Cost bounded by the box cut to the image.
void ReliefDirect(const Relief& r) {
    for (int64_t k = 0; k < r.rows; ++k) {
        ReliefProgress(r, k);
        const int64_t lastRow = std::min(r.ay, r.rowLimit - 1 - k);
        for (int64_t i = 0; i < r.columns; ++i) {
            uint8_t* pixel = r.origin + k * r.rowStep + i * r.columnStep;
            const int64_t lastColumn = std::min(r.ax, r.columnLimit - 1 - i);
            uint64_t total = 0;
            int64_t count = 0;
            for (int64_t j = 0; j <= lastRow; ++j)
                for (int64_t c = 0; c <= lastColumn; ++c)
                    if ((j | c) != 0 && c * c + j * j <= r.depthSquared) {
                        total += ChannelSum(pixel + j * r.rowStep + c * r.columnStep);
                        ++count;
                    }
            ShadeFromSum(pixel, ChannelSum(pixel), total, static_cast<uint64_t>(count), r);
        }
    }
}

template <typename Sum>
void ReliefTiles(const Relief& r, Sum* sums, int64_t bufferColumns) {
    const int64_t span = std::min(r.columns + r.ax, r.columnLimit);
    if (span <= bufferColumns) {
        ReliefTile(r, sums, 0, r.columns, 0, r.rows, true);
        return;
    }
    // Wider than the buffer: strips of columns in scan order, in bands of
    // rows so the progress keeps pace. A box never reaches back into a strip
    // or band already done, so every sum still reads untouched pixels.
    const int64_t strip = bufferColumns - r.ax;
    const int64_t band = std::max(kBandRows, 4 * (r.ay + 1));
    for (int64_t k0 = 0; k0 < r.rows; k0 += band)
        for (int64_t c0 = 0; c0 < r.columns; c0 += strip)
            ReliefTile(r, sums, c0, std::min(c0 + strip, r.columns), k0, std::min(k0 + band, r.rows), c0 == 0);
}

}  // namespace

void EmbossBitmapWithBuffer(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            int32_t depth, int32_t angle, int32_t useColor, uint32_t color, int32_t bufferColumns) {
    Relief r{};
    r.window = ProgressOpen(&g_reliefRecord, "Emboss");
    if (!r.window) ReportProgressFailure("EMBOSS", "EmbossBitmap", 610);

    const int64_t width = image->width;
    const int64_t height = image->height;
    // A selection reaching outside the image is cut to it.
    const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(right, width - 1);
    const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(bottom, height - 1);
    r.rows = std::max<int64_t>(y1 - y0 + 1, 0);
    r.columns = std::max<int64_t>(x1 - x0 + 1, 0);

    int64_t dx, dy;
    ReliefOffset(depth, angle, &dx, &dy);
    const int sx = dx < 0 ? -1 : 1;   // the scan runs the way the box reaches
    const int sy = dy < 0 ? -1 : 1;
    // Beyond the image the box holds nothing, so its reach is cut to it.
    r.ax = std::min<int64_t>(dx < 0 ? -dx : dx, std::max<int64_t>(width - 1, 0));
    r.ay = std::min<int64_t>(dy < 0 ? -dy : dy, std::max<int64_t>(height - 1, 0));
    r.depthSquared = static_cast<int64_t>(depth) * depth;
    r.useColor = useColor != 0;
    r.embossRed = static_cast<int>(color & 0xFF);
    r.embossGreen = static_cast<int>((color >> 8) & 0xFF);
    r.embossBlue = static_cast<int>((color >> 16) & 0xFF);

    if (r.columns == 0) {
        // Nothing to shade, but every row still counts for the progress.
        for (int64_t k = 0; k < r.rows; ++k) ReliefProgress(r, k);
    } else if (r.rows > 0) {
        const int64_t lowRow = height - 1 - y1, highRow = height - 1 - y0;   // storage rows
        const int64_t firstColumn = sx > 0 ? x0 : x1;
        const int64_t firstRow = sy > 0 ? lowRow : highRow;
        r.origin = ImagePixel(image, static_cast<int32_t>(firstColumn), static_cast<int32_t>(firstRow));
        r.columnStep = sx * kBytesPerPixel;
        r.rowStep = sy * static_cast<ptrdiff_t>(width) * kBytesPerPixel;
        r.columnLimit = sx > 0 ? width - firstColumn : firstColumn + 1;
        r.rowLimit = sy > 0 ? height - firstRow : firstRow + 1;

        const int64_t buffer = std::clamp<int64_t>(bufferColumns, 2, kBufferColumns);
        const bool fits = std::min(r.columns + r.ax, r.columnLimit) <= buffer || r.ax <= buffer / 2;
        if (!fits || !ListFarPixels(r))
            ReliefDirect(r);
        else if ((r.ax + 1) * (r.ay + 1) <= kNarrowBoxPixels)
            ReliefTiles(r, g_columnSums.narrow, buffer);
        else
            ReliefTiles(r, g_columnSums.wide, buffer);
    }
    ProgressClose(r.window, &g_reliefRecord);
}

FILTER_API void EmbossBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                             int32_t depth, int32_t /*stone*/, int32_t angle, int32_t useColor, uint32_t color) {
    EmbossBitmapWithBuffer(image, left, top, right, bottom, depth, angle, useColor, color, kBufferColumns);
}

// ---------------------------------------------------------------------------
// Stone texture

namespace {

constexpr int32_t kTableEntries = 1073;
constexpr uint32_t kTableBytes = kTableEntries * 4;   // 4292
constexpr int32_t kRestartRange = 536;
constexpr int32_t kDensestStone = 10;   // the top of the dialog's STONE bar
// Beyond this no run ends anyway; it keeps 1000 * k inside 64 bits.
constexpr int64_t kMostStones = INT64_MAX / 1000;

// A table's index restarts at a place its own entries pick with the clock.
int32_t RestartIndex(const int32_t* table) {
    int32_t position = ClockSeconds() % kTableEntries;
    if (position < 0) position += kTableEntries;   // a clock before 1970
    return table[position] % kRestartRange;
}

// ((rows * stone * columns) / 400) + 1 in 64 bits; rows, columns > 0.
int64_t StoneCount(int64_t rows, int64_t columns, int32_t stone) {
    int64_t product;
    if (__builtin_mul_overflow(rows * columns, static_cast<int64_t>(stone), &product))
        return stone > 0 ? kMostStones : 0;
    return std::min(product / 400 + 1, kMostStones);
}

struct StoneArea {
    ImageBuffer* image;
    int64_t x0, x1;   // columns x0 to x1 - 1
    int64_t y0, y1;   // storage rows y0 to y1 - 1
};

void DrawStones(const StoneArea& area, const int32_t* grey, const int32_t* size, int32_t stone,
                ProgressWindow window) {
    const int64_t columns = area.x1 - area.x0, rows = area.y1 - area.y0;
    const int64_t stones = StoneCount(rows, columns, stone);
    if (stones <= 0) return;

    // The same sine and cosine per dot as the definition, looked up.
    double sine[360], cosine[360];
    for (int a = 0; a < 360; ++a) {
        sine[a] = std::sin(a * kPi / 180.0);
        cosine[a] = std::cos(a * kPi / 180.0);
    }

    int32_t gi = 0, si = 0;
    for (int64_t k = 1; k <= stones; ++k) {
        const int64_t permille = 1000 * k / stones;
        if (permille % 50 == 0) ProgressStep(window, &g_stoneRecord, static_cast<int>(permille / 10));

        const uint8_t level = static_cast<uint8_t>(grey[gi] & 255);
        ++gi;
        if (gi + 5 >= kTableEntries) gi = RestartIndex(grey);
        const int64_t cx = area.x0 + grey[gi] % columns;
        const int64_t cy = area.y0 + grey[gi + 1] % rows;
        gi += 2;

        if (si + 1 > kTableEntries) si = RestartIndex(size);   // stones without dots use one entry each
        const int32_t radius = static_cast<int32_t>((static_cast<int64_t>(size[si]) + 3) & 31);
        ++si;
        const int64_t dots = int64_t{radius} * radius * stone / 60;
        for (int64_t d = 0; d < dots; ++d) {
            if (si + 2 > kTableEntries) si = RestartIndex(size);
            const int32_t a = size[si] % 360;
            const int32_t distance = size[si + 1] % radius;
            if (si + 4 < kTableEntries)
                si += 2;
            else
                si = RestartIndex(size);
            // |distance| < 31: the truncations fit 32 bits.
            const int64_t x = cx + static_cast<int32_t>(distance * sine[a]);
            const int64_t y = cy + static_cast<int32_t>(distance * cosine[a]);
            if (x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1) {
                uint8_t* pixel = ImagePixel(area.image, static_cast<int32_t>(x), static_cast<int32_t>(y));
                pixel[kBlue] = pixel[kGreen] = pixel[kRed] = level;
            }
        }
    }
}

}  // namespace

FILTER_API void EmbossStoneBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  int32_t /*depth*/, int32_t stone, int32_t /*angle*/, int32_t /*useColor*/,
                                  uint32_t /*color*/) {
    ProgressWindow window = ProgressOpen(&g_stoneRecord, "Emboss - Stone Effect");
    if (!window) ReportProgressFailure("EMBOSS", "EmbossStoneBitmap", 457);

    // Half-open in storage rows: L = H - 1 - bottom up to U = H - 1 - top,
    // not included; cut to the image.
    const int64_t width = image->width, height = image->height;
    StoneArea area{image, std::max<int64_t>(left, 0), std::min<int64_t>(right, width),
                   std::max<int64_t>(height - 1 - static_cast<int64_t>(bottom), 0),
                   std::min<int64_t>(height - 1 - static_cast<int64_t>(top), height)};

    int32_t* grey = static_cast<int32_t*>(ScratchAlloc(kTableBytes));
    if (!grey) {
        ProgressClose(window, &g_stoneRecord);
        return;
    }
    int32_t* size = static_cast<int32_t*>(ScratchAlloc(kTableBytes));
    if (!size) {
        ScratchFree(grey);
        ProgressClose(window, &g_stoneRecord);
        return;
    }

    // One interleaved sequence: grey first in each pair.
    std::srand(static_cast<unsigned>(ClockSeconds()));
    for (int32_t i = 0; i < kTableEntries; ++i) {
        grey[i] = std::rand();
        size[i] = std::rand();
    }

    // The work grows with the area times the square of the density, so a
    // stored density far above the dialog's densest would keep the host busy
    // for hours; it draws as the densest. An empty span leaves no place for a
    // centre: no stone.
    stone = std::min(stone, kDensestStone);
    if (area.x1 > area.x0 && area.y1 > area.y0) DrawStones(area, grey, size, stone, window);

    ScratchFree(grey);
    ScratchFree(size);
    ProgressClose(window, &g_stoneRecord);
}
