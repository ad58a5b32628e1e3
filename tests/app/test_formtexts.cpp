// Every text of the form, drawn in the application font by the Fusion style,
// fits the widget that shows it: nothing is cut off or runs under a combo
// box's arrow. The room for a text is where the style draws it, the text's
// size comes from the font's metrics.
#include "form.h"
#include "window.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// Where a widget draws a text and how it aligns it there.
struct TextRoom {
    QRect rect;
    Qt::Alignment alignment;
};

TextRoom oLabelRoom(const QLabel *label) {
    return {label->contentsRect(), label->alignment()};
}

TextRoom oButtonRoom(const QPushButton *button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->autoDefault() || button->isDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    return {button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button), Qt::AlignCenter};
}

TextRoom oCheckBoxRoom(const QCheckBox *box) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return {box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box),
            Qt::AlignLeft | Qt::AlignVCenter};
}

// A closed combo box clips its current text to the edit field and leaves a
// pixel free on either side of it.
TextRoom oComboBoxRoom(const QComboBox *box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    return {field.adjusted(1, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter};
}

// What does not fit, empty when the text fits: every line's advance within
// the room's width, and its ink, placed as the alignment places the lines,
// within the room's height.
std::string oMisfit(const QWidget *widget, const QString &text, const TextRoom &room) {
    const QFontMetrics metrics = widget->fontMetrics();
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QRect block = metrics.boundingRect(room.rect, int(room.alignment), text);
    std::string misfit;
    for (int i = 0; i < lines.size(); ++i) {
        const int advance = metrics.horizontalAdvance(lines[i]);
        const int baseline = block.top() + metrics.ascent() + i * metrics.lineSpacing();
        const QRect ink = metrics.tightBoundingRect(lines[i]).translated(0, baseline);
        if (advance > room.rect.width())
            misfit += " \"" + lines[i].toStdString() + "\" is " + std::to_string(advance) + " wide in " +
                      std::to_string(room.rect.width()) + ";";
        if (!lines[i].trimmed().isEmpty() && (ink.top() < room.rect.top() || ink.bottom() > room.rect.bottom()))
            misfit += " \"" + lines[i].toStdString() + "\" reaches rows " + std::to_string(ink.top()) + ".." +
                      std::to_string(ink.bottom()) + " of " + std::to_string(room.rect.top()) + ".." +
                      std::to_string(room.rect.bottom()) + ";";
    }
    return misfit;
}

class FormTextsTest : public EmptyStoreTest {};

TEST_F(FormTextsTest, EveryCaptionButtonTextAndComboEntryFitsItsWidget) {
    Window window(nullptr);
    // Titles, captions and the value readouts at their widest: a slider's
    // extremes and an average error of a whole channel.
    const struct {
        const char *name;
        std::vector<const char *> texts;
    } readouts[] = {
        {"BrightnessWeight_value", {"10.000"}},
        {"PaletteDetailsEnhancement_value", {"41.000"}},
        {"Screen2DetailsEnhancement_value", {"41.000"}},
        {"YJKDetailsEnhancement_value", {"41.000"}},
        {"ErrorDiffusionFactor_value", {"1.000"}},
        {"BayerFactor_value", {"1.000"}},
        {"BayerLowThreshold_value", {"1.000"}},
        {"BayerHighThreshold_value", {"1.000"}},
        {"HorizontalShift_value", {"-4"}},
        {"R_value", {"7"}},
        {"G_value", {"7"}},
        {"B_value", {"7"}},
        {"AverageErrorR", {"255.000"}},
        {"AverageErrorG", {"255.000"}},
        {"AverageErrorB", {"255.000"}},
        {"AverageErrorRGB", {"765.000"}},
        // The camera button's text while capturing.
        {"CaptureFromCamera", {"Capture from camera...", "Take snapshot!"}},
    };

    int measured = 0;
    auto vCheck = [&](const QWidget *widget, const QString &text, const TextRoom &room) {
        ++measured;
        const std::string misfit = oMisfit(widget, text, room);
        EXPECT_TRUE(misfit.empty()) << widget->objectName().toStdString() << ":" << misfit;
    };
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            vCheck(label, label->text(), oLabelRoom(label));
        } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
            vCheck(button, button->text(), oButtonRoom(button));
        } else if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            if (!box->text().isEmpty())
                vCheck(box, box->text(), oCheckBoxRoom(box));
        } else if (auto *box = qobject_cast<QComboBox *>(widget)) {
            ASSERT_GT(box->count(), 0) << box->objectName().toStdString();
            for (int i = 0; i < box->count(); ++i) {
                box->setCurrentIndex(i);
                vCheck(box, box->itemText(i), oComboBoxRoom(box));
            }
        }
    }
    for (const auto &readout : readouts) {
        QWidget *widget = poWidget(window, readout.name);
        ASSERT_NE(widget, nullptr);
        for (const char *text : readout.texts) {
            const QString shown = QString::fromLatin1(text);
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                label->setText(shown);
                vCheck(label, shown, oLabelRoom(label));
            } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
                button->setText(shown);
                vCheck(button, shown, oButtonRoom(button));
            }
        }
    }
    // 53 labels, 9 push buttons, 2 captioned check boxes, 83 combo entries
    // and the readouts above: nothing of the form was passed over.
    EXPECT_EQ(measured, 53 + 9 + 2 + 83 + 18);
}

} // namespace
