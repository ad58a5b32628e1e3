/*
 * Finds the palette entry nearest to a colour in one of two ways. iFindNearestColorIndex prepares
 * every entry anew on each call. PreparedPalette prepares its entries once, at construction, for a
 * fixed scale, method and brightness weight. Its searched colour is prepared the same way before
 * iGetNearestIndex compares it, and vSetEntry re-prepares a single entry without rebuilding the
 * rest.
 */
#include "preparedpalette.h"

#include <cfloat>

int32_t iFindNearestColorIndex(Color color, const Color *colors, uint32_t n, double scale, uint32_t method,
                               double brightnessWeight)
{
    // The searched colour is prepared once, but every entry is prepared again on each call;
    // PreparedPalette avoids that repeat.
    const PreparedColor searched = oPrepareColor(color, scale, method);
    double best = DBL_MAX;
    int32_t result = 0;
    for (uint32_t i = 0; i < n; i++) {
        const PreparedColor entry = oPrepareColor(colors[i], scale, method);
        const double d = dPreparedColorDelta(searched, entry, 1.0, method, brightnessWeight);
        // Only a strictly smaller delta replaces the best, so deltas 4, 2, 2 give index 1.
        if (d < best) {
            best = d;
            result = static_cast<int32_t>(i);
        }
    }
    return result;
}

PreparedPalette::PreparedPalette(const Color *colors, uint32_t n, double scale, uint32_t method,
                                 double brightnessWeight)
    : count_(n < kMaxEntries ? n : kMaxEntries), scale_(scale), method_(method), brightnessWeight_(brightnessWeight)
{
    for (uint32_t i = 0; i < count_; i++)
        entries_[i] = oPrepareColor(colors[i], scale_, method_);
    // Entries past count_ are zeroed so that a copy carries no unset values; the searches stop at
    // count_ and never compare them.
    for (uint32_t i = count_; i < kMaxEntries; i++)
        entries_[i] = PreparedColor{{0.0, 0.0, 0.0}, 0.0};
}

PreparedPalette::PreparedPalette(const Palette &palette, uint32_t method, double brightnessWeight)
    : PreparedPalette(palette.colors, palette.count, 255.0, method, brightnessWeight)
{
}

void PreparedPalette::vSetEntry(int32_t index, const Color &color)
{
    // Only entries_ changes and count_ stays, so an index at or past count_ is stored but not
    // searched.
    entries_[index] = oPrepareColor(color, scale_, method_);
}

int32_t PreparedPalette::iGetNearestIndex(const PreparedColor &color) const
{
    double best = DBL_MAX;
    int32_t result = 0;
    const int32_t n = static_cast<int32_t>(count_);
    switch (method_) {
    case DeltaMethod::RGB:
    case DeltaMethod::XYZ:
    case DeltaMethod::LAB:
    case DeltaMethod::Oklab:
        for (int32_t i = 0; i < n; i++) {
            // For these four methods the nearest entry is the one with the least squared distance
            // between prepared vectors.
            const double d = dGetPreparedSquaredDistance(color, entries_[i]);
            if (d < best) {
                best = d;
                result = i;
            }
        }
        break;
    case DeltaMethod::Tessel:
        for (int32_t i = 0; i < n; i++) {
            // Tessel adds the squared, weighted difference of w: a weight of 2 with w values 0.5
            // and 0.2 adds (2·0.3)² = 0.36.
            const double d = dGetPreparedSquaredDistance(color, entries_[i]) +
                             dSquare(brightnessWeight_ * (color.w - entries_[i].w));
            if (d < best) {
                best = d;
                result = i;
            }
        }
        break;
    case DeltaMethod::CIEDE2000:
        for (int32_t i = 0; i < n; i++) {
            const PreparedColor &e = entries_[i];
            const double d = dGetCIEDE2000WithChroma(color.v[0], color.v[1], color.v[2], color.w, e.v[0], e.v[1],
                                                     e.v[2], e.w);
            if (d < best) {
                best = d;
                result = i;
            }
        }
        break;
    default:
        // Every delta is 0: the first entry wins, if there is one.
        break;
    }
    return result;
}
