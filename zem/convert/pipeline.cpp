#include "pipeline.h"

#include "converters.h"
#include "error.h"
#include "fit.h"

#include <cstring>
#include <memory>

bool bGetScreenGeometry(uint32_t screenMode, ScreenGeometry *geometry)
{
    static const ScreenGeometry kScreens[ScreenMode::Count] = {
        {256, 192, 1.0}, // screen 2
        {64, 48, 1.0},   // screen 3
        {256, 212, 1.0}, // screen 5
        {512, 212, 0.5}, // screen 6
        {512, 212, 0.5}, // screen 7
        {256, 212, 1.0}, // screen 8
        {256, 212, 1.0}, // screen 10
        {256, 212, 1.0}, // screen 12
    };
    if (screenMode >= ScreenMode::Count) {
        *geometry = ScreenGeometry{256, 212, 1.0};
        return false;
    }
    *geometry = kScreens[screenMode];
    return true;
}

ScreenConversion::ScreenConversion()
    : handled(0), screenMode(0), interlaced(0), width(0), height(0), aspect(0.0), placed{0, 0, 0, 0},
      palette(), error{0.0, 0.0, 0.0}
{
    memcpy(colors16, palette.colors, sizeof(colors16));
}

bool ScreenConversion::bBufferFailed() const
{
    return (even && even->failed) || (odd && odd->failed);
}

// Builds or trims the palette of the screen. "Auto" builds it from the
// placed rectangle of the fitted (and dithered) copy only, so that the black
// margins of the fit do not weigh in.
static void vPreparePalette(Palette *palette, const Image *fitted, const Rect &placed,
                            const ConversionSettings &settings, uint32_t screenMode, Color *colors16)
{
    const bool bAuto = settings.PaletteType == PaletteType::Auto;
    switch (screenMode) {
    case ScreenMode::Screen2:
    case ScreenMode::Screen3:
    case ScreenMode::Screen5:
    case ScreenMode::Screen7:
        if (bAuto)
            palette->vCreateFromImage(fitted, kPaletteSize, &placed, settings.PaletteDetailsEnhancement,
                                      settings.DeltaMethod, settings.BrightnessWeight);
        break;
    case ScreenMode::Screen6:
        if (bAuto)
            palette->vCreateFromImage(fitted, 4, &placed, settings.PaletteDetailsEnhancement, settings.DeltaMethod,
                                      settings.BrightnessWeight);
        break;
    case ScreenMode::Screen10:
        if (bAuto && settings.Screen10Palette)
            palette->vCreateForYJK(fitted, &placed, settings.RGB2YJKMethod, settings.PaletteDetailsEnhancement,
                                   settings.YJKDetailsEnhancement, settings.DeltaMethod,
                                   settings.BrightnessWeight);
        break;
    default:
        // Screens 8 and 12 show fixed colours.
        memcpy(colors16, palette->colors, sizeof(palette->colors));
        return;
    }
    palette->vSetColorCount(kPaletteSize);
    memcpy(colors16, palette->colors, sizeof(palette->colors));
    // Trimmed after the 16 entries were taken, so that a format that stores
    // 16 words on screen 6 keeps a fixed palette's own colours.
    if (screenMode == ScreenMode::Screen6)
        palette->vSetColorCount(4);
}

