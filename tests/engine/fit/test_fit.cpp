/*
 * Checks the engine's picture fitting and resizing against hand-worked numbers and against slow
 * per-pixel versions kept in the plain namespace. The fit tests call oPlaceScaledSource and
 * oClipToOutput for the placement arithmetic alone. They then call Image::vFit for the whole job
 * of resizing, centring, shifting, clipping and filling, and compare its rectangle and bytes with
 * plain::poFit. The resize tests run Image::vResize for each filter and compare the bytes with
 * plain::nearest, bilinear, box and bicubic. The refusal tests capture stderr, look for the report
 * header, and check that the picture is either left alone or replaced by the fill.
 */
#include "fit_placement.h"
#include "image.h"
#include "settings.h"
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pixel aspect used for outputs and, in the display cases, for a source; the test comments take
// 256 columns at this aspect as 282.67 square units.
constexpr double kScreenAspect = 1.1041666666666667;

// A grey picture given by its picture rows, top row first.
Image *poGrey(int32_t width, int32_t height, const std::vector<int> &values)
{
    // One byte a pixel, fill 0 and square pixels; the caller owns the returned picture and values
    // must hold width*height entries.
    Image *image = new Image(width, height, 1, 0, 1.0);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const uint8_t v = static_cast<uint8_t>(values[y * width + x]);
            // Setting all three channels to v lets the one-byte picture keep the grey, and redRows
            // reads it back as R.
            image->vSetPixel(x, y, Color{v, v, v, 255});
        }
    return image;
}

// The R channel of every pixel, top row first.
std::vector<int> redRows(const Image &image)
{
    // Reads through oGetPixel rather than the buffer, so the result is the picture's colour read
    // whatever its format.
    std::vector<int> values;
    for (int32_t y = 0; y < image.height; y++)
        for (int32_t x = 0; x < image.width; x++)
            values.push_back(image.oGetPixel(x, y).R);
    return values;
}

// Copies the raw buffer as width*height*bytesPerPixel bytes with no row padding; the comparison
// tests assert equality of these bytes.
std::vector<uint8_t> bytesOf(const Image &image)
{
    return std::vector<uint8_t>(image.pixels,
                                image.pixels + static_cast<size_t>(image.width) * image.height * image.bytesPerPixel);
}

// A photo-like picture in any of the four formats; the alpha varies too.
Image *poPhoto(int32_t width, int32_t height, uint32_t bytesPerPixel, uint32_t seed = 3)
{
    // The colour comes from the shared photo-like generator; the seed lets different sources carry
    // different content.
    std::unique_ptr<Image> rgb(poMakePhotoLikeImage(width, height, seed));
    Image *image = new Image(width, height, bytesPerPixel, 2, 1.0);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            Color c = rgb->oGetPixel(x, y);
            // The uint8_t cast wraps the sum modulo 256, so alpha keeps changing across the
            // picture in every format that stores it.
            c.A = static_cast<uint8_t>(x * 7 + y * 13);
            image->vSetPixel(x, y, c);
        }
    return image;
}

// The resamplers as plain per-pixel loops, written straight from their
// definitions, for checking that the fast ones give the same bytes.
namespace plain {

// Maps target index i to source index i*(W-1)/(n-1) rounded to nearest with halves up, so both end
// pixels meet the source ends, and a size of 1 takes index 0. Worked for 4 to 7 columns: sx = (3i
// + 3)/6 gives 0, 1, 1, 2, 2, 3, 3.
std::vector<uint8_t> nearest(const Image &s, int64_t n, int64_t m)
{
    const int64_t W = s.width, H = s.height, b = s.bytesPerPixel;
    // The output is packed like the source, b bytes a pixel, and every channel is copied, alpha
    // included.
    std::vector<uint8_t> out(static_cast<size_t>(n * m * b));
    for (int64_t j = 0; j < m; j++) {
        const int64_t sy = m == 1 ? 0 : (j * (H - 1) + (m - 1) / 2) / (m - 1);
        for (int64_t i = 0; i < n; i++) {
            const int64_t sx = n == 1 ? 0 : (i * (W - 1) + (n - 1) / 2) / (n - 1);
            for (int64_t c = 0; c < b; c++)
                out[(j * n + i) * b + c] = s.pixels[(sy * W + sx) * b + c];
        }
    }
    return out;
}

// Source index, next index and remainder of target index i along one axis.
struct LinearAxis {
    // s is the lower source index, s1 the next one held at the last index, and f the remainder in
    // units of 1/(target-1); with a target of 1 all three stay 0, so that axis reads only the
    // first pixel.
    int64_t s = 0, s1 = 0, f = 0;
    LinearAxis(int64_t i, int64_t size, int64_t target)
    {
        // Exact integer position i*(size-1)/(target-1), split into quotient and remainder.
        // Example: i 1, size 2, target 4 gives s 0, f 1, s1 1.
        if (target > 1) {
            const int64_t a = i * (size - 1);
            s = a / (target - 1);
            f = a % (target - 1);
            // At the last target index the quotient reaches size-1 with f 0, so s1 stays in range
            // and its weight is 0.
            s1 = s < size - 1 ? s + 1 : s;
        }
    }
};

// Interpolates with integer weights dx-fx and fx, and dy-fy and fy, and divides once by the
// product of the denominators, truncating. The weights are never negative, so each result lies
// between its four byte inputs.
std::vector<uint8_t> bilinear(const Image &s, int64_t n, int64_t m)
{
    const int64_t W = s.width, H = s.height, b = s.bytesPerPixel;
    const int64_t dx = n - 1, dy = m - 1;
    std::vector<uint8_t> out(static_cast<size_t>(n * m * b));
    // Each channel is read as int64, so the weighted sums (at most 255*dx*dy) cannot overflow.
    auto at = [&](int64_t x, int64_t y, int64_t c) { return static_cast<int64_t>(s.pixels[(y * W + x) * b + c]); };
    for (int64_t j = 0; j < m; j++) {
        const LinearAxis y(j, H, m);
        for (int64_t i = 0; i < n; i++) {
            const LinearAxis x(i, W, n);
            const int64_t fx = x.f, fy = y.f;
            for (int64_t c = 0; c < b; c++) {
                const int64_t p00 = at(x.s, y.s, c), p01 = at(x.s1, y.s, c), p10 = at(x.s, y.s1, c),
                              p11 = at(x.s1, y.s1, c);
                int64_t v;
                // A size of 1 on an axis makes its denominator 0, so that axis is dropped from the
                // formula. Blending 100 and 0 at one third gives (100*2 + 0*1)/3 = 66, the
                // truncated value the hand-worked case expects.
                if (n > 1 && m > 1)
                    v = ((p00 * (dx - fx) + p01 * fx) * (dy - fy) + (p10 * (dx - fx) + p11 * fx) * fy) / (dx * dy);
                else if (m > 1)
                    v = (p00 * (dy - fy) + p10 * fy) / dy;
                else if (n > 1)
                    v = (p00 * (dx - fx) + p01 * fx) / dx;
                else
                    v = p00;
                out[(j * n + i) * b + c] = static_cast<uint8_t>(std::min<int64_t>(255, std::max<int64_t>(0, v)));
            }
        }
    }
    return out;
}

// Treats source and target as both covering the unit square. Each target cell [x0,x1)x[y0,y1) sums
// every overlapping source pixel weighted by the overlap area, then multiplies by n*m, the inverse
// of the cell area, to get the mean. It rounds by adding 0.5 before truncating.
std::vector<uint8_t> box(const Image &s, int64_t n, int64_t m)
{
    const int64_t W = s.width, H = s.height, b = s.bytesPerPixel;
    const double rn = 1.0 / n, rm = 1.0 / m, rW = 1.0 / W, rH = 1.0 / H;
    std::vector<uint8_t> out(static_cast<size_t>(n * m * b));
    for (int64_t j = 0; j < m; j++) {
        const double y0 = j * rm, y1 = y0 + rm;
        for (int64_t i = 0; i < n; i++) {
            const double x0 = i * rn, x1 = x0 + rn;
            const int64_t sx0 = static_cast<int64_t>(std::floor(W * x0));
            // floor(W*x1) reaches W at the right edge, so the last index is clamped; a pixel that
            // only touches the cell's border gets an overlap of 0 and is skipped below.
            const int64_t sx1 = std::min<int64_t>(W - 1, static_cast<int64_t>(std::floor(W * x1)));
            const int64_t sy0 = static_cast<int64_t>(std::floor(H * y0));
            const int64_t sy1 = std::min<int64_t>(H - 1, static_cast<int64_t>(std::floor(H * y1)));
            double sum[4] = {0, 0, 0, 0};
            double top = sy0 * rH, bottom = top + rH;
            for (int64_t sy = sy0; sy <= sy1; sy++) {
                // Pixel edges start at the first covered pixel and move by repeated addition of
                // rW, and rH for rows.
                double left = sx0 * rW, right = left + rW;
                for (int64_t sx = sx0; sx <= sx1; sx++) {
                    const double w = std::max(0.0, std::min(right, x1) - std::max(left, x0)) *
                                     std::max(0.0, std::min(bottom, y1) - std::max(top, y0));
                    if (w != 0.0)
                        for (int64_t c = 0; c < b; c++)
                            sum[c] += s.pixels[(sy * W + sx) * b + c] * w;
                    left += rW;
                    right += rW;
                }
                top += rH;
                bottom += rH;
            }
            // Worked for 4 to 2 columns of 10, 20, 30, 41: cell 1 covers pixels 2 and 3 at 0.25
            // each, (30 + 41)*0.25 = 17.75, times n*m = 2 gives 35.5, which rounds to 36.
            for (int64_t c = 0; c < b; c++)
                out[(j * n + i) * b + c] = static_cast<uint8_t>(static_cast<int>(static_cast<int>(n * m) * sum[c] + 0.5));
        }
    }
    return out;
}

// Piecewise cubic weight for distance x: 1 at 0, 0 at 1 and from 2 on, with small negative lobes
// between 1 and 2, e.g. 0.5625 at 0.5 and -0.0625 at 1.5.
double kernel(double x)
{
    const double t = std::fabs(x);
    if (t <= 1)
        return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2)
        return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0;
}

