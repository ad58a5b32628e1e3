/*
 * Tests how conversion settings are saved to and loaded from a QSettings file in the ZEM group.
 * vSaveSettings writes a ConversionSettings, and with its last argument true drops every key whose
 * value is the default. vLoadSettings reads the keys over a record already holding the defaults,
 * where each value is taken as it stands, held to the field's range, or refused. The fixture keeps
 * one QSettings on an ini file in a temporary folder and reopens it after each write, so every
 * read comes from the text on disk. Two tables drive the loops: one changed value per key, and raw
 * stored values with what each must load as.
 */
#include "settings.h"
#include "settingsstore.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

// A store of its own in a temporary folder, in the text format of the
// platform store on this system.
class SettingsStoreTest : public testing::Test {
protected:
    // The folder must exist before vReopen builds a file path inside it; defaults is filled once
    // and is the record every test compares against.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        vReopen();
        defaults.vSetDefaults();
    }

    // A fresh QSettings on the same file, as the next run of the program sees it.
    void vReopen() {
        // The old QSettings is destroyed before the new one is built, so it has written its
        // changes and let go of the file before the new one reads it.
        store.reset();
        store = std::make_unique<QSettings>(folder.filePath(QStringLiteral("ZEMui.conf")), QSettings::IniFormat);
    }

    // Only the direct keys of ZEM are listed, not subgroups; sorting makes the comparisons with
    // literal lists independent of the order the store returns.
    QStringList oStoredKeys() {
        store->beginGroup(QStringLiteral("ZEM"));
        QStringList keys = store->childKeys();
        store->endGroup();
        keys.sort();
        return keys;
    }

    // The key is taken as Latin-1 text and read from the ZEM group.
    QVariant oStored(const char *key) { return store->value(QStringLiteral("ZEM/") + QLatin1String(key)); }

    // Sync and reopen mean the value comes back as text parsed from the file, as the loader meets
    // it on the next run; a double written here is read back as a string.
    void vStore(const char *key, const QVariant &value) {
        store->setValue(QStringLiteral("ZEM/") + QLatin1String(key), value);
        store->sync();
        vReopen();
    }

    // Starting from defaults means any absent or refused key leaves its field at the default.
    ConversionSettings oLoaded() {
        ConversionSettings settings;
        settings.vSetDefaults();
        vLoadSettings(&settings, store.get());
        return settings;
    }

    // The folder is declared before store, so store is destroyed first and writes its file before
    // the folder is removed.
    QTemporaryDir folder;
    std::unique_ptr<QSettings> store;
    ConversionSettings defaults;
};

// An empty file loads as the defaults, and saving them with removal writes neither keys nor
// subgroups.
TEST_F(SettingsStoreTest, AnEmptyStoreKeepsEveryDefaultAndSavingThemLeavesTheGroupEmpty) {
    const ConversionSettings loaded = oLoaded();
    EXPECT_TRUE(loaded.bEquals(defaults));

    vSaveSettings(&loaded, store.get(), true);
    vReopen();
    EXPECT_TRUE(oStoredKeys().isEmpty());
    EXPECT_TRUE(store->childGroups().isEmpty());
}

TEST_F(SettingsStoreTest, WithoutRemovingDefaultsEveryKeyIsWrittenWithItsDefault) {
    vSaveSettings(&defaults, store.get(), false);
    vReopen();
    const QStringList keys = oStoredKeys();
    // The count matches the 34 entries of kKeyCases, one per key that the save writes.
    EXPECT_EQ(keys.size(), 34);
    EXPECT_EQ(oStored("ScreenMode").toInt(), 5);
    EXPECT_EQ(oStored("TAVBlockSize").toInt(), 16384);
    EXPECT_EQ(oStored("ResourceWritePalette").toInt(), 1);
    EXPECT_EQ(oStored("BayerFactor").toDouble(), 0.1);
    EXPECT_EQ(oStored("ErrorDiffusionFactor").toDouble(), 0.8);
    EXPECT_EQ(oStored("HShift").toInt(), 0);
    // Loading them back changes nothing.
    EXPECT_TRUE(oLoaded().bEquals(defaults));
}

// The type held in written picks the comparison below: a double is compared as a real, anything
// else as an integer.
struct KeyCase {
    const char *key;
    std::function<void(ConversionSettings &)> change; // to a value other than the default
    QVariant written;
};

