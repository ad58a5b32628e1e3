#include "window.h"

#include "buildinfo.h"
#include "colorbutton.h"
#include "filedialog.h"
#include "form.h"
#include "format_tav.h"
#include "image.h"
#include "numbertext.h"
#include "palette.h"
#include "settingsstore.h"
#include "yjk.h"

#include <QCamera>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageCapture>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QVideoSink>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr const char *kVersion = "3.4";

// Selections come from the colour buttons and the nearest-colour search, but
// the field is an index into CustomPalette: never follow one outside it.
bool bIsPaletteEntry(int32_t index)
{
    return index >= 0 && index < kPaletteSize;
}

// A thousandths slider's position for value. Clamped before rounding, so a
// value far outside the range cannot overflow the integer.
int iGetSliderPosition(const QSlider *slider, double value)
{
    const double position = std::clamp(value * 1000.0, double(slider->minimum()), double(slider->maximum()));
    return iRoundHalfAway(position);
}

// What a thousandths slider's slot stores, shown in its value label.
void vStoreThousandths(double *field, int position, QLabel *label)
{
    *field = position * 0.001;
    label->setText(oFormatReal(*field));
}

// The line edits refuse what the conversion cannot use (zero, which is also
// what a text that is no number gives, negatives, infinities, not-a-number)
// and hold the rest to the limits that a picture size can stand.
bool bParseAspectRatio(const QString &text, double *ratio)
{
    const double value = text.toDouble();
    if (!(value > 0.0) || !std::isfinite(value))
        return false;
    *ratio = std::clamp(value, kMinAspectRatio, kMaxAspectRatio);
    return true;
}

bool bParseOutputSize(const QString &text, int32_t *size)
{
    const int value = text.toInt(nullptr, 10);
    if (value <= 0)
        return false;
    *size = std::clamp(int32_t(value), kMinOutputSize, kMaxOutputSize);
    return true;
}

} // namespace

