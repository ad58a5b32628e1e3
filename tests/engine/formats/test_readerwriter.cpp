/*
 * Tests the save and load entry points, oWriteImageToFile and poReadImageFromFile, against the
 * per-format writers and readers called directly on temporary streams. writeDirectly records what
 * each writer puts into its output and companion streams; the save tests then check that a save to
 * a path leaves exactly those bytes under the expected names, with the extension added or kept.
 * Further tests cover TAV appends and their rollback, a caller-supplied RAW stream, refused saves,
 * full-disk saves that leave old files and their permission bits in place, links and pipes,
 * companion lookup by case on load, non-regular files, and how the input aspect type sets a loaded
 * picture's pixel aspect.
 */
#include "readerwriter.h"

#include "format_png.h"
#include "format_res.h"
#include "format_sc.h"
#include "format_sr.h"
#include "format_tav.h"
#include "format_zem.h"
#include "packer.h"
#include "palette.h"
#include "screen_settings.h"
#include "screenfile_support.h"
#include "settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each byte is cast to unsigned char before toupper, which keeps the call defined for bytes above
// 127.
std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Starts from the screen's own settings; Screen10Palette is 1, so a screen 10 SR save gets a
// palette file unless a case sets it back to 0.
ConversionSettings saveSettings(uint32_t type, uint32_t screen, bool interlaced)
{
    ConversionSettings s = msxScreenSettings(screen);
    s.ConversionType = type;
    s.InterlacedMode = interlaced ? 1 : 0;
    s.Screen10Palette = 1;
    return s;
}

// All three channels must agree under sameBits: a save must return the very error the direct
// writer returned.
bool sameError(const ColorError &a, const ColorError &b)
{
    return sameBits(a.errorR, b.errorR) && sameBits(a.errorG, b.errorG) && sameBits(a.errorB, b.errorB);
}

// Refused and failed saves must return this all-zero error; the test uses ==, so -0.0 also counts
// as zero.
bool isZero(const ColorError &e)
{
    return e.errorR == 0.0 && e.errorG == 0.0 && e.errorB == 0.0;
}

// What the writer of a conversion type writes when it is called on streams
// of its own: the bytes of the output and of the companions that it is
// given, what a reader should show, and the error.
struct Expected {
    // Bytes of the output and of the two companion streams; palette and second are compared only
    // when hasPalette or hasSecond is set.
    std::vector<uint8_t> output, palette, second;
    bool hasPalette = false, hasSecond = false;
    std::unique_ptr<Image> shown;
    ColorError error = {0.0, 0.0, 0.0};
};

// Each writer gets fresh streams of its own, so its bytes can be compared with the files a save
// creates. Companions are handed over only where a save is expected to create them: a second page
// for interlaced SR and SC, and a palette file for SR when the settings use a palette.
Expected writeDirectly(const Image &source, const ConversionSettings &s)
{
    Expected e;
    File output = newFile(), palette = newFile(), second = newFile();
    Image *shown = nullptr;
    e.hasSecond =
        s.bIsInterlaced() && (s.ConversionType == ConversionType::SR || s.ConversionType == ConversionType::SC);
    e.hasPalette = s.ConversionType == ConversionType::SR && s.bUsesPalette();
    switch (s.ConversionType) {
    case ConversionType::PNG:
        e.error = oWriteImageToPNGFile(&source, &s, output.get(), &shown);
        break;
    case ConversionType::ZEM:
        // ZEM uses Packer::LZW here and TAV Packer::Raw; the save tests require the saved files to
        // match these bytes exactly.
        e.error = oWriteImageToZEMFile(&source, &s, output.get(), &shown, nullptr, Packer::LZW);
        break;
    case ConversionType::SR:
        e.error = oWriteImageToSRFile(&source, &s, output.get(), e.hasPalette ? palette.get() : nullptr,
                                      e.hasSecond ? second.get() : nullptr, &shown, nullptr);
        break;
    case ConversionType::SC:
        e.error = oWriteImageToSCFile(&source, &s, output.get(), e.hasSecond ? second.get() : nullptr, &shown,
                                      nullptr);
        break;
    case ConversionType::SPR:
        // SPR and RES get no shown pointer, so e.shown stays null for them, as it does for any
        // type the switch does not name.
        e.error = oWriteImageToSPRFile(&source, &s, output.get());
        break;
    case ConversionType::RAW:
        // RAW goes through the SR writer with the output passed as its palette stream too, so
        // anything written as palette lands in the same stream as the picture.
        e.error = oWriteImageToSRFile(&source, &s, output.get(), output.get(), nullptr, &shown, nullptr);
        break;
    case ConversionType::TAV:
        e.error = oWriteImageToTAVFile(&source, &s, output.get(), &shown, nullptr, Packer::Raw);
        break;
    case ConversionType::RES:
        e.error = oWriteImageToRESFile(&source, &s, output.get());
        break;
    }
    e.shown.reset(shown);
    e.output = streamBytes(output.get());
    e.palette = streamBytes(palette.get());
    e.second = streamBytes(second.get());
    return e;
}

const Image &smallPhoto()
{
    // Built once on first use and shared by every test, so expected and saved results always come
    // from the same source image.
    static std::unique_ptr<Image> photo(poMakePhotoLikeImage(90, 70, 5));
    return *photo;
}

} // namespace

// Screen indices 0 to 7 each have a one-character suffix; 8, 9 and the largest uint32 value must
// give null.
TEST(ScreenSuffix, OneCharacterForEachScreenAndNoneBeyond)
{
    const char *const wanted[] = {"2", "3", "5", "6", "7", "8", "a", "c"};
    for (uint32_t screen = 0; screen < ScreenMode::Count; screen++) {
        ASSERT_NE(pcGetScreenSuffix(screen), nullptr) << screen;
        EXPECT_STREQ(pcGetScreenSuffix(screen), wanted[screen]) << screen;
    }
    for (uint32_t screen : {8u, 9u, 0xFFFFFFFFu})
        EXPECT_EQ(pcGetScreenSuffix(screen), nullptr) << screen;
}