// Every key of the group, each changed alone to a value inside its range.
const KeyCase kKeyCases[] = {
    {"Bordercolor", [](ConversionSettings &s) { s.Bordercolor = 200; }, 200},
    {"BrightnessWeight", [](ConversionSettings &s) { s.BrightnessWeight = 2.5; }, 2.5},
    {"CustomInputAspectRatio", [](ConversionSettings &s) { s.CustomInputAspectRatio = 1.25; }, 1.25},
    {"CustomOutputAspectRatio", [](ConversionSettings &s) { s.CustomOutputAspectRatio = 0.75; }, 0.75},
    {"ConversionType", [](ConversionSettings &s) { s.ConversionType = ConversionType::RES; }, 7},
    {"DisplayFilter", [](ConversionSettings &s) { s.DisplayFilter = ResizeFilter::Bicubic; }, 4},
    {"DeltaMethod", [](ConversionSettings &s) { s.DeltaMethod = DeltaMethod::Oklab; }, 5},
    {"ErrorDiffusionFactor", [](ConversionSettings &s) { s.ErrorDiffusionFactor = 0.333; }, 0.333},
    {"FitMode", [](ConversionSettings &s) { s.FitMode = FitMode::Fill; }, 5},
    {"HShift", [](ConversionSettings &s) { s.HShift = -4; }, -4},
    {"InputAspectRatioType", [](ConversionSettings &s) { s.InputAspectRatioType = AspectRatioType::Hz50HR; }, 8},
    {"InterlacedMode", [](ConversionSettings &s) { s.InterlacedMode = 1; }, 1},
    {"TAVBlockSize", [](ConversionSettings &s) { s.TAVBlockSize = 58248; }, 58248},
    {"OutputAspectRatioType", [](ConversionSettings &s) { s.OutputAspectRatioType = AspectRatioType::Custom; }, 1},
    {"OutputHeight", [](ConversionSettings &s) { s.OutputHeight = 16384; }, 16384},
    {"OutputSizeType", [](ConversionSettings &s) { s.OutputSizeType = OutputSizeType::Custom; }, 0},
    {"OutputWidth", [](ConversionSettings &s) { s.OutputWidth = 640; }, 640},
    {"PaletteDetailsEnhancement", [](ConversionSettings &s) { s.PaletteDetailsEnhancement = 41.0; }, 41.0},
    {"PaletteType", [](ConversionSettings &s) { s.PaletteType = PaletteType::Grey; }, 4},
    {"RGB2YJKMethod", [](ConversionSettings &s) { s.RGB2YJKMethod = RGB2YJKMethod::Standard; }, 0},
    {"ResizeFilter", [](ConversionSettings &s) { s.ResizeFilter = ResizeFilter::Nearest; }, 1},
    {"ResourceMode", [](ConversionSettings &s) { s.ResourceMode = ResourceMode::YJK; }, 2},
    {"ResourcePaletteSize", [](ConversionSettings &s) { s.ResourcePaletteSize = 1; }, 1},
    {"ResourceWritePalette", [](ConversionSettings &s) { s.ResourceWritePalette = 0; }, 0},
    {"Screen10Palette", [](ConversionSettings &s) { s.Screen10Palette = 1; }, 1},
    {"Screen2DetailsEnhancement", [](ConversionSettings &s) { s.Screen2DetailsEnhancement = 1.001; }, 1.001},
    {"ScreenMode", [](ConversionSettings &s) { s.ScreenMode = ScreenMode::Screen5; }, 2},
    {"YJK2RGBInterpolation", [](ConversionSettings &s) { s.YJK2RGBInterpolation = YJK2RGBInterpolation::Lanczos3; },
     3},
    {"YJKDetailsEnhancement", [](ConversionSettings &s) { s.YJKDetailsEnhancement = 20.5; }, 20.5},
    {"RealMSXAspectRatio", [](ConversionSettings &s) { s.RealMSXAspectRatio = 1; }, 1},
    {"DitheringMode", [](ConversionSettings &s) { s.DitheringMode = DitheringMode::Bayer8x8; }, 4},
    {"BayerFactor", [](ConversionSettings &s) { s.BayerFactor = 0.25; }, 0.25},
    {"BayerLowThreshold", [](ConversionSettings &s) { s.BayerLowThreshold = 0.125; }, 0.125},
    {"BayerHighThreshold", [](ConversionSettings &s) { s.BayerHighThreshold = 0.875; }, 0.875},
};
// Adding a key to the store without a case here breaks the build, and the count checks in the
// tests rely on it.
static_assert(sizeof(kKeyCases) / sizeof(kKeyCases[0]) == 34, "one case per key");

