// libimagefilters on its own: the same bytes at every thread count, for any
// stride and row order; refusals that leave the picture alone; cancelling;
// two calls at once; the settings table against the dialog templates.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "filters/contrast/contrast.h"
#include "filters/monochrome/monochrome.h"
#include "filters/negative/negative.h"
#include "filters/pixelize/pixelize.h"
#include "filters/posterize/posterize.h"
#include "library/imagefilters.h"
#include "tests/common/library_cases.h"
#include "tests/library/library_run.h"

namespace {

// A case of the table again, on a picture tall enough for many bands.
std::vector<LibraryCase> TallCases() {
    std::vector<LibraryCase> cases;
    for (const LibraryCase& c : LibraryCases())
        if (c.picture == CasePicture::kRandom) cases.push_back(c);
    return cases;
}

TestImage TallPicture() {
    TestImage picture(129, 517);
    picture.FillRandom(517);
    return picture;
}

TEST(Library, EveryThreadCountGivesTheSameBytes) {
    for (const LibraryCase& c : TallCases()) {
        const Selection selections[] = {c.selection, {0, 0, 128, 516}, {3, 100, 90, 401}};
        for (const Selection& selection : selections) {
            LibraryCase tall = c;
            tall.selection = selection;
            TestImage one = TallPicture();
            ASSERT_EQ(RunCaseThroughLibrary(tall, &one, 1), IMAGEFILTERS_OK);
            for (int32_t threads : {2, 3, 8, 0}) {
                TestImage many = TallPicture();
                ASSERT_EQ(RunCaseThroughLibrary(tall, &many, threads), IMAGEFILTERS_OK);
                EXPECT_TRUE(many.SamePixels(one)) << c.filter << " at " << threads << " threads over " << selection;
            }
        }
    }
}

// On a picture of many bands, at one thread and at several, the filters
// that work in place give what their kernel gives on the whole picture.
TEST(Library, BandsGiveWhatTheKernelGivesOnTheWholePicture) {
    const Selection selections[] = {{0, 0, 1499, 1399}, {7, 13, 1380, 1391}, {-40, 301, 800, 1000}};
    for (const LibraryCase& c : TallCases()) {
        const std::string filter = c.filter;
        if (filter != "monochrome" && filter != "negative" && filter != "contrast" && filter != "pixelize" &&
            filter != "posterize")
            continue;
        // Each setting once: the table repeats it for every selection.
        if (c.selection.left != 2 || c.selection.top != 3) continue;
        for (const Selection& selection : selections) {
            TestImage whole(1500, 1400);
            whole.FillRandom(1400);
            const TestImage original = whole;
            const CaseSettings& s = c.settings;
            const Selection& r = selection;
            if (filter == "monochrome")
                MonochromeBitmap(whole.image(), r.left, r.top, r.right, r.bottom, s.monochrome.colors,
                                 s.monochrome.preserve, s.monochrome.range, s.monochrome.ramp);
            else if (filter == "negative")
                NegativeBitmap(whole.image(), r.left, r.top, r.right, r.bottom, s.negative.colors,
                               s.negative.color_table, s.negative.ramp, s.negative.distance);
            else if (filter == "contrast")
                ContrastBitmap(whole.image(), r.left, r.top, r.right, r.bottom, s.contrast.stretch, s.contrast.shift);
            else if (filter == "pixelize")
                PixelizeBitmap(whole.image(), r.left, r.top, r.right, r.bottom, s.pixelize.grain);
            else
                PosterizeBitmap(whole.image(), r.left, r.top, r.right, r.bottom, s.posterize.colors);
            for (int32_t threads : {1, 5}) {
                LibraryCase banded = c;
                banded.selection = selection;
                TestImage picture = original;
                ASSERT_EQ(RunCaseThroughLibrary(banded, &picture, threads), IMAGEFILTERS_OK);
                EXPECT_TRUE(picture.SamePixels(whole)) << filter << " at " << threads << " threads over " << r;
            }
        }
    }
}

// The picture of a test image turned into caller memory: top-down rows with
// `pad` bytes of 0xEE after each.
std::vector<uint8_t> TopDownCopy(TestImage& picture, int64_t pad) {
    const int64_t stride = int64_t{picture.width()} * 4 + pad;
    std::vector<uint8_t> memory(stride * picture.height(), 0xEE);
    for (int32_t y = 0; y < picture.height(); ++y)
        std::memcpy(memory.data() + y * stride, picture.at(0, y), size_t(picture.width()) * 4);
    return memory;
}

TEST(Library, TopDownRowsWithPaddingGiveTheSamePictureAndKeepThePadding) {
    const char* filters[] = {"emboss", "monochrome", "negative", "contrast", "pixelize", "posterize", "soften"};
    for (const char* name : filters) {
        const imagefilters_filter* filter = imagefilters_find_filter(name);
        ASSERT_NE(filter, nullptr);
        CaseSettings settings{};
        imagefilters_defaults(filter, &settings);
        for (int32_t threads : {1, 4}) {
            TestImage packed(61, 47);
            packed.FillRandom(3);
            std::vector<uint8_t> memory = TopDownCopy(packed, 12);
            imagefilters_run run;
            imagefilters_run_defaults(&run);
            run.threads = threads;
            const imagefilters_rect rect{5, 4, 50, 40};
            imagefilters_picture view = LibraryView(&packed);
            ASSERT_EQ(imagefilters_apply(name, &view, &rect, &settings, &run), IMAGEFILTERS_OK);
            imagefilters_picture padded{61, 47, 61 * 4 + 12, memory.data(), IMAGEFILTERS_TOP_DOWN};
            ASSERT_EQ(imagefilters_apply(name, &padded, &rect, &settings, &run), IMAGEFILTERS_OK);
            EXPECT_EQ(TopDownCopy(packed, 12), memory) << name << " at " << threads << " threads";
        }
    }
}

TEST(Library, AQuarterTurnGivesTheTurnedSizeAndNeedsPackedRows) {
    TestImage picture(5, 3);
    picture.FillRandom(1);
    imagefilters_picture view = LibraryView(&picture);
    imagefilters_flip_settings turn{0, 0, 90};
    ASSERT_EQ(imagefilters_flip(&view, &turn, nullptr), IMAGEFILTERS_OK);
    EXPECT_EQ(view.width, 3);
    EXPECT_EQ(view.height, 5);
    EXPECT_EQ(view.stride, 12);

    std::vector<uint8_t> memory(4 * 24, 7);
    const std::vector<uint8_t> before = memory;
    imagefilters_picture padded{5, 3, 32, memory.data(), IMAGEFILTERS_TOP_DOWN};
    EXPECT_EQ(imagefilters_flip(&padded, &turn, nullptr), IMAGEFILTERS_BAD_PICTURE);
    EXPECT_EQ(padded.width, 5);
    EXPECT_EQ(memory, before);
}

TEST(Library, PicturesItDoesNotTakeAreRefusedAndLeftAlone) {
    std::vector<uint8_t> memory(64 * 4, 9);
    struct Bad {
        const char* what;
        imagefilters_picture picture;
        int status;
    } cases[] = {
        {"no pixels", {4, 4, 16, nullptr, IMAGEFILTERS_TOP_DOWN}, IMAGEFILTERS_BAD_ARGUMENT},
        {"no width", {0, 4, 16, memory.data(), IMAGEFILTERS_TOP_DOWN}, IMAGEFILTERS_BAD_PICTURE},
        {"negative height", {4, -1, 16, memory.data(), IMAGEFILTERS_TOP_DOWN}, IMAGEFILTERS_BAD_PICTURE},
        {"stride short of the width", {4, 4, 15, memory.data(), IMAGEFILTERS_TOP_DOWN}, IMAGEFILTERS_BAD_PICTURE},
        {"negative stride", {4, 4, -16, memory.data(), IMAGEFILTERS_TOP_DOWN}, IMAGEFILTERS_BAD_PICTURE},
        {"unknown row order", {4, 4, 16, memory.data(), 2}, IMAGEFILTERS_BAD_PICTURE},
        {"too many pixels", {65536, 65536, 262144, memory.data(), IMAGEFILTERS_TOP_DOWN}, IMAGEFILTERS_BAD_PICTURE},
    };
    size_t count = 0;
    const imagefilters_filter* filters = imagefilters_filters(&count);
    for (const Bad& bad : cases)
        for (size_t f = 0; f < count; ++f) {
            CaseSettings settings{};
            imagefilters_defaults(&filters[f], &settings);
            imagefilters_picture picture = bad.picture;
            EXPECT_EQ(imagefilters_apply(filters[f].name, &picture, nullptr, &settings, nullptr), bad.status)
                << bad.what << ", " << filters[f].name;
            EXPECT_EQ(memory, std::vector<uint8_t>(64 * 4, 9)) << bad.what << ", " << filters[f].name;
            EXPECT_STRNE(imagefilters_message(bad.status), "");
        }
    TestImage picture(4, 4);
    imagefilters_picture view = LibraryView(&picture);
    EXPECT_EQ(imagefilters_apply("sharpen", &view, nullptr, nullptr, nullptr), IMAGEFILTERS_BAD_ARGUMENT);
    EXPECT_EQ(imagefilters_negative(&view, nullptr, nullptr, nullptr), IMAGEFILTERS_BAD_ARGUMENT);
    imagefilters_run run;
    imagefilters_run_defaults(&run);
    run.threads = -1;
    imagefilters_negative_settings negative;
    imagefilters_negative_defaults(&negative);
    EXPECT_EQ(imagefilters_negative(&view, nullptr, &negative, &run), IMAGEFILTERS_BAD_ARGUMENT);
}

struct CancelAfter {
    int calls = 0, after = 0;
    std::atomic<int> seen{0};
};

int CancellingProgress(void* user, int) {
    auto* cancel = static_cast<CancelAfter*>(user);
    return ++cancel->seen > cancel->after ? 1 : 0;
}

// The filters that work on a copy leave the picture as it was; those that
// work in place stop between bands.
TEST(Library, ACancelledCallStopsAndACopyingFilterLeavesThePictureAsItWas) {
    for (const char* name : {"emboss", "negative", "pixelize", "soften", "flip"})
        for (int32_t threads : {1, 4})
            for (int after : {0, 5}) {
                // Large enough for several bands of the filters in place.
                TestImage picture(1024, 2048);
                picture.FillRandom(2048);
                const TestImage before = picture;
                CancelAfter cancel;
                cancel.after = after;
                imagefilters_run run;
                imagefilters_run_defaults(&run);
                run.threads = threads;
                run.progress = CancellingProgress;
                run.user = &cancel;
                CaseSettings settings{};
                imagefilters_defaults(imagefilters_find_filter(name), &settings);
                if (std::string(name) == "flip") settings.flip.degrees = 180;
                imagefilters_picture view = LibraryView(&picture);
                const int status = imagefilters_apply(name, &view, nullptr, &settings, &run);
                // Flip reports no progress, so it cannot be stopped.
                if (std::string(name) == "flip") continue;
                EXPECT_EQ(status, IMAGEFILTERS_CANCELLED) << name << " at " << threads << " threads";
                const bool inPlace = std::string(name) == "negative" || std::string(name) == "pixelize";
                if (!inPlace) EXPECT_TRUE(picture.SamePixels(before)) << name;
                EXPECT_GT(cancel.seen.load(), after) << name;
            }
}

int CountProgress(void* user, int percent) {
    auto* percents = static_cast<std::vector<int>*>(user);
    percents->push_back(percent);
    return 0;
}

TEST(Library, ProgressRisesToTheEndAtEveryThreadCount) {
    for (int32_t threads : {1, 4}) {
        TestImage picture = TallPicture();
        std::vector<int> percents;
        imagefilters_run run;
        imagefilters_run_defaults(&run);
        run.threads = threads;
        run.progress = CountProgress;
        run.user = &percents;
        imagefilters_posterize_settings settings{4};
        imagefilters_picture view = LibraryView(&picture);
        ASSERT_EQ(imagefilters_posterize(&view, nullptr, &settings, &run), IMAGEFILTERS_OK);
        ASSERT_FALSE(percents.empty());
        for (size_t i = 1; i < percents.size(); ++i) EXPECT_LE(percents[i - 1], percents[i]) << threads;
        EXPECT_GE(percents.back(), 99) << threads;
    }
}

// Emboss (with its stone texture) and Negative on two pictures, each on its
// own thread many times at once, give what they give one after the other.
TEST(Library, TwoCallsOnTwoThreadsGiveWhatTheyGiveAlone) {
    LibraryCase emboss{"emboss", CasePicture::kWideRandom, {0, 0, 300, 44}, {}};
    emboss.settings.emboss = {3, 4, 120, 1, 0x406080};
    LibraryCase negative{"negative", CasePicture::kWideRandom, {-3, 2, 250, 40}, {}};
    imagefilters_negative_defaults(&negative.settings.negative);
    negative.settings.negative.colors = 0x0F;
    negative.settings.negative.ramp = 1;
    const LibraryCase* cases[] = {&emboss, &negative};
    uint64_t alone[2];
    for (int i = 0; i < 2; ++i) {
        TestImage picture = MakeCasePicture(cases[i]->picture, CaseColours(*cases[i]));
        ASSERT_EQ(RunCaseThroughLibrary(*cases[i], &picture, 1), IMAGEFILTERS_OK);
        alone[i] = PictureDigest(picture);
    }
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                TestImage picture = MakeCasePicture(cases[t % 2]->picture, CaseColours(*cases[t % 2]));
                if (RunCaseThroughLibrary(*cases[t % 2], &picture, 1 + t / 2) != IMAGEFILTERS_OK ||
                    PictureDigest(picture) != alone[t % 2])
                    ++differing;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(differing.load(), 0);
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The words a dialog template shows for a setting are also in its row: each
// row's label and the words at the ends of its bar stand in the template.
TEST(Library, EveryRowsLabelsStandInItsDialogTemplate) {
    size_t count = 0;
    const imagefilters_filter* filters = imagefilters_filters(&count);
    for (size_t f = 0; f < count; ++f) {
        if (filters[f].setting_count == 0) continue;
        const std::string path = std::string(PROJECT_ROOT) + "/filters/" + filters[f].name + "/" + filters[f].name + ".rc";
        const std::string rc = ReadText(path);
        ASSERT_FALSE(rc.empty()) << path;
        for (size_t i = 0; i < filters[f].setting_count; ++i) {
            const imagefilters_setting& row = filters[f].settings[i];
            for (const char* text : {row.label, row.low_label, row.high_label}) {
                if (!text) continue;
                EXPECT_NE(rc.find("CONTROL \"" + std::string(text) + "\","), std::string::npos)
                    << filters[f].name << " " << row.name << ": \"" << text << "\" is not in " << path;
            }
        }
    }
}

// Each row names a field inside its record, and no two rows of a filter
// share an option name or a field.
TEST(Library, EveryRowNamesItsOwnFieldOfTheRecord) {
    size_t count = 0;
    const imagefilters_filter* filters = imagefilters_filters(&count);
    for (size_t f = 0; f < count; ++f)
        for (size_t i = 0; i < filters[f].setting_count; ++i) {
            const imagefilters_setting& row = filters[f].settings[i];
            const size_t fields = row.count > 0 && row.kind != IMAGEFILTERS_CHIPS ? row.count : 1;
            EXPECT_LE(row.offset + 4 * fields, filters[f].settings_size) << filters[f].name << " " << row.name;
            EXPECT_LE(row.low, row.default_value) << filters[f].name << " " << row.name;
            EXPECT_GE(row.high, row.default_value) << filters[f].name << " " << row.name;
            for (size_t j = 0; j < i; ++j) {
                EXPECT_STRNE(row.name, filters[f].settings[j].name) << filters[f].name;
                EXPECT_NE(row.offset, filters[f].settings[j].offset) << filters[f].name << " " << row.name;
            }
        }
}

}  // namespace
