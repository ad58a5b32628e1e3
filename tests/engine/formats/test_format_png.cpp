/*
 * Tests a PNG reader and writer by writing PNG files with libpng straight from fixtures of known
 * samples, reading them back through poReadImageFromPNGFile and comparing every pixel with a
 * colour worked out from the PNG rules. Byte-level helpers rewrite header fields, recompute chunk
 * CRCs, cut files short or scramble bytes, so the reader's error paths run too; stdout and stderr
 * are captured to check its messages. Each writer test calls oWriteImageToPNGFile once with no
 * file, to get the fitted picture handed back, and once into a file. It then parses the file's
 * chunk layout and reads the file back to check it holds that same picture. Some writer tests set
 * values through vSetAutoOutputAspectRatio or vSetOriginalSize before calling the writer and read
 * them back afterwards, so the order of those calls matters.
 */
#include "format_png.h"
#include "image.h"
#include "settings.h"
#include "test_support.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// What a fixture file holds: the header fields, the packed rows as PNG
// stores them (top row first) and the optional chunks.
struct PNGFixture {
    // Size in pixels; rowBytesOf and sampleOf derive every row offset from these together with
    // bitDepth and colorType.
    uint32_t width;
    uint32_t height;
    int bitDepth;
    int colorType;
    // Selects Adam7 in the header when written; the rows are still held whole and top row first,
    // and libpng splits them into passes.
    bool interlaced;
    std::vector<uint8_t> rows; // height rows of png_get_rowbytes bytes
    // PLTE entries; makeFixture gives a paletted fixture 1 << bitDepth entries, so any packed
    // index it draws has an entry.
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha; // tRNS of a paletted file
    // When set, tRNS holds transparentColor: its gray field is used for grey files and red, green
    // and blue for RGB files, all at the file's own bit depth.
    bool hasTransparentColor;
    png_color_16 transparentColor; // tRNS of a grey or RGB file
    // When set, a pHYs chunk holds physX and physY as pixels per metre.
    bool hasPhys;
    uint32_t physX;
    uint32_t physY;
};

// Bytes in one packed row: the bits of all samples, rounded up to a whole byte. For example 13
// pixels of 1-bit grey give (13 + 7) / 8 = 2 bytes, and 13 pixels of 16-bit RGB give (13 * 3 * 16
// + 7) / 8 = 78. A palette index is a single sample, so the palette type and any unknown type
// count as one channel.
size_t rowBytesOf(const PNGFixture &f)
{
    const int channels = f.colorType == PNG_COLOR_TYPE_GRAY ? 1
                         : f.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                         : f.colorType == PNG_COLOR_TYPE_RGB ? 3
                         : f.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                                                                   : 1;
    // The cast makes the product size_t-wide before it is multiplied, not after.
    return (static_cast<size_t>(f.width) * channels * f.bitDepth + 7) / 8;
}

