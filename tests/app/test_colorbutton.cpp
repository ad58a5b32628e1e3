/*
 * Checks ColorButton by sending it events through Qt's own dispatch. A fixture builds a 25 by 25
 * button with colour (40, 120, 200) and index 6, and appends every vClicked index and every
 * vDragAndDropped pair to vectors the tests then compare. Mouse events go in through
 * QApplication::sendEvent, so they reach the button's handlers as a real press or move would.
 * Painting is read back by rendering into an ARGB32 image and sampling square rings around the
 * centre pixel. Drag tests look up the QDrag left as the button's child, and drop tests send
 * hand-built mime data as an enter event and then a drop event.
 */
#include "colorbutton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

#include <string>
#include <utility>
#include <vector>

namespace {

// A 25 x 25 button with the given colour and index that records its signals.
class ColorButtonTest : public testing::Test {
protected:
    // SetUp runs before every TEST_F, so each test starts with a fresh button at index 6 and empty
    // clicks and drops. The lambdas capture this, which stays valid because the button and both
    // vectors live in the same fixture object.
    void SetUp() override {
        button.resize(25, 25);
        // The fourth Color byte is 0 here; PaintsOnlyRGBOpaque shows that the button does not use
        // it as alpha.
        button.color = Color{40, 120, 200, 0};
        button.index = 6;
        QObject::connect(&button, &ColorButton::vClicked, [this](int index) { clicks.push_back(index); });
        QObject::connect(&button, &ColorButton::vDragAndDropped,
                         [this](int receiving, int dragged) { drops.emplace_back(receiving, dragged); });
    }

    // Builds a mouse event at a local position, with its global position taken from mapToGlobal.
    // button_ is the button that changed and buttons is the set held after the event, so a release
    // passes Qt::NoButton as the held set.
    void vSendMouse(QEvent::Type type, QPoint position, Qt::MouseButton button_, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(position), QPointF(button.mapToGlobal(position)), button_, buttons,
                          Qt::NoModifier);
        // sendEvent delivers synchronously, so any signal lambdas have already run by the time it
        // returns.
        QApplication::sendEvent(&button, &event);
    }

    // Renders into a fresh, transparent 25 by 25 image at device pixel ratio 1, so one image pixel
    // is one widget pixel and anything the button leaves unpainted stays transparent.
    QImage oRender() {
        QImage image(25, 25, QImage::Format_ARGB32);
        image.setDevicePixelRatio(1.0);
        image.fill(Qt::transparent);
        button.render(&image);
        return image;
    }

    // With a nullptr parent the fixture holds the button directly, and the button is destroyed
    // together with the fixture.
    ColorButton button{nullptr};
    std::vector<int> clicks;
    std::vector<std::pair<int, int>> drops;
};

// Returns a heap QMimeData that the caller owns; the drop test passes it to both events and
// deletes it afterwards.
QMimeData *poMimeData(const char *format, const QByteArray &payload) {
    QMimeData *data = new QMimeData;
    data->setData(QString::fromLatin1(format), payload);
    return data;
}

// The colour of the ring at distance d from the button's edge.
QRgb oRingColor(const QImage &image, int d) {
    // Samples the ring at eight points: both ends of centre row 12, both ends of centre column 12,
    // and the corners (d,d) and (24-d,24-d). For d = 0 these are (0,12), (24,12), (12,0), (12,24),
    // (0,0) and (24,24). If all agree, the corner colour is returned. Otherwise a sentinel with
    // alpha 4 is returned, which no expected opaque ring matches, so the check fails.
    return image.pixel(d, 12) == image.pixel(24 - d, 12) && image.pixel(12, d) == image.pixel(12, 24 - d) &&
                   image.pixel(d, 12) == image.pixel(12, d) && image.pixel(d, d) == image.pixel(24 - d, 24 - d)
               ? image.pixel(d, d)
               : qRgba(1, 2, 3, 4); // the ring is not of one colour
}

} // namespace

