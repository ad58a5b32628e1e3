/*
 * Checks that the settings table kSettings agrees with every place that reads or writes a setting:
 * its own descriptors, the engine's command line, the window's widgets, the INI store and the
 * conversion engine. Each test walks the table and takes one descriptor at a time. It sets that
 * descriptor's field with vSet on a defaulted ConversionSettings, lets the consumer act, then
 * reads the field back with dGet. The widget test builds each Window only after vClearStore, so
 * every iteration starts from an empty store. The store test works on an INI file in a temporary
 * folder, and the engine test converts a small synthetic picture.
 */
#include "commandline.h"
#include "error.h"
#include "format_png.h"
#include "format_tav.h"
#include "image.h"
#include "readerwriter.h"
#include "settings.h"
#include "settingsstore.h"
#include "settingstable.h"
#include "testphoto.h"
#include "window.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds the label that SCOPED_TRACE prints for a failing case: the key followed by its range as
// "minimum..maximum", so a failure names both the setting and the ends being tried.
std::string oDescribe(const SettingDescriptor &setting) {
    return std::string(setting.key) + " " + std::to_string(setting.minimum) + ".." + std::to_string(setting.maximum);
}

// A value as the command line writes it.
std::string oOptionText(const SettingDescriptor &setting, double value) {
    // Real fields use %lg, which prints 0.8 as "0.8" with no trailing zeros, and every other type
    // is cast to int first. The result is a space, the option and the value with nothing between
    // them, so an option "-ow" with 16384 gives " -ow16384".
    char text[64];
    if (setting.type == SettingField::Real)
        snprintf(text, sizeof text, "%lg", value);
    else
        snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return std::string(" ") + setting.option + text;
}

// Returns a fresh defaulted value on each call, so each case edits a copy of its own rather than
// what oGetDefaultSettings returns.
ConversionSettings oDefaults() {
    ConversionSettings settings;
    settings.vSetDefaults();
    return settings;
}

TEST(SettingsTable, HoldsEachOfTheStoredOptionsOnceUnderItsFieldsName) {
    // The three sets collapse duplicates, so a key, option or widget name used twice lowers the
    // counts checked at the end of the test.
    std::set<std::string> keys, options, widgets;
    for (const SettingDescriptor &setting : kSettings) {
        SCOPED_TRACE(setting.key);
        keys.insert(setting.key);
        options.insert(setting.option);
        // Exactly the field pointer of its type.
        const int fields = (setting.byteField != nullptr) + (setting.integerField != nullptr) +
                           (setting.indexField != nullptr) + (setting.realField != nullptr);
        // Each non-null pointer adds one to the sum, so none or two set pointers both fail.
        EXPECT_EQ(fields, 1);
        // A range may be a single value, but a minimum above the maximum fails.
        EXPECT_LE(setting.minimum, setting.maximum);
        // Every default lies in its range.
        EXPECT_TRUE(setting.bInRange(setting.dGet(oGetDefaultSettings())));
        EXPECT_TRUE(setting.bIsDefault(oGetDefaultSettings()));
        // A control is named after its slot, which is its key but for the
        // shift.
        if (setting.widget != nullptr) {
            widgets.insert(setting.widget);
            // Only HShift is excused because its control carries another name. Every other widget
            // name must equal its key letter for letter.
            if (std::string(setting.key) != "HShift") {
                EXPECT_STREQ(setting.widget, setting.key);
            }
        }
        // positionsPerUnit turns field units into slider positions, so it must be non-zero for
        // sliders and zero for every other kind of control.
        EXPECT_EQ(setting.positionsPerUnit != 0, setting.shownBy == SettingWidget::Slider);
    }
    // Both counts come from sets, so they also show that no key or option repeats among the
    // entries.
    EXPECT_EQ(keys.size(), 34u);
    EXPECT_EQ(options.size(), 34u);
    EXPECT_EQ(widgets.size(), 29u);
}

