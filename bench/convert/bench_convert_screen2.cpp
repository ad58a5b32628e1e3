/*
 * Times the screen 2 and screen 3 converters on photo-like pictures and on sample photographs.
 * vConvert does the shared work: it builds the source, a palette picked from it and a preview
 * once, and optionally sets the thread count through RunThreads. It then times the converter
 * passed in as a lambda and labels the run from its arguments. vScreen2 and BM_Screen3 supply
 * those lambdas, while BM_Screen2Photograph reads and fits a real picture and runs its own loop.
 */
#include "benchthreads.h"
#include "converters.h"
#include "readerwriter.h"
#include "settings.h"
#include "testphoto.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Arguments: the method, the factor in tenths (0.8 is the default error
// diffusion, 0 none), with withExponent the screen 2 exponent, and with
// threadArgument (its index, or -1) the threads. convert gets the source,
// the palette, the factor and the preview.
template <typename Convert>
void vConvert(benchmark::State &state, int32_t width, int32_t height, bool withExponent, int32_t threadArgument,
              Convert convert)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(width, height));
    const Palette palette = oMakePhotoPalette(*source, 97);
    Image preview(width, height, 3, 0, 1.0);
    const double factor = state.range(1) / 10.0;
    // RunThreads is created only when threadArgument names an argument. Holding it in a unique_ptr
    // means it is destroyed, resetting the thread count, when vConvert returns.
    std::unique_ptr<RunThreads> threads(threadArgument >= 0 ? new RunThreads(state, threadArgument) : nullptr);
    for (auto _ : state) {
        const ColorError e = convert(source.get(), &palette, factor, &preview);
        benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    // For example, a diffusion run on every core with exponent 4 reads "<method text> diffusion
    // exponent 4, all cores".
    std::string label = std::string(DeltaMethod::kTexts[state.range(0)]) + (state.range(1) ? " diffusion" : " plain");
    if (withExponent)
        label += " exponent " + std::to_string(state.range(2));
    if (threads)
        label += threads->sLabel();
    state.SetLabel(label);
}

// The live preview (no buffer) or saving (the whole video-memory layout).
void vScreen2(benchmark::State &state, int32_t width, int32_t height, bool withBuffer, bool withExponent,
              int32_t threadArgument)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    // Without an exponent argument, as in the small run, the exponent is fixed at 1.0 and argument
    // 2 is never read.
    const double exponent = withExponent ? static_cast<double>(state.range(2)) : 1.0;
    // The lambda captures by reference, and its buffer is created anew on each call, so saving
    // runs time filling it from empty.
    vConvert(state, width, height, withExponent, threadArgument, [&](const Image *source, const Palette *palette, double factor, Image *preview) {
        ByteBuffer buffer;
        return oConvertToScreen2(source, palette, factor, withBuffer ? &buffer : nullptr, Packer::Raw, preview,
                                 exponent, 1, method, 1.0);
    });
}

// Argument 3: the threads, one and one per core.
void vEveryMethodAndExponent(benchmark::internal::Benchmark *b)
{
    // Each method gets 2 x 2 x 2 = 8 runs. A thread count of 0 means one thread per core.
    for (int64_t method = 0; method < DeltaMethod::Count; method++)
        for (int64_t factor : {0, 8})
            for (int64_t exponent : {1, 4})
                for (int64_t threads : {1, 0})
                    b->Args({method, factor, exponent, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void vEveryMethod(benchmark::internal::Benchmark *b)
{
    for (int64_t method = 0; method < DeltaMethod::Count; method++)
        for (int64_t factor : {0, 8})
            b->Args({method, factor});
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

static void BM_Screen2Preview(benchmark::State &state)
{
    // Index 3 is the thread argument. The file run passes -1 instead and sets no thread count.
    vScreen2(state, 256, 192, false, true, 3);
}
BENCHMARK(BM_Screen2Preview)->Apply(vEveryMethodAndExponent);

static void BM_Screen2File(benchmark::State &state)
{
    vScreen2(state, 256, 192, true, true, -1);
}
BENCHMARK(BM_Screen2File)->Args({DeltaMethod::RGB, 8, 1})->Unit(benchmark::kMillisecond);

// The real photographs, fitted to the screen as the writers do, with the
// palette picked from the picture: arguments the photograph, the method and
// the factor in tenths.
static void BM_Screen2Photograph(benchmark::State &state)
{
    const char *const names[] = {"cat-451x300.png", "rocket-640x427.jpg"};
    const std::string path = std::string(ZEM_PICTURES_DIR) + "/" + names[state.range(0)];
    // The file is opened only to check that it exists; the reader then takes the path.
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) {
        state.SkipWithError("no sample photograph");
        return;
    }
    fclose(file);
    const ConversionSettings &settings = oGetDefaultSettings();
    std::unique_ptr<Image> picture(poReadImageFromFile(path.c_str(), &settings));
    if (!picture) {
        state.SkipWithError("the sample photograph is unreadable");
        return;
    }
    Rect placed;
    // The picture is fitted into 256 x 192 with the bicubic filter before the palette and preview
    // are made, so both follow the fitted size.
    picture->vFit(256, 192, 1.0, FitMode::Fit, ResizeFilter::Bicubic, &placed, 0, 0);
    const Palette palette = oMakePhotoPalette(*picture, 97);
    Image preview(picture->width, picture->height, 3, 0, 1.0);
    const uint32_t method = static_cast<uint32_t>(state.range(1));
    const double factor = state.range(2) / 10.0;
    // Argument 3 of the ArgsProduct is the thread count.
    const RunThreads threads(state, 3);
    for (auto _ : state) {
        const ColorError e = oConvertToScreen2(picture.get(), &palette, factor, nullptr, Packer::Raw, &preview, 1.0, 1,
                                               method, 1.0);
        benchmark::DoNotOptimize(e);
    }
    // Items are counted from the fitted picture's size, which depends on the photograph.
    state.SetItemsProcessed(state.iterations() * picture->width * picture->height);
    state.SetLabel(std::string(names[state.range(0)]) + " " + DeltaMethod::kTexts[method] +
                   (state.range(2) ? " diffusion" : " plain") + threads.sLabel());
}
BENCHMARK(BM_Screen2Photograph)
    ->ArgsProduct({{0, 1}, {DeltaMethod::RGB, DeltaMethod::CIEDE2000, DeltaMethod::Oklab}, {8}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Screen 2 on the 64 x 48 picture of screen 3, to set the two side by side.
static void BM_Screen2Small(benchmark::State &state)
{
    // With no exponent and no thread argument, only arguments 0 and 1 are used.
    vScreen2(state, 64, 48, false, false, -1);
}
BENCHMARK(BM_Screen2Small)->Apply(vEveryMethod);

static void BM_Screen3(benchmark::State &state)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    vConvert(state, 64, 48, false, -1, [&](const Image *source, const Palette *palette, double factor, Image *preview) {
        ByteBuffer buffer;
        // Screen 3 always gets a buffer and takes no exponent.
        return oConvertToScreen3(source, palette, factor, &buffer, Packer::Raw, preview, method, 1.0);
    });
}
BENCHMARK(BM_Screen3)->Apply(vEveryMethod);
