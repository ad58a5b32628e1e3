// The fit made from a source it only reads, on any number of threads.
#include "error.h"
#include "fit.h"
#include "format_tav.h"
#include "image.h"
#include "palette.h"
#include "settings.h"
#include "test_support.h"
#include "testphoto.h"
#include "threadpool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kScreenAspect = 1.1041666666666667;

class FitThreads : public testing::Test {
protected:
    // Sets the thread count back to 0 after each test, so a count set inside a loop does not carry
    // into the next test.
    void TearDown() override { vSetThreadCount(0); }
};

// A photo-like picture in any of the four formats, the alpha varying too.
std::unique_ptr<Image> poPhoto(int32_t width, int32_t height, uint32_t bytesPerPixel)
{
    // The RGB picture gives the colour of each pixel; only its alpha is replaced below.
    std::unique_ptr<Image> rgb(poMakePhotoLikeImage(width, height, 5));
    std::unique_ptr<Image> image(new Image(width, height, bytesPerPixel, 2, 1.0));
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            Color c = rgb->oGetPixel(x, y);
            // The alpha wraps modulo 256 in the cast, so it changes across the whole picture. For
            // example, x = 50 and y = 3 give 250 + 33 = 283, which is stored as 27.
            c.A = static_cast<uint8_t>(x * 5 + y * 11);
            image->vSetPixel(x, y, c);
        }
    return image;
}

// Size, format, aspect, the dither fields and every pixel byte.
std::string sPicture(const Image &image)
{
    char head[160];
    // %.17g prints the aspect with enough digits that any change in the double shows in the
    // string.
    snprintf(head, sizeof head, "%dx%d b%u a%.17g d%u/%d/%d|", image.width, image.height, image.bytesPerPixel,
             image.pixelAspectRatio, image.ditherMode, image.ditherLow, image.ditherHigh);
    // The width is cast to size_t before multiplying, so the byte count is computed in size_t
    // rather than int.
    return std::string(head) + std::string(reinterpret_cast<const char *>(image.pixels),
                                           static_cast<size_t>(image.width) * image.height * image.bytesPerPixel);
}

