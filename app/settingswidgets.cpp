#include "settingswidgets.h"

#include "image.h"
#include "numbertext.h"
#include "settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLatin1String>
#include <QLineEdit>
#include <QSlider>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// A slider's position for value. Clamped before rounding, so a value far
// outside the range cannot overflow the integer.
int iGetSliderPosition(const QSlider *slider, const SettingDescriptor &setting, double value)
{
    const double position = std::clamp(value * double(setting.positionsPerUnit), double(slider->minimum()),
                                       double(slider->maximum()));
    return iRoundHalfAway(position);
}

// Numbers as the slots and the refresh write them: reals with three
// decimals, integers as they are.
QString oFormatField(const SettingDescriptor &setting, const ConversionSettings &settings)
{
    if (setting.type == SettingField::Real)
        return oFormatReal(setting.dGet(settings));
    return oFormatInteger(static_cast<int32_t>(setting.dGet(settings)));
}

// The order in which the refresh writes the kinds of widget.
constexpr SettingWidget kRefreshOrder[] = {SettingWidget::CheckBox, SettingWidget::ComboBox,
                                           SettingWidget::LineEdit, SettingWidget::Slider};

} // namespace

SettingsWidgets::SettingsWidgets(const QWidget *form, ConversionSettings *settings)
    : settings_(settings), bindings_{}
{
    for (int i = 0; i < kSettingCount; ++i) {
        const SettingDescriptor &setting = kSettings[i];
        if (setting.widget == nullptr)
            continue;
        const QString name = QLatin1String(setting.widget);
        Binding &binding = bindings_[i];
        binding.widget = form->findChild<QWidget *>(name);
        Q_ASSERT(binding.widget != nullptr);
        if (setting.shownBy == SettingWidget::Slider)
            binding.valueLabel = form->findChild<QLabel *>(name + QLatin1String("_value"));
    }
}

const SettingsWidgets::Binding &SettingsWidgets::oBinding(const SettingDescriptor &setting) const
{
    return bindings_[static_cast<size_t>(&setting - kSettings)];
}

void SettingsWidgets::vShowSettings()
{
    for (const SettingWidget kind : kRefreshOrder)
        for (int i = 0; i < kSettingCount; ++i)
            if (kSettings[i].shownBy == kind && bindings_[i].widget != nullptr)
                vShow(kSettings[i], bindings_[i]);
    // Also where a slider stayed in place, so that no label keeps an older
    // text.
    for (int i = 0; i < kSettingCount; ++i)
        if (bindings_[i].valueLabel != nullptr)
            vShowValue(kSettings[i], bindings_[i]);
}

// Setting a line edit's text emits neither returnPressed nor editingFinished.
// The thresholds come in table order, the low one before the high one: when
// a stored pair is crossed, the low slider's slot pulls the low threshold
// down to the high one.
void SettingsWidgets::vShow(const SettingDescriptor &setting, const Binding &binding)
{
    const double value = setting.dGet(*settings_);
    switch (setting.shownBy) {
    case SettingWidget::CheckBox:
        static_cast<QCheckBox *>(binding.widget)->setChecked(value != 0.0);
        break;
    case SettingWidget::ComboBox:
        static_cast<QComboBox *>(binding.widget)->setCurrentIndex(static_cast<int>(settings_->*setting.indexField));
        break;
    case SettingWidget::LineEdit:
        static_cast<QLineEdit *>(binding.widget)->setText(oFormatField(setting, *settings_));
        break;
    case SettingWidget::Slider: {
        QSlider *slider = static_cast<QSlider *>(binding.widget);
        slider->setValue(iGetSliderPosition(slider, setting, value));
        break;
    }
    case SettingWidget::None:
        break;
    }
}

void SettingsWidgets::vShowValue(const SettingDescriptor &setting, const Binding &binding)
{
    binding.valueLabel->setText(oFormatField(setting, *settings_));
}

void SettingsWidgets::vTakeIndex(uint32_t ConversionSettings::*field, int index)
{
    settings_->*field = static_cast<uint32_t>(index);
}

void SettingsWidgets::vTakeFlag(uint8_t ConversionSettings::*field, bool checked)
{
    settings_->*field = checked ? 1 : 0;
}

void SettingsWidgets::vTakeText(double ConversionSettings::*field)
{
    const SettingDescriptor &setting = oGetSetting(field);
    QLineEdit *edit = static_cast<QLineEdit *>(oBinding(setting).widget);
    const double value = edit->text().toDouble();
    if (!(value > 0.0) || !std::isfinite(value))
        return;
    settings_->*field = setting.dHoldToRange(value);
    if (settings_->*field != value)
        edit->setText(oFormatReal(settings_->*field));
}

void SettingsWidgets::vTakeText(int32_t ConversionSettings::*field)
{
    const SettingDescriptor &setting = oGetSetting(field);
    QLineEdit *edit = static_cast<QLineEdit *>(oBinding(setting).widget);
    const int value = edit->text().toInt(nullptr, 10);
    if (value <= 0)
        return;
    settings_->*field = static_cast<int32_t>(setting.dHoldToRange(value));
    if (settings_->*field != value)
        edit->setText(oFormatInteger(settings_->*field));
}

void SettingsWidgets::vTakePosition(double ConversionSettings::*field, int position)
{
    const SettingDescriptor &setting = oGetSetting(field);
    settings_->*field = position * (1.0 / setting.positionsPerUnit);
    vShowValue(setting, oBinding(setting));
}

void SettingsWidgets::vTakePosition(int32_t ConversionSettings::*field, int position)
{
    const SettingDescriptor &setting = oGetSetting(field);
    settings_->*field = position;
    vShowValue(setting, oBinding(setting));
}

// Moving the slider inside the slot runs the slot again, nested, with the
// corrected position; afterwards the outer call stores the other threshold
// itself, so the two end exactly equal.
void SettingsWidgets::vTakeLowThreshold(int position)
{
    const SettingDescriptor &setting = oGetSetting(&ConversionSettings::BayerLowThreshold);
    double threshold = position * (1.0 / setting.positionsPerUnit);
    if (threshold > settings_->BayerHighThreshold) {
        threshold = settings_->BayerHighThreshold;
        QSlider *slider = static_cast<QSlider *>(oBinding(setting).widget);
        slider->setValue(iGetSliderPosition(slider, setting, threshold));
    }
    vStoreThreshold(&ConversionSettings::BayerLowThreshold, threshold);
}

void SettingsWidgets::vTakeHighThreshold(int position)
{
    const SettingDescriptor &setting = oGetSetting(&ConversionSettings::BayerHighThreshold);
    double threshold = position * (1.0 / setting.positionsPerUnit);
    if (settings_->BayerLowThreshold > threshold) {
        threshold = settings_->BayerLowThreshold;
        QSlider *slider = static_cast<QSlider *>(oBinding(setting).widget);
        slider->setValue(iGetSliderPosition(slider, setting, threshold));
    }
    vStoreThreshold(&ConversionSettings::BayerHighThreshold, threshold);
}

void SettingsWidgets::vStoreThreshold(double ConversionSettings::*field, double value)
{
    settings_->*field = value;
    const SettingDescriptor &setting = oGetSetting(field);
    vShowValue(setting, oBinding(setting));
}
