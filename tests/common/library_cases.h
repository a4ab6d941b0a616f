// One table of filter runs that the library and the plug-in DLLs must agree
// on byte for byte: every filter, on the tests' pictures, with several
// settings, over the selections around each picture. The native runner puts
// them through libimagefilters, the Windows runner through the DLLs' filter
// exports under Wine; both print one digest a run, and the test compares
// the two lists. Portable: no <windows.h>, no library call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "filters/monochrome/monochrome_settings.h"
#include "filters/negative/negative_settings.h"
#include "library/imagefilters.h"
#include "tests/common/selections.h"
#include "tests/common/test_image.h"

// The second the stone texture is drawn at, for both sides.
constexpr int32_t kCaseClockSeconds = 1234567;

union CaseSettings {
    imagefilters_emboss_settings emboss;
    imagefilters_monochrome_settings monochrome;
    imagefilters_negative_settings negative;
    imagefilters_contrast_settings contrast;
    imagefilters_pixelize_settings pixelize;
    imagefilters_posterize_settings posterize;
    imagefilters_flip_settings flip;
};

enum class CasePicture { kRandom, kWideRandom, kNearColours, kByteRamp };

struct LibraryCase {
    const char* filter;   // the library's name for it, the DLL's file name
    CasePicture picture;
    Selection selection;
    CaseSettings settings;
};

// A picture of 37 x 23 (301 x 45 wide) random bytes, one whose pixels lie
// near the eight colours (0x00BBGGRR) and between them, or the byte ramp.
inline TestImage MakeCasePicture(CasePicture kind, const uint32_t* colours) {
    switch (kind) {
    case CasePicture::kWideRandom: {
        TestImage picture(301, 45);
        picture.FillRandom(45);
        return picture;
    }
    case CasePicture::kNearColours: {
        TestImage picture(40, 20);
        picture.FillRandom(7);
        std::mt19937 random(11);
        for (int32_t y = 0; y < picture.height(); ++y)
            for (int32_t x = 0; x < picture.width(); ++x) {
                if ((x + y) % 3 == 0) continue;   // a third stays random
                const uint32_t colour = colours[(x / 5) % 8];
                const int spread = 4 + (y % 5) * 12;   // 4 to 52 away in each channel
                uint8_t* pixel = picture.at(x, y);
                for (int c = 0; c < 3; ++c) {
                    const int base = (colour >> (8 * (2 - c))) & 255;   // blue first in the pixel
                    const int value = base + int(random() % (2 * spread + 1)) - spread;
                    pixel[c] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
                }
            }
        return picture;
    }
    case CasePicture::kByteRamp: return ByteRamp();
    case CasePicture::kRandom:
    default: {
        TestImage picture(37, 23);
        picture.FillRandom(23);
        return picture;
    }
    }
}

// FNV-1a over the width, the height and the pixels.
inline uint64_t PictureDigest(const TestImage& picture) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&](uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
    const int32_t size[2] = {picture.width(), picture.height()};
    for (int32_t value : size)
        for (int b = 0; b < 4; ++b) add(uint8_t(uint32_t(value) >> (8 * b)));
    for (size_t i = kImageHeaderBytes; i < picture.bytes.size(); ++i) add(picture.bytes[i]);
    return hash;
}

// The colours a case's near-colour picture is made around.
inline const uint32_t* CaseColours(const LibraryCase& c) {
    if (std::string(c.filter) == "monochrome") return c.settings.monochrome.colors;
    return kNegativeDefaultColours;
}

inline std::vector<LibraryCase> LibraryCases() {
    std::vector<LibraryCase> cases;
    auto add = [&](const char* filter, CasePicture picture, const CaseSettings& settings) {
        const TestImage sample = MakeCasePicture(picture, kNegativeDefaultColours);
        for (const Selection& selection : SelectionsAround(sample.width(), sample.height()))
            cases.push_back({filter, picture, selection, settings});
    };
    const CasePicture kEveryPicture[] = {CasePicture::kRandom, CasePicture::kWideRandom, CasePicture::kNearColours,
                                         CasePicture::kByteRamp};
    for (CasePicture picture : kEveryPicture) {
        CaseSettings s{};
        for (int32_t depth : {1, 2, 7, 20})
            for (int32_t stone : {0, 3}) {
                s.emboss = {depth, stone, depth * 37 % 361, depth % 2, 0x3080C0};
                add("emboss", picture, s);
            }
        s.monochrome = {};
        for (int k = 0; k < 8; ++k) s.monochrome.colors[k] = kMonochromeDefaultColours[k];
        for (int32_t ramp : {0, 1}) {
            s.monochrome.preserve[0] = 1;
            s.monochrome.preserve[3] = ramp;
            s.monochrome.range = ramp ? 60 : 10;
            s.monochrome.ramp = ramp;
            add("monochrome", picture, s);
        }
        for (int32_t colors : {0, 0x05, 0xFF})
            for (int32_t ramp : {0, 1}) {
                s.negative = {};
                s.negative.colors = colors;
                for (int k = 0; k < 8; ++k) s.negative.color_table[k] = kNegativeDefaultColours[k];
                s.negative.ramp = ramp;
                s.negative.distance = ramp ? 40 : 25;
                add("negative", picture, s);
            }
        for (int32_t stretch : {50, 100, 173, 200}) {
            s.contrast = {stretch, (stretch - 125) * 4 / 3};
            add("contrast", picture, s);
        }
        for (int32_t grain : {1, 2, 5, 16, 32}) {
            s.pixelize = {grain};
            add("pixelize", picture, s);
        }
        for (int32_t colors : {2, 3, 16}) {
            s.posterize = {colors};
            add("posterize", picture, s);
        }
        s = {};
        add("soften", picture, s);
    }
    // Flip takes the whole picture: one selection is enough.
    for (CasePicture picture : kEveryPicture)
        for (int32_t degrees : {0, 90, 180, 270})
            for (int32_t mirrors = 0; mirrors < 4; ++mirrors) {
                CaseSettings s{};
                s.flip = {mirrors & 1, mirrors >> 1, degrees};
                cases.push_back({"flip", picture, {0, 0, 0, 0}, s});
            }
    return cases;
}

// The line a runner prints for a case: its number, filter and digest.
inline void PrintCaseDigest(size_t index, const LibraryCase& c, uint64_t digest) {
    std::printf("%zu %s %016llx\n", index, c.filter, static_cast<unsigned long long>(digest));
}
