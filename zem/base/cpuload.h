#ifndef ZEM_CPULOAD_H
#define ZEM_CPULOAD_H

#include <cstdint>
#include <string>
#include <vector>

// How many of the CPUs this process may use (cpucount.h) other programs
// left free lately: the threads worth starting now. Threads beyond the cores
// that are free take turns with the other programs' work, and a wavefront,
// whose rows wait for each other every few microseconds, then waits for
// whole time slices of the system's scheduler: with every core busy it is
// several times slower than one thread. Independent pieces lose less, but
// the call still ends with its slowest piece.
//
// The measure: the time the system's records show those CPUs busy (user,
// system, interrupts and time stolen by a hypervisor) over the last tenth
// of a second or more, less this process's own CPU time over the same time
// (its threads are not in the way of themselves). At least 1 (the calling
// thread); measured again at most every 100 ms, so a conversion that asks
// several times gets one answer; the first answer, with no time behind it,
// counts the threads that run at that moment instead. Where the system
// keeps no such records (other than Linux), every usable CPU counts as
// free. Returned with the usable CPUs (cpucount.h), read at the same time.
struct CpuCounts {
    int32_t usable;
    int32_t free;
};
CpuCounts oGetCpuCounts();

// The parts of the measure, on their own for the tests.
//
// Busy and all clock ticks of the CPUs listed in cpus (all of them when it is
// empty), from the text of /proc/stat; false when the text has no such CPU.
bool bReadCpuTicks(const std::string &statText, const std::vector<int32_t> &cpus, uint64_t *busy, uint64_t *all);
// The threads of the system that run or wait for a core, from the text of
// /proc/stat ("procs_running"), or -1.
int32_t iReadRunningThreads(const std::string &statText);
// usable less what others kept busy (busyCpus of the CPUs counted were busy
// on average, ownCpus of them this process), at most usable and at least 1;
// half a CPU counts as one.
int32_t iFreeCpus(int32_t usable, int32_t counted, double busyCpus, double ownCpus);

#endif
