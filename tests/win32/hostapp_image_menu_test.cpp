// The Image menu and Revert.
#include "tests/win32/hostapp_driver.h"

#include <cmath>

namespace {

// The picture as each Image command should leave it, made here pixel by pixel.
TestImage TurnedBy(TestImage& picture, int command) {
    const int w = picture.width(), h = picture.height();
    const bool quarter = command == kCommandRotateLeft || command == kCommandRotateRight;
    TestImage turned(quarter ? h : w, quarter ? w : h);
    for (int y = 0; y < turned.height(); ++y)
        for (int x = 0; x < turned.width(); ++x) {
            int sx = x, sy = y;
            if (command == kCommandRotateLeft) sx = w - 1 - y, sy = x;
            if (command == kCommandRotateRight) sx = y, sy = h - 1 - x;
            if (command == kCommandRotate180) sx = w - 1 - x, sy = h - 1 - y;
            if (command == kCommandFlipHorizontal) sx = w - 1 - x;
            if (command == kCommandFlipVertical) sy = h - 1 - y;
            std::memcpy(turned.at(x, y), picture.at(sx, sy), 4);
        }
    return turned;
}

}  // namespace

// Each Image command changes the whole picture as its name says, takes the
// selection along, and is one undo step named after it.
TEST_F(HostAppEditor, EachImageCommandIsOneUndoStep) {
    Start(&picture);
    struct Case { int command; const char* step; const char* size; const char* selection; };
    const Case cases[] = {
        {kCommandRotateLeft, "Rotate 90\u00B0 Left", "30 x 40 pixels", "Selection 5,34 - 12,37 (8 x 4)"},
        {kCommandRotateRight, "Rotate 90\u00B0 Right", "30 x 40 pixels", "Selection 17,2 - 24,5 (8 x 4)"},
        {kCommandRotate180, "Rotate 180\u00B0", "40 x 30 pixels", "Selection 34,17 - 37,24 (4 x 8)"},
        {kCommandFlipHorizontal, "Flip Horizontal", "40 x 30 pixels", "Selection 34,5 - 37,12 (4 x 8)"},
        {kCommandFlipVertical, "Flip Vertical", "40 x 30 pixels", "Selection 2,17 - 5,24 (4 x 8)"},
        {kCommandCrop, "Crop", "4 x 8 pixels", kNoSelection},
    };
    HMENU edit = BarMenu(main, "&Edit");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        DragOnPicture(main, {{2, 5}, {5, 12}});
        Command(main, c.command);
        EXPECT_EQ(Size(), c.size);
        EXPECT_EQ(Selected(), c.selection);
        EXPECT_EQ(Title(main), "*in.bmp - hostapp");
        TestImage expected = c.command == kCommandCrop ? Cropped(picture, 2, 5, 5, 12) : TurnedBy(picture, c.command);
        EXPECT_TRUE(Same(Saved().bytes, expected.bytes));
        SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 1);
        wchar_t undo[64] = L"";
        GetMenuStringW(edit, kCommandUndo, undo, 64, MF_BYCOMMAND);
        EXPECT_EQ(Utf8FromWide(undo), std::string("&Undo ") + c.step + "   \tCtrl+Z");
        Command(main, kCommandUndo);
        EXPECT_EQ(Size(), "40 x 30 pixels");
        EXPECT_EQ(Selected(), "Selection 2,5 - 5,12 (4 x 8)");
        EXPECT_TRUE(Same(Saved().bytes, picture.bytes));
        ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, input), 1);
    }

    // Crop to Selection is greyed with nothing selected, and Ctrl+Shift+X
    // crops when something is.
    HMENU image = BarMenu(main, "&Image");
    SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(image), 2);
    EXPECT_TRUE(GetMenuState(image, kCommandCrop, MF_BYCOMMAND) & MF_GRAYED);
    DragOnPicture(main, {{10, 10}, {19, 14}});
    PressKey(main, 'X', true, true);
    EXPECT_EQ(Size(), "10 x 5 pixels");
    EXPECT_EQ(Message(), "Cropped to 10 x 5");
}

