/*
 * Checks the Image pixel store and its ordered dithering through the constructor, vSetPixel,
 * oGetPixel, poClone and vSetDithering, and also the free bCheckPictureSize guard. Tests read the
 * raw pixels buffer to pin the bottom-up row layout and the 1 to 4 byte formats, and compare
 * decoded colours with colorIs. Dithering lives in the fields ditherMode, ditherMatrix, ditherLow
 * and ditherHigh. vSetDithering sets them and reads then apply them, so an expected colour is the
 * stored value plus the matrix entry picked by the low bits of x and y.
 */
#include "image.h"
#include "test_support.h"

#include <memory>

// With fill 1 the constructor draws a checkerboard in which x + y even is white. In the 1-byte
// case the stored {0, 255, 255, 0} holds row y = 1 first, so the third byte is (0, 0) and is
// white. Formats with alpha store 255 as the alpha.
TEST(ImageStorage, CheckerboardFillFollowsTheFormat)
{
    struct Case {
        uint32_t bytesPerPixel;
        std::vector<uint8_t> stored; // bottom row first
    } cases[] = {
        {1, {0, 255, 255, 0}},
        {2, {0, 255, 255, 255, 255, 255, 0, 255}},
        {3, {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}},
        {4, {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytesPerPixel);
        // The arguments are width, height, bytes per pixel, fill (0 zeroes, 1 draws the
        // checkerboard) and pixel aspect ratio.
        Image image(2, 2, c.bytesPerPixel, 1, 1.0);
        EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + c.stored.size()), c.stored);
        EXPECT_TRUE(colorIs(image.oGetPixel(0, 0), 255, 255, 255, 255));
        EXPECT_TRUE(colorIs(image.oGetPixel(1, 0), 0, 0, 0, 255));
        EXPECT_TRUE(colorIs(image.oGetPixel(1, 1), 255, 255, 255, 255));
    }
}

TEST(ImageStorage, ZeroFillAndFields)
{
    // A zero fill leaves dithering off, and the 4-byte read returns alpha 0 because the alpha is
    // stored with the pixel.
    Image image(3, 2, 4, 0, 2.5);
    for (int i = 0; i < 3 * 2 * 4; i++)
        EXPECT_EQ(image.pixels[i], 0);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixelAspectRatio, 2.5);
    EXPECT_EQ(image.ditherMode, 0u);
    EXPECT_EQ(image.ditherMatrix, nullptr);
    EXPECT_TRUE(colorIs(image.oGetPixel(0, 0), 0, 0, 0, 0));
}

TEST(ImageStorage, RowsAreStoredBottomUp)
{
    // A pixel sits at (height - 1 - y) * width * bytesPerPixel + x * bytesPerPixel. Here (0, 0) is
    // at 9, (0, 1) at 0 and (2, 0) at 9 + 6 = 15, and the 3-byte format drops the alpha.
    Image image(3, 2, 3, 0, 1.0);
    image.vSetPixel(0, 0, Color{1, 2, 3, 4});
    image.vSetPixel(0, 1, Color{5, 6, 7, 8});
    image.vSetPixel(2, 0, Color{9, 10, 11, 12});
    EXPECT_EQ(image.pixels[9], 1);
    EXPECT_EQ(image.pixels[10], 2);
    EXPECT_EQ(image.pixels[11], 3);
    EXPECT_EQ(image.pixels[0], 5);
    EXPECT_EQ(image.pixels[15], 9);
}

TEST(ImageStorage, WriteAndReadByFormat)
{
    struct Case {
        uint32_t bytesPerPixel;
        std::vector<uint8_t> stored;
        Color read;
    } cases[] = {
        {1, {20}, {20, 20, 20, 255}},
        {2, {20, 40}, {20, 20, 20, 40}},
        {3, {10, 20, 30}, {10, 20, 30, 255}},
        {4, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytesPerPixel);
        Image image(1, 1, c.bytesPerPixel, 0, 1.0);
        image.vSetPixel(0, 0, Color{10, 20, 30, 40});
        EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + c.bytesPerPixel), c.stored);
        EXPECT_TRUE(colorIs(image.oGetPixel(0, 0), c.read.R, c.read.G, c.read.B, c.read.A));
    }
}

