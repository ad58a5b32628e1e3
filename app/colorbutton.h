#ifndef ZEMUI_COLORBUTTON_H
#define ZEMUI_COLORBUTTON_H

#include "image.h"

#include <QPoint>
#include <QWidget>

#include <cstdint>

class QMimeData;

// One entry of the custom palette: shows its colour, frames itself when its
// entry is the selected one, reports clicks, and can be dragged onto another
// colour button to ask the window to swap the two entries. The window sets
// color, selected and index; the button keeps no palette logic of its own.
class ColorButton : public QWidget {
    Q_OBJECT

public:
    // The drag data format; the payload is one byte, the dragged index.
    static constexpr const char *kMimeFormat = "ZEMuiColorButton";

    explicit ColorButton(QWidget *parent);
    ~ColorButton() override;

    Color color;
    bool selected;
    int32_t index;

    // Where the last left press on any colour button happened, in that
    // button's coordinates: one drag at a time, so one position serves all.
    static QPoint dragStartPosition;

    // The dragged index that data carries, or -1 when the data has no
    // colour-button payload: drags come from any program, and only an index
    // of a palette entry may reach the window's swap.
    static int iGetDraggedIndex(const QMimeData *data);

signals:
    void vDragAndDropped(int receivingIndex, int draggedIndex);
    void vClicked(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

#endif
