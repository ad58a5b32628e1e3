/*
 * The tests pin the conversion settings record: its default values, byte-level zeroing, copying
 * and comparison, the three fixed 16-colour palettes, which conversion types and screens interlace
 * or use a palette, and how aspect ratios and output sizes follow from type codes. Some getters
 * read process-wide values set by vSetAutoInputAspectRatio, vSetAutoOutputAspectRatio and
 * vSetOriginalSize. Each test that sets them puts them back to zero, and their starting values are
 * captured during static initialisation, before any test runs.
 */
#include "settings.h"
#include "test_support.h"

#include <cstring>

TEST(Settings, DefaultsTemplateAndSetDefaults)
{
    const ConversionSettings &d = oGetDefaultSettings();
    EXPECT_EQ(d.ErrorDiffusionFactor, 0.8);
    EXPECT_EQ(d.CustomInputAspectRatio, 1.0);
    EXPECT_EQ(d.CustomOutputAspectRatio, 1.0);
    EXPECT_EQ(d.PaletteDetailsEnhancement, 1.0);
    EXPECT_EQ(d.Screen2DetailsEnhancement, 1.0);
    EXPECT_EQ(d.YJKDetailsEnhancement, 1.0);
    EXPECT_EQ(d.HShift, 0);
    EXPECT_EQ(d.OutputWidth, 256);
    EXPECT_EQ(d.OutputHeight, 212);
    EXPECT_EQ(d.InputAspectRatioType, 0u);
    EXPECT_EQ(d.OutputAspectRatioType, 0u);
    EXPECT_EQ(d.ConversionType, 0u);
    EXPECT_EQ(d.FitMode, 1u);
    EXPECT_EQ(d.InterlacedMode, 0);
    EXPECT_EQ(d.OutputSizeType, 1u);
    EXPECT_EQ(d.PaletteType, 0u);
    EXPECT_EQ(d.RGB2YJKMethod, 3u);
    EXPECT_EQ(d.DeltaMethod, 0u);
    EXPECT_EQ(d.BrightnessWeight, 1.0);
    EXPECT_EQ(d.ResizeFilter, 0u);
    EXPECT_EQ(d.DisplayFilter, 0u);
    EXPECT_EQ(d.Screen10Palette, 0);
    EXPECT_EQ(d.ScreenMode, 5u);
    EXPECT_EQ(d.YJK2RGBInterpolation, 0u);
    EXPECT_EQ(d.ResourceMode, 0u);
    EXPECT_EQ(d.ResourcePaletteSize, 16);
    EXPECT_EQ(d.ResourceWritePalette, 1);
    EXPECT_EQ(d.TAVBlockSize, 16384);
    EXPECT_EQ(d.Bordercolor, 0);
    EXPECT_EQ(d.RealMSXAspectRatio, 0);
    EXPECT_EQ(d.SelectedPaletteEntry, -1);
    EXPECT_EQ(d.DitheringMode, 1u);
    EXPECT_EQ(d.BayerFactor, 0.1);
    EXPECT_EQ(d.BayerLowThreshold, 0.0);
    EXPECT_EQ(d.BayerHighThreshold, 1.0);
    for (const Color &c : d.CustomPalette)
        EXPECT_TRUE(colorIs(c, 0, 0, 0, 0));

    // The template's CustomPalette is all zero. vSetDefaults on a screen 2 record fills it with
    // the MSX1 palette, and once that is cleared again the record must match the template byte for
    // byte through bEquals.
    ConversionSettings s;
    s.ScreenMode = 2;
    s.vSetDefaults();
    EXPECT_EQ(memcmp(s.CustomPalette, kMSX1Palette, sizeof(s.CustomPalette)), 0);
    // Entry 2 is level triple {2, 5, 2}, expanded as in FixedPalettes: (2*255+3)/7 = 73 and
    // (5*255+3)/7 = 182.
    EXPECT_TRUE(colorIs(s.CustomPalette[2], 73, 182, 73, 0));
    ConversionSettings withoutPalette = s;
    memset(withoutPalette.CustomPalette, 0, sizeof(withoutPalette.CustomPalette));
    EXPECT_TRUE(withoutPalette.bEquals(d));
}

