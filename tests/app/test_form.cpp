/*
 * Checks the generated Ui_Window form and its helper functions against tables of expected values.
 * kRows lists every widget in creation order, each with a member accessor built by ROW, its class,
 * its parent's name, its geometry, its text and a kind that sets alignment, background fill and
 * bold font. kSliders lists slider ranges. The FormTest fixture runs setupUi on a bare QWidget
 * before each test. The tests then compare names, geometry, stacking, focus order, slider
 * settings, translation, the combo box entries from vFillComboBoxes and the tool tips from
 * vSetToolTips against the tables.
 */
#include "colorbutton.h"
#include "form.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QTranslator>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Plain means left-aligned and vertically centred text; Centred means AlignCenter; Frame means a
// raised StyledPanel QFrame; Title means a bold, background-filled section label that is not
// centred.
enum Kind { Plain, Centred, Frame, Title };

// One expected widget. poField reads that widget's pointer out of a Ui_Window, so every row can be
// checked without naming the member again.
struct WidgetRow {
    const char *name;
    QWidget *(*poField)(const Ui_Window &ui);
    const char *className;
    // The parent is checked by object name, so "Window" refers to the fixture's top-level widget.
    const char *parent;
    QRect geometry;
    const char *text; // nullptr: a widget that takes no text
    Kind kind;
};

