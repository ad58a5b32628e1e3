// Loading a palette file: GIMP text (".gpl", any letter case) or, under any
// other name, MSX palette words. The first byte picks the name.
#include "fuzz_support.h"
#include "palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ScratchFolder folder;
    static const char *const kNames[4] = {"palette.gpl", "PALETTE.GPL", "palette.pl5", "palette"};
    ByteReader in(data, size);
    const char *name = kNames[in.iByte() & 3];
    const std::string path = folder.oWrite(name, in.oRest());

    Palette palette;
    palette.vLoadFromTextFile(path.c_str());
    FUZZ_CHECK(palette.count <= 16);
    // Every entry is an MSX colour, and those past the count repeat the last
    // one read.
    for (uint32_t i = 0; i < 16; i++) {
        const Color &c = palette.colors[i];
        for (const uint8_t component : {c.R, c.G, c.B})
            FUZZ_CHECK(iLevelToComponent(iComponentToLevel(component)) == component);
        if (palette.count > 0 && i >= palette.count) {
            const Color &last = palette.colors[palette.count - 1];
            FUZZ_CHECK(c.R == last.R && c.G == last.G && c.B == last.B);
        }
    }
    return 0;
}
