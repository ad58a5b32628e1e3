// Where a fitted picture shows its source: the scale by fit mode and pixel
// aspects, the centring, and the clipping of the covered part.

#include "fit_placement.h"

#include "error.h"
#include "settings.h"

#include <cmath>

namespace {

inline int32_t iSaturate(int64_t v)
{
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// The scale of the modes that keep the aspect, in square units: "Fit" shows
// the whole source, "Crop" covers the output, "Crop width" fits the height
// and "Crop height" the width.
double dGetScale(uint32_t fitMode, double sourceRatio, double outRatio, double heightScale, double widthScale)
{
    switch (fitMode) {
    case FitMode::Crop:
        return sourceRatio > outRatio ? heightScale : widthScale;
    case FitMode::CropWidth:
        return heightScale;
    case FitMode::CropHeight:
        return widthScale;
    default:
        return outRatio > sourceRatio ? heightScale : widthScale;
    }
}

} // namespace

FitPlacement oPlaceScaledSource(int32_t width, int32_t height, double aspect, uint32_t bytesPerPixel,
                                int32_t outWidth, int32_t outHeight, double outAspect, uint32_t fitMode)
{
    FitPlacement placement = {false, 0, 0, 0, 0};
    if (fitMode > FitMode::Fill) {
        vReportError("fit", "Image::vFit", __LINE__, "Unhandled fit mode");
        fitMode = FitMode::Fit;
    }
    if (width < 1 || height < 1) {
        vReportError("fit", "Image::vFit", __LINE__, "An empty picture of %d x %d cannot be fitted.", width,
                     height);
        return placement;
    }
    if (fitMode == FitMode::None) {
        placement = {true, (static_cast<int64_t>(outWidth) - width) / 2, (static_cast<int64_t>(outHeight) - height) / 2,
                     width, height};
        return placement;
    }
    if (fitMode == FitMode::Fill) {
        placement = {true, 0, 0, outWidth, outHeight};
        return placement;
    }
    if (!(std::isfinite(aspect) && aspect > 0.0 && std::isfinite(outAspect) && outAspect > 0.0)) {
        vReportError("fit", "Image::vFit", __LINE__,
                     "Pixel aspect %g of the picture or %g of the output is not supported.", aspect, outAspect);
        return placement;
    }
    const double sw = static_cast<double>(width) * aspect;
    const double sh = static_cast<double>(height);
    const double ow = static_cast<double>(outWidth) * outAspect;
    const double oh = static_cast<double>(outHeight);
    const double s = dGetScale(fitMode, sw / sh, ow / oh, oh / sh, ow / sw);
    const double scaledW = s * sw;
    const double scaledH = s * sh;
    const double dx = ((ow - scaledW) * 0.5) / outAspect;
    const double dy = (oh - scaledH) * 0.5;
    const double dw = scaledW / outAspect;
    const double dh = scaledH;
    // Rounded, every value must be an i32 and the scaled picture must be one
    // that can be held.
    const double limit = 2147483647.0 - 1.0;
    if (!(fabs(dx) <= limit && fabs(dy) <= limit && dw >= 0.0 && dw <= limit && dh >= 0.0 && dh <= limit) ||
        static_cast<int64_t>(iRoundHalfAway(dw)) * iRoundHalfAway(dh) >
            kMaxPictureBytes / static_cast<int64_t>(bytesPerPixel)) {
        vReportError("fit", "Image::vFit", __LINE__, "Scaled size %g x %g is not supported.", dw, dh);
        return placement;
    }
    placement = {true, iRoundHalfAway(dx), iRoundHalfAway(dy), iRoundHalfAway(dw), iRoundHalfAway(dh)};
    return placement;
}

Rect oClipToOutput(int64_t x, int64_t y, int64_t width, int64_t height, int32_t outWidth, int32_t outHeight)
{
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (x + width > outWidth)
        width = outWidth - x;
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (y + height > outHeight)
        height = outHeight - y;
    return Rect{iSaturate(x), iSaturate(y), iSaturate(width), iSaturate(height)};
}
