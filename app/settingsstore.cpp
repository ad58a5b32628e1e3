#include "settingsstore.h"

#include "settings.h"
#include "settingstable.h"

#include <QLatin1String>
#include <QSettings>
#include <QVariant>

#include <cmath>

namespace {

// A slider stops a value outside its range at the nearer end anyway, so a
// stored real of a slider is held to that range rather than refused; a value
// inside it but off the slider's grid is taken, and the first refresh of the
// widgets brings it onto the grid.
bool bHeldToRange(const SettingDescriptor &setting)
{
    return setting.type == SettingField::Real && setting.shownBy == SettingWidget::Slider;
}

void vLoadOne(ConversionSettings *settings, const SettingDescriptor &setting, const QVariant &value)
{
    bool converted = false;
    if (setting.type == SettingField::Real) {
        const double real = value.toDouble(&converted);
        if (!converted || !std::isfinite(real))
            return;
        // QSettings writes a negative zero as "0": taken with its sign, the
        // record would differ, byte for byte, from the one the next run loads.
        const double taken = real == 0.0 ? 0.0 : real;
        if (bHeldToRange(setting))
            setting.vSet(settings, setting.dHoldToRange(taken));
        else if (setting.bInRange(taken))
            setting.vSet(settings, taken);
        return;
    }
    const int integer = value.toInt(&converted);
    if (!converted)
        return;
    if (setting.type == SettingField::Byte)
        setting.vSet(settings, integer & 0xFF);
    else if (setting.bInRange(integer))
        setting.vSet(settings, integer);
}

// What the store is handed: an integer for every field but the reals, a
// byte widened to 0..255.
QVariant oStoredValue(const ConversionSettings &settings, const SettingDescriptor &setting)
{
    switch (setting.type) {
    case SettingField::Byte:
        return int(settings.*setting.byteField);
    case SettingField::Integer:
        return int(settings.*setting.integerField);
    case SettingField::Index:
        return static_cast<int>(settings.*setting.indexField);
    case SettingField::Real:
        break;
    }
    return settings.*setting.realField;
}

} // namespace

void vLoadSettings(ConversionSettings *settings, QSettings *store)
{
    store->beginGroup(QLatin1String(kSettingsGroup));
    for (const SettingDescriptor &setting : kSettings) {
        const QVariant value = store->value(QLatin1String(setting.key));
        if (value.isValid())
            vLoadOne(settings, setting, value);
    }
    store->endGroup();
}

void vSaveSettings(const ConversionSettings *settings, QSettings *store, bool removeDefaults)
{
    store->beginGroup(QLatin1String(kSettingsGroup));
    for (const SettingDescriptor &setting : kSettings) {
        const QLatin1String key(setting.key);
        if (removeDefaults && setting.bIsDefault(*settings))
            store->remove(key);
        else
            store->setValue(key, oStoredValue(*settings, setting));
    }
    store->endGroup();
    store->sync();
}
