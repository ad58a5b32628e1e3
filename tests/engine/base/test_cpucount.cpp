#include "cpucount.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

TEST(CpuCount, AQuotaAllowsItsCpusRoundedUp)
{
    const struct {
        const char *quota;
        const char *period;
        int32_t cpus;
    } cases[] = {
        {"max", "100000", 0},    // no limit (v2)
        {"-1", "100000", 0},     // no limit (v1)
        {"100000", "100000", 1}, // one CPU
        {"150000", "100000", 2}, // one and a half: the half needs a thread too
        {"50000", "100000", 1},  // less than one still runs
        {"800000", "100000", 8},
        {"250000", "", 3},       // v2 without a period: 100000
        {"100000", "0", 0},      // not a quota
        {"", "100000", 0},
        {"12x", "100000", 0},
        {"100000", "10y", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(iCpusOfQuota(c.quota, c.period), c.cpus) << "\"" << c.quota << "\" over \"" << c.period << "\"";
}

#if defined(__linux__)

// The mask of the thread that asks: a thread held to one CPU, as under
// taskset -c, counts one.
TEST(CpuCount, AThreadHeldToOneCpuCountsOne)
{
    const int32_t all = iReadUsableCpuCount();
    EXPECT_GE(all, 1);
    EXPECT_LE(all, static_cast<int32_t>(std::thread::hardware_concurrency()));
    int32_t held = 0;
    std::thread thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(sched_getcpu(), &set);
        if (sched_setaffinity(0, sizeof(set), &set) == 0)
            held = iReadUsableCpuCount();
    });
    thread.join();
    EXPECT_EQ(held, 1);
}

// A control group with a quota of one and a half CPUs (cgroup v1's cpu
// controller or v2's cpu.max, whichever this system mounts): a process in
// it counts two, at most.
TEST(CpuCount, AControlGroupQuotaLimitsTheCount)
{
    const std::string name = "/zem-cpucount-test-" + std::to_string(getpid());
    std::string folder, quotaFile, quotaText, tasksFile;
    for (const char *v1 : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
        if (mkdir((std::string(v1) + name).c_str(), 0755) == 0) {
            folder = std::string(v1) + name;
            quotaFile = folder + "/cpu.cfs_quota_us";
            quotaText = "150000";
            tasksFile = folder + "/tasks";
            break;
        }
    }
    if (folder.empty() && mkdir(("/sys/fs/cgroup" + name).c_str(), 0755) == 0) {
        folder = "/sys/fs/cgroup" + name;
        quotaFile = folder + "/cpu.max";
        quotaText = "150000 100000";
        tasksFile = folder + "/cgroup.procs";
    }
    if (folder.empty())
        GTEST_SKIP() << "no control group can be made here (needs root and a writable cgroup file system)";
    const auto write = [](const std::string &path, const std::string &text) {
        FILE *file = fopen(path.c_str(), "w");
        if (!file)
            return false;
        const bool written = fputs(text.c_str(), file) >= 0;
        return fclose(file) == 0 && written;
    };
    if (!write(quotaFile, quotaText)) {
        rmdir(folder.c_str());
        GTEST_SKIP() << "the quota of " << folder << " cannot be set (no cpu controller there)";
    }
    // A child of its own joins the group, so that this process stays out.
    const pid_t child = fork();
    if (child == 0) {
        if (!write(tasksFile, std::to_string(getpid())))
            _exit(100);
        _exit(iReadUsableCpuCount());
    }
    int status = 0;
    waitpid(child, &status, 0);
    rmdir(folder.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 100) << "the child could not join " << folder;
    const int32_t wanted = iReadUsableCpuCount() < 2 ? iReadUsableCpuCount() : 2;
    EXPECT_EQ(WEXITSTATUS(status), wanted);
}

#endif

} // namespace
