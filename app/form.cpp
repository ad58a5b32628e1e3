/*
 * Builds the window's fixed 1648 by 768 form out of absolutely placed widgets: a render area on
 * the left and framed panels of settings on the right, each widget created with its parent, object
 * name and geometry by a few helpers. After creation the stacking is set by two passes of raises
 * and the captions by retranslateUi. Two tables then tie object names to combo-box item texts and
 * to tooltips; vFillComboBoxes and vSetToolTips look the widgets up by those names, so they work
 * only after setupUi and only while the names in the tables and in setupUi agree.
 */
#include "form.h"

#include "colorbutton.h"
#include "settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSizePolicy>
#include <QSlider>
#include <QString>
#include <QWidget>

#include <initializer_list>

namespace {

// The render area takes the left 1024 columns; the panels begin at x = 1030, six pixels to its
// right.
constexpr int kWindowWidth = 1648;
constexpr int kWindowHeight = 768;
constexpr int kRenderWidth = 1024;
constexpr int kRenderHeight = 768;

// Giving the parent at construction puts the widget under Qt's ownership of children, so it is
// deleted with its parent; the geometry is in the parent's coordinates, and the object name is the
// key that the table lookups below use.
template <class T> T *poCreate(QWidget *parent, const char *name, int x, int y, int w, int h) {
    T *widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// Every settings group is one of these frames, with its title a sibling laid across its top edge.
QFrame *poFrame(QWidget *parent, const char *name, int x, int y, int w, int h) {
    QFrame *frame = poCreate<QFrame>(parent, name, x, y, w, h);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

QLabel *poLabel(QWidget *parent, const char *name, int x, int y, int w, int h) {
    return poCreate<QLabel>(parent, name, x, y, w, h);
}

// Most captions and value texts are centred in their boxes.
QLabel *poCentredLabel(QWidget *parent, const char *name, int x, int y, int w, int h) {
    QLabel *label = poLabel(parent, name, x, y, w, h);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A panel title lies across its frame's top edge and fills its background,
// hiding the part of the edge that it covers.
QLabel *poTitle(QWidget *parent, const char *name, int x, int y, int w, int h, const QFont &font) {
    QLabel *label = poLabel(parent, name, x, y, w, h);
    label->setFont(font);
    label->setAutoFillBackground(true);
    return label;
}

QLineEdit *poCentredLineEdit(QWidget *parent, const char *name, int x, int y, int w, int h) {
    // Centred text for the size and aspect-ratio fields.
    QLineEdit *edit = poCreate<QLineEdit>(parent, name, x, y, w, h);
    edit->setAlignment(Qt::AlignCenter);
    return edit;
}

// tickInterval 0: no tick marks.
QSlider *poSlider(QWidget *parent, const char *name, int x, int y, int w, int h, int minimum, int maximum,
                  int pageStep, int tickInterval) {
    QSlider *slider = poCreate<QSlider>(parent, name, x, y, w, h);
    slider->setMinimum(minimum);
    slider->setMaximum(maximum);
    // Arrow keys move one step and page keys pageStep: the colour sliders run 0 to 7 and jump by
    // 2.
    slider->setSingleStep(1);
    slider->setPageStep(pageStep);
    slider->setOrientation(Qt::Horizontal);
    if (tickInterval > 0) {
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(tickInterval);
    }
    return slider;
}

void vSetFixedSize(QWidget *widget, int w, int h) {
    // Fixed in both directions with no stretch, so a layout would give the widget neither more nor
    // less room.
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    // The height-for-width flag is carried over from the widget's current policy; the rest is
    // replaced.
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
    // Equal minimum and maximum sizes pin the widget whatever a layout or the user asks.
    widget->setMinimumSize(w, h);
    widget->setMaximumSize(w, h);
}

void vRaiseInOrder(std::initializer_list<QWidget *> widgets) {
    for (QWidget *widget : widgets) {
        // raise only reorders a widget among its siblings, so each call's list matters within one
        // parent.
        widget->raise();
    }
}

QString oTr(const char *text) {
    // Every caption is translated in the context "Window", whatever widget shows it.
    return QCoreApplication::translate("Window", text);
}

} // namespace

void Ui_Window::setupUi(QWidget *Window) {
    // A name given by the caller is kept; only an unnamed window is named Window.
    if (Window->objectName().isEmpty()) {
        Window->setObjectName(QString::fromLatin1("Window"));
    }
    Window->resize(kWindowWidth, kWindowHeight);
    // The resize sets the current size, and the fixed policy and limits keep it there.
    vSetFixedSize(Window, kWindowWidth, kWindowHeight);

    QFont titleFont;
    // The default font in bold, shared by the five panel titles.
    titleFont.setWeight(QFont::Bold);

    // The coordinates of the frame's children below are relative to the frame: OutputWidth at 120
    // in this frame sits at x = 1490 in the window.
    PNGOptions_frame = poFrame(Window, "PNGOptions_frame", 1370, 20, 271, 61);
    OutputSizeType_label = poCentredLabel(PNGOptions_frame, "OutputSizeType_label", 10, 10, 101, 17);
    x_label = poCentredLabel(PNGOptions_frame, "x_label", 180, 30, 21, 21);
    // OutputWidth and OutputHeight sit at 120 and 200, with the x label between them from 180 to
    // 201.
    OutputWidth = poCentredLineEdit(PNGOptions_frame, "OutputWidth", 120, 30, 61, 25);
    OutputHeight = poCentredLineEdit(PNGOptions_frame, "OutputHeight", 200, 30, 61, 25);
    // The title sits at y = 230 with height 17, across the top edge of CustomPalette_frame at y =
    // 240; it is a child of the window, not of the frame.
    CustomPalette = poTitle(Window, "CustomPalette", 1040, 230, 111, 17, titleFont);

    GlobalOptions_frame = poFrame(Window, "GlobalOptions_frame", 1030, 20, 331, 201);
    // Combo boxes are created empty; vFillComboBoxes adds their items.
    ConversionType = poCreate<QComboBox>(GlobalOptions_frame, "ConversionType", 10, 30, 91, 25);
    // Each label stands 20 pixels above its combo box: labels at y = 10, boxes at y = 30.
    ConversionType_label = poCentredLabel(GlobalOptions_frame, "ConversionType_label", 10, 10, 91, 21);
    FitMode_label = poCentredLabel(GlobalOptions_frame, "FitMode_label", 120, 10, 91, 21);
    ResizeFilter_label = poCentredLabel(GlobalOptions_frame, "ResizeFilter_label", 10, 60, 91, 41);
    DisplayFilter_label = poCentredLabel(GlobalOptions_frame, "DisplayFilter_label", 120, 60, 91, 41);
    FitMode = poCreate<QComboBox>(GlobalOptions_frame, "FitMode", 120, 30, 91, 25);
    DisplayFilter = poCreate<QComboBox>(GlobalOptions_frame, "DisplayFilter", 120, 100, 91, 25);
    ResizeFilter = poCreate<QComboBox>(GlobalOptions_frame, "ResizeFilter", 10, 100, 91, 25);
    YJK2RGBInterpolation = poCreate<QComboBox>(GlobalOptions_frame, "YJK2RGBInterpolation", 230, 50, 91, 25);
    InputAspectRatioType_label =
        poCentredLabel(GlobalOptions_frame, "InputAspectRatioType_label", 10, 140, 81, 20);
    OutputAspectRatioType_label =
        poCentredLabel(GlobalOptions_frame, "OutputAspectRatioType_label", 170, 140, 81, 17);
    // The aspect-ratio boxes at x = 10 and 170 have their custom fields beside them at 100 and
    // 260.
    InputAspectRatioType = poCreate<QComboBox>(GlobalOptions_frame, "InputAspectRatioType", 10, 160, 81, 25);
    OutputAspectRatioType = poCreate<QComboBox>(GlobalOptions_frame, "OutputAspectRatioType", 170, 160, 81, 25);
    YJK2RGBInterpolation_label =
        poCentredLabel(GlobalOptions_frame, "YJK2RGBInterpolation_label", 230, 10, 91, 41);
    // The check box spans x = 240 to 255 and its caption label starts at 250, so the two overlap
    // by six pixels; the box's own text stays empty and the label carries the caption.
    RealMSXAspectRatio = poCreate<QCheckBox>(GlobalOptions_frame, "RealMSXAspectRatio", 240, 100, 16, 16);
    RealMSXAspectRatio_label = poCentredLabel(GlobalOptions_frame, "RealMSXAspectRatio_label", 250, 90, 67, 41);
    CustomInputAspectRatio = poCentredLineEdit(GlobalOptions_frame, "CustomInputAspectRatio", 100, 160, 51, 25);
    CustomOutputAspectRatio =
        poCentredLineEdit(GlobalOptions_frame, "CustomOutputAspectRatio", 260, 160, 51, 25);
    // Its y = 10 to 31 crosses the frame's top edge at y = 20.
    GlobalOptions = poTitle(Window, "GlobalOptions", 1040, 10, 111, 21, titleFont);

    CustomPalette_frame = poFrame(Window, "CustomPalette_frame", 1030, 240, 331, 161);
    // Each colour slider runs 0 to 7, with one tick per value.
    R = poSlider(CustomPalette_frame, "R", 30, 70, 131, 20, 0, 7, 2, 1);
    G = poSlider(CustomPalette_frame, "G", 30, 100, 131, 20, 0, 7, 2, 1);
    B = poSlider(CustomPalette_frame, "B", 30, 130, 131, 20, 0, 7, 2, 1);
    // The palette buttons stand to the right of the sliders, at x = 190 and 220.
    GetFromImage = poCreate<QPushButton>(CustomPalette_frame, "GetFromImage", 190, 70, 121, 25);
    LoadPalette = poCreate<QPushButton>(CustomPalette_frame, "LoadPalette", 220, 100, 61, 25);
    SavePalette = poCreate<QPushButton>(CustomPalette_frame, "SavePalette", 220, 130, 61, 25);
    R_label = poCentredLabel(CustomPalette_frame, "R_label", 10, 70, 21, 21);
    G_label = poCentredLabel(CustomPalette_frame, "G_label", 10, 100, 21, 21);
    B_label = poCentredLabel(CustomPalette_frame, "B_label", 10, 130, 21, 21);
    R_value = poCentredLabel(CustomPalette_frame, "R_value", 160, 70, 31, 21);
    G_value = poCentredLabel(CustomPalette_frame, "G_value", 160, 100, 31, 21);
    B_value = poCentredLabel(CustomPalette_frame, "B_value", 160, 130, 31, 21);
    // Two rows of eight in index order; the creation order below is not the
    // index order, and nothing depends on it.
    color0 = poCreate<ColorButton>(CustomPalette_frame, "color0", 50, 10, 25, 25);
    color1 = poCreate<ColorButton>(CustomPalette_frame, "color1", 80, 10, 25, 25);
    color2 = poCreate<ColorButton>(CustomPalette_frame, "color2", 110, 10, 25, 25);
    color3 = poCreate<ColorButton>(CustomPalette_frame, "color3", 140, 10, 25, 25);
    color4 = poCreate<ColorButton>(CustomPalette_frame, "color4", 170, 10, 25, 25);
    color5 = poCreate<ColorButton>(CustomPalette_frame, "color5", 200, 10, 25, 25);
    color6 = poCreate<ColorButton>(CustomPalette_frame, "color6", 230, 10, 25, 25);
    color7 = poCreate<ColorButton>(CustomPalette_frame, "color7", 260, 10, 25, 25);
    color8 = poCreate<ColorButton>(CustomPalette_frame, "color8", 50, 40, 25, 25);
    color9 = poCreate<ColorButton>(CustomPalette_frame, "color9", 80, 40, 25, 25);
    color14 = poCreate<ColorButton>(CustomPalette_frame, "color14", 230, 40, 25, 25);
    color11 = poCreate<ColorButton>(CustomPalette_frame, "color11", 140, 40, 25, 25);
    color12 = poCreate<ColorButton>(CustomPalette_frame, "color12", 170, 40, 25, 25);
    color13 = poCreate<ColorButton>(CustomPalette_frame, "color13", 200, 40, 25, 25);
    color15 = poCreate<ColorButton>(CustomPalette_frame, "color15", 260, 40, 25, 25);
    color10 = poCreate<ColorButton>(CustomPalette_frame, "color10", 110, 40, 25, 25);
    PNGOptions = poTitle(Window, "PNGOptions", 1380, 10, 101, 21, titleFont);

    MSXFormatsOption_frame = poFrame(Window, "MSXFormatsOption_frame", 1370, 100, 271, 551);
    // A short alias for the MSX panel, the parent of everything down to its title.
    QWidget *msx = MSXFormatsOption_frame;
    // Panel columns at x = 10 and 140, each 121 wide, leave a gap of 9 pixels.
    ScreenMode_label = poCentredLabel(msx, "ScreenMode_label", 10, 10, 121, 21);
    PaletteType_label = poCentredLabel(msx, "PaletteType_label", 140, 10, 121, 21);
    RGB2YJKMethod_label = poCentredLabel(msx, "RGB2YJKMethod_label", 10, 90, 121, 21);
    DeltaMethod_label = poCentredLabel(msx, "DeltaMethod_label", 140, 90, 121, 21);
    BrightnessWeight_label = poCentredLabel(msx, "BrightnessWeight_label", 10, 170, 201, 21);
    HorizontalShift_label = poCentredLabel(msx, "HorizontalShift_label", 10, 140, 121, 21);
    PaletteDetailsEnhancement_label = poCentredLabel(msx, "PaletteDetailsEnhancement_label", 10, 210, 201, 21);
    Screen2DetailsEnhancement_label = poCentredLabel(msx, "Screen2DetailsEnhancement_label", 10, 250, 201, 21);
    YJKDetailsEnhancement_label = poCentredLabel(msx, "YJKDetailsEnhancement_label", 10, 290, 201, 21);
    // A tick interval of 0 leaves the wide sliders without ticks; this one runs 0 to 10000 with a
    // page step of 100.
    BrightnessWeight = poSlider(msx, "BrightnessWeight", 10, 190, 251, 20, 0, 10000, 100, 0);
    // The only slider with a negative minimum: -4 to 4, centred on 0, with ticks.
    HorizontalShift = poSlider(msx, "HorizontalShift", 130, 140, 91, 20, -4, 4, 2, 1);
    // The three details sliders share the range 1000 to 41000 and a page step of 100.
    PaletteDetailsEnhancement = poSlider(msx, "PaletteDetailsEnhancement", 10, 230, 251, 20, 1000, 41000, 100, 0);
    Screen2DetailsEnhancement = poSlider(msx, "Screen2DetailsEnhancement", 10, 270, 251, 20, 1000, 41000, 100, 0);
    YJKDetailsEnhancement = poSlider(msx, "YJKDetailsEnhancement", 9, 310, 251, 20, 1000, 41000, 100, 0);
    RGB2YJKMethod = poCreate<QComboBox>(msx, "RGB2YJKMethod", 10, 110, 121, 25);
    DeltaMethod = poCreate<QComboBox>(msx, "DeltaMethod", 140, 110, 121, 25);
    ScreenMode = poCreate<QComboBox>(msx, "ScreenMode", 10, 30, 121, 25);
    PaletteType = poCreate<QComboBox>(msx, "PaletteType", 140, 30, 121, 25);
    BrightnessWeight_value = poCentredLabel(msx, "BrightnessWeight_value", 210, 170, 51, 21);
    HorizontalShift_value = poCentredLabel(msx, "HorizontalShift_value", 220, 140, 41, 21);
    PaletteDetailsEnhancement_value = poCentredLabel(msx, "PaletteDetailsEnhancement_value", 210, 210, 51, 21);
    Screen2DetailsEnhancement_value = poCentredLabel(msx, "Screen2DetailsEnhancement_value", 210, 250, 51, 21);
    YJKDetailsEnhancement_value = poCentredLabel(msx, "YJKDetailsEnhancement_value", 210, 290, 51, 21);
    // The check boxes share the row at y = 60, between the first combo boxes and the method
    // labels.
    InterlacedMode = poCreate<QCheckBox>(msx, "InterlacedMode", 10, 60, 92, 21);
    Screen10Palette = poCreate<QCheckBox>(msx, "Screen10Palette", 140, 60, 111, 21);
    // Error diffusion and the three Bayer sliders share 0 to 1000; they sit 40 pixels apart, each
    // with a label and a value label above it.
    ErrorDiffusionFactor = poSlider(msx, "ErrorDiffusionFactor", 10, 400, 251, 20, 0, 1000, 100, 0);
    ErrorDiffusionFactor_label = poCentredLabel(msx, "ErrorDiffusionFactor_label", 10, 380, 201, 21);
    ErrorDiffusionFactor_value = poCentredLabel(msx, "ErrorDiffusionFactor_value", 210, 380, 51, 21);
    BayerFactor = poSlider(msx, "BayerFactor", 10, 440, 251, 20, 0, 1000, 100, 0);
    BayerFactor_label = poCentredLabel(msx, "BayerFactor_label", 10, 420, 201, 21);
    BayerFactor_value = poCentredLabel(msx, "BayerFactor_value", 210, 420, 51, 21);
    BayerLowThreshold = poSlider(msx, "BayerLowThreshold", 10, 480, 251, 20, 0, 1000, 100, 0);
    BayerLowThreshold_label = poCentredLabel(msx, "BayerLowThreshold_label", 10, 460, 201, 21);
    BayerLowThreshold_value = poCentredLabel(msx, "BayerLowThreshold_value", 210, 460, 51, 21);
    BayerHighThreshold = poSlider(msx, "BayerHighThreshold", 10, 520, 251, 20, 0, 1000, 100, 0);
    BayerHighThreshold_label = poCentredLabel(msx, "BayerHighThreshold_label", 10, 500, 201, 21);
    BayerHighThreshold_value = poCentredLabel(msx, "BayerHighThreshold_value", 210, 500, 51, 21);
    // Dithering mode is centred in the 271-wide panel: x = 70 plus a width of 131 leaves 70 on the
    // right.
    DitheringMode = poCreate<QComboBox>(msx, "DitheringMode", 70, 350, 131, 25);
    DitheringMode_label = poCentredLabel(msx, "DitheringMode_label", 70, 330, 131, 21);
    // The title crosses the MSX frame's top edge at y = 100.
    MSXFormatsOption = poTitle(Window, "MSXFormatsOption", 1380, 90, 101, 21, titleFont);

    // A direct child of the window, though it sits in the PNG panel.
    OutputSizeType = poCreate<QComboBox>(Window, "OutputSizeType", 1380, 50, 101, 25);
    // The bottom row at y = 730 holds, from left to right, Copy, Paste, About, the camera button
    // and SaveImage.
    SaveImage = poCreate<QPushButton>(Window, "SaveImage", 1510, 730, 131, 25);
    CommandLine_label = poCentredLabel(Window, "CommandLine_label", 1030, 670, 611, 21);
    // The command line spans 611 pixels, from x = 1030 to 1641, just inside the 1648-wide window.
    CommandLine = poCreate<QLineEdit>(Window, "CommandLine", 1030, 690, 611, 25);
    // The window paints the preview at this rectangle itself, and presses on
    // it go on to the window: a plain widget with no painting or fill.
    renderArea = poCreate<QWidget>(Window, "renderArea", 0, 0, kRenderWidth, kRenderHeight);
    // Fixed at 1024 by 768, the whole height of the window.
    vSetFixedSize(renderArea, kRenderWidth, kRenderHeight);
    renderArea->setBaseSize(800, 600);
    // Below the custom palette frame, which ends at y = 401.
    ResetToDefaults = poCreate<QPushButton>(Window, "ResetToDefaults", 1130, 430, 131, 25);
    // The title at y = 490 to 511 lies across the top edge of AverageError_frame at y = 500.
    AverageError_label = poTitle(Window, "AverageError_label", 1140, 490, 101, 21, titleFont);
    CaptureFromCamera = poCreate<QPushButton>(Window, "CaptureFromCamera", 1330, 730, 171, 25);

    AverageError_frame = poFrame(Window, "AverageError_frame", 1130, 500, 131, 121);
    // Letter labels at x = 10 and values at 70, with rows 20 pixels apart and the R+G+B sum a
    // little lower at y = 90.
    AverageErrorR_label = poCentredLabel(AverageError_frame, "AverageErrorR_label", 10, 20, 51, 21);
    AverageErrorR = poCentredLabel(AverageError_frame, "AverageErrorR", 70, 20, 51, 21);
    AverageErrorG_label = poCentredLabel(AverageError_frame, "AverageErrorG_label", 10, 40, 51, 21);
    AverageErrorG = poCentredLabel(AverageError_frame, "AverageErrorG", 70, 40, 51, 21);
    AverageErrorB_label = poCentredLabel(AverageError_frame, "AverageErrorB_label", 10, 60, 51, 21);
    AverageErrorB = poCentredLabel(AverageError_frame, "AverageErrorB", 70, 60, 51, 21);
    AverageErrorRGB_label = poCentredLabel(AverageError_frame, "AverageErrorRGB_label", 10, 90, 51, 21);
    AverageErrorRGB = poCentredLabel(AverageError_frame, "AverageErrorRGB", 70, 90, 51, 21);

    // Buttons 91 wide, placed 100 pixels apart.
    Copy = poCreate<QPushButton>(Window, "Copy", 1030, 730, 91, 25);
    Paste = poCreate<QPushButton>(Window, "Paste", 1130, 730, 91, 25);
    About = poCreate<QPushButton>(Window, "About", 1230, 730, 91, 25);

    // Stacking: each raise puts the widget on top of its siblings, so the
    // last raised ends up topmost. This keeps every title above its frame,
    // OutputSizeType above the PNG panel and the "MSX real A.R." caption
    // above the right edge of its check box.
    vRaiseInOrder({YJK2RGBInterpolation, ConversionType, ConversionType_label, FitMode_label, ResizeFilter_label,
                   DisplayFilter_label, FitMode, DisplayFilter, ResizeFilter, InputAspectRatioType_label,
                   OutputAspectRatioType_label, InputAspectRatioType, OutputAspectRatioType, RealMSXAspectRatio,
                   RealMSXAspectRatio_label, CustomInputAspectRatio, CustomOutputAspectRatio,
                   YJK2RGBInterpolation_label});
    // The first pass orders children of GlobalOptions_frame among themselves, this one the
    // window's direct children; here each title and OutputSizeType come after their frame, and
    // renderArea and the bottom buttons come after every panel.
    vRaiseInOrder({AverageError_frame, PNGOptions_frame, MSXFormatsOption_frame, CustomPalette_frame, CustomPalette,
                   GlobalOptions_frame, GlobalOptions, PNGOptions, MSXFormatsOption, OutputSizeType, SaveImage,
                   CommandLine_label, CommandLine, renderArea, ResetToDefaults, CaptureFromCamera,
                   AverageError_label, Copy, Paste, About});

    // Captions are set last, once every widget they name exists.
    retranslateUi(Window);
}

// The window argument is unused; every caption goes through oTr, and the value labels get
// placeholder texts, so a second call puts 0 and 0.000 back over whatever the window wrote there.
void Ui_Window::retranslateUi(QWidget *) {
    OutputSizeType_label->setText(oTr("Output size"));
    x_label->setText(oTr("x"));
    CustomPalette->setText(oTr("Custom palette"));
    ConversionType_label->setText(oTr("Convert to"));
    FitMode_label->setText(oTr("Fit mode"));
    ResizeFilter_label->setText(oTr("Resize filter"));
    // The line break gives a two-line caption; the labels that hold such captions are 41 pixels
    // high.
    DisplayFilter_label->setText(oTr("Display\nfilter"));
    InputAspectRatioType_label->setText(oTr("Input A.R."));
    OutputAspectRatioType_label->setText(oTr("Output A.R."));
    YJK2RGBInterpolation_label->setText(oTr("YJK2RGB \ninterpolation"));
    // Empty: the caption is the separate label RealMSXAspectRatio_label.
    RealMSXAspectRatio->setText(QString());
    RealMSXAspectRatio_label->setText(oTr("MSX\nreal A.R."));
    GlobalOptions->setText(oTr("Global settings"));
    GetFromImage->setText(oTr("Get from image"));
    LoadPalette->setText(oTr("Load..."));
    SavePalette->setText(oTr("Save..."));
    R_label->setText(oTr("R"));
    G_label->setText(oTr("G"));
    B_label->setText(oTr("B"));
    R_value->setText(oTr("0"));
    G_value->setText(oTr("0"));
    B_value->setText(oTr("0"));
    PNGOptions->setText(oTr("PNG settings"));
    ScreenMode_label->setText(oTr("Screen"));
    PaletteType_label->setText(oTr("Palette type"));
    RGB2YJKMethod_label->setText(oTr("RGB2YJK method"));
    DeltaMethod_label->setText(oTr("Delta method"));
    BrightnessWeight_label->setText(oTr("Brightness coeff."));
    HorizontalShift_label->setText(oTr("Horizontal scroll"));
    PaletteDetailsEnhancement_label->setText(oTr("Palette details"));
    Screen2DetailsEnhancement_label->setText(oTr("Screen 2 details"));
    YJKDetailsEnhancement_label->setText(oTr("YJK details"));
    BrightnessWeight_value->setText(oTr("0"));
    HorizontalShift_value->setText(oTr("0"));
    PaletteDetailsEnhancement_value->setText(oTr("0"));
    Screen2DetailsEnhancement_value->setText(oTr("0"));
    YJKDetailsEnhancement_value->setText(oTr("0"));
    InterlacedMode->setText(oTr("Interlaced"));
    Screen10Palette->setText(oTr("SC10 palette"));
    ErrorDiffusionFactor_label->setText(oTr("Error diffusion factor"));
    ErrorDiffusionFactor_value->setText(oTr("0"));
    BayerFactor_label->setText(oTr("Bayer factor"));
    BayerFactor_value->setText(oTr("0"));
    BayerLowThreshold_label->setText(oTr("Bayer low threshold"));
    BayerLowThreshold_value->setText(oTr("0"));
    BayerHighThreshold_label->setText(oTr("Bayer high threshold"));
    BayerHighThreshold_value->setText(oTr("0"));
    DitheringMode_label->setText(oTr("Dithering mode"));
    MSXFormatsOption->setText(oTr("MSX settings"));
    SaveImage->setText(oTr("Save image..."));
    CommandLine_label->setText(oTr("Command line equivalent"));
    ResetToDefaults->setText(oTr("Reset to defaults"));
    AverageError_label->setText(oTr("Average error"));
    CaptureFromCamera->setText(oTr("Capture from camera..."));
    AverageErrorR_label->setText(oTr("R"));
    AverageErrorR->setText(oTr("0.000"));
    AverageErrorG_label->setText(oTr("G"));
    AverageErrorG->setText(oTr("0.000"));
    AverageErrorB_label->setText(oTr("B"));
    AverageErrorB->setText(oTr("0.000"));
    AverageErrorRGB_label->setText(oTr("R+G+B"));
    AverageErrorRGB->setText(oTr("0.000"));
    Copy->setText(oTr("Copy"));
    Paste->setText(oTr("Paste"));
    About->setText(oTr("About"));
}

// Thirteen entries, one per combo box of setupUi; item i of a box gets texts[i], so the item index
// is the position in the text array. DisplayFilter reuses the ResizeFilter texts, and both
// aspect-ratio boxes share one list.
const ComboBoxEntries kComboBoxEntries[kComboBoxCount] = {
    {"ScreenMode", ScreenMode::kTexts, ScreenMode::Count},
    {"DeltaMethod", DeltaMethod::kTexts, DeltaMethod::Count},
    {"PaletteType", PaletteType::kTexts, PaletteType::Count},
    {"FitMode", FitMode::kTexts, FitMode::Count},
    {"ConversionType", ConversionType::kTexts, ConversionType::Count},
    {"ResizeFilter", ResizeFilter::kTexts, ResizeFilter::Count},
    {"DisplayFilter", ResizeFilter::kTexts, ResizeFilter::Count},
    {"RGB2YJKMethod", RGB2YJKMethod::kTexts, RGB2YJKMethod::Count},
    {"YJK2RGBInterpolation", YJK2RGBInterpolation::kTexts, YJK2RGBInterpolation::Count},
    {"InputAspectRatioType", AspectRatioType::kTexts, AspectRatioType::Count},
    {"OutputAspectRatioType", AspectRatioType::kTexts, AspectRatioType::Count},
    {"OutputSizeType", OutputSizeType::kTexts, OutputSizeType::Count},
    {"DitheringMode", DitheringMode::kTexts, DitheringMode::Count},
};

// Tooltips keyed by object name; a \n in the text breaks the tooltip into lines.
const ToolTip kToolTips[kToolTipCount] = {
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
    {"ScreenMode", "Screen  2 : 256x192, 16 palette colors\n"
                   "Screen  3 : 64x48, 16 palette colors\n"
                   "Screen  5 : 256x212, 16 palette colors\n"
                   "Screen  6 : 512x212, 4 palette colors\n"
                   "Screen  7 : 512x212, 16 palette colors\n"
                   "Screen  8 : 256x212, 256 RGB colors\n"
                   "Screen 10 : 256x212, 12499 YJK colors + 16 palette colors\n"
                   "Screen 12 : 256x212, 19268 YJK colors"},
    {"Screen10Palette", "Use palette colors to improve conversion to screen 10."},
    {"YJK2RGBInterpolation", "Enhancements when loading\na YJK (screen 10 or 12) file."},
    {"YJKDetailsEnhancement", "Experimental : change the way borders are generated in screen 10 and 12."},
};

void vFillComboBoxes(QWidget *window) {
    // Meant to run once after setupUi: the items are appended, so a second run would list each
    // text twice.
    for (const ComboBoxEntries &entries : kComboBoxEntries) {
        QComboBox *box = window->findChild<QComboBox *>(QString::fromLatin1(entries.objectName));
        // A name missing from the form stops a debug build here; a release build skips that entry.
        Q_ASSERT(box != nullptr);
        if (box == nullptr) {
            continue;
        }
        for (uint32_t i = 0; i < entries.count; ++i) {
            box->addItem(QString::fromLatin1(entries.texts[i]));
        }
    }
}

void vSetToolTips(QWidget *window) {
    for (const ToolTip &toolTip : kToolTips) {
        // findChild searches the whole tree by default, so widgets inside the frames are found as
        // well as the window's direct children.
        QWidget *widget = window->findChild<QWidget *>(QString::fromLatin1(toolTip.objectName));
        Q_ASSERT(widget != nullptr);
        if (widget == nullptr) {
            continue;
        }
        // The text is read as Latin-1, as the combo-box texts are.
        widget->setToolTip(QString::fromLatin1(toolTip.text));
    }
}
