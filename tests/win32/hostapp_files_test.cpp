// Questions and files as in other editors: saving changes before closing,
// drops, the Recent list, Save and Save As in each format.
#include "tests/win32/hostapp_driver.h"

#include "host/hostapp/core/recent_files.h"
#include "host/hostprefs/ini_text.h"
#include "tests/win32/hostapp_process.h"

// Each way a changed picture can be closed asks first; each answer leaves
// the file on disk and the window as it says.
TEST_F(HostAppEditor, ClosingAChangedPictureAsksToSaveAndEachAnswerDoesWhatItSays) {
    enum How { kExit, kCloseBox, kOpen, kRecent, kDrop };
    const char* names[] = {"Exit", "close box", "Open", "Recent", "dropped file"};
    for (How how : {kExit, kCloseBox, kOpen, kRecent, kDrop})
        for (int button : {IDYES, IDNO, IDCANCEL}) {
            SCOPED_TRACE(std::string(names[how]) + (button == IDYES ? ", Save" : button == IDNO ? ", Don't Save" : ", Cancel"));
            WriteFileBytes(folder.File("hostapp.ini"), "[Recent]\r\nFile1=" + otherFile + "\r\n");
            StartChanged();
            BoxAnswer answer(button);
            std::string saveText, dontSaveText;
            answer.whileUp = [&] {
                HWND box = FindThreadDialog();
                char text[64] = "";
                GetDlgItemTextA(box, IDYES, text, sizeof text);
                saveText = text;
                GetDlgItemTextA(box, IDNO, text, sizeof text);
                dontSaveText = text;
            };
            AnswerNextBox(&answer);
            switch (how) {
            case kExit: Command(main, kCommandExit); break;
            case kCloseBox: SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0); break;
            case kOpen: SendFileCommand(main, kCopyDataOpen, otherFile); break;
            case kRecent: Command(main, kCommandRecentFirst + 1); break;   // in.bmp is now first
            case kDrop: SendMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(otherFile)), 0); break;
            }
            StopAnswering();
            ASSERT_TRUE(answer.seen);
            EXPECT_EQ(answer.text, "Save changes to in.bmp?");
            EXPECT_EQ(saveText, "&Save");
            EXPECT_EQ(dontSaveText, "Do&n't Save");
            EXPECT_TRUE(Same(OnDisk(input).bytes, (button == IDYES ? softened : picture).bytes));
            const bool closes = how == kExit || how == kCloseBox;
            if (button == IDCANCEL) {
                ASSERT_TRUE(IsWindow(main));
                EXPECT_EQ(Title(main), "*in.bmp - hostapp");
                EXPECT_EQ(Size(), "40 x 30 pixels");
            } else if (closes) {
                EXPECT_FALSE(IsWindow(main));
            } else {
                EXPECT_EQ(Title(main), "other.bmp - hostapp");
                EXPECT_EQ(Size(), "12 x 8 pixels");
            }
            if (IsWindow(main)) DestroyWindow(main);
            main = nullptr;
        }
}

