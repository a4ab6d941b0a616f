// Emboss on random pictures, selections and stored settings (any 32-bit
// depth, stone count, angle, colour flag and colour, any clock), the stone
// texture first as DoImageProcess runs it. The texture may only paint grey
// dots into its half-open area, and must draw the plain version's dots and
// report its stones' progress; the relief is compared with a plain version
// that works from an untouched copy (on deep reliefs, for a sample of the
// pixels), for the dialog's depths and angles (outside them the offset
// depends on how the products are rounded), and its SSE2 steps with its
// widest.
#include <cmath>

#include "filters/emboss/emboss.h"
#include "tests/common/emboss_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

namespace {

// The plain relief walks a whole box per pixel: small pictures (still more
// than the deepest box a side) keep runs quick, and on deep reliefs it works
// out only a sample of the pixels, about as many neighbours in all as this.
constexpr int32_t kEmbossSide = 40;
constexpr int64_t kReferenceNeighbours = 20000;

int Intensity(const uint8_t* p) { return (p[kRed] + p[kGreen] + p[kBlue]) / 3; }
uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The relief over the selection cut to the picture, every result from the
// untouched `original`. When the boxes are large, only every n-th pixel of
// the selection (from the `first`-th on) is worked out, so that the
// reference walks about kReferenceNeighbours neighbours; the others keep
// what `picture` holds.
void ReliefReference(TestImage& picture, TestImage& original, const Selection& s, int32_t depth, int32_t angle,
                     int32_t useColor, uint32_t colour, uint32_t first) {
    const int64_t width = picture.width(), height = picture.height();
    const double theta = (angle + 180.0) * 3.14159265358979323846 / 180.0, h = depth + 0.5;
    int64_t dx = static_cast<int64_t>(h * std::cos(theta)), dy = static_cast<int64_t>(h * std::sin(theta));
    if (dx == 0 && dy == 0) dx = 1;
    const int64_t reach = int64_t{depth} * depth;
    const int64_t top = std::max<int64_t>(s.top, 0), bottom = std::min<int64_t>(s.bottom, height - 1);
    const int64_t left = std::max<int64_t>(s.left, 0), right = std::min<int64_t>(s.right, width - 1);
    const int64_t pixels = std::max<int64_t>(0, bottom - top + 1) * std::max<int64_t>(0, right - left + 1);
    const int64_t box = (std::abs(dx) + 1) * (std::abs(dy) + 1);
    const int64_t every = std::max<int64_t>(1, pixels * box / kReferenceNeighbours);
    int64_t index = every - first % every;
    for (int64_t y = top; y <= bottom; ++y)
        for (int64_t x = left; x <= right; ++x) {
            if (++index % every != 0) continue;
            const int64_t row = height - 1 - y;   // storage row
            int64_t sum = 0, count = 0;
            for (int64_t r = std::min(row, row + dy); r <= std::max(row, row + dy); ++r)
                for (int64_t c = std::min(x, x + dx); c <= std::max(x, x + dx); ++c) {
                    if ((r == row && c == x) || r < 0 || r >= height || c < 0 || c >= width) continue;
                    if ((r - row) * (r - row) + (c - x) * (c - x) > reach) continue;
                    const uint8_t* n = ImagePixel(original.image(), int32_t(c), int32_t(r));
                    sum += n[kBlue] + n[kGreen] + n[kRed];
                    ++count;
                }
            const uint8_t* o = ImagePixel(original.image(), int32_t(x), int32_t(row));
            uint8_t* p = ImagePixel(picture.image(), int32_t(x), int32_t(row));
            const int diff = static_cast<int>(count ? sum / (3 * count) : 128) - Intensity(o);
            const int base[3] = {useColor ? int(colour >> 16 & 0xFF) : o[kBlue],
                                 useColor ? int(colour >> 8 & 0xFF) : o[kGreen], useColor ? int(colour & 0xFF) : o[kRed]};
            const int times = useColor ? 1 : 4;
            for (int c = 0; c < 3; ++c) p[c] = Clamp255(base[c] - times * diff);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ServicesFreedAtEnd freed;
    KernelCase c;
    if (!StartSelectionCase(data, size, &c, kEmbossSide)) return 0;
    const Selection& s = c.selection;
    const int32_t depth = c.settings.Setting32(0, 20);
    const int32_t stone = c.settings.Setting32(0, 10);
    const int32_t angle = c.settings.Setting32(0, 360);
    const int32_t useColor = c.settings.Setting32(0, 1);
    const uint32_t colour = c.settings.U32();
    Services().clock = c.settings.Flag() ? c.settings.I32() : 1000000 + c.settings.U16();
    TestImage picture = FuzzPicture(c), before = picture;

    if (stone > 0) {
        EmbossStoneBitmap(picture.image(), s.left, s.top, s.right, s.bottom, depth, stone, angle, useColor, colour);
        CheckHostBytes(picture);
        CheckServices("Emboss - Stone Effect");
        // Dots land in columns left to right - 1 and picture rows top + 1 to
        // bottom, all three colours one grey, the fourth byte kept.
        const bool emptyArea = s.top == INT32_MAX || s.right == INT32_MIN;
        const Selection area{s.left, emptyArea ? 0 : s.top + 1, emptyArea ? 0 : s.right - 1, s.bottom};
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                const uint8_t* now = picture.at(x, y);
                if (std::memcmp(now, before.at(x, y), 4) == 0) continue;
                FUZZ_CHECK(!emptyArea && Selected(area, x, y), "stone dot at column %d, picture row %d", x, y);
                FUZZ_CHECK(now[kBlue] == now[kGreen] && now[kGreen] == now[kRed] &&
                               now[kFourth] == before.at(x, y)[kFourth],
                           "stone dot not grey at column %d, picture row %d", x, y);
            }
        if (Services().allocationsAllowed == 0) {
            CheckSamePicture(picture, before, "Stone without its tables");
            FUZZ_CHECK(Services().percents.empty(), "stone progress without its tables");
        } else {
            TestImage stones = before;
            StoneReference(stones, s.left, s.top, s.right, s.bottom, std::min(stone, 10), Services().clock);
            CheckSamePicture(picture, stones, "Stone");
            const long long count = StoneReferenceStones(c.width, c.height, s.left, s.top, s.right, s.bottom, stone);
            FUZZ_CHECK(Services().percents == StoneReferencePercents(count), "stone progress differs for %lld stones",
                       count);
        }

        // The relief meets the same refusals and clock with a fresh log.
        const ServiceLog kept = Services();
        ResetServices();
        Services().refuseWindow = kept.refuseWindow;
        Services().allocationsAllowed = kept.allocationsAllowed;
        Services().clock = kept.clock;
    }

    TestImage textured = picture;
    EmbossBitmap(picture.image(), s.left, s.top, s.right, s.bottom, depth, stone, angle, useColor, colour);
    const ServiceLog relief = Services();
    TestImage expected = picture;
    if (depth >= 0 && depth <= 20 && angle >= 0 && angle <= 360)
        ReliefReference(expected, textured, s, depth, angle, useColor, colour, c.settings.Byte());
    CheckRun(picture, expected, "Emboss");
    CheckOnlySelectionChanged(picture, textured, s, true);

    // The SSE2 steps alone give the same picture and progress.
    TestImage baseline = textured;
    ResetServices();
    Services().refuseWindow = relief.refuseWindow;
    Services().allocationsAllowed = relief.allocationsAllowed;
    EmbossUseBaselineOnly(true);
    EmbossBitmap(baseline.image(), s.left, s.top, s.right, s.bottom, depth, stone, angle, useColor, colour);
    EmbossUseBaselineOnly(false);
    CheckSamePicture(baseline, picture, "Emboss, SSE2 steps");
    FUZZ_CHECK(Services().events == relief.events, "Emboss, SSE2 steps: other progress");
    return 0;
}
