#include "settingsstore.h"

#include "settings.h"

#include <QLatin1String>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

// A byte (a flag or the border colour) takes a stored integer's low 8 bits,
// a slider's real is held to the slider's range; the other kinds are refused
// outside their range.
enum class Kind { Byte, Integer, Index, Real, SliderReal };

// One key of the group: its field and the inclusive range of its values (an
// index: 0 to its enumeration's count less one). Exactly one of the four
// field pointers is set, the one of its kind.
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

constexpr StoredSetting oByte(const char *key, uint8_t ConversionSettings::*field)
{
    return {key, Kind::Byte, field, nullptr, nullptr, nullptr, 0.0, 255.0};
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

constexpr StoredSetting oSliderReal(const char *key, double ConversionSettings::*field, double minimum,
                                    double maximum)
{
    return {key, Kind::SliderReal, nullptr, nullptr, nullptr, field, minimum, maximum};
}

// In the order in which the keys are read and written. The ranges of the
// slider options are those of their sliders, which would stop a value outside
// them at the nearer end anyway; a value inside the range but off the
// slider's grid is taken, and the first refresh of the widgets brings it onto
// the grid.
using CS = ConversionSettings;
constexpr StoredSetting kStoredSettings[kStoredSettingsCount] = {
    oByte("Bordercolor", &CS::Bordercolor),
    oSliderReal("BrightnessWeight", &CS::BrightnessWeight, 0.0, 10.0),
    oReal("CustomInputAspectRatio", &CS::CustomInputAspectRatio, kMinAspectRatio, kMaxAspectRatio),
    oReal("CustomOutputAspectRatio", &CS::CustomOutputAspectRatio, kMinAspectRatio, kMaxAspectRatio),
    oIndex("ConversionType", &CS::ConversionType, ConversionType::Count),
    oIndex("DisplayFilter", &CS::DisplayFilter, ResizeFilter::Count),
    oIndex("DeltaMethod", &CS::DeltaMethod, DeltaMethod::Count),
    oSliderReal("ErrorDiffusionFactor", &CS::ErrorDiffusionFactor, 0.0, 1.0),
    oIndex("FitMode", &CS::FitMode, FitMode::Count),
    oInteger("HShift", &CS::HShift, -4, 4),
    oIndex("InputAspectRatioType", &CS::InputAspectRatioType, AspectRatioType::Count),
    oByte("InterlacedMode", &CS::InterlacedMode),
    oInteger("TAVBlockSize", &CS::TAVBlockSize, 1, kMaxTAVBlockSize),
    oIndex("OutputAspectRatioType", &CS::OutputAspectRatioType, AspectRatioType::Count),
    oInteger("OutputHeight", &CS::OutputHeight, kMinOutputSize, kMaxOutputSize),
    oIndex("OutputSizeType", &CS::OutputSizeType, OutputSizeType::Count),
    oInteger("OutputWidth", &CS::OutputWidth, kMinOutputSize, kMaxOutputSize),
    oSliderReal("PaletteDetailsEnhancement", &CS::PaletteDetailsEnhancement, 1.0, 41.0),
    oIndex("PaletteType", &CS::PaletteType, PaletteType::Count),
    oIndex("RGB2YJKMethod", &CS::RGB2YJKMethod, RGB2YJKMethod::Count),
    oIndex("ResizeFilter", &CS::ResizeFilter, ResizeFilter::Count),
    oIndex("ResourceMode", &CS::ResourceMode, ResourceMode::Count),
    oInteger("ResourcePaletteSize", &CS::ResourcePaletteSize, 1, 16),
    oByte("ResourceWritePalette", &CS::ResourceWritePalette),
    oByte("Screen10Palette", &CS::Screen10Palette),
    oSliderReal("Screen2DetailsEnhancement", &CS::Screen2DetailsEnhancement, 1.0, 41.0),
    oIndex("ScreenMode", &CS::ScreenMode, ScreenMode::Count),
    oIndex("YJK2RGBInterpolation", &CS::YJK2RGBInterpolation, YJK2RGBInterpolation::Count),
    oSliderReal("YJKDetailsEnhancement", &CS::YJKDetailsEnhancement, 1.0, 41.0),
    oByte("RealMSXAspectRatio", &CS::RealMSXAspectRatio),
    oIndex("DitheringMode", &CS::DitheringMode, DitheringMode::Count),
    oSliderReal("BayerFactor", &CS::BayerFactor, 0.0, 1.0),
    oSliderReal("BayerLowThreshold", &CS::BayerLowThreshold, 0.0, 1.0),
    oSliderReal("BayerHighThreshold", &CS::BayerHighThreshold, 0.0, 1.0),
};

// A not-a-number fails both comparisons, an infinity the range.
bool bInRange(const StoredSetting &setting, double value)
{
    return value >= setting.minimum && value <= setting.maximum;
}

void vLoadOne(ConversionSettings *settings, const StoredSetting &setting, const QVariant &value)
{
    bool converted = false;
    if (setting.kind == Kind::Real || setting.kind == Kind::SliderReal) {
        const double real = value.toDouble(&converted);
        if (!converted || !std::isfinite(real))
            return;
        if (setting.kind == Kind::SliderReal)
            settings->*setting.realField = std::clamp(real, setting.minimum, setting.maximum);
        else if (bInRange(setting, real))
            settings->*setting.realField = real;
        return;
    }
    const int integer = value.toInt(&converted);
    if (!converted)
        return;
    switch (setting.kind) {
    case Kind::Byte:
        settings->*setting.byteField = static_cast<uint8_t>(integer & 0xFF);
        break;
    case Kind::Integer:
        if (bInRange(setting, integer))
            settings->*setting.integerField = integer;
        break;
    case Kind::Index:
        if (bInRange(setting, integer))
            settings->*setting.indexField = static_cast<uint32_t>(integer);
        break;
    case Kind::Real:
    case Kind::SliderReal:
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
        case Kind::SliderReal:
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
