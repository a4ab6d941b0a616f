// hostapp's portable parts: the undo steps and their files, the document's
// changed state, the zoom and its reduced drawing, the Recent list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>
#include <unistd.h>

#include "host/hostapp/core/document.h"
#include "host/hostapp/core/file_types.h"
#include "host/hostapp/core/recent_files.h"
#include "host/hostapp/core/undo_store.h"
#include "host/hostapp/core/menu_text.h"
#include "host/hostapp/core/shown_path.h"
#include "host/hostapp/core/zoom.h"
#include "tests/native/hostapp_pictures.h"

namespace {

// Inverts the rectangle, as a filter on a selection would.
void Invert(ImageBlock& block, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            for (int c = 0; c < 3; ++c) PixelAt(block, x, y)[c] ^= 0xFF;
}

// A filter run on the document through BeginEdit and EndEdit.
void Edit(Document* document, const std::string& what, void (*change)(ImageBlock&)) {
    Pieces snapshot;
    ASSERT_TRUE(BeginEdit(document, &snapshot));
    change(document->block);
    ASSERT_TRUE(EndEdit(document, std::move(snapshot), document->selection, what));
}

struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/undo-test-XXXXXX";
        path = std::string(mkdtemp(name)) + "/";
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    int Files() const {
        int count = 0;
        FILE* list = popen(("ls '" + path + "' | wc -l").c_str(), "r");
        if (list && std::fscanf(list, "%d", &count) != 1) count = -1;
        if (list) pclose(list);
        return count;
    }
};

}  // namespace

TEST(UndoStore, AStepKeepsOnlyTheRectangleThatChanged) {
    Document document;
    ReplacePicture(&document, RandomPicture(50, 40, 1), "a.bmp");
    Edit(&document, "Invert", [](ImageBlock& block) { Invert(block, 7, 5, 19, 30); });
    ASSERT_EQ(document.history.undo.size(), 1u);
    const UndoStep& step = document.history.undo.back();
    EXPECT_FALSE(step.whole);
    EXPECT_EQ(step.left, 7);
    EXPECT_EQ(step.top, 5);
    EXPECT_EQ(step.right, 19);
    EXPECT_EQ(step.bottom, 30);
    EXPECT_EQ(step.bytes, size_t(13 * 26 * 4));
}

// The changed rectangle is the bounding box of every byte that differs, one
// channel of one pixel included, at the picture's edges, past a 16-byte
// step (37 pixels a row) and across the pieces a snapshot is kept in.
TEST(UndoStore, TheChangedRectangleBoundsEveryDifferingByte) {
    struct Change { int32_t x, y, channel; };
    struct Case { const char* what; int32_t width, height; std::vector<Change> changes; };
    const Case cases[] = {
        {"top-left pixel, blue", 37, 23, {{0, 0, 0}}},
        {"bottom-right pixel, fourth byte", 37, 23, {{36, 22, 3}}},
        {"top-right and bottom-left", 37, 23, {{36, 0, 1}, {0, 22, 2}}},
        {"one pixel in the middle", 37, 23, {{18, 11, 2}}},
        {"a column's pixels in rows far apart", 37, 23, {{5, 2, 0}, {5, 20, 3}, {33, 9, 1}}},
        {"a piece's first and last rows", 2100, 2100, {{2099, 96, 0}, {1, 100, 3}, {1000, 2099, 1}}},
    };
    for (const Case& c : cases) {
        ImageBlock block = RandomPicture(c.width, c.height, 11);
        Pieces snapshot;
        ASSERT_TRUE(TakeSnapshot(block, &snapshot));
        int32_t left = c.width, top = c.height, right = -1, bottom = -1;
        for (const Change& change : c.changes) {
            PixelAt(block, change.x, change.y)[change.channel] ^= 0x10;
            left = std::min(left, change.x), right = std::max(right, change.x);
            top = std::min(top, change.y), bottom = std::max(bottom, change.y);
        }
        int32_t l = -1, t = -1, r = -1, b = -1;
        ASSERT_TRUE(ChangedRectangle(snapshot, block, &l, &t, &r, &b)) << c.what;
        EXPECT_EQ(l, left) << c.what;
        EXPECT_EQ(t, top) << c.what;
        EXPECT_EQ(r, right) << c.what;
        EXPECT_EQ(b, bottom) << c.what;
        RestoreSnapshot(snapshot, &block);
        EXPECT_FALSE(ChangedRectangle(snapshot, block, &l, &t, &r, &b)) << c.what;
    }
}

