#include "cpuload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two CPUs of a machine of four, the sum line first, as /proc/stat has them:
// user nice system idle iowait irq softirq steal guest guest_nice.
const char kStat[] = "cpu  400 0 40 900 10 0 0 50 0 0\n"
                     "cpu0 100 0 10 200 5 0 0 10 7 0\n"
                     "cpu1 200 5 20 100 0 1 2 30 0 0\n"
                     "cpu2 50 0 5 300 5 0 0 5 0 0\n"
                     "cpu3 50 0 5 300 0 0 0 5 0 0\n"
                     "intr 12345 0 0\n"
                     "ctxt 999\n"
                     "procs_running 9\n"
                     "procs_blocked 0\n";

TEST(CpuLoad, TheTicksOfTheCountedCpusAreSummed)
{
    const struct {
        std::vector<int32_t> cpus;
        bool found;
        uint64_t busy;
        uint64_t all;
    } cases[] = {
        // Busy: user, nice, system, irq, softirq and steal (guest is in
        // user); idle and iowait are not.
        {{0}, true, 120, 325},
        {{1}, true, 258, 358},
        {{0, 1}, true, 378, 683},
        {{}, true, 498, 1408}, // every CPU line, never the sum line
        {{7}, false, 0, 0},    // not on this machine
    };
    for (const auto &c : cases) {
        uint64_t busy = 1, all = 1;
        EXPECT_EQ(bReadCpuTicks(kStat, c.cpus, &busy, &all), c.found) << c.cpus.size();
        EXPECT_EQ(busy, c.busy) << c.cpus.size();
        EXPECT_EQ(all, c.all) << c.cpus.size();
    }
    uint64_t busy, all;
    EXPECT_FALSE(bReadCpuTicks("", {}, &busy, &all));
    EXPECT_FALSE(bReadCpuTicks("cpu0 12\n", {}, &busy, &all));
    EXPECT_EQ(iReadRunningThreads(kStat), 9);
    EXPECT_EQ(iReadRunningThreads("cpu 1 2 3 4\n"), -1);
    EXPECT_EQ(iReadRunningThreads("ctxt 1\nprocs_running x\n"), -1);
}

TEST(CpuLoad, TheFreeCpusAreThoseThatOthersLeave)
{
    const struct {
        int32_t usable, counted;
        double busy, own;
        int32_t free;
    } cases[] = {
        {8, 8, 0.1, 0.0, 8},  // quiet
        {8, 8, 7.9, 7.8, 8},  // busy with this process's own threads
        {8, 8, 8.0, 0.0, 1},  // a busy loop on every core: the caller alone
        {8, 8, 8.0, 1.0, 1},  // the same while this process converted on one
        {8, 8, 6.0, 0.0, 2},  // six of the eight busy
        {8, 8, 6.6, 0.0, 1},  // 1.4 left: one
        {8, 8, 6.4, 0.0, 2},  // 1.6 left: two
        {2, 8, 5.0, 0.0, 2},  // a quota of two on a host with three free
        {2, 8, 7.5, 0.0, 1},
        {4, 4, 0.0, 0.5, 4},  // own time above the busy time (the clocks differ)
        {1, 1, 1.0, 0.0, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(iFreeCpus(c.usable, c.counted, c.busy, c.own), c.free)
            << c.usable << " usable of " << c.counted << ", " << c.busy << " busy, " << c.own << " own";
}

TEST(CpuLoad, TheCountIsAtLeastOneAndAtMostTheUsableCpus)
{
    const CpuCounts counts = oGetCpuCounts();
    EXPECT_GE(counts.free, 1);
    EXPECT_LE(counts.free, counts.usable);
    EXPECT_EQ(oGetCpuCounts().free, counts.free); // the same answer within 100 ms
}

} // namespace
