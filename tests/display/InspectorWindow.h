#pragma once

// The editor window on a real X server with a store on a 10 s video clip (0) and a 5 s freeze
// (1), for tests that drive the inspector column and the clip settings as a user does.

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace zb::test {

struct InspectorWindow : ::testing::Test {
    static void SetUpTestSuite() { Studio::install(); }

    StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.makeOnAVideoAndAFreeze();
    std::unique_ptr<EditorView> view;

    void SetUp() override {
        view = std::make_unique<EditorView>(*store);
        view->resize(EditorView::defaultSize);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    void settle() {
        store->markChanged();
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    Uuid add(int clip, const Graphic& g) {
        store->project.segments[std::size_t(clip)].graphics.push_back(g);
        return g.id;
    }
    // Puts `g` on clip `clip` and selects it.
    Uuid select(int clip, const Graphic& g) {
        add(clip, g);
        store->setSelected(clip);
        store->setSelectedGraphic(g.id);
        settle();
        return g.id;
    }
    const Graphic& stored(const Uuid& id) const {
        for (const Segment& s : store->project.segments)
            for (const Graphic& g : s.graphics)
                if (g.id == id) return g;
        throw std::runtime_error("no such material");
    }
    std::size_t steps() const { return store->undoStack.size(); }
    QScrollArea* column() const { return view->findChild<QScrollArea*>("inspectorColumn"); }
    // The shown widget of that name (within `within`, else the window), scrolled into the
    // column's view when it sits there.
    template <class T> T* shown(const char* name, QWidget* within = nullptr) {
        for (T* w : (within ? within : view.get())->findChildren<T*>(name))
            if (w->isVisible()) {
                if (column()->isAncestorOf(w)) {
                    column()->ensureWidgetVisible(w, 0, 40);
                    settle();
                }
                return w;
            }
        ADD_FAILURE() << "no shown " << name;
        return nullptr;
    }
};

} // namespace zb::test
