/*
 * Tests an error diffusion helper that keeps two rows of carried colour error, each with one spare
 * entry past the last pixel, plus running sums of squared differences. A caller walks each row
 * left to right: vAddError adds the carry waiting at a column to a colour, and vSpreadError hands
 * the wanted-minus-chosen difference to the right, below, below-left and below-right neighbours.
 * vNextRow then moves the lower row up and clears it. vSaveWindow and vRestoreWindow bracket
 * trials on eight pixels so they can be undone, vAddErrorAfterSpread predicts the next pixel
 * without writing, and oGetColorError turns the sums into a root mean square per component.
 */
#include "errordiffusion.h"
#include "test_support.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

Color rgb(int r, int g, int b)
{
    // Builds an opaque colour; the arguments are cast, not clamped, so callers keep them within 0
    // to 255.
    return Color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
}

// Entry i (0..width) of a row, as three doubles.
std::vector<double> entry(const double *row, int32_t i)
{
    // Components are stored R, G, B in that order, so entry i starts at index 3*i and entry width
    // is the spare one.
    return std::vector<double>(row + 3 * i, row + 3 * i + 3);
}

std::vector<double> wholeRow(const double *row, int32_t width)
{
    // A row holds width + 1 entries, the last one spare, so 3*(width + 1) doubles are copied for
    // the comparison.
    return std::vector<double>(row, row + 3 * (width + 1));
}

} // namespace

// The weights follow from the aspect k as below = factor / (2/(k+1) + 1/k + 1), right = below/k
// and diagonal = below/(k+1); k = 1 gives 1/3, 1/3 and 1/6, and k = 0.5 gives 6/13, 3/13 and 2/13.
// The diagonal weight is used twice, below-left and below-right, so the four shares add up to the
// factor.
TEST(ErrorDiffusionWeights, FollowThePixelAspect)
{
    struct Case {
        double aspect;
        double factor;
        double right;
        double below;
        double diagonal;
    } cases[] = {
        {1.0, 1.0, 1.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0},
        {1.0, 0.5, 1.0 / 6.0, 1.0 / 6.0, 1.0 / 12.0},
        {1.1041666666666667, 1.0, 0.31709, 0.35012, 0.16639},
        {0.5, 1.0, 2.0 / (2.0 + 1.0 + 4.0 / 3.0), 1.0 / (2.0 + 1.0 + 4.0 / 3.0),
         (2.0 / 3.0) / (2.0 + 1.0 + 4.0 / 3.0)},
    };
    for (const Case &c : cases) {
        ErrorDiffusion d(4, 2, c.aspect, c.factor);
        EXPECT_NEAR(d.weightRight, c.right, 1e-5) << "aspect " << c.aspect;
        EXPECT_NEAR(d.weightBelow, c.below, 1e-5) << "aspect " << c.aspect;
        EXPECT_NEAR(d.weightDiagonal, c.diagonal, 1e-5) << "aspect " << c.aspect;
        // The four shares must add up to the factor within 1e-12, even where the single weights
        // are given only to five places.
        EXPECT_NEAR(d.weightRight + d.weightBelow + 2.0 * d.weightDiagonal, c.factor, 1e-12);
        EXPECT_TRUE(d.enabled);
    }
    // The literal order of operations, to the bit.
    const double k = 1.1041666666666667;
    const double a = 1.0 / k;
    const double b = 1.0 / (k + 1.0);
    // Exact equality below holds only if the constructor groups the sum as (b + b) + (a + 1.0) and
    // multiplies in this order; another grouping may change the last bit.
    const double below = 0.8 / ((b + b) + (a + 1.0));
    ErrorDiffusion d(4, 2, k, 0.8);
    EXPECT_EQ(d.weightBelow, below);
    EXPECT_EQ(d.weightRight, below * a);
    EXPECT_EQ(d.weightDiagonal, below * b);
}