TEST(ImageStorage, GreyRoundsUpByOneThird)
{
    Image image(1, 1, 1, 0, 1.0);
    image.vSetPixel(0, 0, Color{0, 0, 2, 0}); // (0+0+2+1)/3 = 1
    EXPECT_EQ(image.pixels[0], 1);
    image.vSetPixel(0, 0, Color{255, 255, 254, 0}); // 765/3 = 255
    EXPECT_EQ(image.pixels[0], 255);
}

TEST(ImageStorage, OutsideReadsBlackAndWritesAreDropped)
{
    Image image(2, 2, 3, 1, 1.0);
    std::vector<uint8_t> before(image.pixels, image.pixels + 12);
    // The INT32_MIN, INT32_MAX pair must still count as outside, so the bounds test cannot wrap
    // into the buffer.
    const int32_t positions[][2] = {{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {INT32_MIN, INT32_MAX}};
    for (const auto &p : positions) {
        EXPECT_TRUE(colorIs(image.oGetPixel(p[0], p[1]), 0, 0, 0, 255));
        image.vSetPixel(p[0], p[1], Color{1, 2, 3, 4});
    }
    // The unchanged snapshot shows that none of the five writes landed.
    EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + 12), before);
}

TEST(ImageStorage, CloneCopiesPixelsButNotTheDither)
{
    Image image(2, 1, 3, 0, 1.5);
    image.vSetPixel(0, 0, Color{100, 100, 100, 255});
    image.vSetDithering(2, 0.1, 0.0, 1.0);
    // The dithered read is 100 - 13 from entry 0 of the 2x2 matrix. The clone has dithering off,
    // reads the stored 100 and owns a separate pixel buffer.
    ASSERT_TRUE(colorIs(image.oGetPixel(0, 0), 87, 87, 87, 255));
    std::unique_ptr<Image> clone(image.poClone());
    EXPECT_EQ(clone->width, 2);
    EXPECT_EQ(clone->height, 1);
    EXPECT_EQ(clone->bytesPerPixel, 3u);
    EXPECT_EQ(clone->pixelAspectRatio, 1.5);
    EXPECT_EQ(clone->ditherMode, 0u);
    EXPECT_EQ(clone->ditherMatrix, nullptr);
    EXPECT_EQ(clone->ditherLow, 0);
    EXPECT_EQ(clone->ditherHigh, 0);
    EXPECT_TRUE(colorIs(clone->oGetPixel(0, 0), 100, 100, 100, 255));
    EXPECT_NE(clone->pixels, image.pixels);
}

TEST(ImageStorage, ImpossibleSizeBecomesAnEmptyPicture)
{
    testing::internal::CaptureStderr();
    // 70000 x 70000 is far over the 2^28 pixel budget. The constructor reports in the stderr
    // format that bCheckPictureSize uses and leaves a 0 x 0 image, whose reads are opaque black.
    Image image(70000, 70000, 3, 0, 1.0);
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_NE(report.find("Function: Image::Image"), std::string::npos);
    EXPECT_TRUE(colorIs(image.oGetPixel(0, 0), 0, 0, 0, 255));
}

TEST(PictureSizeCheck, AcceptsAndRefuses)
{
    struct Case {
        int64_t width, height, bytesPerPixel;
        bool allowed;
    } cases[] = {
        {1, 1, 1, true},
        {256, 212, 3, true},
        // The pixel budget: 2^28 pixels, in any shape, with any bytes a
        // pixel; one row or column more is refused.
        {16384, 16384, 4, true},
        {int64_t{1} << 28, 1, 1, true},
        {1, int64_t{1} << 28, 3, true},
        {16384, 16385, 1, false},
        {(int64_t{1} << 28) + 1, 1, 1, false},
        {26000, 26000, 3, false},
        {46340, 46340, 1, false},
        {INT32_MAX, 1, 1, false},
        {INT32_MAX / 4 + 1, 1, 4, false},
        {0, 10, 3, false},
        {10, 0, 3, false},
        {-1, 10, 3, false},
        {65536, 65536, 1, false},
        {INT64_MAX, INT64_MAX, 4, false},
        {10, 10, 0, false},
        {10, 10, 5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bytesPerPixel);
        testing::internal::CaptureStderr();
        // After the sizes and bytes per pixel come a file, function and line that the report
        // quotes. A refusal prints a report that starts with them, and an accepted size prints
        // nothing.
        EXPECT_EQ(bCheckPictureSize(c.width, c.height, c.bytesPerPixel, "png", "poReadImageFromPNGFile", 7),
                  c.allowed);
        std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(report.empty(), c.allowed) << report;
        if (!c.allowed) {
            EXPECT_EQ(report.rfind("File: png\nFunction: poReadImageFromPNGFile\nLine: 7\nMessage: ", 0), 0u);
        }
    }
}

