/*
 * Tests vGetCommandLine, which writes a command line for a ConversionSettings into a caller's
 * buffer. The line is "zem <input_file>", then " -option value" for each setting that differs from
 * its default, then " -of<output_file>". Settings start from vSetDefaults, are changed, and are
 * rendered through commandLineOf. The checks cover single options, their fixed order, the fields
 * that never appear, number formatting at the extremes, and cutting the text to fit small buffers.
 */
#include "commandline.h"
#include "settings.h"
#include "test_support.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string commandLineOf(const ConversionSettings &settings)
{
    // The buffer is filled with a non-zero byte, so a string ends only where vGetCommandLine put a
    // terminator. 16384 is far more than the 549 bytes the widest settings need.
    std::vector<char> buffer(16384, '\x7f');
    vGetCommandLine(&settings, buffer.data(), buffer.size());
    return std::string(buffer.data());
}

ConversionSettings defaults()
{
    ConversionSettings s;
    s.vSetDefaults();
    return s;
}

} // namespace

TEST(CommandLine, DefaultsGiveOnlyThePlaceholders)
{
    // vSetDefaults also fills the custom palette, which never shows.
    EXPECT_EQ(commandLineOf(defaults()), "zem <input_file> -of<output_file>");
    // oGetDefaultSettings must agree with vSetDefaults, because both render to the bare
    // placeholders.
    EXPECT_EQ(commandLineOf(oGetDefaultSettings()), "zem <input_file> -of<output_file>");
}

TEST(CommandLine, EachSettingWritesItsOptionAndValue)
{
    struct Case {
        const char *option;
        std::function<void(ConversionSettings &)> change;
    };
    // The values sit at edges. Doubles use six significant digits, so 0.123456789 becomes
    // "0.123457", and very small or very large values switch to exponent form ("1e-07",
    // "-1.5e+300"). Integers go down to INT32_MIN.
    const Case cases[] = {
        {" -bc15", [](ConversionSettings &s) { s.Bordercolor = 15; }},
        {" -bc255", [](ConversionSettings &s) { s.Bordercolor = 255; }},
        {" -bw0.5", [](ConversionSettings &s) { s.BrightnessWeight = 0.5; }},
        {" -ciar1.25", [](ConversionSettings &s) { s.CustomInputAspectRatio = 1.25; }},
        {" -coar0.123457", [](ConversionSettings &s) { s.CustomOutputAspectRatio = 0.123456789; }},
        {" -ct3", [](ConversionSettings &s) { s.ConversionType = ConversionType::SC; }},
        {" -df4", [](ConversionSettings &s) { s.DisplayFilter = ResizeFilter::Bicubic; }},
        {" -dem3", [](ConversionSettings &s) { s.DeltaMethod = DeltaMethod::CIEDE2000; }},
        {" -ed1", [](ConversionSettings &s) { s.ErrorDiffusionFactor = 1.0; }},
        {" -fm0", [](ConversionSettings &s) { s.FitMode = FitMode::None; }},
        {" -hs-3", [](ConversionSettings &s) { s.HShift = -3; }},
        {" -iart2", [](ConversionSettings &s) { s.InputAspectRatioType = AspectRatioType::Hz60; }},
        {" -im1", [](ConversionSettings &s) { s.InterlacedMode = 1; }},
        {" -mbs4096", [](ConversionSettings &s) { s.TAVBlockSize = 4096; }},
        {" -oart1", [](ConversionSettings &s) { s.OutputAspectRatioType = AspectRatioType::Custom; }},
        {" -oh-2147483648", [](ConversionSettings &s) { s.OutputHeight = INT32_MIN; }},
        {" -ost5", [](ConversionSettings &s) { s.OutputSizeType = OutputSizeType::S640x480; }},
        {" -ow320", [](ConversionSettings &s) { s.OutputWidth = 320; }},
        {" -pde1e-07", [](ConversionSettings &s) { s.PaletteDetailsEnhancement = 1e-07; }},
        {" -pt2", [](ConversionSettings &s) { s.PaletteType = PaletteType::MSX1; }},
        {" -r2y0", [](ConversionSettings &s) { s.RGB2YJKMethod = RGB2YJKMethod::Standard; }},
        {" -rf1", [](ConversionSettings &s) { s.ResizeFilter = ResizeFilter::Nearest; }},
        {" -rm2", [](ConversionSettings &s) { s.ResourceMode = ResourceMode::YJK; }},
        {" -rps4", [](ConversionSettings &s) { s.ResourcePaletteSize = 4; }},
        {" -rwp0", [](ConversionSettings &s) { s.ResourceWritePalette = 0; }},
        {" -s10p1", [](ConversionSettings &s) { s.Screen10Palette = 1; }},
        {" -s2de2", [](ConversionSettings &s) { s.Screen2DetailsEnhancement = 2.0; }},
        {" -sm2", [](ConversionSettings &s) { s.ScreenMode = ScreenMode::Screen5; }},
        {" -y2r3", [](ConversionSettings &s) { s.YJK2RGBInterpolation = YJK2RGBInterpolation::Lanczos3; }},
        {" -yde-1.5e+300", [](ConversionSettings &s) { s.YJKDetailsEnhancement = -1.5e300; }},
        {" -mra1", [](ConversionSettings &s) { s.RealMSXAspectRatio = 1; }},
        {" -dim0", [](ConversionSettings &s) { s.DitheringMode = DitheringMode::None; }},
        {" -bf0.25", [](ConversionSettings &s) { s.BayerFactor = 0.25; }},
        {" -blt0.1", [](ConversionSettings &s) { s.BayerLowThreshold = 0.1; }},
        {" -bht0.9", [](ConversionSettings &s) { s.BayerHighThreshold = 0.9; }},
        // An enumeration is written as the 32-bit integer it is stored as.
        {" -sm-1", [](ConversionSettings &s) { s.ScreenMode = 0xFFFFFFFFu; }},
        // A NaN never equals its default.
        {" -bwnan", [](ConversionSettings &s) { s.BrightnessWeight = std::numeric_limits<double>::quiet_NaN(); }},
    };
    for (const Case &c : cases) {
        // Each case starts from fresh defaults, so the expected text holds only that one option.
        ConversionSettings s = defaults();
        c.change(s);
        // The option always sits between the input placeholder and the output one.
        EXPECT_EQ(commandLineOf(s), std::string("zem <input_file>") + c.option + " -of<output_file>");
    }
}

