#include "filters/flip/flip.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>

#include "frame/services.h"

namespace {

// Every move takes a whole pixel, the fourth byte included. The pixels are
// moved through memcpy so that no alignment or aliasing is assumed of the
// host's block; each call compiles to one 32-bit load or store.
inline uint32_t LoadPixel(const uint8_t* at) {
    uint32_t pixel;
    std::memcpy(&pixel, at, sizeof pixel);
    return pixel;
}

inline void StorePixel(uint8_t* at, uint32_t pixel) { std::memcpy(at, &pixel, sizeof pixel); }

inline __m128i Load4(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
inline void Store4(uint8_t* at, __m128i pixels) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), pixels); }
inline __m128i Reverse4(__m128i pixels) { return _mm_shuffle_epi32(pixels, _MM_SHUFFLE(0, 1, 2, 3)); }

// Swaps storage row 0 with row height - 1, row 1 with row height - 2, ...,
// eight pixels a step, while the next pair of rows is asked into the
// second-level cache, a line of each for every two steps: the upper rows
// are taken from the top down, against the order of memory, so each of
// them is a new stream that the hardware prefetcher finds too late.
void MirrorTopBottom(uint8_t* pixels, size_t stride, int32_t height) {
    uint8_t* lower = pixels;
    uint8_t* upper = pixels + static_cast<size_t>(height - 1) * stride;
    for (; lower < upper; lower += stride, upper -= stride) {
        const bool last = lower + stride >= upper - stride;
        const uint8_t* nextLower = last ? lower : lower + stride;
        const uint8_t* nextUpper = last ? upper : upper - stride;
        size_t i = 0;
        for (; i + 32 <= stride; i += 32) {
            if (i % 64 == 0) {
                _mm_prefetch(reinterpret_cast<const char*>(nextLower + i), _MM_HINT_T1);
                _mm_prefetch(reinterpret_cast<const char*>(nextUpper + i), _MM_HINT_T1);
            }
            const __m128i a = Load4(lower + i), b = Load4(lower + i + 16);
            const __m128i c = Load4(upper + i), d = Load4(upper + i + 16);
            Store4(lower + i, c);
            Store4(lower + i + 16, d);
            Store4(upper + i, a);
            Store4(upper + i + 16, b);
        }
        for (; i < stride; i += kBytesPerPixel) {
            const uint32_t pixel = LoadPixel(lower + i);
            StorePixel(lower + i, LoadPixel(upper + i));
            StorePixel(upper + i, pixel);
        }
    }
}

// Reverses the order of `count` pixels in place: pixel 0 with count - 1,
// 1 with count - 2, ...; an odd middle pixel stays. Four pixels from each
// end at a time while the two groups do not overlap.
void ReversePixels(uint8_t* first, size_t count) {
    if (count < 2) return;
    uint8_t* left = first;
    uint8_t* right = first + (count - 1) * kBytesPerPixel;
    for (; right - left >= 7 * kBytesPerPixel; left += 4 * kBytesPerPixel, right -= 4 * kBytesPerPixel) {
        const __m128i low = Load4(left);
        const __m128i high = Load4(right - 3 * kBytesPerPixel);
        Store4(left, Reverse4(high));
        Store4(right - 3 * kBytesPerPixel, Reverse4(low));
    }
    for (; left < right; left += kBytesPerPixel, right -= kBytesPerPixel) {
        const uint32_t pixel = LoadPixel(left);
        StorePixel(left, LoadPixel(right));
        StorePixel(right, pixel);
    }
}

// One storage row reversed as ReversePixels does, eight pixels from each end
// a step, while the row that comes next is asked into the second-level
// cache, one line of it for the line that the step moves. The two ends of
// each row are new streams that the hardware prefetcher must find again on
// every row, and it never gets ahead of them; the row asked for beforehand
// is there when its turn comes.
void ReverseRow(uint8_t* first, size_t count, const uint8_t* next) {
    uint8_t* left = first;
    uint8_t* right = first + count * kBytesPerPixel;  // one past the row
    for (; right - left >= 16 * kBytesPerPixel; left += 8 * kBytesPerPixel, right -= 8 * kBytesPerPixel, next += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(next), _MM_HINT_T1);
        const __m128i a = Load4(left), b = Load4(left + 16);
        const __m128i c = Load4(right - 32), d = Load4(right - 16);
        Store4(left, Reverse4(d));
        Store4(left + 16, Reverse4(c));
        Store4(right - 32, Reverse4(b));
        Store4(right - 16, Reverse4(a));
    }
    ReversePixels(left, static_cast<size_t>(right - left) / kBytesPerPixel);
}

