#include "fakeretrodecoder.h"
#include "filedialog.h"
#include "form.h"
#include "format_jpg.h"
#include "image.h"
#include "picturefiles.h"
#include "readerwriter.h"
#include "settings.h"
#include "testjpeg.h"
#include "testphoto.h"
#include "window.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QList>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class PictureFilesTest : public EmptyStoreTest {
protected:
    void SetUp() override {
        EmptyStoreTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        oFakeRetroDecoderLog().calls.clear();
    }
    void TearDown() override {
        oSetFileDialogHandler(FileDialogHandler());
        EXPECT_EQ(oFakeRetroDecoderLog().liveDecoders, 0);
        EmptyStoreTest::TearDown();
    }

    QString oPath(const char *name) const { return dir.filePath(QLatin1String(name)); }

    static void vWriteBytes(const QString &path, const std::vector<uint8_t> &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
    }

    // A PNG file of width x height, red left and blue right, written by Qt.
    static void vWritePNG(const QString &path, int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixel(x, y, x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        ASSERT_TRUE(picture.save(path, "PNG"));
    }

    static std::vector<std::string> oDecodedPaths() {
        std::vector<std::string> paths;
        for (const auto &call : oFakeRetroDecoderLog().calls)
            paths.push_back(call.path);
        return paths;
    }

    QTemporaryDir dir;
};

TEST_F(PictureFilesTest, TheSaveFilterFollowsTheConversionTypeScreenAndInterlace) {
    const char *const kSuffixes[8] = {"2", "3", "5", "6", "7", "8", "a", "c"};
    Window window(nullptr);
    for (uint32_t screen = 0; screen < 8; ++screen) {
        for (const uint8_t interlacedMode : {0, 1}) {
            const QString s = QLatin1String(kSuffixes[screen]);
            // Interlace exists from screen 5 on.
            const bool interlaced = interlacedMode != 0 && screen >= ScreenMode::Screen5;
            const struct {
                uint32_t type;
                QString filter;
            } cases[] = {
                {ConversionType::PNG, QStringLiteral("PNG file (*.png)")},
                {ConversionType::ZEM, QStringLiteral("ZEM file (*.zem)")},
                {ConversionType::SR, interlaced ? "SI" + s + " file (*.si" + s + ")" : "SR" + s + " file (*.sr" + s + ")"},
                {ConversionType::SC, interlaced ? "SK" + s + " file (*.sk" + s + ")" : "SC" + s + " file (*.sc" + s + ")"},
                {ConversionType::SPR, QStringLiteral("SPR file (*.spr)")},
                {ConversionType::RAW, QStringLiteral("RAW file (*.raw)")},
                {ConversionType::TAV, QStringLiteral("TAV file (*.tav)")},
                {ConversionType::RES, QStringLiteral("RES file (*.res)")},
                {ConversionType::Count, QString()},
            };
            for (const auto &c : cases) {
                oState(window).settings.ConversionType = c.type;
                oState(window).settings.ScreenMode = screen;
                oState(window).settings.InterlacedMode = interlacedMode;
                EXPECT_EQ(oGetSaveFileFilter(oState(window).settings), c.filter)
                    << "type " << c.type << " screen " << screen << " interlaced " << int(interlacedMode);
            }
        }
    }
    // The examples as a user reads them; the suffix letter stays lower case.
    oState(window).settings.ConversionType = ConversionType::SR;
    oState(window).settings.ScreenMode = ScreenMode::Screen10;
    oState(window).settings.InterlacedMode = 1;
    EXPECT_EQ(oGetSaveFileFilter(oState(window).settings), QStringLiteral("SIa file (*.sia)"));
    // A screen without a suffix leaves it out.
    oState(window).settings.ConversionType = ConversionType::SC;
    oState(window).settings.ScreenMode = 8;
    oState(window).settings.InterlacedMode = 0;
    EXPECT_EQ(oGetSaveFileFilter(oState(window).settings), QStringLiteral("SC file (*.sc)"));
}

