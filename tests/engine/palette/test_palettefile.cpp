/*
 * Tests the palette's file forms. These are the 16-bit word that packs a colour's three 0..7
 * levels, the raw word stream, the tagged block appended to a ByteBuffer, loading from GIMP-style
 * text or from raw words (chosen by a .gpl ending), and saving as GIMP text. Loads start from
 * markedPalette, so the checks can tell which entries, and which fourth component, a load replaced
 * or kept. Each case first writes its input into a TempDir. Error paths are checked through
 * captured stderr and the error report count, and the text size limit through large files and an
 * endless named pipe.
 */
#include "bytebuffer.h"
#include "error.h"
#include "palette.h"
#include "test_support.h"

#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// writeFileBytes, also for no bytes at all.
bool writeBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // Empty input bypasses writeFileBytes; opening with "wb" still creates or truncates the file,
    // and success needs both the open and the close to work.
    if (!bytes.empty())
        return writeFileBytes(path, bytes);
    FILE *f = fopen(path.c_str(), "wb");
    return f && fclose(f) == 0;
}

bool writeText(const std::string &path, const std::string &text)
{
    return writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string readText(const std::string &path)
{
    const std::vector<uint8_t> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Sixteen different MSX colours.
Palette msxPalette()
{
    Palette palette;
    // Every component comes from iLevelToComponent of a level 0..7, so each entry is one the word
    // form holds exactly, which RoundTrips and the full-disk test rely on when they compare
    // colours byte for byte.
    for (int i = 0; i < 16; i++)
        palette.colors[i] = Color{static_cast<uint8_t>(iLevelToComponent(i % 8)),
                                  static_cast<uint8_t>(iLevelToComponent(i * 3 % 8)),
                                  static_cast<uint8_t>(iLevelToComponent(7 - i / 2)), 0};
    return palette;
}

// A palette whose entries carry marks that loading must replace or keep.
Palette markedPalette()
{
    Palette palette;
    // Red 200+i and the green and blue of 1 and 2 are not level values, so any entry a load
    // rewrote shows snapped values, while the fourth component 7+i is what the load checks expect
    // to survive.
    for (int i = 0; i < 16; i++)
        palette.colors[i] = Color{static_cast<uint8_t>(200 + i), 1, 2, static_cast<uint8_t>(7 + i)};
    return palette;
}

} // namespace

TEST(PaletteWord, Layout)
{
    struct Case {
        Color color;
        uint32_t word;
    } cases[] = {
        {{255, 0, 0, 0}, 0x0070},    {{255, 255, 255, 0}, 0x0777}, {{0, 0, 0, 0}, 0x0000},
        {{182, 109, 73, 0}, 0x0352}, {{18, 19, 237, 0}, 0x0107},   {{100, 236, 55, 0}, 0x0632},
    };
    // The table fixes the layout: blue level in bits 0..2, red in 4..6, green in 8..10; 182, 109,
    // 73 are levels 5, 3, 2, giving 0x0352, and off-level components snap to the nearest, as red
    // 100 goes to level 3.
    for (const Case &c : cases) {
        EXPECT_EQ(iGetColorPaletteWord(c.color), c.word) << "colour " << int(c.color.R) << " " << int(c.color.G)
                                                       << " " << int(c.color.B);
    }
    EXPECT_TRUE(colorIs(oGetPaletteWordColor(0x0352), 182, 109, 73, 0));
    // Bits 3, 7 and 11..15 carry nothing.
    EXPECT_TRUE(colorIs(oGetPaletteWordColor(0xF8DA), 182, 0, 73, 0));
    // Every 16-bit word decoded and encoded again gives back just its nine level bits, so decoding
    // keeps all of them and ignores the rest.
    for (uint32_t word = 0; word < 0x10000; word++) {
        const uint32_t levels = word & 0x0777;
        ASSERT_EQ(iGetColorPaletteWord(oGetPaletteWordColor(word)), levels);
    }
}

TEST(PaletteFile, WriteWords)
{
    TempDir dir;
    Palette palette = msxPalette();
    // Entries 0 and 1 are set to red and white so the file's first four bytes can be checked
    // against known words.
    palette.colors[0] = Color{255, 0, 0, 0};
    palette.colors[1] = Color{255, 255, 255, 0};
    struct Case {
        uint32_t count;
        size_t bytes;
    } cases[] = {{16, 32}, {4, 8}, {1, 2}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        palette.count = c.count;
        const std::string path = dir.file("words" + std::to_string(c.count));
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        fputc(0xAB, f); // the words go at the stream's position
        palette.vWriteToFile(f);
        fclose(f);
        const std::vector<uint8_t> bytes = readFileBytes(path);
        // Each entry is one little-endian word with no header, so the file grows by 2 × count
        // bytes after the marker byte, and a count of 0 adds nothing.
        ASSERT_EQ(bytes.size(), 1 + c.bytes);
        EXPECT_EQ(bytes[0], 0xAB);
        for (uint32_t i = 0; i < c.count; i++) {
            const uint32_t word = iGetColorPaletteWord(palette.colors[i]);
            EXPECT_EQ(bytes[1 + 2 * i], word & 0xFF) << "entry " << i;
            EXPECT_EQ(bytes[2 + 2 * i], word >> 8) << "entry " << i;
        }
        if (c.count >= 2) {
            EXPECT_EQ(bytes[1], 0x70);
            EXPECT_EQ(bytes[2], 0x00);
            EXPECT_EQ(bytes[3], 0x77);
            EXPECT_EQ(bytes[4], 0x07);
        }
    }
    // The test needs only that this call with a null stream returns.
    palette.vWriteToFile(nullptr);
}

TEST(PaletteFile, AppendBlock)
{
    Palette palette = msxPalette();
    struct Case {
        uint32_t count;
        int32_t bytes;
    } cases[] = {{16, 35}, {4, 11}, {0, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        palette.count = c.count;
        ByteBuffer buffer;
        const uint8_t before = 0x5A;
        buffer.vAppendByte(&before);
        palette.vAppendToBuffer(&buffer);
        ASSERT_EQ(buffer.size, 1 + c.bytes);
        EXPECT_EQ(buffer.data[0], 0x5A);
        EXPECT_EQ(buffer.data[1], 0x01);
        EXPECT_EQ(buffer.data[2], 0x00);
        EXPECT_EQ(buffer.data[3], c.count);
        for (uint32_t i = 0; i < c.count; i++) {
            const uint32_t word = iGetColorPaletteWord(palette.colors[i]);
            EXPECT_EQ(buffer.data[4 + 2 * i], word & 0xFF) << "entry " << i;
            EXPECT_EQ(buffer.data[5 + 2 * i], word >> 8) << "entry " << i;
        }
    }
    palette.vAppendToBuffer(nullptr);
}

TEST(PaletteFile, LoadText)
{
    TempDir dir;
    std::string twenty;
    for (int i = 0; i < 20; i++)
        twenty += std::to_string(i * 12) + " " + std::to_string(255 - i * 12) + " 100\n";
    struct Case {
        const char *what;
        const char *name;
        std::string text;
        uint32_t count;
        std::vector<Color> colors; // the first count entries
    } cases[] = {
        {"GIMP palette", "gimp.gpl",
         "GIMP Palette\nName: Test\nColumns: 16\n# a comment\n255 128 0 Orange\n0 0 0\n", 2,
         {{255, 146, 0, 0}, {0, 0, 0, 0}}},
        {"only the first 16 lines", "twenty.gpl", twenty, 16, {}},
        {"three lines", "three.gpl", "1 2 3\n40 50 60\n250 251 252\n", 3,
         {{0, 0, 0, 0}, {36, 36, 73, 0}, {255, 255, 255, 0}}},
        {"upper-case extension", "UPPER.GPL", "219 36 182\n", 1, {{219, 36, 182, 0}}},
        {"tabs and no line end", "tabs.gpl", "\t10\t200   90", 1, {{0, 182, 73, 0}}},
        {"numbers outside 0..255 are held to it", "range.gpl", "300 -5 99999999999999999999999\n-99999999999999999999 7 256\n",
         2, {{255, 0, 255, 0}, {0, 0, 255, 0}}},
        {"fewer than three numbers", "short.gpl", "1 2\n3\n1,2,3\n", 0, {}},
        {"empty", "empty.gpl", "", 0, {}},
        {"over-long lines arrive in pieces", "long.gpl",
         "36 73 109 " + std::string(3000, 'x') + "\n" + std::string(1500, ' ') + "146 182 219\n", 2,
         {{36, 73, 109, 0}, {146, 182, 219, 0}}},
    };
    // Lines with fewer than three numbers, such as "GIMP Palette" or "1,2,3", add nothing; each
    // other line gives one entry, each number clamped to 0..255 and snapped to the nearest level,
    // e.g. 128 gives 146, 40 50 60 give 36 36 73, and 300 and −5 give 255 and 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(writeText(path, c.text));
        Palette palette = markedPalette();
        // A load of a well-formed or empty file must print nothing on stderr.
        testing::internal::CaptureStderr();
        palette.vLoadFromTextFile(path.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(palette.count, c.count);
        // The load replaces only the first three components; the fourth keeps the marked 7 + k.
        for (size_t k = 0; k < c.colors.size(); k++)
            EXPECT_TRUE(colorIs(palette.colors[k], c.colors[k].R, c.colors[k].G, c.colors[k].B, 7 + k))
                << "entry " << k;
        // Entries past the count repeat the last one read (or entry 0).
        const uint32_t last = c.count > 0 ? c.count - 1 : 0;
        for (int k = static_cast<int>(last) + 1; k < 16; k++)
            EXPECT_EQ(memcmp(&palette.colors[k], &palette.colors[last], sizeof(Color)), 0) << "entry " << k;
        // With nothing read, entry 0 stays entirely as marked and the loop above has made every
        // other entry a copy of it.
        if (c.count == 0) {
            EXPECT_TRUE(colorIs(palette.colors[0], 200, 1, 2, 7));
        }
    }

    // Twenty lines: entries 0..15 are lines 0..15, every colour an MSX colour.
    const std::string path = dir.file("twenty.gpl");
    Palette palette;
    palette.vLoadFromTextFile(path.c_str());
    // Blue 100 snaps to 109 on every line, and red and green go through the same level round trip
    // the loader applies.
    for (int i = 0; i < 16; i++) {
        const int r = i * 12, g = 255 - i * 12;
        EXPECT_TRUE(colorIs(palette.colors[i], iLevelToComponent(iComponentToLevel(r)),
                            iLevelToComponent(iComponentToLevel(g)), 109, 0))
            << "entry " << i;
    }
}

TEST(PaletteFile, LoadWords)
{
    TempDir dir;
    std::vector<uint8_t> seventeen;
    for (int i = 0; i < 17; i++) {
        // Seventeen two-byte words, so a limit of sixteen entries drops exactly the last.
        seventeen.push_back(static_cast<uint8_t>(i * 16 + i % 8));
        seventeen.push_back(static_cast<uint8_t>(i % 8));
    }
    struct Case {
        const char *what;
        const char *name;
        std::vector<uint8_t> bytes;
        uint32_t count;
        std::vector<Color> colors;
    } cases[] = {
        {"one word", "one.pal", {0x52, 0x03}, 1, {{182, 109, 73, 0}}},
        {"an odd length drops the last byte", "odd.pal", {0x52, 0x03, 0x77}, 1, {{182, 109, 73, 0}}},
        {"bytes read as they stand, line ends included", "crlf.dat", {0x0D, 0x0A, 0x70, 0xF8}, 2,
         {{0, 73, 182, 0}, {255, 0, 0, 0}}},
        {"no extension", "words", {0x77, 0x07}, 1, {{255, 255, 255, 0}}},
        {"a text-looking file without the .gpl name", "pal.gpl.txt", {'1', ' ', '2', '\n'}, 2,
         {{109, 0, 36, 0}, {109, 73, 73, 0}}},
        {"only the first 16 words", "seventeen.pal", seventeen, 16, {}},
        {"empty", "empty.pal", {}, 0, {}},
    };
    // Any name not ending in .gpl, in any letter case, is read as raw little-endian words even
    // when its bytes look like text: "1 " is word 0x2031, levels blue 1, red 3, green 0, so 36,
    // 109, 0; an odd last byte is dropped.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(writeBytes(path, c.bytes));
        Palette palette = markedPalette();
        palette.vLoadFromTextFile(path.c_str());
        ASSERT_EQ(palette.count, c.count);
        for (size_t k = 0; k < c.colors.size(); k++)
            EXPECT_TRUE(colorIs(palette.colors[k], c.colors[k].R, c.colors[k].G, c.colors[k].B, 7 + k))
                << "entry " << k;
        const uint32_t last = c.count > 0 ? c.count - 1 : 0;
        for (int k = static_cast<int>(last) + 1; k < 16; k++)
            EXPECT_EQ(memcmp(&palette.colors[k], &palette.colors[last], sizeof(Color)), 0) << "entry " << k;
    }
}

TEST(PaletteFile, LoadMissingFile)
{
    TempDir dir;
    // Both forms of name give the same missing-file report.
    for (const char *name : {"missing.gpl", "missing.pal"}) {
        SCOPED_TRACE(name);
        Palette palette = markedPalette();
        testing::internal::CaptureStderr();
        palette.vLoadFromTextFile(dir.file(name).c_str());
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find("Function: Palette::vLoadFromTextFile\n"), std::string::npos) << report;
        EXPECT_NE(report.find("Message: Palette file not found."), std::string::npos) << report;
        // A missing file sets the count to 0 and leaves every colour, fourth component included,
        // as marked, unlike an empty file, which copies entry 0 over the rest.
        EXPECT_EQ(palette.count, 0u);
        for (int k = 0; k < 16; k++)
            EXPECT_TRUE(colorIs(palette.colors[k], 200, 1, 2, 7)) << "entry " << k;
    }
}

