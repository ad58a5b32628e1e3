#ifndef ZEMUI_TESTS_WINDOW_TEST_SUPPORT_H
#define ZEMUI_TESTS_WINDOW_TEST_SUPPORT_H

#include "colorbutton.h"
#include "form.h"
#include "warningbox.h"
#include "window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QList>
#include <QMimeData>
#include <QPoint>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

// The tests' way into what the window holds.
inline Window::State oState(Window &window) {
    return window.oGetStateForTest();
}

// The colour button of entry index: the form's widget named color followed by
// the index.
inline ColorButton *poButton(const Window &window, int index) {
    return window.findChild<ColorButton *>(QStringLiteral("color%1").arg(index));
}

// The pictures the window draws while there is no preview.
inline const QImage &oDefaultImage() {
    static const QImage picture(QStringLiteral(":/DefaultImage.png"));
    return picture;
}

inline const QImage &oHourGlassImage() {
    static const QImage picture(QStringLiteral(":/HourGlass.png"));
    return picture;
}

// Tells one preview conversion from the next: 0 while there is no preview.
inline qint64 iPreviewKey(Window &window) {
    const QImage *preview = oState(window).preview.poGetPreviewImage();
    return preview == nullptr ? 0 : preview->cacheKey();
}

// A drag of data entering the window, proposing a copy; true when the window
// accepted it.
inline bool bDragEnter(Window &window, QMimeData *data) {
    QDragEnterEvent event(QPoint(100, 100), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
    return event.isAccepted();
}

// The drop of data that entered the window, proposing a copy; true when the
// window accepted it.
inline bool bDropEntered(Window &window, QMimeData *data) {
    QDropEvent event(QPointF(100, 100), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
    return event.isAccepted();
}

// Delivered as Qt delivers a drop, after the drag that brought it (Qt drops
// nothing that was not entered); true when the window accepted it.
inline bool bDrop(Window &window, const QList<QUrl> &urls, const std::function<void()> &afterEnter = {}) {
    QMimeData data;
    data.setUrls(urls);
    bDragEnter(window, &data);
    if (afterEnter)
        afterEnter();
    return bDropEntered(window, &data);
}

// Takes the warnings of the window in place of boxes for as long as it lives.
class RecordedWarnings {
public:
    RecordedWarnings() {
        oSetWarningHandler([this](const Warning &warning) { shown.push_back(warning); });
    }
    ~RecordedWarnings() { oSetWarningHandler(WarningHandler()); }
    RecordedWarnings(const RecordedWarnings &) = delete;
    RecordedWarnings &operator=(const RecordedWarnings &) = delete;

    std::vector<Warning> shown;
};

// The window reads and writes the application's default store, which the
// test main has moved into a temporary folder; each test starts with it
// empty.
class EmptyStoreTest : public testing::Test {
protected:
    void SetUp() override {
        const QString configHome = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).absolutePath();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
        ASSERT_TRUE(QSettings().fileName().startsWith(configHome + QLatin1Char('/')));
        vClearStore();
    }
    void TearDown() override { vClearStore(); }

    static void vClearStore() {
        QSettings store;
        store.clear();
        store.sync();
    }

    static void vStore(const char *key, const QVariant &value) {
        QSettings store;
        store.setValue(QStringLiteral("ZEM/") + QLatin1String(key), value);
        store.sync();
    }

    // The share of picture's opaque pixels (on a grid) that the shot shows
    // at origin.
    static double dOpaquePixelsDrawnAt(const QImage &shot, const QImage &picture, QPoint origin) {
        int compared = 0;
        int matched = 0;
        for (int y = 0; y < picture.height(); y += 7) {
            for (int x = 0; x < picture.width(); x += 7) {
                const QRgb wanted = picture.pixel(x, y);
                if (qAlpha(wanted) != 255)
                    continue;
                ++compared;
                if ((shot.pixel(origin + QPoint(x, y)) & 0xFFFFFFu) == (wanted & 0xFFFFFFu))
                    ++matched;
            }
        }
        EXPECT_GT(compared, 100);
        return compared == 0 ? 0.0 : double(matched) / compared;
    }

    // The form's widget of that object name; fails the test when there is none.
    static QWidget *poWidget(const Window &window, const char *name) {
        QWidget *widget = window.findChild<QWidget *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

#endif
