#include "format_jpg.h"
#include "image.h"
#include "test_support.h"
#include "testjpeg.h"

#include <algorithm>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// libjpeg's fatal errors come back here instead of ending the test program.
struct FixtureErrors {
    jpeg_error_mgr manager;
    jmp_buf recovery;
};

void vFixtureErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<FixtureErrors *>(info->err)->recovery, 1);
}

// Writes samples (top row first, components interleaved) as a JPEG file in
// the given colour space; C-style so that libjpeg's error jump crosses
// nothing with a destructor.
bool bWriteFixture(const char *path, const uint8_t *samples, int width, int height, int components,
                   J_COLOR_SPACE inputSpace, J_COLOR_SPACE fileSpace, bool progressive, int xDensity, int yDensity,
                   bool scanPerComponent = false)
{
    FILE *file = fopen(path, "wb");
    if (!file)
        return false;
    FixtureErrors errors;
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = vFixtureErrorExit;
    if (setjmp(errors.recovery)) {
        jpeg_destroy_compress(&info);
        fclose(file);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = inputSpace;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, fileSpace);
    jpeg_set_quality(&info, 90, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    // Sequential, but one component after the other.
    jpeg_scan_info scans[4];
    if (scanPerComponent) {
        for (int i = 0; i < components; i++)
            scans[i] = {1, {i, 0, 0, 0}, 0, 63, 0, 0};
        info.scan_info = scans;
        info.num_scans = components;
    }
    info.density_unit = 0;
    info.X_density = static_cast<UINT16>(xDensity);
    info.Y_density = static_cast<UINT16>(yDensity);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t *>(samples) + static_cast<size_t>(info.next_scanline) * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return fclose(file) == 0;
}

// The file decoded by libjpeg straight, top row first: what the reader must
// give. Empty when libjpeg refuses the file.
bool bDecodeReference(const char *path, J_COLOR_SPACE outSpace, std::vector<uint8_t> *samples)
{
    FILE *file = fopen(path, "rb");
    if (!file)
        return false;
    FixtureErrors errors;
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = vFixtureErrorExit;
    if (setjmp(errors.recovery)) {
        jpeg_destroy_decompress(&info);
        fclose(file);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = outSpace;
    jpeg_start_decompress(&info);
    samples->resize(static_cast<size_t>(info.output_width) * info.output_height * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = samples->data() + static_cast<size_t>(info.output_scanline) * info.output_width *
                                             info.output_components;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    fclose(file);
    return true;
}

// Smooth samples with a sharp bright top row, so that a picture read upside
// down cannot match.
std::vector<uint8_t> makeSamples(int width, int height, int components)
{
    std::vector<uint8_t> samples(static_cast<size_t>(width) * height * components);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < components; c++)
                samples[(static_cast<size_t>(y) * width + x) * components + c] =
                    y == 0 ? 250 : static_cast<uint8_t>(20 + x * 3 + y * 2 + c * 40);
    return samples;
}

Image *poReadFile(const std::string &path, JPEGDataEnd *dataEnd = nullptr)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    Image *image = poReadImageFromJPGFile(file, dataEnd);
    fclose(file);
    return image;
}

Image *poReadBytes(const TempDir &dir, const std::vector<uint8_t> &bytes, JPEGDataEnd *dataEnd = nullptr)
{
    const std::string path = dir.file("bytes.jpg");
    if (!writeFileBytes(path, bytes))
        return nullptr;
    return poReadFile(path, dataEnd);
}

// The picture's rows, top row first, as one array of samples.
std::vector<uint8_t> samplesOf(const Image &image)
{
    std::vector<uint8_t> samples;
    const size_t rowBytes = static_cast<size_t>(image.width) * image.bytesPerPixel;
    for (int32_t y = 0; y < image.height; y++) {
        const uint8_t *row = image.pixels + static_cast<size_t>(image.height - 1 - y) * rowBytes;
        samples.insert(samples.end(), row, row + rowBytes);
    }
    return samples;
}

// Makes the frame header of a file libjpeg wrote claim another size.
void vForgeFrameSize(std::vector<uint8_t> *bytes, int width, int height)
{
    ASSERT_TRUE(bSetJPEGFrameSize(bytes, width, height));
}

// How many picture rows one row of blocks of the file covers.
int32_t iBlockRowHeight(const std::string &path)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    FixtureErrors errors;
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = vFixtureErrorExit;
    int32_t rows = 0;
    if (setjmp(errors.recovery) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        rows = info.max_v_samp_factor * DCTSIZE;
    }
    jpeg_destroy_decompress(&info);
    fclose(file);
    return rows;
}

