// Edit > Copy, Cut, Paste and Paste as New Picture through the clipboard,
// with bitmaps and PNG as other programs put them there. Each test has a
// window station of its own, so that its clipboard is its own.
#include "tests/win32/hostapp_driver.h"

#include <cstring>
#include <vector>

namespace {

// The bytes the clipboard holds in that format; empty when none.
std::vector<uint8_t> ClipboardBytes(UINT format) {
    std::vector<uint8_t> bytes;
    if (!OpenClipboard(nullptr)) return bytes;
    if (HANDLE data = GetClipboardData(format)) {
        if (const void* at = GlobalLock(data)) {
            bytes.assign(static_cast<const uint8_t*>(at), static_cast<const uint8_t*>(at) + GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return bytes;
}

// Puts these formats on the clipboard, as another program does.
void PutOnClipboard(const std::vector<std::pair<UINT, std::vector<uint8_t>>>& formats) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    for (const auto& format : formats) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, format.second.size());
        std::memcpy(GlobalLock(memory), format.second.data(), format.second.size());
        GlobalUnlock(memory);
        EXPECT_TRUE(SetClipboardData(format.first, memory));
    }
    CloseClipboard();
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t Read32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t(bytes[at + 3]) << 24);
}

// A 24-bit top-down bitmap of the picture's colours, rows padded to four
// bytes, as a program without alpha puts it on the clipboard.
std::vector<uint8_t> Dib24TopDown(TestImage& picture) {
    const int w = picture.width(), h = picture.height(), row = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> dib(40 + size_t(row) * h, 0);
    Put32(dib, 0, 40), Put32(dib, 4, w), Put32(dib, 8, static_cast<uint32_t>(-h));
    dib[12] = 1, dib[14] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(&dib[40 + size_t(y) * row + x * 3], picture.at(x, y), 3);
    return dib;
}

// The picture a 32-bit bottom-up bitmap with a 124-byte header holds, read
// here field by field: its masks must say blue, green, red and alpha.
TestImage FromDibV5(const std::vector<uint8_t>& dib) {
    EXPECT_GE(dib.size(), 124u);
    if (dib.size() < 124) return TestImage(0, 0);
    EXPECT_EQ(Read32(dib, 0), 124u);
    const int w = static_cast<int>(Read32(dib, 4)), h = static_cast<int>(Read32(dib, 8));
    EXPECT_EQ(dib[14], 32);
    EXPECT_EQ(Read32(dib, 16), 3u) << "bit fields";
    EXPECT_EQ(Read32(dib, 40), 0x00FF0000u);
    EXPECT_EQ(Read32(dib, 44), 0x0000FF00u);
    EXPECT_EQ(Read32(dib, 48), 0x000000FFu);
    EXPECT_EQ(Read32(dib, 52), 0xFF000000u) << "the fourth byte is alpha";
    TestImage picture(w, h);
    EXPECT_EQ(dib.size(), 124u + size_t(w) * h * 4);
    if (dib.size() < 124u + size_t(w) * h * 4) return picture;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(picture.at(x, y), &dib[124 + (size_t(h - 1 - y) * w + x) * 4], 4);
    return picture;
}

TestImage Decoded(const std::vector<uint8_t>& file) {
    ImageBlock block;
    PictureFormat format = PictureFormat::kUnknown;
    std::string error;
    EXPECT_TRUE(DecodePicture(file.data(), file.size(), &block, &format, &error)) << error;
    TestImage picture(0, 0);
    picture.bytes = block.bytes;
    return picture;
}

class HostAppClipboard : public HostAppEditor {
protected:
    PrivateDesktop own{true};
    const UINT png = RegisterClipboardFormatA("PNG");
    void SetUp() override {
        HostAppEditor::SetUp();
        ASSERT_TRUE(own.ok);
    }
    void TearDown() override {
        HostAppEditor::TearDown();   // the window goes before its desktop
        main = nullptr;
    }
};

}  // namespace

