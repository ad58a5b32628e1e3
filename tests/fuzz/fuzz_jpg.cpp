// The JPEG reader on any bytes.
#include "format_jpg.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MemoryFile file({data, size});
    Image *picture = poReadImageFromJPGFile(file.get());
    vCheckPicture(picture);
    // Beyond the general checks, a JPEG picture here has one byte a pixel or three.
    FUZZ_CHECK(!picture || picture->bytesPerPixel == 1 || picture->bytesPerPixel == 3);
    delete picture;
    return 0;
}
