// The fit kept between conversions of one source.
#include "fit.h"
#include "format_png.h"
#include "format_tav.h"
#include "image.h"
#include "palette.h"
#include "settings.h"
#include "test_support.h"
#include "testphoto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string sPicture(const Image &image)
{
    char head[96];
    snprintf(head, sizeof head, "%dx%d b%u a%.17g|", image.width, image.height, image.bytesPerPixel,
             image.pixelAspectRatio);
    return std::string(head) + std::string(reinterpret_cast<const char *>(image.pixels),
                                           static_cast<size_t>(image.width) * image.height * image.bytesPerPixel);
}

// What a preview conversion gives: the picture, the error and the palette,
// and the Auto output aspect it leaves behind.
std::string sPreview(const Image *source, const ConversionSettings &s, FitCache *cache)
{
    Image *preview = nullptr;
    Palette palette;
    const ColorError error = oWriteImageToTAVFile(source, &s, nullptr, &preview, &palette, 0, cache);
    const std::unique_ptr<Image> owned(preview);
    const double aspect = dGetAutoOutputAspectRatio();
    return (preview ? sPicture(*preview) : std::string("none")) +
           std::string(reinterpret_cast<const char *>(&error), sizeof error) +
           std::string(reinterpret_cast<const char *>(palette.colors), sizeof palette.colors) +
           std::string(reinterpret_cast<const char *>(&aspect), sizeof aspect);
}

// One change after another, each converted with the kept fit and afresh: the
// same bytes, and a new fit exactly when the change reaches what the fit
// reads (the screen size through the screen, the interlace and the type,
// the output aspect with its custom value and the MSX aspect, the fit mode,
// the filter, the shift), never for a palette, method, dither or slider.
TEST(FitCache, KeptAndFreshFitsGiveTheSameConversionsOverASequenceOfChanges)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(800, 600, 9));
    ConversionSettings s;
    s.vSetDefaults();
    s.ConversionType = ConversionType::SC;
    s.ScreenMode = ScreenMode::Screen5;
    const struct {
        const char *change;
        std::function<void(ConversionSettings &)> apply;
        bool refits;
    } steps[] = {
        {"first conversion", [](ConversionSettings &) {}, true},
        {"same settings", [](ConversionSettings &) {}, false},
        {"palette type", [](ConversionSettings &c) { c.PaletteType = PaletteType::MSX2; }, false},
        {"ordered dither", [](ConversionSettings &c) { c.DitheringMode = DitheringMode::Bayer4x4; }, false},
        {"dither factor", [](ConversionSettings &c) { c.BayerFactor = 0.3; }, false},
        {"method", [](ConversionSettings &c) { c.DeltaMethod = DeltaMethod::LAB; }, false},
        {"error diffusion", [](ConversionSettings &c) {
             c.DitheringMode = DitheringMode::ErrorDiffusion;
             c.ErrorDiffusionFactor = 0.5;
         }, false},
        {"custom colour", [](ConversionSettings &c) { c.CustomPalette[3] = Color{1, 2, 3, 0}; }, false},
        {"display filter", [](ConversionSettings &c) { c.DisplayFilter = ResizeFilter::Nearest; }, false},
        {"screen of the same size", [](ConversionSettings &c) { c.ScreenMode = ScreenMode::Screen8; }, false},
        {"wider screen", [](ConversionSettings &c) { c.ScreenMode = ScreenMode::Screen7; }, true},
        {"interlace", [](ConversionSettings &c) { c.InterlacedMode = 1; }, true},
        {"another screen file type", [](ConversionSettings &c) { c.ConversionType = ConversionType::TAV; }, false},
        {"a type without interlace", [](ConversionSettings &c) { c.ConversionType = ConversionType::RAW; }, true},
        {"shift", [](ConversionSettings &c) { c.HShift = 3; }, true},
        {"fit mode", [](ConversionSettings &c) { c.FitMode = FitMode::Crop; }, true},
        {"resize filter", [](ConversionSettings &c) { c.ResizeFilter = ResizeFilter::Bicubic; }, true},
        {"square output aspect", [](ConversionSettings &c) { c.OutputAspectRatioType = AspectRatioType::Square; },
         true},
        {"custom aspect of the same value", [](ConversionSettings &c) {
             c.OutputAspectRatioType = AspectRatioType::Custom;
             c.CustomOutputAspectRatio = 1.0;
         }, false},
        {"custom aspect", [](ConversionSettings &c) { c.CustomOutputAspectRatio = 1.3; }, true},
        {"Auto output aspect", [](ConversionSettings &c) { c.OutputAspectRatioType = AspectRatioType::Auto; }, true},
        {"real MSX aspect", [](ConversionSettings &c) { c.RealMSXAspectRatio = 1; }, true},
        {"palette slider", [](ConversionSettings &c) { c.PaletteDetailsEnhancement = 2.0; }, false},
    };
    FitCache cache;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.change);
        step.apply(s);
        const std::string kept = sPreview(source.get(), s, &cache);
        EXPECT_EQ(cache.bWasMade(), step.refits);
        EXPECT_TRUE(kept == sPreview(source.get(), s, nullptr));
    }

    // A new picture in place of the old one, of the same size, once the
    // cache is told.
    const std::string before = sPreview(source.get(), s, &cache);
    for (int32_t i = 0; i < 1000; i++)
        source->pixels[i * 97] ^= 0x55;
    cache.vForget();
    const std::string after = sPreview(source.get(), s, &cache);
    EXPECT_TRUE(cache.bWasMade());
    EXPECT_FALSE(after == before);
    EXPECT_TRUE(after == sPreview(source.get(), s, nullptr));

    // Another source object is another key, whatever its shape.
    const std::unique_ptr<Image> other(poMakePhotoLikeImage(800, 600, 10));
    EXPECT_TRUE(sPreview(other.get(), s, &cache) == sPreview(other.get(), s, nullptr));
    EXPECT_TRUE(cache.bWasMade());
}

// The PNG picture taken through the cache is what the writer hands out, for
// every output size; the source's own size and aspect is the source itself,
// and no size (a custom 0) is the source unfitted.
TEST(FitCache, ThePictureAtOutputSizeIsTheWritersWithoutACopyWhereItIsTheSource)
{
    const std::unique_ptr<Image> source(poMakePhotoLikeImage(300, 200, 4));
    FitCache cache;
    for (uint32_t size = 0; size < OutputSizeType::Count; size++)
        for (const int32_t customWidth : {0, 123}) {
            SCOPED_TRACE(std::to_string(size) + " " + std::to_string(customWidth));
            ConversionSettings s;
            s.vSetDefaults();
            s.OutputSizeType = size;
            s.OutputWidth = customWidth;
            s.OutputHeight = 77;
            Image *resized = nullptr;
            oWriteImageToPNGFile(source.get(), &s, nullptr, &resized);
            const std::unique_ptr<Image> wanted(resized);
            const double aspect = dGetAutoOutputAspectRatio();
            vSetAutoOutputAspectRatio(0.0);
            const Image *kept = pcGetPictureAtOutputSize(source.get(), &s, &cache);
            ASSERT_NE(kept, nullptr);
            EXPECT_TRUE(sPicture(*kept) == sPicture(*wanted));
            EXPECT_TRUE(sameBits(dGetAutoOutputAspectRatio(), aspect));
            const bool bSourceItself = size == OutputSizeType::Original || (size == OutputSizeType::Custom && customWidth == 0);
            EXPECT_EQ(kept == source.get(), bSourceItself);
        }
}

} // namespace
