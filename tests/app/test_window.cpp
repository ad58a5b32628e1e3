/*
 * Tests of the main window through its private state, reached with oState and poButton, against a
 * settings store the EmptyStoreTest fixture sets up. They check what the constructor builds:
 * widgets, defaults, the sixteen colour buttons and the signal-slot connections. They check what
 * the first paint does, writing the loaded settings into the widgets or drawing the hourglass
 * while a preview is pending. They check how closing the window saves only the settings that
 * differ and how the next window restores them. They also check how About boxes pile up without
 * blocking the window and cascade across the screen.
 */
#include "colorbutton.h"
#include "form.h"
#include "settings.h"
#include "testphoto.h"
#include "window.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

// Mouse clicks of the tests go through the platform's window system, as a
// user's do, so that a modal window blocks them.
#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMetaObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QStringList>
#include <QVideoSink>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class WindowTest : public EmptyStoreTest {
protected:
    // Opens the store under the application's organisation and application names and lists the
    // keys in the ZEM group, sorted so a comparison with a literal list does not depend on the
    // store's own order.
    static QStringList oStoredKeys() {
        QSettings store;
        store.beginGroup(QStringLiteral("ZEM"));
        QStringList keys = store.childKeys();
        keys.sort();
        return keys;
    }

    // The About boxes of window still there, oldest first.
    static std::vector<QMessageBox *> oAboutBoxes(const Window &window) {
        std::vector<QMessageBox *> boxes;
        // findChildren searches the whole subtree, so any QMessageBox under the window is a
        // candidate; the title test leaves out other message boxes, such as warnings.
        for (QMessageBox *box : window.findChildren<QMessageBox *>()) {
            if (box->windowTitle() == QStringLiteral("About ZEMui..."))
                boxes.push_back(box);
        }
        return boxes;
    }

    // A real mouse click on the About button, not a direct call of About(), so that a modal window
    // left open by an earlier press would swallow it and the tests would see that.
    static void vPressAbout(Window &window) {
        QTest::mouseClick(oState(window).ui.About, Qt::LeftButton);
    }
};

TEST_F(WindowTest, StartsWithItsTitleFormDefaultsAndNothingLoaded) {
    // A window built without a parent, so it is a top-level window of its own.
    Window window(nullptr);
    EXPECT_STREQ(window.metaObject()->className(), "Window");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ZEMui 3.4"));
    EXPECT_EQ(window.size(), QSize(1648, 768));
    EXPECT_EQ(window.parentWidget(), nullptr);
    EXPECT_TRUE(window.acceptDrops());
    // The render area fills the left 1024 of the window's 1648 pixels, which leaves 624 for the
    // controls.
    EXPECT_EQ(oState(window).ui.renderArea->geometry(), QRect(0, 0, 1024, 768));

    // Filling the combo boxes reached no slot: the record holds the defaults,
    // and the snapshot is all zero so the first paint refreshes everything.
    ConversionSettings defaults;
    // A record set to its defaults by hand is the reference for what the window's record must hold
    // after construction.
    defaults.vSetDefaults();
    EXPECT_TRUE(oState(window).settings.bEquals(defaults));
    EXPECT_TRUE(oState(window).preview.oGetSnapshot().bEquals(ConversionSettings()));
    EXPECT_EQ(oState(window).ui.ScreenMode->count(), 8);
    EXPECT_EQ(oState(window).ui.OutputSizeType->count(), 8);

    EXPECT_EQ(oState(window).sourceImage, nullptr);
    EXPECT_EQ(oState(window).preview.poGetConvertedImage(), nullptr);
    EXPECT_EQ(oState(window).preview.poGetPreviewImage(), nullptr);
    EXPECT_FALSE(oState(window).camera.bIsSetUp());
    EXPECT_EQ(oState(window).camera.poGetCamera(), nullptr);
    EXPECT_TRUE(window.findChildren<QVideoSink *>().isEmpty());
    EXPECT_EQ(oState(window).capturing, 0);
    EXPECT_EQ(oState(window).preview.bIsPending(), 0);
    // The test does not control the clipboard, so the flag is checked against whatever it holds
    // now: 1 when it holds an image, 0 otherwise.
    EXPECT_EQ(oState(window).clipboardHasImage,
              QGuiApplication::clipboard()->image(QClipboard::Clipboard).isNull() ? 0 : 1);
    EXPECT_TRUE(oState(window).fileBasePath.isEmpty());
    EXPECT_TRUE(oState(window).preview.poTimer()->isSingleShot());
    EXPECT_FALSE(oState(window).preview.poTimer()->isActive());
    // The timer has no QObject parent, so it is not in the window's object tree.
    EXPECT_EQ(oState(window).preview.poTimer()->parent(), nullptr);

    // The pictures drawn while there is no preview.
    EXPECT_EQ(oDefaultImage().size(), QSize(1024, 768));
    EXPECT_TRUE(oDefaultImage().hasAlphaChannel());
    EXPECT_EQ(oHourGlassImage().size(), QSize(310, 232));
    EXPECT_TRUE(oHourGlassImage().hasAlphaChannel());

    // Sixteen colour buttons, one per palette entry; each button's object name and index both
    // carry its position, and the index is what its signals report.
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(poButton(window, i), nullptr);
        EXPECT_EQ(poButton(window, i)->objectName(), QStringLiteral("color%1").arg(i));
        EXPECT_EQ(poButton(window, i)->index, i);
    }
}

