/*
 * Tests the window's setting widgets: the values shown after start, and how combo boxes, check
 * boxes, thousandths sliders and line edits write their fields. It also covers how a refresh pulls
 * off-grid or out-of-range fields onto the widgets, the interlock between the two Bayer
 * thresholds, the reset button and the rules that enable or disable widgets. Every test reaches
 * the window's shared state through oState. It edits settings, sourceImage, clipboardHasImage or
 * capturing directly, then calls vUpdateWidgetsFromSettings or grab to push that state to the
 * widgets; or it drives a widget and reads the field the widget wrote. Each window is built on a
 * store emptied by the fixture or by vClearStore.
 */
#include "colorbutton.h"
#include "form.h"
#include "image.h"
#include "settings.h"
#include "testphoto.h"
#include "window.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using CS = ConversionSettings;

// Ties a thousandths slider to the label that shows its value and to the double field it writes,
// where position p stores p * 0.001.
struct ThousandthsSlider {
    QSlider *slider;
    QLabel *label;
    double CS::*field;
};

// The eight thousandths sliders, in the order the refresh sets them.
std::vector<ThousandthsSlider> oThousandthsSliders(const Ui_Window &ui) {
    // The refresh survival test indexes this vector, so the order matters: index 1 is the low
    // Bayer threshold and index 2 the high one.
    return {
        {ui.BrightnessWeight, ui.BrightnessWeight_value, &CS::BrightnessWeight},
        {ui.BayerLowThreshold, ui.BayerLowThreshold_value, &CS::BayerLowThreshold},
        {ui.BayerHighThreshold, ui.BayerHighThreshold_value, &CS::BayerHighThreshold},
        {ui.ErrorDiffusionFactor, ui.ErrorDiffusionFactor_value, &CS::ErrorDiffusionFactor},
        {ui.PaletteDetailsEnhancement, ui.PaletteDetailsEnhancement_value, &CS::PaletteDetailsEnhancement},
        {ui.Screen2DetailsEnhancement, ui.Screen2DetailsEnhancement_value, &CS::Screen2DetailsEnhancement},
        {ui.YJKDetailsEnhancement, ui.YJKDetailsEnhancement_value, &CS::YJKDetailsEnhancement},
        {ui.BayerFactor, ui.BayerFactor_value, &CS::BayerFactor},
    };
}