void MirrorLeftRight(uint8_t* pixels, size_t width, int32_t height) {
    const size_t stride = width * kBytesPerPixel;
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* at = pixels + static_cast<size_t>(row) * stride;
        ReverseRow(at, width, row + 1 < height ? at + stride : at);
    }
}

// A quarter turn of a rectangle of `width` x `height` old pixels at `from`
// into `to` (height x width). New row n, column j comes from the old pixel
// at row j, column width - 1 - n (clockwise) or row height - 1 - j, column
// n (counter-clockwise), so each new row is an old column. Strides are in
// pixels; offsets are unsigned, as a block may pass 2 GiB on the 32-bit
// target.
struct Turn {
    const uint8_t* from;
    size_t fromStride;
    uint8_t* to;
    size_t toStride;
    int32_t width, height;
    bool clockwise;
};

inline const uint8_t* OldPixel(const Turn& t, int32_t n, int32_t j) {
    const size_t row = static_cast<size_t>(t.clockwise ? j : t.height - 1 - j);
    const size_t column = static_cast<size_t>(t.clockwise ? t.width - 1 - n : n);
    return t.from + (row * t.fromStride + column) * kBytesPerPixel;
}

inline uint8_t* NewPixel(const Turn& t, int32_t n, int32_t j) {
    return t.to + (static_cast<size_t>(n) * t.toStride + static_cast<size_t>(j)) * kBytesPerPixel;
}

// New rows n0 .. n1 - 1, columns j0 .. j1 - 1, a pixel at a time.
void TurnPixels(const Turn& t, int32_t n0, int32_t n1, int32_t j0, int32_t j1) {
    for (int32_t n = n0; n < n1; ++n)
        for (int32_t j = j0; j < j1; ++j) StorePixel(NewPixel(t, n, j), LoadPixel(OldPixel(t, n, j)));
}

// Four old rows of four pixels, r0 .. r3 in the order of the new columns,
// transposed: column[K] holds the old column of offset K within the four,
// down the rows.
struct Columns {
    __m128i column[4];
};

inline Columns Transpose4(__m128i r0, __m128i r1, __m128i r2, __m128i r3) {
    const __m128i a = _mm_unpacklo_epi32(r0, r1), b = _mm_unpacklo_epi32(r2, r3);
    const __m128i c = _mm_unpackhi_epi32(r0, r1), d = _mm_unpackhi_epi32(r2, r3);
    return Columns{{_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b), _mm_unpacklo_epi64(c, d),
                    _mm_unpackhi_epi64(c, d)}};
}

// The four new rows, `stride` bytes apart: new row m is old column offset
// 3 - m clockwise, m counter-clockwise.
inline void StoreTurned(uint8_t* to, size_t stride, const Columns& k, bool clockwise) {
    for (int m = 0; m < 4; ++m) Store4(to + m * stride, k.column[clockwise ? 3 - m : m]);
}

// New rows n .. n + 3, columns j .. j + 3.
inline void TurnBlock(const Turn& t, int32_t n, int32_t j) {
    const ptrdiff_t step = static_cast<ptrdiff_t>(t.fromStride * kBytesPerPixel) * (t.clockwise ? 1 : -1);
    // The old rows in the order of the new columns, each read from the old
    // column that is lowest in memory.
    const uint8_t* first = OldPixel(t, t.clockwise ? n + 3 : n, j);
    const Columns k = Transpose4(Load4(first), Load4(first + step), Load4(first + 2 * step), Load4(first + 3 * step));
    StoreTurned(NewPixel(t, n, j), t.toStride * kBytesPerPixel, k, t.clockwise);
}