TEST_F(PictureFilesTest, SavingWritesTheSourceAsTheTypeSaysAndTheNextDialogStartsThere) {
    std::vector<FileDialogRequest> requests;
    QString answer = oPath("out");
    oSetFileDialogHandler([&](const FileDialogRequest &request) {
        requests.push_back(request);
        return answer;
    });
    Window window(nullptr);
    oState(window).settings.ConversionType = ConversionType::SC;
    oState(window).settings.ScreenMode = ScreenMode::Screen5;
    oState(window).sourceImage.reset(poMakePhotoLikeImage(160, 120));
    window.grab();
    ASSERT_TRUE(oState(window).ui.SaveImage->isEnabled());

    oState(window).ui.SaveImage->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogRequest::Save);
    EXPECT_EQ(requests[0].parent, &window);
    EXPECT_EQ(requests[0].caption, QStringLiteral("Save as..."));
    EXPECT_EQ(requests[0].directory, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(requests[0].filter, QStringLiteral("SC5 file (*.sc5)"));
    EXPECT_EQ(requests[0].options, QFileDialog::Options(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(oState(window).fileBasePath, oPath("out"));
    // Byte for byte what the writer makes of the source.
    const QString reference = oPath("reference");
    oWriteImageToFile(oState(window).sourceImage.get(), QFile::encodeName(reference).constData(), &oState(window).settings, nullptr);
    QFile saved(oPath("out.sc5"));
    QFile wanted(reference + QStringLiteral(".sc5"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    ASSERT_TRUE(wanted.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_GT(bytes.size(), 7);
    EXPECT_EQ(bytes, wanted.readAll());

    // A name with another extension keeps it and gets the type's added; the
    // next dialog starts at the name as chosen.
    answer = oPath("second.png");
    window.SaveImage();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].directory, oPath("out"));
    EXPECT_TRUE(QFile::exists(oPath("second.png.sc5")));
    EXPECT_EQ(oState(window).fileBasePath, oPath("second"));

    // A file that cannot be written is reported to the user (see the next
    // test), and the dialog still starts there next time.
    answer = oPath("missing/folder/pic");
    testing::internal::CaptureStderr();
    window.SaveImage();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to create"), std::string::npos);
    EXPECT_FALSE(QFile::exists(oPath("missing")));
    EXPECT_EQ(oState(window).fileBasePath, oPath("missing/folder/pic"));

    // Cancelled: nothing written, the start kept.
    answer = QString();
    window.SaveImage();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].directory, oPath("missing/folder/pic"));
    EXPECT_EQ(oState(window).fileBasePath, oPath("missing/folder/pic"));
}

// The engine's report goes to the standard error stream only: a save that
// writes nothing says so in a warning naming the file as chosen. The tests
// run as root, so a folder that cannot be written is one that cannot exist.
TEST_F(PictureFilesTest, ASaveThatCannotBeWrittenSaysSoInAWarning) {
    vWriteBytes(oPath("plain"), {1, 2, 3});
    const struct {
        const char *name;
        uint32_t conversionType;
        uint8_t interlaced;
        const char *answer; // in the temporary folder
        const char *base;     // where the next dialog starts
        bool fails;
        const char *created; // the file the report names; %1: the temporary folder
        int reason;
    } cases[] = {
        {"PNG in a folder that is a file", ConversionType::PNG, 0, "plain/pic", "plain/pic", true,
         "%1/plain/pic.png", ENOTDIR},
        {"SC in a folder that does not exist", ConversionType::SC, 0, "missing/pic", "missing/pic", true,
         "%1/missing/pic.sc5", ENOENT},
        // Neither page is put in place; the first one tried is named.
        {"interlaced SC", ConversionType::SC, 1, "missing/pic.sk5", "missing/pic", true,
         "%1/missing/pic.sk5", ENOENT},
        {"TAV appended", ConversionType::TAV, 0, "plain/pic.tav", "plain/pic", true,
         "%1/plain/pic.tav", ENOTDIR},
        {"palette words and data", ConversionType::SR, 0, "missing/pic", "missing/pic", true,
         "%1/missing/pic.sr5", ENOENT},
        {"a save that works", ConversionType::SR, 0, "pic", "pic", false, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vClearStore();
        const QString answer = oPath(c.answer);
        oSetFileDialogHandler([&](const FileDialogRequest &) { return answer; });
        RecordedWarnings warnings;
        Window window(nullptr);
        oState(window).settings.ConversionType = c.conversionType;
        oState(window).settings.ScreenMode = ScreenMode::Screen5;
        oState(window).settings.InterlacedMode = c.interlaced;
        oState(window).sourceImage.reset(poMakePhotoLikeImage(64, 48));
        window.grab();

        testing::internal::CaptureStderr();
        window.SaveImage();
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(oState(window).fileBasePath, oPath(c.base));
        if (!c.fails) {
            EXPECT_TRUE(warnings.shown.empty());
            EXPECT_EQ(report, "");
            EXPECT_TRUE(QFile::exists(answer + QStringLiteral(".sr5")));
            continue;
        }
        // The name as chosen, then the engine's last word on it, which names
        // the file with its extension and says why.
        ASSERT_EQ(warnings.shown.size(), 1u);
        EXPECT_EQ(warnings.shown[0].parent, &window);
        const QStringList lines = warnings.shown[0].text.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], QStringLiteral("The picture could not be saved as:"));
        EXPECT_EQ(lines[1], answer);
        // In the warning the file's name is quoted, the report's full stop
        // after it.
        const std::string created = QString::fromLatin1(c.created).arg(dir.path()).toStdString();
        EXPECT_EQ(lines[2].toStdString(), "Unable to create \"" + created + "\".");
        EXPECT_EQ(lines[3].toStdString(), std::string(strerror(c.reason)) + ".");
        EXPECT_NE(report.find("Unable to create " + created + "."), std::string::npos) << report;
    }
}

