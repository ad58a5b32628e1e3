/*
 * Runs the whole screen conversion, ScreenConversion::vRun on a picture with ConversionSettings
 * and a ScreenRequest, and checks what it produces: the packed even and odd buffers, the preview
 * image, the palette handed back and the colour error. Tests check each screen's size, pixel
 * aspect and byte counts, decode the buffers through a VRAM model to match the preview pixel for
 * pixel, and change one setting at a time to see it reach only the step that reads it. Flat grey
 * pictures on screen 8 are also worked by hand. The auto output aspect is global state, so tests
 * that read it reset it before a run.
 */
#include "converters.h"
#include "packer.h"
#include "pipeline.h"
#include "screen_settings.h"
#include "screenfile_support.h"
#include "test_support.h"
#include "vram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// kP is the pixel aspect expected of screens 2, 3, 5, 8, 10 and 12 without interlace, and kRealP
// the one expected with RealMSXAspectRatio set; 512-wide screens halve it and interlace doubles
// it.
constexpr double kP = 1.1041666666666667;
constexpr double kRealP = 1.138;

std::vector<uint8_t> contents(const ByteBuffer *buffer)
{
    // A missing buffer reads as no bytes, so a run that packed nothing compares equal to an empty
    // result.
    if (!buffer)
        return {};
    return std::vector<uint8_t>(buffer->data, buffer->data + buffer->size);
}

std::vector<uint8_t> pixelsOf(const Image *image)
{
    if (!image)
        return {};
    // Three bytes per pixel are assumed, as the geometry test checks the preview to use; a null
    // image gives an empty vector.
    return std::vector<uint8_t>(image->pixels,
                                image->pixels + static_cast<size_t>(image->width) * image->height * 3);
}

bool sameError(const ColorError &a, const ColorError &b)
{
    // Compares bits, which is stricter than ==: 0.0 and -0.0 differ, and a NaN equals a NaN with
    // the same bits.
    return memcmp(&a, &b, sizeof(ColorError)) == 0;
}

// Holds the conversion and the preview that vRun hands back through request.previewOut, so both
// are freed with the test.
struct Outcome {
    std::unique_ptr<ScreenConversion> conversion;
    std::unique_ptr<Image> preview;
};

// Defaults are raw packing, no palette handed back, name table 1 and no cut to the output size;
// even and odd choose which buffers are packed.
Outcome run(const Image &source, const ConversionSettings &s, bool even, bool odd, uint32_t packerMode = Packer::Raw,
        Palette *paletteOut = nullptr, uint8_t nameTable = 1, uint8_t cut = 0)
{
    Outcome r;
    r.conversion.reset(new ScreenConversion());
    ScreenRequest request;
    request.evenBuffer = even;
    request.oddBuffer = odd;
    request.packerMode = packerMode;
    request.nameTable = nameTable;
    request.cutToOutputSize = cut;
    Image *preview = nullptr;
    request.previewOut = &preview;
    request.paletteOut = paletteOut;
    r.conversion->vRun(&source, &s, request);
    // From here on the preview is owned by the Outcome.
    r.preview.reset(preview);
    return r;
}

class Pipeline : public ::testing::Test {
protected:
    // A 200 x 150 photo-like picture, 4:3, built fresh for each test.
    void SetUp() override { photo.reset(poMakePhotoLikeImage(200, 150, 7)); }
    std::unique_ptr<Image> photo;
};

// ---------------------------------------------------------------------------
// Screen size, pixel aspect and the data each screen packs.

struct GeometryCase {
    uint32_t screen;
    uint8_t interlacedMode;
    uint8_t realAspect;
    int32_t width;
    int32_t height;
    double aspect;
    // Sizes of the packed buffers; with interlace each of the two buffers has the size of one
    // non-interlaced screen.
    int32_t evenBytes;
    int32_t oddBytes; // -1: no odd buffer
};

TEST_F(Pipeline, ScreenSizeAspectAndDataFollowTheScreen)
{
    // Byte counts follow the bits per pixel: screen 5 packs 256 x 212 at four bits, 27136 bytes,
    // and screen 6 packs 512 x 212 at two bits, the same; screens 7, 8, 10 and 12 make 54272.
    // Interlace doubles the height and the aspect.
    const GeometryCase cases[] = {
        {ScreenMode::Screen2, 0, 0, 256, 192, kP, 14336, -1},
        {ScreenMode::Screen2, 1, 0, 256, 192, kP, 14336, -1}, // never interlaced
        {ScreenMode::Screen3, 1, 0, 64, 48, kP, 1536, -1},
        {ScreenMode::Screen5, 0, 0, 256, 212, kP, 27136, -1},
        {ScreenMode::Screen5, 0, 1, 256, 212, kRealP, 27136, -1},
        {ScreenMode::Screen5, 1, 0, 256, 424, kP * 2.0, 27136, 27136},
        {ScreenMode::Screen6, 0, 0, 512, 212, kP * 0.5, 27136, -1},
        {ScreenMode::Screen6, 1, 0, 512, 424, kP * 0.5 * 2.0, 27136, 27136},
        {ScreenMode::Screen7, 0, 0, 512, 212, kP * 0.5, 54272, -1},
        {ScreenMode::Screen7, 1, 0, 512, 424, kP, 54272, 54272},
        {ScreenMode::Screen8, 0, 0, 256, 212, kP, 54272, -1},
        {ScreenMode::Screen8, 1, 1, 256, 424, kRealP * 2.0, 54272, 54272},
        {ScreenMode::Screen10, 0, 0, 256, 212, kP, 54272, -1},
        {ScreenMode::Screen12, 1, 0, 256, 424, kP * 2.0, 54272, 54272},
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE("screen " + std::to_string(c.screen) + " interlaced " + std::to_string(c.interlacedMode));
        ConversionSettings s = msxScreenSettings(c.screen);
        s.InterlacedMode = c.interlacedMode;
        s.RealMSXAspectRatio = c.realAspect;
        s.RGB2YJKMethod = RGB2YJKMethod::Standard;
        // The auto output aspect is global; resetting it to 0 makes the value read afterwards the
        // one this run set.
        vSetAutoOutputAspectRatio(0.0);
        // The odd buffer is asked for only when the settings are interlaced, so screen 2 with
        // InterlacedMode 1 still gets one buffer.
        Outcome r = run(*photo, s, true, s.bIsInterlaced());
        const ScreenConversion &v = *r.conversion;
        EXPECT_TRUE(v.handled);
        EXPECT_EQ(v.interlaced, c.oddBytes >= 0 ? 1 : 0);
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
        EXPECT_EQ(dGetAutoOutputAspectRatio(), c.aspect);
        EXPECT_EQ(v.aspect, c.aspect);
        ASSERT_TRUE(r.preview);
        EXPECT_EQ(r.preview->width, c.width);
        EXPECT_EQ(r.preview->height, c.height);
        EXPECT_EQ(r.preview->bytesPerPixel, 3u);
        EXPECT_EQ(r.preview->pixelAspectRatio, c.aspect);
        ASSERT_TRUE(v.even);
        EXPECT_EQ(v.even->size, c.evenBytes);
        if (c.oddBytes < 0) {
            EXPECT_FALSE(v.odd);
        } else {
            ASSERT_TRUE(v.odd);
            EXPECT_EQ(v.odd->size, c.oddBytes);
        }
        EXPECT_FALSE(v.bBufferFailed());
    }
}