// ROW turns the member name and the class name into strings, so a row's name always matches the
// member it reads. The lambda captures nothing, so it converts to the plain function pointer that
// poField expects.
#define ROW(member, cls, parent, x, y, w, h, text, kind)                                                             \
    {#member, [](const Ui_Window &ui) -> QWidget * { return ui.member; }, #cls, parent, QRect(x, y, w, h), text, kind}

// Every widget of the form, in creation order.
const WidgetRow kRows[] = {
    ROW(PNGOptions_frame, QFrame, "Window", 1370, 20, 271, 61, nullptr, Frame),
    ROW(OutputSizeType_label, QLabel, "PNGOptions_frame", 10, 10, 101, 17, "Output size", Centred),
    ROW(x_label, QLabel, "PNGOptions_frame", 180, 30, 21, 21, "x", Centred),
    ROW(OutputWidth, QLineEdit, "PNGOptions_frame", 120, 30, 61, 25, nullptr, Centred),
    ROW(OutputHeight, QLineEdit, "PNGOptions_frame", 200, 30, 61, 25, nullptr, Centred),
    ROW(CustomPalette, QLabel, "Window", 1040, 230, 111, 17, "Custom palette", Title),
    ROW(GlobalOptions_frame, QFrame, "Window", 1030, 20, 331, 201, nullptr, Frame),
    ROW(ConversionType, QComboBox, "GlobalOptions_frame", 10, 30, 91, 25, nullptr, Plain),
    ROW(ConversionType_label, QLabel, "GlobalOptions_frame", 10, 10, 91, 21, "Convert to", Centred),
    ROW(FitMode_label, QLabel, "GlobalOptions_frame", 120, 10, 91, 21, "Fit mode", Centred),
    ROW(ResizeFilter_label, QLabel, "GlobalOptions_frame", 10, 60, 91, 41, "Resize filter", Centred),
    ROW(DisplayFilter_label, QLabel, "GlobalOptions_frame", 120, 60, 91, 41, "Display\nfilter", Centred),
    ROW(FitMode, QComboBox, "GlobalOptions_frame", 120, 30, 91, 25, nullptr, Plain),
    ROW(DisplayFilter, QComboBox, "GlobalOptions_frame", 120, 100, 91, 25, nullptr, Plain),
    ROW(ResizeFilter, QComboBox, "GlobalOptions_frame", 10, 100, 91, 25, nullptr, Plain),
    ROW(YJK2RGBInterpolation, QComboBox, "GlobalOptions_frame", 230, 50, 91, 25, nullptr, Plain),
    ROW(InputAspectRatioType_label, QLabel, "GlobalOptions_frame", 10, 140, 81, 20, "Input A.R.", Centred),
    ROW(OutputAspectRatioType_label, QLabel, "GlobalOptions_frame", 170, 140, 81, 17, "Output A.R.", Centred),
    ROW(InputAspectRatioType, QComboBox, "GlobalOptions_frame", 10, 160, 81, 25, nullptr, Plain),
    ROW(OutputAspectRatioType, QComboBox, "GlobalOptions_frame", 170, 160, 81, 25, nullptr, Plain),
    ROW(YJK2RGBInterpolation_label, QLabel, "GlobalOptions_frame", 230, 10, 91, 41, "YJK2RGB \ninterpolation",
        Centred),
    ROW(RealMSXAspectRatio, QCheckBox, "GlobalOptions_frame", 240, 100, 16, 16, "", Plain),
    ROW(RealMSXAspectRatio_label, QLabel, "GlobalOptions_frame", 250, 90, 67, 41, "MSX\nreal A.R.", Centred),
    ROW(CustomInputAspectRatio, QLineEdit, "GlobalOptions_frame", 100, 160, 51, 25, nullptr, Centred),
    ROW(CustomOutputAspectRatio, QLineEdit, "GlobalOptions_frame", 260, 160, 51, 25, nullptr, Centred),
    ROW(GlobalOptions, QLabel, "Window", 1040, 10, 111, 21, "Global settings", Title),
    ROW(CustomPalette_frame, QFrame, "Window", 1030, 240, 331, 161, nullptr, Frame),
    ROW(R, QSlider, "CustomPalette_frame", 30, 70, 131, 20, nullptr, Plain),
    ROW(G, QSlider, "CustomPalette_frame", 30, 100, 131, 20, nullptr, Plain),
    ROW(B, QSlider, "CustomPalette_frame", 30, 130, 131, 20, nullptr, Plain),
    ROW(GetFromImage, QPushButton, "CustomPalette_frame", 190, 70, 121, 25, "Get from image", Plain),
    ROW(LoadPalette, QPushButton, "CustomPalette_frame", 220, 100, 61, 25, "Load...", Plain),
    ROW(SavePalette, QPushButton, "CustomPalette_frame", 220, 130, 61, 25, "Save...", Plain),
    ROW(R_label, QLabel, "CustomPalette_frame", 10, 70, 21, 21, "R", Centred),
    ROW(G_label, QLabel, "CustomPalette_frame", 10, 100, 21, 21, "G", Centred),
    ROW(B_label, QLabel, "CustomPalette_frame", 10, 130, 21, 21, "B", Centred),
    ROW(R_value, QLabel, "CustomPalette_frame", 160, 70, 31, 21, "0", Centred),
    ROW(G_value, QLabel, "CustomPalette_frame", 160, 100, 31, 21, "0", Centred),
    ROW(B_value, QLabel, "CustomPalette_frame", 160, 130, 31, 21, "0", Centred),
    ROW(color0, ColorButton, "CustomPalette_frame", 50, 10, 25, 25, nullptr, Plain),
    ROW(color1, ColorButton, "CustomPalette_frame", 80, 10, 25, 25, nullptr, Plain),
    ROW(color2, ColorButton, "CustomPalette_frame", 110, 10, 25, 25, nullptr, Plain),
    ROW(color3, ColorButton, "CustomPalette_frame", 140, 10, 25, 25, nullptr, Plain),
    ROW(color4, ColorButton, "CustomPalette_frame", 170, 10, 25, 25, nullptr, Plain),
    ROW(color5, ColorButton, "CustomPalette_frame", 200, 10, 25, 25, nullptr, Plain),
    ROW(color6, ColorButton, "CustomPalette_frame", 230, 10, 25, 25, nullptr, Plain),
    ROW(color7, ColorButton, "CustomPalette_frame", 260, 10, 25, 25, nullptr, Plain),
    ROW(color8, ColorButton, "CustomPalette_frame", 50, 40, 25, 25, nullptr, Plain),
    ROW(color9, ColorButton, "CustomPalette_frame", 80, 40, 25, 25, nullptr, Plain),
    ROW(color14, ColorButton, "CustomPalette_frame", 230, 40, 25, 25, nullptr, Plain),
    ROW(color11, ColorButton, "CustomPalette_frame", 140, 40, 25, 25, nullptr, Plain),
    ROW(color12, ColorButton, "CustomPalette_frame", 170, 40, 25, 25, nullptr, Plain),
    ROW(color13, ColorButton, "CustomPalette_frame", 200, 40, 25, 25, nullptr, Plain),
    ROW(color15, ColorButton, "CustomPalette_frame", 260, 40, 25, 25, nullptr, Plain),
    ROW(color10, ColorButton, "CustomPalette_frame", 110, 40, 25, 25, nullptr, Plain),
    ROW(PNGOptions, QLabel, "Window", 1380, 10, 101, 21, "PNG settings", Title),
    ROW(MSXFormatsOption_frame, QFrame, "Window", 1370, 100, 271, 551, nullptr, Frame),
    ROW(ScreenMode_label, QLabel, "MSXFormatsOption_frame", 10, 10, 121, 21, "Screen", Centred),
    ROW(PaletteType_label, QLabel, "MSXFormatsOption_frame", 140, 10, 121, 21, "Palette type", Centred),
    ROW(RGB2YJKMethod_label, QLabel, "MSXFormatsOption_frame", 10, 90, 121, 21, "RGB2YJK method", Centred),
    ROW(DeltaMethod_label, QLabel, "MSXFormatsOption_frame", 140, 90, 121, 21, "Delta method", Centred),
    ROW(BrightnessWeight_label, QLabel, "MSXFormatsOption_frame", 10, 170, 201, 21, "Brightness coeff.", Centred),
    ROW(HorizontalShift_label, QLabel, "MSXFormatsOption_frame", 10, 140, 121, 21, "Horizontal scroll", Centred),
    ROW(PaletteDetailsEnhancement_label, QLabel, "MSXFormatsOption_frame", 10, 210, 201, 21, "Palette details",
        Centred),
    ROW(Screen2DetailsEnhancement_label, QLabel, "MSXFormatsOption_frame", 10, 250, 201, 21, "Screen 2 details",
        Centred),
    ROW(YJKDetailsEnhancement_label, QLabel, "MSXFormatsOption_frame", 10, 290, 201, 21, "YJK details", Centred),
    ROW(BrightnessWeight, QSlider, "MSXFormatsOption_frame", 10, 190, 251, 20, nullptr, Plain),
    ROW(HorizontalShift, QSlider, "MSXFormatsOption_frame", 130, 140, 91, 20, nullptr, Plain),
    ROW(PaletteDetailsEnhancement, QSlider, "MSXFormatsOption_frame", 10, 230, 251, 20, nullptr, Plain),
    ROW(Screen2DetailsEnhancement, QSlider, "MSXFormatsOption_frame", 10, 270, 251, 20, nullptr, Plain),
    ROW(YJKDetailsEnhancement, QSlider, "MSXFormatsOption_frame", 9, 310, 251, 20, nullptr, Plain),
    ROW(RGB2YJKMethod, QComboBox, "MSXFormatsOption_frame", 10, 110, 121, 25, nullptr, Plain),
    ROW(DeltaMethod, QComboBox, "MSXFormatsOption_frame", 140, 110, 121, 25, nullptr, Plain),
    ROW(ScreenMode, QComboBox, "MSXFormatsOption_frame", 10, 30, 121, 25, nullptr, Plain),
    ROW(PaletteType, QComboBox, "MSXFormatsOption_frame", 140, 30, 121, 25, nullptr, Plain),
    ROW(BrightnessWeight_value, QLabel, "MSXFormatsOption_frame", 210, 170, 51, 21, "0", Centred),
    ROW(HorizontalShift_value, QLabel, "MSXFormatsOption_frame", 220, 140, 41, 21, "0", Centred),
    ROW(PaletteDetailsEnhancement_value, QLabel, "MSXFormatsOption_frame", 210, 210, 51, 21, "0", Centred),
    ROW(Screen2DetailsEnhancement_value, QLabel, "MSXFormatsOption_frame", 210, 250, 51, 21, "0", Centred),
    ROW(YJKDetailsEnhancement_value, QLabel, "MSXFormatsOption_frame", 210, 290, 51, 21, "0", Centred),
    ROW(InterlacedMode, QCheckBox, "MSXFormatsOption_frame", 10, 60, 92, 21, "Interlaced", Plain),
    ROW(Screen10Palette, QCheckBox, "MSXFormatsOption_frame", 140, 60, 111, 21, "SC10 palette", Plain),
    ROW(ErrorDiffusionFactor, QSlider, "MSXFormatsOption_frame", 10, 400, 251, 20, nullptr, Plain),
    ROW(ErrorDiffusionFactor_label, QLabel, "MSXFormatsOption_frame", 10, 380, 201, 21, "Error diffusion factor",
        Centred),
    ROW(ErrorDiffusionFactor_value, QLabel, "MSXFormatsOption_frame", 210, 380, 51, 21, "0", Centred),
    ROW(BayerFactor, QSlider, "MSXFormatsOption_frame", 10, 440, 251, 20, nullptr, Plain),
    ROW(BayerFactor_label, QLabel, "MSXFormatsOption_frame", 10, 420, 201, 21, "Bayer factor", Centred),
    ROW(BayerFactor_value, QLabel, "MSXFormatsOption_frame", 210, 420, 51, 21, "0", Centred),
    ROW(BayerLowThreshold, QSlider, "MSXFormatsOption_frame", 10, 480, 251, 20, nullptr, Plain),
    ROW(BayerLowThreshold_label, QLabel, "MSXFormatsOption_frame", 10, 460, 201, 21, "Bayer low threshold",
        Centred),
    ROW(BayerLowThreshold_value, QLabel, "MSXFormatsOption_frame", 210, 460, 51, 21, "0", Centred),
    ROW(BayerHighThreshold, QSlider, "MSXFormatsOption_frame", 10, 520, 251, 20, nullptr, Plain),
    ROW(BayerHighThreshold_label, QLabel, "MSXFormatsOption_frame", 10, 500, 201, 21, "Bayer high threshold",
        Centred),
    ROW(BayerHighThreshold_value, QLabel, "MSXFormatsOption_frame", 210, 500, 51, 21, "0", Centred),
    ROW(DitheringMode, QComboBox, "MSXFormatsOption_frame", 70, 350, 131, 25, nullptr, Plain),
    ROW(DitheringMode_label, QLabel, "MSXFormatsOption_frame", 70, 330, 131, 21, "Dithering mode", Centred),
    ROW(MSXFormatsOption, QLabel, "Window", 1380, 90, 101, 21, "MSX settings", Title),
    ROW(OutputSizeType, QComboBox, "Window", 1380, 50, 101, 25, nullptr, Plain),
    ROW(SaveImage, QPushButton, "Window", 1510, 730, 131, 25, "Save image...", Plain),
    ROW(CommandLine_label, QLabel, "Window", 1030, 670, 611, 21, "Command line equivalent", Centred),
    ROW(CommandLine, QLineEdit, "Window", 1030, 690, 611, 25, nullptr, Plain),
    ROW(renderArea, QWidget, "Window", 0, 0, 1024, 768, nullptr, Plain),
    ROW(ResetToDefaults, QPushButton, "Window", 1130, 430, 131, 25, "Reset to defaults", Plain),
    ROW(AverageError_label, QLabel, "Window", 1140, 490, 101, 21, "Average error", Title),
    ROW(CaptureFromCamera, QPushButton, "Window", 1330, 730, 171, 25, "Capture from camera...", Plain),
    ROW(AverageError_frame, QFrame, "Window", 1130, 500, 131, 121, nullptr, Frame),
    ROW(AverageErrorR_label, QLabel, "AverageError_frame", 10, 20, 51, 21, "R", Centred),
    ROW(AverageErrorR, QLabel, "AverageError_frame", 70, 20, 51, 21, "0.000", Centred),
    ROW(AverageErrorG_label, QLabel, "AverageError_frame", 10, 40, 51, 21, "G", Centred),
    ROW(AverageErrorG, QLabel, "AverageError_frame", 70, 40, 51, 21, "0.000", Centred),
    ROW(AverageErrorB_label, QLabel, "AverageError_frame", 10, 60, 51, 21, "B", Centred),
    ROW(AverageErrorB, QLabel, "AverageError_frame", 70, 60, 51, 21, "0.000", Centred),
    ROW(AverageErrorRGB_label, QLabel, "AverageError_frame", 10, 90, 51, 21, "R+G+B", Centred),
    ROW(AverageErrorRGB, QLabel, "AverageError_frame", 70, 90, 51, 21, "0.000", Centred),
    ROW(Copy, QPushButton, "Window", 1030, 730, 91, 25, "Copy", Plain),
    ROW(Paste, QPushButton, "Window", 1130, 730, 91, 25, "Paste", Plain),
    ROW(About, QPushButton, "Window", 1230, 730, 91, 25, "About", Plain),
};

#undef ROW

// Counts the table's rows; the two static_asserts below use it.
constexpr int kWidgetCount = sizeof(kRows) / sizeof(kRows[0]);
static_assert(kWidgetCount == 117, "the form has 117 widgets");
// Ui_Window must hold one pointer per widget and nothing else. Together with the 117 rows, this
// means a field added to or removed from the form stops compilation until kRows changes with it.
static_assert(sizeof(Ui_Window) == 117 * sizeof(void *), "one pointer per widget and nothing else");

// Expected settings of one slider. A tickInterval above 0 also means TicksBelow.
struct SliderRow {
    const char *name;
    int minimum;
    int maximum;
    int pageStep;
    int tickInterval; // 0: no ticks
};

// Each name must also appear in kRows, because poWidget looks sliders up there.
const SliderRow kSliders[] = {
    {"R", 0, 7, 2, 1},
    {"G", 0, 7, 2, 1},
    {"B", 0, 7, 2, 1},
    {"BrightnessWeight", 0, 10000, 100, 0},
    {"HorizontalShift", -4, 4, 2, 1},
    {"PaletteDetailsEnhancement", 1000, 41000, 100, 0},
    {"Screen2DetailsEnhancement", 1000, 41000, 100, 0},
    {"YJKDetailsEnhancement", 1000, 41000, 100, 0},
    {"ErrorDiffusionFactor", 0, 1000, 100, 0},
    {"BayerFactor", 0, 1000, 100, 0},
    {"BayerLowThreshold", 0, 1000, 100, 0},
    {"BayerHighThreshold", 0, 1000, 100, 0},
};

// The fixture builds every widget onto a fresh window before each test.
class FormTest : public testing::Test {
protected:
    void SetUp() override { ui.setupUi(&window); }

    // Searches kRows linearly and returns nullptr for a name not in the table.
    QWidget *poWidget(const char *name) const {
        for (const WidgetRow &row : kRows) {
            if (std::string(row.name) == name) {
                return row.poField(ui);
            }
        }
        return nullptr;
    }

    // Keeps only widget children, in children() order. That order runs from the bottom of the
    // stacking order to the top, so a raised widget comes last.
    QStringList oChildNames(const QWidget *parent) const {
        QStringList names;
        for (const QObject *child : parent->children()) {
            if (child->isWidgetType()) {
                names << child->objectName();
            }
        }
        return names;
    }

    // window is declared first, so it is destroyed last; ui only holds pointers, and the window's
    // destructor frees the widgets.
    QWidget window;
    Ui_Window ui;
};

// Returns "[text]" for every text of the context "Window".
class BracketTranslator : public QTranslator {
public:
    // For any other context the translator returns a null string, which Qt treats as no
    // translation. For "Window" it wraps the source text in brackets, so a test can see exactly
    // which texts went through that context.
    QString translate(const char *context, const char *sourceText, const char *, int) const override {
        if (QByteArray(context) != "Window") {
            return QString();
        }
        return QStringLiteral("[") + QString::fromLatin1(sourceText) + QStringLiteral("]");
    }
    // A QTranslator with nothing loaded reports itself empty; this override reports it as holding
    // translations.
    bool isEmpty() const override { return false; }
};

} // namespace