// Writes the fixture with libpng; C-style so that libpng's error jump
// crosses nothing with a destructor.
bool bWriteFixture(const char *path, const PNGFixture *f)
{
    FILE *file = fopen(path, "wb");
    if (!file)
        return false;
    // Null error callbacks leave libpng's default handlers in place, and these jump back to
    // png_jmpbuf on an error.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // rows changes after setjmp and is read again in the error branch; volatile keeps its value
    // dependable after the long jump.
    png_bytep *volatile rows = nullptr;
    // The || means setjmp runs only when both structures exist, since png_jmpbuf needs a real png.
    // setjmp gives 0 the first time and non-zero when a later libpng call fails and jumps back
    // here.
    if (!info || setjmp(png_jmpbuf(png))) {
        // An error before the malloc below leaves rows null, which free accepts.
        png_destroy_write_struct(&png, &info);
        free(rows);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    // libpng checks the header's combination of depth and colour type; a bad one fails and lands
    // in the branch above.
    png_set_IHDR(png, info, f->width, f->height, f->bitDepth, f->colorType,
                 f->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A paletted file gets PLTE and its alpha entries; a grey or RGB file gets a single
    // transparent colour. The fixture sets one kind or neither.
    if (!f->palette.empty())
        png_set_PLTE(png, info, f->palette.data(), static_cast<int>(f->palette.size()));
    if (!f->paletteAlpha.empty())
        png_set_tRNS(png, info, f->paletteAlpha.data(), static_cast<int>(f->paletteAlpha.size()), nullptr);
    if (f->hasTransparentColor)
        png_set_tRNS(png, info, nullptr, 0, &f->transparentColor);
    if (f->hasPhys)
        png_set_pHYs(png, info, f->physX, f->physY, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Transforms set after png_write_info apply to the row data written next.
    if (f->bitDepth == 16)
        png_set_swap(png); // the fixture rows are little-endian samples
    // The row pointers point into f->rows, one per row at a rowBytes stride; the samples are not
    // copied.
    rows = static_cast<png_bytep *>(malloc(f->height * sizeof(png_bytep)));
    const size_t rowBytes = rowBytesOf(*f);
    for (uint32_t y = 0; y < f->height; y++)
        rows[y] = const_cast<uint8_t *>(f->rows.data()) + y * rowBytes;
    // For an interlaced fixture png_write_image writes each Adam7 pass from these whole rows.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    free(rows);
    // The result of fclose counts, so a failed final flush makes the write fail.
    return fclose(file) == 0;
}

// A fixture of deterministic samples; 16-bit samples are little-endian pairs.
PNGFixture makeFixture(uint32_t width, uint32_t height, int bitDepth, int colorType, uint32_t seed = 1)
{
    // Value-initialised, so every has-flag is false and paletteAlpha is empty: only the chunks a
    // test sets are written.
    PNGFixture f{};
    f.width = width;
    f.height = height;
    f.bitDepth = bitDepth;
    f.colorType = colorType;
    // The seeded mt19937 makes the same seed give the same bytes on every run; each byte keeps the
    // low 8 bits of one draw.
    f.rows.resize(rowBytesOf(f) * height);
    std::mt19937 random(seed);
    for (uint8_t &b : f.rows)
        b = static_cast<uint8_t>(random());
    // Colours wrap modulo 256 through the png_byte casts; for example, entry 40 gets red 40 * 7 +
    // 1 = 281, stored as 25.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        const int entries = 1 << bitDepth;
        for (int i = 0; i < entries; i++)
            f.palette.push_back(png_color{static_cast<png_byte>(i * 7 + 1), static_cast<png_byte>(255 - i * 3),
                                          static_cast<png_byte>(i * 11)});
    }
    return f;
}

// Sample s of row y as stored in the fixture: bit depths below 8 are packed
// most significant bits first.
unsigned sampleOf(const PNGFixture &f, uint32_t y, size_t s)
{
    const uint8_t *row = f.rows.data() + y * rowBytesOf(f);
    if (f.bitDepth == 16)
        return row[s * 2] | (row[s * 2 + 1] << 8);
    if (f.bitDepth == 8)
        return row[s];
    // Packed samples: for depth 2 and s = 5 the bit offset is 10, so the sample is in byte 1,
    // shifted right by 8 - 2 - 2 = 4 and masked with 3.
    const size_t bit = s * f.bitDepth;
    return (row[bit / 8] >> (8 - f.bitDepth - bit % 8)) & ((1u << f.bitDepth) - 1);
}

// The colour that a reader of the fixture must give at (x, y), worked out from
// the PNG rules (grey scaled to 8 bits, 16 bits cut to the high byte,
// palette and tRNS looked up) independently of libpng's transforms.
Color expectedColor(const PNGFixture &f, uint32_t x, uint32_t y)
{
    // Scales a sample to 8 bits: 16-bit keeps the high byte, and lower depths stretch to 0..255,
    // so 4-bit 7 gives 7 * 255 / 15 = 119 and 1-bit 1 gives 255. An 8-bit value stays as it is.
    auto to8 = [&](unsigned v) -> uint8_t {
        if (f.bitDepth == 16)
            return static_cast<uint8_t>(v >> 8);
        return static_cast<uint8_t>(v * 255 / ((1u << f.bitDepth) - 1));
    };
    // An unknown colour type leaves opaque black.
    Color c = {0, 0, 0, 255};
    switch (f.colorType) {
    case PNG_COLOR_TYPE_GRAY: {
        const unsigned v = sampleOf(f, y, x);
        c.R = c.G = c.B = to8(v);
        // Transparency is matched on the raw sample at the file's depth, before scaling to 8 bits.
        if (f.hasTransparentColor && v == f.transparentColor.gray)
            c.A = 0;
        break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // Grey and alpha samples alternate, so pixel x has its grey at sample 2x and its alpha at
        // 2x + 1.
        c.R = c.G = c.B = to8(sampleOf(f, y, x * 2));
        c.A = to8(sampleOf(f, y, x * 2 + 1));
        break;
    case PNG_COLOR_TYPE_RGB: {
        const unsigned r = sampleOf(f, y, x * 3), g = sampleOf(f, y, x * 3 + 1), b = sampleOf(f, y, x * 3 + 2);
        c = Color{to8(r), to8(g), to8(b), 255};
        if (f.hasTransparentColor && r == f.transparentColor.red && g == f.transparentColor.green &&
            b == f.transparentColor.blue)
            c.A = 0;
        break;
    }
    case PNG_COLOR_TYPE_RGB_ALPHA:
        c = Color{to8(sampleOf(f, y, x * 4)), to8(sampleOf(f, y, x * 4 + 1)), to8(sampleOf(f, y, x * 4 + 2)),
                  to8(sampleOf(f, y, x * 4 + 3))};
        break;
    case PNG_COLOR_TYPE_PALETTE: {
        const unsigned i = sampleOf(f, y, x);
        c = Color{f.palette[i].red, f.palette[i].green, f.palette[i].blue, 255};
        // tRNS can be shorter than the palette; indices past its end stay opaque.
        if (i < f.paletteAlpha.size())
            c.A = f.paletteAlpha[i];
        break;
    }
    default:
        break;
    }
    return c;
}

// Gives nullptr when the file cannot be opened; otherwise it gives whatever the reader returns,
// and callers own that picture and wrap it in unique_ptr.
Image *poReadFile(const std::string &path)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    Image *image = poReadImageFromPNGFile(file);
    fclose(file);
    return image;
}

Image *poReadBytes(const TempDir &dir, const std::vector<uint8_t> &bytes)
{
    // Every call writes the same file name, replacing the bytes of the call before.
    const std::string path = dir.file("bytes.png");
    if (!writeFileBytes(path, bytes))
        return nullptr;
    return poReadFile(path);
}

// Sets the CRC of every chunk to match its bytes, so that a change inside a
// chunk reaches the decoder instead of failing the CRC check.
void vFixChunkCRCs(std::vector<uint8_t> &bytes)
{
    // Chunks begin after the 8-byte signature; each needs at least 12 bytes for its length, type
    // and CRC.
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint32_t length = (uint32_t(bytes[at]) << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) |
                                bytes[at + 3];
        // Stops at a chunk whose length runs past the end, leaving it and what follows untouched.
        // The subtraction cannot go below zero given the loop test, and it avoids overflow in
        // length + 12.
        if (length > bytes.size() - at - 12)
            return;
        // The CRC covers the type and the data, length + 4 bytes from the type onward, but not the
        // length field; crc32(0, nullptr, 0) is zlib's starting value. For IEND, whose length is
        // 0, only the 4 type bytes are covered.
        const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), &bytes[at + 4], length + 4));
        const size_t c = at + 8 + length;
        bytes[c] = static_cast<uint8_t>(crc >> 24);
        bytes[c + 1] = static_cast<uint8_t>(crc >> 16);
        bytes[c + 2] = static_cast<uint8_t>(crc >> 8);
        bytes[c + 3] = static_cast<uint8_t>(crc);
        // The walk follows the length fields as they are now, so a changed length moves where
        // later CRCs are written.
        at = c + 4;
    }
}