// Methods from methodOffset onward are the ones ColorButton declares itself. There must be exactly
// two, both signals, with vDragAndDropped first and vClicked second.
TEST(ColorButtonClass, HasItsMetaObjectAndPaintsNoBackground) {
    ColorButton button(nullptr);
    const QMetaObject *meta = button.metaObject();
    EXPECT_STREQ(meta->className(), "ColorButton");
    ASSERT_EQ(meta->methodCount() - meta->methodOffset(), 2);
    EXPECT_EQ(meta->method(meta->methodOffset()).methodSignature(), QByteArray("vDragAndDropped(int,int)"));
    EXPECT_EQ(meta->method(meta->methodOffset()).methodType(), QMetaMethod::Signal);
    EXPECT_EQ(meta->method(meta->methodOffset() + 1).methodSignature(), QByteArray("vClicked(int)"));
    EXPECT_EQ(meta->method(meta->methodOffset() + 1).methodType(), QMetaMethod::Signal);

    // By default the button is not selected and accepts drops. It has no background fill and no
    // opaque-paint attributes, so the parent shows through wherever its paint handler draws
    // nothing.
    EXPECT_FALSE(button.selected);
    EXPECT_TRUE(button.acceptDrops());
    EXPECT_FALSE(button.autoFillBackground());
    EXPECT_FALSE(button.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(button.testAttribute(Qt::WA_NoSystemBackground));
}

// Each case lists ring colours from the edge inwards. Unselected gives a one-pixel grey outline
// around the colour; selected gives black, white and black rings. Every ring past the listed ones,
// up to the centre ring 12, must be the button's colour.
TEST_F(ColorButtonTest, PaintsItsColourWithAGreyOutlineOrTheSelectionRings) {
    const QRgb colour = qRgb(40, 120, 200);
    const QRgb grey = QColor(Qt::gray).rgb();
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    struct Case {
        bool selected;
        std::vector<QRgb> rings; // from the edge inwards, up to the centre ring 12
    };
    const Case cases[] = {
        {false, {grey, colour, colour, colour}},
        {true, {black, white, black, colour}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected ? "selected" : "not selected");
        // selected is a plain member, so it can be flipped between renders without any signal or
        // update call.
        button.selected = c.selected;
        const QImage image = oRender();
        for (int d = 0; d <= 12; ++d) {
            // Unselected has 4 listed rings, so for d = 5 the expected value is the colour;
            // selected with d = 2 expects rings[2], which is black.
            const QRgb expected = d < static_cast<int>(c.rings.size()) ? c.rings[d] : colour;
            EXPECT_EQ(oRingColor(image, d), expected) << "ring " << d;
        }
    }
}

// Used as alpha, a fourth byte of 0 would make the pixel fully transparent; the centre pixel must
// instead come out with alpha 255.
TEST_F(ColorButtonTest, PaintsOnlyRGBOpaque) {
    button.color = Color{10, 20, 30, 0}; // the fourth byte of a palette entry is no alpha
    const QImage image = oRender();
    EXPECT_EQ(image.pixel(12, 12), qRgba(10, 20, 30, 255));
}

// Each of the left, right and middle buttons is pressed and released at the centre. clicks is
// cleared for each one, so exactly one vClicked(6) is expected every time, and no drop at all.
TEST_F(ColorButtonTest, ReleaseOfAnyMouseButtonReportsAClick) {
    for (Qt::MouseButton mouse : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        clicks.clear();
        vSendMouse(QEvent::MouseButtonPress, QPoint(12, 12), mouse, mouse);
        // The held set after a release is empty, which matches what Qt itself would send.
        vSendMouse(QEvent::MouseButtonRelease, QPoint(12, 12), mouse, Qt::NoButton);
        EXPECT_EQ(clicks, std::vector<int>{6}) << "button " << mouse;
    }
    EXPECT_TRUE(drops.empty());
}

// dragStartPosition is a static member, so it is shared by every ColorButton and keeps its value
// between tests. Only the left press must change it; the right and middle presses must leave (3,4)
// in place.
TEST_F(ColorButtonTest, OnlyALeftPressSetsTheDragStart) {
    vSendMouse(QEvent::MouseButtonPress, QPoint(3, 4), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(ColorButton::dragStartPosition, QPoint(3, 4));
    vSendMouse(QEvent::MouseButtonPress, QPoint(20, 21), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(ColorButton::dragStartPosition, QPoint(3, 4));
    vSendMouse(QEvent::MouseButtonPress, QPoint(20, 21), Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_EQ(ColorButton::dragStartPosition, QPoint(3, 4));
}

// Each case presses left at (2,2) and then moves with some buttons held. The x and y offsets add
// up to the distance: with a drag distance of 10, the move to (11,2) is 9 away and too short,
// while the move to (7,7) adds up to exactly 10 and starts a drag. A drag also needs the left
// button in the held set.
TEST_F(ColorButtonTest, ADragStartsOnlyWithTheLeftButtonPastTheDragDistance) {
    const int distance = QApplication::startDragDistance();
    struct Case {
        const char *name;
        QPoint to;
        Qt::MouseButtons held;
        bool drags;
    };
    const Case cases[] = {
        {"short of the distance", QPoint(2 + distance - 1, 2), Qt::LeftButton, false},
        {"at the distance, across", QPoint(2 + distance / 2, 2 + distance - distance / 2), Qt::LeftButton, true},
        {"right button held", QPoint(2 + distance, 2), Qt::RightButton, false},
        {"no button held", QPoint(2 + distance, 2), Qt::NoButton, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vSendMouse(QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
        // The move reports no changed button but passes c.held as the buttons held, which is what
        // the button checks.
        vSendMouse(QEvent::MouseMove, c.to, Qt::NoButton, c.held);
        // The finished drag is deleted later; until the event loop runs it is
        // still the button's child.
        QDrag *drag = button.findChild<QDrag *>(QString(), Qt::FindDirectChildrenOnly);
        // ASSERT stops the loop on a mismatch, so a drag created when none was expected is not
        // inspected further.
        ASSERT_EQ(drag != nullptr, c.drags);
        if (drag != nullptr) {
            ASSERT_NE(drag->mimeData(), nullptr);
            // The only format is ZEMuiColorButton, and its payload is one byte holding the
            // button's index, 6.
            EXPECT_EQ(drag->mimeData()->formats(), QStringList{QStringLiteral("ZEMuiColorButton")});
            EXPECT_EQ(drag->mimeData()->data(QStringLiteral("ZEMuiColorButton")), QByteArray(1, '\x06'));
            // The drag image is the button's size and filled with its colour at full alpha,
            // including both corner pixels.
            const QImage pixmap = drag->pixmap().toImage();
            EXPECT_EQ(pixmap.size(), QSize(25, 25));
            EXPECT_EQ(pixmap.pixel(0, 0), qRgba(40, 120, 200, 255));
            EXPECT_EQ(pixmap.pixel(24, 24), qRgba(40, 120, 200, 255));
            // The hot spot is compared with a freshly built QDrag's default, so the button sets no
            // hot spot of its own.
            EXPECT_EQ(drag->hotSpot(), QDrag(nullptr).hotSpot()); // none of its own
            delete drag;
        }
    }
    // A press followed by a move with no release must not report a click.
    EXPECT_TRUE(clicks.empty());
}

// Each payload is offered first as a drag enter and then as a drop. Only the ZEMuiColorButton
// format with a first byte from 0 to 15 is accepted, and the drop then emits vDragAndDropped(6,
// that byte). Bytes after the first are ignored. An empty payload, a byte from 16 upwards, a byte
// with the high bit set (read as negative) and any other format are refused.
TEST_F(ColorButtonTest, TakesOnlyDropsThatCarryAPaletteIndex) {
    struct Case {
        const char *name;
        const char *format;
        QByteArray payload;
        int dragged; // -1: refused
    };
    const Case cases[] = {
        {"index 0", "ZEMuiColorButton", QByteArray(1, '\x00'), 0},
        {"index 15", "ZEMuiColorButton", QByteArray(1, '\x0f'), 15},
        {"its own index", "ZEMuiColorButton", QByteArray(1, '\x06'), 6},
        {"extra bytes after the index", "ZEMuiColorButton", QByteArray("\x03\x7f", 2), 3},
        {"empty payload", "ZEMuiColorButton", QByteArray(), -1},
        {"index 16", "ZEMuiColorButton", QByteArray(1, '\x10'), -1},
        {"byte 127", "ZEMuiColorButton", QByteArray(1, '\x7f'), -1},
        {"byte 255, read as -1", "ZEMuiColorButton", QByteArray(1, '\xff'), -1},
        {"byte 128, read as -128", "ZEMuiColorButton", QByteArray(1, '\x80'), -1},
        {"another format", "text/plain", QByteArray(1, '\x03'), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        drops.clear();
        QMimeData *data = poMimeData(c.format, c.payload);

        QDragEnterEvent enter(QPoint(12, 12), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        // The event starts out ignored, so isAccepted afterwards reflects only what the button
        // decided.
        enter.ignore();
        QApplication::sendEvent(&button, &enter);
        EXPECT_EQ(enter.isAccepted(), c.dragged >= 0);

        // The drop is sent even after a refused enter, which shows the drop handler checks the
        // data itself instead of relying on the enter result.
        QDropEvent drop(QPointF(12, 12), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &drop);
        if (c.dragged >= 0) {
            EXPECT_EQ(drops, (std::vector<std::pair<int, int>>{{6, c.dragged}}));
        } else {
            EXPECT_TRUE(drops.empty());
            // A refused drop must leave the event unaccepted as well as emit nothing.
            EXPECT_FALSE(drop.isAccepted());
        }
        // Both events only borrow data, so it is freed here once both are done.
        delete data;
    }
    EXPECT_TRUE(clicks.empty());
}
