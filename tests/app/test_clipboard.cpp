/*
 * Tests copy and paste between the window and the system clipboard; each test starts and ends with
 * an empty clipboard. The copy tests convert a photo-like source as screen 5 and check that the
 * clipboard receives the 256 x 212 converted picture. The paste tests put a picture, PNG bytes or
 * text on the clipboard, then check the window's source, base path, conversion and preview key.
 * oWritePNG uses libpng to write PNG variants that can be compared byte for byte between
 * poDecodeOfferedPNG's direct decode and Qt's decode. Further tests send the keys through focused
 * widgets and watch the clipboard watcher turn the Paste button on and off.
 */
#include "clipboardpng.h"
#include "form.h"
#include "image.h"
#include "qtpicture.h"
#include "settings.h"
#include "testphoto.h"
#include "window.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include <png.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

class ClipboardTest : public EmptyStoreTest {
protected:
    void SetUp() override {
        EmptyStoreTest::SetUp();
        // Cleared in both SetUp and TearDown, so a picture left by one test cannot enable Paste or
        // feed a paste in another.
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    }
    void TearDown() override {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        EmptyStoreTest::TearDown();
    }

    static QClipboard *poClipboard() { return QGuiApplication::clipboard(); }

    // Delivered to the window as a key press that no child widget took.
    static bool bPressKey(Window &window, int key, Qt::KeyboardModifiers modifiers) {
        // sendEvent delivers straight to the window, skipping the focused widget. The accepted
        // flag after the call tells whether the window took the key; OtherKeysDoNothingAndPassOn
        // expects false.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&window, &event);
        return event.isAccepted();
    }

    // A window whose preview has converted a photo-like source as screen 5.
    static void vConvertScreen5(Window &window) {
        oState(window).settings.ConversionType = ConversionType::SC;
        oState(window).settings.ScreenMode = ScreenMode::Screen5;
        oState(window).sourceImage.reset(poMakePhotoLikeImage(320, 240));
        // The first paint comes before the direct conversion, and the second repaints with the
        // converted picture, so no timer wait is needed.
        window.grab();
        window.vDoUpdatePreviewImage();
        window.grab();
    }

    // A 100 x 50 picture with an alpha channel: opaque red left, half
    // transparent green right.
    static QImage oMakePastedPicture() {
        QImage picture(100, 50, QImage::Format_ARGB32);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                picture.setPixel(x, y, x < 50 ? qRgba(255, 0, 0, 255) : qRgba(0, 255, 0, 128));
        return picture;
    }
};

using Way = std::function<void(Window &)>;

TEST_F(ClipboardTest, CopyPutsTheScreenPictureOnTheClipboardNotTheFittedPreview) {
    const struct {
        const char *name;
        Way copy;
    } ways[] = {
        {"button", [](Window &w) { oState(w).ui.Copy->click(); }},
        {"Ctrl+C", [](Window &w) { EXPECT_TRUE(bPressKey(w, Qt::Key_C, Qt::ControlModifier)); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        poClipboard()->clear(QClipboard::Clipboard);
        Window window(nullptr);
        vConvertScreen5(window);
        ASSERT_NE(oState(window).preview.poGetConvertedImage(), nullptr);
        ASSERT_TRUE(oState(window).ui.Copy->isEnabled());

        // Each way must place the 256 x 212 screen picture, not the picture fitted to the render
        // area.
        way.copy(window);
        const QImage copied = poClipboard()->image(QClipboard::Clipboard);
        ASSERT_EQ(copied.size(), QSize(256, 212));
        const QImage wanted = oQImageFromImage(*oState(window).preview.poGetConvertedImage());
        // Both sides are in RGB888, so only pixel values are compared, not formats.
        EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB888), wanted);
    }
}