void vPutBigEndian(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    // PNG stores its integers most significant byte first.
    bytes[at] = static_cast<uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<uint8_t>(value);
}

bool bEndsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

::testing::AssertionResult pictureMatches(const Image *image, const PNGFixture &f, uint32_t bytesPerPixel)
{
    // Checks the size and channel count first, then every pixel against expectedColor; the first
    // mismatch gets its coordinates added to colorIs's message.
    if (!image)
        return ::testing::AssertionFailure() << "no picture";
    if (image->width != static_cast<int32_t>(f.width) || image->height != static_cast<int32_t>(f.height) ||
        image->bytesPerPixel != bytesPerPixel)
        return ::testing::AssertionFailure() << "picture is " << image->width << " x " << image->height << " x "
                                             << image->bytesPerPixel;
    for (uint32_t y = 0; y < f.height; y++)
        for (uint32_t x = 0; x < f.width; x++) {
            const Color e = expectedColor(f, x, y);
            ::testing::AssertionResult same = colorIs(image->oGetPixel(x, y), e.R, e.G, e.B, e.A);
            if (!same)
                return same << " at (" << x << ", " << y << ")";
        }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(PNGReader, EveryKindOfFileBecomesEightBitChannels)
{
    struct Case {
        const char *name;
        int bitDepth;
        int colorType;
        bool interlaced;
        int transparency; // 0 none, 1 palette alpha, 2 transparent colour
        // The channel count the reader is expected to choose. A tRNS colour adds alpha, so grey
        // with a transparent grey expects 2 and RGB with a transparent colour expects 4. A palette
        // expects 3, or 4 when it has alpha.
        uint32_t bytesPerPixel;
    };
    const Case cases[] = {
        {"grey 1-bit", 1, PNG_COLOR_TYPE_GRAY, false, 0, 1},
        {"grey 2-bit", 2, PNG_COLOR_TYPE_GRAY, false, 0, 1},
        {"grey 4-bit", 4, PNG_COLOR_TYPE_GRAY, false, 0, 1},
        {"grey 8-bit", 8, PNG_COLOR_TYPE_GRAY, false, 0, 1},
        {"grey 16-bit", 16, PNG_COLOR_TYPE_GRAY, false, 0, 1},
        {"grey 4-bit with a transparent grey", 4, PNG_COLOR_TYPE_GRAY, false, 2, 2},
        {"grey and alpha 8-bit", 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, 0, 2},
        {"grey and alpha 16-bit", 16, PNG_COLOR_TYPE_GRAY_ALPHA, false, 0, 2},
        {"RGB 8-bit", 8, PNG_COLOR_TYPE_RGB, false, 0, 3},
        {"RGB 16-bit", 16, PNG_COLOR_TYPE_RGB, false, 0, 3},
        {"RGB with a transparent colour", 8, PNG_COLOR_TYPE_RGB, false, 2, 4},
        {"RGBA 8-bit", 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, 4},
        {"RGBA 16-bit", 16, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, 4},
        {"palette 1-bit", 1, PNG_COLOR_TYPE_PALETTE, false, 0, 3},
        {"palette 4-bit", 4, PNG_COLOR_TYPE_PALETTE, false, 0, 3},
        {"palette 8-bit", 8, PNG_COLOR_TYPE_PALETTE, false, 0, 3},
        {"palette 8-bit with alpha", 8, PNG_COLOR_TYPE_PALETTE, false, 1, 4},
        {"palette 2-bit with alpha", 2, PNG_COLOR_TYPE_PALETTE, false, 1, 4},
        {"grey 1-bit interlaced", 1, PNG_COLOR_TYPE_GRAY, true, 0, 1},
        {"RGB 8-bit interlaced", 8, PNG_COLOR_TYPE_RGB, true, 0, 3},
        {"RGBA 16-bit interlaced", 16, PNG_COLOR_TYPE_RGB_ALPHA, true, 0, 4},
        {"palette 4-bit with alpha interlaced", 4, PNG_COLOR_TYPE_PALETTE, true, 1, 4},
    };
    TempDir dir;
    // Each case gets its own seed, and so its own samples.
    uint32_t seed = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Odd sizes so that packed rows end inside a byte and every
        // interlace pass is partial.
        PNGFixture f = makeFixture(13, 11, c.bitDepth, c.colorType, seed++);
        if (c.transparency == 1) {
            // Fewer alpha entries than palette entries: the rest are opaque.
            for (size_t i = 0; i + 1 < f.palette.size(); i++)
                f.paletteAlpha.push_back(static_cast<uint8_t>(i * 37));
            // Keeps tRNS non-empty even for a palette of one entry.
            if (f.paletteAlpha.empty())
                f.paletteAlpha.push_back(0);
        } else if (c.transparency == 2) {
            f.hasTransparentColor = true;
            // The transparent colour is copied from pixel 4 of row 3 (sample 4 for grey, samples
            // 12 to 14 for RGB), so at least that pixel must read back clear. The red, green and
            // blue fields are set for grey files too, where they go unused.
            const unsigned v = sampleOf(f, 3, 4 * (c.colorType == PNG_COLOR_TYPE_RGB ? 3 : 1));
            f.transparentColor.gray = static_cast<png_uint_16>(v);
            f.transparentColor.red = static_cast<png_uint_16>(sampleOf(f, 3, 12));
            f.transparentColor.green = static_cast<png_uint_16>(sampleOf(f, 3, 13));
            f.transparentColor.blue = static_cast<png_uint_16>(sampleOf(f, 3, 14));
        }
        f.interlaced = c.interlaced;
        const std::string path = dir.file("fixture.png");
        ASSERT_TRUE(bWriteFixture(path.c_str(), &f));
        // A valid file must be read without printing anything.
        testing::internal::CaptureStdout();
        std::unique_ptr<Image> image(poReadFile(path));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(pictureMatches(image.get(), f, c.bytesPerPixel));
        EXPECT_EQ(printed, "");
        if (image) {
            // No pHYs chunk here, so the ratio is expected to be 1.
            EXPECT_EQ(image->pixelAspectRatio, 1.0);
        }
    }
}

