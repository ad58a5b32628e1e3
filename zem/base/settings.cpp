/*
 * Holds the fixed palettes, the default conversion settings and the values derived from a
 * ConversionSettings. The struct is zeroed, copied and compared as raw bytes, so its fields must
 * stay plain values. The defaults are built once and copied in by vSetDefaults. The aspect-ratio
 * and size getters read file-scope values stored by the setters here, so an Auto aspect or the
 * Original size gives whatever was last set, or 0 before any set.
 */
#include "settings.h"

#include <cstring>

const Color kMSX1Palette[kPaletteSize] = {
    {0, 0, 0, 0},       {0, 0, 0, 0},       {73, 182, 73, 0},   {109, 219, 109, 0},
    {73, 73, 182, 0},   {146, 109, 255, 0}, {182, 73, 36, 0},   {73, 219, 255, 0},
    {219, 109, 73, 0},  {255, 146, 109, 0}, {219, 219, 73, 0},  {219, 219, 146, 0},
    {36, 146, 36, 0},   {182, 109, 182, 0}, {219, 219, 219, 0}, {255, 255, 255, 0},
};

const Color kMSX2Palette[kPaletteSize] = {
    {0, 0, 0, 0},       {0, 0, 0, 0},      {36, 219, 36, 0},   {109, 255, 109, 0},
    {36, 36, 255, 0},   {73, 109, 255, 0}, {182, 36, 36, 0},   {73, 219, 255, 0},
    {255, 36, 36, 0},   {255, 109, 109, 0}, {219, 219, 36, 0}, {219, 219, 146, 0},
    {36, 146, 36, 0},   {219, 73, 182, 0}, {182, 182, 182, 0}, {255, 255, 255, 0},
};

// Levels i * 255 / 7 rounded, for i = 0 to 7 (36.4 gives 36, 72.9 gives 73); the last eight
// entries are all zero.
const Color kGreyPalette[kPaletteSize] = {
    {0, 0, 0, 0},       {36, 36, 36, 0},    {73, 73, 73, 0},    {109, 109, 109, 0},
    {146, 146, 146, 0}, {182, 182, 182, 0}, {219, 219, 219, 0}, {255, 255, 255, 0},
    {0, 0, 0, 0},       {0, 0, 0, 0},       {0, 0, 0, 0},       {0, 0, 0, 0},
    {0, 0, 0, 0},       {0, 0, 0, 0},       {0, 0, 0, 0},       {0, 0, 0, 0},
};

static double g_dAutoInputAspectRatio = 0.0;
static double g_dAutoOutputAspectRatio = 0.0;
// Read by vGetOutputSize for OutputSizeType Original.
static uint32_t g_uOriginalWidth = 0;
static uint32_t g_uOriginalHeight = 0;

void vSetAutoInputAspectRatio(double aspect)
{
    g_dAutoInputAspectRatio = aspect;
}

void vSetAutoOutputAspectRatio(double aspect)
{
    g_dAutoOutputAspectRatio = aspect;
}

void vSetOriginalSize(uint32_t width, uint32_t height)
{
    g_uOriginalWidth = width;
    g_uOriginalHeight = height;
}

double dGetAutoInputAspectRatio()
{
    return g_dAutoInputAspectRatio;
}

double dGetAutoOutputAspectRatio()
{
    return g_dAutoOutputAspectRatio;
}

ConversionSettings::ConversionSettings()
{
    // Zeroing the whole object, padding included, gives bEquals a defined byte image to compare.
    memset(static_cast<void *>(this), 0, sizeof(*this));
}

ConversionSettings::ConversionSettings(const ConversionSettings &other)
{
    memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(*this));
}

ConversionSettings &ConversionSettings::operator=(const ConversionSettings &other)
{
    if (this != &other)
        memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(*this));
    return *this;
}

bool ConversionSettings::bEquals(const ConversionSettings &other) const
{
    // This is a byte comparison, so two settings with equal values still differ if any padding
    // bytes differ. Doubles compare by their bits, so 0.0 and -0.0 differ.
    return memcmp(static_cast<const void *>(this), static_cast<const void *>(&other), sizeof(*this)) == 0;
}

static ConversionSettings oMakeDefaultSettings()
{
    ConversionSettings s; // zeroed, so CustomPalette is 16 zero colours
    s.ErrorDiffusionFactor = 0.8;
    s.CustomInputAspectRatio = 1.0;
    s.CustomOutputAspectRatio = 1.0;
    s.PaletteDetailsEnhancement = 1.0;
    s.Screen2DetailsEnhancement = 1.0;
    s.YJKDetailsEnhancement = 1.0;
    s.HShift = 0;
    s.OutputWidth = 256;
    s.OutputHeight = 212;
    s.InputAspectRatioType = AspectRatioType::Auto;
    s.OutputAspectRatioType = AspectRatioType::Auto;
    s.ConversionType = ConversionType::PNG;
    s.FitMode = FitMode::Fit;
    s.InterlacedMode = 0;
    s.OutputSizeType = OutputSizeType::Original;
    s.PaletteType = PaletteType::Auto;
    s.RGB2YJKMethod = RGB2YJKMethod::AreaSearch;
    s.DeltaMethod = DeltaMethod::RGB;
    s.BrightnessWeight = 1.0;
    s.ResizeFilter = ResizeFilter::Auto;
    s.DisplayFilter = ResizeFilter::Auto;
    s.Screen10Palette = 0;
    s.ScreenMode = ScreenMode::Screen8;
    s.YJK2RGBInterpolation = YJK2RGBInterpolation::None;
    s.ResourceMode = ResourceMode::PaletteIndexes;
    s.ResourcePaletteSize = 16;
    s.ResourceWritePalette = 1;
    s.TAVBlockSize = 16384;
    s.Bordercolor = 0;
    s.RealMSXAspectRatio = 0;
    s.SelectedPaletteEntry = -1;
    s.DitheringMode = DitheringMode::ErrorDiffusion;
    s.BayerFactor = 0.1;
    s.BayerLowThreshold = 0.0;
    s.BayerHighThreshold = 1.0;
    return s;
}