// New rows n0 .. n1 - 1, columns j0 .. j1 - 1 in blocks of 4 x 4, the
// pixels that fill no whole block along the far edges one at a time.
void TurnPiece(const Turn& t, int32_t n0, int32_t n1, int32_t j0, int32_t j1) {
    const int32_t blockRowsEnd = n0 + (n1 - n0) / 4 * 4;
    const int32_t blockColumnsEnd = j0 + (j1 - j0) / 4 * 4;
    for (int32_t n = n0; n < blockRowsEnd; n += 4) {
        for (int32_t j = j0; j < blockColumnsEnd; j += 4) TurnBlock(t, n, j);
        TurnPixels(t, n, n + 4, blockColumnsEnd, j1);
    }
    TurnPixels(t, blockRowsEnd, n1, j0, j1);
}

// The whole rectangle in tiles of kTile x kTile pixels: the tile's pieces of
// old rows and of new rows (2 x 16 KiB) stay in cache while it is turned, so
// a pixel costs no cache line of its own.
enum : int32_t { kTile = 64 };

void TurnRectangle(const Turn& t) {
    for (int32_t n0 = 0; n0 < t.width; n0 += kTile)
        for (int32_t j0 = 0; j0 < t.height; j0 += kTile)
            TurnPiece(t, n0, std::min<int32_t>(n0 + kTile, t.width), j0, std::min<int32_t>(j0 + kTile, t.height));
}

// The turn in place. A copy of the whole image into fresh scratch pages
// costs a page fault per 4 KiB, dearer than the copy itself, so the image
// is turned within its own block in squares of kSlot x kSlot pixels (4 KiB
// each), and of the scratch only the edges, the first few squares and one
// square more are ever touched. Four steps, a function each:
//  1. TurnEdgesIntoScratch: the columns and rows that fill no whole square
//     are turned into the scratch, already in their new layout;
//  2. PackSquares: the squares, old band after old band, are turned into a
//     packed run: its first `lead` squares (whole old bands) in the
//     scratch, the rest from the start of the block, where they cover only
//     old bands already read;
//  3. PermuteSquares: the squares are put into the order of the new image
//     by following the cycles of that permutation, a square at a time;
//  4. UnpackBands: from the last band of new rows to the first, each band
//     is unpacked into its new rows of `height` pixels, the edge rows
//     joined in. A band
//     of new rows takes `down` squares; with `lead` at least that, its
//     squares lie before its rows, and before no later band's.
enum : int32_t { kSlot = 32 };
constexpr size_t kSlotBytes = size_t{kSlot} * kSlot * kBytesPerPixel;

// One square: old rows of kSlot pixels `fromStride` bytes apart into new
// rows of kSlot pixels, packed; old rows four at a time, and across them
// the blocks of 4 x 4. The square's old rows are kSlot streams at once, too
// many for the hardware prefetcher, so the lines of the `next` square are
// asked into the second-level cache, four of its old rows for every four
// rows turned (each row of 128 bytes may touch three lines).
template <bool kClockwise>
void TurnSquare(const uint8_t* from, size_t fromStride, uint8_t* to, const uint8_t* next) {
    const ptrdiff_t step = kClockwise ? static_cast<ptrdiff_t>(fromStride) : -static_cast<ptrdiff_t>(fromStride);
    const uint8_t* rows = kClockwise ? from : from + (kSlot - 1) * fromStride;
    const uint8_t* ahead = kClockwise ? next : next + (kSlot - 1) * fromStride;
    constexpr size_t kRowBytes = size_t{kSlot} * kBytesPerPixel;
    for (int32_t j = 0; j < kSlot; j += 4, rows += 4 * step, ahead += 4 * step) {
        for (int m = 0; m < 4; ++m) {
            const char* line = reinterpret_cast<const char*>(ahead + m * step);
            _mm_prefetch(line, _MM_HINT_T1);
            _mm_prefetch(line + 64, _MM_HINT_T1);
            _mm_prefetch(line + kRowBytes - 1, _MM_HINT_T1);
        }
        uint8_t* out = to + static_cast<size_t>(j) * kBytesPerPixel;
        for (int32_t n = 0; n < kSlot; n += 4, out += 4 * kRowBytes) {
            const uint8_t* at = rows + static_cast<size_t>(kClockwise ? kSlot - 4 - n : n) * kBytesPerPixel;
            StoreTurned(out, kRowBytes, Transpose4(Load4(at), Load4(at + step), Load4(at + 2 * step), Load4(at + 3 * step)),
                        kClockwise);
        }
    }
}