TEST(PNGReader, TransparentColourMakesExactlyThatColourClear)
{
    // The table above checks the rule; this checks the fixture really holds
    // the transparent colour, so the rule was exercised.
    PNGFixture f = makeFixture(4, 2, 8, PNG_COLOR_TYPE_RGB);
    // Bytes 0..23 give pixel (0, 0) = 0, 1, 2, pixel (2, 0) = 6, 7, 8, and, since a row is 4 * 3 =
    // 12 bytes, pixel (0, 1) = 12, 13, 14.
    for (size_t i = 0; i < f.rows.size(); i++)
        f.rows[i] = static_cast<uint8_t>(i);
    f.rows[3] = 0, f.rows[4] = 1, f.rows[5] = 2; // pixel (1, 0) repeats pixel (0, 0)
    f.hasTransparentColor = true;
    f.transparentColor.red = 0;
    f.transparentColor.green = 1;
    f.transparentColor.blue = 2;
    TempDir dir;
    ASSERT_TRUE(bWriteFixture(dir.file("t.png").c_str(), &f));
    std::unique_ptr<Image> image(poReadFile(dir.file("t.png")));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->bytesPerPixel, 4u);
    EXPECT_TRUE(colorIs(image->oGetPixel(0, 0), 0, 1, 2, 0));
    EXPECT_TRUE(colorIs(image->oGetPixel(1, 0), 0, 1, 2, 0));
    EXPECT_TRUE(colorIs(image->oGetPixel(2, 0), 6, 7, 8, 255));
    EXPECT_TRUE(colorIs(image->oGetPixel(0, 1), 12, 13, 14, 255));
}

TEST(PNGReader, RowsAreStoredBottomUp)
{
    PNGFixture f = makeFixture(2, 3, 8, PNG_COLOR_TYPE_GRAY);
    // File rows top first: 10 11, then 20 21, then 30 31.
    f.rows = {10, 11, 20, 21, 30, 31};
    TempDir dir;
    ASSERT_TRUE(bWriteFixture(dir.file("g.png").c_str(), &f));
    std::unique_ptr<Image> image(poReadFile(dir.file("g.png")));
    ASSERT_TRUE(image);
    // The reader's buffer is expected to begin with the file's last row.
    EXPECT_EQ(std::vector<uint8_t>(image->pixels, image->pixels + 6), (std::vector<uint8_t>{30, 31, 20, 21, 10, 11}));
}

TEST(PNGReader, PixelAspectComesFromPhysicalDimensions)
{
    struct Case {
        bool hasPhys;
        uint32_t x;
        uint32_t y;
        double aspect;
    };
    // The expected ratio is physY / physX: 1000 by 2000 gives 2 and 3 by 1 gives 1/3. A zero on
    // either side gives 1, and 1 by 0x7FFFFFFF gives the full quotient.
    const Case cases[] = {
        {false, 0, 0, 1.0},   {true, 2835, 2835, 1.0},      {true, 1000, 2000, 2.0}, {true, 3, 1, 1.0 / 3.0},
        {true, 0, 100, 1.0},  {true, 100, 0, 1.0},          {true, 0, 0, 1.0},
        {true, 1, 0x7FFFFFFF, 2147483647.0},
    };
    TempDir dir;
    for (const Case &c : cases) {
        PNGFixture f = makeFixture(3, 2, 8, PNG_COLOR_TYPE_RGB);
        f.hasPhys = c.hasPhys;
        f.physX = c.x;
        f.physY = c.y;
        ASSERT_TRUE(bWriteFixture(dir.file("a.png").c_str(), &f));
        std::unique_ptr<Image> image(poReadFile(dir.file("a.png")));
        ASSERT_TRUE(image) << c.x << " x " << c.y;
        EXPECT_EQ(image->pixelAspectRatio, c.aspect) << c.x << " x " << c.y;
        EXPECT_TRUE(pictureMatches(image.get(), f, 3));
    }
}

TEST(PNGReader, LibraryWarningsArePrintedAndReadingGoesOn)
{
    PNGFixture f = makeFixture(3, 2, 8, PNG_COLOR_TYPE_GRAY);
    f.hasPhys = true;
    f.physX = 1000;
    f.physY = 2000;
    TempDir dir;
    ASSERT_TRUE(bWriteFixture(dir.file("w.png").c_str(), &f));
    std::vector<uint8_t> bytes = readFileBytes(dir.file("w.png"));
    // Spoil the CRC of the pHYs chunk: libpng drops an ancillary chunk with
    // a warning.
    size_t at = 0;
    // Keeps the last match; at stays 0 when there is none, since no match can begin before byte 8.
    for (size_t i = 8; i + 4 <= bytes.size(); i++)
        if (memcmp(&bytes[i], "pHYs", 4) == 0)
            at = i;
    ASSERT_NE(at, 0u);
    // at + 4 is the first data byte, and pHYs data is 9 bytes long, so this flips the first CRC
    // byte.
    bytes[at + 4 + 9] ^= 0xFF;
    testing::internal::CaptureStdout();
    std::unique_ptr<Image> image(poReadBytes(dir, bytes));
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(image);
    EXPECT_TRUE(pictureMatches(image.get(), f, 1));
    EXPECT_EQ(image->pixelAspectRatio, 1.0);
    // The warning is expected on stdout inside the reader's own frame, and with the chunk dropped
    // the ratio falls back to 1.
    EXPECT_EQ(printed, "Pnglib warning: pHYs: CRC error (PNG)\n");
}

