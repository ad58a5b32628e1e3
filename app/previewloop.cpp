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
    if (source != source_)
        vForgetSource();
    source_ = source;
    const Image *before = converted_;
    converted_ = nullptr;
    ownedConverted_.reset();
    const QSize area = ui_.renderArea->size();
    if (source == nullptr) {
        preview_ = QImage();
    } else if (settings.ConversionType == ConversionType::PNG) {
        // No colour is measured for PNG: the error labels keep the last MSX
        // conversion's values. A resized picture that is still the one shown
        // keeps its fit to the render area too.
        converted_ = pcGetPictureAtOutputSize(source, &settings, &outputFit_);
        const bool bSame = converted_ != nullptr && converted_ == before && !outputFit_.bWasMade() &&
                           previewFilter_ == settings.DisplayFilter && previewArea_ == area && !preview_.isNull();
        if (!bSame)
            preview_ = converted_ ? oFitToArea(*converted_, settings.DisplayFilter, area) : QImage();
    } else {
        // Every other type shows the same screen conversion, so one preview
        // serves them all.
        Image *converted = nullptr;
        const ColorError error =
            oWriteImageToTAVFile(source, &settings, nullptr, &converted, nullptr, 0, &screenFit_);
        ownedConverted_.reset(converted);
        converted_ = converted;
        vShowError(error);
        preview_ = converted_ ? oFitToArea(*converted_, settings.DisplayFilter, area) : QImage();
    }
    previewFilter_ = settings.DisplayFilter;
    previewArea_ = area;
    ui_.renderArea->update();
    pending_ = false;
}

void PreviewLoop::vForgetSource()
{
    source_ = nullptr;
    screenFit_.vForget();
    outputFit_.vForget();
    converted_ = nullptr;
    ownedConverted_.reset();
}

QImage PreviewLoop::oFitToArea(const Image &converted, uint32_t displayFilter, QSize area)
{
    const FitParameters fit = {area.width(), area.height(), 1.0, FitMode::Fit, displayFilter, 1, 0};
    if (bFitKeepsSource(converted, fit))
        return oQImageFromImage(converted);
    const std::unique_ptr<Image> fitted = poFitCopy(converted, fit, nullptr);
    return fitted ? oQImageFromImage(*fitted) : QImage();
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
