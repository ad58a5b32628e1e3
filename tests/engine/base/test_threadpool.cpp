#include "threadpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every test leaves the count as the program has it.
class ThreadCount : public testing::Test {
protected:
    void TearDown() override { vSetThreadCount(0); }
};

const int32_t kThreadCounts[] = {1, 2, 3, 8};

TEST_F(ThreadCount, ParallelForCoversEveryItemOnceWithAWorkerNumberOfItsOwn)
{
    const struct {
        int64_t count;
        int64_t minimumPerPiece;
    } cases[] = {{0, 1}, {1, 1}, {7, 1}, {100, 3}, {1000, 1}, {1000, 600}, {12345, 17}};
    for (const int32_t threads : kThreadCounts) {
        vSetThreadCount(threads);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(c.count) + " items");
            const int32_t workers = iGetWorkerCount(c.count, c.minimumPerPiece);
            // A count that is set holds for work of any cost.
            EXPECT_EQ(iGetWorkerCountForCostlySteps(c.count, c.minimumPerPiece), workers);
            EXPECT_GE(workers, 1);
            EXPECT_LE(workers, threads);
            if (c.count < 2 * c.minimumPerPiece) {
                EXPECT_EQ(workers, 1);
            }
            std::vector<std::atomic<int>> seen(static_cast<size_t>(c.count));
            std::vector<std::atomic<int>> inUse(static_cast<size_t>(workers));
            std::atomic<bool> shared{false}, outOfRange{false}, unordered{false};
            vParallelFor(c.count, workers, [&](int32_t worker, int64_t first, int64_t end) {
                if (worker < 0 || worker >= workers) {
                    outOfRange = true;
                    return;
                }
                if (inUse[worker].exchange(1) != 0)
                    shared = true;
                if (first >= end)
                    unordered = true;
                for (int64_t i = first; i < end; i++)
                    seen[i]++;
                inUse[worker] = 0;
            });
            EXPECT_FALSE(outOfRange);
            EXPECT_FALSE(shared);
            EXPECT_FALSE(unordered);
            for (int64_t i = 0; i < c.count; i++)
                ASSERT_EQ(seen[i], 1) << "item " << i;
        }
    }
}

TEST_F(ThreadCount, APieceThatThrowsFailsTheCallAndThePoolGoesOn)
{
    for (const int32_t threads : kThreadCounts) {
        vSetThreadCount(threads);
        EXPECT_THROW(vParallelFor(64, iGetWorkerCount(64, 1),
                                  [](int32_t, int64_t first, int64_t) {
                                      if (first == 0)
                                          throw std::runtime_error("piece");
                                  }),
                     std::runtime_error);
        std::atomic<int64_t> sum{0};
        vParallelFor(64, iGetWorkerCount(64, 1), [&](int32_t, int64_t first, int64_t end) {
            for (int64_t i = first; i < end; i++)
                sum += i;
        });
        EXPECT_EQ(sum, 64 * 63 / 2);
    }
}

TEST_F(ThreadCount, WorkHandedOutFromInsideAPieceRunsThere)
{
    vSetThreadCount(4);
    std::atomic<int64_t> sum{0};
    vParallelFor(8, iGetWorkerCount(8, 1), [&](int32_t, int64_t first, int64_t end) {
        for (int64_t i = first; i < end; i++)
            vParallelFor(100, iGetWorkerCount(100, 1), [&](int32_t, int64_t a, int64_t b) {
                for (int64_t j = a; j < b; j++)
                    sum += j;
            });
    });
    EXPECT_EQ(sum, 8 * (100 * 99 / 2));
}

// A recurrence shaped like error diffusion: each cell takes from its left
// neighbour and from the three cells above it, so row y+1 may compute
// column x once row y has done column x+1. Integers wrap the same in any
// order of rows, but only when every cell reads finished neighbours; a
// wavefront that let a row run ahead of the one above would read zeros.
std::vector<uint32_t> oDiffuse(int32_t width, int32_t height, int32_t workers, int32_t step)
{
    std::vector<uint32_t> cells(static_cast<size_t>(width) * height, 0);
    auto at = [&](int32_t x, int32_t y) -> uint32_t & { return cells[static_cast<size_t>(y) * width + x]; };
    RowProgress progress(height);
    vRunWorkers(workers, [&](int32_t) {
        for (int32_t y; (y = progress.iTakeRow()) < height;) {
            for (int32_t x0 = 0; x0 < width; x0 += step) {
                const int32_t x1 = x0 + step < width ? x0 + step : width;
                if (y > 0)
                    progress.iWaitFor(y - 1, x1 + 1 < width ? x1 + 1 : width);
                for (int32_t x = x0; x < x1; x++) {
                    uint32_t v = static_cast<uint32_t>(x * 131 + y * 71 + 1);
                    if (x > 0)
                        v += at(x - 1, y) * 3;
                    if (y > 0) {
                        v += at(x, y - 1) * 5;
                        if (x > 0)
                            v += at(x - 1, y - 1);
                        if (x + 1 < width)
                            v += at(x + 1, y - 1) * 7;
                    }
                    at(x, y) = v;
                }
                progress.vPublish(y, x1);
            }
        }
    });
    return cells;
}