TEST(PNGReader, FilesThatAreNoPNGGiveNoPictureAndTheLibraryMessage)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *printed;
    };
    // 300 seeded bytes, so the case is the same on every run.
    std::vector<uint8_t> random(300);
    std::mt19937 generator(7);
    for (uint8_t &b : random)
        b = static_cast<uint8_t>(generator());
    // Each message is libpng's text framed as "Pnglib error: " ... " (PNG)\n" and followed by "PNG
    // read error" with no newline. An empty file or a bare signature runs out of data; text or
    // noise fails the signature test.
    const Case cases[] = {
        {"empty", {}, "Pnglib error: Read error (PNG)\nPNG read error"},
        {"text", std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}),
         "Pnglib error: Not a PNG file (PNG)\nPNG read error"},
        {"random bytes", random, "Pnglib error: Not a PNG file (PNG)\nPNG read error"},
        {"signature only", std::vector<uint8_t>({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}),
         "Pnglib error: Read error (PNG)\nPNG read error"},
    };
    TempDir dir;
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        std::unique_ptr<Image> image(poReadBytes(dir, c.bytes));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(image) << c.name;
        EXPECT_EQ(printed, c.printed) << c.name;
    }
}

TEST(PNGReader, EveryTruncationGivesNoPicture)
{
    // A short read anywhere, in the header, the image data or before the
    // end chunk, is an error and never a picture of stale bytes.
    for (bool interlaced : {false, true}) {
        // RGBA 8-bit, so the whole file reads back with 4 bytes per pixel; pHYs adds an ancillary
        // chunk, so cuts inside one are tried too.
        PNGFixture f = makeFixture(9, 7, 8, PNG_COLOR_TYPE_RGB_ALPHA, 5);
        f.interlaced = interlaced;
        f.hasPhys = true;
        f.physX = f.physY = 1;
        TempDir dir;
        ASSERT_TRUE(bWriteFixture(dir.file("full.png").c_str(), &f));
        const std::vector<uint8_t> bytes = readFileBytes(dir.file("full.png"));
        // The file must be big enough for the cuts to reach the header, the data and the chunks
        // after it.
        ASSERT_GT(bytes.size(), 100u);
        // Every prefix from 0 bytes up to one byte short of the file must fail with a message in
        // the reader's frame.
        for (size_t length = 0; length < bytes.size(); length++) {
            testing::internal::CaptureStdout();
            std::unique_ptr<Image> image(
                poReadBytes(dir, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length)));
            const std::string printed = testing::internal::GetCapturedStdout();
            ASSERT_FALSE(image) << "cut at " << length;
            ASSERT_EQ(printed.compare(0, 14, "Pnglib error: "), 0) << "cut at " << length << ": " << printed;
            ASSERT_TRUE(bEndsWith(printed, " (PNG)\nPNG read error")) << "cut at " << length << ": " << printed;
        }
        // The uncut file must still read as the fixture, which shows the failures come from the
        // cuts.
        std::unique_ptr<Image> whole(poReadBytes(dir, bytes));
        EXPECT_TRUE(pictureMatches(whole.get(), f, 4));
    }
}

TEST(PNGReader, ForgedHugeHeadersAreRefusedBeforeAllocating)
{
    struct Case {
        uint32_t width;
        uint32_t height;
        int colorType;
        bool refusedByLibpng;
    };
    // Within libpng's own limit of a million a side, beyond what a picture
    // may hold (1000000 x 537 RGBA is just past it); under 2 GiB of pixel
    // bytes but past the pixel budget (20000 x 20000 grey, 16384 x 16385);
    // and beyond libpng's limit.
    const Case cases[] = {
        {1000000, 1000000, PNG_COLOR_TYPE_RGB_ALPHA, false},
        {50000, 50000, PNG_COLOR_TYPE_GRAY, false},
        {1000000, 537, PNG_COLOR_TYPE_RGB_ALPHA, false},
        {20000, 20000, PNG_COLOR_TYPE_GRAY, false},
        {16384, 16385, PNG_COLOR_TYPE_GRAY, false},
        {0x7FFFFFFF, 1, PNG_COLOR_TYPE_GRAY, true},
        {0, 5, PNG_COLOR_TYPE_GRAY, true},
    };
    TempDir dir;
    PNGFixture small = makeFixture(4, 4, 8, PNG_COLOR_TYPE_GRAY);
    for (const Case &c : cases) {
        // One 4 x 4 fixture is reused; its rows are resized to match the new colour type's row
        // bytes before it is written.
        small.colorType = c.colorType;
        small.rows.resize(rowBytesOf(small) * small.height);
        ASSERT_TRUE(bWriteFixture(dir.file("small.png").c_str(), &small));
        std::vector<uint8_t> bytes = readFileBytes(dir.file("small.png"));
        // The header chunk comes right after the signature and its length.
        ASSERT_EQ(memcmp(&bytes[12], "IHDR", 4), 0);
        // Signature 8 + length 4 + type 4 puts the width at byte 16 and the height at byte 20. The
        // image data still fits 4 x 4, so only a check of the header can refuse the file.
        vPutBigEndian(bytes, 16, c.width);
        vPutBigEndian(bytes, 20, c.height);
        // The IHDR CRC is recomputed, so the forged size reaches the size checks and is not
        // dropped at the CRC check.
        vFixChunkCRCs(bytes);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::unique_ptr<Image> image(poReadBytes(dir, bytes));
        const std::string printed = testing::internal::GetCapturedStdout();
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(image) << c.width << " x " << c.height;
        // libpng's refusals come through the read-error message. For the rest, the test expects
        // nothing on stdout and a report on stderr naming the function and "is not supported.".
        // For scale, 16384 x 16385 is 268451840 pixels, 16384 more than 16384 x 16384.
        if (c.refusedByLibpng) {
            EXPECT_TRUE(bEndsWith(printed, "PNG read error")) << printed;
        } else {
            EXPECT_EQ(printed, "");
            EXPECT_NE(reported.find("Function: poReadImageFromPNGFile\nLine: "), std::string::npos) << reported;
            EXPECT_NE(reported.find("is not supported."), std::string::npos) << reported;
        }
    }
}