// How many bytes of the picture's pixels are in memory. A large black
// picture comes as pages that are mapped only once written, so this is what
// the reader wrote into it; call it before anything reads the pixels.
size_t residentPixelBytes(const Image &image)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const size_t size = static_cast<size_t>(image.width) * image.height * image.bytesPerPixel;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(image.pixels) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(image.pixels) + size + page - 1) & ~(page - 1);
    std::vector<unsigned char> resident((end - begin) / page);
    if (mincore(reinterpret_cast<void *>(begin), end - begin, resident.data()) != 0)
        return SIZE_MAX;
    size_t pages = 0;
    for (unsigned char flags : resident)
        pages += flags & 1;
    return pages * page;
}

} // namespace

TEST(JPEGReader, GreyAndColourFilesGiveTheDecodedSamples)
{
    struct Case {
        const char *name;
        int components;
        J_COLOR_SPACE inputSpace;
        J_COLOR_SPACE fileSpace;
        bool progressive;
        uint32_t bytesPerPixel;
        J_COLOR_SPACE outSpace;
    };
    const Case cases[] = {
        {"grey", 1, JCS_GRAYSCALE, JCS_GRAYSCALE, false, 1, JCS_GRAYSCALE},
        {"grey progressive", 1, JCS_GRAYSCALE, JCS_GRAYSCALE, true, 1, JCS_GRAYSCALE},
        {"YCbCr", 3, JCS_RGB, JCS_YCbCr, false, 3, JCS_RGB},
        {"YCbCr progressive", 3, JCS_RGB, JCS_YCbCr, true, 3, JCS_RGB},
        {"RGB", 3, JCS_RGB, JCS_RGB, false, 3, JCS_RGB},
    };
    TempDir dir;
    const int width = 37, height = 21;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> samples = makeSamples(width, height, c.components);
        const std::string path = dir.file("f.jpg");
        ASSERT_TRUE(bWriteFixture(path.c_str(), samples.data(), width, height, c.components, c.inputSpace,
                                  c.fileSpace, c.progressive, 1, 1));
        std::vector<uint8_t> reference;
        ASSERT_TRUE(bDecodeReference(path.c_str(), c.outSpace, &reference));
        testing::internal::CaptureStdout();
        JPEGDataEnd dataEnd;
        dataEnd.endedEarly = true;
        dataEnd.missingRows = 1;
        std::unique_ptr<Image> image(poReadFile(path, &dataEnd));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_TRUE(image);
        EXPECT_FALSE(dataEnd.endedEarly);
        EXPECT_EQ(dataEnd.missingRows, 0);
        EXPECT_EQ(image->width, width);
        EXPECT_EQ(image->height, height);
        EXPECT_EQ(image->bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(image->pixelAspectRatio, 1.0);
        EXPECT_EQ(samplesOf(*image), reference);
        // The top scanline is picture row 0: it was written bright.
        EXPECT_GT(image->oGetPixel(width / 2, 0).R, 200);
        EXPECT_LT(image->oGetPixel(width / 2, height - 1).R, 200);
    }
}