// Save that fails (a read-only file) or whose file dialog is cancelled
// keeps the picture open with its changes.
TEST_F(HostAppEditor, ASaveThatFailsKeepsThePictureAndItsChanges) {
    StartChanged();
    SetFileAttributesA(input.c_str(), FILE_ATTRIBUTE_READONLY);
    BoxAnswer save(IDYES), failed(IDOK);
    save.whileUp = [&] { AnswerNextBox(&failed); };
    AnswerNextBox(&save);
    Command(main, kCommandExit);
    StopAnswering();
    SetFileAttributesA(input.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(failed.seen);
    EXPECT_NE(failed.text.find("Cannot write " + input), std::string::npos) << failed.text;
    ASSERT_TRUE(IsWindow(main));
    EXPECT_EQ(Title(main), "*in.bmp - hostapp");
    EXPECT_TRUE(Same(OnDisk(input).bytes, picture.bytes));
    EXPECT_TRUE(Same(Saved().bytes, softened.bytes));
}

TEST_F(HostAppEditor, NothingIsAskedWithoutChangesAndTheStarFollowsUndoRedoAndSave) {
    StartChanged();
    Command(main, kCommandUndo);
    EXPECT_EQ(Title(main), "in.bmp - hostapp") << "undone back to the file";
    Command(main, kCommandRedo);
    EXPECT_EQ(Message(), "Redone: Soften");
    EXPECT_EQ(Title(main), "*in.bmp - hostapp");
    Command(main, kCommandSave);
    EXPECT_EQ(Title(main), "in.bmp - hostapp");
    EXPECT_TRUE(Same(OnDisk(input).bytes, softened.bytes)) << "Save writes back to the picture's own file";
    Command(main, kCommandUndo);
    EXPECT_EQ(Title(main), "*in.bmp - hostapp");
    Command(main, kCommandRedo);
    EXPECT_EQ(Title(main), "in.bmp - hostapp") << "redone back to the saved picture";
    Command(main, kCommandRedo);
    EXPECT_EQ(Message(), "Nothing to redo");
    BoxAnswer none;
    AnswerNextBox(&none);
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, otherFile), 1);
    Command(main, kCommandExit);
    StopAnswering();
    EXPECT_FALSE(none.seen) << none.text;
    EXPECT_FALSE(IsWindow(main));
    main = nullptr;
}

TEST_F(HostAppEditor, ADroppedFileOpensAndBadOnesAreRefusedWithAMessage) {
    WriteBmp(otherFile, other);
    Start(&picture);
    SendMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(otherFile)), 0);
    EXPECT_EQ(Size(), "12 x 8 pixels");
    EXPECT_EQ(Title(main), "other.bmp - hostapp");
    WriteFileBytes(folder.File("bad.bmp"), "not a picture");
    BoxAnswer answer;
    AnswerNextBox(&answer);
    SendMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(folder.File("bad.bmp"))), 0);
    StopAnswering();
    EXPECT_NE(answer.text.find("Cannot open " + folder.File("bad.bmp")), std::string::npos) << answer.text;
    EXPECT_EQ(Size(), "12 x 8 pixels");
}

TEST_F(HostAppEditor, RecentListsTheLastEightAcrossRunsAndDropsAGoneFile) {
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i) {
        files.push_back(folder.File("picture" + std::to_string(i) + ".bmp"));
        TestImage small = RandomPicture(5 + i, 4, 30 + i);
        WriteBmp(files.back(), small);
    }
    Start(nullptr);
    for (const std::string& file : files) ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, file), 1);
    DestroyWindow(main);
    main = nullptr;

    Start(nullptr);   // a new run reads the list back
    HMENU recent = GetSubMenu(BarMenu(main, "&File"), 1);
    SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(recent), 1);
    ASSERT_EQ(GetMenuItemCount(recent), 8);
    char text[MAX_PATH + 8] = "";
    GetMenuStringA(recent, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(std::string(text), "&1 " + files[9]);
    GetMenuStringA(recent, 7, text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(std::string(text), "&8 " + files[2]);
    Command(main, kCommandRecentFirst + 2);
    EXPECT_EQ(Size(), "12 x 4 pixels") << "picture7.bmp";

    DeleteFileA(files[5].c_str());
    BoxAnswer answer;
    AnswerNextBox(&answer);
    Command(main, kCommandRecentFirst + 4);   // 7, 9, 8, 6, 5
    StopAnswering();
    EXPECT_EQ(answer.text, "Cannot open " + files[5] + ":\nThe file is no longer there, so it was taken off the Recent list.");
    SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(recent), 1);
    EXPECT_EQ(GetMenuItemCount(recent), 7);
    EXPECT_EQ(ReadFileText(folder.File("hostapp.ini")).find(files[5]), std::string::npos);
    EXPECT_EQ(Size(), "12 x 4 pixels");
}