// The command line of the engine writes each option of the table, in the
// table's order, with the value in the field's format.
TEST(SettingsTable, EachOptionIsTheOneTheCommandLineWritesForItsField) {
    std::string all;
    // Collects every non-default value at once, so one command line must carry all options, in the
    // table's order.
    ConversionSettings everything = oDefaults();
    for (const SettingDescriptor &setting : kSettings) {
        SCOPED_TRACE(setting.key);
        // Picks a value other than the default: the maximum, unless the default already is the
        // maximum, in which case it takes the minimum. With a range 0..1 and default 0 the value
        // is 1; with default 1 it is 0.
        const double value = setting.dGet(oGetDefaultSettings()) == setting.maximum ? setting.minimum
                                                                                     : setting.maximum;
        ConversionSettings settings = oDefaults();
        setting.vSet(&settings, value);
        setting.vSet(&everything, value);
        // Only a non-default value must appear. The expected text holds just this option between
        // the fixed input and output parts, so options left at their defaults are omitted.
        EXPECT_FALSE(setting.bIsDefault(settings));
        char text[1024];
        vGetCommandLine(&settings, text, sizeof text);
        // The option text is built with the same format rules as the field's type, so a real
        // printed by the command line with other precision fails here.
        EXPECT_EQ(std::string(text), "zem <input_file>" + oOptionText(setting, value) + " -of<output_file>");
        all += oOptionText(setting, value);
    }
    char text[1024];
    vGetCommandLine(&everything, text, sizeof text);
    EXPECT_EQ(std::string(text), "zem <input_file>" + all + " -of<output_file>");
}

// Fixture for tests that build Window objects; each test starts from the empty store that
// EmptyStoreTest provides.
class SettingsTableTest : public EmptyStoreTest {};

// Each widget offers exactly its setting's range: its ends reach the field,
// and what lies beyond is held to them, as the store holds it (next test).
TEST_F(SettingsTableTest, EveryWidgetGivesTheWholeRangeOfItsSettingAndNoMore) {
    for (const SettingDescriptor &setting : kSettings) {
        if (setting.widget == nullptr)
            continue;
        SCOPED_TRACE(oDescribe(setting));
        vClearStore();
        Window window(nullptr);
        // grab paints the window; the reset test for the widgets shows that widgets are written
        // from the settings during such a paint.
        window.grab();
        // A reference into the window's state. Widget signals write here and
        // vUpdateWidgetsFromSettings reads from here, so vSet followed by a refresh drives the
        // widget, and dGet sees what a widget stored.
        ConversionSettings &settings = oState(window).settings;
        QWidget *widget = poWidget(window, setting.widget);
        ASSERT_NE(widget, nullptr);
        switch (setting.shownBy) {
        case SettingWidget::CheckBox: {
            QCheckBox *box = qobject_cast<QCheckBox *>(widget);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(setting.type, SettingField::Byte);
            // The box shows every byte that the store can give.
            for (const int byte : {0, 1, 2, 128, 255}) {
                setting.vSet(&settings, byte);
                window.vUpdateWidgetsFromSettings();
                EXPECT_EQ(box->isChecked(), byte != 0) << byte;
            }
            // The slot stores 0 or 1 only.
            box->setChecked(false);
            EXPECT_EQ(setting.dGet(settings), 0.0);
            box->setChecked(true);
            EXPECT_EQ(setting.dGet(settings), 1.0);
            break;
        }
        case SettingWidget::ComboBox: {
            QComboBox *box = qobject_cast<QComboBox *>(widget);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(setting.type, SettingField::Index);
            EXPECT_EQ(setting.minimum, 0.0);
            // An Index field runs from 0 to its maximum, so the box needs maximum + 1 items: a
            // maximum of 3 needs 4 items.
            EXPECT_EQ(box->count(), int(setting.maximum) + 1);
            for (int index = box->count() - 1; index >= 0; --index) {
                box->setCurrentIndex(index);
                EXPECT_EQ(setting.dGet(settings), double(index));
            }
            break;
        }
        case SettingWidget::Slider: {
            QSlider *slider = qobject_cast<QSlider *>(widget);
            ASSERT_NE(slider, nullptr);
            // Positions are field units times positionsPerUnit: a range 0..10 at 1000 positions
            // per unit gives a slider from 0 to 10000.
            EXPECT_EQ(slider->minimum(), setting.minimum * setting.positionsPerUnit);
            EXPECT_EQ(slider->maximum(), setting.maximum * setting.positionsPerUnit);
            // Moving the slider to an end must store exactly that end in the field, not a value
            // near it.
            slider->setValue(slider->maximum());
            EXPECT_EQ(setting.dGet(settings), setting.maximum);
            slider->setValue(slider->minimum());
            EXPECT_EQ(setting.dGet(settings), setting.minimum);
            // Beyond the ends, the refresh stops the slider at them and the
            // field follows.
            setting.vSet(&settings, setting.maximum + 1.0);
            window.vUpdateWidgetsFromSettings();
            EXPECT_EQ(setting.dGet(settings), setting.maximum);
            setting.vSet(&settings, setting.minimum - 1.0);
            window.vUpdateWidgetsFromSettings();
            EXPECT_EQ(setting.dGet(settings), setting.minimum);
            break;
        }
        case SettingWidget::LineEdit: {
            QLineEdit *edit = qobject_cast<QLineEdit *>(widget);
            ASSERT_NE(edit, nullptr);
            // Types a number as a user would. The 17 significant digits make the text read back as
            // the same double, and returnPressed makes the edit store it. The lambda returns what
            // the field then holds.
            const auto type = [&](double value) {
                edit->setText(QString::number(value, 'g', 17));
                emit edit->returnPressed();
                return setting.dGet(settings);
            };
            EXPECT_EQ(type(setting.maximum), setting.maximum);
            EXPECT_EQ(type(setting.minimum), setting.minimum);
            // Ten times the maximum is held to the maximum rather than refused.
            EXPECT_EQ(type(setting.maximum * 10.0), setting.maximum);
            // Only reals get this check. For a whole-number field a tenth of the minimum can be a
            // fraction, and the line edit test shows that fractional text such as "1.375" leaves a
            // size unchanged instead of holding it to an end.
            if (setting.type == SettingField::Real) {
                EXPECT_EQ(type(setting.minimum / 10.0), setting.minimum);
            }
            break;
        }
        case SettingWidget::None:
            // A widget named for a descriptor that says None means the table and the window
            // disagree.
            ADD_FAILURE() << "a widget named for a setting that shows none";
            break;
        }
    }
}

