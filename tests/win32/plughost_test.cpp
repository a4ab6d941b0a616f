// plughost as a user runs it: good runs change exactly what they should, bad
// input gets one line on stderr, a non-zero exit and no output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "filters/contrast/contrast_ids.h"
#include "host/common/files.h"
#include "host/common/picture.h"
#include "tests/common/contrast_reference.h"
#include "tests/common/soften_reference.h"
#include "tests/win32/plugin_runs.h"

namespace {

// Runs plughost as a separate process and judges it by its exit code, its printed text and the
// files it leaves. Two fixtures build the command lines: one for a single picture with a named
// output, one for several pictures sent to an output folder. A typical test writes an input
// picture, runs the tool, then changes its own copy in memory with a reference routine and
// compares the bytes. The input has to be written before the reference routine is called, since
// that routine works in place. Refusal tests check in addition that no output or settings file has
// appeared.
class Plughost : public ::testing::Test {
protected:
    ScratchFolder folder;
    // Members are initialised in the order they are declared, so folder has to stay above the two
    // paths built from it.
    std::string input = folder.File("in.bmp");
    std::string output = folder.File("out.bmp");
    std::string soften = Quoted(InBinaryFolder("soften.dll"));

    // Gives what follows the "run" verb: plug-in, input, output, then rest. Nothing is put between
    // the output and rest, so rest has to be empty or start with a space.
    std::string Run(const std::string& rest) { return soften + " " + Quoted(input) + " " + Quoted(output) + rest; }
};

}  // namespace

