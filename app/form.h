#ifndef ZEMUI_FORM_H
#define ZEMUI_FORM_H

#include <cstdint>

class ColorButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

// The fixed layout of the main window: every child widget at an absolute
// position, one pointer per widget in creation order. The widgets belong to
// the window through Qt's parent-child ownership; this structure only points
// at them.
//
// Names: a control is named after the window slot that it drives (and the
// settings key it writes), its caption adds _label, a slider's readout
// _value, a panel _frame; a panel's title is the panel's name without it.
struct Ui_Window {
    QFrame *PNGOptions_frame;
    QLabel *OutputSizeType_label;
    QLabel *x_label;
    QLineEdit *OutputWidth;
    QLineEdit *OutputHeight;
    QLabel *CustomPalette;
    QFrame *GlobalOptions_frame;
    QComboBox *ConversionType;
    QLabel *ConversionType_label;
    QLabel *FitMode_label;
    QLabel *ResizeFilter_label;
    QLabel *DisplayFilter_label;
    QComboBox *FitMode;
    QComboBox *DisplayFilter;
    QComboBox *ResizeFilter;
    QComboBox *YJK2RGBInterpolation;
    QLabel *InputAspectRatioType_label;
    QLabel *OutputAspectRatioType_label;
    QComboBox *InputAspectRatioType;
    QComboBox *OutputAspectRatioType;
    QLabel *YJK2RGBInterpolation_label;
    QCheckBox *RealMSXAspectRatio;
    QLabel *RealMSXAspectRatio_label;
    QLineEdit *CustomInputAspectRatio;
    QLineEdit *CustomOutputAspectRatio;
    QLabel *GlobalOptions;
    QFrame *CustomPalette_frame;
    QSlider *R;
    QSlider *G;
    QSlider *B;
    QPushButton *GetFromImage;
    QPushButton *LoadPalette;
    QPushButton *SavePalette;
    QLabel *R_label;
    QLabel *G_label;
    QLabel *B_label;
    QLabel *R_value;
    QLabel *G_value;
    QLabel *B_value;
    ColorButton *color0;
    ColorButton *color1;
    ColorButton *color2;
    ColorButton *color3;
    ColorButton *color4;
    ColorButton *color5;
    ColorButton *color6;
    ColorButton *color7;
    ColorButton *color8;
    ColorButton *color9;
    ColorButton *color14;
    ColorButton *color11;
    ColorButton *color12;
    ColorButton *color13;
    ColorButton *color15;
    ColorButton *color10;
    QLabel *PNGOptions;
    QFrame *MSXFormatsOption_frame;
    QLabel *ScreenMode_label;
    QLabel *PaletteType_label;
    QLabel *RGB2YJKMethod_label;
    QLabel *DeltaMethod_label;
    QLabel *BrightnessWeight_label;
    QLabel *HorizontalShift_label;
    QLabel *PaletteDetailsEnhancement_label;
    QLabel *Screen2DetailsEnhancement_label;
    QLabel *YJKDetailsEnhancement_label;
    QSlider *BrightnessWeight;
    QSlider *HorizontalShift;
    QSlider *PaletteDetailsEnhancement;
    QSlider *Screen2DetailsEnhancement;
    QSlider *YJKDetailsEnhancement;
    QComboBox *RGB2YJKMethod;
    QComboBox *DeltaMethod;
    QComboBox *ScreenMode;
    QComboBox *PaletteType;
    QLabel *BrightnessWeight_value;
    QLabel *HorizontalShift_value;
    QLabel *PaletteDetailsEnhancement_value;
    QLabel *Screen2DetailsEnhancement_value;
    QLabel *YJKDetailsEnhancement_value;
    QCheckBox *InterlacedMode;
    QCheckBox *Screen10Palette;
    QSlider *ErrorDiffusionFactor;
    QLabel *ErrorDiffusionFactor_label;
    QLabel *ErrorDiffusionFactor_value;
    QSlider *BayerFactor;
    QLabel *BayerFactor_label;
    QLabel *BayerFactor_value;
    QSlider *BayerLowThreshold;
    QLabel *BayerLowThreshold_label;
    QLabel *BayerLowThreshold_value;
    QSlider *BayerHighThreshold;
    QLabel *BayerHighThreshold_label;
    QLabel *BayerHighThreshold_value;
    QComboBox *DitheringMode;
    QLabel *DitheringMode_label;
    QLabel *MSXFormatsOption;
    QComboBox *OutputSizeType;
    QPushButton *SaveImage;
    QLabel *CommandLine_label;
    QLineEdit *CommandLine;
    QWidget *renderArea;
    QPushButton *ResetToDefaults;
    QLabel *AverageError_label;
    QPushButton *CaptureFromCamera;
    QFrame *AverageError_frame;
    QLabel *AverageErrorR_label;
    QLabel *AverageErrorR;
    QLabel *AverageErrorG_label;
    QLabel *AverageErrorG;
    QLabel *AverageErrorB_label;
    QLabel *AverageErrorB;
    QLabel *AverageErrorRGB_label;
    QLabel *AverageErrorRGB;
    QPushButton *Copy;
    QPushButton *Paste;
    QPushButton *About;

    // Names, sizes and places the window (fixed at 1648 x 768), creates every
    // widget in the order above, stacks them and sets their texts.
    void setupUi(QWidget *Window);
    // The texts of every label, check box and push button, through the
    // translation context "Window".
    void retranslateUi(QWidget *Window);
};

// What the window puts into one combo box after building the form: the
// entries are appended in order, so an entry's position is the value that the
// settings record stores.
struct ComboBoxEntries {
    const char *objectName;
    const char *const *texts;
    uint32_t count;
};

inline constexpr int kComboBoxCount = 13;
// In the order in which the window fills the boxes.
extern const ComboBoxEntries kComboBoxEntries[kComboBoxCount];

struct ToolTip {
    const char *objectName;
    const char *text;
};

inline constexpr int kToolTipCount = 28;
// In the order in which the window sets them; no other widget has one.
extern const ToolTip kToolTips[kToolTipCount];

// Appends kComboBoxEntries to the window's combo boxes. Call it before the
// boxes are connected: the index changes that filling causes must reach no
// slot.
void vFillComboBoxes(QWidget *window);
// Sets kToolTips on the window's widgets.
void vSetToolTips(QWidget *window);

#endif