// The copy left by one edit is written over by the next, and what Undo
// brings back is each picture as it was, whether a step kept the copy or
// only a rectangle of it.
TEST(UndoStore, EditsWriteOverTheSpareCopyAndUndoStillRestoresEachPicture) {
    Document document;
    ReplacePicture(&document, RandomPicture(41, 29, 12), "a.bmp");
    std::vector<std::vector<uint8_t>> states = {document.block.bytes};
    const struct { int32_t left, top, right, bottom; } edits[] = {
        {3, 4, 9, 8}, {0, 0, 40, 28}, {40, 28, 40, 28}, {0, 0, 40, 28}, {10, 0, 12, 28}};
    for (const auto& e : edits) {
        Edit(&document, "Invert", [](ImageBlock&) {});   // nothing changed: the copy is left over
        Pieces snapshot;
        ASSERT_TRUE(BeginEdit(&document, &snapshot));
        Invert(document.block, e.left, e.top, e.right, e.bottom);
        ASSERT_TRUE(EndEdit(&document, std::move(snapshot), document.selection, "Invert"));
        states.push_back(document.block.bytes);
    }
    ASSERT_EQ(document.history.undo.size(), std::size(edits));
    std::string error;
    for (size_t k = std::size(edits); k-- > 0;) {
        ASSERT_TRUE(UndoStepBack(&document, &error)) << error;
        EXPECT_EQ(document.block.bytes, states[k]) << k;
    }
    ReplacePicture(&document, RandomPicture(7, 5, 13), "b.bmp");
    Edit(&document, "Invert", [](ImageBlock& block) { Invert(block, 1, 1, 2, 2); });
    EXPECT_EQ(document.history.undo.back().right, 2) << "a copy of the old picture's size is not reused";
}

TEST(UndoStore, UndoAndRedoWalkTheStatesAndTheSavedOneIsNotModified) {
    Document document;
    ReplacePicture(&document, RandomPicture(30, 20, 2), "a.bmp");
    std::vector<std::vector<uint8_t>> states = {document.block.bytes};
    Edit(&document, "One", [](ImageBlock& block) { Invert(block, 0, 0, 29, 19); });
    states.push_back(document.block.bytes);
    Edit(&document, "Two", [](ImageBlock& block) { Invert(block, 3, 4, 5, 6); });
    states.push_back(document.block.bytes);
    EXPECT_TRUE(IsModified(document));
    MarkSaved(&document, "a.bmp");
    EXPECT_FALSE(IsModified(document));
    std::string error;
    for (int k = 1; k >= 0; --k) {
        ASSERT_TRUE(UndoStepBack(&document, &error)) << error;
        EXPECT_EQ(document.block.bytes, states[k]);
        EXPECT_TRUE(IsModified(document));
    }
    EXPECT_FALSE(UndoStepBack(&document, &error));
    for (int k = 1; k <= 2; ++k) {
        ASSERT_TRUE(RedoStep(&document, &error)) << error;
        EXPECT_EQ(document.block.bytes, states[k]);
    }
    EXPECT_FALSE(IsModified(document)) << "redone back to the saved picture";
    ASSERT_TRUE(UndoStepBack(&document, &error));
    Edit(&document, "Three", [](ImageBlock& block) { Invert(block, 1, 1, 1, 1); });
    EXPECT_TRUE(document.history.redo.empty()) << "a new edit drops what could be redone";
    EXPECT_TRUE(IsModified(document));
}

