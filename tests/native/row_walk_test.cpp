// The selection walk that the filters share (frame/row_walk.h): how a
// selection is cut to the picture, which rows and pixels the walk visits,
// and the progress it reports; then the same progress from every filter
// built on the walk.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "filters/contrast/contrast.h"
#include "filters/monochrome/monochrome.h"
#include "filters/negative/negative.h"
#include "filters/posterize/posterize.h"
#include "frame/row_walk.h"
#include "tests/common/plugins.h"
#include "tests/common/selections.h"
#include "tests/common/test_image.h"
#include "tests/native/services_double.h"

namespace {

// One call of the walk's row function: where its pixels start and how many.
struct Visit {
    int32_t row, column, columns;
    bool operator==(const Visit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Visit& v) {
    return out << "row " << v.row << " columns " << v.column << "+" << v.columns;
}

// The walk over `selection`, with what it visited.
std::vector<Visit> Walk(TestImage& picture, const Selection& s, ProgressCadence cadence) {
    ResetServices();
    ImageBuffer* image = picture.image();
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, "Walk");
    std::vector<Visit> visits;
    const SelectedArea area = SelectedStorageArea(image, s.left, s.top, s.right, s.bottom);
    WalkSelectedRows(image, area, cadence, window, &record, [&](uint8_t* pixel, int32_t columns) {
        const ptrdiff_t offset = (pixel - ImagePixels(image)) / kBytesPerPixel;
        visits.push_back({static_cast<int32_t>(offset / image->width), static_cast<int32_t>(offset % image->width),
                          columns});
    });
    ProgressClose(window, &record);
    return visits;
}

// The walk in its plain form, for comparison: every storage row from the
// bottom up and every column tested against the selection; a row inside it
// reports 100 * (row + 1) / height when that is a multiple of the cadence
// and is visited from its first selected column on.
std::vector<Visit> PlainWalk(int32_t width, int32_t height, const Selection& s, int every, std::vector<int>* percents) {
    std::vector<Visit> visits;
    for (int64_t row = 0; row < height; ++row) {
        const int64_t y = height - 1 - row;
        if (y < s.top || y > s.bottom) continue;
        const int percent = static_cast<int>(100 * (row + 1) / height);
        if (percent % every == 0) percents->push_back(percent);
        Visit visit{static_cast<int32_t>(row), 0, 0};
        for (int64_t x = 0; x < width; ++x) {
            if (x < s.left || x > s.right) continue;
            if (visit.columns == 0) visit.column = static_cast<int32_t>(x);
            ++visit.columns;
        }
        if (visit.columns > 0) visits.push_back(visit);
    }
    return visits;
}

// The multiples of `every` from `every` to 99, each `times` times, after
// `zeros` steps of 0 %.
std::vector<int> Multiples(int every, int zeros, int times) {
    std::vector<int> percents(zeros, 0);
    for (int p = every; p <= 99; p += every) percents.insert(percents.end(), times, p);
    return percents;
}

struct CadenceCase {
    const char* what;
    int32_t width, height;
    Selection selection;
    std::vector<int> percents;
};

// Pictures and selections with the percentages a walk at every third
// percent reports for them.
const CadenceCase kThirdPercentCases[] = {
    {"ten rows", 4, 10, {0, 0, 3, 9}, {30, 60, 90}},
    {"seven rows", 2, 7, {0, 0, 1, 6}, {42, 57}},
    {"three rows: 100 % is never shown", 4, 3, {0, 0, 3, 2}, {33, 66}},
    {"one row is 100 %, never shown", 2, 1, {0, 0, 1, 0}, {}},
    {"the top row alone is the last storage row", 4, 6, {0, 0, 3, 0}, {}},
    {"the top half: storage rows 5 to 9", 4, 10, {0, 0, 3, 4}, {60, 90}},
    {"the bottom half stops short of the top", 4, 10, {0, 5, 3, 9}, {30}},
    {"picture rows 40 to 59 give the whole picture's percentages", 1, 100, {0, 40, 0, 59},
     {42, 45, 48, 51, 54, 57, 60}},
    {"a hundred rows: every multiple of 3 once", 2, 100, {0, 0, 1, 99}, Multiples(3, 0, 1)},
    {"two hundred rows: 0 once, then each twice", 1, 200, {0, 0, 0, 199}, Multiples(3, 1, 2)},
    {"a thousand rows: 0 for nine rows, then each ten times", 1, 1000, {0, 0, 0, 999}, Multiples(3, 9, 10)},
    {"the bottom row alone is at 0 %", 2, 250, {0, 249, 1, 249}, {0}},
    {"rows at 0, 0, 1 and 1 %: 0 is sent again unchanged", 2, 250, {0, 246, 1, 249}, {0, 0}},
    {"rows beyond the picture are not visited", 4, 10, {0, -50, 3, 400}, {30, 60, 90}},
    {"everything and more", 4, 10, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {30, 60, 90}},
    {"a picture without columns still reports", 0, 10, {0, 0, 5, 9}, {30, 60, 90}},
    {"a picture without columns and a selection without them", 0, 10, {0, 0, -1, 9}, {30, 60, 90}},
    {"a header with a negative width still reports", -4, 10, {0, 0, 5, 9}, {30, 60, 90}},
    {"100 * (row + 1) beyond 32 bits", 0, 30000000, {0, 0, -1, 1}, {99}},
    {"left > right: the rows still report", 6, 5, {3, 0, 2, 4}, {60}},
    {"right of the picture: the rows still report", 6, 5, {6, 0, 9, 4}, {60}},
    {"left of the picture: the rows still report", 6, 5, {-9, 0, -1, 4}, {60}},
    {"top > bottom", 4, 10, {0, 6, 3, 5}, {}},
    {"empty both ways", 4, 10, {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, {}},
    {"above the picture", 6, 5, {0, -6, 5, -1}, {}},
    {"below the picture", 6, 5, {0, 5, 5, 50}, {}},
    {"no rows", 4, 0, {0, 0, 3, 0}, {}},
    {"a header with a negative height", 6, -3, {0, 0, 5, 4}, {}},
    {"a header with a negative height, one row selected", 4, -3, {0, 0, 3, 0}, {}},
};

const CadenceCase kFourthPercentCases[] = {
    {"a hundred rows but the top one: every multiple of 4 once", 3, 100, {0, 1, 2, 99}, Multiples(4, 0, 1)},
    {"the top row gives 100, a multiple of 4", 3, 100, {0, 0, 2, 0}, {100}},
    {"two hundred rows but the top one: 0 once, then each twice", 1, 200, {0, 1, 0, 199}, Multiples(4, 1, 2)},
    {"five rows, the middle three", 5, 5, {0, 1, 4, 3}, {40, 60, 80}},
    {"three rows: 33 and 66 are not multiples of 4", 4, 3, {0, 1, 3, 2}, {}},
    {"rows beyond the picture are not visited", 4, 10, {0, -50, 3, 400}, {20, 40, 60, 80, 100}},
};

std::string Where(const CadenceCase& c) {
    return std::string(c.what) + " (" + std::to_string(c.width) + " x " + std::to_string(c.height) + ")";
}

// The log of a filter that opened its window with `caption`, stepped through
// `percents` and closed it.
std::vector<std::string> ProgressEvents(const std::string& caption, const std::vector<int>& percents) {
    std::vector<std::string> events{"open " + caption};
    for (int p : percents) events.push_back("step " + std::to_string(p) + " " + std::to_string(p) + "% Done");
    events.push_back("close");
    return events;
}

const uint32_t kColours[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00};
const int32_t kKeepBlack[8] = {1, 0, 0, 0, 0, 0, 0, 0};

// The filters that walk the selection at every third percent.
// Each opens the first progress window of its plug-in's row.
struct WalkingFilter {
    const char* name;
    const char* dll;
    void (*run)(ImageBuffer* image, const Selection& s);
};

const WalkingFilter kWalkingFilters[] = {
    {"Contrast", "contrast.dll",
     [](ImageBuffer* image, const Selection& s) { ContrastBitmap(image, s.left, s.top, s.right, s.bottom, 150, 10); }},
    {"Posterize", "posterize.dll",
     [](ImageBuffer* image, const Selection& s) { PosterizeBitmap(image, s.left, s.top, s.right, s.bottom, 4); }},
    {"Negative, every pixel", "negative.dll",
     [](ImageBuffer* image, const Selection& s) {
         NegativeBitmap(image, s.left, s.top, s.right, s.bottom, 0, kColours, 0, 25);
     }},
    // Walked for the progress window alone: no pixel changes.
    {"Negative, a colour mask without colours 0 to 7", "negative.dll",
     [](ImageBuffer* image, const Selection& s) {
         NegativeBitmap(image, s.left, s.top, s.right, s.bottom, 1 << 8, kColours, 0, 25);
     }},
    {"Monochrome", "monochrome.dll",
     [](ImageBuffer* image, const Selection& s) {
         MonochromeBitmap(image, s.left, s.top, s.right, s.bottom, kColours, kKeepBlack, 10, 0);
     }},
};

}  // namespace

TEST(SelectedStorageArea, CutsTheSelectionToThePicture) {
    struct Case {
        const char* what;
        Selection selection;
        SelectedArea area;   // on a picture 7 columns wide and 5 rows high
        int32_t rows, columns;
    };
    const Case cases[] = {
        {"the whole picture", {0, 0, 6, 4}, {0, 4, 0, 6}, 5, 7},
        {"inside: picture rows 1 to 3 are storage rows 3 to 1", {2, 1, 4, 3}, {1, 3, 2, 4}, 3, 3},
        {"one pixel at the top left", {0, 0, 0, 0}, {4, 4, 0, 0}, 1, 1},
        {"over the top-left corner", {-5, -5, 3, 2}, {2, 4, 0, 3}, 3, 4},
        {"over the bottom-right corner", {3, 2, 50, 50}, {0, 2, 3, 6}, 3, 4},
        {"everything and more", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 4, 0, 6}, 5, 7},
        {"right of the picture", {7, 0, 15, 4}, {0, 4, 7, 6}, 5, 0},
        {"left of the picture", {-9, 0, -1, 4}, {0, 4, 0, -1}, 5, 0},
        {"above the picture", {0, -10, 6, -1}, {5, 4, 0, 6}, 0, 7},
        {"below the picture", {0, 5, 6, 13}, {0, -1, 0, 6}, 0, 7},
        {"reversed inside: the bounds stay as they are", {4, 3, 2, 1}, {3, 1, 4, 2}, 0, 0},
        {"reversed across the picture", {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, {5, -1, 7, -1}, 0, 0},
    };
    for (const Case& c : cases) {
        TestImage picture(7, 5);
        const Selection& s = c.selection;
        const SelectedArea area = SelectedStorageArea(picture.image(), s.left, s.top, s.right, s.bottom);
        EXPECT_EQ(area.firstRow, c.area.firstRow) << c.what;
        EXPECT_EQ(area.lastRow, c.area.lastRow) << c.what;
        EXPECT_EQ(area.firstColumn, c.area.firstColumn) << c.what;
        EXPECT_EQ(area.lastColumn, c.area.lastColumn) << c.what;
        EXPECT_EQ(SelectedRows(area), c.rows) << c.what;
        EXPECT_EQ(SelectedColumns(area), c.columns) << c.what;
    }

    // Pictures without pixels, and headers with negative sizes: rows
    // without columns or columns without rows, never a pixel.
    struct Empty {
        int32_t width, height, rows, columns;
    };
    for (const Empty& c : {Empty{0, 0, 0, 0}, Empty{0, 5, 5, 0}, Empty{7, 0, 0, 7}, Empty{-3, 5, 5, 0},
                           Empty{7, -3, 0, 7}}) {
        TestImage picture(c.width, c.height);
        const SelectedArea area = SelectedStorageArea(picture.image(), INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
        EXPECT_EQ(SelectedRows(area), c.rows) << c.width << " x " << c.height;
        EXPECT_EQ(SelectedColumns(area), c.columns) << c.width << " x " << c.height;
    }
}

TEST(RowWalk, StepsAtItsCadenceBeforeEveryRowOfTheSelection) {
    struct Cadence {
        ProgressCadence cadence;
        const CadenceCase* cases;
        size_t count;
    };
    const Cadence cadences[] = {{kEveryThirdPercent, kThirdPercentCases, std::size(kThirdPercentCases)},
                                {kEveryFourthPercent, kFourthPercentCases, std::size(kFourthPercentCases)}};
    for (const Cadence& cadence : cadences)
        for (size_t i = 0; i < cadence.count; ++i) {
            const CadenceCase& c = cadence.cases[i];
            TestImage picture(c.width, c.height);
            const std::vector<Visit> visits = Walk(picture, c.selection, cadence.cadence);
            EXPECT_EQ(Services().events, ProgressEvents("Walk", c.percents)) << Where(c);
            std::vector<int> percents;
            EXPECT_EQ(visits, PlainWalk(c.width, c.height, c.selection, cadence.cadence.every, &percents))
                << Where(c);
            EXPECT_EQ(percents, c.percents) << "the plain walk: " << Where(c);
        }
}

// Every filter on the walk opens its window, sends the walk's steps with
// their status text and closes the window, whatever the selection.
TEST(RowWalk, FiltersOnTheWalkReportEveryThirdPercent) {
    for (const WalkingFilter& filter : kWalkingFilters)
        for (const CadenceCase& c : kThirdPercentCases) {
            ResetServices();
            TestImage picture(c.width, c.height);
            filter.run(picture.image(), c.selection);
            EXPECT_EQ(Services().events, ProgressEvents(PluginOf(filter.dll).progressCaptions[0], c.percents))
                << filter.name << ": " << Where(c);
        }
}

// The walk visits exactly the selected pixels of the picture, row by row
// from the bottom, around every edge and on random selections.
TEST(RowWalk, VisitsTheSelectedPixelsOfEveryRowFromTheBottom) {
    std::vector<std::pair<TestImage, Selection>> runs;
    for (const Selection& s : SelectionsAround(9, 7)) runs.emplace_back(TestImage(9, 7), s);
    std::mt19937 random(31);
    for (int run = 0; run < 200; ++run) {
        const int32_t width = 1 + int32_t(random() % 30), height = 1 + int32_t(random() % 30);
        runs.emplace_back(TestImage(width, height), RandomSelection(random, width, height));
    }
    for (auto& [picture, s] : runs) {
        for (ProgressCadence cadence : {kEveryThirdPercent, kEveryFourthPercent}) {
            const std::vector<Visit> visits = Walk(picture, s, cadence);
            std::vector<int> percents;
            ASSERT_EQ(visits, PlainWalk(picture.width(), picture.height(), s, cadence.every, &percents))
                << picture.width() << " x " << picture.height() << ", selection " << s;
            ASSERT_EQ(Services().percents, percents) << picture.width() << " x " << picture.height() << ", selection " << s;
        }
    }
}
