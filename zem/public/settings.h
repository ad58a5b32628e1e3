#ifndef ZEM_SETTINGS_H
#define ZEM_SETTINGS_H

#include "image.h"

#include <cstdint>

class Palette;

// The option enumerations. Each value is the index in the window's combo box;
// the record stores them as 32-bit indexes. kTexts holds the combo texts in
// the same order.
namespace ScreenMode {
enum : uint32_t { Screen2, Screen3, Screen5, Screen6, Screen7, Screen8, Screen10, Screen12, Count };
inline constexpr const char *kTexts[Count] = {"Screen 2", "Screen 3", "Screen 5",  "Screen 6",
                                              "Screen 7", "Screen 8", "Screen 10", "Screen 12"};
} // namespace ScreenMode

namespace ConversionType {
enum : uint32_t { PNG, ZEM, SR, SC, SPR, RAW, TAV, RES, Count };
inline constexpr const char *kTexts[Count] = {"PNG", "ZEM", "SR", "SC", "SPR", "RAW", "TAV", "RES"};
} // namespace ConversionType

namespace FitMode {
enum : uint32_t { None, Fit, Crop, CropWidth, CropHeight, Fill, Count };
inline constexpr const char *kTexts[Count] = {"None", "Fit", "Crop", "Crop width", "Crop height", "Fill"};
} // namespace FitMode

// Used by both ResizeFilter and DisplayFilter.
namespace ResizeFilter {
enum : uint32_t { Auto, Nearest, Linear, Box, Bicubic, Count };
inline constexpr const char *kTexts[Count] = {"Auto", "Nearest", "Linear", "Box", "Bicubic"};
} // namespace ResizeFilter

namespace DitheringMode {
enum : uint32_t { None, ErrorDiffusion, Bayer2x2, Bayer4x4, Bayer8x8, Count };
inline constexpr const char *kTexts[Count] = {"None", "Error diffusion", "Bayer 2x2", "Bayer 4x4", "Bayer 8x8"};
} // namespace DitheringMode

namespace DeltaMethod {
enum : uint32_t { RGB, XYZ, LAB, CIEDE2000, Tessel, Oklab, Count };
inline constexpr const char *kTexts[Count] = {"RGB", "XYZ", "LAB", "CIEDE2000", "Tessel", "Oklab"};
} // namespace DeltaMethod

namespace PaletteType {
enum : uint32_t { Auto, Custom, MSX1, MSX2, Grey, Count };
inline constexpr const char *kTexts[Count] = {"Auto", "Custom", "MSX1", "MSX2", "Grey"};
} // namespace PaletteType

namespace RGB2YJKMethod {
enum : uint32_t { Standard, LeastSquares, GradientDescent, AreaSearch, BruteForce, Count };
inline constexpr const char *kTexts[Count] = {"Standard", "Least squares", "Gradient descent", "Area search",
                                              "Brute force"};
} // namespace RGB2YJKMethod

namespace YJK2RGBInterpolation {
enum : uint32_t { None, Linear, Lanczos2, Lanczos3, Count };
inline constexpr const char *kTexts[Count] = {"None", "Linear", "Lanczos2", "Lanczos3"};
} // namespace YJK2RGBInterpolation

// Used by both InputAspectRatioType and OutputAspectRatioType.
namespace AspectRatioType {
enum : uint32_t { Auto, Custom, Hz60, Hz50, Square, Hz60IL, Hz60HR, Hz50IL, Hz50HR, Count };
inline constexpr const char *kTexts[Count] = {"Auto",    "Custom",  "60Hz",    "50Hz",   "1:1",
                                              "60Hz IL", "60Hz HR", "50Hz IL", "50Hz HR"};
} // namespace AspectRatioType

namespace OutputSizeType {
enum : uint32_t { Custom, Original, S256x192, S256x212, S512x424, S640x480, S800x600, S1024x768, Count };
inline constexpr const char *kTexts[Count] = {"Custom",  "Original", "256x192", "256x212",
                                              "512x424", "640x480",  "800x600", "1024x768"};
} // namespace OutputSizeType

// No widget: palette indexes of log2(ResourcePaletteSize) bits, one byte a
// pixel as in screen 8, or YJK as in screen 12.
namespace ResourceMode {
enum : uint32_t { PaletteIndexes, Screen8, YJK, Count };
} // namespace ResourceMode

// Every conversion option. A plain record: the window copies it with memcpy
// and finds changes with memcmp, so every record is zeroed whole, padding
// included, before its fields are set (the constructor does it).
struct ConversionSettings {
    Color CustomPalette[kPaletteSize];
    double ErrorDiffusionFactor;
    double CustomInputAspectRatio;
    double CustomOutputAspectRatio;
    double PaletteDetailsEnhancement;
    double Screen2DetailsEnhancement;
    double YJKDetailsEnhancement;
    int32_t HShift;
    int32_t OutputWidth;
    int32_t OutputHeight;
    uint32_t InputAspectRatioType;
    uint32_t OutputAspectRatioType;
    uint32_t ConversionType;
    uint32_t FitMode;
    uint8_t InterlacedMode;
    uint32_t OutputSizeType;
    uint32_t PaletteType;
    uint32_t RGB2YJKMethod;
    uint32_t DeltaMethod;
    double BrightnessWeight;
    uint32_t ResizeFilter;
    uint32_t DisplayFilter;
    uint8_t Screen10Palette;
    uint32_t ScreenMode;
    uint32_t YJK2RGBInterpolation;
    uint32_t ResourceMode;
    int32_t ResourcePaletteSize;
    uint8_t ResourceWritePalette;
    int32_t TAVBlockSize;
    uint8_t Bordercolor;
    uint8_t RealMSXAspectRatio;
    int32_t SelectedPaletteEntry;
    uint32_t DitheringMode;
    double BayerFactor;
    double BayerLowThreshold;
    double BayerHighThreshold;

    // All bytes zero, padding included.
    ConversionSettings();
    ConversionSettings(const ConversionSettings &other);
    ConversionSettings &operator=(const ConversionSettings &other);

    // Byte comparison of the whole record.
    bool bEquals(const ConversionSettings &other) const;

    // The defaults template, then the MSX1 palette as the custom palette.
    void vSetDefaults();
    bool bIsInterlaced() const;
    bool bUsesPalette() const;
    double dGetErrorDiffusionFactor() const;
    double dGetMSXPixelAspectRatio() const;
    void vGetInputAspectRatio(double *aspect) const;
    void vGetOutputAspectRatio(double *aspect) const;
    void vGetOutputSize(uint32_t *width, uint32_t *height) const;
    // Copies the custom or a fixed palette into palette by PaletteType;
    // "Auto" leaves it alone.
    void vGetPalette(Palette *palette) const;
};

// The defaults template: every field at its default, CustomPalette all zero.
// Persistence and the command-line text compare against it.
const ConversionSettings &oGetDefaultSettings();

// True for the conversion types that convert to the screen of ScreenMode:
// ZEM, SR, SC and TAV.
bool bIsMSXConversionType(uint32_t conversionType);

extern const Color kMSX1Palette[kPaletteSize];
extern const Color kMSX2Palette[kPaletteSize];
extern const Color kGreyPalette[kPaletteSize];

// Process-wide values for the "Auto" aspect types and the "Original" output
// size. Each caller stores its value right before it asks for the derived one.
void vSetAutoInputAspectRatio(double aspect);
void vSetAutoOutputAspectRatio(double aspect);
void vSetOriginalSize(uint32_t width, uint32_t height);
double dGetAutoInputAspectRatio();
double dGetAutoOutputAspectRatio();

#endif