// The output aspect type decides the fit and the preview's aspect; the Auto
// value stored is still the screen's own pixel aspect.
TEST_F(Pipeline, OutputAspectTypeDecidesTheFit)
{
    struct Case {
        uint32_t type;
        double custom;
        double aspect;
    } cases[] = {
        {AspectRatioType::Square, 1.0, 1.0},
        {AspectRatioType::Custom, 0.75, 0.75},
        {AspectRatioType::Hz50, 1.0, kP * 1.2},
    };
    // Wide enough that the fit leaves margins above and below.
    std::unique_ptr<Image> wide(poMakePhotoLikeImage(400, 100, 3));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        ConversionSettings s = msxScreenSettings(ScreenMode::Screen7);
        s.OutputAspectRatioType = c.type;
        s.CustomOutputAspectRatio = c.custom;
        Outcome r = run(*wide, s, false, false);
        // Whatever the type, the stored auto value stays screen 7's own, half of kP.
        EXPECT_EQ(dGetAutoOutputAspectRatio(), kP * 0.5);
        EXPECT_EQ(r.preview->pixelAspectRatio, c.aspect);
        std::unique_ptr<Image> fitted(wide->poClone());
        Rect placed;
        // The same fit done directly on a copy must place the picture on the same rows, so the
        // preview aspect is the one the fit used.
        fitted->vFit(512, 212, c.aspect, FitMode::Fit, ResizeFilter::Auto, &placed, 0, 0);
        EXPECT_EQ(r.conversion->placed.y, placed.y);
        EXPECT_EQ(r.conversion->placed.height, placed.height);
        // A positive y shows that the 400 x 100 picture left margins, so the aspect does move the
        // placement.
        EXPECT_GT(placed.y, 0);
    }
}

// ---------------------------------------------------------------------------
// The screen data and the preview agree: the data loaded into the video
// memory and decoded as the screen readers do shows exactly the preview, for
// every screen and for settings that reach every step of the sequence.

// Where the second page of an interlaced picture lies.
int32_t iSecondPage(uint32_t screen)
{
    // Relies on the enumeration order: values up to Screen6 use the screen 5 page offset, all
    // later ones that of screen 7.
    return screen <= ScreenMode::Screen6 ? VRAM::kSecondPage5 : VRAM::kSecondPage7;
}

// The bytes of a line buffer as they stand in video memory: unpacked when
// the packer coded them.
std::vector<uint8_t> screenBytes(const ByteBuffer *buffer, uint32_t packerMode)
{
    const std::vector<uint8_t> bytes = contents(buffer);
    // LZW output is unpacked so the decoders see the bytes the screen holds; raw bytes pass as
    // they are.
    return packerMode == Packer::LZW ? unpackedLZW(bytes) : bytes;
}

// The picture that the screen data of a run decode to.
std::unique_ptr<Image> decodedScreen(const ScreenConversion &v, uint32_t packerMode)
{
    VRAM vram;
    const std::vector<uint8_t> even = screenBytes(v.even.get(), packerMode);
    // Both copies are clipped, the odd one to what lies past the second page, so an oversized
    // buffer cannot write beyond vram.memory.
    memcpy(vram.memory, even.data(), std::min(even.size(), size_t{VRAM::kSize}));
    // The odd buffer decides whether the decoders read two pages; an interlaced run into one
    // buffer holds all its rows in order on the first.
    const bool twoPages = v.odd != nullptr;
    if (twoPages) {
        const std::vector<uint8_t> odd = screenBytes(v.odd.get(), packerMode);
        const size_t at = static_cast<size_t>(iSecondPage(v.screenMode));
        memcpy(vram.memory + at, odd.data(), std::min(odd.size(), VRAM::kSize - at));
    }
    // Palette screens decode through this palette, so it must be the one the run produced.
    memcpy(vram.palette, v.palette.colors, sizeof(vram.palette));
    const bool il = v.interlaced != 0;
    switch (v.screenMode) {
    case ScreenMode::Screen2:
        return std::unique_ptr<Image>(poDecodeScreen2(&vram));
    case ScreenMode::Screen3:
        return std::unique_ptr<Image>(poDecodeScreen3(&vram));
    case ScreenMode::Screen5:
        return std::unique_ptr<Image>(poDecodeScreen5(&vram, il, twoPages));
    case ScreenMode::Screen6:
        return std::unique_ptr<Image>(poDecodeScreen6(&vram, il, twoPages));
    case ScreenMode::Screen7:
        return std::unique_ptr<Image>(poDecodeScreen7(&vram, il, twoPages));
    case ScreenMode::Screen8:
        return std::unique_ptr<Image>(poDecodeScreen8(&vram, il, twoPages));
    case ScreenMode::Screen10:
        // Decoded without interpolation, as the exact comparison with the preview requires.
        return std::unique_ptr<Image>(poDecodeScreen10(&vram, il, YJK2RGBInterpolation::None, twoPages));
    default:
        // Screen 12 and any other value end here.
        return std::unique_ptr<Image>(poDecodeScreen12(&vram, il, YJK2RGBInterpolation::None, twoPages));
    }
}

