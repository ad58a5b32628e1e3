#ifndef ZEMUI_WINDOW_H
#define ZEMUI_WINDOW_H

#include "settings.h"

#include <QMediaCaptureSession>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class ColorButton;
class Image;
class QCamera;
class QDragEnterEvent;
class QDropEvent;
class QImage;
class QImageCapture;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QVideoSink;
struct Ui_Window;

// The program's one window: the form with every setting, the live preview of
// the loaded picture converted by those settings, and the ways of bringing
// pictures in and out. Every slot only stores its widget's value into
// settings; the paint handler notices the change and schedules the
// conversion.
class Window : public QWidget {
    Q_OBJECT

public:
    explicit Window(QWidget *parent);
    ~Window() override;

    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    // Writes the whole record into the widgets and enables them by the
    // settings, the source picture, the clipboard and capture mode.
    void vUpdateWidgetsFromSettings();
    // The custom palette and its selection onto the 16 colour buttons.
    void vUpdateColorButtons();
    // The About box's text: version, source revision and build time.
    static QString oGetAboutText();
    // A Qt picture as an RGB picture of the engine (rows bottom-up, pixel
    // aspect 1.0); never null. The caller deletes it.
    static Image *poImageFromQImage(const QImage &picture);
    // An engine picture as an RGB Qt picture of the same size; grey pixels
    // become grey, alpha is dropped. The caller deletes it.
    static QImage *poQImageFromImage(const Image *image);
    // The save dialog's filter for the conversion type, screen and interlace
    // of the settings; empty for a type outside the enumeration.
    QString oGetSaveFileFilter() const;

    Ui_Window *ui;
    // Entry i is the form's button named color followed by i.
    ColorButton *colorButtons[kPaletteSize];
    Image *sourceImage;
    Image *convertedImage;
    QImage *defaultImage;
    QImage *hourGlassImage;
    QImage *previewImage;
    QTimer previewTimer;
    ConversionSettings settings;
    // The record as the previous paint left it; all zero makes the next
    // paint treat every field as changed.
    ConversionSettings snapshot;
    uint8_t capturing;
    uint8_t previewPending;
    uint8_t clipboardHasImage;
    QString fileBasePath;
    QString palettePath;
    QSettings settingsStore;
    QMediaCaptureSession captureSession;
    QVideoSink *videoSink;
    QImageCapture *imageCapture;
    QCamera *camera;

public slots:
    void vDoUpdatePreviewImage();
    void B(int value);
    void BrightnessWeight(int value);
    void ConversionType(int index);
    void CustomInputAspectRatio();
    void CustomOutputAspectRatio();
    void DeltaMethod(int index);
    void DisplayFilter(int index);
    void BayerLowThreshold(int value);
    void BayerHighThreshold(int value);
    void ErrorDiffusionFactor(int value);
    void FitMode(int index);
    void G(int value);
    void GetFromImage();
    void HorizontalShift(int value);
    void InputAspectRatioType(int index);
    void InterlacedMode(bool checked);
    void OutputAspectRatioType(int index);
    void OutputHeight();
    void OutputSizeType(int index);
    void OutputWidth();
    void DitheringMode(int index);
    void BayerFactor(int value);
    void PaletteDetailsEnhancement(int value);
    void PaletteType(int index);
    void R(int value);
    void RGB2YJKMethod(int index);
    void RealMSXAspectRatio(bool checked);
    void ResizeFilter(int index);
    void Screen10Palette(bool checked);
    void Screen2DetailsEnhancement(int value);
    void ScreenMode(int index);
    void YJK2RGBInterpolation(int index);
    void YJKDetailsEnhancement(int value);
    void ResetToDefaults();
    void SaveImage();
    void LoadPalette();
    void SavePalette();
    void Copy();
    void Paste();
    void About();
    void vColorButtonDragAndDropped(int receivingIndex, int draggedIndex);
    void vColorButtonClicked(int index);
    void CaptureFromCamera();
    void imageCaptured(int requestId, const QImage &img);
    void processClipboardChange();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

#endif
