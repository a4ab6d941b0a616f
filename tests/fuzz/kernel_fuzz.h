// What every kernel target shares: a small picture whose host bytes are
// guarded, selections of every kind, the services double set up from the
// input, and the checks every filter call must pass.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/selections.h"
#include "tests/common/test_image.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/native/services_double.h"

// Kernel inputs above this size are not run. The first kSettingBytes bytes
// are the settings (missing ones read as 0); the pixels repeat the rest.
constexpr size_t kMaxKernelInput = 4096;
constexpr size_t kSettingBytes = 128;
constexpr int32_t kMaxSide = 64;
constexpr uint8_t kHostByte = 0xA5;

// One run of a kernel: the picture's size, the refusals of the services and
// (for the filters that take one) the selection come first in the input; the
// filter's own settings follow in `settings`.
struct KernelCase {
    FuzzInput settings;
    const uint8_t* pixels;
    size_t pixelBytes;
    int32_t width, height;
    Selection selection;
    const uint8_t* input;
    size_t inputSize;
};

inline int32_t FuzzSide(FuzzInput& in, int32_t maxSide) { return in.Byte() % (maxSide + 1); }

// One bound of a selection: near the picture, at an extreme, or anything.
inline int32_t FuzzBound(FuzzInput& in, int32_t side) {
    static const int32_t kExtremes[] = {INT32_MIN, INT32_MIN + 1, -65536, -2, -1, 0, 1, 65535, INT32_MAX - 1, INT32_MAX};
    const uint8_t kind = in.Byte();
    switch (kind % 8) {
        case 0: return kExtremes[(kind >> 3) % (sizeof kExtremes / sizeof kExtremes[0])];
        case 1: return in.I32();
        case 2: return side - 1 + (kind >> 3) % 3 - 1;   // side - 2 .. side
        default: return static_cast<int32_t>(in.Byte() % (side + 17)) - 8;   // -8 .. side + 8
    }
}

// Inside the picture (when it has pixels), or around it: crossing, outside
// or reversed.
inline Selection FuzzSelection(FuzzInput& in, int32_t width, int32_t height) {
    Selection s;
    if (in.Flag() && width > 0 && height > 0) {
        s.left = in.U16() % width;
        s.right = s.left + in.U16() % (width - s.left);
        s.top = in.U16() % height;
        s.bottom = s.top + in.U16() % (height - s.top);
    } else {
        s.left = FuzzBound(in, width);
        s.top = FuzzBound(in, height);
        s.right = FuzzBound(in, width);
        s.bottom = FuzzBound(in, height);
    }
    return s;
}

inline bool Selected(const Selection& s, int32_t x, int32_t y) {
    return s.left <= x && x <= s.right && s.top <= y && y <= s.bottom;
}

// Refused progress windows and scratch blocks, as the input says.
inline void FuzzServices(FuzzInput& in) {
    ResetServices();
    const uint8_t faults = in.Byte();
    Services().refuseWindow = (faults & 1) != 0;
    Services().allocationsAllowed = (faults & 2) != 0 ? 0 : -1;
}

// Frees the services' log as a run ends. libFuzzer runs an input once more,
// looking for a leak, whenever a run allocates more blocks than it frees,
// which a log kept until the next run's reset would make of nearly every run.
struct ServicesFreedAtEnd {
    ~ServicesFreedAtEnd() { ResetServices(); }
};

// Reads the size (0 to maxSide a side) and the refusals; false for an input
// too large to run.
inline bool StartKernelCase(const uint8_t* data, size_t size, KernelCase* c, int32_t maxSide = kMaxSide) {
    if (size > kMaxKernelInput) return false;
    const size_t settings = std::min(size, kSettingBytes);
    c->settings = FuzzInput{data, settings};
    c->pixels = data + settings;
    c->pixelBytes = size - settings;
    c->input = data;
    c->inputSize = size;
    c->width = FuzzSide(c->settings, maxSide);
    c->height = FuzzSide(c->settings, maxSide);
    FuzzServices(c->settings);
    return true;
}

// The same, and then a selection.
inline bool StartSelectionCase(const uint8_t* data, size_t size, KernelCase* c, int32_t maxSide = kMaxSide) {
    if (!StartKernelCase(data, size, c, maxSide)) return false;
    c->selection = FuzzSelection(c->settings, c->width, c->height);
    return true;
}

// A small, quick generator for the pictures the input describes.
struct PixelRandom {
    uint64_t state;
    uint32_t Next() {
        state += 0x9E3779B97F4A7C15u;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
    }
};

// The pictures a short input may describe.
enum PixelPattern : uint8_t {
    kNoise,         // every byte from the generator
    kPalette,       // each pixel one of the colours
    kNearPalette,   // a colour with each of blue, green and red moved by -2 to 2
    kRamp,          // the first colour, stepped by the second from pixel to pixel
    kBlocks,        // rectangles of one colour each
    kExtremes,      // each byte one of 0, 1, 2, 127, 128, 253, 254, 255
};
// The form byte's low three bits choose one; colours come up most often.
constexpr PixelPattern kPatternOfForm[8] = {kNoise, kPalette, kNearPalette, kRamp, kBlocks, kExtremes, kPalette, kNearPalette};

