// The live preview: the paint handler notices changes of the settings record
// against its snapshot and schedules the conversion, the timer's slot runs
// it and fits the result to the render area.
#include "window.h"

#include "commandline.h"
#include "form.h"
#include "format_png.h"
#include "format_tav.h"
#include "image.h"
#include "numbertext.h"
#include "settings.h"

#include <QImage>
#include <QImageCapture>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <cstring>
#include <memory>

namespace {

constexpr int kPreviewDelayMs = 250;
constexpr size_t kCommandLineBytes = 16384;

// The fields that the enable rules read and that the colour buttons show: a
// change of any other field needs no refresh of the widgets.
bool bWidgetsNeedRefresh(const ConversionSettings &a, const ConversionSettings &b)
{
    return a.ScreenMode != b.ScreenMode || a.DeltaMethod != b.DeltaMethod || a.DitheringMode != b.DitheringMode ||
           a.PaletteType != b.PaletteType || a.ConversionType != b.ConversionType ||
           a.Screen10Palette != b.Screen10Palette || a.InputAspectRatioType != b.InputAspectRatioType ||
           a.OutputAspectRatioType != b.OutputAspectRatioType || a.OutputSizeType != b.OutputSizeType ||
           a.SelectedPaletteEntry != b.SelectedPaletteEntry ||
           memcmp(a.CustomPalette, b.CustomPalette, sizeof a.CustomPalette) != 0;
}

// Every type but PNG is previewed by the same screen conversion. A move
// between two of them keeps the preview only when it changes neither the
// interlace nor the use of a palette, which the types that are no MSX screen
// files (SPR, RAW, RES) switch off.
bool bSamePreviewForBothTypes(const ConversionSettings &a, const ConversionSettings &b)
{
    return (a.ConversionType == ConversionType::PNG) == (b.ConversionType == ConversionType::PNG) &&
           a.bIsInterlaced() == b.bIsInterlaced() && a.bUsesPalette() == b.bUsesPalette();
}

void vShowCommandLine(const ConversionSettings &settings, QLineEdit *edit)
{
    const std::unique_ptr<char[]> text(new char[kCommandLineBytes]);
    vGetCommandLine(&settings, text.get(), kCommandLineBytes);
    edit->setText(QString::fromUtf8(text.get()));
}

} // namespace

void Window::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (bWidgetsNeedRefresh(settings, snapshot))
        vUpdateWidgetsFromSettings();

    // What the preview does not show is taken over without converting.
    if (bSamePreviewForBothTypes(settings, snapshot)) {
        if (snapshot.ConversionType != settings.ConversionType)
            vShowCommandLine(settings, ui->CommandLine);
        snapshot.ConversionType = settings.ConversionType;
    }
    if (!settings.bUsesPalette())
        memcpy(snapshot.CustomPalette, settings.CustomPalette, sizeof snapshot.CustomPalette);
    snapshot.SelectedPaletteEntry = settings.SelectedPaletteEntry;

    if (!settings.bEquals(snapshot) && sourceImage != nullptr) {
        // Every change restarts the wait, so a slider drag converts once,
        // after it stops.
        previewTimer.stop();
        if (capturing) {
            vDoUpdatePreviewImage();
        } else {
            ui->renderArea->update();
            previewPending = 1;
            previewTimer.start(kPreviewDelayMs);
        }
    }
    snapshot = settings;

    {
        QPainter painter(this);
        const QRect area = ui->renderArea->geometry();
        const QImage *picture = previewImage;
        if (picture == nullptr && !previewPending)
            picture = defaultImage;
        if (picture != nullptr)
            painter.drawImage(area.topLeft(), *picture);
        if (previewPending)
            painter.drawImage(QPoint(area.x() + (area.width() - hourGlassImage->width()) / 2,
                                     area.y() + (area.height() - hourGlassImage->height()) / 2),
                              *hourGlassImage);
    }
    if (capturing && imageCapture != nullptr)
        imageCapture->capture();
}

void Window::vDoUpdatePreviewImage()
{
    vShowCommandLine(settings, ui->CommandLine);

    delete convertedImage;
    convertedImage = nullptr;
    if (sourceImage != nullptr) {
        if (settings.ConversionType == ConversionType::PNG) {
            // No colour is measured: the error labels keep the last MSX
            // conversion's values.
            oWriteImageToPNGFile(sourceImage, &settings, nullptr, &convertedImage);
        } else {
            // Every other type shows the same screen conversion, so one
            // preview serves them all.
            const ColorError error =
                oWriteImageToTAVFile(sourceImage, &settings, nullptr, &convertedImage, nullptr, 0);
            ui->AverageErrorR->setText(oFormatReal(error.errorR));
            ui->AverageErrorG->setText(oFormatReal(error.errorG));
            ui->AverageErrorB->setText(oFormatReal(error.errorB));
            ui->AverageErrorRGB->setText(oFormatReal(error.errorR + error.errorG + error.errorB));
        }
    }

    delete previewImage;
    previewImage = nullptr;
    if (convertedImage != nullptr) {
        Image *fitted = convertedImage->poClone();
        Rect covered;
        fitted->vFit(ui->renderArea->width(), ui->renderArea->height(), 1.0, FitMode::Fit, settings.DisplayFilter,
                     &covered, 1, 0);
        previewImage = poQImageFromImage(fitted);
        delete fitted;
    }
    ui->renderArea->update();
    previewPending = 0;
}

Image *Window::poImageFromQImage(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    Image *image = new Image(rgb.width(), rgb.height(), 3, 2, 1.0);
    // A size the engine refuses gives an empty picture, with nothing to copy.
    if (image->width != rgb.width() || image->height != rgb.height())
        return image;
    const size_t rowBytes = static_cast<size_t>(image->width) * 3;
    for (int32_t r = 0; r < image->height; ++r)
        memcpy(image->pixels + r * rowBytes, rgb.constScanLine(image->height - 1 - r), rowBytes);
    return image;
}

QImage *Window::poQImageFromImage(const Image *image)
{
    QImage *picture = new QImage(image->width, image->height, QImage::Format_RGB888);
    // A picture Qt could not allocate is null and has no rows to fill.
    if (picture->isNull())
        return picture;
    const int32_t width = image->width;
    const uint32_t bytesPerPixel = image->bytesPerPixel;
    for (int32_t r = 0; r < image->height; ++r) {
        const uint8_t *from = image->pixels + static_cast<size_t>(r) * width * bytesPerPixel;
        uchar *to = picture->scanLine(image->height - 1 - r);
        if (bytesPerPixel == 3) {
            memcpy(to, from, static_cast<size_t>(width) * 3);
            continue;
        }
        // Grey (with or without alpha) or RGBA: the colour of each pixel,
        // never more bytes than the row holds.
        for (int32_t x = 0; x < width; ++x, from += bytesPerPixel, to += 3) {
            if (bytesPerPixel < 3) {
                to[0] = to[1] = to[2] = from[0];
            } else {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
        }
    }
    return picture;
}