// Reads the text of a label or line edit. Any other widget gives "?", which matches no expected
// text, so a wrong widget type fails visibly.
std::string oText(const QWidget *widget) {
    if (const QLabel *label = qobject_cast<const QLabel *>(widget))
        return label->text().toStdString();
    if (const QLineEdit *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text().toStdString();
    return "?";
}

// Every widget whose enabled state the refresh decides.
const char *const kRuledWidgets[] = {
    "ScreenMode", "ScreenMode_label", "DitheringMode", "BayerFactor", "BayerFactor_value", "BayerFactor_label",
    "BayerLowThreshold", "BayerLowThreshold_label", "BayerLowThreshold_value", "BayerHighThreshold",
    "BayerHighThreshold_label", "BayerHighThreshold_value", "OutputSizeType", "OutputSizeType_label",
    "ErrorDiffusionFactor", "ErrorDiffusionFactor_label", "ErrorDiffusionFactor_value", "AverageError_label",
    "AverageErrorR", "AverageErrorG", "AverageErrorB", "AverageErrorRGB", "AverageErrorR_label",
    "AverageErrorG_label", "AverageErrorB_label", "AverageErrorRGB_label", "FitMode", "FitMode_label",
    "HorizontalShift", "HorizontalShift_label", "HorizontalShift_value", "BrightnessWeight",
    "BrightnessWeight_label", "BrightnessWeight_value", "CustomInputAspectRatio", "CustomOutputAspectRatio",
    "OutputWidth", "OutputHeight", "Screen10Palette", "SaveImage", "Copy", "Paste", "SavePalette", "LoadPalette",
    "Screen2DetailsEnhancement", "Screen2DetailsEnhancement_value", "Screen2DetailsEnhancement_label",
    "PaletteDetailsEnhancement", "PaletteDetailsEnhancement_label", "PaletteDetailsEnhancement_value",
    "YJKDetailsEnhancement", "YJKDetailsEnhancement_label", "YJKDetailsEnhancement_value", "PaletteType",
    "PaletteType_label", "RGB2YJKMethod", "RGB2YJKMethod_label", "DeltaMethod", "DeltaMethod_label",
    "InterlacedMode", "R", "G", "B", "R_value", "G_value", "B_value", "R_label", "G_label", "B_label",
    "GetFromImage",
};

// Widgets that the refresh never disables.
const char *const kAlwaysEnabledWidgets[] = {
    "ConversionType", "ResizeFilter", "DisplayFilter", "YJK2RGBInterpolation", "InputAspectRatioType",
    "OutputAspectRatioType", "RealMSXAspectRatio", "ConversionType_label", "ResizeFilter_label",
    "DisplayFilter_label", "YJK2RGBInterpolation_label", "InputAspectRatioType_label",
    "OutputAspectRatioType_label", "RealMSXAspectRatio_label", "DitheringMode_label", "x_label", "color0",
    "color15", "CaptureFromCamera", "ResetToDefaults", "About", "CommandLine", "CommandLine_label",
    "GlobalOptions", "CustomPalette", "PNGOptions", "MSXFormatsOption", "GlobalOptions_frame", "renderArea",
};

// Each test builds its Window on the empty store that EmptyStoreTest provides, so no case depends
// on another's saved values.
class SettingsWidgetsTest : public EmptyStoreTest {};

TEST_F(SettingsWidgetsTest, RightAfterStartTheWidgetsShowTheDefaults) {
    Window window(nullptr);
    // grab paints the window, which writes the widgets. The texts below show reals with three
    // decimals, and the shift and the sizes as plain integers.
    window.grab();
    const Ui_Window &ui = oState(window).ui;
    const std::vector<std::pair<const QWidget *, const char *>> texts = {
        {ui.BrightnessWeight_value, "1.000"},
        {ui.ErrorDiffusionFactor_value, "0.800"},
        {ui.PaletteDetailsEnhancement_value, "1.000"},
        {ui.Screen2DetailsEnhancement_value, "1.000"},
        {ui.YJKDetailsEnhancement_value, "1.000"},
        {ui.BayerFactor_value, "0.100"},
        {ui.BayerLowThreshold_value, "0.000"},
        {ui.BayerHighThreshold_value, "1.000"},
        {ui.HorizontalShift_value, "0"},
        {ui.CustomInputAspectRatio, "1.000"},
        {ui.CustomOutputAspectRatio, "1.000"},
        {ui.OutputWidth, "256"},
        {ui.OutputHeight, "212"},
    };
    for (const auto &[widget, text] : texts)
        EXPECT_EQ(oText(widget), text) << widget->objectName().toStdString();
    // The thousandths sliders sit at their defaults times 1000: 1.0 at position 1000, 0.8 at 800.
    EXPECT_EQ(ui.BrightnessWeight->value(), 1000);
    EXPECT_EQ(ui.ErrorDiffusionFactor->value(), 800);
    EXPECT_EQ(ui.ScreenMode->currentIndex(), 5);

    // The refresh stored the sliders' values back, and they are the defaults.
    ConversionSettings defaults;
    defaults.vSetDefaults();
    // Matching vSetDefaults shows that reading the positions back as position * 0.001 moved no
    // field off its default.
    EXPECT_TRUE(oState(window).settings.bEquals(defaults));
}

TEST_F(SettingsWidgetsTest, ComboBoxesAndCheckBoxesStoreWhatTheyShow) {
    Window window(nullptr);
    window.grab();
    const Ui_Window &ui = oState(window).ui;
    const std::vector<std::pair<QComboBox *, uint32_t CS::*>> comboBoxes = {
        {ui.ConversionType, &CS::ConversionType},
        {ui.DeltaMethod, &CS::DeltaMethod},
        {ui.DisplayFilter, &CS::DisplayFilter},
        {ui.DitheringMode, &CS::DitheringMode},
        {ui.FitMode, &CS::FitMode},
        {ui.InputAspectRatioType, &CS::InputAspectRatioType},
        {ui.OutputAspectRatioType, &CS::OutputAspectRatioType},
        {ui.OutputSizeType, &CS::OutputSizeType},
        {ui.PaletteType, &CS::PaletteType},
        {ui.RGB2YJKMethod, &CS::RGB2YJKMethod},
        {ui.ResizeFilter, &CS::ResizeFilter},
        {ui.ScreenMode, &CS::ScreenMode},
        {ui.YJK2RGBInterpolation, &CS::YJK2RGBInterpolation},
    };
    for (const auto &[box, field] : comboBoxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        for (int index = box->count() - 1; index >= 0; --index) {
            box->setCurrentIndex(index);
            // The field must equal the index at every item, so each box's item order and its
            // field's numbering match one to one.
            EXPECT_EQ(oState(window).settings.*field, uint32_t(index));
        }
    }

    const std::vector<std::pair<QCheckBox *, uint8_t CS::*>> checkBoxes = {
        {ui.InterlacedMode, &CS::InterlacedMode},
        {ui.RealMSXAspectRatio, &CS::RealMSXAspectRatio},
        {ui.Screen10Palette, &CS::Screen10Palette},
    };
    for (const auto &[box, field] : checkBoxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setChecked(true);
        // Checking and unchecking must store exactly 1 and 0, never another non-zero byte.
        EXPECT_EQ(oState(window).settings.*field, 1);
        box->setChecked(false);
        EXPECT_EQ(oState(window).settings.*field, 0);
    }

    // The refresh shows what a store edited by hand may hold: a flag of any
    // non-zero byte is checked.
    oState(window).settings.InterlacedMode = 7;
    oState(window).settings.ScreenMode = ScreenMode::Screen12;
    // The refresh is driven from fields set by hand, without a widget signal, as after loading a
    // store.
    window.vUpdateWidgetsFromSettings();
    EXPECT_TRUE(ui.InterlacedMode->isChecked());
    EXPECT_EQ(ui.ScreenMode->currentIndex(), 7);
}

// Positions where position x 0.001 and position / 1000 differ are in the
// table, so the field is the product.
TEST_F(SettingsWidgetsTest, SlidersStoreThousandthsAndShowThemInTheirLabels) {
    Window window(nullptr);
    window.grab();
    const Ui_Window &ui = oState(window).ui;
    for (const ThousandthsSlider &entry : oThousandthsSliders(ui)) {
        SCOPED_TRACE(entry.slider->objectName().toStdString());
        // The positions cover both ends and values where position * 0.001 and position / 1000 give
        // different doubles. Those past a slider's ends are skipped.
        const int positions[] = {entry.slider->minimum(), 9, 1001, 10008, 40999, entry.slider->maximum()};
        for (int position : positions) {
            if (position < entry.slider->minimum() || position > entry.slider->maximum())
                continue;
            // Neither threshold may pass the other.
            if (entry.slider == ui.BayerLowThreshold)
                ui.BayerHighThreshold->setValue(1000);
            // Putting the low threshold at 0 before the high one moves keeps the interlock from
            // stopping the high slider. Putting the high one at 1000 does the same for the low.
            if (entry.slider == ui.BayerHighThreshold)
                ui.BayerLowThreshold->setValue(0);
            entry.slider->setValue(position);
            // EXPECT_EQ on doubles is exact, so the field must be bit for bit position * 0.001.
            EXPECT_EQ(oState(window).settings.*entry.field, position * 0.001) << position;
            char text[32];
            // The label shows the field with three decimals, so position 10008 reads "10.008".
            snprintf(text, sizeof text, "%.3f", position * 0.001);
            EXPECT_EQ(entry.label->text().toStdString(), text);
        }
    }
    // Confirms that the positions tell the two formulas apart: at 9 they give different doubles.
    EXPECT_NE(9 * 0.001, 9 / 1000.0);

    // The shift slider stores whole steps into HShift, and its label shows the plain integer,
    // negatives included.
    for (int shift : {-4, 3, 0}) {
        ui.HorizontalShift->setValue(shift);
        EXPECT_EQ(oState(window).settings.HShift, shift);
        EXPECT_EQ(ui.HorizontalShift_value->text(), QString::number(shift));
    }
}

TEST_F(SettingsWidgetsTest, EveryThousandthsPositionSurvivesAnyNumberOfRefreshes) {
    Window window(nullptr);
    window.grab();
    const Ui_Window &ui = oState(window).ui;
    const std::vector<ThousandthsSlider> sliders = oThousandthsSliders(ui);
    // Every position from 0 to 41000 goes through all eight sliders, and two refreshes in a row
    // must then change no slider and no field.
    for (int position = 0; position <= 41000; ++position) {
        // The high threshold first, so the low one never passes it.
        for (int i : {2, 1, 0, 3, 4, 5, 6, 7})
            sliders[i].slider->setValue(position);
        // The state right after the sliders wrote their fields, which both refreshes must leave as
        // it is.
        ConversionSettings before = oState(window).settings;
        // A refresh that read a field, rounded it and wrote a different value back would show on
        // the first pass or the second.
        window.vUpdateWidgetsFromSettings();
        window.vUpdateWidgetsFromSettings();
        // A single flag per position and one ASSERT keep a failure to one message, and stop the
        // loop at the first bad position.
        bool same = oState(window).settings.bEquals(before);
        for (const ThousandthsSlider &entry : sliders) {
            // setValue holds a position to the slider's range, so 41000 on a slider ending at
            // 10000 leaves it at 10000, with the field at 10.0.
            const int expected = std::min(std::max(position, entry.slider->minimum()), entry.slider->maximum());
            same = same && entry.slider->value() == expected && oState(window).settings.*entry.field == expected * 0.001;
        }
        ASSERT_TRUE(same) << position;
    }
}

// What the refresh makes of a field that the slider cannot show: the
// position of the nearest thousandth within range, and the field follows it.
TEST_F(SettingsWidgetsTest, TheRefreshBringsOffGridValuesOntoTheSliders) {
    // Each case stores a value the slider cannot show and gives the position and field expected
    // after a refresh. 0.1236 is 123.6 thousandths, rounded to 124 and stored as 0.124. 2.5 lies
    // past ErrorDiffusionFactor's last position, 1000, so it ends at 1.0. Plus and minus 1e300
    // land on the ends like any other out-of-range value.
    const struct {
        double CS::*field;
        double stored;
        int position;
        double result;
    } cases[] = {
        {&CS::BayerFactor, 0.1236, 124, 0.124},
        {&CS::BayerFactor, 0.0625, 63, 0.063}, // an exact tie rounds away from zero
        {&CS::ErrorDiffusionFactor, 2.5, 1000, 1.0},
        {&CS::ErrorDiffusionFactor, -0.5, 0, 0.0},
        {&CS::BrightnessWeight, 1e300, 10000, 10.0},
        {&CS::BrightnessWeight, -1e300, 0, 0.0},
        {&CS::PaletteDetailsEnhancement, 12.3456, 12346, 12.346},
    };
    for (const auto &c : cases) {
        // A fresh store and window per case, so each value is refreshed from the same start.
        vClearStore();
        Window window(nullptr);
        window.grab();
        oState(window).settings.*c.field = c.stored;
        window.vUpdateWidgetsFromSettings();
        for (const ThousandthsSlider &entry : oThousandthsSliders(oState(window).ui)) {
            // Only the slider bound to the case's field is checked.
            if (entry.field != c.field)
                continue;
            SCOPED_TRACE(entry.slider->objectName().toStdString() + " " + std::to_string(c.stored));
            EXPECT_EQ(entry.slider->value(), c.position);
            // The field is rewritten to the slider's position times 0.001, not left at the stored
            // value.
            EXPECT_EQ(oState(window).settings.*c.field, c.result);
            char text[32];
            snprintf(text, sizeof text, "%.3f", c.result);
            EXPECT_EQ(entry.label->text().toStdString(), text);
        }
    }

    // A shift outside the slider's range becomes its nearer end.
    vClearStore();
    Window window(nullptr);
    window.grab();
    // 9 lies past the shift slider's range, whose nearer end is 4; the field and label follow the
    // slider.
    oState(window).settings.HShift = 9;
    window.vUpdateWidgetsFromSettings();
    EXPECT_EQ(oState(window).ui.HorizontalShift->value(), 4);
    EXPECT_EQ(oState(window).settings.HShift, 4);
    EXPECT_EQ(oState(window).ui.HorizontalShift_value->text(), QStringLiteral("4"));

    // A crossed pair: the low threshold is pulled down to the high one.
    oState(window).settings.BayerLowThreshold = 0.8;
    oState(window).settings.BayerHighThreshold = 0.3;
    window.vUpdateWidgetsFromSettings();
    // Both fields end at the high threshold's 0.3, and the low slider sits at 300 with its label
    // to match.
    EXPECT_EQ(oState(window).settings.BayerLowThreshold, 0.3);
    EXPECT_EQ(oState(window).settings.BayerHighThreshold, 0.3);
    EXPECT_EQ(oState(window).ui.BayerLowThreshold->value(), 300);
    EXPECT_EQ(oState(window).ui.BayerLowThreshold_value->text(), QStringLiteral("0.300"));
}

TEST_F(SettingsWidgetsTest, AThresholdSliderStopsAtTheOtherThreshold) {
    Window window(nullptr);
    window.grab();
    const Ui_Window &ui = oState(window).ui;

    ui.BayerHighThreshold->setValue(300);
    // ASSERT because every later step assumes the high threshold stands at 0.3.
    ASSERT_EQ(oState(window).settings.BayerHighThreshold, 0.3);
    ui.BayerLowThreshold->setValue(700);
    // Asked for 700, the low slider stops at the high threshold's 300, and the field, the label
    // and the high slider all agree on 0.3.
    EXPECT_EQ(ui.BayerLowThreshold->value(), 300);
    EXPECT_EQ(oState(window).settings.BayerLowThreshold, 0.3);
    EXPECT_EQ(ui.BayerLowThreshold_value->text(), QStringLiteral("0.300"));
    EXPECT_EQ(ui.BayerHighThreshold->value(), 300);
    EXPECT_EQ(oState(window).settings.BayerHighThreshold, 0.3);

    // Below the equal pair, the low slider moves freely.
    ui.BayerLowThreshold->setValue(250);
    EXPECT_EQ(oState(window).settings.BayerLowThreshold, 250 * 0.001);
    // Now the high slider is held at the low threshold: asked for 100, it gives 250, and its field
    // equals the low one exactly.
    ui.BayerHighThreshold->setValue(100);
    EXPECT_EQ(ui.BayerHighThreshold->value(), 250);
    EXPECT_EQ(oState(window).settings.BayerHighThreshold, oState(window).settings.BayerLowThreshold);
    EXPECT_EQ(ui.BayerHighThreshold_value->text(), QStringLiteral("0.250"));
    EXPECT_EQ(ui.BayerLowThreshold->value(), 250);

    // A high threshold off the grid: the slider stops on the nearest
    // position, the field on the exact limit.
    oState(window).settings.BayerHighThreshold = 0.3004;
    ui.BayerLowThreshold->setValue(900);
    EXPECT_EQ(ui.BayerLowThreshold->value(), 300);
    // The two fields therefore compare equal, although 0.3004 lies off the thousandths grid.
    EXPECT_EQ(oState(window).settings.BayerLowThreshold, 0.3004);
    EXPECT_EQ(ui.BayerLowThreshold_value->text(), QStringLiteral("0.300"));
}

TEST_F(SettingsWidgetsTest, LineEditsStorePositiveNumbersHeldToTheirLimits) {
    // Marks a ratio that must stay unchanged; -1 cannot be a stored ratio, since the edits accept
    // only positive numbers.
    const double kKeep = -1.0;
    // Rows for rejection and limits. "abc", "0", "", "-2", the infinities, NaN, "1e400" and "0x10"
    // leave every field as it was. "99999999999" is a ratio held to 100, but no size. "640" is a
    // size as typed and a ratio held to 100. "16385" and "100000" are held to 16384, and "0.004"
    // is held to the ratio's lower end, 0.01. Fractions such as "1.375" change only the ratios,
    // and " 3 " with spaces is taken by both.
    const struct {
        const char *text;
        double ratio;            // kKeep: the field keeps its value
        int size;                // 0: the field keeps its value
        const char *ratioShown;  // what the ratio edits show after; nullptr: the text as typed
        const char *sizeShown;   // the same for the size edits
    } cases[] = {
        {"abc", kKeep, 0, nullptr, nullptr},
        {"0", kKeep, 0, nullptr, nullptr},
        {"0.000", kKeep, 0, nullptr, nullptr},
        {"", kKeep, 0, nullptr, nullptr},
        {"-2", kKeep, 0, nullptr, nullptr},
        {"inf", kKeep, 0, nullptr, nullptr},
        {"-inf", kKeep, 0, nullptr, nullptr},
        {"nan", kKeep, 0, nullptr, nullptr},
        {"1e400", kKeep, 0, nullptr, nullptr},
        {"99999999999", 100.0, 0, "100.000", nullptr},
        {"2.5", 2.5, 0, nullptr, nullptr},
        {" 3 ", 3.0, 3, nullptr, nullptr},
        {"640", 100.0, 640, "100.000", nullptr},
        {"16385", 100.0, 16384, "100.000", "16384"},
        {"100000", 100.0, 16384, "100.000", "16384"},
        {"1", 1.0, 1, nullptr, nullptr},
        {"1.375", 1.375, 0, nullptr, nullptr},
        {"0.004", 0.01, 0, "0.010", nullptr},
        {"100.5", 100.0, 0, "100.000", nullptr},
        {"0x10", kKeep, 0, nullptr, nullptr},
    };
    Window window(nullptr);
    window.grab();
    const Ui_Window &ui = oState(window).ui;
    const CS before = oState(window).settings;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        // Every edit gets the same text, so one row tests all four fields.
        for (QLineEdit *edit : {ui.CustomInputAspectRatio, ui.CustomOutputAspectRatio, ui.OutputWidth, ui.OutputHeight})
            edit->setText(text);
        // Two edits are confirmed with returnPressed and two with editingFinished, so each signal
        // is shown to store a value.
        emit ui.CustomInputAspectRatio->returnPressed();
        emit ui.CustomOutputAspectRatio->editingFinished();
        emit ui.OutputWidth->returnPressed();
        emit ui.OutputHeight->editingFinished();
        // A kept ratio stays at 1.0, the value each row is reset to below.
        const double ratio = c.ratio == kKeep ? 1.0 : c.ratio;
        EXPECT_EQ(oState(window).settings.CustomInputAspectRatio, ratio);
        EXPECT_EQ(oState(window).settings.CustomOutputAspectRatio, ratio);
        // A size of 0 in the row means the field keeps the value it had before the first row.
        EXPECT_EQ(oState(window).settings.OutputWidth, c.size == 0 ? before.OutputWidth : c.size);
        EXPECT_EQ(oState(window).settings.OutputHeight, c.size == 0 ? before.OutputHeight : c.size);
        // A value held to its limits is shown as it is used; any other text
        // stays as typed.
        const QString ratioShown = c.ratioShown ? QString::fromLatin1(c.ratioShown) : text;
        const QString sizeShown = c.sizeShown ? QString::fromLatin1(c.sizeShown) : text;
        EXPECT_EQ(ui.CustomInputAspectRatio->text(), ratioShown);
        EXPECT_EQ(ui.CustomOutputAspectRatio->text(), ratioShown);
        EXPECT_EQ(ui.OutputWidth->text(), sizeShown);
        EXPECT_EQ(ui.OutputHeight->text(), sizeShown);

        // Putting the fields back after each row means every row starts from the same values,
        // whatever the previous row stored; the edits' text is replaced by the next row.
        oState(window).settings.CustomInputAspectRatio = 1.0;
        oState(window).settings.CustomOutputAspectRatio = 1.0;
        oState(window).settings.OutputWidth = before.OutputWidth;
        oState(window).settings.OutputHeight = before.OutputHeight;
    }

    // The command line names the size in use, which the field shows.
    oState(window).settings.ConversionType = ConversionType::PNG;
    oState(window).settings.OutputSizeType = OutputSizeType::Custom;
    oState(window).sourceImage.reset(poMakePhotoLikeImage(32, 24));
    ui.OutputWidth->setText(QStringLiteral("100000"));
    emit ui.OutputWidth->returnPressed();
    window.vDoUpdatePreviewImage();
    // 100000 is held to 16384 in the edit, and the command line names the held width, not the
    // typed one.
    EXPECT_EQ(ui.OutputWidth->text(), QStringLiteral("16384"));
    EXPECT_TRUE(ui.CommandLine->text().contains(QStringLiteral(" -ow16384"))) << ui.CommandLine->text().toStdString();
    oState(window).sourceImage.reset();
    // Restores the picture-free state and the starting settings for the checks below.
    oState(window).settings = before;

    // The next refresh writes the fields back.
    ui.OutputWidth->setText(QStringLiteral("abc"));
    emit ui.OutputWidth->returnPressed();
    window.vUpdateWidgetsFromSettings();
    // "abc" was refused and stayed as typed, and the refresh replaces it with the field's 256.
    EXPECT_EQ(ui.OutputWidth->text(), QStringLiteral("256"));

    // Shown with three decimals, by the C library's rules: an exact tie
    // goes to the even digit. Confirming the shown text stores it.
    oState(window).settings.CustomInputAspectRatio = 4.0 / 3.0;
    oState(window).settings.CustomOutputAspectRatio = 1.0625;
    window.vUpdateWidgetsFromSettings();
    // 4/3 is 1.3333..., which rounds down to "1.333".
    EXPECT_EQ(ui.CustomInputAspectRatio->text(), QStringLiteral("1.333"));
    EXPECT_EQ(ui.CustomOutputAspectRatio->text(), QStringLiteral("1.062"));
    emit ui.CustomInputAspectRatio->returnPressed();
    // Confirming the shown "1.333" stores exactly 1.333, dropping the rest of 4/3, so the value in
    // use is the one on screen.
    EXPECT_EQ(oState(window).settings.CustomInputAspectRatio, 1.333);
}

