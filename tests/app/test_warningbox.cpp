#include "warningbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QWidget>

#include <vector>

namespace {

// Without a handler the box shows over its parent and the call returns at
// once, with no event loop of its own; the box goes when it is closed.
TEST(WarningBox, ShowsAWindowModalBoxAndReturnsAtOnce) {
    QWidget parent;
    parent.show();
    vShowWarning({&parent, QStringLiteral("ZEMui"), QStringLiteral("Something failed.")});
    const QList<QMessageBox *> boxes = parent.findChildren<QMessageBox *>();
    ASSERT_EQ(boxes.size(), 1);
    QMessageBox *box = boxes[0];
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("ZEMui"));
    EXPECT_EQ(box->text(), QStringLiteral("Something failed."));
    EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));

    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(parent.findChildren<QMessageBox *>().isEmpty());
}

TEST(WarningBox, AnInstalledHandlerTakesTheWarningInPlaceOfTheBox) {
    std::vector<Warning> shown;
    const WarningHandler previous = oSetWarningHandler([&shown](const Warning &w) { shown.push_back(w); });
    EXPECT_FALSE(previous);
    QWidget parent;
    vShowWarning({&parent, QStringLiteral("ZEMui"), QStringLiteral("Something failed.")});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].parent, &parent);
    EXPECT_EQ(shown[0].text, QStringLiteral("Something failed."));
    EXPECT_TRUE(parent.findChildren<QMessageBox *>().isEmpty());

    EXPECT_TRUE(oSetWarningHandler(WarningHandler()));
    EXPECT_FALSE(oSetWarningHandler(WarningHandler()));
}

} // namespace
