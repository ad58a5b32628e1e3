// Memory that runs out in the middle of a conversion: every operator new of
// this program goes through the replacement below, which can be told to fail
// from the n-th call on. A program of its own, so that the other tests
// allocate as usual. The sanitizer build runs it with leak checking, so a
// throw that leaves something behind fails there.

#include "error.h"
#include "fit.h"
#include "format_tav.h"
#include "image.h"
#include "palette.h"
#include "readerwriter.h"
#include "settings.h"
#include "test_support.h"
#include "testphoto.h"
#include "threadpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <dirent.h>

namespace {

// Calls of operator new so far, and the call from which on every call fails
// (-1: none fails).
std::atomic<int64_t> gCalls{0};
std::atomic<int64_t> gFailFrom{-1};

void *pAllocate(size_t size)
{
    const int64_t call = gCalls.fetch_add(1);
    const int64_t failFrom = gFailFrom.load();
    if (failFrom >= 0 && call >= failFrom)
        return nullptr;
    return malloc(size > 0 ? size : 1);
}

} // namespace

void *operator new(size_t size)
{
    if (void *p = pAllocate(size))
        return p;
    throw std::bad_alloc();
}

void *operator new[](size_t size)
{
    return operator new(size);
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return pAllocate(size);
}

void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    return pAllocate(size);
}

void operator delete(void *p) noexcept
{
    free(p);
}

void operator delete[](void *p) noexcept
{
    free(p);
}

void operator delete(void *p, size_t) noexcept
{
    free(p);
}

void operator delete[](void *p, size_t) noexcept
{
    free(p);
}

