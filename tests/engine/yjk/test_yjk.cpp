/*
 * Checks the YJK colour table and then the RGB-to-YJK conversion of four-pixel groups against a
 * reference implementation. Groups come from a generated photo-like picture and from a few made
 * ones. Each conversion test runs its groups both through a fresh call of vConvertRGBToYJK and
 * through one long-lived YJKConverter whose arguments are reset with vSetArguments before each
 * call. Results are compared as the four packed bytes and as the colours those bytes show, across
 * conversion methods, colour-difference methods, exponents and the screen 10 variant.
 */
#include "test_support.h"
#include "yjk.h"
#include "yjkconverter.h"
#include "yjksearch.h"

TEST(YJKTable, RuleAndLayout)
{
    struct Case {
        int y, j, k;
        int r, g, b;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {31, 31, 0, 255, 255, 189},     // R5 62 clamped to 31 before scaling
        {1, 0, 0, 8, 8, 8},             // (5+2)/4 = 1
        {16, 0, 0, 132, 132, 165},      // B5 = 82/4 = 20
        {27, 4, 4, 255, 255, 255},      // white, as the standard method gives it
        {0, 0, 1, 0, 8, 0},             // (0-0-1+2)/4 = 0
        {0, 2, 0, 16, 0, 0},            // (-4+2)/4 truncates to 0, not -1
        {0, -32, -32, 0, 0, 0},         // B5 = (64+32+2)/4 = 24, checked below
    };
    const Color *table = poGetYJKToRGBTable();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.j << " " << c.k);
        Color expected = oYJKToRGB(c.y, c.j, c.k);
        // Index = ((J + 32) * 64 + (K + 32)) * 32 + Y: for Y 1, J 0, K 0 that is (32 * 64 + 32) *
        // 32 + 1 = 66561.
        const Color &stored = table[((c.j + 32) * 64 + (c.k + 32)) * 32 + c.y];
        EXPECT_TRUE(colorIs(stored, expected.R, expected.G, expected.B, 255));
        if (c.j == -32) {
            // Only the J -32 row is checked this way: B5 24 scales to 197, with R and G 0.
            EXPECT_TRUE(colorIs(stored, 0, 0, (24 * 255 + 15) / 31, 255));
        } else {
            EXPECT_TRUE(colorIs(stored, c.r, c.g, c.b, 255));
        }
    }
    EXPECT_EQ(iYJKTableIndex(0, -32, -32), 0);
    EXPECT_EQ(iYJKTableIndex(31, 31, 31), kYJKTableSize - 1);
}

// ---------------------------------------------------------------------------
// RGB to YJK.

#include "yjk_reference.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Four pixels that get one Y each and share one J and K, the unit every conversion call takes.
struct Group {
    Color pixels[4];
};

Color rgb(int r, int g, int b)
{
    return Color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
}

Group flat(const Color &c)
{
    return Group{{c, c, c, c}};
}

// Groups of a photo-like picture, taken across it, and a few made ones: flat
// colours, saturated ones at the ends of the ranges, and a group that a YJK
// value shows exactly.
std::vector<Group> photoGroups(size_t count, uint32_t seed)
{
    // The picture is 64 wide, so x, a multiple of 4 no greater than 60, keeps pixels x to x + 3
    // inside one row.
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(64, 48, seed));
    std::vector<Group> groups;
    for (size_t n = 0; n < count; n++) {
        // Because 7 and 16 share no factor, n * 7 mod 16 visits all 16 group columns before
        // repeating; n = 3 gives column 5, x 20.
        const int32_t x = static_cast<int32_t>((n * 7) % 16) * 4;
        // Rows step by 13 modulo 48, with n / 16 added so that later passes land elsewhere; n = 3
        // gives y 39.
        const int32_t y = static_cast<int32_t>((n * 13 + n / 16) % 48);
        Group g;
        for (int i = 0; i < 4; i++)
            g.pixels[i] = photo->oGetPixel(x + i, y);
        groups.push_back(g);
    }
    return groups;
}