TEST(PNGReader, CorruptedDataNeverCrashes)
{
    // Random changes inside chunks with their CRCs made right again, so that
    // they reach the decoder: each read gives no picture or one that is
    // whole and consistent.
    PNGFixture f = makeFixture(17, 13, 8, PNG_COLOR_TYPE_PALETTE, 9);
    // Three alpha entries of a 256-colour palette, plus pHYs and interlacing, so corruption can
    // reach each of these paths.
    f.paletteAlpha = {0, 50, 100};
    f.hasPhys = true;
    f.physX = 2;
    f.physY = 3;
    f.interlaced = true;
    TempDir dir;
    ASSERT_TRUE(bWriteFixture(dir.file("base.png").c_str(), &f));
    const std::vector<uint8_t> base = readFileBytes(dir.file("base.png"));
    std::mt19937 generator(11);
    int pictures = 0;
    // Seed 11 makes all 400 rounds, and so the count of pictures, the same on every run.
    for (int round = 0; round < 400; round++) {
        std::vector<uint8_t> bytes = base;
        const int changes = 1 + static_cast<int>(generator() % 4);
        for (int i = 0; i < changes; i++) {
            // Positions start after the signature, so every round gets past the signature check;
            // they can still hit length fields, and then the CRC pass follows the altered lengths.
            const size_t at = 8 + generator() % (bytes.size() - 8);
            bytes[at] = static_cast<uint8_t>(generator());
        }
        vFixChunkCRCs(bytes);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::unique_ptr<Image> image(poReadBytes(dir, bytes));
        // Output is captured only to keep it off the console; anything may be printed.
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        if (image) {
            pictures++;
            ASSERT_GE(image->width, 1);
            ASSERT_GE(image->height, 1);
            ASSERT_GE(image->bytesPerPixel, 1u);
            ASSERT_LE(image->bytesPerPixel, 4u);
            // Touch every byte, so that the sanitizer sees any short buffer.
            volatile unsigned sum = 0;
            const size_t size = static_cast<size_t>(image->width) * image->height * image->bytesPerPixel;
            for (size_t i = 0; i < size; i++)
                sum = sum + image->pixels[i];
        }
    }
    // Some changes hit only ancillary data or leave the stream decodable.
    EXPECT_GT(pictures, 0);
    EXPECT_LT(pictures, 400);
}

