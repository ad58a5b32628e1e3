#include "warningbox.h"

#include <algorithm>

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

namespace {

// The reason with each file of a name in quotes: the engine's reports name
// the files it made of the name, with its extension replaced or added (and
// companions beside it, of other extensions), and end their sentence right
// after the name. A mention is the name, or the name up to its extension,
// with any extensions after it (full stops and letters or digits).
QString oQuoteNames(QString reason, const QStringList &names)
{
    for (const QString &name : names) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
        const QString stem = dot > slash ? name.left(dot) : name;
        if (stem.isEmpty())
            continue;
        for (qsizetype from = 0;;) {
            const qsizetype at = reason.indexOf(stem, from);
            if (at < 0)
                break;
            // The whole name where the engine added an extension, else the
            // name up to the extension it replaced.
            qsizetype end = at + (reason.mid(at).startsWith(name) ? name.size() : stem.size());
            if (reason[end - 1] == QLatin1Char('.'))
                for (; end < reason.size() && reason[end].isLetterOrNumber(); end++) {
                }
            // A full stop that ends the sentence is not the file's.
            while (end + 1 < reason.size() && reason[end] == QLatin1Char('.') &&
                   (reason[end + 1].isLetterOrNumber() || reason[end + 1] == QLatin1Char('.')))
                for (end++; end < reason.size() && reason[end].isLetterOrNumber(); end++) {
                }
            reason.insert(end, QLatin1Char('"'));
            reason.insert(at, QLatin1Char('"'));
            from = end + 2;
        }
    }
    return reason;
}

} // namespace

QString oWarningTextNamingFiles(const QString &lead, const QStringList &names, const QString &reason)
{
    QString text = lead + QLatin1Char(':');
    for (const QString &name : names)
        text += QLatin1Char('\n') + name;
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + oQuoteNames(reason, names);
    return text;
}

WarningHandler oSetWarningHandler(WarningHandler handler)
{
    return std::exchange(oHandler(), std::move(handler));
}