// Copies a square while asking for the lines of the square that the next
// move reads, into the second-level cache: squares are taken in no order
// that the prefetcher could follow, and 4 KiB is too short for it to get
// going.
void MoveSquare(uint8_t* to, const uint8_t* from, const uint8_t* next) {
    for (size_t i = 0; i < kSlotBytes; i += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(next + i), _MM_HINT_T1);
        const __m128i a = Load4(from + i), b = Load4(from + i + 16), c = Load4(from + i + 32), d = Load4(from + i + 48);
        Store4(to + i, a);
        Store4(to + i + 16, b);
        Store4(to + i + 32, c);
        Store4(to + i + 48, d);
    }
}

struct InPlace {
    size_t across, down;   // whole squares along an old row, down an old column
    size_t lead;           // squares of the packed run kept in the scratch
    size_t edgeColumnsBytes, edgeRowsBytes;
};

// The layout of the scratch, or across = 0 when the image holds no whole
// square or the block is too small for the layout.
InPlace PlanInPlace(int32_t width, int32_t height, size_t scratchBytes) {
    InPlace plan{static_cast<size_t>(width / kSlot), static_cast<size_t>(height / kSlot), 0, 0, 0};
    if (plan.across == 0 || plan.down == 0) return InPlace{};
    plan.lead = (plan.down + plan.across - 1) / plan.across * plan.across;
    const size_t mainWidth = plan.across * kSlot;
    plan.edgeColumnsBytes = (static_cast<size_t>(width) - mainWidth) * static_cast<size_t>(height) * kBytesPerPixel;
    plan.edgeRowsBytes = mainWidth * static_cast<size_t>(height % kSlot) * kBytesPerPixel;
    // The lead squares, the one held out of a cycle and a bit for each
    // square; counted in 64 bits, as the sum may pass 4 GiB where the block
    // cannot.
    const size_t squares = plan.across * plan.down;
    const uint64_t bytes = uint64_t{plan.edgeColumnsBytes} + plan.edgeRowsBytes +
                           uint64_t{plan.lead + 1} * kSlotBytes + (squares + 7) / 8;
    if (plan.lead >= squares || bytes > scratchBytes) return InPlace{};
    return plan;
}

// The turn in place at work: the image, its old size in pixels and the
// parts of the scratch block, as PlanInPlace laid them out.
struct InPlaceTurn {
    uint8_t* pixels;
    size_t oldWidth, oldHeight;
    bool clockwise;
    size_t across, down, lead;
    size_t mainWidth, mainHeight;   // the pixels that whole squares cover along an old row, down an old column
    size_t edgeWidth, edgeHeight;   // the old columns right of the squares, the old rows below them
    uint8_t* edgeColumns;           // edgeWidth new rows of oldHeight pixels
    uint8_t* edgeRows;              // mainWidth new rows of edgeHeight pixels
    size_t edgeColumnsBytes;
    uint8_t* leadSquares;           // the first `lead` places of the packed run
    uint8_t* held;                  // the square held out of a cycle
    uint8_t* done;                  // a bit for each place whose square is in
};

InPlaceTurn StartInPlaceTurn(uint8_t* pixels, int32_t width, int32_t height, bool clockwise, const InPlace& plan,
                             uint8_t* scratch) {
    InPlaceTurn t;
    t.pixels = pixels;
    t.oldWidth = static_cast<size_t>(width);
    t.oldHeight = static_cast<size_t>(height);
    t.clockwise = clockwise;
    t.across = plan.across;
    t.down = plan.down;
    t.lead = plan.lead;
    t.mainWidth = plan.across * kSlot;
    t.mainHeight = plan.down * kSlot;
    t.edgeWidth = t.oldWidth - t.mainWidth;
    t.edgeHeight = t.oldHeight - t.mainHeight;
    t.edgeColumns = scratch;
    t.edgeRows = t.edgeColumns + plan.edgeColumnsBytes;
    t.edgeColumnsBytes = plan.edgeColumnsBytes;
    t.leadSquares = t.edgeRows + plan.edgeRowsBytes;
    t.held = t.leadSquares + plan.lead * kSlotBytes;
    t.done = t.held + kSlotBytes;
    return t;
}

