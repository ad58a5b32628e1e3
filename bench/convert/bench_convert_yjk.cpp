#include "converters.h"
#include "testphoto.h"
#include "threadpool.h"
#include "yjk.h"
#include "yjkconverter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// A 16-colour palette spread over the picture's colours.
Palette photoPalette(const Image &image)
{
    Palette palette;
    const int32_t n = image.width * image.height;
    for (int i = 0; i < 16; i++) {
        const int32_t k = (n / 16) * i + 97;
        palette.colors[i] = image.oGetPixel(k % image.width, k / image.width);
        palette.colors[i].A = 0;
    }
    return palette;
}

// Arguments: the RGB2YJKMethod, the DeltaMethod, the factor in tenths, the
// exponent in tenths and, where given, the threads (0: one per core).
void vSetLabel(benchmark::State &state, bool threads = false)
{
    std::string label = std::string(RGB2YJKMethod::kTexts[state.range(0)]) + ", " +
                        DeltaMethod::kTexts[state.range(1)] + (state.range(2) ? ", diffusion" : ", plain");
    if (state.range(3) != 10)
        label += ", exponent " + std::to_string(state.range(3) / 10.0).substr(0, 3);
    if (threads)
        label += state.range(4) == 0 ? ", all cores" : ", " + std::to_string(state.range(4)) + " thread";
    state.SetLabel(label);
}

// The live preview of a 256 x 212 picture: no line buffers.
void vConvert(benchmark::State &state, bool screen10, bool withPalette)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    const uint32_t deltaMethod = static_cast<uint32_t>(state.range(1));
    const double factor = state.range(2) / 10.0;
    const double exponent = state.range(3) / 10.0;
    std::unique_ptr<Image> source(poMakePhotoLikeImage(256, 212));
    source->pixelAspectRatio = 1.1041666666666667;
    const Palette palette = photoPalette(*source);
    Image preview(256, 212, 3, 0, source->pixelAspectRatio);
    vSetThreadCount(static_cast<int32_t>(state.range(4)));
    for (auto _ : state) {
        const ColorError e =
            screen10 ? oConvertToScreen10(source.get(), withPalette ? &palette : nullptr, factor, nullptr, nullptr,
                                          Packer::Raw, method, &preview, exponent, deltaMethod, 1.0)
                     : oConvertToScreen12(source.get(), factor, nullptr, nullptr, Packer::Raw, method, &preview,
                                          exponent, deltaMethod, 1.0);
        benchmark::DoNotOptimize(e);
    }
    vSetThreadCount(0);
    state.SetItemsProcessed(state.iterations() * 256 * 212);
    vSetLabel(state, true);
}

// Every method but brute force with every colour-difference method, with the
// default diffusion; the default settings also without it and with another
// exponent. Each on one thread and on every core, timed by the clock, as
// the window waits for it.
void vEveryMethod(benchmark::internal::Benchmark *b)
{
    for (int64_t threads : {1, 0}) {
        for (int64_t method = 0; method < RGB2YJKMethod::BruteForce; method++)
            for (int64_t deltaMethod = 0; deltaMethod < DeltaMethod::Count; deltaMethod++) {
                if (method < RGB2YJKMethod::GradientDescent && deltaMethod > 0)
                    continue; // the estimates measure no colour difference
                b->Args({method, deltaMethod, 8, 10, threads});
            }
        b->Args({RGB2YJKMethod::AreaSearch, DeltaMethod::RGB, 0, 10, threads});
        b->Args({RGB2YJKMethod::AreaSearch, DeltaMethod::RGB, 8, 25, threads});
        b->Args({RGB2YJKMethod::AreaSearch, DeltaMethod::CIEDE2000, 8, 25, threads});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void vBruteForce(benchmark::internal::Benchmark *b)
{
    for (int64_t threads : {1, 0})
        b->Args({RGB2YJKMethod::BruteForce, DeltaMethod::RGB, 8, 10, threads});
    b->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}

} // namespace

static void BM_Screen12Preview(benchmark::State &state)
{
    vConvert(state, false, false);
}
BENCHMARK(BM_Screen12Preview)->Apply(vEveryMethod);
BENCHMARK(BM_Screen12Preview)->Apply(vBruteForce);

static void BM_Screen10Preview(benchmark::State &state)
{
    vConvert(state, true, false);
}
BENCHMARK(BM_Screen10Preview)->Apply(vEveryMethod);
BENCHMARK(BM_Screen10Preview)->Apply(vBruteForce);

static void BM_Screen10PalettePreview(benchmark::State &state)
{
    vConvert(state, true, true);
}
BENCHMARK(BM_Screen10PalettePreview)->Apply(vEveryMethod);

// One group at a time, as the screen 10 palette builder converts: every
// group of the picture once, without diffusion, by one converter.
static void BM_ConvertRGBToYJK(benchmark::State &state)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    const uint32_t deltaMethod = static_cast<uint32_t>(state.range(1));
    std::unique_ptr<Image> source(poMakePhotoLikeImage(256, 212));
    for (auto _ : state) {
        YJKConverter converter(method, 1, state.range(3) / 10.0, deltaMethod, 1.0);
        for (int32_t y = 0; y < 212; y++)
            for (int32_t x = 0; x < 256; x += 4) {
                Color pixels[4];
                for (int32_t i = 0; i < 4; i++)
                    pixels[i] = source->oGetPixel(x + i, y);
                uint8_t bytes[4];
                Color rendered[4];
                converter.vConvert(pixels, bytes, rendered);
                benchmark::DoNotOptimize(bytes);
            }
    }
    state.SetItemsProcessed(state.iterations() * 256 * 212);
    vSetLabel(state);
}
BENCHMARK(BM_ConvertRGBToYJK)
    ->Args({RGB2YJKMethod::AreaSearch, DeltaMethod::RGB, 0, 10})
    ->Args({RGB2YJKMethod::AreaSearch, DeltaMethod::CIEDE2000, 0, 10})
    ->Args({RGB2YJKMethod::GradientDescent, DeltaMethod::CIEDE2000, 0, 10})
    ->Unit(benchmark::kMillisecond);
