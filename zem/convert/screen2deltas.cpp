/*
 * Chooses how the screen 2 trials get their deltas and prepares the 16 palette entries they are
 * measured against. The Screen2Entries constructor stores each entry's colour, its prepared form,
 * and its coordinates and w in one array per axis. For RGB it also fills, memory allowing, a table
 * of squared component differences that vGetSquareDeltas sums. vGetDeltas computes all 16
 * distances in one pass, and the bounded kind adds a prepared CIEDE2000 bound per entry.
 */
#include "screen2deltas.h"

Screen2Kind oChooseScreen2Kind(uint32_t method, double exponent)
{
    // pow keeps the order of bounds for a positive exponent; past 64 the
    // margin of a bound could be lost in it.
    if (method == DeltaMethod::CIEDE2000 && exponent > 0.0 && exponent <= 64.0)
        return Screen2Kind::Bounded;
    // Any CIEDE2000 left here has an exponent outside (0, 64]; other methods need pow only when
    // the exponent is not 1.0.
    if (method == DeltaMethod::CIEDE2000 || exponent != 1.0)
        return Screen2Kind::Powered;
    return Screen2Kind::Plain;
}

Screen2Entries::Screen2Entries(const Palette &palette, double exponent, uint32_t method, double brightnessWeight)
    : exponent_(exponent), method_(method), brightnessWeight_(brightnessWeight)
{
    for (int32_t e = 0; e < kScreen2Entries; e++) {
        colors_[e] = palette.colors[e];
        entries_[e] = oPrepareColor(palette.colors[e], 255.0, method);
        for (int32_t k = 0; k < 3; k++)
            coordinates_[k][e] = entries_[e].v[k];
        coordinates_[3][e] = entries_[e].w;
    }
    if (method == DeltaMethod::RGB) {
        // 3 * 256 * 16 = 12288 doubles; a failed allocation leaves squares_ null, which bIsUsable
        // reports.
        squares_.reset(static_cast<double *>(malloc(3 * 256 * kScreen2Entries * sizeof(double))));
        if (squares_)
            for (int32_t k = 0; k < 256; k++) {
                const uint8_t v = static_cast<uint8_t>(k);
                // A grey of value k gives the coordinate of every component for k, so each square
                // depends only on that component's value.
                const PreparedColor grey = oPrepareColor(Color{v, v, v, 0}, 255.0, method);
                for (int32_t q = 0; q < 3; q++)
                    for (int32_t e = 0; e < kScreen2Entries; e++)
                        squares_[(q * 256 + k) * kScreen2Entries + e] = dSquare(grey.v[q] - entries_[e].v[q]);
            }
    }
}

void Screen2Entries::vGetDeltas(const PreparedColor &prepared, double *out) const
{
    const double p0 = prepared.v[0], p1 = prepared.v[1], p2 = prepared.v[2], pw = prepared.w;
    const double *__restrict c0 = coordinates_[0];
    const double *__restrict c1 = coordinates_[1];
    const double *__restrict c2 = coordinates_[2];
    const double *__restrict cw = coordinates_[3];
    const double weight = brightnessWeight_;
    double raw[kScreen2Entries];
    switch (method_) {
    case DeltaMethod::RGB:
    case DeltaMethod::XYZ:
    case DeltaMethod::LAB:
    case DeltaMethod::Oklab:
        for (int32_t e = 0; e < kScreen2Entries; e++)
            raw[e] = dSquare(p0 - c0[e]) + dSquare(p1 - c1[e]) + dSquare(p2 - c2[e]);
        break;
    case DeltaMethod::Tessel:
        for (int32_t e = 0; e < kScreen2Entries; e++)
            raw[e] = dSquare(p0 - c0[e]) + dSquare(p1 - c1[e]) + dSquare(p2 - c2[e]) + dSquare(weight * (pw - cw[e]));
        break;
    // Unlisted methods get zeros; CIEDE2000 deltas are measured one at a time through dGetDelta
    // instead.
    default:
        for (int32_t e = 0; e < kScreen2Entries; e++)
            raw[e] = 0.0;
        break;
    }
    memcpy(out, raw, sizeof(raw));
}

Screen2BoundedDeltas::Screen2BoundedDeltas(const Screen2Entries &entries) : Screen2MeasuredDeltas(entries)
{
    for (int32_t e = 0; e < kScreen2Entries; e++)
        entryBounds_[e] = oPrepareCIEDE2000Bound(entries.oGetPrepared(e));
}
