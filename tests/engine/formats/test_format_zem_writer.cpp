/*
 * Checks the ZEM writer by writing photo-like images into temporary files and comparing the result
 * with the header, the palette and the reader. writeZEM keeps the bytes that reached the stream,
 * the preview the writer allocates and the palette it hands back. poReadBack feeds those bytes to
 * the ZEM reader, so samePicture can compare the loaded picture with the preview pixel by pixel.
 * paletteWords builds the 32 bytes expected right after the two header bytes. Further tests cover
 * the screen 6 padding, the screen 10 zero palette, writing with no stream, an unknown screen and
 * a write that fails.
 */
#include "format_zem.h"
#include "palette.h"
#include "screen_settings.h"
#include "test_support.h"

#include <memory>

namespace {

// Everything one write produces; preview owns the image the writer allocates, so it is freed
// together with the Written.
struct Written {
    std::vector<uint8_t> bytes;
    std::unique_ptr<Image> preview;
    Palette palette;
    ColorError error;
};

// The file is rewound and read byte by byte after the write, so bytes hold exactly what reached
// the stream. The preview pointer starts null, so a writer that hands out no preview leaves an
// empty unique_ptr.
Written writeZEM(const Image &source, const ConversionSettings &settings)
{
    Written w;
    FILE *f = tmpfile();
    Image *preview = nullptr;
    w.error = oWriteImageToZEMFile(&source, &settings, f, &preview, &w.palette, 2);
    w.preview.reset(preview);
    // The write leaves the stream at its end; without the rewind getc would return EOF at once and
    // bytes would stay empty.
    rewind(f);
    int c;
    while ((c = getc(f)) != EOF)
        w.bytes.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return w;
}

// The bytes are copied into a fresh temporary file and rewound before the reader sees them; the
// caller owns the returned image, which may be null.
Image *poReadBack(const std::vector<uint8_t> &bytes, const ConversionSettings &settings)
{
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    Image *image = poReadImageFromZEMFile(f, &settings, nullptr);
    fclose(f);
    return image;
}

::testing::AssertionResult samePicture(const Image &a, const Image &b)
{
    // Sizes are compared first, so the pixel loop never reads outside either image; only R, G and
    // B decide whether two pixels match.
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << a.width << "x" << a.height << " against " << b.width << "x"
                                             << b.height;
    for (int32_t y = 0; y < a.height; y++)
        for (int32_t x = 0; x < a.width; x++) {
            Color p = a.oGetPixel(x, y), q = b.oGetPixel(x, y);
            if (p.R != q.R || p.G != q.G || p.B != q.B)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
        }
    return ::testing::AssertionSuccess();
}

// Each of the 16 colours becomes the word from iGetColorPaletteWord, stored low byte first, which
// gives the 32 bytes compared with bytes 2 to 33 of a file.
std::vector<uint8_t> paletteWords(const Color *colors)
{
    std::vector<uint8_t> words;
    for (int i = 0; i < 16; i++) {
        const int word = iGetColorPaletteWord(colors[i]);
        words.push_back(static_cast<uint8_t>(word & 0xFF));
        words.push_back(static_cast<uint8_t>(word >> 8));
    }
    return words;
}

} // namespace

// 8 screens, 2 interlace settings and 2 palette types make 32 write-and-read cases, each named by
// SCOPED_TRACE when it fails.
TEST(ZEMWriter, EveryScreenReadsBackAsThePreview)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(300, 220, 3));
    // Expected first byte for each screen index in ScreenMode order; e.g. index 2, Screen5,
    // expects 0, or 0x10 when interlaced.
    const uint8_t codes[] = {8, 9, 0, 1, 2, 3, 4, 5};
    for (uint32_t screen = 0; screen < ScreenMode::Count; screen++) {
        for (int interlaced = 0; interlaced < 2; interlaced++) {
            for (uint32_t paletteType : {PaletteType::MSX2, PaletteType::Auto}) {
                SCOPED_TRACE(testing::Message() << "screen " << ScreenMode::kTexts[screen] << " interlaced "
                                                << interlaced << " palette " << paletteType);
                ConversionSettings s = msxScreenSettings(screen);
                s.ConversionType = ConversionType::ZEM;
                s.InterlacedMode = static_cast<uint8_t>(interlaced);
                s.PaletteType = paletteType;
                // Set to 1 so that screen 10 stores its palette; the 0 setting is checked by
                // ScreenTenWithoutItsPaletteStoresTheZeroAutoPalette.
                s.Screen10Palette = 1;
                Written w = writeZEM(*photo, s);
                ASSERT_TRUE(w.preview);
                ASSERT_GE(w.bytes.size(), 3u);
                // The interlace bit appears only from Screen5 on, so screen 3 with the flag set
                // still expects 9.
                const bool reallyInterlaced = interlaced && screen >= ScreenMode::Screen5;
                EXPECT_EQ(w.bytes[0], codes[screen] | (reallyInterlaced ? 0x10 : 0));
                EXPECT_EQ(w.bytes[1], 0);
                // Screens 8 and 12 keep no palette in the file, so their bytes 2 to 33 are not
                // compared.
                const bool hasPalette = screen != ScreenMode::Screen8 && screen != ScreenMode::Screen12;
                // The palette handed out has the words the file holds, but
                // for screen 6 with a fixed palette, whose file keeps all 16
                // of its entries while the palette handed out repeats the
                // fourth.
                if (hasPalette && !(screen == ScreenMode::Screen6 && paletteType != PaletteType::Auto)) {
                    std::vector<uint8_t> stored(w.bytes.begin() + 2, w.bytes.begin() + 34);
                    EXPECT_EQ(stored, paletteWords(w.palette.colors));
                }
                std::unique_ptr<Image> back(poReadBack(w.bytes, s));
                ASSERT_TRUE(back);
                // The reader must give back exactly the preview the writer returned, for every
                // combination.
                EXPECT_TRUE(samePicture(*back, *w.preview));
            }
        }
    }
}

