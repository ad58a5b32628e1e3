/*
 * Decides from the conversion settings and the window's facts which widgets are enabled: a table
 * pairs each group of widgets with one condition, and a loop sets every widget of the group to it.
 * The conditions build on a few shared tests, so that the MSX-only groups go dark together when
 * the conversion type is not an MSX one.
 */
#include "enablerules.h"

#include "form.h"
#include "settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <vector>

void vApplyEnableRules(const Ui_Window &u, const ConversionSettings &s, const WindowFacts &facts)
{
    // The screen, dithering, horizontal scroll, delta method and average error groups follow this
    // test directly.
    const bool msx = bIsMSXConversionType(s.ConversionType);
    const bool palette = s.bUsesPalette();
    // The Bayer sliders count only under an MSX conversion and one of the three Bayer modes; error
    // diffusion has its own rule below.
    const bool bayer = msx && (s.DitheringMode == ::DitheringMode::Bayer2x2 ||
                               s.DitheringMode == ::DitheringMode::Bayer4x4 ||
                               s.DitheringMode == ::DitheringMode::Bayer8x8);
    // Unlike bayer, this does not test msx: the RGB2YJK method rule uses it alone, while the YJK
    // details rule adds msx.
    const bool yjk = s.ScreenMode == ::ScreenMode::Screen10 || s.ScreenMode == ::ScreenMode::Screen12;
    const bool loaded = facts.pictureLoaded;
    // Capture mode disables saving, copying, pasting and the palette file buttons.
    const bool live = !facts.capturing;

    // Applied in this order; no widget appears twice.
    const struct {
        std::vector<QWidget *> widgets;
        bool enabled;
    } rules[] = {
        {{u.ScreenMode, u.ScreenMode_label}, msx},
        {{u.DitheringMode}, msx},
        {{u.BayerFactor, u.BayerFactor_value, u.BayerFactor_label, u.BayerLowThreshold, u.BayerLowThreshold_label,
          u.BayerLowThreshold_value, u.BayerHighThreshold, u.BayerHighThreshold_label, u.BayerHighThreshold_value},
         bayer},
        {{u.OutputSizeType, u.OutputSizeType_label}, !msx},
        {{u.ErrorDiffusionFactor, u.ErrorDiffusionFactor_label, u.ErrorDiffusionFactor_value},
         msx && s.DitheringMode == ::DitheringMode::ErrorDiffusion},
        {{u.AverageError_label, u.AverageErrorR, u.AverageErrorG, u.AverageErrorB, u.AverageErrorRGB,
          u.AverageErrorR_label, u.AverageErrorG_label, u.AverageErrorB_label, u.AverageErrorRGB_label},
         msx},
        {{u.FitMode, u.FitMode_label}, msx || s.OutputSizeType != ::OutputSizeType::Original},
        {{u.HorizontalShift, u.HorizontalShift_label, u.HorizontalShift_value}, msx},
        {{u.BrightnessWeight, u.BrightnessWeight_label, u.BrightnessWeight_value},
         s.DeltaMethod == ::DeltaMethod::Tessel},
        {{u.CustomInputAspectRatio}, s.InputAspectRatioType == AspectRatioType::Custom},
        {{u.CustomOutputAspectRatio}, s.OutputAspectRatioType == AspectRatioType::Custom},
        {{u.OutputWidth, u.OutputHeight}, !msx && s.OutputSizeType == ::OutputSizeType::Custom},
        {{u.Screen10Palette}, s.ScreenMode == ::ScreenMode::Screen10},
        {{u.SaveImage, u.Copy}, loaded && live},
        {{u.Paste}, facts.clipboardHasImage && live},
        {{u.SavePalette, u.LoadPalette}, live},
        {{u.Screen2DetailsEnhancement, u.Screen2DetailsEnhancement_value, u.Screen2DetailsEnhancement_label},
         msx && s.ScreenMode == ::ScreenMode::Screen2},
        {{u.PaletteDetailsEnhancement, u.PaletteDetailsEnhancement_label, u.PaletteDetailsEnhancement_value},
         palette && s.PaletteType == ::PaletteType::Auto},
        {{u.YJKDetailsEnhancement, u.YJKDetailsEnhancement_label, u.YJKDetailsEnhancement_value}, msx && yjk},
        {{u.PaletteType, u.PaletteType_label}, palette},
        {{u.RGB2YJKMethod, u.RGB2YJKMethod_label}, yjk},
        {{u.DeltaMethod, u.DeltaMethod_label}, msx},
        {{u.InterlacedMode}, msx && s.ScreenMode >= ::ScreenMode::Screen5},
        {{u.R, u.G, u.B, u.R_value, u.G_value, u.B_value, u.R_label, u.G_label, u.B_label},
         s.SelectedPaletteEntry >= 0},
        {{u.GetFromImage}, palette},
    };
    // Each widget is set once, so the result does not depend on the order; a picture loaded while
    // capturing, for example, still leaves SaveImage and Copy disabled because live is false.
    for (const auto &rule : rules)
        for (QWidget *widget : rule.widgets)
            widget->setEnabled(rule.enabled);
}
