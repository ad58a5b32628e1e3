#include "previewloop.h"

#include "commandline.h"
#include "form.h"
#include "format_png.h"
#include "format_tav.h"
#include "numbertext.h"
#include "qtpicture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <cstring>

namespace {

constexpr int kPreviewDelayMs = 250;
constexpr size_t kCommandLineBytes = 16384;

// Every type but PNG is previewed by the same screen conversion. A move
// between two of them keeps the preview only when it changes neither the
// interlace nor the use of a palette, which the types that are no MSX screen
// files (SPR, RAW, RES) switch off.
bool bSamePreviewForBothTypes(const ConversionSettings &a, const ConversionSettings &b)
{
    return (a.ConversionType == ConversionType::PNG) == (b.ConversionType == ConversionType::PNG) &&
           a.bIsInterlaced() == b.bIsInterlaced() && a.bUsesPalette() == b.bUsesPalette();
}

} // namespace

PreviewLoop::PreviewLoop(const Ui_Window &ui)
    : ui_(ui), pending_(false), defaultImage_(QStringLiteral(":/DefaultImage.png")),
      hourGlassImage_(QStringLiteral(":/HourGlass.png"))
{
    timer_.setSingleShot(true);
}

void PreviewLoop::vClearSnapshot()
{
    snapshot_ = ConversionSettings();
}

// The fields that the enable rules read and that the colour buttons show: a
// change of any other field needs no refresh of the widgets.
bool PreviewLoop::bWidgetsNeedRefresh(const ConversionSettings &s) const
{
    const ConversionSettings &b = snapshot_;
    return s.ScreenMode != b.ScreenMode || s.DeltaMethod != b.DeltaMethod || s.DitheringMode != b.DitheringMode ||
           s.PaletteType != b.PaletteType || s.ConversionType != b.ConversionType ||
           s.Screen10Palette != b.Screen10Palette || s.InputAspectRatioType != b.InputAspectRatioType ||
           s.OutputAspectRatioType != b.OutputAspectRatioType || s.OutputSizeType != b.OutputSizeType ||
           s.SelectedPaletteEntry != b.SelectedPaletteEntry ||
           memcmp(s.CustomPalette, b.CustomPalette, sizeof s.CustomPalette) != 0;
}

void PreviewLoop::vSchedule(const ConversionSettings &settings, const Image *source, bool capturing)
{
    // What the preview does not show is taken over without converting.
    if (bSamePreviewForBothTypes(settings, snapshot_)) {
        if (snapshot_.ConversionType != settings.ConversionType)
            vShowCommandLine(settings);
        snapshot_.ConversionType = settings.ConversionType;
    }
    if (!settings.bUsesPalette())
        memcpy(snapshot_.CustomPalette, settings.CustomPalette, sizeof snapshot_.CustomPalette);
    snapshot_.SelectedPaletteEntry = settings.SelectedPaletteEntry;

    if (!settings.bEquals(snapshot_) && source != nullptr) {
        // Every change restarts the wait.
        timer_.stop();
        if (capturing) {
            vConvert(source, settings);
        } else {
            ui_.renderArea->update();
            pending_ = true;
            timer_.start(kPreviewDelayMs);
        }
    }
    snapshot_ = settings;
}

void PreviewLoop::vConvert(const Image *source, const ConversionSettings &settings)
{
    vShowCommandLine(settings);
    converted_.reset();
    preview_ = QImage();
    if (source != nullptr) {
        Result result = oConvert(*source, settings, ui_.renderArea->size());
        // No colour is measured for PNG: the error labels keep the last MSX
        // conversion's values.
        if (result.measured)
            vShowError(result.error);
        converted_ = std::move(result.converted);
        preview_ = std::move(result.preview);
    }
    ui_.renderArea->update();
    pending_ = false;
}

PreviewLoop::Result PreviewLoop::oConvert(const Image &source, const ConversionSettings &settings, QSize area)
{
    Result result;
    Image *converted = nullptr;
    if (settings.ConversionType == ConversionType::PNG) {
        oWriteImageToPNGFile(&source, &settings, nullptr, &converted);
    } else {
        // Every other type shows the same screen conversion, so one preview
        // serves them all.
        result.error = oWriteImageToTAVFile(&source, &settings, nullptr, &converted, nullptr, 0);
        result.measured = true;
    }
    result.converted.reset(converted);
    if (result.converted != nullptr) {
        const std::unique_ptr<Image> fitted(result.converted->poClone());
        Rect covered;
        fitted->vFit(area.width(), area.height(), 1.0, FitMode::Fit, settings.DisplayFilter, &covered, 1, 0);
        result.preview = oQImageFromImage(*fitted);
    }
    return result;
}

void PreviewLoop::vShowCommandLine(const ConversionSettings &settings)
{
    const std::unique_ptr<char[]> text(new char[kCommandLineBytes]);
    vGetCommandLine(&settings, text.get(), kCommandLineBytes);
    ui_.CommandLine->setText(QString::fromUtf8(text.get()));
}

void PreviewLoop::vShowError(const ColorError &error)
{
    ui_.AverageErrorR->setText(oFormatReal(error.errorR));
    ui_.AverageErrorG->setText(oFormatReal(error.errorG));
    ui_.AverageErrorB->setText(oFormatReal(error.errorB));
    ui_.AverageErrorRGB->setText(oFormatReal(error.errorR + error.errorG + error.errorB));
}

void PreviewLoop::vDraw(QPainter *painter) const
{
    const QRect area = ui_.renderArea->geometry();
    const QImage *picture = poGetPreviewImage();
    if (picture == nullptr && !pending_)
        picture = &defaultImage_;
    if (picture != nullptr)
        painter->drawImage(area.topLeft(), *picture);
    if (pending_)
        painter->drawImage(QPoint(area.x() + (area.width() - hourGlassImage_.width()) / 2,
                                  area.y() + (area.height() - hourGlassImage_.height()) / 2),
                           hourGlassImage_);
}