TEST_F(PictureFilesTest, SavingAsksNothingWithoutAPictureOrInCaptureMode) {
    int requests = 0;
    oSetFileDialogHandler([&](const FileDialogRequest &) {
        ++requests;
        return QString();
    });
    Window window(nullptr);
    window.SaveImage();
    oState(window).sourceImage.reset(poMakePhotoLikeImage(8, 8));
    oState(window).capturing = true;
    window.SaveImage();
    EXPECT_EQ(requests, 0);
    oState(window).capturing = false;
    window.SaveImage();
    EXPECT_EQ(requests, 1);
}

TEST_F(PictureFilesTest, DragsWithFilesAreAcceptedOutsideCaptureModeOnly) {
    Window window(nullptr);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(oPath("in.png"))});
    QMimeData text;
    text.setText(QStringLiteral("in.png"));

    EXPECT_TRUE(bDragEnter(window, &files));
    EXPECT_FALSE(bDragEnter(window, &text));
    oState(window).capturing = true;
    EXPECT_FALSE(bDragEnter(window, &files));
    // Capture mode switched on during a drag that the window had taken: the
    // next move over it is refused.
    oState(window).capturing = false;
    EXPECT_TRUE(bDragEnter(window, &files));
    oState(window).capturing = true;
    QDragMoveEvent move(QPoint(100, 100), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(Qt::CopyAction);
    move.accept();
    QApplication::sendEvent(&window, &move);
    EXPECT_FALSE(move.isAccepted());
    // Capture mode switched on while the drag was on its way: the drop
    // changes nothing.
    oState(window).capturing = false;
    vWritePNG(oPath("in.png"), 8, 8);
    EXPECT_FALSE(bDrop(window, {QUrl::fromLocalFile(oPath("in.png"))}, [&window] { oState(window).capturing = true; }));
    EXPECT_EQ(oState(window).sourceImage, nullptr);
    EXPECT_TRUE(oDecodedPaths().empty());
    oState(window).capturing = false;
}