TEST(SaveNames, ExtensionAddedWhenMissingAndCompanionsInLowerCase)
{
    // files lists every name expected in the folder after the save, in byte order, the order
    // folderNames returns.
    struct Case {
        const char *what;
        uint32_t type;
        uint32_t screen;
        bool interlaced;
        uint8_t screen10Palette;
        const char *given;
        std::vector<std::string> files;
    } cases[] = {
        {"PNG", ConversionType::PNG, ScreenMode::Screen8, false, 0, "pic", {"pic.png"}},
        {"PNG, its extension in capitals", ConversionType::PNG, ScreenMode::Screen8, false, 0, "pic.PNG", {"pic.PNG"}},
        {"ZEM after another extension", ConversionType::ZEM, ScreenMode::Screen5, false, 0, "pic.png",
         {"pic.png.zem"}},
        {"ZEM interlaced, one file", ConversionType::ZEM, ScreenMode::Screen7, true, 0, "pic", {"pic.zem"}},
        {"SC screen 5", ConversionType::SC, ScreenMode::Screen5, false, 0, "pic", {"pic.sc5"}},
        {"SC, the extension there in capitals", ConversionType::SC, ScreenMode::Screen5, false, 0, "pic.SC5",
         {"pic.SC5"}},
        {"SC interlaced screen 10", ConversionType::SC, ScreenMode::Screen10, true, 0, "pic", {"pic.ska", "pic.sla"}},
        {"SC interlaced screen 12", ConversionType::SC, ScreenMode::Screen12, true, 0, "pic", {"pic.skc", "pic.slc"}},
        {"SC interlaced in capitals", ConversionType::SC, ScreenMode::Screen7, true, 0, "PIC.SK7",
         {"PIC.SK7", "PIC.sl7"}},
        {"SC screen 2 is never interlaced", ConversionType::SC, ScreenMode::Screen2, true, 0, "pic", {"pic.sc2"}},
        {"SR screen 5", ConversionType::SR, ScreenMode::Screen5, false, 0, "pic", {"pic.pl5", "pic.sr5"}},
        {"SR interlaced after .sr5", ConversionType::SR, ScreenMode::Screen5, true, 0, "pic.sr5",
         {"pic.sr5.pi5", "pic.sr5.si5", "pic.sr5.sj5"}},
        {"SR interlaced in capitals", ConversionType::SR, ScreenMode::Screen5, true, 0, "PIC.SI5",
         {"PIC.SI5", "PIC.pi5", "PIC.sj5"}},
        {"SR screen 3", ConversionType::SR, ScreenMode::Screen3, true, 0, "pic", {"pic.pl3", "pic.sr3"}},
        {"SR screen 8, no palette", ConversionType::SR, ScreenMode::Screen8, false, 0, "pic", {"pic.sr8"}},
        {"SR screen 8 interlaced", ConversionType::SR, ScreenMode::Screen8, true, 0, "pic", {"pic.si8", "pic.sj8"}},
        {"SR screen 12, no palette", ConversionType::SR, ScreenMode::Screen12, false, 0, "pic", {"pic.src"}},
        {"SR screen 10 without its palette", ConversionType::SR, ScreenMode::Screen10, false, 0, "pic", {"pic.sra"}},
        {"SR screen 10 with its palette", ConversionType::SR, ScreenMode::Screen10, false, 1, "pic",
         {"pic.pla", "pic.sra"}},
        {"SPR", ConversionType::SPR, ScreenMode::Screen5, false, 0, "pic", {"pic.spr"}},
        {"RAW takes the name as it is", ConversionType::RAW, ScreenMode::Screen5, false, 0, "pic.raw", {"pic.raw"}},
        {"RAW without an extension", ConversionType::RAW, ScreenMode::Screen7, true, 0, "pic", {"pic"}},
        {"TAV", ConversionType::TAV, ScreenMode::Screen5, false, 0, "pic", {"pic.tav"}},
        {"RES", ConversionType::RES, ScreenMode::Screen5, false, 0, "pic.Res", {"pic.Res"}},
    };
    // A save must print nothing to stderr and every file it creates must be non-empty. An
    // extension already there is kept in its own case, any other name gets the lower-case one
    // appended, e.g. pic.png becomes pic.png.zem; companions keep the given stem with a lower-case
    // extension, e.g. PIC.SI5 gives PIC.pi5 and PIC.sj5.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ConversionSettings s = saveSettings(c.type, c.screen, c.interlaced);
        // Replaces the 1 that saveSettings sets, so each screen 10 case decides whether a palette
        // file is written.
        s.Screen10Palette = c.screen10Palette;
        testing::internal::CaptureStderr();
        oWriteImageToFile(&smallPhoto(), dir.file(c.given).c_str(), &s, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(folderNames(dir), c.files);
        for (const std::string &name : c.files)
            EXPECT_FALSE(readFileBytes(dir.file(name)).empty()) << name;
    }
}

// One save and load of every conversion type, screen and interlace, once
// with a name in lower case that gets its extension added and once with the
// extension already there in capitals.
struct SaveCase {
    // capitals true: the name is given with its extension in capitals; false: plain pic, with the
    // extension added by the save.
    uint32_t type;
    uint32_t screen;
    bool interlaced;
    bool capitals;
};

class SaveAndLoad : public testing::TestWithParam<SaveCase> {};

