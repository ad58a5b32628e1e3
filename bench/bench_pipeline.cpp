#include "format_tav.h"
#include "palette.h"
#include "settings.h"
#include "testphoto.h"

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
// RGB deltas, area search for YJK).
void BM_PreviewDefaults(benchmark::State &state)
{
    ConversionSettings s;
    s.vSetDefaults();
    s.ScreenMode = static_cast<uint32_t>(state.range(0));
    vPreview(state, s, ScreenMode::kTexts[s.ScreenMode]);
}
BENCHMARK(BM_PreviewDefaults)->DenseRange(0, ScreenMode::Count - 1)->Unit(benchmark::kMillisecond);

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

} // namespace
