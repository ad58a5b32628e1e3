/*
 * Each palette button paints its colour and, when selected, a three-line frame; a click reports
 * its index, and a left-button drag carries the index as one byte under kMimeFormat, so that the
 * button it is dropped on reports both indices. The drag's start position is shared through one
 * static point, set on press and read on move.
 */
#include "colorbutton.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

QPoint ColorButton::dragStartPosition;

// The window is repainted under its children only while they fill no
// background of their own, and that repaint is what refreshes the preview:
// so no auto-filled background and no opaque-paint attribute here.
ColorButton::ColorButton(QWidget *parent) : QWidget(parent), color{0, 0, 0, 0}, selected(false), index(0) {
    // Without this no drag-enter or drop event reaches the button.
    setAcceptDrops(true);
}

ColorButton::~ColorButton() = default;

int ColorButton::iGetDraggedIndex(const QMimeData *data) {
    if (data == nullptr || !data->hasFormat(kMimeFormat)) {
        return -1;
    }
    const QByteArray payload = data->data(kMimeFormat);
    if (payload.isEmpty()) {
        return -1;
    }
    // Read as a signed byte, so that bytes 128 to 255 come out negative and fail the range check
    // along with anything above 15; a byte 5 gives index 5.
    const int dragged = static_cast<signed char>(payload.at(0));
    return (dragged >= 0 && dragged <= 15) ? dragged : -1;
}

void ColorButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        dragStartPosition = event->position().toPoint();
    }
}

void ColorButton::mouseReleaseEvent(QMouseEvent *) {
    // Sent on the release of any mouse button, not only the left one.
    emit vClicked(index);
    update();
}

void ColorButton::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // Under the drag distance, measured as |dx| + |dy|, the press stays a click: a move of 3 right
    // and 2 down counts as 5.
    if ((event->position().toPoint() - dragStartPosition).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    QDrag *drag = new QDrag(this);
    QMimeData *mimeData = new QMimeData;
    mimeData->setData(kMimeFormat, QByteArray(1, static_cast<char>(static_cast<signed char>(index))));
    drag->setMimeData(mimeData);
    QPixmap pixmap(size());
    pixmap.fill(QColor(color.R, color.G, color.B, 255));
    drag->setPixmap(pixmap);
    // Blocks until the drag ends; the QDrag is parented to this button.
    drag->exec(Qt::MoveAction);
}

void ColorButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect r = rect();
    const int x = r.x();
    const int y = r.y();
    const int w = r.width();
    const int h = r.height();
    painter.setBrush(QColor(color.R, color.G, color.B, 255));
    painter.setPen(QPen(Qt::gray, 1));
    // One less than the size, because a one-pixel pen drawing a w by h rectangle covers w + 1 by h
    // + 1 pixels.
    painter.drawRect(x, y, w - 1, h - 1);
    if (selected) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(x, y, w - 1, h - 1);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(x + 1, y + 1, w - 3, h - 3);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(x + 2, y + 2, w - 5, h - 5);
    }
}

void ColorButton::dragEnterEvent(QDragEnterEvent *event) {
    if (iGetDraggedIndex(event->mimeData()) >= 0) {
        event->acceptProposedAction();
    }
}

void ColorButton::dropEvent(QDropEvent *event) {
    const int dragged = iGetDraggedIndex(event->mimeData());
    if (dragged < 0) {
        event->ignore();
        return;
    }
    emit vDragAndDropped(index, dragged);
}
