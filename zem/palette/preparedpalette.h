#ifndef ZEM_PREPAREDPALETTE_H
#define ZEM_PREPAREDPALETTE_H

#include "color.h"
#include "palette.h"

#include <cstdint>

// The index in 0..n-1 of the colour nearest to color by dColorDelta
// (color, colors[i], exponent 1.0, scale, method, brightnessWeight); a delta
// replaces the best only when strictly smaller, so the lowest index wins
// ties and a delta that is not a number never wins. 0 when n is 0.
int32_t iFindNearestColorIndex(Color color, const Color *colors, uint32_t n, double scale, uint32_t method,
                               double brightnessWeight);

// Up to 16 entries prepared once for one method, scale and brightness
// weight, for converters that look up the nearest entry for every pixel.
// iGetNearestIndex gives exactly the index of iFindNearestColorIndex over the
// same entries; the searched colour is dColorDelta's first colour and the
// entry its second. No allocation; copy it freely.
class PreparedPalette {
public:
    static constexpr uint32_t kMaxEntries = kPaletteSize;

    // Prepares colors[0..n-1]; n is held to 0..16.
    PreparedPalette(const Color *colors, uint32_t n, double scale, uint32_t method, double brightnessWeight);
    // Entries 0..count-1 of palette at scale 255, as
    // Palette::iGetNearestColorIndex searches them.
    PreparedPalette(const Palette &palette, uint32_t method, double brightnessWeight);

    // Replaces entry index (0..count-1) by color, prepared anew.
    void vSetEntry(int32_t index, const Color &color);

    // The searched colour prepared with this palette's scale and method.
    PreparedColor oPrepare(const Color &color) const { return oPrepareColor(color, scale_, method_); }

    int32_t iGetNearestIndex(const PreparedColor &color) const;
    int32_t iGetNearestIndex(const Color &color) const { return iGetNearestIndex(oPrepare(color)); }

    uint32_t iGetCount() const { return count_; }
    const PreparedColor &oGetEntry(int32_t index) const { return entries_[index]; }

private:
    uint32_t count_;
    double scale_;
    uint32_t method_;
    double brightnessWeight_;
    PreparedColor entries_[kMaxEntries];
};

#endif
