#include "window.h"

#include "aboutbox.h"
#include "buildinfo.h"
#include "clipboardpng.h"
#include "colorbutton.h"
#include "enablerules.h"
#include "error.h"
#include "filedialog.h"
#include "format_jpg.h"
#include "image.h"
#include "picturefiles.h"
#include "qtpicture.h"
#include "readerwriter.h"
#include "settingsstore.h"
#include "warningbox.h"
#include "yjktable.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

#include <utility>

namespace {

constexpr const char *kVersion = "3.4";

Ui_Window oSetUpForm(QWidget *window)
{
    Ui_Window ui;
    ui.setupUi(window);
    return ui;
}

bool bClipboardHasImage()
{
    return !QGuiApplication::clipboard()->image(QClipboard::Clipboard).isNull();
}

} // namespace

Window::Window(QWidget *parent)
    : QWidget(parent), ui(oSetUpForm(this)), sourceImage(), capturing(false), clipboardHasImage(false),
      preview(ui), settingsWidgets(this, &settings), palette(this, ui, &settings), camera(this)
{
    setAcceptDrops(true);
    clipboardHasImage = bClipboardHasImage();
    // Read-only afterwards; every conversion of screens 10 and 12 uses it.
    vInitYJKToRGBTable();
    for (int i = 0; i < kPaletteSize; ++i)
        palette.poGetButton(i)->index = i;
    vConnectSignals();
    vSetToolTips(this);
    settings.vSetDefaults();
    // The constructor writes no widget: the first paint finds every field
    // changed against this zeroed snapshot (the selected entry's default is
    // -1) and refreshes them all.
    preview.vClearSnapshot();
    update();
    vLoadSettings(&settings, &settingsStore);
    setWindowTitle(QStringLiteral("ZEMui ") + QLatin1String(kVersion));
}

Window::~Window()
{
    vSaveSettings(&settings, &settingsStore, true);
}

