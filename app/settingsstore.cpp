#include "settingsstore.h"

#include "settings.h"

#include <QLatin1String>
#include <QSettings>
#include <QVariant>

namespace {

enum class Kind { Byte, Integer, Index, Real };

// One key of the group: its field and the inclusive range a stored value must
// lie in (an index: 0 to its enumeration's count less one). Exactly one of
// the four field pointers is set, the one of its kind.
struct StoredSetting {
    const char *key;
    Kind kind;
    uint8_t ConversionSettings::*byteField;
    int32_t ConversionSettings::*integerField;
    uint32_t ConversionSettings::*indexField;
    double ConversionSettings::*realField;
    double minimum;
    double maximum;
};

constexpr StoredSetting oByte(const char *key, uint8_t ConversionSettings::*field, int maximum)
{
    return {key, Kind::Byte, field, nullptr, nullptr, nullptr, 0.0, double(maximum)};
}

constexpr StoredSetting oFlag(const char *key, uint8_t ConversionSettings::*field)
{
    return oByte(key, field, 1);
}

constexpr StoredSetting oInteger(const char *key, int32_t ConversionSettings::*field, int32_t minimum,
                                 int32_t maximum)
{
    return {key, Kind::Integer, nullptr, field, nullptr, nullptr, double(minimum), double(maximum)};
}

constexpr StoredSetting oIndex(const char *key, uint32_t ConversionSettings::*field, uint32_t count)
{
    return {key, Kind::Index, nullptr, nullptr, field, nullptr, 0.0, double(count) - 1.0};
}

constexpr StoredSetting oReal(const char *key, double ConversionSettings::*field, double minimum, double maximum)
{
    return {key, Kind::Real, nullptr, nullptr, nullptr, field, minimum, maximum};
}

// In the order in which the keys are read and written. The ranges of the
// slider options are those of their sliders; a value inside the range but off
// the slider's grid is taken, and the first refresh of the widgets brings it
// onto the grid.
using CS = ConversionSettings;
constexpr StoredSetting kStoredSettings[kStoredSettingsCount] = {
    oByte("Bordercolor", &CS::Bordercolor, 255),
    oReal("BrightnessWeight", &CS::BrightnessWeight, 0.0, 10.0),
    oReal("CustomInputAspectRatio", &CS::CustomInputAspectRatio, kMinAspectRatio, kMaxAspectRatio),
    oReal("CustomOutputAspectRatio", &CS::CustomOutputAspectRatio, kMinAspectRatio, kMaxAspectRatio),
    oIndex("ConversionType", &CS::ConversionType, ConversionType::Count),
    oIndex("DisplayFilter", &CS::DisplayFilter, ResizeFilter::Count),
    oIndex("DeltaMethod", &CS::DeltaMethod, DeltaMethod::Count),
    oReal("ErrorDiffusionFactor", &CS::ErrorDiffusionFactor, 0.0, 1.0),
    oIndex("FitMode", &CS::FitMode, FitMode::Count),
    oInteger("HShift", &CS::HShift, -4, 4),
    oIndex("InputAspectRatioType", &CS::InputAspectRatioType, AspectRatioType::Count),
    oFlag("InterlacedMode", &CS::InterlacedMode),
    oInteger("TAVBlockSize", &CS::TAVBlockSize, 1, kMaxTAVBlockSize),
    oIndex("OutputAspectRatioType", &CS::OutputAspectRatioType, AspectRatioType::Count),
    oInteger("OutputHeight", &CS::OutputHeight, kMinOutputSize, kMaxOutputSize),
    oIndex("OutputSizeType", &CS::OutputSizeType, OutputSizeType::Count),
    oInteger("OutputWidth", &CS::OutputWidth, kMinOutputSize, kMaxOutputSize),
    oReal("PaletteDetailsEnhancement", &CS::PaletteDetailsEnhancement, 1.0, 41.0),
    oIndex("PaletteType", &CS::PaletteType, PaletteType::Count),
    oIndex("RGB2YJKMethod", &CS::RGB2YJKMethod, RGB2YJKMethod::Count),
    oIndex("ResizeFilter", &CS::ResizeFilter, ResizeFilter::Count),
    oIndex("ResourceMode", &CS::ResourceMode, ResourceMode::Count),
    oInteger("ResourcePaletteSize", &CS::ResourcePaletteSize, 1, 16),
    oFlag("ResourceWritePalette", &CS::ResourceWritePalette),
    oFlag("Screen10Palette", &CS::Screen10Palette),
    oReal("Screen2DetailsEnhancement", &CS::Screen2DetailsEnhancement, 1.0, 41.0),
    oIndex("ScreenMode", &CS::ScreenMode, ScreenMode::Count),
    oIndex("YJK2RGBInterpolation", &CS::YJK2RGBInterpolation, YJK2RGBInterpolation::Count),
    oReal("YJKDetailsEnhancement", &CS::YJKDetailsEnhancement, 1.0, 41.0),
    oFlag("RealMSXAspectRatio", &CS::RealMSXAspectRatio),
    oIndex("DitheringMode", &CS::DitheringMode, DitheringMode::Count),
    oReal("BayerFactor", &CS::BayerFactor, 0.0, 1.0),
    oReal("BayerLowThreshold", &CS::BayerLowThreshold, 0.0, 1.0),
    oReal("BayerHighThreshold", &CS::BayerHighThreshold, 0.0, 1.0),
};

// A not-a-number fails both comparisons, an infinity the range.
bool bInRange(const StoredSetting &setting, double value)
{
    return value >= setting.minimum && value <= setting.maximum;
}

void vLoadOne(ConversionSettings *settings, const StoredSetting &setting, const QVariant &value)
{
    bool converted = false;
    if (setting.kind == Kind::Real) {
        const double real = value.toDouble(&converted);
        // QSettings writes a negative zero as "0": taken with its sign, the
        // record would differ, byte for byte, from the one the next run loads.
        if (converted && bInRange(setting, real))
            settings->*setting.realField = real == 0.0 ? 0.0 : real;
        return;
    }
    const int integer = value.toInt(&converted);
    if (!converted || !bInRange(setting, integer))
        return;
    switch (setting.kind) {
    case Kind::Byte:
        settings->*setting.byteField = static_cast<uint8_t>(integer);
        break;
    case Kind::Integer:
        settings->*setting.integerField = integer;
        break;
    case Kind::Index:
        settings->*setting.indexField = static_cast<uint32_t>(integer);
        break;
    case Kind::Real:
        break;
    }
}

} // namespace