TEST(JPEGReader, DensityIsIgnored)
{
    TempDir dir;
    const std::vector<uint8_t> samples = makeSamples(8, 8, 3);
    for (int yDensity : {1, 2, 300}) {
        ASSERT_TRUE(bWriteFixture(dir.file("d.jpg").c_str(), samples.data(), 8, 8, 3, JCS_RGB, JCS_YCbCr, false, 1,
                                  yDensity));
        std::unique_ptr<Image> image(poReadFile(dir.file("d.jpg")));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelAspectRatio, 1.0);
    }
}

TEST(JPEGReader, FourComponentFilesGiveNoPictureQuietly)
{
    TempDir dir;
    const std::vector<uint8_t> samples = makeSamples(16, 8, 4);
    for (J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
        ASSERT_TRUE(
            bWriteFixture(dir.file("k.jpg").c_str(), samples.data(), 16, 8, 4, JCS_CMYK, space, false, 1, 1));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::unique_ptr<Image> image(poReadFile(dir.file("k.jpg")));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(image) << space;
    }
}

TEST(JPEGReader, FilesWithoutAPictureGiveNoPicture)
{
    std::vector<uint8_t> random(500);
    std::mt19937 generator(3);
    for (uint8_t &b : random)
        b = static_cast<uint8_t>(generator());
    struct Case {
        std::vector<uint8_t> bytes;
        const char *printed;
    };
    const Case cases[] = {
        {{}, ""},
        {{'G', 'I', 'F', '8', '9', 'a'}, ""},
        {random, ""},
        {{0xFF, 0xD8, 0xFF, 0xD9}, ""},
        // A start of data that ends early: libjpeg warns before it gives up.
        {{0xFF, 0xD8}, "Premature end of JPEG file\n"},
    };
    TempDir dir;
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::unique_ptr<Image> image(poReadBytes(dir, c.bytes));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.bytes.size() << " bytes";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.bytes.size() << " bytes";
        EXPECT_FALSE(image) << c.bytes.size() << " bytes";
    }
}

// A cut anywhere: no picture, or the picture completed, and said to be
// incomplete exactly when it is.
TEST(JPEGReader, TruncatedFilesAreCompletedWithAWarningOrRefused)
{
    TempDir dir;
    const int width = 24, height = 16;
    const std::vector<uint8_t> samples = makeSamples(width, height, 3);
    for (int kind = 0; kind < 3; kind++) {
        SCOPED_TRACE(kind == 0 ? "one scan" : kind == 1 ? "progressive" : "a scan for each component");
        ASSERT_TRUE(bWriteFixture(dir.file("t.jpg").c_str(), samples.data(), width, height, 3, JCS_RGB, JCS_YCbCr,
                                  kind == 1, 1, 1, kind == 2));
        const std::vector<uint8_t> bytes = readFileBytes(dir.file("t.jpg"));
        // Where the frame's height field is.
        const size_t frame = iJPEGFrameOffset(bytes) + 3;
        ASSERT_NE(frame, 3u);
        std::unique_ptr<Image> whole(poReadBytes(dir, bytes));
        ASSERT_TRUE(whole);
        int completed = 0;
        for (size_t length = 0; length < bytes.size(); length++) {
            testing::internal::CaptureStdout();
            JPEGDataEnd dataEnd;
            std::unique_ptr<Image> image(
                poReadBytes(dir, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length), &dataEnd));
            const std::string printed = testing::internal::GetCapturedStdout();
            if (!image) {
                EXPECT_TRUE(printed == "" || printed == "Premature end of JPEG file\n")
                    << "cut at " << length << ": " << printed;
                continue;
            }
            // Past the headers libjpeg finishes the picture itself and warns.
            completed++;
            EXPECT_GT(length, frame) << "cut at " << length;
            EXPECT_EQ(image->width, width);
            EXPECT_EQ(image->height, height);
            EXPECT_EQ(image->bytesPerPixel, 3u);
            EXPECT_EQ(printed, "Premature end of JPEG file\n") << "cut at " << length;
            // Said to have ended early whenever the picture lacks something
            // that the whole file has, and not when the file lacks only its
            // end marker.
            if (samplesOf(*image) != samplesOf(*whole)) {
                EXPECT_TRUE(dataEnd.endedEarly) << "cut at " << length;
            }
            if (length + 2 >= bytes.size()) {
                EXPECT_FALSE(dataEnd.endedEarly) << "cut at " << length;
            }
            const size_t rowBytes = static_cast<size_t>(width) * 3;
            EXPECT_TRUE(std::all_of(image->pixels, image->pixels + dataEnd.missingRows * rowBytes,
                                    [](uint8_t v) { return v == 0; }))
                << "cut at " << length;
        }
        EXPECT_GT(completed, 0);
    }
}

