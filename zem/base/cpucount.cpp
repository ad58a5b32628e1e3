// The CPUs this process may use, from the system's own records.

#include "cpucount.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

int32_t iHardwareThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int32_t>(std::min<unsigned>(cores, INT32_MAX)) : 1;
}

#if defined(__linux__)

// The first line of a small file, without its line end; false when there is
// none.
bool bReadLine(const std::string &path, std::string *line)
{
    FILE *file = fopen(path.c_str(), "re");
    if (!file)
        return false;
    char text[512];
    const bool read = fgets(text, sizeof(text), file) != nullptr;
    fclose(file);
    if (!read)
        return false;
    text[strcspn(text, "\n")] = '\0';
    *line = text;
    return true;
}

// The i-th blank-separated field of a line (from 0), or "".
std::string sField(const std::string &line, int32_t i)
{
    size_t start = 0;
    for (;;) {
        start = line.find_first_not_of(' ', start);
        if (start == std::string::npos)
            return std::string();
        const size_t end = std::min(line.find(' ', start), line.size());
        if (i-- == 0)
            return line.substr(start, end - start);
        start = end;
    }
}

bool bHasListItem(const std::string &list, const char *item)
{
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(list.find(',', start), list.size());
        if (list.compare(start, end - start, item) == 0)
            return true;
        if (end >= list.size())
            return false;
        start = end + 1;
    }
}

// Where the process's group of a cgroup hierarchy lies in the file system:
// the hierarchy's mount point, and the folder of the group below it. v2:
// the mount of type cgroup2 and the line "0::<path>" of /proc/self/cgroup;
// v1: the mount of type cgroup whose options name the cpu controller, and
// the line whose controllers do. False when the process has none.
bool bFindGroup(bool v2, std::string *mount, std::string *group)
{
    FILE *mounts = fopen("/proc/self/mountinfo", "re");
    if (!mounts)
        return false;
    std::string root;
    char text[4096];
    bool found = false;
    while (!found && fgets(text, sizeof(text), mounts)) {
        const std::string line(text, strcspn(text, "\n"));
        // The fields after " - ": type, source, options.
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        const std::string tail = line.substr(dash + 3);
        const std::string type = sField(tail, 0);
        if (v2 ? type != "cgroup2" : (type != "cgroup" || !bHasListItem(sField(tail, 2), "cpu")))
            continue;
        root = sField(line, 3);
        *mount = sField(line, 4);
        found = true;
    }
    fclose(mounts);
    if (!found)
        return false;

    FILE *groups = fopen("/proc/self/cgroup", "re");
    if (!groups)
        return false;
    found = false;
    while (!found && fgets(text, sizeof(text), groups)) {
        const std::string line(text, strcspn(text, "\n"));
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        if (v2 ? (line.compare(0, first, "0") != 0 || !controllers.empty()) : !bHasListItem(controllers, "cpu"))
            continue;
        *group = line.substr(second + 1);
        found = true;
    }
    fclose(groups);
    if (!found)
        return false;
    // The mount shows the hierarchy from its root on (a container sees its
    // own group as the root).
    if (root != "/" && group->compare(0, root.size(), root) == 0)
        *group = group->substr(root.size());
    if (group->empty() || (*group)[0] != '/')
        *group = "/" + *group;
    // A name that climbs out of the mount is not followed.
    if (group->find("/..") != std::string::npos)
        *group = "/";
    return true;
}

// The fewest CPUs that a quota of the group or of a group above it allows,
// or 0 for none.
int32_t iQuotaCpus()
{
    int32_t least = 0;
    for (const bool v2 : {true, false}) {
        std::string mount, group;
        if (!bFindGroup(v2, &mount, &group))
            continue;
        for (;;) {
            const std::string folder = mount + (group == "/" ? std::string() : group);
            std::string quota, period;
            int32_t cpus = 0;
            if (v2) {
                std::string line;
                if (bReadLine(folder + "/cpu.max", &line))
                    cpus = iCpusOfQuota(sField(line, 0).c_str(), sField(line, 1).c_str());
            } else if (bReadLine(folder + "/cpu.cfs_quota_us", &quota) &&
                       bReadLine(folder + "/cpu.cfs_period_us", &period)) {
                cpus = iCpusOfQuota(quota.c_str(), period.c_str());
            }
            if (cpus > 0 && (least == 0 || cpus < least))
                least = cpus;
            if (group == "/")
                break;
            const size_t slash = group.rfind('/');
            group = slash == 0 ? std::string("/") : group.substr(0, slash);
        }
        if (least > 0)
            break;
    }
    return least;
}

#endif

} // namespace

int32_t iCpusOfQuota(const char *quota, const char *period)
{
    char *end = nullptr;
    errno = 0;
    const double q = strtod(quota, &end);
    if (end == quota || *end != '\0' || errno != 0 || !(q > 0.0))
        return 0;
    const double p = period && *period ? strtod(period, &end) : 100000.0;
    if ((period && *period && (*end != '\0' || errno != 0)) || !(p > 0.0))
        return 0;
    const double cpus = std::ceil(q / p);
    return cpus >= INT32_MAX ? INT32_MAX : std::max(1, static_cast<int32_t>(cpus));
}

std::vector<int32_t> oReadAffinityCpus()
{
    std::vector<int32_t> cpus;
#if defined(__linux__)
    // A mask as large as the system's CPUs need: EINVAL means it is too small.
    for (int32_t count = 1024; count <= (1 << 20); count *= 2) {
        cpu_set_t *set = CPU_ALLOC(count);
        if (!set)
            break;
        const size_t size = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(size, set);
        const int result = sched_getaffinity(0, size, set);
        if (result == 0)
            for (int32_t cpu = 0; cpu < count; cpu++)
                if (CPU_ISSET_S(cpu, size, set))
                    cpus.push_back(cpu);
        CPU_FREE(set);
        if (result == 0 || errno != EINVAL)
            break;
    }
#endif
    return cpus;
}

int32_t iReadUsableCpuCount()
{
    return iUsableCpuCount(oReadAffinityCpus());
}

int32_t iUsableCpuCount(const std::vector<int32_t> &affinity)
{
#if defined(__linux__)
    int32_t cpus = affinity.empty() ? iHardwareThreads() : static_cast<int32_t>(affinity.size());
    const int32_t quota = iQuotaCpus();
    if (quota > 0 && quota < cpus)
        cpus = quota;
    return cpus > 0 ? cpus : 1;
#else
    (void)affinity;
    return iHardwareThreads();
#endif
}