// Minimum and maximum both equal 1648 by 768, so the resize to 1800 by 900 is clamped back. The
// size policy is Fixed in both directions with no stretch, and setupUi sets no window title.
TEST_F(FormTest, TheWindowHasItsFixedSize) {
    EXPECT_EQ(window.objectName(), QStringLiteral("Window"));
    EXPECT_EQ(window.size(), QSize(1648, 768));
    EXPECT_EQ(window.minimumSize(), QSize(1648, 768));
    EXPECT_EQ(window.maximumSize(), QSize(1648, 768));
    EXPECT_EQ(window.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(window.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(window.sizePolicy().horizontalStretch(), 0);
    EXPECT_EQ(window.sizePolicy().verticalStretch(), 0);
    window.resize(1800, 900);
    EXPECT_EQ(window.size(), QSize(1648, 768));
    EXPECT_TRUE(window.windowTitle().isEmpty());

    // setupUi on a widget already named "Main" keeps that name and does not overwrite it with
    // "Window".
    QWidget named;
    named.setObjectName(QStringLiteral("Main"));
    Ui_Window other;
    other.setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("Main"));
}

// For each row, the object name, the meta-object class name, the parent's name and the exact
// geometry must match, and no tool tip may be set yet. Text is then checked by widget type. Labels
// and buttons need a row text; every other widget must have nullptr as its text.
TEST_F(FormTest, EveryWidgetHasItsNameClassParentPlaceAndText) {
    for (const WidgetRow &row : kRows) {
        SCOPED_TRACE(row.name);
        QWidget *widget = row.poField(ui);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->objectName(), QString::fromLatin1(row.name));
        EXPECT_STREQ(widget->metaObject()->className(), row.className);
        ASSERT_NE(widget->parentWidget(), nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(row.parent));
        EXPECT_EQ(widget->geometry(), row.geometry);
        EXPECT_TRUE(widget->toolTip().isEmpty());

        // QLabel is tried first. QCheckBox and QPushButton fall to the QAbstractButton branch, so
        // RealMSXAspectRatio's "" is a real, empty check box text.
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            ASSERT_NE(row.text, nullptr);
            EXPECT_EQ(label->text(), QString::fromLatin1(row.text));
            EXPECT_EQ(label->alignment(), row.kind == Centred ? Qt::Alignment(Qt::AlignCenter)
                                                              : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
            // Only Title labels fill their background and use a bold font; for them the weight
            // must be exactly 700.
            EXPECT_EQ(label->autoFillBackground(), row.kind == Title);
            EXPECT_EQ(label->font().bold(), row.kind == Title);
            if (row.kind == Title) {
                EXPECT_EQ(label->font().weight(), 700);
            }
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            ASSERT_NE(row.text, nullptr);
            EXPECT_EQ(button->text(), QString::fromLatin1(row.text));
        } else {
            EXPECT_EQ(row.text, nullptr);
        }
        // Line edits start empty, enabled and editable. Centred ones use AlignCenter and the rest
        // are left-aligned, as with labels.
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            EXPECT_TRUE(edit->text().isEmpty());
            EXPECT_TRUE(edit->isEnabled() && !edit->isReadOnly());
            EXPECT_EQ(edit->alignment(), row.kind == Centred ? Qt::Alignment(Qt::AlignCenter)
                                                             : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        }
        // QLabel derives from QFrame, so qobject_cast alone would also match labels; the Frame
        // kind limits these checks to the four frames and AverageError_frame.
        if (auto *frame = qobject_cast<QFrame *>(widget); frame != nullptr && row.kind == Frame) {
            EXPECT_EQ(frame->frameShape(), QFrame::StyledPanel);
            EXPECT_EQ(frame->frameShadow(), QFrame::Raised);
        }
        // Combo boxes start empty and check boxes unchecked; vFillComboBoxes adds the entries
        // later.
        if (auto *box = qobject_cast<QComboBox *>(widget)) {
            EXPECT_EQ(box->count(), 0);
        }
        if (auto *check = qobject_cast<QCheckBox *>(widget)) {
            EXPECT_FALSE(check->isChecked());
        }
    }
}

