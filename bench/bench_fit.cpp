#include "image.h"
#include "settings.h"
#include "testphoto.h"

#include <benchmark/benchmark.h>

#include <memory>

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

} // namespace

BENCHMARK(BM_FitPhoto640ToScreen)->Apply(vFilters);
BENCHMARK(BM_FitPhoto1920ToScreen)->Apply(vFilters);
BENCHMARK(BM_DisplayFit256)->Apply(vFilters);
BENCHMARK(BM_DisplayFit512)->Apply(vFilters);
