/*
 * Tests the window's camera button and its handling of captured stills, each test starting from an
 * empty settings store. MessageLog installs a Qt message handler for its lifetime and gathers the
 * warnings. CameraTest supplies a still whose columns all differ, a window whose screen 8 preview
 * has already run once (returning that preview's key), and a check that no camera objects exist.
 * The tests either press the button and watch capture mode, the button text and the enabled
 * widgets, or call imageCaptured directly and compare the source, the base path and the preview
 * key with their earlier values.
 */
#include "form.h"
#include "image.h"
#include "settings.h"
#include "testphoto.h"
#include "window.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QCameraDevice>
#include <QImage>
#include <QImageCapture>
#include <QMediaDevices>
#include <QVideoSink>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <memory>

namespace {

// Collects what the window writes to Qt's message log while it lives.
class MessageLog {
public:
    // The previous handler is kept so that the destructor can put it back.
    MessageLog() { previous = qInstallMessageHandler(&vCollect); }
    ~MessageLog() {
        qInstallMessageHandler(previous);
        // The list is a static shared by every instance, so clearing it here keeps one test's
        // warnings out of the next.
        oMessages().clear();
    }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    static QStringList &oMessages() {
        static QStringList messages;
        return messages;
    }

private:
    // Only warnings are kept; no message is passed on to the previous handler.
    static void vCollect(QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg)
            oMessages().append(text);
    }

    QtMessageHandler previous;
};

