#ifndef ZEM_FIT_H
#define ZEM_FIT_H

#include "image.h"

#include <cstdint>
#include <memory>

// Everything that Image::vFit reads besides the picture itself.
struct FitParameters {
    int32_t outWidth;
    int32_t outHeight;
    double outAspect;
    uint32_t fitMode; // FitMode
    uint32_t filter;  // ResizeFilter
    uint32_t fill;    // fill kind of the Image constructor for the margins
    int32_t hShift;
};

// The fit of source by p into a new picture, made straight from the
// source's pixels: the bytes, the size, the pixel aspect and the rectangle
// (when rect is given) are those that Image::vFit leaves in a clone of
// source (poClone: no ordered dither is read). The caller owns the result;
// null only when not even an empty picture could be had.
std::unique_ptr<Image> poFitCopy(const Image &source, const FitParameters &p, Rect *rect);

// Whether the fit of source by p gives the source itself: an RGB picture
// without ordered dither, already of the output size and pixel aspect,
// placed at (0, 0) unscaled. Such a fit need not be made.
bool bFitKeepsSource(const Image &source, const FitParameters &p);

// The fit of one source, kept for the next conversion that fits the same
// source with the same parameters: the live preview fits once and converts
// many times while only settings that the fit does not read change.
//
// The key is the source object (its address, its pixel buffer, size,
// format and pixel aspect) and every field of FitParameters, the aspect by
// its bits. Whoever changes the pixels of a source in place, or replaces
// it, calls vForget: the key cannot see a new picture that happens to take
// the place of an old one of the same shape.
class FitCache {
public:
    FitCache() = default;
    FitCache(const FitCache &) = delete;
    FitCache &operator=(const FitCache &) = delete;

    // The source fitted by p, as poFitCopy makes it, and its rectangle; made
    // now, or kept from the last call when the key is the same. When the
    // fit keeps the source (bFitKeepsSource) that is the source itself, and
    // no copy is made. Valid until the next call or vForget, and only while
    // the source lives. Null when the fit could not be made.
    const Image *poGetFit(const Image &source, const FitParameters &p, Rect *rect);
    // Whether the last call made the fit anew.
    bool bWasMade() const { return bMade_; }
    void vForget();

private:
    struct Key {
        const Image *source;
        const uint8_t *pixels;
        int32_t width;
        int32_t height;
        uint32_t bytesPerPixel;
        uint64_t aspectBits;
        FitParameters p;
        uint64_t outAspectBits;
    };
    static Key oKeyOf(const Image &source, const FitParameters &p);
    static bool bSameKey(const Key &a, const Key &b);

    bool bHave_ = false;
    bool bMade_ = false;
    bool bKeepsSource_ = false;
    Key key_ = {};
    std::unique_ptr<Image> fitted_;
    Rect placed_ = {0, 0, 0, 0};
};

#endif