TEST_F(Plughost, InfoPrintsTheLabelAndTheExports) {
    ProcessResult result = RunPlughost("info " + soften);
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    EXPECT_NE(result.output.find("label: Soften"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("SoftenBitmap"), std::string::npos) << result.output;
}

TEST_F(Plughost, SoftensExactlyTheInsideOfTheSelectionAndKeepsTheFourthByte) {
    // All four edges are inclusive, so the whole of a 23 x 17 picture is 0,0,22,16. An empty rect
    // leaves the option out and expects that whole picture.
    struct Case { const char* rect; int left, top, right, bottom; };
    const Case cases[] = {{"", 0, 0, 22, 16}, {" --rect 3,2,15,9", 3, 2, 15, 9}};
    for (const Case& c : cases) {
        // Made afresh for each case, because SoftenReference below turns it into the expected
        // result. Reusing it would feed the second case a picture that is already softened.
        TestImage picture(23, 17);
        picture.FillRandom(42);
        WriteBmp(input, picture);
        ProcessResult result = RunPlughost("run " + Run(c.rect));
        ASSERT_EQ(result.exitCode, 0u) << result.output;
        ImageBlock written;
        ASSERT_TRUE(ReadBmp(output, &written));
        SoftenReference(picture, c.left, c.top, c.right, c.bottom);
        // Comparing the whole block covers the pixels outside the selection and the fourth bytes
        // as well as the softened ones: any stray write makes the two differ.
        EXPECT_EQ(written.bytes, picture.bytes) << c.rect;
    }
}

TEST_F(Plughost, DialogModesAreAcceptedForAPlugInWithoutADialog) {
    TestImage picture(5, 5);
    picture.FillRandom(3);
    WriteBmp(input, picture);
    // Softened only after the input file is written. One expected picture serves all four modes,
    // so even "cancel" has to give the fully softened result here, as there is no dialog to
    // cancel.
    SoftenReference(picture, 0, 0, 4, 4);
    for (const char* mode : {"none", "ok", "cancel", "show"}) {
        // The click is passed in every mode, including "none", and has to be accepted although
        // there is no control to receive it.
        ProcessResult result = RunPlughost("run " + Run(std::string(" --dialog ") + mode + " --click 5"));
        ASSERT_EQ(result.exitCode, 0u) << mode << ": " << result.output;
        ImageBlock written;
        ASSERT_TRUE(ReadBmp(output, &written));
        EXPECT_EQ(written.bytes, picture.bytes) << mode;
    }
}

TEST_F(Plughost, BadInputGetsAClearErrorAndWritesNothing) {
    TestImage picture(8, 6);
    picture.FillRandom(9);
    WriteBmp(input, picture);
    const std::string good = ReadFileText(input);
    // Only the tail is lost. The header is whole and still promises all 8 x 6 pixels, so the
    // reader has to notice that the data ends early.
    std::string truncated = good.substr(0, good.size() - 10);
    std::string absurd = good;
    // A BMP keeps its width at offset 18 as four bytes, lowest first, so these make 0x00FFFFFF =
    // 16,777,215. The zero in the top byte keeps the number positive; the height and the pixel
    // data stay as they were.
    absurd[18] = '\xff', absurd[19] = '\xff', absurd[20] = '\xff', absurd[21] = '\x00';   // width 16 million
    WriteFileBytes(folder.File("text.dll"), "not a library");
    WriteFileBytes(folder.File("notbmp.bmp"), "hello");
    WriteFileBytes(folder.File("truncated.bmp"), truncated);
    WriteFileBytes(folder.File("absurd.bmp"), absurd);
    // Named outside the table because its absence is checked once, after all the cases have run.
    const std::string store = folder.File("store.ini");

    struct Case { std::string arguments; DWORD exitCode; const char* words; };
    const std::string out = " " + Quoted(output);
    // The exit code tells the kind of failure: 1 for a command line that is wrong in itself, 2 for
    // a picture that cannot be used or a rectangle that does not fit it, 3 for the plug-in. The
    // picture is 8 x 6, so its last column is 7 and a right edge of 8 is one too far; 4,0,3,3
    // fails because its left edge lies beyond its right one. text.dll cannot be loaded at all,
    // while hostcore.dll is a library but no plug-in.
    const Case cases[] = {
        {"run " + soften + " " + Quoted(folder.File("missing.bmp")) + out, 2, "no such file"},
        {"run " + soften + " " + Quoted(folder.File("notbmp.bmp")) + out, 2, "not a picture file"},
        {"run " + soften + " " + Quoted(folder.File("truncated.bmp")) + out, 2, "truncated"},
        {"run " + soften + " " + Quoted(folder.File("absurd.bmp")) + out, 2, "too large"},
        {"run " + Run(" --rect 0,0,8,5"), 2, "not inside"},
        {"run " + Run(" --rect -1,0,3,3"), 2, "not inside"},
        {"run " + Run(" --rect 4,0,3,3"), 2, "not inside"},
        {"run " + Run(" --rect 1,2,3"), 1, "--rect"},
        {"run " + Quoted(folder.File("text.dll")) + " " + Quoted(input) + out, 3, "cannot load"},
        {"run " + Quoted(InBinaryFolder("hostcore.dll")) + " " + Quoted(input) + out, 3, "not a plug-in"},
        {"run " + Quoted(folder.File("none.dll")) + " " + Quoted(input) + out, 3, "no such plug-in"},
        {"run " + soften + " " + Quoted(input) + " " + Quoted(input), 1, "must not be the input"},
        {"run " + Run(" --dialog maybe"), 1, "--dialog"},
        {"run " + Run(" --frobnicate 1"), 1, "unknown option"},
        {"run " + Run(" --set CONTRAST=3"), 1, "--set wants SECTION.KEY=NUMBER: CONTRAST=3"},
        {"run " + Run(" --store " + Quoted(store) + " --set A.B=1 --set A.C=high"), 1, "--set wants SECTION.KEY=NUMBER"},
        {"info", 1, "usage"},
    };
    for (const Case& c : cases) {
        ProcessResult result = RunPlughost(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find(c.words), std::string::npos) << c.arguments << "\n" << result.output;
        EXPECT_EQ(result.output.find("Unhandled"), std::string::npos) << result.output;
        // No case may create the output, so nothing is deleted between cases, and a file left by
        // one would fail the later ones too.
        EXPECT_FALSE(FileExists(output)) << c.arguments;
        // This matters most for the case that names the input as its own output.
        EXPECT_EQ(ReadFileText(input), good) << "the input is never changed";
    }
    // In the case with --store, A.B=1 is well formed and comes before the bad A.C=high. Storing
    // each value as it is parsed would already have created the file by the time the second is
    // refused.
    EXPECT_FALSE(FileExists(store)) << "a malformed --set is refused before any is written";
}

TEST_F(Plughost, ReadsTwentyFourBitAndTopDownPictures) {
    // 3 x 2, 24-bit, top-down: rows padded to 12 bytes.
    const unsigned char header[54] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0,
                                      0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0};
    // The initialiser fills 30 bytes, up to the bit count of 24, and the rest are zero, which
    // includes the compression field. The size 78 is 54 header bytes plus 24 of rows, and FE FF FF
    // FF is a height of -2, the sign that marks a top-down file. The length is given because a
    // string made from the pointer alone would stop at the first zero byte.
    std::string file(reinterpret_cast<const char*>(header), 54);
    const char rows[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    // The explicit length is needed here too: the padding bytes are zeros.
    file.append(rows, 24);
    WriteFileBytes(input, file);
    ProcessResult result = RunPlughost("run " + Run(" --dialog none"));
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    ImageBlock written;
    ASSERT_TRUE(ReadBmp(output, &written));
    ASSERT_EQ(written.image()->width, 3);
    ASSERT_EQ(written.image()->height, 2);
    const uint8_t* top = ImageRow(written.image(), 1);   // the first row of a top-down file is the top
    // Row 0 of the block is the bottom one, so the top of a picture two rows high is row 1. Each
    // 24-bit pixel gains a fourth byte of 255 and the padding is dropped. The colours expected are
    // those of the file, so softening has to leave so small a picture unchanged.
    EXPECT_EQ(std::vector<int>(top, top + 12), (std::vector<int>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}));
    const uint8_t* bottom = ImageRow(written.image(), 0);
    // 11 is the first byte of the second row in the file, which shows that the rows were not
    // swapped.
    EXPECT_EQ(bottom[0], 11);
}

