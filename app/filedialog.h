#ifndef ZEMUI_FILEDIALOG_H
#define ZEMUI_FILEDIALOG_H

#include <QFileDialog>
#include <QString>

#include <functional>

class QWidget;

// Every file name the window asks the user for goes through here, so that
// the tests can answer in place of a modal dialog and see what was asked.
struct FileDialogRequest {
    enum Kind { Open, Save };

    Kind kind;
    QWidget *parent;
    QString caption;
    QString directory;
    QString filter;
    QFileDialog::Options options;
};

// Gives the answer to a request: the chosen name, or an empty text when the
// user cancelled.
using FileDialogHandler = std::function<QString(const FileDialogRequest &)>;

// Shows the dialog of the request's kind, or hands the request to the handler
// installed in its place; no selected filter is asked for.
QString oAskForFileName(const FileDialogRequest &request);

// Installs handler in place of the dialogs (an empty one brings the dialogs
// back) and returns the handler it replaces.
FileDialogHandler oSetFileDialogHandler(FileDialogHandler handler);

#endif
