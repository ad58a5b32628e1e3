#ifndef ZEMUI_ABOUTBOX_H
#define ZEMUI_ABOUTBOX_H

class QString;
class QWidget;

// Opens one more About box with text and returns at once. Each box belongs to
// window, so that it stays above the window while it is open, though it is
// not modal: the window goes on taking clicks, and each press opens another.
// A new box lies a step right of and below the newest one still open, so
// that no two sit on the same spot and look like one; each deletes itself
// when it is closed, leaving the others.
void vOpenAboutBox(QWidget *window, const QString &text);

#endif
