#ifndef ZEMUI_WARNINGBOX_H
#define ZEMUI_WARNINGBOX_H

#include <QString>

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

// Installs handler in place of the boxes (an empty one brings the boxes
// back) and returns the handler it replaces.
WarningHandler oSetWarningHandler(WarningHandler handler);

#endif
