#ifndef ZEMUI_WINDOW_H
#define ZEMUI_WINDOW_H

#include "camera.h"
#include "form.h"
#include "paletteeditor.h"
#include "previewloop.h"
#include "settings.h"
#include "settingswidgets.h"

#include <QSettings>
#include <QString>
#include <QWidget>

#include <memory>

class Image;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QImage;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

// The program's one window: the form with every setting, the live preview of
// the loaded picture converted by those settings, the custom palette, and the
// ways of bringing pictures in and out. Every setting slot only stores its
// widget's value into the settings record; the paint handler notices the
// change and schedules the conversion.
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
    // The About box's text: version, source revision and build time.
    static QString oGetAboutText();

    // What the window holds, by reference, for the tests and the benchmarks
    // to look into and set up; the program itself never calls it.
    struct State {
        const Ui_Window &ui;
        ConversionSettings &settings;
        std::unique_ptr<Image> &sourceImage;
        bool &capturing;
        bool &clipboardHasImage;
        QString &fileBasePath;
        PreviewLoop &preview;
        CameraCapture &camera;
    };
    State oGetStateForTest();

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
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void vConnectSignals();
    // Every way in (paste, drop, camera) replaces the source this way.
    void vSetSourceImage(std::unique_ptr<Image> image, const QString &basePath);

    // The form's widgets are children of the window; this only points at
    // them. Set up before every member below, which reach the widgets.
    Ui_Window ui;
    // The record that the setting slots write and every conversion reads.
    ConversionSettings settings;
    // The picture that every conversion starts from; null until one is
    // loaded.
    std::unique_ptr<Image> sourceImage;
    bool capturing;
    bool clipboardHasImage;
    // Directory and base name of the last file dropped or saved, or the name
    // of a pasted or captured picture: where the save dialog starts.
    QString fileBasePath;
    QSettings settingsStore;
    PreviewLoop preview;
    SettingsWidgets settingsWidgets;
    PaletteEditor palette;
    CameraCapture camera;
};

#endif
