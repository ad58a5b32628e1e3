/*
 * Checks the palette-index and Screen 8 converters against conversions written out pixel by pixel
 * in this file. literalPaletteIndexes and literalScreen8 record, for each pixel, the values to
 * write and the colour shown, making the same ErrorDiffusion calls per pixel. literalStreams then
 * packs those values into even and odd streams. run calls a converter through a lambda with only
 * the requested buffers plus a preview, and expectSameAsLiteral requires equal bytes, equal
 * preview colours and errors equal to the bit. Smaller tests pin down index widths, bit order, tie
 * rules, row interlacing, the Screen 8 levels and search window, and null inputs.
 */
#include "color.h"
#include "converters.h"
#include "test_support.h"

#include <cfloat>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<uint8_t> contents(const ByteBuffer &buffer)
{
    // Copies the buffer's size bytes into a vector, so streams can be compared with EXPECT_EQ and
    // printed on failure.
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.size);
}

Color rgb(int r, int g, int b)
{
    // Opaque colour (alpha 255), the form in which pixels and preview colours are checked; palette
    // entries in these tests carry alpha 0 instead.
    return Color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
}

Palette distinctPalette(uint32_t count)
{
    // All 16 entries are filled whatever count is, so raising count later exposes entries that are
    // already set. Red is i * 17, which differs for every i, so no two entries are equal; entry 1,
    // for example, is (17, 97, 242).
    Palette palette;
    for (int i = 0; i < 16; i++)
        palette.colors[i] = Color{static_cast<uint8_t>(i * 17), static_cast<uint8_t>((i * 97) % 256),
                                  static_cast<uint8_t>(255 - i * 13), 0};
    palette.count = count;
    return palette;
}

// ---------------------------------------------------------------------------
// The conversions written out literally: the delta converts both colours on
// every call, every value is written with the bits it has, and the rows go
// to their buffers as they come.

struct Written {
    // One value handed to Packer::vWrite together with its width in bits, kept in the order it is
    // written.
    uint32_t value;
    uint8_t bits;
};

// What a literal conversion yields: the writes of each pixel, the colour each pixel shows, and the
// diffusion's error at the end.
struct Literal {
    std::vector<std::vector<Written>> values; // per pixel, picture order
    // The colour each pixel receives, in picture order, compared with the converter's preview.
    std::vector<Color> shown;
    ColorError error;
};

// Linear search of the first n entries. The strict less-than keeps the lowest index among equal
// deltas; with n 0 nothing is measured and index 0 is returned.
int32_t literalNearestIndex(const Color &c, const Palette &palette, uint32_t n, uint32_t method, double weight)
{
    double best = DBL_MAX;
    int32_t result = 0;
    for (uint32_t i = 0; i < n; i++) {
        const double d = dColorDelta(&c.R, &palette.colors[i].R, 1.0, 255.0, method, weight);
        if (d < best) {
            best = d;
            result = static_cast<int32_t>(i);
        }
    }
    return result;
}

Literal literalPaletteIndexes(const Image &source, const Palette &palette, double factor, uint32_t method,
                              double weight)
{
    Literal out;
    // b becomes the floor of log2(count): 16 gives 4, 5 gives 2, 2 and 3 give 1, and 1 and 0 give
    // 0.
    uint32_t b = 0;
    for (uint32_t n = palette.count; n > 1; n /= 2)
        b++;
    // The search is limited to the indexes that b bits can write. Count 5 searches entries 0..3,
    // count 3 searches entries 0 and 1, and count 0 searches none, so index 0 is taken.
    const uint32_t searched = palette.count < (1u << b) ? palette.count : (1u << b);
    // A single diffusion runs over the whole picture; vNextRow after each row moves it on, and
    // oGetColorError at the end gives the error the converter must match bit for bit.
    ErrorDiffusion diffusion(source.width, source.height, source.pixelAspectRatio, factor);
    for (int32_t y = 0; y < source.height; y++) {
        for (int32_t x = 0; x < source.width; x++) {
            Color c = source.oGetPixel(x, y);
            // vAddError gets the pixel before the search and vSpreadError gets it afterwards with
            // the chosen entry; the fast converter is held to this same order for every pixel.
            diffusion.vAddError(x, c);
            const int32_t index = literalNearestIndex(c, palette, searched, method, weight);
            diffusion.vSpreadError(x, c, palette.colors[index]);
            out.shown.push_back(palette.colors[index]);
            std::vector<Written> w;
            // With b 0 (count 0 or 1) nothing is written for the pixel, so the stream stays empty
            // while the preview still shows entry 0.
            if (b > 0)
                w.push_back({static_cast<uint32_t>(index), static_cast<uint8_t>(b)});
            out.values.push_back(w);
        }
        diffusion.vNextRow();
    }
    out.error = diffusion.oGetColorError();
    return out;
}