// Maps target i to the floating source position i*(W-1)/(n-1) and blends the 4x4 neighbourhood
// from ix-1 to ix+2, repeating edge pixels by clamping the indices. The sum is divided by the
// total weight, rounded half away from zero and clamped to a byte.
std::vector<uint8_t> bicubic(const Image &s, int64_t n, int64_t m)
{
    const int64_t W = s.width, H = s.height, b = s.bytesPerPixel;
    // With a target size of 1 the scale is 0, so every target reads position 0; the weights become
    // 0, 1, 0, 0 and the pixel is copied.
    const double scaleX = n > 1 ? static_cast<double>(W - 1) / (n - 1) : 0;
    const double scaleY = m > 1 ? static_cast<double>(H - 1) / (m - 1) : 0;
    std::vector<uint8_t> out(static_cast<size_t>(n * m * b));
    for (int64_t j = 0; j < m; j++) {
        const double y = j * scaleY;
        const int64_t iy = static_cast<int64_t>(std::floor(y));
        const double fy = y - iy;
        // Weights for the four rows at distances fy+1, fy, fy-1 and fy-2 from the sample position.
        const double wy[4] = {kernel(fy + 1), kernel(fy), kernel(fy - 1), kernel(fy - 2)};
        for (int64_t i = 0; i < n; i++) {
            const double x = i * scaleX;
            const int64_t ix = static_cast<int64_t>(std::floor(x));
            const double fx = x - ix;
            const double wx[4] = {kernel(fx + 1), kernel(fx), kernel(fx - 1), kernel(fx - 2)};
            for (int64_t c = 0; c < b; c++) {
                double sum = 0, weights = 0;
                for (int r = 0; r < 4; r++) {
                    const int64_t yy = std::min<int64_t>(H - 1, std::max<int64_t>(0, iy - 1 + r));
                    for (int k = 0; k < 4; k++) {
                        const int64_t xx = std::min<int64_t>(W - 1, std::max<int64_t>(0, ix - 1 + k));
                        sum += s.pixels[(yy * W + xx) * b + c] * wy[r] * wx[k];
                        weights += wy[r] * wx[k];
                    }
                }
                // Worked for 4 to 7 columns of 0, 0, 255, 255: target 3 sits at 1.5 with weights
                // -0.0625, 0.5625, 0.5625, -0.0625 and gives 127.5, which rounds to 128; target 1
                // at 0.5 gives -15.9, which is clamped to 0.
                const double v = weights != 0 ? sum / weights : sum;
                const int rounded = v >= 0 ? static_cast<int>(v + 0.5) : static_cast<int>(v - 0.5);
                out[(j * n + i) * b + c] = static_cast<uint8_t>(std::min(255, std::max(0, rounded)));
            }
        }
    }
    return out;
}

// 17.67 becomes 18 and -25.6 becomes -26, the values the wide fit and wide crop cases expect.
int roundHalfAway(double v) { return v >= 0 ? static_cast<int>(v + 0.5) : static_cast<int>(v - 0.5); }