std::vector<Group> madeGroups()
{
    // Index 2 holds the saturated primaries and index 3 the group whose four Ys share J 5 and K
    // -7; BruteForceSameAsReference picks both by index, so the order matters.
    return {
        flat(rgb(0, 0, 0)),
        flat(rgb(255, 255, 255)),
        Group{{rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)}},
        Group{{referenceRule(3, 5, -7), referenceRule(20, 5, -7), referenceRule(9, 5, -7), referenceRule(31, 5, -7)}},
        Group{{rgb(0, 0, 255), rgb(0, 0, 250), rgb(10, 0, 255), rgb(0, 12, 240)}},
        Group{{rgb(128, 128, 128), rgb(127, 129, 128), rgb(0, 0, 0), rgb(255, 255, 255)}},
    };
}

// A delta method at or past DeltaMethod::Count prints as unknown rather than reading past kTexts.
std::string describe(uint32_t method, uint32_t deltaMethod, double exponent, int screen10)
{
    return std::string(RGB2YJKMethod::kTexts[method]) + ", " +
           (deltaMethod < DeltaMethod::Count ? DeltaMethod::kTexts[deltaMethod] : "unknown") + ", exponent " +
           std::to_string(exponent) + (screen10 ? ", screen 10" : "");
}

// The bytes and colours of vConvertRGBToYJK against the reference.
::testing::AssertionResult sameAsReference(const Color *pixels, const uint8_t *bytes, const Color *rendered,
                                           uint32_t method, int screen10, double exponent, uint32_t deltaMethod,
                                           double weight)
{
    // The reference gives a Y per pixel and one J and K; the bytes must match its packing, and
    // each rendered colour must be what referenceRule shows for that pixel's Y with the shared J
    // and K, with alpha 255.
    const YJKValues v = referenceYJK(pixels, method, screen10 != 0, exponent, deltaMethod, weight);
    uint8_t expected[4];
    referenceBytes(v, expected);
    for (int i = 0; i < 4; i++) {
        const Color shown = referenceRule(v.y[i], v.j, v.k);
        if (bytes[i] != expected[i] || rendered[i].R != shown.R || rendered[i].G != shown.G ||
            rendered[i].B != shown.B || rendered[i].A != 255)
            return ::testing::AssertionFailure()
                   << "pixel " << i << ": byte " << int(bytes[i]) << " wanted " << int(expected[i]) << " (Y "
                   << v.y[i] << ", J " << v.j << ", K " << v.k << ") for pixels (" << int(pixels[0].R) << ","
                   << int(pixels[0].G) << "," << int(pixels[0].B) << ") (" << int(pixels[1].R) << ","
                   << int(pixels[1].G) << "," << int(pixels[1].B) << ") (" << int(pixels[2].R) << ","
                   << int(pixels[2].G) << "," << int(pixels[2].B) << ") (" << int(pixels[3].R) << ","
                   << int(pixels[3].G) << "," << int(pixels[3].B) << ")";
    }
    return ::testing::AssertionSuccess();
}

const double kExponents[] = {1.0, 2.7, 0.6};

// The two ways of converting groups: one at a time by the rule as it
// stands, and by a converter, which keeps what it measured and reads its
// tables. Both must give the same bytes.
enum class Way { OneGroup, Converter };
const Way kWays[] = {Way::OneGroup, Way::Converter};

const char *wayName(Way way)
{
    return way == Way::OneGroup ? "one group" : "converter";
}

class Conversion {
public:
    // The converter starts with fixed arguments that vConvert replaces on every call, so one
    // instance carries what it kept from call to call within a test.
    explicit Conversion(Way way) : way_(way), converter_(RGB2YJKMethod::AreaSearch, 0, 1.0, DeltaMethod::RGB, 1.0) {}
    void vConvert(const Color *pixels, uint8_t *bytes, Color *rendered, uint32_t method, int screen10,
                  double exponent, uint32_t deltaMethod, double weight)
    {
        if (way_ == Way::OneGroup) {
            vConvertRGBToYJK(pixels, bytes, rendered, method, static_cast<uint8_t>(screen10), exponent, deltaMethod,
                             weight);
            return;
        }
        // vSetArguments runs before every conversion, also when nothing changed, and the result
        // must still match the one-group way.
        converter_.vSetArguments(method, static_cast<uint8_t>(screen10), exponent, deltaMethod, weight);
        converter_.vConvert(pixels, bytes, rendered);
    }

private:
    Way way_;
    YJKConverter converter_;
};

} // namespace

