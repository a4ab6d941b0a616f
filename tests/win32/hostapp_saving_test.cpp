// Saving what a format cannot hold, long saves on the worker thread, and the
// JPEG quality.
#include "tests/win32/hostapp_driver.h"

#include <commctrl.h>

#include "host/hostapp/core/recent_files.h"
#include "host/hostprefs/ini_text.h"

namespace {

TestImage FlattenedOnto(TestImage picture, uint8_t blue, uint8_t green, uint8_t red) {
    const uint8_t background[3] = {blue, green, red};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            uint8_t* pixel = picture.at(x, y);
            for (int k = 0; k < 3; ++k) pixel[k] = static_cast<uint8_t>((pixel[k] * pixel[3] + background[k] * (255 - pixel[3]) + 127) / 255);
            pixel[3] = 255;
        }
    return picture;
}

// The mean difference of the colour channels of two pictures of one size.
double MeanDifference(TestImage& a, TestImage& b) {
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int k = 0; k < 3; ++k) total += std::abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k]));
    return total / (3.0 * a.width() * a.height());
}

}  // namespace

// Saving a picture with transparency as JPEG or BMP asks first; Cancel
// writes nothing, White and a colour of the colour dialog write the picture
// flattened onto it, and the window keeps the transparency with the picture
// marked changed (the file holds less than it).
TEST_F(HostAppEditor, SavingTransparencyWhereItCannotBeKeptAsksWhatToFlattenOnto) {
    TestImage picture = AlphaPicture(60, 44);
    StartOnPng(picture, "alpha.png");
    ASSERT_EQ(Title(main), "alpha.png - hostapp");

    const std::string bmp = folder.File("flat.bmp"), jpeg = folder.File("flat.jpg");
    BoxAnswer cancel(IDCANCEL);
    AnswerNextBox(&cancel);
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, jpeg), 0);
    StopAnswering();
    EXPECT_EQ(cancel.text, "JPEG has no transparency: flatten onto white?");
    EXPECT_FALSE(FileExists(jpeg));
    EXPECT_EQ(Title(main), "alpha.png - hostapp");

    BoxAnswer white(IDYES);
    std::string whiteButton, colourButton;
    white.whileUp = [&] {
        char text[64] = "";
        GetDlgItemTextA(FindThreadDialog(), IDYES, text, sizeof text);
        whiteButton = text;
        GetDlgItemTextA(FindThreadDialog(), IDNO, text, sizeof text);
        colourButton = text;
    };
    AnswerNextBox(&white);
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, bmp), 1);
    StopAnswering();
    EXPECT_EQ(white.text, "BMP has no transparency: flatten onto white?");
    EXPECT_EQ(whiteButton, "&White");
    EXPECT_EQ(colourButton, "&Colour...");
    TestImage onWhite = FlattenedOnto(picture, 255, 255, 255);
    EXPECT_TRUE(Same(ReadBack(bmp).bytes, onWhite.bytes));
    EXPECT_EQ(Title(main), "*flat.bmp - hostapp") << "the window keeps what the file lost";

    // Colour...: the colour dialog, here given pure blue in its boxes.
    BoxAnswer colour(IDNO), dialog(IDOK);
    colour.whileUp = [&] { AnswerNextBox(&dialog); };
    dialog.whileUp = [&] {
        HWND box = FindThreadDialog();
        const struct { int id; const char* value; } boxes[] = {{706, "0"}, {707, "0"}, {708, "255"}};
        for (const auto& b : boxes) SetDlgItemTextA(box, b.id, b.value);
    };
    AnswerNextBox(&colour);
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, jpeg), 1);
    StopAnswering();
    ASSERT_TRUE(dialog.seen) << "no colour dialog";
    PictureFormat format = PictureFormat::kUnknown;
    TestImage read = ReadBack(jpeg, &format);
    EXPECT_EQ(format, PictureFormat::kJpeg);
    ASSERT_EQ(read.width(), 60);
    TestImage onBlue = FlattenedOnto(picture, 255, 0, 0), onWhiteAgain = onWhite;
    EXPECT_LT(MeanDifference(read, onBlue), 6.0) << "JPEG's loss aside, the picture over blue";
    EXPECT_GT(MeanDifference(read, onWhiteAgain), 30.0);
    EXPECT_EQ(Title(main), "*flat.jpg - hostapp");

    // The picture in the window still has its transparency: PNG keeps it, unasked.
    const std::string again = folder.File("again.png");
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, again), 1);
    EXPECT_TRUE(Same(ReadBack(again).bytes, picture.bytes));
    EXPECT_EQ(Title(main), "again.png - hostapp");
}