TEST(UndoStore, AFilterThatChangesNothingKeepsNoStep) {
    Document document;
    ReplacePicture(&document, RandomPicture(10, 10, 3), "a.bmp");
    Edit(&document, "Nothing", [](ImageBlock&) {});
    EXPECT_TRUE(document.history.undo.empty());
    EXPECT_FALSE(IsModified(document));
}

TEST(UndoStore, CropAndASizeChangeKeepTheWholePictureAndTheSelection) {
    Document document;
    ReplacePicture(&document, RandomPicture(20, 10, 4), "a.bmp");
    const std::vector<uint8_t> original = document.block.bytes;
    document.selection = SpanBetween(2, 3, 9, 7);
    std::string error;
    ASSERT_TRUE(CropToSelection(&document, &error)) << error;
    EXPECT_EQ(PictureWidth(document), 8);
    EXPECT_EQ(PictureHeight(document), 5);
    EXPECT_FALSE(document.selection.active);
    ASSERT_TRUE(UndoStepBack(&document, &error)) << error;
    EXPECT_EQ(document.block.bytes, original);
    EXPECT_TRUE(document.selection.active);
    EXPECT_EQ(document.selection.right, 9);
    ASSERT_TRUE(RedoStep(&document, &error)) << error;
    EXPECT_EQ(PictureWidth(document), 8);

    // A plug-in that swaps width and height (the block keeps its byte count).
    ReplacePicture(&document, RandomPicture(20, 10, 5), "b.bmp");
    const std::vector<uint8_t> before = document.block.bytes;
    Edit(&document, "Turn", [](ImageBlock& block) {
        std::swap(block.image()->width, block.image()->height);
        Invert(block, 0, 0, 9, 19);
    });
    ASSERT_TRUE(document.history.undo.back().whole);
    ASSERT_TRUE(UndoStepBack(&document, &error)) << error;
    EXPECT_EQ(document.block.bytes, before);
}

TEST(UndoStore, StepsBeyondTheBudgetGoToFilesAndComeBack) {
    Folder folder;
    Document document;
    document.history.folder = folder.path;
    document.history.memoryBudget = 3000;   // each step below is 40 x 20 x 4 = 3200 bytes
    ReplacePicture(&document, RandomPicture(60, 30, 6), "a.bmp");
    std::vector<std::vector<uint8_t>> states = {document.block.bytes};
    for (int k = 0; k < 20; ++k) {
        Edit(&document, "Step", [](ImageBlock& block) { Invert(block, 10, 5, 49, 24); });
        PixelAt(document.block, 0, 0)[0] += 0;   // keeps the state reachable for the comparison below
        states.push_back(document.block.bytes);
    }
    EXPECT_EQ(document.history.undo.size(), 16u);
    EXPECT_LE(HistoryMemory(document.history), 3000u);
    EXPECT_EQ(folder.Files(), 16);
    std::string error;
    for (int k = 19; k >= 4; --k) {
        ASSERT_TRUE(UndoStepBack(&document, &error)) << error;
        EXPECT_EQ(document.block.bytes, states[k]) << k;
    }
    EXPECT_FALSE(UndoStepBack(&document, &error));
    for (int k = 5; k <= 20; ++k) {
        ASSERT_TRUE(RedoStep(&document, &error)) << error;
        EXPECT_EQ(document.block.bytes, states[k]) << k;
    }
    ClearHistory(&document.history);
    EXPECT_EQ(folder.Files(), 0) << "the files go with the steps";
}

