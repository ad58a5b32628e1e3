#ifndef ZEM_FORMAT_SR_H
#define ZEM_FORMAT_SR_H

#include <cstdint>
#include <cstdio>

class Image;
class Palette;
struct ConversionSettings;

// An SR file holds only the picture data of an MSX screen as a BSAVE file
// from address 0 (the pattern tables for screens 2 and 3); its palette goes
// into a small BSAVE file of its own whose range is the screen's palette
// table, and an interlaced screen's odd rows into a second data file.

// Reads an SR file of the MSX screen number screen (2, 3, 5, 6, 7, 8, 10 or
// 12) into a new picture (the caller deletes it), with the palette file and
// the second page when they are given. The palette file lands where its own
// header says, so the picture takes its palette from it when that is the
// screen's palette table, and otherwise the colours the memory model starts
// with. palette, when given, receives the palette read (count 16). Any other
// screen is reported and gives no picture, as does a null stream.
Image *poReadImageFromSRFile(int32_t screen, const ConversionSettings *settings, FILE *stream, FILE *paletteStream,
                             FILE *secondPage, Palette *palette);

#endif
