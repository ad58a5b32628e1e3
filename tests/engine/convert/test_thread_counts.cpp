// Whole conversions on any number of threads: the file, the preview, the
// ColorError and the palette are those of one thread.
#include "format_sc.h"
#include "format_sr.h"
#include "image.h"
#include "palette.h"
#include "settings.h"
#include "test_support.h"
#include "testphoto.h"
#include "threadpool.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace S = ScreenMode;
namespace Y = RGB2YJKMethod;

// Which YJK screen a case converts to, screen 10 with or without its
// palette; None for the other screens.
enum class YJKKind { None, Screen12, Screen10, Screen10Palette };

struct ThreadCase {
    uint32_t screen;
    YJKKind kind;
    uint32_t yjkMethod;
    uint32_t delta;
};

// Everything a conversion hands out, each part on its own so that a
// difference can be named.
struct Outcome {
    std::string file, preview, error, palette;
};

std::string sBytes(const void *p, size_t n)
{
    return std::string(static_cast<const char *>(p), n);
}

// The photograph-like source, made once per process: several hundred
// pixels each way, so that fitting it to a screen is shared out over
// threads, as the converters share out the screen.
const Image &oSource()
{
    static const std::unique_ptr<Image> source(poMakePhotoLikeImage(640, 480, 7));
    return *source;
}

// The slow methods (CIEDE2000, and every method on the YJK screens) are
// converted on a cut of the screen, a RAW file: the whole width and enough
// rows and pixels that 2, 3 and 8 threads still split the fit and the
// conversion each their own way, at a cost that the sanitizer build can
// bear. Brute force gets a narrow cut that still has rows to share out.
struct Cut {
    int32_t width, height;
};
constexpr Cut kSlowCut = {256, 96};
constexpr Cut kBruteForceCut = {8, 24};

Outcome oConvert(const ConversionSettings &s)
{
    Outcome outcome;
    FILE *file = tmpfile();
    if (!file) {
        ADD_FAILURE() << "no temporary file";
        return outcome;
    }
    Image *preview = nullptr;
    Palette palette;
    const ColorError error = s.ConversionType == ConversionType::RAW
                                 ? oWriteImageToSRFile(&oSource(), &s, file, file, nullptr, &preview, &palette)
                                 : oWriteImageToSCFile(&oSource(), &s, file, nullptr, &preview, &palette);
    const std::unique_ptr<Image> owned(preview);
    fflush(file);
    std::vector<uint8_t> bytes;
    rewind(file);
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    outcome.file = sBytes(bytes.data(), bytes.size());
    if (preview) {
        char head[96];
        snprintf(head, sizeof head, "%dx%d b%u a%.17g|", preview->width, preview->height, preview->bytesPerPixel,
                 preview->pixelAspectRatio);
        outcome.preview = head + sBytes(preview->pixels, static_cast<size_t>(preview->width) * preview->height *
                                                             preview->bytesPerPixel);
    }
    outcome.error = sBytes(&error, sizeof error);
    outcome.palette = sBytes(&palette.count, sizeof palette.count) + sBytes(palette.colors, sizeof palette.colors);
    return outcome;
}

// Where two byte strings first differ, for the failure message.
std::string sFirstDifference(const std::string &a, const std::string &b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        at++;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(at);
}

void vExpectSame(const char *part, const std::string &got, const std::string &wanted)
{
    EXPECT_TRUE(got == wanted) << part << " differs from one thread's: " << sFirstDifference(got, wanted);
}

class ThreadCounts : public testing::TestWithParam<ThreadCase> {
protected:
    void TearDown() override { vSetThreadCount(0); }
};

// Each dithering kind (none, error diffusion, an ordered dither) converted
// on one thread, then on 2, 3 and 8: every byte the same. 3 cuts the rows
// into uneven pieces; 8 makes more threads than a small machine has cores.
TEST_P(ThreadCounts, TheConversionGivesTheBytesOfOneThread)
{
    const ThreadCase &c = GetParam();
    const bool yjk = c.kind != YJKKind::None;
    const bool brute = yjk && c.yjkMethod == Y::BruteForce;
    const bool slow = yjk || c.delta == DeltaMethod::CIEDE2000;
    for (const uint32_t dither : {DitheringMode::None, DitheringMode::ErrorDiffusion, DitheringMode::Bayer4x4}) {
        SCOPED_TRACE(DitheringMode::kTexts[dither]);
        ConversionSettings s;
        s.vSetDefaults();
        s.ScreenMode = c.screen;
        s.Screen10Palette = c.kind == YJKKind::Screen10Palette ? 1 : 0;
        s.RGB2YJKMethod = c.yjkMethod;
        s.DeltaMethod = c.delta;
        s.DitheringMode = dither;
        s.ConversionType = ConversionType::SC;
        if (slow) {
            const Cut cut = brute ? kBruteForceCut : kSlowCut;
            s.ConversionType = ConversionType::RAW;
            s.OutputWidth = cut.width;
            s.OutputHeight = cut.height;
        }
        vSetThreadCount(1);
        const Outcome wanted = oConvert(s);
        ASSERT_FALSE(wanted.file.empty());
        ASSERT_FALSE(wanted.preview.empty());
        for (const int32_t threads : {2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            vSetThreadCount(threads);
            const Outcome got = oConvert(s);
            vExpectSame("the file", got.file, wanted.file);
            vExpectSame("the preview", got.preview, wanted.preview);
            vExpectSame("the ColorError", got.error, wanted.error);
            vExpectSame("the palette", got.palette, wanted.palette);
        }
    }
}

// Every screen with every colour-difference method; on the YJK screens
// every method, except that the estimates (Standard, Least squares) measure
// no colour difference without a palette, so they take one method there.
std::vector<ThreadCase> oCases()
{
    std::vector<ThreadCase> cases;
    for (const uint32_t screen : {S::Screen2, S::Screen3, S::Screen5, S::Screen6, S::Screen7, S::Screen8})
        for (uint32_t delta = 0; delta < DeltaMethod::Count; delta++)
            cases.push_back({screen, YJKKind::None, Y::Standard, delta});
    for (const YJKKind kind : {YJKKind::Screen12, YJKKind::Screen10, YJKKind::Screen10Palette})
        for (uint32_t method = 0; method < Y::Count; method++)
            for (uint32_t delta = 0; delta < DeltaMethod::Count; delta++) {
                if (kind != YJKKind::Screen10Palette && method < Y::GradientDescent && delta > 0)
                    continue;
                cases.push_back({kind == YJKKind::Screen12 ? S::Screen12 : S::Screen10, kind, method, delta});
            }
    return cases;
}

std::string sCaseName(const ThreadCase &c)
{
    std::string name = c.kind == YJKKind::Screen10Palette ? "Screen10Palette" : ScreenMode::kTexts[c.screen];
    if (c.kind != YJKKind::None)
        name += std::string("_") + RGB2YJKMethod::kTexts[c.yjkMethod];
    name += std::string("_") + DeltaMethod::kTexts[c.delta];
    std::string out;
    for (const char ch : name)
        if (isalnum(static_cast<unsigned char>(ch)) || ch == '_')
            out += ch;
    return out;
}

// For the test list, which shows each case's parameter.
void PrintTo(const ThreadCase &c, std::ostream *out)
{
    *out << sCaseName(c);
}

INSTANTIATE_TEST_SUITE_P(EveryScreenAndMethod, ThreadCounts, testing::ValuesIn(oCases()),
                         [](const testing::TestParamInfo<ThreadCase> &info) { return sCaseName(info.param); });

} // namespace
