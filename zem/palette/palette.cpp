/*
 * Sets up Palette entries and histograms: construction zeroes the colours and clears both
 * histograms, the nearest-entry search looks only at the first count entries, a count change
 * refills the unused tail, and settings copy a preset or custom table into the entries.
 */
#include "palette.h"

#include "preparedpalette.h"

#include <cstring>

void vClearHistogram(HistogramBin *bins)
{
    for (int32_t i = 0; i < kHistogramBins; i++) {
        bins[i].used = 0;
        bins[i].weight = 0.0;
        bins[i].error = 0.0;
        bins[i].nearest = kNoBin;
        bins[i].second = kNoBin;
    }
}

Palette::Palette() : count(kPaletteSize), exponent(0.0), usedBins(0)
{
    memset(colors, 0, sizeof(colors));
    vClearHistogram(histogram);
    vClearHistogram(savedHistogram);
}

Palette::Palette(const Color *colors) : Palette()
{
    memcpy(this->colors, colors, sizeof(this->colors));
}

Palette::~Palette()
{
}

int32_t Palette::iGetNearestColorIndex(Color color, uint32_t method, double brightnessWeight) const
{
    // count is a public field; never search past the 16 entries.
    return iFindNearestColorIndex(color, colors, count < kPaletteSize ? count : kPaletteSize, 255.0, method,
                                  brightnessWeight);
}

void Palette::vSetColorCount(int32_t n)
{
    // A larger count has no entries behind it.
    if (n < 0)
        n = 0;
    if (n > kPaletteSize)
        n = kPaletteSize;
    const int32_t current = static_cast<int32_t>(count);
    const int32_t m = current < n ? current : n;
    // Entries from min(old, new count) onward each copy the one before. For example, with count 16
    // and n 4, entries 4..15 become entry 3. With m 0, entry 0 stays and 1..15 copy it.
    if (static_cast<uint32_t>(m) < kPaletteSize)
        for (int32_t k = m; k < kPaletteSize; k++)
            if (k > 0)
                colors[k] = colors[k - 1];
    count = static_cast<uint32_t>(n);
}

void ConversionSettings::vGetPalette(Palette *palette) const
{
    const Color *source;
    switch (PaletteType) {
    case ::PaletteType::Custom:
        source = CustomPalette;
        break;
    case ::PaletteType::MSX1:
        source = kMSX1Palette;
        break;
    case ::PaletteType::MSX2:
        source = kMSX2Palette;
        break;
    case ::PaletteType::Grey:
        source = kGreyPalette;
        break;
    // An unknown type leaves the palette's colours as they are.
    default:
        return;
    }
    memcpy(palette->colors, source, sizeof(palette->colors));
}