TEST_F(Plughost, CropImageCutsThePictureToTheRectangle) {
    TestImage picture(12, 9);
    picture.FillRandom(21);
    WriteBmp(input, picture);
    const std::string store = folder.File("store.ini");
    // Contrast's "Crop Image...", clicked before OK, ends the dialog with -1.
    ProcessResult result = RunPlughost("run " + Quoted(InBinaryFolder("contrast.dll")) + " " + Quoted(input) + " " +
                                       Quoted(output) + " --rect 2,3,6,7 --dialog ok --click " +
                                       std::to_string(IDC_CONTRAST_CROP) + " --store " + Quoted(store));
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    ImageBlock written;
    ASSERT_TRUE(ReadBmp(output, &written));
    // Both edges count: columns 2 to 6 and rows 3 to 7 are five each.
    ASSERT_EQ(written.image()->width, 5);
    ASSERT_EQ(written.image()->height, 5);
    // The written block is counted from the bottom and the test picture from the top. For y = 0,
    // row 4 of the result is compared with row 3 of the source, the top row of the rectangle. All
    // four bytes have to equal the original ones, so the crop brings no change of contrast with
    // it.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(std::memcmp(ImagePixel(written.image(), x, 4 - y), picture.at(2 + x, 3 + y), 4), 0)
                << x << "," << y;
    // The test puts no store file in place, so the value found here was saved by this run.
    EXPECT_NE(ReadFileText(store).find("STRETCH=100"), std::string::npos) << "saved as on OK";
}

// A dialog's -1 is "Crop Image..." only when the dialog came up: the test
// plug-in's No ends its box with -1, and TESTTURN_NO_DIALOG returns -1 with
// no window at all, as when the platform cannot make the dialog.
TEST_F(Plughost, CropsOnMinusOneOnlyWhenTheDialogCameUp) {
    TestImage picture(12, 9);
    picture.FillRandom(23);
    WriteBmp(input, picture);
    const std::string turn = Quoted(InBinaryFolder("testplugins\\testturn.dll"));
    // Both halves share this command and differ only in the dialog options and the environment, so
    // the different outcomes come from whether a dialog appeared.
    const std::string run = "run " + turn + " " + Quoted(input) + " " + Quoted(output) + " --rect 2,3,6,7";
    {
        ProcessResult result = RunPlughost(run + " --dialog ok --click " + std::to_string(IDNO));
        ASSERT_EQ(result.exitCode, 0u) << result.output;
        ImageBlock written;
        ASSERT_TRUE(ReadBmp(output, &written));
        // The picture is 12 x 9, so a size of 5 x 5 shows that the -1 was taken as a crop to
        // 2,3,6,7.
        EXPECT_EQ(written.image()->width, 5);
        EXPECT_EQ(written.image()->height, 5);
        // Has to go before the runs below, which check that no output file exists.
        DeleteFileA(output.c_str());
    }
    // Set only now, as the first run needs its dialog. It stays set until the end of the test, so
    // both modes below run under it.
    ScopedEnvironment noDialog("TESTTURN_NO_DIALOG", "1");
    for (const char* mode : {"ok", "show"}) {
        ProcessResult result = RunPlughost(run + " --dialog " + mode);
        // The code is 3, as for a plug-in that cannot be loaded: the same -1 that cropped above is
        // a failure here.
        EXPECT_EQ(result.exitCode, 3u) << mode << ": " << result.output;
        EXPECT_NE(result.output.find("dialog could not be shown (result -1)"), std::string::npos) << result.output;
        EXPECT_FALSE(FileExists(output)) << mode;
    }
}