int literalBlueLevel(int v)
{
    // Thresholds between the four blue levels: 36 gives 0, 37 to 109 give 1, 110 to 200 give 2,
    // and 201 and above give 3.
    return v < 37 ? 0 : (v < 110 ? 1 : (v < 201 ? 2 : 3));
}

// Shown blue for each of the four blue levels.
const int kBlueValues[4] = {0, 73, 146, 255};

Color literalScreen8Color(int r, int g, int b)
{
    // Red and green levels 0..7 become (level * 255 + 3) / 7: level 1 gives 36, 3 gives 109, 4
    // gives 146 and 7 gives 255.
    return rgb((r * 255 + 3) / 7, (g * 255 + 3) / 7, kBlueValues[b]);
}

Literal literalScreen8(const Image &source, double factor, uint32_t method)
{
    Literal out;
    ErrorDiffusion diffusion(source.width, source.height, source.pixelAspectRatio, factor);
    for (int32_t y = 0; y < source.height; y++) {
        for (int32_t x = 0; x < source.width; x++) {
            Color c = source.oGetPixel(x, y);
            diffusion.vAddError(x, c);
            // Plain levels round c * 7 / 255 to the nearest integer: green 128 gives (896 + 127) /
            // 255 = 4 and red 100 gives 827 / 255 = 3.
            int g = (c.G * 7 + 127) / 255;
            int r = (c.R * 7 + 127) / 255;
            int bl = literalBlueLevel(c.B);
            // Only these four methods search for levels; every other method, RGB and Tessel
            // included, keeps the plain levels.
            if (method == DeltaMethod::XYZ || method == DeltaMethod::LAB || method == DeltaMethod::CIEDE2000 ||
                method == DeltaMethod::Oklab) {
                int rs = r, gs = g, bs = bl;
                double best = DBL_MAX;
                // The red range starts at r - 4, fixed, but its end is read from rs on every step.
                // The green range starts at gs - 4 each time a new red level begins and ends at gs
                // + 4, read on every step. Both ranges therefore move with the best candidate
                // found so far, while blue always covers all four levels. The strict less-than
                // keeps the first best candidate in red, green, blue order.
                for (int R = r - 4 > 0 ? r - 4 : 0; R <= (rs + 4 < 7 ? rs + 4 : 7); R++)
                    for (int G = gs - 4 > 0 ? gs - 4 : 0; G <= (gs + 4 < 7 ? gs + 4 : 7); G++)
                        for (int B = 0; B <= 3; B++) {
                            const Color candidate = literalScreen8Color(R, G, B);
                            // The candidate is passed first and the pixel second, with exponent
                            // 1.0 and weight 0.0 whatever weight the caller has.
                            const double d = dColorDelta(&candidate.R, &c.R, 1.0, 255.0, method, 0.0);
                            if (d < best) {
                                best = d;
                                rs = R;
                                gs = G;
                                bs = B;
                            }
                        }
                r = rs;
                g = gs;
                bl = bs;
            }
            const Color chosen = literalScreen8Color(r, g, bl);
            diffusion.vSpreadError(x, c, chosen);
            out.shown.push_back(chosen);
            // Written green 3 bits, red 3 bits, blue 2 bits; packed most significant bits first,
            // this forms the byte GGGRRRBB. For example, (100, 128, 20) gives levels 4, 3, 0 and
            // the byte 0x8C.
            out.values.push_back({{static_cast<uint32_t>(g), 3}, {static_cast<uint32_t>(r), 3},
                                  {static_cast<uint32_t>(bl), 2}});
        }
        diffusion.vNextRow();
    }
    out.error = diffusion.oGetColorError();
    return out;
}