TEST_F(ThreadCount, AWavefrontGivesTheCellsOfOneThread)
{
    vSetThreadCount(1);
    const std::vector<uint32_t> wanted = oDiffuse(301, 97, 1, 301);
    for (const int32_t threads : kThreadCounts) {
        vSetThreadCount(threads);
        // More workers than threads too: the extra ones find the rows taken.
        for (const int32_t workers : {threads, threads + 3})
            for (const int32_t step : {1, 16, 301}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(workers) + " workers, step " +
                             std::to_string(step));
                EXPECT_EQ(oDiffuse(301, 97, workers, step), wanted);
            }
    }
}

// The usage pattern of threadpool.h, with a worker that runs out of memory
// in the middle of its row: the rows below it wait for that row, and must
// not wait for ever. The failure comes back on the caller, whether the
// thrower is the last row taken or others sleep behind it.
TEST_F(ThreadCount, AWorkerThatThrowsInAWavefrontEndsEveryWait)
{
    const int32_t width = 200, height = 60, step = 8;
    for (const int32_t threads : {2, 3, 8}) {
        vSetThreadCount(threads);
        for (const int32_t failing : {0, 20, height - 1}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, row " + std::to_string(failing) + " throws");
            std::atomic<int32_t> rowsEnded{0};
            RowProgress progress(height);
            EXPECT_THROW(vRunWorkers(4,
                                     [&](int32_t) {
                                         for (int32_t y; (y = progress.iTakeRow()) < height;) {
                                             for (int32_t x = 0; x < width; x += step) {
                                                 if (y > 0)
                                                     progress.iWaitFor(y - 1, std::min(width, x + step + 2));
                                                 if (y == failing && x >= width / 2)
                                                     throw std::bad_alloc();
                                                 progress.vPublish(y, std::min(width, x + step));
                                             }
                                             rowsEnded++;
                                         }
                                     }),
                         std::bad_alloc);
            // Nothing below the failing row can have ended.
            EXPECT_LE(rowsEnded.load(), failing);
        }
        // The pool works on.
        std::atomic<int64_t> sum{0};
        vParallelFor(64, iGetWorkerCount(64, 1), [&](int32_t, int64_t first, int64_t end) {
            for (int64_t i = first; i < end; i++)
                sum += i;
        });
        EXPECT_EQ(sum, 64 * 63 / 2);
    }
}

// A wait that sleeps is woken by the vWake of its key, also when the worker
// that wakes it is slow to come.
TEST_F(ThreadCount, ASleepingWaitIsWokenByItsKey)
{
    vSetThreadCount(2);
    std::atomic<int32_t> value{0};
    std::atomic<bool> seen{false};
    vRunWorkers(2, [&](int32_t worker) {
        if (worker == 0) {
            const auto ready = [&] { return value.load(std::memory_order_acquire) == 1; };
            vWaitUntil(7, WaitCondition(ready));
            seen = true;
        } else {
            // Long past any spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            value.store(1, std::memory_order_release);
            vWake(7);
        }
    });
    EXPECT_TRUE(seen.load());
}

TEST(RowProgress, RowsGoOutInOrderOnceAndWaitsReturnWhatWasPublished)
{
    RowProgress progress(3);
    EXPECT_EQ(progress.iTakeRow(), 0);
    EXPECT_EQ(progress.iTakeRow(), 1);
    EXPECT_EQ(progress.iTakeRow(), 2);
    EXPECT_EQ(progress.iTakeRow(), 3);
    EXPECT_EQ(progress.iTakeRow(), 3);
    progress.vPublish(1, 40);
    EXPECT_EQ(progress.iWaitFor(1, 10), 40);
    EXPECT_EQ(progress.iWaitFor(0, 0), 0);
}

} // namespace