Window::Window(QWidget *parent)
    : QWidget(parent), ui(new Ui_Window), colorButtons{}, sourceImage(nullptr), convertedImage(nullptr),
      defaultImage(nullptr), hourGlassImage(nullptr), previewImage(nullptr), capturing(0), previewPending(0),
      clipboardHasImage(0), videoSink(nullptr), imageCapture(nullptr), camera(nullptr)
{
    ui->setupUi(this);
    setAcceptDrops(true);
    defaultImage = new QImage(QStringLiteral(":/DefaultImage.png"));
    hourGlassImage = new QImage(QStringLiteral(":/HourGlass.png"));
    clipboardHasImage = QGuiApplication::clipboard()->image(QClipboard::Clipboard).isNull() ? 0 : 1;
    previewTimer.setSingleShot(true);
    // Read-only afterwards; every conversion of screens 10 and 12 uses it.
    vInitYJKToRGBTable();

    ColorButton *const buttons[kPaletteSize] = {ui->color0,  ui->color1,  ui->color2,  ui->color3,
                                                ui->color4,  ui->color5,  ui->color6,  ui->color7,
                                                ui->color8,  ui->color9,  ui->color10, ui->color11,
                                                ui->color12, ui->color13, ui->color14, ui->color15};
    for (int i = 0; i < kPaletteSize; ++i) {
        colorButtons[i] = buttons[i];
        colorButtons[i]->index = i;
        connect(colorButtons[i], SIGNAL(vClicked(int)), this, SLOT(vColorButtonClicked(int)));
        connect(colorButtons[i], SIGNAL(vDragAndDropped(int,int)), this, SLOT(vColorButtonDragAndDropped(int,int)));
    }

    // Before the connections, so that the index changes of filling reach no
    // slot and leave the settings alone.
    vFillComboBoxes(this);

    struct Connection {
        QObject *sender;
        const char *signal;
        const char *slot;
    };
    const Connection connections[] = {
        {ui->InterlacedMode, SIGNAL(toggled(bool)), SLOT(InterlacedMode(bool))},
        {ui->RealMSXAspectRatio, SIGNAL(toggled(bool)), SLOT(RealMSXAspectRatio(bool))},
        {ui->Screen10Palette, SIGNAL(toggled(bool)), SLOT(Screen10Palette(bool))},
        {ui->ConversionType, SIGNAL(currentIndexChanged(int)), SLOT(ConversionType(int))},
        {ui->DeltaMethod, SIGNAL(currentIndexChanged(int)), SLOT(DeltaMethod(int))},
        {ui->DisplayFilter, SIGNAL(currentIndexChanged(int)), SLOT(DisplayFilter(int))},
        {ui->FitMode, SIGNAL(currentIndexChanged(int)), SLOT(FitMode(int))},
        {ui->InputAspectRatioType, SIGNAL(currentIndexChanged(int)), SLOT(InputAspectRatioType(int))},
        {ui->OutputAspectRatioType, SIGNAL(currentIndexChanged(int)), SLOT(OutputAspectRatioType(int))},
        {ui->OutputSizeType, SIGNAL(currentIndexChanged(int)), SLOT(OutputSizeType(int))},
        {ui->DitheringMode, SIGNAL(currentIndexChanged(int)), SLOT(DitheringMode(int))},
        {ui->PaletteType, SIGNAL(currentIndexChanged(int)), SLOT(PaletteType(int))},
        {ui->RGB2YJKMethod, SIGNAL(currentIndexChanged(int)), SLOT(RGB2YJKMethod(int))},
        {ui->ResizeFilter, SIGNAL(currentIndexChanged(int)), SLOT(ResizeFilter(int))},
        {ui->ScreenMode, SIGNAL(currentIndexChanged(int)), SLOT(ScreenMode(int))},
        {ui->YJK2RGBInterpolation, SIGNAL(currentIndexChanged(int)), SLOT(YJK2RGBInterpolation(int))},
        // Return emits both signals, so these slots may run twice in a row.
        {ui->CustomInputAspectRatio, SIGNAL(returnPressed()), SLOT(CustomInputAspectRatio())},
        {ui->CustomInputAspectRatio, SIGNAL(editingFinished()), SLOT(CustomInputAspectRatio())},
        {ui->CustomOutputAspectRatio, SIGNAL(returnPressed()), SLOT(CustomOutputAspectRatio())},
        {ui->CustomOutputAspectRatio, SIGNAL(editingFinished()), SLOT(CustomOutputAspectRatio())},
        {ui->OutputHeight, SIGNAL(returnPressed()), SLOT(OutputHeight())},
        {ui->OutputHeight, SIGNAL(editingFinished()), SLOT(OutputHeight())},
        {ui->OutputWidth, SIGNAL(returnPressed()), SLOT(OutputWidth())},
        {ui->OutputWidth, SIGNAL(editingFinished()), SLOT(OutputWidth())},
        {ui->BrightnessWeight, SIGNAL(valueChanged(int)), SLOT(BrightnessWeight(int))},
        {ui->BayerLowThreshold, SIGNAL(valueChanged(int)), SLOT(BayerLowThreshold(int))},
        {ui->BayerHighThreshold, SIGNAL(valueChanged(int)), SLOT(BayerHighThreshold(int))},
        {ui->ErrorDiffusionFactor, SIGNAL(valueChanged(int)), SLOT(ErrorDiffusionFactor(int))},
        {ui->PaletteDetailsEnhancement, SIGNAL(valueChanged(int)), SLOT(PaletteDetailsEnhancement(int))},
        {ui->Screen2DetailsEnhancement, SIGNAL(valueChanged(int)), SLOT(Screen2DetailsEnhancement(int))},
        {ui->YJKDetailsEnhancement, SIGNAL(valueChanged(int)), SLOT(YJKDetailsEnhancement(int))},
        {ui->BayerFactor, SIGNAL(valueChanged(int)), SLOT(BayerFactor(int))},
        {ui->HorizontalShift, SIGNAL(valueChanged(int)), SLOT(HorizontalShift(int))},
        {ui->R, SIGNAL(valueChanged(int)), SLOT(R(int))},
        {ui->G, SIGNAL(valueChanged(int)), SLOT(G(int))},
        {ui->B, SIGNAL(valueChanged(int)), SLOT(B(int))},
        {ui->GetFromImage, SIGNAL(clicked()), SLOT(GetFromImage())},
        {ui->ResetToDefaults, SIGNAL(clicked()), SLOT(ResetToDefaults())},
        {ui->SaveImage, SIGNAL(clicked()), SLOT(SaveImage())},
        {ui->LoadPalette, SIGNAL(clicked()), SLOT(LoadPalette())},
        {ui->SavePalette, SIGNAL(clicked()), SLOT(SavePalette())},
        {ui->Copy, SIGNAL(clicked()), SLOT(Copy())},
        {ui->Paste, SIGNAL(clicked()), SLOT(Paste())},
        {ui->About, SIGNAL(clicked()), SLOT(About())},
        {QGuiApplication::clipboard(), SIGNAL(dataChanged()), SLOT(processClipboardChange())},
        {&previewTimer, SIGNAL(timeout()), SLOT(vDoUpdatePreviewImage())},
        {ui->CaptureFromCamera, SIGNAL(clicked()), SLOT(CaptureFromCamera())},
    };
    for (const Connection &connection : connections)
        connect(connection.sender, connection.signal, this, connection.slot);

    vSetToolTips(this);
    settings.vSetDefaults();
    // The constructor writes no widget: the first paint finds every field
    // changed against this zeroed snapshot (the selected entry's default is
    // -1) and refreshes them all.
    snapshot = ConversionSettings();
    update();
    vLoadSettings(&settings, &settingsStore);
    setWindowTitle(QStringLiteral("ZEMui ") + QLatin1String(kVersion));
}

