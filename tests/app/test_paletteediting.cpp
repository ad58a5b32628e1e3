/*
 * Checks how the window edits its 16-entry custom palette: selecting an entry with a colour
 * button, swapping two entries by drag and drop, setting an entry's levels with the R, G and B
 * sliders, picking a colour from the preview with a mouse press, saving and loading palette files,
 * and taking the palette from the picture. Each test builds a Window, changes its state through
 * oState, and calls grab() to paint it; the buttons and sliders are checked only after a paint,
 * which brings them in line with the settings. File dialogs are answered by AnsweredDialogs and
 * warnings are kept by RecordedWarnings, so no test waits on a user. A fresh window's custom
 * palette is expected to equal kMSX1Palette, and several tests check against that.
 */
#include "colorbutton.h"
#include "filedialog.h"
#include "form.h"
#include "palette.h"
#include "qtpicture.h"
#include "settings.h"
#include "window.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compares every byte of the two objects, so colours that match in R, G and B but differ in A
// count as different.
bool bSameColor(const Color &a, const Color &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Writes all four bytes in decimal. For example, {182, 36, 10, 0} gives "182,36,10,0". It is used
// in failure messages and in one exact comparison of an entry.
std::string oDescribe(const Color &c) {
    return std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B) + "," + std::to_string(c.A);
}

