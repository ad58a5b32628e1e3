/*
 * Tests the TAV writer by writing images with oWriteImageToTAVFile into temporary files and
 * parsing the bytes with a reader of its own. readRecord checks the record header and walks a
 * chain of blocks, each with an unpacked and a packed length, up to a zero terminator, and joins
 * the unpacked blocks into one stream. readCommands then splits that stream into palette (0x01),
 * register (0x00) and video-memory (0x02) commands ending in 0xFF. The expected bytes come from
 * literal tables, paletteWords, or convert, which runs ScreenConversion directly with the same
 * settings. Further tests cover appending, block-size limits, writing without a file, failed
 * writes and cutting a torn record back.
 */
#include "format_tav.h"
#include "packer.h"
#include "palette.h"
#include "pipeline.h"
#include "screen_settings.h"
#include "tav_block_decoder.h"
#include "test_support.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// A reader of TAV records and command streams, written from the format.

uint32_t littleEndian(const std::vector<uint8_t> &bytes, size_t at, int n)
{
    // Reads n bytes (at most 4) low byte first, walking from the highest byte down; for bytes
    // {0x34, 0x12} and n = 2, v becomes 0x12 and then 0x1234.
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = v * 256 + bytes[at + static_cast<size_t>(i)];
    return v;
}

// One parsed record; ok is set only when every block unpacked to its declared length and the
// length field reached the terminator, and fault holds the reason otherwise.
struct Record {
    bool ok = false;
    std::string fault;
    // Counts the bytes from just after the 6-byte magic to the end of the zero terminator.
    uint32_t length = 0;
    uint8_t kind = 0;
    // The unpacked length of each block in file order; the terminator is not included.
    std::vector<uint32_t> blockLengths;
    std::vector<uint8_t> stream; // the blocks unpacked and joined
    size_t end = 0;              // offset just past the record
};

// Parses the record that starts at offset at. Several records can follow each other in one file,
// so end is where the next one would start.
Record readRecord(const std::vector<uint8_t> &file, size_t at)
{
    Record r;
    // The 11 header bytes are the 6-byte magic, the 4-byte length and the kind byte; the size is
    // checked before memcmp reads them.
    if (file.size() < at + 11 || memcmp(file.data() + at, "MSXTAV", 6) != 0) {
        r.fault = "no record header";
        return r;
    }
    r.length = littleEndian(file, at + 6, 4);
    r.kind = file[at + 10];
    size_t next = at + 11;
    // Each block is a 2-byte unpacked length, a 2-byte packed length and the packed bytes; every
    // length is bounds-checked before it is used.
    for (;;) {
        if (next + 2 > file.size()) {
            r.fault = "the record ends inside a block";
            return r;
        }
        const uint32_t n = littleEndian(file, next, 2);
        next += 2;
        // An unpacked length of 0 is the terminator and has no packed length after it.
        if (n == 0)
            break;
        if (next + 2 > file.size()) {
            r.fault = "no packed length";
            return r;
        }
        const uint32_t m = littleEndian(file, next, 2);
        next += 2;
        if (next + m > file.size()) {
            r.fault = "the packed block runs past the file";
            return r;
        }
        // Only the m packed bytes are copied out, so decodeBlock cannot read into the next block.
        const BlockDecoding d = decodeBlock(std::vector<uint8_t>(file.begin() + static_cast<long>(next),
                                                                 file.begin() + static_cast<long>(next + m)));
        if (!d.ok) {
            r.fault = "block: " + d.fault;
            return r;
        }
        // A block that decodes cleanly but to a different size still fails, so the declared
        // lengths are held to what the packed data gives.
        if (d.bytes.size() != n) {
            r.fault = "a block unpacks to " + std::to_string(d.bytes.size()) + " bytes, not " + std::to_string(n);
            return r;
        }
        r.blockLengths.push_back(n);
        r.stream.insert(r.stream.end(), d.bytes.begin(), d.bytes.end());
        next += m;
    }
    r.end = next;
    // Worked case: a record at offset 0 with no blocks ends at 11 + 2 = 13, so its length field
    // must be 7.
    if (r.end != at + 6 + r.length) {
        r.fault = "the length field does not reach the terminator";
        return r;
    }
    r.ok = true;
    return r;
}

