#ifndef ZEM_CIEDE2000BOUND_MARGINS_H
#define ZEM_CIEDE2000BOUND_MARGINS_H

// The safety margins of the CIEDE2000 bounds (ciede2000bound.h), each with
// where its size comes from. A bound is worked out by other operations than
// the delta it bounds, so the two round differently; every margin moves a
// bound away from the delta by far more than that rounding can bring it
// closer. A wider margin costs only a little speed, a narrower one could make
// a search take a wrong choice.
//
// The scale of the rounding: a double carries 53 bits, so each operation is
// off by at most 2^-53 (about 1.1e-16) of its result, and the delta and the
// bounds take a few dozen operations: together under 1e-14 of the values
// involved. The terms of the delta of two 8-bit colours stay below about
// 2e5 (lightness differences up to 100 squared, chords of chromas under 200
// squared), so their absolute rounding stays below about 1e-10.

// A final bound is moved by this share of its value: 10^5 times the relative
// rounding of the delta and the bound together.
constexpr double kCIEDE2000RelativeMargin = 1e-9;

// A final bound is moved by this much besides, for deltas near 0 where a
// relative margin vanishes: 10^4 times the absolute rounding of the terms,
// and far above the hue term that the delta drops for a colour under its
// achromatic threshold (at most about 4e-12 times C').
constexpr double kCIEDE2000AbsoluteMargin = 1e-6;

// Inputs that a bound takes from elsewhere than the delta's own chain of
// operations are widened by this share: the table entries of the rotation
// term and of the chroma factor G (sin, exp and pow at a bin's end, each
// good to an ulp or two), a colour's hue speed, a pair's G as the range works
// it out (a product for the delta's pow), and the chroma tested against the
// achromatic threshold. 1e-6 is about 10^10 ulps.
constexpr double kCIEDE2000InputRelativeMargin = 1e-6;

// ...and by this much for the table entries that may be near 0 (the rotation
// term far from 275 degrees, G of strong colours), where a share vanishes.
constexpr double kCIEDE2000InputAbsoluteMargin = 1e-12;

// The G of a pair widened by this much as well before it narrows a hue
// range: the narrowing multiplies it by a hue speed of up to 57 degrees, and
// a G of about 1e-16 rounded away would matter there.
constexpr double kCIEDE2000FactorAbsoluteMargin = 1e-9;

// A hue range, and a range of the mean hue of a pair, is widened by this many
// degrees: atan2 is good to about an ulp of pi (under 1e-15 radians), turned
// into degrees and brought into 0..360 with two more roundings of 360 * 1.1e-16
// each, under 1e-13 degrees in all.
constexpr double kCIEDE2000HueMargin = 1e-6;

// A hue range narrowed for one pair's G: the hue at factor 1 carries its own
// margin, and the reach from it by G carries one more.
constexpr double kCIEDE2000NarrowedHueMargin = 2.0 * kCIEDE2000HueMargin;

// T(h) = 1 - 0.17 cos(h - 30) + 0.24 cos(2h) + 0.32 cos(3h + 6) - 0.20 cos(4h - 63)
// changes by at most (0.17 + 0.48 + 0.96 + 0.80) * pi/180 < 0.0421 a degree,
// so over a bin of w degrees it stays within w * 0.0421 / 2 of the larger
// (or smaller) of its two ends.
constexpr double kCIEDE2000TSlopePerDegree = 0.0421;

// ...and the T tables' entries are widened by this much more for the
// rounding of cos at the bins' ends and of the mean hue itself (each far
// below 1e-12).
constexpr double kCIEDE2000TMargin = 1e-5;

// dH'^2 is worked out as the chord in the a'b' plane less dC'^2: when dH' is
// near 0 that is the difference of two much larger values, and it may come
// out below its value by their rounding, a few ulps (2.2e-16 each) of them.
// This share of the larger values, 45 ulps, is added back before the root
// is taken.
constexpr double kCIEDE2000ChordRounding = 1e-14;

// The weights of the quick bound are products and quotients of about ten
// values, each rounded once: this share, 10^4 times their rounding, is taken
// off each (and added to the G they start from, with kQuickWeightAbsolute for
// a G that rounds to 0).
constexpr double kCIEDE2000QuickWeightMargin = 1e-12;
constexpr double kCIEDE2000QuickWeightAbsoluteMargin = 1e-15;

// A bound of a delta d raised to an exponent e bounds d^e: pow rises with its
// base for e > 0, and its result is good to an ulp or two, so a raised bound
// is moved by this share, 10^7 times that.
constexpr double kRaisedBoundMargin = 1e-9;

#endif
