#ifndef ZEMUI_CAMERA_H
#define ZEMUI_CAMERA_H

#include <QImageCapture>
#include <QMediaCaptureSession>

#include <memory>

class QCamera;
class QVideoSink;
class QWidget;

// The default camera, set up at the first press of the window's camera
// button and active from then on until the window goes. Its stills go to the
// window's slot imageCaptured(int,QImage); the window's slot
// CaptureFromCamera() runs again once a camera permission asked for has been
// answered.
class CameraCapture {
public:
    explicit CameraCapture(QWidget *window);
    ~CameraCapture();

    CameraCapture(const CameraCapture &) = delete;
    CameraCapture &operator=(const CameraCapture &) = delete;

    bool bIsSetUp() const { return imageCapture_ != nullptr; }
    // Asks for the permission and sets the camera up; false when there is
    // none to use yet (the permission is refused or being asked for, or no
    // camera was found). A refused permission and a missing camera are
    // shown in a warning.
    bool bSetUp();
    // Joins capture to the session and sends its stills to the window; the
    // set-up does it with the camera's own.
    void vAttach(std::unique_ptr<QImageCapture> capture);
    // Asks for the next still.
    void vRequestStill();

    const QCamera *poGetCamera() const { return camera_.get(); }

private:
    QWidget *window_;
    QMediaCaptureSession session_;
    // Destroyed in the reverse order: the camera, the still capture, then
    // the sink.
    std::unique_ptr<QVideoSink> videoSink_;
    std::unique_ptr<QImageCapture> imageCapture_;
    std::unique_ptr<QCamera> camera_;
};

#endif