namespace {

// The chunk types of a PNG file in order, and its header fields.
struct PNGLayout {
    std::vector<std::string> chunks;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = -1;
    int interlace = -1;
};

PNGLayout layoutOf(const std::vector<uint8_t> &bytes)
{
    PNGLayout layout;
    size_t at = 8;
    // The same chunk walk as the CRC pass. A length that runs past the end just moves at beyond
    // the end, and the loop stops.
    while (at + 12 <= bytes.size()) {
        const uint32_t length = (uint32_t(bytes[at]) << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) |
                                bytes[at + 3];
        const std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
        // The header is read only when its length is the standard 13. Bytes 10 and 11 (compression
        // and filter) are skipped; the -1 defaults mark a missing header.
        if (type == "IHDR" && length == 13) {
            const uint8_t *h = &bytes[at + 8];
            layout.width = (uint32_t(h[0]) << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
            layout.height = (uint32_t(h[4]) << 24) | (h[5] << 16) | (h[6] << 8) | h[7];
            layout.bitDepth = h[8];
            layout.colorType = h[9];
            layout.interlace = h[12];
        }
        // One entry for a run of image data chunks.
        if (type != "IDAT" || layout.chunks.empty() || layout.chunks.back() != "IDAT")
            layout.chunks.push_back(type);
        at += 12 + static_cast<size_t>(length);
    }
    return layout;
}

// A photo-like picture in any of the four formats, with a varying alpha.
Image *poPhoto(int32_t width, int32_t height, uint32_t bytesPerPixel, double aspect = 1.0)
{
    // Builds an RGBA picture, then copies it pixel by pixel through vSetPixel into a picture of
    // the requested channel count.
    std::unique_ptr<Image> rgb(poMakePhotoLikeImage(width, height, 4));
    Image *image = new Image(width, height, bytesPerPixel, 2, aspect);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            Color c = rgb->oGetPixel(x, y);
            // Alpha wraps modulo 256, so it changes across the whole picture.
            c.A = static_cast<uint8_t>(x * 5 + y * 9);
            image->vSetPixel(x, y, c);
        }
    return image;
}

std::vector<uint8_t> bytesOf(const Image &image)
{
    // The whole pixel buffer, width * height * bytesPerPixel, computed in size_t.
    return std::vector<uint8_t>(image.pixels,
                                image.pixels + static_cast<size_t>(image.width) * image.height * image.bytesPerPixel);
}

ConversionSettings pngSettings()
{
    ConversionSettings s;
    s.vSetDefaults();
    s.ConversionType = ConversionType::PNG;
    return s;
}

// What the writer must hand back: the source fitted as the settings say,
// worked out here with the fit itself.
Image *poExpectedFit(const Image &source, const ConversionSettings &s, uint32_t width, uint32_t height,
                     double aspect)
{
    // A clone, so the source is left as it is; the caller owns the result.
    Image *expected = source.poClone();
    Rect rect;
    expected->vFit(static_cast<int32_t>(width), static_cast<int32_t>(height), aspect, s.FitMode, s.ResizeFilter,
                   &rect, 0, 0);
    return expected;
}

// Runs the writer into a file and without one, and checks that the file
// holds exactly the picture handed back, in the plain chunks only.
void vWriteAndCompare(const TempDir &dir, const Image &source, const ConversionSettings &s, const Image &expected,
                      int colorType)
{
    const std::vector<uint8_t> sourceBytes = bytesOf(source);
    Image *resized = nullptr;
    // No file: only the picture that would be written is handed back, and it must be a new object
    // with zero colour error.
    const ColorError none = oWriteImageToPNGFile(&source, &s, nullptr, &resized);
    std::unique_ptr<Image> handedBack(resized);
    EXPECT_EQ(none.errorR, 0.0);
    EXPECT_EQ(none.errorG, 0.0);
    EXPECT_EQ(none.errorB, 0.0);
    ASSERT_TRUE(handedBack);
    EXPECT_NE(handedBack.get(), &source);
    EXPECT_EQ(handedBack->width, expected.width);
    EXPECT_EQ(handedBack->height, expected.height);
    EXPECT_EQ(handedBack->bytesPerPixel, expected.bytesPerPixel);
    EXPECT_EQ(handedBack->pixelAspectRatio, expected.pixelAspectRatio);
    EXPECT_EQ(bytesOf(*handedBack), bytesOf(expected));

    const std::string path = dir.file("out.png");
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    testing::internal::CaptureStdout();
    // The second call writes and hands nothing back; the source's pixels must be the same
    // afterwards.
    const ColorError written = oWriteImageToPNGFile(&source, &s, file, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(fclose(file), 0);
    EXPECT_EQ(written.errorR + written.errorG + written.errorB, 0.0);
    EXPECT_EQ(bytesOf(source), sourceBytes) << "the source was changed";

    const std::vector<uint8_t> bytes = readFileBytes(path);
    const PNGLayout layout = layoutOf(bytes);
    // Only IHDR, one run of IDAT and IEND, 8-bit and not interlaced.
    EXPECT_EQ(layout.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(layout.width, static_cast<uint32_t>(expected.width));
    EXPECT_EQ(layout.height, static_cast<uint32_t>(expected.height));
    EXPECT_EQ(layout.bitDepth, 8);
    EXPECT_EQ(layout.colorType, colorType);
    EXPECT_EQ(layout.interlace, 0);
    // Reading the file back must give the same bytes as the expected picture.
    std::unique_ptr<Image> back(poReadFile(path));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytesPerPixel, expected.bytesPerPixel);
    EXPECT_EQ(bytesOf(*back), bytesOf(expected));
}

} // namespace

TEST(PNGWriter, OutputSizeTypesFitTheSourceAndTheFileHoldsTheResult)
{
    struct Case {
        const char *name;
        uint32_t outputSizeType;
        uint32_t fitMode;
        uint32_t filter;
        uint32_t bytesPerPixel;
        double sourceAspect;
        uint32_t outputAspectType;
        uint32_t width;
        uint32_t height;
    };
    // Source 61 x 37. Output aspect Auto keeps the source's own.
    const Case cases[] = {
        {"Original, RGB", OutputSizeType::Original, FitMode::Fit, ResizeFilter::Auto, 3, 1.0,
         AspectRatioType::Auto, 61, 37},
        {"Original, wide pixels", OutputSizeType::Original, FitMode::Fit, ResizeFilter::Auto, 3, 2.0,
         AspectRatioType::Auto, 61, 37},
        {"Original, square output of wide pixels", OutputSizeType::Original, FitMode::Fit, ResizeFilter::Linear, 3,
         2.0, AspectRatioType::Square, 61, 37},
        {"640x480 with black margins", OutputSizeType::S640x480, FitMode::Fit, ResizeFilter::Auto, 3, 1.0,
         AspectRatioType::Auto, 640, 480},
        {"256x212 cropped, nearest", OutputSizeType::S256x212, FitMode::Crop, ResizeFilter::Nearest, 3, 1.0,
         AspectRatioType::Hz60, 256, 212},
        {"1024x768 filled, bicubic", OutputSizeType::S1024x768, FitMode::Fill, ResizeFilter::Bicubic, 3, 1.0,
         AspectRatioType::Auto, 1024, 768},
        {"custom 30 x 50, box", OutputSizeType::Custom, FitMode::Fit, ResizeFilter::Box, 3, 1.0,
         AspectRatioType::Auto, 30, 50},
        {"RGBA source becomes RGB", OutputSizeType::S256x192, FitMode::Fit, ResizeFilter::Auto, 4, 1.0,
         AspectRatioType::Auto, 256, 192},
        {"RGBA source at its own size becomes RGB", OutputSizeType::Original, FitMode::Fit, ResizeFilter::Auto, 4,
         1.0, AspectRatioType::Auto, 61, 37},
        {"grey source becomes RGB", OutputSizeType::S512x424, FitMode::CropWidth, ResizeFilter::Auto, 1, 1.0,
         AspectRatioType::Auto, 512, 424},
        {"grey and alpha source becomes RGB", OutputSizeType::S800x600, FitMode::None, ResizeFilter::Auto, 2, 1.0,
         AspectRatioType::Auto, 800, 600},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Image> source(poPhoto(61, 37, c.bytesPerPixel, c.sourceAspect));
        ConversionSettings s = pngSettings();
        s.OutputSizeType = c.outputSizeType;
        // A custom size of 30 x 50 is set for every case, but only the Custom case uses it.
        s.OutputWidth = 30;
        s.OutputHeight = 50;
        s.FitMode = c.fitMode;
        s.ResizeFilter = c.filter;
        s.OutputAspectRatioType = c.outputAspectType;
        // The Auto value is set to the source's ratio while the expected fit is worked out, then
        // set to -1 before writing, so the check after writing shows the writer set it.
        vSetAutoOutputAspectRatio(c.sourceAspect);
        double aspect = 0.0;
        s.vGetOutputAspectRatio(&aspect);
        std::unique_ptr<Image> expected(poExpectedFit(*source, s, c.width, c.height, aspect));
        ASSERT_EQ(expected->width, static_cast<int32_t>(c.width));
        ASSERT_EQ(expected->height, static_cast<int32_t>(c.height));
        // Whatever the source's channels, a fitted picture is expected as RGB.
        ASSERT_EQ(expected->bytesPerPixel, 3u);
        vSetAutoOutputAspectRatio(-1.0);
        vWriteAndCompare(dir, *source, s, *expected, PNG_COLOR_TYPE_RGB);
        // The writer leaves the source's size and aspect behind for
        // "Original" and Auto.
        EXPECT_EQ(dGetAutoOutputAspectRatio(), c.sourceAspect);
        ConversionSettings original = pngSettings();
        uint32_t w = 0, h = 0;
        // Fresh default settings now report 61 x 37, the size of the source just written.
        original.vGetOutputSize(&w, &h);
        EXPECT_EQ(w, 61u);
        EXPECT_EQ(h, 37u);
    }
}

TEST(PNGWriter, OriginalSizeMeansThisSource)
{
    // The remembered size of an earlier, different picture never leaks in.
    vSetOriginalSize(500, 400);
    std::unique_ptr<Image> source(poPhoto(20, 10, 3));
    const ConversionSettings s = pngSettings();
    Image *resized = nullptr;
    oWriteImageToPNGFile(source.get(), &s, nullptr, &resized);
    std::unique_ptr<Image> handedBack(resized);
    ASSERT_TRUE(handedBack);
    EXPECT_EQ(handedBack->width, 20);
    EXPECT_EQ(handedBack->height, 10);
    EXPECT_EQ(bytesOf(*handedBack), bytesOf(*source));
}

TEST(PNGWriter, HorizontalShiftDoesNotApply)
{
    std::unique_ptr<Image> source(poPhoto(40, 40, 3));
    ConversionSettings s = pngSettings();
    s.OutputSizeType = OutputSizeType::S256x192;
    Image *plain = nullptr;
    oWriteImageToPNGFile(source.get(), &s, nullptr, &plain);
    std::unique_ptr<Image> plainImage(plain);
    // The only difference between the two calls is HShift, and the two outputs must have identical
    // bytes.
    s.HShift = 17;
    Image *shifted = nullptr;
    oWriteImageToPNGFile(source.get(), &s, nullptr, &shifted);
    std::unique_ptr<Image> shiftedImage(shifted);
    ASSERT_TRUE(plainImage && shiftedImage);
    EXPECT_EQ(bytesOf(*shiftedImage), bytesOf(*plainImage));
}

TEST(PNGWriter, WithoutAnOutputSizeTheCopyKeepsTheSourceFormat)
{
    // Conversion types without an output size, and a custom size of zero,
    // leave the copy as it is: every format is written with its channels.
    struct Case {
        uint32_t conversionType;
        int32_t outputWidth;
        uint32_t bytesPerPixel;
        int colorType;
    };
    // ZEM and SC keep the source even with a width of 256; PNG with a custom width of 0 keeps it
    // too. The expected picture is the source itself, so the channels fix the colour type: 3 RGB,
    // 1 grey, 2 grey and alpha, 4 RGBA.
    const Case cases[] = {
        {ConversionType::ZEM, 256, 3, PNG_COLOR_TYPE_RGB},
        {ConversionType::SC, 256, 1, PNG_COLOR_TYPE_GRAY},
        {ConversionType::PNG, 0, 2, PNG_COLOR_TYPE_GRAY_ALPHA},
        {ConversionType::PNG, 0, 4, PNG_COLOR_TYPE_RGB_ALPHA},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytesPerPixel);
        // A ratio of 1.5 on the source, so any fitting to the ratio would change the bytes.
        std::unique_ptr<Image> source(poPhoto(23, 19, c.bytesPerPixel, 1.5));
        ConversionSettings s = pngSettings();
        s.ConversionType = c.conversionType;
        s.OutputSizeType = OutputSizeType::Custom;
        s.OutputWidth = c.outputWidth;
        vWriteAndCompare(dir, *source, s, *source, c.colorType);
    }
}