TEST_F(WindowTest, DeclaresItsSlotsInOrderAndNoSignals) {
    const char *const expected[] = {
        "vDoUpdatePreviewImage()",
        "B(int)",
        "BrightnessWeight(int)",
        "ConversionType(int)",
        "CustomInputAspectRatio()",
        "CustomOutputAspectRatio()",
        "DeltaMethod(int)",
        "DisplayFilter(int)",
        "BayerLowThreshold(int)",
        "BayerHighThreshold(int)",
        "ErrorDiffusionFactor(int)",
        "FitMode(int)",
        "G(int)",
        "GetFromImage()",
        "HorizontalShift(int)",
        "InputAspectRatioType(int)",
        "InterlacedMode(bool)",
        "OutputAspectRatioType(int)",
        "OutputHeight()",
        "OutputSizeType(int)",
        "OutputWidth()",
        "DitheringMode(int)",
        "BayerFactor(int)",
        "PaletteDetailsEnhancement(int)",
        "PaletteType(int)",
        "R(int)",
        "RGB2YJKMethod(int)",
        "RealMSXAspectRatio(bool)",
        "ResizeFilter(int)",
        "Screen10Palette(bool)",
        "Screen2DetailsEnhancement(int)",
        "ScreenMode(int)",
        "YJK2RGBInterpolation(int)",
        "YJKDetailsEnhancement(int)",
        "ResetToDefaults()",
        "SaveImage()",
        "LoadPalette()",
        "SavePalette()",
        "Copy()",
        "Paste()",
        "About()",
        "vColorButtonDragAndDropped(int,int)",
        "vColorButtonClicked(int)",
        "CaptureFromCamera()",
        "imageCaptured(int,QImage)",
        "processClipboardChange()",
    };
    // Only methods declared by Window itself are checked: methodOffset skips everything QWidget
    // and QObject provide.
    const QMetaObject &meta = Window::staticMetaObject;
    EXPECT_EQ(meta.superClass(), &QWidget::staticMetaObject);
    std::vector<std::string> declared;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        // A signal, or a slot that is not public, fails here; adding, removing or reordering a
        // slot fails the list comparison below.
        EXPECT_EQ(method.methodType(), QMetaMethod::Slot) << method.methodSignature().toStdString();
        EXPECT_EQ(method.access(), QMetaMethod::Public) << method.methodSignature().toStdString();
        declared.push_back(method.methodSignature().toStdString());
    }
    EXPECT_EQ(declared, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

// Each connection is there exactly once: disconnecting it succeeds the first
// time and finds nothing the second time.
TEST_F(WindowTest, MakesEveryConnectionOnce) {
    Window window(nullptr);
    const Ui_Window &ui = oState(window).ui;
    struct Row {
        QObject *sender;
        const char *signal;
        const char *slot;
    };
    // Three check boxes, each wired by its toggled signal.
    std::vector<Row> rows = {
        {ui.InterlacedMode, SIGNAL(toggled(bool)), SLOT(InterlacedMode(bool))},
        {ui.RealMSXAspectRatio, SIGNAL(toggled(bool)), SLOT(RealMSXAspectRatio(bool))},
        {ui.Screen10Palette, SIGNAL(toggled(bool)), SLOT(Screen10Palette(bool))},
    };
    const std::vector<std::pair<QComboBox *, const char *>> comboBoxes = {
        {ui.ConversionType, SLOT(ConversionType(int))},
        {ui.DeltaMethod, SLOT(DeltaMethod(int))},
        {ui.DisplayFilter, SLOT(DisplayFilter(int))},
        {ui.FitMode, SLOT(FitMode(int))},
        {ui.InputAspectRatioType, SLOT(InputAspectRatioType(int))},
        {ui.OutputAspectRatioType, SLOT(OutputAspectRatioType(int))},
        {ui.OutputSizeType, SLOT(OutputSizeType(int))},
        {ui.DitheringMode, SLOT(DitheringMode(int))},
        {ui.PaletteType, SLOT(PaletteType(int))},
        {ui.RGB2YJKMethod, SLOT(RGB2YJKMethod(int))},
        {ui.ResizeFilter, SLOT(ResizeFilter(int))},
        {ui.ScreenMode, SLOT(ScreenMode(int))},
        {ui.YJK2RGBInterpolation, SLOT(YJK2RGBInterpolation(int))},
    };
    for (const auto &[box, slot] : comboBoxes)
        rows.push_back({box, SIGNAL(currentIndexChanged(int)), slot});
    const std::vector<std::pair<QLineEdit *, const char *>> lineEdits = {
        {ui.CustomInputAspectRatio, SLOT(CustomInputAspectRatio())},
        {ui.CustomOutputAspectRatio, SLOT(CustomOutputAspectRatio())},
        {ui.OutputHeight, SLOT(OutputHeight())},
        {ui.OutputWidth, SLOT(OutputWidth())},
    };
    // Each line edit is wired twice to the same slot, once for Return and once for losing focus,
    // so both ways of ending an edit apply it.
    for (const auto &[edit, slot] : lineEdits) {
        rows.push_back({edit, SIGNAL(returnPressed()), slot});
        rows.push_back({edit, SIGNAL(editingFinished()), slot});
    }
    const std::vector<std::pair<QSlider *, const char *>> sliders = {
        {ui.BrightnessWeight, SLOT(BrightnessWeight(int))},
        {ui.BayerLowThreshold, SLOT(BayerLowThreshold(int))},
        {ui.BayerHighThreshold, SLOT(BayerHighThreshold(int))},
        {ui.ErrorDiffusionFactor, SLOT(ErrorDiffusionFactor(int))},
        {ui.PaletteDetailsEnhancement, SLOT(PaletteDetailsEnhancement(int))},
        {ui.Screen2DetailsEnhancement, SLOT(Screen2DetailsEnhancement(int))},
        {ui.YJKDetailsEnhancement, SLOT(YJKDetailsEnhancement(int))},
        {ui.BayerFactor, SLOT(BayerFactor(int))},
        {ui.HorizontalShift, SLOT(HorizontalShift(int))},
        {ui.R, SLOT(R(int))},
        {ui.G, SLOT(G(int))},
        {ui.B, SLOT(B(int))},
    };
    for (const auto &[slider, slot] : sliders)
        rows.push_back({slider, SIGNAL(valueChanged(int)), slot});
    const std::vector<std::pair<QPushButton *, const char *>> buttons = {
        {ui.GetFromImage, SLOT(GetFromImage())},   {ui.ResetToDefaults, SLOT(ResetToDefaults())},
        {ui.SaveImage, SLOT(SaveImage())},         {ui.LoadPalette, SLOT(LoadPalette())},
        {ui.SavePalette, SLOT(SavePalette())},     {ui.Copy, SLOT(Copy())},
        {ui.Paste, SLOT(Paste())},                 {ui.About, SLOT(About())},
        {ui.CaptureFromCamera, SLOT(CaptureFromCamera())},
    };
    for (const auto &[button, slot] : buttons)
        rows.push_back({button, SIGNAL(clicked()), slot});
    // The window listens to the application clipboard, which is how clipboardHasImage can follow
    // the clipboard after construction.
    rows.push_back({QGuiApplication::clipboard(), SIGNAL(dataChanged()), SLOT(processClipboardChange())});
    // The preview timer's timeout is wired to vDoUpdatePreviewImage.
    rows.push_back({oState(window).preview.poTimer(), SIGNAL(timeout()), SLOT(vDoUpdatePreviewImage())});
    for (int i = 0; i < 16; ++i) {
        ColorButton *button = poButton(window, i);
        rows.push_back({button, SIGNAL(vClicked(int)), SLOT(vColorButtonClicked(int))});
        rows.push_back({button, SIGNAL(vDragAndDropped(int,int)), SLOT(vColorButtonDragAndDropped(int,int))});
    }
    // 3 check boxes + 13 combo boxes + 4 line edits × 2 + 12 sliders + 9 buttons + clipboard +
    // timer + 16 colour buttons × 2 = 79.
    ASSERT_EQ(rows.size(), 79u);

    // All rows are collected before any disconnect, and each row's second call runs right after
    // its first, so it can only see what is left of that exact signal-slot pair.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.sender->objectName().toStdString() + " " + row.signal + " -> " + row.slot);
        ASSERT_NE(row.sender, nullptr);
        EXPECT_TRUE(QObject::disconnect(row.sender, row.signal, &window, row.slot));
        EXPECT_FALSE(QObject::disconnect(row.sender, row.signal, &window, row.slot));
    }
}