// GIMP opens the file for its first line and lists the palette by the Name
// line; our own reader passes over the header.
TEST(PaletteFile, SaveText)
{
    TempDir dir;
    // A folder whose name has a dot, so "dir.x/pal" shows that only the last path part is searched
    // for an extension.
    ASSERT_EQ(system(("mkdir '" + dir.file("dir.x") + "'").c_str()), 0);
    Palette palette = msxPalette();
    palette.count = 3;
    // The fourth component 9 is not saved, so entry 0 loaded back has 0 there.
    palette.colors[0] = Color{255, 146, 0, 9};
    palette.colors[1] = Color{0, 0, 0, 0};
    palette.colors[2] = Color{5, 250, 17, 0}; // saved as it stands
    const std::string lines = "255 146 0\n0 0 0\n5 250 17\n";
    struct Case {
        const char *given;
        const char *written;
        const char *name;
    } cases[] = {
        {"pal.txt", "pal.gpl", "pal"},
        {"bare", "bare.gpl", "bare"},
        {"dir.x/pal", "dir.x/pal.gpl", "pal"},
        {"pal.Gpl", "pal.Gpl", "pal"},
        // A line break in the file's name would start a line of its own.
        {"two\n1 2 3", "two\n1 2 3.gpl", "two 1 2 3"},
    };
    // Each save replaces the extension with .gpl unless it already is .gpl in any case; the Name
    // line is the written file's name without folder or extension, with a line break turned into a
    // space.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        palette.vSaveToTextFile(dir.file(c.given).c_str());
        EXPECT_EQ(readText(dir.file(c.written)), "GIMP Palette\nName: " + std::string(c.name) + "\n#\n" + lines);
        Palette loaded;
        loaded.vLoadFromTextFile(dir.file(c.written).c_str());
        EXPECT_EQ(loaded.count, 3u);
        EXPECT_TRUE(colorIs(loaded.colors[0], 255, 146, 0, 0));
    }
    // The names as given are never created.
    EXPECT_FALSE(fileExists(dir.file("pal.txt")));
    EXPECT_FALSE(fileExists(dir.file("bare")));

    // A place that cannot be written to: nothing is made, and the report
    // names the file and says why.
    const uint32_t reports = iGetErrorReportCount();
    testing::internal::CaptureStderr();
    palette.vSaveToTextFile(dir.file("no/such/folder/pal").c_str());
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Function: Palette::vSaveToTextFile\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Message: Unable to create " + dir.file("no/such/folder/pal.gpl") + "."), std::string::npos)
        << report;
    EXPECT_EQ(iGetErrorReportCount(), reports + 1);
    // The last error message adds the system's reason on a second line, here ENOENT for the
    // missing folder.
    EXPECT_EQ(std::string(pcGetLastErrorMessage()),
              "Unable to create " + dir.file("no/such/folder/pal.gpl") + ".\n" + strerror(ENOENT) + ".");

    // With a count of 0 the file still gets its three header lines and no colour lines.
    palette.count = 0;
    palette.vSaveToTextFile(dir.file("none.gpl").c_str());
    EXPECT_TRUE(fileExists(dir.file("none.gpl")));
    EXPECT_EQ(readText(dir.file("none.gpl")), "GIMP Palette\nName: none\n#\n");
}