// The window only reads a dropped file: whatever the source proposes (a file
// manager proposes a move with Shift held, or when it offers nothing else),
// the drag and the drop are answered as a copy, so that the source never
// deletes the file; a source that offers no copy is refused outright, and a
// drop that gives no picture reaches the source as refused. After an
// accepted entry Qt sends each move over the window and the drop already
// accepted, here with the move the source proposes: the window answers each
// one itself. After a refused entry Qt delivers neither.
TEST_F(PictureFilesTest, DragsAndDropsAreTakenAsACopyWhateverTheSourceProposes) {
    vWritePNG(oPath("in.png"), 8, 8);
    vWriteBytes(oPath("broken.png"), {1, 2, 3});
    const struct {
        const char *name;
        Qt::DropActions possible;
        Qt::KeyboardModifiers modifiers;
        const char *file;
        bool dragTaken;
        bool dropTaken;
    } cases[] = {
        {"copy or move, Shift held", Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier, "in.png", true, true},
        {"copy, move or link, Shift held", Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::ShiftModifier,
         "in.png", true, true},
        {"copy only", Qt::CopyAction, Qt::NoModifier, "in.png", true, true},
        {"move only", Qt::MoveAction, Qt::NoModifier, "in.png", false, false},
        {"move or link", Qt::MoveAction | Qt::LinkAction, Qt::NoModifier, "in.png", false, false},
        {"no picture, Shift held", Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier, "broken.png", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        oFakeRetroDecoderLog().calls.clear();
        RecordedWarnings warnings;
        Window window(nullptr);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(oPath(c.file))});
        const bool copyOffered = (c.possible & Qt::CopyAction) != 0;

        QDragEnterEvent enter(QPoint(100, 100), c.possible, &data, Qt::LeftButton, c.modifiers);
        ASSERT_EQ(enter.proposedAction(), copyOffered && c.modifiers == Qt::NoModifier ? Qt::CopyAction
                                                                                      : Qt::MoveAction);
        QApplication::sendEvent(&window, &enter);
        EXPECT_EQ(enter.isAccepted(), c.dragTaken);
        if (c.dragTaken) {
            EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        }

        // As Qt sends the events after the entry.
        const auto sendAfterEntry = [&window, &c](QDropEvent *event) {
            if (c.dragTaken) {
                event->setDropAction(Qt::MoveAction);
                event->accept();
            }
            QApplication::sendEvent(&window, event);
        };
        QDragMoveEvent move(QPoint(120, 110), c.possible, &data, Qt::LeftButton, c.modifiers);
        sendAfterEntry(&move);
        EXPECT_EQ(move.isAccepted(), c.dragTaken);
        if (c.dragTaken) {
            EXPECT_EQ(move.dropAction(), Qt::CopyAction);
        }

        QDropEvent drop(QPointF(120, 110), c.possible, &data, Qt::LeftButton, c.modifiers);
        testing::internal::CaptureStderr();
        sendAfterEntry(&drop);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(drop.isAccepted(), c.dropTaken);
        if (c.dropTaken) {
            EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
            ASSERT_NE(oState(window).sourceImage, nullptr);
            EXPECT_EQ(oState(window).sourceImage->width, 8);
        } else {
            EXPECT_EQ(oState(window).sourceImage, nullptr);
        }
        // A source without a copy is refused before any file is read; a file
        // read for nothing is named in a warning.
        EXPECT_EQ(oFakeRetroDecoderLog().calls.size(), copyOffered ? 1u : 0u);
        EXPECT_EQ(warnings.shown.size(), copyOffered && !c.dropTaken ? 1u : 0u);
        // The file is where it was, whatever the answer.
        EXPECT_TRUE(QFile::exists(oPath(c.file)));
    }
}

