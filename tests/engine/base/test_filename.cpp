/*
 * Tests the file-name helpers and the error reporter: suffix matching without regard to ASCII
 * case, concatenation, tail and extension replacement, opening files, and the text and bookkeeping
 * of error reports. The string helpers hand back heap strings that take turns into std::string and
 * frees, so each result is compared without leaking. File tests work inside a TempDir and check
 * contents with readFileBytes and writeFileBytes; error tests catch stderr with googletest's
 * capture.
 */
#include "error.h"
#include "filename.h"
#include "test_support.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// Copies the C string and then frees it, so the argument must be non-null and come from malloc or
// a relative.
static std::string take(char *s)
{
    std::string result(s);
    free(s);
    return result;
}

// Only ASCII letters fold: "\xe9.GPL" matches ".gpl" through its ASCII tail, while "\xc9" and
// "\xe9" stay different; an empty suffix always matches, and one longer than the string never
// does.
TEST(FileNames, EndsWithIgnoresAsciiCase)
{
    struct Case {
        const char *string, *suffix;
        bool result;
    } cases[] = {
        {"PICTURE.PNG", ".png", true}, {"picture.png", ".PNG", true}, {"a", ".png", false},
        {"x.png", "", true},           {"", "", true},                {"pic.pngx", ".png", false},
        {"a.gpl", "a.GPL", true},      {"\xe9.GPL", ".gpl", true},     {"\xc9", "\xe9", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bEndsWith(c.string, c.suffix), c.result) << c.string << " / " << c.suffix;
}

TEST(FileNames, Concatenate)
{
    EXPECT_EQ(take(pcConcatenate("abc", "")), "abc");
    EXPECT_EQ(take(pcConcatenate("", "")), "");
    EXPECT_EQ(take(pcConcatenate("pic", ".sc5")), "pic.sc5");
}

// The offset counts back from the end and the replacement overwrites from there without changing
// the length, copying the case of each letter it replaces ("PIC.SI5" with "j" at -2 gives
// "PIC.SJ5"); "ab" at -5 starts at the front and drops "z".
TEST(FileNames, ReplaceTail)
{
    struct Case {
        const char *path;
        int offset;
        const char *replacement, *result;
    } cases[] = {
        {"pic.si5", -2, "j", "pic.sj5"}, {"PIC.SI5", -2, "j", "PIC.SJ5"}, {"pic.sr5", -3, "pl", "pic.pl5"},
        {"X.SI5", -3, "pi", "X.PI5"},    {"Pic.Si5", -3, "pi", "Pic.Pi5"}, {"abc", 0, "xyz", "abc"},
        {"abc", -1, "xyz", "abx"},       {"ab", -5, "xyz", "xy"},          {"", -2, "j", ""},
        {"pic.sc5", -2, "", "pic.sc5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(take(pcReplaceTail(c.path, c.offset, c.replacement)), c.result) << c.path;
}

// Only a dot after the last slash or backslash starts an extension, so "dir.x/pic" gains ".gpl"; a
// trailing dot is reused and only the last of several dots is replaced.
TEST(FileNames, ReplaceExtension)
{
    struct Case {
        const char *path, *extension, *result;
    } cases[] = {
        {"pic.png", "gpl", "pic.gpl"},   {"dir.x/pic", "gpl", "dir.x/pic.gpl"},
        {"pic.", "gpl", "pic.gpl"},      {"", "gpl", ".gpl"},
        {"pic", "gpl", "pic.gpl"},       {"a/b.c/d.e", "sc5", "a/b.c/d.sc5"},
        {"a.b.c", "x", "a.b.x"},         {"dir/", "gpl", "dir/.gpl"},
        {"dir\\pic.png", "gpl", "dir\\pic.gpl"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(take(pcReplaceExtension(c.path, c.extension)), c.result) << c.path;
}

TEST(FileNames, OpenFile)
{
    TempDir dir;
    // A file inside a missing folder fails rather than creating the folder.
    EXPECT_EQ(poOpenFile(dir.file("missing/none.png").c_str(), "r+b"), nullptr);
    FILE *f = poOpenFile(dir.file("new.sc5").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputc(7, f);
    fclose(f);
    EXPECT_EQ(readFileBytes(dir.file("new.sc5")), std::vector<uint8_t>{7});
}

// Only a regular file opens for reading a picture; a pipe without a writer
// is refused at once rather than waited on.
TEST(FileNames, OpenRegularFile)
{
    TempDir dir;
    ASSERT_TRUE(writeFileBytes(dir.file("pic.sc5"), {1, 2, 3}));
    ASSERT_EQ(mkdir(dir.file("folder.sc5").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.sc5").c_str(), 0600), 0);
    ASSERT_EQ(symlink("pic.sc5", dir.file("link.sc5").c_str()), 0);
    // /dev/zero is a character device, readable without end, and must be refused even through a
    // link.
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.sc5").c_str()), 0);
    struct Case {
        const char *name;
        bool opens;
    } cases[] = {
        {"pic.sc5", true},     {"link.sc5", true},  {"folder.sc5", false},
        {"pipe.sc5", false},   {"zero.sc5", false}, {"missing.sc5", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FILE *f = poOpenRegularFile(dir.file(c.name).c_str());
        EXPECT_EQ(f != nullptr, c.opens);
        if (!f)
            continue;
        // Reads wait for data as usual.
        uint8_t bytes[4] = {};
        // The file holds three bytes, so asking for four returns 3; the link case reads the same
        // bytes through its target.
        EXPECT_EQ(fread(bytes, 1, 4, f), 3u);
        EXPECT_EQ(bytes[2], 3);
        fclose(f);
    }
}

TEST(ErrorReport, ExactText)
{
    testing::internal::CaptureStderr();
    // Four labelled lines with no newline after the message.
    vReportError("image", "Image::vFit", 636, "Unhandled fit mode");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "File: image\nFunction: Image::vFit\nLine: 636\nMessage: Unhandled fit mode");

    testing::internal::CaptureStderr();
    // The format is expanded once, so "%s" inside an argument is printed as it stands.
    vReportError("readerwriter", "poReadImageFromFile", 12, "Unable to open %s.", "a%sb.png");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "File: readerwriter\nFunction: poReadImageFromFile\nLine: 12\nMessage: Unable to open a%sb.png.");
}

// A caller learns that an operation failed, and why, from the count and the
// last message.
TEST(ErrorReport, CountsReportsAndKeepsTheLastMessage)
{
    // Counts are checked relative to this, since earlier tests may have reported errors.
    const uint32_t before = iGetErrorReportCount();
    testing::internal::CaptureStderr();
    vReportError("readerwriter", "oWriteImageToFile", 72, "Unable to create %s.", "/no/such/pic.sc5");
    EXPECT_EQ(iGetErrorReportCount(), before + 1);
    EXPECT_STREQ(pcGetLastErrorMessage(), "Unable to create /no/such/pic.sc5.");
    // A message too long for the copy is kept cut short, never overrun.
    const std::string name(5000, 'x');
    vReportError("readerwriter", "oWriteImageToFile", 72, "Unable to create %s.", name.c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(iGetErrorReportCount(), before + 2);
    const std::string kept = pcGetLastErrorMessage();
    EXPECT_GT(kept.size(), 500u);
    // The kept text must be a prefix of the full message, so cutting it keeps the start.
    EXPECT_EQ(kept, ("Unable to create " + name).substr(0, kept.size()));
}
