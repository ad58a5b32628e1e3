#ifndef ZEMUI_PALETTEEDITOR_H
#define ZEMUI_PALETTEEDITOR_H

#include <QString>
#include <Qt>

class ColorButton;
class Image;
class QImage;
class QPoint;
class QWidget;
struct ConversionSettings;
struct Ui_Window;

// The custom palette and its selected entry, edited in the window's "Custom
// palette" panel: the 16 colour buttons show them; a click selects an entry,
// a drag swaps two; the R, G and B sliders set the selected entry's MSX
// levels; the palette can be taken from the picture's conversion, loaded and
// saved; a press in the preview picks a colour.
//
// Editing only changes the record and asks for a repaint of the window (or a
// widget it changed repaints itself): the window's paint handler then
// refreshes the widgets and converts again.
class PaletteEditor {
public:
    enum Channel { Red, Green, Blue };

    PaletteEditor(QWidget *window, const Ui_Window &ui, ConversionSettings *settings);

    PaletteEditor(const PaletteEditor &) = delete;
    PaletteEditor &operator=(const PaletteEditor &) = delete;

    // The button that shows entry index: the form's widget named color
    // followed by the index, whatever the form's creation order.
    ColorButton *poGetButton(int index) const;

    // There is no deselection: a click on the selected entry keeps it.
    void vSelect(int index);
    // The selection stays on its position while the colours move.
    void vSwap(int receivingIndex, int draggedIndex);
    // A slider's level 0..7, shown in its label and, while an entry is
    // selected, set as that entry's component.
    void vSetLevel(Channel channel, int level);
    // The palette that the conversion of source by the settings uses.
    void vTakeFromPicture(const Image *source);
    void vLoad();
    void vSave();
    // A press at position (in the window) on the preview: the right button
    // takes its colour into the selected entry, any other press selects the
    // entry nearest to it.
    void vPick(const QPoint &position, Qt::MouseButton button, const QImage *preview);

    // The palette and the selection onto the 16 buttons.
    void vUpdateColorButtons();
    // The sliders on the selected entry's levels: a slider that moves
    // rewrites its component to the level's value, one already on the level
    // leaves the exact 8-bit component alone.
    void vShowSelectedLevels();

private:
    QString oGetDialogStart() const;

    QWidget *window_;
    const Ui_Window &ui_;
    ConversionSettings *settings_;
    // The last palette file loaded or saved.
    QString palettePath_;
};

#endif