TEST(HostAppProgram, RecentPicturesSurviveARestart) {
    ScratchFolder folder;
    ScopedEnvironment settings("HOSTAPP_SETTINGS", folder.File("hostapp.ini"));
    TestImage a = RandomPicture(20, 10, 41), b = RandomPicture(10, 20, 42);
    WriteBmp(folder.File("a.bmp"), a);
    WriteBmp(folder.File("b.bmp"), b);
    {
        HostAppProcess app("--plugins " + Quoted(folder.path));
        ASSERT_NE(app.main, nullptr);
        ASSERT_EQ(SendFileCommand(app.main, kCopyDataOpen, folder.File("a.bmp")), 1);
        ASSERT_EQ(SendFileCommand(app.main, kCopyDataOpen, folder.File("b.bmp")), 1);
        EXPECT_EQ(app.Exit(), 0u);
    }
    HostAppProcess app("--plugins " + Quoted(folder.path));
    ASSERT_NE(app.main, nullptr);
    ASSERT_TRUE(app.Send(WM_COMMAND, kCommandRecentFirst + 1, 0));
    EXPECT_EQ(Title(app.main), "a.bmp - hostapp");
    ASSERT_TRUE(app.Send(WM_COMMAND, kCommandRecentFirst + 1, 0));
    EXPECT_EQ(Title(app.main), "b.bmp - hostapp") << "a.bmp went to the top";
    EXPECT_EQ(app.Exit(), 0u);
}

namespace {

// A GIF of a 4-colour palette, written as the simplest valid stream: a
// clear code before every two pixels, so the codes stay 3 bits wide.
std::string GifOf(int width, int height, const uint8_t palette[4][3], const std::vector<uint8_t>& indices) {
    std::string gif = "GIF89a";
    auto put16 = [&](int value) { gif += char(value & 255), gif += char(value >> 8); };
    put16(width), put16(height);
    gif += char(0x81), gif += char(0), gif += char(0);   // a global table of 4 colours
    for (int i = 0; i < 4; ++i) gif += std::string(reinterpret_cast<const char*>(palette[i]), 3);
    gif += ',';
    put16(0), put16(0), put16(width), put16(height);
    gif += char(0);
    gif += char(2);   // minimum code size: codes 4 (clear) and 5 (end)
    std::string data;
    uint32_t bits = 0;
    int count = 0;
    auto code = [&](uint32_t value) {
        bits |= value << count, count += 3;
        while (count >= 8) data += char(bits & 255), bits >>= 8, count -= 8;
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) code(4);
        code(indices[i]);
    }
    code(5);
    if (count > 0) data += char(bits & 255);
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t length = std::min<size_t>(255, data.size() - at);
        gif += char(length) + data.substr(at, length);
    }
    gif += char(0);
    gif += ';';
    return gif;
}

}  // namespace

// Save writes back to the picture's own file in its own format; a GIF,
// which is only read, goes to Save As instead, and cancelling it keeps
// everything.
TEST_F(HostAppEditor, SaveWritesEachFormatBackAndAGifGoesToSaveAs) {
    AddPlugin("soften.dll");
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    Start(&picture);
    for (const char* extension : {"bmp", "png", "jpg", "tif"}) {
        SCOPED_TRACE(extension);
        const std::string file = folder.File(std::string("picture.") + extension);
        ASSERT_EQ(SendFileCommand(main, kCopyDataSaveAs, file), 1);
        ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, file), 1);
        ImageBlock opened;
        PictureFormat format;
        std::string error;
        ASSERT_TRUE(ReadPictureFile(file.c_str(), &opened, &format, &error)) << error;
        RunFilter("Soften");
        EXPECT_EQ(Title(main), "*picture." + std::string(extension) + " - hostapp");
        PressKey(main, 'S', true);
        EXPECT_EQ(Title(main), "picture." + std::string(extension) + " - hostapp");
        ImageBlock written;
        PictureFormat writtenFormat;
        ASSERT_TRUE(ReadPictureFile(file.c_str(), &written, &writtenFormat, &error)) << error;
        EXPECT_EQ(writtenFormat, format);
        TestImage expected(0, 0);
        expected.bytes = opened.bytes;
        SoftenReference(expected, 0, 0, 39, 29);
        if (format == PictureFormat::kJpeg) {   // lossy: what the same encoder makes of the softened picture
            const std::string reference = folder.File("reference.jpg");
            ASSERT_TRUE(WritePictureFile(reference.c_str(), expected.image(), PictureWriteOptions(), &error)) << error;
            ImageBlock encoded;
            ASSERT_TRUE(ReadPictureFile(reference.c_str(), &encoded, nullptr, &error)) << error;
            expected.bytes = encoded.bytes;
        }
        EXPECT_TRUE(Same(written.bytes, expected.bytes));
    }

    const uint8_t palette[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    std::vector<uint8_t> indices;
    for (int i = 0; i < 6 * 5; ++i) indices.push_back(static_cast<uint8_t>((i * 7 + i / 6) % 4));
    const std::string gif = folder.File("drawing.gif");
    WriteFileBytes(gif, GifOf(6, 5, palette, indices));
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, gif), 1);
    EXPECT_EQ(Size(), "6 x 5 pixels");
    RunFilter("Soften");
    BoxAnswer cancel(IDCANCEL);
    std::string caption;
    cancel.whileUp = [&] {
        char text[64] = "";
        GetWindowTextA(FindThreadDialog(), text, sizeof text);
        caption = text;
    };
    AnswerNextBox(&cancel);
    Command(main, kCommandSave);
    StopAnswering();
    ASSERT_TRUE(cancel.seen);
    EXPECT_EQ(caption, "Save As");
    EXPECT_EQ(ReadFileText(gif), GifOf(6, 5, palette, indices));
    EXPECT_FALSE(FileExists(folder.File("drawing.png")));
    EXPECT_EQ(Title(main), "*drawing.gif - hostapp");
}