TEST_F(Pipeline, ScreenDataDecodeToThePreview)
{
    struct Case {
        const char *name;
        uint32_t screen;
        void (*adjust)(ConversionSettings &);
        uint32_t packerMode;
    };
    const Case cases[] = {
        {"screen 2, details and Tessel", ScreenMode::Screen2,
         [](ConversionSettings &s) {
             s.Screen2DetailsEnhancement = 1.6;
             s.DeltaMethod = DeltaMethod::Tessel;
             s.BrightnessWeight = 2.5;
         },
         Packer::Raw},
        {"screen 3, custom palette, LAB", ScreenMode::Screen3,
         [](ConversionSettings &s) {
             s.PaletteType = PaletteType::Custom;
             s.DeltaMethod = DeltaMethod::LAB;
         },
         Packer::Raw},
        {"screen 5, Bayer 4x4, crop, shift", ScreenMode::Screen5,
         [](ConversionSettings &s) {
             s.DitheringMode = DitheringMode::Bayer4x4;
             s.BayerFactor = 0.3;
             s.BayerLowThreshold = 0.1;
             s.BayerHighThreshold = 0.9;
             s.FitMode = FitMode::Crop;
             s.HShift = 13;
         },
         Packer::LZW},
        {"screen 6, grey, interlaced, 1:1", ScreenMode::Screen6,
         [](ConversionSettings &s) {
             s.PaletteType = PaletteType::Grey;
             s.InterlacedMode = 1;
             s.OutputAspectRatioType = AspectRatioType::Square;
         },
         Packer::Raw},
        {"screen 7, no dithering, bicubic fill, Oklab", ScreenMode::Screen7,
         [](ConversionSettings &s) {
             s.DitheringMode = DitheringMode::None;
             s.FitMode = FitMode::Fill;
             s.ResizeFilter = ResizeFilter::Bicubic;
             s.DeltaMethod = DeltaMethod::Oklab;
         },
         Packer::Raw},
        {"screen 8, XYZ, real aspect, factor", ScreenMode::Screen8,
         [](ConversionSettings &s) {
             s.DeltaMethod = DeltaMethod::XYZ;
             s.RealMSXAspectRatio = 1;
             s.ErrorDiffusionFactor = 0.55;
         },
         Packer::Raw},
        {"screen 10 with its palette, least squares", ScreenMode::Screen10,
         [](ConversionSettings &s) {
             s.Screen10Palette = 1;
             s.RGB2YJKMethod = RGB2YJKMethod::LeastSquares;
             s.YJKDetailsEnhancement = 1.4;
         },
         Packer::Raw},
        {"screen 10 without a palette, interlaced", ScreenMode::Screen10,
         [](ConversionSettings &s) {
             s.RGB2YJKMethod = RGB2YJKMethod::Standard;
             s.InterlacedMode = 1;
         },
         Packer::LZW},
        {"screen 12, Bayer 2x2, crop width", ScreenMode::Screen12,
         [](ConversionSettings &s) {
             s.RGB2YJKMethod = RGB2YJKMethod::Standard;
             s.DitheringMode = DitheringMode::Bayer2x2;
             s.FitMode = FitMode::CropWidth;
         },
         Packer::Raw},
        // "Auto" builds the palette from the placed, dithered picture.
        {"screen 2, Auto, fit with margins", ScreenMode::Screen2,
         [](ConversionSettings &s) {
             s.PaletteType = PaletteType::Auto;
             s.PaletteDetailsEnhancement = 1.5;
         },
         Packer::Raw},
        {"screen 5, Auto, Tessel, shifted crop", ScreenMode::Screen5,
         [](ConversionSettings &s) {
             s.PaletteType = PaletteType::Auto;
             s.DeltaMethod = DeltaMethod::Tessel;
             s.BrightnessWeight = 0.5;
             s.FitMode = FitMode::CropHeight;
             s.HShift = -20;
         },
         Packer::Raw},
        {"screen 6, Auto, Bayer 8x8", ScreenMode::Screen6,
         [](ConversionSettings &s) {
             s.PaletteType = PaletteType::Auto;
             s.DitheringMode = DitheringMode::Bayer8x8;
             s.BayerFactor = 0.4;
         },
         Packer::Raw},
        {"screen 7, Auto, interlaced, LAB", ScreenMode::Screen7,
         [](ConversionSettings &s) {
             s.PaletteType = PaletteType::Auto;
             s.InterlacedMode = 1;
             s.DeltaMethod = DeltaMethod::LAB;
         },
         Packer::LZW},
        {"screen 10, Auto with its palette", ScreenMode::Screen10,
         [](ConversionSettings &s) {
             s.PaletteType = PaletteType::Auto;
             s.Screen10Palette = 1;
             s.YJKDetailsEnhancement = 1.2;
             s.PaletteDetailsEnhancement = 0.8;
         },
         Packer::Raw},
        {"screen 10, Auto without its palette", ScreenMode::Screen10,
         [](ConversionSettings &s) { s.PaletteType = PaletteType::Auto; }, Packer::Raw},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConversionSettings s = msxScreenSettings(c.screen);
        memcpy(s.CustomPalette, kMSX2Palette, sizeof(s.CustomPalette));
        // Entry 5 is changed so the custom palette differs from the built-in one and a palette
        // taken from the wrong place shows.
        s.CustomPalette[5] = Color{255, 0, 219, 0};
        c.adjust(s);
        // In one buffer, every row in order, and in two, the odd rows on the
        // second page.
        for (bool twoBuffers : {false, true}) {
            // Two buffers apply only to interlaced settings; otherwise the second pass is skipped.
            if (twoBuffers && !s.bIsInterlaced())
                continue;
            Outcome r = run(*photo, s, true, twoBuffers, c.packerMode);
            ASSERT_TRUE(r.preview);
            std::unique_ptr<Image> decoded = decodedScreen(*r.conversion, c.packerMode);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->width, r.preview->width);
            EXPECT_EQ(decoded->height, r.preview->height);
            // Pixels must match byte for byte, three bytes per pixel over the same width and
            // height.
            EXPECT_TRUE(pixelsOf(decoded.get()) == pixelsOf(r.preview.get())) << (twoBuffers ? "two buffers" : "one");
            const ColorError &e = r.conversion->error;
            // The summed error must be positive, so an error left unmeasured at zero shows.
            EXPECT_GT(e.errorR + e.errorG + e.errorB, 0.0);
        }
    }
}