// The store takes both ends of every range; past them it refuses the value,
// holds a slider's real at the end, or takes a byte's low 8 bits.
TEST(SettingsTableStore, EveryRangeEndIsStoredAndLoadedAndWhatLiesBeyondIsKeptOut) {
    // Every case writes and reads one INI file in a temporary folder, which is removed with the
    // folder when the test ends.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("ZEMui.conf"));
    for (const SettingDescriptor &setting : kSettings) {
        SCOPED_TRACE(oDescribe(setting));
        // The default that an out-of-range value gives way to, for fields that are neither bytes
        // nor reals shown on a slider.
        const double fallback = setting.dGet(oGetDefaultSettings());
        const bool sliderReal = setting.type == SettingField::Real && setting.shownBy == SettingWidget::Slider;
        // Four cases per setting. Both ends load as stored. Past an end a byte keeps its low 8
        // bits, so -1 loads as 255 and 256 as 0. A slider real stops at the nearer end, and any
        // other field keeps its default.
        const struct {
            double stored;
            double loaded;
        } cases[] = {
            {setting.minimum, setting.minimum},
            {setting.maximum, setting.maximum},
            {setting.minimum - 1.0,
             setting.type == SettingField::Byte ? 255.0 : (sliderReal ? setting.minimum : fallback)},
            {setting.maximum + 1.0,
             setting.type == SettingField::Byte ? 0.0 : (sliderReal ? setting.maximum : fallback)},
        };
        for (const auto &c : cases) {
            {
                QSettings store(path, QSettings::IniFormat);
                // clear drops whatever the previous case or setting left, so the file holds only
                // this one key.
                store.clear();
                store.beginGroup(QLatin1String(kSettingsGroup));
                // Reals are written as doubles and other fields as ints, so an integer key never
                // holds a fraction.
                if (setting.type == SettingField::Real)
                    store.setValue(QLatin1String(setting.key), c.stored);
                else
                    store.setValue(QLatin1String(setting.key), int(c.stored));
                store.endGroup();
                store.sync();
            }
            QSettings store(path, QSettings::IniFormat);
            ConversionSettings settings = oDefaults();
            // The settings start at their defaults, so a refused key shows as the default left in
            // place.
            vLoadSettings(&settings, &store);
            EXPECT_EQ(setting.dGet(settings), c.loaded) << c.stored;
            // Saved again, a value in range comes back as it is.
            if (setting.bInRange(c.stored)) {
                vSaveSettings(&settings, &store, true);
                ConversionSettings again = oDefaults();
                vLoadSettings(&again, &store);
                EXPECT_EQ(setting.dGet(again), c.stored);
            }
        }
    }
}

