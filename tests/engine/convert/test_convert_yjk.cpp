/*
 * Checks that the screen 10 and screen 12 YJK converters match a plain re-implementation built
 * from the reference conversion. `literalConvert` walks each row in groups of four, diffusing
 * error pixel by pixel and converting the group with `referenceGroup`, or with
 * `referenceWithPalette` when screen 10 has a palette. `literalStreams` then packs the resulting
 * rows into even and odd streams. `convert` runs the real converter with the same settings.
 * `sameAsLiteral` requires equal packed bytes, equal preview RGB and bit-identical colour error.
 * The tests vary conversion method, delta method, diffusion factor, palette, interlacing, packing
 * mode, thread count and widths that cut the last group.
 */
#include "color.h"
#include "converters.h"
#include "test_support.h"
#include "threadpool.h"
#include "yjk.h"
#include "yjk_reference.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Casts each channel to `uint8_t`, so a value outside 0..255 wraps modulo 256; alpha is always
// 255.
Color rgb(int r, int g, int b)
{
    return Color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
}

std::vector<uint8_t> contents(const ByteBuffer &buffer)
{
    // Copies the used bytes so the two streams can be compared with `==`.
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.size);
}

// A palette spread over the colours of a picture.
Palette photoPalette(const Image &image)
{
    // Takes 16 pixels spaced `n / 16` apart in raster order, starting at index 5. For example, a
    // 14x5 picture has n = 70, so k = 5, 9, …, 65, and entry 15 is pixel (9, 4).
    Palette palette;
    const int32_t n = image.width * image.height;
    for (int i = 0; i < 16; i++) {
        const int32_t k = (n / 16) * i + 5;
        palette.colors[i] = image.oGetPixel(k % image.width, k / image.width);
        palette.colors[i].A = 0;
    }
    return palette;
}

// ---------------------------------------------------------------------------
// The converters written out literally: every group converted by the
// reference conversion as often as the frame asks, the attribute decision by
// dColorDelta and Palette::iGetNearestColorIndex, and the bytes packed row by
// row as they come.

struct Literal {
    // Each group contributes four bytes even when the picture edge cuts it. A 14-pixel row
    // therefore holds 16 bytes.
    std::vector<std::vector<uint8_t>> rows; // every row's bytes, groups in full
    std::vector<Color> shown;               // width * height, picture order
    ColorError error;
};

struct Arguments {
    uint32_t method;
    double exponent;
    uint32_t deltaMethod;
    double weight;
};

// Converts one group of four by `referenceYJK` and packs its bytes. Each pixel is rendered from
// its own Y and the J and K shared by the group.
void referenceGroup(const Color *pixels, const Arguments &a, bool screen10, uint8_t *bytes, Color *rendered)
{
    const YJKValues v = referenceYJK(pixels, a.method, screen10, a.exponent, a.deltaMethod, a.weight);
    referenceBytes(v, bytes);
    for (int i = 0; i < 4; i++)
        rendered[i] = referenceRule(v.y[i], v.j, v.k);
}

// Repeats the group conversion until no further pixel switches to the palette. A pixel switches
// when its YJK error is not smaller than the error of its nearest entry, so ties go to the
// palette. A switched pixel stands as white in later passes, so the shared chrominance is
// recomputed without it. Its byte keeps only the low three chrominance bits and adds index*16 | 8;
// index 6 gives 0x68 plus those bits. Each pass can only add pixels, so the loop ends after at
// most five passes.
void referenceWithPalette(Color *c, const Palette &palette, const Arguments &a, uint8_t *bytes, Color *rendered)
{
    Color copy[4];
    memcpy(copy, c, sizeof(copy));
    int taken[4] = {-1, -1, -1, -1};
    bool changed;
    do {
        referenceGroup(c, a, true, bytes, rendered);
        changed = false;
        for (int j = 0; j < 4; j++) {
            const double eY = dColorDelta(&c[j].R, &rendered[j].R, 1.0, 255.0, a.deltaMethod, a.weight);
            const int n = palette.iGetNearestColorIndex(c[j], a.deltaMethod, a.weight);
            const Color p = palette.colors[n];
            const double eP = dColorDelta(&c[j].R, &p.R, 1.0, 255.0, a.deltaMethod, a.weight);
            // A pixel taken in an earlier pass is re-marked, because the fresh `referenceGroup`
            // call has overwritten its byte and rendering.
            if (taken[j] >= 0) {
                rendered[j] = palette.colors[taken[j]];
                bytes[j] = static_cast<uint8_t>((bytes[j] & 7) | taken[j] * 16 | 8);
            } else if (eY >= eP) {
                c[j].R = c[j].G = c[j].B = 255;
                rendered[j] = p;
                bytes[j] = static_cast<uint8_t>((bytes[j] & 7) | n * 16 | 8);
                taken[j] = n;
                changed = true;
            }
        }
    } while (changed);
    memcpy(c, copy, sizeof(copy));
}