// A PNG with alpha in, every writable format out: each output is of the
// format its extension names, the lossless ones with every byte of the
// softened picture, the fourth byte included; JPEG quality is taken from
// --quality, which wants 1 to 100.
TEST_F(Plughost, WritesTheFormatTheOutputsExtensionNames) {
    TestImage picture(21, 13);
    picture.FillRandom(77);
    const std::string png = folder.File("in.png");
    std::vector<uint8_t> file;
    std::string error;
    // Encoded before the reference softening below, so the file holds the untouched picture while
    // the object goes on to become the expected result.
    ASSERT_TRUE(EncodePicture(picture.image(), PictureFormat::kPng, PictureWriteOptions(), &file, &error)) << error;
    WriteFileBytes(png, std::string(file.begin(), file.end()));
    SoftenReference(picture, 0, 0, 20, 12);
    struct Case { const char* name; PictureFormat format; const char* options; };
    // out.BMP checks that the case of the extension does not matter, and .jpg and .jpeg have to
    // give the same format. JPEG is run once with a quality and once without, so a missing
    // --quality is covered too.
    const Case cases[] = {{"out.png", PictureFormat::kPng, ""}, {"out.BMP", PictureFormat::kBmp, ""},
                          {"out.tiff", PictureFormat::kTiff, ""}, {"out.jpg", PictureFormat::kJpeg, " --quality 40"},
                          {"out.jpeg", PictureFormat::kJpeg, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = folder.File(c.name);
        ProcessResult result =
            RunPlughost("run " + soften + " " + Quoted(png) + " " + Quoted(out) + " --dialog none" + c.options);
        ASSERT_EQ(result.exitCode, 0u) << result.output;
        const std::string written = ReadFileText(out);
        ImageBlock block;
        PictureFormat format = PictureFormat::kUnknown;
        // The decoder gets only the bytes, not the name, so the format it reports is what was
        // really written and not what the extension claims.
        ASSERT_TRUE(DecodePicture(reinterpret_cast<const uint8_t*>(written.data()), written.size(), &block, &format,
                                  &error))
            << error;
        EXPECT_EQ(format, c.format);
        // JPEG does not keep exact pixel values, so only its format is checked.
        if (c.format != PictureFormat::kJpeg) {
            EXPECT_EQ(block.bytes, picture.bytes);
        }
    }
    // 0 and 101 lie just outside the range at either end, and "high" is no number at all. None may
    // create q.jpg, so the three runs can share the name.
    for (const char* quality : {"0", "101", "high"}) {
        ProcessResult result = RunPlughost("run " + soften + " " + Quoted(png) + " " + Quoted(folder.File("q.jpg")) +
                                           " --dialog none --quality " + quality);
        EXPECT_EQ(result.exitCode, 1u) << result.output;
        EXPECT_NE(result.output.find("--quality wants 1 to 100"), std::string::npos) << result.output;
        EXPECT_FALSE(FileExists(folder.File("q.jpg")));
    }
}

namespace {

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const FolderEntry& entry : ListFolder(folder, "*")) names.push_back(entry.name);
    // Sorting makes the result independent of the order of the listing, so tests can compare it
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The search goes on one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa". An empty part would match at every position and give text.size() + 1.
size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A folder of pictures for the folder form: good ones, and the files the
// cases put among them.
class PlughostFolder : public ::testing::Test {
protected:
    // Inputs and outputs have folders of their own, because an output keeps the base name of its
    // input.
    ScratchFolder in;
    ScratchFolder out;
    std::string soften = Quoted(InBinaryFolder("soften.dll"));
    // good[i] is the unsoftened picture in good<i>.bmp. The helpers below build file names from
    // the index, so removing an element breaks the match for those after it.
    std::vector<TestImage> good;

    // Each picture has its own size and seed: good0 is 9 x 7, good1 10 x 9, good2 11 x 11. Results
    // written under each other's names would therefore be noticed. Call it once per test:
    // numbering starts at 0 each time, so a second call would overwrite the first files while good
    // kept growing.
    void WriteGood(int count) {
        for (int i = 0; i < count; ++i) {
            good.emplace_back(9 + i, 7 + 2 * i);
            good.back().FillRandom(100 + i);
            WriteBmp(in.File("good" + std::to_string(i) + ".bmp"), good.back());
        }
    }
    // Each path is preceded by a space, so the result can be put straight after the plug-in's path
    // or another argument.
    std::string GoodInputs() const {
        std::string inputs;
        for (size_t i = 0; i < good.size(); ++i) inputs += " " + Quoted(in.File("good" + std::to_string(i) + ".bmp"));
        return inputs;
    }
    // Every good picture's result is in the output folder, softened whole.
    void ExpectGoodResults() {
        // A failed ASSERT in here leaves only this helper; the test that called it goes on.
        for (size_t i = 0; i < good.size(); ++i) {
            ImageBlock written;
            ASSERT_TRUE(ReadBmp(out.File("good" + std::to_string(i) + ".bmp"), &written)) << i;
            // Softens a copy, so good keeps the originals and the check can be repeated after
            // another run.
            TestImage expected = good[i];
            SoftenReference(expected, 0, 0, expected.width() - 1, expected.height() - 1);
            EXPECT_EQ(written.bytes, expected.bytes) << i;
        }
    }
};

}  // namespace

