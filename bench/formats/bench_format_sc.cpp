/*
 * Times SC and RAW files of a generated 640 x 480 photo: writing an SC file with the whole
 * conversion, reading one back on every screen, and writing a RAW picture cut to a smaller size.
 */
#include "format_sc.h"
#include "format_sr.h"
#include "image.h"
#include "settings.h"
#include "testphoto.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Defaults with the conversion type and screen chosen, and the palette set to Auto whatever the
// defaults hold.
ConversionSettings screenSettings(uint32_t type, uint32_t screenMode)
{
    ConversionSettings s;
    s.vSetDefaults();
    s.ConversionType = type;
    s.ScreenMode = screenMode;
    s.PaletteType = PaletteType::Auto;
    return s;
}

// Saving a photo as an SC file: the whole conversion and the framing. Arg:
// ScreenMode.
void BM_SCWritePhoto(benchmark::State &state)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(640, 480));
    const ConversionSettings s = screenSettings(ConversionType::SC, static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        FILE *file = tmpfile();
        benchmark::DoNotOptimize(oWriteImageToSCFile(source.get(), &s, file, nullptr, nullptr, nullptr));
        fclose(file);
    }
    state.SetLabel(ScreenMode::kTexts[state.range(0)]);
}

// Loading an SC file written once: the memory model, the palette and the
// decoder. Arg: ScreenMode.
void BM_SCReadPhoto(benchmark::State &state)
{
    // Screen numbers by position: the ScreenMode value in range(0) indexes this table, so its
    // order has to follow ScreenMode's from Screen2 to Screen12, the span the DenseRange below
    // runs over.
    static const int32_t kNumbers[] = {2, 3, 5, 6, 7, 8, 10, 12};
    std::unique_ptr<Image> source(poMakePhotoLikeImage(640, 480));
    const ConversionSettings s = screenSettings(ConversionType::SC, static_cast<uint32_t>(state.range(0)));
    FILE *file = tmpfile();
    // Written once before the loop; every iteration reads the same file.
    oWriteImageToSCFile(source.get(), &s, file, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        std::unique_ptr<Image> image(
            poReadImageFromSCFile(kNumbers[state.range(0)], &s, file, nullptr, nullptr));
        benchmark::DoNotOptimize(image->pixels);
    }
    fclose(file);
    state.SetLabel(ScreenMode::kTexts[state.range(0)]);
}

// Saving a RAW picture cut to 128 x 106 on screen 5.
void BM_RAWWriteCutPhoto(benchmark::State &state)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(640, 480));
    ConversionSettings s = screenSettings(ConversionType::RAW, ScreenMode::Screen5);
    // The output size of 128 x 106 is the cut, on screen 5 with the Auto palette.
    s.OutputWidth = 128;
    s.OutputHeight = 106;
    for (auto _ : state) {
        FILE *file = tmpfile();
        // The one temporary file is passed for both file arguments of the SR writer.
        benchmark::DoNotOptimize(oWriteImageToSRFile(source.get(), &s, file, file, nullptr, nullptr, nullptr));
        fclose(file);
    }
}

} // namespace

BENCHMARK(BM_SCWritePhoto)
    ->Arg(ScreenMode::Screen2)
    ->Arg(ScreenMode::Screen5)
    ->Arg(ScreenMode::Screen8)
    ->Unit(benchmark::kMillisecond);
// Reading covers every screen from 2 to 12, while writing covers only screens 2, 5 and 8.
BENCHMARK(BM_SCReadPhoto)->DenseRange(ScreenMode::Screen2, ScreenMode::Screen12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RAWWriteCutPhoto)->Unit(benchmark::kMillisecond);