TEST(JPEGReader, ForgedHugeFrameIsRefusedBeforeAllocating)
{
    TempDir dir;
    const std::vector<uint8_t> samples = makeSamples(64, 48, 3);
    // Far more than a picture may hold; under the 2 GiB of pixel bytes but
    // over the pixel budget; one row over the budget.
    const int sizes[][2] = {{65000, 65000}, {26000, 26000}, {16384, 16385}};
    for (bool progressive : {false, true})
        for (const auto &size : sizes) {
            SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << (progressive ? " progressive" : ""));
            ASSERT_TRUE(bWriteFixture(dir.file("h.jpg").c_str(), samples.data(), 64, 48, 3, JCS_RGB, JCS_YCbCr,
                                      progressive, 1, 1));
            std::vector<uint8_t> bytes = readFileBytes(dir.file("h.jpg"));
            vForgeFrameSize(&bytes, size[0], size[1]);
            testing::internal::CaptureStderr();
            std::unique_ptr<Image> image(poReadBytes(dir, bytes));
            const std::string reported = testing::internal::GetCapturedStderr();
            EXPECT_FALSE(image);
            EXPECT_NE(reported.find("Function: poReadImageFromJPGFile\nLine: "), std::string::npos) << reported;
            const std::string message = "Picture size " + std::to_string(size[0]) + " x " + std::to_string(size[1]) +
                                        " is not supported.";
            EXPECT_NE(reported.find(message), std::string::npos) << reported;
        }
}

// Within the pixel budget, a file of several scans is still refused when its
// coefficients would take more than their limit: 16000 x 16000 with halved
// colour needs 768 MB of them, 11000 x 11000 with full colour 726 MB. Just
// under the limit it is read.
TEST(JPEGReader, ForgedFrameOfSeveralScansIsRefusedWhereItsCoefficientsWouldNotFit)
{
    TempDir dir;
    const std::vector<uint8_t> samples = makeSamples(64, 48, 3);
    const struct {
        int width, height;
        bool halvedColour; // libjpeg's default 2x2 luminance sampling
        bool read;
    } cases[] = {{16000, 16000, true, false}, {11000, 11000, false, false}, {9000, 9000, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ASSERT_TRUE(bWriteFixture(dir.file("h.jpg").c_str(), samples.data(), 64, 48, 3, JCS_RGB,
                                  c.halvedColour ? JCS_YCbCr : JCS_RGB, true, 1, 1));
        std::vector<uint8_t> bytes = readFileBytes(dir.file("h.jpg"));
        vForgeFrameSize(&bytes, c.width, c.height);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        std::unique_ptr<Image> image(poReadBytes(dir, bytes));
        testing::internal::GetCapturedStdout();
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image != nullptr, c.read);
        const std::string message = "JPEG file of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                    " in several scans needs more memory than 512 MB to decode.";
        EXPECT_EQ(reported.find(message) != std::string::npos, !c.read) << reported;
    }
}