// Each section title sits 10 pixels right of and 10 pixels above its frame's top-left corner, ends
// inside the frame's right edge, and comes after the frame in the window's children, so it is
// drawn on top. For example, GlobalOptions at (1040,10) overlaps GlobalOptions_frame at (1030,20).
TEST_F(FormTest, TitleLabelsLieAcrossTheTopEdgeOfTheirFrames) {
    const char *const pairs[][2] = {
        {"GlobalOptions", "GlobalOptions_frame"},   {"CustomPalette", "CustomPalette_frame"},
        {"PNGOptions", "PNGOptions_frame"},         {"MSXFormatsOption", "MSXFormatsOption_frame"},
        {"AverageError_label", "AverageError_frame"},
    };
    // The window's stack is read once; a higher index from indexOf means a widget is higher in the
    // stack.
    const QStringList stack = oChildNames(&window);
    for (const auto &pair : pairs) {
        SCOPED_TRACE(pair[0]);
        // poWidget is dereferenced without a check, so every name in pairs must be a kRows row.
        const QRect title = poWidget(pair[0])->geometry();
        const QRect frame = poWidget(pair[1])->geometry();
        EXPECT_EQ(title.x(), frame.x() + 10);
        EXPECT_EQ(title.y(), frame.y() - 10);
        EXPECT_LT(title.right(), frame.right());
        EXPECT_GT(stack.indexOf(QString::fromLatin1(pair[0])), stack.indexOf(QString::fromLatin1(pair[1])));
    }
    // One font object serves every title.
    EXPECT_EQ(ui.GlobalOptions->font(), ui.AverageError_label->font());
}