TEST(PNGWriter, WriteFailureIsPrintedAndTheResizedPictureStillComesBack)
{
    TempDir dir;
    const std::string path = dir.file("readonly.png");
    // The file already holds 3 bytes, which must still be there afterwards.
    ASSERT_TRUE(writeFileBytes(path, {1, 2, 3}));
    std::unique_ptr<Image> source(poPhoto(64, 64, 3));
    const ConversionSettings s = pngSettings();
    // A stream opened for reading refuses every write.
    FILE *file = fopen(path.c_str(), "rb");
    ASSERT_TRUE(file);
    Image *resized = nullptr;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const ColorError result = oWriteImageToPNGFile(source.get(), &s, file, &resized);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string reported = testing::internal::GetCapturedStderr();
    fclose(file);
    std::unique_ptr<Image> handedBack(resized);
    // The writer's message on stdout has no newline, and libpng's message is expected on stderr.
    EXPECT_EQ(printed, "PNG write error");
    EXPECT_NE(reported.find("libpng error: "), std::string::npos) << reported;
    EXPECT_EQ(result.errorR + result.errorG + result.errorB, 0.0);
    ASSERT_TRUE(handedBack);
    // With default settings the 64 x 64 source comes back unchanged even though the write failed.
    EXPECT_EQ(bytesOf(*handedBack), bytesOf(*source));
    EXPECT_EQ(readFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(PNGWriter, EmptySourceFailsInLibpngWithoutACrash)
{
    // A picture that could not be made has no rows: libpng refuses its
    // header and the writer goes on.
    std::unique_ptr<Image> source(new Image(0, 0, 3, 0, 1.0));
    const ConversionSettings s = pngSettings();
    TempDir dir;
    FILE *file = fopen(dir.file("empty.png").c_str(), "wb");
    ASSERT_TRUE(file);
    Image *resized = nullptr;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    oWriteImageToPNGFile(source.get(), &s, file, &resized);
    const std::string printed = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    fclose(file);
    // delete also accepts a null pointer, so this holds whether or not a picture was handed back.
    delete resized;
    EXPECT_EQ(printed, "PNG write error");
}
