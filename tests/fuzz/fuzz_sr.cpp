// The SR reader on any main file, with or without the palette file and the
// second page.
#include "format_sr.h"
#include "fuzz_support.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ScreenInput input = oReadScreenInput(data, size);
    MemoryFile mainFile(input.mainFile);
    std::unique_ptr<MemoryFile> paletteFile(input.withPaletteFile ? new MemoryFile(input.paletteFile) : nullptr);
    std::unique_ptr<MemoryFile> second(input.withSecondPage ? new MemoryFile(input.secondPage) : nullptr);
    Palette palette;
    Image *picture = poReadImageFromSRFile(input.screen, &input.settings, mainFile.get(),
                                           paletteFile ? paletteFile->get() : nullptr,
                                           second ? second->get() : nullptr, input.withPaletteOut ? &palette : nullptr);
    vCheckScreenPicture(picture, palette);
    delete picture;
    return 0;
}