// nextInFocusChain from the window visits widgets in creation order and comes back to the window.
// position maps each widget pointer to its row index. Widgets outside the table are skipped, so
// the size check afterwards catches any table widget missing from the chain.
TEST_F(FormTest, WidgetsAreCreatedInTableOrder) {
    // The focus chain follows creation and the form sets no tab order of its
    // own, so it also shows the creation order.
    std::map<QWidget *, int> position;
    for (int i = 0; i < kWidgetCount; ++i) {
        position[kRows[i].poField(ui)] = i;
    }
    std::vector<int> order;
    // The loop stops when the chain wraps back to the window itself.
    for (QWidget *w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
        auto found = position.find(w);
        if (found != position.end()) {
            order.push_back(found->second);
        }
    }
    // A mismatch in count stops the test here before order[i] could read past the end.
    ASSERT_EQ(static_cast<int>(order.size()), kWidgetCount);
    for (int i = 0; i < kWidgetCount; ++i) {
        EXPECT_EQ(order[i], i) << kRows[i].name;
    }
    // Nothing but the table's widgets.
    EXPECT_EQ(static_cast<int>(window.findChildren<QWidget *>().size()), kWidgetCount);
}

// The expected lists differ from kRows order wherever setupUi raises a widget. For example,
// YJK2RGBInterpolation_label is created before RealMSXAspectRatio but ends up at the top of
// GlobalOptions_frame's stack, and YJK2RGBInterpolation moves to the bottom.
TEST_F(FormTest, RaisedWidgetsStackInRaiseOrder) {
    // Children lists run from the bottom of the stack to the top.
    const QStringList globalOptions = {
        "YJK2RGBInterpolation",       "ConversionType",        "ConversionType_label",
        "FitMode_label",              "ResizeFilter_label",    "DisplayFilter_label",
        "FitMode",                    "DisplayFilter",         "ResizeFilter",
        "InputAspectRatioType_label", "OutputAspectRatioType_label", "InputAspectRatioType",
        "OutputAspectRatioType",      "RealMSXAspectRatio",    "RealMSXAspectRatio_label",
        "CustomInputAspectRatio",     "CustomOutputAspectRatio", "YJK2RGBInterpolation_label",
    };
    const QStringList windowChildren = {
        "AverageError_frame", "PNGOptions_frame",  "MSXFormatsOption_frame", "CustomPalette_frame",
        "CustomPalette",      "GlobalOptions_frame", "GlobalOptions",       "PNGOptions",
        "MSXFormatsOption",   "OutputSizeType",    "SaveImage",              "CommandLine_label",
        "CommandLine",        "renderArea",        "ResetToDefaults",        "CaptureFromCamera",
        "AverageError_label", "Copy",              "Paste",                  "About",
    };
    EXPECT_EQ(oChildNames(ui.GlobalOptions_frame), globalOptions);
    EXPECT_EQ(oChildNames(&window), windowChildren);
    // Panels without raises keep their creation order.
    EXPECT_EQ(oChildNames(ui.PNGOptions_frame),
              (QStringList{"OutputSizeType_label", "x_label", "OutputWidth", "OutputHeight"}));
    // CustomPalette_frame has 28 widget children. The first 12 are the sliders, buttons and
    // labels. The 16 colour buttons follow in creation order, which puts color14 before color11
    // and color10 last.
    const QStringList palette = oChildNames(ui.CustomPalette_frame);
    ASSERT_EQ(palette.size(), 28);
    EXPECT_EQ(palette.mid(12, 16),
              (QStringList{"color0", "color1", "color2", "color3", "color4", "color5", "color6", "color7", "color8",
                           "color9", "color14", "color11", "color12", "color13", "color15", "color10"}));
    // The "MSX real A.R." caption lies over the right edge of its check box.
    EXPECT_TRUE(ui.RealMSXAspectRatio_label->geometry().intersects(ui.RealMSXAspectRatio->geometry()));
}