// Place `place` of the packed run of squares.
inline uint8_t* PackedSquare(const InPlaceTurn& t, size_t place) {
    return place < t.lead ? t.leadSquares + place * kSlotBytes : t.pixels + (place - t.lead) * kSlotBytes;
}

// 1. The old columns right of the squares become whole new rows, the old
// rows below them new columns of the rows that the squares fill.
void TurnEdgesIntoScratch(const InPlaceTurn& t) {
    TurnRectangle(Turn{t.pixels + t.mainWidth * kBytesPerPixel, t.oldWidth, t.edgeColumns, t.oldHeight,
                       static_cast<int32_t>(t.edgeWidth), static_cast<int32_t>(t.oldHeight), t.clockwise});
    TurnRectangle(Turn{t.pixels + t.mainHeight * t.oldWidth * kBytesPerPixel, t.oldWidth, t.edgeRows, t.edgeHeight,
                       static_cast<int32_t>(t.mainWidth), static_cast<int32_t>(t.edgeHeight), t.clockwise});
}

// 2. Old band r, square c is place r * across + c of the packed run, read
// straight from the image: the place lies wholly before band r, as an old
// band holds at least `across` squares' worth of bytes and `lead` is at
// least `across`. The square asked for ahead is the one two places on,
// which arrives in time where the next one would not.
void PackSquares(const InPlaceTurn& t) {
    const size_t oldStride = t.oldWidth * kBytesPerPixel;
    const size_t pieceBytes = size_t{kSlot} * kBytesPerPixel;
    const size_t squares = t.across * t.down;
    auto oldSquare = [&](size_t place) {
        return t.pixels + place / t.across * kSlot * oldStride + place % t.across * pieceBytes;
    };
    for (size_t r = 0; r < t.down; ++r) {
        for (size_t c = 0; c < t.across; ++c) {
            const size_t place = r * t.across + c;
            const uint8_t* from = oldSquare(place);
            const uint8_t* next = oldSquare(std::min(place + 2, squares - 1));
            uint8_t* to = PackedSquare(t, place);
            t.clockwise ? TurnSquare<true>(from, oldStride, to, next) : TurnSquare<false>(from, oldStride, to, next);
        }
    }
}

// 3. New square (n, j) of the across x down squares of the new image is old
// square (j, across - 1 - n) clockwise, (down - 1 - j, n) counter-
// clockwise; each place takes the square it needs, around each cycle.
void PermuteSquares(const InPlaceTurn& t) {
    const size_t across = t.across, down = t.down, squares = across * down;
    uint8_t* done = t.done;
    std::memset(done, 0, (squares + 7) / 8);
    auto source = [&](size_t place) {
        const size_t n = place / down, j = place % down;
        return t.clockwise ? j * across + (across - 1 - n) : (down - 1 - j) * across + n;
    };
    for (size_t start = 0; start < squares; ++start) {
        if (done[start / 8] & (1u << (start % 8))) continue;
        done[start / 8] |= static_cast<uint8_t>(1u << (start % 8));
        size_t from = source(start);
        if (from == start) continue;
        std::memcpy(t.held, PackedSquare(t, start), kSlotBytes);
        size_t place = start;
        size_t next = source(from);
        for (; from != start; place = from, from = next, next = source(next)) {
            MoveSquare(PackedSquare(t, place), PackedSquare(t, from), PackedSquare(t, next));
            done[from / 8] |= static_cast<uint8_t>(1u << (from % 8));
        }
        std::memcpy(PackedSquare(t, place), t.held, kSlotBytes);
    }
}

