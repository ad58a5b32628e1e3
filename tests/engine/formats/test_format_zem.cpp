/*
 * Tests the ZEM reader and the LZW decoder behind it. zemFile builds a file in the writer's
 * layout: a screen code byte, a zero byte, sixteen palette words when colours are given, and an
 * LZW stream packed by Packer. poReadBytes feeds those bytes to poReadImageFromZEMFile, and the
 * result is compared with a converter's preview or a screen decoder run on a VRAM model holding
 * the same data. unpackedLZW is compared with freshMemoryWith, a new model's memory with the bytes
 * placed at address 0. The rest covers robustness: unknown codes, short files, sources that never
 * end, cut and random streams, and one decode running inside another.
 */
#include "bytebuffer.h"
#include "converters.h"
#include "format_zem.h"
#include "packer.h"
#include "palette.h"
#include "screenfile_support.h"
#include "settings.h"
#include "test_support.h"
#include "vram.h"

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// Copies the buffer's bytes into a vector.
std::vector<uint8_t> contents(const ByteBuffer &buffer)
{
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.size);
}

// Packs bytes with the LZW packer, 8 bits per symbol, flushing after the last byte before the
// buffer is read.
std::vector<uint8_t> packLZW(const std::vector<uint8_t> &bytes)
{
    ByteBuffer buffer;
    Packer packer(Packer::LZW, 0);
    // 8 is the symbol width, matching the width that each vWrite uses.
    packer.vReset(&buffer, 8);
    for (uint8_t b : bytes)
        packer.vWrite(b, 8);
    packer.vFlush();
    return contents(buffer);
}

// The palette word of an entry, low byte first.
void vAppendPaletteWords(std::vector<uint8_t> &file, const Color *colors)
{
    // Always sixteen entries, so colors must hold at least 16 colours even for screens with fewer.
    for (int i = 0; i < 16; i++) {
        file.push_back(static_cast<uint8_t>(iComponentToLevel(colors[i].R) << 4 | iComponentToLevel(colors[i].B)));
        file.push_back(static_cast<uint8_t>(iComponentToLevel(colors[i].G)));
    }
}

// A ZEM file as the writer lays it out: code, 0, the palette words when
// colors is given, the packed stream.
std::vector<uint8_t> zemFile(uint8_t code, const Color *colors, const std::vector<uint8_t> &stream)
{
    // For example, code 0 with no colours and stream S gives {0, 0} followed by S; with colours,
    // 32 palette bytes come between them.
    std::vector<uint8_t> file = {code, 0};
    if (colors)
        vAppendPaletteWords(file, colors);
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

// Returns the reader's image, which the caller owns, and reports through position where the reader
// left the file, or returns null when the bytes cannot be opened as a file.
Image *poReadBytes(const std::vector<uint8_t> &file, const ConversionSettings &settings, Palette *palette = nullptr,
                   long *position = nullptr)
{
    FILE *f = openBytesAsFile(file);
    if (!f)
        return nullptr;
    Image *image = poReadImageFromZEMFile(f, &settings, palette);
    if (position)
        *position = ftell(f);
    fclose(f);
    return image;
}

// What a new model holds with bytes at address 0 (and no more than fits).
std::vector<uint8_t> freshMemoryWith(const std::vector<uint8_t> &bytes)
{
    // Starts from whatever a newly constructed VRAM holds, so untouched bytes match the decoder's
    // own starting memory.
    VRAM vram;
    std::vector<uint8_t> memory(vram.memory, vram.memory + VRAM::kSize);
    // Bytes beyond VRAM::kSize are dropped, as the decoder drops them.
    for (size_t i = 0; i < bytes.size() && i < memory.size(); i++)
        memory[i] = bytes[i];
    return memory;
}

ConversionSettings defaultSettings()
{
    ConversionSettings settings;
    settings.vSetDefaults();
    return settings;
}

bool samePixels(const Image &a, const Image &b)
{
    // Equal only for same-sized images with 3 bytes per pixel in both and identical pixel bytes.
    return a.width == b.width && a.height == b.height && a.bytesPerPixel == 3 && b.bytesPerPixel == 3 &&
           memcmp(a.pixels, b.pixels, static_cast<size_t>(a.width) * a.height * 3) == 0;
}

// Sixteen different MSX colours.
Palette msxPalette(uint32_t count)
{
    Palette palette;
    // Every one of the 16 colours is filled whatever count is, so only the count changes between
    // screens.
    for (int i = 0; i < 16; i++)
        palette.colors[i] = Color{static_cast<uint8_t>(iLevelToComponent(i & 7)),
                                  static_cast<uint8_t>(iLevelToComponent((i >> 3) * 5 + 1)),
                                  static_cast<uint8_t>(iLevelToComponent((i * 5) & 7)), 0};
    palette.count = count;
    return palette;
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed, uint32_t alphabet = 256)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(random() % alphabet);
    return bytes;
}

} // namespace