TEST(CommandLine, OptionsFollowTheirFixedOrder)
{
    ConversionSettings s = defaults();
    // Screen mode is set before conversion type, yet -ct comes out before -sm. The order comes
    // from vGetCommandLine, not from the order of assignment.
    s.ScreenMode = ScreenMode::Screen5;
    s.ConversionType = ConversionType::SC;
    EXPECT_EQ(commandLineOf(s), "zem <input_file> -ct3 -sm2 -of<output_file>");

    // Every option changed at once: the whole order, the dithering mode after
    // the real-aspect flag and before the three Bayer values.
    ConversionSettings all = defaults();
    // No value here equals its default, so every option appears in the expected string.
    all.Bordercolor = 1;
    all.BrightnessWeight = 2;
    all.CustomInputAspectRatio = 3;
    all.CustomOutputAspectRatio = 4;
    all.ConversionType = 5;
    all.DisplayFilter = 1;
    all.DeltaMethod = 2;
    all.ErrorDiffusionFactor = 0.5;
    all.FitMode = 3;
    all.HShift = 4;
    all.InputAspectRatioType = 5;
    all.InterlacedMode = 1;
    all.TAVBlockSize = 7;
    all.OutputAspectRatioType = 8;
    all.OutputHeight = 9;
    all.OutputSizeType = 0;
    all.OutputWidth = 11;
    all.PaletteDetailsEnhancement = 12;
    all.PaletteType = 1;
    all.RGB2YJKMethod = 4;
    all.ResizeFilter = 2;
    all.ResourceMode = 1;
    all.ResourcePaletteSize = 2;
    all.ResourceWritePalette = 0;
    all.Screen10Palette = 1;
    all.Screen2DetailsEnhancement = 13;
    all.ScreenMode = 7;
    all.YJK2RGBInterpolation = 2;
    all.YJKDetailsEnhancement = 14;
    all.RealMSXAspectRatio = 1;
    all.DitheringMode = 0;
    all.BayerFactor = 15;
    all.BayerLowThreshold = 16;
    all.BayerHighThreshold = 17;
    // The selected entry is changed along with everything else and still does not appear.
    all.SelectedPaletteEntry = 3;
    EXPECT_EQ(commandLineOf(all), "zem <input_file> -bc1 -bw2 -ciar3 -coar4 -ct5 -df1 -dem2 -ed0.5 -fm3 -hs4 -iart5 "
                                  "-im1 -mbs7 -oart8 -oh9 -ost0 -ow11 -pde12 -pt1 -r2y4 -rf2 -rm1 -rps2 -rwp0 "
                                  "-s10p1 -s2de13 -sm7 -y2r2 -yde14 -mra1 -dim0 -bf15 -blt16 -bht17 "
                                  "-of<output_file>");
}