// ---------------------------------------------------------------------------
// Each setting reaches the step that reads it, and no other: changed alone,
// a setting that the screen reads changes what the conversion gives, and one
// that it does not read (or that another setting switches off) changes
// nothing. A setting passed to the wrong step, or to none, shows here.

struct Output {
    // Everything a run produces that a setting could change: both buffers, the preview pixels, the
    // palette handed back as raw bytes and the error.
    std::vector<uint8_t> even, odd, preview, palette;
    ColorError error;

    bool operator==(const Output &o) const
    {
        // The error is compared by its bits through sameError, so even a last-bit change counts.
        return even == o.even && odd == o.odd && preview == o.preview && palette == o.palette &&
               sameError(error, o.error);
    }
};

Output oOutput(const Image &source, const ConversionSettings &s, uint32_t packerMode = Packer::Raw)
{
    Palette palette;
    // Packs the odd buffer whenever the settings are interlaced and always asks for the palette,
    // so every product is filled in.
    Outcome r = run(source, s, true, s.bIsInterlaced(), packerMode, &palette);
    Output out;
    out.even = contents(r.conversion->even.get());
    out.odd = contents(r.conversion->odd.get());
    out.preview = pixelsOf(r.preview.get());
    // The palette is compared as the raw bytes of all its entries, alpha included.
    const uint8_t *colors = reinterpret_cast<const uint8_t *>(palette.colors);
    out.palette.assign(colors, colors + sizeof(palette.colors));
    out.error = r.conversion->error;
    return out;
}

