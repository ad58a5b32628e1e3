#include "aboutbox.h"

#include <QLatin1String>
#include <QList>
#include <QMargins>
#include <QMessageBox>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace {

// Tells the About boxes from the warning boxes, which belong to the window
// too.
constexpr const char *kObjectName = "AboutBox";

// About the height of a title bar, so that the title of each box shows below
// the one before.
constexpr int kCascadeStep = 30;

// Where the next box goes: a step on from the newest open box, past any spot
// that an open box takes already (the user may have moved one there), and
// back to the top left corner of the screen when the step would take the
// box, frame and all, off the screen. Worked out on the boxes' client areas:
// the frame of a box not shown yet is unknown, so a position that includes
// it is taken for the client's under some window managers and not under
// others, and the steps would come out uneven. All the boxes have the same
// text and so the same size.
QRect oNextGeometry(const QList<QMessageBox *> &open)
{
    const QMessageBox *newest = open.last();
    const QRect available = newest->screen()->availableGeometry();
    QRect client = newest->geometry();
    const QRect framed = newest->frameGeometry();
    const QMargins frame(client.left() - framed.left(), client.top() - framed.top(), framed.right() - client.right(),
                         framed.bottom() - client.bottom());
    const auto taken = [&open](const QPoint &spot) {
        return std::any_of(open.begin(), open.end(),
                           [&spot](const QMessageBox *box) { return box->geometry().topLeft() == spot; });
    };
    // Each step passes at most one open box's spot.
    for (qsizetype i = 0; i <= open.size(); ++i) {
        client.translate(kCascadeStep, kCascadeStep);
        if (!available.contains(client.marginsAdded(frame)))
            client.moveTopLeft(available.topLeft() + QPoint(frame.left(), frame.top()));
        if (!taken(client.topLeft()))
            break;
    }
    return client;
}

} // namespace

void vOpenAboutBox(QWidget *window, const QString &text)
{
    QList<QMessageBox *> open;
    for (QMessageBox *box : window->findChildren<QMessageBox *>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly))
        if (box->isVisible())
            open.append(box);

    QMessageBox *box = new QMessageBox(window);
    box->setObjectName(QLatin1String(kObjectName));
    // A message box is modal unless told otherwise.
    box->setWindowModality(Qt::NonModal);
    box->setWindowTitle(QStringLiteral("About ZEMui..."));
    box->setText(text);
    QObject::connect(box, SIGNAL(finished(int)), box, SLOT(deleteLater()), Qt::DirectConnection);
    // The first box is placed by Qt, centred over the window.
    if (!open.isEmpty())
        box->setGeometry(oNextGeometry(open));
    box->show();
}
