#ifndef ZEM_FORMAT_SC_H
#define ZEM_FORMAT_SC_H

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
