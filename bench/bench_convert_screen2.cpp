/*
 * Times the screen 2 and screen 3 converters with Google Benchmark on generated photo-like
 * pictures. Each benchmark builds the source picture once, along with a 16-colour palette taken
 * from it and a preview image. It then calls the converter once per iteration and reports pixels
 * per second, with a label built from its arguments. Argument 0 is the colour-difference method
 * and argument 1 the diffusion factor in tenths. Argument 2, the exponent, is read only by the 256
 * x 192 runs.
 */
#include "converters.h"
#include "testphoto.h"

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
        // Sixteen samples are spread evenly over the picture in reading order and offset by 97. At
        // 256 x 192, n is 49152, so entry 3 reads index 3072 * 3 + 97 = 9313, which is pixel (97,
        // 36).
        const int32_t k = (n / 16) * i + 97;
        palette.colors[i] = image.oGetPixel(k % image.width, k / image.width);
        palette.colors[i].A = 0;
    }
    return palette;
}

// Arguments: the method, the factor in tenths (0.8 is the default error
// diffusion, 0 none) and, for screen 2, the exponent.
void vSetLabel(benchmark::State &state, bool withExponent)
{
    // Argument 1 is 0 or 8, so the label reads, for example, "<method text> diffusion exponent 4".
    std::string label = std::string(DeltaMethod::kTexts[state.range(0)]) + (state.range(1) ? " diffusion" : " plain");
    if (withExponent)
        label += " exponent " + std::to_string(state.range(2));
    state.SetLabel(label);
}

// The live preview (no buffer) or saving (the whole video-memory layout).
void vScreen2(benchmark::State &state, bool withBuffer)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    std::unique_ptr<Image> source(poMakePhotoLikeImage(256, 192));
    const Palette palette = photoPalette(*source);
    // The preview is allocated once outside the timed loop and reused by every iteration, so its
    // allocation is not timed.
    Image preview(256, 192, 3, 0, 1.0);
    for (auto _ : state) {
        // A fresh buffer each iteration means saving runs time filling the layout from empty.
        // Preview runs pass nullptr instead and never touch it.
        ByteBuffer buffer;
        const ColorError e =
            oConvertToScreen2(source.get(), &palette, state.range(1) / 10.0, withBuffer ? &buffer : nullptr,
                              Packer::Raw, &preview, static_cast<double>(state.range(2)), 1, method, 1.0);
        benchmark::DoNotOptimize(e);
    }
    // Items are pixels, 49152 per iteration at 256 x 192.
    state.SetItemsProcessed(state.iterations() * 256 * 192);
    vSetLabel(state, true);
}

void vEveryMethod(benchmark::internal::Benchmark *b)
{
    // Each method gets four runs: factor 0 or 8 crossed with exponent 1 or 4.
    for (int64_t method = 0; method < DeltaMethod::Count; method++)
        for (int64_t factor : {0, 8})
            for (int64_t exponent : {1, 4})
                b->Args({method, factor, exponent});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

static void BM_Screen2Preview(benchmark::State &state)
{
    vScreen2(state, false);
}
BENCHMARK(BM_Screen2Preview)->Apply(vEveryMethod);

static void BM_Screen2File(benchmark::State &state)
{
    vScreen2(state, true);
}
// There is a single saving run, with RGB deltas, the default diffusion and exponent 1.
BENCHMARK(BM_Screen2File)->Args({DeltaMethod::RGB, 8, 1})->Unit(benchmark::kMillisecond);

// Screen 2 on the 64 x 48 picture of screen 3, to set the two side by side.
static void BM_Screen2Small(benchmark::State &state)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    std::unique_ptr<Image> source(poMakePhotoLikeImage(64, 48));
    const Palette palette = photoPalette(*source);
    Image preview(64, 48, 3, 0, 1.0);
    for (auto _ : state) {
        // The exponent is fixed at 1.0 and no buffer is passed, so only arguments 0 and 1 matter
        // here.
        const ColorError e = oConvertToScreen2(source.get(), &palette, state.range(1) / 10.0, nullptr, Packer::Raw,
                                               &preview, 1.0, 1, method, 1.0);
        benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations() * 64 * 48);
    vSetLabel(state, false);
}

static void BM_Screen3(benchmark::State &state)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    std::unique_ptr<Image> source(poMakePhotoLikeImage(64, 48));
    const Palette palette = photoPalette(*source);
    Image preview(64, 48, 3, 0, 1.0);
    for (auto _ : state) {
        ByteBuffer buffer;
        // Screen 3 always gets a buffer and takes no exponent argument.
        const ColorError e = oConvertToScreen3(source.get(), &palette, state.range(1) / 10.0, &buffer, Packer::Raw,
                                               &preview, method, 1.0);
        benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations() * 64 * 48);
    vSetLabel(state, false);
}

static void vEveryMethodAndFactor(benchmark::internal::Benchmark *b)
{
    for (int64_t method = 0; method < DeltaMethod::Count; method++)
        for (int64_t factor : {0, 8})
            b->Args({method, factor});
    // Microseconds are used because these 64 x 48 pictures have 16 times fewer pixels than the 256
    // x 192 runs.
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_Screen2Small)->Apply(vEveryMethodAndFactor);
BENCHMARK(BM_Screen3)->Apply(vEveryMethodAndFactor);