// After each pixel of a group takes its carried error, the whole group is converted again with the
// colours adjusted so far. The stored bytes and shown colours come from the last conversion, after
// all four pixels have their error. With factor 0 and no palette, diffusion cannot change the
// colours, so only the first conversion is made.
Literal literalConvert(const Image &source, const Palette *palette, double factor, const Arguments &a,
                       bool screen10)
{
    Literal out;
    out.shown.resize(static_cast<size_t>(source.width * source.height));
    ErrorDiffusion diffusion(source.width, source.height, source.pixelAspectRatio, factor);
    for (int32_t y = 0; y < source.height; y++) {
        std::vector<uint8_t> row;
        for (int32_t x = 0; x < source.width; x += 4) {
            Color c[4];
            for (int i = 0; i < 4; i++)
                c[i] = source.oGetPixel(x + i, y);
            uint8_t bytes[4];
            Color rendered[4];
            // Positions past the right edge take no part in the diffusion.
            for (int i = 0; i < 4; i++) {
                if (x + i < source.width)
                    diffusion.vAddError(x + i, c[i]);
                // The palette path always reconverts, even at factor 0.
                if (palette)
                    referenceWithPalette(c, *palette, a, bytes, rendered);
                else if (factor != 0.0 || i == 0)
                    referenceGroup(c, a, screen10, bytes, rendered);
                if (x + i < source.width)
                    diffusion.vSpreadError(x + i, c[i], rendered[i]);
            }
            for (int i = 0; i < 4; i++) {
                row.push_back(bytes[i]);
                if (x + i < source.width)
                    out.shown[static_cast<size_t>(y * source.width + x + i)] = rendered[i];
            }
        }
        out.rows.push_back(row);
        // Must follow every row, so that carried error moves on to the next row before it is read.
        diffusion.vNextRow();
    }
    out.error = diffusion.oGetColorError();
    return out;
}

struct Streams {
    std::vector<uint8_t> even;
    std::vector<uint8_t> odd;
};

// With both streams requested, odd rows go to the odd packer and even rows to the even one. With
// only odd requested, even rows are dropped. With only even requested, every row goes to it in
// order. For five rows this gives 0,2,4 / 1,3, or 1,3 alone, or 0–4. A stream that was not asked
// for is left as an empty vector.
Streams literalStreams(const Literal &literal, bool withEven, bool withOdd, uint32_t mode)
{
    ByteBuffer even, odd;
    Packer evenPacker(mode, 0), oddPacker(mode, 0);
    evenPacker.vReset(&even, 8);
    oddPacker.vReset(&odd, 8);
    for (size_t y = 0; y < literal.rows.size(); y++) {
        Packer &packer = (y % 2 == 1 && withOdd) ? oddPacker : evenPacker;
        if (&packer == &evenPacker && !withEven)
            continue;
        for (uint8_t b : literal.rows[y])
            packer.vWrite(b, 8);
    }
    // Both packers are flushed even if unused; only requested streams are copied out.
    evenPacker.vFlush();
    oddPacker.vFlush();
    Streams s;
    if (withEven)
        s.even = contents(even);
    if (withOdd)
        s.odd = contents(odd);
    return s;
}

struct Converted {
    Streams streams;
    std::vector<Color> shown;
    ColorError error;
};