// Screens 5 to 8, plain and interlaced; the aspect field is the grid's own ratio before the
// reader's constant factor.
TEST(ZEMReader, ConvertedScreensReadBackAsTheConvertersPreview)
{
    // The converters' data packed into a ZEM file as the writer frames it,
    // every row in order, must read back as exactly the picture that the
    // converter painted.
    struct Case {
        const char *what;
        uint8_t code;
        int32_t width;
        uint32_t colors; // 0: screen 8
        double aspect;   // of the screen's pixel grid
    } cases[] = {
        {"screen 5", ZEMScreenCode::Screen5, 256, 16, 1.0},
        {"screen 6", ZEMScreenCode::Screen6, 512, 4, 0.5},
        {"screen 7", ZEMScreenCode::Screen7, 512, 16, 0.5},
        {"screen 8", ZEMScreenCode::Screen8, 256, 0, 1.0},
    };
    const ConversionSettings settings = defaultSettings();
    for (const Case &c : cases)
        for (bool interlaced : {false, true}) {
            const int32_t height = interlaced ? 424 : 212;
            std::unique_ptr<Image> source(poMakePhotoLikeImage(c.width, height, 3));
            // Filled by the packed conversion as the image that the converter paints.
            std::unique_ptr<Image> preview(new Image(c.width, height, 3, 2, 1.0));
            ByteBuffer packed, raw;
            Palette palette = msxPalette(c.colors);
            if (c.colors) {
                // Packed into packed with the preview, for the file.
                oConvertToPaletteIndexes(source.get(), &palette, 0.5, &packed, nullptr, Packer::LZW, preview.get(),
                                         DeltaMethod::RGB, 1.0);
                // The same conversion, raw and without a preview, gives the bytes that the packed
                // stream must unpack to.
                oConvertToPaletteIndexes(source.get(), &palette, 0.5, &raw, nullptr, Packer::Raw, nullptr,
                                         DeltaMethod::RGB, 1.0);
            } else {
                oConvertToScreen8(source.get(), 0.5, &packed, nullptr, Packer::LZW, preview.get(), DeltaMethod::RGB);
                oConvertToScreen8(source.get(), 0.5, &raw, nullptr, Packer::Raw, nullptr, DeltaMethod::RGB);
            }
            // Screen 6 writes 16 words: its 4 colours, then 12 repeats of
            // the fourth.
            Palette words = palette;
            words.vSetColorCount(16);
            // The Interlaced flag is ORed onto the screen code.
            const uint8_t code = static_cast<uint8_t>(c.code | (interlaced ? uint32_t{ZEMScreenCode::Interlaced} : 0u));
            const std::vector<uint8_t> file = zemFile(code, c.colors ? words.colors : nullptr, contents(packed));
            const std::string label = std::string(c.what) + (interlaced ? ", interlaced" : "");

            // Bytes per row: width/4 for four colours, width/2 for sixteen, width for screen 8;
            // screen 5 gives 256/2 × 212 = 27136.
            ASSERT_EQ(raw.size, c.width / (c.colors == 4 ? 4 : (c.colors ? 2 : 1)) * height) << label;
            // The packed data alone must already unpack to the raw bytes over fresh memory, apart
            // from any work of the reader.
            EXPECT_EQ(unpackedLZW(contents(packed)), freshMemoryWith(contents(raw))) << label;
            Palette out;
            std::unique_ptr<Image> image(poReadBytes(file, settings, &out));
            ASSERT_NE(image, nullptr) << label;
            EXPECT_TRUE(samePixels(*image, *preview)) << label;
            // Interlacing doubles the grid's ratio, and the reader multiplies every ratio by the
            // same constant.
            EXPECT_EQ(image->pixelAspectRatio, (interlaced ? 2.0 : 1.0) * c.aspect * 1.1041666666666667) << label;
            if (c.colors) {
                // The reader returns all sixteen file words, screen 6's repeats included.
                EXPECT_EQ(out.count, 16u);
                EXPECT_EQ(memcmp(out.colors, words.colors, sizeof(words.colors)), 0) << label;
            }
        }
}