TEST_F(WindowTest, TheFirstPaintWritesTheLoadedSettingsIntoTheWidgets) {
    // The values go into the store before the window exists, since the constructor is where they
    // are read.
    vStore("ScreenMode", 2);
    vStore("ConversionType", 3);
    vStore("InterlacedMode", 1);
    vStore("OutputWidth", 640);
    vStore("CustomInputAspectRatio", 1.5);
    vStore("BayerFactor", 0.25);
    // The store key is HShift while the widget and slot are HorizontalShift; store keys need not
    // match widget names.
    vStore("HShift", -3);
    Window window(nullptr);
    const Ui_Window &ui = oState(window).ui;
    // Stored index 2 comes back as Screen5, so the record holds the loaded values as soon as the
    // constructor ends.
    EXPECT_EQ(oState(window).settings.ScreenMode, ScreenMode::Screen5);

    // The constructor writes no widget.
    EXPECT_EQ(ui.ScreenMode->currentIndex(), 0);
    EXPECT_TRUE(ui.OutputWidth->text().isEmpty());
    EXPECT_FALSE(ui.InterlacedMode->isChecked());

    // Grabbing the window renders it, which runs the first paint and with it the write of the
    // settings into the widgets.
    const QImage shot = window.grab().toImage();

    // After that paint the snapshot equals the record, so the next paint has nothing to refresh.
    EXPECT_TRUE(oState(window).preview.oGetSnapshot().bEquals(oState(window).settings));
    EXPECT_EQ(ui.ScreenMode->currentIndex(), 2);
    EXPECT_EQ(ui.ConversionType->currentIndex(), 3);
    // FitMode, RGB2YJKMethod, OutputSizeType and DitheringMode were not stored; they show the
    // values the record already holds.
    EXPECT_EQ(ui.FitMode->currentIndex(), 1);
    EXPECT_EQ(ui.RGB2YJKMethod->currentIndex(), 3);
    EXPECT_EQ(ui.OutputSizeType->currentIndex(), 1);
    EXPECT_EQ(ui.DitheringMode->currentIndex(), 1);
    EXPECT_TRUE(ui.InterlacedMode->isChecked());
    EXPECT_FALSE(ui.Screen10Palette->isChecked());
    EXPECT_EQ(ui.OutputWidth->text(), QStringLiteral("640"));
    EXPECT_EQ(ui.OutputHeight->text(), QStringLiteral("212"));
    // Ratios are shown with three decimals: 1.5 becomes "1.500".
    EXPECT_EQ(ui.CustomInputAspectRatio->text(), QStringLiteral("1.500"));
    EXPECT_EQ(ui.CustomOutputAspectRatio->text(), QStringLiteral("1.000"));
    // Factor sliders hold the factor times 1000 and their labels show it with three decimals: 0.25
    // becomes 250 and "0.250", the 0.8 error diffusion factor 800 and "0.800".
    EXPECT_EQ(ui.BayerFactor->value(), 250);
    EXPECT_EQ(ui.BayerFactor_value->text(), QStringLiteral("0.250"));
    EXPECT_EQ(ui.ErrorDiffusionFactor->value(), 800);
    EXPECT_EQ(ui.ErrorDiffusionFactor_value->text(), QStringLiteral("0.800"));
    EXPECT_EQ(ui.BayerHighThreshold->value(), 1000);
    EXPECT_EQ(ui.PaletteDetailsEnhancement->value(), 1000);
    EXPECT_EQ(ui.BrightnessWeight_value->text(), QStringLiteral("1.000"));
    // The horizontal shift is a whole number, so slider and label both hold -3 unscaled.
    EXPECT_EQ(ui.HorizontalShift->value(), -3);
    EXPECT_EQ(ui.HorizontalShift_value->text(), QStringLiteral("-3"));
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const Color shown = poButton(window, i)->color;
        // memcmp compares the raw bytes of each Color, so every component, including the fourth,
        // must match the MSX1 palette entry.
        EXPECT_EQ(std::memcmp(&shown, &kMSX1Palette[i], sizeof shown), 0);
        EXPECT_FALSE(poButton(window, i)->selected);
    }

    // With nothing loaded the render area shows the help picture unscaled.
    EXPECT_EQ(dOpaquePixelsDrawnAt(shot, oDefaultImage(), QPoint(0, 0)), 1.0);
}