TEST_F(SettingsStoreTest, EachChangedOptionIsTheOnlyKeyAfterASaveAndLoadsBack) {
    for (const KeyCase &c : kKeyCases) {
        SCOPED_TRACE(c.key);
        // Clearing drops whatever the previous case left, so the only-key check below sees this
        // case's key alone.
        store->clear();
        ConversionSettings changed = defaults;
        c.change(changed);
        // A change that happened to equal the default would save nothing and make the checks below
        // meaningless.
        ASSERT_FALSE(changed.bEquals(defaults));

        vSaveSettings(&changed, store.get(), true);
        vReopen();
        EXPECT_EQ(oStoredKeys(), QStringList{QLatin1String(c.key)});
        const QVariant stored = oStored(c.key);
        // For integer keys the ok flag proves the stored text parses as an integer, not merely as
        // something convertible to the right number.
        if (c.written.typeId() == QMetaType::Double) {
            EXPECT_EQ(stored.toDouble(), c.written.toDouble());
        } else {
            bool isInteger = false;
            EXPECT_EQ(stored.toInt(&isInteger), c.written.toInt());
            EXPECT_TRUE(isInteger);
        }
        EXPECT_TRUE(oLoaded().bEquals(changed));

        // Back at its default, the next save removes the key again.
        vSaveSettings(&defaults, store.get(), true);
        vReopen();
        EXPECT_TRUE(oStoredKeys().isEmpty());
    }
}

TEST_F(SettingsStoreTest, EveryOptionChangedAtOnceRoundTripsButNotThePalette) {
    ConversionSettings changed = defaults;
    for (const KeyCase &c : kKeyCases)
        c.change(changed);
    // The palette entry and the selected entry are changed as well, yet they give no key of their
    // own.
    changed.CustomPalette[3] = Color{1, 2, 3, 0};
    changed.SelectedPaletteEntry = 3;

    vSaveSettings(&changed, store.get(), true);
    vReopen();
    // Still 34 keys: the palette change added none.
    EXPECT_EQ(oStoredKeys().size(), 34);

    ConversionSettings expected = changed;
    // The whole palette array goes back to the defaults and the selection to -1, as the load
    // leaves them when nothing for them is stored.
    memcpy(expected.CustomPalette, defaults.CustomPalette, sizeof expected.CustomPalette);
    expected.SelectedPaletteEntry = -1;
    EXPECT_TRUE(oLoaded().bEquals(expected));
}

// Reals are kept exactly rather than snapped to slider steps, an integer stored as text is parsed,
// and OutputSizeType 1 loads as Original while the width is still taken.
TEST_F(SettingsStoreTest, ValuesAreReadExactlyAndRealsNeedNotLieOnTheSliderGrid) {
    vStore("BayerFactor", 0.1000001);
    vStore("ErrorDiffusionFactor", 0.1 + 0.2);
    vStore("OutputWidth", QStringLiteral("640"));
    vStore("OutputSizeType", 1);
    const ConversionSettings loaded = oLoaded();
    EXPECT_EQ(loaded.BayerFactor, 0.1000001);
    EXPECT_EQ(loaded.ErrorDiffusionFactor, 0.1 + 0.2);
    // The size is taken whatever the size type says.
    EXPECT_EQ(loaded.OutputWidth, 640);
    EXPECT_EQ(loaded.OutputSizeType, OutputSizeType::Original);
}

// A stored negative zero in either spelling loads as positive zero, the sign bit cleared.
TEST_F(SettingsStoreTest, ANegativeZeroIsTakenAsTheZeroThatASaveWrites) {
    vStore("BayerFactor", QStringLiteral("-0"));
    vStore("BrightnessWeight", QStringLiteral("-0.0e5"));
    const ConversionSettings loaded = oLoaded();
    EXPECT_EQ(loaded.BayerFactor, 0.0);
    EXPECT_FALSE(std::signbit(loaded.BayerFactor));
    EXPECT_FALSE(std::signbit(loaded.BrightnessWeight));
    // The next run loads the same record, byte for byte.
    vSaveSettings(&loaded, store.get(), true);
    vReopen();
    // Saving and reloading gives the same record, so the zero survives the round trip.
    EXPECT_TRUE(oLoaded().bEquals(loaded));
}

