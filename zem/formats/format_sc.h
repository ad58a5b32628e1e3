#ifndef ZEM_FORMAT_SC_H
#define ZEM_FORMAT_SC_H

#include "colorerror.h"

#include <cstdint>
#include <cstdio>

class Image;
class Palette;
class VRAM;
struct ConversionSettings;

// An SC file is the video memory of one MSX screen as BASIC's BSAVE writes
// it: 0xFE, the start and the inclusive end address and the execution
// address as little-endian words, then the bytes of start..end. The palette
// words sit in the screen's palette table inside that range. An interlaced
// screen comes as two such files, the second holding the odd rows (the MSX's
// second page).

// Converts source to the screen of ScreenMode (ScreenConversion) and writes
// it as an SC file to output: every screen's file starts at address 0 and
// holds its whole video-memory layout up to the palette table, screen 2
// with its name table. The palette words (16, 4 for screen 6; none for
// screens 8 and 12; zeros on screen 10 without its palette) sit in the
// screen's palette table, the bytes before them zero. An interlaced picture
// puts its even rows into output and its odd rows, as a file of the same
// layout and palette, into secondPage; without secondPage only the even
// rows are written, and that is reported. secondPage is left alone for a
// picture that is not interlaced. preview and palette are the optional
// outputs of ScreenConversion. Returns the conversion's ColorError; zeros,
// after a report, when the screen mode is unknown (nothing is written), the
// data did not fit into memory (nothing is written) or a stream did not
// take every byte.
ColorError oWriteImageToSCFile(const Image *source, const ConversionSettings *settings, FILE *output,
                               FILE *secondPage, Image **preview, Palette *palette);

// Writes the seven bytes of a BSAVE header for the addresses start..end
// with execution address 0.
void vWriteBSAVEHeader(FILE *stream, uint32_t start, uint32_t end);

// Reads an SC file of the MSX screen number screen (2, 3, 5, 6, 7, 8, 10 or
// 12) into a new picture (the caller deletes it), with the second page when
// secondPage is given; the picture's pixel aspect includes the MSX pixel
// aspect of the settings. palette, when given, receives the palette read
// (count 16). The start byte and the execution address are not checked: a
// short file decodes with what the memory model starts with. Any other screen
// is reported and gives no picture, as does a null stream.
Image *poReadImageFromSCFile(int32_t screen, const ConversionSettings *settings, FILE *stream, FILE *secondPage,
                             Palette *palette);

// What the SC and SR readers share once the main file is in memory: loads
// secondPage at the screen's second page, reads the palette from the
// screen's palette table and decodes the screen, two pages exactly when
// secondPage is given, with the MSX pixel aspect of the settings folded in.
// Null, not reported, for a screen number outside the table.
Image *poDecodeScreenFile(VRAM *vram, int32_t screen, const ConversionSettings *settings, FILE *secondPage,
                          Palette *palette);

#endif