TEST_F(PictureFilesTest, ADroppedPNGThatTheDecoderRefusesIsReadWithTheInputAspectApplied) {
    vWritePNG(oPath("in.png"), 64, 48);
    Window window(nullptr);
    oState(window).settings.ConversionType = ConversionType::SC;
    oState(window).settings.ScreenMode = ScreenMode::Screen5;
    oState(window).settings.InputAspectRatioType = AspectRatioType::Custom;
    oState(window).settings.CustomInputAspectRatio = 2.0;
    window.grab();
    ASSERT_FALSE(oState(window).ui.SaveImage->isEnabled());

    EXPECT_TRUE(bDrop(window, {QUrl::fromLocalFile(oPath("in.png"))}));
    // Offered to the decoder first, with the whole file.
    ASSERT_EQ(oFakeRetroDecoderLog().calls.size(), 1u);
    EXPECT_EQ(oFakeRetroDecoderLog().calls[0].path, QFile::encodeName(oPath("in.png")).toStdString());
    EXPECT_EQ(oFakeRetroDecoderLog().calls[0].count, QFile(oPath("in.png")).size());
    ASSERT_NE(oState(window).sourceImage, nullptr);
    EXPECT_EQ(oState(window).sourceImage->width, 64);
    EXPECT_EQ(oState(window).sourceImage->height, 48);
    EXPECT_EQ(oState(window).sourceImage->pixelAspectRatio, 2.0);
    EXPECT_EQ(oState(window).sourceImage->oGetPixel(0, 0).R, 255);
    EXPECT_EQ(oState(window).sourceImage->oGetPixel(63, 47).B, 255);
    EXPECT_EQ(oState(window).fileBasePath, oPath("in"));
    // Converted at once, and the widgets know a picture is loaded.
    ASSERT_NE(oState(window).preview.poGetConvertedImage(), nullptr);
    EXPECT_EQ(oState(window).preview.poGetConvertedImage()->width, 256);
    EXPECT_NE(oState(window).preview.poGetPreviewImage(), nullptr);
    EXPECT_TRUE(oState(window).ui.SaveImage->isEnabled());
}

// A JPEG file cut short still gives its picture, the rows after its data
// black, and a warning names the file on a line of its own and says how many
// rows are missing; a file of several scans cut in a later one has every row
// and says that the picture is incomplete. A whole file says nothing.
// One missing row is said in the singular; none missing (the last row of
// blocks short, or the later scans of a progressive file) as incomplete.
TEST(DataEndWarning, SaysHowManyRowsAreMissing) {
    const struct {
        int32_t missingRows;
        const char *said;
    } cases[] = {
        {0, "The picture is incomplete."},
        {1, "1 of the picture's 480 rows is missing and was made black."},
        {5, "5 of the picture's 480 rows are missing and were made black."},
    };
    for (const auto &c : cases) {
        JPEGDataEnd dataEnd;
        dataEnd.endedEarly = true;
        dataEnd.missingRows = c.missingRows;
        const QStringList lines =
            oGetDataEndWarning(QStringLiteral("/pictures/cut.jpg"), dataEnd, 480).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3) << c.missingRows;
        EXPECT_EQ(lines[0], QStringLiteral("The JPEG file ends early:"));
        EXPECT_EQ(lines[1], QStringLiteral("/pictures/cut.jpg"));
        EXPECT_EQ(lines[2], QString::fromLatin1(c.said));
    }
}

TEST_F(PictureFilesTest, ADroppedJPEGThatEndsEarlyIsLoadedAndAWarningSaysWhatIsMissing) {
    const int width = 128, height = 96;
    const struct {
        const char *what;
        bool progressive;
        double kept; // of the file's bytes
        bool warned;
    } cases[] = {
        {"whole", false, 1.0, false},
        {"cut short", false, 0.5, true},
        {"several scans, cut in a later one", true, 0.7, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Image> photo(poMakePhotoLikeImage(width, height));
        JPEGFileKind kind;
        kind.progressive = c.progressive;
        std::vector<uint8_t> bytes = oEncodeJPEG(*photo, kind);
        bytes.resize(size_t(double(bytes.size()) * c.kept));
        const QString path = oPath("cut.jpg");
        vWriteBytes(path, bytes);
        Window window(nullptr);
        RecordedWarnings warnings;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(bDrop(window, {QUrl::fromLocalFile(path)}));
        testing::internal::GetCapturedStdout();
        const Image *source = oState(window).sourceImage.get();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->width, width);
        EXPECT_EQ(source->height, height);
        EXPECT_EQ(oState(window).fileBasePath, oPath("cut"));
        EXPECT_NE(oState(window).preview.poGetConvertedImage(), nullptr);
        if (!c.warned) {
            EXPECT_TRUE(warnings.shown.empty());
            continue;
        }
        ASSERT_EQ(warnings.shown.size(), 1u);
        EXPECT_EQ(warnings.shown[0].parent, &window);
        const QStringList lines = warnings.shown[0].text.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("The JPEG file ends early:"));
        EXPECT_EQ(lines[1], QDir::toNativeSeparators(path));
        if (c.progressive) {
            EXPECT_EQ(lines[2], QStringLiteral("The picture is incomplete."));
            continue;
        }
        // The rows below the last one with data are black, and the warning
        // counts them.
        int missing = 0;
        while (missing < height) {
            bool black = true;
            for (int x = 0; x < width && black; ++x) {
                const Color p = source->oGetPixel(x, height - 1 - missing);
                black = p.R == 0 && p.G == 0 && p.B == 0;
            }
            if (!black)
                break;
            ++missing;
        }
        EXPECT_GT(missing, 0);
        EXPECT_LT(missing, height);
        EXPECT_EQ(lines[2], QStringLiteral("%1 of the picture's %2 rows are missing and were made black.")
                                .arg(missing)
                                .arg(height));
    }
}