Window::~Window()
{
    vSaveSettings(&settings, &settingsStore, true);
    delete defaultImage;
    delete hourGlassImage;
    delete sourceImage;
    delete convertedImage;
    delete previewImage;
    delete camera;
    delete imageCapture;
    delete videoSink;
    delete ui;
}

QString Window::oGetAboutText()
{
    return QStringLiteral("Version: ") + QLatin1String(kVersion) + QStringLiteral("\nHash: ") +
           QLatin1String(ZEMUI_SOURCE_REVISION) + QStringLiteral("\nDate: ") + QLatin1String(ZEMUI_BUILD_TIME);
}

void Window::About()
{
    // Not modal and not owned by the window: each box lives until it is
    // closed, independently of the others.
    QMessageBox *box = new QMessageBox(nullptr);
    box->setWindowTitle(QStringLiteral("About ZEMui..."));
    box->setText(oGetAboutText());
    connect(box, SIGNAL(finished(int)), box, SLOT(deleteLater()), Qt::DirectConnection);
    box->show();
}

namespace {

// Enables the widgets that the settings, the loaded picture, the clipboard
// and capture mode give a meaning; the refresh applies it after it has
// brought the record into line with the widgets.
void vApplyEnableRules(const Window &window)
{
    const ConversionSettings &s = window.settings;
    const bool msx = bIsMSXConversionType(s.ConversionType);
    const bool palette = s.bUsesPalette();
    const bool bayer = msx && (s.DitheringMode == ::DitheringMode::Bayer2x2 ||
                               s.DitheringMode == ::DitheringMode::Bayer4x4 ||
                               s.DitheringMode == ::DitheringMode::Bayer8x8);
    const bool yjk = s.ScreenMode == ::ScreenMode::Screen10 || s.ScreenMode == ::ScreenMode::Screen12;
    const bool loaded = window.sourceImage != nullptr;
    const bool live = window.capturing == 0;
    const Ui_Window &u = *window.ui;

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
        {{u.Paste}, window.clipboardHasImage != 0 && live},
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
    for (const auto &rule : rules)
        for (QWidget *widget : rule.widgets)
            widget->setEnabled(rule.enabled);
}

} // namespace