TEST(UndoStore, AStepWhoseFileWasDamagedIsRefusedAndThePictureStays) {
    Folder folder;
    Document document;
    document.history.folder = folder.path;
    document.history.memoryBudget = 0;
    ReplacePicture(&document, RandomPicture(16, 16, 7), "a.bmp");
    Edit(&document, "Invert", [](ImageBlock& block) { Invert(block, 0, 0, 15, 15); });
    const std::string file = document.history.undo.back().file;
    ASSERT_FALSE(file.empty());
    FILE* shortened = std::fopen(file.c_str(), "wb");
    std::fputs("short", shortened);
    std::fclose(shortened);
    const std::vector<uint8_t> now = document.block.bytes;
    std::string error;
    EXPECT_FALSE(UndoStepBack(&document, &error));
    EXPECT_NE(error.find("shorter"), std::string::npos) << error;
    EXPECT_EQ(document.block.bytes, now);
    EXPECT_EQ(document.history.undo.size(), 1u);
}

TEST(UndoStore, WithoutAFolderTheOldestStepsGoAndTheNewestStays) {
    Document document;
    document.history.memoryBudget = 1000;
    ReplacePicture(&document, RandomPicture(20, 20, 8), "a.bmp");
    for (int k = 0; k < 3; ++k) Edit(&document, "Step", [](ImageBlock& block) { Invert(block, 0, 0, 19, 19); });
    EXPECT_EQ(document.history.undo.size(), 1u);
    EXPECT_EQ(document.history.dropped, 2u);
}

