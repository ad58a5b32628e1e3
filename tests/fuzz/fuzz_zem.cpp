// The ZEM reader, its LZW unpacker included, on any bytes.
#include "format_zem.h"
#include "fuzz_support.h"
#include "palette.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ConversionSettings settings = [] {
        ConversionSettings s;
        s.vSetDefaults();
        return s;
    }();
    MemoryFile file({data, size});
    Palette palette;
    Image *picture = poReadImageFromZEMFile(file.get(), &settings, &palette);
    vCheckPicture(picture);
    // Only a short header or an unknown screen code gives no picture: a
    // damaged stream still decodes from what it unpacked.
    const uint32_t screen = size >= 2 ? data[0] & 15u : 16u;
    const bool known = screen <= ZEMScreenCode::Screen12 || screen == ZEMScreenCode::Screen2 ||
                       screen == ZEMScreenCode::Screen3;
    FUZZ_CHECK((picture != nullptr) == known);
    FUZZ_CHECK(!picture || palette.count == 16);
    delete picture;
    return 0;
}