TEST_F(PictureFilesTest, ADecodedRetroPictureKeepsItsRowsChannelsAndSquarePixels) {
    // 3 x 2, top row first: every channel of every pixel differs, and the top
    // byte, which is no channel, is set.
    const std::vector<uint32_t> pixels = {0xFF102030, 0x00405060, 0x00708090,
                                          0x00A0B0C0, 0x00D0E0F0, 0x00010203};
    // Named as a PNG file: the decoder comes first and takes it.
    for (const char *name : {"pic.ret", "pic.png"}) {
        SCOPED_TRACE(name);
        oFakeRetroDecoderLog().calls.clear();
        vWriteBytes(oPath(name), oMakeFakeRetroFile(3, 2, pixels));
        Window window(nullptr);
        oState(window).settings.InputAspectRatioType = AspectRatioType::Custom;
        oState(window).settings.CustomInputAspectRatio = 2.0;
        vSetAutoInputAspectRatio(0.75);

        EXPECT_TRUE(bDrop(window, {QUrl::fromLocalFile(oPath(name))}));
        ASSERT_NE(oState(window).sourceImage, nullptr);
        ASSERT_EQ(oState(window).sourceImage->width, 3);
        ASSERT_EQ(oState(window).sourceImage->height, 2);
        EXPECT_EQ(oState(window).sourceImage->bytesPerPixel, 3u);
        EXPECT_EQ(oState(window).sourceImage->pixelAspectRatio, 1.0);
        EXPECT_EQ(dGetAutoInputAspectRatio(), 0.75);
        // Stored bottom-up: the decoder's bottom row comes first.
        const uint8_t stored[18] = {0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x01, 0x02, 0x03,
                                    0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90};
        EXPECT_EQ(std::vector<uint8_t>(oState(window).sourceImage->pixels, oState(window).sourceImage->pixels + 18),
                  std::vector<uint8_t>(stored, stored + 18));
        EXPECT_EQ(oState(window).fileBasePath, oPath("pic"));
        EXPECT_EQ(oFakeRetroDecoderLog().calls.size(), 1u);
    }
}

