// How long a setting change takes to reach the repainted preview. A
// measurement, not a check: disabled, so that CI never runs it. Run it with
//   app_tests --gtest_also_run_disabled_tests --gtest_filter='*PreviewTiming*'
// Set ZEM_TIMING_PICTURE to a picture file to time a photograph instead of
// the generated 640 x 480 picture.
#include "form.h"
#include "image.h"
#include "settings.h"
#include "testphoto.h"
#include "window.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QSlider>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class PreviewTiming : public EmptyStoreTest {
protected:
    static Image *poMakeSource() {
        const QString path = qEnvironmentVariable("ZEM_TIMING_PICTURE");
        if (!path.isEmpty()) {
            const QImage picture(path);
            if (!picture.isNull())
                return Window::poImageFromQImage(picture);
            ADD_FAILURE() << "cannot read " << path.toStdString();
        }
        return poMakePhotoLikeImage(640, 480);
    }

    static double dMedian(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
};

// The change is a move of the error diffusion slider, as a user's drag ends;
// the 250 ms wait of the timer comes on top of the figures printed.
TEST_F(PreviewTiming, DISABLED_FromASettingChangeToTheRepaintedPreview) {
    const struct {
        const char *name;
        uint32_t screen;
    } screens[] = {
        {"screen 2", ScreenMode::Screen2},
        {"screen 5", ScreenMode::Screen5},
        {"screen 8", ScreenMode::Screen8},
        {"screen 12", ScreenMode::Screen12},
    };
    constexpr int kRuns = 7;
    for (const auto &screen : screens) {
        vClearStore();
        Window window(nullptr);
        window.sourceImage = poMakeSource();
        window.settings.ConversionType = ConversionType::SC;
        window.settings.ScreenMode = screen.screen;
        window.grab();
        window.previewTimer.stop();
        window.vDoUpdatePreviewImage();
        window.grab();

        std::vector<double> scheduling, conversion, fit, repaint, total;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer clock;
            clock.start();
            window.ui->ErrorDiffusionFactor->setValue(run % 2 == 0 ? 700 : 800);
            window.grab();
            const double scheduled = clock.nsecsElapsed() * 1e-6;
            EXPECT_EQ(window.previewPending, 1);
            window.previewTimer.stop();
            window.vDoUpdatePreviewImage();
            const double converted = clock.nsecsElapsed() * 1e-6;
            window.grab();
            const double repainted = clock.nsecsElapsed() * 1e-6;
            scheduling.push_back(scheduled);
            conversion.push_back(converted - scheduled);
            repaint.push_back(repainted - converted);
            total.push_back(repainted);

            // The share of the fit to the render area, done again alone.
            clock.restart();
            Image *fitted = window.convertedImage->poClone();
            Rect covered;
            fitted->vFit(1024, 768, 1.0, FitMode::Fit, window.settings.DisplayFilter, &covered, 1, 0);
            delete Window::poQImageFromImage(fitted);
            delete fitted;
            fit.push_back(clock.nsecsElapsed() * 1e-6);
        }
        printf("%-9s %dx%d: paint that schedules %.1f ms, conversion and fit %.1f ms (the fit alone %.1f ms), "
               "repaint %.1f ms, total %.1f ms + 250 ms wait (medians of %d)\n",
               screen.name, window.sourceImage->width, window.sourceImage->height, dMedian(scheduling),
               dMedian(conversion), dMedian(fit), dMedian(repaint), dMedian(total), kRuns);
    }
}

} // namespace
