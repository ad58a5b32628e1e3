#include "color.h"
#include "palette.h"
#include "preparedpalette.h"
#include "testphoto.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The colours of a photo-like picture, so that every branch of the sRGB
// decodings and of the L*a*b* function is taken as often as in a conversion.
std::vector<Color> photoColors()
{
    std::unique_ptr<Image> image(poMakePhotoLikeImage(256, 212));
    std::vector<Color> colors;
    colors.reserve(static_cast<size_t>(image->width) * image->height);
    for (int32_t y = 0; y < image->height; y++)
        for (int32_t x = 0; x < image->width; x++)
            colors.push_back(image->oGetPixel(x, y));
    return colors;
}

const std::vector<Color> &benchColors()
{
    static const std::vector<Color> colors = photoColors();
    return colors;
}

// A 16-colour palette spread over the picture's colours.
Palette benchPalette()
{
    const std::vector<Color> &colors = benchColors();
    Palette palette;
    for (int i = 0; i < 16; i++) {
        palette.colors[i] = colors[(colors.size() / 16) * i + 97];
        palette.colors[i].A = 0;
    }
    return palette;
}

constexpr size_t kPairs = 4096;

} // namespace

// The literal delta: both colours converted on every call.
static void BM_ColorDelta(benchmark::State &state)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    const std::vector<Color> &colors = benchColors();
    for (auto _ : state) {
        double sum = 0.0;
        for (size_t i = 0; i < kPairs; i++)
            sum += dColorDelta(&colors[i * 7].R, &colors[i * 13 + 5].R, 1.0, 255.0, method, 1.0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_ColorDelta)->DenseRange(0, DeltaMethod::Count - 1)->Unit(benchmark::kMicrosecond);

// Converting one colour for the fast path.
static void BM_PrepareColor(benchmark::State &state)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    const std::vector<Color> &colors = benchColors();
    for (auto _ : state) {
        double sum = 0.0;
        for (size_t i = 0; i < kPairs; i++) {
            PreparedColor p;
            vPrepareColor(&colors[i * 7].R, 255.0, method, &p);
            sum += p.v[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_PrepareColor)->DenseRange(0, DeltaMethod::Count - 1)->Unit(benchmark::kMicrosecond);

// The delta of two colours prepared beforehand.
static void BM_PreparedColorDelta(benchmark::State &state)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    const std::vector<Color> &colors = benchColors();
    std::vector<PreparedColor> first(kPairs), second(kPairs);
    for (size_t i = 0; i < kPairs; i++) {
        first[i] = oPrepareColor(colors[i * 7], 255.0, method);
        second[i] = oPrepareColor(colors[i * 13 + 5], 255.0, method);
    }
    for (auto _ : state) {
        double sum = 0.0;
        for (size_t i = 0; i < kPairs; i++)
            sum += dPreparedColorDelta(first[i], second[i], 1.0, method, 1.0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_PreparedColorDelta)->DenseRange(0, DeltaMethod::Count - 1)->Unit(benchmark::kMicrosecond);

// The nearest of 16 entries for every pixel of a 256x212 picture, as the
// screen 5 converter searches: the pixel prepared once, the palette once per
// conversion.
static void BM_NearestColor16Prepared(benchmark::State &state)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    const std::vector<Color> &colors = benchColors();
    const Palette palette = benchPalette();
    for (auto _ : state) {
        const PreparedPalette prepared(palette, method, 1.0);
        int64_t sum = 0;
        for (const Color &c : colors)
            sum += prepared.iGetNearestIndex(c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(colors.size()));
}
BENCHMARK(BM_NearestColor16Prepared)->DenseRange(0, DeltaMethod::Count - 1)->Unit(benchmark::kMillisecond);

// The same through Palette::iGetNearestColorIndex, which prepares the 16
// entries again on every call.
static void BM_NearestColor16(benchmark::State &state)
{
    const uint32_t method = static_cast<uint32_t>(state.range(0));
    const std::vector<Color> &colors = benchColors();
    const Palette palette = benchPalette();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const Color &c : colors)
            sum += palette.iGetNearestColorIndex(c, method, 1.0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(colors.size()));
}
BENCHMARK(BM_NearestColor16)->DenseRange(0, DeltaMethod::Count - 1)->Unit(benchmark::kMillisecond);