TEST_F(PictureFilesTest, TheFirstDroppedFileThatGivesAPictureIsLoaded) {
    vWritePNG(oPath("second.png"), 8, 6);
    vWritePNG(oPath("third.png"), 10, 10);
    vWriteBytes(oPath("broken.png"), {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    Window window(nullptr);
    window.grab();

    RecordedWarnings warnings;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(bDrop(window, {QUrl(QStringLiteral("https://example.invalid/first.png")),
                               QUrl::fromLocalFile(oPath("missing.png")), QUrl::fromLocalFile(oPath("broken.png")),
                               QUrl::fromLocalFile(oPath("second.png")), QUrl::fromLocalFile(oPath("third.png"))}));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Unable to open " + QFile::encodeName(oPath("missing.png")).toStdString() + "."),
              std::string::npos)
        << report;
    ASSERT_NE(oState(window).sourceImage, nullptr);
    EXPECT_EQ(oState(window).sourceImage->width, 8);
    EXPECT_EQ(oState(window).fileBasePath, oPath("second"));
    EXPECT_TRUE(warnings.shown.empty());
    // The address that is no local file never reached the decoder; the
    // missing file reached it with no bytes; the third was never tried.
    const std::vector<std::string> tried = {QFile::encodeName(oPath("missing.png")).toStdString(),
                                            QFile::encodeName(oPath("broken.png")).toStdString(),
                                            QFile::encodeName(oPath("second.png")).toStdString()};
    EXPECT_EQ(oDecodedPaths(), tried);
    EXPECT_EQ(oFakeRetroDecoderLog().calls[0].count, 0);
    EXPECT_EQ(oFakeRetroDecoderLog().calls[1].count, 10);
}

TEST_F(PictureFilesTest, ADropInWhichNoFileGivesAPictureChangesNothing) {
    vWriteBytes(oPath("broken.png"), {1, 2, 3});
    // The decoder's picture passes the size check before a picture is made.
    vWriteBytes(oPath("huge.ret"), oMakeFakeRetroFile(100000, 100000, {}));
    vWriteBytes(oPath("empty.ret"), oMakeFakeRetroFile(0, 5, {}));
    Window window(nullptr);
    Image *before = poMakePhotoLikeImage(8, 8);
    oState(window).sourceImage.reset(before);
    oState(window).fileBasePath = QStringLiteral("/pics/in");

    RecordedWarnings warnings;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bDrop(window, {QUrl::fromLocalFile(oPath("missing.png")), QUrl::fromLocalFile(oPath("broken.png")),
                                QUrl::fromLocalFile(oPath("huge.ret")), QUrl::fromLocalFile(oPath("empty.ret"))}));
    const std::string report = testing::internal::GetCapturedStderr();
    // The drop is not accepted, and a warning says which files gave nothing.
    ASSERT_EQ(warnings.shown.size(), 1u);
    EXPECT_EQ(warnings.shown[0].parent, &window);
    EXPECT_EQ(warnings.shown[0].text, QStringLiteral("No picture could be read from:\n") + oPath("missing.png") +
                                          QLatin1Char('\n') + oPath("broken.png") + QLatin1Char('\n') +
                                          oPath("huge.ret") + QLatin1Char('\n') + oPath("empty.ret"));
    EXPECT_NE(report.find("Picture size 100000 x 100000 is not supported."), std::string::npos) << report;
    EXPECT_NE(report.find("Picture size 0 x 5 is not supported."), std::string::npos) << report;
    EXPECT_EQ(oState(window).sourceImage.get(), before);
    EXPECT_EQ(oState(window).fileBasePath, QStringLiteral("/pics/in"));
    EXPECT_EQ(oState(window).preview.poGetConvertedImage(), nullptr);
    EXPECT_EQ(oFakeRetroDecoderLog().calls.size(), 4u);
    // Nothing but addresses that are no files: nothing is tried, and the
    // warning names the address.
    EXPECT_FALSE(bDrop(window, {QUrl(QStringLiteral("https://example.invalid/in.png"))}));
    ASSERT_EQ(warnings.shown.size(), 2u);
    EXPECT_EQ(warnings.shown[1].text,
              QStringLiteral("No picture could be read from:\nhttps://example.invalid/in.png"));
    EXPECT_FALSE(bDrop(window, {}));
    EXPECT_EQ(warnings.shown.size(), 2u);
    EXPECT_EQ(oFakeRetroDecoderLog().calls.size(), 4u);
}

TEST_F(PictureFilesTest, FilesLargerThan64MiBGoStraightToTheBuiltInReaders) {
    const struct {
        const char *name;
        qint64 size;
        bool offered;
    } cases[] = {
        {"exactly.png", 64 * 1024 * 1024, true},
        {"larger.png", 64 * 1024 * 1024 + 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        oFakeRetroDecoderLog().calls.clear();
        // Sparse: zeros, which no reader takes.
        QFile file(oPath(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(c.size));
        file.close();
        Window window(nullptr);

        testing::internal::CaptureStderr();
        EXPECT_FALSE(bDrop(window, {QUrl::fromLocalFile(oPath(c.name))}));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(oState(window).sourceImage, nullptr);
        ASSERT_EQ(oFakeRetroDecoderLog().calls.size(), c.offered ? 1u : 0u);
        if (c.offered) {
            EXPECT_EQ(oFakeRetroDecoderLog().calls[0].count, c.size);
        }
        QFile::remove(oPath(c.name));
    }
}

} // namespace