// Every slider is horizontal with a single step of 1; its range, page step and ticks come from
// kSliders. The final count ties kSliders to every QSlider in the window.
TEST_F(FormTest, SlidersHaveTheirRangesStepsAndTicks) {
    for (const SliderRow &row : kSliders) {
        SCOPED_TRACE(row.name);
        auto *slider = qobject_cast<QSlider *>(poWidget(row.name));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->orientation(), Qt::Horizontal);
        EXPECT_EQ(slider->minimum(), row.minimum);
        EXPECT_EQ(slider->maximum(), row.maximum);
        EXPECT_EQ(slider->singleStep(), 1);
        EXPECT_EQ(slider->pageStep(), row.pageStep);
        EXPECT_EQ(slider->tickPosition(), row.tickInterval > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
        if (row.tickInterval > 0) {
            EXPECT_EQ(slider->tickInterval(), row.tickInterval);
        }
        // At 0, or at the minimum where 0 lies below the range.
        EXPECT_EQ(slider->value(), row.minimum > 0 ? row.minimum : 0);
    }
    EXPECT_EQ(static_cast<int>(window.findChildren<QSlider *>().size()),
              static_cast<int>(sizeof(kSliders) / sizeof(kSliders[0])));
}

// Index i gives column i % 8 and row i / 8 with a 30 pixel pitch. For example, color10 lands at
// (50 + 60, 10 + 30) = (110, 40), which matches its row even though it is created last.
TEST_F(FormTest, TheColourButtonsFormTwoRowsInIndexOrder) {
    for (int i = 0; i < 16; ++i) {
        const std::string name = "color" + std::to_string(i);
        SCOPED_TRACE(name);
        QWidget *button = poWidget(name.c_str());
        ASSERT_NE(qobject_cast<ColorButton *>(button), nullptr);
        EXPECT_EQ(button->geometry(), QRect(50 + 30 * (i % 8), 10 + 30 * (i / 8), 25, 25));
    }
}