void Window::vConnectSignals()
{
    for (int i = 0; i < kPaletteSize; ++i) {
        ColorButton *button = palette.poGetButton(i);
        connect(button, SIGNAL(vClicked(int)), this, SLOT(vColorButtonClicked(int)));
        connect(button, SIGNAL(vDragAndDropped(int,int)), this, SLOT(vColorButtonDragAndDropped(int,int)));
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
        {ui.InterlacedMode, SIGNAL(toggled(bool)), SLOT(InterlacedMode(bool))},
        {ui.RealMSXAspectRatio, SIGNAL(toggled(bool)), SLOT(RealMSXAspectRatio(bool))},
        {ui.Screen10Palette, SIGNAL(toggled(bool)), SLOT(Screen10Palette(bool))},
        {ui.ConversionType, SIGNAL(currentIndexChanged(int)), SLOT(ConversionType(int))},
        {ui.DeltaMethod, SIGNAL(currentIndexChanged(int)), SLOT(DeltaMethod(int))},
        {ui.DisplayFilter, SIGNAL(currentIndexChanged(int)), SLOT(DisplayFilter(int))},
        {ui.FitMode, SIGNAL(currentIndexChanged(int)), SLOT(FitMode(int))},
        {ui.InputAspectRatioType, SIGNAL(currentIndexChanged(int)), SLOT(InputAspectRatioType(int))},
        {ui.OutputAspectRatioType, SIGNAL(currentIndexChanged(int)), SLOT(OutputAspectRatioType(int))},
        {ui.OutputSizeType, SIGNAL(currentIndexChanged(int)), SLOT(OutputSizeType(int))},
        {ui.DitheringMode, SIGNAL(currentIndexChanged(int)), SLOT(DitheringMode(int))},
        {ui.PaletteType, SIGNAL(currentIndexChanged(int)), SLOT(PaletteType(int))},
        {ui.RGB2YJKMethod, SIGNAL(currentIndexChanged(int)), SLOT(RGB2YJKMethod(int))},
        {ui.ResizeFilter, SIGNAL(currentIndexChanged(int)), SLOT(ResizeFilter(int))},
        {ui.ScreenMode, SIGNAL(currentIndexChanged(int)), SLOT(ScreenMode(int))},
        {ui.YJK2RGBInterpolation, SIGNAL(currentIndexChanged(int)), SLOT(YJK2RGBInterpolation(int))},
        // Return emits both signals, so these slots may run twice in a row.
        {ui.CustomInputAspectRatio, SIGNAL(returnPressed()), SLOT(CustomInputAspectRatio())},
        {ui.CustomInputAspectRatio, SIGNAL(editingFinished()), SLOT(CustomInputAspectRatio())},
        {ui.CustomOutputAspectRatio, SIGNAL(returnPressed()), SLOT(CustomOutputAspectRatio())},
        {ui.CustomOutputAspectRatio, SIGNAL(editingFinished()), SLOT(CustomOutputAspectRatio())},
        {ui.OutputHeight, SIGNAL(returnPressed()), SLOT(OutputHeight())},
        {ui.OutputHeight, SIGNAL(editingFinished()), SLOT(OutputHeight())},
        {ui.OutputWidth, SIGNAL(returnPressed()), SLOT(OutputWidth())},
        {ui.OutputWidth, SIGNAL(editingFinished()), SLOT(OutputWidth())},
        {ui.BrightnessWeight, SIGNAL(valueChanged(int)), SLOT(BrightnessWeight(int))},
        {ui.BayerLowThreshold, SIGNAL(valueChanged(int)), SLOT(BayerLowThreshold(int))},
        {ui.BayerHighThreshold, SIGNAL(valueChanged(int)), SLOT(BayerHighThreshold(int))},
        {ui.ErrorDiffusionFactor, SIGNAL(valueChanged(int)), SLOT(ErrorDiffusionFactor(int))},
        {ui.PaletteDetailsEnhancement, SIGNAL(valueChanged(int)), SLOT(PaletteDetailsEnhancement(int))},
        {ui.Screen2DetailsEnhancement, SIGNAL(valueChanged(int)), SLOT(Screen2DetailsEnhancement(int))},
        {ui.YJKDetailsEnhancement, SIGNAL(valueChanged(int)), SLOT(YJKDetailsEnhancement(int))},
        {ui.BayerFactor, SIGNAL(valueChanged(int)), SLOT(BayerFactor(int))},
        {ui.HorizontalShift, SIGNAL(valueChanged(int)), SLOT(HorizontalShift(int))},
        {ui.R, SIGNAL(valueChanged(int)), SLOT(R(int))},
        {ui.G, SIGNAL(valueChanged(int)), SLOT(G(int))},
        {ui.B, SIGNAL(valueChanged(int)), SLOT(B(int))},
        {ui.GetFromImage, SIGNAL(clicked()), SLOT(GetFromImage())},
        {ui.ResetToDefaults, SIGNAL(clicked()), SLOT(ResetToDefaults())},
        {ui.SaveImage, SIGNAL(clicked()), SLOT(SaveImage())},
        {ui.LoadPalette, SIGNAL(clicked()), SLOT(LoadPalette())},
        {ui.SavePalette, SIGNAL(clicked()), SLOT(SavePalette())},
        {ui.Copy, SIGNAL(clicked()), SLOT(Copy())},
        {ui.Paste, SIGNAL(clicked()), SLOT(Paste())},
        {ui.About, SIGNAL(clicked()), SLOT(About())},
        {QGuiApplication::clipboard(), SIGNAL(dataChanged()), SLOT(processClipboardChange())},
        {preview.poTimer(), SIGNAL(timeout()), SLOT(vDoUpdatePreviewImage())},
        {ui.CaptureFromCamera, SIGNAL(clicked()), SLOT(CaptureFromCamera())},
    };
    for (const Connection &connection : connections)
        connect(connection.sender, connection.signal, this, connection.slot);
    // The copy and paste keys work whichever widget has the focus: a combo
    // box would take them for its search. A line edit claims them first for
    // its own text.
    connect(new QShortcut(QKeySequence::Copy, this), SIGNAL(activated()), this, SLOT(Copy()));
    connect(new QShortcut(QKeySequence::Paste, this), SIGNAL(activated()), this, SLOT(Paste()));
}

Window::State Window::oGetStateForTest()
{
    return {ui, settings, sourceImage, capturing, clipboardHasImage, fileBasePath, preview, camera};
}

void Window::vUpdateWidgetsFromSettings()
{
    palette.vUpdateColorButtons();
    settingsWidgets.vShowSettings();
    // On the record as the widgets' slots left it.
    vApplyEnableRules(ui, settings, {sourceImage != nullptr, capturing, clipboardHasImage});
    palette.vShowSelectedLevels();
}