// Passes null for each stream not asked for. The screen 12 converter takes no palette. The preview
// is read back in picture order, so it lines up with `Literal::shown`.
Converted convert(const Image &source, const Palette *palette, double factor, const Arguments &a, bool screen10,
                  bool withEven, bool withOdd, uint32_t mode)
{
    ByteBuffer even, odd;
    Image preview(source.width, source.height, 3, 0, source.pixelAspectRatio);
    Converted out;
    ByteBuffer *e = withEven ? &even : nullptr;
    ByteBuffer *o = withOdd ? &odd : nullptr;
    out.error = screen10 ? oConvertToScreen10(&source, palette, factor, e, o, mode, a.method, &preview, a.exponent,
                                              a.deltaMethod, a.weight)
                         : oConvertToScreen12(&source, factor, e, o, mode, a.method, &preview, a.exponent,
                                              a.deltaMethod, a.weight);
    out.streams.even = contents(even);
    out.streams.odd = contents(odd);
    for (int32_t y = 0; y < source.height; y++)
        for (int32_t x = 0; x < source.width; x++)
            out.shown.push_back(preview.oGetPixel(x, y));
    return out;
}

// Compares bit patterns, so the errors must match exactly, with no tolerance.
bool sameBits(double a, double b)
{
    return memcmp(&a, &b, sizeof(a)) == 0;
}

::testing::AssertionResult sameAsLiteral(const Converted &fast, const Literal &literal, const Streams &expected)
{
    // Checks packed bytes first, then preview RGB with alpha ignored, then the three error
    // channels. The first mismatch is reported.
    if (fast.streams.even != expected.even || fast.streams.odd != expected.odd)
        return ::testing::AssertionFailure() << "packed data differ";
    for (size_t n = 0; n < literal.shown.size(); n++) {
        const Color &a = fast.shown[n], &b = literal.shown[n];
        if (a.R != b.R || a.G != b.G || a.B != b.B)
            return ::testing::AssertionFailure() << "preview differs at pixel " << n;
    }
    if (!sameBits(fast.error.errorR, literal.error.errorR) || !sameBits(fast.error.errorG, literal.error.errorG) ||
        !sameBits(fast.error.errorB, literal.error.errorB))
        return ::testing::AssertionFailure() << "colour error differs";
    return ::testing::AssertionSuccess();
}

std::string describe(const Arguments &a, int screen, bool palette, double factor)
{
    // The method numbers index the `kTexts` tables directly, so they must be below each table's
    // size.
    return "screen " + std::to_string(screen) + (palette ? " with palette, " : ", ") +
           RGB2YJKMethod::kTexts[a.method] + ", " + DeltaMethod::kTexts[a.deltaMethod] + ", exponent " +
           std::to_string(a.exponent) + ", factor " + std::to_string(factor);
}

} // namespace

// Screen 100 stands for screen 10 with a palette. `count` alternates the two pictures on every
// run, so each argument set meets both of them.
TEST(YJKConverters, SameAsLiteralOnPhotoLikePictures)
{
    // A 14-pixel width leaves half a group at the end of every row; the
    // second picture has a Bayer dither set up, which every read carries.
    std::unique_ptr<Image> narrow(poMakePhotoLikeImage(14, 5, 3));
    // Both `ErrorDiffusion` in the literal and the preview image in `convert` take this ratio, so
    // both paths use the same value.
    narrow->pixelAspectRatio = 1.1041666666666667;
    std::unique_ptr<Image> dithered(poMakePhotoLikeImage(16, 4, 8));
    dithered->vSetDithering(DitheringMode::Bayer4x4, 0.3, 0.1, 0.9);
    const Palette narrowPalette = photoPalette(*narrow);
    const Palette ditheredPalette = photoPalette(*dithered);

    std::vector<Arguments> arguments;
    for (uint32_t deltaMethod = 0; deltaMethod < DeltaMethod::Count; deltaMethod++)
        arguments.push_back({RGB2YJKMethod::AreaSearch, 1.0, deltaMethod, 1.0});
    arguments.push_back({RGB2YJKMethod::Standard, 1.0, DeltaMethod::RGB, 1.0});
    arguments.push_back({RGB2YJKMethod::LeastSquares, 1.0, DeltaMethod::LAB, 1.0});
    arguments.push_back({RGB2YJKMethod::GradientDescent, 1.0, DeltaMethod::RGB, 1.0});
    arguments.push_back({RGB2YJKMethod::GradientDescent, 2.7, DeltaMethod::CIEDE2000, 1.0});
    arguments.push_back({RGB2YJKMethod::AreaSearch, 2.7, DeltaMethod::Tessel, 2.5});
    arguments.push_back({RGB2YJKMethod::AreaSearch, 2.7, DeltaMethod::CIEDE2000, 1.0});

    struct Picture {
        const Image *image;
        const Palette *palette;
    } pictures[] = {{narrow.get(), &narrowPalette}, {dithered.get(), &ditheredPalette}};
    int count = 0;
    for (const Arguments &a : arguments)
        for (double factor : {0.0, 0.8})
            for (int screen : {12, 10, 100}) {
                const Picture &p = pictures[count++ % 2];
                const Palette *palette = screen == 100 ? p.palette : nullptr;
                const bool screen10 = screen != 12;
                SCOPED_TRACE(describe(a, screen10 ? 10 : 12, palette != nullptr, factor));
                const Literal literal = literalConvert(*p.image, palette, factor, a, screen10);
                // Only the even stream is requested, so every row lands in it, in order.
                const Converted fast = convert(*p.image, palette, factor, a, screen10, true, false, Packer::Raw);
                EXPECT_TRUE(sameAsLiteral(fast, literal, literalStreams(literal, true, false, Packer::Raw)));
            }
}