void Window::vUpdateColorButtons()
{
    for (int i = 0; i < kPaletteSize; ++i) {
        colorButtons[i]->selected = i == settings.SelectedPaletteEntry;
        colorButtons[i]->color = settings.CustomPalette[i];
        colorButtons[i]->update();
    }
}

void Window::vUpdateWidgetsFromSettings()
{
    // Signals stay connected: a widget whose value really changes stores it
    // back through its slot, which brings the record to what the widgets can
    // show.
    vUpdateColorButtons();

    const struct {
        QCheckBox *box;
        uint8_t ConversionSettings::*field;
    } checkBoxes[] = {
        {ui->InterlacedMode, &ConversionSettings::InterlacedMode},
        {ui->RealMSXAspectRatio, &ConversionSettings::RealMSXAspectRatio},
        {ui->Screen10Palette, &ConversionSettings::Screen10Palette},
    };
    for (const auto &entry : checkBoxes)
        entry.box->setChecked(settings.*entry.field != 0);

    const struct {
        QComboBox *box;
        uint32_t ConversionSettings::*field;
    } comboBoxes[] = {
        {ui->ConversionType, &ConversionSettings::ConversionType},
        {ui->DeltaMethod, &ConversionSettings::DeltaMethod},
        {ui->DisplayFilter, &ConversionSettings::DisplayFilter},
        {ui->FitMode, &ConversionSettings::FitMode},
        {ui->InputAspectRatioType, &ConversionSettings::InputAspectRatioType},
        {ui->OutputAspectRatioType, &ConversionSettings::OutputAspectRatioType},
        {ui->OutputSizeType, &ConversionSettings::OutputSizeType},
        {ui->DitheringMode, &ConversionSettings::DitheringMode},
        {ui->PaletteType, &ConversionSettings::PaletteType},
        {ui->RGB2YJKMethod, &ConversionSettings::RGB2YJKMethod},
        {ui->ResizeFilter, &ConversionSettings::ResizeFilter},
        {ui->ScreenMode, &ConversionSettings::ScreenMode},
        {ui->YJK2RGBInterpolation, &ConversionSettings::YJK2RGBInterpolation},
    };
    for (const auto &entry : comboBoxes)
        entry.box->setCurrentIndex(static_cast<int>(settings.*entry.field));

    // Setting a text emits neither returnPressed nor editingFinished.
    ui->CustomInputAspectRatio->setText(oFormatReal(settings.CustomInputAspectRatio));
    ui->CustomOutputAspectRatio->setText(oFormatReal(settings.CustomOutputAspectRatio));
    ui->OutputHeight->setText(oFormatInteger(settings.OutputHeight));
    ui->OutputWidth->setText(oFormatInteger(settings.OutputWidth));

    // The low threshold before the high one: when a stored pair is crossed,
    // the low slider's slot pulls the low threshold down to the high one.
    const struct {
        QSlider *slider;
        QLabel *label;
        double ConversionSettings::*field;
    } sliders[] = {
        {ui->BrightnessWeight, ui->BrightnessWeight_value, &ConversionSettings::BrightnessWeight},
        {ui->BayerLowThreshold, ui->BayerLowThreshold_value, &ConversionSettings::BayerLowThreshold},
        {ui->BayerHighThreshold, ui->BayerHighThreshold_value, &ConversionSettings::BayerHighThreshold},
        {ui->ErrorDiffusionFactor, ui->ErrorDiffusionFactor_value, &ConversionSettings::ErrorDiffusionFactor},
        {ui->PaletteDetailsEnhancement, ui->PaletteDetailsEnhancement_value,
         &ConversionSettings::PaletteDetailsEnhancement},
        {ui->Screen2DetailsEnhancement, ui->Screen2DetailsEnhancement_value,
         &ConversionSettings::Screen2DetailsEnhancement},
        {ui->YJKDetailsEnhancement, ui->YJKDetailsEnhancement_value, &ConversionSettings::YJKDetailsEnhancement},
        {ui->BayerFactor, ui->BayerFactor_value, &ConversionSettings::BayerFactor},
    };
    for (const auto &entry : sliders)
        entry.slider->setValue(iGetSliderPosition(entry.slider, settings.*entry.field));
    ui->HorizontalShift->setValue(settings.HShift);
    for (const auto &entry : sliders)
        entry.label->setText(oFormatReal(settings.*entry.field));
    ui->HorizontalShift_value->setText(oFormatInteger(settings.HShift));

    vApplyEnableRules(*this);

    // A slider that moves rewrites its component to the level's value; one
    // already on the level leaves the exact 8-bit component alone.
    const int32_t selected = settings.SelectedPaletteEntry;
    if (bIsPaletteEntry(selected)) {
        ui->R->setValue(iComponentToLevel(settings.CustomPalette[selected].R));
        ui->G->setValue(iComponentToLevel(settings.CustomPalette[selected].G));
        ui->B->setValue(iComponentToLevel(settings.CustomPalette[selected].B));
        // The buttons were drawn before the sliders moved; show the colour
        // that the conversions will use.
        vUpdateColorButtons();
    }
}

