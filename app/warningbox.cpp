#include "warningbox.h"

#include <QMessageBox>

#include <utility>

namespace {

WarningHandler &oHandler()
{
    static WarningHandler handler;
    return handler;
}

} // namespace

void vShowWarning(const Warning &warning)
{
    if (oHandler()) {
        oHandler()(warning);
        return;
    }
    QMessageBox *box = new QMessageBox(QMessageBox::Warning, warning.title, warning.text, QMessageBox::Ok,
                                       warning.parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

WarningHandler oSetWarningHandler(WarningHandler handler)
{
    return std::exchange(oHandler(), std::move(handler));
}