// Once the data of a file of one scan, or the first scan of several, has
// ended, the rows still to come are made black instead of being decoded from
// nothing (libjpeg would make them mid-grey, and for a forged frame size
// spend seconds and gigabytes on it); the rows of blocks that the data
// reached are libjpeg's own, or, where later scans follow a first one cut
// short, what the first scan gave. Ended in a later scan, a file keeps
// libjpeg's completion: each row holds what its scans gave.
TEST(JPEGReader, RowsAfterTheDataEndedAreBlackAndTheRestIsKept)
{
    TempDir dir;
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(256, 192, 4));
    std::vector<uint8_t> photoSamples;
    for (int32_t y = 0; y < photo->height; y++)
        for (int32_t x = 0; x < photo->width; x++) {
            const Color c = photo->oGetPixel(x, y);
            photoSamples.insert(photoSamples.end(), {c.R, c.G, c.B});
        }
    struct Case {
        const char *what;
        int components;
        bool progressive;
        int forgedWidth, forgedHeight; // 0: the size written
        double keptPart;               // of the file's bytes; 1.0 keeps the end marker
        const char *printed;
        enum { Libjpeg, LibjpegThenBlack, FirstScanThenBlack } holds = LibjpegThenBlack;
    } cases[] = {
        {"64 x 48 colour claiming 2048 x 2048", 3, false, 2048, 2048, 1.0,
         "Corrupt JPEG data: premature end of data segment\n"},
        {"64 x 48 grey claiming 1000 x 3000", 1, false, 1000, 3000, 1.0,
         "Corrupt JPEG data: premature end of data segment\n"},
        {"a photograph cut short", 3, false, 0, 0, 0.6, "Premature end of JPEG file\n"},
        {"a grey photograph cut short", 1, false, 0, 0, 0.3, "Premature end of JPEG file\n"},
        {"a progressive photograph cut short", 3, true, 0, 0, 0.6, "Premature end of JPEG file\n", Case::Libjpeg},
        {"a progressive photograph cut in its first scan", 3, true, 0, 0, 0.05, "Premature end of JPEG file\n"},
        {"a grey progressive photograph cut in its first scan", 1, true, 0, 0, 0.05,
         "Premature end of JPEG file\n"},
        // The later scans hold the first blocks' detail, but the rows
        // after the first scan's end hold nothing.
        {"64 x 48 progressive claiming 1000 x 1000", 3, true, 1000, 1000, 1.0, nullptr, Case::FirstScanThenBlack},
        {"64 x 48 grey progressive claiming 3000 x 1000", 1, true, 3000, 1000, 1.0, nullptr,
         Case::FirstScanThenBlack},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("cut.jpg");
        const bool forged = c.forgedWidth != 0;
        const std::vector<uint8_t> small = makeSamples(64, 48, c.components);
        std::vector<uint8_t> grey;
        for (size_t i = 0; i < photoSamples.size(); i += 3)
            grey.push_back(photoSamples[i + 1]);
        const uint8_t *samples = forged ? small.data() : c.components == 3 ? photoSamples.data() : grey.data();
        const J_COLOR_SPACE space = c.components == 3 ? JCS_YCbCr : JCS_GRAYSCALE;
        ASSERT_TRUE(bWriteFixture(path.c_str(), samples, forged ? 64 : 256, forged ? 48 : 192, c.components,
                                  c.components == 3 ? JCS_RGB : JCS_GRAYSCALE, space, c.progressive, 1, 1));
        std::vector<uint8_t> bytes = readFileBytes(path);
        if (forged)
            vForgeFrameSize(&bytes, c.forgedWidth, c.forgedHeight);
        bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * c.keptPart));
        ASSERT_TRUE(writeFileBytes(path, bytes));
        std::vector<uint8_t> reference;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(bDecodeReference(path.c_str(), c.components == 3 ? JCS_RGB : JCS_GRAYSCALE, &reference));
        testing::internal::GetCapturedStderr();

        testing::internal::CaptureStdout();
        JPEGDataEnd dataEnd;
        std::unique_ptr<Image> image(poReadFile(path, &dataEnd));
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(image);
        EXPECT_TRUE(dataEnd.endedEarly);
        EXPECT_EQ(image->width, forged ? c.forgedWidth : 256);
        EXPECT_EQ(image->height, forged ? c.forgedHeight : 192);
        if (c.printed) {
            EXPECT_EQ(printed, c.printed);
        }
        const std::vector<uint8_t> got = samplesOf(*image);
        ASSERT_EQ(got.size(), reference.size());
        if (c.holds == Case::Libjpeg) {
            EXPECT_TRUE(got == reference);
            EXPECT_EQ(dataEnd.missingRows, 0);
            continue;
        }
        const size_t rowBytes = static_cast<size_t>(image->width) * image->bytesPerPixel;
        const int32_t blockRows = iBlockRowHeight(path);
        const auto black = [](uint8_t v) { return v == 0; };
        if (c.holds == Case::FirstScanThenBlack) {
            EXPECT_FALSE(std::all_of(got.begin(), got.begin() + blockRows * rowBytes, black));
            EXPECT_TRUE(std::all_of(got.begin() + blockRows * rowBytes, got.end(), black));
            EXPECT_EQ(dataEnd.missingRows, image->height - blockRows);
            continue;
        }
        // The rows up to the end of the row of blocks in which the data
        // ended are libjpeg's; every row after it is black, where libjpeg
        // has only made-up mid-grey (smoothed, in a file of several scans)
        // from the next row of blocks on.
        int32_t kept = 0;
        while (kept < image->height &&
               std::equal(got.begin() + kept * rowBytes, got.begin() + (kept + 1) * rowBytes,
                          reference.begin() + kept * rowBytes))
            kept++;
        EXPECT_EQ(kept % blockRows, 0) << kept;
        EXPECT_GE(kept, forged ? blockRows : image->height / 4);
        EXPECT_LT(kept, image->height);
        EXPECT_TRUE(std::all_of(got.begin() + kept * rowBytes, got.end(), black));
        EXPECT_EQ(dataEnd.missingRows, image->height - kept);
        if (!c.progressive) {
            EXPECT_TRUE(std::all_of(reference.begin() + (kept + blockRows) * rowBytes, reference.end(),
                                    [](uint8_t v) { return v == 128; }));
        }
    }
}

