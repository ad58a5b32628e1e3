/*
 * Builds the table of conversion options from small constexpr helpers, one per kind of widget, and
 * implements the descriptor's accessors. Each helper fills exactly one of the four member pointers
 * and leaves the other three null. The accessors switch on the field type to reach that one
 * pointer. Lookups by field walk the table and compare the member pointer of the field's own type;
 * a field missing from the table aborts the program.
 */
#include "settingstable.h"

#include "palette.h"
#include "format_tav.h"

#include <algorithm>
#include <cstdlib>

namespace {

using CS = ConversionSettings;

// The range 0..255 covers every byte, so bInRange never refuses one, and positionsPerUnit is 0
// because no slider shows a byte.
constexpr SettingDescriptor oByte(const char *key, const char *option, uint8_t CS::*field, SettingWidget shownBy,
                                  const char *widget)
{
    return {key, option, widget, shownBy, SettingField::Byte, field, nullptr, nullptr, nullptr, 0.0, 255.0, 0};
}

// The ends are kept as doubles, which is exact because every int32_t fits one; only the horizontal
// shift passes 1 per unit, the rest pass 0.
constexpr SettingDescriptor oInteger(const char *key, const char *option, int32_t CS::*field, SettingWidget shownBy,
                                     const char *widget, int32_t minimum, int32_t maximum, int positionsPerUnit)
{
    return {key,     option,  widget,          shownBy,         SettingField::Integer, nullptr,
            field,   nullptr, nullptr,         double(minimum), double(maximum),       positionsPerUnit};
}

// An enumeration of count values, which its combo box lists in their order.
constexpr SettingDescriptor oIndex(const char *key, const char *option, uint32_t CS::*field, SettingWidget shownBy,
                                   uint32_t count)
{
    // An option shown by no widget gets no widget name, so the window's binding skips it. The
    // range ends at count - 1: a count of 4 gives 0..3, the positions of its combo box items.
    return {key,     option, shownBy == SettingWidget::None ? nullptr : key,
            shownBy, SettingField::Index, nullptr,
            nullptr, field,  nullptr,
            0.0,     double(count) - 1.0, 0};
}

constexpr SettingDescriptor oThousandths(const char *key, const char *option, double CS::*field, double minimum,
                                         double maximum)
{
    return {key,     option,  key,   SettingWidget::Slider, SettingField::Real, nullptr,
            nullptr, nullptr, field, minimum,               maximum,            1000};
}

// Typed aspect ratios, every one held to kMinAspectRatio..kMaxAspectRatio whatever field it is.
constexpr SettingDescriptor oTypedReal(const char *key, const char *option, double CS::*field)
{
    return {key,     option,  key,   SettingWidget::LineEdit, SettingField::Real, nullptr,
            nullptr, nullptr, field, kMinAspectRatio,         kMaxAspectRatio,    0};
}

// Typed output sizes in kMinOutputSize..kMaxOutputSize, with no slider scale.
constexpr SettingDescriptor oTypedSize(const char *key, const char *option, int32_t CS::*field)
{
    return oInteger(key, option, field, SettingWidget::LineEdit, key, kMinOutputSize, kMaxOutputSize, 0);
}

// A flag is a byte shown by a check box named after its key.
constexpr SettingDescriptor oFlag(const char *key, const char *option, uint8_t CS::*field)
{
    return oByte(key, option, field, SettingWidget::CheckBox, key);
}

// A combo box named after its key, listing count values.
constexpr SettingDescriptor oCombo(const char *key, const char *option, uint32_t CS::*field, uint32_t count)
{
    return oIndex(key, option, field, SettingWidget::ComboBox, count);
}

// member picks which of the four pointer columns is compared, so a search only meets descriptors
// of the field's own type. Descriptors of other types hold null there, which never equals the
// non-null field that is passed. The search is linear over the 34 entries.
template <class Field> const SettingDescriptor &oFind(Field CS::*SettingDescriptor::*member, Field CS::*field)
{
    for (const SettingDescriptor &setting : kSettings)
        if (setting.*member == field)
            return setting;
    // Every field that the window passes is in the table.
    abort();
}

} // namespace