namespace {

// What a timer saw of hostapp while a long save went on.
struct LongSaveWatch {
    DWORD start = 0;
    bool busyCursor = false, text = false, bar = false, painted = false, invalidated = false;
    HWND main = nullptr;
};
LongSaveWatch* g_watching;

// Past 0.7 s: the cursor, the status text and a progress bar; the view is
// invalidated once, then must be painted again while the save goes on.
void CALLBACK WatchLongSave(HWND, UINT, UINT_PTR, DWORD) {
    if (!g_watching) return;
    LongSaveWatch& s = *g_watching;
    if (GetTickCount() - s.start < 700) return;
    HWND view = GetDlgItem(s.main, kViewId);
    if (s.invalidated && !GetUpdateRect(view, nullptr, FALSE)) s.painted = true;
    if (!s.invalidated) {
        InvalidateRect(view, nullptr, FALSE);
        s.invalidated = true;
    }
    if (GetCursor() == LoadCursor(nullptr, IDC_WAIT)) s.busyCursor = true;
    if (StatusText(s.main, kStatusMessage) == "Saving large.png...") s.text = true;
    if (FindWindowExA(GetDlgItem(s.main, kStatusId), nullptr, PROGRESS_CLASSA, nullptr)) s.bar = true;
}

}  // namespace

// A save that takes a while (here slowed to 3 s) shows the busy cursor and
// "Saving NAME..." once half a second has gone, a progress bar past two
// seconds, and the window goes on painting; afterwards all is as before.
TEST_F(HostAppEditor, ALongSaveShowsTheBusyCursorItsTextAndAProgressBarAndKeepsPainting) {
    TestImage large = RandomPicture(800, 600, 41);
    for (size_t i = kImageHeaderBytes + 3; i < large.bytes.size(); i += 4) large.bytes[i] = 255;   // PNG keeps no fourth byte that is not alpha
    Start(&large);
    const std::string png = folder.File("large.png");
    ScopedEnvironment slow("HOSTAPP_WORK_DELAY_MS", "3000");
    LongSaveWatch seen;
    seen.main = main;
    g_watching = &seen;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, WatchLongSave);
    seen.start = GetTickCount();
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, png), 1);
    const DWORD took = GetTickCount() - seen.start;
    KillTimer(nullptr, timer);
    g_watching = nullptr;
    ASSERT_GE(took, 2900u) << "the save was not slowed";
    EXPECT_TRUE(seen.busyCursor);
    EXPECT_TRUE(seen.text);
    EXPECT_TRUE(seen.painted) << "the view was not painted while the save went on";
    EXPECT_TRUE(seen.bar) << "a save of " << took << " ms showed no progress bar";
    EXPECT_NE(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    EXPECT_EQ(Message(), "Saved large.png");
    EXPECT_FALSE(FindWindowExA(GetDlgItem(main, kStatusId), nullptr, PROGRESS_CLASSA, nullptr));
    EXPECT_EQ(Title(main), "large.png - hostapp");
    EXPECT_TRUE(Same(ReadBack(png).bytes, large.bytes));
}

namespace {

// The bytes a JPEG of the picture has at that quality, written as hostapp
// writes a picture read from a BMP (no alpha, no EXIF block).
std::string JpegBytes(TestImage& picture, int quality, const std::string& path) {
    PictureMetadata metadata;
    metadata.alpha = false;
    PictureWriteOptions options;
    options.jpegQuality = quality;
    options.metadata = &metadata;
    std::string error;
    EXPECT_TRUE(WritePictureFile(path.c_str(), picture.image(), options, &error)) << error;
    return ReadFileText(path);
}

}  // namespace