struct Streams {
    std::vector<uint8_t> even;
    std::vector<uint8_t> odd;
};

// Packs the literal values as the converters must: odd rows to the odd
// stream when there is one.
Streams literalStreams(const Literal &literal, int32_t width, bool withOdd, uint32_t mode)
{
    // Both packers are reset and flushed even when one of them gets no values. A pixel's row is
    // its index divided by width. When withOdd is false every row goes to the even stream, and the
    // odd stream is returned empty, like a buffer the converter was never given.
    ByteBuffer even, odd;
    Packer evenPacker(mode, 0), oddPacker(mode, 0);
    evenPacker.vReset(&even, 8);
    oddPacker.vReset(&odd, 8);
    for (size_t i = 0; i < literal.values.size(); i++) {
        const int32_t y = static_cast<int32_t>(i) / width;
        Packer &packer = (y % 2 == 1 && withOdd) ? oddPacker : evenPacker;
        for (const Written &w : literal.values[i])
            packer.vWrite(w.value, w.bits);
    }
    evenPacker.vFlush();
    oddPacker.vFlush();
    Streams s;
    s.even = contents(even);
    if (withOdd)
        s.odd = contents(odd);
    return s;
}

// What a converter run yields: its streams, its preview colours and the error it returned.
struct Converted {
    Streams streams;
    std::vector<Color> shown;
    ColorError error;
};

// Runs a converter with the given buffers; it gets the source's function
// arguments through a lambda.
template <typename Convert>
Converted run(const Image &source, bool withEven, bool withOdd, Convert convert)
{
    // A buffer that is not requested is passed as nullptr and stays as constructed, so its
    // contents compare against an empty vector. The preview is always passed and takes the
    // source's pixel aspect ratio.
    ByteBuffer even, odd;
    Image preview(source.width, source.height, 3, 0, source.pixelAspectRatio);
    Converted out;
    out.error = convert(withEven ? &even : nullptr, withOdd ? &odd : nullptr, &preview);
    out.streams.even = contents(even);
    out.streams.odd = contents(odd);
    out.shown = previewColors(preview);
    return out;
}


void expectSameAsLiteral(const Converted &fast, const Literal &literal, const Streams &expected,
                         const std::string &what)
{
    // sameBits below demands the error to the last bit, not within a tolerance, so any difference
    // in the diffused values shows up.
    EXPECT_EQ(fast.streams.even, expected.even) << what;
    EXPECT_EQ(fast.streams.odd, expected.odd) << what;
    EXPECT_TRUE(sameColors(fast.shown, literal.shown)) << what;
    EXPECT_TRUE(sameBits(fast.error.errorR, literal.error.errorR)) << what;
    EXPECT_TRUE(sameBits(fast.error.errorG, literal.error.errorG)) << what;
    EXPECT_TRUE(sameBits(fast.error.errorB, literal.error.errorB)) << what;
}

} // namespace

// ---------------------------------------------------------------------------
// Palette indexes.

TEST(PaletteIndexes, IndexBitsFollowTheCount)
{
    // Each case matches the b loop of literalPaletteIndexes: the floor of log2(count), with 0 for
    // counts 0 and 1.
    struct Case {
        uint32_t count;
        int32_t bits;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {7, 2}, {8, 3}, {15, 3}, {16, 4}};
    for (const Case &c : cases)
        EXPECT_EQ(iGetPaletteIndexBits(c.count), c.bits) << c.count;
}