TEST_F(SettingsWidgetsTest, ResetPutsTheDefaultsBackAndClearsTheSelection) {
    Window window(nullptr);
    window.grab();
    const Ui_Window &ui = oState(window).ui;
    // Moves two widgets off their defaults and selects palette entry 4 in red.
    ui.ScreenMode->setCurrentIndex(2);
    ui.BayerFactor->setValue(500);
    oState(window).settings.SelectedPaletteEntry = 4;
    oState(window).settings.CustomPalette[4] = Color{255, 0, 0, 0};
    // The paint writes the widgets, which enables the R, G and B controls for the selected entry.
    window.grab();
    ASSERT_TRUE(ui.R->isEnabled());
    ASSERT_EQ(ui.R->value(), 7);

    // The click resets the settings at once; the widgets change only on the next paint.
    ui.ResetToDefaults->click();
    ConversionSettings defaults;
    defaults.vSetDefaults();
    EXPECT_TRUE(oState(window).settings.bEquals(defaults));
    EXPECT_TRUE(oState(window).preview.oGetSnapshot().bEquals(ConversionSettings()));
    // No widget written yet.
    EXPECT_EQ(ui.ScreenMode->currentIndex(), 2);

    // The paint after the reset writes the defaults to the widgets and disables the colour
    // controls, since no entry is selected.
    window.grab();
    EXPECT_EQ(ui.ScreenMode->currentIndex(), 5);
    EXPECT_EQ(ui.BayerFactor_value->text(), QStringLiteral("0.100"));
    EXPECT_FALSE(ui.R->isEnabled());
    EXPECT_FALSE(ui.B_label->isEnabled());
    // The R slider keeps its last position; only its enabled state changes.
    EXPECT_EQ(ui.R->value(), 7);
    // Each of the 16 palette buttons is deselected and shows the kMSX1Palette colour of its index,
    // compared byte for byte.
    for (int i = 0; i < 16; ++i) {
        EXPECT_FALSE(poButton(window, i)->selected) << i;
        EXPECT_EQ(std::memcmp(&poButton(window, i)->color, &kMSX1Palette[i], sizeof(Color)), 0) << i;
    }
    // Painting leaves the reset settings as they were.
    EXPECT_TRUE(oState(window).settings.bEquals(defaults));
}

