// The CPUs that other programs leave free, from the system's records.

#include "cpuload.h"

#include "cpucount.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)

std::string sReadStat()
{
    std::string text;
    FILE *file = fopen("/proc/stat", "re");
    if (!file)
        return text;
    char buffer[8192];
    size_t n;
    // The CPU lines come first; the rest (interrupt counts) can be long.
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, n);
        if (text.find("\nintr") != std::string::npos)
            break;
    }
    fclose(file);
    return text;
}

double dSeconds(const timespec &t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One reading of the records: when, how busy the counted CPUs were in all,
// and this process's CPU time.
struct Sample {
    bool known = false;
    double wall = 0.0;
    uint64_t busy = 0;
    double own = 0.0;
    // The threads of the whole system that run or wait for a core now.
    int32_t running = -1;
};

bool bTakeSample(const std::vector<int32_t> &cpus, Sample *sample)
{
    uint64_t busy, all;
    const std::string stat = sReadStat();
    if (!bReadCpuTicks(stat, cpus, &busy, &all))
        return false;
    sample->running = iReadRunningThreads(stat);
    timespec wall, own;
    if (clock_gettime(CLOCK_MONOTONIC, &wall) != 0 || clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own) != 0)
        return false;
    sample->known = true;
    sample->wall = dSeconds(wall);
    sample->busy = busy;
    sample->own = dSeconds(own);
    return true;
}

#endif

} // namespace

bool bReadCpuTicks(const std::string &statText, const std::vector<int32_t> &cpus, uint64_t *busy, uint64_t *all)
{
    *busy = *all = 0;
    bool found = false;
    size_t start = 0;
    while (start < statText.size()) {
        size_t end = statText.find('\n', start);
        if (end == std::string::npos)
            end = statText.size();
        const std::string line = statText.substr(start, end - start);
        start = end + 1;
        // "cpuN user nice system idle iowait irq softirq steal guest
        // guest_nice": the line of one CPU; "cpu " is the sum of all.
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        char *after = nullptr;
        const long cpu = strtol(line.c_str() + 3, &after, 10);
        if (!cpus.empty()) {
            bool counted = false;
            for (const int32_t c : cpus)
                counted = counted || c == cpu;
            if (!counted)
                continue;
        }
        uint64_t fields[8] = {};
        const char *p = after;
        int32_t n = 0;
        for (; n < 8; n++) {
            char *next = nullptr;
            fields[n] = strtoull(p, &next, 10);
            if (next == p)
                break;
            p = next;
        }
        if (n < 4)
            continue;
        // Guest time is counted in user time already.
        const uint64_t idle = fields[3] + fields[4];
        const uint64_t used = fields[0] + fields[1] + fields[2] + fields[5] + fields[6] + fields[7];
        *busy += used;
        *all += used + idle;
        found = true;
    }
    return found;
}

int32_t iReadRunningThreads(const std::string &statText)
{
    const char *const key = "\nprocs_running ";
    const size_t at = statText.find(key);
    if (at == std::string::npos)
        return -1;
    char *end = nullptr;
    const long running = strtol(statText.c_str() + at + strlen(key), &end, 10);
    return end != statText.c_str() + at + strlen(key) && running >= 0 && running < INT32_MAX
               ? static_cast<int32_t>(running)
               : -1;
}

int32_t iFreeCpus(int32_t usable, int32_t counted, double busyCpus, double ownCpus)
{
    double others = busyCpus - ownCpus;
    if (!(others > 0.0))
        others = 0.0;
    const double free = static_cast<double>(counted) - others;
    int32_t cpus = free >= 1.0 ? static_cast<int32_t>(std::floor(free + 0.5)) : 1;
    if (cpus > usable)
        cpus = usable;
    return cpus > 1 ? cpus : 1;
}

CpuCounts oGetCpuCounts()
{
#if defined(__linux__)
    static std::mutex mutex;
    static Sample last;
    static int32_t decided = 0, usable = 0;
    static double decidedAt = -1.0;
    static const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));

    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::lock_guard<std::mutex> lock(mutex);
    if (decided > 0 && dSeconds(now) - decidedAt < 0.1)
        return CpuCounts{usable, decided};
    const std::vector<int32_t> cpus = oReadAffinityCpus();
    usable = iUsableCpuCount(cpus);
    Sample sample;
    decided = usable;
    decidedAt = dSeconds(now);
    if (ticksPerSecond > 0.0 && bTakeSample(cpus, &sample)) {
        const double wall = sample.wall - last.wall;
        // A window shorter than a few clock ticks tells little.
        const int32_t counted = cpus.empty() ? usable : static_cast<int32_t>(cpus.size());
        if (last.known && wall >= 0.1 && sample.busy >= last.busy) {
            const double busyCpus = static_cast<double>(sample.busy - last.busy) / ticksPerSecond / wall;
            const double ownCpus = (sample.own - last.own) / wall;
            decided = iFreeCpus(usable, counted, busyCpus, ownCpus);
        } else if (!last.known && sample.running > 0) {
            // The first call has no time behind it: the threads that run
            // now but the caller, the moment's picture of a lasting load
            // (another program's build).
            decided = iFreeCpus(usable, counted, static_cast<double>(sample.running), 1.0);
        }
        if (!last.known || wall >= 0.1)
            last = sample;
    }
    return CpuCounts{usable, decided};
#else
    const int32_t usable = iReadUsableCpuCount();
    return CpuCounts{usable, usable};
#endif
}