// The render area fills the left 1024 by 768 pixels of the window at a fixed size, with a baseSize
// of 800 by 600 that differs from that size. childAt finds it at (1023,767) and finds no widget
// just right of it at (1024,767). It has no children of its own.
TEST_F(FormTest, TheRenderAreaIsAPlainFixedWidgetUnderThePanels) {
    QWidget *area = ui.renderArea;
    EXPECT_EQ(area->geometry(), QRect(0, 0, 1024, 768));
    EXPECT_EQ(area->minimumSize(), QSize(1024, 768));
    EXPECT_EQ(area->maximumSize(), QSize(1024, 768));
    EXPECT_EQ(area->baseSize(), QSize(800, 600));
    EXPECT_EQ(area->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(area->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(window.childAt(1023, 767), area);
    EXPECT_EQ(window.childAt(1024, 767), nullptr);
    EXPECT_TRUE(area->children().isEmpty());
}

// Counts background-filling widgets across the whole window. The five Title rows in kRows must be
// the only ones, so filled must equal 5. No widget may be opaque, native or a separate window.
TEST_F(FormTest, OnlyTheTitlesFillTheirBackgroundAndNothingIsOpaqueOrNative) {
    // The window's repaint under its children is what refreshes the preview.
    int filled = 0;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        SCOPED_TRACE(widget->objectName().toStdString());
        filled += widget->autoFillBackground() ? 1 : 0;
        EXPECT_FALSE(widget->testAttribute(Qt::WA_OpaquePaintEvent));
        EXPECT_FALSE(widget->testAttribute(Qt::WA_NoSystemBackground));
        EXPECT_FALSE(widget->testAttribute(Qt::WA_NativeWindow));
        EXPECT_FALSE(widget->isWindow());
    }
    EXPECT_EQ(filled, 5);
}

// With the bracket translator installed, retranslateUi wraps every text, including the default
// "0.000" values, which shows they all use the "Window" context. The check box's empty text stays
// empty.
TEST_F(FormTest, RetranslateGoesThroughTheWindowContext) {
    BracketTranslator translator;
    QCoreApplication::installTranslator(&translator);
    ui.retranslateUi(&window);
    // The translator is removed before anything is checked, so later tests keep plain texts.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(ui.ConversionType_label->text(), QStringLiteral("[Convert to]"));
    EXPECT_EQ(ui.AverageErrorRGB->text(), QStringLiteral("[0.000]"));
    EXPECT_EQ(ui.SaveImage->text(), QStringLiteral("[Save image...]"));
    EXPECT_EQ(ui.InterlacedMode->text(), QStringLiteral("[Interlaced]"));
    EXPECT_TRUE(ui.RealMSXAspectRatio->text().isEmpty());

    // Running retranslateUi again without the translator restores the plain texts, so every call
    // sets the texts anew.
    ui.retranslateUi(&window);
    EXPECT_EQ(ui.ConversionType_label->text(), QStringLiteral("Convert to"));
}

// Adding the first item to an empty combo box moves its current index from -1 to 0 and emits
// currentIndexChanged once. Connecting before filling therefore records the order in which
// vFillComboBoxes reaches each box, which must match expected, and every box must end at index 0.
TEST_F(FormTest, TheComboBoxesGetTheirEntriesInFillingOrder) {
    struct Entries {
        const char *name;
        QStringList texts;
    };
    const QStringList aspect = {"Auto", "Custom", "60Hz", "50Hz", "1:1", "60Hz IL", "60Hz HR", "50Hz IL", "50Hz HR"};
    const QStringList filters = {"Auto", "Nearest", "Linear", "Box", "Bicubic"};
    const Entries expected[] = {
        {"ScreenMode",
         {"Screen 2", "Screen 3", "Screen 5", "Screen 6", "Screen 7", "Screen 8", "Screen 10", "Screen 12"}},
        {"DeltaMethod", {"RGB", "XYZ", "LAB", "CIEDE2000", "Tessel", "Oklab"}},
        {"PaletteType", {"Auto", "Custom", "MSX1", "MSX2", "Grey"}},
        {"FitMode", {"None", "Fit", "Crop", "Crop width", "Crop height", "Fill"}},
        {"ConversionType", {"PNG", "ZEM", "SR", "SC", "SPR", "RAW", "TAV", "RES"}},
        {"ResizeFilter", filters},
        {"DisplayFilter", filters},
        {"RGB2YJKMethod", {"Standard", "Least squares", "Gradient descent", "Area search", "Brute force"}},
        {"YJK2RGBInterpolation", {"None", "Linear", "Lanczos2", "Lanczos3"}},
        {"InputAspectRatioType", aspect},
        {"OutputAspectRatioType", aspect},
        {"OutputSizeType",
         {"Custom", "Original", "256x192", "256x212", "512x424", "640x480", "800x600", "1024x768"}},
        {"DitheringMode", {"None", "Error diffusion", "Bayer 2x2", "Bayer 4x4", "Bayer 8x8"}},
    };
    // kComboBoxCount must equal the number of expected lists; this is checked at compile time.
    static_assert(sizeof(expected) / sizeof(expected[0]) == kComboBoxCount, "13 combo boxes");

    QStringList filled;
    for (QComboBox *box : window.findChildren<QComboBox *>()) {
        // box is captured by value, so each connection records its own box's name.
        QObject::connect(box, &QComboBox::currentIndexChanged, [&filled, box] { filled << box->objectName(); });
    }
    vFillComboBoxes(&window);

    QStringList order;
    for (const Entries &entries : expected) {
        SCOPED_TRACE(entries.name);
        order << QString::fromLatin1(entries.name);
        auto *box = qobject_cast<QComboBox *>(poWidget(entries.name));
        ASSERT_NE(box, nullptr);
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) {
            texts << box->itemText(i);
        }
        EXPECT_EQ(texts, entries.texts);
        EXPECT_EQ(box->currentIndex(), 0);
    }
    EXPECT_EQ(filled, order);
    // The count rules out combo boxes that are not listed in expected.
    EXPECT_EQ(static_cast<int>(window.findChildren<QComboBox *>().size()), kComboBoxCount);
}

