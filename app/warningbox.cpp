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

QString oWarningTextNamingFiles(const QString &lead, const QStringList &names, const QString &reason)
{
    QString text = lead + QLatin1Char(':');
    for (const QString &name : names)
        text += QLatin1Char('\n') + name;
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    return text;
}

WarningHandler oSetWarningHandler(WarningHandler handler)
{
    return std::exchange(oHandler(), std::move(handler));
}