// The fit with the picture constructor's fill and the bounds-tested pixel
// accessors; the resize is the engine's own, checked above. Resizes s and
// returns the fitted picture.
Image *poFit(Image *s, int32_t outWidth, int32_t outHeight, double outAspect, uint32_t fitMode, uint32_t filter,
             Rect &rect, uint32_t fill, int32_t hShift)
{
    // The output starts as a 3-byte picture that the constructor fills with fill and gives the
    // output aspect; the source is copied onto it afterwards.
    Image *out = new Image(outWidth, outHeight, 3, fill, outAspect);
    const int32_t W = s->width, H = s->height;
    // Mode 0 places the source unscaled and centred. C++ division truncates toward zero, so 7
    // columns in 4 start at (4 - 7)/2 = -1.
    if (fitMode == 0) {
        rect = Rect{(outWidth - W) / 2, (outHeight - H) / 2, W, H};
    } else if (fitMode == 5) {
        s->vResize(outWidth, outHeight, filter);
        rect = Rect{0, 0, outWidth, outHeight};
    } else {
        const double a = s->pixelAspectRatio;
        // Widths are turned into square units by multiplying by each pixel aspect; heights need no
        // change.
        const double sw = W * a, sh = H, ow = outWidth * outAspect, oh = outHeight;
        const double sourceRatio = sw / sh, outRatio = ow / oh;
        double scale = 0;
        // Mode 1 takes the smaller scale so all the source shows, mode 2 the larger so the output
        // is covered, mode 3 matches the height and any other mode the width. Example: 320x200
        // into 256x212 at the screen aspect has ow 282.67 and ratios 1.6 and 1.33, so mode 1
        // scales by 282.67/320.
        if (fitMode == 1)
            scale = outRatio > sourceRatio ? oh / sh : ow / sw;
        else if (fitMode == 2)
            scale = sourceRatio > outRatio ? oh / sh : ow / sw;
        else if (fitMode == 3)
            scale = oh / sh;
        else
            scale = ow / sw;
        const double scaledW = scale * sw, scaledH = scale * sh;
        // Centring is done in square units and turned back into output columns by dividing by
        // outAspect. Continuing the example: the height 176.67 rounds to 177, y 17.67 rounds to 18
        // and the width comes back to 256 columns.
        rect = Rect{roundHalfAway(((ow - scaledW) * 0.5) / outAspect), roundHalfAway((oh - scaledH) * 0.5),
                    roundHalfAway(scaledW / outAspect), roundHalfAway(scaledH)};
        // The source is resized in place to the rounded size, so the caller's picture changes.
        s->vResize(rect.width, rect.height, filter);
    }
    // The shift is applied before copying, so the pixels land in the shifted columns and the
    // clipping below starts from the shifted x.
    rect.x += hShift;
    // The loop runs over the source's actual size after the resize rather than over rect. A resize
    // that left the source as it was therefore still copies it whole, as the zero-height bicubic
    // case expects.
    for (int32_t sy = 0; sy < s->height; sy++)
        for (int32_t sx = 0; sx < s->width; sx++)
            out->vSetPixel(rect.x + sx, rect.y + sy, s->oGetPixel(sx, sy));
    // Clipping trims the rectangle to the output. A negative x shortens the width by the overhang,
    // and a rectangle wholly past the right edge is left with a negative width: x 10 in 5 columns
    // gives width -5.
    if (rect.x < 0) {
        rect.width += rect.x;
        rect.x = 0;
    }
    if (rect.x + rect.width > outWidth)
        rect.width = outWidth - rect.x;
    if (rect.y < 0) {
        rect.height += rect.y;
        rect.y = 0;
    }
    if (rect.y + rect.height > outHeight)
        rect.height = outHeight - rect.y;
    return out;
}

} // namespace plain

::testing::AssertionResult rectIs(const Rect &r, int x, int y, int w, int h)
{
    // Returning an AssertionResult lets EXPECT_TRUE print both rectangles when they differ.
    if (r.x == x && r.y == y && r.width == w && r.height == h)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rect is (" << r.x << ", " << r.y << ", " << r.width << ", " << r.height
                                         << "), wanted (" << x << ", " << y << ", " << w << ", " << h << ")";
}

// Every pixel of a fitted picture holds the fill: 0 black, 1 checkerboard.
bool bAllFill(const Image &image, uint32_t fill)
{
    for (int32_t y = 0; y < image.height; y++)
        for (int32_t x = 0; x < image.width; x++) {
            // Fill 1 expects 255 where x+y is even and 0 elsewhere, a checkerboard that starts
            // white at (0, 0); fill 0 expects black everywhere.
            const int v = fill == 1 && ((x + y) & 1) == 0 ? 255 : 0;
            if (!colorIs(image.oGetPixel(x, y), v, v, v, 255))
                return false;
        }
    return true;
}

} // namespace

TEST(FitPlacement, ScaledSizeAndPositionByFitMode)
{
    // Worked by hand from the scale rule: sw = W*a, ow = outWidth*outAspect,
    // the scale from the ratios, then x = ((ow - s*sw)/2)/outAspect,
    // y = (oh - s*sh)/2, width = s*sw/outAspect, height = s*sh, each rounded
    // half away from zero. rect is the same after clipping to the output.
    struct Case {
        const char *what;
        int32_t width, height;
        double aspect;
        int32_t outWidth, outHeight;
        double outAspect;
        uint32_t mode;
        // x through scaledHeight are the unclipped placement, which may be negative or larger than
        // the output; rect is the expected clip.
        int64_t x, y, scaledWidth, scaledHeight;
        Rect rect;
    } cases[] = {
        // 4:3 into the 4:3 screen: both scales are 212/480.
        {"photo fit", 640, 480, 1.0, 256, 212, kScreenAspect, FitMode::Fit, 0, 0, 256, 212, {0, 0, 256, 212}},
        {"photo crop", 640, 480, 1.0, 256, 212, kScreenAspect, FitMode::Crop, 0, 0, 256, 212, {0, 0, 256, 212}},
        // 16:10 into 4:3: s = 282.67/320 for the width, 212/200 for the
        // height; 176.67 rows, 17.67 above; 307.2 columns from x = -25.6.
        {"wide fit", 320, 200, 1.0, 256, 212, kScreenAspect, FitMode::Fit, 0, 18, 256, 177, {0, 18, 256, 177}},
        {"wide crop", 320, 200, 1.0, 256, 212, kScreenAspect, FitMode::Crop, -26, 0, 307, 212, {0, 0, 256, 212}},
        {"wide crop width", 320, 200, 1.0, 256, 212, kScreenAspect, FitMode::CropWidth, -26, 0, 307, 212,
         {0, 0, 256, 212}},
        {"wide crop height", 320, 200, 1.0, 256, 212, kScreenAspect, FitMode::CropHeight, 0, 18, 256, 177,
         {0, 18, 256, 177}},
        // 1:2 into 256x212 square pixels: the height scale 1.06 or the
        // width scale 2.56.
        {"tall fit", 100, 200, 1.0, 256, 212, 1.0, FitMode::Fit, 75, 0, 106, 212, {75, 0, 106, 212}},
        {"tall crop", 100, 200, 1.0, 256, 212, 1.0, FitMode::Crop, 0, -150, 256, 512, {0, 0, 256, 212}},
        {"tall crop width", 100, 200, 1.0, 256, 212, 1.0, FitMode::CropWidth, 75, 0, 106, 212, {75, 0, 106, 212}},
        {"tall crop height", 100, 200, 1.0, 256, 212, 1.0, FitMode::CropHeight, 0, -150, 256, 512,
         {0, 0, 256, 212}},
        // The source's pixel aspect widens it: 512x424 square units.
        {"interlaced display", 256, 424, 2.0, 1024, 768, 1.0, FitMode::Fit, 48, 0, 927, 768, {48, 0, 927, 768}},
        {"screen display", 256, 212, kScreenAspect, 1024, 768, 1.0, FitMode::Fit, 0, 0, 1024, 768,
         {0, 0, 1024, 768}},
        // 0.256 rows round to none, placed at 105.87.
        {"too thin", 1000, 1, 1.0, 256, 212, 1.0, FitMode::Fit, 0, 106, 256, 0, {0, 106, 256, 0}},
        // Unscaled and centred, the halves truncated toward zero.
        {"none smaller", 5, 3, 1.0, 8, 8, 1.0, FitMode::None, 1, 2, 5, 3, {1, 2, 5, 3}},
        {"none larger", 300, 300, 1.0, 256, 212, kScreenAspect, FitMode::None, -22, -44, 300, 300, {0, 0, 256, 212}},
        {"none odd excess", 7, 7, 3.0, 4, 4, 1.0, FitMode::None, -1, -1, 7, 7, {0, 0, 4, 4}},
        // Stretched, whatever the aspects.
        {"fill", 100, 50, 3.0, 256, 212, 1.5, FitMode::Fill, 0, 0, 256, 212, {0, 0, 256, 212}},
        {"fill from tall", 1, 9, 0.5, 7, 5, 2.0, FitMode::Fill, 0, 0, 7, 5, {0, 0, 7, 5}},
    };
    // Worked tall crop: 100x200 into 256x212 square units has ratios 0.5 and 1.21, and the larger
    // scale 2.56 gives 256x512 centred at y = (212 - 512)/2 = -150.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The 3 is the bytes per pixel, which the refusal test shows takes part in the size limit.
        const FitPlacement p =
            oPlaceScaledSource(c.width, c.height, c.aspect, 3, c.outWidth, c.outHeight, c.outAspect, c.mode);
        EXPECT_TRUE(p.bPlaced);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.width, c.scaledWidth);
        EXPECT_EQ(p.height, c.scaledHeight);
        // Worked interlaced display: 512x424 square units into 1024x768 scale by 768/424, which
        // gives 927.4 columns at x 48.3, rounded to 927 and 48.
        EXPECT_TRUE(rectIs(oClipToOutput(p.x, p.y, p.width, p.height, c.outWidth, c.outHeight), c.rect.x, c.rect.y,
                           c.rect.width, c.rect.height));
    }
}