TEST(YJKConverters, RowsGoToTheirBuffers)
{
    // Eight pixels make two whole groups, so a row packs into 8 bytes.
    std::unique_ptr<Image> image(poMakePhotoLikeImage(8, 5, 4));
    const Palette palette = photoPalette(*image);
    const Arguments a = {RGB2YJKMethod::AreaSearch, 1.0, DeltaMethod::RGB, 1.0};
    struct Case {
        bool even, odd;
        uint32_t mode;
    } cases[] = {
        {true, true, Packer::Raw}, {true, false, Packer::Raw}, {false, true, Packer::Raw},
        {false, false, Packer::Raw}, {true, true, Packer::LZW},
    };
    for (const Case &c : cases)
        for (int screen : {12, 10, 100}) {
            SCOPED_TRACE(std::to_string(c.even) + std::to_string(c.odd) + " mode " + std::to_string(c.mode) +
                         " screen " + std::to_string(screen));
            const Palette *p = screen == 100 ? &palette : nullptr;
            const Literal literal = literalConvert(*image, p, 0.8, a, screen != 12);
            const Converted fast = convert(*image, p, 0.8, a, screen != 12, c.even, c.odd, c.mode);
            // For LZW, only agreement with the literal packing is checked, since packed sizes are
            // not fixed.
            EXPECT_TRUE(sameAsLiteral(fast, literal, literalStreams(literal, c.even, c.odd, c.mode)));
            if (c.mode == Packer::Raw) {
                // 8 bytes a row: rows 0, 2, 4 and 1, 3, or all 5 in order.
                const size_t evenRows = c.odd ? 3 : 5;
                EXPECT_EQ(fast.streams.even.size(), c.even ? evenRows * 8 : 0);
                // Two odd rows (1 and 3) at 8 bytes each give 16.
                EXPECT_EQ(fast.streams.odd.size(), c.odd ? 16u : 0u);
                if (c.even && c.odd) {
                    // The first odd row must be picture row 1, and the second even row must be
                    // picture row 2.
                    EXPECT_EQ(std::vector<uint8_t>(fast.streams.odd.begin(), fast.streams.odd.begin() + 8),
                              literal.rows[1]);
                    EXPECT_EQ(std::vector<uint8_t>(fast.streams.even.begin() + 8, fast.streams.even.begin() + 16),
                              literal.rows[2]);
                }
            }
        }
}

// Rows shared out over threads in a wavefront give the literal bytes, the
// rows interlaced into two buffers, packed and not, with a cut last group:
// the carried error, the packing order and the kept choices of each thread
// are those of one.
TEST(YJKConverters, SameAsLiteralOnEveryThreadCount)
{
    // Width 38 gives nine whole groups and a last group with two pixels.
    std::unique_ptr<Image> image(poMakePhotoLikeImage(38, 12, 6));
    image->pixelAspectRatio = 1.1041666666666667;
    const Palette palette = photoPalette(*image);
    struct Case {
        Arguments a;
        int screen;
        double factor;
        uint32_t mode;
    } cases[] = {
        {{RGB2YJKMethod::AreaSearch, 1.0, DeltaMethod::RGB, 1.0}, 12, 0.8, Packer::LZW},
        {{RGB2YJKMethod::GradientDescent, 1.0, DeltaMethod::CIEDE2000, 1.0}, 100, 0.8, Packer::Raw},
        {{RGB2YJKMethod::AreaSearch, 2.7, DeltaMethod::CIEDE2000, 1.0}, 10, 0.8, Packer::LZW},
        {{RGB2YJKMethod::Standard, 1.0, DeltaMethod::RGB, 1.0}, 100, 0.0, Packer::LZW},
    };
    for (const Case &c : cases) {
        const Palette *p = c.screen == 100 ? &palette : nullptr;
        const Literal literal = literalConvert(*image, p, c.factor, c.a, c.screen != 12);
        // The literal result is built once and must match every thread count.
        const Streams expected = literalStreams(literal, true, true, c.mode);
        for (int32_t threads : {2, 3, 8}) {
            SCOPED_TRACE(describe(c.a, c.screen == 12 ? 12 : 10, p != nullptr, c.factor) + ", threads " +
                         std::to_string(threads));
            // The thread count is global, so it is reset with `vSetThreadCount(0)` after the loop.
            vSetThreadCount(threads);
            const Converted fast = convert(*image, p, c.factor, c.a, c.screen != 12, true, true, c.mode);
            EXPECT_TRUE(sameAsLiteral(fast, literal, expected));
        }
    }
    vSetThreadCount(0);
}

