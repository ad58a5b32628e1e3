/*
 * Times the PNG path on a generated 1920 x 1080 picture: the writer's preview at several output
 * sizes, a plain clone of the picture for scale, and a full write and a full read through a
 * temporary file.
 */
#include "format_png.h"
#include "image.h"
#include "settings.h"
#include "testphoto.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Default settings with the PNG conversion type and the given output size; all four benchmarks
// here start from them.
ConversionSettings pngSettings(uint32_t outputSizeType)
{
    ConversionSettings s;
    s.vSetDefaults();
    s.ConversionType = ConversionType::PNG;
    s.OutputSizeType = outputSizeType;
    return s;
}

// The preview of the "PNG" conversion type: the writer without a file, on
// every change of a setting. Arg: OutputSizeType.
void BM_PNGPreviewOfFullHDPhoto(benchmark::State &state)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(1920, 1080));
    const ConversionSettings s = pngSettings(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        Image *resized = nullptr;
        // A null file with an image out-parameter gets the resized picture back from the writer,
        // as the preview does; it is deleted each iteration so memory does not build up over the
        // run.
        oWriteImageToPNGFile(source.get(), &s, nullptr, &resized);
        benchmark::DoNotOptimize(resized->pixels);
        delete resized;
    }
    // The argument is an OutputSizeType value, used directly as the index of its text.
    state.SetLabel(OutputSizeType::kTexts[state.range(0)]);
}

// The one copy the preview cannot avoid, for scale.
void BM_CloneFullHDPhoto(benchmark::State &state)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(1920, 1080));
    for (auto _ : state) {
        std::unique_ptr<Image> copy(source->poClone());
        benchmark::DoNotOptimize(copy->pixels);
    }
}

// Saving and loading a PNG of the photo's own size.
void BM_PNGWriteFullHDPhoto(benchmark::State &state)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(1920, 1080));
    const ConversionSettings s = pngSettings(OutputSizeType::Original);
    for (auto _ : state) {
        // A new temporary file each iteration, so creating and closing it is timed together with
        // the encoding.
        FILE *file = tmpfile();
        oWriteImageToPNGFile(source.get(), &s, file, nullptr);
        fclose(file);
    }
}

void BM_PNGReadFullHDPhoto(benchmark::State &state)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(1920, 1080));
    const ConversionSettings s = pngSettings(OutputSizeType::Original);
    FILE *file = tmpfile();
    // The file is written once, before timing; each iteration rewinds it and decodes the same
    // bytes.
    oWriteImageToPNGFile(source.get(), &s, file, nullptr);
    for (auto _ : state) {
        rewind(file);
        std::unique_ptr<Image> image(poReadImageFromPNGFile(file));
        benchmark::DoNotOptimize(image->pixels);
    }
    fclose(file);
}

} // namespace

BENCHMARK(BM_PNGPreviewOfFullHDPhoto)
    ->Arg(OutputSizeType::Original)
    ->Arg(OutputSizeType::S256x212)
    ->Arg(OutputSizeType::S640x480)
    ->Arg(OutputSizeType::S1024x768)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloneFullHDPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNGWriteFullHDPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNGReadFullHDPhoto)->Unit(benchmark::kMillisecond);