TEST(ZEMReader, EveryScreenCodeUnpacksFromAddressZeroAndDecodesItsScreen)
{
    // Random video memory: the file must give what the screen's decoder
    // makes of the same memory and palette.
    using Decode = std::function<Image *(const VRAM *, bool interlaced, uint32_t interpolation)>;
    // bytes is the unpacked data size for one field; palette says whether the file carries palette
    // words; canInterlace says whether the interlace bit doubles the data.
    struct Case {
        const char *what;
        uint8_t code;
        bool palette;
        size_t bytes; // not interlaced
        bool canInterlace;
        Decode decode;
    } cases[] = {
        {"screen 2", ZEMScreenCode::Screen2, true, 0x3800, false, [](const VRAM *v, bool, uint32_t) {
             return poDecodeScreen2(v);
         }},
        {"screen 3", ZEMScreenCode::Screen3, true, 0x600, false, [](const VRAM *v, bool, uint32_t) {
             return poDecodeScreen3(v);
         }},
        {"screen 5", ZEMScreenCode::Screen5, true, 27136, true, [](const VRAM *v, bool i, uint32_t) {
             return poDecodeScreen5(v, i, false);
         }},
        {"screen 6", ZEMScreenCode::Screen6, true, 27136, true, [](const VRAM *v, bool i, uint32_t) {
             return poDecodeScreen6(v, i, false);
         }},
        {"screen 7", ZEMScreenCode::Screen7, true, 54272, true, [](const VRAM *v, bool i, uint32_t) {
             return poDecodeScreen7(v, i, false);
         }},
        {"screen 8", ZEMScreenCode::Screen8, false, 54272, true, [](const VRAM *v, bool i, uint32_t) {
             return poDecodeScreen8(v, i, false);
         }},
        {"screen 10", ZEMScreenCode::Screen10, true, 54272, true, [](const VRAM *v, bool i, uint32_t m) {
             return poDecodeScreen10(v, i, m, false);
         }},
        {"screen 12", ZEMScreenCode::Screen12, false, 54272, true, [](const VRAM *v, bool i, uint32_t m) {
             return poDecodeScreen12(v, i, m, false);
         }},
    };
    ConversionSettings settings = defaultSettings();
    const Palette palette = msxPalette(16);
    // seed changes on every pass, so each combination gets its own data.
    uint32_t seed = 1;
    for (const Case &c : cases)
        for (bool interlaced : {false, true})
            for (uint32_t interpolation : {YJK2RGBInterpolation::None, YJK2RGBInterpolation::Lanczos3}) {
                settings.YJK2RGBInterpolation = interpolation;
                // Few symbols make long strings, all of them many resets.
                seed++;
                // Odd seeds draw from 4 symbols and even seeds from all 256.
                const std::vector<uint8_t> data =
                    randomBytes(c.bytes * (interlaced && c.canInterlace ? 2 : 1), seed, seed % 2 ? 4 : 256);
                const uint8_t code =
                    static_cast<uint8_t>(c.code | (interlaced ? uint32_t{ZEMScreenCode::Interlaced} : 0u));
                const std::vector<uint8_t> file = zemFile(code, c.palette ? palette.colors : nullptr, packLZW(data));
                const std::string label = std::string(c.what) + (interlaced ? ", interlaced" : "") +
                                          ", interpolation " + std::to_string(interpolation);

                // The model that the screen's decoder reads: the random data at address 0, and the
                // palette only for screens whose file has one.
                VRAM expected;
                memcpy(expected.memory, data.data(), data.size());
                if (c.palette)
                    memcpy(expected.palette, palette.colors, sizeof(palette.colors));
                // Screens that ignore interpolation still receive it through the lambda and drop
                // it.
                std::unique_ptr<Image> wanted(c.decode(&expected, interlaced, interpolation));
                std::unique_ptr<Image> image(poReadBytes(file, settings));
                ASSERT_NE(image, nullptr) << label;
                EXPECT_TRUE(samePixels(*image, *wanted)) << label;
                // Screens 2 and 3 ignore the interlace bit.
                EXPECT_EQ(image->height, c.canInterlace ? (interlaced ? 424 : 212) : (c.code == 8 ? 192 : 48))
                    << label;
                // The reader's ratio is the decoder's own times the same constant that the other
                // tests use.
                EXPECT_EQ(image->pixelAspectRatio, wanted->pixelAspectRatio * 1.1041666666666667) << label;
            }
}