TEST(Settings, RecordsAreZeroedCopiedAndComparedAsBytes)
{
    // Every byte of a default-constructed record, padding included, must be zero. Byte comparison
    // through memcmp and bEquals depends on this.
    ConversionSettings zero;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&zero);
    for (size_t i = 0; i < sizeof(zero); i++)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;

    ConversionSettings a;
    a.vSetDefaults();
    // Scribble into the padding and check that copies keep every byte.
    unsigned char *raw = reinterpret_cast<unsigned char *>(&a);
    // InterlacedMode is written as a uint8_t, and the byte after it is written with 0x5A. The copy
    // constructor must carry that byte over, so a copy reproduces every byte, not only the named
    // members.
    const size_t paddingAfterInterlaced = offsetof(ConversionSettings, InterlacedMode) + 1;
    raw[paddingAfterInterlaced] = 0x5A;
    ConversionSettings b(a);
    EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
    ConversionSettings c;
    c = a;
    // After assignment bEquals agrees with byte equality, and changing a single member such as
    // HShift makes it false.
    EXPECT_TRUE(c.bEquals(a));
    c.HShift = 1;
    EXPECT_FALSE(c.bEquals(a));
}

TEST(Settings, FixedPalettes)
{
    const uint8_t msx1Levels[16][3] = {{0, 0, 0}, {0, 0, 0}, {2, 5, 2}, {3, 6, 3}, {2, 2, 5}, {4, 3, 7},
                                       {5, 2, 1}, {2, 6, 7}, {6, 3, 2}, {7, 4, 3}, {6, 6, 2}, {6, 6, 4},
                                       {1, 4, 1}, {5, 3, 5}, {6, 6, 6}, {7, 7, 7}};
    const uint8_t msx2Levels[16][3] = {{0, 0, 0}, {0, 0, 0}, {1, 6, 1}, {3, 7, 3}, {1, 1, 7}, {2, 3, 7},
                                       {5, 1, 1}, {2, 6, 7}, {7, 1, 1}, {7, 3, 3}, {6, 6, 1}, {6, 6, 4},
                                       {1, 4, 1}, {6, 2, 5}, {5, 5, 5}, {7, 7, 7}};
    // Maps a 3-bit level 0..7 onto 0..255, rounding to nearest: level 0 gives 0, level 2 gives
    // 513/7 = 73, and level 7 gives 1788/7 = 255.
    auto expand = [](int level) { return (level * 255 + 3) / 7; };
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(colorIs(kMSX1Palette[i], expand(msx1Levels[i][0]), expand(msx1Levels[i][1]),
                            expand(msx1Levels[i][2]), 0));
        EXPECT_TRUE(colorIs(kMSX2Palette[i], expand(msx2Levels[i][0]), expand(msx2Levels[i][1]),
                            expand(msx2Levels[i][2]), 0));
        // Grey entries 0..7 step through levels 0..7 (0, 36, 73, ... 255), and entries 8..15 are
        // black.
        int grey = i < 8 ? expand(i) : 0;
        EXPECT_TRUE(colorIs(kGreyPalette[i], grey, grey, grey, 0));
    }
}

TEST(Settings, InterlaceAndPaletteUseByTypeAndScreen)
{
    ConversionSettings s;
    s.vSetDefaults();
    for (uint32_t type = 0; type < ConversionType::Count; type++) {
        // The screen loop runs one past ScreenMode::Count, so an out-of-range screen is checked as
        // well.
        for (uint32_t screen = 0; screen < ScreenMode::Count + 1; screen++) {
            for (int interlaced = 0; interlaced < 2; interlaced++) {
                for (int screen10Palette = 0; screen10Palette < 2; screen10Palette++) {
                    s.ConversionType = type;
                    s.ScreenMode = screen;
                    s.InterlacedMode = static_cast<uint8_t>(interlaced);
                    s.Screen10Palette = static_cast<uint8_t>(screen10Palette);
                    // Only types 1, 2, 3 and 6 can interlace or use a palette. Interlace also
                    // needs screen 2 or higher and the flag set. Palette use needs screen 0..4, or
                    // screen 6 with Screen10Palette set.
                    const bool msx = type == 1 || type == 2 || type == 3 || type == 6;
                    SCOPED_TRACE(testing::Message() << type << " " << screen << " " << interlaced << " "
                                                    << screen10Palette);
                    EXPECT_EQ(s.bIsInterlaced(), msx && screen >= 2 && interlaced);
                    EXPECT_EQ(s.bUsesPalette(), msx && (screen <= 4 || (screen == 6 && screen10Palette)));
                }
            }
        }
    }
    s.ConversionType = ConversionType::SC;
    s.InterlacedMode = 1;
    s.ScreenMode = 0xFFFFFFFFu; // compared unsigned: counts as 2 or more
    EXPECT_TRUE(s.bIsInterlaced());
    // 0xFFFFFFFF is neither at most 4 nor equal to 6, so no palette is used.
    EXPECT_FALSE(s.bUsesPalette());
}