TEST_P(SaveAndLoad, FilesHoldWhatTheWriterWritesAndReadBackAsItShowed)
{
    const SaveCase &c = GetParam();
    const ConversionSettings s = saveSettings(c.type, c.screen, c.interlaced);
    // Non-null here, since allSaveCases uses only screens below ScreenMode::Count.
    const std::string suffix = pcGetScreenSuffix(c.screen);
    const bool twoPages = s.bIsInterlaced();
    std::string extension;
    // The expected extension: SR and SC name the first page .si or .sk when interlaced, e.g.
    // interlaced SC on screen 7 gives .sk7; RAW has .raw only in the capitals case and none
    // otherwise; any other type uses its lower-cased type text.
    switch (c.type) {
    case ConversionType::SR:
        extension = (twoPages ? ".si" : ".sr") + suffix;
        break;
    case ConversionType::SC:
        extension = (twoPages ? ".sk" : ".sc") + suffix;
        break;
    case ConversionType::RAW:
        extension = c.capitals ? ".raw" : "";
        break;
    default:
        extension = std::string(".") + ConversionType::kTexts[c.type];
        for (char &ch : extension)
            ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    }
    // In the capitals case the whole name is uppercased, e.g. PIC.SK7, and the save must keep it
    // as given; otherwise plain pic is given and the save appends the extension.
    const std::string given = c.capitals ? upper("pic" + extension) : "pic";
    const std::string saved = c.capitals ? given : "pic" + extension;
    // The name without its four-character extension (RAW has no companions).
    const std::string stem = saved.substr(0, saved.size() >= 4 ? saved.size() - 4 : 0) + ".";
    const std::string secondName = stem + (c.type == ConversionType::SR ? "sj" : "sl") + suffix;
    const std::string paletteName = stem + (twoPages ? "pi" : "pl") + suffix;

    TempDir dir;
    // Written before stderr is captured, so only the save and the load must be silent.
    const Expected e = writeDirectly(smallPhoto(), s);
    testing::internal::CaptureStderr();
    const ColorError error = oWriteImageToFile(&smallPhoto(), dir.file(given).c_str(), &s, nullptr);
    std::unique_ptr<Image> back(poReadImageFromFile(dir.file(saved).c_str(), &s));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_TRUE(sameError(error, e.error));
    std::vector<std::string> files = {saved};
    if (e.hasPalette)
        files.push_back(paletteName);
    if (e.hasSecond)
        files.push_back(secondName);
    // Sorted because folderNames lists names in byte order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(folderNames(dir), files);
    EXPECT_FALSE(e.output.empty());
    EXPECT_EQ(readFileBytes(dir.file(saved)), e.output);
    if (e.hasPalette) {
        EXPECT_FALSE(e.palette.empty());
        EXPECT_EQ(readFileBytes(dir.file(paletteName)), e.palette);
    }
    if (e.hasSecond) {
        EXPECT_FALSE(e.second.empty());
        EXPECT_EQ(readFileBytes(dir.file(secondName)), e.second);
    }

    switch (c.type) {
    case ConversionType::PNG:
        // A PNG keeps no pixel aspect of its own: it reads back square.
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixelAspectRatio, 1.0);
        EXPECT_TRUE(sameColors(previewColors(*back), previewColors(*e.shown)));
        break;
    case ConversionType::ZEM:
    case ConversionType::SR:
    case ConversionType::SC:
        // For these types the loaded picture must equal what the writer showed.
        EXPECT_TRUE(readsBackAs(back.get(), *e.shown));
        break;
    default:
        // No reader: nothing read, nothing said.
        EXPECT_FALSE(back);
    }
}

// For each capitals setting: 3 screen 8 cases, 8 RAW cases, and ZEM, SR, SC and TAV on 8 plain
// screens plus 6 interlaced ones, 3 + 8 + 4 × 14 = 67 cases, 134 in all.
std::vector<SaveCase> allSaveCases()
{
    std::vector<SaveCase> cases;
    for (bool capitals : {false, true}) {
        for (uint32_t type : {ConversionType::PNG, ConversionType::SPR, ConversionType::RES})
            cases.push_back({type, ScreenMode::Screen8, false, capitals});
        for (uint32_t screen = 0; screen < ScreenMode::Count; screen++) {
            cases.push_back({ConversionType::RAW, screen, false, capitals});
            for (bool interlaced : {false, true})
                for (uint32_t type : {ConversionType::ZEM, ConversionType::SR, ConversionType::SC, ConversionType::TAV})
                    // Screens 2 and 3 have no interlace: the flag makes no
                    // difference there.
                    if (!interlaced || screen >= ScreenMode::Screen5)
                        cases.push_back({type, screen, interlaced, capitals});
        }
    }
    return cases;
}

// Names must be unique: type text, then the screen suffix for the screen-dependent types, then
// interlace and case, e.g. a name ending _screen7_interlaced_capitals.
INSTANTIATE_TEST_SUITE_P(EveryKind, SaveAndLoad, testing::ValuesIn(allSaveCases()),
                         [](const testing::TestParamInfo<SaveCase> &info) {
                             const SaveCase &c = info.param;
                             std::string name = std::string(ConversionType::kTexts[c.type]);
                             if (c.type != ConversionType::PNG && c.type != ConversionType::SPR &&
                                 c.type != ConversionType::RES)
                                 name += std::string("_screen") + pcGetScreenSuffix(c.screen);
                             if (c.interlaced)
                                 name += "_interlaced";
                             name += c.capitals ? "_capitals" : "_lowercase";
                             return name;
                         });