TEST_F(WindowTest, APendingPreviewDrawsTheHourglassCentredOnTheRenderArea) {
    Window window(nullptr);
    // A picture not yet converted: the first paint schedules its conversion.
    oState(window).sourceImage.reset(poMakePhotoLikeImage(16, 12));
    const QImage shot = window.grab().toImage();
    ASSERT_TRUE(oState(window).preview.bIsPending());
    // Stopped so that the scheduled conversion never runs during the rest of the test.
    oState(window).preview.poTimer()->stop();
    // 310 x 232 centred on 1024 x 768 starts at (357, 268).
    EXPECT_EQ(dOpaquePixelsDrawnAt(shot, oHourGlassImage(), QPoint(357, 268)), 1.0);
    // No help picture around it.
    EXPECT_LT(dOpaquePixelsDrawnAt(shot.copy(0, 0, 300, 768), oDefaultImage().copy(0, 0, 300, 768),
                                   QPoint(0, 0)),
              0.01);
}

TEST_F(WindowTest, ClosingSavesOnlyWhatDiffersAndTheNextStartRestoresIt) {
    {
        // Each block ends by destroying the window, which is when the settings are saved.
        Window window(nullptr);
        oState(window).settings.ScreenMode = ScreenMode::Screen5;
        // The custom palette entry and the selected entry are changed too, yet only ScreenMode
        // must reach the store.
        oState(window).settings.CustomPalette[2] = Color{1, 2, 3, 0};
        oState(window).settings.SelectedPaletteEntry = 2;
    }
    EXPECT_EQ(oStoredKeys(), QStringList{QStringLiteral("ScreenMode")});
    // Screen5 is stored as its index, 2.
    EXPECT_EQ(QSettings().value(QStringLiteral("ZEM/ScreenMode")).toInt(), 2);
    {
        Window window(nullptr);
        EXPECT_EQ(oState(window).settings.ScreenMode, ScreenMode::Screen5);
        // The palette and selection were not saved, so the next window starts again from the MSX1
        // palette with no entry selected (-1).
        EXPECT_EQ(std::memcmp(oState(window).settings.CustomPalette, kMSX1Palette, sizeof kMSX1Palette), 0);
        EXPECT_EQ(oState(window).settings.SelectedPaletteEntry, -1);
        // Screen8 is what an empty store gives, so saving it leaves no ScreenMode key; the key the
        // first window wrote is gone.
        oState(window).settings.ScreenMode = ScreenMode::Screen8;
    }
    EXPECT_TRUE(oStoredKeys().isEmpty());
}

