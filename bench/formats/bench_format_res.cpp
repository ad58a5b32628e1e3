#include "format_res.h"
#include "image.h"
#include "settings.h"
#include "testphoto.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

ConversionSettings resourceSettings(uint32_t type)
{
    ConversionSettings s;
    s.vSetDefaults();
    s.ConversionType = type;
    return s;
}

// A resource of a 320 x 200 photo at its own size. Arg: ResourceMode.
void BM_RESWritePhoto(benchmark::State &state)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(320, 200));
    ConversionSettings s = resourceSettings(ConversionType::RES);
    s.ResourceMode = static_cast<uint32_t>(state.range(0));
    s.RGB2YJKMethod = RGB2YJKMethod::Standard;
    for (auto _ : state) {
        FILE *file = tmpfile();
        benchmark::DoNotOptimize(oWriteImageToRESFile(source.get(), &s, file));
        fclose(file);
    }
}

// Sprite patterns of a 320 x 200 photo with the 16 colours built from it,
// and with a fixed palette (the nearest-colour search and the patterns
// alone).
void BM_SPRWritePhoto(benchmark::State &state)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(320, 200));
    ConversionSettings s = resourceSettings(ConversionType::SPR);
    s.PaletteType = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        FILE *file = tmpfile();
        benchmark::DoNotOptimize(oWriteImageToSPRFile(source.get(), &s, file));
        fclose(file);
    }
    state.SetLabel(PaletteType::kTexts[state.range(0)]);
}

} // namespace

BENCHMARK(BM_RESWritePhoto)->DenseRange(ResourceMode::PaletteIndexes, ResourceMode::YJK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SPRWritePhoto)->Arg(PaletteType::Auto)->Arg(PaletteType::MSX2)->Unit(benchmark::kMillisecond);