TEST(YJKEstimate, ChrominanceScalingTruncatesTowardZero)
{
    // Four equal pixels of red R and blue B give J's intermediate value
    // v = (3R - 2B) / 4 + 1/2 truncated; then (v*31 + 127) / 255 truncated.
    struct Case {
        int r, b;
        int v;
        int j;
    } cases[] = {
        {0, 0, 0, 0},    {5, 0, 4, 0},    {6, 0, 5, 1},     {0, 25, -12, 0},
        {0, 27, -13, -1}, {0, 26, -12, 0}, {255, 0, 191, 23}, {0, 255, -127, -14},
    };
    for (const Case &c : cases) {
        const Color p = rgb(c.r, 0, c.b);
        const Color pixels[4] = {p, p, p, p};
        int32_t y[4], j, k;
        // For R 0 and B 26, v is -52 / 4 + 1/2 = -12.5, truncated to -12; then (-12 * 31 + 127) /
        // 255 = -245 / 255 truncates to 0, not -1. B 27 gives v -13 and -276 / 255, so -1.
        vEstimateYJK(pixels, kYJKStandardMatrix, y, &j, &k);
        EXPECT_EQ(j, c.j) << c.r << " " << c.b;
        EXPECT_EQ(j, referenceEstimate(pixels, true).j);
    }
}

TEST(YJKConversion, WhiteAndBlack)
{
    struct Case {
        Color pixel;
        uint32_t method;
        // Each byte carries Y in its top five bits (27 << 3 = 0xD8); the six-bit K is split over
        // the low three bits of bytes 0 and 1, and J over bytes 2 and 3, so black's 0x07, 0x07 is
        // K 63, that is -1.
        std::vector<uint8_t> bytes;
    } cases[] = {
        // Standard: Y 27, J 4, K 4.
        {rgb(255, 255, 255), RGB2YJKMethod::Standard, {0xDC, 0xD8, 0xDC, 0xD8}},
        {rgb(0, 0, 0), RGB2YJKMethod::Standard, {0, 0, 0, 0}},
        // The searches take the first (J, K) that shows the group exactly:
        // white needs Y + J and Y + K at least 31, found first at Y 29, J 2,
        // K 2; black is shown by Y 0 with J 0 and K -1 or 0.
        {rgb(255, 255, 255), RGB2YJKMethod::AreaSearch, {0xEA, 0xE8, 0xEA, 0xE8}},
        {rgb(0, 0, 0), RGB2YJKMethod::AreaSearch, {0x07, 0x07, 0x00, 0x00}},
        {rgb(0, 0, 0), RGB2YJKMethod::BruteForce, {0x07, 0x07, 0x00, 0x00}},
    };
    for (Way way : kWays) {
        Conversion conversion(way);
        for (const Case &c : cases)
            for (uint32_t deltaMethod = 0; deltaMethod < DeltaMethod::Count; deltaMethod++) {
                SCOPED_TRACE(describe(c.method, deltaMethod, 1.0, 0) + ", " + wayName(way));
                const Color pixels[4] = {c.pixel, c.pixel, c.pixel, c.pixel};
                uint8_t bytes[4];
                Color rendered[4];
                conversion.vConvert(pixels, bytes, rendered, c.method, 0, 1.0, deltaMethod, 1.0);
                EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), c.bytes);
                for (const Color &shown : rendered)
                    EXPECT_TRUE(colorIs(shown, c.pixel.R, c.pixel.G, c.pixel.B, 255));
            }
    }
}

