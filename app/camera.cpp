#include "camera.h"

#include "warningbox.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QImageCapture>
#include <QMediaDevices>
#include <QMetaObject>
#include <QString>
#include <QVideoSink>
#include <QWidget>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QPermissions>
#endif

namespace {

// Written to the message log and shown in a box: the press of the button
// changes nothing else in the window, which would leave the user guessing.
void vWarnNoCamera(QWidget *window, const char *text)
{
    qWarning("%s", text);
    vShowWarning({window, QStringLiteral("ZEMui"), QString::fromLatin1(text)});
}

// Before Qt 6.5 there is no permission to ask for: the camera is taken as
// granted. Returns true when the set-up may go on.
bool bCameraPermissionGranted(QWidget *window)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const QCameraPermission permission;
    switch (qApp->checkPermission(permission)) {
    case Qt::PermissionStatus::Undetermined:
        // The answer presses the button again.
        qApp->requestPermission(permission, window, [window](const QPermission &) {
            QMetaObject::invokeMethod(window, "CaptureFromCamera", Qt::DirectConnection);
        });
        return false;
    case Qt::PermissionStatus::Denied:
        vWarnNoCamera(window, "Camera permission is not granted!");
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

CameraCapture::CameraCapture(QWidget *window) : window_(window) {}

CameraCapture::~CameraCapture() = default;

bool CameraCapture::bSetUp()
{
    if (!bCameraPermissionGranted(window_))
        return false;
    // Without a camera no still would ever come: capture mode would only
    // lock the saving and clipboard buttons.
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        vWarnNoCamera(window_, "No camera found!");
        return false;
    }
    videoSink_ = std::make_unique<QVideoSink>(window_);
    camera_ = std::make_unique<QCamera>(device);
    session_.setCamera(camera_.get());
    vAttach(std::make_unique<QImageCapture>());
    // Nothing reads the frames; the session needs an output to run.
    session_.setVideoOutput(videoSink_.get());
    camera_->setActive(true);
    return true;
}

void CameraCapture::vAttach(std::unique_ptr<QImageCapture> capture)
{
    imageCapture_ = std::move(capture);
    session_.setImageCapture(imageCapture_.get());
    QObject::connect(imageCapture_.get(), SIGNAL(imageCaptured(int,QImage)), window_,
                     SLOT(imageCaptured(int,QImage)));
}

void CameraCapture::vRequestStill()
{
    if (imageCapture_ != nullptr)
        imageCapture_->capture();
}