// Resize asks for the new size, keeps the proportions while asked to, names
// its filter, and makes each new pixel the average of those it covers.
TEST_F(HostAppEditor, ResizeAsksTheSizeAndAveragesThePixels) {
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    Start(&picture);
    std::string height, filter;
    BoxAnswer resize(IDOK);
    resize.whileUp = [&] {
        HWND dialog = FindThreadDialog();
        char text[256] = "";
        GetDlgItemTextA(dialog, kResizeFilterId, text, sizeof text);
        filter = text;
        SetDlgItemTextA(dialog, kResizeWidthId, "20");
        GetDlgItemTextA(dialog, kResizeHeightId, text, sizeof text);
        height = text;
    };
    AnswerNextBox(&resize);
    Command(main, kCommandResize);
    StopAnswering();
    ASSERT_TRUE(resize.seen);
    EXPECT_EQ(height, "15") << "the height follows the width";
    EXPECT_NE(filter.find("box filter"), std::string::npos) << filter;
    EXPECT_EQ(Size(), "20 x 15 pixels");
    EXPECT_EQ(Message(), "Resized to 20 x 15 (box filter)");
    TestImage expected(20, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            uint8_t average[3];
            BoxAverage(picture, 2 * x, 2 * y, 2, average);
            std::memcpy(expected.at(x, y), average, 3);
            expected.at(x, y)[3] = 255;
        }
    EXPECT_TRUE(Same(Saved().bytes, expected.bytes));
    Command(main, kCommandUndo);
    EXPECT_EQ(Size(), "40 x 30 pixels");

    // Without the proportions both sides are as typed; a size beyond the
    // limits is refused in the dialog, which stays up.
    BoxAnswer free(IDOK), refused(IDOK), second(IDOK);
    free.whileUp = [&] {
        HWND dialog = FindThreadDialog();
        CheckDlgButton(dialog, kResizeKeepAspectId, BST_UNCHECKED);
        SetDlgItemTextA(dialog, kResizeWidthId, "99999");
        SetDlgItemTextA(dialog, kResizeHeightId, "7");
        AnswerNextBox(&refused);
    };
    refused.whileUp = [&] { AnswerNextBox(&second); };
    second.whileUp = [&] { SetDlgItemTextA(FindThreadDialog(), kResizeWidthId, "50"); };
    AnswerNextBox(&free);
    Command(main, kCommandResize);
    StopAnswering();
    EXPECT_NE(refused.text.find("at most 32768 pixels a side"), std::string::npos) << refused.text;
    EXPECT_TRUE(second.seen);
    EXPECT_EQ(Size(), "50 x 7 pixels");

    BoxAnswer cancel(IDCANCEL);
    AnswerNextBox(&cancel);
    Command(main, kCommandResize);
    StopAnswering();
    EXPECT_TRUE(cancel.seen);
    EXPECT_EQ(Size(), "50 x 7 pixels");
}

namespace {

// The Catmull-Rom weight of a source pixel at distance d from where an
// output pixel's centre falls.
double CatmullRom(double d) {
    d = std::fabs(d);
    if (d < 1) return 1.5 * d * d * d - 2.5 * d * d + 1;
    if (d < 2) return -0.5 * d * d * d + 2.5 * d * d - 4 * d + 2;
    return 0;
}

// The opaque picture enlarged `times` by a plain bicubic (Catmull-Rom)
// filter: each output pixel's centre mapped into the source, four source
// pixels each way weighted, the picture's edge pixels repeated outwards.
TestImage BicubicEnlarged(TestImage& picture, int times) {
    TestImage out(picture.width() * times, picture.height() * times);
    auto clamp = [](int v, int n) { return std::min(std::max(v, 0), n - 1); };
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const double sx = (x + 0.5) / times - 0.5, sy = (y + 0.5) / times - 0.5;
            double sum[3] = {};
            for (int j = int(std::floor(sy)) - 1; j <= int(std::floor(sy)) + 2; ++j)
                for (int i = int(std::floor(sx)) - 1; i <= int(std::floor(sx)) + 2; ++i) {
                    const double w = CatmullRom(sx - i) * CatmullRom(sy - j);
                    const uint8_t* p = picture.at(clamp(i, picture.width()), clamp(j, picture.height()));
                    for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
                }
            for (int c = 0; c < 3; ++c) out.at(x, y)[c] = static_cast<uint8_t>(std::clamp(sum[c] + 0.5, 0.0, 255.0));
            out.at(x, y)[3] = 255;
        }
    return out;
}

