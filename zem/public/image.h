#ifndef ZEM_IMAGE_H
#define ZEM_IMAGE_H

#include <cstddef>
#include <cstdint>

// A pixel (A is the alpha, 255 when the picture has none) or a palette entry
// (A is 0).
struct Color {
    uint8_t R;
    uint8_t G;
    uint8_t B;
    uint8_t A;
};

// The entries of a palette: every MSX palette, fixed or built, holds this
// many colours, and a palette index never reaches it.
constexpr int32_t kPaletteSize = 16;

// The part of a fitted picture that the scaled source covers, in output
// pixels, after the horizontal shift and clipped to the output.
struct Rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Largest number of pixel bytes a picture may hold. The accessors index with
// 32-bit signed arithmetic, which stays exact below this.
constexpr int64_t kMaxPictureBytes = INT32_MAX;

// Largest number of pixels a picture made from outside input may have: more
// than any real photograph (about 270 megapixels), and the most that a custom
// output size gives (16384 x 16384). A few bytes of a forged header cannot
// buy more memory and decoding time than that.
constexpr int64_t kMaxPicturePixels = int64_t{1} << 28;

// The one size check for every picture made from outside input (files, the
// clipboard, the camera, retro decoders): width and height at least 1, no
// more than kMaxPicturePixels pixels and no more than kMaxPictureBytes bytes.
// Reports the refusal, with the size, through vReportError with the caller's
// source file and function, and returns false.
bool bCheckPictureSize(int64_t width, int64_t height, int64_t bytesPerPixel, const char *file,
                       const char *function, int line);

// A block for the pixel bytes of a picture (at least one byte), freed with
// free(); null when it cannot be had. Large blocks ask the system for large
// pages: a fresh photograph-sized block would otherwise cost a page fault
// every 4 KB on its first write, which takes longer than filling it.
uint8_t *poAllocatePictureBytes(size_t size);

// The engine's picture. Rows are stored bottom-up: picture row y (0 is the
// top) starts at byte ((height-1-y)*width)*bytesPerPixel. Always made with new
// and destroyed with delete by its one owner.
class Image {
public:
    int32_t width;
    int32_t height;
    uint32_t bytesPerPixel; // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    uint8_t *pixels;
    double pixelAspectRatio; // pixel width over pixel height
    uint32_t ditherMode;     // DitheringMode: 2, 3, 4 are Bayer 2x2, 4x4, 8x8
    int32_t *ditherMatrix;
    int32_t ditherLow;
    int32_t ditherHigh;

    // fill 0: all bytes 0; 1: one-pixel black and white checkerboard; any
    // other value: the bytes are left as allocated (the caller overwrites
    // every pixel).
    Image(int32_t width, int32_t height, uint32_t bytesPerPixel, uint32_t fill, double pixelAspectRatio);
    ~Image();
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

    // Bounds-tested read with the ordered dither folded in; outside the
    // picture the colour is opaque black before the dither step.
    inline Color oGetPixel(int32_t x, int32_t y) const;
    // Stores a colour in the picture's own format; outside positions are
    // ignored.
    inline void vSetPixel(int32_t x, int32_t y, const Color &color);

    // A copy of size, format, aspect and pixels, never of the dither set-up.
    Image *poClone() const;

    void vSetDithering(uint32_t mode, double bayerFactor, double lowThreshold, double highThreshold);

    // Fitting and resizing.
    void vFit(int32_t outWidth, int32_t outHeight, double outAspect, uint32_t fitMode, uint32_t filter, Rect *rect,
              uint32_t fill, int32_t hShift);
    void vResize(int32_t newWidth, int32_t newHeight, uint32_t filter);
    void vResizeBilinear(int32_t newWidth, int32_t newHeight);
    void vResizeBox(int32_t newWidth, int32_t newHeight);
    void vResizeBicubic(int32_t newWidth, int32_t newHeight);
};

double dBicubicKernel(double x);

// Saturating truncation toward zero, so that a value from outside that is out
// of range or not a number never reaches an undefined conversion.
inline int32_t iTruncateToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Round half away from zero: v + 0.5 truncated, or v - 0.5 truncated when
// negative.
inline int32_t iRoundHalfAway(double v)
{
    return v >= 0.0 ? iTruncateToInt32(v + 0.5) : iTruncateToInt32(v - 0.5);
}

inline Color Image::oGetPixel(int32_t x, int32_t y) const
{
    Color c = {0, 0, 0, 255};
    if (x >= 0 && y >= 0 && x < width && y < height) {
        const uint8_t *p = pixels + ((height - 1 - y) * width + x) * static_cast<int32_t>(bytesPerPixel);
        switch (bytesPerPixel) {
        case 1:
            c.R = c.G = c.B = p[0];
            break;
        case 2:
            c.R = c.G = c.B = p[0];
            c.A = p[1];
            break;
        case 3:
            c.R = p[0];
            c.G = p[1];
            c.B = p[2];
            break;
        case 4:
            c.R = p[0];
            c.G = p[1];
            c.B = p[2];
            c.A = p[3];
            break;
        default:
            break;
        }
    }
    if (ditherMode < 2 || ditherMode > 4 || !ditherMatrix)
        return c;
    const int32_t mask = ditherMode == 2 ? 1 : (ditherMode == 3 ? 3 : 7);
    const int32_t d = ditherMatrix[(x & mask) + (y & mask) * (mask + 1)];
    uint8_t *component[3] = {&c.R, &c.G, &c.B};
    for (uint8_t *v : component) {
        int32_t value = *v;
        if (ditherLow <= value && value <= ditherHigh) {
            value += d;
            *v = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
        }
    }
    return c;
}

inline void Image::vSetPixel(int32_t x, int32_t y, const Color &color)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    uint8_t *p = pixels + ((height - 1 - y) * width + x) * static_cast<int32_t>(bytesPerPixel);
    switch (bytesPerPixel) {
    case 1:
        p[0] = static_cast<uint8_t>((color.R + color.G + color.B + 1) / 3);
        break;
    case 2:
        p[0] = static_cast<uint8_t>((color.R + color.G + color.B + 1) / 3);
        p[1] = color.A;
        break;
    case 3:
        p[0] = color.R;
        p[1] = color.G;
        p[2] = color.B;
        break;
    case 4:
        p[0] = color.R;
        p[1] = color.G;
        p[2] = color.B;
        p[3] = color.A;
        break;
    default:
        break;
    }
}

#endif