// A TAV save appends: the file keeps its six earlier bytes and then holds the records in save
// order. The first save names movie with no extension and must reach the same movie.tav.
TEST(SaveTAV, RecordsFollowWhatTheFileAlreadyHolds)
{
    TempDir dir;
    const std::string name = dir.file("movie.tav");
    const std::vector<uint8_t> before = {'o', 'l', 'd', 0, 1, 2};
    ASSERT_TRUE(writeFileBytes(name, before));
    ConversionSettings first = saveSettings(ConversionType::TAV, ScreenMode::Screen5, false);
    ConversionSettings second = saveSettings(ConversionType::TAV, ScreenMode::Screen7, true);
    const Expected a = writeDirectly(smallPhoto(), first), b = writeDirectly(smallPhoto(), second);
    oWriteImageToFile(&smallPhoto(), dir.file("movie").c_str(), &first, nullptr);
    const ColorError error = oWriteImageToFile(&smallPhoto(), name.c_str(), &second, nullptr);
    EXPECT_TRUE(sameError(error, b.error));
    std::vector<uint8_t> wanted = before;
    wanted.insert(wanted.end(), a.output.begin(), a.output.end());
    wanted.insert(wanted.end(), b.output.begin(), b.output.end());
    EXPECT_EQ(readFileBytes(name), wanted);
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{"movie.tav"});
}

// Given a stream, a RAW save writes the picture there instead of creating a file under the name;
// the '>' written first shows the picture goes after what the stream already holds.
TEST(SaveRAW, TheCallersStreamIsWrittenAndLeftOpen)
{
    TempDir dir;
    const ConversionSettings s = saveSettings(ConversionType::RAW, ScreenMode::Screen5, false);
    const Expected e = writeDirectly(smallPhoto(), s);
    File raw = newFile();
    ASSERT_EQ(fputc('>', raw.get()), '>');
    const ColorError error = oWriteImageToFile(&smallPhoto(), dir.file("pic").c_str(), &s, raw.get());
    EXPECT_TRUE(sameError(error, e.error));
    EXPECT_TRUE(folderNames(dir).empty());
    // Still open: more can be written after the picture.
    ASSERT_EQ(fputc('<', raw.get()), '<');
    std::vector<uint8_t> wanted = {'>'};
    wanted.insert(wanted.end(), e.output.begin(), e.output.end());
    wanted.push_back('<');
    EXPECT_EQ(streamBytes(raw.get()), wanted);
}

// Each case must return a zero error, leave the folder listing and the kept bytes of earlier files
// untouched, and report under oWriteImageToFile with the given message.
TEST(SaveRefused, NothingIsCreatedOrEmptiedAndTheRefusalIsReported)
{
    struct Case {
        const char *what;
        uint32_t type;
        uint32_t screen;
        bool interlaced;
        uint32_t resourceMode;
        const char *given;
        std::vector<std::string> before; // files already there
        const char *blocked;             // a folder in the way of this name, or null
        const char *message;
    } cases[] = {
        {"conversion type 8", 8, ScreenMode::Screen5, false, 0, "pic", {"pic"}, nullptr,
         "Unhandled conversion type."},
        {"ZEM, screen 8", ConversionType::ZEM, 8, false, 0, "pic.zem", {"pic.zem"}, nullptr, "Unhandled screen type."},
        {"SR, screen 8", ConversionType::SR, 8, false, 0, "pic", {"pic"}, nullptr, "Unhandled screen type."},
        {"SC, screen 9", ConversionType::SC, 9, true, 0, "pic", {"pic"}, nullptr, "Unhandled screen type."},
        {"TAV, screen 8", ConversionType::TAV, 8, false, 0, "pic", {}, nullptr, "Unhandled screen type."},
        {"RAW, screen 8", ConversionType::RAW, 8, false, 0, "pic.raw", {"pic.raw"}, nullptr,
         "Unhandled screen type."},
        {"RES, resource mode 3", ConversionType::RES, ScreenMode::Screen5, false, 3, "pic.res", {"pic.res"}, nullptr,
         "Unhandled resource mode."},
        {"SC, the second page cannot be created", ConversionType::SC, ScreenMode::Screen5, true, 0, "pic.sk5",
         {"pic.sk5"}, "pic.sl5", "Unable to create "},
        {"SC, the output cannot be created: the second page there stays", ConversionType::SC, ScreenMode::Screen5,
         true, 0, "pic", {"pic.sl5"}, "pic.sk5", "Unable to create "},
        {"SR, the second page cannot be created: no page is written", ConversionType::SR, ScreenMode::Screen5, true,
         0, "pic", {"pic.si5", "pic.pi5"}, "pic.sj5", "Unable to create "},
        {"PNG, the output cannot be created", ConversionType::PNG, ScreenMode::Screen5, false, 0, "pic", {},
         "pic.png", "Unable to create "},
        {"TAV, the output cannot be created", ConversionType::TAV, ScreenMode::Screen5, false, 0, "pic", {},
         "pic.tav", "Unable to create "},
    };
    const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p'};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const std::string &name : c.before)
            ASSERT_TRUE(writeFileBytes(dir.file(name), kept));
        if (c.blocked) {
            // A folder under that name makes creating the file fail while every other name stays
            // free.
            ASSERT_EQ(mkdir(dir.file(c.blocked).c_str(), 0700), 0);
        }
        const std::vector<std::string> names = folderNames(dir);
        // Settings are built for Screen5, then the case's type, screen and resource mode replace
        // those fields, which lets screens 8 and 9 reach the save.
        ConversionSettings s = saveSettings(c.type, ScreenMode::Screen5, c.interlaced);
        s.ConversionType = c.type;
        s.ScreenMode = c.screen;
        s.ResourceMode = c.resourceMode;
        testing::internal::CaptureStderr();
        const ColorError error = oWriteImageToFile(&smallPhoto(), dir.file(c.given).c_str(), &s, nullptr);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(isZero(error));
        EXPECT_EQ(folderNames(dir), names);
        for (const std::string &name : c.before)
            EXPECT_EQ(readFileBytes(dir.file(name)), kept) << name;
        EXPECT_NE(report.find("Function: oWriteImageToFile"), std::string::npos) << report;
        EXPECT_NE(report.find(c.message), std::string::npos) << report;
        if (c.blocked) {
            // The report must name the blocked path in full.
            EXPECT_NE(report.find(dir.file(c.blocked)), std::string::npos) << report;
        }
    }
}