TEST(PaletteIndexes, PackMostSignificantBitsFirst)
{
    // Each index takes 4 bits at count 16, with the first pixel in the high nibble: {1, 2, 3, 15}
    // gives 0x12 0x3F. A partial last byte is padded with zero low bits, so {1, 2, 3} ends in
    // 0x30. Count 2 writes 10110001 and then 1, giving 0xB1 0x80, and count 1 writes nothing.
    const Palette palette = distinctPalette(16);
    struct Case {
        uint32_t count;
        std::vector<int> indexes;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {16, {1, 2, 3, 15}, {0x12, 0x3F}},
        {16, {1, 2, 3}, {0x12, 0x30}},
        {4, {0, 1, 2, 3}, {0x1B}},
        {4, {3, 2, 1, 0, 1}, {0xE4, 0x40}},
        {2, {1, 0, 1, 1, 0, 0, 0, 1, 1}, {0xB1, 0x80}},
        {1, {0, 0, 0}, {}},
    };
    for (const Case &c : cases) {
        std::vector<Color> colors;
        for (int i : c.indexes)
            colors.push_back(palette.colors[i]);
        std::unique_ptr<Image> image = picture(static_cast<int32_t>(colors.size()), 1, colors);
        Palette p = palette;
        p.count = c.count;
        ByteBuffer even;
        Image preview(image->width, 1, 3, 0, 1.0);
        // Every pixel equals an entry and the factor is 0, so the error must be exactly 0.
        const ColorError e = oConvertToPaletteIndexes(image.get(), &p, 0.0, &even, nullptr, Packer::Raw, &preview,
                                                      DeltaMethod::RGB, 1.0);
        EXPECT_EQ(contents(even), c.bytes) << "count " << c.count;
        EXPECT_TRUE(sameColors(previewColors(preview), colors)) << "count " << c.count;
        EXPECT_EQ(e.errorR, 0.0);
        EXPECT_EQ(e.errorG, 0.0);
        EXPECT_EQ(e.errorB, 0.0);
    }
}

TEST(PaletteIndexes, CountNotAPowerOfTwoSearchesOnlyTheWrittenIndexes)
{
    // With 5 colours an index has 2 bits, so entry 4 could not be written:
    // a pixel of entry 4 takes the nearest of entries 0..3, and what is
    // written is what is shown.
    Palette palette;
    palette.colors[0] = Color{0, 0, 0, 0};
    palette.colors[1] = Color{255, 0, 0, 0};
    palette.colors[2] = Color{0, 255, 0, 0};
    palette.colors[3] = Color{0, 0, 255, 0};
    palette.colors[4] = Color{250, 10, 10, 0};
    palette.count = 5;
    std::unique_ptr<Image> image = picture(4, 1, {rgb(250, 10, 10), rgb(0, 250, 0), rgb(0, 0, 0), rgb(1, 1, 254)});
    ByteBuffer even;
    Image preview(4, 1, 3, 0, 1.0);
    const ColorError e = oConvertToPaletteIndexes(image.get(), &palette, 0.0, &even, nullptr, Packer::Raw, &preview,
                                                  DeltaMethod::RGB, 1.0);
    // 0x63 is 01 10 00 11: (250, 10, 10) goes to entry 1, (0, 250, 0) to entry 2, black to entry
    // 0, and (1, 1, 254) to entry 3.
    EXPECT_EQ(contents(even), (std::vector<uint8_t>{0x63}));
    EXPECT_TRUE(colorIs(preview.oGetPixel(0, 0), 255, 0, 0, 255));
    // Expected as the root of the mean of the squared red differences: 5 on pixel 0, 1 on pixel 3
    // and 0 on the other two, over 4 pixels.
    EXPECT_EQ(e.errorR, sqrt(25.0 / 4.0 + 1.0 / 4.0));
    // Count 3 gives 1 bit: entries 0 and 1 only.
    palette.count = 3;
    ByteBuffer one;
    oConvertToPaletteIndexes(image.get(), &palette, 0.0, &one, nullptr, Packer::Raw, nullptr, DeltaMethod::RGB, 1.0);
    // With only black and red searched, only the first pixel is nearer red, so the bits are 1 0 0
    // 0, padded to 0x80.
    EXPECT_EQ(contents(one), (std::vector<uint8_t>{0x80}));
}