// The engine takes every value of every range: a conversion with one setting
// at either end gives a picture and reports nothing. Where the engine bounds
// a setting itself, the table's end is the engine's: one past it writes the
// same bytes.
TEST(SettingsTableEngine, ConvertsAtBothEndsOfEveryRange) {
    // One 16 by 12 synthetic picture serves every conversion; the unique_ptr frees it.
    const std::unique_ptr<Image> source(poMakePhotoLikeImage(16, 12));
    for (const SettingDescriptor &setting : kSettings) {
        SCOPED_TRACE(oDescribe(setting));
        for (const double value : {setting.minimum, setting.maximum}) {
            // Custom sizes and aspects, so that those settings count.
            ConversionSettings settings = oDefaults();
            settings.OutputSizeType = OutputSizeType::Custom;
            settings.InputAspectRatioType = AspectRatioType::Custom;
            settings.OutputAspectRatioType = AspectRatioType::Custom;
            setting.vSet(&settings, value);
            // The error report count before the conversions. Any report made during them raises it
            // and fails the check below, which prints the last message.
            const uint32_t reports = iGetErrorReportCount();
            Image *screen = nullptr;
            // The TAV writer hands back a screen picture through the out pointer, which the test
            // then deletes.
            oWriteImageToTAVFile(source.get(), &settings, nullptr, &screen, nullptr, 0);
            EXPECT_NE(screen, nullptr) << value;
            delete screen;
            // Setting the value again after switching to PNG keeps the tested value when the
            // setting under test is the conversion type itself.
            settings.ConversionType = ConversionType::PNG;
            setting.vSet(&settings, value);
            Image *resized = nullptr;
            oWriteImageToPNGFile(source.get(), &settings, nullptr, &resized);
            EXPECT_NE(resized, nullptr) << value;
            delete resized;
            EXPECT_EQ(iGetErrorReportCount(), reports) << value << ": " << pcGetLastErrorMessage();
        }
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Writes one real file for a given field value and returns its bytes. The file is named after
    // the value and ends in ".tav" or ".res" by type.
    const auto bytesOf = [&](uint32_t type, int32_t ConversionSettings::*field, int32_t value) {
        // Interlaced, so that the screen holds more bytes than a block.
        ConversionSettings settings = oDefaults();
        settings.ConversionType = type;
        settings.InterlacedMode = 1;
        settings.*field = value;
        const QString name = folder.filePath(QStringLiteral("out%1").arg(value));
        const QString file = name + (type == ConversionType::TAV ? QStringLiteral(".tav") : QStringLiteral(".res"));
        // Removes any earlier file of that name first, so a write that produced nothing cannot be
        // hidden by stale bytes.
        QFile::remove(file);
        oWriteImageToFile(source.get(), QFile::encodeName(name).constData(), &settings, nullptr);
        QFile written(file);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly)) << file.toStdString();
        return written.readAll();
    };
    // TAVBlockSize and ResourcePaletteSize, each with the conversion type that writes it, are the
    // fields whose bounds the engine also applies itself.
    for (const auto &[type, field] : {std::pair{ConversionType::TAV, &ConversionSettings::TAVBlockSize},
                                      std::pair{ConversionType::RES, &ConversionSettings::ResourcePaletteSize}}) {
        const SettingDescriptor &setting = oGetSetting(field);
        SCOPED_TRACE(oDescribe(setting));
        const int32_t low = int32_t(setting.minimum);
        const int32_t high = int32_t(setting.maximum);
        const QByteArray atLow = bytesOf(type, field, low);
        const QByteArray atHigh = bytesOf(type, field, high);
        // A non-empty file at the minimum shows the write succeeded, so the equal-bytes checks
        // compare real output.
        EXPECT_FALSE(atLow.isEmpty());
        // One step past each end gives the same bytes as that end, so the engine holds the value
        // exactly where the table does.
        EXPECT_EQ(bytesOf(type, field, low - 1), atLow);
        EXPECT_EQ(bytesOf(type, field, high + 1), atHigh);
        // The end itself is a value of its own.
        EXPECT_NE(bytesOf(type, field, high - 1), atHigh);
    }
}

} // namespace