// A save that the disk cannot take is reported and leaves the file there
// (or none, for a new name) as it was.
TEST(PaletteFile, SaveOnAFullDiskIsReportedAndKeepsTheFileThere)
{
    TempDir dir;
    const Palette palette = msxPalette();
    ASSERT_TRUE(writeText(dir.file("old.gpl"), "1 2 3\n"));
    for (const char *name : {"old.gpl", "new.gpl"}) {
        SCOPED_TRACE(name);
        std::string report;
        {
            // Even the header alone, such as "GIMP Palette\nName: old\n#\n" at 25 bytes, is longer
            // than 20, so no save can complete while full is in scope.
            const FileSizeLimit full(20);
            ASSERT_TRUE(full.active());
            PipedStderr captured;
            palette.vSaveToTextFile(dir.file(name).c_str());
            report = captured.text();
        }
        EXPECT_NE(report.find("Function: Palette::vSaveToTextFile\n"), std::string::npos) << report;
        EXPECT_NE(report.find("Message: Unable to write " + dir.file(name) + "."), std::string::npos) << report;
    }
    // old.gpl still holds its earlier text and new.gpl does not exist, so a failed write leaves no
    // partial file under the target name.
    EXPECT_EQ(readText(dir.file("old.gpl")), "1 2 3\n");
    EXPECT_FALSE(fileExists(dir.file("new.gpl")));

    // Without the limit the same save succeeds over old.gpl, and the loaded array equals the saved
    // one byte for byte because msxPalette holds only level values with a fourth component of 0.
    palette.vSaveToTextFile(dir.file("old.gpl").c_str());
    Palette loaded;
    loaded.vLoadFromTextFile(dir.file("old.gpl").c_str());
    EXPECT_EQ(loaded.count, 16u);
    EXPECT_EQ(memcmp(loaded.colors, palette.colors, sizeof(palette.colors)), 0);
}

