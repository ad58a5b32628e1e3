#include "fit.h"
#include "image.h"
#include "settings.h"
#include "testphoto.h"
#include "threadpool.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr double kScreenAspect = 1.1041666666666667;

// One fit of a fresh copy per iteration; the copy is not timed.
void vRunFit(benchmark::State &state, int32_t width, int32_t height, double aspect, int32_t outWidth,
             int32_t outHeight, double outAspect, uint32_t fill)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(width, height));
    source->pixelAspectRatio = aspect;
    const uint32_t filter = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Image> image(source->poClone());
        state.ResumeTiming();
        Rect rect;
        image->vFit(outWidth, outHeight, outAspect, FitMode::Fit, filter, &rect, fill, 0);
        benchmark::DoNotOptimize(image->pixels);
    }
    state.SetLabel(ResizeFilter::kTexts[filter]);
    state.SetItemsProcessed(state.iterations() * outWidth * outHeight);
}

// Every conversion to screen size: a camera-sized and a full-HD picture.
void BM_FitPhoto640ToScreen(benchmark::State &state) { vRunFit(state, 640, 480, 1.0, 256, 212, kScreenAspect, 0); }
void BM_FitPhoto1920ToScreen(benchmark::State &state)
{
    vRunFit(state, 1920, 1080, 1.0, 256, 212, kScreenAspect, 0);
}

// Every repaint of the preview: the converted picture into the render area.
void BM_DisplayFit256(benchmark::State &state) { vRunFit(state, 256, 212, kScreenAspect, 1024, 768, 1.0, 1); }
void BM_DisplayFit512(benchmark::State &state) { vRunFit(state, 512, 424, kScreenAspect, 1024, 768, 1.0, 1); }

void vFilters(benchmark::internal::Benchmark *b)
{
    for (uint32_t filter = ResizeFilter::Auto; filter < ResizeFilter::Count; filter++)
        b->Arg(filter);
    b->Unit(benchmark::kMicrosecond);
}

// The fits of a conversion as the pipeline and the preview make them: straight
// from the source, which is only read, on one thread and on every core.
// Argument 0 the filter, argument 1 the threads (0: one per core).
const Image &oLargePhoto()
{
    static const std::unique_ptr<Image> photo(poMakePhotoLikeImage(4000, 3000));
    return *photo;
}

void vRunFitCopy(benchmark::State &state, const Image &source, const FitParameters &fit)
{
    vSetThreadCount(static_cast<int32_t>(state.range(1)));
    FitParameters p = fit;
    p.filter = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<Image> fitted = poFitCopy(source, p, nullptr);
        benchmark::DoNotOptimize(fitted->pixels);
    }
    state.SetLabel(std::string(ResizeFilter::kTexts[p.filter]) + ", " +
                   (state.range(1) == 0 ? "all cores" : std::to_string(state.range(1)) + " thread"));
    vSetThreadCount(0);
}

void BM_FitLargePhotoToScreen(benchmark::State &state)
{
    vRunFitCopy(state, oLargePhoto(), FitParameters{256, 212, kScreenAspect, FitMode::Fit, 0, 0, 0});
}

void BM_DisplayFitOfAScreen(benchmark::State &state)
{
    static const std::unique_ptr<Image> screen = [] {
        std::unique_ptr<Image> picture(poMakePhotoLikeImage(256, 212));
        picture->pixelAspectRatio = kScreenAspect;
        return picture;
    }();
    vRunFitCopy(state, *screen, FitParameters{1024, 768, 1.0, FitMode::Fit, 0, 1, 0});
}

// "PNG" at the source's own size shows the source itself fitted to the
// render area.
void BM_DisplayFitOfALargePhoto(benchmark::State &state)
{
    vRunFitCopy(state, oLargePhoto(), FitParameters{1024, 768, 1.0, FitMode::Fit, 0, 1, 0});
}

void vFiltersAndThreads(benchmark::internal::Benchmark *b)
{
    for (uint32_t filter = ResizeFilter::Auto; filter < ResizeFilter::Count; filter++)
        for (int64_t threads : {1, 0})
            b->Args({filter, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_FitPhoto640ToScreen)->Apply(vFilters);
BENCHMARK(BM_FitPhoto1920ToScreen)->Apply(vFilters);
BENCHMARK(BM_DisplayFit256)->Apply(vFilters);
BENCHMARK(BM_DisplayFit512)->Apply(vFilters);
BENCHMARK(BM_FitLargePhotoToScreen)->Apply(vFiltersAndThreads);
BENCHMARK(BM_DisplayFitOfAScreen)->Apply(vFiltersAndThreads);
BENCHMARK(BM_DisplayFitOfALargePhoto)->Apply(vFiltersAndThreads);
