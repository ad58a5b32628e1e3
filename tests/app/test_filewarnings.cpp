#include "filedialog.h"
#include "testphoto.h"
#include "window.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Every warning that names a file sets the name on a line of its own, after
// a line that ends in a colon, so that no full stop or other punctuation of
// the sentence runs into it: a name may end in a full stop itself, or hold
// spaces.
class FileWarningsTest : public EmptyStoreTest {
protected:
    void SetUp() override {
        EmptyStoreTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        oSetFileDialogHandler(FileDialogHandler());
        EmptyStoreTest::TearDown();
    }

    static void vAnswerDialogsWith(const QString &name) {
        oSetFileDialogHandler([name](const FileDialogRequest &) { return name; });
    }

    static void vDrop(Window &window, const QString &path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        ASSERT_TRUE(bDragEnter(window, &data));
        EXPECT_FALSE(bDropEntered(window, &data));
    }

    QTemporaryDir dir;
};

TEST_F(FileWarningsTest, EveryWarningThatNamesAFileSetsTheNameOnALineOfItsOwn) {
    // Each way to a warning, given a name that fails: the saves in a folder
    // that does not exist, the palette load and the drop with a file that
    // does not exist.
    const struct {
        const char *name;
        const char *lead;
        const char *folder;
        bool engineReason; // the engine's report follows the name
        std::function<void(Window &, const QString &)> fail;
    } warnings[] = {
        {"saving the picture", "The picture could not be saved as:", "missing folder/", true,
         [](Window &window, const QString &path) {
             vAnswerDialogsWith(path);
             oState(window).sourceImage.reset(poMakePhotoLikeImage(16, 12));
             window.SaveImage();
         }},
        {"saving the palette", "The palette could not be saved as:", "missing folder/", true,
         [](Window &window, const QString &path) {
             vAnswerDialogsWith(path);
             window.SavePalette();
         }},
        {"loading a palette", "No palette could be read from:", "", false,
         [](Window &window, const QString &path) {
             vAnswerDialogsWith(path);
             window.LoadPalette();
         }},
        {"dropping a file", "No picture could be read from:", "", false,
         [](Window &window, const QString &path) { vDrop(window, path); }},
    };
    for (const auto &w : warnings) {
        for (const char *name : {"astro.", "my astro picture", "end. with: all"}) {
            SCOPED_TRACE(std::string(w.name) + ", " + name);
            const QString path = dir.filePath(QLatin1String(w.folder) + QLatin1String(name));
            RecordedWarnings shown;
            Window window(nullptr);
            testing::internal::CaptureStderr();
            w.fail(window, path);
            testing::internal::GetCapturedStderr();

            ASSERT_EQ(shown.shown.size(), 1u);
            EXPECT_EQ(shown.shown[0].parent, &window);
            EXPECT_EQ(shown.shown[0].title, QStringLiteral("ZEMui"));
            const QStringList lines = shown.shown[0].text.split(QLatin1Char('\n'));
            // The engine's report is two lines: what failed, and why.
            ASSERT_EQ(lines.size(), w.engineReason ? 4 : 2) << shown.shown[0].text.toStdString();
            EXPECT_EQ(lines[0], QLatin1String(w.lead));
            EXPECT_EQ(lines[1], QDir::toNativeSeparators(path));
            if (w.engineReason) {
                // The engine's name of the file, quoted: the name with its
                // extension added or replaced.
                EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Unable to create \"") +
                                                QDir::toNativeSeparators(dir.filePath(QLatin1String(w.folder)))))
                    << lines[2].toStdString();
                // The report's own full stop stays outside the quotes.
                EXPECT_TRUE(lines[2].endsWith(QStringLiteral("\"."))) << lines[2].toStdString();
                EXPECT_EQ(lines[3], QString::fromLocal8Bit(strerror(ENOENT)) + QLatin1Char('.'));
            }
        }
    }
}

} // namespace
