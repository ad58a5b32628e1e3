#ifndef ZEMUI_SETTINGSSTORE_H
#define ZEMUI_SETTINGSSTORE_H

struct ConversionSettings;
class QSettings;

// The conversion options persist between runs in one group of the settings
// store, one key per option of the settings table, named after its field.

inline constexpr const char *kSettingsGroup = "ZEM";

// Reads the stored options over settings, which already holds the defaults.
// A one-byte field (a flag, the border colour) takes the stored integer's low
// 8 bits, and a real shown on a slider is held to the slider's range. A key
// that is missing or does not convert to its type, a real that is not
// finite, and any other value outside its range leave the field as it was;
// nothing is reported.
void vLoadSettings(ConversionSettings *settings, QSettings *store);

// Writes the options of settings. With removeDefaults, a key whose option
// equals the defaults template is removed instead, so the group holds only
// what differs. Syncs the store at the end.
void vSaveSettings(const ConversionSettings *settings, QSettings *store, bool removeDefaults);

#endif