TEST(PaletteIndexes, EqualDeltasTakeTheLowerIndex)
{
    Palette palette = distinctPalette(16);
    palette.colors[6] = Color{100, 100, 100, 0};
    palette.colors[9] = Color{100, 100, 100, 0};
    palette.colors[3] = Color{110, 100, 100, 0};
    palette.colors[12] = Color{90, 100, 100, 0};
    std::unique_ptr<Image> image = picture(2, 1, {rgb(100, 100, 100), rgb(100, 100, 100)});
    // The pixel equals entries 6 and 9 by every method, and 6 is kept, giving two 4-bit sixes:
    // 0x66.
    for (uint32_t method = 0; method < DeltaMethod::Count; method++) {
        ByteBuffer even;
        oConvertToPaletteIndexes(image.get(), &palette, 0.0, &even, nullptr, Packer::Raw, nullptr, method, 1.0);
        EXPECT_EQ(contents(even), (std::vector<uint8_t>{0x66})) << DeltaMethod::kTexts[method];
    }
    // Two entries at the same distance on either side: the lower index.
    std::unique_ptr<Image> between = picture(2, 1, {rgb(100, 100, 100), rgb(100, 100, 100)});
    // Entries 6 and 9 are moved away, leaving entries 3 and 12 at red 110 and 90, each 10 from the
    // pixel by RGB; entry 3 wins, so the byte is 0x33.
    palette.colors[6] = palette.colors[9] = Color{0, 0, 0, 0};
    ByteBuffer even;
    oConvertToPaletteIndexes(between.get(), &palette, 0.0, &even, nullptr, Packer::Raw, nullptr, DeltaMethod::RGB,
                             1.0);
    EXPECT_EQ(contents(even), (std::vector<uint8_t>{0x33}));
}

TEST(ConverterRows, InterlacedRowsGoToTheirBuffers)
{
    // A 2 x 4 picture whose rows take indexes 1, 2, 3, 4.
    const Palette palette = distinctPalette(16);
    std::vector<Color> colors;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 2; x++)
            colors.push_back(palette.colors[y + 1]);
    std::unique_ptr<Image> image = picture(2, 4, colors);
    struct Case {
        bool even;
        bool odd;
        std::vector<uint8_t> evenBytes;
        std::vector<uint8_t> oddBytes;
    } cases[] = {
        {true, true, {0x11, 0x33}, {0x22, 0x44}},
        {true, false, {0x11, 0x22, 0x33, 0x44}, {}},
        {false, true, {}, {0x22, 0x44}},
        {false, false, {}, {}},
    };
    for (const Case &c : cases) {
        // The factor is 0.8, but every pixel equals an entry, so no error moves any index and the
        // preview equals the picture.
        const Converted out = run(*image, c.even, c.odd, [&](ByteBuffer *even, ByteBuffer *odd, Image *preview) {
            return oConvertToPaletteIndexes(image.get(), &palette, 0.8, even, odd, Packer::Raw, preview,
                                            DeltaMethod::RGB, 1.0);
        });
        EXPECT_EQ(out.streams.even, c.evenBytes) << c.even << c.odd;
        EXPECT_EQ(out.streams.odd, c.oddBytes) << c.even << c.odd;
        EXPECT_TRUE(sameColors(out.shown, colors)) << c.even << c.odd;
    }
    // Screen 8 follows the same rule.
    std::unique_ptr<Image> levels = picture(1, 4, {rgb(255, 255, 255), rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 0, 255)});
    const Converted both = run(*levels, true, true, [&](ByteBuffer *even, ByteBuffer *odd, Image *preview) {
        return oConvertToScreen8(levels.get(), 0.0, even, odd, Packer::Raw, preview, DeltaMethod::RGB);
    });
    // White 0xFF and red 0x1C (red level 7 shifted by 2) are rows 0 and 2; black 0x00 and blue
    // 0x03 are rows 1 and 3.
    EXPECT_EQ(both.streams.even, (std::vector<uint8_t>{0xFF, 0x1C}));
    EXPECT_EQ(both.streams.odd, (std::vector<uint8_t>{0x00, 0x03}));
}

// ---------------------------------------------------------------------------
// Screen 8.

