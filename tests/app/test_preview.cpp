/*
 * Tests two things. The first is the conversions between Qt pictures and the engine's Image:
 * stored rows run bottom up with 3 bytes a pixel, and row padding and Qt's pixel formats must make
 * no difference. The second is how the window schedules its preview conversions. A paint refreshes
 * the widgets and either adopts a change or starts a 250 ms timer, and the timer's single
 * conversion then fills the converted picture, the preview, the error labels and the command line.
 * PreviewTest's helpers paint with grab, stop the timer and call vDoUpdatePreviewImage directly,
 * so each check sees one settled state.
 */
#include "commandline.h"
#include "form.h"
#include "image.h"
#include "qtpicture.h"
#include "settings.h"
#include "testphoto.h"
#include "window.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A colour for every position, different in each component.
QRgb oColorAt(int x, int y) {
    // Each component stays within a byte for the sizes used here: at x = 4, y = 3 this gives 167,
    // 191 and 142. At (2, 1) it gives 87, 71 and 58.
    return qRgb(40 * x + 7, 60 * y + 11, 13 * x + 29 * y + 3);
}

// Every format and size must come out as 3 bytes a pixel with no padding, whatever Qt's own row
// layout.
TEST(PictureConversions, AQtPictureBecomesStoredRowsBottomUpWhateverItsFormatAndPadding) {
    // Widths 1, 2, 3 and 5 give RGB rows of 3, 6, 9 and 15 bytes, which Qt
    // pads to a multiple of 4.
    const QImage::Format formats[] = {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_ARGB32,
                                      QImage::Format_RGB16};
    for (const QImage::Format format : formats) {
        for (const QSize size : {QSize(1, 1), QSize(2, 3), QSize(3, 2), QSize(5, 4)}) {
            SCOPED_TRACE(std::to_string(int(format)) + " " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            // The picture is not filled beforehand; every pixel is set in the loop below.
            QImage picture(size, format);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    picture.setPixel(x, y, oColorAt(x, y));
            const std::unique_ptr<Image> image(poImageFromQImage(picture));
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width, size.width());
            EXPECT_EQ(image->height, size.height());
            // Three bytes a pixel is expected for every source format, including the 16-bit one.
            EXPECT_EQ(image->bytesPerPixel, 3u);
            EXPECT_EQ(image->pixelAspectRatio, 1.0);
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    // What the format holds of the colour, as Qt reads it back.
                    const QRgb wanted = picture.pixel(x, y);
                    // Row y of the Qt picture is stored as row height-1-y. For a 2x3 picture,
                    // pixel (1, 0) sits at byte ((3-1-0)*2+1)*3 = 15.
                    const uint8_t *stored = image->pixels + ((size.height() - 1 - y) * size.width() + x) * 3;
                    EXPECT_EQ(stored[0], qRed(wanted)) << x << "," << y;
                    EXPECT_EQ(stored[1], qGreen(wanted)) << x << "," << y;
                    EXPECT_EQ(stored[2], qBlue(wanted)) << x << "," << y;
                }
            }
        }
    }
}

// Fixes the byte order with single pixels: R, G, B within a pixel, left to right within a row, and
// the bottom row first.
TEST(PictureConversions, TheRedPixelLandsWhereTheStoredOrderPutsIt) {
    QImage wide(2, 1, QImage::Format_RGB32);
    wide.setPixel(0, 0, qRgb(255, 0, 0));
    wide.setPixel(1, 0, qRgb(0, 0, 255));
    const std::unique_ptr<Image> fromWide(poImageFromQImage(wide));
    const uint8_t wideBytes[6] = {255, 0, 0, 0, 0, 255};
    EXPECT_EQ(std::memcmp(fromWide->pixels, wideBytes, 6), 0);

    QImage tall(1, 2, QImage::Format_RGB32);
    tall.setPixel(0, 0, qRgb(255, 0, 0));
    tall.setPixel(0, 1, qRgb(0, 255, 0));
    const std::unique_ptr<Image> fromTall(poImageFromQImage(tall));
    // The bottom Qt row (green) is stored first, then the top row (red).
    const uint8_t tallBytes[6] = {0, 255, 0, 255, 0, 0};
    EXPECT_EQ(std::memcmp(fromTall->pixels, tallBytes, 6), 0);

    // Nothing to convert is an empty picture, not none.
    const std::unique_ptr<Image> empty(poImageFromQImage(QImage()));
    // A null QImage still yields an Image object, only with zero width and height.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->width, 0);
    EXPECT_EQ(empty->height, 0);
}