// The largest difference of a colour channel between two pictures of one size.
int LargestDifference(TestImage& a, TestImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])));
    return most;
}

}  // namespace

// Enlarging by a percentage picks the bicubic filter until another is
// chosen: the picture comes out as a plain Catmull-Rom computed here (within
// one level, the library working in floating point), and with the box
// filter chosen instead each pixel is repeated.
TEST_F(HostAppEditor, ResizeEnlargesByPercentWithTheBicubicOrTheBoxFilter) {
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    Start(&picture);
    for (const bool box : {false, true}) {
        SCOPED_TRACE(box ? "box filter" : "bicubic");
        std::string width, height, filter;
        bool bicubicChecked = false;
        BoxAnswer resize(IDOK);
        resize.whileUp = [&] {
            HWND dialog = FindThreadDialog();
            SetDlgItemTextA(dialog, kResizePercentId, "300");
            char text[256] = "";
            GetDlgItemTextA(dialog, kResizeWidthId, text, sizeof text);
            width = text;
            GetDlgItemTextA(dialog, kResizeHeightId, text, sizeof text);
            height = text;
            bicubicChecked = IsDlgButtonChecked(dialog, kResizeBicubicId) == BST_CHECKED;
            if (box) SendMessageA(GetDlgItem(dialog, kResizeBoxId), BM_CLICK, 0, 0);
            GetDlgItemTextA(dialog, kResizeFilterId, text, sizeof text);
            filter = text;
        };
        AnswerNextBox(&resize);
        Command(main, kCommandResize);
        StopAnswering();
        ASSERT_TRUE(resize.seen);
        EXPECT_EQ(width, "120");
        EXPECT_EQ(height, "90");
        EXPECT_TRUE(bicubicChecked) << "an enlargement starts with the bicubic filter";
        EXPECT_NE(filter.find(box ? "box filter" : "bicubic"), std::string::npos) << filter;
        EXPECT_EQ(Message(), std::string("Resized to 120 x 90 (") + (box ? "box filter" : "bicubic") + ")");
        TestImage result = Saved();
        ASSERT_EQ(result.width(), 120);
        TestImage repeated(120, 90);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) std::memcpy(repeated.at(x, y), picture.at(x / 3, y / 3), 4);
        if (box) {
            EXPECT_TRUE(Same(result.bytes, repeated.bytes));
        } else {
            TestImage expected = BicubicEnlarged(picture, 3);
            EXPECT_LE(LargestDifference(result, expected), 1);
            EXPECT_GT(LargestDifference(result, repeated), 20) << "smooth, not the box filter's blocks";
        }
        Command(main, kCommandUndo);
        EXPECT_EQ(Size(), "40 x 30 pixels");
    }
}

// File > Revert asks, then shows the picture as its file holds it, as one
// undo step; No keeps the changes.
TEST_F(HostAppEditor, RevertAsksAndUndoBringsTheChangesBack) {
    Start(&picture);
    Command(main, kCommandRotateRight);
    const TestImage turned = TurnedBy(picture, kCommandRotateRight);
    BoxAnswer no(IDNO);
    AnswerNextBox(&no);
    Command(main, kCommandRevert);
    StopAnswering();
    EXPECT_EQ(no.text, "Revert to in.bmp as it was last opened or saved?\nUndo brings the changes back.");
    EXPECT_EQ(Size(), "30 x 40 pixels");

    BoxAnswer yes(IDYES);
    AnswerNextBox(&yes);
    Command(main, kCommandRevert);
    StopAnswering();
    EXPECT_TRUE(yes.seen);
    EXPECT_EQ(Size(), "40 x 30 pixels");
    EXPECT_EQ(Title(main), "in.bmp - hostapp");
    EXPECT_EQ(Message(), "Reverted to in.bmp");
    Command(main, kCommandUndo);
    EXPECT_EQ(Title(main), "*in.bmp - hostapp");
    TestImage copy = turned;
    EXPECT_TRUE(Same(Saved().bytes, copy.bytes));
    HMENU file = BarMenu(main, "&File");
    SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
    EXPECT_TRUE(GetMenuState(file, kCommandRevert, MF_BYCOMMAND) & MF_GRAYED) << "saved: nothing to revert to";
}
