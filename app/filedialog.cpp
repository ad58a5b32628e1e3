/*
 * Routes each file-name request either to a handler kept in one function-local static or to
 * QFileDialog's static open and save functions.
 */
#include "filedialog.h"

#include <utility>

namespace {

FileDialogHandler &oHandler()
{
    static FileDialogHandler handler;
    return handler;
}

} // namespace

QString oAskForFileName(const FileDialogRequest &request)
{
    // An empty std::function tests false, so the dialogs run until a handler is set.
    if (oHandler())
        return oHandler()(request);
    if (request.kind == FileDialogRequest::Open)
        return QFileDialog::getOpenFileName(request.parent, request.caption, request.directory, request.filter,
                                            nullptr, request.options);
    return QFileDialog::getSaveFileName(request.parent, request.caption, request.directory, request.filter, nullptr,
                                        request.options);
}

FileDialogHandler oSetFileDialogHandler(FileDialogHandler handler)
{
    return std::exchange(oHandler(), std::move(handler));
}
