// Reading a file by its extension, as a dropped or opened file is read: the
// input picks the extension, the letter case and which companion files lie
// beside it (a second page, an SR palette file), then holds the companions'
// bytes and the file's own.
#include "fuzz_support.h"
#include "readerwriter.h"
#include "settings.h"

#include <cctype>
#include <string>

namespace {

const char *const kExtensions[] = {
    ".png", ".jpg", ".jpeg", ".zem", ".sr2", ".sr3", ".sr5", ".sr6", ".sr7", ".sr8", ".sra", ".src",
    ".si5", ".si6", ".si7",  ".si8", ".sia", ".sic", ".sc2", ".sc3", ".sc5", ".sc6", ".sc7", ".sc8",
    ".sca", ".scc", ".sk5",  ".sk6", ".sk7", ".sk8", ".ska", ".skc", ".bmp", "",
};
constexpr size_t kExtensionCount = sizeof(kExtensions) / sizeof(kExtensions[0]);

// The companions' extensions but the screen suffix.
const char *const kCompanions[] = {".sj", ".sl", ".pl", ".pi"};

std::string oUpper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ScratchFolder folder;
    static const ConversionSettings settings = [] {
        ConversionSettings s;
        s.vSetDefaults();
        return s;
    }();

    ByteReader in(data, size);
    const std::string extension = kExtensions[in.iByte() % kExtensionCount];
    // Bit 0 an upper-case name; bits 1-4 which companions exist; bit 5
    // companions in upper case.
    const uint8_t layout = in.iByte();
    const ByteReader::Piece companion = in.oTake(in.iWord());
    const ByteReader::Piece file = in.oRest();

    const std::string name = (layout & 1) ? oUpper("picture" + extension) : "picture" + extension;
    const std::string suffix = extension.empty() ? std::string() : extension.substr(extension.size() - 1);
    for (int i = 0; i < 4; i++) {
        if (!(layout & (2 << i)))
            continue;
        const std::string companionName = "picture" + std::string(kCompanions[i]) + suffix;
        folder.oWrite((layout & 32) ? oUpper(companionName) : companionName, companion);
    }
    const std::string path = folder.oWrite(name, file);

    Image *picture = poReadImageFromFile(path.c_str(), &settings);
    vCheckPicture(picture);
    delete picture;
    folder.vEmpty();
    return 0;
}
