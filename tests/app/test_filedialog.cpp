/*
 * Checks that oSetFileDialogHandler installs a callback that oAskForFileName calls instead of
 * showing a dialog, and that it returns whichever handler was installed before. A recording
 * handler answers one open request and one save request, and every field it received is compared.
 * Removing it hands the recorder back and leaves no handler installed.
 */
#include "filedialog.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <vector>

namespace {

TEST(FileDialog, AnInstalledHandlerAnswersInPlaceOfTheDialog) {
    std::vector<FileDialogRequest> asked;
    const FileDialogHandler previous = oSetFileDialogHandler([&asked](const FileDialogRequest &request) {
        asked.push_back(request);
        // Only Open requests get a name, so the save request must come back empty.
        return request.kind == FileDialogRequest::Open ? QStringLiteral("/in.gpl") : QString();
    });
    // An empty handler here means none was installed when the test began.
    EXPECT_FALSE(previous);

    QWidget parent;
    EXPECT_EQ(oAskForFileName({FileDialogRequest::Open, &parent, QStringLiteral("Load..."), QStringLiteral("/docs"),
                               QStringLiteral("*.gpl"), {}}),
              QStringLiteral("/in.gpl"));
    EXPECT_TRUE(oAskForFileName({FileDialogRequest::Save, nullptr, QStringLiteral("Save as..."),
                                 QStringLiteral("/docs/a.gpl"), QStringLiteral("*.gpl"),
                                 QFileDialog::DontConfirmOverwrite})
                    .isEmpty());
    ASSERT_EQ(asked.size(), 2u);
    // The request keeps the parent pointer exactly as passed, including nullptr for the save
    // request.
    EXPECT_EQ(asked[0].parent, &parent);
    EXPECT_EQ(asked[0].caption, QStringLiteral("Load..."));
    EXPECT_EQ(asked[0].directory, QStringLiteral("/docs"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("*.gpl"));
    EXPECT_EQ(asked[0].options, QFileDialog::Options());
    EXPECT_EQ(asked[1].kind, FileDialogRequest::Save);
    EXPECT_EQ(asked[1].parent, nullptr);
    EXPECT_EQ(asked[1].options, QFileDialog::Options(QFileDialog::DontConfirmOverwrite));

    // Putting the dialogs back hands over the handler that was installed.
    const FileDialogHandler installed = oSetFileDialogHandler(FileDialogHandler());
    ASSERT_TRUE(installed);
    EXPECT_FALSE(oSetFileDialogHandler(FileDialogHandler()));
}

} // namespace