TEST(FitPlacement, SourcesThatCannotBePlacedAreReported)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int32_t width, height;
        double aspect, outAspect;
        uint32_t mode, bytesPerPixel;
        const char *message;
    } cases[] = {
        {0, 5, 1.0, 1.0, FitMode::None, 3, "An empty picture of 0 x 5 cannot be fitted."},
        {5, 0, 1.0, 1.0, FitMode::Fill, 3, "An empty picture of 5 x 0 cannot be fitted."},
        {40, 30, 0.0, 1.0, FitMode::Fit, 3, "Pixel aspect 0 of the picture or 1 of the output is not supported."},
        {40, 30, 1.0, nan, FitMode::CropHeight, 3, "of the output is not supported."},
        // 40*1e300 square units cropped to 12 rows: 1.6e301 columns.
        {40, 30, 1e300, 1.0, FitMode::Crop, 3, "Scaled size 1.6e+301 x 12 is not supported."},
        // 40000 x 30000 pixels fit in 2^31 bytes at 1 byte a pixel, not at 4.
        {4, 3, 1.0, 1.0, FitMode::Fit, 4, "Scaled size 40000 x 30000 is not supported."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Only the 4-byte case uses the large output, so the byte size is what gets refused there;
        // every other case fits into 16x12.
        const int32_t outWidth = c.bytesPerPixel == 4 ? 40000 : 16;
        const int32_t outHeight = c.bytesPerPixel == 4 ? 30000 : 12;
        // The report goes to stderr, so it is captured around the single call and searched for the
        // header and for the case's message.
        testing::internal::CaptureStderr();
        const FitPlacement p =
            oPlaceScaledSource(c.width, c.height, c.aspect, c.bytesPerPixel, outWidth, outHeight, c.outAspect, c.mode);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(p.bPlaced);
        EXPECT_NE(report.find("File: fit\nFunction: Image::vFit\n"), std::string::npos) << report;
        EXPECT_NE(report.find(c.message), std::string::npos) << report;
    }
    // The same 4 x 3 at one byte a pixel can be held.
    EXPECT_TRUE(oPlaceScaledSource(4, 3, 1.0, 1, 40000, 30000, 1.0, FitMode::Fit).bPlaced);
}

TEST(FitPlacement, ClippedToTheOutput)
{
    struct Case {
        const char *what;
        int64_t x, y, width, height;
        Rect rect;
    } cases[] = {
        {"inside", 2, 1, 3, 2, {2, 1, 3, 2}},
        {"shifted right past the edge", 3, 1, 4, 2, {3, 1, 2, 2}},
        {"shifted left past the edge", -2, 0, 5, 4, {0, 0, 3, 4}},
        {"larger than the output", -1, -1, 7, 7, {0, 0, 5, 4}},
        // Wholly to the right: the width left is negative.
        {"outside", 10, 1, 2, 2, {10, 1, -5, 2}},
        // A shift from outside the i32 range saturates.
        {"far right", 3000000000LL, 0, 4, 4, {INT32_MAX, 0, INT32_MIN, 4}},
        {"far left", -3000000000LL, 0, 4, 4, {0, 0, INT32_MIN, 4}},
    };
    // Clipping to 5x4: x 3 with width 4 keeps 5 - 3 = 2 columns, and x -2 with width 5 keeps 5 - 2
    // = 3 starting at 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(rectIs(oClipToOutput(c.x, c.y, c.width, c.height, 5, 4), c.rect.x, c.rect.y, c.rect.width,
                           c.rect.height));
    }
}