TEST(YJKConversion, EqualErrorsKeepTheStartOrTheFirstCandidate)
{
    // An unknown colour-difference method measures every error as 0. The
    // descent then never moves (up and down are equal), and the searches take
    // the first (J, K) of their window with the smallest Y of each range.
    const std::vector<Group> groups = photoGroups(6, 3);
    for (const Group &g : groups)
        for (int screen10 = 0; screen10 < 2; screen10++) {
            // The expected descent result is the start itself; with screen 10 each Y first loses
            // its lowest bit, so 13 becomes 12.
            YJKValues start = referenceEstimate(g.pixels, false);
            if (screen10)
                for (int &y : start.y)
                    y &= ~1;
            uint8_t bytes[4];
            Color rendered[4];
            YJKValues wanted = start;
            vConvertRGBToYJK(g.pixels, bytes, rendered, RGB2YJKMethod::GradientDescent,
                             static_cast<uint8_t>(screen10), 1.0, DeltaMethod::Count, 1.0);
            uint8_t expected[4];
            referenceBytes(wanted, expected);
            EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), std::vector<uint8_t>(expected, expected + 4));

            for (int i = 0; i < 4; i++)
                wanted.y[i] = referenceClamp(start.y[i] - 2, 0, 31) & (screen10 ? ~1 : ~0);
            wanted.j = referenceClamp(start.j - 3, -32, 31);
            wanted.k = referenceClamp(start.k - 3, -32, 31);
            vConvertRGBToYJK(g.pixels, bytes, rendered, RGB2YJKMethod::AreaSearch, static_cast<uint8_t>(screen10),
                             1.0, DeltaMethod::Count, 1.0);
            referenceBytes(wanted, expected);
            EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), std::vector<uint8_t>(expected, expected + 4));

            // Equal errors leave the brute force at its first candidate; packed, K -32 is 32, so 0
            // goes in byte 0's low bits and 4 in byte 1's, and J likewise in bytes 2 and 3.
            vConvertRGBToYJK(g.pixels, bytes, rendered, RGB2YJKMethod::BruteForce, static_cast<uint8_t>(screen10),
                             1.0, DeltaMethod::Count, 1.0);
            // Y 0, J -32, K -32.
            EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0, 4, 0, 4}));
        }
}

TEST(YJKConversion, Screen10VariantGivesEvenLuminance)
{
    std::vector<Group> groups = photoGroups(24, 5);
    for (const Group &g : madeGroups())
        groups.push_back(g);
    for (Way way : kWays) {
        Conversion conversion(way);
        for (uint32_t method = 0; method < RGB2YJKMethod::Count; method++)
            for (size_t n = 0; n < groups.size(); n++) {
                // BruteForce measures every candidate and is far slower, so it takes only groups
                // 0, 8, 16 and so on.
                if (method == RGB2YJKMethod::BruteForce && n % 8 != 0)
                    continue;
                uint8_t bytes[4];
                Color rendered[4];
                conversion.vConvert(groups[n].pixels, bytes, rendered, method, 1, 1.0, DeltaMethod::RGB, 1.0);
                // With Y in each byte's top five bits, bit 3 (value 8) is Y's lowest, so an even Y
                // leaves it clear in all four bytes.
                for (uint8_t b : bytes)
                    EXPECT_EQ(b & 8, 0) << RGB2YJKMethod::kTexts[method] << " group " << n;
            }
    }
}

TEST(YJKConversion, SameAsReference)
{
    std::vector<Group> groups = photoGroups(40, 7);
    for (const Group &g : madeGroups())
        groups.push_back(g);
    for (Way way : kWays) {
        Conversion conversion(way);
        // BruteForce and any method numbered after it are left out; BruteForce has its own test
        // with fewer groups.
        for (uint32_t method = 0; method < RGB2YJKMethod::BruteForce; method++)
            for (uint32_t deltaMethod = 0; deltaMethod < DeltaMethod::Count; deltaMethod++)
                for (double exponent : kExponents)
                    for (int screen10 = 0; screen10 < 2; screen10++) {
                        SCOPED_TRACE(describe(method, deltaMethod, exponent, screen10) + ", " + wayName(way));
                        for (const Group &g : groups) {
                            uint8_t bytes[4];
                            Color rendered[4];
                            conversion.vConvert(g.pixels, bytes, rendered, method, screen10, exponent, deltaMethod,
                                                1.0);
                            EXPECT_TRUE(sameAsReference(g.pixels, bytes, rendered, method, screen10, exponent,
                                                        deltaMethod, 1.0));
                        }
                    }
    }
}