// A save that runs out of disk leaves every file of it as it was and no
// partial file behind; the next save that fits replaces them, keeping the
// permission bits of the files it replaces.
TEST(SaveOnAFullDisk, TheFilesThereStayUntilEveryFileOfTheSaveWasWritten)
{
    struct Case {
        const char *what;
        uint32_t type;
        uint32_t screen;
        bool interlaced;
        std::vector<std::string> files; // the output first, then its companions
        // The first that does not fit, as the files are put in place: the
        // companions before the output.
        const char *reported;
    } cases[] = {
        {"PNG", ConversionType::PNG, ScreenMode::Screen8, false, {"pic.png"}, "pic.png"},
        {"ZEM", ConversionType::ZEM, ScreenMode::Screen5, false, {"pic.zem"}, "pic.zem"},
        {"SR with palette file and second page", ConversionType::SR, ScreenMode::Screen5, true,
         {"pic.si5", "pic.pi5", "pic.sj5"}, "pic.sj5"},
        {"SR, its palette file small enough to fit", ConversionType::SR, ScreenMode::Screen7, false,
         {"pic.sr7", "pic.pl7"}, "pic.sr7"},
        {"SC with second page", ConversionType::SC, ScreenMode::Screen7, true, {"pic.sk7", "pic.sl7"}, "pic.sl7"},
        {"SPR", ConversionType::SPR, ScreenMode::Screen5, false, {"pic.spr"}, "pic.spr"},
        {"RAW", ConversionType::RAW, ScreenMode::Screen5, false, {"pic"}, "pic"},
        {"RES", ConversionType::RES, ScreenMode::Screen5, false, {"pic.res"}, "pic.res"},
    };
    // A 2048-byte limit on file size; every output must be larger, checked below, so each save is
    // sure to run into it.
    const rlim_t limit = 2048;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const ConversionSettings s = saveSettings(c.type, c.screen, c.interlaced);
        const Expected e = writeDirectly(smallPhoto(), s);
        ASSERT_GT(e.output.size(), limit);
        std::vector<std::vector<uint8_t>> before;
        for (size_t i = 0; i < c.files.size(); i++) {
            // Contents old0, old1 and so on tell the files apart after the save.
            before.push_back({'o', 'l', 'd', static_cast<uint8_t>('0' + i)});
            ASSERT_TRUE(writeFileBytes(dir.file(c.files[i]), before[i]));
            // Mode 0604 is checked again after the second save, to show each replacement kept the
            // bits of the file it replaced.
            ASSERT_EQ(chmod(dir.file(c.files[i]).c_str(), 0604), 0);
        }
        const std::vector<std::string> names = folderNames(dir);

        ColorError error;
        std::string report;
        {
            // The limit lasts only for this block, so the second save below runs without it;
            // stdout is captured so the save prints nothing into the test output.
            const FileSizeLimit full(limit);
            ASSERT_TRUE(full.active());
            testing::internal::CaptureStdout();
            PipedStderr captured;
            error = oWriteImageToFile(&smallPhoto(), dir.file("pic").c_str(), &s, nullptr);
            report = captured.text();
            testing::internal::GetCapturedStdout();
        }
        EXPECT_TRUE(isZero(error));
        EXPECT_NE(report.find("Function: oWriteImageToFile\nLine: "), std::string::npos) << report;
        // The message names the first file that did not fit and ends with the text for EFBIG, the
        // error POSIX gives for a write past the file size limit.
        EXPECT_NE(report.find("Message: Unable to write " + dir.file(c.reported) + ".\n" + strerror(EFBIG) + "."),
                  std::string::npos)
            << report;
        // The listing is unchanged, so no partial or temporary file stays behind.
        EXPECT_EQ(folderNames(dir), names);
        for (size_t i = 0; i < c.files.size(); i++)
            EXPECT_EQ(readFileBytes(dir.file(c.files[i])), before[i]) << c.files[i];

        testing::internal::CaptureStderr();
        // The same save without the limit must now succeed silently and replace every file.
        error = oWriteImageToFile(&smallPhoto(), dir.file("pic").c_str(), &s, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(sameError(error, e.error));
        EXPECT_EQ(folderNames(dir), names);
        // files[0] is the output, files[1] the palette file when there is one and files.back() the
        // second page; in the SR case with both, these are three different files.
        EXPECT_EQ(readFileBytes(dir.file(c.files[0])), e.output);
        if (e.hasPalette) {
            EXPECT_EQ(readFileBytes(dir.file(c.files[1])), e.palette);
        }
        if (e.hasSecond) {
            EXPECT_EQ(readFileBytes(dir.file(c.files.back())), e.second);
        }
        for (const std::string &name : c.files) {
            struct stat st;
            ASSERT_EQ(stat(dir.file(name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0604u) << name;
        }
    }
}

// An append that the disk cannot take is cut off again: the file holds what
// it held, and the record of the next save follows the earlier ones where a
// reader walking the records by their lengths finds it.
TEST(SaveTAV, AFailedAppendIsCutBackAndTheNextOneFollowsTheEarlierRecords)
{
    TempDir dir;
    const std::string name = dir.file("movie.tav");
    const ConversionSettings s = saveSettings(ConversionType::TAV, ScreenMode::Screen5, false);
    const Expected e = writeDirectly(smallPhoto(), s);
    oWriteImageToFile(&smallPhoto(), name.c_str(), &s, nullptr);
    const std::vector<uint8_t> before = readFileBytes(name);
    ASSERT_EQ(before, e.output);

    // Room of 0, 10 and half a record past the current size: the write fails with nothing, a few
    // or many bytes appended, and each time the file must be cut back to its earlier length.
    for (rlim_t room : {rlim_t{0}, rlim_t{10}, rlim_t{before.size() / 2}}) {
        SCOPED_TRACE(room);
        ColorError error;
        std::string report;
        {
            const FileSizeLimit full(before.size() + room);
            ASSERT_TRUE(full.active());
            PipedStderr captured;
            error = oWriteImageToFile(&smallPhoto(), name.c_str(), &s, nullptr);
            report = captured.text();
        }
        EXPECT_TRUE(isZero(error));
        EXPECT_NE(report.find("Message: Unable to write the TAV record."), std::string::npos) << report;
        EXPECT_NE(report.find("Message: The TAV file was cut back to the " + std::to_string(before.size()) +
                              " bytes it held before the save."),
                  std::string::npos)
            << report;
        EXPECT_EQ(readFileBytes(name), before);
    }

    // Without a limit the next save appends right after the first record, so no bytes of the
    // failed attempts stayed.
    oWriteImageToFile(&smallPhoto(), name.c_str(), &s, nullptr);
    std::vector<uint8_t> wanted = before;
    wanted.insert(wanted.end(), e.output.begin(), e.output.end());
    EXPECT_EQ(readFileBytes(name), wanted);

    // A new file that got no record is not left behind.
    const std::string fresh = dir.file("fresh.tav");
    {
        // A 100-byte limit on a new file: the record cannot be written, and the file the save
        // created must be removed.
        const FileSizeLimit full(100);
        PipedStderr captured;
        oWriteImageToFile(&smallPhoto(), fresh.c_str(), &s, nullptr);
    }
    EXPECT_FALSE(fileExists(fresh));
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{"movie.tav"});
}

// What a save replaces is the file a link names, in the link's place; a
// pipe or a device is written, never replaced.
TEST(SaveReplaces, TheFileALinkNamesAndWritesIntoAPipe)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("pictures").c_str(), 0700), 0);
    ASSERT_TRUE(writeFileBytes(dir.file("pictures/real.png"), {'o', 'l', 'd'}));
    // pic.png is a relative link into pictures; the save must write the target file and leave the
    // link in place.
    ASSERT_EQ(symlink("pictures/real.png", dir.file("pic.png").c_str()), 0);
    const ConversionSettings png = saveSettings(ConversionType::PNG, ScreenMode::Screen8, false);
    const Expected e = writeDirectly(smallPhoto(), png);
    oWriteImageToFile(&smallPhoto(), dir.file("pic.png").c_str(), &png, nullptr);
    struct stat st;
    ASSERT_EQ(lstat(dir.file("pic.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFileBytes(dir.file("pictures/real.png")), e.output);
    EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"pic.png", "pictures"}));

    // The whole RAW picture fits in the pipe's buffer, so the save does not
    // wait for the reader held open here.
    const std::string pipe = dir.file("pic.raw");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The reader is opened non-blocking first, so the save's open for writing finds a reader and
    // does not wait.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const ConversionSettings raw = saveSettings(ConversionType::RAW, ScreenMode::Screen5, false);
    const Expected r = writeDirectly(smallPhoto(), raw);
    // 65536 bytes is the usual Linux pipe capacity, so the whole picture fits without anyone
    // draining the pipe.
    ASSERT_LT(r.output.size(), 65536u);
    const ColorError error = oWriteImageToFile(&smallPhoto(), pipe.c_str(), &raw, nullptr);
    EXPECT_TRUE(sameError(error, r.error));
    // Asking for one byte more than expected shows that the save wrote nothing after the picture.
    std::vector<uint8_t> passed(r.output.size() + 1);
    EXPECT_EQ(read(reader, passed.data(), passed.size()), static_cast<ssize_t>(r.output.size()));
    passed.resize(r.output.size());
    EXPECT_EQ(passed, r.output);
    close(reader);
    // The pipe must still be a pipe, not replaced by a regular file.
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(SaveSR, ACompanionThatCannotBeCreatedIsLeftOutAndReported)
{
    struct Case {
        const char *what;
        bool interlaced;
        const char *blocked;
        const char *output;
        const char *otherCompanion;
        const char *writerSays; // the writer's own report, or null
    } cases[] = {
        // A second page that cannot be created refuses the save (SaveRefused).
        {"palette file", false, "pic.pl5", "pic.sr5", nullptr, nullptr},
    };
    // A folder in place of the palette file makes its creation fail; the save must still write the
    // picture, return the error the SR writer gives without a palette stream, and report the
    // blocked path.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file(c.blocked).c_str(), 0700), 0);
        const ConversionSettings s = saveSettings(ConversionType::SR, ScreenMode::Screen5, c.interlaced);
        // The writer as it is called without the companion.
        File output = newFile(), palette = newFile();
        testing::internal::CaptureStderr();
        // Interlaced, the palette file is still made; not interlaced, it is
        // the one left out.
        FILE *paletteGiven = c.interlaced ? palette.get() : nullptr;
        // The expected bytes and error come from the SR writer called without that companion; its
        // stderr is discarded.
        const ColorError wanted =
            oWriteImageToSRFile(&smallPhoto(), &s, output.get(), paletteGiven, nullptr, nullptr, nullptr);
        testing::internal::GetCapturedStderr();

        testing::internal::CaptureStderr();
        const ColorError error = oWriteImageToFile(&smallPhoto(), dir.file("pic").c_str(), &s, nullptr);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(sameError(error, wanted));
        EXPECT_EQ(readFileBytes(dir.file(c.output)), streamBytes(output.get()));
        if (c.otherCompanion) {
            EXPECT_EQ(readFileBytes(dir.file(c.otherCompanion)), streamBytes(palette.get()));
        }
        EXPECT_NE(report.find("Unable to create " + dir.file(c.blocked) + "."), std::string::npos) << report;
        if (c.writerSays) {
            EXPECT_NE(report.find(c.writerSays), std::string::npos) << report;
        }
    }
}