// Steps that cannot go to a file, as a user meets them: no temporary
// folder, or one that is gone. The step just made is never dropped: it stays
// in memory beyond the budget, and the oldest steps go first, each loss with
// its cause. Undo and Redo never drop the step they move to the other side,
// so everything left can be undone and redone to the same pictures.
TEST(UndoStore, StepsThatCannotGoToAFileStayOrGoOldestFirstAndUndoRedoDropNothing) {
    struct Case {
        const char* what;
        std::string folder;
        const char* cause;
    };
    const Case cases[] = {
        {"no temporary folder", "", "there is no temporary folder to keep them in beyond the memory for Undo"},
        {"a folder that is gone", "/tmp/undo-test-gone-folder/", "they could not be written to "
                                                                 "/tmp/undo-test-gone-folder: the folder is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document document;
        document.history.folder = c.folder;
        document.history.memoryBudget = 1000;   // every step below is 20 x 20 x 4 = 1600 bytes
        ReplacePicture(&document, RandomPicture(30, 30, 9), "a.bmp");
        std::vector<std::vector<uint8_t>> states = {document.block.bytes};
        Edit(&document, "First", [](ImageBlock& block) { Invert(block, 0, 0, 19, 19); });
        states.push_back(document.block.bytes);
        ASSERT_EQ(document.history.undo.size(), 1u) << "the step just made stays beyond the budget";
        EXPECT_EQ(document.history.dropped, 0u);
        EXPECT_GT(HistoryMemory(document.history), document.history.memoryBudget);

        std::string error;
        for (int round = 0; round < 3; ++round) {   // Undo and Redo drop nothing, every time
            ASSERT_TRUE(UndoStepBack(&document, &error)) << error;
            EXPECT_EQ(document.block.bytes, states[0]);
            ASSERT_EQ(document.history.redo.size(), 1u);
            ASSERT_TRUE(RedoStep(&document, &error)) << error;
            EXPECT_EQ(document.block.bytes, states[1]);
            ASSERT_EQ(document.history.undo.size(), 1u);
        }
        EXPECT_EQ(document.history.dropped, 0u);

        for (int k = 0; k < 3; ++k) {
            Edit(&document, "More", [](ImageBlock& block) { Invert(block, 5, 5, 24, 24); });
            states.push_back(document.block.bytes);
        }
        EXPECT_EQ(document.history.undo.size(), 1u) << "the oldest went first";
        EXPECT_EQ(document.history.undo.back().what, "More");
        EXPECT_EQ(document.history.dropped, 3u);
        EXPECT_EQ(document.history.dropCause, c.cause);
        ASSERT_TRUE(UndoStepBack(&document, &error)) << error;
        EXPECT_EQ(document.block.bytes, states[3]);
        EXPECT_FALSE(UndoStepBack(&document, &error));
        ASSERT_TRUE(RedoStep(&document, &error)) << error;
        EXPECT_EQ(document.block.bytes, states[4]);
        EXPECT_EQ(document.history.dropped, 3u);
    }
}

// With a folder that takes them, the step just made still goes to a file
// when the budget says so: kept from dropping, not from the disk.
TEST(UndoStore, WithAWorkingFolderEveryStepGoesToAFileAtABudgetOfNothing) {
    Folder folder;
    Document document;
    document.history.folder = folder.path;
    document.history.memoryBudget = 0;
    ReplacePicture(&document, RandomPicture(16, 16, 10), "a.bmp");
    for (int k = 0; k < 3; ++k) Edit(&document, "Invert", [](ImageBlock& block) { Invert(block, 2, 2, 9, 9); });
    std::string error;
    ASSERT_TRUE(UndoStepBack(&document, &error)) << error;
    EXPECT_EQ(HistoryMemory(document.history), 0u);
    EXPECT_EQ(folder.Files(), 3);
    EXPECT_EQ(document.history.dropped, 0u);
}

TEST(Zoom, StepsRunFromASixteenthToSixteenTimesAndFitShowsTheWholePicture) {
    Zoom zoom = kActualSize;
    int steps = 0;
    while (!SameZoom(ZoomStepIn(zoom), zoom)) zoom = ZoomStepIn(zoom), ++steps;
    EXPECT_TRUE(SameZoom(zoom, {16, 1}));
    while (!SameZoom(ZoomStepOut(zoom), zoom)) zoom = ZoomStepOut(zoom), ++steps;
    EXPECT_TRUE(SameZoom(zoom, {1, 16}));
    EXPECT_EQ(ZoomText({1, 16}), "6.25%");
    EXPECT_EQ(ZoomText({16, 1}), "1600%");
    EXPECT_EQ(ZoomText({1, 3}), "33.3%");
    const Zoom fit = FitZoom(6000, 4000, 1000, 800);
    EXPECT_TRUE(SameZoom(fit, {1, 6}));
    EXPECT_LE(ZoomedLength(6000, fit), 1000);
    EXPECT_LE(ZoomedLength(4000, fit), 800);
    EXPECT_TRUE(SameZoom(ZoomStepIn(fit), {1, 4}));
    EXPECT_TRUE(SameZoom(FitZoom(32768, 100, 500, 500), {1, 16})) << "held to the smallest step";
    for (Zoom z : {Zoom{1, 16}, Zoom{2, 3}, Zoom{1, 1}, Zoom{3, 2}, Zoom{16, 1}, FitZoom(997, 13, 300, 300)})
        for (int64_t p = 0; p < 2000; ++p) {
            // ZoomedAt is the first zoomed pixel that shows picture pixel p or a later one.
            ASSERT_GE(PictureAt(ZoomedAt(p, z), z), p);
            ASSERT_LT(PictureAt(ZoomedAt(p, z) - 1, z), p);
            if (z.numerator >= z.denominator) ASSERT_EQ(PictureAt(ZoomedAt(p, z), z), p);
        }
}

// The plain version the drawing must equal: each view pixel the rounded
// average of the picture pixels whose zoomed span starts inside it.
TEST(Zoom, AReducedViewIsTheAverageOfThePixelsEachViewPixelCovers) {
    ImageBlock block = RandomPicture(37, 23, 9);
    for (Zoom zoom : {Zoom{1, 4}, Zoom{1, 3}, Zoom{2, 3}, Zoom{1, 16}, Zoom{4, 1}, Zoom{1, 1}, Zoom{7, 37}}) {
        const int width = static_cast<int>(ZoomedLength(37, zoom)), height = static_cast<int>(ZoomedLength(23, zoom));
        std::vector<uint8_t> out(size_t(width) * height * 4);
        DrawZoomed(block.image(), zoom, 0, 0, width, height, out.data(), int64_t(width) * 4);
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                int64_t x0 = PictureAt(i, zoom), x1 = std::max(x0 + 1, std::min<int64_t>(PictureAt(i + 1, zoom), 37));
                int64_t y0 = PictureAt(j, zoom), y1 = std::max(y0 + 1, std::min<int64_t>(PictureAt(j + 1, zoom), 23));
                for (int c = 0; c < 3; ++c) {
                    uint32_t sum = 0, count = uint32_t((x1 - x0) * (y1 - y0));
                    for (int64_t y = y0; y < y1; ++y)
                        for (int64_t x = x0; x < x1; ++x) sum += PixelAt(block, int32_t(x), int32_t(y))[c];
                    ASSERT_EQ(out[(size_t(j) * width + i) * 4 + c], (sum + count / 2) / count)
                        << ZoomText(zoom) << " at " << i << "," << j;
                }
            }
        // A part of the view draws the same as that part of the whole.
        if (width > 4 && height > 4) {
            std::vector<uint8_t> part(size_t(width - 3) * (height - 2) * 4);
            DrawZoomed(block.image(), zoom, 3, 2, width - 3, height - 2, part.data(), int64_t(width - 3) * 4);
            for (int j = 0; j < height - 2; ++j)
                ASSERT_EQ(std::memcmp(&part[size_t(j) * (width - 3) * 4], &out[(size_t(j + 2) * width + 3) * 4],
                                      size_t(width - 3) * 4),
                          0);
        }
    }
}

