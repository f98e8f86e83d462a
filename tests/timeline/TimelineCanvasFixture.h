#pragma once

// A timeline panel on a real store for driving the canvas with mouse, key and drag events.

#include "../store/StoreTestSupport.h"
#include "store/EditorStore.h"
#include "support/TimelineFixtures.h"
#include "timeline/TimelineCanvasView.h"
#include "timeline/TimelinePanel.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace zb::test {

struct TimelineCanvasFixture : ::testing::Test {
    StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    std::unique_ptr<TimelinePanel> panel;

    // Opens the project in a 1000 × 330 panel at `scale` points per second.
    void open(Project p, double scale) {
        store->project = withHolds(std::move(p));
        store->setShowingProjectStart(false);
        store->showingIntro = false;
        store->normalize();
        store->choose(0);
        store->undoStack.clear();
        panel = std::make_unique<TimelinePanel>(*store);
        panel->resize(1000, 330);
        panel->show();
        panel->setZoom(std::log2(scale));
        QApplication::processEvents();
    }
    TimelineCanvas& canvas() { return panel->canvas(); }
    // Mouse events at widget points of the canvas.
    void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = {}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, canvas().mapToGlobal(at), Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(&canvas(), &e);
    }
    void key(Qt::Key k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &e);
    }
    // The canvas as drawn; kept as a PNG when ZB_TIMELINE_SHOTS names a folder.
    QImage render(const char* name) {
        QApplication::processEvents();
        QImage image = canvas().grab().toImage();
        if (const QByteArray dir = qgetenv("ZB_TIMELINE_SHOTS"); !dir.isEmpty())
            image.save(QDir(QString::fromUtf8(dir)).filePath(QString(name) + ".png"));
        return image;
    }
};

} // namespace zb::test