TEST_F(Pipeline, EachSettingReachesItsStepAndNoOther)
{
    struct Case {
        const char *name;
        uint32_t screen;
        void (*base)(ConversionSettings &); // before the change, or null
        void (*change)(ConversionSettings &);
        // Whether the change must alter the output.
        bool changes;
    };
    using S = ConversionSettings;
    // Each false case pairs a setting with a screen or mode that does not read it, such as the
    // diffusion factor under a Bayer dither or the palette details with a fixed palette.
    const Case cases[] = {
        // The fit (the photo's 4:3 is the shape of screens 5 to 12, not that
        // of screens 2 and 3).
        {"fit mode", ScreenMode::Screen3, nullptr, [](S &s) { s.FitMode = FitMode::Crop; }, true},
        {"resize filter", ScreenMode::Screen7, nullptr, [](S &s) { s.ResizeFilter = ResizeFilter::Bicubic; }, true},
        {"horizontal shift", ScreenMode::Screen5, nullptr, [](S &s) { s.HShift = 13; }, true},
        {"output aspect", ScreenMode::Screen8, nullptr,
         [](S &s) { s.OutputAspectRatioType = AspectRatioType::Square; }, true},
        {"real MSX aspect", ScreenMode::Screen8, nullptr, [](S &s) { s.RealMSXAspectRatio = 1; }, true},
        {"interlace", ScreenMode::Screen6, nullptr, [](S &s) { s.InterlacedMode = 1; }, true},
        {"no interlace on screen 2", ScreenMode::Screen2, nullptr, [](S &s) { s.InterlacedMode = 1; }, false},
        // The ordered dither.
        {"Bayer 4x4", ScreenMode::Screen12, nullptr, [](S &s) { s.DitheringMode = DitheringMode::Bayer4x4; },
         true},
        {"Bayer factor", ScreenMode::Screen5, [](S &s) { s.DitheringMode = DitheringMode::Bayer4x4; },
         [](S &s) { s.BayerFactor = 0.3; }, true},
        {"Bayer low threshold", ScreenMode::Screen5, [](S &s) { s.DitheringMode = DitheringMode::Bayer4x4; },
         [](S &s) { s.BayerLowThreshold = 0.3; }, true},
        {"Bayer high threshold", ScreenMode::Screen5, [](S &s) { s.DitheringMode = DitheringMode::Bayer4x4; },
         [](S &s) { s.BayerHighThreshold = 0.6; }, true},
        // Error diffusion, whose factor counts only for it.
        {"diffusion factor", ScreenMode::Screen8, nullptr, [](S &s) { s.ErrorDiffusionFactor = 0.55; }, true},
        {"diffusion factor without diffusion", ScreenMode::Screen8,
         [](S &s) { s.DitheringMode = DitheringMode::Bayer2x2; }, [](S &s) { s.ErrorDiffusionFactor = 0.55; },
         false},
        // The palette.
        {"palette type", ScreenMode::Screen3, nullptr, [](S &s) { s.PaletteType = PaletteType::Custom; }, true},
        {"grey palette", ScreenMode::Screen6, nullptr, [](S &s) { s.PaletteType = PaletteType::Grey; }, true},
        {"palette details with Auto", ScreenMode::Screen5, [](S &s) { s.PaletteType = PaletteType::Auto; },
         [](S &s) { s.PaletteDetailsEnhancement = 1.5; }, true},
        {"palette details with a fixed palette", ScreenMode::Screen5, nullptr,
         [](S &s) { s.PaletteDetailsEnhancement = 1.5; }, false},
        {"screen 10 palette", ScreenMode::Screen10, nullptr, [](S &s) { s.Screen10Palette = 1; }, true},
        {"screen 10 palette on screen 12", ScreenMode::Screen12, nullptr, [](S &s) { s.Screen10Palette = 1; },
         false},
        {"screen 10 palette details", ScreenMode::Screen10,
         [](S &s) {
             s.PaletteType = PaletteType::Auto;
             s.Screen10Palette = 1;
         },
         [](S &s) { s.PaletteDetailsEnhancement = 0.8; }, true},
        // The converters' own settings.
        {"colour difference", ScreenMode::Screen7, nullptr, [](S &s) { s.DeltaMethod = DeltaMethod::Oklab; }, true},
        {"brightness weight", ScreenMode::Screen2, [](S &s) { s.DeltaMethod = DeltaMethod::Tessel; },
         [](S &s) { s.BrightnessWeight = 2.5; }, true},
        {"brightness weight without Tessel", ScreenMode::Screen2, nullptr, [](S &s) { s.BrightnessWeight = 2.5; },
         false},
        {"screen 2 details", ScreenMode::Screen2, nullptr, [](S &s) { s.Screen2DetailsEnhancement = 1.6; }, true},
        {"screen 2 details on screen 3", ScreenMode::Screen3, nullptr,
         [](S &s) { s.Screen2DetailsEnhancement = 1.6; }, false},
        {"YJK method", ScreenMode::Screen12, nullptr,
         [](S &s) { s.RGB2YJKMethod = RGB2YJKMethod::LeastSquares; }, true},
        {"YJK details", ScreenMode::Screen10, [](S &s) { s.RGB2YJKMethod = RGB2YJKMethod::GradientDescent; },
         [](S &s) { s.YJKDetailsEnhancement = 1.4; }, true},
        {"YJK details on screen 8", ScreenMode::Screen8, nullptr, [](S &s) { s.YJKDetailsEnhancement = 1.4; },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConversionSettings s = msxScreenSettings(c.screen);
        memcpy(s.CustomPalette, kMSX2Palette, sizeof(s.CustomPalette));
        s.CustomPalette[5] = Color{255, 0, 219, 0};
        // base is applied before both runs, so only change differs between them.
        if (c.base)
            c.base(s);
        const Output before = oOutput(*photo, s);
        c.change(s);
        const Output after = oOutput(*photo, s);
        // Any difference in any product counts as a change; none counts as no change.
        EXPECT_EQ(!(after == before), c.changes);
    }
}

// Screen 10 shows a palette colour where bit 3 of a pixel's byte is set, and
// only with its palette does the converter get one to show.
TEST_F(Pipeline, ScreenTenTakesPaletteColoursOnlyWithItsPalette)
{
    for (uint8_t withPalette : {0, 1}) {
        SCOPED_TRACE(withPalette ? "with its palette" : "without");
        ConversionSettings s = msxScreenSettings(ScreenMode::Screen10);
        s.Screen10Palette = withPalette;
        Outcome r = run(*photo, s, true, false);
        const std::vector<uint8_t> bytes = contents(r.conversion->even.get());
        // Screen 10 stores one byte per pixel, 256 x 212.
        ASSERT_EQ(bytes.size(), size_t{256 * 212});
        const size_t attributes =
            static_cast<size_t>(std::count_if(bytes.begin(), bytes.end(), [](uint8_t b) { return (b & 8) != 0; }));
        if (withPalette)
            EXPECT_GT(attributes, bytes.size() / 100);
        else
            EXPECT_EQ(attributes, 0u);
    }
}

// ---------------------------------------------------------------------------
// Worked examples on screen 8, whose colours are fixed: a flat grey picture
// of the screen's own size, filled in with "Fill" and square pixels so that
// nothing is resized, and no dithering.
//
// Grey 100: red and green take level (100*7 + 127)/255 = 827/255 = 3, shown
// as (3*255 + 3)/7 = 109; blue, below 110, takes level 1, shown as 73. The
// byte is G G G R R R B B = 011 011 01 = 0x6D. Every pixel misses by 9, 9
// and 27, so the error (a root mean square) is exactly that.

ConversionSettings oFlatGreySettings()
{
    ConversionSettings s = msxScreenSettings(ScreenMode::Screen8);
    s.FitMode = FitMode::Fill;
    s.OutputAspectRatioType = AspectRatioType::Square;
    s.DitheringMode = DitheringMode::None;
    return s;
}

TEST(PipelineWorkedExamples, FlatGreyOnScreenEight)
{
    std::unique_ptr<Image> grey(picture(256, 212, std::vector<Color>(256 * 212, Color{100, 100, 100, 255})));
    Outcome r = run(*grey, oFlatGreySettings(), true, false);
    EXPECT_TRUE(contents(r.conversion->even.get()) == std::vector<uint8_t>(256 * 212, 0x6D));
    // Every pixel misses alike, so the error equals the single miss and is compared bit for bit.
    EXPECT_TRUE(sameColors(previewColors(*r.preview), std::vector<Color>(256 * 212, Color{109, 109, 73, 255})));
    EXPECT_TRUE(sameError(r.conversion->error, ColorError{9.0, 9.0, 27.0}));
}

// The horizontal shift of 13 leaves columns 0 to 12 black (byte 0, no error
// there) and moves the grey right. Over 243 of every 256 pixels the error of
// red is 9, so its mean square is 81*243/256 and the error 9*sqrt(243/256)
// = 8.7685... (and so for green, 27*sqrt(243/256) for blue).
//
// "Fit" of a 256 x 106 picture with square pixels keeps its scale (the
// width decides: 256/106 is wider than 256/212) and centres it: rows 0 to
// 52 and 159 to 211 black, (212 - 106)/2 = 53 rows each, and the error
// 9*sqrt(106/212) = 9*sqrt(1/2).
TEST(PipelineWorkedExamples, ShiftAndMarginsOnScreenEight)
{
    struct Case {
        const char *name;
        int32_t height;
        int32_t shift;
        uint32_t fitMode;
        double covered; // the share of the screen that the grey covers
        // Tells which screen pixels the grey must cover; all others must be black, byte 0.
        bool (*grey)(int32_t x, int32_t y);
    } cases[] = {
        {"shift 13", 212, 13, FitMode::Fill, 243.0 / 256.0, [](int32_t x, int32_t) { return x >= 13; }},
        {"margins", 106, 0, FitMode::Fit, 106.0 / 212.0, [](int32_t, int32_t y) { return y >= 53 && y < 159; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Image> grey(
            picture(256, c.height, std::vector<Color>(static_cast<size_t>(256 * c.height), Color{100, 100, 100, 255})));
        ConversionSettings s = oFlatGreySettings();
        s.HShift = c.shift;
        s.FitMode = c.fitMode;
        Outcome r = run(*grey, s, true, false);
        const std::vector<uint8_t> bytes = contents(r.conversion->even.get());
        ASSERT_EQ(bytes.size(), size_t{256 * 212});
        for (int32_t y = 0; y < 212; y++)
            for (int32_t x = 0; x < 256; x++) {
                const bool isGrey = c.grey(x, y);
                // ASSERT stops at the first wrong pixel rather than reporting every one.
                ASSERT_EQ(bytes[static_cast<size_t>(y * 256 + x)], isGrey ? 0x6D : 0x00) << x << ", " << y;
                ASSERT_TRUE(colorIs(r.preview->oGetPixel(x, y), isGrey ? 109 : 0, isGrey ? 109 : 0,
                                    isGrey ? 73 : 0, 255))
                    << x << ", " << y;
            }
        const ColorError &e = r.conversion->error;
        // Black pixels add nothing to the sums but count in the mean, which scales each error by
        // the square root of the covered share.
        EXPECT_NEAR(e.errorR, 9.0 * sqrt(c.covered), 1e-12);
        EXPECT_NEAR(e.errorG, 9.0 * sqrt(c.covered), 1e-12);
        EXPECT_NEAR(e.errorB, 27.0 * sqrt(c.covered), 1e-12);
    }
}

// The preview conversion packs nothing, and its preview and error are those
// of a run that writes a file.
TEST_F(Pipeline, WithoutBuffersOnlyThePreviewAndTheErrorComeOut)
{
    // Covers every value of the enumeration, from 0 up to Count.
    for (uint32_t screen = 0; screen < ScreenMode::Count; screen++) {
        SCOPED_TRACE(screen);
        ConversionSettings s = msxScreenSettings(screen);
        s.RGB2YJKMethod = RGB2YJKMethod::Standard;
        Outcome packed = run(*photo, s, true, false);
        Outcome bare = run(*photo, s, false, false);
        EXPECT_FALSE(bare.conversion->even);
        EXPECT_FALSE(bare.conversion->odd);
        EXPECT_TRUE(pixelsOf(bare.preview.get()) == pixelsOf(packed.preview.get()));
        EXPECT_TRUE(sameError(bare.conversion->error, packed.conversion->error));
    }
}

// An interlaced picture split over two buffers holds the rows of the
// one-buffer run (which gets every row in order) alternately.
TEST_F(Pipeline, InterlacedRowsAlternateBetweenTheBuffers)
{
    // Bytes per screen row: 256 pixels at four bits on screen 5, 512 at four bits on screen 7, 256
    // at one byte on screen 12.
    const struct {
        uint32_t screen;
        size_t rowBytes;
    } cases[] = {{ScreenMode::Screen5, 128}, {ScreenMode::Screen7, 256}, {ScreenMode::Screen12, 256}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screen);
        ConversionSettings s = msxScreenSettings(c.screen);
        s.InterlacedMode = 1;
        s.RGB2YJKMethod = RGB2YJKMethod::Standard;
        Outcome one = run(*photo, s, true, false);
        Outcome two = run(*photo, s, true, true);
        const std::vector<uint8_t> all = contents(one.conversion->even.get());
        const std::vector<uint8_t> even = contents(two.conversion->even.get());
        const std::vector<uint8_t> odd = contents(two.conversion->odd.get());
        // Asked for one buffer, an interlaced run puts all 424 rows into it; asked for two, each
        // buffer holds 212.
        ASSERT_EQ(all.size(), 424 * c.rowBytes);
        ASSERT_EQ(even.size(), 212 * c.rowBytes);
        ASSERT_EQ(odd.size(), 212 * c.rowBytes);
        std::vector<uint8_t> woven;
        // Interleaving row r of the even buffer with row r of the odd one must rebuild the
        // one-buffer data.
        for (size_t row = 0; row < 212; row++) {
            woven.insert(woven.end(), even.begin() + row * c.rowBytes, even.begin() + (row + 1) * c.rowBytes);
            woven.insert(woven.end(), odd.begin() + row * c.rowBytes, odd.begin() + (row + 1) * c.rowBytes);
        }
        EXPECT_TRUE(woven == all);
    }
}

// ---------------------------------------------------------------------------
// The palette: trimmed for the screen, handed back with 16 entries.

TEST_F(Pipeline, PaletteIsTrimmedForTheScreenAndHandedBackWithSixteenEntries)
{
    ConversionSettings s = msxScreenSettings(ScreenMode::Screen6);
    Palette out;
    Outcome r = run(*photo, s, true, false, Packer::Raw, &out);
    const ScreenConversion &v = *r.conversion;
    // Screen 6 keeps four colours, yet the palette handed back is filled up to 16 by repeating the
    // fourth.
    EXPECT_EQ(v.palette.count, 4u);
    EXPECT_EQ(out.count, 16u);
    for (int i = 0; i < 16; i++) {
        const Color &want = kMSX2Palette[i < 4 ? i : 3];
        // Alpha is checked as 0 in both palettes.
        EXPECT_TRUE(colorIs(out.colors[i], want.R, want.G, want.B, 0)) << i;
        EXPECT_TRUE(colorIs(v.palette.colors[i], want.R, want.G, want.B, 0)) << i;
        // The 16 entries before the trim are the fixed palette's own.
        const Color &own = kMSX2Palette[i];
        EXPECT_TRUE(colorIs(v.colors16[i], own.R, own.G, own.B, 0)) << i;
    }
}

TEST_F(Pipeline, PaletteOutOnlyWhenTheScreenUsesAPalette)
{
    struct Case {
        const char *name;
        uint32_t screen;
        uint32_t conversionType;
        uint32_t paletteType;
        uint8_t screen10Palette;
        bool handedBack;
    } cases[] = {
        {"screen 5, custom", ScreenMode::Screen5, ConversionType::SC, PaletteType::Custom, 0, true},
        {"screen 2, MSX1", ScreenMode::Screen2, ConversionType::ZEM, PaletteType::MSX1, 0, true},
        {"screen 10 with its palette", ScreenMode::Screen10, ConversionType::TAV, PaletteType::Custom, 1, true},
        {"screen 10 without", ScreenMode::Screen10, ConversionType::TAV, PaletteType::Custom, 0, false},
        {"screen 8", ScreenMode::Screen8, ConversionType::TAV, PaletteType::Custom, 0, false},
        {"screen 12", ScreenMode::Screen12, ConversionType::SR, PaletteType::Custom, 1, false},
        {"not an MSX file type", ScreenMode::Screen5, ConversionType::PNG, PaletteType::Custom, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConversionSettings s = msxScreenSettings(c.screen);
        s.ConversionType = c.conversionType;
        s.PaletteType = c.paletteType;
        s.Screen10Palette = c.screen10Palette;
        s.RGB2YJKMethod = RGB2YJKMethod::Standard;
        // Red rises and blue falls from entry to entry, so an entry taken from the wrong index
        // shows.
        for (int i = 0; i < 16; i++)
            s.CustomPalette[i] = Color{static_cast<uint8_t>(i * 16), 36, static_cast<uint8_t>(255 - i * 16), 0};
        Palette out;
        for (Color &color : out.colors)
            color = Color{1, 2, 3, 4};
        // A marker colour and count 7, so an untouched palette can be told apart from one handed
        // back.
        out.count = 7;
        Outcome r = run(*photo, s, false, false, Packer::Raw, &out);
        // MSX1 takes the built-in MSX1 palette; every other type here takes the custom one.
        const Color *want = c.paletteType == PaletteType::MSX1 ? kMSX1Palette : s.CustomPalette;
        if (c.handedBack) {
            EXPECT_EQ(out.count, 16u);
            for (int i = 0; i < 16; i++)
                EXPECT_TRUE(colorIs(out.colors[i], want[i].R, want[i].G, want[i].B, 0)) << i;
        } else {
            EXPECT_EQ(out.count, 7u);
            EXPECT_TRUE(colorIs(out.colors[15], 1, 2, 3, 4));
        }
        // Whatever is handed back, the palette of the run is that of
        // PaletteType, for the formats that store its words.
        EXPECT_TRUE(colorIs(r.conversion->palette.colors[9], want[9].R, want[9].G, want[9].B, 0));
    }
}

// The margins that the fit adds are black in the screen but take no part in
// the "Auto" palette.
TEST(PipelineAutoPalette, MarginsDoNotEnterThePalette)
{
    // One flat colour over 256 x 64; fitted into the taller screen, it leaves margins above and
    // below.
    std::unique_ptr<Image> band(new Image(256, 64, 3, 0, 1.0));
    for (int32_t y = 0; y < 64; y++)
        for (int32_t x = 0; x < 256; x++)
            band->vSetPixel(x, y, Color{200, 40, 90, 255});
    for (uint32_t screen : {ScreenMode::Screen5, ScreenMode::Screen2}) {
        SCOPED_TRACE(screen);
        ConversionSettings s = msxScreenSettings(screen);
        s.PaletteType = PaletteType::Auto;
        s.DitheringMode = DitheringMode::None;
        Palette out;
        Outcome r = run(*band, s, true, false, Packer::Raw, &out);
        // The test only means something if the fit left margins.
        ASSERT_GT(r.conversion->placed.y, 0);
        EXPECT_EQ(out.count, 16u);
        for (int i = 0; i < 16; i++)
            EXPECT_TRUE(colorIs(out.colors[i], 182, 36, 73, out.colors[i].A)) << i;
        // So the margins show that colour too.
        EXPECT_TRUE(colorIs(r.preview->oGetPixel(10, 0), 182, 36, 73, 255));
        // Row 0 lies in the top margin, since placed.y is above 0; row 100 is compared as well.
        EXPECT_TRUE(colorIs(r.preview->oGetPixel(10, 100), 182, 36, 73, 255));
    }
}

TEST(PipelineAutoPalette, Screen6BuildsFourColours)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(200, 150, 5));
    ConversionSettings s = msxScreenSettings(ScreenMode::Screen6);
    s.PaletteType = PaletteType::Auto;
    Palette out;
    Outcome r = run(*photo, s, false, false, Packer::Raw, &out);
    const ScreenConversion &v = *r.conversion;
    EXPECT_EQ(v.palette.count, 4u);
    EXPECT_EQ(out.count, 16u);
    // Four different colours, then repeats of the fourth everywhere.
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++)
            EXPECT_NE(memcmp(&v.palette.colors[i], &v.palette.colors[j], 3), 0) << i << " " << j;
    for (int i = 4; i < 16; i++) {
        EXPECT_EQ(memcmp(&v.colors16[i], &v.colors16[3], 3), 0) << i;
        EXPECT_EQ(memcmp(&out.colors[i], &v.palette.colors[3], 3), 0) << i;
    }
    // colors16 matches the trimmed palette entry for entry, alpha included.
    EXPECT_EQ(memcmp(v.colors16, v.palette.colors, sizeof(v.colors16)), 0);
}