TEST_F(WindowTest, TheAboutTextNamesVersionRevisionAndBuildTime) {
    const QString text = Window::oGetAboutText();
    const QRegularExpression form(
        QStringLiteral("^Version: 3\\.4\\nHash: [0-9a-f]{40}\\nDate: \\d{4}-\\d{2}-\\d{2}_\\d{2}:\\d{2}:\\d{2}$"));
    EXPECT_TRUE(form.match(text).hasMatch()) << text.toStdString();
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    // "Date: " is 6 characters and the stamp yyyy-MM-dd_hh:mm:ss is 19, so the last line is 25
    // characters long.
    EXPECT_EQ(lines[2].size(), 6 + 19);
}

// The boxes block nothing: the window goes on taking clicks, so each press
// of About opens one more, owned by the window (which keeps it above the
// window) and never on a spot that another box takes.
TEST_F(WindowTest, EachAboutPressOpensItsOwnBoxOnASpotOfItsOwn) {
    Window window(nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(oAboutBoxes(window).empty());
    for (int i = 0; i < 3; ++i) {
        vPressAbout(window);
        EXPECT_EQ(oAboutBoxes(window).size(), size_t(i + 1));
        // No modal widget is active after any press, so none of the boxes blocks the window.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    std::vector<QMessageBox *> boxes = oAboutBoxes(window);
    ASSERT_EQ(boxes.size(), 3u);
    for (QMessageBox *box : boxes) {
        EXPECT_EQ(box->parentWidget(), &window);
        EXPECT_TRUE(box->isWindow());
        EXPECT_EQ(box->windowType(), Qt::Dialog);
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(box->windowModality(), Qt::NonModal);
        EXPECT_EQ(box->text(), Window::oGetAboutText());
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    }
    EXPECT_NE(boxes[0]->pos(), boxes[1]->pos());
    EXPECT_NE(boxes[0]->pos(), boxes[2]->pos());
    EXPECT_NE(boxes[1]->pos(), boxes[2]->pos());
    // The offset between the second and third boxes, used below to predict where the next box
    // would go.
    const QPoint step = boxes[2]->pos() - boxes[1]->pos();

    boxes[1]->close();
    // Delivers the deferred deletions, so the closed box is gone before the boxes are counted
    // again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::vector<QMessageBox *> left = oAboutBoxes(window);
    ASSERT_EQ(left.size(), 2u);
    // The two remaining boxes keep their order, oldest first.
    EXPECT_EQ(left[0], boxes[0]);
    EXPECT_EQ(left[1], boxes[2]);
    for (QMessageBox *box : left)
        EXPECT_TRUE(box->isVisible());

    // The user moved the oldest box to where the next one would go, a step
    // on from the newest: the new box takes neither spot.
    boxes[0]->move(boxes[2]->pos() + step);
    vPressAbout(window);
    const std::vector<QMessageBox *> now = oAboutBoxes(window);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_TRUE(now[2]->isVisible());
    // The new box avoids both remaining boxes, including the one the user moved onto the spot the
    // cascade would have chosen.
    EXPECT_NE(now[2]->pos(), now[0]->pos());
    EXPECT_NE(now[2]->pos(), now[1]->pos());
}

// Each box lies right of and below the one before, so that the title of every
// box shows; a step that would take a box off the screen starts again at the
// screen's corner. (The first box is placed by Qt, centred over the window;
// here it is moved as a user would, to where the steps can be seen.)
TEST_F(WindowTest, AboutBoxesCascadeAndStayOnTheScreen) {
    Window window(nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    vPressAbout(window);
    ASSERT_EQ(oAboutBoxes(window).size(), 1u);
    QMessageBox *first = oAboutBoxes(window)[0];
    // Available geometry leaves out screen areas such as task bars, so containment in it means the
    // whole box can be seen.
    const QRect available = first->screen()->availableGeometry();
    // The frame size includes the title bar, which is what must fit on the screen.
    const QSize size = first->frameGeometry().size();
    // The first box is moved 50 pixels right and 40 down from the screen's corner, leaving room
    // for two more steps.
    first->move(available.topLeft() + QPoint(50, 40));

    for (int i = 2; i <= 3; ++i)
        vPressAbout(window);
    std::vector<QMessageBox *> boxes = oAboutBoxes(window);
    ASSERT_EQ(boxes.size(), 3u);
    for (size_t i = 1; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(boxes[i]->x(), boxes[i - 1]->x());
        EXPECT_GT(boxes[i]->y(), boxes[i - 1]->y());
        // Every step equals the first one, so the cascade moves by a fixed offset.
        EXPECT_EQ(boxes[i]->pos() - boxes[i - 1]->pos(), boxes[1]->pos() - boxes[0]->pos());
        EXPECT_TRUE(available.contains(boxes[i]->frameGeometry()));
    }

    // The newest box at the bottom right corner: one more step would leave
    // the screen.
    boxes[2]->move(available.bottomRight() - QPoint(size.width(), size.height()) + QPoint(1, 1));
    ASSERT_TRUE(available.contains(boxes[2]->frameGeometry()));
    vPressAbout(window);
    boxes = oAboutBoxes(window);
    ASSERT_EQ(boxes.size(), 4u);
    // A further step would leave the screen, so the new box starts again at the available area's
    // top-left corner.
    EXPECT_EQ(boxes[3]->pos(), available.topLeft());
    EXPECT_TRUE(available.contains(boxes[3]->frameGeometry()));
}

} // namespace