// Text is read for its first megabyte at most: colours past it are not
// taken, and a source without end ends.
TEST(PaletteFile, LoadReadsNoFurtherThanTheFirstMegabyteOfText)
{
    TempDir dir;
    // Sized from kPaletteTextLimit so the colour lines land just inside or just past it.
    const std::string comments(kPaletteTextLimit - 10, '#');
    struct Case {
        const char *what;
        std::string text;
        uint32_t count;
    } cases[] = {
        {"a colour within the first megabyte", "0 0 0\n" + comments.substr(0, comments.size() - 6) + "\n1 2 3\n", 2},
        {"a colour past it", "0 0 0\n" + comments + "\n255 255 255\n", 1},
        {"several megabytes of comments first", std::string(3 * kPaletteTextLimit, '\n') + "255 255 255\n", 0},
    };
    // The first text ends 3 bytes before the limit, so "1 2 3" is taken; in the second "255 255
    // 255\n" starts 3 bytes before it and ends 9 past, so it gives no colour; the third has only
    // newlines within the limit.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeText(dir.file("big.gpl"), c.text));
        Palette palette;
        palette.vLoadFromTextFile(dir.file("big.gpl").c_str());
        EXPECT_EQ(palette.count, c.count);
    }

    // NUL bytes without end through a pipe, as a device of zeros gives them:
    // the loader stops and closes it long before the writer is done.
    const std::string pipe = dir.file("endless.gpl");
    // A named pipe with a .gpl name, so the loader takes the text path and meets only NUL bytes,
    // which give no colour.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // With SIGPIPE ignored, a write after the loader closes its end returns an error instead of
    // ending the test process; the old handler is put back after the join.
    void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
    size_t taken = 0;
    std::thread writer([&pipe, &taken] {
        // Opening for writing blocks until the loader opens the pipe for reading.
        const int fd = open(pipe.c_str(), O_WRONLY);
        if (fd < 0)
            return;
        const std::vector<char> zeros(65536, '\0');
        // Up to 1024 × 65536 bytes, 64 MiB, far past the limit; the loop ends at the first failed
        // or empty write.
        for (int i = 0; i < 1024; i++) {
            const ssize_t n = write(fd, zeros.data(), zeros.size());
            if (n <= 0)
                break;
            taken += static_cast<size_t>(n);
        }
        close(fd);
    });
    Palette palette;
    palette.vLoadFromTextFile(pipe.c_str());
    // Joining before reading taken makes the thread's count visible here.
    writer.join();
    signal(SIGPIPE, previous);
    EXPECT_EQ(palette.count, 0u);
    // Under 2 MiB taken means the loader closed the pipe soon after the limit instead of draining
    // the writer, leaving room for what the pipe buffers.
    EXPECT_LT(taken, size_t{2} << 20);
}

// MSX colours come back unchanged through both file forms.
TEST(PaletteFile, RoundTrips)
{
    TempDir dir;
    const Palette saved = msxPalette();
    saved.vSaveToTextFile(dir.file("round.gpl").c_str());
    FILE *f = fopen(dir.file("round.pal").c_str(), "wb");
    ASSERT_TRUE(f);
    // Raw words with no header, which the loader reads as words because the name does not end in
    // .gpl.
    saved.vWriteToFile(f);
    fclose(f);
    for (const char *name : {"round.gpl", "round.pal"}) {
        SCOPED_TRACE(name);
        Palette loaded;
        loaded.vLoadFromTextFile(dir.file(name).c_str());
        EXPECT_EQ(loaded.count, 16u);
        // Exact equality holds because each msxPalette entry is on a level and has a fourth
        // component of 0, which neither form stores.
        EXPECT_EQ(memcmp(loaded.colors, saved.colors, sizeof(saved.colors)), 0);
    }
}