TEST(Screen8, NearestLevelsWithRGB)
{
    struct Case {
        Color pixel;
        uint8_t byte;
        Color shown;
    } cases[] = {
        {rgb(255, 255, 255), 0xFF, rgb(255, 255, 255)}, {rgb(0, 0, 0), 0x00, rgb(0, 0, 0)},
        {rgb(0, 0, 36), 0x00, rgb(0, 0, 0)},            {rgb(0, 0, 37), 0x01, rgb(0, 0, 73)},
        {rgb(0, 0, 109), 0x01, rgb(0, 0, 73)},          {rgb(0, 0, 110), 0x02, rgb(0, 0, 146)},
        {rgb(0, 0, 200), 0x02, rgb(0, 0, 146)},         {rgb(0, 0, 201), 0x03, rgb(0, 0, 255)},
        {rgb(255, 0, 0), 0x1C, rgb(255, 0, 0)},         {rgb(0, 255, 0), 0xE0, rgb(0, 255, 0)},
        {rgb(100, 128, 20), 0x8C, rgb(109, 146, 0)},    {rgb(18, 19, 0), 0x20, rgb(0, 36, 0)},
    };
    // RGB and Tessel keep the plain levels: (18, 19, 0) gives green level 1 and red level 0, so it
    // is written 0x20 and shown (0, 36, 0).
    for (uint32_t method : {DeltaMethod::RGB, DeltaMethod::Tessel}) {
        std::vector<Color> pixels;
        for (const Case &c : cases)
            pixels.push_back(c.pixel);
        std::unique_ptr<Image> image = picture(static_cast<int32_t>(pixels.size()), 1, pixels);
        const Converted out = run(*image, true, false, [&](ByteBuffer *even, ByteBuffer *odd, Image *preview) {
            return oConvertToScreen8(image.get(), 0.0, even, odd, Packer::Raw, preview, method);
        });
        for (size_t i = 0; i < pixels.size(); i++) {
            EXPECT_EQ(out.streams.even[i], cases[i].byte) << i;
            EXPECT_TRUE(colorIs(out.shown[i], cases[i].shown.R, cases[i].shown.G, cases[i].shown.B, 255)) << i;
        }
    }
}

TEST(Screen8, WithoutDiffusionEachByteDependsOnItsPixelAlone)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(40, 30, 3));
    for (uint32_t method : {DeltaMethod::RGB, DeltaMethod::LAB}) {
        ByteBuffer whole;
        oConvertToScreen8(photo.get(), 0.0, &whole, nullptr, Packer::Raw, nullptr, method);
        // In Raw mode each pixel is one byte, so a pixel's byte is at y * 40 + x.
        ASSERT_EQ(whole.size, 40 * 30);
        for (int32_t y = 0; y < 30; y += 7)
            for (int32_t x = 0; x < 40; x += 3) {
                std::unique_ptr<Image> single = picture(1, 1, {photo->oGetPixel(x, y)});
                ByteBuffer one;
                oConvertToScreen8(single.get(), 0.0, &one, nullptr, Packer::Raw, nullptr, method);
                ASSERT_EQ(one.size, 1);
                EXPECT_EQ(one.data[0], whole.data[y * 40 + x]) << x << " " << y;
            }
    }
}