void ScreenConversion::vRun(const Image *source, const ConversionSettings *settings, const ScreenRequest &request)
{
    const ConversionSettings &s = *settings;
    even.reset();
    odd.reset();
    palette = Palette();
    error = ColorError{0.0, 0.0, 0.0};
    screenMode = s.ScreenMode;
    interlaced = s.bIsInterlaced() ? 1 : 0;

    if (request.evenBuffer)
        even.reset(new ByteBuffer());
    if (request.oddBuffer)
        odd.reset(new ByteBuffer());
    s.vGetPalette(&palette);

    ScreenGeometry geometry;
    handled = bGetScreenGeometry(screenMode, &geometry) ? 1 : 0;
    double pixelAspect = s.dGetMSXPixelAspectRatio() * geometry.aspectFactor;
    width = geometry.width;
    height = geometry.height;
    if (request.cutToOutputSize) {
        if (s.OutputWidth < width)
            width = s.OutputWidth < 1 ? 1 : s.OutputWidth;
        if (s.OutputHeight < height)
            height = s.OutputHeight < 1 ? 1 : s.OutputHeight;
    }
    if (interlaced) {
        height *= 2;
        pixelAspect *= 2.0;
    }
    vSetAutoOutputAspectRatio(pixelAspect);
    aspect = pixelAspect;
    s.vGetOutputAspectRatio(&aspect);

    Image *preview = nullptr;
    if (request.previewOut) {
        // Every converter paints each pixel; a screen that is not converted
        // shows black rather than whatever the memory held.
        preview = new Image(width, height, 3, handled ? 2 : 0, aspect);
        *request.previewOut = preview;
    }

    // Fitted straight from the source, which is never copied at its own
    // size. A kept fit is copied at screen size instead: the ordered dither
    // set on the copy changes only how its pixels are read, never the
    // pixels, so the fit does not depend on it.
    const FitParameters fit = {width, height, aspect, s.FitMode, s.ResizeFilter, 0, s.HShift};
    std::unique_ptr<Image> fitted;
    if (request.fitCache) {
        if (const Image *kept = request.fitCache->poGetFit(*source, fit, &placed))
            fitted.reset(kept->poClone());
    } else {
        fitted = poFitCopy(*source, fit, &placed);
    }
    if (!fitted) {
        // Out of memory, reported where it ran out.
        handled = 0;
        if (preview)
            memset(preview->pixels, 0, static_cast<size_t>(preview->width) * preview->height * 3);
        return;
    }
    fitted->vSetDithering(s.DitheringMode, s.BayerFactor, s.BayerLowThreshold, s.BayerHighThreshold);

    if (!handled) {
        memcpy(colors16, palette.colors, sizeof(colors16));
        vReportError(request.file, request.function, __LINE__, "Unhandled screen type.");
        return;
    }
    vPreparePalette(&palette, fitted.get(), placed, s, screenMode, colors16);

    const double factor = s.dGetErrorDiffusionFactor();
    const uint32_t mode = request.packerMode;
    switch (screenMode) {
    case ScreenMode::Screen2:
        error = oConvertToScreen2(fitted.get(), &palette, factor, even.get(), mode, preview,
                                  s.Screen2DetailsEnhancement, request.nameTable, s.DeltaMethod, s.BrightnessWeight);
        break;
    case ScreenMode::Screen3:
        error = oConvertToScreen3(fitted.get(), &palette, factor, even.get(), mode, preview, s.DeltaMethod,
                                  s.BrightnessWeight);
        break;
    case ScreenMode::Screen5:
    case ScreenMode::Screen6:
    case ScreenMode::Screen7:
        error = oConvertToPaletteIndexes(fitted.get(), &palette, factor, even.get(), odd.get(), mode, preview,
                                         s.DeltaMethod, s.BrightnessWeight);
        break;
    case ScreenMode::Screen8:
        error = oConvertToScreen8(fitted.get(), factor, even.get(), odd.get(), mode, preview, s.DeltaMethod);
        break;
    case ScreenMode::Screen10:
        error = oConvertToScreen10(fitted.get(), s.Screen10Palette ? &palette : nullptr, factor, even.get(),
                                   odd.get(), mode, s.RGB2YJKMethod, preview, s.YJKDetailsEnhancement, s.DeltaMethod,
                                   s.BrightnessWeight);
        break;
    case ScreenMode::Screen12:
        error = oConvertToScreen12(fitted.get(), factor, even.get(), odd.get(), mode, s.RGB2YJKMethod, preview,
                                   s.YJKDetailsEnhancement, s.DeltaMethod, s.BrightnessWeight);
        break;
    default:
        break;
    }

    if (request.paletteOut && s.bUsesPalette()) {
        *request.paletteOut = palette;
        request.paletteOut->vSetColorCount(kPaletteSize);
    }
}
