#ifndef ZEM_FORMAT_SR_H
#define ZEM_FORMAT_SR_H

#include "colorerror.h"

#include <cstdint>
#include <cstdio>

class Image;
class Palette;
struct ConversionSettings;

// An SR file holds only the picture data of an MSX screen as a BSAVE file
// from address 0 (the pattern tables for screens 2 and 3); its palette goes
// into a small BSAVE file of its own whose range is the screen's palette
// table, and an interlaced screen's odd rows into a second data file.

// Converts source to the screen of ScreenMode (ScreenConversion) and writes
// an SR data file to output: a BSAVE header from address 0, then the screen
// data (screen 2 with its name table and gap, screen 3 its pattern table).
// For the screens with palette words (2, 3, 5, 6, 7 and 10) paletteStream,
// when given, gets a BSAVE file of the words (16, 4 for screen 6) at the
// screen's palette table. An interlaced picture puts its odd rows into
// secondPage under the same header; without one only the even rows are
// written, and that is reported. secondPage is left alone for a picture that
// is not interlaced.
//
// With ConversionType "RAW" nothing gets a header: the screen's width and
// height are cut to OutputWidth and OutputHeight, screen 2 has no name
// table, and the caller passes one stream as both output and paletteStream,
// which then holds the palette words followed by the data.
//
// preview and palette are the optional outputs of ScreenConversion. Returns
// the conversion's ColorError; zeros, after a report, when the screen mode
// is unknown or the data did not fit into memory (nothing is written in
// either case), or when a stream did not take every byte.
ColorError oWriteImageToSRFile(const Image *source, const ConversionSettings *settings, FILE *output,
                               FILE *paletteStream, FILE *secondPage, Image **preview, Palette *palette);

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