namespace {

// A screen 5 palette file whose 16 words all show colour (r, g, b) in MSX
// levels, so that a picture read with it shows only that colour.
std::vector<uint8_t> onePaletteColour(int r, int g, int b)
{
    // Each word puts red shifted left by four with blue in the low byte and green in the high
    // byte; e.g. (0, 7, 0) gives bytes 0x00 and 0x07. bsave then wraps the 32 bytes with 0x7680
    // and 0x769F.
    std::vector<uint8_t> words;
    for (int i = 0; i < 16; i++) {
        words.push_back(static_cast<uint8_t>(r << 4 | b));
        words.push_back(static_cast<uint8_t>(g));
    }
    return bsave(0x7680, 0x769F, words);
}

} // namespace

TEST(LoadSR, CompanionsByTheirOwnCaseFirstThenByTheWritersLowerCase)
{
    // Which of the written files, or which replacements of them, the reader
    // should take: the picture must read as the SR reader reads it given
    // exactly those streams.
    struct Case {
        const char *what;
        // Copies of the written second page and palette file under the
        // path's own case, the written ones then changed so that the
        // picture shows which were taken.
        bool ownCaseCopies;
        std::vector<std::string> remove;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> add;
        const char *second;  // the second page taken, or null
        const char *palette; // the palette file taken, or null
        const char *missing; // the second page reported missing, or null
    } cases[] = {
        {"only the writer's lower-case companions", false, {}, {}, "PIC.sj5", "PIC.pi5", nullptr},
        {"the path's own case first", true, {}, {}, "PIC.SJ5", "PIC.PI5", nullptr},
        {"no second page: one page and the palette of PL5",
         false,
         {"PIC.sj5"},
         {{"PIC.PL5", onePaletteColour(0, 7, 0)}, {"PIC.pl5", onePaletteColour(0, 0, 7)}},
         nullptr,
         "PIC.PL5",
         "PIC.SJ5"},
        {"no second page: the lower-case pl5", false, {"PIC.sj5"}, {{"PIC.pl5", onePaletteColour(0, 0, 7)}},
         nullptr, "PIC.pl5", "PIC.SJ5"},
        {"no second page and no palette file", false, {"PIC.sj5"}, {}, nullptr, nullptr, "PIC.SJ5"},
    };
    const ConversionSettings s = saveSettings(ConversionType::SR, ScreenMode::Screen5, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Writes PIC.SI5 with the lower-case companions PIC.pi5 and PIC.sj5.
        oWriteImageToFile(&smallPhoto(), dir.file("PIC.SI5").c_str(), &s, nullptr);
        // The copies under the path's own case get the true data, while the lower-case files are
        // changed: page bytes from offset 7 on inverted and a palette of one red colour, so a
        // wrong pick shows in the colours.
        if (c.ownCaseCopies) {
            std::vector<uint8_t> page = readFileBytes(dir.file("PIC.sj5"));
            ASSERT_TRUE(writeFileBytes(dir.file("PIC.SJ5"), page));
            ASSERT_TRUE(writeFileBytes(dir.file("PIC.PI5"), readFileBytes(dir.file("PIC.pi5"))));
            for (size_t i = 7; i < page.size(); i++)
                page[i] = static_cast<uint8_t>(~page[i]);
            ASSERT_TRUE(writeFileBytes(dir.file("PIC.sj5"), page));
            ASSERT_TRUE(writeFileBytes(dir.file("PIC.pi5"), onePaletteColour(7, 0, 0)));
        }
        for (const std::string &name : c.remove)
            ASSERT_EQ(remove(dir.file(name).c_str()), 0) << name;
        for (const auto &file : c.add)
            ASSERT_TRUE(writeFileBytes(dir.file(file.first), file.second));

        File main(fopen(dir.file("PIC.SI5").c_str(), "rb"));
        File second(c.second ? fopen(dir.file(c.second).c_str(), "rb") : nullptr);
        File palette(c.palette ? fopen(dir.file(c.palette).c_str(), "rb") : nullptr);
        // The expected picture is the SR reader's result given exactly the streams the case names,
        // null for any that is not taken.
        std::unique_ptr<Image> wanted(
            poReadImageFromSRFile(5, &s, main.get(), palette.get(), second.get(), nullptr));
        ASSERT_TRUE(wanted);

        testing::internal::CaptureStderr();
        std::unique_ptr<Image> back(poReadImageFromFile(dir.file("PIC.SI5").c_str(), &s));
        const std::string report = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(back);
        // 424 lines with a second page, 212 with one page.
        EXPECT_EQ(back->height, c.second ? 424 : 212);
        EXPECT_EQ(back->width, wanted->width);
        EXPECT_EQ(back->height, wanted->height);
        EXPECT_TRUE(sameColors(previewColors(*back), previewColors(*wanted)));
        // A missing second page must be the last message, naming the path's own case, e.g.
        // PIC.SJ5, not the lower case the writer uses.
        if (c.missing) {
            const std::string message = "Message: Unable to open " + dir.file(c.missing) + ".";
            EXPECT_NE(report.find("File: readerwriter\nFunction: poReadImageFromFile\n"), std::string::npos)
                << report;
            ASSERT_GE(report.size(), message.size());
            EXPECT_EQ(report.substr(report.size() - message.size()), message);
        } else {
            EXPECT_EQ(report, "");
        }
    }
}