// The five options without a widget change only when the store is edited.
// The engine bounds the block size and the resource palette itself; the
// other ranges are the widgets'.
const SettingDescriptor kSettings[kSettingCount] = {
    oByte("Bordercolor", "-bc", &CS::Bordercolor, SettingWidget::None, nullptr),
    oThousandths("BrightnessWeight", "-bw", &CS::BrightnessWeight, 0.0, 10.0),
    oTypedReal("CustomInputAspectRatio", "-ciar", &CS::CustomInputAspectRatio),
    oTypedReal("CustomOutputAspectRatio", "-coar", &CS::CustomOutputAspectRatio),
    oCombo("ConversionType", "-ct", &CS::ConversionType, ConversionType::Count),
    oCombo("DisplayFilter", "-df", &CS::DisplayFilter, ResizeFilter::Count),
    oCombo("DeltaMethod", "-dem", &CS::DeltaMethod, DeltaMethod::Count),
    oThousandths("ErrorDiffusionFactor", "-ed", &CS::ErrorDiffusionFactor, 0.0, 1.0),
    oCombo("FitMode", "-fm", &CS::FitMode, FitMode::Count),
    oInteger("HShift", "-hs", &CS::HShift, SettingWidget::Slider, "HorizontalShift", -4, 4, 1),
    oCombo("InputAspectRatioType", "-iart", &CS::InputAspectRatioType, AspectRatioType::Count),
    oFlag("InterlacedMode", "-im", &CS::InterlacedMode),
    oInteger("TAVBlockSize", "-mbs", &CS::TAVBlockSize, SettingWidget::None, nullptr, 1, kMaxTAVBlockSize,
             0),
    oCombo("OutputAspectRatioType", "-oart", &CS::OutputAspectRatioType, AspectRatioType::Count),
    oTypedSize("OutputHeight", "-oh", &CS::OutputHeight),
    oCombo("OutputSizeType", "-ost", &CS::OutputSizeType, OutputSizeType::Count),
    oTypedSize("OutputWidth", "-ow", &CS::OutputWidth),
    oThousandths("PaletteDetailsEnhancement", "-pde", &CS::PaletteDetailsEnhancement, 1.0, 41.0),
    oCombo("PaletteType", "-pt", &CS::PaletteType, PaletteType::Count),
    oCombo("RGB2YJKMethod", "-r2y", &CS::RGB2YJKMethod, RGB2YJKMethod::Count),
    oCombo("ResizeFilter", "-rf", &CS::ResizeFilter, ResizeFilter::Count),
    oIndex("ResourceMode", "-rm", &CS::ResourceMode, SettingWidget::None, ResourceMode::Count),
    oInteger("ResourcePaletteSize", "-rps", &CS::ResourcePaletteSize, SettingWidget::None, nullptr, 1,
             kPaletteSize, 0),
    oByte("ResourceWritePalette", "-rwp", &CS::ResourceWritePalette, SettingWidget::None, nullptr),
    oFlag("Screen10Palette", "-s10p", &CS::Screen10Palette),
    oThousandths("Screen2DetailsEnhancement", "-s2de", &CS::Screen2DetailsEnhancement, 1.0, 41.0),
    oCombo("ScreenMode", "-sm", &CS::ScreenMode, ScreenMode::Count),
    oCombo("YJK2RGBInterpolation", "-y2r", &CS::YJK2RGBInterpolation, YJK2RGBInterpolation::Count),
    oThousandths("YJKDetailsEnhancement", "-yde", &CS::YJKDetailsEnhancement, 1.0, 41.0),
    oFlag("RealMSXAspectRatio", "-mra", &CS::RealMSXAspectRatio),
    oCombo("DitheringMode", "-dim", &CS::DitheringMode, DitheringMode::Count),
    oThousandths("BayerFactor", "-bf", &CS::BayerFactor, 0.0, 1.0),
    oThousandths("BayerLowThreshold", "-blt", &CS::BayerLowThreshold, 0.0, 1.0),
    oThousandths("BayerHighThreshold", "-bht", &CS::BayerHighThreshold, 0.0, 1.0),
};

// Real breaks out of the switch to the final return, so every path yields a value.
double SettingDescriptor::dGet(const ConversionSettings &settings) const
{
    switch (type) {
    case SettingField::Byte:
        return settings.*byteField;
    case SettingField::Integer:
        return settings.*integerField;
    case SettingField::Index:
        return settings.*indexField;
    case SettingField::Real:
        break;
    }
    return settings.*realField;
}

// The casts truncate toward zero, so a non-whole value loses its fraction: 2.9 becomes 2 in an
// integer field.
void SettingDescriptor::vSet(ConversionSettings *settings, double value) const
{
    switch (type) {
    case SettingField::Byte:
        settings->*byteField = static_cast<uint8_t>(value);
        return;
    case SettingField::Integer:
        settings->*integerField = static_cast<int32_t>(value);
        return;
    case SettingField::Index:
        settings->*indexField = static_cast<uint32_t>(value);
        return;
    case SettingField::Real:
        settings->*realField = value;
        return;
    }
}

// Reads the same member of the engine's default record. For a real, == also counts -0.0 as equal
// to 0.0.
bool SettingDescriptor::bIsDefault(const ConversionSettings &settings) const
{
    const ConversionSettings &defaults = oGetDefaultSettings();
    switch (type) {
    case SettingField::Byte:
        return settings.*byteField == defaults.*byteField;
    case SettingField::Integer:
        return settings.*integerField == defaults.*integerField;
    case SettingField::Index:
        return settings.*indexField == defaults.*indexField;
    case SettingField::Real:
        break;
    }
    return settings.*realField == defaults.*realField;
}

// std::clamp pulls value to the nearer end: with 1.0..41.0, 50.0 becomes 41.0 and 0.5 becomes 1.0.
// A not-a-number compares false both ways and comes back unchanged, so callers must refuse it
// first.
double SettingDescriptor::dHoldToRange(double value) const
{
    return std::clamp(value, minimum, maximum);
}

// Each overload names the descriptor member of its own field type, so overload resolution on the
// member pointer picks the column to search.
const SettingDescriptor &oGetSetting(uint8_t ConversionSettings::*field)
{
    return oFind(&SettingDescriptor::byteField, field);
}

const SettingDescriptor &oGetSetting(int32_t ConversionSettings::*field)
{
    return oFind(&SettingDescriptor::integerField, field);
}

const SettingDescriptor &oGetSetting(uint32_t ConversionSettings::*field)
{
    return oFind(&SettingDescriptor::indexField, field);
}

const SettingDescriptor &oGetSetting(double ConversionSettings::*field)
{
    return oFind(&SettingDescriptor::realField, field);
}
