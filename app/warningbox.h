#ifndef ZEMUI_WARNINGBOX_H
#define ZEMUI_WARNINGBOX_H

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every warning the window gives the user goes through here, so that the
// tests can see it in place of a box on the screen.
struct Warning {
    QWidget *parent;
    QString title;
    QString text;
};

using WarningHandler = std::function<void(const Warning &)>;

// Shows a warning box over the parent and returns at once: the box blocks
// the parent's window until it is closed, but runs no event loop of its own,
// so it may be shown from inside any event handler. With a handler installed,
// the handler gets the warning instead.
void vShowWarning(const Warning &warning);

// The text of a warning that names files: lead and a colon, each name on a
// line of its own, so that no punctuation of the sentence runs into a name
// (a name may well end in a full stop or hold spaces), then the reason when
// there is one, with each mention of a name (and an extension added to it)
// in quotes. The names are given as the user should read them.
QString oWarningTextNamingFiles(const QString &lead, const QStringList &names, const QString &reason = QString());

// Installs handler in place of the boxes (an empty one brings the boxes
// back) and returns the handler it replaces.
WarningHandler oSetWarningHandler(WarningHandler handler);

#endif