TEST(YJKConversion, BruteForceSameAsReference)
{
    // The reference measures 524288 errors a group: a few groups only.
    const std::vector<Group> photo = photoGroups(3, 11);
    // The 524288 is 64 Js by 64 Ks by 32 Ys by 4 pixels.
    const std::vector<Group> made = madeGroups();
    struct Case {
        Group group;
        double exponent;
        int screen10;
    } cases[] = {
        {photo[0], 1.0, 0}, {photo[1], 2.7, 1}, {made[2], 1.0, 1}, {made[3], 1.0, 0},
    };
    for (Way way : kWays) {
        Conversion conversion(way);
        for (const Case &c : cases)
            for (uint32_t deltaMethod = 0; deltaMethod < DeltaMethod::Count; deltaMethod++) {
                SCOPED_TRACE(describe(RGB2YJKMethod::BruteForce, deltaMethod, c.exponent, c.screen10) + ", " +
                             wayName(way));
                uint8_t bytes[4];
                Color rendered[4];
                conversion.vConvert(c.group.pixels, bytes, rendered, RGB2YJKMethod::BruteForce, c.screen10,
                                    c.exponent, deltaMethod, 1.0);
                EXPECT_TRUE(sameAsReference(c.group.pixels, bytes, rendered, RGB2YJKMethod::BruteForce, c.screen10,
                                            c.exponent, deltaMethod, 1.0));
            }
    }
}

TEST(YJKConverter, ConvertingAgainWithOnePixelChangedIsStillExact)
{
    // As a converter with error diffusion does: each group again and again,
    // one pixel more corrected each time, and other arguments in between.
    const std::vector<Group> groups = photoGroups(12, 13);
    struct Case {
        uint32_t method;
        uint32_t deltaMethod;
        double exponent;
        int screen10;
        double weight;
    } cases[] = {
        {RGB2YJKMethod::AreaSearch, DeltaMethod::RGB, 1.0, 0, 1.0},
        {RGB2YJKMethod::AreaSearch, DeltaMethod::CIEDE2000, 1.0, 1, 1.0},
        {RGB2YJKMethod::AreaSearch, DeltaMethod::Tessel, 2.7, 0, 3.5},
        {RGB2YJKMethod::GradientDescent, DeltaMethod::Oklab, 1.0, 1, 1.0},
        {RGB2YJKMethod::GradientDescent, DeltaMethod::CIEDE2000, 1.0, 0, 1.0},
        {RGB2YJKMethod::GradientDescent, DeltaMethod::CIEDE2000, 2.7, 1, 1.0},
        {RGB2YJKMethod::AreaSearch, DeltaMethod::LAB, 2.7, 1, 1.0},
        {RGB2YJKMethod::AreaSearch, DeltaMethod::CIEDE2000, 2.7, 0, 1.0},
    };
    // One converter serves all cases, so after each vSetArguments nothing kept from the previous
    // method, delta method, exponent, screen 10 or weight may change the bytes.
    YJKConverter converter(RGB2YJKMethod::AreaSearch, 0, 1.0, DeltaMethod::RGB, 1.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c.method, c.deltaMethod, c.exponent, c.screen10));
        converter.vSetArguments(c.method, static_cast<uint8_t>(c.screen10), c.exponent, c.deltaMethod, c.weight);
        // n counts every pixel changed in this case, across groups: R moves by (n mod 7) * 5 - 15,
        // between -15 and 15, and B by 12 - (n mod 5) * 6, between -12 and 12; n 0 gives R - 15
        // and B + 12.
        int n = 0;
        for (const Group &g : groups) {
            Color pixels[4] = {g.pixels[0], g.pixels[1], g.pixels[2], g.pixels[3]};
            // Pixels before i keep their changes, so within a group each call after the first
            // differs from the one before in one pixel only.
            for (int i = 0; i < 4; i++, n++) {
                pixels[i].R = static_cast<uint8_t>(referenceClamp(pixels[i].R + (n % 7) * 5 - 15, 0, 255));
                pixels[i].B = static_cast<uint8_t>(referenceClamp(pixels[i].B - (n % 5) * 6 + 12, 0, 255));
                uint8_t bytes[4];
                Color rendered[4];
                converter.vConvert(pixels, bytes, rendered);
                // A fresh reference with the same arguments is the yardstick, so whatever the
                // converter kept for the unchanged pixels must agree with measuring them anew.
                EXPECT_TRUE(sameAsReference(pixels, bytes, rendered, c.method, c.screen10, c.exponent,
                                            c.deltaMethod, c.weight));
            }
        }
    }
}