namespace {

// Lets the calls from the n-th one on fail while it lives.
class FailingAllocations {
public:
    explicit FailingAllocations(int64_t n)
    {
        gCalls = 0;
        gFailFrom = n;
    }
    ~FailingAllocations() { gFailFrom = -1; }
    FailingAllocations(const FailingAllocations &) = delete;
    FailingAllocations &operator=(const FailingAllocations &) = delete;
};

// The calls of operator new that work makes.
template <typename Work> int64_t iCountAllocations(Work &&work)
{
    gCalls = 0;
    work();
    return gCalls.load();
}

// The points at which to let memory run out: every one of the first calls,
// where the conversion sets up, then spread over the rest.
std::vector<int64_t> failurePoints(int64_t calls)
{
    std::vector<int64_t> points;
    for (int64_t n = 0; n < calls; n += n < 24 ? 1 : 1 + calls / 40)
        points.push_back(n);
    return points;
}

std::vector<uint8_t> pixels(const Image *image)
{
    if (!image)
        return {};
    return std::vector<uint8_t>(image->pixels, image->pixels + static_cast<size_t>(image->width) * image->height *
                                                                image->bytesPerPixel);
}

int32_t iCountFiles(const TempDir &dir)
{
    int32_t n = 0;
    if (DIR *folder = opendir(dir.path().c_str())) {
        while (const dirent *entry = readdir(folder))
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                n++;
        closedir(folder);
    }
    return n;
}

bool bSameError(const ColorError &a, const ColorError &b)
{
    return a.errorR == b.errorR && a.errorG == b.errorG && a.errorB == b.errorB;
}

struct PreviewCase {
    const char *name;
    uint32_t screen;
    uint32_t deltaMethod;
    uint32_t dithering;
    uint32_t yjkMethod;
    uint8_t screen10Palette;
};

const PreviewCase kPreviewCases[] = {
    {"screen 2, CIEDE2000", ScreenMode::Screen2, DeltaMethod::CIEDE2000, DitheringMode::ErrorDiffusion,
     RGB2YJKMethod::Standard, 0},
    {"screen 5, RGB, ordered dither", ScreenMode::Screen5, DeltaMethod::RGB, DitheringMode::Bayer4x4,
     RGB2YJKMethod::Standard, 0},
    {"screen 8, CIEDE2000", ScreenMode::Screen8, DeltaMethod::CIEDE2000, DitheringMode::ErrorDiffusion,
     RGB2YJKMethod::Standard, 0},
    {"screen 10 with its palette, CIEDE2000", ScreenMode::Screen10, DeltaMethod::CIEDE2000,
     DitheringMode::ErrorDiffusion, RGB2YJKMethod::GradientDescent, 1},
    {"screen 12, area search", ScreenMode::Screen12, DeltaMethod::RGB, DitheringMode::ErrorDiffusion,
     RGB2YJKMethod::AreaSearch, 0},
};

class OutOfMemory : public ::testing::Test {
protected:
    // Workers that take part, so that a worker's exception comes back
    // through the pool as well.
    void SetUp() override { vSetThreadCount(4); }
    void TearDown() override { vSetThreadCount(0); }
};

// The preview of the window: a TAV conversion with a preview and a kept
// fit. Out of memory anywhere in it gives either the very preview and error
// of the run with memory enough (a buffer that the conversion does without),
// or a report of it; when the report is the entry point's own, no preview
// and a zero error.
TEST_F(OutOfMemory, APreviewConversionGivesTheFullResultOrAReportAndNothing)
{
    const std::unique_ptr<Image> source(poMakePhotoLikeImage(400, 300, 3));
    for (const PreviewCase &c : kPreviewCases) {
        SCOPED_TRACE(c.name);
        ConversionSettings s;
        s.vSetDefaults();
        s.ConversionType = ConversionType::TAV;
        s.ScreenMode = c.screen;
        s.DeltaMethod = c.deltaMethod;
        s.DitheringMode = c.dithering;
        s.RGB2YJKMethod = c.yjkMethod;
        s.Screen10Palette = c.screen10Palette;

        auto convert = [&](Image **preview) {
            FitCache fit;
            return oWriteImageToTAVFile(source.get(), &s, nullptr, preview, nullptr, 0, &fit);
        };
        // Once for what is made once per process (the worker threads, the
        // tables of a colour-difference method), then the reference.
        Image *warm = nullptr;
        convert(&warm);
        delete warm;
        Image *reference = nullptr;
        ColorError referenceError{};
        const int64_t calls = iCountAllocations([&] { referenceError = convert(&reference); });
        const std::vector<uint8_t> referencePixels = pixels(reference);
        delete reference;
        ASSERT_GT(calls, 0);

        int32_t caught = 0;
        for (int64_t n : failurePoints(calls)) {
            SCOPED_TRACE("allocations before the failure: " + std::to_string(n));
            const uint32_t reports = iGetErrorReportCount();
            Image *preview = nullptr;
            ColorError error;
            {
                FailingAllocations failing(n);
                error = convert(&preview);
            }
            const std::unique_ptr<Image> shown(preview);
            if (iGetErrorReportCount() == reports) {
                EXPECT_TRUE(bSameError(error, referenceError));
                EXPECT_EQ(pixels(shown.get()), referencePixels);
                continue;
            }
            const std::string message = pcGetLastErrorMessage();
            EXPECT_EQ(message.compare(0, 14, "Out of memory "), 0) << message;
            if (message == "Out of memory for the conversion.") {
                caught++;
                EXPECT_EQ(shown, nullptr);
                EXPECT_TRUE(bSameError(error, ColorError{0.0, 0.0, 0.0}));
            }
        }
        // Most of what a conversion allocates throws: the entry point
        // caught it.
        EXPECT_GT(caught, 0);
    }
}

// A save that runs out of memory leaves the file that was there as it was
// and no temporary file beside it; a read gives no picture.
TEST_F(OutOfMemory, ASaveLeavesTheOldFileAndAReadGivesNoPicture)
{
    const std::unique_ptr<Image> source(poMakePhotoLikeImage(300, 200, 5));
    TempDir dir;
    ConversionSettings s;
    s.vSetDefaults();
    s.ConversionType = ConversionType::SC;
    s.ScreenMode = ScreenMode::Screen5;
    s.DeltaMethod = DeltaMethod::CIEDE2000;
    const std::string path = dir.file("picture.sc5");
    oWriteImageToFile(source.get(), path.c_str(), &s, nullptr);
    const std::vector<uint8_t> saved = readFileBytes(path);
    ASSERT_FALSE(saved.empty());

    const int64_t saveCalls = iCountAllocations([&] { oWriteImageToFile(source.get(), path.c_str(), &s, nullptr); });
    for (int64_t n : failurePoints(saveCalls)) {
        SCOPED_TRACE("allocations before the failure: " + std::to_string(n));
        const uint32_t reports = iGetErrorReportCount();
        {
            FailingAllocations failing(n);
            oWriteImageToFile(source.get(), path.c_str(), &s, nullptr);
        }
        EXPECT_EQ(readFileBytes(path), saved);
        EXPECT_EQ(iCountFiles(dir), 1);
        if (iGetErrorReportCount() != reports) {
            EXPECT_EQ(std::string(pcGetLastErrorMessage()).compare(0, 14, "Out of memory "), 0);
        }
    }

    const int64_t readCalls = iCountAllocations([&] { delete poReadImageFromFile(path.c_str(), &s); });
    for (int64_t n : failurePoints(readCalls)) {
        SCOPED_TRACE("allocations before the failure: " + std::to_string(n));
        const uint32_t reports = iGetErrorReportCount();
        Image *read = nullptr;
        {
            FailingAllocations failing(n);
            read = poReadImageFromFile(path.c_str(), &s);
        }
        const std::unique_ptr<Image> picture(read);
        if (iGetErrorReportCount() != reports) {
            EXPECT_STREQ(pcGetLastErrorMessage(), "Out of memory for the picture.");
            EXPECT_EQ(picture, nullptr);
        } else {
            EXPECT_NE(picture, nullptr);
        }
    }
}

} // namespace