// With Auto, entries 4 to 15 each repeat the word of entry 3 at offset 2 + 2 * i; e.g. entry 5 is
// bytes 12 and 13, compared with bytes 8 and 9.
TEST(ZEMWriter, ScreenSixAutoPadsItsFourColoursAndFixedPalettesKeepSixteen)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(128, 100, 5));
    ConversionSettings s = msxScreenSettings(ScreenMode::Screen6);
    s.ConversionType = ConversionType::ZEM;
    s.PaletteType = PaletteType::Auto;
    Written automatic = writeZEM(*photo, s);
    ASSERT_GE(automatic.bytes.size(), 34u);
    for (int i = 4; i < 16; i++) {
        EXPECT_EQ(automatic.bytes[2 + 2 * i], automatic.bytes[2 + 2 * 3]) << i;
        EXPECT_EQ(automatic.bytes[3 + 2 * i], automatic.bytes[3 + 2 * 3]) << i;
    }

    // With a fixed palette, all 16 stored words are the MSX1 palette's own, with no padding.
    s.PaletteType = PaletteType::MSX1;
    Written fixed = writeZEM(*photo, s);
    ASSERT_GE(fixed.bytes.size(), 34u);
    EXPECT_EQ(std::vector<uint8_t>(fixed.bytes.begin() + 2, fixed.bytes.begin() + 34), paletteWords(kMSX1Palette));
}

TEST(ZEMWriter, ScreenTenWithoutItsPaletteStoresTheZeroAutoPalette)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(64, 40, 7));
    ConversionSettings s = msxScreenSettings(ScreenMode::Screen10);
    s.ConversionType = ConversionType::ZEM;
    s.PaletteType = PaletteType::Auto;
    // With Screen10Palette at 0, all 32 palette bytes must be zero.
    s.Screen10Palette = 0;
    Written w = writeZEM(*photo, s);
    ASSERT_GE(w.bytes.size(), 34u);
    EXPECT_EQ(std::vector<uint8_t>(w.bytes.begin() + 2, w.bytes.begin() + 34), std::vector<uint8_t>(32, 0));
}

// A null stream and a null palette must still give the same preview and the same error as a real
// write, for three screens.
TEST(ZEMWriter, NoFileGivesTheSamePreviewAndError)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(200, 150, 9));
    for (uint32_t screen : {ScreenMode::Screen2, ScreenMode::Screen5, ScreenMode::Screen12}) {
        SCOPED_TRACE(screen);
        ConversionSettings s = msxScreenSettings(screen);
        s.ConversionType = ConversionType::ZEM;
        Written withFile = writeZEM(*photo, s);
        Image *preview = nullptr;
        ColorError error = oWriteImageToZEMFile(photo.get(), &s, nullptr, &preview, nullptr, 2);
        std::unique_ptr<Image> owned(preview);
        ASSERT_TRUE(owned);
        EXPECT_TRUE(samePicture(*owned, *withFile.preview));
        EXPECT_EQ(error.errorR, withFile.error.errorR);
        EXPECT_EQ(error.errorG, withFile.error.errorG);
        EXPECT_EQ(error.errorB, withFile.error.errorB);
        // The photo-like source cannot be matched exactly, so a real conversion has a positive
        // summed error.
        EXPECT_GT(error.errorR + error.errorG + error.errorB, 0.0);
    }
}

TEST(ZEMWriter, UnknownScreenWritesNothing)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(32, 32, 1));
    ConversionSettings s = msxScreenSettings(ScreenMode::Screen5);
    s.ConversionType = ConversionType::ZEM;
    // Screen mode 8 is past the eight screens indexed above; the writer names itself and the fault
    // on stderr, writes no bytes and returns a zero error.
    s.ScreenMode = 8;
    testing::internal::CaptureStderr();
    Written w = writeZEM(*photo, s);
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(w.bytes.empty());
    EXPECT_NE(report.find("Function: oWriteImageToZEMFile"), std::string::npos);
    EXPECT_NE(report.find("Unhandled screen type."), std::string::npos);
    EXPECT_EQ(w.error.errorR, 0.0);
}

TEST(ZEMWriter, FailedWriteIsReported)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(32, 32, 1));
    ConversionSettings s = msxScreenSettings(ScreenMode::Screen8);
    s.ConversionType = ConversionType::ZEM;
    // Writes to /dev/full fail for lack of space; the test is skipped where the device cannot be
    // opened.
    FILE *full = fopen("/dev/full", "wb");
    if (!full)
        GTEST_SKIP() << "no /dev/full";
    testing::internal::CaptureStderr();
    ColorError error = oWriteImageToZEMFile(photo.get(), &s, full, nullptr, nullptr, 2);
    std::string report = testing::internal::GetCapturedStderr();
    fclose(full);
    EXPECT_NE(report.find("Unable to write the file."), std::string::npos);
    // A failed write returns a zero error sum, so it cannot pass for a finished conversion.
    EXPECT_EQ(error.errorR + error.errorG + error.errorB, 0.0);
}
