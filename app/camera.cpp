// Live capture from the default camera: the button switches capture mode on
// and off, and every still that arrives in capture mode becomes the source
// picture and is converted at once.
#include "window.h"

#include "form.h"
#include "image.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QImage>
#include <QImageCapture>
#include <QMediaDevices>
#include <QPushButton>
#include <QVideoSink>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QPermissions>
#endif

namespace {

// Before Qt 6.5 there is no permission to ask for: the camera is taken as
// granted. Returns true when the set-up may go on.
bool bCameraPermissionGranted(Window *window)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const QCameraPermission permission;
    switch (qApp->checkPermission(permission)) {
    case Qt::PermissionStatus::Undetermined:
        // The answer presses the button again.
        qApp->requestPermission(permission, window, [window](const QPermission &) { window->CaptureFromCamera(); });
        return false;
    case Qt::PermissionStatus::Denied:
        qWarning("Camera permission is not granted!");
        return false;
    case Qt::PermissionStatus::Granted:
        break;
    }
#else
    Q_UNUSED(window);
#endif
    return true;
}

} // namespace

void Window::CaptureFromCamera()
{
    if (imageCapture == nullptr) {
        if (!bCameraPermissionGranted(this))
            return;
        // Without a camera no still would ever come: capture mode would only
        // lock the saving and clipboard buttons.
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull()) {
            qWarning("No camera found!");
            return;
        }
        videoSink = new QVideoSink(this);
        camera = new QCamera(device);
        captureSession.setCamera(camera);
        imageCapture = new QImageCapture;
        captureSession.setImageCapture(imageCapture);
        connect(imageCapture, SIGNAL(imageCaptured(int,QImage)), this, SLOT(imageCaptured(int,QImage)));
        // Nothing reads the frames; the session needs an output to run.
        captureSession.setVideoOutput(videoSink);
        camera->setActive(true);
    }

    if (capturing) {
        capturing = 0;
        ui->CaptureFromCamera->setText(QStringLiteral("Capture from camera..."));
    } else {
        imageCapture->capture();
        capturing = 1;
        ui->CaptureFromCamera->setText(QStringLiteral("Take snapshot!"));
    }
    vUpdateWidgetsFromSettings();
}

// A still that arrives after capture mode was left is not taken; it only
// converts the current source again.
void Window::imageCaptured(int requestId, const QImage &img)
{
    Q_UNUSED(requestId);
    if (capturing && img.width() != 0 && img.height() != 0 &&
        bCheckPictureSize(img.width(), img.height(), 3, "camera", "Window::imageCaptured", __LINE__)) {
        // Mirrored, so that the preview moves the way the user does.
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
        const QImage mirrored = img.flipped(Qt::Horizontal);
#else
        const QImage mirrored = img.mirrored(true, false);
#endif
        Image *image = poImageFromQImage(mirrored);
        delete sourceImage;
        sourceImage = image;
        fileBasePath = QStringLiteral("CapturedImage");
    }
    vDoUpdatePreviewImage();
    ui->renderArea->update();
}