TEST(YJKConverters, CutWidthPacksWholeGroupsAndPaintsOnlyThePicture)
{
    // Width 6: the second group of a row has two pixels of the picture and
    // two past its edge, read as opaque black.
    std::unique_ptr<Image> image(new Image(6, 2, 3, 0, 1.0));
    for (int32_t y = 0; y < 2; y++)
        for (int32_t x = 0; x < 6; x++)
            image->vSetPixel(x, y, rgb(200, 120 + 10 * x, 40 * y));
    ByteBuffer even;
    Image preview(6, 2, 3, 0, 1.0);
    const ColorError e = oConvertToScreen12(image.get(), 0.0, &even, nullptr, Packer::Raw,
                                            RGB2YJKMethod::Standard, &preview, 1.0, DeltaMethod::RGB, 1.0);
    // Two groups per row at four bytes each, over two rows, gives 16 bytes.
    ASSERT_EQ(even.size, 16u);
    const Color last[4] = {image->oGetPixel(4, 0), image->oGetPixel(5, 0), rgb(0, 0, 0), rgb(0, 0, 0)};
    uint8_t bytes[4];
    Color rendered[4];
    // Factor 0 means no diffusion, so the second group of row 0 sees exactly pixels 4 and 5
    // followed by two black pixels.
    vConvertRGBToYJK(last, bytes, rendered, RGB2YJKMethod::Standard, 0, 1.0, DeltaMethod::RGB, 1.0);
    // Bytes 4 to 7 are that second group of row 0.
    EXPECT_EQ(std::vector<uint8_t>(even.data + 4, even.data + 8), std::vector<uint8_t>(bytes, bytes + 4));
    EXPECT_TRUE(colorIs(preview.oGetPixel(5, 0), rendered[1].R, rendered[1].G, rendered[1].B, 255));
    // The error is over the 12 pixels of the picture only.
    double sum = 0.0;
    for (int32_t y = 0; y < 2; y++)
        for (int32_t x = 0; x < 6; x++) {
            // Only the red channel is summed, since only `errorR` is checked. The divisor counts
            // the 12 picture pixels and not the 16 packed positions.
            const double d = image->oGetPixel(x, y).R - preview.oGetPixel(x, y).R;
            sum += d * d;
        }
    EXPECT_DOUBLE_EQ(e.errorR, sqrt(sum / 12.0));
}