void Window::vSetSourceImage(std::unique_ptr<Image> image, const QString &basePath)
{
    // Before the old source goes: the preview may show it as it is.
    preview.vForgetSource();
    sourceImage = std::move(image);
    fileBasePath = basePath;
}

QString Window::oGetAboutText()
{
    return QStringLiteral("Version: ") + QLatin1String(kVersion) + QStringLiteral("\nHash: ") +
           QLatin1String(ZEMUI_SOURCE_REVISION) + QStringLiteral("\nDate: ") + QLatin1String(ZEMUI_BUILD_TIME);
}

// The preview.

void Window::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (preview.bWidgetsNeedRefresh(settings))
        vUpdateWidgetsFromSettings();
    preview.vSchedule(settings, sourceImage.get(), capturing);
    {
        QPainter painter(this);
        preview.vDraw(&painter);
    }
    if (capturing)
        camera.vRequestStill();
}

void Window::vDoUpdatePreviewImage()
{
    preview.vConvert(sourceImage.get(), settings);
}

// The setting slots: each stores its widget's value, nothing else.

void Window::ConversionType(int index)
{
    settingsWidgets.vTakeIndex(&ConversionSettings::ConversionType, index);
}

void Window::DeltaMethod(int index)
{
    settingsWidgets.vTakeIndex(&ConversionSettings::DeltaMethod, index);
}

void Window::DisplayFilter(int index)
{
    settingsWidgets.vTakeIndex(&ConversionSettings::DisplayFilter, index);
}

void Window::DitheringMode(int index)
{
    settingsWidgets.vTakeIndex(&ConversionSettings::DitheringMode, index);
}

void Window::FitMode(int index)
{
    settingsWidgets.vTakeIndex(&ConversionSettings::FitMode, index);
}

void Window::InputAspectRatioType(int index)
{
    settingsWidgets.vTakeIndex(&ConversionSettings::InputAspectRatioType, index);
}

void Window::OutputAspectRatioType(int index)
{
    settingsWidgets.vTakeIndex(&ConversionSettings::OutputAspectRatioType, index);
}

void Window::OutputSizeType(int index)
{
    settingsWidgets.vTakeIndex(&ConversionSettings::OutputSizeType, index);
}

void Window::PaletteType(int index)
{
    settingsWidgets.vTakeIndex(&ConversionSettings::PaletteType, index);
}

void Window::RGB2YJKMethod(int index)
{
    settingsWidgets.vTakeIndex(&ConversionSettings::RGB2YJKMethod, index);
}

void Window::ResizeFilter(int index)
{
    settingsWidgets.vTakeIndex(&ConversionSettings::ResizeFilter, index);
}

void Window::ScreenMode(int index)
{
    settingsWidgets.vTakeIndex(&ConversionSettings::ScreenMode, index);
}

void Window::YJK2RGBInterpolation(int index)
{
    settingsWidgets.vTakeIndex(&ConversionSettings::YJK2RGBInterpolation, index);
}

void Window::InterlacedMode(bool checked)
{
    settingsWidgets.vTakeFlag(&ConversionSettings::InterlacedMode, checked);
}

void Window::RealMSXAspectRatio(bool checked)
{
    settingsWidgets.vTakeFlag(&ConversionSettings::RealMSXAspectRatio, checked);
}

void Window::Screen10Palette(bool checked)
{
    settingsWidgets.vTakeFlag(&ConversionSettings::Screen10Palette, checked);
}

void Window::CustomInputAspectRatio()
{
    settingsWidgets.vTakeText(&ConversionSettings::CustomInputAspectRatio);
}

void Window::CustomOutputAspectRatio()
{
    settingsWidgets.vTakeText(&ConversionSettings::CustomOutputAspectRatio);
}

void Window::OutputWidth()
{
    settingsWidgets.vTakeText(&ConversionSettings::OutputWidth);
}

void Window::OutputHeight()
{
    settingsWidgets.vTakeText(&ConversionSettings::OutputHeight);
}

void Window::BrightnessWeight(int value)
{
    settingsWidgets.vTakePosition(&ConversionSettings::BrightnessWeight, value);
}

void Window::ErrorDiffusionFactor(int value)
{
    settingsWidgets.vTakePosition(&ConversionSettings::ErrorDiffusionFactor, value);
}

void Window::PaletteDetailsEnhancement(int value)
{
    settingsWidgets.vTakePosition(&ConversionSettings::PaletteDetailsEnhancement, value);
}

