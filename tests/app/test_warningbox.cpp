#include "warningbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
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

// The lead and its colon, each name on a line of its own as given, then the
// reason when there is one, with the names it mentions in quotes.
TEST(WarningBox, AWarningNamingFilesPutsEachNameOnALineOfItsOwn) {
    const struct {
        QStringList names;
        QString reason;
        QString text;
    } cases[] = {
        {{QStringLiteral("/pics/astro.")}, QString(), QStringLiteral("Nothing came of:\n/pics/astro.")},
        {{QStringLiteral("/my pics/a b.png")}, QStringLiteral("Unable to create /my pics/a b.png."),
         QStringLiteral("Nothing came of:\n/my pics/a b.png\nUnable to create \"/my pics/a b.png\".")},
        // The extension the engine adds goes inside the quotes, its full
        // stop outside.
        {{QStringLiteral("/pics/astro.")}, QStringLiteral("Unable to create /pics/astro..pl5."),
         QStringLiteral("Nothing came of:\n/pics/astro.\nUnable to create \"/pics/astro..pl5\".")},
        {{QStringLiteral("/p/x")}, QStringLiteral("Unable to write /p/x.sc and /p/x.pl5."),
         QStringLiteral("Nothing came of:\n/p/x\nUnable to write \"/p/x.sc\" and \"/p/x.pl5\".")},
        {{QStringLiteral("/p/x")}, QStringLiteral("Out of memory for the conversion."),
         QStringLiteral("Nothing came of:\n/p/x\nOut of memory for the conversion.")},
        {{QStringLiteral("one."), QStringLiteral("https://example.invalid/two")}, QString(),
         QStringLiteral("Nothing came of:\none.\nhttps://example.invalid/two")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(oWarningTextNamingFiles(QStringLiteral("Nothing came of"), c.names, c.reason), c.text);
    }
}

} // namespace
