// The SC reader on any main file, with or without a second page.
#include "format_sc.h"
#include "fuzz_support.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ScreenInput input = oReadScreenInput(data, size);
    MemoryFile mainFile(input.mainFile);
    std::unique_ptr<MemoryFile> second(input.withSecondPage ? new MemoryFile(input.secondPage) : nullptr);
    Palette palette;
    Image *picture = poReadImageFromSCFile(input.screen, &input.settings, mainFile.get(),
                                           second ? second->get() : nullptr, input.withPaletteOut ? &palette : nullptr);
    vCheckScreenPicture(picture, palette);
    delete picture;
    return 0;
}