TEST(LoadSC, TheSecondPageFollowsTheCaseOfThePathOrTheWriter)
{
    const ConversionSettings s = saveSettings(ConversionType::SC, ScreenMode::Screen7, true);
    // The second page name keeps the first four characters of the given name and adds lower-case
    // sl7, e.g. Pic.Sk7 gives Pic.sl7.
    for (const char *name : {"pic.sk7", "PIC.SK7", "Pic.Sk7"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        oWriteImageToFile(&smallPhoto(), dir.file(name).c_str(), &s, nullptr);
        std::unique_ptr<Image> back(poReadImageFromFile(dir.file(name).c_str(), &s));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->height, 424);
        // Without its second page the file reads as one page, and says so.
        ASSERT_EQ(folderNames(dir).size(), 2u);
        const std::string second = dir.file(std::string(name).substr(0, 4) + "sl7");
        ASSERT_EQ(remove(second.c_str()), 0);
        testing::internal::CaptureStderr();
        back.reset(poReadImageFromFile(dir.file(name).c_str(), &s));
        const std::string report = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->height, 212);
        EXPECT_NE(report.find("Unable to open "), std::string::npos) << report;
    }
}

// A name that cannot be opened is reported whatever its extension; an existing file with an
// extension the loader does not read, pic.tav included, gives null without a word.
TEST(LoadRefused, UnopenableFilesAreReportedOtherExtensionsAreNot)
{
    TempDir dir;
    const ConversionSettings s = saveSettings(ConversionType::PNG, ScreenMode::Screen8, false);
    struct Case {
        const char *name;
        bool exists;
        bool reported;
    } cases[] = {
        {"missing.png", false, true},
        {"missing.gif", false, true},
        {"pic.gif", true, false},
        {"pic.tav", true, false},
        {"pic.sr", true, false},
        {"pic.si2", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.exists) {
            ASSERT_TRUE(writeFileBytes(dir.file(c.name), {1, 2, 3}));
        }
        testing::internal::CaptureStderr();
        std::unique_ptr<Image> back(poReadImageFromFile(dir.file(c.name).c_str(), &s));
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(back);
        if (c.reported) {
            const std::string message = "Message: Unable to open " + dir.file(c.name) + ".";
            EXPECT_NE(report.find("File: readerwriter\nFunction: poReadImageFromFile\nLine: "), std::string::npos);
            ASSERT_GE(report.size(), message.size());
            EXPECT_EQ(report.substr(report.size() - message.size()), message);
        } else {
            EXPECT_EQ(report, "");
        }
    }
}