TEST(ErrorDiffusionWeights, UnusableAspectIsReportedAndTakenAsSquare)
{
    // Zero, negative, NaN and infinite aspects each print a report naming the constructor and fall
    // back to the square weights, 1/3 and 1/6 at factor 1.
    const double aspects[] = {0.0, -1.5, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    for (double aspect : aspects) {
        testing::internal::CaptureStderr();
        ErrorDiffusion d(4, 2, aspect, 1.0);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find("Function: ErrorDiffusion::ErrorDiffusion"), std::string::npos) << aspect;
        EXPECT_EQ(d.weightRight, 1.0 / 3.0) << aspect;
        EXPECT_EQ(d.weightDiagonal, 1.0 / 6.0) << aspect;
    }
    testing::internal::CaptureStderr();
    ErrorDiffusion fine(4, 2, 1.1041666666666667, 1.0);
    // A usable aspect prints nothing at all, so the reports above come from the bad values alone.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ErrorDiffusionSpread, SquarePixelsAtColumnZeroAndInside)
{
    ErrorDiffusion d(4, 2, 1.0, 1.0);
    const Color wanted = rgb(40, 0, 0);
    const Color chosen = rgb(10, 0, 0);
    // Square pixels at factor 1: a red difference of 40 - 10 = 30 sends 10 right, 10 below and 5
    // below-right; column 0 has no below-left neighbour.
    d.vSpreadError(0, wanted, chosen);
    EXPECT_EQ(entry(d.pdGetCurrentRow(), 1), (std::vector<double>{10.0, 0.0, 0.0}));
    EXPECT_EQ(entry(d.pdGetNextRow(), 0), (std::vector<double>{10.0, 0.0, 0.0}));
    EXPECT_EQ(entry(d.pdGetNextRow(), 1), (std::vector<double>{5.0, 0.0, 0.0}));
    for (int32_t i = 2; i <= 4; i++)
        EXPECT_EQ(entry(d.pdGetNextRow(), i), (std::vector<double>{0.0, 0.0, 0.0})) << i;
    // The pixel's own entry is never written by the spread.
    EXPECT_EQ(entry(d.pdGetCurrentRow(), 0), (std::vector<double>{0.0, 0.0, 0.0}));

    // Inside the row the below-left pixel gets its share too; a negative
    // difference is carried as one; each component separately.
    d.vSpreadError(2, rgb(0, 0, 6), rgb(0, 12, 0));
    // The difference (0, -12, 6) gives thirds (0, -4, 2) and sixths (0, -2, 1); the below-left
    // sixth adds to the 5 already carried in next entry 1.
    EXPECT_EQ(entry(d.pdGetCurrentRow(), 3), (std::vector<double>{0.0, -4.0, 2.0}));
    EXPECT_EQ(entry(d.pdGetNextRow(), 1), (std::vector<double>{5.0, -2.0, 1.0}));
    EXPECT_EQ(entry(d.pdGetNextRow(), 2), (std::vector<double>{0.0, -4.0, 2.0}));
    EXPECT_EQ(entry(d.pdGetNextRow(), 3), (std::vector<double>{0.0, -2.0, 1.0}));
    // The sums hold squared differences: 30*30 = 900 from the first call, then 12*12 = 144 and 6*6
    // = 36.
    EXPECT_EQ(d.sums[0], 900);
    EXPECT_EQ(d.sums[1], 144);
    EXPECT_EQ(d.sums[2], 36);
}

TEST(ErrorDiffusionSpread, LastColumnSpillsIntoTheSpareEntryOnly)
{
    // In a row of width 3, column 2 is the last, so its right and below-right shares land in spare
    // entry 3 of each row.
    ErrorDiffusion d(3, 2, 1.0, 1.0);
    d.vSpreadError(2, rgb(30, 30, 30), rgb(0, 0, 0));
    EXPECT_EQ(entry(d.pdGetCurrentRow(), 3), (std::vector<double>{10.0, 10.0, 10.0}));
    EXPECT_EQ(entry(d.pdGetNextRow(), 3), (std::vector<double>{5.0, 5.0, 5.0}));
    d.vNextRow();
    // Entry width came over with the row, but no pixel reads it.
    EXPECT_EQ(entry(d.pdGetCurrentRow(), 3), (std::vector<double>{5.0, 5.0, 5.0}));
    Color c = rgb(100, 100, 100);
    // vAddError treats column 3 as outside the row, so the 5 carried there never reaches a pixel.
    d.vAddError(3, c);
    EXPECT_TRUE(colorIs(c, 100, 100, 100, 255));
}

TEST(ErrorDiffusionSpread, ColumnsOutsideTheRowAreIgnored)
{
    ErrorDiffusion d(4, 2, 1.0, 1.0);
    // Nonzero so that an add at x = 4 reading the spare entry would change the colour and fail the
    // check.
    d.pdGetCurrentRow()[3 * 4] = 50.0; // the spare entry
    for (int32_t x : {4, 5, 1000, -1, -7, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        const std::vector<double> current = wholeRow(d.pdGetCurrentRow(), 4);
        const std::vector<double> next = wholeRow(d.pdGetNextRow(), 4);
        Color c = rgb(100, 100, 100);
        d.vAddError(x, c);
        EXPECT_TRUE(colorIs(c, 100, 100, 100, 255)) << x;
        d.vSpreadError(x, rgb(255, 255, 255), rgb(0, 0, 0));
        EXPECT_EQ(wholeRow(d.pdGetCurrentRow(), 4), current) << x;
        EXPECT_EQ(wholeRow(d.pdGetNextRow(), 4), next) << x;
        // Ignored columns add nothing to the sums either, so they never count in the error.
        EXPECT_EQ(d.sums[0], 0) << x;
    }
}

TEST(ErrorDiffusionAdd, RoundsHalfAwayFromZeroAndClamps)
{
    struct Case {
        int component;
        double carried;
        int result;
    } cases[] = {
        {100, 2.5, 103},   {100, -2.5, 97},  {100, 0.4, 100},  {100, -0.4, 100}, {100, 0.5, 101},
        {100, -0.5, 99},   {100, 0.49, 100}, {250, 10.0, 255}, {3, -7.0, 0},     {0, -1e300, 0},
        {255, 1e300, 255}, {0, 1e300, 255},  {7, -0.0, 7},     {7, std::numeric_limits<double>::quiet_NaN(), 7},
        {128, 300.0, 255}, {128, -300.0, 0},
        // Around the bound of 256 on the rounded carry.
        {0, 255.5, 255},   {0, -255.5, 0},   {3, 256.0, 255},  {3, -256.0, 0},   {100, -99.5, 0},
    };
    // The carry is rounded half away from zero (2.5 gives +3, -2.5 gives -3, 0.49 gives 0) and the
    // result clamped to 0..255; NaN and -0.0 leave the component as it was.
    for (const Case &c : cases) {
        ErrorDiffusion d(2, 1, 1.0, 1.0);
        // Each component reads its own entry.
        d.pdGetCurrentRow()[3] = c.carried;
        // Green starts at 255 minus the component with the opposite carry, so each case is checked
        // mirrored: red 100 + 2.5 = 103 means green 155 - 2.5 = 152 = 255 - 103.
        d.pdGetCurrentRow()[4] = -c.carried;
        // Blue carries nothing and must come back unchanged.
        d.pdGetCurrentRow()[5] = 0.0;
        Color color = rgb(c.component, 255 - c.component, c.component);
        d.vAddError(1, color);
        EXPECT_EQ(color.R, c.result) << c.component << " + " << c.carried;
        // Rounding and clamping are symmetric.
        EXPECT_EQ(color.G, 255 - c.result) << c.component << " + " << c.carried;
        EXPECT_EQ(color.B, c.component);
        EXPECT_EQ(color.A, 255);
        // The carried error stays.
        EXPECT_TRUE(d.pdGetCurrentRow()[3] == c.carried || (std::isnan(c.carried) && std::isnan(d.pdGetCurrentRow()[3])));
    }
}

TEST(ErrorDiffusionFactorZero, NothingIsCarriedButTheErrorIsMeasured)
{
    // Three pixels of one row shown as black: the error is the root mean
    // square of the plain differences.
    ErrorDiffusion d(3, 1, 1.0, 0.0);
    // Factor 0 leaves no weights to carry with, so enabled is false and vAddError returns colours
    // unchanged, while vSpreadError still adds squared differences.
    EXPECT_FALSE(d.enabled);
    const Color pixels[3] = {rgb(10, 20, 30), rgb(20, 0, 30), rgb(30, 40, 0)};
    for (int32_t x = 0; x < 3; x++) {
        Color c = pixels[x];
        d.vAddError(x, c);
        EXPECT_TRUE(colorIs(c, pixels[x].R, pixels[x].G, pixels[x].B, 255));
        d.vSpreadError(x, c, rgb(0, 0, 0));
    }
    d.vNextRow();
    const ColorError e = d.oGetColorError();
    // Red misses by 10, 20 and 30, so the mean square is (100 + 400 + 900)/3 = 1400/3; green gives
    // 400 + 0 + 1600 and blue 900 + 900 + 0 the same way.
    EXPECT_EQ(e.errorR, sqrt(1400.0 / 3.0));
    EXPECT_EQ(e.errorG, sqrt(2000.0 / 3.0));
    EXPECT_EQ(e.errorB, sqrt(1800.0 / 3.0));
}

TEST(ErrorDiffusionColorError, SinglePixelExactPicturesAndEmptyPictures)
{
    // One pixel off by (10, 20, 30): the root mean square over a single pixel is the difference
    // itself.
    ErrorDiffusion one(1, 1, 1.0, 1.0);
    Color c = rgb(10, 20, 30);
    one.vAddError(0, c);
    one.vSpreadError(0, c, rgb(0, 0, 0));
    one.vNextRow();
    const ColorError e = one.oGetColorError();
    EXPECT_EQ(e.errorR, 10.0);
    EXPECT_EQ(e.errorG, 20.0);
    EXPECT_EQ(e.errorB, 30.0);

    // When every chosen colour equals the wanted one, every difference and every carry stays zero,
    // whatever the weights.
    ErrorDiffusion exact(5, 4, 1.1041666666666667, 0.8);
    for (int32_t y = 0; y < 4; y++) {
        for (int32_t x = 0; x < 5; x++) {
            Color p = rgb(x * 50, y * 60, 7);
            exact.vAddError(x, p);
            exact.vSpreadError(x, p, p);
        }
        exact.vNextRow();
    }
    const ColorError zero = exact.oGetColorError();
    EXPECT_EQ(zero.errorR, 0.0);
    EXPECT_EQ(zero.errorG, 0.0);
    EXPECT_EQ(zero.errorB, 0.0);

    // A width of zero or below gives exactly 0 in each component.
    for (int32_t w : {0, -3}) {
        ErrorDiffusion empty(w, 5, 1.0, 1.0);
        const ColorError none = empty.oGetColorError();
        EXPECT_EQ(none.errorR, 0.0);
        EXPECT_EQ(none.errorG, 0.0);
        EXPECT_EQ(none.errorB, 0.0);
    }
}

TEST(ErrorDiffusionColorError, LargestScreenWithEveryPixelFarOff)
{
    // 512 x 424 differences of 255 sum to more than a 32-bit integer holds.
    ErrorDiffusion d(512, 424, 1.1041666666666667, 0.0);
    for (int32_t y = 0; y < 424; y++) {
        for (int32_t x = 0; x < 512; x++)
            d.vSpreadError(x, rgb(255, 0, 255), rgb(0, 255, 0));
        d.vNextRow();
    }
    // 512 * 424 = 217088 pixels each off by 255 give 65025 * 217088 = 14116147200 per component,
    // so the sums must be 64-bit; the root mean square comes back to 255.
    EXPECT_EQ(d.sums[0], 65025LL * 512 * 424);
    const ColorError e = d.oGetColorError();
    EXPECT_EQ(e.errorR, 255.0);
    EXPECT_EQ(e.errorG, 255.0);
    EXPECT_EQ(e.errorB, 255.0);
}

TEST(ErrorDiffusionRows, NextRowMovesTheFollowingRowUpAndClearsIt)
{
    ErrorDiffusion d(3, 3, 1.0, 1.0);
    // Width 3: red 60 and green 30 at column 1 send a third, 20 and 10, to the next row's entry 1.
    d.vSpreadError(1, rgb(60, 30, 0), rgb(0, 0, 0));
    const std::vector<double> next = wholeRow(d.pdGetNextRow(), 3);
    d.vNextRow();
    EXPECT_EQ(wholeRow(d.pdGetCurrentRow(), 3), next);
    // Twelve doubles are the four entries, spare included, all cleared by the move.
    EXPECT_EQ(wholeRow(d.pdGetNextRow(), 3), std::vector<double>(12, 0.0));
    // The carried error now reaches the row below: 60/3 = 20 below column 1.
    Color c = rgb(100, 100, 100);
    d.vAddError(1, c);
    EXPECT_TRUE(colorIs(c, 120, 110, 100, 255));
    d.vNextRow();
    d.vNextRow();
    // Each move brings up the row the move before cleared, so nothing of the first spread is left.
    EXPECT_EQ(wholeRow(d.pdGetCurrentRow(), 3), std::vector<double>(12, 0.0));
}

TEST(ErrorDiffusionWindow, RestoreUndoesEightPixelsOfTrials)
{
    struct Case {
        int32_t width;
        int32_t x;
    } cases[] = {{32, 0}, {32, 8}, {32, 16}, {32, 24}, {20, 16}, {20, 12}, {9, 0}, {6, 0}, {1, 0}, {32, 31}};
    for (const Case &c : cases) {
        ErrorDiffusion d(c.width, 3, 1.1041666666666667, 0.8);
        // Some carried error everywhere, then the trial.
        for (int32_t x = 0; x < c.width; x++)
            d.vSpreadError(x, rgb(x * 7 % 256, 200, x * 3 % 256), rgb(100, x * 5 % 256, 17));
        // Two rows of spreads, so both rows hold nonzero carry before the window is saved.
        d.vNextRow();
        for (int32_t x = 0; x < c.width; x++)
            d.vSpreadError(x, rgb(90, x * 11 % 256, 3), rgb(x * 13 % 256, 40, 250));
        const std::vector<double> current = wholeRow(d.pdGetCurrentRow(), c.width);
        const std::vector<double> next = wholeRow(d.pdGetNextRow(), c.width);
        const int64_t sums[3] = {d.sums[0], d.sums[1], d.sums[2]};

        d.vSaveWindow(c.x);
        for (int trial = 0; trial < 3; trial++) {
            for (int32_t k = 0; k < 8; k++) {
                Color w = rgb(trial * 80, 255 - k * 20, k * 30);
                d.vAddError(c.x + k, w);
                d.vSpreadError(c.x + k, w, rgb(k * 31, trial * 100, 128));
            }
            // Each trial restores before the next, so all three must find the rows and the three
            // sums as they were saved.
            d.vRestoreWindow(c.x);
            std::vector<double> afterCurrent = wholeRow(d.pdGetCurrentRow(), c.width);
            std::vector<double> afterNext = wholeRow(d.pdGetNextRow(), c.width);
            // Entry width may keep what the trials spilled into it.
            for (int k = 0; k < 3; k++) {
                afterCurrent[3 * c.width + k] = current[3 * c.width + k];
                afterNext[3 * c.width + k] = next[3 * c.width + k];
            }
            EXPECT_EQ(afterCurrent, current) << c.width << " " << c.x;
            EXPECT_EQ(afterNext, next) << c.width << " " << c.x;
            EXPECT_EQ(d.sums[0], sums[0]);
            EXPECT_EQ(d.sums[1], sums[1]);
            EXPECT_EQ(d.sums[2], sums[2]);
        }
    }
}

// The saved window runs from column x - 1 to x + 8, clipped to 0..width - 1, and never includes
// the spare entry: width 32 at x = 8 keeps columns 7 to 16, ten in all; x = 10 in width 10 keeps
// column 9 only, and x = 11 or more keeps none.
TEST(ErrorDiffusionWindow, CopiesOnlyTheClippedColumns)
{
    struct Case {
        int32_t width;
        int32_t x;
        int32_t first; // first column saved
        int32_t count; // columns saved
    } cases[] = {{32, 8, 7, 10}, {32, 0, 0, 9}, {20, 16, 15, 5}, {6, 0, 0, 6}, {10, 10, 9, 1}, {10, 11, 0, 0},
                 {10, 500, 0, 0}};
    for (const Case &c : cases) {
        ErrorDiffusion d(c.width, 2, 1.0, 1.0);
        for (int32_t i = 0; i <= c.width; i++)
            for (int k = 0; k < 3; k++) {
                // Each double gets its own value, 1000 plus its index in the current row and 2000
                // plus it in the next, so a misplaced copy shows.
                d.pdGetCurrentRow()[3 * i + k] = 1000.0 + i * 3 + k;
                d.pdGetNextRow()[3 * i + k] = 2000.0 + i * 3 + k;
            }
        d.vSaveWindow(c.x);
        for (int32_t i = 0; i < c.count; i++)
            for (int k = 0; k < 3; k++) {
                // savedCurrent[i] holds column first + i, so the copy starts at the clipped first
                // column.
                EXPECT_EQ(d.savedCurrent[i][k], 1000.0 + (c.first + i) * 3 + k) << c.width << " " << c.x;
                EXPECT_EQ(d.savedNext[i][k], 2000.0 + (c.first + i) * 3 + k) << c.width << " " << c.x;
            }
        // Restoring writes those columns and nothing else.
        for (int32_t i = 0; i <= c.width; i++)
            for (int k = 0; k < 3; k++)
                d.pdGetCurrentRow()[3 * i + k] = d.pdGetNextRow()[3 * i + k] = -1.0;
        d.vRestoreWindow(c.x);
        for (int32_t i = 0; i <= c.width; i++) {
            const bool inside = i >= c.first && i < c.first + c.count;
            // One component per row is checked for each column: R in the current row, B in the
            // next.
            EXPECT_EQ(d.pdGetCurrentRow()[3 * i], inside ? 1000.0 + i * 3 : -1.0) << c.width << " " << c.x << " " << i;
            EXPECT_EQ(d.pdGetNextRow()[3 * i + 2], inside ? 2002.0 + i * 3 : -1.0) << c.width << " " << c.x << " " << i;
        }
    }
    // Without a carry only the sums are saved.
    ErrorDiffusion plain(16, 2, 1.0, 0.0);
    plain.vSpreadError(3, rgb(9, 0, 0), rgb(0, 0, 0));
    plain.vSaveWindow(0);
    plain.vSpreadError(4, rgb(0, 5, 0), rgb(0, 0, 0));
    plain.vRestoreWindow(0);
    // With factor 0 the restore still takes back the sum: the 9*9 = 81 from before the save stays,
    // and the 25 added after it is gone.
    EXPECT_EQ(plain.sums[0], 81);
    EXPECT_EQ(plain.sums[1], 0);
}

// vAddErrorAfterSpread(x, wanted, chosen, c) must give c what vSpreadError at x followed by
// vAddError at x + 1 gives, while leaving the rows as they were.
TEST(ErrorDiffusionLookAhead, AddAfterSpreadGivesWhatSpreadThenAddGive)
{
    struct Case {
        int32_t width;
        double factor;
        int32_t x; // the column spread; x+1 is added
        Color wanted;
        Color chosen;
        Color next;
    } cases[] = {
        {16, 0.8, 0, rgb(200, 10, 128), rgb(0, 255, 128), rgb(100, 100, 100)},
        {16, 0.8, 7, rgb(13, 250, 77), rgb(255, 0, 76), rgb(3, 252, 128)},
        {16, 1.0, 14, rgb(255, 255, 255), rgb(0, 0, 0), rgb(250, 5, 128)},
        {16, 0.8, 15, rgb(200, 10, 128), rgb(0, 255, 128), rgb(100, 100, 100)}, // x+1 past the row
        {16, 0.8, -1, rgb(200, 10, 128), rgb(0, 255, 128), rgb(100, 100, 100)}, // only the add
        {16, 0.0, 3, rgb(200, 10, 128), rgb(0, 255, 128), rgb(100, 100, 100)},  // nothing carried
        {5, 0.37, 2, rgb(1, 2, 3), rgb(4, 2, 0), rgb(0, 255, 9)},
    };
    for (const Case &c : cases) {
        // Two objects with the same history: one carries the spread out.
        ErrorDiffusion looked(c.width, 2, 1.1041666666666667, c.factor);
        ErrorDiffusion done(c.width, 2, 1.1041666666666667, c.factor);
        // Both get the same full row and then the spreads of columns 0 to x - 1, so column x + 1
        // already holds carry from the row above.
        for (ErrorDiffusion *d : {&looked, &done}) {
            for (int32_t x = 0; x < c.width; x++)
                d->vSpreadError(x, rgb(x * 37 % 256, 90, 255 - x), rgb(120, x * 53 % 256, x));
            d->vNextRow();
            for (int32_t x = 0; x < c.x; x++)
                d->vSpreadError(x, rgb(x * 11 % 256, 200, 30), rgb(60, 7, x * 29 % 256));
        }
        const std::vector<double> before =
            looked.pdGetCurrentRow() ? wholeRow(looked.pdGetCurrentRow(), c.width) : std::vector<double>();
        Color predicted = c.next;
        // x = 15 makes x + 1 the spare column, so both sides leave the colour unchanged; x = -1
        // spreads nothing and only the add at column 0 counts.
        looked.vAddErrorAfterSpread(c.x, c.wanted, c.chosen, predicted);
        done.vSpreadError(c.x, c.wanted, c.chosen);
        Color actual = c.next;
        done.vAddError(c.x + 1, actual);
        EXPECT_TRUE(colorIs(predicted, actual.R, actual.G, actual.B, actual.A)) << c.width << " " << c.x;
        // Nothing changed.
        if (looked.pdGetCurrentRow()) {
            EXPECT_EQ(wholeRow(looked.pdGetCurrentRow(), c.width), before) << c.x;
        }
    }
}
