#include "fit.h"
#include "format_tav.h"
#include "palette.h"
#include "settings.h"
#include "testphoto.h"
#include "threadpool.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The live preview's conversion: the TAV writer without a file, a preview
// out, no palette out, raw packing, on a 640 x 480 photo-like picture.
void vPreview(benchmark::State &state, const ConversionSettings &settings, const std::string &label)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(640, 480));
    for (auto _ : state) {
        Image *preview = nullptr;
        const ColorError e = oWriteImageToTAVFile(source.get(), &settings, nullptr, &preview, nullptr, 0);
        benchmark::DoNotOptimize(e);
        delete preview;
    }
    state.SetLabel(label);
}

// Every screen at the default settings ("Auto" palette, error diffusion,
// RGB deltas, area search for YJK), at one thread and on every core
// (argument 1, 0 for every core).
void BM_PreviewDefaults(benchmark::State &state)
{
    ConversionSettings s;
    s.vSetDefaults();
    s.ScreenMode = static_cast<uint32_t>(state.range(0));
    vSetThreadCount(static_cast<int32_t>(state.range(1)));
    vPreview(state, s,
             std::string(ScreenMode::kTexts[s.ScreenMode]) + ", " +
                 (state.range(1) == 0 ? "all cores" : std::to_string(state.range(1)) + " thread"));
    vSetThreadCount(0);
}
BENCHMARK(BM_PreviewDefaults)
    ->ArgsProduct({benchmark::CreateDenseRange(0, ScreenMode::Count - 1, 1), {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Screen 5 under each colour-difference method, with its "Auto" palette and,
// to show what building the palette costs, with the fixed MSX2 palette.
void BM_PreviewScreen5Palette(benchmark::State &state)
{
    ConversionSettings s;
    s.vSetDefaults();
    s.ScreenMode = ScreenMode::Screen5;
    s.DeltaMethod = static_cast<uint32_t>(state.range(0));
    s.PaletteType = static_cast<uint32_t>(state.range(1));
    vPreview(state, s, std::string(DeltaMethod::kTexts[s.DeltaMethod]) + " " + PaletteType::kTexts[s.PaletteType]);
}
BENCHMARK(BM_PreviewScreen5Palette)
    ->ArgsProduct({benchmark::CreateDenseRange(0, DeltaMethod::Count - 1, 1), {PaletteType::Auto, PaletteType::MSX2}})
    ->Unit(benchmark::kMillisecond);

// A setting change that the fit does not read (the error diffusion factor),
// converted as the preview converts it: with the fit of the source kept. On
// the generated 640 x 480 picture and on the same picture enlarged to
// 6000 x 4000, at one thread and on every core (argument 2, 0 for every
// core): the large source should cost no more than the small one.
const Image &oSource(int64_t large)
{
    static const std::unique_ptr<Image> small(poMakePhotoLikeImage(640, 480));
    if (!large)
        return *small;
    static const std::unique_ptr<Image> big =
        poFitCopy(*small, FitParameters{6000, 4000, 1.0, FitMode::Fill, ResizeFilter::Linear, 0, 0}, nullptr);
    return *big;
}

void BM_PreviewChangeWithKeptFit(benchmark::State &state)
{
    const Image &source = oSource(state.range(1));
    vSetThreadCount(static_cast<int32_t>(state.range(2)));
    ConversionSettings s;
    s.vSetDefaults();
    s.ConversionType = ConversionType::SC;
    s.ScreenMode = static_cast<uint32_t>(state.range(0));
    FitCache cache;
    Image *first = nullptr;
    oWriteImageToTAVFile(&source, &s, nullptr, &first, nullptr, 0, &cache);
    delete first;
    int run = 0;
    for (auto _ : state) {
        s.ErrorDiffusionFactor = run++ % 2 == 0 ? 0.7 : 0.8;
        Image *preview = nullptr;
        const ColorError e = oWriteImageToTAVFile(&source, &s, nullptr, &preview, nullptr, 0, &cache);
        benchmark::DoNotOptimize(e);
        delete preview;
    }
    state.SetLabel(std::string(ScreenMode::kTexts[s.ScreenMode]) + ", " + std::to_string(source.width) + "x" +
                   std::to_string(source.height) + ", " +
                   (state.range(2) == 0 ? "all cores" : std::to_string(state.range(2)) + " thread"));
    vSetThreadCount(0);
}
BENCHMARK(BM_PreviewChangeWithKeptFit)
    ->ArgsProduct({{ScreenMode::Screen5, ScreenMode::Screen8}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