// Where a run's pixels came from, told when FUZZ_NOTE_PIXELS is set, for
// scripts/fuzz.sh's count over a corpus.
enum PixelSource { kGivenBytes, kDescribed, kSeededByInput, kGeneratorAlone };
inline void NotePixelSource(PixelSource source) {
    static const bool note = std::getenv("FUZZ_NOTE_PIXELS") != nullptr;
    static const char* const kNames[] = {"given", "described", "seeded", "generator"};
    if (note) std::fprintf(stderr, "pixels: %s\n", kNames[source]);
}

// Fills `bytes` pixel bytes from a description in the input: a form byte
// (pattern and number of colours), up to four colours of four bytes and a
// seed. A few bytes reach pictures whose values sit on the edges the
// filters care about: next to a colour of a table, at 0 and 255, in plain
// areas. Missing bytes read as 0, and the input's size is mixed into the
// seed.
inline void DescribedPixels(FuzzInput& in, size_t inputSize, int32_t width, uint8_t* pixels, size_t bytes) {
    static const uint8_t kEdgeValues[] = {0, 1, 2, 127, 128, 253, 254, 255};
    const uint8_t form = in.Byte();
    const int count = 1 + (form >> 3) % 4;
    uint8_t colours[4][4];
    for (int k = 0; k < count; ++k)
        for (uint8_t& b : colours[k]) b = in.Byte();
    PixelRandom random{uint64_t{in.U32()} << 16 ^ inputSize};
    const uint8_t side = 1 + (form >> 5);   // a block's side, 1 to 8
    const PixelPattern pattern = kPatternOfForm[form & 7];
    for (size_t i = 0; i < bytes; i += kBytesPerPixel) {
        uint8_t* p = pixels + i;
        const size_t pixel = i / kBytesPerPixel;
        switch (pattern) {
            case kNoise: {
                const uint32_t r = random.Next();
                for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(r >> (8 * c));
                break;
            }
            case kPalette: std::memcpy(p, colours[random.Next() % count], 4); break;
            case kNearPalette: {
                const uint32_t r = random.Next();
                std::memcpy(p, colours[r % count], 4);
                for (int c = kBlue; c <= kRed; ++c)
                    p[c] = static_cast<uint8_t>(std::clamp(p[c] + static_cast<int>((r >> (4 + 4 * c)) % 5) - 2, 0, 255));
                break;
            }
            case kRamp:
                for (int c = 0; c < 4; ++c)
                    p[c] = static_cast<uint8_t>(colours[0][c] + pixel * (count > 1 ? colours[1][c] : 1));
                break;
            case kBlocks: {
                const size_t x = pixel % width, row = pixel / width;
                std::memcpy(p, colours[(x / side + row / side) % count], 4);
                break;
            }
            case kExtremes: {
                const uint32_t r = random.Next();
                for (int c = 0; c < 4; ++c) p[c] = kEdgeValues[(r >> (3 * c)) % 8];
                break;
            }
        }
    }
}

// The case's picture. Its host bytes (the header around width and height)
// hold a pattern the filters must leave alone. An input longer than the
// settings gives the pixels byte for byte, repeated; a shorter one describes
// them in the bytes after the settings it has used; one that has none left
// has its description drawn from a generator seeded by all its bytes, so
// that its pixels still change with it.
inline TestImage FuzzPicture(KernelCase& c) {
    TestImage picture(c.width, c.height);
    std::memset(picture.image()->hostHead, kHostByte, sizeof picture.image()->hostHead);
    std::memset(picture.image()->hostTail, kHostByte, sizeof picture.image()->hostTail);
    uint8_t* pixels = ImagePixels(picture.image());
    const size_t bytes = picture.bytes.size() - kImageHeaderBytes;
    if (c.pixelBytes > 0) {
        NotePixelSource(kGivenBytes);
        for (size_t i = 0; i < bytes; ++i) pixels[i] = c.pixels[i % c.pixelBytes];
    } else if (c.settings.size > 0) {
        NotePixelSource(kDescribed);
        DescribedPixels(c.settings, c.inputSize, c.width, pixels, bytes);
    } else {
        NotePixelSource(c.inputSize > 0 ? kSeededByInput : kGeneratorAlone);
        uint64_t hash = 0xCBF29CE484222325u;   // FNV-1a
        for (size_t i = 0; i < c.inputSize; ++i) hash = (hash ^ c.input[i]) * 0x100000001B3u;
        PixelRandom random{hash};
        uint8_t description[21];
        for (uint8_t& b : description) b = static_cast<uint8_t>(random.Next());
        FuzzInput drawn{description, sizeof description};
        DescribedPixels(drawn, c.inputSize, c.width, pixels, bytes);
    }
    return picture;
}