class PaletteEditingTest : public EmptyStoreTest {
protected:
    // A press of button at position of widget, delivered as Qt delivers it:
    // a widget that ignores it passes it on to its parent.
    static void vPress(QWidget *widget, QPoint position, Qt::MouseButton button) {
        // The global position is mapped from the same local point, so both positions name one
        // pixel. The pressed button is also the only button held, and no key is held.
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(position), QPointF(widget->mapToGlobal(position)),
                          button, button, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
};

TEST_F(PaletteEditingTest, AClickSelectsAnEntryAndTheRefreshShowsItsLevels) {
    Window window(nullptr);
    window.grab();
    const Ui_Window &ui = oState(window).ui;
    // Nothing is selected in a fresh window, so the level sliders start disabled.
    ASSERT_FALSE(ui.R->isEnabled());

    // Emits the button's own signal with its own index, as a real click on button 5 would.
    emit poButton(window, 5)->vClicked(5);
    EXPECT_EQ(oState(window).settings.SelectedPaletteEntry, 5);
    // Paints again before checking the buttons and sliders, which take the selection from the
    // settings when the window paints.
    window.grab();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(poButton(window, i)->selected, i == 5) << i;
    // Entry 5 of the MSX1 palette is 146, 109, 255: levels 4, 3, 7.
    EXPECT_EQ(ui.R->value(), 4);
    EXPECT_EQ(ui.G->value(), 3);
    EXPECT_EQ(ui.B->value(), 7);
    EXPECT_EQ(ui.R_value->text(), QStringLiteral("4"));
    EXPECT_EQ(ui.B_value->text(), QStringLiteral("7"));
    EXPECT_TRUE(ui.R->isEnabled());
    EXPECT_TRUE(ui.G_value->isEnabled());
    // Those are exact levels, so the entry keeps its bytes.
    EXPECT_TRUE(bSameColor(oState(window).settings.CustomPalette[5], kMSX1Palette[5]));

    // Clicking the selected button keeps it selected.
    emit poButton(window, 5)->vClicked(5);
    EXPECT_EQ(oState(window).settings.SelectedPaletteEntry, 5);
}

TEST_F(PaletteEditingTest, DraggingOneButtonOntoAnotherSwapsTheEntriesNotTheSelection) {
    Window window(nullptr);
    // The A byte of every other entry is left alone, so entry 3 now differs from entry 10 in A.
    // The swap is therefore shown to move A as well.
    oState(window).settings.CustomPalette[3].A = 9; // all four bytes move
    oState(window).settings.SelectedPaletteEntry = 3;
    window.grab();
    // The entries are copied before the drop, because the drop overwrites them.
    const Color entry3 = oState(window).settings.CustomPalette[3];
    const Color entry10 = oState(window).settings.CustomPalette[10];

    // Button 10 reports a drop of itself onto entry 3. The selection stays on index 3, not on the
    // moved colour.
    emit poButton(window, 10)->vDragAndDropped(10, 3);
    EXPECT_TRUE(bSameColor(oState(window).settings.CustomPalette[3], entry10));
    EXPECT_TRUE(bSameColor(oState(window).settings.CustomPalette[10], entry3));
    EXPECT_EQ(oState(window).settings.SelectedPaletteEntry, 3);
    window.grab();
    EXPECT_TRUE(poButton(window, 3)->selected);
    EXPECT_TRUE(bSameColor(poButton(window, 3)->color, entry10));
    EXPECT_TRUE(bSameColor(poButton(window, 10)->color, entry3));
    // The sliders follow the entry now under the selection: 219, 219, 73.
    EXPECT_EQ(oState(window).ui.R->value(), 6);
    EXPECT_EQ(oState(window).ui.B->value(), 2);

    // A drop on itself, or indexes that are no entries, change nothing.
    const ConversionSettings before = oState(window).settings;
    emit poButton(window, 7)->vDragAndDropped(7, 7);
    // There are only 16 entries, so 16 is one past the last and -1 is before the first. The slot
    // is called directly because no button has those indexes.
    window.vColorButtonDragAndDropped(16, 2);
    window.vColorButtonDragAndDropped(2, -1);
    EXPECT_TRUE(oState(window).settings.bEquals(before));
}

TEST_F(PaletteEditingTest, TheRGBSlidersSetLevelsOfTheSelectedEntry) {
    // Maps a slider level from 0 to 7 to the byte stored in the entry. For example, level 3 stores
    // 109.
    const int kComponents[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    Window window(nullptr);
    window.grab();
    const Ui_Window &ui = oState(window).ui;
    const struct {
        QSlider *slider;
        QLabel *label;
        // A pointer to a member lets one loop check R, G or B, whichever component belongs to the
        // slider.
        uint8_t Color::*component;
    } sliders[] = {
        {ui.R, ui.R_value, &Color::R},
        {ui.G, ui.G_value, &Color::G},
        {ui.B, ui.B_value, &Color::B},
    };

    // With no selection a slider only shows its level.
    for (const auto &entry : sliders)
        entry.slider->setValue(6);
    // The label still follows the slider, but the memcmp below shows that no entry was written.
    EXPECT_EQ(ui.G_value->text(), QStringLiteral("6"));
    EXPECT_EQ(std::memcmp(oState(window).settings.CustomPalette, kMSX1Palette, sizeof kMSX1Palette), 0);

    // The selection is set without a paint, so any write to entry 12 below comes from the slider
    // changes themselves.
    oState(window).settings.SelectedPaletteEntry = 12;
    for (const auto &entry : sliders) {
        SCOPED_TRACE(entry.slider->objectName().toStdString());
        // Each slider was left at 6 above, so every value in this list is a change and writes the
        // entry. The list ends on 3, which leaves each component at 109.
        for (int level : {0, 1, 2, 3, 4, 5, 6, 7, 3}) {
            entry.slider->setValue(level);
            // setValue emits its change at once, so the entry is already written when it is
            // checked. For example, level 7 must store 255.
            EXPECT_EQ(oState(window).settings.CustomPalette[12].*entry.component, kComponents[level]) << level;
            EXPECT_EQ(entry.label->text(), QString::number(level));
        }
    }
    // Only entry 12 changed, and only its colour bytes.
    for (int i = 0; i < 16; ++i) {
        if (i != 12) {
            EXPECT_TRUE(bSameColor(oState(window).settings.CustomPalette[i], kMSX1Palette[i])) << i;
        }
    }
    // Each of R, G and B ended on level 3, which gives 109, and A is expected to be 0.
    EXPECT_TRUE(bSameColor(oState(window).settings.CustomPalette[12], Color{109, 109, 109, 0}));
}

// The refresh puts the sliders on the selected entry's levels. A slider that
// moves rewrites its component to the level's value; one that stays leaves the
// exact byte, and the button shows what the entry holds afterwards.
TEST_F(PaletteEditingTest, TheRefreshRewritesOnlyTheComponentsWhoseSliderMoves) {
    Window window(nullptr);
    window.grab();
    const Ui_Window &ui = oState(window).ui;
    // With nothing selected, the sliders of a fresh window rest at level 0.
    ASSERT_EQ(ui.R->value(), 0);
    ASSERT_EQ(ui.G->value(), 0);
    ASSERT_EQ(ui.B->value(), 0);

    oState(window).settings.SelectedPaletteEntry = 6;
    // 200 lies between 182 (level 5) and 219 (level 6) and is nearer to 182. 36 is exactly level
    // 1, and 10 is nearest to level 0. R moves from 0 to 5 and is rewritten to 182, and G moves to
    // 1 and is rewritten to 36. B stays at 0, so it keeps its byte of 10.
    oState(window).settings.CustomPalette[6] = Color{200, 36, 10, 0};
    window.grab();
    EXPECT_EQ(ui.R->value(), 5);
    EXPECT_EQ(ui.G->value(), 1);
    EXPECT_EQ(ui.B->value(), 0);
    EXPECT_EQ(oDescribe(oState(window).settings.CustomPalette[6]), "182,36,10,0");
    EXPECT_EQ(oDescribe(poButton(window, 6)->color), "182,36,10,0");

    // Off the levels again, but on the levels the sliders already show.
    oState(window).settings.CustomPalette[6] = Color{190, 40, 12, 0};
    window.grab();
    EXPECT_EQ(oDescribe(oState(window).settings.CustomPalette[6]), "190,40,12,0");
    EXPECT_EQ(oDescribe(poButton(window, 6)->color), "190,40,12,0");
}

TEST_F(PaletteEditingTest, APressInThePreviewPicksOrSelectsTheNearestEntry) {
    // A colour whose nearest MSX1 entry by RGB is not the nearest by the
    // weighted method that the settings name, so the pick must ignore them.
    const Color kPicked = {0, 10, 130, 0};
    const Palette custom(kMSX1Palette);
    // The expected pick is the nearest entry by plain RGB distance, with no brightness weight.
    const int kNearest = custom.iGetNearestColorIndex(kPicked, DeltaMethod::RGB, 0.0);
    // This is a precondition: if the two methods agreed, the cases could not show which method the
    // pick uses.
    ASSERT_NE(custom.iGetNearestColorIndex(kPicked, DeltaMethod::Tessel, 10.0), kNearest);
    // Entry 12's own colour is drawn at the two corner pixels, and presses on those pixels are
    // expected to give entry 12.
    const Color kCorner = kMSX1Palette[12];

    enum Expect { Selects, Writes, Nothing };
    const struct {
        const char *name;
        QPoint position;
        Qt::MouseButton button;
        int selectedBefore;
        bool preview;
        Expect expect;
        Color colour; // the colour under the press
    } cases[] = {
        {"left press", {100, 200}, Qt::LeftButton, -1, true, Selects, kPicked},
        {"left press moves the selection", {100, 200}, Qt::LeftButton, 4, true, Selects, kPicked},
        {"middle press", {100, 200}, Qt::MiddleButton, 4, true, Selects, kPicked},
        {"right press with a selection", {100, 200}, Qt::RightButton, 4, true, Writes, kPicked},
        {"right press without a selection", {100, 200}, Qt::RightButton, -1, true, Selects, kPicked},
        {"the last pixel belongs to the area", {1023, 767}, Qt::LeftButton, -1, true, Selects, kCorner},
        {"the first pixel belongs to the area", {0, 0}, Qt::RightButton, 2, true, Writes, kCorner},
        {"outside the render area", {1030, 100}, Qt::LeftButton, -1, true, Nothing, kPicked},
        {"before the first preview", {100, 200}, Qt::LeftButton, -1, false, Nothing, kPicked},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's window starts from an empty settings store.
        vClearStore();
        Window window(nullptr);
        // The palette type, method and weight differ from what the expected results use. A pick
        // that followed these settings would therefore fail the checks below.
        oState(window).settings.PaletteType = PaletteType::MSX2;
        oState(window).settings.DeltaMethod = DeltaMethod::Tessel;
        oState(window).settings.BrightnessWeight = 10.0;
        oState(window).settings.SelectedPaletteEntry = c.selectedBefore;
        window.grab();
        if (c.preview) {
            // A "PNG" preview of a picture as large as the render area is
            // the picture itself.
            QImage picture(1024, 768, QImage::Format_RGB32);
            picture.fill(qRgb(kPicked.R, kPicked.G, kPicked.B));
            picture.setPixel(1023, 767, qRgb(kCorner.R, kCorner.G, kCorner.B));
            picture.setPixel(0, 0, qRgb(kCorner.R, kCorner.G, kCorner.B));
            oState(window).sourceImage = poImageFromQImage(picture);
            window.vDoUpdatePreviewImage();
            const QImage *preview = oState(window).preview.poGetPreviewImage();
            ASSERT_NE(preview, nullptr);
            // The preview must match the picture exactly, so the colour under each press is known
            // beforehand.
            ASSERT_EQ(preview->convertToFormat(QImage::Format_RGB32), picture);
        }
        const ConversionSettings before = oState(window).settings;

        // The render area is 1024 pixels wide. A press at x of 1024 or more is sent to the window
        // itself, outside the area.
        if (c.position.x() < 1024)
            vPress(oState(window).ui.renderArea, c.position, c.button);
        else
            vPress(&window, c.position, c.button);

        // A right press with a selection writes the pressed colour into the selected entry. The
        // other pressing cases only move the selection, and a press with no preview or outside the
        // area changes nothing.
        ConversionSettings expected = before;
        if (c.expect == Writes)
            expected.CustomPalette[c.selectedBefore] = c.colour;
        if (c.expect == Selects)
            expected.SelectedPaletteEntry = bSameColor(c.colour, kCorner) ? 12 : kNearest;
        // On failure, prints the selected index and the entry that a write would have changed,
        // using 0 when nothing was selected.
        EXPECT_TRUE(oState(window).settings.bEquals(expected))
            << oState(window).settings.SelectedPaletteEntry << " "
            << oDescribe(oState(window).settings.CustomPalette[c.selectedBefore < 0 ? 0 : c.selectedBefore]);
        // The buttons show it at once.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(poButton(window, i)->selected, i == expected.SelectedPaletteEntry) << i;
            EXPECT_TRUE(bSameColor(poButton(window, i)->color, expected.CustomPalette[i])) << i;
        }
    }
}

// Answers the palette dialogs in place of the user, from a list of answers,
// and keeps what each dialog was asked; the dialogs come back afterwards.
class AnsweredDialogs {
public:
    // The handler keeps each request, then returns the answer at the same position. Once the
    // answers run out it returns an empty string, as a cancelled dialog does. For example, with
    // two answers the third request gets an empty string.
    explicit AnsweredDialogs(std::vector<QString> answers) : answers_(std::move(answers)) {
        oSetFileDialogHandler([this](const FileDialogRequest &request) {
            asked.push_back(request);
            if (asked.size() > answers_.size())
                return QString();
            return answers_[asked.size() - 1];
        });
    }
    // Installs an empty handler, so that later tests get the normal dialogs again.
    ~AnsweredDialogs() { oSetFileDialogHandler(FileDialogHandler()); }
    // The installed handler captures this, so the object must not be copied or assigned.
    AnsweredDialogs(const AnsweredDialogs &) = delete;
    AnsweredDialogs &operator=(const AnsweredDialogs &) = delete;