// ---------------------------------------------------------------------------
// RAW: the screen cut to the output size.

TEST_F(Pipeline, OutputSizeCutsTheScreenButNeverBelowOnePixel)
{
    // Requested sizes are clamped to 1..the screen's size: 1000 x 1000 on screen 5 gives 256 x 212
    // and 0 x -3 on screen 8 one pixel. Screen 5 at 100 x 50 packs 5000 pixels at four bits, 2500
    // bytes, and screen 7 at 511 x 3 has 1533 pixels, 766.5 bytes, rounded up to 767. Screen 3
    // still packs 1536 bytes when cut, and screen 2 packs 12288 without the name table, 14336 with
    // it.
    struct Case {
        uint32_t screen;
        int32_t outputWidth, outputHeight;
        uint8_t nameTable;
        int32_t width, height, bytes;
    } cases[] = {
        {ScreenMode::Screen5, 100, 50, 1, 100, 50, 2500},
        {ScreenMode::Screen5, 1000, 1000, 1, 256, 212, 27136},
        {ScreenMode::Screen8, 0, -3, 1, 1, 1, 1},
        {ScreenMode::Screen7, 511, 3, 1, 511, 3, 767}, // the last byte filled up
        {ScreenMode::Screen2, 100, 50, 0, 100, 50, 12288},
        {ScreenMode::Screen2, 256, 192, 1, 256, 192, 14336},
        {ScreenMode::Screen3, 10, 10, 1, 10, 10, 1536},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + ": " + std::to_string(c.outputWidth) + " x " +
                     std::to_string(c.outputHeight));
        ConversionSettings s = msxScreenSettings(c.screen);
        s.ConversionType = ConversionType::RAW;
        s.InterlacedMode = 1; // RAW is never interlaced
        s.OutputWidth = c.outputWidth;
        s.OutputHeight = c.outputHeight;
        // The last argument, 1, cuts to the output size; nameTable comes from each case.
        Outcome r = run(*photo, s, true, false, Packer::Raw, nullptr, c.nameTable, 1);
        EXPECT_EQ(r.conversion->width, c.width);
        EXPECT_EQ(r.conversion->height, c.height);
        EXPECT_EQ(r.preview->width, c.width);
        EXPECT_EQ(r.preview->height, c.height);
        EXPECT_EQ(r.conversion->even->size, c.bytes);
    }
}