// A picture that cannot be read, or whose output cannot be written, is
// reported on its own line naming it; every other picture is written; the
// exit status says the worst that happened and the last line sums up.
TEST_F(PlughostFolder, EachBadPictureIsReportedOnItsOwnLineAndTheRestAreWritten) {
    WriteGood(3);
    const std::string whole = ReadFileText(in.File("good0.bmp"));
    WriteFileBytes(in.File("damaged.bmp"), whole.substr(0, whole.size() - 20));
    WriteFileBytes(in.File("text.png"), "not a picture at all");
    TestImage blocked(6, 6);
    blocked.FillRandom(5);
    WriteBmp(in.File("blocked.bmp"), blocked);
    // A folder takes the name the output would need, so the input is read without trouble and the
    // failure comes on writing.
    ASSERT_TRUE(CreateDirectoryA(out.File("blocked.bmp").c_str(), nullptr));   // its output cannot be written

    struct Case {
        std::string extra;   // put among the good pictures
        DWORD exitCode;
        const char* summary;
        std::vector<std::string> lines;   // each on a line of its own
    };
    // An unreadable picture gives 2 and an unwritable output 4. The last case has one of each and
    // expects 4, the worse of the two. The line for the blocked output stops before the reason,
    // which is left open here.
    const Case cases[] = {
        {"", 0, "3 written, 0 failed", {}},
        {" " + Quoted(in.File("damaged.bmp")) + " " + Quoted(in.File("text.png")),
         2,
         "3 written, 2 failed",
         {"plughost: " + in.File("damaged.bmp") + ": truncated", "plughost: " + in.File("text.png") + ": not a picture file"}},
        {" " + Quoted(in.File("blocked.bmp")) + " " + Quoted(in.File("damaged.bmp")),
         4,
         "3 written, 2 failed",
         {"plughost: " + in.File("blocked.bmp") + ": cannot write " + out.File("blocked.bmp") + ": ",
          "plughost: " + in.File("damaged.bmp") + ": truncated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary + c.extra);
        // Clears the results of the case before, or ExpectGoodResults could pass on old files. The
        // folder blocked.bmp stays, since it is the obstacle.
        for (const std::string& name : FolderNames(out.path))
            if (name != "blocked.bmp") DeleteFileA(out.File(name).c_str());
        // The bad ones first and between: the pictures after them still go on.
        ProcessResult result = RunPlughost("run " + soften + c.extra + GoodInputs() + " --out-dir " +
                                           Quoted(out.path) + " --dialog none");
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        // With the line end included the summary has to finish there, so no count of skipped
        // pictures may follow it.
        EXPECT_NE(result.output.find(std::string(c.summary) + "\r\n"), std::string::npos) << result.output;
        for (const std::string& line : c.lines) {
            const size_t at = result.output.find(line);
            ASSERT_NE(at, std::string::npos) << line << "\n" << result.output;
            // The message has to open a line: it is either at the very start or right after a line
            // feed.
            EXPECT_TRUE(at == 0 || result.output[at - 1] == '\n') << line << "\n" << result.output;
            EXPECT_EQ(CountOf(result.output, line), 1u) << result.output;
        }
        EXPECT_EQ(result.output.find("Unhandled"), std::string::npos) << result.output;
        ExpectGoodResults();
        // blocked.bmp in this list is the folder made above, so it is there in every case, even
        // when no such input was given.
        EXPECT_EQ(FolderNames(out.path),
                  (std::vector<std::string>{"blocked.bmp", "good0.bmp", "good1.bmp", "good2.bmp"}))
            << "nothing else written, no temporary file left";
        EXPECT_EQ(ReadFileText(in.File("damaged.bmp")), whole.substr(0, whole.size() - 20)) << "inputs untouched";
    }
}

// The dialog runs once, before the first picture, and what it ends with
// applies to every picture: Contrast's OK saves its settings once and each
// picture gets the stored stretch and shift.
TEST_F(PlughostFolder, TheDialogRunsOnceAndItsSettingsApplyToEveryPicture) {
    WriteGood(3);
    const std::string store = in.File("store.ini");
    // The dialog is confirmed without any change, so the values it saves and applies have to be
    // these. The reference below uses the same 130 and -12.
    WriteFileBytes(store, "[CONTRAST]\r\nSTRETCH=130\r\nSHIFT=-12\r\n");
    // Has to exist before the run, so that it is there to take the trace lines the run gives off.
    TraceCapture trace;
    ProcessResult result =
        RunPlughost("run " + Quoted(InBinaryFolder("contrast.dll")) + GoodInputs() + " --out-dir " + Quoted(out.path) +
                    " --dialog ok --store " + Quoted(store) + " --out-format png");
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    // Each save traces one such line. A dialog for each picture would give three.
    EXPECT_EQ(trace.Lines("hostprefs WriteProInt CONTRAST STRETCH").size(), 1u) << "one dialog, saved once on OK";
    for (size_t i = 0; i < good.size(); ++i) {
        const std::string written = ReadFileText(out.File("good" + std::to_string(i) + ".png"));
        ImageBlock block;
        std::string error;
        ASSERT_TRUE(DecodePicture(reinterpret_cast<const uint8_t*>(written.data()), written.size(), &block, nullptr,
                                  &error))
            << i << ": " << error;
        TestImage expected = good[i];
        ContrastReference(expected, 0, 0, expected.width() - 1, expected.height() - 1, 130, -12);
        // Stops the test on a size mismatch, so the loop below cannot read past the end of the
        // decoded block.
        ASSERT_EQ(block.bytes.size(), expected.bytes.size()) << i;
        // Blue, green and red; whether a PNG keeps a BMP's fourth byte is the writer's matter.
        for (size_t at = kImageHeaderBytes; at < expected.bytes.size(); ++at) {
            if ((at - kImageHeaderBytes) % 4 != 3) {
                ASSERT_EQ(block.bytes[at], expected.bytes[at]) << i << " at " << at;
            }
        }
    }
}

// Refused before any work, with the reason and nothing written: an output
// that would be an input, two inputs that would be written to one name, and
// the folder form's options used wrongly.
TEST_F(PlughostFolder, APlanThatWouldLoseAPictureIsRefusedBeforeAnyWork) {
    WriteGood(2);
    TestImage other(4, 4);
    other.FillRandom(8);
    WriteBmp(in.File("good0.tif"), other);   // any bytes: only its name matters here
    const std::string store = in.File("store.ini");
    const std::string good0 = Quoted(in.File("good0.bmp")), good1 = Quoted(in.File("good1.bmp"));
    // Carries a valid --set on purpose: if settings were stored before the plan is checked, the
    // store file would appear and give it away.
    const std::string to = " --out-dir " + Quoted(out.path) + " --dialog none --store " + Quoted(store) +
                           " --set CONTRAST.SHIFT=5";
    struct Case { std::string arguments; std::string words; };
    // The clashes come from the output names worked out from the inputs. With --out-format bmp,
    // good0.bmp and good0.tif both become good0.bmp. With --out-format tif into the input folder,
    // good0.bmp would become good0.tif, which is another input and not its own. Naming one input
    // twice clashes as well. In 3/2 the part number is larger than the number of parts.
    const Case cases[] = {
        {good0 + " " + good1 + " --out-dir " + Quoted(in.path) + " --dialog none --store " + Quoted(store) +
             " --set CONTRAST.SHIFT=5",
         "would be written over the input"},
        {good0 + " " + Quoted(in.File("good0.tif")) + to + " --out-format bmp",
         "two pictures would be written to " + out.File("good0.bmp")},
        {good0 + " " + good0 + to, "two pictures would be written to"},
        {good0 + " " + Quoted(in.File("good0.tif")) + " --out-dir " + Quoted(in.path) + " --out-format tif" +
             " --dialog none",
         "would be written over the input"},
        {good0 + to + " --out-format gif", "--out-format wants png, jpg, bmp, tif or webp: gif"},
        {good0 + " " + good1 + " " + Quoted(out.File("x.bmp")), "more than one picture wants --out-dir DIR"},
        {good0 + " " + Quoted(out.File("x.bmp")) + " --skip-existing", "go with --out-dir DIR"},
        {good0 + " " + Quoted(out.File("x.bmp")) + " --out-format png", "go with --out-dir DIR"},
        {"--out-dir " + Quoted(out.path), "usage"},
        {good0 + to + " --part 3/2", "--part wants K/N"},
        {good0 + to + " --list " + Quoted(in.File("missing.txt")), "cannot read the list"},
    };
    const std::string before = ReadFileText(in.File("good0.bmp"));
    for (const Case& c : cases) {
        ProcessResult result = RunPlughost("run " + soften + " " + c.arguments);
        EXPECT_EQ(result.exitCode, 1u) << c.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find(c.words), std::string::npos) << c.arguments << "\n" << result.output;
        // The folder is never cleared between cases, so it has to stay empty through all of them.
        EXPECT_TRUE(FolderNames(out.path).empty()) << c.arguments;
        EXPECT_FALSE(FileExists(store)) << "nothing stored: " << c.arguments;
        EXPECT_EQ(ReadFileText(in.File("good0.bmp")), before);
    }
}

// --list names the pictures one a line; --part K/N takes the K-th of every
// N, so that N processes share one list; --skip-existing leaves an output
// that is there already as it is and says so.
TEST_F(PlughostFolder, PartsOfOneListTogetherWriteEachPictureOnceAndSkipWhatIsThere) {
    WriteGood(5);
    std::string list;
    for (size_t i = 0; i < good.size(); ++i) list += in.File("good" + std::to_string(i) + ".bmp") + "\r\n";
    // The extra line feed leaves an empty line at the end, which must not be taken for a sixth
    // picture: it would fall to part 2, which expects no failure.
    WriteFileBytes(in.File("list.txt"), list + "\n");
    // Not a picture, so skipping has to go by the name being there and not by what the file holds.
    WriteFileBytes(out.File("good3.bmp"), "kept as it is");
    const std::string common = "run " + soften + " --list " + Quoted(in.File("list.txt")) + " --out-dir " +
                               Quoted(out.path) + " --dialog none --skip-existing --part ";
    ProcessResult first = RunPlughost(common + "1/2");
    EXPECT_EQ(first.exitCode, 0u) << first.output;
    // Part 1 of 2 takes the first, third and fifth entries: good0, good2 and good4. The good3.bmp
    // listed below is the file put there beforehand.
    EXPECT_NE(first.output.find("3 written, 0 failed\r\n"), std::string::npos) << first.output;
    EXPECT_EQ(FolderNames(out.path), (std::vector<std::string>{"good0.bmp", "good2.bmp", "good3.bmp", "good4.bmp"}));
    ProcessResult second = RunPlughost(common + "2/2");
    EXPECT_EQ(second.exitCode, 0u) << second.output;
    // Part 2 of 2 takes good1 and good3; the first is written and the second is there already. A
    // skip is no failure, so the exit code stays 0.
    EXPECT_NE(second.output.find("1 written, 0 failed, 1 skipped (already there)"), std::string::npos)
        << second.output;
    EXPECT_NE(second.output.find(out.File("good3.bmp") + " is there already, skipped"), std::string::npos)
        << second.output;
    EXPECT_EQ(ReadFileText(out.File("good3.bmp")), "kept as it is");
    DeleteFileA(out.File("good3.bmp").c_str());
    // After this good[3] is the picture of good4.bmp, so index and file name agree only for 0 to
    // 2, which is as far as the loop goes.
    good.erase(good.begin() + 3);   // the rest must be the pictures softened
    for (size_t i = 0; i < 3; ++i) {
        ImageBlock written;
        ASSERT_TRUE(ReadBmp(out.File("good" + std::to_string(i) + ".bmp"), &written));
        TestImage expected = good[i];
        SoftenReference(expected, 0, 0, expected.width() - 1, expected.height() - 1);
        EXPECT_EQ(written.bytes, expected.bytes) << i;
    }
}

// --claim FILE: processes of one list take each picture once between them,
// whenever each runs; the count lives in the file, so that a process that
// starts after another has ended takes only what is left.
TEST_F(PlughostFolder, ProcessesSharingAClaimFileTakeEachPictureOnce) {
    WriteGood(5);
    std::string list;
    for (size_t i = 0; i < good.size(); ++i) list += in.File("good" + std::to_string(i) + ".bmp") + "\r\n";
    WriteFileBytes(in.File("list.txt"), list);
    // Only the path is set; the test makes no such file, so the first process has to start the
    // count itself.
    const std::string claims = in.File("claims.bin");
    const std::string common = "run " + soften + " --list " + Quoted(in.File("list.txt")) + " --out-dir " +
                               Quoted(out.path) + " --dialog none --claim " + Quoted(claims) + " --part ";
    // The processes run one after another, not at once. The first is called part 1 of 3 yet takes
    // all five pictures, so with --claim the share is decided by the file and not by the part
    // number.
    const struct {
        const char* part;
        const char* summary;
    } runs[] = {
        {"1/3", "5 written, 0 failed\r\n"},   // alone, it takes them all
        {"2/3", "0 written, 0 failed\r\n"},   // after it, none is left
        {"3/3", "0 written, 0 failed\r\n"},
    };
    for (const auto& run : runs) {
        ProcessResult result = RunPlughost(common + run.part);
        // Finding nothing left to take is a success, not an error.
        EXPECT_EQ(result.exitCode, 0u) << run.part << ": " << result.output;
        EXPECT_NE(result.output.find(run.summary), std::string::npos) << run.part << ": " << result.output;
    }
    ExpectGoodResults();
    // The used-up count goes first, so that the refusal below is about the option in the
    // one-picture form and not about a claim file with nothing left.
    DeleteFileA(claims.c_str());
    ProcessResult refused = RunPlughost("run " + soften + " " + Quoted(in.File("good0.bmp")) + " " +
                                        Quoted(out.File("x.bmp")) + " --dialog none --claim " + Quoted(claims));
    EXPECT_EQ(refused.exitCode, 1u) << "--claim goes with --out-dir: " << refused.output;
}

// Names as users type them, for IN and OUT: outside the ANSI code page, with
// spaces, of 250 characters, and in folders whose paths pass 260 characters.
// Each picture is read and written, and the line plughost prints names both
// files as they were typed; a missing one is named so too.
TEST_F(Plughost, TakesEveryNameAsTyped) {
    // 246 letters and the four characters of ".png" make 250.
    const std::string long250 = std::string(246, 'n') + ".png";
    std::string deep = folder.path;
    // Each level adds 61 characters, a backslash and 60 letters, and is made before the next one
    // goes inside it. The loop stops at 300 or more, so the folder's path alone is already past
    // 260.
    while (deep.size() < 300) {
        deep += "\\" + std::string(60, 'd');
        ASSERT_TRUE(MakeFolder(deep.c_str())) << deep;
    }
    struct Case { std::string in, out; };
    // The names cover characters of several scripts, two spaces in a row that must not be merged,
    // and long names both in a short folder and in the deep one. The last case reads from the deep
    // folder and writes to the short one.
    const Case cases[] = {
        {folder.File("日本.png"), folder.File("日本語.png")},
        {folder.File("with a space.bmp"), folder.File("out with  spaces.tif")},
        {folder.File("Ünïcödé ëñ.bmp"), folder.File("ñ.jpg")},
        {folder.File(long250), folder.File(std::string(246, 'o') + ".bmp")},
        {deep + "\\" + long250, deep + "\\" + std::string(246, 'o') + ".png"},
        {deep + "\\日本.bmp", folder.File("日本 語.bmp")},
    };
    TestImage picture(9, 7);
    picture.FillRandom(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + " -> " + c.out);
        std::vector<uint8_t> file;
        std::string error;
        // The input is encoded in the format its own extension names, so name and content agree
        // and only the name is on trial.
        ASSERT_TRUE(EncodePicture(picture.image(), WritableFormatForPath(c.in.c_str()), PictureWriteOptions(), &file,
                                  &error));
        WriteFileBytes(c.in, std::string(file.begin(), file.end()));
        ASSERT_TRUE(FileExists(c.in));
        ProcessResult result = RunPlughost("run " + soften + " " + Quoted(c.in) + " " + Quoted(c.out) + " --dialog none");
        EXPECT_EQ(result.exitCode, 0u) << result.output;
        // The paths are compared as whole strings, so a shortened, re-encoded or otherwise
        // rewritten name would fail.
        EXPECT_NE(result.output.find(c.in + " -> " + c.out + " (9x7)"), std::string::npos) << result.output;
        ImageBlock written;
        EXPECT_TRUE(ReadPictureFile(c.out.c_str(), &written, nullptr, &error)) << error;
        EXPECT_EQ(written.image()->width, 9);
        // Looks in the folder of the output, the part before the last backslash, for a temporary
        // file left after the write.
        EXPECT_TRUE(ListFolder(c.out.substr(0, c.out.rfind('\\')), kTemporaryFilePattern).empty());
        RemoveFile(c.out.c_str());

        // Made from the input's name, so the missing file has the same unusual characters and
        // length. For the long names this gives 246 + 9 = 255 characters, the most a single name
        // may have on NTFS.
        const std::string missing = c.in.substr(0, c.in.rfind('.')) + " gone.png";
        result = RunPlughost("run " + soften + " " + Quoted(missing) + " " + Quoted(c.out) + " --dialog none");
        EXPECT_EQ(result.exitCode, 2u) << result.output;
        // Position 0 means that the message is the first thing printed.
        EXPECT_EQ(result.output.find("plughost: " + missing + ": there is no such file\r\n"), 0u) << result.output;
        // Both files are removed in each round, as the folders below can only be removed once they
        // are empty.
        RemoveFile(c.in.c_str());
    }
    // Works from the innermost folder outwards, cutting one name off the path each time, and stops
    // when only the scratch folder's own path is left.
    while (deep.size() > folder.path.size()) {
        RemoveEmptyFolder(deep.c_str());
        deep.resize(deep.rfind('\\'));
    }
}

