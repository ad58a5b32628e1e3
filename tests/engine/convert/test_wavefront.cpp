// The scheduler of the error-diffusion conversions: rows that change hands
// keep every byte of one thread, and a worker that fails ends the call.
#include "error.h"
#include "format_tav.h"
#include "image.h"
#include "settings.h"
#include "testphoto.h"
#include "threadpool.h"
#include "wavefront.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A row that depends on the row above as error diffusion does, and on what
// it did itself so far: each cell is the carried error at its column
// (written by the three cells above and the one to its left, through the
// diffusion's ring) mixed into a running sum along the row, which a step
// takes up from the cell before it. Any step taken out of order, any cell
// added to in another order, a step that a hand-over lost or repeated, or a
// row converted twice gives other values.
std::vector<uint32_t> oConvertRecurrence(int32_t width, int32_t height, int32_t workers, bool handsOver,
                                         int32_t step)
{
    std::vector<uint32_t> cells(static_cast<size_t>(width) * height, 0);
    std::vector<int32_t> conversions(height, 0);
    ErrorDiffusion diffusion(width, height, 1.0, 0.75);
    vConvertRows(diffusion, workers, handsOver, [&](auto &row, int32_t) {
        uint32_t *rowCells = cells.data() + static_cast<size_t>(row.y) * width;
        for (int32_t x = row.iColumn(); x < width; x += step) {
            if (!row.bGoOn(x, x + step + 2))
                return;
            uint32_t sum = x > 0 ? rowCells[x - 1] : 0;
            for (int32_t k = x; k < x + step && k < width; k++) {
                Color c{static_cast<uint8_t>((k * 7 + row.y * 13) & 255), static_cast<uint8_t>(k & 255),
                        static_cast<uint8_t>(row.y & 255), 255};
                row.diffusion.vAddError(k, c);
                const Color chosen{static_cast<uint8_t>(c.R & 0xE0), static_cast<uint8_t>(c.G & 0xC0),
                                   static_cast<uint8_t>(c.B & 0x80), 255};
                row.diffusion.vSpreadError(k, c, chosen);
                sum = sum * 31 + c.R + c.G * 3 + c.B * 5;
                rowCells[k] = sum;
            }
            row.vDoneNow(x + step);
        }
        conversions[row.y]++;
    });
    for (int32_t y = 0; y < height; y++)
        EXPECT_EQ(conversions[y], 1) << "row " << y << " ended " << conversions[y] << " times";
    cells.push_back(static_cast<uint32_t>(diffusion.sums[0]));
    cells.push_back(static_cast<uint32_t>(diffusion.sums[1]));
    cells.push_back(static_cast<uint32_t>(diffusion.sums[2]));
    return cells;
}

class Wavefronts : public testing::Test {
protected:
    void TearDown() override
    {
        vSetThreadCount(0);
        vFailWavefrontRowForTest(-1);
    }
};

TEST_F(Wavefronts, RowsThatChangeHandsGiveTheCellsOfOneThread)
{
    vSetThreadCount(1);
    const std::vector<uint32_t> wanted = oConvertRecurrence(157, 61, 1, false, 4);
    for (const int32_t threads : {2, 3, 8})
        for (const bool handsOver : {false, true})
            for (const int32_t step : {1, 4, 157}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, step " + std::to_string(step) +
                             (handsOver ? ", rows change hands" : ""));
                vSetThreadCount(threads);
                // More workers than threads too: the extra ones find the
                // rows taken or come late.
                for (const int32_t workers : {threads, threads + 3})
                    EXPECT_EQ(oConvertRecurrence(157, 61, workers, handsOver, step), wanted);
            }
}

// Runs work on a thread of its own and gives up on it (ending the program,
// as a thread that hangs cannot be taken back) when it has not returned
// after a long while: a conversion that never returns fails the test
// instead of holding up the run.
template <typename Work> void vRunOrAbort(Work work, const std::string &what)
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread([&] {
        work();
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        done.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) {
        fprintf(stderr, "%s has not returned after 60 s: it waits for ever.\n", what.c_str());
        std::abort();
    }
    lock.unlock();
    thread.join();
}