// ---------------------------------------------------------------------------
// A screen mode outside the enumeration.

TEST_F(Pipeline, UnknownScreenIsReportedAndConvertsNothing)
{
    for (uint32_t screen : {8u, 99u}) {
        SCOPED_TRACE(screen);
        ConversionSettings s = msxScreenSettings(screen);
        s.InterlacedMode = 1;
        Palette out;
        out.count = 3;
        vSetAutoOutputAspectRatio(0.0);
        ScreenConversion v;
        ScreenRequest request;
        request.file = "format_x";
        // The report names the function given in the request, not the pipeline's own.
        request.function = "oWriteImageToXFile";
        request.evenBuffer = 1;
        request.oddBuffer = 1;
        Image *preview = nullptr;
        request.previewOut = &preview;
        request.paletteOut = &out;
        testing::internal::CaptureStderr();
        v.vRun(photo.get(), &s, request);
        const std::string report = testing::internal::GetCapturedStderr();
        std::unique_ptr<Image> owned(preview);
        EXPECT_NE(report.find("Function: oWriteImageToXFile"), std::string::npos) << report;
        EXPECT_NE(report.find("Message: Unhandled screen type."), std::string::npos) << report;
        EXPECT_FALSE(v.handled);
        EXPECT_TRUE(sameError(v.error, ColorError{0.0, 0.0, 0.0}));
        // Both buffers exist but hold nothing.
        EXPECT_EQ(v.even->size, 0);
        EXPECT_EQ(v.odd->size, 0);
        // The palette handed in keeps its count of 3.
        EXPECT_EQ(out.count, 3u);
        // 256 x 212, doubled by the interlace; the Auto aspect still set.
        EXPECT_EQ(dGetAutoOutputAspectRatio(), kP * 2.0);
        ASSERT_TRUE(owned);
        EXPECT_EQ(owned->width, 256);
        EXPECT_EQ(owned->height, 424);
        const std::vector<uint8_t> pixels = pixelsOf(owned.get());
        // The preview is all black, every byte zero.
        EXPECT_TRUE(std::vector<uint8_t>(pixels.size(), 0) == pixels);
    }
}

} // namespace