// Eight colours 0x00BBGGRR; most of them taken from the picture and moved a
// little, so that exact and near matches are common.
inline void FuzzColours(FuzzInput& in, TestImage& picture, uint32_t* colours) {
    const size_t pixels = (picture.bytes.size() - kImageHeaderBytes) / kBytesPerPixel;
    for (int k = 0; k < 8; ++k) {
        const uint8_t kind = in.Byte();
        if (pixels == 0 || kind % 4 == 0) {
            colours[k] = in.U32();
            continue;
        }
        const uint8_t* pixel = ImagePixels(picture.image()) + in.U16() % pixels * kBytesPerPixel;
        const int spread = kind % 4 == 1 ? 0 : kind >> 4;
        int channel[3];
        for (int c = 0; c < 3; ++c)
            channel[c] = std::clamp(pixel[c] + (spread ? static_cast<int>(in.Byte() % (2 * spread + 1)) - spread : 0), 0, 255);
        colours[k] = static_cast<uint32_t>(channel[kRed]) | static_cast<uint32_t>(channel[kGreen]) << 8 |
                     static_cast<uint32_t>(channel[kBlue]) << 16 | (kind & 0x80u ? in.Byte() << 24 : 0u);
    }
}

// The first pixel byte where two pictures differ, for the failure message.
inline std::string FirstDifference(TestImage& got, TestImage& expected) {
    if (got.width() != expected.width() || got.height() != expected.height())
        return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + ", expected " +
               std::to_string(expected.width()) + "x" + std::to_string(expected.height());
    for (int32_t y = 0; y < got.height(); ++y)
        for (int32_t x = 0; x < got.width(); ++x)
            for (int c = 0; c < 4; ++c)
                if (got.at(x, y)[c] != expected.at(x, y)[c])
                    return "column " + std::to_string(x) + ", picture row " + std::to_string(y) + ", byte " +
                           std::to_string(c) + ": " + std::to_string(got.at(x, y)[c]) + ", expected " +
                           std::to_string(expected.at(x, y)[c]);
    return "no difference";
}

inline void CheckSamePicture(TestImage& got, TestImage& expected, const char* what) {
    FUZZ_CHECK(got.width() == expected.width() && got.height() == expected.height() && got.SamePixels(expected),
               "%s: %s", what, FirstDifference(got, expected).c_str());
}

// The host's bytes around width and height are never written.
inline void CheckHostBytes(TestImage& picture) {
    const ImageBuffer* image = picture.image();
    for (uint8_t b : image->hostHead) FUZZ_CHECK(b == kHostByte, "host header byte written");
    for (uint8_t b : image->hostTail) FUZZ_CHECK(b == kHostByte, "host header byte written");
}

// Pixels outside the selection keep all four bytes; with `keepFourth` the
// selected ones keep their fourth byte.
inline void CheckOnlySelectionChanged(TestImage& after, TestImage& before, const Selection& s, bool keepFourth) {
    for (int32_t y = 0; y < after.height(); ++y)
        for (int32_t x = 0; x < after.width(); ++x) {
            const uint8_t *now = after.at(x, y), *was = before.at(x, y);
            const bool selected = Selected(s, x, y);
            if (selected && !keepFourth) continue;
            if (selected ? now[kFourth] == was[kFourth] : std::memcmp(now, was, 4) == 0) continue;
            for (int c = 0; c < 4; ++c)
                FUZZ_CHECK(now[c] == was[c] || (selected && c != kFourth),
                           "byte %d of column %d, picture row %d changed outside what the filter may change", c, x,
                           y);
        }
}

// The progress log: at most one window, opened first and closed last, with
// every step in between and every percentage within 0 to 100; a failure
// report only for a refused window; every scratch block freed.
inline void CheckServices(const char* caption) {
    const ServiceLog& log = Services();
    FUZZ_CHECK(log.liveBlocks == 0, "%d scratch blocks not freed", log.liveBlocks);
    for (int p : log.percents) FUZZ_CHECK(p >= 0 && p <= 100, "progress %d%%", p);
    int opens = 0, closes = 0;
    for (size_t i = 0; i < log.events.size(); ++i) {
        const std::string& e = log.events[i];
        if (e.rfind("open ", 0) == 0) {
            FUZZ_CHECK(opens == 0 && e == std::string("open ") + caption, "unexpected '%s'", e.c_str());
            ++opens;
        } else if (e.rfind("close", 0) == 0) {
            FUZZ_CHECK(opens == 1 && closes == 0, "close without an open window");
            FUZZ_CHECK(e == (log.refuseWindow ? "close (no window)" : "close"), "'%s'", e.c_str());
            ++closes;
        } else if (e.rfind("step", 0) == 0) {
            FUZZ_CHECK(opens == 1 && closes == 0, "progress step outside the window's life");
        } else if (e.rfind("failure", 0) == 0) {
            FUZZ_CHECK(log.refuseWindow, "failure report for a window that was made");
        }
    }
    FUZZ_CHECK(opens == closes, "window opened %d times, closed %d times", opens, closes);
}

// What every run must leave: the reference's picture, the host bytes
// untouched, and a sound log of the services.
inline void CheckRun(TestImage& picture, TestImage& expected, const char* caption) {
    CheckSamePicture(picture, expected, caption);
    CheckHostBytes(picture);
    CheckServices(caption);
}
