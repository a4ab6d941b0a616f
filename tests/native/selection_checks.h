// Checks shared by the tests of the filters that walk a selection: the fast
// kernel against its reference over many selections, and empty pictures.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/common/selections.h"
#include "tests/common/test_image.h"
#include "tests/native/services_double.h"

// For each selection, runs `filter(image, selection)` and `reference(picture,
// selection)` on copies of one random width x height picture: the pixels must
// agree, and the progress window must open with `caption` and close.
template <class Filter, class Reference>
void ExpectSelectionsLikeReference(const char* caption, int32_t width, int32_t height,
                                   const std::vector<Selection>& selections, Filter filter, Reference reference) {
    uint32_t seed = 1;
    for (const Selection& s : selections) {
        ResetServices();
        TestImage picture(width, height);
        picture.FillRandom(seed++);
        TestImage expected = picture;
        filter(picture.image(), s);
        reference(expected, s);
        EXPECT_TRUE(picture.SamePixels(expected)) << "selection " << s;
        ASSERT_FALSE(Services().events.empty());
        EXPECT_EQ(Services().events.front(), std::string("open ") + caption) << "selection " << s;
        EXPECT_EQ(Services().events.back(), "close") << "selection " << s;
    }
}

// Pictures without pixels (and headers with negative sizes): the filter reads
// and writes nothing, and still opens and closes its window.
template <class Filter>
void ExpectEmptyPicturesOnlyOpenAndClose(const char* caption, Filter filter) {
    for (auto [width, height] : {std::pair{0, 0}, std::pair{0, 40}, std::pair{40, 0}, std::pair{-3, -3}}) {
        ResetServices();
        TestImage picture(width, height);
        filter(picture.image(), Selection{0, 0, 39, 39});
        ASSERT_FALSE(Services().events.empty());
        EXPECT_EQ(Services().events.front(), std::string("open ") + caption) << width << " x " << height;
        EXPECT_EQ(Services().events.back(), "close") << width << " x " << height;
    }
}

// Random pictures up to 49 x 49 with random selections that may reach past
// the edges; `setting(random)` draws the filter's setting for each run.
template <class Filter, class Reference, class Setting>
void ExpectRandomRunsLikeReference(uint32_t seed, int runs, Setting setting, Filter filter, Reference reference) {
    std::mt19937 random(seed);
    for (int run = 0; run < runs; ++run) {
        const int32_t width = 1 + int32_t(random() % 49), height = 1 + int32_t(random() % 49);
        TestImage picture(width, height);
        picture.FillRandom(random());
        TestImage expected = picture;
        const Selection s = RandomSelection(random, width, height);
        const auto value = setting(random);
        filter(picture.image(), s, value);
        reference(expected, s, value);
        ASSERT_TRUE(picture.SamePixels(expected)) << "run " << run << ", selection " << s;
    }
}