TEST(ZEMReader, PixelAspectIncludesTheMSXPixelAspectOfTheSettings)
{
    ConversionSettings settings = defaultSettings();
    const Palette palette = msxPalette(16);
    // code is the ZEM screen byte, realAspect sets RealMSXAspectRatio and aspect is the expected
    // ratio.
    struct Case {
        uint8_t code;
        uint8_t realAspect;
        double aspect;
    } cases[] = {
        {0x00, 0, 1.1041666666666667}, {0x10, 0, 2.0 * 1.1041666666666667}, {0x00, 1, 1.138},
        {0x11, 1, 1.138},              {0x08, 0, 1.1041666666666667},       {0x03, 1, 1.138},
    };
    for (const Case &c : cases) {
        // With RealMSXAspectRatio set, every case expects 1.138 whatever the code; without it,
        // code 0x10 doubles the constant.
        settings.RealMSXAspectRatio = c.realAspect;
        // Codes whose low four bits are 3 are written without palette words, like the other
        // palette-less screen in the previous test.
        std::unique_ptr<Image> image(
            poReadBytes(zemFile(c.code, (c.code & 15) == 3 ? nullptr : palette.colors, packLZW({1, 2, 3})), settings));
        ASSERT_NE(image, nullptr) << int(c.code);
        EXPECT_EQ(image->pixelAspectRatio, c.aspect) << int(c.code);
    }
}

TEST(ZEMReader, UnknownScreenCodesAndFilesWithoutAHeaderGiveNoPicture)
{
    const ConversionSettings settings = defaultSettings();
    const std::vector<uint8_t> rest = zemFile(0, msxPalette(16).colors, packLZW({1, 2, 3}));
    testing::internal::CaptureStderr();
    // Each code replaces the first byte of a well-formed screen file.
    for (uint8_t code : {6, 7, 10, 11, 12, 13, 14, 15, 0x16, 0x1F}) {
        std::vector<uint8_t> file = rest;
        file[0] = code;
        Palette out;
        // A marker colour that must survive, showing that the palette is not touched for a
        // rejected code.
        out.colors[0] = Color{1, 2, 3, 4};
        long position = -1;
        // position starts at -1, so a reader that never reports would fail the check.
        std::unique_ptr<Image> image(poReadBytes(file, settings, &out, &position));
        EXPECT_EQ(image.get(), nullptr) << int(code);
        EXPECT_EQ(position, 2) << int(code); // nothing read past the header
        EXPECT_TRUE(colorIs(out.colors[0], 1, 2, 3, 4)) << int(code);
    }
    // An empty file and a file with only the code byte give no picture.
    for (const std::vector<uint8_t> &file : {std::vector<uint8_t>{}, std::vector<uint8_t>{0}}) {
        std::unique_ptr<Image> image(poReadBytes(file, settings));
        EXPECT_EQ(image.get(), nullptr) << file.size();
    }
    // All of these rejections are silent on stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A source that never ends (a device, a pipe) ends the read all the same,
// after a few bytes: resets give no output, literals fill the dictionary.
TEST(ZEMReader, EndlessSourcesEndAfterAFewBytes)
{
    const ConversionSettings settings = defaultSettings();
    struct Case {
        const char *what;
        uint8_t fill;
    } cases[] = {
        {"nothing but resets", 0x00},
        {"nothing but literals", 0xFF},
        {"literals and codes", 0x55},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EndlessSource source;
        // A code 0 header and palette words, then fill repeated up to cap bytes.
        source.prefix = zemFile(0, msxPalette(16).colors, {});
        source.fill = c.fill;
        // The cap of 8 MiB keeps a reader that never stops from running forever.
        source.cap = size_t{8} << 20;
        FILE *f = openEndless(&source);
        ASSERT_TRUE(f);
        std::unique_ptr<Image> image(poReadImageFromZEMFile(f, &settings, nullptr));
        fclose(f);
        // given counts the bytes handed over, which must stay below 64 KiB for every fill.
        EXPECT_LT(source.given, size_t{64} << 10);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 256);
        EXPECT_EQ(image->height, 212);
    }
}

