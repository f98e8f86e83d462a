#pragma once

// A store holding a small project for the canvas commands: a generated medium (no file, so no
// frame is ever decoded) with a freeze clip first and a video clip second.

#include "store/StoreTestSupport.h"
#include "support/TimelineFixtures.h"

#include <QImage>

namespace zb::test {

struct CanvasFixture {
    StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();

    static Media generated() {
        Media m = medium(30, 3000);
        m.path.reset();
        return m;
    }

    explicit CanvasFixture(double freezeHold = 5) {
        // The store's commands are tested on the plain geometry; the viewer tests its own shapes.
        store->canvasServices = CanvasServices::plainGeometry();
        const Media m = generated();
        Project p = withHolds(timeline({m}, {freezeClip(m, 40, freezeHold), videoClip(m, 0, 300)}));
        open(std::move(p));
    }

    void open(Project p) {
        store->project = std::move(p);
        store->setShowingProjectStart(false);
        store->normalize();
        store->undoStack.clear();
        store->dirty = false;
        QImage grass(64, 36, QImage::Format_ARGB32_Premultiplied);
        grass.fill(QColor(40, 140, 60));
        store->base = grass;
    }

    Segment& clip(std::size_t i = 0) { return store->project.segments[i]; }
    std::size_t undoSteps() const { return store->undoStack.size(); }
    // Runs the posted background work and delivers its results.
    void runWorker() {
        auto jobs = std::move(fixture.worker->jobs);
        fixture.worker->jobs.clear();
        for (auto& job : jobs)
            job();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

} // namespace zb::test