// A file of a few hundred bytes whose frame claims the largest picture there
// may be, with its scan data ending however it may end. The rows of the
// blocks that the data reached are decoded and the rest left black without
// being made: the reader writes only those rows into the picture (whose
// pages stay unmapped until written), a few megabytes where decoding every
// row from nothing would write 768 MB and take seconds.
TEST(JPEGReader, AForgedFrameCostsWhatItsDataHoldsHoweverTheDataEnds)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> ending; // after the first bytes of scan data
        bool arithmetic;
        bool restarts;
        bool emptyStretches; // restart markers with nothing between them
    } cases[] = {
        {"the end of the file", {}, false, false, false},
        {"the end marker", {0xFF, 0xD9}, false, false, false},
        {"a restart marker without restart intervals", {0xFF, 0xD0}, false, false, false},
        {"a restart marker, then the end marker", {0xFF, 0xD0, 0xFF, 0xD9}, false, false, false},
        {"a Huffman table", {0xFF, 0xC4, 0x00, 0x02}, false, false, false},
        {"a comment", {0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0xD9}, false, false, false},
        {"quantisation tables", {0xFF, 0xDB, 0x00, 0x02}, false, false, false},
        {"the next scan", {0xFF, 0xDA}, false, false, false},
        {"another frame", {0xFF, 0xC0}, false, false, false},
        {"an application segment", {0xFF, 0xE0, 0x00, 0x02}, false, false, false},
        {"a reserved marker", {0xFF, 0x01}, false, false, false},
        {"a Huffman table in a stretch between restart markers", {0xFF, 0xC4, 0x00, 0x02}, false, true, false},
        {"the end marker in a stretch between restart markers", {0xFF, 0xD9}, false, true, false},
        {"empty stretches between restart markers", {}, false, true, true},
        {"arithmetic coding: the end of the file", {}, true, false, false},
        {"arithmetic coding: the end marker", {0xFF, 0xD9}, true, false, false},
        {"arithmetic coding: a comment", {0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0xD9}, true, false, false},
        {"arithmetic coding: empty stretches between restart markers", {}, true, true, true},
    };
    TempDir dir;
    const int32_t claimed = 16384;
    std::unique_ptr<Image> small(poMakePhotoLikeImage(64, 48));
    for (const Case &c : cases)
        for (bool grey : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (grey ? ", grey" : ", colour"));
            JPEGFileKind kind;
            kind.grey = grey;
            kind.arithmetic = c.arithmetic;
            kind.restarts = c.restarts;
            const std::vector<uint8_t> bytes = oForgeJPEG(oEncodeJPEG(*small, kind), claimed, c.ending,
                                                          c.emptyStretches);
            ASSERT_FALSE(bytes.empty());
            ASSERT_LT(bytes.size(), 1200u);
            JPEGDataEnd dataEnd;
            testing::internal::CaptureStdout();
            std::unique_ptr<Image> image(poReadBytes(dir, bytes, &dataEnd));
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(image);
            const size_t written = residentPixelBytes(*image);
            ASSERT_EQ(image->width, claimed);
            ASSERT_EQ(image->height, claimed);
            ASSERT_EQ(image->bytesPerPixel, grey ? 1u : 3u);
            EXPECT_TRUE(dataEnd.endedEarly);
            const int32_t kept = claimed - dataEnd.missingRows;
            EXPECT_GE(kept, 8);
            EXPECT_LE(kept, 512);
            const size_t rowBytes = static_cast<size_t>(claimed) * image->bytesPerPixel;
            // Rows written, as the reader says and as the pages show.
            EXPECT_LE(written, static_cast<size_t>(std::min(kept, 512)) * rowBytes + 2 * 4096)
                << written / rowBytes << " rows written";
            // The rows below are black: those just after the kept ones, then
            // a sample down to the last.
            const auto blackRow = [&](int32_t y) {
                const uint8_t *row = image->pixels + static_cast<size_t>(claimed - 1 - y) * rowBytes;
                return std::all_of(row, row + rowBytes, [](uint8_t v) { return v == 0; });
            };
            for (int32_t y = std::max(kept, 0); y < claimed; y += y < kept + 64 ? 1 : 997)
                ASSERT_TRUE(blackRow(y)) << "row " << y;
            EXPECT_TRUE(blackRow(claimed - 1));
        }
}

