/*
 * Times JPEG reading: a sample photograph read again and again from one open file, and forged
 * files whose frame claims a huge size, with libjpeg's warnings sent away from standard output
 * while they run.
 */
#include "format_jpg.h"
#include "image.h"
#include "testjpeg.h"
#include "testphoto.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

void BM_JPEGReadPhoto(benchmark::State &state)
{
    const std::string path = std::string(ZEM_PICTURES_DIR) + "/rocket-640x427.jpg";
    FILE *file = fopen(path.c_str(), "rb");
    // Without the sample under ZEM_PICTURES_DIR the benchmark is skipped with an error and times
    // nothing.
    if (!file) {
        state.SkipWithError("no sample photograph");
        return;
    }
    for (auto _ : state) {
        // The file is opened once outside the loop, so each read starts by going back to its first
        // byte.
        rewind(file);
        std::unique_ptr<Image> image(poReadImageFromJPGFile(file));
        benchmark::DoNotOptimize(image->pixels);
    }
    fclose(file);
}

// Forged files of under a kilobyte whose frame claims 16384 x 16384 colour
// pixels (768 MB), by how their scan data ends. Arg: the ending.
const char *const kEndings[] = {"end marker", "restart marker", "comment", "arithmetic, end marker",
                                "empty restart stretches"};

std::vector<uint8_t> forgedJPEG(int64_t ending)
{
    std::unique_ptr<Image> small(poMakePhotoLikeImage(64, 48));
    JPEGFileKind kind;
    kind.arithmetic = ending == 3;
    kind.restarts = ending == 4;
    // Entry i is the ending that kEndings names at index i. Ending 3 has the same bytes as ending
    // 0 and differs only in arithmetic coding; ending 4 adds no bytes and instead asks oForgeJPEG
    // for empty restart stretches.
    const std::vector<uint8_t> ends[] = {
        {0xFF, 0xD9}, {0xFF, 0xD0}, {0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0xD9}, {0xFF, 0xD9}, {}};
    return oForgeJPEG(oEncodeJPEG(*small, kind), 16384, ends[ending], ending == 4);
}

void BM_JPEGReadForgedFrame(benchmark::State &state)
{
    std::vector<uint8_t> bytes = forgedJPEG(state.range(0));
    FILE *file = fmemopen(bytes.data(), bytes.size(), "rb");
    // libjpeg warns of the data's end on standard output each time, which
    // the benchmark's own report would drown in.
    fflush(stdout);
    // Standard output is flushed first, so report text already buffered reaches the real output,
    // and descriptor 1 is saved here so it can be restored after the loop.
    const int output = dup(1);
    const int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere >= 0)
        dup2(nowhere, 1);
    for (auto _ : state) {
        rewind(file);
        std::unique_ptr<Image> image(poReadImageFromJPGFile(file));
        benchmark::DoNotOptimize(image->pixels);
    }
    // Flushed again before restoring, so warnings still buffered go to /dev/null and not into the
    // report.
    fflush(stdout);
    if (output >= 0) {
        dup2(output, 1);
        close(output);
    }
    if (nowhere >= 0)
        close(nowhere);
    fclose(file);
    state.SetLabel(std::string(kEndings[state.range(0)]) + ", " + std::to_string(bytes.size()) + " bytes");
}

} // namespace

BENCHMARK(BM_JPEGReadPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGReadForgedFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