// kToolTips must name the widgets in the same order as expected, and each widget must carry that
// text. For ScreenMode, a nullptr text means the eight screen lines joined with newlines. The
// final count shows that vSetToolTips sets tips on exactly these 28 widgets and on no others.
TEST_F(FormTest, TheToolTipsAreSetOnTheirWidgetsOnly) {
    struct Tip {
        const char *name;
        const char *text;
    };
    const Tip expected[] = {
        {"CommandLine", "Command line equivalent of the current settings."},
        {"ConversionType", "Type of file to convert to.\nAlso determines what is displayed."},
        {"ResetToDefaults", "Restore settings to default."},
        {"DisplayFilter", "Display-only enhancement.\nDoes not affect saved files."},
        {"BrightnessWeight", "Coefficient applied to color delta computation in TESSEL mode."},
        {"DeltaMethod", "Method used to compute deltas between colors."},
        {"ErrorDiffusionFactor", "Distribute error to neighboring pixels. A good value is around 0.8."},
        {"FitMode", "Set how images are scaled to fit output image size."},
        {"GetFromImage", "Get custom palette from the image's automatically generated one."},
        {"HorizontalShift", "Horizontal shift (useful for screen 2 and 10 conversion)."},
        {"InputAspectRatioType", "Aspect ratio of input image."},
        {"InterlacedMode", "Generate interlaced image (height of 424 pixels).\nCauses some flickering on a real MSX!"},
        {"RealMSXAspectRatio", "Use real MSX aspect ratio"},
        {"LoadPalette", "Load custom palette from a GIMP .GPL file."},
        {"OutputAspectRatioType", "Aspect ratio of output image."},
        {"OutputSizeType", "Size of generated PNG images."},
        {"DitheringMode", "Type of dithering to apply."},
        {"PaletteDetailsEnhancement", "Allow to consider smaller areas when generating palette."},
        {"PaletteType", "Type of palette to use in screens 2,3,5,6,7 and 10."},
        {"ResizeFilter", "Filter used when resizing output image."},
        {"RGB2YJKMethod", "Quality of RGB to YJK conversion.\nWarning: Brute force is slow!"},
        {"SaveImage", "Save image to a file."},
        {"SavePalette", "Save custom palette to a GIMP (.GPL) file."},
        {"Screen2DetailsEnhancement", "Experimental : change the way borders are generated in screen 2."},
        {"ScreenMode", nullptr},
        {"Screen10Palette", "Use palette colors to improve conversion to screen 10."},
        {"YJK2RGBInterpolation", "Enhancements when loading\na YJK (screen 10 or 12) file."},
        {"YJKDetailsEnhancement", "Experimental : change the way borders are generated in screen 10 and 12."},
    };
    static_assert(sizeof(expected) / sizeof(expected[0]) == kToolTipCount, "28 tool tips");
    const QStringList screenLines = {
        "Screen  2 : 256x192, 16 palette colors",
        "Screen  3 : 64x48, 16 palette colors",
        "Screen  5 : 256x212, 16 palette colors",
        "Screen  6 : 512x212, 4 palette colors",
        "Screen  7 : 512x212, 16 palette colors",
        "Screen  8 : 256x212, 256 RGB colors",
        "Screen 10 : 256x212, 12499 YJK colors + 16 palette colors",
        "Screen 12 : 256x212, 19268 YJK colors",
    };

    vSetToolTips(&window);

    // i indexes both expected and kToolTips, so this loop checks the order of the two tables
    // together as well as the texts.
    for (int i = 0; i < kToolTipCount; ++i) {
        const Tip &tip = expected[i];
        SCOPED_TRACE(tip.name);
        EXPECT_STREQ(kToolTips[i].objectName, tip.name);
        QWidget *widget = poWidget(tip.name);
        ASSERT_NE(widget, nullptr);
        const QString text = tip.text != nullptr ? QString::fromLatin1(tip.text) : screenLines.join('\n');
        EXPECT_EQ(widget->toolTip(), text);
    }
    int withTip = 0;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        withTip += widget->toolTip().isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(withTip, kToolTipCount);
}
