#include "format_tav.h"
#include "settings.h"
#include "testphoto.h"
#include "threadpool.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// The default thread count against one thread, side by side in one process:
// each round converts once on one thread and once on the default threads,
// and the fastest of the 9 rounds of each is kept, with the CPU time the
// process spent on it. The threads must never lose to one thread, also on a
// machine whose cores are all busy with other work, or inside a CPU limit:
//
//   ZEM_BENCH_BUSY_LOOPS=8 zem_bench --benchmark_filter=ThreadLoad
//       (8 processes that spin for as long as each case runs, one a core of
//       this machine, as a build running in the background; "all" starts
//       one per online CPU)
//   taskset -c 0 zem_bench --benchmark_filter=ThreadLoad
//
// Counters: one_ms and default_ms, the fastest wall time of each; ratio,
// default over one (at most 1.25 with busy loops, 1.10 held to one core);
// cpu_ratio, the CPU time of the default's fastest round over one thread's.

namespace {

double dNow(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Spinning processes for the life of the object, as many as
// ZEM_BENCH_BUSY_LOOPS says (none without it).
class BusyLoops {
public:
    BusyLoops()
    {
        const char *wanted = getenv("ZEM_BENCH_BUSY_LOOPS");
        if (!wanted)
            return;
        long count = std::string(wanted) == "all" ? sysconf(_SC_NPROCESSORS_ONLN) : strtol(wanted, nullptr, 10);
        for (long i = 0; i < count; i++) {
            const pid_t child = fork();
            if (child == 0) {
                // Only what is safe after fork in a process with threads.
                for (volatile unsigned long n = 0;; n++) {
                }
            }
            if (child > 0)
                children_.push_back(child);
        }
    }
    ~BusyLoops()
    {
        for (pid_t child : children_)
            kill(child, SIGKILL);
        for (pid_t child : children_)
            waitpid(child, nullptr, 0);
    }
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;
    size_t iCount() const { return children_.size(); }

private:
    std::vector<pid_t> children_;
};

struct Case {
    const char *name;
    uint32_t screenMode;
    uint32_t deltaMethod;
    uint32_t yjkMethod;
    uint8_t screen10Palette;
};

// The cases of a busy machine that first showed the threads losing.
const Case kCases[] = {
    {"Screen 2, defaults", ScreenMode::Screen2, DeltaMethod::RGB, RGB2YJKMethod::AreaSearch, 0},
    {"Screen 12, defaults", ScreenMode::Screen12, DeltaMethod::RGB, RGB2YJKMethod::AreaSearch, 0},
    {"Screen 12, Gradient descent", ScreenMode::Screen12, DeltaMethod::RGB, RGB2YJKMethod::GradientDescent, 0},
    {"Screen 2, CIEDE2000", ScreenMode::Screen2, DeltaMethod::CIEDE2000, RGB2YJKMethod::AreaSearch, 0},
    {"Screen 10 with palette, Oklab", ScreenMode::Screen10, DeltaMethod::Oklab, RGB2YJKMethod::AreaSearch, 1},
    {"Screen 12, CIEDE2000", ScreenMode::Screen12, DeltaMethod::CIEDE2000, RGB2YJKMethod::AreaSearch, 0},
    {"Screen 5, defaults", ScreenMode::Screen5, DeltaMethod::RGB, RGB2YJKMethod::AreaSearch, 0},
    {"Screen 8, CIEDE2000", ScreenMode::Screen8, DeltaMethod::CIEDE2000, RGB2YJKMethod::AreaSearch, 0},
};

// One preview conversion of source, as the window makes it; its wall and
// CPU time in milliseconds.
void vConvert(const Image *source, const ConversionSettings &settings, double *wall, double *cpu)
{
    const double cpuStart = dNow(CLOCK_PROCESS_CPUTIME_ID), wallStart = dNow(CLOCK_MONOTONIC);
    Image *preview = nullptr;
    const ColorError e = oWriteImageToTAVFile(source, &settings, nullptr, &preview, nullptr, 0);
    benchmark::DoNotOptimize(e);
    *wall = dNow(CLOCK_MONOTONIC) - wallStart;
    *cpu = dNow(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    delete preview;
}

void BM_ThreadLoad(benchmark::State &state)
{
    const Case &c = kCases[state.range(0)];
    ConversionSettings settings;
    settings.vSetDefaults();
    settings.ScreenMode = c.screenMode;
    settings.DeltaMethod = c.deltaMethod;
    settings.RGB2YJKMethod = c.yjkMethod;
    settings.Screen10Palette = c.screen10Palette;
    std::unique_ptr<Image> source(poMakePhotoLikeImage(600, 400));
    BusyLoops busy;
    double best[2] = {1e300, 1e300}, bestCpu[2] = {0.0, 0.0};
    // A round of each first, untimed: what is made once (the pool's
    // threads, the tables of the methods) is made by then.
    for (int32_t run = 0; run < 2; run++) {
        vSetThreadCount(run == 0 ? 1 : 0);
        double wall, cpu;
        vConvert(source.get(), settings, &wall, &cpu);
    }
    for (auto _ : state) {
        for (int32_t run = 0; run < 2; run++) {
            vSetThreadCount(run == 0 ? 1 : 0);
            double wall, cpu;
            vConvert(source.get(), settings, &wall, &cpu);
            if (wall < best[run]) {
                best[run] = wall;
                bestCpu[run] = cpu;
            }
        }
        state.SetIterationTime(best[1] / 1e3);
    }
    vSetThreadCount(0);
    state.counters["one_ms"] = best[0];
    state.counters["default_ms"] = best[1];
    state.counters["ratio"] = best[1] / best[0];
    state.counters["cpu_ratio"] = bestCpu[0] > 0.0 ? bestCpu[1] / bestCpu[0] : 0.0;
    state.counters["threads"] = iGetThreadCount();
    state.SetLabel(std::string(c.name) + (busy.iCount() ? ", " + std::to_string(busy.iCount()) + " busy loops" : ""));
}
BENCHMARK(BM_ThreadLoad)
    ->DenseRange(0, sizeof(kCases) / sizeof(kCases[0]) - 1)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
