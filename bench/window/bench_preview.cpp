// How long a setting change takes to reach the repainted preview, for the
// screens of the four converters, on the generated 640 x 480 picture and on
// the sample photograph.
#include "form.h"
#include "image.h"
#include "qtpicture.h"
#include "readerwriter.h"
#include "settings.h"
#include "testphoto.h"
#include "window.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QSettings>
#include <QSlider>

#include <memory>
#include <string>

namespace {

const struct {
    const char *name;
    uint32_t mode;
} kScreens[] = {
    {"screen 2", ScreenMode::Screen2},
    {"screen 5", ScreenMode::Screen5},
    {"screen 8", ScreenMode::Screen8},
    {"screen 12", ScreenMode::Screen12},
};

// Argument 0 the generated picture, 1 the photograph; null when the
// photograph cannot be read.
Image *poMakeSource(int64_t picture)
{
    if (picture == 0)
        return poMakePhotoLikeImage(640, 480);
    const std::string path = std::string(ZEM_PICTURES_DIR) + "/rocket-640x427.jpg";
    return poReadImageFromFile(path.c_str(), &oGetDefaultSettings());
}

// A window from an empty store showing the source converted to the screen,
// painted once, with no conversion pending. False, after telling the state,
// when there is nothing to show.
bool bShowConverted(Window &window, benchmark::State &state)
{
    Image *source = poMakeSource(state.range(1));
    if (!source) {
        state.SkipWithError("the sample photograph is unreadable");
        return false;
    }
    const Window::State inside = window.oGetStateForTest();
    inside.sourceImage.reset(source);
    inside.settings.ConversionType = ConversionType::SC;
    inside.settings.ScreenMode = kScreens[state.range(0)].mode;
    window.grab();
    inside.preview.poTimer()->stop();
    window.vDoUpdatePreviewImage();
    window.grab();
    state.SetLabel(std::string(kScreens[state.range(0)].name) + ", " + std::to_string(source->width) + "x" +
                   std::to_string(source->height) + (state.range(1) ? " photograph" : " generated"));
    return true;
}

void vClearStore()
{
    QSettings store;
    store.clear();
    store.sync();
}

} // namespace

// The change is a move of the error diffusion slider, as a user's drag
// ends; the 250 ms wait of the preview timer is left out. The counters
// split each round into the paint that schedules the conversion, the
// conversion with the fit to the render area, and the repaint.
static void BM_PreviewAfterSettingChange(benchmark::State &state)
{
    vClearStore();
    Window window(nullptr);
    if (!bShowConverted(window, state))
        return;
    const Window::State inside = window.oGetStateForTest();
    double scheduling = 0.0, converting = 0.0, repainting = 0.0;
    int run = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        inside.ui.ErrorDiffusionFactor->setValue(run++ % 2 == 0 ? 700 : 800);
        window.grab();
        const qint64 scheduled = clock.nsecsElapsed();
        if (!inside.preview.bIsPending()) {
            state.SkipWithError("the setting change scheduled no conversion");
            break;
        }
        inside.preview.poTimer()->stop();
        window.vDoUpdatePreviewImage();
        const qint64 converted = clock.nsecsElapsed();
        window.grab();
        const qint64 repainted = clock.nsecsElapsed();
        scheduling += scheduled * 1e-6;
        converting += (converted - scheduled) * 1e-6;
        repainting += (repainted - converted) * 1e-6;
    }
    state.counters["schedule_ms"] = benchmark::Counter(scheduling, benchmark::Counter::kAvgIterations);
    state.counters["convert_ms"] = benchmark::Counter(converting, benchmark::Counter::kAvgIterations);
    state.counters["repaint_ms"] = benchmark::Counter(repainting, benchmark::Counter::kAvgIterations);
    vClearStore();
}
BENCHMARK(BM_PreviewAfterSettingChange)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// The share of the fit of the converted picture to a 1024 x 768 render
// area, alone.
static void BM_PreviewFitToRenderArea(benchmark::State &state)
{
    vClearStore();
    Window window(nullptr);
    if (!bShowConverted(window, state))
        return;
    const Window::State inside = window.oGetStateForTest();
    for (auto _ : state) {
        const std::unique_ptr<Image> fitted(inside.preview.poGetConvertedImage()->poClone());
        Rect covered;
        fitted->vFit(1024, 768, 1.0, FitMode::Fit, inside.settings.DisplayFilter, &covered, 1, 0);
        benchmark::DoNotOptimize(oQImageFromImage(*fitted));
    }
    vClearStore();
}
BENCHMARK(BM_PreviewFitToRenderArea)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