TEST(RecentFiles, KeepsTheLastEightNewestFirstWithoutRepeats) {
    std::vector<std::string> recent;
    for (int i = 1; i <= 10; ++i) recent = WithRecent(recent, "C:\\p\\" + std::to_string(i) + ".png");
    ASSERT_EQ(recent.size(), 8u);
    EXPECT_EQ(recent.front(), "C:\\p\\10.png");
    EXPECT_EQ(recent.back(), "C:\\p\\3.png");
    recent = WithRecent(recent, "c:\\P\\5.PNG");
    EXPECT_EQ(recent.size(), 8u) << "the same file in other letters' case counts once";
    EXPECT_EQ(recent.front(), "c:\\P\\5.PNG");
    EXPECT_EQ(ParseRecent(FormatRecent(recent)), recent);
    EXPECT_EQ(WithoutRecent(recent, "C:\\p\\10.png").size(), 7u);
    EXPECT_EQ(ParseRecent("[Other]\nFile1=x\n[Recent]\r\nFile2 = b.bmp\nFileX=c\nFile1=a b.bmp \nnoise\n"),
              (std::vector<std::string>{"a b.bmp", "b.bmp"}));
}

// The Recent list written again keeps the file's other settings.
TEST(RecentFiles, TheOtherSettingsStayBesideTheList) {
    const std::string text = "[Save]\r\nJpegQuality=40\r\n[Recent]\r\nFile1=a.png\r\n[recent]\nFile2=b.png\n[View]\nZoom=2";
    EXPECT_EQ(BesideRecent(text), "[Save]\r\nJpegQuality=40\r\n[View]\nZoom=2\r\n");
    const std::string written = FormatRecent({"c.png"}) + BesideRecent(text);
    EXPECT_EQ(ParseRecent(written), std::vector<std::string>{"c.png"});
    EXPECT_EQ(BesideRecent(written), BesideRecent(text));
    EXPECT_EQ(BesideRecent(""), "");
}