// Combo boxes and check boxes: the index unchecked (a combo box gives no
// other), a flag as 1 or 0.
void Window::ConversionType(int index)
{
    settings.ConversionType = static_cast<uint32_t>(index);
}

void Window::DeltaMethod(int index)
{
    settings.DeltaMethod = static_cast<uint32_t>(index);
}

void Window::DisplayFilter(int index)
{
    settings.DisplayFilter = static_cast<uint32_t>(index);
}

void Window::DitheringMode(int index)
{
    settings.DitheringMode = static_cast<uint32_t>(index);
}

void Window::FitMode(int index)
{
    settings.FitMode = static_cast<uint32_t>(index);
}

void Window::InputAspectRatioType(int index)
{
    settings.InputAspectRatioType = static_cast<uint32_t>(index);
}

void Window::OutputAspectRatioType(int index)
{
    settings.OutputAspectRatioType = static_cast<uint32_t>(index);
}

void Window::OutputSizeType(int index)
{
    settings.OutputSizeType = static_cast<uint32_t>(index);
}

void Window::PaletteType(int index)
{
    settings.PaletteType = static_cast<uint32_t>(index);
}

void Window::RGB2YJKMethod(int index)
{
    settings.RGB2YJKMethod = static_cast<uint32_t>(index);
}

void Window::ResizeFilter(int index)
{
    settings.ResizeFilter = static_cast<uint32_t>(index);
}

void Window::ScreenMode(int index)
{
    settings.ScreenMode = static_cast<uint32_t>(index);
}

void Window::YJK2RGBInterpolation(int index)
{
    settings.YJK2RGBInterpolation = static_cast<uint32_t>(index);
}

void Window::InterlacedMode(bool checked)
{
    settings.InterlacedMode = checked ? 1 : 0;
}

void Window::RealMSXAspectRatio(bool checked)
{
    settings.RealMSXAspectRatio = checked ? 1 : 0;
}

void Window::Screen10Palette(bool checked)
{
    settings.Screen10Palette = checked ? 1 : 0;
}

// A refused text stays as typed until the next refresh writes the field back.
void Window::CustomInputAspectRatio()
{
    bParseAspectRatio(ui->CustomInputAspectRatio->text(), &settings.CustomInputAspectRatio);
}