// One command of the stream; bytes holds only the payload, without the type and header bytes.
struct Command {
    uint8_t type;
    std::vector<uint8_t> bytes; // palette words, register triplets or video-memory data
    uint32_t address = 0;       // video memory; first palette entry
};

// The commands before the end byte, or a fault.
bool readCommands(const std::vector<uint8_t> &stream, std::vector<Command> *commands, std::string *fault)
{
    // Reads commands one after another. A payload length that runs past the stream or a header cut
    // short is a fault, and so is a stream that runs out before the 0xFF end byte.
    size_t next = 0;
    while (next < stream.size()) {
        Command c;
        c.type = stream[next++];
        size_t n = 0;
        // 0xFF must be the last byte of the stream; anything after it is a fault.
        if (c.type == 0xFF) {
            if (next != stream.size()) {
                *fault = "bytes after the end";
                return false;
            }
            return true;
        } else if (c.type == 0x01 && next + 2 <= stream.size()) {
            // Palette command: a first-entry byte and an entry count, with 2 bytes per entry; a
            // count of 16 gives 32 payload bytes.
            c.address = stream[next];
            n = 2u * stream[next + 1];
            next += 2;
        } else if (c.type == 0x00 && next + 1 <= stream.size()) {
            // Register command: a count byte and then that many 3-byte triplets.
            n = 3u * stream[next];
            next += 1;
        } else if (c.type == 0x02 && next + 6 <= stream.size()) {
            // Video-memory command: a 3-byte address and a 3-byte length, both low byte first.
            c.address = littleEndian(stream, next, 3);
            n = littleEndian(stream, next + 3, 3);
            next += 6;
        } else {
            *fault = "unknown or cut command " + std::to_string(c.type);
            return false;
        }
        // Checked for every type, so a length byte larger than the rest of the stream is reported
        // rather than read past the end.
        if (next + n > stream.size()) {
            *fault = "a command runs past the stream";
            return false;
        }
        c.bytes.assign(stream.begin() + static_cast<long>(next), stream.begin() + static_cast<long>(next + n));
        next += n;
        commands->push_back(c);
    }
    *fault = "no end byte";
    return false;
}

// Builds the expected palette payload: each colour becomes two bytes, red and blue levels in the
// first and green in the second.
std::vector<uint8_t> paletteWords(const Color *colors, int count)
{
    std::vector<uint8_t> words;
    for (int i = 0; i < count; i++) {
        // Scales 0..255 to 0..7 with rounding: 255 gives 1912/255 = 7 and 128 gives 1023/255 = 4.
        const int r = (colors[i].R * 7 + 127) / 255, g = (colors[i].G * 7 + 127) / 255,
                  b = (colors[i].B * 7 + 127) / 255;
        words.push_back(static_cast<uint8_t>(r * 16 + b));
        words.push_back(static_cast<uint8_t>(g));
    }
    return words;
}

// A null buffer gives an empty vector, so a screen without an odd buffer compares equal to
// nothing.
std::vector<uint8_t> contents(const ByteBuffer *buffer)
{
    if (!buffer)
        return {};
    return std::vector<uint8_t>(buffer->data, buffer->data + buffer->size);
}

// What the writer packs for these settings, from the conversion itself.
struct Screen {
    // The raw or packed video-memory data of the even and odd fields and the colour error that the
    // conversion measured.
    std::vector<uint8_t> even, odd;
    ColorError error;
};

// Runs the conversion that the writer relies on, with the same settings and packer mode, to give
// the bytes that each video-memory command should carry.
Screen convert(const Image &source, const ConversionSettings &s, uint32_t packerMode)
{
    ScreenRequest request;
    request.evenBuffer = 1;
    // The odd buffer is requested only for interlaced settings; otherwise odd stays empty.
    request.oddBuffer = s.bIsInterlaced() ? 1 : 0;
    request.packerMode = packerMode;
    ScreenConversion conversion;
    conversion.vRun(&source, &s, request);
    return Screen{contents(conversion.even.get()), contents(conversion.odd.get()), conversion.error};
}

