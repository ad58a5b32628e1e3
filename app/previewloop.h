#ifndef ZEMUI_PREVIEWLOOP_H
#define ZEMUI_PREVIEWLOOP_H

#include "errordiffusion.h"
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
    // The preview, or the help picture, unscaled at the render area, and the
    // hourglass over its centre while a conversion is pending.
    void vDraw(QPainter *painter) const;

    bool bIsPending() const { return pending_; }
    const ConversionSettings &oGetSnapshot() const { return snapshot_; }
    // The last conversion at its own size (the screen picture, or for "PNG"
    // the resized picture); null when there is none.
    const Image *poGetConvertedImage() const { return converted_.get(); }
    // The converted picture fitted to the render area; null when there is
    // none.
    const QImage *poGetPreviewImage() const { return preview_.isNull() ? nullptr : &preview_; }

private:
    // What one conversion gives.
    struct Result {
        std::unique_ptr<Image> converted;
        bool measured = false; // an MSX conversion, which measures its error
        ColorError error = {};
        QImage preview;
    };

    // Reads nothing but its arguments and writes no widget.
    static Result oConvert(const Image &source, const ConversionSettings &settings, QSize area);
    void vShowCommandLine(const ConversionSettings &settings);
    void vShowError(const ColorError &error);

    const Ui_Window &ui_;
    QTimer timer_;
    ConversionSettings snapshot_;
    bool pending_;
    std::unique_ptr<Image> converted_;
    QImage preview_;
    const QImage defaultImage_;
    const QImage hourGlassImage_;
};

#endif