// Each entry is (index / n^2 - 0.5) * 255 * factor, rounded half away, with n = 2, 4 or 8 for
// modes 2, 3 and 4. For mode 2 the Bayer indexes 0, 2, 3, 1 at factor 0.1 give -12.75 to -13, 0,
// 6.375 to 6 and -6.375 to -6. A negative factor flips every sign.
TEST(OrderedDither, MatricesFromTheBayerTables)
{
    struct Case {
        uint32_t mode;
        double factor;
        std::vector<int32_t> matrix;
    } cases[] = {
        {2, 0.1, {-13, 0, 6, -6}},
        {3, 0.1, {-13, 0, -10, 3, 6, -6, 10, -3, -8, 5, -11, 2, 11, -2, 8, -5}},
        // 8x8 row 0 holds the indexes 0, 32, 8, 40, 2, 34, 10, 42; with factor
        // 1.0 the offsets are (index/64 - 0.5)*255 rounded half away.
        {4, 1.0, {-128, 0, -96, 32, -120, 8, -88, 40}},
        {2, -0.1, {13, 0, -6, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        Image image(1, 1, 3, 0, 1.0);
        image.vSetDithering(c.mode, c.factor, 0.0, 1.0);
        ASSERT_NE(image.ditherMatrix, nullptr);
        EXPECT_EQ(std::vector<int32_t>(image.ditherMatrix, image.ditherMatrix + c.matrix.size()), c.matrix);
    }
}

TEST(OrderedDither, EightByEightHoldsEveryIndexOnce)
{
    Image image(1, 1, 3, 0, 1.0);
    // A factor of 64/255 makes each entry the Bayer index minus 32.
    image.vSetDithering(4, 64.0 / 255.0, 0.0, 1.0);
    std::vector<bool> seen(64, false);
    for (int i = 0; i < 64; i++) {
        // Adding 32 back recovers the Bayer index, and seeing each of the 64 once proves that the
        // matrix is a permutation.
        int index = image.ditherMatrix[i] + 32;
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 64);
        EXPECT_FALSE(seen[index]);
        seen[index] = true;
    }
    // Row 1 of B_8 starts with 48 (4*12, bottom-left quadrant rule of B_4).
    EXPECT_EQ(image.ditherMatrix[8] + 32, 48);
}

TEST(OrderedDither, OffsetsPerPositionAndClamping)
{
    // For the 2x2 matrix the entry is (y & 1) * 2 + (x & 1). The four reads of 100 are 100 - 13, +
    // 0, + 6 and - 6.
    Image image(2, 2, 3, 0, 1.0);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++)
            image.vSetPixel(x, y, Color{100, 100, 100, 255});
    image.vSetDithering(2, 0.1, 0.0, 1.0);
    // Thresholds 0.0 and 1.0 scale by 255 to 0 and 255, so every component value takes the offset.
    EXPECT_EQ(image.ditherLow, 0);
    EXPECT_EQ(image.ditherHigh, 255);
    EXPECT_TRUE(colorIs(image.oGetPixel(0, 0), 87, 87, 87, 255));
    EXPECT_TRUE(colorIs(image.oGetPixel(1, 0), 100, 100, 100, 255));
    EXPECT_TRUE(colorIs(image.oGetPixel(0, 1), 106, 106, 106, 255));
    EXPECT_TRUE(colorIs(image.oGetPixel(1, 1), 94, 94, 94, 255));

    image.vSetPixel(0, 0, Color{5, 250, 100, 255});
    // Each component is clamped on its own. 5 - 13 gives 0 and 250 - 13 gives 237, and at (0, 1)
    // 250 + 6 gives 255 and 5 + 6 gives 11.
    EXPECT_TRUE(colorIs(image.oGetPixel(0, 0), 0, 237, 87, 255));
    image.vSetPixel(0, 1, Color{250, 5, 100, 255});
    EXPECT_TRUE(colorIs(image.oGetPixel(0, 1), 255, 11, 106, 255));
}