// One raw value written alone to one key, and what the field must hold after loading.
struct StoredValueCase {
    const char *key;
    QVariant stored;
    QVariant loaded; // invalid: refused, the field keeps its default
};

// A default-built QVariant is invalid, which the test reads as "refused"; no key stores this
// value.
const QVariant kRefused;

// Each value alone over the defaults: taken as it stands, taken as the field
// can hold it, or refused so that the field keeps its default.
const StoredValueCase kStoredValueCases[] = {
    // Not a number of the key's type.
    {"FitMode", QStringLiteral("fit"), kRefused},
    {"FitMode", QStringLiteral("2.0"), kRefused},
    {"ScreenMode", QString(), kRefused},
    {"BayerFactor", QStringLiteral("a quarter"), kRefused},
    {"OutputWidth", QStringLiteral("99999999999"), kRefused},
    {"Bordercolor", QStringLiteral("12.5"), kRefused},
    // Enumerations: their indexes only.
    {"FitMode", 5, 5},
    {"FitMode", 6, kRefused},
    {"FitMode", -1, kRefused},
    {"ScreenMode", 7, 7},
    {"ScreenMode", 8, kRefused},
    {"ConversionType", 8, kRefused},
    {"DisplayFilter", 5, kRefused},
    {"DeltaMethod", 6, kRefused},
    {"InputAspectRatioType", 9, kRefused},
    {"OutputAspectRatioType", -2, kRefused},
    {"OutputSizeType", 8, kRefused},
    {"PaletteType", 5, kRefused},
    {"RGB2YJKMethod", 5, kRefused},
    {"ResizeFilter", 5, kRefused},
    {"YJK2RGBInterpolation", 4, kRefused},
    {"ResourceMode", 3, kRefused},
    {"DitheringMode", 5, kRefused},
    // Flags and the border colour are bytes: the integer's low 8 bits.
    {"InterlacedMode", 1, 1},
    {"InterlacedMode", 2, 2},
    {"InterlacedMode", 256, 0},
    {"InterlacedMode", 257, 1},
    {"Screen10Palette", -1, 255},
    {"ResourceWritePalette", 512, 0},
    {"Bordercolor", 255, 255},
    {"Bordercolor", 256, 0},
    {"Bordercolor", 300, 44},
    {"Bordercolor", QStringLiteral("300"), 44},
    {"Bordercolor", -1, 255},
    // Sizes and counts.
    {"OutputWidth", 1, 1},
    {"OutputWidth", 0, kRefused},
    {"OutputWidth", 16385, kRefused},
    {"OutputHeight", -212, kRefused},
    {"TAVBlockSize", 1, 1},
    {"TAVBlockSize", 0, kRefused},
    {"TAVBlockSize", 58249, kRefused},
    {"ResourcePaletteSize", 0, kRefused},
    {"ResourcePaletteSize", 17, kRefused},
    {"HShift", 4, 4},
    {"HShift", 5, kRefused},
    {"HShift", -5, kRefused},
    // A slider's real: finite, and held to the slider's range.
    {"BrightnessWeight", 10.0, 10.0},
    {"BrightnessWeight", 10.001, 10.0},
    {"BrightnessWeight", -0.001, 0.0},
    {"BrightnessWeight", 1e300, 10.0},
    {"BrightnessWeight", QStringLiteral("nan"), kRefused},
    {"ErrorDiffusionFactor", QStringLiteral("inf"), kRefused},
    {"ErrorDiffusionFactor", QStringLiteral("-inf"), kRefused},
    {"ErrorDiffusionFactor", 2.5, 1.0},
    {"PaletteDetailsEnhancement", 41.0, 41.0},
    {"PaletteDetailsEnhancement", 0.999, 1.0},
    {"Screen2DetailsEnhancement", 41.001, 41.0},
    {"YJKDetailsEnhancement", 0.0, 1.0},
    {"BayerFactor", 1.0, 1.0},
    {"BayerFactor", -0.5, 0.0},
    {"BayerLowThreshold", 1.01, 1.0},
    {"BayerHighThreshold", -0.01, 0.0},
    // The aspect ratios of the line edits: finite and inside their limits.
    {"CustomInputAspectRatio", 0.01, 0.01},
    {"CustomInputAspectRatio", 100.0, 100.0},
    {"CustomInputAspectRatio", 0.0, kRefused},
    {"CustomInputAspectRatio", 0.0099, kRefused},
    {"CustomOutputAspectRatio", 100.5, kRefused},
    {"CustomOutputAspectRatio", -1.0, kRefused},
    {"CustomOutputAspectRatio", QStringLiteral("inf"), kRefused},
};