TEST(FitPlacement, RectangleByFitMode)
{
    struct Case {
        int32_t width, height;
        double aspect;
        int32_t outWidth, outHeight;
        double outAspect;
        uint32_t mode;
        int32_t hShift;
        Rect rect;
    } cases[] = {
        {640, 480, 1.0, 256, 212, kScreenAspect, FitMode::Fit, 0, {0, 0, 256, 212}},
        {640, 480, 1.0, 256, 212, kScreenAspect, FitMode::Crop, 0, {0, 0, 256, 212}},
        {320, 200, 1.0, 256, 212, kScreenAspect, FitMode::Fit, 0, {0, 18, 256, 177}},
        {320, 200, 1.0, 256, 212, kScreenAspect, FitMode::Crop, 0, {0, 0, 256, 212}},
        {320, 200, 1.0, 256, 212, kScreenAspect, FitMode::CropWidth, 0, {0, 0, 256, 212}},
        {320, 200, 1.0, 256, 212, kScreenAspect, FitMode::CropHeight, 0, {0, 18, 256, 177}},
        // A tall source: the height decides for "Crop width", the width for
        // "Crop height" (scaled to 256x512 at y = -150).
        {100, 200, 1.0, 256, 212, 1.0, FitMode::CropWidth, 0, {75, 0, 106, 212}},
        {100, 200, 1.0, 256, 212, 1.0, FitMode::CropHeight, 0, {0, 0, 256, 212}},
        {100, 200, 1.0, 256, 212, 1.0, FitMode::Fit, 0, {75, 0, 106, 212}},
        {300, 300, 1.0, 256, 212, kScreenAspect, FitMode::None, 0, {0, 0, 256, 212}},
        {100, 50, 3.0, 256, 212, kScreenAspect, FitMode::None, 0, {78, 81, 100, 50}},
        {100, 50, 3.0, 256, 212, 1.5, FitMode::Fill, 0, {0, 0, 256, 212}},
        // The display fit: the width decides by a hair and fills the area.
        {256, 212, kScreenAspect, 1024, 768, 1.0, FitMode::Fit, 0, {0, 0, 1024, 768}},
        {256, 424, 2.0, 1024, 768, 1.0, FitMode::Fit, 0, {48, 0, 927, 768}},
        {640, 480, 1.0, 256, 212, kScreenAspect, FitMode::Fit, 2, {2, 0, 254, 212}},
        {640, 480, 1.0, 256, 212, kScreenAspect, FitMode::Fit, -2, {0, 0, 254, 212}},
        {320, 200, 1.0, 256, 212, kScreenAspect, FitMode::Fit, 3, {3, 18, 253, 177}},
        {300, 300, 1.0, 256, 212, kScreenAspect, FitMode::None, -2, {0, 0, 256, 212}},
        // Too thin to keep a row: height 0, all fill.
        {1000, 1, 1.0, 256, 212, 1.0, FitMode::Fit, 0, {0, 106, 256, 0}},
    };
    // Worked shifts: the full 256-column fit moved by 2 starts at x 2 and keeps 254 columns, and
    // moved by -2 it is clipped to x 0 and keeps 254. The 100x50 unscaled source is centred at
    // (256 - 100)/2 = 78 and (212 - 50)/2 = 81, and its aspect of 3 plays no part.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mode " << c.mode << " shift " << c.hShift);
        std::unique_ptr<Image> image(poPhoto(c.width, c.height, 3));
        image->pixelAspectRatio = c.aspect;
        // Every field starts at -7, so a rectangle that vFit failed to write would show.
        Rect rect = {-7, -7, -7, -7};
        // vFit replaces the picture: the checks that follow expect the output size, 3 bytes a
        // pixel and the output aspect, whatever the source's format.
        image->vFit(c.outWidth, c.outHeight, c.outAspect, c.mode, ResizeFilter::Nearest, &rect, 0, c.hShift);
        EXPECT_TRUE(rectIs(rect, c.rect.x, c.rect.y, c.rect.width, c.rect.height));
        EXPECT_EQ(image->width, c.outWidth);
        EXPECT_EQ(image->height, c.outHeight);
        EXPECT_EQ(image->bytesPerPixel, 3u);
        EXPECT_EQ(image->pixelAspectRatio, c.outAspect);
    }
}

TEST(FitPlacement, CropShowsTheMiddleOfTheScaledSource)
{
    // 320x200 scaled to 307x212 and placed at x = -26: output column 0 is
    // scaled column 26.
    std::unique_ptr<Image> image(poPhoto(320, 200, 3));
    std::unique_ptr<Image> scaled(image->poClone());
    // The reference is the same source resized with the same filter to the size the crop case
    // computes; it samples every 37th row and every 51st column.
    scaled->vResize(307, 212, ResizeFilter::Nearest);
    Rect rect;
    image->vFit(256, 212, kScreenAspect, FitMode::Crop, ResizeFilter::Nearest, &rect, 0, 0);
    for (int32_t y = 0; y < 212; y += 37)
        for (int32_t x = 0; x < 256; x += 51) {
            const Color want = scaled->oGetPixel(x + 26, y);
            EXPECT_TRUE(colorIs(image->oGetPixel(x, y), want.R, want.G, want.B, 255)) << x << ", " << y;
        }
}