// Copy puts the selection on the clipboard three ways, each holding exactly
// its pixels: a bitmap whose masks call the fourth byte alpha, a plain one,
// and PNG with the alpha.
TEST_F(HostAppClipboard, CopyPutsTheSelectionAsBitmapsAndPngWithItsAlpha) {
    TestImage picture = AlphaPicture(60, 44);
    StartOnPng(picture, "alpha.png");
    DragOnPicture(main, {{5, 6}, {24, 19}});
    Command(main, kCommandCopy);
    EXPECT_EQ(Message(), "Copied 20 x 14");
    TestImage part = Cropped(picture, 5, 6, 24, 19);
    EXPECT_TRUE(Same(FromDibV5(ClipboardBytes(CF_DIBV5)).bytes, part.bytes));
    EXPECT_TRUE(Same(Decoded(ClipboardBytes(png)).bytes, part.bytes));
    const std::vector<uint8_t> plain = ClipboardBytes(CF_DIB);
    ASSERT_GE(plain.size(), 40u);
    EXPECT_EQ(Read32(plain, 0), 40u);
    EXPECT_EQ(Read32(plain, 4), 20u);
    EXPECT_EQ(Title(main), "alpha.png - hostapp") << "Copy changes nothing";
}

// Another program's 24-bit bitmap pasted: it floats as the selection at the
// view's top-left, a drag inside moves it, Enter places it as one undo step;
// Escape instead drops it and leaves the picture as it was.
TEST_F(HostAppClipboard, APastedBitmapFloatsMovesAndIsPlacedAsOneUndoStep) {
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    TestImage small = RandomPicture(20, 14, 77);
    for (size_t i = kImageHeaderBytes + 3; i < small.bytes.size(); i += 4) small.bytes[i] = 255;
    PutOnClipboard({{CF_DIB, Dib24TopDown(small)}});
    Start(&picture);
    const POINT corner = ShownCorner(main);   // before the paste's handles stand out of it
    Command(main, kCommandPaste);
    EXPECT_EQ(Selected(), "Selection 0,0 - 19,13 (20 x 14)");
    EXPECT_EQ(Title(main), "in.bmp - hostapp") << "nothing is placed yet";
    Screen screen = ShownInView(main);
    EXPECT_EQ(std::memcmp(screen.at(corner.x + 10, corner.y + 7), small.at(10, 7), 3), 0) << "the paste shows (its middle, away from the handles)";
    DragOnView(main, Shifted({{4, 3}, {8, 6}, {11, 8}}, corner));   // from inside it: a move by 7, 5
    EXPECT_EQ(Selected(), "Selection 7,5 - 26,18 (20 x 14)");
    PressKey(main, VK_RETURN);
    EXPECT_EQ(Message(), "Paste placed");
    EXPECT_EQ(Title(main), "*in.bmp - hostapp");
    TestImage placed = picture;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 20; ++x) std::memcpy(placed.at(7 + x, 5 + y), small.at(x, y), 4);
    EXPECT_TRUE(Same(Saved().bytes, placed.bytes));
    Command(main, kCommandUndo);
    EXPECT_TRUE(Same(Saved().bytes, picture.bytes)) << "one step takes the whole paste back";
    PressKey(main, 'Z', true);
    EXPECT_EQ(Message(), "Nothing to undo") << "the paste was one step";
    Command(main, kCommandRedo);
    EXPECT_TRUE(Same(Saved().bytes, placed.bytes));

    Command(main, kCommandUndo);
    Command(main, kCommandPaste);
    PressKey(main, VK_ESCAPE);
    EXPECT_EQ(Message(), "Paste dropped");
    EXPECT_TRUE(Same(Saved().bytes, picture.bytes));
    // A paste still floating is placed before another command, and Undo
    // takes a floating one back.
    Command(main, kCommandPaste);
    Command(main, kCommandUndo);
    EXPECT_EQ(Message(), "Paste taken back");
    EXPECT_TRUE(Same(Saved().bytes, picture.bytes));
    Command(main, kCommandPaste);
    Command(main, kCommandFlipHorizontal);
    TestImage pastedAtCorner = picture;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 20; ++x) std::memcpy(pastedAtCorner.at(x, y), small.at(x, y), 4);
    Command(main, kCommandUndo);
    EXPECT_TRUE(Same(Saved().bytes, pastedAtCorner.bytes)) << "placed, then flipped: two steps";
}