TEST(CommandLine, CustomPaletteAndSelectedEntryNeverShow)
{
    // Every palette colour and the selected entry differ from the defaults, yet the output stays
    // the bare placeholders.
    ConversionSettings s = defaults();
    for (Color &c : s.CustomPalette)
        c = Color{1, 2, 3, 4};
    s.SelectedPaletteEntry = 7;
    EXPECT_EQ(commandLineOf(s), "zem <input_file> -of<output_file>");
}

TEST(CommandLine, LongestTextFitsAndIsNeverWrittenPastTheBuffer)
{
    // Every value at its widest form.
    ConversionSettings s = defaults();
    // 255 is the widest value of these byte-sized fields, at three digits each.
    s.Bordercolor = 255;
    s.InterlacedMode = 255;
    s.ResourceWritePalette = 255;
    s.Screen10Palette = 255;
    s.RealMSXAspectRatio = 255;
    for (double *d : {&s.BrightnessWeight, &s.CustomInputAspectRatio, &s.CustomOutputAspectRatio,
                      &s.ErrorDiffusionFactor, &s.PaletteDetailsEnhancement, &s.Screen2DetailsEnhancement,
                      &s.YJKDetailsEnhancement, &s.BayerFactor, &s.BayerLowThreshold, &s.BayerHighThreshold})
        *d = -1.23456789e-300;
    for (uint32_t *u : {&s.ConversionType, &s.DisplayFilter, &s.DeltaMethod, &s.FitMode, &s.InputAspectRatioType,
                        &s.OutputAspectRatioType, &s.OutputSizeType, &s.PaletteType, &s.RGB2YJKMethod,
                        &s.ResizeFilter, &s.ResourceMode, &s.ScreenMode, &s.YJK2RGBInterpolation,
                        &s.DitheringMode})
        *u = 0x80000000u;
    for (int32_t *i : {&s.HShift, &s.TAVBlockSize, &s.OutputHeight, &s.OutputWidth, &s.ResourcePaletteSize})
        *i = INT32_MIN;
    const std::string full = commandLineOf(s);
    // 548 characters plus the terminator make 549 bytes, the buffer this widest case needs.
    EXPECT_EQ(full.size() + 1, 549u);
    EXPECT_NE(full.find(" -bw-1.23457e-300 "), std::string::npos);
    EXPECT_NE(full.find(" -ct-2147483648 "), std::string::npos);

    // Smaller buffers get the start of the text, always terminated, and the
    // bytes behind the buffer stay untouched.
    for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(16), size_t(17), size_t(300), full.size(),
                        full.size() + 1}) {
        // Eight '#' guard bytes follow the part of the buffer that is handed over. Any write past
        // size would change one of them.
        std::vector<char> buffer(size + 8, '#');
        vGetCommandLine(&s, buffer.data(), size);
        // Every byte from index size onward must keep its '#', including the terminator's place
        // past the end.
        for (size_t i = size; i < buffer.size(); i++)
            ASSERT_EQ(buffer[i], '#') << "size " << size << " byte " << i;
        // A zero-size buffer gets nothing at all, not even a terminator, so there is no string to
        // compare.
        if (size == 0)
            continue;
        // A buffer of n bytes holds the first n-1 characters and a terminator. For example, size
        // 17 gives "zem <input_file>" (16 characters), size 16 gives "zem <input_file", and size 1
        // gives an empty string.
        EXPECT_EQ(std::string(buffer.data()), full.substr(0, size - 1)) << "size " << size;
    }
}