TEST(FitPlacement, PlacementFillAndShiftOnASmallPicture)
{
    // A 2x2 picture of 10, 20 / 30, 40 placed unscaled into 5x4.
    struct Case {
        uint32_t fill;
        int32_t hShift;
        std::vector<int> rows; // R of the output, top row first; -1 is the fill
        Rect rect;
    } cases[] = {
        {0, 0, {-1, -1, -1, -1, -1, /**/ -1, 10, 20, -1, -1, /**/ -1, 30, 40, -1, -1, /**/ -1, -1, -1, -1, -1},
         {1, 1, 2, 2}},
        {1, 2, {-1, -1, -1, -1, -1, /**/ -1, -1, -1, 10, 20, /**/ -1, -1, -1, 30, 40, /**/ -1, -1, -1, -1, -1},
         {3, 1, 2, 2}},
        {1, 3, {-1, -1, -1, -1, -1, /**/ -1, -1, -1, -1, 10, /**/ -1, -1, -1, -1, 30, /**/ -1, -1, -1, -1, -1},
         {4, 1, 1, 2}},
        {0, -2, {-1, -1, -1, -1, -1, /**/ 20, -1, -1, -1, -1, /**/ 40, -1, -1, -1, -1, /**/ -1, -1, -1, -1, -1},
         {0, 1, 1, 2}},
        // Shifted right out of the picture: nothing placed, and the width
        // left after clipping is negative.
        {1, 9, {-1, -1, -1, -1, -1, /**/ -1, -1, -1, -1, -1, /**/ -1, -1, -1, -1, -1, /**/ -1, -1, -1, -1, -1},
         {10, 1, -5, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "fill " << c.fill << " shift " << c.hShift);
        // Placed unscaled into 5x4, the 2x2 starts at ((5 - 2)/2, (4 - 2)/2) = (1, 1). The shift
        // adds to x, so a shift of 3 leaves one column inside, and a shift of -2 leaves only the
        // right column, at x 0.
        std::unique_ptr<Image> image(poGrey(2, 2, {10, 20, 30, 40}));
        Rect rect;
        image->vFit(5, 4, 1.0, FitMode::None, ResizeFilter::Auto, &rect, c.fill, c.hShift);
        EXPECT_TRUE(rectIs(rect, c.rect.x, c.rect.y, c.rect.width, c.rect.height));
        std::vector<int> want = c.rows;
        // The fill cells are expanded to checkerboard or black by the same rule as bAllFill before
        // the comparison.
        for (int32_t y = 0; y < 4; y++)
            for (int32_t x = 0; x < 5; x++)
                if (want[y * 5 + x] < 0)
                    want[y * 5 + x] = c.fill == 1 && ((x + y) & 1) == 0 ? 255 : 0;
        EXPECT_EQ(redRows(*image), want);
    }
}

TEST(FitPlacement, EveryFormatBecomesRGBWithoutAlpha)
{
    // want is read back through the source's own format, so channels that a format cannot keep are
    // compared as that format returns them.
    for (uint32_t b = 1; b <= 4; b++) {
        SCOPED_TRACE(b);
        Image image(1, 1, b, 0, 1.0);
        image.vSetPixel(0, 0, Color{10, 20, 30, 40});
        const Color want = image.oGetPixel(0, 0);
        Rect rect;
        // A 1x1 placed unscaled in 3x1 lands at column (3 - 1)/2 = 1, which leaves column 0 as
        // black fill; the output aspect 2 plays no part in this mode.
        image.vFit(3, 1, 2.0, FitMode::None, ResizeFilter::Auto, &rect, 0, 0);
        EXPECT_EQ(image.bytesPerPixel, 3u);
        EXPECT_TRUE(colorIs(image.oGetPixel(1, 0), want.R, want.G, want.B, 255));
        EXPECT_TRUE(colorIs(image.oGetPixel(0, 0), 0, 0, 0, 255));
    }
}

TEST(FitPlacement, DitheredSourceIsReadDitheredAndTheResultIsNot)
{
    Image image(2, 2, 3, 0, 1.0);
    for (int32_t y = 0; y < 2; y++)
        for (int32_t x = 0; x < 2; x++)
            image.vSetPixel(x, y, Color{100, 100, 100, 255});
    image.vSetDithering(DitheringMode::Bayer2x2, 0.1, 0.0, 1.0);
    Rect rect;
    // The expected reds differ from the stored 100 at each position, so the fit reads the source
    // through its dithering; afterwards every dither field is expected to be reset.
    image.vFit(2, 2, 1.0, FitMode::None, ResizeFilter::Auto, &rect, 0, 0);
    EXPECT_EQ(image.ditherMode, 0u);
    EXPECT_EQ(image.ditherMatrix, nullptr);
    EXPECT_EQ(image.ditherLow, 0);
    EXPECT_EQ(image.ditherHigh, 0);
    EXPECT_EQ(redRows(image), (std::vector<int>{87, 100, 106, 94}));
}

TEST(FitPlacement, ZeroScaledHeightByFilter)
{
    // 1000x1 into 256x212 scales to 256x0: the box filter leaves nothing to
    // place, while the bicubic one keeps the source, copied unscaled at
    // (0, 106).
    std::unique_ptr<Image> source(poPhoto(1000, 1, 3));
    for (uint32_t filter : {ResizeFilter::Box, ResizeFilter::Nearest, ResizeFilter::Linear, ResizeFilter::Bicubic}) {
        SCOPED_TRACE(filter);
        std::unique_ptr<Image> image(source->poClone());
        Rect rect;
        image->vFit(256, 212, 1.0, FitMode::Fit, filter, &rect, 0, 0);
        // The rectangle is the same for every filter, height 0 at y 106, even where bicubic still
        // copies a row.
        EXPECT_TRUE(rectIs(rect, 0, 106, 256, 0));
        if (filter != ResizeFilter::Bicubic) {
            EXPECT_TRUE(bAllFill(*image, 0));
            continue;
        }
        for (int32_t x = 0; x < 256; x++) {
            const Color want = source->oGetPixel(x, 0);
            ASSERT_TRUE(colorIs(image->oGetPixel(x, 106), want.R, want.G, want.B, 255)) << x;
        }
        EXPECT_TRUE(colorIs(image->oGetPixel(0, 105), 0, 0, 0, 255));
        EXPECT_TRUE(colorIs(image->oGetPixel(0, 107), 0, 0, 0, 255));
    }
}

TEST(FitPlacement, SameBytesAsThePlainPixelCopy)
{
    struct Case {
        int32_t width, height;
        uint32_t bytesPerPixel;
        double aspect;
        int32_t outWidth, outHeight;
        double outAspect;
        uint32_t fill;
        int32_t hShift;
    } cases[] = {
        {61, 40, 3, 1.0, 32, 26, kScreenAspect, 0, 0},   {61, 40, 1, 2.0, 32, 26, kScreenAspect, 1, 2},
        {17, 45, 4, 0.5, 40, 30, 1.0, 1, -3},            {17, 45, 2, 1.0, 40, 30, 1.0, 0, 1},
        {40, 30, 3, 1.0, 40, 30, 1.0, 1, 0},             {9, 7, 3, kScreenAspect, 64, 48, 1.0, 1, 0},
        {33, 29, 3, 1.0, 20, 50, 1.0, 1, 25},            {33, 29, 1, 1.0, 20, 50, 1.0, 0, -40},
    };
    for (const Case &c : cases) {
        // Every mode and filter is run for each case. The fills, shifts and aspects push parts of
        // the placed picture off either edge, so the clipping and fill paths are compared byte for
        // byte.
        for (uint32_t mode = FitMode::None; mode <= FitMode::Fill; mode++) {
            for (uint32_t filter = ResizeFilter::Auto; filter <= ResizeFilter::Bicubic; filter++) {
                SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bytesPerPixel << " to "
                                                << c.outWidth << "x" << c.outHeight << " mode " << mode << " filter "
                                                << filter << " fill " << c.fill << " shift " << c.hShift);
                std::unique_ptr<Image> image(poPhoto(c.width, c.height, c.bytesPerPixel));
                image->pixelAspectRatio = c.aspect;
                // The reference resizes its argument in place, so it gets a clone and the engine
                // works on the original.
                std::unique_ptr<Image> scratch(image->poClone());
                Rect want;
                std::unique_ptr<Image> expected(plain::poFit(scratch.get(), c.outWidth, c.outHeight, c.outAspect, mode,
                                                             filter, want, c.fill, c.hShift));
                Rect rect;
                image->vFit(c.outWidth, c.outHeight, c.outAspect, mode, filter, &rect, c.fill, c.hShift);
                EXPECT_TRUE(rectIs(rect, want.x, want.y, want.width, want.height));
                // ASSERT stops at the first combination that differs instead of logging the rest
                // as well.
                ASSERT_EQ(bytesOf(*image), bytesOf(*expected));
            }
        }
    }
}

TEST(FitPlacement, DitheredSameBytesAsThePlainPixelCopy)
{
    std::unique_ptr<Image> source(poPhoto(50, 37, 3));
    // The clone is taken before dithering, and both sides then get the same settings, so they
    // start alike.
    std::unique_ptr<Image> scratch(source->poClone());
    source->vSetDithering(DitheringMode::Bayer4x4, 0.1, 0.2, 0.8);
    scratch->vSetDithering(DitheringMode::Bayer4x4, 0.1, 0.2, 0.8);
    Rect want;
    std::unique_ptr<Image> expected(
        plain::poFit(scratch.get(), 40, 40, 1.0, FitMode::Fit, ResizeFilter::Box, want, 1, 1));
    Rect rect;
    source->vFit(40, 40, 1.0, FitMode::Fit, ResizeFilter::Box, &rect, 1, 1);
    EXPECT_TRUE(rectIs(rect, want.x, want.y, want.width, want.height));
    EXPECT_EQ(bytesOf(*source), bytesOf(*expected));
}

TEST(FitRefusal, InvalidAspectsAndScaledSizesGiveTheFill)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int32_t width, height;
        double aspect, outAspect;
        uint32_t mode;
    } cases[] = {
        {40, 30, 0.0, 1.0, FitMode::Fit},      {40, 30, -1.0, 1.0, FitMode::Crop},
        {40, 30, nan, 1.0, FitMode::Fit},      {40, 30, inf, 1.0, FitMode::CropWidth},
        {40, 30, 1.0, 0.0, FitMode::Fit},      {40, 30, 1.0, nan, FitMode::CropHeight},
        {40, 30, 1.0, -inf, FitMode::Fit},     {40, 30, 1e300, 1.0, FitMode::Crop},
        {40, 30, 1e-300, 1.0, FitMode::CropHeight},
        {40, 30, 1e308, 1.0, FitMode::Fit}, // the source width overflows
        {0, 0, 1.0, 1.0, FitMode::None},       {0, 0, 1.0, 1.0, FitMode::Fill},
        {0, 5, 1.0, 1.0, FitMode::Fit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " aspect " << c.aspect << " out "
                                        << c.outAspect << " mode " << c.mode);
        // The source is built with fill 1 and the case's aspect, and the fit asks for fill 1 with
        // a shift of 2. On refusal the checks expect rect all zero and a plain 16x12 checkerboard,
        // so no shift may show.
        Image image(c.width, c.height, 3, 1, c.aspect);
        Rect rect = {5, 5, 5, 5};
        testing::internal::CaptureStderr();
        image.vFit(16, 12, c.outAspect, c.mode, ResizeFilter::Auto, &rect, 1, 2);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find("File: fit\nFunction: Image::vFit\n"), std::string::npos) << report;
        EXPECT_TRUE(rectIs(rect, 0, 0, 0, 0));
        EXPECT_EQ(image.width, 16);
        EXPECT_EQ(image.height, 12);
        EXPECT_EQ(image.bytesPerPixel, 3u);
        EXPECT_TRUE(bAllFill(image, 1));
    }
}