class CameraTest : public EmptyStoreTest {
protected:
    // A still whose columns all differ: column x has red x / 3 and blue
    // 255 - x / 3, row y has green y / 2.
    static QImage oMakeStill(int width, int height) {
        // At width 640, column 639 has red 213 and blue 42, so a left-to-right mirror moves
        // visibly different values.
        QImage still(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                still.setPixel(x, y, qRgb(x / 3, y / 2, 255 - x / 3));
        return still;
    }

    // A window in screen 8 whose preview has run once; the key of that
    // preview, which only a new conversion changes.
    static qint64 iPrepare(Window &window) {
        oState(window).settings.ConversionType = ConversionType::SC;
        oState(window).settings.ScreenMode = ScreenMode::Screen8;
        // The source is only 32 wide, so a later converted width of 256 can only come from the
        // screen 8 conversion.
        oState(window).sourceImage.reset(poMakePhotoLikeImage(32, 24));
        oState(window).fileBasePath = QStringLiteral("/pics/in");
        window.grab();
        // The timer is stopped before the direct conversion, so no second conversion is left to
        // run later.
        oState(window).preview.poTimer()->stop();
        window.vDoUpdatePreviewImage();
        EXPECT_FALSE(oState(window).preview.bIsPending());
        const qint64 key = iPreviewKey(window);
        // A zero key would mean no preview had been made, and later comparisons with it would
        // prove nothing.
        EXPECT_NE(key, 0);
        return key;
    }

    // Nothing of the camera was made: no camera, and no video sink among the
    // window's children.
    static bool bNoCameraMade(Window &window) {
        return oState(window).camera.poGetCamera() == nullptr && window.findChildren<QVideoSink *>().isEmpty();
    }
};

// The press is answered in a warning box, not only in the message log: the
// window shows nothing else.
TEST_F(CameraTest, WithoutACameraTheButtonWarnsAndChangesNothing) {
    // Whether any video input exists decides the outcome, so the test runs only on a machine
    // without one.
    if (!QMediaDevices::defaultVideoInput().isNull())
        GTEST_SKIP() << "this machine has a camera";
    // Both recorders exist before the window, so every message and warning box it produces is
    // caught.
    MessageLog log;
    RecordedWarnings warnings;
    Window window(nullptr);
    window.grab();
    QPushButton *button = oState(window).ui.CaptureFromCamera;
    ASSERT_EQ(button->text(), QStringLiteral("Capture from camera..."));

    // Two presses check that each press warns again (the message count equals the press number)
    // and that the second press makes nothing either.
    for (int press = 1; press <= 2; ++press) {
        button->click();
        EXPECT_EQ(oState(window).capturing, 0);
        EXPECT_EQ(button->text(), QStringLiteral("Capture from camera..."));
        EXPECT_TRUE(bNoCameraMade(window));
        EXPECT_FALSE(oState(window).camera.bIsSetUp());
        EXPECT_EQ(MessageLog::oMessages().count(QStringLiteral("No camera found!")), press);
        ASSERT_EQ(warnings.shown.size(), size_t(press));
        EXPECT_EQ(warnings.shown.back().parent, &window);
        EXPECT_EQ(warnings.shown.back().title, QStringLiteral("ZEMui"));
        EXPECT_EQ(warnings.shown.back().text, QStringLiteral("No camera found!"));
    }
    // Saving and the clipboard stay usable.
    oState(window).sourceImage.reset(poMakePhotoLikeImage(8, 8));
    // Recomputing the widget states after a source is set shows that the failed set-up locked
    // neither saving nor palette loading.
    window.vUpdateWidgetsFromSettings();
    EXPECT_TRUE(oState(window).ui.SaveImage->isEnabled());
    EXPECT_TRUE(oState(window).ui.LoadPalette->isEnabled());
}

TEST_F(CameraTest, OnceSetUpTheButtonTogglesCaptureModeAndItsText) {
    Window window(nullptr);
    oState(window).sourceImage.reset(poMakePhotoLikeImage(8, 8));
    // A capture joined to no camera stands for the set-up one: its requests
    // fail, which the window does not look at.
    oState(window).camera.vAttach(std::make_unique<QImageCapture>());
    window.grab();
    QPushButton *button = oState(window).ui.CaptureFromCamera;
    const struct {
        uint8_t capturing;
        const char *text;
    } presses[] = {{1, "Take snapshot!"}, {0, "Capture from camera..."}, {1, "Take snapshot!"}};
    for (const auto &press : presses) {
        button->click();
        EXPECT_EQ(oState(window).capturing, press.capturing);
        EXPECT_EQ(button->text(), QLatin1String(press.text));
        // Capture mode locks saving, copying and the palette files.
        for (const char *name : {"SaveImage", "Copy", "LoadPalette", "SavePalette"})
            EXPECT_EQ(poWidget(window, name)->isEnabled(), press.capturing == 0) << name;
    }
    // Nothing more was made.
    EXPECT_TRUE(bNoCameraMade(window));
    // A fourth press leaves capture mode before the window is destroyed.
    button->click();
}

TEST_F(CameraTest, AStillInCaptureModeBecomesTheMirroredSourceAndIsConvertedAtOnce) {
    Window window(nullptr);
    const qint64 before = iPrepare(window);
    // Capture mode is set directly; outside it a still only reconverts the source, as the next
    // test shows.
    oState(window).capturing = true;
    const QImage still = oMakeStill(640, 480);

    // The id is arbitrary; the still is passed in as a finished capture would pass it.
    window.imageCaptured(7, still);
    ASSERT_NE(oState(window).sourceImage, nullptr);
    ASSERT_EQ(oState(window).sourceImage->width, 640);
    ASSERT_EQ(oState(window).sourceImage->height, 480);
    EXPECT_EQ(oState(window).sourceImage->bytesPerPixel, 3u);
    EXPECT_EQ(oState(window).sourceImage->pixelAspectRatio, 1.0);
    // Mirrored left to right, not top to bottom.
    for (const QPoint p : {QPoint(0, 0), QPoint(0, 479), QPoint(5, 100), QPoint(639, 240), QPoint(320, 1)}) {
        const QRgb wanted = still.pixel(p);
        const Color got = oState(window).sourceImage->oGetPixel(639 - p.x(), p.y());
        EXPECT_EQ(got.R, qRed(wanted)) << p.x() << "," << p.y();
        EXPECT_EQ(got.G, qGreen(wanted)) << p.x() << "," << p.y();
        EXPECT_EQ(got.B, qBlue(wanted)) << p.x() << "," << p.y();
    }
    EXPECT_EQ(oState(window).fileBasePath, QStringLiteral("CapturedImage"));
    ASSERT_NE(oState(window).preview.poGetConvertedImage(), nullptr);
    EXPECT_EQ(oState(window).preview.poGetConvertedImage()->width, 256);
    EXPECT_NE(oState(window).preview.poGetPreviewImage(), nullptr);
    EXPECT_NE(iPreviewKey(window), before);
    // Converted directly, so nothing is left pending for the timer.
    EXPECT_EQ(oState(window).preview.bIsPending(), 0);
    // Capture mode is cleared before the window is destroyed.
    oState(window).capturing = false;
}

TEST_F(CameraTest, AStillOutsideCaptureModeOrWithoutPixelsOnlyConvertsTheSourceAgain) {
    // A still that arrives after capture mode has been left, a null QImage, and a still 64 wide
    // with no rows.
    const struct {
        const char *name;
        bool capturing;
        QImage still;
    } cases[] = {
        {"after the snapshot", false, oMakeStill(64, 48)},
        {"an empty still", true, QImage()},
        {"a still without rows", true, QImage(64, 0, QImage::Format_RGB32)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Window window(nullptr);
        const qint64 converted = iPrepare(window);
        // The pointer is kept to show that the source object itself is not replaced.
        const Image *before = oState(window).sourceImage.get();
        oState(window).capturing = c.capturing;

        window.imageCaptured(0, c.still);
        EXPECT_EQ(oState(window).sourceImage.get(), before);
        EXPECT_EQ(oState(window).sourceImage->width, 32);
        EXPECT_EQ(oState(window).fileBasePath, QStringLiteral("/pics/in"));
        ASSERT_NE(oState(window).preview.poGetConvertedImage(), nullptr);
        EXPECT_EQ(oState(window).preview.poGetConvertedImage()->width, 256);
        // The key changes although the source is kept, so a fresh conversion ran.
        EXPECT_NE(iPreviewKey(window), converted);
        oState(window).capturing = false;
    }
}

} // namespace