// Save As to a JPEG asks its quality (92 at first), writes with it and
// keeps it in the settings file for the next Save As, Save and run; Save of
// a JPEG unchanged since it was opened writes nothing.
TEST_F(HostAppEditor, SaveAsAsksTheJpegQualityKeepsItAndAnUnchangedJpegIsNotWrittenAgain) {
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    Start(&picture);
    size_t count = 0, jpegType = 0;
    const PictureType* types = WritablePictureTypes(&count);
    for (size_t i = 0; i < count; ++i)
        if (types[i].format == PictureFormat::kJpeg) jpegType = i;
    const std::string jpeg = folder.File("q.jpg");
    const std::string at40 = JpegBytes(picture, 40, folder.File("reference40.jpg"));
    ASSERT_NE(at40, JpegBytes(picture, 92, folder.File("reference92.jpg")));

    for (const char* shown : {"92", "40"}) {
        SCOPED_TRACE(std::string("the box showed ") + shown);
        DeleteFileA(jpeg.c_str());   // no question about replacing it
        BoxAnswer save(IDOK), options(IDOK);
        std::string quality;
        save.whileUp = [&] {
            FillFileDialog(jpeg, static_cast<int>(jpegType));
            AnswerNextBox(&options);
        };
        options.whileUp = [&] {
            char text[16] = "";
            GetDlgItemTextA(FindThreadDialog(), kJpegQualityId, text, sizeof text);
            quality = text;
            SetDlgItemTextA(FindThreadDialog(), kJpegQualityId, "40");
        };
        AnswerNextBox(&save);
        Command(main, kCommandSaveAs);
        StopAnswering();
        ASSERT_TRUE(options.seen);
        EXPECT_EQ(quality, shown);
        EXPECT_TRUE(Same(ReadFileText(jpeg), at40));
        EXPECT_EQ(Title(main), "q.jpg - hostapp");
    }
    int32_t kept = 0;
    EXPECT_TRUE(IniLookup(ReadFileText(folder.File("hostapp.ini")), "Save", "JpegQuality", &kept));
    EXPECT_EQ(kept, 40);
    EXPECT_FALSE(ParseRecent(ReadFileText(folder.File("hostapp.ini"))).empty()) << "the Recent list stays beside it";

    // Opened and saved unchanged: nothing written, though Save would write
    // other bytes (a JPEG compressed again loses more).
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, jpeg), 1);
    WriteFileBytes(jpeg, at40 + "kept");   // a JPEG with a trailer, to see that nothing replaced it
    Command(main, kCommandSave);
    EXPECT_TRUE(Same(ReadFileText(jpeg), at40 + "kept"));
    EXPECT_EQ(Message(), "q.jpg has not changed since it was opened or saved: nothing written");
    Command(main, kCommandFlipHorizontal);
    Command(main, kCommandSave);
    EXPECT_NE(ReadFileText(jpeg), at40 + "kept") << "a changed JPEG is written";
    EXPECT_EQ(Title(main), "q.jpg - hostapp");

    // A new window takes the kept quality, for a save with no dialog.
    DestroyWindow(main);
    main = nullptr;
    Start(&picture);
    const std::string other = folder.File("other.jpg");
    ASSERT_EQ(SendFileCommand(main, kCopyDataSaveAs, other), 1);
    EXPECT_TRUE(Same(ReadFileText(other), at40));
}

// Save As a JPEG of a picture with transparency asks about flattening before
// the quality: Cancel to the flattening writes nothing and asks no quality;
// White, then the quality, writes the JPEG with both answers.
TEST_F(HostAppEditor, SaveAsAsksAboutFlatteningBeforeTheJpegQuality) {
    TestImage picture = AlphaPicture(60, 44);
    StartOnPng(picture, "alpha.png");
    size_t count = 0, jpegType = 0;
    const PictureType* types = WritablePictureTypes(&count);
    for (size_t i = 0; i < count; ++i)
        if (types[i].format == PictureFormat::kJpeg) jpegType = i;
    const std::string jpeg = folder.File("flat.jpg");
    for (int flatten : {IDCANCEL, IDYES}) {
        SCOPED_TRACE(flatten == IDYES ? "White" : "Cancel");
        std::vector<std::string> asked;
        BoxAnswer save(IDOK), question(flatten), options(IDOK);
        save.whileUp = [&] {
            FillFileDialog(jpeg, static_cast<int>(jpegType));
            AnswerNextBox(&question);
        };
        question.whileUp = [&] {
            asked.push_back(GetDlgItem(FindThreadDialog(), kJpegQualityId) ? "quality" : question.text);
            AnswerNextBox(&options);
        };
        options.whileUp = [&] {
            asked.push_back(GetDlgItem(FindThreadDialog(), kJpegQualityId) ? "quality" : options.text);
            SetDlgItemTextA(FindThreadDialog(), kJpegQualityId, "75");
        };
        AnswerNextBox(&save);
        Command(main, kCommandSaveAs);
        StopAnswering();
        const std::string flattenQuestion = "JPEG has no transparency: flatten onto white?";
        if (flatten == IDCANCEL) {
            EXPECT_EQ(asked, (std::vector<std::string>{flattenQuestion}));
            EXPECT_FALSE(FileExists(jpeg));
            EXPECT_EQ(Title(main), "alpha.png - hostapp");
        } else {
            EXPECT_EQ(asked, (std::vector<std::string>{flattenQuestion, "quality"}));
            TestImage onWhite = FlattenedOnto(picture, 255, 255, 255);
            EXPECT_TRUE(Same(ReadFileText(jpeg), JpegBytes(onWhite, 75, folder.File("reference75.jpg"))))
                << "the picture over white at the quality given";
            EXPECT_EQ(Title(main), "*flat.jpg - hostapp");
        }
    }
}