void vLoadSettings(ConversionSettings *settings, QSettings *store)
{
    store->beginGroup(QLatin1String(kSettingsGroup));
    for (const StoredSetting &setting : kStoredSettings) {
        const QVariant value = store->value(QLatin1String(setting.key));
        if (value.isValid())
            vLoadOne(settings, setting, value);
    }
    store->endGroup();
}

void vSaveSettings(const ConversionSettings *settings, QSettings *store, bool removeDefaults)
{
    const ConversionSettings &defaults = oGetDefaultSettings();
    store->beginGroup(QLatin1String(kSettingsGroup));
    for (const StoredSetting &setting : kStoredSettings) {
        bool isDefault = false;
        QVariant value;
        switch (setting.kind) {
        case Kind::Byte:
            isDefault = settings->*setting.byteField == defaults.*setting.byteField;
            value = int(settings->*setting.byteField);
            break;
        case Kind::Integer:
            isDefault = settings->*setting.integerField == defaults.*setting.integerField;
            value = int(settings->*setting.integerField);
            break;
        case Kind::Index:
            isDefault = settings->*setting.indexField == defaults.*setting.indexField;
            value = static_cast<int>(settings->*setting.indexField);
            break;
        case Kind::Real:
            isDefault = settings->*setting.realField == defaults.*setting.realField;
            value = settings->*setting.realField;
            break;
        }
        const QLatin1String key(setting.key);
        if (removeDefaults && isDefault)
            store->remove(key);
        else
            store->setValue(key, value);
    }
    store->endGroup();
    store->sync();
}