TEST(Settings, ErrorDiffusionFactorOnlyForErrorDiffusion)
{
    ConversionSettings s;
    s.vSetDefaults();
    EXPECT_EQ(s.dGetErrorDiffusionFactor(), 0.8);
    // Only DitheringMode 1, the default, returns the stored factor of 0.8. Every other mode tried
    // here returns 0.
    for (uint32_t mode : {0u, 2u, 3u, 4u, 9u}) {
        s.DitheringMode = mode;
        EXPECT_EQ(s.dGetErrorDiffusionFactor(), 0.0);
    }
}

TEST(Settings, AspectRatioTypes)
{
    struct Case {
        uint32_t type;
        double normal, real;
    } cases[] = {
        {2, 1.1041666666666667, 1.138}, {3, 1.325, 1.3656},
        {4, 1.0, 1.0},                  {5, 2.2083333333333335, 2.276},
        {6, 0.5520833333333334, 0.569}, {7, 2.65, 2.7312},
        {8, 0.6625, 0.6828},
    };
    ConversionSettings s;
    s.vSetDefaults();
    for (const Case &c : cases) {
        for (int real = 0; real < 2; real++) {
            SCOPED_TRACE(testing::Message() << c.type << " real " << real);
            s.RealMSXAspectRatio = static_cast<uint8_t>(real);
            s.InputAspectRatioType = c.type;
            s.OutputAspectRatioType = c.type;
            double in = -1, out = -1;
            s.vGetInputAspectRatio(&in);
            s.vGetOutputAspectRatio(&out);
            // p is the MSX pixel ratio: 1.138 with RealMSXAspectRatio set, otherwise 53/48 =
            // 1.1041666.... Types scale it; for example type 3 gives 1.1041666*1.2 = 1.325 and
            // type 7 doubles that to 2.65. EXPECT_EQ requires the same order of floating-point
            // operations, while the table check allows a few ulps.
            double p = real ? 1.138 : 1.1041666666666667;
            double expected = c.type == 2   ? p
                              : c.type == 3 ? p * 1.2
                              : c.type == 4 ? 1.0
                              : c.type == 5 ? p + p
                              : c.type == 6 ? p * 0.5
                              : c.type == 7 ? (p * 1.2) * 2
                                            : (p * 1.2) * 0.5;
            EXPECT_EQ(in, expected);
            EXPECT_EQ(out, expected);
            EXPECT_DOUBLE_EQ(in, real ? c.real : c.normal);
        }
    }
    EXPECT_EQ(s.dGetMSXPixelAspectRatio(), 1.138);
    s.RealMSXAspectRatio = 0;
    // 53/48 is the value 1.1041666... used when the real ratio is off.
    EXPECT_EQ(s.dGetMSXPixelAspectRatio(), 53.0 / 48.0);
}

// Taken when the test program starts, before any test has read or written
// a picture.
static const double g_dStartAutoInput = dGetAutoInputAspectRatio();
static const double g_dStartAutoOutput = dGetAutoOutputAspectRatio();
// Reads the process-wide original size through vGetOutputSize, using type RES and the default
// OutputSizeType 1, which returns that size unchanged.
static uint32_t uStartOriginalSize(bool height)
{
    ConversionSettings s;
    s.vSetDefaults();
    s.ConversionType = ConversionType::RES;
    // Starting at 1, not 0, so a result of zero shows the getter actually wrote the value.
    uint32_t w = 1, h = 1;
    s.vGetOutputSize(&w, &h);
    return height ? h : w;
}
static const uint32_t g_uStartOriginalWidth = uStartOriginalSize(false);
static const uint32_t g_uStartOriginalHeight = uStartOriginalSize(true);

TEST(Settings, ProcessWideValuesStartAtZero)
{
    // These were captured during static initialisation, so they show the process-wide values start
    // at zero before any test sets them.
    EXPECT_EQ(g_dStartAutoInput, 0.0);
    EXPECT_EQ(g_dStartAutoOutput, 0.0);
    EXPECT_EQ(g_uStartOriginalWidth, 0u);
    EXPECT_EQ(g_uStartOriginalHeight, 0u);
}

