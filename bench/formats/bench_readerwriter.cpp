#include "image.h"
#include "readerwriter.h"
#include "settings.h"
#include "testphoto.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

ConversionSettings interlacedSR()
{
    ConversionSettings s;
    s.vSetDefaults();
    s.ConversionType = ConversionType::SR;
    s.ScreenMode = ScreenMode::Screen5;
    s.InterlacedMode = 1;
    return s;
}

// A folder of its own for one benchmark, emptied of the names given and
// removed at the end.
class BenchFolder {
public:
    BenchFolder()
    {
        char pattern[] = "/tmp/zembench.XXXXXX";
        if (mkdtemp(pattern))
            path_ = pattern;
    }
    ~BenchFolder()
    {
        for (const char *name : {"PIC.SI5", "PIC.sj5", "PIC.pi5"})
            remove(file(name).c_str());
        rmdir(path_.c_str());
    }
    std::string file(const char *name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Saving an interlaced screen 5 photo as SR: the conversion, the names and
// the three files.
void BM_SaveInterlacedSR(benchmark::State &state)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(640, 480));
    const ConversionSettings s = interlacedSR();
    BenchFolder folder;
    const std::string name = folder.file("PIC.SI5");
    for (auto _ : state)
        benchmark::DoNotOptimize(oWriteImageToFile(source.get(), name.c_str(), &s, nullptr));
}

// Loading it back by its extension: the companions found by the writer's
// lower-case names after the capitals of the path were tried, then the two
// pages decoded.
void BM_LoadInterlacedSR(benchmark::State &state)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(640, 480));
    const ConversionSettings s = interlacedSR();
    BenchFolder folder;
    const std::string name = folder.file("PIC.SI5");
    oWriteImageToFile(source.get(), name.c_str(), &s, nullptr);
    for (auto _ : state) {
        std::unique_ptr<Image> image(poReadImageFromFile(name.c_str(), &s));
        benchmark::DoNotOptimize(image.get());
    }
}

} // namespace

BENCHMARK(BM_SaveInterlacedSR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadInterlacedSR)->Unit(benchmark::kMicrosecond);
