// The SC reader on any main file, with or without a second page.
#include "format_sc.h"
#include "fuzz_support.h"
#include "palette.h"
#include "settings.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ScreenInput input = oReadScreenInput(data, size);
    ConversionSettings settings;
    settings.vSetDefaults();
    settings.YJK2RGBInterpolation = input.interpolation;
    MemoryFile mainFile(input.mainFile);
    std::unique_ptr<MemoryFile> second(input.withSecondPage ? new MemoryFile(input.secondPage) : nullptr);
    Palette palette;
    Image *picture = poReadImageFromSCFile(input.screen, &settings, mainFile.get(), second ? second->get() : nullptr,
                                           input.withPaletteOut ? &palette : nullptr);
    // Every screen of the table decodes whatever the files hold.
    FUZZ_CHECK(picture != nullptr);
    vCheckPicture(picture);
    FUZZ_CHECK(palette.count == 16);
    delete picture;
    return 0;
}