    std::vector<FileDialogRequest> asked;

private:
    std::vector<QString> answers_;
};

// Where the next palette dialog starts, asked by a load that is cancelled.
QString oNextDialogStart(Window &window, AnsweredDialogs &dialogs) {
    // Callers use this after every answer is spent, so the load gets an empty answer and is
    // cancelled. It only reveals the dialog's start. "(no dialog)" is returned when no dialog
    // opened, and it never equals a path.
    const size_t asked = dialogs.asked.size();
    window.LoadPalette();
    return dialogs.asked.size() == asked + 1 ? dialogs.asked.back().directory : QStringLiteral("(no dialog)");
}

// A file that cannot be opened reads as an empty array, so a missing file fails the comparison
// rather than the test run.
QByteArray oReadFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Level colours, so that a file stores them exactly.
void vMakeLevelPalette(Color *palette) {
    // R takes level i % 8, G takes level 7 - i / 2, and B takes level (3 * i) % 8, each staying
    // within 0 to 7. For example, i = 5 gives levels 5, 5 and 7.
    for (int i = 0; i < 16; ++i)
        palette[i] = Color{uint8_t(iLevelToComponent(i % 8)), uint8_t(iLevelToComponent(7 - i / 2)),
                           uint8_t(iLevelToComponent((i * 3) % 8)), 0};
}

TEST_F(PaletteEditingTest, APaletteSavedAndLoadedAgainComesBackWhole) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString named = folder.filePath(QStringLiteral("mine"));
    const QString file = folder.filePath(QStringLiteral("mine.gpl"));
    // The save gets the name without an extension. The load gets the file that the save wrote,
    // with the extension added.
    AnsweredDialogs dialogs({named, file});
    Window window(nullptr);
    window.grab();
    Color saved[16];
    vMakeLevelPalette(saved);
    std::memcpy(oState(window).settings.CustomPalette, saved, sizeof saved);