void Window::Screen2DetailsEnhancement(int value)
{
    settingsWidgets.vTakePosition(&ConversionSettings::Screen2DetailsEnhancement, value);
}

void Window::YJKDetailsEnhancement(int value)
{
    settingsWidgets.vTakePosition(&ConversionSettings::YJKDetailsEnhancement, value);
}

void Window::BayerFactor(int value)
{
    settingsWidgets.vTakePosition(&ConversionSettings::BayerFactor, value);
}

void Window::BayerLowThreshold(int value)
{
    settingsWidgets.vTakeLowThreshold(value);
}

void Window::BayerHighThreshold(int value)
{
    settingsWidgets.vTakeHighThreshold(value);
}

void Window::HorizontalShift(int value)
{
    settingsWidgets.vTakePosition(&ConversionSettings::HShift, value);
}

// Writes no widget: the paint that follows finds every field changed against
// the cleared snapshot and refreshes them all.
void Window::ResetToDefaults()
{
    settings.vSetDefaults();
    preview.vClearSnapshot();
    update();
}

// The custom palette.

void Window::R(int value)
{
    palette.vSetLevel(PaletteEditor::Red, value);
}

void Window::G(int value)
{
    palette.vSetLevel(PaletteEditor::Green, value);
}

void Window::B(int value)
{
    palette.vSetLevel(PaletteEditor::Blue, value);
}

void Window::GetFromImage()
{
    palette.vTakeFromPicture(sourceImage.get());
}

void Window::LoadPalette()
{
    if (!capturing)
        palette.vLoad();
}

void Window::SavePalette()
{
    if (!capturing)
        palette.vSave();
}

void Window::vColorButtonClicked(int index)
{
    palette.vSelect(index);
}

void Window::vColorButtonDragAndDropped(int receivingIndex, int draggedIndex)
{
    palette.vSwap(receivingIndex, draggedIndex);
}

// Presses on the render area reach the window, since the area ignores them.
void Window::mousePressEvent(QMouseEvent *event)
{
    palette.vPick(event->position().toPoint(), event->button(), preview.poGetPreviewImage());
}

// Saving, the clipboard and dropped files.

// An existing file is replaced, or for "TAV" appended to, without a question.
// No conversion runs. A save that the engine reported failing is shown in a
// warning, since the report itself goes to the standard error stream only.
void Window::SaveImage()
{
    if (capturing || sourceImage == nullptr)
        return;
    const QString start =
        fileBasePath.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : fileBasePath;
    const QString name = oAskForFileName({FileDialogRequest::Save, this, QStringLiteral("Save as..."), start,
                                          oGetSaveFileFilter(settings), QFileDialog::DontConfirmOverwrite});
    if (name.isEmpty())
        return;
    const uint32_t reports = iGetErrorReportCount();
    oWriteImageToFile(sourceImage.get(), QFile::encodeName(name).constData(), &settings, nullptr);
    // The name as chosen, before the writer completed its extension.
    fileBasePath = oGetBasePath(name);
    if (iGetErrorReportCount() != reports)
        vShowWarning({this, QStringLiteral("ZEMui"),
                      oWarningTextNamingFiles(QStringLiteral("The picture could not be saved as"),
                                              {QDir::toNativeSeparators(name)},
                                              QString::fromLocal8Bit(pcGetLastErrorMessage()))});
}

// The last preview conversion at its own size (the screen picture, or for
// "PNG" the resized picture), not the picture fitted to the render area.
void Window::Copy()
{
    const Image *converted = preview.poGetConvertedImage();
    if (converted == nullptr)
        return;
    QGuiApplication::clipboard()->setImage(oQImageFromImage(*converted), QClipboard::Clipboard);
}

void Window::Paste()
{
    std::unique_ptr<Image> image = poDecodeOfferedPNG();
    if (image == nullptr) {
        const QImage picture = oGetClipboardPicture();
        if (picture.isNull())
            return;
        // Another program put it there: its size is checked before a picture
        // of the engine is made from it.
        if (!bCheckPictureSize(picture.width(), picture.height(), 3, "clipboard", "Window::Paste", __LINE__))
            return;
        image = poImageFromQImage(picture);
    }
    // The clipboard's picture is gone before the conversion starts: a large
    // one would otherwise be held through it for nothing.
    vSetSourceImage(std::move(image), QStringLiteral("PastedImage"));
    vDoUpdatePreviewImage();
    vUpdateWidgetsFromSettings();
}

