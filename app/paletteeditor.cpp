#include "paletteeditor.h"

#include "colorbutton.h"
#include "error.h"
#include "filedialog.h"
#include "form.h"
#include "format_tav.h"
#include "image.h"
#include "numbertext.h"
#include "palette.h"
#include "settings.h"
#include "warningbox.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSlider>
#include <QStandardPaths>
#include <QWidget>

#include <cstring>
#include <utility>

namespace {

// Selections come from the colour buttons and the nearest-colour search, but
// the field is an index into CustomPalette: never follow one outside it.
bool bIsPaletteEntry(int32_t index)
{
    return index >= 0 && index < kPaletteSize;
}

ColorButton *Ui_Window::*const kButtons[kPaletteSize] = {
    &Ui_Window::color0,  &Ui_Window::color1,  &Ui_Window::color2,  &Ui_Window::color3,
    &Ui_Window::color4,  &Ui_Window::color5,  &Ui_Window::color6,  &Ui_Window::color7,
    &Ui_Window::color8,  &Ui_Window::color9,  &Ui_Window::color10, &Ui_Window::color11,
    &Ui_Window::color12, &Ui_Window::color13, &Ui_Window::color14, &Ui_Window::color15,
};

struct ChannelWidgets {
    uint8_t Color::*component;
    QSlider *Ui_Window::*slider;
    QLabel *Ui_Window::*label;
};

const ChannelWidgets kChannels[3] = {
    {&Color::R, &Ui_Window::R, &Ui_Window::R_value},
    {&Color::G, &Ui_Window::G, &Ui_Window::G_value},
    {&Color::B, &Ui_Window::B, &Ui_Window::B_value},
};

} // namespace

PaletteEditor::PaletteEditor(QWidget *window, const Ui_Window &ui, ConversionSettings *settings)
    : window_(window), ui_(ui), settings_(settings)
{
}

ColorButton *PaletteEditor::poGetButton(int index) const
{
    return ui_.*kButtons[index];
}

// The clicked button repaints itself after this, which brings the window's
// paint handler.
void PaletteEditor::vSelect(int index)
{
    settings_->SelectedPaletteEntry = index;
}

void PaletteEditor::vSwap(int receivingIndex, int draggedIndex)
{
    if (!bIsPaletteEntry(receivingIndex) || !bIsPaletteEntry(draggedIndex))
        return;
    std::swap(settings_->CustomPalette[receivingIndex], settings_->CustomPalette[draggedIndex]);
    window_->update();
}

// The slider repaints itself; no repaint is asked for.
void PaletteEditor::vSetLevel(Channel channel, int level)
{
    const ChannelWidgets &widgets = kChannels[channel];
    (ui_.*widgets.label)->setText(oFormatInteger(level));
    if (bIsPaletteEntry(settings_->SelectedPaletteEntry))
        settings_->CustomPalette[settings_->SelectedPaletteEntry].*widgets.component =
            static_cast<uint8_t>(iLevelToComponent(level));
}

// The button is enabled only while the settings use a palette, so what the
// conversion hands out is the palette it used: built from the picture for
// "Auto", the fixed or custom one otherwise.
void PaletteEditor::vTakeFromPicture(const Image *source)
{
    if (source == nullptr)
        return;
    Palette palette;
    oWriteImageToTAVFile(source, settings_, nullptr, nullptr, &palette, 0);
    memcpy(settings_->CustomPalette, palette.colors, sizeof settings_->CustomPalette);
    window_->update();
}

// The first palette dialog opens in the documents folder, every later one at
// the last palette file loaded or saved.
QString PaletteEditor::oGetDialogStart() const
{
    return palettePath_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                  : palettePath_;
}

void PaletteEditor::vLoad()
{
    const QString name = oAskForFileName({FileDialogRequest::Open, window_, QStringLiteral("Load..."),
                                          oGetDialogStart(), QStringLiteral("*.gpl"), {}});
    if (name.isEmpty())
        return;
    Palette palette;
    palette.vLoadFromTextFile(QFile::encodeName(name).constData());
    palettePath_ = name;
    // A file that could not be opened or that held no colour leaves the
    // palette alone: a black one would only lose the user's work.
    if (palette.count == 0) {
        vShowWarning({window_, QStringLiteral("ZEMui"),
                      oWarningTextNamingFiles(QStringLiteral("No palette could be read from"),
                                              {QDir::toNativeSeparators(name)})});
        return;
    }
    memcpy(settings_->CustomPalette, palette.colors, sizeof settings_->CustomPalette);
    window_->update();
}

void PaletteEditor::vSave()
{
    const Palette palette(settings_->CustomPalette);
    const QString name = oAskForFileName({FileDialogRequest::Save, nullptr, QStringLiteral("Save as..."),
                                          oGetDialogStart(), QStringLiteral("*.gpl"),
                                          QFileDialog::DontConfirmOverwrite});
    if (name.isEmpty())
        return;
    // The name as asked for; the file itself gets the ".gpl" extension.
    palettePath_ = name;
    const uint32_t reports = iGetErrorReportCount();
    palette.vSaveToTextFile(QFile::encodeName(name).constData());
    if (iGetErrorReportCount() != reports)
        vShowWarning({window_, QStringLiteral("ZEMui"),
                      oWarningTextNamingFiles(QStringLiteral("The palette could not be saved as"),
                                              {QDir::toNativeSeparators(name)},
                                              QString::fromLocal8Bit(pcGetLastErrorMessage()))});
}

void PaletteEditor::vPick(const QPoint &position, Qt::MouseButton button, const QImage *preview)
{
    const QRect target(ui_.renderArea->mapTo(window_, QPoint(0, 0)), ui_.renderArea->size());
    if (preview == nullptr || !target.contains(position))
        return;
    const QPoint pixel = position - target.topLeft();
    // The preview is as large as the render area; a smaller one has no
    // colour to give there.
    if (!preview->valid(pixel))
        return;
    const QRgb rgb = preview->pixel(pixel);
    const Color picked = {static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)),
                          static_cast<uint8_t>(qBlue(rgb)), 0};

    if (button == Qt::RightButton && bIsPaletteEntry(settings_->SelectedPaletteEntry)) {
        settings_->CustomPalette[settings_->SelectedPaletteEntry] = picked;
    } else {
        // RGB without a brightness weight, whatever the conversion uses.
        const Palette custom(settings_->CustomPalette);
        settings_->SelectedPaletteEntry = custom.iGetNearestColorIndex(picked, ::DeltaMethod::RGB, 0.0);
    }
    vUpdateColorButtons();
}

void PaletteEditor::vUpdateColorButtons()
{
    for (int i = 0; i < kPaletteSize; ++i) {
        ColorButton *button = poGetButton(i);
        button->selected = i == settings_->SelectedPaletteEntry;
        button->color = settings_->CustomPalette[i];
        button->update();
    }
}

void PaletteEditor::vShowSelectedLevels()
{
    const int32_t selected = settings_->SelectedPaletteEntry;
    if (!bIsPaletteEntry(selected))
        return;
    for (const ChannelWidgets &widgets : kChannels)
        (ui_.*widgets.slider)->setValue(iComponentToLevel(settings_->CustomPalette[selected].*widgets.component));
    // The buttons were drawn before the sliders moved; show the colour that
    // the conversions will use.
    vUpdateColorButtons();
}
