#ifndef ZEMUI_SETTINGSWIDGETS_H
#define ZEMUI_SETTINGSWIDGETS_H

#include "settingstable.h"

#include <array>
#include <cstdint>

class QLabel;
class QWidget;
struct ConversionSettings;

// Binds the form's setting widgets to the settings record, both ways, by the
// settings table: the slots of the window hand each new widget value to a
// vTake function, which stores it into its field (held to the field's range
// where the widget could give more) and writes the slider's value label; the
// refresh writes the whole record back into the widgets.
//
// Signals stay connected during the refresh: a widget whose value really
// changes stores it back through its slot, which brings the record to what
// the widgets can show.
class SettingsWidgets {
public:
    // Finds every setting's widget and value label among form's children.
    SettingsWidgets(const QWidget *form, ConversionSettings *settings);

    SettingsWidgets(const SettingsWidgets &) = delete;
    SettingsWidgets &operator=(const SettingsWidgets &) = delete;

    // The check boxes, then the combo boxes, the line edits, the sliders and
    // last the sliders' value labels, each from its field.
    void vShowSettings();

    // A combo box's index, unchecked: a combo box gives no other.
    void vTakeIndex(uint32_t ConversionSettings::*field, int index);
    // A check box: 1 when checked, 0 when not.
    void vTakeFlag(uint8_t ConversionSettings::*field, bool checked);
    // A line edit's whole text. Zero, which is also what a text that is no
    // number gives, negatives, infinities and not-a-number are refused: the
    // text stays as typed until the next refresh writes the field back. The
    // rest is held to the field's range and, when held, shown as it is used.
    void vTakeText(double ConversionSettings::*field);
    void vTakeText(int32_t ConversionSettings::*field);
    // A slider's position: a thousandths slider stores position x 0.001 (a
    // multiplication, which rounding inverts for every position), the shift
    // the position itself.
    void vTakePosition(double ConversionSettings::*field, int position);
    void vTakePosition(int32_t ConversionSettings::*field, int position);
    // The Bayer thresholds: neither passes the other, and each corrects only
    // its own slider.
    void vTakeLowThreshold(int position);
    void vTakeHighThreshold(int position);

private:
    struct Binding {
        QWidget *widget;     // null for a setting without a widget
        QLabel *valueLabel;  // a slider's only
    };

    const Binding &oBinding(const SettingDescriptor &setting) const;
    void vShow(const SettingDescriptor &setting, const Binding &binding);
    void vShowValue(const SettingDescriptor &setting, const Binding &binding);
    void vStoreThreshold(double ConversionSettings::*field, double value);

    ConversionSettings *settings_;
    // In the order of kSettings.
    std::array<Binding, kSettingCount> bindings_;
};

#endif