TEST(FileTypes, SaveKeepsTheFormatWhereItHoldsThePictureAndNamesFollowTheChosenType) {
    ImageBlock block = RandomPicture(4, 3, 10);
    for (size_t i = kImageHeaderBytes + 3; i < block.bytes.size(); i += 4) block.bytes[i] = 255;
    EXPECT_TRUE(FormatHoldsPicture(PictureFormat::kJpeg, block.image()));
    EXPECT_TRUE(FormatHoldsPicture(PictureFormat::kPng, block.image()));
    EXPECT_FALSE(FormatHoldsPicture(PictureFormat::kGif, block.image())) << "GIF is only read";
    block.bytes.back() = 254;
    EXPECT_FALSE(FormatHoldsPicture(PictureFormat::kJpeg, block.image())) << "JPEG would drop the alpha";
    EXPECT_TRUE(FormatHoldsPicture(PictureFormat::kBmp, block.image()));

    size_t count = 0;
    const PictureType* types = WritablePictureTypes(&count);
    const size_t png = SaveTypeFor(PictureFormat::kPng), jpeg = SaveTypeFor(PictureFormat::kJpeg);
    EXPECT_EQ(types[png].format, PictureFormat::kPng);
    EXPECT_EQ(types[jpeg].format, PictureFormat::kJpeg);
    EXPECT_EQ(SaveTypeFor(PictureFormat::kGif), png);
    EXPECT_EQ(PathForSaveType("C:\\p\\cat", jpeg), "C:\\p\\cat.jpg");
    EXPECT_EQ(PathForSaveType("C:\\p\\cat.", png), "C:\\p\\cat.png");
    EXPECT_EQ(PathForSaveType("C:\\p\\cat.v2", png), "C:\\p\\cat.v2.png");
    EXPECT_EQ(PathForSaveType("C:\\p\\cat.TIFF", png), "C:\\p\\cat.TIFF") << "a written type's extension names the type";
    EXPECT_EQ(ProposedSavePath("C:\\p.d\\cat.gif", png), "C:\\p.d\\cat.png");
    EXPECT_EQ(ProposedSavePath("C:\\p.d\\cat", png), "C:\\p.d\\cat.png");
}

// Each item of a menu gets an Alt letter no other item has: a word's first
// letter where it is free, else any free letter; '&' in a label stays text.
TEST(MenuTexts, EachItemGetsAnAltLetterOfItsOwn) {
    const struct {
        std::vector<std::string> labels, texts;
    } cases[] = {
        {{"Contrast...", "Emboss...", "Flip...", "Monochrome...", "Negative...", "Pixelize...", "Posterize...", "Soften"},
         {"&Contrast...", "&Emboss...", "&Flip...", "&Monochrome...", "&Negative...", "&Pixelize...", "P&osterize...",
          "&Soften"}},
        {{"Red eye", "Red & blue", "Rr"}, {"&Red eye", "Red && &blue", "Rr"}},
        {{"Zoom", "Zoom in", "Zoo"}, {"&Zoom", "Zoom &in", "Z&oo"}},
        {{"123", "ünder"}, {"123", "ü&nder"}},
    };
    for (const auto& c : cases) EXPECT_EQ(MenuTextsWithMnemonics(c.labels), c.texts);
}

// Paths on the root folder's drive read as Linux paths only when hostapp
// was given Linux paths; every other path stays as it is.
TEST(ShownPath, ARootDrivePathReadsAsTheLinuxPathOnlyWhenAsked) {
    const struct {
        const char* path;
        bool unixNames;
        const char* shown;
    } cases[] = {
        {"Z:\\home\\ana\\a b.png", true, "/home/ana/a b.png"}, {"z:\\tmp\\x.jpg", true, "/tmp/x.jpg"},
        {"Z:\\", true, "/"},                                     {"Z:\\home\\ana\\a.png", false, "Z:\\home\\ana\\a.png"},
        {"C:\\users\\a.png", true, "C:\\users\\a.png"},          {"Z:", true, "Z:"},
        {"\\\\server\\share\\a.png", true, "\\\\server\\share\\a.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShownPath(c.path, c.unixNames), c.shown) << c.path;
}