std::string sRect(const Rect &r)
{
    // The rectangle is turned into "x,y,width,height", so a failed EXPECT_EQ prints readable
    // numbers.
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

// Shrinking and enlarging, every filter and fit mode, every format, shifts,
// the checkerboard fill, and a source read through its ordered dither: the
// fit in place on one thread is the reference. The copy made straight from
// the source, and both at 2, 3 and 8 threads, give the same bytes and
// rectangle.
TEST_F(FitThreads, EveryFitGivesTheBytesOfOneThreadAndTheCopyThoseOfTheFitInPlace)
{
    const struct {
        int32_t width, height;
        uint32_t bytesPerPixel;
        double aspect;
        FitParameters fit;
        // When set, the source is read through a Bayer 4x4 ordered dither. Clones lose the dither,
        // so it is set again on every in-place copy.
        bool dithered;
    } cases[] = {
        {900, 700, 3, 1.0, {256, 212, kScreenAspect, FitMode::Fit, 0, 0, 0}, false},
        {900, 700, 4, 1.0, {512, 424, kScreenAspect, FitMode::Crop, 0, 0, 3}, false},
        {700, 900, 1, 2.0, {256, 192, kScreenAspect, FitMode::CropWidth, 0, 0, -4}, false},
        {640, 480, 2, 1.0, {64, 48, kScreenAspect, FitMode::CropHeight, 0, 1, 0}, false},
        {256, 212, 3, kScreenAspect, {1024, 768, 1.0, FitMode::Fit, 0, 1, 0}, false},
        {512, 424, 3, kScreenAspect, {1024, 768, 1.0, FitMode::Fit, 0, 1, 0}, false},
        {300, 200, 3, 1.0, {1000, 900, 1.0, FitMode::Fill, 0, 0, 0}, false},
        {300, 200, 3, 1.0, {256, 212, 1.0, FitMode::None, 0, 1, 5}, false},
        {640, 480, 3, 1.0, {256, 212, kScreenAspect, FitMode::Fit, 0, 0, 0}, true},
        {2000, 3, 3, 1.0, {256, 212, kScreenAspect, FitMode::Fit, 0, 0, 0}, false},
        {256, 212, 3, 1.0, {256, 212, 1.0, FitMode::Fit, 0, 0, 0}, false},
    };
    for (const auto &c : cases) {
        const std::unique_ptr<Image> source = poPhoto(c.width, c.height, c.bytesPerPixel);
        source->pixelAspectRatio = c.aspect;
        if (c.dithered)
            source->vSetDithering(DitheringMode::Bayer4x4, 0.3, 0.1, 0.9);
        // The loop runs to Count inclusive, so each case is also fitted with one filter value past
        // Count - 1.
        for (uint32_t filter = 0; filter < ResizeFilter::Count + 1; filter++) {
            FitParameters p = c.fit;
            p.filter = filter;
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " b" +
                         std::to_string(c.bytesPerPixel) + " to " + std::to_string(p.outWidth) + "x" +
                         std::to_string(p.outHeight) + " mode " + std::to_string(p.fitMode) + " filter " +
                         std::to_string(filter));
            // The single-thread in-place fit is computed first and is the reference for every
            // thread count below.
            vSetThreadCount(1);
            std::unique_ptr<Image> inPlace(source->poClone());
            if (c.dithered)
                inPlace->vSetDithering(DitheringMode::Bayer4x4, 0.3, 0.1, 0.9);
            // All four fields start at -1, so a field that vFit leaves unwritten cannot match the
            // reference by chance.
            Rect wantedRect = {-1, -1, -1, -1};
            inPlace->vFit(p.outWidth, p.outHeight, p.outAspect, p.fitMode, p.filter, &wantedRect, p.fill, p.hShift);
            const std::string wanted = sPicture(*inPlace);
            // The copy reads no dither, as a clone holds none.
            std::unique_ptr<Image> clone(source->poClone());
            Rect cloneRect;
            // The undithered clone fitted in place is the reference for poFitCopy, which reads the
            // source without its dither.
            clone->vFit(p.outWidth, p.outHeight, p.outAspect, p.fitMode, p.filter, &cloneRect, p.fill, p.hShift);
            const std::string wantedCopy = sPicture(*clone);
            // One thread is repeated here, so the check also covers two runs giving the same
            // result at the same count.
            for (const int32_t threads : {1, 2, 3, 8}) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                vSetThreadCount(threads);
                // Each pass fits a fresh clone, because vFit changes the image it is called on.
                std::unique_ptr<Image> again(source->poClone());
                if (c.dithered)
                    again->vSetDithering(DitheringMode::Bayer4x4, 0.3, 0.1, 0.9);
                Rect rect = {-1, -1, -1, -1};
                again->vFit(p.outWidth, p.outHeight, p.outAspect, p.fitMode, p.filter, &rect, p.fill, p.hShift);
                EXPECT_EQ(sRect(rect), sRect(wantedRect));
                // EXPECT_TRUE on == keeps a failure from printing the whole pixel string.
                EXPECT_TRUE(sPicture(*again) == wanted);
                Rect copyRect = {-1, -1, -1, -1};
                const std::unique_ptr<Image> copy = poFitCopy(*source, p, &copyRect);
                // ASSERT stops this test here, because copy is dereferenced on the following
                // lines.
                ASSERT_NE(copy, nullptr);
                EXPECT_EQ(sRect(copyRect), sRect(cloneRect));
                EXPECT_TRUE(sPicture(*copy) == wantedCopy);
            }
        }
    }
}

