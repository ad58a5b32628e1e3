#ifndef ZEM_CPUCOUNT_H
#define ZEM_CPUCOUNT_H

#include <cstdint>
#include <vector>

// The CPUs this process may run on, at least 1: those of its affinity mask,
// and no more than a CPU quota of its control group allows (cgroup v2
// cpu.max, or v1 cpu.cfs_quota_us over cpu.cfs_period_us, of its own group
// and every group above it), rounded up. A program held to one core by
// taskset, or a container given two CPUs of a large machine, gets that many
// threads; threads beyond them only take turns on the same cores, and a
// wavefront whose rows wait for each other loses more by that than it wins.
// Reads the system's records each time (a few system calls and small files).
int32_t iReadUsableCpuCount();
// The same for an affinity mask already read (by oReadAffinityCpus).
int32_t iUsableCpuCount(const std::vector<int32_t> &affinity);
// The CPUs of the calling thread's affinity mask (a process started under
// taskset has it on every thread), by number; empty where it cannot be read.
std::vector<int32_t> oReadAffinityCpus();

// The CPUs a quota allows: quota and period as a cgroup file holds them
// ("max" for no limit; v1's "-1" too), rounded up; 0 when there is no limit
// or the text is not a quota.
int32_t iCpusOfQuota(const char *quota, const char *period);

#endif