// Paste as New Picture takes the clipboard's PNG before its bitmap (the PNG
// keeps alpha), as an untitled picture that asks to be saved; with no
// picture on the clipboard, Paste says so and nothing changes.
TEST_F(HostAppClipboard, PasteAsNewTakesThePngWithItsAlphaAndAnEmptyClipboardIsSaid) {
    TestImage alpha = AlphaPicture(30, 20);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(EncodePicture(alpha.image(), PictureFormat::kPng, PictureWriteOptions(), &file, &error)) << error;
    TestImage other = RandomPicture(5, 5, 78);
    PutOnClipboard({{png, file}, {CF_DIB, Dib24TopDown(other)}});
    Start(&picture);
    Command(main, kCommandPasteAsNew);
    EXPECT_EQ(Size(), "30 x 20 pixels");
    EXPECT_EQ(Title(main), "*untitled - hostapp");
    const std::string saved = folder.File("pasted.png");
    ASSERT_EQ(SendFileCommand(main, kCopyDataSaveAs, saved), 1);
    EXPECT_TRUE(Same(ReadBack(saved).bytes, alpha.bytes));

    PutOnClipboard({});
    BoxAnswer said(IDOK);
    AnswerNextBox(&said);
    Command(main, kCommandPaste);
    StopAnswering();
    EXPECT_EQ(said.text, "Cannot paste: the clipboard holds no picture.");
    EXPECT_TRUE(Same(ReadBack(saved).bytes, alpha.bytes));
    EXPECT_EQ(Selected(), kNoSelection);
}

// Cut puts the selection on the clipboard and leaves its place white in a
// picture without alpha, transparent in one with it; one undo step.
TEST_F(HostAppClipboard, CutLeavesWhiteOrTransparentAndUndoes) {
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    Start(&picture);
    DragOnPicture(main, {{3, 4}, {12, 9}});
    Command(main, kCommandCut);
    EXPECT_EQ(Message(), "Cut 10 x 6");
    TestImage part = Cropped(picture, 3, 4, 12, 9);
    EXPECT_TRUE(Same(Decoded(ClipboardBytes(png)).bytes, part.bytes));
    TestImage cut = picture;
    for (int y = 4; y <= 9; ++y)
        for (int x = 3; x <= 12; ++x) std::memset(cut.at(x, y), 255, 4);
    EXPECT_TRUE(Same(Saved().bytes, cut.bytes));
    Command(main, kCommandUndo);
    EXPECT_TRUE(Same(Saved().bytes, picture.bytes));

    TestImage alpha = AlphaPicture(30, 20);
    DestroyWindow(main);
    main = nullptr;
    StartOnPng(alpha, "alpha.png");
    DragOnPicture(main, {{2, 2}, {5, 5}});
    Command(main, kCommandCut);
    const std::string saved = folder.File("cut.png");
    ASSERT_EQ(SendFileCommand(main, kCopyDataSaveAs, saved), 1);
    TestImage read = ReadBack(saved);
    for (int y = 2; y <= 5; ++y)
        for (int x = 2; x <= 5; ++x) EXPECT_EQ(read.at(x, y)[3], 0) << x << "," << y;
}

// A pasted picture larger than the open one is cut to its size (its
// top-left part), and placed where it floats.
TEST_F(HostAppClipboard, APastedPictureLargerThanThisOneIsCutToItsSize) {
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    TestImage large = RandomPicture(50, 35, 79);
    for (size_t i = kImageHeaderBytes + 3; i < large.bytes.size(); i += 4) large.bytes[i] = 255;
    PutOnClipboard({{CF_DIB, Dib24TopDown(large)}});
    Start(&picture);
    Command(main, kCommandPaste);
    EXPECT_EQ(Selected(), "Selection 0,0 - 39,29 (40 x 30)");
    EXPECT_NE(Message().find("cut to the picture's size"), std::string::npos) << Message();
    PressKey(main, VK_RETURN);
    EXPECT_TRUE(Same(Saved().bytes, Cropped(large, 0, 0, 39, 29).bytes));
}