TEST_F(ClipboardTest, CopyWithoutAConvertedPictureLeavesTheClipboardAlone) {
    // A 3 x 3 marker, a size no screen picture has, so any copy over it would show.
    QImage marker(3, 3, QImage::Format_RGB32);
    marker.fill(qRgb(1, 2, 3));
    poClipboard()->setImage(marker, QClipboard::Clipboard);
    Window window(nullptr);
    window.grab();

    // Both the slot and the key run with no converted picture; the key is still accepted, yet the
    // marker must stay.
    window.Copy();
    EXPECT_TRUE(bPressKey(window, Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(poClipboard()->image(QClipboard::Clipboard).size(), QSize(3, 3));
}

TEST_F(ClipboardTest, PasteReplacesTheSourceWithAnRGBPictureAndConvertsAtOnce) {
    const struct {
        const char *name;
        bool capturing;
        Way paste;
    } ways[] = {
        {"button", false, [](Window &w) { oState(w).ui.Paste->click(); }},
        {"Ctrl+V", false, [](Window &w) { EXPECT_TRUE(bPressKey(w, Qt::Key_V, Qt::ControlModifier)); }},
        // The key works in capture mode, where the button is disabled.
        {"Ctrl+V while capturing", true,
         [](Window &w) { EXPECT_TRUE(bPressKey(w, Qt::Key_V, Qt::ControlModifier)); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        poClipboard()->setImage(oMakePastedPicture(), QClipboard::Clipboard);
        Window window(nullptr);
        oState(window).settings.ConversionType = ConversionType::SC;
        oState(window).settings.ScreenMode = ScreenMode::Screen8;
        // A custom input aspect of 2.0 lets the pixelAspectRatio check below show that the paste
        // ignores it.
        oState(window).settings.InputAspectRatioType = AspectRatioType::Custom;
        oState(window).settings.CustomInputAspectRatio = 2.0;
        oState(window).sourceImage.reset(poMakePhotoLikeImage(16, 16));
        oState(window).capturing = way.capturing;
        window.grab();
        oState(window).preview.poTimer()->stop();
        // Capture mode converted inside the paint; only a new conversion
        // gives a new preview.
        const qint64 converted = iPreviewKey(window);
        const Image *before = oState(window).sourceImage.get();
        // The button is enabled exactly when the window is not capturing.
        EXPECT_EQ(oState(window).ui.Paste->isEnabled(), !way.capturing);

        way.paste(window);
        ASSERT_NE(oState(window).sourceImage, nullptr);
        EXPECT_NE(oState(window).sourceImage.get(), before);
        EXPECT_EQ(oState(window).sourceImage->width, 100);
        EXPECT_EQ(oState(window).sourceImage->height, 50);
        // Three bytes per pixel: the alpha channel is not kept.
        EXPECT_EQ(oState(window).sourceImage->bytesPerPixel, 3u);
        // The input aspect type is for files: a pasted picture has square
        // pixels.
        EXPECT_EQ(oState(window).sourceImage->pixelAspectRatio, 1.0);
        const Color left = oState(window).sourceImage->oGetPixel(10, 5);
        EXPECT_EQ(left.R, 255);
        EXPECT_EQ(left.G, 0);
        // The alpha is dropped, not blended.
        const Color right = oState(window).sourceImage->oGetPixel(90, 45);
        EXPECT_EQ(right.R, 0);
        EXPECT_EQ(right.G, 255);
        EXPECT_EQ(right.B, 0);
        EXPECT_EQ(oState(window).fileBasePath, QStringLiteral("PastedImage"));
        // Converted at once, without the timer.
        EXPECT_EQ(oState(window).preview.bIsPending(), 0);
        EXPECT_FALSE(oState(window).preview.poTimer()->isActive());
        ASSERT_NE(oState(window).preview.poGetConvertedImage(), nullptr);
        EXPECT_EQ(oState(window).preview.poGetConvertedImage()->width, 256);
        EXPECT_NE(iPreviewKey(window), converted);
        // Capture mode is cleared before the window is destroyed.
        oState(window).capturing = false;
    }
}

// PNG data as another program offers it (bytes, no picture of this
// program's own) is decoded as QClipboard::image decodes it, whatever the
// kind of PNG: a paletted one with transparency, grey, 16-bit RGBA, and one
// too large for the bands of the conversion to engine rows.
TEST_F(ClipboardTest, OfferedPNGDataIsPastedAsQtDecodesIt) {
    const std::unique_ptr<Image> photo(poMakePhotoLikeImage(300, 140, 8));
    const QImage rgb = oQImageFromImage(*photo);
    QImage paletted = rgb.convertToFormat(QImage::Format_Indexed8);
    QList<QRgb> colors = paletted.colorTable();
    // The first palette entry becomes fully transparent, giving the paletted case a transparent
    // colour.
    colors[0] = qRgba(qRed(colors[0]), qGreen(colors[0]), qBlue(colors[0]), 0);
    paletted.setColorTable(colors);
    const QImage pictures[] = {rgb, rgb.convertToFormat(QImage::Format_ARGB32), paletted,
                               rgb.convertToFormat(QImage::Format_Grayscale8),
                               rgb.convertToFormat(QImage::Format_RGBA64)};
    for (const QImage &picture : pictures) {
        SCOPED_TRACE(int(picture.format()));
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
        Window window(nullptr);
        // QClipboard::setMimeData takes ownership of the data object, so it is never deleted here.
        QMimeData *data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png);
        poClipboard()->setMimeData(data, QClipboard::Clipboard);
        window.Paste();
        ASSERT_NE(oState(window).sourceImage, nullptr);
        // The reference is Qt's decode of the same bytes, passed through the same conversion to an
        // engine picture.
        const std::unique_ptr<Image> wanted(poImageFromQImage(QImage::fromData(png)));
        ASSERT_EQ(oState(window).sourceImage->width, wanted->width);
        ASSERT_EQ(oState(window).sourceImage->height, wanted->height);
        // Compares every RGB byte of the two pictures.
        EXPECT_EQ(memcmp(oState(window).sourceImage->pixels, wanted->pixels, size_t(wanted->width) * wanted->height * 3),
                  0);
        EXPECT_NE(oState(window).preview.poGetPreviewImage(), nullptr);
    }
}

// A PNG of the picture as another program may write it: 8-bit RGB or RGBA
// (the alpha varying, 0 included) or 16-bit RGB, interlaced or not, with a
// gAMA, sRGB or tRNS chunk.
struct PNGKind {
    const char *name;
    int colorType;
    int bitDepth;
    bool interlaced;
    double gamma; // 0: no gAMA chunk
    bool srgb;
    // When set, oWritePNG writes a tRNS key equal to the pixel at (0, 0).
    bool transparentColor;
};

QByteArray oWritePNG(const Image &picture, const PNGKind &kind) {
    QByteArray bytes;
    // Default error handling: libpng errors jump back to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // On an error the structs are freed and an empty array returned; the caller asserts against an
    // empty result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return QByteArray();
    }
    // Output is appended to bytes through the callback, so no file is written; no flush function
    // is given.
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<QByteArray *>(png_get_io_ptr(p))->append(reinterpret_cast<const char *>(data),
                                                                 static_cast<qsizetype>(length));
        },
        nullptr);
    png_set_IHDR(png, info, picture.width, picture.height, kind.bitDepth, kind.colorType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (kind.gamma != 0.0)
        png_set_gAMA(png, info, kind.gamma);
    if (kind.srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    // With tRNS, every pixel of the same colour as the first one becomes transparent when decoded.
    png_color_16 key = {};
    const Color first = picture.oGetPixel(0, 0);
    key.red = first.R;
    key.green = first.G;
    key.blue = first.B;
    if (kind.transparentColor)
        png_set_tRNS(png, info, nullptr, 0, &key);
    png_write_info(png, info);
    // RGBA and RGB are the only colour types the cases use.
    const int channels = kind.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    // 8-bit values take one byte each, 16-bit values take two.
    const int bytesPerValue = kind.bitDepth / 8;
    std::vector<uint8_t> rows(size_t(picture.width) * picture.height * channels * bytesPerValue);
    std::vector<png_bytep> pointers;
    for (int32_t y = 0; y < picture.height; ++y) {
        uint8_t *row = rows.data() + size_t(y) * picture.width * channels * bytesPerValue;
        pointers.push_back(row);
        for (int32_t x = 0; x < picture.width; ++x) {
            const Color c = picture.oGetPixel(x, y);
            // The alpha, x * 7 + y * 3 cut to 8 bits, varies across the picture and is 0 at (0,
            // 0); x = 1, y = 2 gives 13.
            const uint8_t values[4] = {c.R, c.G, c.B, uint8_t(x * 7 + y * 3)};
            for (int v = 0; v < channels; ++v)
                for (int b = 0; b < bytesPerValue; ++b)
                    row[(x * channels + v) * bytesPerValue + b] = uint8_t(values[v] + b * 37);
        }
    }
    // png_write_image makes the interlace passes itself when interlacing is set.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// The kinds whose colour bytes Qt's decode leaves as they are (8-bit RGB and
// RGBA without tRNS, whatever the interlace or colour chunks) are decoded
// straight into engine rows; every other kind, and data that makes libpng
// warn (a damaged ancillary chunk), is left to Qt. Either way the paste
// gives the bytes of Qt's decode.
TEST_F(ClipboardTest, OfferedPNGDataDecodedStraightIntoEngineRowsGivesQtsBytes) {
    const std::unique_ptr<Image> photo(poMakePhotoLikeImage(203, 77, 4));
    const struct {
        PNGKind kind;
        bool damageGamma;
        bool straight;
    } cases[] = {
        {{"RGB", PNG_COLOR_TYPE_RGB, 8, false, 0.0, false, false}, false, true},
        {{"RGB interlaced", PNG_COLOR_TYPE_RGB, 8, true, 0.0, false, false}, false, true},
        {{"RGB gamma 2.2", PNG_COLOR_TYPE_RGB, 8, false, 1.0 / 2.2, false, false}, false, true},
        {{"RGB linear", PNG_COLOR_TYPE_RGB, 8, false, 1.0, false, false}, false, true},
        {{"RGB sRGB", PNG_COLOR_TYPE_RGB, 8, false, 0.0, true, false}, false, true},
        {{"RGBA interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 0.0, false, false}, false, true},
        {{"RGBA gamma", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0.8, false, false}, false, true},
        {{"RGB transparent colour", PNG_COLOR_TYPE_RGB, 8, false, 0.0, false, true}, false, false},
        {{"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, false, 0.0, false, false}, false, false},
        {{"RGB damaged gAMA", PNG_COLOR_TYPE_RGB, 8, false, 0.5, false, false}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind.name);
        QByteArray png = oWritePNG(*photo, c.kind);
        ASSERT_FALSE(png.isEmpty());
        if (c.damageGamma) {
            // The last byte of the chunk's checksum, after its type and 4 bytes of data.
            const qsizetype at = png.indexOf("gAMA");
            ASSERT_GT(at, 0);
            // The XOR changes the byte whatever its value, so the checksum no longer matches and
            // libpng warns.
            png[at + 11] = char(png[at + 11] ^ 0x55);
        }
        const std::unique_ptr<Image> wanted(poImageFromQImage(QImage::fromData(png)));
        ASSERT_GT(wanted->width, 0);
        QMimeData *data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png);
        poClipboard()->setMimeData(data, QClipboard::Clipboard);
        // Called directly to learn which path the paste takes: the result is non-null only for
        // kinds decoded straight.
        const std::unique_ptr<Image> straight = poDecodeOfferedPNG();
        EXPECT_EQ(straight != nullptr, c.straight);
        Window window(nullptr);
        window.Paste();
        // Both the direct result, when there is one, and the pasted source must match Qt's decode.
        for (const Image *got : {straight.get(), oState(window).sourceImage.get()}) {
            if (got == nullptr)
                continue;
            ASSERT_EQ(got->width, wanted->width);
            ASSERT_EQ(got->height, wanted->height);
            EXPECT_EQ(got->bytesPerPixel, 3u);
            EXPECT_EQ(got->pixelAspectRatio, 1.0);
            EXPECT_EQ(memcmp(got->pixels, wanted->pixels, size_t(wanted->width) * wanted->height * 3), 0);
        }
        EXPECT_NE(oState(window).sourceImage, nullptr);
    }
}

TEST_F(ClipboardTest, PasteWithNoPictureOnTheClipboardChangesNothing) {
    // Text only, with no picture in any form.
    poClipboard()->setText(QStringLiteral("no picture"), QClipboard::Clipboard);
    Window window(nullptr);
    oState(window).sourceImage.reset(poMakePhotoLikeImage(16, 16));
    oState(window).fileBasePath = QStringLiteral("/pics/in");
    window.grab();
    const Image *before = oState(window).sourceImage.get();

    window.Paste();
    EXPECT_TRUE(bPressKey(window, Qt::Key_V, Qt::ControlModifier));
    EXPECT_EQ(oState(window).sourceImage.get(), before);
    EXPECT_EQ(oState(window).fileBasePath, QStringLiteral("/pics/in"));
    // Still null: no conversion was run.
    EXPECT_EQ(oState(window).preview.poGetConvertedImage(), nullptr);
}

// Pressed as a user presses them, the keys go to the focused widget first. A
// combo box, a slider, a check box or a button leaves them to the window; a
// line edit copies and pastes its own text.
TEST_F(ClipboardTest, TheKeysWorkWhicheverWidgetHasTheFocusButALineEdit) {
    const struct {
        const char *focus;
        bool lineEdit;
    } cases[] = {
        {"ScreenMode", false},     {"ConversionType", false}, {"ErrorDiffusionFactor", false},
        {"InterlacedMode", false}, {"SaveImage", false},      {"CustomInputAspectRatio", true},
        {"CommandLine", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.focus);
        // Each window starts from the defaults, as the previous one saved its
        // settings.
        vClearStore();
        Window window(nullptr);
        // The window must be shown and active before a widget can really take the focus.
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Set so that the CustomInputAspectRatio line edit, one of the focused cases, passes the
        // enabled check below.
        oState(window).settings.InputAspectRatioType = AspectRatioType::Custom;
        vConvertScreen5(window);
        QWidget *focus = poWidget(window, c.focus);
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(focus->isEnabled());
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        const Image *before = oState(window).sourceImage.get();

        // Both a picture and text are offered, so the outcome shows which one the focused widget
        // takes.
        QMimeData *data = new QMimeData;
        data->setImageData(oMakePastedPicture());
        data->setText(QStringLiteral("123"));
        poClipboard()->setMimeData(data, QClipboard::Clipboard);
        // keyClick goes to the focused widget, unlike bPressKey.
        QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        if (c.lineEdit) {
            EXPECT_EQ(oState(window).sourceImage.get(), before);
            EXPECT_TRUE(qobject_cast<QLineEdit *>(focus)->text().contains(QStringLiteral("123")));
        } else {
            ASSERT_NE(oState(window).sourceImage.get(), before);
            EXPECT_EQ(oState(window).sourceImage->width, 100);
            EXPECT_EQ(oState(window).fileBasePath, QStringLiteral("PastedImage"));
        }

        // Emptied first, so the copy's result cannot be mistaken for the data pasted before.
        poClipboard()->clear(QClipboard::Clipboard);
        // A line edit copies only its selection; selecting everything makes the clipboard text
        // equal the whole edit text.
        if (c.lineEdit)
            qobject_cast<QLineEdit *>(focus)->selectAll();
        QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
        if (c.lineEdit) {
            EXPECT_TRUE(poClipboard()->image(QClipboard::Clipboard).isNull());
            EXPECT_EQ(poClipboard()->text(QClipboard::Clipboard), qobject_cast<QLineEdit *>(focus)->text());
        } else {
            EXPECT_EQ(poClipboard()->image(QClipboard::Clipboard).size(), QSize(256, 212));
        }
        // Neither key moves the focus away from the widget.
        EXPECT_EQ(QApplication::focusWidget(), focus);
    }
}

TEST_F(ClipboardTest, OtherKeysDoNothingAndPassOn) {
    poClipboard()->setImage(oMakePastedPicture(), QClipboard::Clipboard);
    Window window(nullptr);
    window.grab();
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_V, Qt::NoModifier}, {Qt::Key_C, Qt::AltModifier}, {Qt::Key_X, Qt::ControlModifier}};
    for (const auto &key : keys) {
        EXPECT_FALSE(bPressKey(window, key.key, key.modifiers)) << key.key;
        // The picture on the clipboard is never pasted.
        EXPECT_EQ(oState(window).sourceImage, nullptr);
    }
}

TEST_F(ClipboardTest, TheWatcherEnablesPasteWhileTheClipboardHoldsAPicture) {
    Window window(nullptr);
    window.grab();
    // Each check below follows its clipboard change with no event loop run, so the watcher must
    // update at once.
    ASSERT_EQ(oState(window).clipboardHasImage, 0);
    ASSERT_FALSE(oState(window).ui.Paste->isEnabled());

    poClipboard()->setImage(oMakePastedPicture(), QClipboard::Clipboard);
    EXPECT_EQ(oState(window).clipboardHasImage, 1);
    EXPECT_TRUE(oState(window).ui.Paste->isEnabled());

    poClipboard()->setText(QStringLiteral("text"), QClipboard::Clipboard);
    EXPECT_EQ(oState(window).clipboardHasImage, 0);
    EXPECT_FALSE(oState(window).ui.Paste->isEnabled());

    // In capture mode the button stays off whatever the clipboard holds.
    oState(window).capturing = true;
    poClipboard()->setImage(oMakePastedPicture(), QClipboard::Clipboard);
    EXPECT_EQ(oState(window).clipboardHasImage, 1);
    EXPECT_FALSE(oState(window).ui.Paste->isEnabled());
    // Capture mode is cleared before the window is destroyed.
    oState(window).capturing = false;
}

} // namespace