    oState(window).ui.SavePalette->click();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    const FileDialogRequest &save = dialogs.asked[0];
    EXPECT_EQ(save.kind, FileDialogRequest::Save);
    EXPECT_EQ(save.parent, nullptr);
    EXPECT_EQ(save.caption, QStringLiteral("Save as..."));
    EXPECT_EQ(save.directory, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(save.filter, QStringLiteral("*.gpl"));
    EXPECT_EQ(save.options, QFileDialog::Options(QFileDialog::DontConfirmOverwrite));
    // The file gets the extension; the next dialog starts at the name as
    // answered (below).
    EXPECT_FALSE(QFile::exists(named));
    // GIMP's header, named after the file, then one line per colour.
    std::string lines = "GIMP Palette\nName: mine\n#\n";
    for (const Color &c : saved)
        lines += std::to_string(c.R) + " " + std::to_string(c.G) + " " + std::to_string(c.B) + "\n";
    EXPECT_EQ(oReadFile(file).toStdString(), lines);
    EXPECT_TRUE(bSameColor(oState(window).settings.CustomPalette[0], saved[0]));

    // A different palette is put in place, so the load visibly brings the saved one back.
    std::memcpy(oState(window).settings.CustomPalette, kMSX2Palette, sizeof kMSX2Palette);
    window.grab();
    oState(window).ui.LoadPalette->click();
    ASSERT_EQ(dialogs.asked.size(), 2u);
    const FileDialogRequest &load = dialogs.asked[1];
    EXPECT_EQ(load.kind, FileDialogRequest::Open);
    EXPECT_EQ(load.parent, &window);
    EXPECT_EQ(load.caption, QStringLiteral("Load..."));
    // The load dialog starts at the name as answered to the save, not at the file written.
    EXPECT_EQ(load.directory, named);
    EXPECT_EQ(load.filter, QStringLiteral("*.gpl"));
    EXPECT_EQ(load.options, QFileDialog::Options());
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(bSameColor(oState(window).settings.CustomPalette[i], saved[i])) << i << " " << oDescribe(saved[i]);
    // The next paint shows it on the buttons.
    window.grab();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(bSameColor(poButton(window, i)->color, saved[i])) << i;
    // After a load, the next dialog starts at the file that was loaded.
    EXPECT_EQ(oNextDialogStart(window, dialogs), file);
}

TEST_F(PaletteEditingTest, LoadingReadsTextOrPaletteWordsAndKeepsThePaletteWhenNothingComesOfIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&folder](const char *name, const QByteArray &bytes) {
        QFile file(folder.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // Two colours: the rest repeat the last one.
    const QString text = write("two.GPL", "GIMP Palette\n255 0 0\n0 73 255\n");
    const QString words = write("two.pal", QByteArray("\x70\x00\x07\x02", 4));
    // A header only, with no colour lines.
    const QString empty = write("empty.gpl", "GIMP Palette\n");
    // This file is never created, so opening it fails.
    const QString missing = folder.filePath(QStringLiteral("missing.gpl"));
    const Color kRed = {255, 0, 0, 0};
    const Color kBlueish = {0, 73, 255, 0};

    const struct {
        const char *name;
        QString answer;
        bool loads;
        bool pathFollows;
    } cases[] = {
        {"GIMP text, any letter case", text, true, true},
        {"palette words", words, true, true},
        {"a file that cannot be opened", missing, false, true},
        {"a file without colours", empty, false, true},
        {"the dialog cancelled", QString(), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vClearStore();
        // A first dialog answered with a missing file puts the start there.
        AnsweredDialogs dialogs({QStringLiteral("/before.gpl"), c.answer});
        RecordedWarnings warnings;
        Window window(nullptr);
        // The engine's reports on the standard error stream are captured, keeping them out of the
        // test output.
        testing::internal::CaptureStderr();
        window.LoadPalette();
        // The warning from the first load is dropped, so only the second load is judged.
        warnings.shown.clear();
        window.LoadPalette();
        testing::internal::GetCapturedStderr();
        // A file chosen that gave no palette says so.
        if (c.loads || c.answer.isEmpty()) {
            EXPECT_TRUE(warnings.shown.empty());
        } else {
            ASSERT_EQ(warnings.shown.size(), 1u);
            EXPECT_EQ(warnings.shown[0].parent, &window);
            EXPECT_EQ(warnings.shown[0].text, QStringLiteral("No palette could be read from:\n%1").arg(c.answer));
        }
        ASSERT_EQ(dialogs.asked.size(), 2u);
        EXPECT_EQ(dialogs.asked[1].directory, QStringLiteral("/before.gpl"));
        // Any file that was chosen becomes the next start, even one that gave no palette. A
        // cancelled dialog keeps the earlier start.
        EXPECT_EQ(oNextDialogStart(window, dialogs), c.pathFollows ? c.answer : QStringLiteral("/before.gpl"));
        for (int i = 0; i < 16; ++i) {
            // A load gives red in entry 0 and the bluish colour in every later entry. A failed
            // load leaves the default MSX1 palette.
            const Color wanted = !c.loads ? kMSX1Palette[i] : (i == 0 ? kRed : kBlueish);
            EXPECT_TRUE(bSameColor(oState(window).settings.CustomPalette[i], wanted))
                << i << " " << oDescribe(oState(window).settings.CustomPalette[i]);
        }
    }
}

// The tests run as root, so a folder that cannot be written is one that
// cannot exist: inside a plain file, or missing.
TEST_F(PaletteEditingTest, APaletteThatCannotBeSavedSaysSoInAWarning) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile plain(folder.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        const char *answer;
        bool fails;
        int reason;
    } cases[] = {{"plain/mine.gpl", true, ENOTDIR}, {"missing/mine", true, ENOENT}, {"mine", false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        const QString answer = folder.filePath(QLatin1String(c.answer));
        AnsweredDialogs dialogs({answer});
        RecordedWarnings warnings;
        Window window(nullptr);
        testing::internal::CaptureStderr();
        window.SavePalette();
        const std::string report = testing::internal::GetCapturedStderr();
        // The next dialog starts at the chosen name, whether or not the save succeeded.
        EXPECT_EQ(oNextDialogStart(window, dialogs), answer);
        if (!c.fails) {
            EXPECT_TRUE(warnings.shown.empty());
            EXPECT_TRUE(QFile::exists(answer + QStringLiteral(".gpl")));
            continue;
        }
        // The name as chosen, then the engine's report of the file it tried
        // and why it failed.
        const QString tried = answer.endsWith(QStringLiteral(".gpl")) ? answer : answer + QStringLiteral(".gpl");
        ASSERT_EQ(warnings.shown.size(), 1u);
        EXPECT_EQ(warnings.shown[0].parent, &window);
        EXPECT_EQ(warnings.shown[0].text,
                  QStringLiteral("The palette could not be saved as:\n%1\nUnable to create \"%2\".\n%3.")
                      .arg(answer, tried, QString::fromLocal8Bit(strerror(c.reason))));
        // The report on the standard error stream names the file without quotes.
        EXPECT_NE(report.find("Unable to create " + tried.toStdString() + "."), std::string::npos) << report;
    }
}

TEST_F(PaletteEditingTest, GetFromImageTakesThePaletteThatTheConversionUses) {
    // Red on the left, blue on the right, placed unscaled: a palette built
    // from it holds these two colours and repeats the last.
    const auto halves = [] {
        Image *image = new Image(256, 212, 3, 0, 1.0);
        for (int y = 0; y < 212; ++y)
            for (int x = 0; x < 256; ++x)
                image->vSetPixel(x, y, x < 128 ? Color{255, 0, 0, 255} : Color{0, 0, 255, 255});
        return image;
    };
    const Color kRed = {255, 0, 0, 0};
    const Color kBlue = {0, 0, 255, 0};

    {
        Window window(nullptr);
        oState(window).settings.ConversionType = ConversionType::SC;
        oState(window).settings.ScreenMode = ScreenMode::Screen5;
        window.grab();
        ASSERT_TRUE(oState(window).ui.GetFromImage->isEnabled());
        // With no picture loaded, the click must leave the default palette as it is.
        oState(window).ui.GetFromImage->click(); // no picture: nothing
        EXPECT_EQ(std::memcmp(oState(window).settings.CustomPalette, kMSX1Palette, sizeof kMSX1Palette), 0);

        oState(window).sourceImage.reset(halves());
        // With the MSX2 palette type, the test expects the click to copy kMSX2Palette rather than
        // build a palette from the picture.
        oState(window).settings.PaletteType = PaletteType::MSX2;
        oState(window).ui.GetFromImage->click();
        EXPECT_EQ(std::memcmp(oState(window).settings.CustomPalette, kMSX2Palette, sizeof kMSX2Palette), 0);
        window.grab();
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(bSameColor(poButton(window, i)->color, kMSX2Palette[i])) << i;
    }

    // With no fitting and no dithering, only the two source colours can reach the palette.
    for (const uint32_t screen : {ScreenMode::Screen5, ScreenMode::Screen6}) {
        SCOPED_TRACE(screen);
        vClearStore();
        Window window(nullptr);
        oState(window).sourceImage.reset(halves());
        oState(window).settings.ConversionType = ConversionType::SC;
        oState(window).settings.ScreenMode = screen;
        oState(window).settings.FitMode = FitMode::None;
        oState(window).settings.DitheringMode = DitheringMode::None;
        window.grab();
        window.GetFromImage();
        const Color *got = oState(window).settings.CustomPalette;
        // The order of the two colours is not fixed. Whichever comes first, every later entry must
        // hold the other one.
        const bool redFirst = bSameColor(got[0], kRed);
        EXPECT_TRUE(bSameColor(got[0], redFirst ? kRed : kBlue)) << oDescribe(got[0]);
        for (int i = 1; i < 16; ++i)
            EXPECT_TRUE(bSameColor(got[i], redFirst ? kBlue : kRed)) << i << " " << oDescribe(got[i]);
    }
}

TEST_F(PaletteEditingTest, NoPaletteDialogOpensInCaptureMode) {
    AnsweredDialogs dialogs({QStringLiteral("/never.gpl"), QStringLiteral("/never.gpl")});
    Window window(nullptr);
    // In capture mode neither the load nor the save may open a dialog, so both answers must stay
    // unused.
    oState(window).capturing = true;
    window.LoadPalette();
    window.SavePalette();
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(std::memcmp(oState(window).settings.CustomPalette, kMSX1Palette, sizeof kMSX1Palette), 0);
    // Nothing was taken as the start of the next dialog.
    oState(window).capturing = false;
    // The first dialog after capture mode ends still starts in the documents folder, because the
    // earlier calls recorded no start.
    window.LoadPalette();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].directory, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

} // namespace