TEST(YJKConverters, Screen10AttributeBits)
{
    // Without a palette no byte has bit 3 set. With one that holds the exact
    // colour of pixel 1, that pixel's colour error by palette is 0, so it
    // takes the entry: its byte is index*16 + 8 plus the group's chrominance
    // bits, and it shows the entry.
    const Color pixels[4] = {rgb(30, 90, 200), rgb(250, 20, 30), rgb(40, 100, 190), rgb(35, 95, 210)};
    std::unique_ptr<Image> image(new Image(4, 1, 3, 0, 1.0));
    for (int32_t x = 0; x < 4; x++)
        image->vSetPixel(x, 0, pixels[x]);
    Palette palette;
    for (int n = 0; n < 16; n++)
        palette.colors[n] = Color{0, 0, 0, 0};
    palette.colors[6] = Color{250, 20, 30, 0};
    for (uint32_t deltaMethod = 0; deltaMethod < DeltaMethod::Count; deltaMethod++) {
        SCOPED_TRACE(DeltaMethod::kTexts[deltaMethod]);
        ByteBuffer plain;
        // Screen 10 is run with factor 0.8 and no palette, and no preview is requested.
        oConvertToScreen10(image.get(), nullptr, 0.8, &plain, nullptr, Packer::Raw, RGB2YJKMethod::AreaSearch,
                           nullptr, 1.0, deltaMethod, 1.0);
        ASSERT_EQ(plain.size, 4u);
        for (size_t n = 0; n < 4; n++)
            EXPECT_EQ(plain.data[n] & 8, 0);

        ByteBuffer attributed;
        Image preview(4, 1, 3, 0, 1.0);
        oConvertToScreen10(image.get(), &palette, 0.0, &attributed, nullptr, Packer::Raw,
                           RGB2YJKMethod::AreaSearch, &preview, 1.0, deltaMethod, 1.0);
        ASSERT_EQ(attributed.size, 4u);
        // The mask keeps the index and the flag: 6*16 + 8 = 104.
        EXPECT_EQ(attributed.data[1] & 0xF8, 6 * 16 + 8);
        EXPECT_TRUE(colorIs(preview.oGetPixel(1, 0), 250, 20, 30, 255));
        // The other pixels keep the chrominance of the same group: the
        // conversion with pixel 1 taken as white.
        Color work[4] = {pixels[0], rgb(255, 255, 255), pixels[2], pixels[3]};
        uint8_t bytes[4];
        Color rendered[4];
        // Factor 0 was used for the palette run, so no diffused error separates it from this
        // direct conversion.
        vConvertRGBToYJK(work, bytes, rendered, RGB2YJKMethod::AreaSearch, 1, 1.0, deltaMethod, 1.0);
        for (int n = 0; n < 4; n++)
            EXPECT_EQ(attributed.data[n] & 7, bytes[n] & 7) << n;
    }

    // Black, which YJK shows exactly, and a palette that holds it at index
    // 3: both errors are 0 and the tie goes to the palette. Every pixel then
    // stands as white, whose conversion with even luminance (Y 28, J 3, K 3)
    // gives the chrominance bits.
    std::unique_ptr<Image> black(new Image(4, 1, 3, 0, 1.0));
    Palette withBlack;
    for (int n = 0; n < 16; n++)
        withBlack.colors[n] = Color{255, 255, 255, 0};
    withBlack.colors[3] = Color{0, 0, 0, 0};
    ByteBuffer tie;
    oConvertToScreen10(black.get(), &withBlack, 0.8, &tie, nullptr, Packer::Raw, RGB2YJKMethod::AreaSearch, nullptr,
                       1.0, DeltaMethod::RGB, 1.0);
    // Each byte is 3*16 + 8 = 0x38 plus the white group's low three bits: 3 in bytes 0 and 2, and
    // 0 in bytes 1 and 3.
    EXPECT_EQ(contents(tie), (std::vector<uint8_t>{0x3B, 0x38, 0x3B, 0x38}));
}

// The palette's nearest entry is looked for by bounds with CIEDE2000: a
// palette of fewer than 16 colours with an entry repeated still gives the
// first of the least delta, as the literal search does.
TEST(YJKConverters, ShortPaletteWithARepeatedEntrySameAsLiteral)
{
    std::unique_ptr<Image> picture(poMakePhotoLikeImage(16, 6, 11));
    Palette palette = photoPalette(*picture);
    // Only the first six entries take part in the search.
    palette.count = 6;
    // Entry 4 repeats entry 1, so any pixel nearest to that colour ties, and index 1 must win.
    palette.colors[4] = palette.colors[1];
    palette.colors[5] = Color{255, 255, 255, 0};
    for (uint32_t method : {RGB2YJKMethod::GradientDescent, RGB2YJKMethod::AreaSearch})
        for (double factor : {0.0, 0.8}) {
            const Arguments a{method, 1.0, DeltaMethod::CIEDE2000, 1.0};
            SCOPED_TRACE(describe(a, 10, true, factor));
            const Literal literal = literalConvert(*picture, &palette, factor, a, true);
            const Converted fast = convert(*picture, &palette, factor, a, true, true, false, Packer::Raw);
            EXPECT_TRUE(sameAsLiteral(fast, literal, literalStreams(literal, true, false, Packer::Raw)));
        }
}