// What another program put on the clipboard may not read: a broken PNG gives
// way to the bitmap beside it, and a bitmap whose palette count claims more
// than its data holds (a count that wraps when multiplied out in 32 bits)
// is refused with the reason, leaving the open picture as it was.
TEST_F(HostAppClipboard, ABrokenFormatGivesWayToTheNextAndABitmapClaimingTooMuchIsRefused) {
    TestImage other = RandomPicture(5, 4, 80);
    for (size_t i = kImageHeaderBytes + 3; i < other.bytes.size(); i += 4) other.bytes[i] = 255;
    std::vector<uint8_t> brokenPng(64, 0x55);
    std::memcpy(brokenPng.data(), "\x89PNG\r\n\x1A\n", 8);
    std::vector<uint8_t> wrapping(40 + 2 * 2 * 4, 0x33);   // 2 x 2 at 32 bits, "after" a palette of 2^30 colours
    std::memset(wrapping.data(), 0, 40);
    Put32(wrapping, 0, 40), Put32(wrapping, 4, 2), Put32(wrapping, 8, 2);
    wrapping[12] = 1, wrapping[14] = 32;
    Put32(wrapping, 32, 0x40000000);
    const struct {
        const char* what;
        std::vector<std::pair<UINT, std::vector<uint8_t>>> formats;
        const char* size;    // the picture's size after Paste as New Picture
        const char* refusal; // or the box that refuses it
    } cases[] = {
        {"a palette count that wraps", {{CF_DIB, wrapping}}, "40 x 30 pixels",
         "Cannot paste: not a bitmap: shorter than its header says."},
        {"a broken PNG beside a bitmap", {{png, brokenPng}, {CF_DIB, Dib24TopDown(other)}}, "5 x 4 pixels", nullptr},
    };
    Start(&picture);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutOnClipboard(c.formats);
        BoxAnswer said(IDOK);
        AnswerNextBox(&said);
        Command(main, kCommandPasteAsNew);
        StopAnswering();
        EXPECT_EQ(Size(), c.size);
        EXPECT_EQ(said.text, c.refusal ? c.refusal : "");
        if (!c.refusal) {
            const std::string saved = folder.File("pasted.bmp");
            ASSERT_EQ(SendFileCommand(main, kCopyDataSaveAs, saved), 1);
            EXPECT_TRUE(Same(ReadBack(saved).bytes, other.bytes));
        }
    }
}

// A picture without alpha (a 32-bit BMP, its fourth bytes as they were
// stored) is copied opaque in the bitmap whose masks name an alpha, as it
// is shown and as its PNG is; the plain bitmap keeps the fourth bytes.
TEST_F(HostAppClipboard, APictureWithoutAlphaIsCopiedOpaque) {
    Start(&picture);   // random fourth bytes, none of them alpha
    DragOnPicture(main, {{2, 3}, {17, 12}});
    Command(main, kCommandCopy);
    TestImage part = Cropped(picture, 2, 3, 17, 12);
    TestImage opaque = part;
    for (size_t i = kImageHeaderBytes + 3; i < opaque.bytes.size(); i += 4) opaque.bytes[i] = 255;
    EXPECT_TRUE(Same(FromDibV5(ClipboardBytes(CF_DIBV5)).bytes, opaque.bytes));
    EXPECT_TRUE(Same(Decoded(ClipboardBytes(png)).bytes, opaque.bytes));
    const std::vector<uint8_t> plain = ClipboardBytes(CF_DIB);
    ASSERT_EQ(plain.size(), 40u + 16 * 10 * 4);
    EXPECT_EQ(std::memcmp(&plain[40 + 3], part.at(0, 9) + 3, 1), 0) << "the bottom row first, its fourth byte as stored";
}