// A folder or a device under a picture's name holds no picture: it is
// reported as a file that cannot be opened, and as a companion it is taken
// for a missing one.
TEST(LoadRefused, WhatIsNotARegularFileGivesNoPicture)
{
    TempDir dir;
    const ConversionSettings s = saveSettings(ConversionType::SC, ScreenMode::Screen5, true);
    for (const char *name : {"x.sc5", "x.sr5", "x.si5", "x.png", "x.zem"})
        ASSERT_EQ(mkdir(dir.file(name).c_str(), 0700), 0);
    // zero.sc8 links to /dev/zero, a device that would give zero bytes without end if read as a
    // picture.
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.sc8").c_str()), 0);
    for (const char *name : {"x.sc5", "x.sr5", "x.si5", "x.png", "x.zem", "zero.sc8"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::unique_ptr<Image> back(poReadImageFromFile(dir.file(name).c_str(), &s));
        const std::string report = testing::internal::GetCapturedStderr();
        // Nothing may go to stdout either; the only output is the report on stderr.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(back);
        const std::string message = "Message: Unable to open " + dir.file(name) + ".";
        EXPECT_NE(report.find("File: readerwriter\nFunction: poReadImageFromFile\nLine: "), std::string::npos)
            << report;
        ASSERT_GE(report.size(), message.size());
        EXPECT_EQ(report.substr(report.size() - message.size()), message);
    }

    // A folder in the place of the second page.
    oWriteImageToFile(&smallPhoto(), dir.file("pic").c_str(), &s, nullptr);
    ASSERT_EQ(remove(dir.file("pic.sl5").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("pic.sl5").c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    std::unique_ptr<Image> back(poReadImageFromFile(dir.file("pic.sk5").c_str(), &s));
    const std::string report = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->height, 212);
    EXPECT_NE(report.find("Message: Unable to open " + dir.file("pic.sl5") + "."), std::string::npos) << report;
}

TEST(LoadAspect, TheInputAspectTypeDecidesAndAutoKeepsTheFilesOwn)
{
    TempDir dir;
    ConversionSettings s = saveSettings(ConversionType::SC, ScreenMode::Screen7, false);
    s.CustomInputAspectRatio = 2.5;
    const std::string name = dir.file("pic.sc7");
    oWriteImageToFile(&smallPhoto(), name.c_str(), &s, nullptr);
    File f(fopen(name.c_str(), "rb"));
    // Read straight through the SC reader, the file gives its own pixel aspect, the value expected
    // for Auto.
    std::unique_ptr<Image> own(poReadImageFromSCFile(7, &s, f.get(), nullptr, nullptr));
    ASSERT_TRUE(own);
    // Hz50 expects this ratio times 1.2 and Hz60HR times 0.5.
    const double p = s.dGetMSXPixelAspectRatio();
    struct Case {
        uint32_t type;
        double wanted;
    } cases[] = {
        {AspectRatioType::Auto, own->pixelAspectRatio},
        {AspectRatioType::Custom, 2.5},
        {AspectRatioType::Square, 1.0},
        {AspectRatioType::Hz50, p * 1.2},
        {AspectRatioType::Hz60HR, p * 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(AspectRatioType::kTexts[c.type]);
        s.InputAspectRatioType = c.type;
        // The remembered auto ratio is reset to -1 before each load; afterwards it must hold the
        // file's own ratio whichever type decided the result, so every load records it.
        vSetAutoInputAspectRatio(-1.0);
        std::unique_ptr<Image> back(poReadImageFromFile(name.c_str(), &s));
        ASSERT_TRUE(back);
        EXPECT_TRUE(sameBits(back->pixelAspectRatio, c.wanted)) << back->pixelAspectRatio;
        EXPECT_TRUE(sameBits(dGetAutoInputAspectRatio(), own->pixelAspectRatio));
    }
}