const ConversionSettings &oGetDefaultSettings()
{
    // Built on the first call, only once even if threads race to it; every later call returns the
    // same object.
    static const ConversionSettings defaults = oMakeDefaultSettings();
    return defaults;
}

bool bIsMSXConversionType(uint32_t conversionType)
{
    return conversionType == ConversionType::ZEM || conversionType == ConversionType::SR ||
           conversionType == ConversionType::SC || conversionType == ConversionType::TAV;
}

void ConversionSettings::vSetDefaults()
{
    *this = oGetDefaultSettings();
    // The defaults leave CustomPalette zeroed, so the MSX1 palette is written over it here.
    memcpy(CustomPalette, kMSX1Palette, sizeof(CustomPalette));
}

bool ConversionSettings::bIsInterlaced() const
{
    // Interlace counts only for MSX outputs in Screen5 or any mode numbered after it, and only
    // when InterlacedMode is set.
    return bIsMSXConversionType(ConversionType) && ScreenMode >= ::ScreenMode::Screen5 && InterlacedMode != 0;
}

bool ConversionSettings::bUsesPalette() const
{
    // Screens up to Screen7 always use a palette, and Screen10 only when Screen10Palette is set;
    // other output types never do.
    return bIsMSXConversionType(ConversionType) &&
           (ScreenMode <= ::ScreenMode::Screen7 || (ScreenMode == ::ScreenMode::Screen10 && Screen10Palette != 0));
}

double ConversionSettings::dGetErrorDiffusionFactor() const
{
    // Any other dithering mode turns error diffusion off, whatever factor is stored.
    return DitheringMode == ::DitheringMode::ErrorDiffusion ? ErrorDiffusionFactor : 0.0;
}

double ConversionSettings::dGetMSXPixelAspectRatio() const
{
    // Any nonzero RealMSXAspectRatio picks the second value.
    return RealMSXAspectRatio == 0 ? 1.1041666666666667 : 1.138;
}

// The pixel aspect of an aspect type other than Auto and Custom; false for
// values outside the enumeration.
static bool bGetFixedAspectRatio(uint32_t type, double p, double *aspect)
{
    // With p = 1.1041666..., Hz50 gives 1.325, Hz60IL 2.2083, Hz60HR 0.5521, Hz50IL 2.65 and
    // Hz50HR 0.6625: the IL types double their base and the HR types halve it.
    switch (type) {
    case AspectRatioType::Hz60:
        *aspect = p;
        return true;
    case AspectRatioType::Hz50:
        *aspect = p * 1.2;
        return true;
    case AspectRatioType::Square:
        *aspect = 1.0;
        return true;
    case AspectRatioType::Hz60IL:
        *aspect = p + p;
        return true;
    case AspectRatioType::Hz60HR:
        *aspect = p * 0.5;
        return true;
    case AspectRatioType::Hz50IL:
        *aspect = (p * 1.2) * 2;
        return true;
    case AspectRatioType::Hz50HR:
        *aspect = (p * 1.2) * 0.5;
        return true;
    default:
        return false;
    }
}

void ConversionSettings::vGetInputAspectRatio(double *aspect) const
{
    if (InputAspectRatioType == AspectRatioType::Auto)
        *aspect = g_dAutoInputAspectRatio;
    else if (InputAspectRatioType == AspectRatioType::Custom)
        *aspect = CustomInputAspectRatio;
    else
        bGetFixedAspectRatio(InputAspectRatioType, dGetMSXPixelAspectRatio(), aspect);
}

void ConversionSettings::vGetOutputAspectRatio(double *aspect) const
{
    if (OutputAspectRatioType == AspectRatioType::Auto)
        *aspect = g_dAutoOutputAspectRatio;
    else if (OutputAspectRatioType == AspectRatioType::Custom)
        *aspect = CustomOutputAspectRatio;
    else
        bGetFixedAspectRatio(OutputAspectRatioType, dGetMSXPixelAspectRatio(), aspect);
}

void ConversionSettings::vGetOutputSize(uint32_t *width, uint32_t *height) const
{
    // Only PNG, RAW and RES outputs have a chosen size; every other type gives 0 x 0.
    if (ConversionType != ::ConversionType::PNG && ConversionType != ::ConversionType::RAW &&
        ConversionType != ::ConversionType::RES) {
        *width = 0;
        *height = 0;
        return;
    }
    static const uint32_t fixedSizes[][2] = {{256, 192}, {256, 212}, {512, 424},
                                             {640, 480}, {800, 600}, {1024, 768}};
    switch (OutputSizeType) {
    case ::OutputSizeType::Custom:
        *width = static_cast<uint32_t>(OutputWidth);
        *height = static_cast<uint32_t>(OutputHeight);
        break;
    case ::OutputSizeType::Original:
        *width = g_uOriginalWidth;
        *height = g_uOriginalHeight;
        break;
    default:
        // Fixed sizes are indexed from S256x192. A value at or past Count writes nothing, leaving
        // both outputs as the caller set them.
        if (OutputSizeType < ::OutputSizeType::Count) {
            *width = fixedSizes[OutputSizeType - ::OutputSizeType::S256x192][0];
            *height = fixedSizes[OutputSizeType - ::OutputSizeType::S256x192][1];
        }
        break;
    }
}