// Each table row is written alone over an empty file, loaded, and if taken, saved again to check
// what the next run finds.
TEST_F(SettingsStoreTest, StoredValuesAreTakenHeldToTheirFieldOrRefused) {
    // Every default as the store writes it.
    vSaveSettings(&defaults, store.get(), false);
    vReopen();
    // The default written for each key, by name, used to decide whether a taken value is the
    // default.
    std::map<std::string, QVariant> stored;
    for (const QString &key : oStoredKeys())
        stored[key.toStdString()] = oStored(key.toLatin1().constData());

    for (const StoredValueCase &c : kStoredValueCases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        // Clearing first leaves this row's key as the only one in the file.
        store->clear();
        vStore(c.key, c.stored);
        const ConversionSettings loaded = oLoaded();
        // A refused value leaves the whole record equal to the defaults.
        if (!c.loaded.isValid()) {
            EXPECT_TRUE(loaded.bEquals(defaults));
            continue;
        }
        // What the field took, as the next save writes it; a default is
        // removed instead.
        const bool isDefault = c.loaded.toDouble() == stored.at(c.key).toDouble();
        // The record differs from the defaults exactly when the value taken differs from the
        // field's default.
        EXPECT_EQ(loaded.bEquals(defaults), isDefault);
        vSaveSettings(&loaded, store.get(), true);
        vReopen();
        if (isDefault) {
            EXPECT_TRUE(oStoredKeys().isEmpty());
        } else {
            EXPECT_EQ(oStoredKeys(), QStringList{QLatin1String(c.key)});
            EXPECT_EQ(oStored(c.key).toDouble(), c.loaded.toDouble());
        }
    }
}

// A value that cannot be read, or is out of range, gives the default, yet the saved file must
// still end up right: FitMode returns to Fit and its key is removed as a default, ScreenMode 99
// falls back to Screen8 and is then overwritten with Screen12's index 7.
TEST_F(SettingsStoreTest, ARefusedValueIsRemovedOrOverwrittenAtTheNextSave) {
    vStore("FitMode", QStringLiteral("not a number"));
    vStore("ScreenMode", 99);
    vStore("BayerFactor", 0.25);
    ConversionSettings settings = oLoaded();
    EXPECT_EQ(settings.FitMode, FitMode::Fit);
    EXPECT_EQ(settings.ScreenMode, ScreenMode::Screen8);
    EXPECT_EQ(settings.BayerFactor, 0.25);

    settings.ScreenMode = ScreenMode::Screen12;
    vSaveSettings(&settings, store.get(), true);
    vReopen();
    // The extra parentheses stop the comma inside the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ((oStoredKeys()), (QStringList{QStringLiteral("BayerFactor"), QStringLiteral("ScreenMode")}));
    EXPECT_EQ(oStored("ScreenMode").toInt(), 7);
    EXPECT_EQ(oStored("BayerFactor").toDouble(), 0.25);
}

// Keys outside the ZEM group and unknown keys inside it are ignored by the load, and the save
// keeps them: it removes only the known keys that are at their default.
TEST_F(SettingsStoreTest, OtherGroupsAndKeysOfTheStoreAreLeftAlone) {
    store->setValue(QStringLiteral("Other/ScreenMode"), 2);
    store->setValue(QStringLiteral("ScreenMode"), 3);
    store->setValue(QStringLiteral("ZEM/Unknown"), 4);
    store->sync();
    vReopen();
    EXPECT_TRUE(oLoaded().bEquals(defaults));

    vSaveSettings(&defaults, store.get(), true);
    vReopen();
    EXPECT_EQ(store->value(QStringLiteral("Other/ScreenMode")).toInt(), 2);
    EXPECT_EQ(store->value(QStringLiteral("ScreenMode")).toInt(), 3);
    EXPECT_EQ(oStoredKeys(), QStringList{QStringLiteral("Unknown")});
}

} // namespace
