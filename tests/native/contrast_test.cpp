/*
 * Checks the contrast filter against hand-worked values and against ContrastReference, run on an
 * equal picture. One-row byte ramps cover every input value for a given setting, while small
 * pictures cover selections, empty sizes and random content. The services double records the
 * progress window's events, so tests can also require which calls were made, and it must be reset
 * before its log or switches are relied on.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filters/contrast/contrast.h"
#include "tests/common/contrast_reference.h"
#include "tests/common/selections.h"
#include "tests/common/test_image.h"
#include "tests/native/selection_checks.h"
#include "tests/native/services_double.h"

namespace {

// Resetting before each test keeps a refused window or an old event log from leaking into the next
// one.
class Contrast : public ::testing::Test {
protected:
    void SetUp() override { ResetServices(); }
};

struct Setting {
    int32_t stretch, shift;
};

// Takes the same selection and setting as RunReference, so that the shared random check can drive
// the two as a pair.
void RunContrast(ImageBuffer* image, Selection s, Setting setting) {
    ContrastBitmap(image, s.left, s.top, s.right, s.bottom, setting.stretch, setting.shift);
}

void RunReference(TestImage& picture, Selection s, Setting setting) {
    ContrastReference(picture, s.left, s.top, s.right, s.bottom, setting.stretch, setting.shift);
}

}  // namespace

TEST_F(Contrast, StretchAndShiftMapEveryValueAndLeaveTheFourthByte) {
    struct Case {
        const char* name;
        int32_t stretch, shift;
        std::function<int(int)> expected;
    };
    // The expected values are i * stretch / 100 plus 255 * shift / 100, each truncated toward zero
    // before the sum is held to 0..255. The separate truncation matters: at shift -1 the offset is
    // -2.55, cut to -2, so input 3 gives 1, where truncating 0.45 once would give 0.
    const Case cases[] = {
        {"identity", 100, 0, [](int i) { return i; }},
        {"stretch 200 doubles up to 127", 200, 0, [](int i) { return i < 128 ? 2 * i : 255; }},
        {"stretch 50 halves, truncated", 50, 0, [](int i) { return i / 2; }},
        {"shift 100 at stretch 50 is white", 50, 100, [](int) { return 255; }},
        {"shift 100 at stretch 200 is white", 200, 100, [](int) { return 255; }},
        {"shift -100 at stretch 100 is black", 100, -100, [](int) { return 0; }},
        {"shift -100 at stretch 50 is black", 50, -100, [](int) { return 0; }},
        {"shift -100 at stretch 200", 200, -100, [](int i) { return i <= 127 ? 0 : 2 * i - 255; }},
        {"shift -1 is an offset of -2", 100, -1, [](int i) { return i <= 2 ? 0 : i - 2; }},
        {"shift 1 is an offset of 2", 100, 1, [](int i) { return i >= 253 ? 255 : i + 2; }},
        {"shift 50 is an offset of 127", 100, 50, [](int i) { return i >= 128 ? 255 : i + 127; }},
        {"shift -50 is an offset of -127", 100, -50, [](int i) { return i <= 127 ? 0 : i - 127; }},
    };
    for (const Case& c : cases) {
        ResetServices();
        TestImage picture = ByteRamp();
        // Selection bounds are inclusive, so 0 to 255 on row 0 covers the whole ramp.
        ContrastBitmap(picture.image(), 0, 0, 255, 0, c.stretch, c.shift);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* pixel = picture.at(i, 0);
            ASSERT_EQ(pixel[kBlue], c.expected(i)) << c.name << ", input " << i;
            ASSERT_EQ(pixel[kGreen], c.expected(i)) << c.name << ", input " << i;
            ASSERT_EQ(pixel[kRed], c.expected(i)) << c.name << ", input " << i;
            // The fourth byte runs opposite to the colours, so mapping it by mistake would show in
            // most cases.
            ASSERT_EQ(pixel[kFourth], 255 - i) << c.name << ": the fourth byte is left alone";
        }
    }
}

// Stored values outside the dialog's range: no 32-bit overflow (UBSan stops
// the test on one) and the table is the exact value held to 0..255.
TEST_F(Contrast, AnyStoredStretchAndShiftGiveTheExactClampedTable) {
    struct Case {
        int32_t stretch, shift;
        int at0, at1, at255;
    };
    // The three numbers are the results for inputs 0, 1 and 255. For {-100, 100} the offset is 255
    // and the slope -1, giving 255, 254 and 0; for {0, 40} the input drops out and 255 * 40 / 100
    // = 102 remains.
    const Case cases[] = {
        {INT32_MAX, 0, 0, 255, 255},
        {INT32_MIN, 0, 0, 0, 0},
        {100, INT32_MAX, 255, 255, 255},
        {100, INT32_MIN, 0, 0, 0},
        {INT32_MAX, INT32_MIN, 0, 0, 0},
        // 255 * INT32_MIN / 100 and INT32_MAX * 255 / 100 cancel exactly.
        {INT32_MIN, INT32_MAX, 255, 255, 0},
        {-100, 100, 255, 254, 0},
        {0, 40, 102, 102, 102},
    };
    for (const Case& c : cases) {
        ResetServices();
        TestImage picture = ByteRamp(), expected = ByteRamp();
        ContrastBitmap(picture.image(), 0, 0, 255, 0, c.stretch, c.shift);
        ContrastReference(expected, 0, 0, 255, 0, c.stretch, c.shift);
        const std::string name = std::to_string(c.stretch) + " / " + std::to_string(c.shift);
        EXPECT_TRUE(picture.SamePixels(expected)) << name;
        // These literals pin the result independently of the reference, which could otherwise
        // share a mistake with the filter. Each probe reads a different channel.
        EXPECT_EQ(picture.at(0, 0)[kBlue], c.at0) << name;
        EXPECT_EQ(picture.at(1, 0)[kGreen], c.at1) << name;
        EXPECT_EQ(picture.at(255, 0)[kRed], c.at255) << name;
    }
}

TEST_F(Contrast, TopRowAloneIsTheLastStorageRowAndSendsNoStep) {
    TestImage picture(4, 6), before(4, 6);
    picture.Fill(10, 20, 30, 40);
    before = picture;
    // Picture row 0 is the top. Stretch 200 doubles blue 10 to 20 and red 30 to 60.
    ContrastBitmap(picture.image(), 0, 0, 3, 0, 200, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* pixel = picture.at(x, y);
            if (y == 0) {
                EXPECT_EQ(pixel[kBlue], 20);
                EXPECT_EQ(pixel[kRed], 60);
                EXPECT_EQ(pixel[kFourth], 40);
            } else {
                // Four bytes are compared, so the fourth byte of unselected pixels counts too.
                EXPECT_EQ(std::memcmp(pixel, before.at(x, y), 4), 0) << x << "," << y;
            }
        }
    // The whole log is compared, so a single progress step would fail the test.
    EXPECT_EQ(Services().events, (std::vector<std::string>{"open Contrast", "close"}));
}

// At {170, -15} the offset is -38: inputs up to 22 give 0 and those from 173 give 255, so the
// pixels inside the cut selection meet both clamps as well as the sloped middle.
TEST_F(Contrast, SelectionsAreCutToThePicture) {
    ExpectSelectionsLikeReference(
        "Contrast", 12, 11, SelectionsAround(12, 11),
        [](ImageBuffer* image, Selection s) { RunContrast(image, s, {170, -15}); },
        [](TestImage& picture, Selection s) { RunReference(picture, s, {170, -15}); });
}

TEST_F(Contrast, EmptyPicturesOnlyOpenAndCloseTheWindow) {
    ExpectEmptyPicturesOnlyOpenAndClose("Contrast",
                                        [](ImageBuffer* image, Selection s) { RunContrast(image, s, {200, 50}); });
}

// Sixteen bytes at a time, the table is worked out arithmetically for
// stretches up to 255 either way; past them, and wherever that arithmetic
// would differ, the table is used. Every byte value, every stretch across
// both limits, a spread of shifts: always the reference's result.
TEST_F(Contrast, EveryStretchAroundTheArithmeticLimitsGivesTheReferenceTable) {
    // One ramp row is 1024 bytes, a whole number of sixteen-byte groups, and holds every byte
    // value. The shifts go past -100 and 100 on both sides, where the offset alone exceeds the
    // byte range: 101 gives 257.
    for (int32_t stretch = -300; stretch <= 300; ++stretch)
        for (int32_t shift : {-1000, -101, -100, -37, -1, 0, 1, 10, 63, 100, 101, 1000}) {
            TestImage picture = ByteRamp(), expected = ByteRamp();
            ContrastBitmap(picture.image(), 0, 0, 255, 0, stretch, shift);
            ContrastReference(expected, 0, 0, 255, 0, stretch, shift);
            ASSERT_TRUE(picture.SamePixels(expected)) << stretch << " / " << shift;
        }
}

TEST_F(Contrast, EqualsTheReferenceOnRandomPicturesAndSettings) {
    const auto dialogSetting = [](std::mt19937& random) {
        const int32_t stretch = 50 + int32_t(random() % 151);
        // The remainder is cast before 100 is taken off, since unsigned subtraction would wrap
        // below zero. The ranges are 50 to 200 for stretch and -100 to 100 for shift.
        return Setting{stretch, int32_t(random() % 201) - 100};
    };
    ExpectRandomRunsLikeReference(2024, 60, dialogSetting, RunContrast, RunReference);
}

// A refused window must not stop the work: 100 still doubles to 200. The filter must also still
// make its closing call, which the double logs as having no window.
TEST_F(Contrast, WithoutAProgressWindowStillWorks) {
    Services().refuseWindow = true;
    TestImage picture(3, 3);
    picture.Fill(100, 100, 100, 7);
    ContrastBitmap(picture.image(), 0, 0, 2, 2, 200, 0);
    EXPECT_EQ(picture.at(1, 1)[kGreen], 200);
    EXPECT_EQ(picture.at(1, 1)[kFourth], 7);
    EXPECT_EQ(Services().events.back(), "close (no window)");
}