TEST(ZEMReader, ShortFileDecodesWithZeroPaletteWordsAndEmptyMemory)
{
    const ConversionSettings settings = defaultSettings();
    // The header and two and a half palette words.
    Palette out;
    // The 5 bytes after the header are word 0 {0x70, 0x00}, word 1 {0x77, 0x07} and half of word
    // 2, {0x07}.
    std::unique_ptr<Image> image(poReadBytes({0x00, 0x00, 0x70, 0x00, 0x77, 0x07, 0x07}, settings, &out));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 256);
    EXPECT_EQ(image->height, 212);
    // Word 0: 0x70 puts red level 7 in the high four bits with blue 0, and green is 0, which gives
    // 255, 0, 0. Word 1 gives white, and word 2's 0x07 gives blue 7 with its missing green byte
    // read as 0.
    EXPECT_TRUE(colorIs(out.colors[0], 255, 0, 0, 0));
    EXPECT_TRUE(colorIs(out.colors[1], 255, 255, 255, 0));
    EXPECT_TRUE(colorIs(out.colors[2], 0, 0, 255, 0));
    EXPECT_TRUE(colorIs(out.colors[15], 0, 0, 0, 0));
    // Every pixel is colour 0 of the file.
    for (int32_t y : {0, 100, 211})
        for (int32_t x : {0, 255})
            EXPECT_TRUE(colorIs(image->oGetPixel(x, y), 255, 0, 0, 255)) << x << ", " << y;
}

TEST(LZWDecoder, UnpacksWhatThePackerPacked)
{
    std::vector<uint8_t> runs;
    // 300 runs of lengths 1 to 300, each of one byte value (i × 31 kept to 8 bits).
    for (int i = 0; i < 300; i++)
        runs.insert(runs.end(), static_cast<size_t>(i * 7 % 300 + 1), static_cast<uint8_t>(i * 31));
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(256, 212));
    ByteBuffer screen8;
    // Raw screen 8 data of a photo-like picture, as real content to pack.
    oConvertToScreen8(photo.get(), 0.0, &screen8, nullptr, Packer::Raw, nullptr, DeltaMethod::RGB);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"one byte", {0x5A}},
        {"three repeats", {97, 97, 97}},
        {"random bytes over several resets", randomBytes(40000, 1)},
        {"few symbols", randomBytes(60000, 2, 3)},
        {"runs", runs},
        {"a screen 8 picture", contents(screen8)},
        // Long repeats make strings that end past the memory: the part
        // that fits is kept.
        {"more than the memory holds", std::vector<uint8_t>(140000, 0x55)},
        {"random past the memory", randomBytes(140000, 4, 16)},
    };
    // Each packed case must unpack to exactly the bytes over a fresh memory, with anything beyond
    // the memory dropped.
    for (const Case &c : cases)
        EXPECT_EQ(unpackedLZW(packLZW(c.bytes)), freshMemoryWith(c.bytes)) << c.what;
}

