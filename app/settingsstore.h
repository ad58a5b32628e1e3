#ifndef ZEMUI_SETTINGSSTORE_H
#define ZEMUI_SETTINGSSTORE_H

#include <cstdint>

struct ConversionSettings;
class QSettings;

// The conversion options persist between runs in one group of the settings
// store, one key per option, named after its field (HShift included).

inline constexpr const char *kSettingsGroup = "ZEM";
inline constexpr int kStoredSettingsCount = 34;

// What a stored value must lie in to be taken. The store is a text file that
// anyone can edit, and nothing downstream checks these values: an output size
// or aspect ratio outside them could overflow a picture size.
inline constexpr int32_t kMinOutputSize = 1;
inline constexpr int32_t kMaxOutputSize = 16384;
inline constexpr double kMinAspectRatio = 0.01;
inline constexpr double kMaxAspectRatio = 100.0;
inline constexpr int32_t kMaxTAVBlockSize = 58248;

// Reads the stored options over settings, which already holds the defaults.
// A one-byte field (a flag, the border colour) takes the stored integer's low
// 8 bits, and a slider's real is held to the slider's range. A key that is
// missing or does not convert to its type, a real that is not finite, and any
// other value outside its range leave the field as it was; nothing is
// reported.
void vLoadSettings(ConversionSettings *settings, QSettings *store);

// Writes the options of settings. With removeDefaults, a key whose option
// equals the defaults template is removed instead, so the group holds only
// what differs. Syncs the store at the end.
void vSaveSettings(const ConversionSettings *settings, QSettings *store, bool removeDefaults);

#endif