TEST(JPEGReader, CorruptedDataNeverCrashes)
{
    TempDir dir;
    const int width = 40, height = 24;
    const std::vector<uint8_t> samples = makeSamples(width, height, 3);
    std::mt19937 generator(5);
    for (bool progressive : {false, true}) {
        ASSERT_TRUE(bWriteFixture(dir.file("c.jpg").c_str(), samples.data(), width, height, 3, JCS_RGB, JCS_YCbCr,
                                  progressive, 1, 1));
        const std::vector<uint8_t> base = readFileBytes(dir.file("c.jpg"));
        for (int round = 0; round < 200; round++) {
            std::vector<uint8_t> bytes = base;
            const int changes = 1 + static_cast<int>(generator() % 4);
            for (int i = 0; i < changes; i++)
                bytes[2 + generator() % (bytes.size() - 2)] = static_cast<uint8_t>(generator());
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            std::unique_ptr<Image> image(poReadBytes(dir, bytes));
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            if (!image)
                continue;
            ASSERT_GE(image->width, 1);
            ASSERT_GE(image->height, 1);
            ASSERT_TRUE(image->bytesPerPixel == 1 || image->bytesPerPixel == 3);
            volatile unsigned sum = 0;
            const size_t size = static_cast<size_t>(image->width) * image->height * image->bytesPerPixel;
            for (size_t i = 0; i < size; i++)
                sum = sum + image->pixels[i];
        }
    }
}