TEST_F(SettingsWidgetsTest, EnableRulesFollowTheSettingsAndTheWindowFacts) {
    // A case names a state, a function that applies it to a fresh window, and the exact list of
    // ruled widgets that must then be enabled.
    struct Case {
        const char *name;
        void (*setUp)(Window &);
        std::vector<const char *> enabled;
    };
    // Groups of widgets that are enabled together, joined per case below.
    const std::vector<const char *> kMSX = {
        "ScreenMode", "ScreenMode_label", "DitheringMode", "AverageError_label", "AverageErrorR",
        "AverageErrorG", "AverageErrorB", "AverageErrorRGB", "AverageErrorR_label", "AverageErrorG_label",
        "AverageErrorB_label", "AverageErrorRGB_label", "FitMode", "FitMode_label", "HorizontalShift",
        "HorizontalShift_label", "HorizontalShift_value", "DeltaMethod", "DeltaMethod_label", "SavePalette",
        "LoadPalette"};
    const std::vector<const char *> kErrorDiffusion = {"ErrorDiffusionFactor", "ErrorDiffusionFactor_label",
                                                       "ErrorDiffusionFactor_value"};
    const std::vector<const char *> kPalette = {"PaletteType", "PaletteType_label", "GetFromImage"};
    const std::vector<const char *> kAutoPalette = {"PaletteDetailsEnhancement", "PaletteDetailsEnhancement_label",
                                                    "PaletteDetailsEnhancement_value"};
    const std::vector<const char *> kYJK = {"RGB2YJKMethod", "RGB2YJKMethod_label"};
    const std::vector<const char *> kRGB = {"R", "G", "B", "R_value", "G_value", "B_value",
                                            "R_label", "G_label", "B_label"};
    // Concatenates the groups in order; a name in two groups shows as a duplicate in the size
    // check in the loop.
    auto join = [](std::initializer_list<std::vector<const char *>> parts) {
        std::vector<const char *> all;
        for (const auto &part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<Case> cases = {
        {"defaults", [](Window &) {}, {"OutputSizeType", "OutputSizeType_label", "SavePalette", "LoadPalette"}},
        {"defaults with a picture on the clipboard", [](Window &w) { oState(w).clipboardHasImage = true; },
         {"OutputSizeType", "OutputSizeType_label", "SavePalette", "LoadPalette", "Paste"}},
        {"defaults with a picture loaded",
         [](Window &w) { oState(w).sourceImage.reset(new Image(4, 4, 3, 0, 1.0)); },
         {"OutputSizeType", "OutputSizeType_label", "SavePalette", "LoadPalette", "SaveImage", "Copy"}},
        {"PNG of a custom size and aspects",
         [](Window &w) {
             oState(w).settings.OutputSizeType = OutputSizeType::Custom;
             oState(w).settings.InputAspectRatioType = AspectRatioType::Custom;
             oState(w).settings.OutputAspectRatioType = AspectRatioType::Custom;
             oState(w).settings.DeltaMethod = DeltaMethod::Tessel;
         },
         {"OutputSizeType", "OutputSizeType_label", "SavePalette", "LoadPalette", "FitMode", "FitMode_label",
          "OutputWidth", "OutputHeight", "CustomInputAspectRatio", "CustomOutputAspectRatio", "BrightnessWeight",
          "BrightnessWeight_label", "BrightnessWeight_value"}},
        {"PNG 640x480 with screen 10",
         [](Window &w) {
             // A 640x480 PNG with screen 10 enables fit mode, the screen 10 palette box and the
             // YJK method, without any MSX control.
             oState(w).settings.OutputSizeType = OutputSizeType::S640x480;
             oState(w).settings.ScreenMode = ScreenMode::Screen10;
         },
         join({{"OutputSizeType", "OutputSizeType_label", "SavePalette", "LoadPalette", "FitMode",
                "FitMode_label", "Screen10Palette"},
               kYJK})},
        {"SC screen 8 with an Auto palette",
         [](Window &w) { oState(w).settings.ConversionType = ConversionType::SC; },
         join({kMSX, kErrorDiffusion, {"InterlacedMode"}})},
        {"SC screen 10 without its palette",
         [](Window &w) {
             oState(w).settings.ConversionType = ConversionType::SC;
             oState(w).settings.ScreenMode = ScreenMode::Screen10;
         },
         join({kMSX, kErrorDiffusion, kYJK,
               {"InterlacedMode", "Screen10Palette", "YJKDetailsEnhancement", "YJKDetailsEnhancement_label",
                "YJKDetailsEnhancement_value"}})},
        {"SC screen 10 with its palette",
         [](Window &w) {
             oState(w).settings.ConversionType = ConversionType::SC;
             oState(w).settings.ScreenMode = ScreenMode::Screen10;
             oState(w).settings.Screen10Palette = 1;
         },
         join({kMSX, kErrorDiffusion, kYJK, kPalette, kAutoPalette,
               {"InterlacedMode", "Screen10Palette", "YJKDetailsEnhancement", "YJKDetailsEnhancement_label",
                "YJKDetailsEnhancement_value"}})},
        {"TAV screen 12 with Bayer dithering",
         [](Window &w) {
             oState(w).settings.ConversionType = ConversionType::TAV;
             oState(w).settings.ScreenMode = ScreenMode::Screen12;
             oState(w).settings.DitheringMode = DitheringMode::Bayer8x8;
             oState(w).settings.Screen10Palette = 1;
         },
         join({kMSX, kYJK,
               {"InterlacedMode", "YJKDetailsEnhancement", "YJKDetailsEnhancement_label",
                "YJKDetailsEnhancement_value", "BayerFactor", "BayerFactor_value", "BayerFactor_label",
                "BayerLowThreshold", "BayerLowThreshold_label", "BayerLowThreshold_value", "BayerHighThreshold",
                "BayerHighThreshold_label", "BayerHighThreshold_value"}})},
        {"ZEM screen 2 with a custom palette, no dithering, an entry selected",
         [](Window &w) {
             oState(w).settings.ConversionType = ConversionType::ZEM;
             oState(w).settings.ScreenMode = ScreenMode::Screen2;
             oState(w).settings.PaletteType = PaletteType::Custom;
             oState(w).settings.DitheringMode = DitheringMode::None;
             oState(w).settings.InterlacedMode = 1;
             oState(w).settings.SelectedPaletteEntry = 0;
         },
         join({kMSX, kPalette, kRGB,
               {"Screen2DetailsEnhancement", "Screen2DetailsEnhancement_value", "Screen2DetailsEnhancement_label"}})},
        {"SR screen 5 with Bayer 2x2 and Tessel",
         [](Window &w) {
             oState(w).settings.ConversionType = ConversionType::SR;
             oState(w).settings.ScreenMode = ScreenMode::Screen5;
             oState(w).settings.DitheringMode = DitheringMode::Bayer2x2;
             oState(w).settings.DeltaMethod = DeltaMethod::Tessel;
             oState(w).settings.OutputSizeType = OutputSizeType::Custom;
         },
         join({kMSX, kPalette, kAutoPalette,
               {"InterlacedMode", "BrightnessWeight", "BrightnessWeight_label", "BrightnessWeight_value",
                "BayerFactor", "BayerFactor_value", "BayerFactor_label", "BayerLowThreshold",
                "BayerLowThreshold_label", "BayerLowThreshold_value", "BayerHighThreshold",
                "BayerHighThreshold_label", "BayerHighThreshold_value"}})},
        {"SC screen 3 with Bayer 4x4",
         [](Window &w) {
             oState(w).settings.ConversionType = ConversionType::SC;
             oState(w).settings.ScreenMode = ScreenMode::Screen3;
             oState(w).settings.DitheringMode = DitheringMode::Bayer4x4;
         },
         join({kMSX, kPalette, kAutoPalette,
               {"BayerFactor", "BayerFactor_value", "BayerFactor_label", "BayerLowThreshold",
                "BayerLowThreshold_label", "BayerLowThreshold_value", "BayerHighThreshold",
                "BayerHighThreshold_label", "BayerHighThreshold_value"}})},
        {"capture mode with a picture, the clipboard and an SC screen 5",
         [](Window &w) {
             oState(w).settings.ConversionType = ConversionType::SC;
             oState(w).settings.ScreenMode = ScreenMode::Screen5;
             oState(w).sourceImage.reset(new Image(4, 4, 3, 0, 1.0));
             oState(w).clipboardHasImage = true;
             oState(w).capturing = true;
         },
         [&] {
             // In capture mode the palette load and save buttons drop out of the list the SC
             // screen 5 groups would give; everything else stays.
             std::vector<const char *> names;
             for (const char *name : join({kMSX, kErrorDiffusion, kPalette, kAutoPalette, {"InterlacedMode"}}))
                 if (std::string(name) != "SavePalette" && std::string(name) != "LoadPalette")
                     names.push_back(name);
             return names;
         }()},
    };
    // Guards the list itself: 70 distinct names, so a name entered twice is caught.
    ASSERT_EQ(std::set<std::string>(std::begin(kRuledWidgets), std::end(kRuledWidgets)).size(), 70u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vClearStore();
        Window window(nullptr);
        // The clipboard flag is forced off before the first paint, so the case decides it,
        // whatever the system clipboard holds.
        oState(window).clipboardHasImage = false;
        window.grab();
        c.setUp(window);
        // The refresh applies the enable rules to the state the case set up.
        window.vUpdateWidgetsFromSettings();
        const std::set<std::string> expected(c.enabled.begin(), c.enabled.end());
        // A duplicate in a case's list shrinks the set and fails here.
        EXPECT_EQ(expected.size(), c.enabled.size());
        for (const char *name : kRuledWidgets) {
            QWidget *widget = poWidget(window, name);
            // A name the window does not have is skipped rather than failed.
            if (widget != nullptr) {
                // A ruled widget must be enabled when its name is listed and disabled otherwise.
                EXPECT_EQ(widget->isEnabled(), expected.count(name) == 1) << name;
            }
        }
        for (const char *name : kAlwaysEnabledWidgets) {
            QWidget *widget = poWidget(window, name);
            if (widget != nullptr) {
                // These widgets stay enabled in every case, whatever state it sets.
                EXPECT_TRUE(widget->isEnabled()) << name;
            }
        }
    }
}

TEST_F(SettingsWidgetsTest, NonMSXTypesEnableTheOutputSizeAndNotTheScreen) {
    // For each output that is not an MSX format, the screen, palette, interlace and average error
    // controls are disabled, while output size, width and fit are enabled, even with Screen5
    // selected.
    for (uint32_t type : {ConversionType::PNG, ConversionType::SPR, ConversionType::RAW, ConversionType::RES}) {
        // kTexts, indexed by the type, names each pass in the trace.
        SCOPED_TRACE(ConversionType::kTexts[type]);
        vClearStore();
        Window window(nullptr);
        window.grab();
        oState(window).settings.ConversionType = type;
        oState(window).settings.ScreenMode = ScreenMode::Screen5;
        oState(window).settings.OutputSizeType = OutputSizeType::Custom;
        window.vUpdateWidgetsFromSettings();
        const Ui_Window &ui = oState(window).ui;
        EXPECT_FALSE(ui.ScreenMode->isEnabled());
        EXPECT_FALSE(ui.PaletteType->isEnabled());
        EXPECT_FALSE(ui.InterlacedMode->isEnabled());
        EXPECT_FALSE(ui.AverageErrorRGB->isEnabled());
        EXPECT_TRUE(ui.OutputSizeType->isEnabled());
        EXPECT_TRUE(ui.OutputWidth->isEnabled());
        EXPECT_TRUE(ui.FitMode->isEnabled());
    }
}

} // namespace