void Window::CustomOutputAspectRatio()
{
    bParseAspectRatio(ui->CustomOutputAspectRatio->text(), &settings.CustomOutputAspectRatio);
}

void Window::OutputWidth()
{
    bParseOutputSize(ui->OutputWidth->text(), &settings.OutputWidth);
}

void Window::OutputHeight()
{
    bParseOutputSize(ui->OutputHeight->text(), &settings.OutputHeight);
}

void Window::BrightnessWeight(int value)
{
    vStoreThousandths(&settings.BrightnessWeight, value, ui->BrightnessWeight_value);
}

void Window::ErrorDiffusionFactor(int value)
{
    vStoreThousandths(&settings.ErrorDiffusionFactor, value, ui->ErrorDiffusionFactor_value);
}

void Window::PaletteDetailsEnhancement(int value)
{
    vStoreThousandths(&settings.PaletteDetailsEnhancement, value, ui->PaletteDetailsEnhancement_value);
}

void Window::Screen2DetailsEnhancement(int value)
{
    vStoreThousandths(&settings.Screen2DetailsEnhancement, value, ui->Screen2DetailsEnhancement_value);
}

void Window::YJKDetailsEnhancement(int value)
{
    vStoreThousandths(&settings.YJKDetailsEnhancement, value, ui->YJKDetailsEnhancement_value);
}

void Window::BayerFactor(int value)
{
    vStoreThousandths(&settings.BayerFactor, value, ui->BayerFactor_value);
}

// Each threshold slot corrects only its own slider. Moving it runs this slot
// again, nested, with the corrected position; afterwards the outer call
// stores the other threshold itself, so the two end exactly equal.
void Window::BayerLowThreshold(int value)
{
    double threshold = value * 0.001;
    if (threshold > settings.BayerHighThreshold) {
        threshold = settings.BayerHighThreshold;
        ui->BayerLowThreshold->setValue(iGetSliderPosition(ui->BayerLowThreshold, threshold));
    }
    settings.BayerLowThreshold = threshold;
    ui->BayerLowThreshold_value->setText(oFormatReal(threshold));
}

void Window::BayerHighThreshold(int value)
{
    double threshold = value * 0.001;
    if (settings.BayerLowThreshold > threshold) {
        threshold = settings.BayerLowThreshold;
        ui->BayerHighThreshold->setValue(iGetSliderPosition(ui->BayerHighThreshold, threshold));
    }
    settings.BayerHighThreshold = threshold;
    ui->BayerHighThreshold_value->setText(oFormatReal(threshold));
}

void Window::HorizontalShift(int value)
{
    settings.HShift = value;
    ui->HorizontalShift_value->setText(oFormatInteger(value));
}

// Writes no widget: the paint that follows finds every field changed against
// the cleared snapshot and refreshes them all.
void Window::ResetToDefaults()
{
    settings.vSetDefaults();
    snapshot = ConversionSettings();
    update();
}

// The R, G and B sliders set MSX levels 0..7 of the selected entry. With no
// selection they only show their level.
void Window::R(int value)
{
    ui->R_value->setText(oFormatInteger(value));
    if (bIsPaletteEntry(settings.SelectedPaletteEntry))
        settings.CustomPalette[settings.SelectedPaletteEntry].R = static_cast<uint8_t>(iLevelToComponent(value));
}

void Window::G(int value)
{
    ui->G_value->setText(oFormatInteger(value));
    if (bIsPaletteEntry(settings.SelectedPaletteEntry))
        settings.CustomPalette[settings.SelectedPaletteEntry].G = static_cast<uint8_t>(iLevelToComponent(value));
}

void Window::B(int value)
{
    ui->B_value->setText(oFormatInteger(value));
    if (bIsPaletteEntry(settings.SelectedPaletteEntry))
        settings.CustomPalette[settings.SelectedPaletteEntry].B = static_cast<uint8_t>(iLevelToComponent(value));
}