TEST(PictureConversions, AnEnginePictureOfAnyPixelSizeBecomesAnRGBQtPicture) {
    const int kWidth = 3; // 9 bytes a row, padded by Qt to 12
    const int kHeight = 2;
    // Covers grey, two-byte, RGB and four-byte engine layouts through the same conversion.
    for (const uint32_t bytesPerPixel : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(bytesPerPixel);
        Image image(kWidth, kHeight, bytesPerPixel, 0, 1.0);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const QRgb c = oColorAt(x, y);
                // The alpha differs per column, so any alpha leaking into the output colour would
                // show as a mismatch.
                const Color color = {uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)), uint8_t(100 + x)};
                image.vSetPixel(x, y, color);
            }
        }
        const QImage picture = oQImageFromImage(image);
        // Whatever the engine layout, the result is always RGB888.
        EXPECT_EQ(picture.format(), QImage::Format_RGB888);
        ASSERT_EQ(picture.size(), QSize(kWidth, kHeight));
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The picture's own colour, grey for the grey formats; the
                // alpha is dropped.
                const Color c = image.oGetPixel(x, y);
                // The expected colour is read back from the engine picture, so layouts that keep
                // less than full RGB are compared against what they actually hold.
                EXPECT_EQ(picture.pixel(x, y), qRgb(c.R, c.G, c.B)) << x << "," << y;
            }
        }
    }

    const Image empty(0, 0, 3, 0, 1.0);
    // Unlike the other direction, an empty engine picture gives a null QImage rather than an empty
    // one.
    EXPECT_TRUE(oQImageFromImage(empty).isNull());
}