TEST(LZWDecoder, DamagedStreamsStopWithinTheirTablesAndTheMemory)
{
    // The memory of a new model, for the parts that a damaged stream must leave alone.
    const std::vector<uint8_t> fresh = freshMemoryWith({});
    // Truncated: what comes out is a prefix of the packed bytes.
    const std::vector<uint8_t> bytes = randomBytes(30000, 9, 40);
    const std::vector<uint8_t> stream = packLZW(bytes);
    const std::vector<uint8_t> whole = freshMemoryWith(bytes);
    // Cut points from nothing at all up to one byte short of the whole stream.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, stream.size() / 3, stream.size() / 2,
                       stream.size() - 2, stream.size() - 1}) {
        const std::vector<uint8_t> memory = unpackedLZW(std::vector<uint8_t>(stream.begin(), stream.begin() + cut));
        size_t k = 0;
        // k is the length of the prefix that matches the intact unpacking; everything past it must
        // be fresh memory.
        while (k < memory.size() && memory[k] == whole[k])
            k++;
        for (size_t i = k; i < memory.size(); i++)
            ASSERT_EQ(memory[i], fresh[i]) << "cut at " << cut << ", byte " << i;
        // From half the stream onward, more than a third of the bytes must come through.
        if (cut >= stream.size() / 2) {
            EXPECT_GT(k, bytes.size() / 3) << cut;
        }
    }

    // Only resets: three bits each, up to the end of the file.
    EXPECT_EQ(unpackedLZW(std::vector<uint8_t>(20000, 0x00)), fresh);
    // Only literals: the dictionary's 4096 entries, then it stops.
    std::vector<uint8_t> literals = fresh;
    // The expected memory: the first 4096 bytes are 0xFF and the rest fresh.
    for (int i = 0; i < 4096; i++)
        literals[static_cast<size_t>(i)] = 0xFF;
    EXPECT_EQ(unpackedLZW(std::vector<uint8_t>(9000, 0xFF)), literals);
    // An end code as the first item (code 3 of 2 bits at item 0).
    EXPECT_EQ(unpackedLZW({0x60, 0xFF, 0xFF}), fresh);

    // Random streams end, and only inside the memory (the sanitizers watch).
    std::mt19937 random(21);
    // 400 random streams of 1 to 4000 bytes; each unpacking must give a memory of exactly
    // VRAM::kSize bytes.
    for (int n = 0; n < 400; n++) {
        const std::vector<uint8_t> noise = randomBytes(1 + random() % 4000, static_cast<uint32_t>(n + 100));
        EXPECT_EQ(unpackedLZW(noise).size(), static_cast<size_t>(VRAM::kSize));
    }
}

TEST(LZWDecoder, StopsAtTheEndCodeAndLeavesNoBitsForTheNextRead)
{
    // Literal 7 (1 00000111), the end code 3 at item 1 (0 11), then four 1
    // bits that are not part of the stream.
    EXPECT_EQ(unpackedLZW({0x83, 0xBF}), freshMemoryWith({7}));
    // A second decode of the same bytes discards its result, and the decode that follows must not
    // see bits left over from it.
    unpackedLZW({0x83, 0xBF});
    // A clean stream after the two earlier ones must still unpack exactly.
    EXPECT_EQ(unpackedLZW(packLZW({1, 2, 3, 1, 2, 3})), freshMemoryWith({1, 2, 3, 1, 2, 3}));
}

TEST(LZWDecoder, AStreamUnpackedWhileAnotherIsHalfWayKeepsItsOwnState)
{
    // The outer stream's file runs the whole of another unpacking when its
    // reader asks for the byte in the middle: each keeps its own bits and
    // dictionary (a second stream of other strings would redefine every
    // code of the first).
    const std::vector<uint8_t> outer = randomBytes(20000, 31, 24);
    const std::vector<uint8_t> inner = randomBytes(20000, 32, 200);
    struct Source {
        std::vector<uint8_t> bytes;
        size_t given = 0;
        std::vector<uint8_t> inner;
        std::vector<uint8_t> innerMemory;
    } source = {packLZW(outer), 0, packLZW(inner), {}};
    // Wraps source in a stream whose read callback serves the outer packed bytes.
    cookie_io_functions_t functions = {};
    functions.read = [](void *cookie, char *buffer, size_t size) -> ssize_t {
        Source *s = static_cast<Source *>(cookie);
        // When the outer reader reaches the middle byte, a whole inner unpacking runs inside this
        // read, once only.
        if (s->given == s->bytes.size() / 2 && s->innerMemory.empty())
            s->innerMemory = unpackedLZW(s->inner);
        size_t n = 0;
        for (; n < size && s->given < s->bytes.size(); n++, s->given++)
            buffer[n] = static_cast<char>(s->bytes[s->given]);
        return static_cast<ssize_t>(n);
    };
    // Opened with the glibc fopencookie call over the callbacks.
    FILE *file = fopencookie(&source, "rb", functions);
    ASSERT_NE(file, nullptr);
    // One byte for each read of the reader, so that the middle one is met.
    setvbuf(file, nullptr, _IONBF, 0);
    VRAM vram;
    // Decodes the outer stream into a VRAM model, reading through the callback.
    vDecodeLZWToVRAM(file, 8, &vram);
    fclose(file);
    EXPECT_EQ(std::vector<uint8_t>(vram.memory, vram.memory + VRAM::kSize), freshMemoryWith(outer));
    EXPECT_EQ(source.innerMemory, freshMemoryWith(inner));
}