// bFitKeepsSource must say, without fitting, whether the fit would return the source unchanged.
// When it says so, poFitCopy must give the source's exact bytes.
TEST(FitCopy, AFitThatKeepsTheSourceIsKnownWithoutFitting)
{
    const std::unique_ptr<Image> rgb = poPhoto(40, 30, 3);
    const std::unique_ptr<Image> grey = poPhoto(40, 30, 1);
    const struct {
        const Image *source;
        FitParameters fit;
        bool keeps;
    } cases[] = {
        {rgb.get(), {40, 30, 1.0, FitMode::Fit, ResizeFilter::Auto, 0, 0}, true},
        {rgb.get(), {40, 30, 1.0, FitMode::None, ResizeFilter::Box, 1, 0}, true},
        {rgb.get(), {40, 30, 1.0, FitMode::Fill, ResizeFilter::Bicubic, 0, 0}, true},
        {rgb.get(), {40, 30, 2.0, FitMode::Fill, ResizeFilter::Auto, 0, 0}, false}, // another aspect
        {rgb.get(), {40, 30, 1.0, FitMode::Fit, ResizeFilter::Auto, 0, 1}, false},  // shifted
        {rgb.get(), {41, 30, 1.0, FitMode::Fit, ResizeFilter::Auto, 0, 0}, false},
        {rgb.get(), {40, 30, 1.0, 9, ResizeFilter::Auto, 0, 0}, false},             // reported when fitted
        {grey.get(), {40, 30, 1.0, FitMode::Fit, ResizeFilter::Auto, 0, 0}, false}, // becomes RGB
    };
    for (const auto &c : cases) {
        // sRect is reused only as a label, printing the output size, the fit mode and the shift.
        SCOPED_TRACE(sRect(Rect{c.fit.outWidth, c.fit.outHeight, static_cast<int32_t>(c.fit.fitMode), c.fit.hShift}));
        const uint32_t reports = iGetErrorReportCount();
        EXPECT_EQ(bFitKeepsSource(*c.source, c.fit), c.keeps);
        EXPECT_EQ(iGetErrorReportCount(), reports);
        if (c.keeps) {
            // A null rectangle pointer is passed here, so poFitCopy must work without one.
            const std::unique_ptr<Image> copy = poFitCopy(*c.source, c.fit, nullptr);
            EXPECT_TRUE(sPicture(*copy) == sPicture(*c.source));
        }
    }
}

// Every screen converted, with a file and a preview, at 1, 2, 3 and 8
// threads: the same preview, error, palette and file bytes.
TEST_F(FitThreads, WholeConversionsGiveTheBytesOfOneThread)
{
    // One source serves every screen. Each screen's settings vary the interlace, the dither and
    // the filter by the screen number.
    const std::unique_ptr<Image> source(poMakePhotoLikeImage(900, 640, 7));
    for (uint32_t screen = 0; screen < ScreenMode::Count; screen++) {
        ConversionSettings s;
        s.vSetDefaults();
        s.ConversionType = ConversionType::SC;
        s.ScreenMode = screen;
        // Interlace is on for odd screens. Every third screen uses Bayer 2x2 and the rest use
        // error diffusion. The filter cycles through every filter.
        s.InterlacedMode = screen % 2;
        s.DitheringMode = screen % 3 == 0 ? DitheringMode::Bayer2x2 : DitheringMode::ErrorDiffusion;
        s.ResizeFilter = screen % ResizeFilter::Count;
        // Filled on the pass with one thread, which comes first in the list. Later passes are
        // compared against it.
        std::string wanted;
        for (const int32_t threads : {1, 2, 3, 8}) {
            SCOPED_TRACE("screen " + std::to_string(screen) + ", " + std::to_string(threads) + " threads");
            vSetThreadCount(threads);
            Image *preview = nullptr;
            Palette palette;
            // This first pass writes no file and only produces the preview, the error and the
            // palette.
            const ColorError error = oWriteImageToTAVFile(source.get(), &s, nullptr, &preview, &palette, 0);
            ASSERT_NE(preview, nullptr);
            const std::unique_ptr<Image> owned(preview);
            FILE *file = tmpfile();
            ASSERT_NE(file, nullptr);
            oWriteImageToTAVFile(source.get(), &s, file, nullptr, nullptr, 2);
            // After writing, the file position is the file's size. A negative result from ftell is
            // clamped to an empty buffer.
            const long size = ftell(file);
            std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
            // The file is rewound so fread reads from the first byte.
            rewind(file);
            EXPECT_EQ(fread(&bytes[0], 1, bytes.size(), file), bytes.size());
            fclose(file);
            // The preview, the raw error struct, the palette colours and the file bytes are joined
            // into one string. A single comparison then covers all four.
            const std::string got = sPicture(*preview) +
                                    std::string(reinterpret_cast<const char *>(&error), sizeof error) +
                                    std::string(reinterpret_cast<const char *>(palette.colors), sizeof palette.colors) +
                                    bytes;
            if (threads == 1)
                wanted = got;
            else
                EXPECT_TRUE(got == wanted);
        }
    }
}

} // namespace
