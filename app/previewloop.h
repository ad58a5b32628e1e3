#ifndef ZEMUI_PREVIEWLOOP_H
#define ZEMUI_PREVIEWLOOP_H

#include "colorerror.h"
#include "fit.h"
#include "image.h"
#include "settings.h"

#include <QImage>
#include <QSize>
#include <QTimer>

#include <memory>

class QPainter;
struct Ui_Window;

// The live preview of the window's render area: it notices changes of the
// settings record against a snapshot taken at the previous paint, schedules
// the conversion behind a 250 ms single-shot timer (so that a slider drag
// converts once, after it stops), converts the source picture and fits the
// result to the render area, and draws it, the help picture or the
// hourglass.
//
// The window connects the timer to its own conversion slot and calls the
// rest from its paint handler; the preview writes the command line and the
// average-error labels of the form.
//
// The fit of the source is kept between conversions (FitCache): while the
// source and everything the fit reads stay the same (the screen's or output
// size, the output aspect with the process-wide Auto aspect and "Original"
// size behind it, FitMode, ResizeFilter, HShift), a change of a palette,
// method, dither or slider converts the kept fit again without fitting the
// source anew. The window calls vForgetSource whenever it replaces the
// source.
class PreviewLoop {
public:
    explicit PreviewLoop(const Ui_Window &ui);

    PreviewLoop(const PreviewLoop &) = delete;
    PreviewLoop &operator=(const PreviewLoop &) = delete;

    QTimer *poTimer() { return &timer_; }

    // All zero: the next paint treats every field as changed.
    void vClearSnapshot();
    // Whether a field that the enable rules read or the colour buttons show
    // differs from the snapshot.
    bool bWidgetsNeedRefresh(const ConversionSettings &settings) const;
    // The paint handler's schedule: takes into the snapshot what the preview
    // does not show, and when anything else changed while a source is
    // loaded, restarts the timer (in capture mode converts at once instead).
    // Then the snapshot is the record.
    void vSchedule(const ConversionSettings &settings, const Image *source, bool capturing);
    // The command line, then the source converted by settings: the error
    // labels show what an MSX conversion measured, and the result fitted to
    // the render area is drawn from now on. Without a source, or when the
    // conversion gives nothing, the help picture comes back.
    void vConvert(const Image *source, const ConversionSettings &settings);
    // Drops everything kept from the source converted last: its fits, and the
    // converted picture, which may be that source itself.
    void vForgetSource();
    // The preview, or the help picture, unscaled at the render area, and the
    // hourglass over its centre while a conversion is pending.
    void vDraw(QPainter *painter) const;

    bool bIsPending() const { return pending_; }
    const ConversionSettings &oGetSnapshot() const { return snapshot_; }
    // The last conversion at its own size (the screen picture, or for "PNG"
    // the resized picture, which is the source itself when the output size
    // and aspect are the source's own); null when there is none.
    const Image *poGetConvertedImage() const { return converted_; }
    // The converted picture fitted to the render area; null when there is
    // none.
    const QImage *poGetPreviewImage() const { return preview_.isNull() ? nullptr : &preview_; }

private:
    // The converted picture fitted to the render area; null when Qt or the
    // engine cannot hold it.
    static QImage oFitToArea(const Image &converted, uint32_t displayFilter, QSize area);
    void vShowCommandLine(const ConversionSettings &settings);
    void vShowError(const ColorError &error);

    const Ui_Window &ui_;
    QTimer timer_;
    ConversionSettings snapshot_;
    bool pending_;
    // The source converted last (not owned): a new one drops what is kept.
    const Image *source_ = nullptr;
    // The fit of the source to the screen, and for "PNG" to the output size.
    FitCache screenFit_;
    FitCache outputFit_;
    // The converted picture: ownedConverted_ for a screen conversion, the
    // kept output fit or the source for "PNG".
    std::unique_ptr<Image> ownedConverted_;
    const Image *converted_ = nullptr;
    QImage preview_;
    // What preview_ was fitted with, for "PNG" pictures that stay the same.
    uint32_t previewFilter_ = 0;
    QSize previewArea_;
    const QImage defaultImage_;
    const QImage hourGlassImage_;
};

#endif