// The button is enabled only while the settings use a palette, so what the
// conversion hands out is the palette it used: built from the picture for
// "Auto", the fixed or custom one otherwise.
void Window::GetFromImage()
{
    if (sourceImage == nullptr)
        return;
    Palette palette;
    oWriteImageToTAVFile(sourceImage, &settings, nullptr, nullptr, &palette, 0);
    memcpy(settings.CustomPalette, palette.colors, sizeof settings.CustomPalette);
    update();
}

namespace {

// The first palette dialog opens in the documents folder, every later one at
// the last palette file loaded or saved.
QString oGetPaletteDialogStart(const QString &palettePath)
{
    return palettePath.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : palettePath;
}

} // namespace

void Window::LoadPalette()
{
    if (capturing)
        return;
    const QString name = oAskForFileName({FileDialogRequest::Open, this, QStringLiteral("Load..."),
                                          oGetPaletteDialogStart(palettePath), QStringLiteral("*.gpl"), {}});
    if (name.isEmpty())
        return;
    Palette palette;
    palette.vLoadFromTextFile(QFile::encodeName(name).constData());
    palettePath = name;
    // A file that could not be opened (reported) or that held no colour
    // leaves the palette alone: a black one would only lose the user's work.
    if (palette.count == 0)
        return;
    memcpy(settings.CustomPalette, palette.colors, sizeof settings.CustomPalette);
    update();
}

void Window::SavePalette()
{
    if (capturing)
        return;
    const Palette palette(settings.CustomPalette);
    const QString name = oAskForFileName({FileDialogRequest::Save, nullptr, QStringLiteral("Save as..."),
                                          oGetPaletteDialogStart(palettePath), QStringLiteral("*.gpl"),
                                          QFileDialog::DontConfirmOverwrite});
    if (name.isEmpty())
        return;
    // The name as asked for; the file itself gets the ".gpl" extension.
    palettePath = name;
    palette.vSaveToTextFile(QFile::encodeName(name).constData());
}

// The clicked button repaints itself after this, which brings the window's
// paint handler; there is no deselection.
void Window::vColorButtonClicked(int index)
{
    settings.SelectedPaletteEntry = index;
}

// The selection stays on its position while the colours move.
void Window::vColorButtonDragAndDropped(int receivingIndex, int draggedIndex)
{
    if (!bIsPaletteEntry(receivingIndex) || !bIsPaletteEntry(draggedIndex))
        return;
    std::swap(settings.CustomPalette[receivingIndex], settings.CustomPalette[draggedIndex]);
    update();
}

// Presses on the render area reach the window, since the area ignores them:
// the right button takes the preview's colour into the selected entry, any
// other press selects the custom-palette entry nearest to it.
void Window::mousePressEvent(QMouseEvent *event)
{
    const QRect target(ui->renderArea->mapTo(this, QPoint(0, 0)), ui->renderArea->size());
    const QPoint position = event->position().toPoint();
    if (previewImage == nullptr || !target.contains(position))
        return;
    const QPoint pixel = position - target.topLeft();
    // The preview is as large as the render area; a smaller one has no
    // colour to give there.
    if (!previewImage->valid(pixel))
        return;
    const QRgb rgb = previewImage->pixel(pixel);
    const Color picked = {static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)),
                          static_cast<uint8_t>(qBlue(rgb)), 0};

    if (event->button() == Qt::RightButton && bIsPaletteEntry(settings.SelectedPaletteEntry)) {
        settings.CustomPalette[settings.SelectedPaletteEntry] = picked;
    } else {
        // RGB without a brightness weight, whatever the conversion uses.
        const Palette custom(settings.CustomPalette);
        settings.SelectedPaletteEntry = custom.iGetNearestColorIndex(picked, ::DeltaMethod::RGB, 0.0);
    }
    vUpdateColorButtons();
}

