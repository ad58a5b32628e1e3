// How long a setting change takes to reach the repainted preview, for the
// screens of the four converters, on the generated 640 x 480 picture, on the
// sample photograph and on the generated picture enlarged to 6000 x 4000, at
// one thread and on every core; and how long the paste of a 6000 x 4000 PNG
// takes to reach the first preview.
#include "fit.h"
#include "form.h"
#include "image.h"
#include "qtpicture.h"
#include "readerwriter.h"
#include "settings.h"
#include "testphoto.h"
#include "threads.h"
#include "window.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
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

// The sample photograph; null when it cannot be read.
Image *poReadPhotograph()
{
    const std::string path = std::string(ZEM_PICTURES_DIR) + "/rocket-640x427.jpg";
    return poReadImageFromFile(path.c_str(), &oGetDefaultSettings());
}

// A picture of width x height enlarged from picture, so that it has the
// photograph's look at a size no file in the repository has.
Image *poEnlarge(const Image &picture, int32_t width, int32_t height)
{
    return poFitCopy(picture, FitParameters{width, height, 1.0, FitMode::Fill, ResizeFilter::Linear, 0, 0}, nullptr)
        .release();
}

// Argument 0 the generated picture, 1 the photograph, 2 the generated
// picture enlarged to 6000 x 4000; null when the photograph cannot be read.
Image *poMakeSource(int64_t picture)
{
    if (picture == 1)
        return poReadPhotograph();
    Image *generated = poMakePhotoLikeImage(640, 480);
    if (picture == 0)
        return generated;
    const std::unique_ptr<Image> small(generated);
    return poEnlarge(*small, 6000, 4000);
}

std::string sThreads(int64_t threads)
{
    return threads == 0 ? "all cores" : std::to_string(threads) + " thread";
}

// A window from an empty store showing the source converted to the screen,
// painted once, with no conversion pending. False, after telling the state,
// when there is nothing to show.
bool bShowConverted(Window &window, benchmark::State &state, const std::string &more = std::string())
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
                   std::to_string(source->height) + (state.range(1) == 1 ? " photograph" : " generated") + more);
    return true;
}

void vClearStore()
{
    QSettings store;
    store.clear();
    store.sync();
}

} // namespace

// The 250 ms wait of the preview timer is left out. The counters
// split each round into the paint that schedules the conversion, the
// conversion with the fit to the render area, and the repaint.
// The change is a move of the error diffusion slider, as a user's drag
// ends, which the fit of the source does not read. Argument 2 the threads
// (0: one per core).
static void BM_PreviewAfterSettingChange(benchmark::State &state)
{
    vClearStore();
    vSetThreadCount(static_cast<int32_t>(state.range(2)));
    Window window(nullptr);
    if (!bShowConverted(window, state, ", " + sThreads(state.range(2))))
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
    vSetThreadCount(0);
    vClearStore();
}
BENCHMARK(BM_PreviewAfterSettingChange)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
        const std::unique_ptr<Image> fitted =
            poFitCopy(*inside.preview.poGetConvertedImage(),
                      FitParameters{1024, 768, 1.0, FitMode::Fit, inside.settings.DisplayFilter, 1, 0}, nullptr);
        benchmark::DoNotOptimize(oQImageFromImage(*fitted));
    }
    vClearStore();
}
BENCHMARK(BM_PreviewFitToRenderArea)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// From a 6000 x 4000 PNG on the clipboard to the first preview painted, as
// when another program offers the picture as PNG data: the paste (the
// decode, the picture taken into the engine, converted and fitted to the
// render area) and the repaint. Argument 0 the conversion type ("PNG" at the
// source's own size, the default, or "SC" on screen 5), argument 1 the
// threads (0: one per core).
static void BM_PasteLargePNG(benchmark::State &state)
{
    vClearStore();
    static const QByteArray png = [] {
        const std::unique_ptr<Image> photograph(poReadPhotograph());
        QByteArray bytes;
        if (!photograph)
            return bytes;
        const std::unique_ptr<Image> large(poEnlarge(*photograph, 6000, 4000));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        oQImageFromImage(*large).save(&buffer, "PNG");
        return bytes;
    }();
    if (png.isEmpty()) {
        state.SkipWithError("the sample photograph is unreadable");
        return;
    }
    vSetThreadCount(static_cast<int32_t>(state.range(1)));
    Window window(nullptr);
    const Window::State inside = window.oGetStateForTest();
    if (state.range(0) != 0) {
        inside.settings.ConversionType = ConversionType::SC;
        inside.settings.ScreenMode = ScreenMode::Screen5;
    }
    window.grab();
    double pasting = 0.0, repainting = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        QMimeData *offered = new QMimeData;
        offered->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(offered, QClipboard::Clipboard);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        window.Paste();
        const qint64 pasted = clock.nsecsElapsed();
        window.grab();
        const qint64 repainted = clock.nsecsElapsed();
        if (!inside.sourceImage || inside.sourceImage->width != 6000) {
            state.SkipWithError("the paste gave no picture");
            break;
        }
        pasting += pasted * 1e-6;
        repainting += (repainted - pasted) * 1e-6;
    }
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    state.counters["paste_ms"] = benchmark::Counter(pasting, benchmark::Counter::kAvgIterations);
    state.counters["repaint_ms"] = benchmark::Counter(repainting, benchmark::Counter::kAvgIterations);
    state.SetLabel(std::string(state.range(0) ? "SC screen 5" : "PNG") + ", " + sThreads(state.range(1)));
    vSetThreadCount(0);
    vClearStore();
}
BENCHMARK(BM_PasteLargePNG)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