TEST(OrderedDither, OutsideReadsAndNegativePositionsAreDitheredByMask)
{
    Image image(2, 2, 3, 0, 1.0);
    image.vSetDithering(2, 0.1, 0.0, 1.0);
    // Opaque black outside, then the offset of (x&1, y&1): at (-1, 1) that is
    // entry 3 (-6), at (-2, -1) entry 2 (+6).
    EXPECT_TRUE(colorIs(image.oGetPixel(-1, 1), 0, 0, 0, 255));
    EXPECT_TRUE(colorIs(image.oGetPixel(-2, -1), 6, 6, 6, 255));
    // (4, 5) has the same mask as (-2, -1), entry 2, so this outside read is also 0 + 6.
    EXPECT_TRUE(colorIs(image.oGetPixel(4, 5), 6, 6, 6, 255));
}

TEST(OrderedDither, ThresholdsLimitTheChangedComponents)
{
    Image image(1, 1, 3, 0, 1.0);
    image.vSetPixel(0, 0, Color{50, 205, 100, 255});
    image.vSetDithering(2, 0.1, 0.2, 0.8);
    // 0.2 * 255 = 51 and 0.8 * 255 = 204. The 50 below and the 205 above pass through unchanged,
    // and only the 100 becomes 87. At 0.5 the 127.5 lands on 127 for both bounds.
    EXPECT_EQ(image.ditherLow, 51);
    EXPECT_EQ(image.ditherHigh, 204);
    EXPECT_TRUE(colorIs(image.oGetPixel(0, 0), 50, 205, 87, 255));
    image.vSetDithering(2, 0.1, 0.5, 0.5);
    EXPECT_EQ(image.ditherLow, 127);
    EXPECT_EQ(image.ditherHigh, 127);
}

TEST(OrderedDither, AlphaIsNeverChanged)
{
    Image image(1, 1, 4, 0, 1.0);
    image.vSetPixel(0, 0, Color{100, 100, 100, 100});
    image.vSetDithering(2, 0.1, 0.0, 1.0);
    // The offset reaches R, G and B only, so the stored alpha 100 is read back as it is.
    EXPECT_TRUE(colorIs(image.oGetPixel(0, 0), 87, 87, 87, 100));
}

TEST(OrderedDither, OtherModesSwitchItOff)
{
    Image image(1, 1, 3, 0, 1.0);
    image.vSetPixel(0, 0, Color{100, 100, 100, 255});
    // A 4x4 matrix is installed first so that each later mode has something to switch off. Every
    // such mode is stored as given, drops the matrix, sets ditherHigh to 255 and leaves reads
    // undithered.
    image.vSetDithering(3, 0.1, 0.0, 1.0);
    for (uint32_t mode : {0u, 1u, 5u, 0xFFFFFFFFu}) {
        image.vSetDithering(mode, 0.1, 0.0, 1.0);
        EXPECT_EQ(image.ditherMatrix, nullptr);
        EXPECT_EQ(image.ditherMode, mode);
        EXPECT_EQ(image.ditherHigh, 255);
        EXPECT_TRUE(colorIs(image.oGetPixel(0, 0), 100, 100, 100, 255));
    }
}

TEST(OrderedDither, ThresholdsOutOfRangeDoNotReachAConversion)
{
    Image image(1, 1, 3, 0, 1.0);
    // Factor 1e300 saturates the entries to -255 and +255, while entry 1 stays 0 because its index
    // term is zero. Low threshold -1e300 becomes INT32_MIN and the NaN high becomes 0.
    image.vSetDithering(2, 1e300, -1e300, 0.0 / 0.0);
    EXPECT_EQ(image.ditherLow, INT32_MIN);
    EXPECT_EQ(image.ditherHigh, 0);
    EXPECT_EQ(image.ditherMatrix[0], -255);
    EXPECT_EQ(image.ditherMatrix[1], 0);
    EXPECT_EQ(image.ditherMatrix[2], 255);
    image.vSetPixel(0, 0, Color{255, 0, 128, 255});
    image.ditherLow = 0;
    image.ditherHigh = 255;
    // With the thresholds set back by hand, entry 0 (-255) takes every component at (0, 0) to 0.
    // The outside read at (0, 1) gets entry 2 (+255) over black.
    EXPECT_TRUE(colorIs(image.oGetPixel(0, 0), 0, 0, 0, 255));
    EXPECT_TRUE(colorIs(image.oGetPixel(0, 1), 255, 255, 255, 255));
}