// 4. From the last band of new rows to the first, new band n (places
// n * down .. n * down + down - 1) is unpacked into its new rows of
// oldHeight pixels, the edge rows joined in; the edge columns' new rows go
// last.
void UnpackBands(const InPlaceTurn& t) {
    const size_t newStride = t.oldHeight * kBytesPerPixel;
    const size_t pieceBytes = size_t{kSlot} * kBytesPerPixel;
    const size_t firstRow = t.clockwise ? t.edgeWidth : 0;
    const size_t squaresColumn = t.clockwise ? 0 : t.edgeHeight;
    const size_t edgeColumn = t.clockwise ? t.mainHeight : 0;
    for (size_t n = t.across; n-- > 0;) {
        uint8_t* rows = t.pixels + (firstRow + n * kSlot) * newStride;
        for (size_t j = 0; j < t.down; ++j) {
            const uint8_t* from = PackedSquare(t, n * t.down + j);
            uint8_t* to = rows + (squaresColumn + j * kSlot) * kBytesPerPixel;
            for (size_t i = 0; i < kSlot; ++i) std::memcpy(to + i * newStride, from + i * pieceBytes, pieceBytes);
        }
        for (size_t i = 0; i < kSlot; ++i)
            std::memcpy(rows + i * newStride + edgeColumn * kBytesPerPixel,
                        t.edgeRows + (n * kSlot + i) * t.edgeHeight * kBytesPerPixel, t.edgeHeight * kBytesPerPixel);
    }
    std::memcpy(t.pixels + (t.clockwise ? 0 : t.mainWidth * newStride), t.edgeColumns, t.edgeColumnsBytes);
}

void TurnInPlace(uint8_t* pixels, int32_t width, int32_t height, bool clockwise, const InPlace& plan,
                 uint8_t* scratch) {
    const InPlaceTurn turn = StartInPlaceTurn(pixels, width, height, clockwise, plan, scratch);
    TurnEdgesIntoScratch(turn);
    PackSquares(turn);
    PermuteSquares(turn);
    UnpackBands(turn);
}

}  // namespace

FILTER_API void FlipBitmap(ImageBuffer* image, int32_t topBottom, int32_t leftRight, int32_t degrees) {
    const int32_t width = image->width;
    const int32_t height = image->height;
    // An empty image has nothing to move. A header whose block (52 bytes and
    // width x height x 4) would not fit in 32 bits describes no block that the
    // target can hold, and the size of its copy could not be asked for: it is
    // left alone, mirrorings included, so nothing past a real block is touched.
    if (width <= 0 || height <= 0) return;
    const uint64_t pixelCount = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
    if (pixelCount > (UINT32_MAX - kImageHeaderBytes) / kBytesPerPixel) return;
    const uint32_t blockBytes = kImageHeaderBytes + static_cast<uint32_t>(pixelCount) * kBytesPerPixel;

    // 180 degrees is both mirrorings once more; as the mirrorings commute,
    // it toggles the two flags, and both together reverse the whole pixel
    // run in a single pass.
    bool mirrorRows = topBottom != 0;
    bool mirrorColumns = leftRight != 0;
    if (degrees == 180) mirrorRows = !mirrorRows, mirrorColumns = !mirrorColumns;

    uint8_t* pixels = ImagePixels(image);
    const size_t columns = static_cast<size_t>(width);
    if (mirrorRows && mirrorColumns)
        ReversePixels(pixels, columns * static_cast<size_t>(height));
    else if (mirrorRows)
        MirrorTopBottom(pixels, columns * kBytesPerPixel, height);
    else if (mirrorColumns)
        MirrorLeftRight(pixels, columns, height);

    if (degrees != 90 && degrees != 270) return;
    // A refused block skips the turn silently; the mirrorings stay.
    uint8_t* scratch = static_cast<uint8_t*>(ScratchAlloc(blockBytes));
    if (!scratch) return;
    const bool clockwise = degrees == 90;
    const InPlace plan = PlanInPlace(width, height, blockBytes);
    if (plan.across != 0) {
        TurnInPlace(pixels, width, height, clockwise, plan, scratch);
    } else {
        // Too small to be worth the squares: the whole image through a copy.
        std::memcpy(scratch, image, blockBytes);
        TurnRectangle(Turn{scratch + kImageHeaderBytes, columns, pixels, static_cast<size_t>(height), width, height,
                           clockwise});
    }
    image->width = height;
    image->height = width;
    ScratchFree(scratch);
}