TEST(Screen8, SearchedMethodsCanLeaveThePlainLevels)
{
    // Dark saturated colours: the plain levels are seldom the nearest by a
    // perceptual delta, and the result must be the literal search's.
    std::vector<Color> pixels;
    // 18 reds times 18 greens times 6 blues gives 1944 pixels, laid out in a single row.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 51)
                pixels.push_back(rgb(r, g, b));
    std::unique_ptr<Image> image = picture(static_cast<int32_t>(pixels.size()), 1, pixels);
    for (uint32_t method : {DeltaMethod::XYZ, DeltaMethod::LAB, DeltaMethod::CIEDE2000, DeltaMethod::Oklab}) {
        const Literal literal = literalScreen8(*image, 0.0, method);
        const Converted out = run(*image, true, false, [&](ByteBuffer *even, ByteBuffer *odd, Image *preview) {
            return oConvertToScreen8(image.get(), 0.0, even, odd, Packer::Raw, preview, method);
        });
        expectSameAsLiteral(out, literal, literalStreams(literal, image->width, false, Packer::Raw),
                            DeltaMethod::kTexts[method]);
        int moved = 0;
        for (size_t i = 0; i < pixels.size(); i++) {
            // The plain byte is recomputed as literalScreen8 builds it; moved counts the pixels
            // where the search chose other levels.
            const uint8_t plain = static_cast<uint8_t>(((pixels[i].G * 7 + 127) / 255) << 5 |
                                                       ((pixels[i].R * 7 + 127) / 255) << 2 |
                                                       literalBlueLevel(pixels[i].B));
            moved += out.streams.even[i] != plain;
        }
        EXPECT_GT(moved, 0) << DeltaMethod::kTexts[method];
    }
}

TEST(Screen8, SearchWindowFollowsTheBestLevels)
{
    // By XYZ, (120, 222, 207) has plain levels R 3, G 6, B 2. The search
    // starts at red level 0, where (0, 7, 2) becomes the best: the red window
    // then ends at level 4, so the nearer (5, 6, 2) is never measured.
    std::unique_ptr<Image> image = picture(1, 1, {rgb(120, 222, 207)});
    const Literal literal = literalScreen8(*image, 0.0, DeltaMethod::XYZ);
    const Converted out = run(*image, true, false, [&](ByteBuffer *even, ByteBuffer *odd, Image *preview) {
        return oConvertToScreen8(image.get(), 0.0, even, odd, Packer::Raw, preview, DeltaMethod::XYZ);
    });
    // 0xE2 is green 7, red 0, blue 2, shown as (0, 255, 146).
    EXPECT_EQ(out.streams.even, (std::vector<uint8_t>{0xE2}));
    EXPECT_TRUE(colorIs(out.shown[0], 0, 255, 146, 255));
    expectSameAsLiteral(out, literal, literalStreams(literal, 1, false, Packer::Raw), "XYZ");
    const Color trapped = literalScreen8Color(0, 7, 2);
    const Color nearer = literalScreen8Color(5, 6, 2);
    const Color pixel = rgb(120, 222, 207);
    // The search window never reaches the nearer candidate, so the converter and the literal
    // search both keep the farther one.
    EXPECT_LT(dColorDelta(&nearer.R, &pixel.R, 1.0, 255.0, DeltaMethod::XYZ, 0.0),
              dColorDelta(&trapped.R, &pixel.R, 1.0, 255.0, DeltaMethod::XYZ, 0.0));
}

// ---------------------------------------------------------------------------
// The fast converters against the literal ones, on photo-like pictures, for
// every method, with and without diffusion, both row layouts and both packer
// modes.

TEST(ConvertersMatchLiteral, PaletteIndexes)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(72, 40, 5));
    // A ratio other than 1 reaches the diffusion in both runs, since run builds its preview from
    // the source's ratio.
    photo->pixelAspectRatio = 1.1041666666666667 * 0.5;
    const Palette palette = oMakePhotoPalette(*photo, 37);
    for (uint32_t method = 0; method < DeltaMethod::Count; method++)
        for (double factor : {0.0, 0.8})
            for (uint32_t count : {16u, 4u}) {
                Palette p = palette;
                p.count = count;
                // The literal conversion does not depend on the row layout or the packer, so it is
                // computed once and reused for all four combinations.
                const Literal literal = literalPaletteIndexes(*photo, p, factor, method, 1.5);
                for (bool withOdd : {false, true})
                    for (uint32_t mode : {Packer::Raw, Packer::LZW}) {
                        const Converted out =
                            run(*photo, true, withOdd, [&](ByteBuffer *even, ByteBuffer *odd, Image *preview) {
                                return oConvertToPaletteIndexes(photo.get(), &p, factor, even, odd, mode, preview,
                                                                method, 1.5);
                            });
                        expectSameAsLiteral(out, literal, literalStreams(literal, photo->width, withOdd, mode),
                                            std::string(DeltaMethod::kTexts[method]) + " factor " +
                                                std::to_string(factor) + " count " + std::to_string(count) +
                                                (withOdd ? " interlaced" : "") + " mode " + std::to_string(mode));
                    }
            }
}