// Writes one record per settings entry into a single temporary file and returns all the bytes.
// error receives the result of the last write only, and a file that cannot be created gives an
// empty vector.
std::vector<uint8_t> writeRecords(const Image &source, const std::vector<ConversionSettings> &settings,
                                  ColorError *error = nullptr, uint32_t packerMode = Packer::Raw)
{
    FILE *file = tmpfile();
    if (!file)
        return {};
    for (const ConversionSettings &s : settings) {
        const ColorError e = oWriteImageToTAVFile(&source, &s, file, nullptr, nullptr, packerMode);
        if (error)
            *error = e;
    }
    // The position after the last write is the file size, because every record is written at the
    // current position.
    std::vector<uint8_t> bytes(static_cast<size_t>(ftell(file)));
    rewind(file);
    if (!bytes.empty() && fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        bytes.clear();
    fclose(file);
    return bytes;
}

// Each test gets its own fresh 200×150 photo-like source image.
class TAVFile : public ::testing::Test {
protected:
    void SetUp() override { photo.reset(poMakePhotoLikeImage(200, 150, 11)); }
    std::unique_ptr<Image> photo;
};

// ---------------------------------------------------------------------------

TEST_F(TAVFile, Screen5RecordHoldsPaletteRegistersAndPixels)
{
    // Screen 5 with default settings and the Raw packer: one record covering the whole file.
    const ConversionSettings s = msxScreenSettings(ScreenMode::Screen5);
    ColorError error;
    const std::vector<uint8_t> file = writeRecords(*photo, {s}, &error);
    const Record r = readRecord(file, 0);
    ASSERT_TRUE(r.ok) << r.fault;
    EXPECT_EQ(r.end, file.size());
    // The record starts at offset 0 and ends at the file's end, so its length is the file size
    // less the 6 magic bytes.
    EXPECT_EQ(r.length, file.size() - 6);
    EXPECT_EQ(r.kind, 1);
    // 35 palette bytes (type, 2 header bytes, 32 words), 26 register bytes (type, count, 24),
    // 27143 video-memory bytes (type, 6 header bytes, 27136) and the end byte make 27205.
    EXPECT_EQ(r.stream.size(), 27205u);
    // The stream is cut into 16384-byte blocks and the last block holds the remaining 10821 bytes.
    EXPECT_EQ(r.blockLengths, (std::vector<uint32_t>{16384, 10821}));

    std::vector<Command> commands;
    std::string fault;
    ASSERT_TRUE(readCommands(r.stream, &commands, &fault)) << fault;
    // For this screen: palette, then registers, then one video-memory command, since the screen is
    // not interlaced.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].type, 0x01);
    EXPECT_EQ(commands[0].address, 0u);
    EXPECT_EQ(commands[0].bytes, paletteWords(kMSX2Palette, 16));
    EXPECT_EQ(commands[1].type, 0x00);
    // Eight register triplets: this screen's table followed by the closing triplets for registers
    // 2, 7 and 9.
    EXPECT_EQ(commands[1].bytes, (std::vector<uint8_t>{0x00, 0x06, 0xFF, 0x01, 0x00, 0x98, 0x03, 0x80,
                                                       0xFF, 0x04, 0x00, 0xFF, 0x08, 0x22, 0x22, 0x02,
                                                       0x1F, 0xFF, 0x07, 0x00, 0x0F, 0x09, 0x80, 0x8C}));
    EXPECT_EQ(commands[2].type, 0x02);
    EXPECT_EQ(commands[2].address, 0u);
    const Screen want = convert(*photo, s, Packer::Raw);
    EXPECT_EQ(commands[2].bytes.size(), 27136u);
    EXPECT_TRUE(commands[2].bytes == want.even);
    // Compared byte for byte, so the error that the writer returns must be exactly the
    // conversion's own.
    EXPECT_EQ(memcmp(&error, &want.error, sizeof(error)), 0);
}

// The registers, palette and video-memory commands of every screen, plain
// and interlaced, with a border colour that the byte-colour screens take
// whole.
TEST_F(TAVFile, CommandsOfEveryScreen)
{
    // kind is the record's kind byte, paletteWords the expected palette entry count, and
    // oddAddress the address of the second video-memory command, with 0 meaning there is none.
    struct Case {
        uint32_t screen;
        uint8_t interlaced;
        uint32_t packerMode;
        uint8_t kind;
        int paletteWords;             // 0: no palette command
        std::vector<uint8_t> table;   // the screen's own triplets
        std::vector<uint8_t> closing; // registers 2, 7 and 9
        uint32_t oddAddress;
    };
    const std::vector<uint8_t> t2 = {0x00, 0x02, 0xFF, 0x01, 0x80, 0x98, 0x03, 0xFF, 0xFF,
                                     0x04, 0x03, 0xFF, 0x05, 0x36, 0xFF, 0x06, 0x07, 0xFF};
    const std::vector<uint8_t> t3 = {0x00, 0x00, 0xFF, 0x01, 0x88, 0x98, 0x03, 0x00, 0xFF,
                                     0x04, 0x00, 0xFF, 0x05, 0x36, 0xFF, 0x06, 0x07, 0xFF};
    const std::vector<uint8_t> t5 = {0x00, 0x06, 0xFF, 0x01, 0x00, 0x98, 0x03, 0x80,
                                     0xFF, 0x04, 0x00, 0xFF, 0x08, 0x22, 0x22};
    const std::vector<uint8_t> t6 = {0x00, 0x08, 0xFF, 0x01, 0x00, 0x98, 0x03, 0x80,
                                     0xFF, 0x04, 0x00, 0xFF, 0x08, 0x22, 0x22};
    const std::vector<uint8_t> t7 = {0x00, 0x0A, 0xFF, 0x01, 0x00, 0x98, 0x03, 0xFF,
                                     0xFF, 0x04, 0x01, 0xFF, 0x08, 0x22, 0x22};
    const std::vector<uint8_t> t8 = {0x00, 0x0E, 0xFF, 0x01, 0x00, 0x98, 0x03, 0xFF,
                                     0xFF, 0x04, 0x01, 0xFF, 0x08, 0x02, 0x22};
    const std::vector<uint8_t> t10 = {0x00, 0x0E, 0xFF, 0x01, 0x00, 0x98, 0x03, 0x80, 0xFF,
                                      0x04, 0x00, 0xFF, 0x08, 0x22, 0x22, 0x19, 0x18, 0xFF};
    const std::vector<uint8_t> t12 = {0x00, 0x0E, 0xFF, 0x01, 0x00, 0x98, 0x03, 0x80, 0xFF,
                                      0x04, 0x00, 0xFF, 0x08, 0x02, 0x22, 0x19, 0x08, 0xFF};
    // The closing triplets with the border set to 0x6D: palette screens put 0x0D in register 7,
    // and the byte-colour tables put 0x6D there whole. The interlaced forms differ only in
    // registers 2 and 9.
    const std::vector<uint8_t> plain = {2, 0x1F, 0xFF, 7, 0x0D, 0x0F, 9, 0x80, 0x8C};
    const std::vector<uint8_t> laced = {2, 0x3F, 0xFF, 7, 0x0D, 0x0F, 9, 0x8C, 0x8C};
    const std::vector<uint8_t> plainByte = {2, 0x1F, 0xFF, 7, 0x6D, 0xFF, 9, 0x80, 0x8C};
    const std::vector<uint8_t> lacedByte = {2, 0x3F, 0xFF, 7, 0x6D, 0xFF, 9, 0x8C, 0x8C};
    // Screen 2 is listed as interlaced but has oddAddress 0, so it is expected to give a single
    // video-memory command. Screens 2 and 3 close with registers 2 and 7 only.
    const Case cases[] = {
        {ScreenMode::Screen2, 1, Packer::Raw, 0, 16, t2, {2, 0x06, 0xFF, 7, 0x0D, 0x0F}, 0},
        {ScreenMode::Screen3, 0, Packer::Raw, 0, 16, t3, {2, 0x02, 0xFF, 7, 0x0D, 0x0F}, 0},
        {ScreenMode::Screen5, 1, Packer::Raw, 1, 16, t5, laced, 0x08000},
        {ScreenMode::Screen6, 0, Packer::Raw, 1, 4, t6, plain, 0},
        {ScreenMode::Screen6, 1, Packer::LZW, 1, 4, t6, laced, 0x08000},
        {ScreenMode::Screen7, 1, Packer::Raw, 1, 16, t7, laced, 0x10000},
        {ScreenMode::Screen8, 0, Packer::Raw, 1, 0, t8, plainByte, 0},
        {ScreenMode::Screen8, 1, Packer::Raw, 1, 0, t8, lacedByte, 0x10000},
        {ScreenMode::Screen10, 0, Packer::Raw, 2, 16, t10, plain, 0},
        {ScreenMode::Screen10, 1, Packer::Raw, 2, 16, t10, laced, 0x10000},
        {ScreenMode::Screen12, 0, Packer::LZW, 2, 0, t12, plainByte, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("screen " + std::to_string(c.screen) + " interlaced " + std::to_string(c.interlaced));
        ConversionSettings s = msxScreenSettings(c.screen);
        s.InterlacedMode = c.interlaced;
        // The same border for every case, so the register 7 values in the closing tables apply to
        // all of them.
        s.Bordercolor = 0x6D;
        const std::vector<uint8_t> file = writeRecords(*photo, {s}, nullptr, c.packerMode);
        const Record r = readRecord(file, 0);
        ASSERT_TRUE(r.ok) << r.fault;
        EXPECT_EQ(r.kind, c.kind);
        std::vector<Command> commands;
        std::string fault;
        ASSERT_TRUE(readCommands(r.stream, &commands, &fault)) << fault;

        // k steps through the commands in their required order: the optional palette command, then
        // the registers, then the video-memory data.
        size_t k = 0;
        if (c.paletteWords) {
            ASSERT_GT(commands.size(), k);
            EXPECT_EQ(commands[k].type, 0x01);
            EXPECT_EQ(commands[k].bytes, paletteWords(kMSX2Palette, c.paletteWords));
            k++;
        }
        std::vector<uint8_t> triplets = c.table;
        triplets.insert(triplets.end(), c.closing.begin(), c.closing.end());
        ASSERT_GT(commands.size(), k);
        EXPECT_EQ(commands[k].type, 0x00);
        EXPECT_EQ(commands[k].bytes, triplets);
        k++;

        const Screen want = convert(*photo, s, c.packerMode);
        // Interlacing is judged by oddAddress and not by c.interlaced, so the interlaced screen 2
        // case expects one data command.
        const bool interlaced = c.oddAddress != 0;
        // Nothing may follow the video-memory commands apart from the end byte, which readCommands
        // has already consumed.
        ASSERT_EQ(commands.size(), k + (interlaced ? 2 : 1));
        EXPECT_EQ(commands[k].type, 0x02);
        EXPECT_EQ(commands[k].address, 0u);
        EXPECT_TRUE(commands[k].bytes == want.even);
        if (interlaced) {
            EXPECT_EQ(commands[k + 1].type, 0x02);
            EXPECT_EQ(commands[k + 1].address, c.oddAddress);
            EXPECT_TRUE(commands[k + 1].bytes == want.odd);
            // Only raw data has a known size, and each field of an interlaced screen fills the
            // same number of bytes.
            if (c.packerMode == Packer::Raw) {
                EXPECT_EQ(want.odd.size(), want.even.size());
            }
        }
    }
}

// Screen 10 always carries its palette words: without Screen10Palette those
// of PaletteType, all zero for "Auto".
TEST_F(TAVFile, Screen10PaletteWithoutItsOwnPalette)
{
    // PaletteType Auto with no Screen10Palette still has to produce a palette command.
    ConversionSettings s = msxScreenSettings(ScreenMode::Screen10);
    s.PaletteType = PaletteType::Auto;
    const Record r = readRecord(writeRecords(*photo, {s}), 0);
    ASSERT_TRUE(r.ok) << r.fault;
    std::vector<Command> commands;
    std::string fault;
    ASSERT_TRUE(readCommands(r.stream, &commands, &fault)) << fault;
    ASSERT_EQ(commands[0].type, 0x01);
    // Sixteen words of two zero bytes each.
    EXPECT_EQ(commands[0].bytes, std::vector<uint8_t>(32, 0));
}

TEST_F(TAVFile, SavesAppendRecordsOneAfterAnother)
{
    // A screen 3 record followed by a screen 8 record with 20000-byte blocks, saved by two
    // separate calls into one file.
    ConversionSettings first = msxScreenSettings(ScreenMode::Screen3);
    ConversionSettings second = msxScreenSettings(ScreenMode::Screen8);
    second.TAVBlockSize = 20000;
    TempDir dir;
    const std::string path = dir.file("two.tav");
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    oWriteImageToTAVFile(photo.get(), &first, file, nullptr, nullptr, Packer::Raw);
    const long afterFirst = ftell(file);
    fclose(file);
    const size_t firstSize = readFileBytes(path).size();
    EXPECT_EQ(static_cast<size_t>(afterFirst), firstSize);
    // Reopened as a save into an existing file does it: at its end.
    file = fopen(path.c_str(), "r+b");
    ASSERT_TRUE(file);
    // The second write starts at the stream position, so the file is reopened for update and
    // positioned at its end.
    ASSERT_EQ(fseek(file, 0, SEEK_END), 0);
    oWriteImageToTAVFile(photo.get(), &second, file, nullptr, nullptr, Packer::Raw);
    const long position = ftell(file);
    fclose(file);

    const std::vector<uint8_t> bytes = readFileBytes(path);
    EXPECT_EQ(static_cast<size_t>(position), bytes.size());
    const Record a = readRecord(bytes, 0);
    ASSERT_TRUE(a.ok) << a.fault;
    EXPECT_EQ(a.end, firstSize);
    EXPECT_EQ(a.kind, 0);
    const Record b = readRecord(bytes, a.end);
    ASSERT_TRUE(b.ok) << b.fault;
    EXPECT_EQ(b.end, bytes.size());
    EXPECT_EQ(b.kind, 1);
    // Screen 8 gives 26 register bytes, 54279 video-memory bytes (7 + 54272) and the end byte,
    // 54306 in all, which splits into 20000, 20000 and 14306.
    EXPECT_EQ(b.blockLengths, (std::vector<uint32_t>{20000, 20000, 54306 - 40000}));
}

// A block size the record cannot hold is held to 1..58248.
TEST_F(TAVFile, BlockSizeIsHeldToWhatTheLengthFieldsHold)
{
    // piece is the block size that the writer is expected to use: 0 and -7 become 1, 1000 stays,
    // and 70000 is lowered to 58248.
    struct Case {
        int32_t blockSize;
        uint32_t screen;
        uint8_t interlaced;
        uint32_t piece;
    } cases[] = {
        {0, ScreenMode::Screen3, 0, 1},
        {-7, ScreenMode::Screen3, 0, 1},
        {1000, ScreenMode::Screen3, 0, 1000},
        {70000, ScreenMode::Screen7, 1, 58248},
        {58248, ScreenMode::Screen7, 1, 58248},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.blockSize);
        ConversionSettings s = msxScreenSettings(c.screen);
        s.InterlacedMode = c.interlaced;
        ConversionSettings plain = s;
        plain.TAVBlockSize = 16384;
        s.TAVBlockSize = c.blockSize;
        // The same image with the standard 16384-byte blocks gives the reference stream, so only
        // the framing may change.
        const Record r = readRecord(writeRecords(*photo, {s}), 0);
        ASSERT_TRUE(r.ok) << r.fault;
        const Record want = readRecord(writeRecords(*photo, {plain}), 0);
        ASSERT_TRUE(want.ok) << want.fault;
        EXPECT_TRUE(r.stream == want.stream);
        ASSERT_FALSE(r.blockLengths.empty());
        for (size_t i = 0; i + 1 < r.blockLengths.size(); i++)
            ASSERT_EQ(r.blockLengths[i], c.piece) << i;
        // Every block but the last is exactly piece bytes, and the block count is the rounded-up
        // quotient of stream size by piece.
        EXPECT_EQ(r.blockLengths.size(), (r.stream.size() + c.piece - 1) / c.piece);
    }
}

// Without a file the writer is the preview's conversion: the same preview,
// palette and error, nothing written.
TEST_F(TAVFile, WithoutAFileOnlyConverts)
{
    // Writing to a file and writing with a null file must agree on everything except the file
    // contents.
    for (uint32_t screen : {ScreenMode::Screen2, ScreenMode::Screen6, ScreenMode::Screen12}) {
        SCOPED_TRACE(screen);
        ConversionSettings s = msxScreenSettings(screen);
        FILE *file = tmpfile();
        ASSERT_TRUE(file);
        Image *withFile = nullptr, *withoutFile = nullptr;
        Palette paletteWith, paletteWithout;
        const ColorError a = oWriteImageToTAVFile(photo.get(), &s, file, &withFile, &paletteWith, Packer::Raw);
        fclose(file);
        // Null file and packer mode 0: only the preview, the palette and the error are produced.
        const ColorError b = oWriteImageToTAVFile(photo.get(), &s, nullptr, &withoutFile, &paletteWithout, 0);
        std::unique_ptr<Image> ownedA(withFile), ownedB(withoutFile);
        ASSERT_TRUE(withFile && withoutFile);
        // Bytewise comparison of the two returned ColorError values.
        EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
        // A positive red error shows that a real conversion ran and the agreement is not between
        // two zeroed results.
        EXPECT_GT(a.errorR, 0.0);
        ASSERT_EQ(withFile->width, withoutFile->width);
        ASSERT_EQ(withFile->height, withoutFile->height);
        EXPECT_EQ(memcmp(withFile->pixels, withoutFile->pixels,
                         static_cast<size_t>(withFile->width) * withFile->height * 3),
                  0);
        EXPECT_EQ(paletteWith.count, paletteWithout.count);
        EXPECT_EQ(memcmp(paletteWith.colors, paletteWithout.colors, sizeof(paletteWith.colors)), 0);
    }
}

TEST_F(TAVFile, UnknownScreenWritesNothing)
{
    // ScreenMode::Count is the count of modes, not a screen that the writer handles.
    ConversionSettings s = msxScreenSettings(ScreenMode::Count);
    FILE *file = tmpfile();
    ASSERT_TRUE(file);
    Image *preview = nullptr;
    testing::internal::CaptureStderr();
    const ColorError e = oWriteImageToTAVFile(photo.get(), &s, file, &preview, nullptr, Packer::Raw);
    const std::string report = testing::internal::GetCapturedStderr();
    std::unique_ptr<Image> owned(preview);
    // Nothing is written, and the problem appears on stderr instead.
    EXPECT_EQ(ftell(file), 0);
    fclose(file);
    EXPECT_NE(report.find("Function: oWriteImageToTAVFile"), std::string::npos) << report;
    EXPECT_NE(report.find("Unhandled screen type."), std::string::npos) << report;
    // The returned error is all zero for a screen that was not converted.
    EXPECT_EQ(e.errorR + e.errorG + e.errorB, 0.0);
    ASSERT_TRUE(owned);
    // A preview is still returned for the unknown screen, with these dimensions.
    EXPECT_EQ(owned->width, 256);
    EXPECT_EQ(owned->height, 212);
}

// A stream that cannot take the record is reported, not passed off as saved.
TEST_F(TAVFile, FailedWriteIsReported)
{
    TempDir dir;
    const std::string path = dir.file("read-only.tav");
    ASSERT_TRUE(writeFileBytes(path, {}));
    // Opened read-only, so every write of the record to this stream fails.
    FILE *file = fopen(path.c_str(), "rb");
    ASSERT_TRUE(file);
    const ConversionSettings s = msxScreenSettings(ScreenMode::Screen5);
    testing::internal::CaptureStderr();
    const ColorError e = oWriteImageToTAVFile(photo.get(), &s, file, nullptr, nullptr, Packer::Raw);
    const std::string report = testing::internal::GetCapturedStderr();
    fclose(file);
    EXPECT_NE(report.find("Function: oWriteImageToTAVFile"), std::string::npos) << report;
    EXPECT_NE(report.find("Message: Unable to write the TAV record."), std::string::npos) << report;
    EXPECT_EQ(e.errorR + e.errorG + e.errorB, 0.0);
    // The file stays as empty as it was created.
    EXPECT_TRUE(readFileBytes(path).empty());
}

// A record that the disk takes only in part is cut off again, and the same
// stream goes on from where it began: nothing of the torn record is left
// buffered to land later, and the next record is the second in the file.
TEST_F(TAVFile, AFailedAppendIsCutBackAndTheStreamGoesOnFromThere)
{
    TempDir dir;
    const std::string path = dir.file("cut.tav");
    const ConversionSettings first = msxScreenSettings(ScreenMode::Screen5);
    const ConversionSettings second = msxScreenSettings(ScreenMode::Screen8);
    // Read/write mode, so the same stream can be cut back and written again after the failure.
    FILE *file = fopen(path.c_str(), "w+b");
    ASSERT_TRUE(file);
    oWriteImageToTAVFile(photo.get(), &first, file, nullptr, nullptr, Packer::Raw);
    const long one = ftell(file);
    ASSERT_GT(one, 0);
    ColorError e;
    std::string report;
    {
        // The size limit lives only inside these braces and allows 5000 bytes beyond the first
        // record, so the screen 8 record can be written only in part.
        const FileSizeLimit full(static_cast<rlim_t>(one) + 5000);
        ASSERT_TRUE(full.active());
        PipedStderr captured;
        e = oWriteImageToTAVFile(photo.get(), &second, file, nullptr, nullptr, Packer::Raw);
        report = captured.text();
    }
    EXPECT_EQ(e.errorR + e.errorG + e.errorB, 0.0);
    EXPECT_NE(report.find("Message: Unable to write the TAV record."), std::string::npos) << report;
    EXPECT_NE(report.find("Message: The TAV file was cut back to the " + std::to_string(one) +
                          " bytes it held before the save."),
              std::string::npos)
        << report;
    // The position is back at the end of the first record, so the next save on this stream starts
    // there.
    EXPECT_EQ(ftell(file), one);
    oWriteImageToTAVFile(photo.get(), &second, file, nullptr, nullptr, Packer::Raw);
    fclose(file);

    const std::vector<uint8_t> bytes = readFileBytes(path);
    const Record a = readRecord(bytes, 0);
    ASSERT_TRUE(a.ok) << a.fault;
    EXPECT_EQ(a.end, static_cast<size_t>(one));
    const Record b = readRecord(bytes, a.end);
    ASSERT_TRUE(b.ok) << b.fault;
    EXPECT_EQ(b.end, bytes.size());
    // The record written after the failure carries the same stream as a fresh write of the same
    // settings, so nothing of the torn record has mixed into it.
    EXPECT_EQ(b.stream, readRecord(writeRecords(*photo, {second}), 0).stream);
}

TEST(TAVCommands, MissingPartsAddNothing)
{
    // Each null argument must leave the command buffer untouched, whichever one is missing.
    const ConversionSettings s = msxScreenSettings(ScreenMode::Screen5);
    const uint8_t table[3] = {0x00, 0x06, 0xFF};
    ByteBuffer stream;
    ByteBuffer data;
    vAppendVDPCommand(&s, nullptr, table, 3, 0, 1);
    vAppendVDPCommand(&s, &stream, nullptr, 3, 0, 1);
    vAppendVRAMCommand(nullptr, &data, 0);
    vAppendVRAMCommand(&stream, nullptr, 0x8000);
    EXPECT_EQ(stream.size, 0);
    // An empty buffer still makes a command, of length 0.
    vAppendVRAMCommand(&stream, &data, 0x12345);
    // Type 0x02, the address 0x12345 as three bytes low first, then a length of 0 as three bytes.
    EXPECT_EQ(contents(&stream), (std::vector<uint8_t>{0x02, 0x45, 0x23, 0x01, 0x00, 0x00, 0x00}));
}

} // namespace
