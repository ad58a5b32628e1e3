#include "window.h"

#include "buildinfo.h"
#include "colorbutton.h"
#include "form.h"
#include "image.h"
#include "settingsstore.h"
#include "yjk.h"

#include <QCamera>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QImageCapture>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVideoSink>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kVersion = "3.4";

// The C library's formatting, so the text is the same as the command line's
// and the decimal separator is always a point.
QString oFormatReal(double value)
{
    char text[400];
    snprintf(text, sizeof text, "%.3f", value);
    return QString::fromLatin1(text);
}

QString oFormatInteger(int32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", int(value));
    return QString::fromLatin1(text);
}

// The fields that the enable rules read and that the colour buttons show: a
// change of any other field needs no refresh of the widgets.
bool bWidgetsNeedRefresh(const ConversionSettings &a, const ConversionSettings &b)
{
    return a.ScreenMode != b.ScreenMode || a.DeltaMethod != b.DeltaMethod || a.DitheringMode != b.DitheringMode ||
           a.PaletteType != b.PaletteType || a.ConversionType != b.ConversionType ||
           a.Screen10Palette != b.Screen10Palette || a.InputAspectRatioType != b.InputAspectRatioType ||
           a.OutputAspectRatioType != b.OutputAspectRatioType || a.OutputSizeType != b.OutputSizeType ||
           a.SelectedPaletteEntry != b.SelectedPaletteEntry ||
           memcmp(a.CustomPalette, b.CustomPalette, sizeof a.CustomPalette) != 0;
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

    ColorButton *const buttons[16] = {ui->color0,  ui->color1,  ui->color2,  ui->color3, ui->color4,  ui->color5,
                                      ui->color6,  ui->color7,  ui->color8,  ui->color9, ui->color10, ui->color11,
                                      ui->color12, ui->color13, ui->color14, ui->color15};
    for (int i = 0; i < 16; ++i) {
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

void Window::vUpdateColorButtons()
{
    for (int i = 0; i < 16; ++i) {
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
    for (const auto &entry : sliders) {
        const double position = std::clamp(settings.*entry.field * 1000.0, double(entry.slider->minimum()),
                                           double(entry.slider->maximum()));
        entry.slider->setValue(iRoundHalfAway(position));
    }
    ui->HorizontalShift->setValue(settings.HShift);
    for (const auto &entry : sliders)
        entry.label->setText(oFormatReal(settings.*entry.field));
    ui->HorizontalShift_value->setText(oFormatInteger(settings.HShift));
}

void Window::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (bWidgetsNeedRefresh(settings, snapshot))
        vUpdateWidgetsFromSettings();
    snapshot = settings;

    QPainter painter(this);
    const QRect area = ui->renderArea->geometry();
    const QImage *picture = previewImage;
    if (picture == nullptr && !previewPending)
        picture = defaultImage;
    if (picture != nullptr)
        painter.drawImage(area.topLeft(), *picture);
    if (previewPending)
        painter.drawImage(QPoint(area.x() + (area.width() - hourGlassImage->width()) / 2,
                                 area.y() + (area.height() - hourGlassImage->height()) / 2),
                          *hourGlassImage);
}

void Window::vDoUpdatePreviewImage() {}
void Window::B(int) {}
void Window::BrightnessWeight(int) {}
void Window::ConversionType(int) {}
void Window::CustomInputAspectRatio() {}
void Window::CustomOutputAspectRatio() {}
void Window::DeltaMethod(int) {}
void Window::DisplayFilter(int) {}
void Window::BayerLowThreshold(int) {}
void Window::BayerHighThreshold(int) {}
void Window::ErrorDiffusionFactor(int) {}
void Window::FitMode(int) {}
void Window::G(int) {}
void Window::GetFromImage() {}
void Window::HorizontalShift(int) {}
void Window::InputAspectRatioType(int) {}
void Window::InterlacedMode(bool) {}
void Window::OutputAspectRatioType(int) {}
void Window::OutputHeight() {}
void Window::OutputSizeType(int) {}
void Window::OutputWidth() {}
void Window::DitheringMode(int) {}
void Window::BayerFactor(int) {}
void Window::PaletteDetailsEnhancement(int) {}
void Window::PaletteType(int) {}
void Window::R(int) {}
void Window::RGB2YJKMethod(int) {}
void Window::RealMSXAspectRatio(bool) {}
void Window::ResizeFilter(int) {}
void Window::Screen10Palette(bool) {}
void Window::Screen2DetailsEnhancement(int) {}
void Window::ScreenMode(int) {}
void Window::YJK2RGBInterpolation(int) {}
void Window::YJKDetailsEnhancement(int) {}
void Window::ResetToDefaults() {}
void Window::SaveImage() {}
void Window::LoadPalette() {}
void Window::SavePalette() {}
void Window::Copy() {}
void Window::Paste() {}
void Window::vColorButtonDragAndDropped(int, int) {}
void Window::vColorButtonClicked(int) {}
void Window::CaptureFromCamera() {}
void Window::imageCaptured(int, const QImage &) {}
void Window::processClipboardChange() {}

void Window::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
}

void Window::keyPressEvent(QKeyEvent *event)
{
    Q_UNUSED(event);
}

void Window::dragEnterEvent(QDragEnterEvent *event)
{
    Q_UNUSED(event);
}

void Window::dropEvent(QDropEvent *event)
{
    Q_UNUSED(event);
}
