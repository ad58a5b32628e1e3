#ifndef ZEM_BENCHTHREADS_H
#define ZEM_BENCHTHREADS_H

#include "threadpool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

// The engine's threads for one benchmark run, from the run's argument of
// the given index (0: one per core), with the words for its label; one per
// core again after the run.
class RunThreads {
public:
    RunThreads(const benchmark::State &state, int32_t argument) : threads_(state.range(argument))
    {
        vSetThreadCount(static_cast<int32_t>(threads_));
    }
    ~RunThreads() { vSetThreadCount(0); }
    RunThreads(const RunThreads &) = delete;
    RunThreads &operator=(const RunThreads &) = delete;

    std::string sLabel() const { return threads_ == 0 ? ", all cores" : ", " + std::to_string(threads_) + " thread"; }

private:
    int64_t threads_;
};

#endif