TEST(PictureConversions, AnRGBPictureSurvivesTheWayThereAndBack) {
    // Widths 37 and 1 give RGB rows of 111 and 3 bytes, which Qt pads. Width 64 gives 192 bytes,
    // which needs no padding. So both padded and unpadded rows make the round trip.
    for (const QSize size : {QSize(37, 11), QSize(64, 48), QSize(1, 9)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const std::unique_ptr<Image> photo(poMakePhotoLikeImage(size.width(), size.height(), 3));
        const QImage picture = oQImageFromImage(*photo);
        const std::unique_ptr<Image> back(poImageFromQImage(picture));
        ASSERT_EQ(back->width, photo->width);
        ASSERT_EQ(back->height, photo->height);
        // The whole stored buffer is compared byte for byte; it is unpadded, width*height*3 bytes.
        EXPECT_EQ(std::memcmp(back->pixels, photo->pixels, size_t(photo->width) * photo->height * 3), 0);
    }
}

// Pictures taller than the bands in which they are converted, in formats
// that Qt converts by different routes, with and without row padding: the
// bytes of the whole picture converted at once.
TEST(PictureConversions, ATallPictureGivesTheBytesOfItsWholeConversion) {
    const QImage::Format formats[] = {QImage::Format_RGB32,    QImage::Format_ARGB32,
                                      QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB16,
                                      QImage::Format_Indexed8, QImage::Format_Grayscale8,
                                      QImage::Format_RGBA64,   QImage::Format_RGB888};
    // Row bytes are 37*3 = 111, padded by Qt to 112 in RGB888. With 203 rows the picture is taller
    // than the bands it is converted in.
    const std::unique_ptr<Image> photo(poMakePhotoLikeImage(37, 203, 6));
    const QImage rgb = oQImageFromImage(*photo);
    for (const QImage::Format format : formats) {
        SCOPED_TRACE(int(format));
        QImage picture = rgb.convertToFormat(format);
        // ARGB32 gets an alpha that varies per pixel, (x*7+y) & 0xFF. This exercises non-opaque
        // input, which the premultiplied and plain formats treat differently.
        if (format == QImage::Format_ARGB32)
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    picture.setPixel(x, y, (picture.pixel(x, y) & 0x00FFFFFFu) | (uint32_t(x * 7 + y) & 0xFF) << 24);
        // The expectation is Qt's own one-step conversion to RGB888, so whatever Qt does with
        // alpha, palette or 16-bit depth is what the banded result must match.
        const QImage whole = picture.convertToFormat(QImage::Format_RGB888);
        const std::unique_ptr<Image> image(poImageFromQImage(picture));
        ASSERT_EQ(image->width, 37);
        ASSERT_EQ(image->height, 203);
        for (int y = 0; y < whole.height(); ++y)
            ASSERT_EQ(std::memcmp(image->pixels + size_t(whole.height() - 1 - y) * 37 * 3, whole.constScanLine(y),
                                  37 * 3),
                      0)
                << "row " << y;
    }
}

// Renders the command line for the given settings into a 16384-byte buffer and returns it as a C
// string. The tests compare this with the window's CommandLine field.
std::string oCommandLineOf(const ConversionSettings &settings) {
    std::vector<char> text(16384);
    vGetCommandLine(&settings, text.data(), text.size());
    return text.data();
}

// Fixture built on EmptyStoreTest; each helper acts on the state that oState exposes for a window.
class PreviewTest : public EmptyStoreTest {
protected:
    // Paints, and runs at once a conversion that the paint scheduled.
    static void vSettle(Window &window) {
        // The paint alone may only schedule a conversion. Stopping the timer before calling
        // vDoUpdatePreviewImage keeps the timer from converting a second time later. The second
        // grab then paints the result.
        window.grab();
        if (oState(window).preview.bIsPending()) {
            oState(window).preview.poTimer()->stop();
            window.vDoUpdatePreviewImage();
            window.grab();
        }
    }

    // Moves the FitMode box off the record without telling the window: only
    // a refresh of the widgets puts it back.
    static void vMoveRefreshProbe(Window &window) {
        QComboBox *box = oState(window).ui.FitMode;
        // With signals blocked, the window gets no notice of the new index, so only a later
        // refresh from settings can restore it.
        box->blockSignals(true);
        // Steps one entry past the recorded FitMode and wraps: if the box held 3 entries, index 2
        // would become (2+1)%3 = 0. This makes sure the probe always differs from the record.
        box->setCurrentIndex((int(oState(window).settings.FitMode) + 1) % box->count());
        box->blockSignals(false);
    }
    static bool bRefreshed(Window &window) {
        // True only once a refresh has copied settings.FitMode back into the box.
        return oState(window).ui.FitMode->currentIndex() == int(oState(window).settings.FitMode);
    }

    // A picture whose left half is red and right half blue, so that any
    // filter gives those colours well inside the halves.
    static Image *poMakeHalvesImage(int width, int height) {
        Image *image = new Image(width, height, 3, 0, 1.0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image->vSetPixel(x, y, x < width / 2 ? Color{255, 0, 0, 255} : Color{0, 0, 255, 255});
        return image;
    }
};

using Change = std::function<void(ConversionSettings &)>;

// Table of single changes. Each one says whether one paint refreshes the widgets, schedules a
// timed conversion, or updates the command line at once without converting.
TEST_F(PreviewTest, EachPaintConvertsAfterChangesThePreviewShowsAndAdoptsTheRest) {
    const Change kNothing = [](ConversionSettings &) {};
    const auto type = [](uint32_t conversionType) {
        return [conversionType](ConversionSettings &s) { s.ConversionType = conversionType; };
    };
    // Builds a Change that sets the conversion type, screen mode and interlace together, as the
    // starting state of a case.
    const auto base = [](uint32_t conversionType, uint32_t screen, uint8_t interlaced) {
        return [=](ConversionSettings &s) {
            s.ConversionType = conversionType;
            s.ScreenMode = screen;
            s.InterlacedMode = interlaced;
        };
    };
    const Change kScreen5 = base(ConversionType::SC, ScreenMode::Screen5, 0);
    // Flips one bit of palette entry 3's red component; each case applies it only once.
    const Change kRecolour = [](ConversionSettings &s) { s.CustomPalette[3].R ^= 0x20; };

    const struct {
        const char *name;
        Change before;
        Change change;
        bool refresh;
        bool convert;
        // When true, the command line must already match the new settings after the paint, without
        // any conversion.
        bool typeAdopted; // the command line follows at once
    } cases[] = {
        {"nothing changed", kScreen5, kNothing, false, false, false},
        {"screen mode", kScreen5, [](ConversionSettings &s) { s.ScreenMode = ScreenMode::Screen8; }, true, true,
         false},
        {"SC to TAV", kScreen5, type(ConversionType::TAV), true, false, true},
        {"SC to PNG", kScreen5, type(ConversionType::PNG), true, true, false},
        {"PNG to ZEM", base(ConversionType::PNG, ScreenMode::Screen5, 0), type(ConversionType::ZEM), true, true,
         false},
        {"SR to SC, interlaced", base(ConversionType::SR, ScreenMode::Screen7, 1), type(ConversionType::SC), true,
         false, true},
        {"SC to RAW loses the palette", kScreen5, type(ConversionType::RAW), true, true, false},
        {"ZEM to RAW loses the interlace", base(ConversionType::ZEM, ScreenMode::Screen8, 1),
         type(ConversionType::RAW), true, true, false},
        {"RAW to SPR", base(ConversionType::RAW, ScreenMode::Screen5, 0), type(ConversionType::SPR), true, false,
         true},
        {"a palette colour with PNG", base(ConversionType::PNG, ScreenMode::Screen5, 0), kRecolour, true, false,
         false},
        {"a palette colour on screen 8", base(ConversionType::SC, ScreenMode::Screen8, 0), kRecolour, true, false,
         false},
        {"a palette colour on screen 5 with an Auto palette", kScreen5, kRecolour, true, true, false},
        {"selecting an entry", kScreen5, [](ConversionSettings &s) { s.SelectedPaletteEntry = 4; }, true, false,
         false},
        {"the display filter", kScreen5, [](ConversionSettings &s) { s.DisplayFilter = ResizeFilter::Bicubic; },
         false, true, false},
        {"a thousandths slider", kScreen5, [](ConversionSettings &s) { s.ErrorDiffusionFactor = 0.5; }, false, true,
         false},
        {"the output width with PNG", base(ConversionType::PNG, ScreenMode::Screen8, 0),
         [](ConversionSettings &s) { s.OutputWidth = 300; }, false, true, false},
    };
    // Each case starts from an empty store and a new window with a 64x48 source, so no case sees
    // another's settings.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vClearStore();
        Window window(nullptr);
        oState(window).sourceImage.reset(poMakePhotoLikeImage(64, 48));
        // The starting settings are applied and fully converted first. The change under test is
        // then measured against an idle, settled window.
        c.before(oState(window).settings);
        vSettle(window);
        ASSERT_FALSE(oState(window).preview.bIsPending());
        const QString commandLine = oState(window).ui.CommandLine->text();

        // The probe is moved before the change, so bRefreshed reports whether this one paint
        // refreshed the widgets.
        vMoveRefreshProbe(window);
        c.change(oState(window).settings);
        window.grab();
        EXPECT_EQ(bRefreshed(window), c.refresh);
        // bIsPending is compared as a count: 1 when this paint scheduled a conversion, 0
        // otherwise.
        EXPECT_EQ(oState(window).preview.bIsPending(), c.convert ? 1 : 0);
        EXPECT_EQ(oState(window).preview.poTimer()->isActive(), c.convert);
        if (c.convert) {
            // A scheduled conversion waits 250 ms on the timer.
            EXPECT_EQ(oState(window).preview.poTimer()->interval(), 250);
        }
        // The snapshot must equal the settings after every paint, whether the change was
        // converted, adopted or ignored.
        EXPECT_TRUE(oState(window).preview.oGetSnapshot().bEquals(oState(window).settings));
        // If no conversion is scheduled and the type was not adopted, the command line must be
        // unchanged. Cases that convert are not checked here, because their command line changes
        // only when the timer's conversion runs.
        if (c.typeAdopted) {
            EXPECT_EQ(oState(window).ui.CommandLine->text().toStdString(), oCommandLineOf(oState(window).settings));
        } else if (!c.convert) {
            EXPECT_EQ(oState(window).ui.CommandLine->text(), commandLine);
        }
    }
}

// With no source picture, a paint still refreshes the widgets and takes a snapshot, but it leaves
// no timer running and no preview.
TEST_F(PreviewTest, WithoutAPictureChangesRefreshTheWidgetsButConvertNothing) {
    Window window(nullptr);
    window.grab();
    vMoveRefreshProbe(window);
    // Two changes before a single paint; both must be adopted by it.
    oState(window).settings.ScreenMode = ScreenMode::Screen12;
    oState(window).settings.BayerFactor = 0.4;
    const QImage shot = window.grab().toImage();
    EXPECT_TRUE(bRefreshed(window));
    EXPECT_EQ(oState(window).preview.bIsPending(), 0);
    EXPECT_FALSE(oState(window).preview.poTimer()->isActive());
    EXPECT_TRUE(oState(window).preview.oGetSnapshot().bEquals(oState(window).settings));
    EXPECT_EQ(oState(window).preview.poGetPreviewImage(), nullptr);
    // The help picture, no hourglass.
    EXPECT_EQ(shot.pixel(512, 384), oDefaultImage().pixel(512, 384));
}

TEST_F(PreviewTest, ASliderDragConvertsOnceAfterItStops) {
    Window window(nullptr);
    oState(window).sourceImage.reset(poMakePhotoLikeImage(64, 48));
    vSettle(window);
    int conversions = 0;
    // Counts every timeout, so the test can prove the eight moves end in one conversion.
    QObject::connect(oState(window).preview.poTimer(), &QTimer::timeout, [&conversions] { ++conversions; });

    // Every move repaints, as the slider's own repaint brings the window's;
    // no event is processed between the moves, so the timer cannot run out.
    for (int position = 100; position <= 800; position += 100) {
        oState(window).ui.ErrorDiffusionFactor->setValue(position);
        const QImage shot = window.grab().toImage();
        // After each of the eight moves the count stays 1: a new change while a conversion is
        // pending does not add a second one.
        ASSERT_EQ(oState(window).preview.bIsPending(), 1) << position;
        EXPECT_TRUE(oState(window).preview.poTimer()->isActive());
        // The hourglass is drawn over the render area's centre.
        EXPECT_EQ(dOpaquePixelsDrawnAt(shot, oHourGlassImage(), QPoint(357, 268)), 1.0);
    }
    EXPECT_EQ(oState(window).settings.ErrorDiffusionFactor, 0.8);

    QEventLoop loop;
    // Runs events until the timer fires. The 20000 ms single shot quits the loop anyway, so a
    // timer that never fires fails the checks instead of hanging.
    QObject::connect(oState(window).preview.poTimer(), &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    // One conversion for the whole drag, run with the final value, after which the command line
    // matches the settings.
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(oState(window).preview.bIsPending(), 0);
    ASSERT_NE(oState(window).preview.poGetPreviewImage(), nullptr);
    EXPECT_FALSE(oState(window).preview.poTimer()->isActive());
    EXPECT_EQ(oState(window).ui.CommandLine->text().toStdString(), oCommandLineOf(oState(window).settings));
}

TEST_F(PreviewTest, InCaptureModeAChangeConvertsAtOnceWithoutTheHourglass) {
    Window window(nullptr);
    oState(window).sourceImage.reset(poMakeHalvesImage(64, 48));
    // In capture mode the first paint converts at once, leaving nothing pending.
    oState(window).capturing = true;
    window.grab();
    ASSERT_NE(oState(window).preview.poGetPreviewImage(), nullptr);
    EXPECT_EQ(oState(window).preview.bIsPending(), 0);

    // Only a new conversion gives a new preview.
    const qint64 converted = iPreviewKey(window);
    oState(window).settings.DisplayFilter = ResizeFilter::Nearest;
    const QImage shot = window.grab().toImage();
    EXPECT_NE(iPreviewKey(window), converted);
    EXPECT_EQ(oState(window).preview.bIsPending(), 0);
    EXPECT_FALSE(oState(window).preview.poTimer()->isActive());
    // The new preview is drawn at once: red left, blue right.
    EXPECT_EQ(shot.pixel(200, 384), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(800, 384), qRgb(0, 0, 255));
    // Capture mode is switched off again after the checks.
    oState(window).capturing = false;
}

TEST_F(PreviewTest, PNGPreviewsTheResizedSourceFittedToTheRenderArea) {
    Window window(nullptr);
    oState(window).sourceImage.reset(poMakeHalvesImage(512, 192));
    window.grab();
    // All four labels are preset to 0.125, so the checks below can see whether the conversion
    // wrote to them.
    for (QLabel *label : {oState(window).ui.AverageErrorR, oState(window).ui.AverageErrorG, oState(window).ui.AverageErrorB,
                          oState(window).ui.AverageErrorRGB})
        label->setText(QStringLiteral("0.125"));
    // Converts directly, without a paint or timer.
    window.vDoUpdatePreviewImage();

    // "Original": the source's own size.
    ASSERT_NE(oState(window).preview.poGetConvertedImage(), nullptr);
    EXPECT_EQ(oState(window).preview.poGetConvertedImage()->width, 512);
    EXPECT_EQ(oState(window).preview.poGetConvertedImage()->height, 192);
    ASSERT_NE(oState(window).preview.poGetPreviewImage(), nullptr);
    // The preview is always 1024x768, whatever the converted size.
    EXPECT_EQ(oState(window).preview.poGetPreviewImage()->size(), QSize(1024, 768));
    EXPECT_EQ(oState(window).preview.poGetPreviewImage()->format(), QImage::Format_RGB888);
    EXPECT_EQ(oState(window).preview.bIsPending(), 0);
    EXPECT_EQ(oState(window).ui.CommandLine->text(), QStringLiteral("zem <input_file> -of<output_file>"));

    // Scaled to 1024 x 384 and centred; the checkerboard above and below.
    const QImage &preview = *oState(window).preview.poGetPreviewImage();
    EXPECT_EQ(preview.pixel(256, 384), qRgb(255, 0, 0));
    EXPECT_EQ(preview.pixel(768, 384), qRgb(0, 0, 255));
    // The checkerboard alternates single pixels, white where x+y is even. So (1023, 767), where
    // the sum is 1790, is white, and (10, 191), where it is 201, is black.
    EXPECT_EQ(preview.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(preview.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(preview.pixel(0, 1), qRgb(0, 0, 0));
    EXPECT_EQ(preview.pixel(1023, 767), qRgb(255, 255, 255));
    EXPECT_EQ(preview.pixel(10, 191), qRgb(0, 0, 0));
    // Row 200 is inside the picture band, in the red half.
    EXPECT_EQ(preview.pixel(10, 200), qRgb(255, 0, 0));

    // No colour is measured for PNG: the labels keep what they showed.
    EXPECT_EQ(oState(window).ui.AverageErrorR->text(), QStringLiteral("0.125"));
    EXPECT_EQ(oState(window).ui.AverageErrorRGB->text(), QStringLiteral("0.125"));

    // The next paint draws it unscaled at the render area.
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(shot.pixel(256, 384), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(1, 0), qRgb(0, 0, 0));

    // A custom output size resizes the source first.
    oState(window).settings.OutputSizeType = OutputSizeType::Custom;
    oState(window).settings.OutputWidth = 100;
    oState(window).settings.OutputHeight = 50;
    // A custom 100x50 output changes the converted picture's size, but the preview keeps its fixed
    // 1024x768.
    window.vDoUpdatePreviewImage();
    ASSERT_NE(oState(window).preview.poGetConvertedImage(), nullptr);
    EXPECT_EQ(oState(window).preview.poGetConvertedImage()->width, 100);
    EXPECT_EQ(oState(window).preview.poGetConvertedImage()->height, 50);
    EXPECT_EQ(oState(window).preview.poGetPreviewImage()->size(), QSize(1024, 768));
}

// Screen 8 takes each component to its nearest level on its own: 14 becomes
// 0 in R, G and B. With the top 108 of 212 rows at 14 and the rest black,
// each component's error is 14 * sqrt(108 / 212) = 9.99245, and their sum
// 29.97735 shows as 29.977, not the 29.976 of the rounded labels.
TEST_F(PreviewTest, AnMSXPreviewShowsTheScreenAndItsAverageError) {
    Window window(nullptr);
    // Rows 0 to 107 are set to grey 14; rows 108 to 211 keep the values the picture was created
    // with.
    Image *source = new Image(256, 212, 3, 0, 1.0);
    for (int y = 0; y < 108; ++y)
        for (int x = 0; x < 256; ++x)
            source->vSetPixel(x, y, Color{14, 14, 14, 255});
    oState(window).sourceImage.reset(source);
    oState(window).settings.ConversionType = ConversionType::SC;
    oState(window).settings.ScreenMode = ScreenMode::Screen8;
    oState(window).settings.DitheringMode = DitheringMode::None;
    oState(window).settings.FitMode = FitMode::None;
    window.grab();
    // The paint only schedules the conversion; the timer is stopped and the conversion run
    // directly.
    ASSERT_EQ(oState(window).preview.bIsPending(), 1);
    oState(window).preview.poTimer()->stop();
    window.vDoUpdatePreviewImage();

    EXPECT_EQ(oState(window).ui.AverageErrorR->text(), QStringLiteral("9.992"));
    EXPECT_EQ(oState(window).ui.AverageErrorG->text(), QStringLiteral("9.992"));
    EXPECT_EQ(oState(window).ui.AverageErrorB->text(), QStringLiteral("9.992"));
    EXPECT_EQ(oState(window).ui.AverageErrorRGB->text(), QStringLiteral("29.977"));
    EXPECT_EQ(oState(window).ui.CommandLine->text().toStdString(), oCommandLineOf(oState(window).settings));

    // The converted picture is the screen; the preview is it fitted.
    ASSERT_NE(oState(window).preview.poGetConvertedImage(), nullptr);
    EXPECT_EQ(oState(window).preview.poGetConvertedImage()->width, 256);
    EXPECT_EQ(oState(window).preview.poGetConvertedImage()->height, 212);
    EXPECT_EQ(oState(window).preview.poGetConvertedImage()->bytesPerPixel, 3u);
    const Color top = oState(window).preview.poGetConvertedImage()->oGetPixel(10, 10);
    // Grey 14 maps to level 0 in every component.
    EXPECT_EQ(top.R + top.G + top.B, 0);
    ASSERT_NE(oState(window).preview.poGetPreviewImage(), nullptr);
    EXPECT_EQ(oState(window).preview.poGetPreviewImage()->size(), QSize(1024, 768));
    // Every source colour becomes black, so the preview's centre is black too.
    EXPECT_EQ(oState(window).preview.poGetPreviewImage()->pixel(512, 384), qRgb(0, 0, 0));

    // Moving to PNG converts again and leaves the error labels alone.
    oState(window).settings.ConversionType = ConversionType::PNG;
    // After the switch to PNG, the converted picture keeps the source's 256 width and its grey 14.
    // The RGB label still holds the screen 8 value.
    vSettle(window);
    EXPECT_EQ(oState(window).preview.poGetConvertedImage()->width, 256);
    EXPECT_EQ(oState(window).ui.AverageErrorRGB->text(), QStringLiteral("29.977"));
    const Color grey = oState(window).preview.poGetConvertedImage()->oGetPixel(10, 10);
    EXPECT_EQ(grey.R, 14);
}

// What one preview shows: the command line, the error labels (which PNG
// leaves as the last screen conversion set them), the converted picture and
// the preview picture.
std::string sShown(Window &window) {
    // Joins the command line, the RGB error label (not for PNG), the converted size and bytes, and
    // the preview bytes into one string, so two windows can be compared with a single equality.
    const Window::State state = oState(window);
    std::string shown = state.ui.CommandLine->text().toStdString() + "|";
    // The label is left out for PNG because PNG keeps whatever an earlier screen conversion wrote,
    // and a fresh window never made one.
    if (state.settings.ConversionType != ConversionType::PNG)
        shown += state.ui.AverageErrorRGB->text().toStdString() + "|";
    if (const Image *converted = state.preview.poGetConvertedImage())
        shown += std::to_string(converted->width) + "x" + std::to_string(converted->height) + "|" +
                 std::string(reinterpret_cast<const char *>(converted->pixels),
                             size_t(converted->width) * converted->height * converted->bytesPerPixel);
    // The preview's bytes are taken as Qt holds them, row padding included.
    if (const QImage *preview = state.preview.poGetPreviewImage())
        shown += std::string(reinterpret_cast<const char *>(preview->constBits()), size_t(preview->sizeInBytes()));
    return shown;
}

// The window keeps the fit of its source from one conversion to the next;
// after each change, and after a new picture of the same size is pasted, it
// shows what a window converting the same picture afresh shows.
TEST_F(PreviewTest, KeptFitsShowWhatAFreshConversionShows) {
    Window window(nullptr);
    oState(window).sourceImage.reset(poMakePhotoLikeImage(700, 500, 2));
    const struct {
        const char *name;
        Change change;
    } steps[] = {
        {"first", [](ConversionSettings &) {}},
        {"screen 5", [](ConversionSettings &s) {
             s.ConversionType = ConversionType::SC;
             s.ScreenMode = ScreenMode::Screen5;
         }},
        {"palette", [](ConversionSettings &s) { s.PaletteType = PaletteType::MSX1; }},
        {"dither", [](ConversionSettings &s) { s.DitheringMode = DitheringMode::Bayer2x2; }},
        {"display filter", [](ConversionSettings &s) { s.DisplayFilter = ResizeFilter::Bicubic; }},
        {"paste", nullptr},
        {"method", [](ConversionSettings &s) { s.DeltaMethod = DeltaMethod::Oklab; }},
        {"shift", [](ConversionSettings &s) { s.HShift = -6; }},
        {"interlace", [](ConversionSettings &s) {
             s.ScreenMode = ScreenMode::Screen7;
             s.InterlacedMode = 1;
         }},
        {"PNG", [](ConversionSettings &s) { s.ConversionType = ConversionType::PNG; }},
        {"PNG display filter", [](ConversionSettings &s) { s.DisplayFilter = ResizeFilter::Nearest; }},
        {"PNG screen mode", [](ConversionSettings &s) { s.ScreenMode = ScreenMode::Screen2; }},
        {"PNG size", [](ConversionSettings &s) { s.OutputSizeType = OutputSizeType::S640x480; }},
        {"paste again", nullptr},
        {"PNG fit mode", [](ConversionSettings &s) { s.FitMode = FitMode::Crop; }},
        {"back to screen 7", [](ConversionSettings &s) { s.ConversionType = ConversionType::TAV; }},
    };
    // Each paste makes a different 700x500 picture from an increasing seed, starting at 20.
    uint32_t seed = 20;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // A step with no change stands for a paste instead of a settings change.
        if (step.change) {
            step.change(oState(window).settings);
            window.vDoUpdatePreviewImage();
        } else {
            std::unique_ptr<Image> other(poMakePhotoLikeImage(700, 500, seed++));
            // The picture goes through the system clipboard; Paste reads it from there into the
            // window.
            QGuiApplication::clipboard()->setImage(oQImageFromImage(*other), QClipboard::Clipboard);
            window.Paste();
        }
        // The fresh window gets the same settings and a clone of the source, then converts once
        // with no earlier state.
        Window fresh(nullptr);
        oState(fresh).settings = oState(window).settings;
        oState(fresh).sourceImage.reset(oState(window).sourceImage->poClone());
        fresh.vDoUpdatePreviewImage();
        // Compared with EXPECT_TRUE, so a failure does not print the long byte strings.
        EXPECT_TRUE(sShown(window) == sShown(fresh));
    }
    // The clipboard is emptied after the test.
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

TEST_F(PreviewTest, WithoutAPictureTheUpdateDropsTheOldPreviewAndTheHelpPictureReturns) {
    Window window(nullptr);
    // A preview converted, then a change pending when the picture goes.
    oState(window).sourceImage.reset(poMakePhotoLikeImage(16, 12));
    // A first settled conversion gives a preview to drop.
    vSettle(window);
    ASSERT_NE(oState(window).preview.poGetPreviewImage(), nullptr);
    oState(window).settings.ScreenMode = ScreenMode::Screen5;
    oState(window).settings.ConversionType = ConversionType::SC;
    // The paint schedules a conversion for the screen 5 change.
    window.grab();
    ASSERT_TRUE(oState(window).preview.bIsPending());
    // The timer is stopped and the source removed, so the direct update below runs with no
    // picture.
    oState(window).preview.poTimer()->stop();
    oState(window).sourceImage.reset();
    // The update clears the converted picture and the preview and ends the pending state. It still
    // writes the command line for the current settings.
    window.vDoUpdatePreviewImage();
    EXPECT_EQ(oState(window).preview.poGetConvertedImage(), nullptr);
    EXPECT_EQ(oState(window).preview.poGetPreviewImage(), nullptr);
    EXPECT_EQ(oState(window).preview.bIsPending(), 0);
    EXPECT_EQ(oState(window).ui.CommandLine->text().toStdString(), oCommandLineOf(oState(window).settings));
    const QImage shot = window.grab().toImage();
    // Without a preview, the window again draws the default image at this coordinate.
    EXPECT_EQ(shot.pixel(512, 384), oDefaultImage().pixel(512, 384));
}

} // namespace