// An OUT that cannot be written gets exit 4 and the reason the system gave,
// and whatever was there before stays as it was.
TEST_F(Plughost, AnOutputThatCannotBeWrittenIsReportedWithItsTrueReason) {
    TestImage picture(6, 4);
    picture.FillRandom(2);
    WriteBmp(input, picture);
    const std::string held = folder.File("held.bmp"), readOnly = folder.File("read-only.bmp"),
                      missing = folder.File("no such folder\\out.bmp"), aFolder = folder.File("a folder.bmp");
    WriteFileBytes(held, "an earlier result");
    WriteFileBytes(readOnly, "an earlier result");
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    MakeFolder(aFolder.c_str());
    // Taken after the file has its content and kept to the end of the test, so the file is still
    // held during every run and during the checks after them.
    HeldFile holder(held);
    ASSERT_TRUE(holder.held);
    struct Case { std::string out; const char* reason; };
    // Each path fails for a different cause, and each cause has its own wording, so one general
    // message for all would not pass.
    const Case cases[] = {
        {held, "another program has the file open"},
        {readOnly, "the file is read-only"},
        {missing, "the folder does not exist"},
        {aFolder, "a folder has that name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        ProcessResult result = RunPlughost("run " + soften + " " + Quoted(input) + " " + Quoted(c.out) + " --dialog none");
        EXPECT_EQ(result.exitCode, 4u) << result.output;
        // Compared in full, so the error line has to be the only output.
        EXPECT_EQ(result.output, "plughost: cannot write " + c.out + ": " + c.reason + "\r\n");
    }
    EXPECT_EQ(ReadFileText(held), "an earlier result");
    EXPECT_EQ(ReadFileText(readOnly), "an earlier result");
    EXPECT_FALSE(FileExists(missing));
    // The failed writes must leave no temporary file next to the targets either.
    EXPECT_TRUE(ListFolder(folder.path, kTemporaryFilePattern).empty());
    // Windows does not delete a file marked read-only, so the attribute is cleared to let the
    // folder be emptied afterwards.
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveEmptyFolder(aFolder.c_str());
}