// The Save As dialog as a user fills it in: a name without an extension
// gets the chosen type's, a name with a written type's extension is of that
// type whatever type is chosen.
TEST_F(HostAppEditor, SaveAsGivesTheFileTheChosenTypeOrTheTypeItsNameSays) {
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    Start(&picture);
    size_t count = 0;
    const PictureType* types = WritablePictureTypes(&count);
    auto typeIndex = [&](PictureFormat format) {
        for (size_t i = 0; i < count; ++i)
            if (types[i].format == format) return static_cast<int>(i);
        return -1;
    };
    struct Case { const char* typed; PictureFormat chosen; const char* file; PictureFormat written; };
    const Case cases[] = {
        {"typed", PictureFormat::kJpeg, "typed.jpg", PictureFormat::kJpeg},
        {"dotted.v2", PictureFormat::kTiff, "dotted.v2.tif", PictureFormat::kTiff},
        {"named.png", PictureFormat::kBmp, "named.png", PictureFormat::kPng},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        BoxAnswer save(IDOK), jpegOptions(IDOK);
        bool filled = false;
        save.whileUp = [&] {
            filled = FillFileDialog(folder.File(c.typed), typeIndex(c.chosen));
            if (c.written == PictureFormat::kJpeg) AnswerNextBox(&jpegOptions);
        };
        AnswerNextBox(&save);
        Command(main, kCommandSaveAs);
        StopAnswering();
        ASSERT_TRUE(save.seen);
        EXPECT_EQ(jpegOptions.seen, c.written == PictureFormat::kJpeg) << "the JPEG options come for JPEG alone";
        ASSERT_TRUE(filled) << "the dialog's name box or type list was not found";
        ImageBlock written;
        PictureFormat format = PictureFormat::kUnknown;
        std::string error;
        ASSERT_TRUE(ReadPictureFile(folder.File(c.file).c_str(), &written, &format, &error))
            << error << "; the title is " << Title(main);
        EXPECT_EQ(format, c.written);
        EXPECT_EQ(Title(main), std::string(c.file) + " - hostapp");
    }

    // Open lists every readable picture first.
    BoxAnswer cancel(IDCANCEL);
    std::string firstType;
    cancel.whileUp = [&] {
        char text[512] = "";
        SendMessageA(GetDlgItem(FindThreadDialog(), 1136), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
        firstType = text;
    };
    AnswerNextBox(&cancel);
    Command(main, kCommandOpen);
    StopAnswering();
    EXPECT_EQ(firstType, std::string("Pictures (") + ReadablePicturePatterns() + ")");
}
