/*
 * Times the palette-index converter (screen 5 at 256 pixels wide, screen 7 at 512) and the screen
 * 8 converter on a photo-like picture 212 rows high. Each is run as a live preview and as a save.
 * The arguments are the colour-difference method, the diffusion factor in tenths and the thread
 * count. RunThreads applies the thread count for the run and resets it afterwards.
 */
#include "benchthreads.h"
#include "converters.h"
#include "testphoto.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The writers' factor: 0.8 is the default error diffusion, 0 a conversion
// without it.
double factorOf(const benchmark::State &state)
{
    // Argument 1 is 0 or 8, giving factor 0.0 or 0.8.
    return state.range(1) / 10.0;
}

// Argument 2 is the threads (0: one per core).
void vSetLabel(benchmark::State &state, const RunThreads &threads)
{
    state.SetLabel(std::string(DeltaMethod::kTexts[state.range(0)]) + (state.range(1) ? " diffusion" : " plain") +
                   threads.sLabel());
}

void vPaletteIndexes(benchmark::State &state, int32_t width, bool withBuffer)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    std::unique_ptr<Image> source(poMakePhotoLikeImage(width, 212));
    // The 512-wide picture gets half the pixel aspect ratio of the 256-wide one, so both describe
    // the same displayed shape.
    source->pixelAspectRatio = width > 256 ? 1.1041666666666667 * 0.5 : 1.1041666666666667;
    const Palette palette = oMakePhotoPalette(*source, 97);
    Image preview(width, 212, 3, 0, source->pixelAspectRatio);
    // This is created before the loop and destroyed when the function returns, so the thread count
    // holds for every iteration and is reset after the run.
    const RunThreads threads(state, 2);
    for (auto _ : state) {
        // A new buffer is created each iteration for saving runs. The output parameter after it is
        // always nullptr.
        ByteBuffer even;
        const ColorError e = oConvertToPaletteIndexes(source.get(), &palette, factorOf(state),
                                                      withBuffer ? &even : nullptr, nullptr, Packer::Raw, &preview,
                                                      method, 1.0);
        benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations() * width * 212);
    vSetLabel(state, threads);
}

void vScreen8(benchmark::State &state, bool withBuffer)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    std::unique_ptr<Image> source(poMakePhotoLikeImage(256, 212));
    // Screen 8 takes no palette, so none is built here.
    source->pixelAspectRatio = 1.1041666666666667;
    Image preview(256, 212, 3, 0, source->pixelAspectRatio);
    const RunThreads threads(state, 2);
    for (auto _ : state) {
        ByteBuffer even;
        const ColorError e =
            oConvertToScreen8(source.get(), factorOf(state), withBuffer ? &even : nullptr, nullptr, Packer::Raw,
                              &preview, method);
        benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations() * 256 * 212);
    vSetLabel(state, threads);
}

// Every method with and without diffusion, on one thread and on every core.
void vEveryMethod(benchmark::internal::Benchmark *b)
{
    // Each method gets four runs: factor 0 or 8, each on one thread and with 0, meaning one thread
    // per core.
    for (int64_t method = 0; method < DeltaMethod::Count; method++)
        for (int64_t factor : {0, 8})
            for (int64_t threads : {1, 0})
                b->Args({method, factor, threads});
    // Real time is used because, with several threads, the CPU time of the benchmark's own thread
    // would miss work done on the pool's threads.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

// The live preview: no line buffers, only the preview and the error.
static void BM_Screen5Preview(benchmark::State &state)
{
    vPaletteIndexes(state, 256, false);
}
BENCHMARK(BM_Screen5Preview)->Apply(vEveryMethod);

static void BM_Screen7Preview(benchmark::State &state)
{
    vPaletteIndexes(state, 512, false);
}
BENCHMARK(BM_Screen7Preview)->Apply(vEveryMethod);

static void BM_Screen8Preview(benchmark::State &state)
{
    vScreen8(state, false);
}
BENCHMARK(BM_Screen8Preview)->Apply(vEveryMethod);

// Saving: the same with the packed data.
static void BM_Screen5File(benchmark::State &state)
{
    vPaletteIndexes(state, 256, true);
}
// There is a single saving run, with RGB deltas, the default diffusion and one thread.
BENCHMARK(BM_Screen5File)->Args({DeltaMethod::RGB, 8, 1})->Unit(benchmark::kMillisecond);

static void BM_Screen8File(benchmark::State &state)
{
    vScreen8(state, true);
}
// With CIEDE2000 on several threads the bytes are packed after the rows.
BENCHMARK(BM_Screen8File)
    ->Args({DeltaMethod::RGB, 8, 1})
    ->Args({DeltaMethod::CIEDE2000, 8, 1})
    ->Args({DeltaMethod::CIEDE2000, 8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