struct FailingCase {
    const char *name;
    uint32_t screen;
    uint32_t delta;
    uint32_t dithering;
    uint32_t yjkMethod;
    uint8_t screen10Palette;
};

// Every converter that shares its rows out: screen 2 (rows that keep their
// worker, and with CIEDE2000 rows that change hands), the palette-index and
// screen 8 converters (CIEDE2000), screen 10 with its palette and screen 12
// with the searches, with and without a carry.
const FailingCase kFailingCases[] = {
    {"screen 2, RGB", ScreenMode::Screen2, DeltaMethod::RGB, DitheringMode::ErrorDiffusion, 0, 0},
    {"screen 2, CIEDE2000", ScreenMode::Screen2, DeltaMethod::CIEDE2000, DitheringMode::ErrorDiffusion, 0, 0},
    {"screen 5, CIEDE2000", ScreenMode::Screen5, DeltaMethod::CIEDE2000, DitheringMode::ErrorDiffusion, 0, 0},
    {"screen 8, CIEDE2000", ScreenMode::Screen8, DeltaMethod::CIEDE2000, DitheringMode::ErrorDiffusion, 0, 0},
    {"screen 10 with palette", ScreenMode::Screen10, DeltaMethod::RGB, DitheringMode::ErrorDiffusion,
     RGB2YJKMethod::Standard, 1},
    {"screen 12, Area search", ScreenMode::Screen12, DeltaMethod::RGB, DitheringMode::ErrorDiffusion,
     RGB2YJKMethod::AreaSearch, 0},
    {"screen 12, Area search, CIEDE2000", ScreenMode::Screen12, DeltaMethod::CIEDE2000,
     DitheringMode::ErrorDiffusion, RGB2YJKMethod::AreaSearch, 0},
    {"screen 12, Gradient descent, no dithering", ScreenMode::Screen12, DeltaMethod::LAB, DitheringMode::None,
     RGB2YJKMethod::GradientDescent, 0},
};

// A worker that runs out of memory in the middle of the rows, while the rows
// below wait for its row: the conversion returns with the report and an
// empty result, and the next one is whole again.
TEST_F(Wavefronts, AWorkerThatFailsEndsTheConversionWithTheReport)
{
    const std::unique_ptr<Image> source(poMakePhotoLikeImage(320, 240, 3));
    for (const FailingCase &c : kFailingCases) {
        ConversionSettings s;
        s.vSetDefaults();
        s.ScreenMode = c.screen;
        s.DeltaMethod = c.delta;
        s.DitheringMode = c.dithering;
        s.RGB2YJKMethod = c.yjkMethod;
        s.Screen10Palette = c.screen10Palette;
        s.ConversionType = ConversionType::TAV;
        for (const int32_t threads : {2, 3, 8}) {
            const std::string what = std::string(c.name) + " on " + std::to_string(threads) + " threads";
            SCOPED_TRACE(what);
            vSetThreadCount(threads);
            for (const int32_t failing : {0, 20, 150}) {
                SCOPED_TRACE("row " + std::to_string(failing) + " fails");
                vFailWavefrontRowForTest(failing);
                const uint32_t reports = iGetErrorReportCount();
                Image *preview = nullptr;
                ColorError error{1.0, 1.0, 1.0};
                vRunOrAbort([&] { error = oWriteImageToTAVFile(source.get(), &s, nullptr, &preview, nullptr, 0); },
                            what);
                vFailWavefrontRowForTest(-1);
                EXPECT_EQ(preview, nullptr);
                delete preview;
                EXPECT_EQ(error.errorR + error.errorG + error.errorB, 0.0);
                ASSERT_GT(iGetErrorReportCount(), reports);
                EXPECT_NE(strstr(pcGetLastErrorMessage(), "Out of memory for the conversion."), nullptr)
                    << pcGetLastErrorMessage();
            }
            Image *preview = nullptr;
            const ColorError error = oWriteImageToTAVFile(source.get(), &s, nullptr, &preview, nullptr, 0);
            const std::unique_ptr<Image> owned(preview);
            EXPECT_NE(preview, nullptr);
            EXPECT_GT(error.errorR + error.errorG + error.errorB, 0.0);
        }
    }
}

} // namespace
