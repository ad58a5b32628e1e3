// Loading the stored options from a settings file made of the input, in the
// text format of the platform store on this system. What a stored value
// becomes must be a value that the rest of the program can take, and must
// come back unchanged when it is saved and loaded again.
#include "fuzz_support.h"
#include "settings.h"
#include "settingsstore.h"
#include "settingstable.h"
#include "tavcompressor.h"

#include <QSettings>
#include <QString>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

void vCheckRanges(const ConversionSettings &s)
{
    FUZZ_CHECK(s.ConversionType < ConversionType::Count && s.DisplayFilter < ResizeFilter::Count &&
               s.DeltaMethod < DeltaMethod::Count && s.FitMode < FitMode::Count &&
               s.InputAspectRatioType < AspectRatioType::Count && s.OutputAspectRatioType < AspectRatioType::Count &&
               s.OutputSizeType < OutputSizeType::Count && s.PaletteType < PaletteType::Count &&
               s.RGB2YJKMethod < RGB2YJKMethod::Count && s.ResizeFilter < ResizeFilter::Count &&
               s.ResourceMode < ResourceMode::Count && s.ScreenMode < ScreenMode::Count &&
               s.YJK2RGBInterpolation < YJK2RGBInterpolation::Count && s.DitheringMode < DitheringMode::Count);
    // A flag or byte takes the stored number's low 8 bits, so any byte is one
    // it can hold; every other option lies in its table range.
    for (const SettingDescriptor &setting : kSettings) {
        const double value = setting.dGet(s);
        FUZZ_CHECK(std::isfinite(value) && setting.bInRange(value));
    }
    FUZZ_CHECK(s.HShift >= -4 && s.HShift <= 4);
    FUZZ_CHECK(s.TAVBlockSize >= 1 && s.TAVBlockSize <= static_cast<int32_t>(kMaxCompressorBlock));
    FUZZ_CHECK(s.ResourcePaletteSize >= 1 && s.ResourcePaletteSize <= kPaletteSize);
}

ConversionSettings oLoad(const std::string &path)
{
    QSettings store(QString::fromStdString(path), QSettings::IniFormat);
    ConversionSettings settings;
    settings.vSetDefaults();
    vLoadSettings(&settings, &store);
    return settings;
}

} // namespace

// A stored "@Variant(...)" value goes to Qt's QDataStream, which asks for as
// much memory as a damaged count in it says (20 GB and more) and copes when
// the allocator refuses, as it does outside the sanitizer. Refused here too,
// such a request is no out-of-memory report.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=2048";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ScratchFolder folder;
    // A name of its own for every input: QSettings keeps what it read of a
    // file by name, and a rewrite within the same clock tick could pass for
    // the file it already knows.
    static uint64_t count = 0;
    const std::string name = "store" + std::to_string(count++);
    const std::string path = folder.oWrite(name + ".conf", {data, size});

    const ConversionSettings loaded = oLoad(path);
    vCheckRanges(loaded);

    const std::string saved = folder.oPath(name + "-saved.conf");
    {
        QSettings store(QString::fromStdString(saved), QSettings::IniFormat);
        vSaveSettings(&loaded, &store, true);
    }
    // Under the name it was saved with, QSettings would hand back the values
    // it holds instead of reading the text.
    const std::string copy = folder.oPath(name + "-copy.conf");
    std::error_code ignored;
    std::filesystem::copy_file(saved, copy, ignored);
    FUZZ_CHECK(oLoad(copy).bEquals(loaded));
    folder.vEmpty();
    return 0;
}
