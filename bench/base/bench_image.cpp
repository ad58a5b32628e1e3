/*
 * Times reading every pixel of a photo-like 256x212 picture through oGetPixel, with the dithering
 * mode taken from the benchmark's argument.
 */
#include "image.h"
#include "testphoto.h"

#include <benchmark/benchmark.h>

#include <memory>

static void BM_GetPixel(benchmark::State &state)
{
    std::unique_ptr<Image> image(poMakePhotoLikeImage(256, 212));
    const uint32_t mode = static_cast<uint32_t>(state.range(0));
    image->vSetDithering(mode, 0.1, 0.0, 1.0);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int32_t y = 0; y < image->height; y++)
            for (int32_t x = 0; x < image->width; x++) {
                Color c = image->oGetPixel(x, y);
                sum += c.R + c.G + c.B;
            }
        // Keeps the sum alive so the compiler cannot drop the pixel loop.
        benchmark::DoNotOptimize(sum);
    }
    // Counts pixels: 256 × 212 = 54272 items for each iteration.
    state.SetItemsProcessed(state.iterations() * image->width * image->height);
}
// 0: no ordered dither; 2, 3, 4: Bayer 2x2, 4x4, 8x8.
BENCHMARK(BM_GetPixel)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