TEST(FitRefusal, InvalidOutputSizeLeavesThePicture)
{
    // Zero, negative and too-large output sizes are each expected to be refused with the one-byte
    // source left untouched.
    const int32_t sizes[][2] = {{0, 212}, {256, 0}, {-1, 10}, {10, INT32_MIN}, {70000, 70000}, {INT32_MAX, 1}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        std::unique_ptr<Image> image(poPhoto(9, 7, 1));
        const std::vector<uint8_t> before = bytesOf(*image);
        Rect rect = {5, 5, 5, 5};
        testing::internal::CaptureStderr();
        image->vFit(size[0], size[1], 1.0, FitMode::Fit, ResizeFilter::Auto, &rect, 0, 0);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find("Function: Image::vFit\n"), std::string::npos) << report;
        EXPECT_TRUE(rectIs(rect, 0, 0, 0, 0));
        EXPECT_EQ(image->width, 9);
        EXPECT_EQ(image->height, 7);
        EXPECT_EQ(image->bytesPerPixel, 1u);
        EXPECT_EQ(bytesOf(*image), before);
    }
}

TEST(FitRefusal, UnhandledFitModeIsReportedAndFits)
{
    std::unique_ptr<Image> source(poPhoto(50, 30, 3));
    source->pixelAspectRatio = 1.5;
    std::unique_ptr<Image> fitted(source->poClone());
    Rect want;
    // The reference run uses FitMode::Fit. Modes 6 and 99 must report and then give its exact
    // rectangle and bytes, so an unknown mode falls back to fitting.
    fitted->vFit(32, 32, kScreenAspect, FitMode::Fit, ResizeFilter::Linear, &want, 1, 1);
    for (uint32_t mode : {6u, 99u}) {
        std::unique_ptr<Image> image(source->poClone());
        Rect rect;
        testing::internal::CaptureStderr();
        image->vFit(32, 32, kScreenAspect, mode, ResizeFilter::Linear, &rect, 1, 1);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find("Function: Image::vFit\nLine: "), std::string::npos);
        EXPECT_NE(report.find("Message: Unhandled fit mode"), std::string::npos) << report;
        EXPECT_TRUE(rectIs(rect, want.x, want.y, want.width, want.height));
        EXPECT_EQ(bytesOf(*image), bytesOf(*fitted));
    }
}

TEST(FitRefusal, ExtremeShiftsMoveThePictureOut)
{
    // Shifts at both ends of int32 and well past the 20-column output must each leave only black
    // fill and a rectangle with no positive width.
    for (int32_t shift : {INT32_MAX, INT32_MIN, 1000, -1000}) {
        SCOPED_TRACE(shift);
        std::unique_ptr<Image> image(poPhoto(40, 30, 3));
        Rect rect;
        image->vFit(20, 15, 1.0, FitMode::Fit, ResizeFilter::Auto, &rect, 0, shift);
        EXPECT_TRUE(bAllFill(*image, 0));
        EXPECT_LE(rect.width, 0);
    }
}

TEST(Resize, HandWorkedResults)
{
    struct Case {
        const char *what;
        uint32_t filter;
        int32_t width, height;
        std::vector<int> rows; // top row first
        int32_t newWidth, newHeight;
        std::vector<int> want;
    } cases[] = {
        {"nearest widens 4 to 7", ResizeFilter::Nearest, 4, 1, {10, 20, 30, 40}, 7, 1,
         {10, 20, 20, 30, 30, 40, 40}},
        // Rows are mapped from the bottom: target stored rows 0, 1, 2 take
        // stored rows 0, 1, 1, so the top source row is the one doubled.
        {"nearest rows counted from the bottom", ResizeFilter::Nearest, 1, 2, {10, 20}, 1, 3, {10, 10, 20}},
        {"nearest to width 1 takes column 0", ResizeFilter::Nearest, 3, 1, {10, 20, 30}, 1, 1, {10}},
        {"linear 2x2 to 3x2", ResizeFilter::Linear, 2, 2, {0, 255, 0, 255}, 3, 2, {0, 127, 255, 0, 127, 255}},
        {"linear thirds truncate", ResizeFilter::Linear, 1, 2, {100, 0}, 1, 4, {100, 66, 33, 0}},
        {"linear to width 1 takes column 0", ResizeFilter::Linear, 3, 2, {10, 20, 30, 90, 80, 70}, 1, 3,
         {10, 50, 90}},
        {"box halves", ResizeFilter::Box, 4, 1, {10, 20, 30, 41}, 2, 1, {15, 36}},
        {"box widens", ResizeFilter::Box, 2, 1, {0, 90}, 3, 1, {0, 45, 90}},
        {"box 2x2 to 1x1", ResizeFilter::Box, 2, 2, {0, 100, 200, 101}, 1, 1, {100}},
        // Overshoot below 0 and above 255 is clamped; 127.5 rounds up.
        {"bicubic widens 4 to 7", ResizeFilter::Bicubic, 4, 1, {0, 0, 255, 255}, 7, 1, {0, 0, 0, 128, 255, 255, 255}},
        {"bicubic halfway", ResizeFilter::Bicubic, 2, 1, {0, 90}, 3, 1, {0, 45, 90}},
        {"auto shrinks with the box", ResizeFilter::Auto, 4, 1, {10, 20, 30, 41}, 2, 1, {15, 36}},
        {"auto widens linearly", ResizeFilter::Auto, 2, 2, {0, 255, 0, 255}, 3, 2, {0, 127, 255, 0, 127, 255}},
        {"unknown filter leaves it", 5, 2, 1, {1, 2}, 3, 1, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Worked box widens 2 to 3: the middle cell [1/3, 2/3] takes 1/6 of each pixel, so 90/6 =
        // 15, times 3 gives 45. Filter 5 is expected to leave the 2x1 picture as it was.
        std::unique_ptr<Image> image(poGrey(c.width, c.height, c.rows));
        image->vResize(c.newWidth, c.newHeight, c.filter);
        EXPECT_EQ(redRows(*image), c.want);
    }
}

TEST(Resize, BicubicKernel)
{
    const double cases[][2] = {{0.0, 1.0},     {0.5, 0.5625}, {-0.5, 0.5625}, {1.0, 0.0},
                               {1.5, -0.0625}, {-1.5, -0.0625}, {2.0, 0.0},   {3.0, 0.0}};
    // Each expected value is exact in binary, so the comparison needs no tolerance; plain::kernel
    // gives the same values, e.g. 1.5*0.125 - 2.5*0.25 + 1 = 0.5625 at 0.5.
    for (const auto &c : cases)
        EXPECT_EQ(dBicubicKernel(c[0]), c[1]) << c[0];
}

TEST(Resize, AutoChoosesByEitherSideShrinking)
{
    std::unique_ptr<Image> source(poPhoto(64, 53, 3));
    struct Case {
        int32_t width, height, newWidth, newHeight;
        uint32_t filter;
    } cases[] = {
        {512, 212, 256, 424, ResizeFilter::Box},
        {256, 212, 512, 424, ResizeFilter::Linear},
        {64, 53, 64, 30, ResizeFilter::Box},
    };
    // Auto must match Box when either side shrinks, even if the other grows, and Linear when both
    // grow; 64x53 to 64x30 shrinks only the height.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.newWidth << "x" << c.newHeight);
        std::unique_ptr<Image> image(poPhoto(c.width, c.height, 3));
        std::unique_ptr<Image> direct(image->poClone());
        image->vResize(c.newWidth, c.newHeight, ResizeFilter::Auto);
        direct->vResize(c.newWidth, c.newHeight, c.filter);
        EXPECT_EQ(bytesOf(*image), bytesOf(*direct));
    }
}