TEST(Settings, AutoCustomAndUnknownAspectTypes)
{
    ConversionSettings s;
    s.vSetDefaults();
    double in = -1, out = -1;

    // Both aspect ratio types default to 0, and with type 0 the getters return these auto values
    // unchanged.
    vSetAutoInputAspectRatio(0.75);
    vSetAutoOutputAspectRatio(2.0);
    s.vGetInputAspectRatio(&in);
    s.vGetOutputAspectRatio(&out);
    EXPECT_EQ(in, 0.75);
    EXPECT_EQ(out, 2.0);

    s.InputAspectRatioType = AspectRatioType::Custom;
    s.OutputAspectRatioType = AspectRatioType::Custom;
    s.CustomInputAspectRatio = 1.25;
    s.CustomOutputAspectRatio = 0.5;
    s.vGetInputAspectRatio(&in);
    s.vGetOutputAspectRatio(&out);
    EXPECT_EQ(in, 1.25);
    EXPECT_EQ(out, 0.5);

    // Types past the known ones leave the output untouched, which is why in and out were preset to
    // 7.0.
    s.InputAspectRatioType = 9;
    s.OutputAspectRatioType = 100;
    in = out = 7.0;
    s.vGetInputAspectRatio(&in);
    s.vGetOutputAspectRatio(&out);
    EXPECT_EQ(in, 7.0);
    EXPECT_EQ(out, 7.0);
    // Reset so that later tests see zero auto ratios again.
    vSetAutoInputAspectRatio(0.0);
    vSetAutoOutputAspectRatio(0.0);
}

TEST(Settings, OutputSizeByTypeAndSizeType)
{
    ConversionSettings s;
    s.vSetDefaults();
    // Size type 1 reports this original size, 451x300.
    vSetOriginalSize(451, 300);
    struct Case {
        uint32_t sizeType;
        uint32_t width, height;
    } sizes[] = {{0, 320, 200}, {1, 451, 300}, {2, 256, 192}, {3, 256, 212},
                 {4, 512, 424}, {5, 640, 480}, {6, 800, 600}, {7, 1024, 768}};
    s.OutputWidth = 320;
    s.OutputHeight = 200;
    for (uint32_t type = 0; type < ConversionType::Count; type++) {
        s.ConversionType = type;
        // Only PNG, RAW and RES get a size, and they ignore OutputWidth and OutputHeight for these
        // size types. Every other type writes 0 to both values.
        const bool sized = type == ConversionType::PNG || type == ConversionType::RAW || type == ConversionType::RES;
        for (const Case &c : sizes) {
            SCOPED_TRACE(testing::Message() << "type " << type << " size " << c.sizeType);
            s.OutputSizeType = c.sizeType;
            uint32_t w = 99, h = 99;
            s.vGetOutputSize(&w, &h);
            EXPECT_EQ(w, sized ? c.width : 0u);
            EXPECT_EQ(h, sized ? c.height : 0u);
        }
    }
    s.ConversionType = ConversionType::PNG;
    // Size type 8 is past the table, so both values stay as passed in. The two differ so that a
    // swap of width and height would show.
    s.OutputSizeType = 8;
    uint32_t w = 99, h = 98;
    s.vGetOutputSize(&w, &h);
    EXPECT_EQ(w, 99u);
    EXPECT_EQ(h, 98u);
    // Reset so the original size reads as zero again.
    vSetOriginalSize(0, 0);
}

TEST(Settings, EnumerationTextsInComboOrder)
{
    // Each kTexts array is indexed by its enumeration's constants, so these checks pin the
    // constants to the order of the combo box entries.
    EXPECT_STREQ(ScreenMode::kTexts[ScreenMode::Screen12], "Screen 12");
    EXPECT_STREQ(ConversionType::kTexts[ConversionType::RES], "RES");
    EXPECT_STREQ(FitMode::kTexts[FitMode::CropHeight], "Crop height");
    EXPECT_STREQ(ResizeFilter::kTexts[ResizeFilter::Bicubic], "Bicubic");
    EXPECT_STREQ(DitheringMode::kTexts[DitheringMode::Bayer8x8], "Bayer 8x8");
    EXPECT_STREQ(DeltaMethod::kTexts[DeltaMethod::Oklab], "Oklab");
    EXPECT_STREQ(PaletteType::kTexts[PaletteType::Grey], "Grey");
    EXPECT_STREQ(RGB2YJKMethod::kTexts[RGB2YJKMethod::BruteForce], "Brute force");
    EXPECT_STREQ(YJK2RGBInterpolation::kTexts[YJK2RGBInterpolation::Lanczos3], "Lanczos3");
    EXPECT_STREQ(AspectRatioType::kTexts[AspectRatioType::Hz50HR], "50Hz HR");
    EXPECT_STREQ(OutputSizeType::kTexts[OutputSizeType::S1024x768], "1024x768");
}