// After a long save or open the pointer at once shows what the view asks for
// under it (a selection edge's arrows, the cross over the picture), not the
// busy one or the plain arrow until it moves. The window is on a desktop
// of its own, where no window of the tests beside this one covers it; a
// round in which the pointer was moved all the same is run again.
TEST_F(HostAppEditor, AfterALongSaveOrOpenThePointerIsTheViewsAgain) {
    PrivateDesktop own(false);
    ASSERT_TRUE(own.ok);
    Start(&picture);
    HWND view = GetDlgItem(main, kViewId);
    ScopedEnvironment slow("HOSTAPP_WORK_DELAY_MS", "900");
    const std::string saved = folder.File("saved.png");
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "after the save" : "after the open");
        HCURSOR after = nullptr;
        for (int round = 0; round < 5 && !after; ++round) {
            DragOnPicture(main, {{5, 5}, {30, 20}});
            const POINT corner = ShownCorner(main);
            POINT edge = {corner.x + 30 + 1, corner.y + 12};   // the right edge's middle, just outside
            ClientToScreen(view, &edge);
            SetCursorPos(edge.x, edge.y);
            SendMessageA(view, WM_SETCURSOR, reinterpret_cast<WPARAM>(view), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            const bool overEdge = GetCursor() == LoadCursor(nullptr, IDC_SIZEWE);
            ASSERT_EQ(SendFileCommand(main, save ? kCopyDataSaveAs : kCopyDataOpen, saved), 1);
            POINT now;
            GetCursorPos(&now);
            if (overEdge && now.x == edge.x && now.y == edge.y && WindowFromPoint(now) == view) after = GetCursor();
        }
        ASSERT_NE(after, nullptr) << "the pointer never stayed over the view";
        // The open picture has no selection: the view's own cross.
        EXPECT_EQ(after, LoadCursor(nullptr, save ? IDC_SIZEWE : IDC_CROSS));
    }
    DestroyWindow(main);   // before its desktop goes
    main = nullptr;
}

// The flatten question's colour dialog offers the colours chosen last as its
// custom colours, newest first, instead of sixteen blacks.
TEST_F(HostAppEditor, TheColourDialogOffersTheLastColoursChosen) {
    TestImage picture = AlphaPicture(60, 44);
    StartOnPng(picture, "alpha.png");
    const std::string bmp = folder.File("flat.bmp");
    COLORREF firstCustom = 0, secondCustom = 0;
    for (const COLORREF colour : {RGB(0, 0, 255), RGB(0, 200, 0)}) {
        BoxAnswer question(IDNO), dialog(IDOK);
        question.whileUp = [&] { AnswerNextBox(&dialog); };
        dialog.whileUp = [&] {
            HWND box = FindThreadDialog();
            // The custom colours' grid, as the dialog drew it: its first two cells.
            HWND grid = GetDlgItem(box, 0x2d1);
            RECT cells;
            GetWindowRect(grid, &cells);
            MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&cells), 2);
            RedrawWindow(box, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            const Screen shown = Captured(box, [&](HDC mem) {
                RECT client;
                GetClientRect(box, &client);
                HDC dc = GetDC(box);
                BitBlt(mem, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
                ReleaseDC(box, dc);
            });
            const int cellWidth = (cells.right - cells.left) / 8, cellHeight = (cells.bottom - cells.top) / 2;
            auto cell = [&](int i) {
                const uint8_t* p = shown.at(cells.left + cellWidth * i + cellWidth / 2, cells.top + cellHeight / 2);
                return RGB(p[2], p[1], p[0]);
            };
            firstCustom = cell(0), secondCustom = cell(1);
            const struct { int id; int value; } boxes[] = {
                {706, GetRValue(colour)}, {707, GetGValue(colour)}, {708, GetBValue(colour)}};
            for (const auto& b : boxes) SetDlgItemTextA(box, b.id, std::to_string(b.value).c_str());
        };
        AnswerNextBox(&question);
        EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, bmp), 1);
        StopAnswering();
        ASSERT_TRUE(dialog.seen);
    }
    // The second dialog showed the first colour chosen, then white.
    EXPECT_EQ(firstCustom, RGB(0, 0, 255));
    EXPECT_EQ(secondCustom, RGB(255, 255, 255));
}
