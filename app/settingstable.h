#ifndef ZEMUI_SETTINGSTABLE_H
#define ZEMUI_SETTINGSTABLE_H

#include "settings.h"

#include <cstdint>

// The 34 conversion options that the window shows and the store keeps, each
// described once: its field, the range of values it takes, its store key,
// its option on the command line and the widget that shows it. The store,
// the refresh of the widgets and the range checks of the slots and the store
// walk this table; a test holds the form, the store and the engine to it.
//
// The default of each option is the engine's (oGetDefaultSettings), read
// through the field; the table does not repeat it.

// How the record holds the option.
enum class SettingField {
    Byte,    // a flag or the border colour: one byte
    Integer, // a signed 32-bit number
    Index,   // an index into an enumeration, in the order of its combo box
    Real,    // a double
};

// What shows the option. A value label beside a slider bears the slider's
// name followed by "_value".
enum class SettingWidget {
    None,     // kept in the store only
    CheckBox, // a flag: checked when its byte is not 0
    ComboBox, // an index: the item at that position
    Slider,   // a real in thousandths, or the horizontal shift
    LineEdit, // a real with three decimals or an integer
};

struct SettingDescriptor {
    const char *key;     // the store key, which is the field's name
    const char *option;  // the command-line option, written before its value
    const char *widget;  // the object name in the form; nullptr for none
    SettingWidget shownBy;
    SettingField type;
    // The field of the type's kind; the other three are null.
    uint8_t ConversionSettings::*byteField;
    int32_t ConversionSettings::*integerField;
    uint32_t ConversionSettings::*indexField;
    double ConversionSettings::*realField;
    // The values the option takes, ends included: what its widget can give
    // and what a stored value must lie in. A byte takes every byte.
    double minimum;
    double maximum;
    // A slider's positions per unit of the field: 1000 for the thousandths
    // sliders, 1 for the shift; 0 for every other widget.
    int positionsPerUnit;

    // The field's value, exactly: every field type fits a double.
    double dGet(const ConversionSettings &settings) const;
    // Sets the field to value, which must lie in the field type's range.
    void vSet(ConversionSettings *settings, double value) const;
    // Compared as the field's own type; a not-a-number is never the default.
    bool bIsDefault(const ConversionSettings &settings) const;
    bool bInRange(double value) const { return value >= minimum && value <= maximum; }
    double dHoldToRange(double value) const;
};

inline constexpr int kSettingCount = 34;

// In the order of the store's keys and of the command-line options.
extern const SettingDescriptor kSettings[kSettingCount];

// The descriptor of a field; every field of the table has one.
const SettingDescriptor &oGetSetting(uint8_t ConversionSettings::*field);
const SettingDescriptor &oGetSetting(int32_t ConversionSettings::*field);
const SettingDescriptor &oGetSetting(uint32_t ConversionSettings::*field);
const SettingDescriptor &oGetSetting(double ConversionSettings::*field);

// The limits of the line edits, which the store holds too. Nothing
// downstream checks these values: an output size or aspect ratio outside them
// could overflow a picture size.
inline constexpr int32_t kMinOutputSize = 1;
inline constexpr int32_t kMaxOutputSize = 16384;
inline constexpr double kMinAspectRatio = 0.01;
inline constexpr double kMaxAspectRatio = 100.0;

#endif
