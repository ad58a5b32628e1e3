#include "benchthreads.h"
#include "palette.h"
#include "testphoto.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void vEveryMethod(benchmark::internal::Benchmark *b)
{
    for (int64_t method = 0; method < DeltaMethod::Count; method++)
        for (int64_t dither : {int64_t(DitheringMode::None), int64_t(DitheringMode::Bayer4x4)})
            b->Args({method, dither});
    b->Unit(benchmark::kMillisecond);
}

// The same on one thread and on every core (argument 2: 0).
void vEveryMethodOnThreads(benchmark::internal::Benchmark *b)
{
    for (int64_t method = 0; method < DeltaMethod::Count; method++)
        for (int64_t dither : {int64_t(DitheringMode::None), int64_t(DitheringMode::Bayer4x4)})
            for (int64_t threads : {1, 0})
                b->Args({method, dither, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The photo-like picture of a fitted 256x212 screen, with the ordered
// dither of the benchmark's second argument.
std::unique_ptr<Image> poMakeDitheredPhoto(const benchmark::State &state)
{
    std::unique_ptr<Image> picture(poMakePhotoLikeImage(256, 212));
    picture->vSetDithering(static_cast<uint32_t>(state.range(1)), 0.1, 0.0, 1.0);
    return picture;
}

const Rect kPlaced = {0, 0, 256, 212};

std::string sLabel(const benchmark::State &state)
{
    return std::string(DeltaMethod::kTexts[state.range(0)]) + (state.range(1) ? " Bayer 4x4" : " plain");
}

} // namespace

// The "Auto" palette of every preview of screens 2 to 7: 16 colours from the
// placed region of a fitted 256x212 picture, with the default exponent.
static void BM_AutoPalette(benchmark::State &state)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    std::unique_ptr<Image> picture = poMakeDitheredPhoto(state);
    uint32_t bins = 0;
    for (auto _ : state) {
        Palette palette;
        palette.vCreateFromImage(picture.get(), 16, &kPlaced, 1.0, method, 1.0);
        bins = palette.usedBins;
        benchmark::DoNotOptimize(palette.colors);
    }
    state.SetLabel(sLabel(state) + ", " + std::to_string(bins) + " bins");
}
BENCHMARK(BM_AutoPalette)->Apply(vEveryMethod);

// A details enhancement other than 1.0 raises every delta of the building.
static void BM_AutoPaletteEnhanced(benchmark::State &state)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    std::unique_ptr<Image> picture(poMakePhotoLikeImage(256, 212));
    for (auto _ : state) {
        Palette palette;
        palette.vCreateFromImage(picture.get(), 16, nullptr, 2.5, method, 1.0);
        benchmark::DoNotOptimize(palette.colors);
    }
    state.SetLabel(DeltaMethod::kTexts[method]);
}
BENCHMARK(BM_AutoPaletteEnhanced)->DenseRange(0, DeltaMethod::Count - 1)->Unit(benchmark::kMillisecond);

// The screen 10 palette with Screen10Palette: every group of 4 of the
// placed region is converted to YJK ("Area search", the default) to weigh
// what YJK cannot show. Argument 2: the threads (0: one per core).
static void BM_ScreenTenPalette(benchmark::State &state)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    std::unique_ptr<Image> picture = poMakeDitheredPhoto(state);
    const RunThreads threads(state, 2);
    for (auto _ : state) {
        Palette palette;
        palette.vCreateForYJK(picture.get(), &kPlaced, RGB2YJKMethod::AreaSearch, 1.0, 1.0, method, 1.0);
        benchmark::DoNotOptimize(palette.colors);
    }
    state.SetLabel(sLabel(state) + threads.sLabel());
}
BENCHMARK(BM_ScreenTenPalette)->Apply(vEveryMethodOnThreads);

// The worst case: noise that fills all 512 bins, so that the reduction
// removes 496 of them.
static void BM_AutoPaletteEveryBin(benchmark::State &state)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    std::unique_ptr<Image> picture(new Image(256, 212, 3, 2, 1.0));
    uint32_t seed = 12345;
    for (int32_t y = 0; y < 212; y++)
        for (int32_t x = 0; x < 256; x++) {
            seed = seed * 1664525u + 1013904223u;
            const Color c = {static_cast<uint8_t>(seed >> 24), static_cast<uint8_t>(seed >> 16),
                             static_cast<uint8_t>(seed >> 8), 255};
            picture->vSetPixel(x, y, c);
        }
    for (auto _ : state) {
        Palette palette;
        palette.vCreateFromImage(picture.get(), 16, nullptr, 1.0, method, 1.0);
        benchmark::DoNotOptimize(palette.colors);
    }
    state.SetLabel(DeltaMethod::kTexts[method]);
}
BENCHMARK(BM_AutoPaletteEveryBin)->DenseRange(0, DeltaMethod::Count - 1)->Unit(benchmark::kMillisecond);