TEST(Resize, KeepsFormatAspectAndDither)
{
    for (uint32_t filter = ResizeFilter::Auto; filter <= ResizeFilter::Bicubic; filter++) {
        SCOPED_TRACE(filter);
        std::unique_ptr<Image> image(poPhoto(8, 6, 2));
        image->pixelAspectRatio = 0.5;
        image->vSetDithering(DitheringMode::Bayer2x2, 0.1, 0.0, 1.0);
        // Resizing changes only the size: the format, the pixel aspect and the dithering set
        // before it must carry over for every filter.
        image->vResize(5, 9, filter);
        EXPECT_EQ(image->width, 5);
        EXPECT_EQ(image->height, 9);
        EXPECT_EQ(image->bytesPerPixel, 2u);
        EXPECT_EQ(image->pixelAspectRatio, 0.5);
        EXPECT_EQ(image->ditherMode, 2u);
        EXPECT_NE(image->ditherMatrix, nullptr);
    }
}

TEST(Resize, ZeroTargetByFilter)
{
    for (uint32_t filter = ResizeFilter::Auto; filter <= ResizeFilter::Bicubic; filter++) {
        SCOPED_TRACE(filter);
        std::unique_ptr<Image> image(poPhoto(8, 6, 3));
        const std::vector<uint8_t> before = bytesOf(*image);
        image->vResize(0, 4, filter);
        // Bicubic treats a zero width as nothing to do and keeps the 8x6 bytes; the other filters
        // are expected to give an empty 0x4 picture.
        if (filter == ResizeFilter::Bicubic) {
            EXPECT_EQ(image->width, 8);
            EXPECT_EQ(bytesOf(*image), before);
        } else {
            EXPECT_EQ(image->width, 0);
            EXPECT_EQ(image->height, 4);
        }
    }
}

TEST(Resize, ImpossibleTargetsAreReportedAndLeaveThePicture)
{
    struct Case {
        int32_t width, height, newWidth, newHeight;
    } cases[] = {{8, 6, -1, 4}, {8, 6, 4, -3}, {8, 6, 70000, 70000}, {0, 0, 4, 4}};
    for (uint32_t filter = ResizeFilter::Auto; filter <= ResizeFilter::Bicubic; filter++) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "filter " << filter << " to " << c.newWidth << "x" << c.newHeight);
            // The sources are 3 bytes a pixel with fill 1; the empty 0x0 source must be refused
            // even though its target is valid.
            Image image(c.width, c.height, 3, 1, 1.0);
            const std::vector<uint8_t> before = bytesOf(image);
            testing::internal::CaptureStderr();
            image.vResize(c.newWidth, c.newHeight, filter);
            const std::string report = testing::internal::GetCapturedStderr();
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
            EXPECT_EQ(bytesOf(image), before);
            // The bicubic filter leaves sizes below 1 alone without a word.
            if (filter != ResizeFilter::Bicubic || (c.newWidth > 0 && c.newHeight > 0)) {
                EXPECT_NE(report.find("File: fit\n"), std::string::npos) << report;
            }
        }
    }
}

TEST(Resize, SameBytesAsThePlainFormulas)
{
    struct Size {
        int32_t width, height;
    };
    const Size sources[] = {{37, 23}, {1, 9}, {8, 1}, {2, 2}};
    const Size targets[] = {{1, 1}, {1, 17}, {13, 1}, {5, 4}, {80, 61}, {100, 7}, {36, 24}, {37, 23}, {3, 50}};
    for (const Size &s : sources) {
        for (uint32_t b = 1; b <= 4; b++) {
            // Seeding with width + b gives each source size and format its own content.
            std::unique_ptr<Image> source(poPhoto(s.width, s.height, b, s.width + b));
            for (const Size &t : targets) {
                SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << "x" << b << " to " << t.width << "x"
                                                << t.height);
                struct Filter {
                    uint32_t filter;
                    std::vector<uint8_t> want;
                } filters[] = {
                    {ResizeFilter::Nearest, plain::nearest(*source, t.width, t.height)},
                    {ResizeFilter::Linear, plain::bilinear(*source, t.width, t.height)},
                    {ResizeFilter::Box, plain::box(*source, t.width, t.height)},
                    {ResizeFilter::Bicubic, plain::bicubic(*source, t.width, t.height)},
                };
                for (const Filter &f : filters) {
                    // Same-size targets are left out, so only actual resizes are compared with the
                    // formulas.
                    if (t.width == s.width && t.height == s.height)
                        continue;
                    std::unique_ptr<Image> image(source->poClone());
                    image->vResize(t.width, t.height, f.filter);
                    EXPECT_EQ(bytesOf(*image), f.want) << "filter " << f.filter;
                }
            }
        }
    }
}

TEST(Resize, SameBytesAsThePlainFormulasAtConversionSizes)
{
    // The sizes of every conversion and of the preview.
    std::unique_ptr<Image> photo(poPhoto(640, 480, 3));
    std::unique_ptr<Image> screen(poPhoto(256, 212, 3, 9));
    struct Case {
        const Image *source;
        uint32_t filter;
        int32_t newWidth, newHeight;
        std::vector<uint8_t> want;
    } cases[] = {
        {photo.get(), ResizeFilter::Box, 256, 212, plain::box(*photo, 256, 212)},
        {photo.get(), ResizeFilter::Linear, 256, 212, plain::bilinear(*photo, 256, 212)},
        {photo.get(), ResizeFilter::Bicubic, 256, 212, plain::bicubic(*photo, 256, 212)},
        {screen.get(), ResizeFilter::Linear, 1024, 768, plain::bilinear(*screen, 1024, 768)},
        {screen.get(), ResizeFilter::Nearest, 1024, 768, plain::nearest(*screen, 1024, 768)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.source->width << " to " << c.newWidth << " filter " << c.filter);
        std::unique_ptr<Image> image(c.source->poClone());
        // Each case resizes a fresh clone, so the shared photo and screen sources stay as the
        // reference computed them.
        image->vResize(c.newWidth, c.newHeight, c.filter);
        EXPECT_EQ(bytesOf(*image), c.want);
    }
}