// The keys do not look at the buttons' state: they work in capture mode too,
// and paste tries whatever the watcher last saw. While the window is active,
// its shortcuts (made in the constructor) take them before any widget; a key
// press that reaches the window itself is handled here.
void Window::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->matches(QKeySequence::Paste)) {
        Paste();
    } else {
        event->ignore();
    }
}

void Window::processClipboardChange()
{
    clipboardHasImage = bClipboardHasImage();
    vUpdateWidgetsFromSettings();
}

namespace {

// The window only reads a dropped file, so it takes every drop as a copy,
// whatever the source proposes: a drop answered as a move lets the source
// delete the user's file. A source that offers no copy is refused.
bool bOffersCopy(const QDropEvent *event)
{
    return (event->possibleActions() & Qt::CopyAction) != 0;
}

void vAcceptAsCopy(QDropEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// Files are taken outside capture mode only.
void vAnswerDrag(QDragMoveEvent *event, bool capturing)
{
    if (!capturing && event->mimeData()->hasUrls() && bOffersCopy(event))
        vAcceptAsCopy(event);
    else
        event->ignore();
}

} // namespace

void Window::dragEnterEvent(QDragEnterEvent *event)
{
    vAnswerDrag(event, capturing);
}

// Each move over the window proposes an action anew (Shift pressed on the way
// asks for a move): it is answered as the entry was.
void Window::dragMoveEvent(QDragMoveEvent *event)
{
    vAnswerDrag(event, capturing);
}

// The first of the dropped files that gives a picture replaces the source;
// addresses that are no local files are passed over. When none gives one,
// the drop stays unaccepted, which the source takes as refused, and a warning
// names what was dropped. A JPEG file whose data ends early still gives its
// picture, and a warning says what is missing.
void Window::dropEvent(QDropEvent *event)
{
    if (capturing || !bOffersCopy(event)) {
        event->ignore();
        return;
    }
    std::unique_ptr<Image> picture;
    JPEGDataEnd dataEnd;
    QString path;
    QStringList tried;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile()) {
            tried.append(url.toDisplayString());
            continue;
        }
        path = url.toLocalFile();
        tried.append(QDir::toNativeSeparators(path));
        picture = poReadDroppedFile(path, &settings, &dataEnd);
        if (picture != nullptr)
            break;
    }
    if (picture == nullptr) {
        event->ignore();
        if (!tried.isEmpty())
            vShowWarning({this, QStringLiteral("ZEMui"),
                          oWarningTextNamingFiles(QStringLiteral("No picture could be read from"), tried)});
        return;
    }
    const int32_t height = picture->height;
    vSetSourceImage(std::move(picture), oGetBasePath(path));
    vAcceptAsCopy(event);
    vDoUpdatePreviewImage();
    vUpdateWidgetsFromSettings();
    if (dataEnd.endedEarly)
        vShowWarning({this, QStringLiteral("ZEMui"), oGetDataEndWarning(path, dataEnd, height)});
}

// The camera.

void Window::CaptureFromCamera()
{
    if (!camera.bIsSetUp() && !camera.bSetUp())
        return;
    if (capturing) {
        capturing = false;
        ui.CaptureFromCamera->setText(QStringLiteral("Capture from camera..."));
    } else {
        camera.vRequestStill();
        capturing = true;
        ui.CaptureFromCamera->setText(QStringLiteral("Take snapshot!"));
    }
    vUpdateWidgetsFromSettings();
}

// A still that arrives after capture mode was left is not taken; it only
// converts the current source again.
void Window::imageCaptured(int requestId, const QImage &img)
{
    Q_UNUSED(requestId);
    if (capturing && img.width() != 0 && img.height() != 0 &&
        bCheckPictureSize(img.width(), img.height(), 3, "camera", "Window::imageCaptured", __LINE__)) {
        // Mirrored, so that the preview moves the way the user does.
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
        const QImage mirrored = img.flipped(Qt::Horizontal);
#else
        const QImage mirrored = img.mirrored(true, false);
#endif
        vSetSourceImage(poImageFromQImage(mirrored), QStringLiteral("CapturedImage"));
    }
    vDoUpdatePreviewImage();
    ui.renderArea->update();
}

// The About box.

void Window::About()
{
    vOpenAboutBox(this, oGetAboutText());
}