TEST(ConvertersMatchLiteral, Screen8)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(64, 40, 9));
    photo->pixelAspectRatio = 1.1041666666666667;
    for (uint32_t method = 0; method < DeltaMethod::Count; method++)
        for (double factor : {0.0, 0.8}) {
            const Literal literal = literalScreen8(*photo, factor, method);
            for (bool withOdd : {false, true})
                for (uint32_t mode : {Packer::Raw, Packer::LZW}) {
                    const Converted out =
                        run(*photo, true, withOdd, [&](ByteBuffer *even, ByteBuffer *odd, Image *preview) {
                            return oConvertToScreen8(photo.get(), factor, even, odd, mode, preview, method);
                        });
                    expectSameAsLiteral(out, literal, literalStreams(literal, photo->width, withOdd, mode),
                                        std::string(DeltaMethod::kTexts[method]) + " factor " +
                                            std::to_string(factor) + (withOdd ? " interlaced" : "") + " mode " +
                                            std::to_string(mode));
                }
        }
}

TEST(ConvertersMatchLiteral, OrderedDitherAndNoBuffers)
{
    // The dither is read through the source; without buffers the preview and
    // the error are those of a run with buffers.
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(48, 32, 11));
    // Both the literal conversion and the converters read pixels through oGetPixel, so the ordered
    // dither set here applies to both.
    photo->vSetDithering(DitheringMode::Bayer4x4, 0.1, 0.0, 1.0);
    const Palette palette = oMakePhotoPalette(*photo, 37);
    for (uint32_t method : {DeltaMethod::RGB, DeltaMethod::CIEDE2000, DeltaMethod::Tessel}) {
        const Literal indexes = literalPaletteIndexes(*photo, palette, 0.5, method, 1.0);
        const Converted plain = run(*photo, false, false, [&](ByteBuffer *even, ByteBuffer *odd, Image *preview) {
            return oConvertToPaletteIndexes(photo.get(), &palette, 0.5, even, odd, Packer::Raw, preview, method,
                                            1.0);
        });
        // No buffer is passed, so both expected streams are empty while the preview and error must
        // still match.
        expectSameAsLiteral(plain, indexes, Streams{}, DeltaMethod::kTexts[method]);

        const Literal screen8 = literalScreen8(*photo, 0.5, method);
        const Converted bytes = run(*photo, false, false, [&](ByteBuffer *even, ByteBuffer *odd, Image *preview) {
            return oConvertToScreen8(photo.get(), 0.5, even, odd, Packer::Raw, preview, method);
        });
        expectSameAsLiteral(bytes, screen8, Streams{}, DeltaMethod::kTexts[method]);
    }
}

TEST(Converters, NothingToConvert)
{
    const Palette palette = distinctPalette(16);
    ByteBuffer even;
    // A null image and, below, a null palette each return a zero error and leave the buffer empty.
    ColorError e = oConvertToPaletteIndexes(nullptr, &palette, 0.8, &even, nullptr, Packer::Raw, nullptr,
                                            DeltaMethod::RGB, 1.0);
    EXPECT_EQ(e.errorR + e.errorG + e.errorB, 0.0);
    std::unique_ptr<Image> image = picture(2, 1, {rgb(1, 2, 3), rgb(4, 5, 6)});
    e = oConvertToPaletteIndexes(image.get(), nullptr, 0.8, &even, nullptr, Packer::Raw, nullptr, DeltaMethod::RGB,
                                 1.0);
    EXPECT_EQ(e.errorR + e.errorG + e.errorB, 0.0);
    e = oConvertToScreen8(nullptr, 0.8, &even, nullptr, Packer::Raw, nullptr, DeltaMethod::RGB);
    EXPECT_EQ(e.errorR + e.errorG + e.errorB, 0.0);
    EXPECT_EQ(even.size, 0);
}
