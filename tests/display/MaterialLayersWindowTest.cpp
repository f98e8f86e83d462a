// The layer order in the editor window: a freeze frame with four overlapping materials and a
// title spanning in from the clip before. The order is changed by dragging a row of the ON
// FRAME list and by the inspector's buttons; a click where the materials overlap then selects
// the one drawn in front. With ZB_SHOT_DIR set, the list and the inspector are written there in
// Japanese and English for a person to look at.

#include "materials/MaterialLayerViews.h"

#include "../store/StoreTestSupport.h"
#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "store/EditorStore.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zb {
namespace material_layers_window_test {

Graphic solidSpace(Point a, Point b, RGB colour, const char* name) {
    Graphic g = Graphic::make(GraphicKind::space, 1);
    g.points = {a, b};
    g.spaceShape = SpaceShape::rectangle;
    g.spaceSolid = true;
    g.spaceFillOpacity = 1;
    g.spaceFillRGB = colour;
    g.text = name;
    return g;
}

void send(QWidget* w, QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Scrolls the library so the whole list is on screen.
void reveal(QWidget* list) {
    for (QWidget* w = list->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(list, 0, 0);
            area->horizontalScrollBar()->setValue(0);
            return;
        }
}

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

struct Window {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Graphic title = test::openingTitle(240); // 8 s … 13 s: into the freeze that starts at 10 s
    std::unique_ptr<EditorView> editor;

    Window() {
        Studio::install();
        Media media = test::medium(30, 600);
        media.path.reset(); // the demo pitch stands in for footage
        Segment video = test::videoClip(media, 0, 300);
        title.openingTitle->style = OpeningTitleStyle::cornerSlash;
        title.points = {{0.8, 0.09}};
        video.graphics = {title};
        Segment freeze = test::freezeClip(media, 300, 5);
        freeze.graphics = {solidSpace({0.30, 0.30}, {0.55, 0.60}, {0.9, 0.1, 0.1}, "R"),
                           solidSpace({0.40, 0.35}, {0.65, 0.65}, {0.1, 0.8, 0.2}, "G"),
                           solidSpace({0.45, 0.40}, {0.70, 0.70}, {0.1, 0.3, 0.9}, "B"),
                           solidSpace({0.35, 0.45}, {0.60, 0.75}, {0.95, 0.85, 0.1}, "Y")};
        store->project = test::withHolds(test::timeline({media}, {video, freeze}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->choose(1);
        store->undoStack.clear();
        editor = std::make_unique<EditorView>(*store);
        editor->resize(EditorView::defaultSize);
        editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        settle();
    }
    std::string order() const {
        std::string s;
        for (const Graphic& g : store->project.segments[1].graphics)
            s += g.text;
        return s;
    }
    std::string selected() const {
        const auto g = store->graphic();
        return !g ? "" : g->kind == GraphicKind::openingTitle ? "title" : g->text;
    }
    CanvasView* viewer() const { return editor->viewerWidget()->findChild<CanvasView*>(); }
    void click(Point p) {
        CanvasView* view = viewer();
        const QPointF at = ViewerCanvasGeometry(QRectF(view->rect())).viewPoint(p, view->editingViewport());
        send(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        settle();
    }
    QImage shot(QWidget* part, const QString& name) const {
        const QImage image = part->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QByteArray dir = qgetenv("ZB_SHOT_DIR");
        if (!dir.isEmpty()) image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
        return image;
    }
};

TEST(MaterialLayersWindow, ReorderByDragAndInspectorThenClickPicksTheFrontOne) {
    Window w;
    auto* list = w.editor->findChild<MaterialLayerLibraryView*>();
    auto* inspector = w.editor->findChild<MaterialLayerInspector*>();
    ASSERT_TRUE(list && inspector && w.viewer());
    ASSERT_EQ(list->rows().size(), 5u);
    EXPECT_FALSE(list->rows().back()->own()); // the spanning title, linked, listed last
    EXPECT_FALSE(inspector->isVisible());     // nothing selected yet

    // Where all four overlap, the frontmost (Y, stored last) is picked.
    w.click({0.5, 0.5});
    EXPECT_EQ(w.selected(), "Y");
    // The title spanning in is picked in its own corner.
    w.click({0.8, 0.09});
    EXPECT_EQ(w.selected(), "title");

    // Drag R's row (fourth, front first: Y B G R) up three rows: R becomes frontmost.
    // The text of the material a row of the current clip shows.
    const auto textOf = [&](const MaterialLayerRow* row) {
        for (const Graphic& g : w.store->segment()->graphics)
            if (g.id == row->graphicID()) return g.text;
        return std::string();
    };
    MaterialLayerRow* r = list->rows()[3];
    ASSERT_EQ(textOf(r), "R");
    const QPointF start(r->width() / 2.0, r->height() / 2.0);
    const QPointF global = r->mapToGlobal(start);
    send(r, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (const double dy : {-8.0, -60.0, -117.0}) {
        send(r, QEvent::MouseMove, r->mapFromGlobal(global + QPointF(0, dy)), Qt::NoButton, Qt::LeftButton);
        settle();
    }
    ASSERT_TRUE(list->drag());
    reveal(list);
    settle();
    QWidget* library = w.editor->findChild<QWidget*>("libraryColumn");
    QWidget* dropLine = list->findChild<QWidget*>("materialLayerList.dropLine");
    EXPECT_TRUE(dropLine->isVisible());
    EXPECT_EQ(dropLine->geometry().top(), list->rows()[0]->geometry().top()); // above Y's row
    w.shot(library, "layers-list-dragging.png");
    send(r, QEvent::MouseButtonRelease, r->mapFromGlobal(global + QPointF(0, -117)), Qt::LeftButton,
         Qt::NoButton);
    settle();
    EXPECT_EQ(w.order(), "GBYR");
    EXPECT_EQ(w.store->undoStack.size(), 1u);
    EXPECT_EQ(w.selected(), "R");
    EXPECT_EQ(textOf(list->rows()[0]), "R");
    w.click({0.5, 0.5});
    EXPECT_EQ(w.selected(), "R");

    // The inspector's section shows R first of five and sends it to the back.
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_EQ(inspector->position(), QString::fromUtf8("前から 1 / 5"));
    EXPECT_FALSE(inspector->button(MaterialLayerAction::frontmost)->isEnabled());
    QToolButton* toBack = inspector->button(MaterialLayerAction::backmost);
    QTest::mouseClick(toBack, Qt::LeftButton);
    settle();
    EXPECT_EQ(w.order(), "RGBY");
    EXPECT_EQ(w.store->undoStack.size(), 2u);
    w.click({0.5, 0.5});
    EXPECT_EQ(w.selected(), "Y");
    // Where only R and G overlap, G is now in front.
    w.click({0.42, 0.37});
    EXPECT_EQ(w.selected(), "G");

    // Each change undoes in one step.
    w.store->undo();
    settle();
    EXPECT_EQ(w.order(), "GBYR");

    // Screenshots of the list and the inspector in both languages, R selected.
    w.click({0.32, 0.32});
    ASSERT_EQ(w.selected(), "R");
    QWidget* column = w.editor->findChild<QWidget*>("inspectorColumn");
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        settle();
        reveal(list);
        settle();
        const QString suffix = language == DisplayLanguage::en ? "-en.png" : "-ja.png";
        const QImage listShot = w.shot(library, "layers-list" + suffix);
        const QImage inspectorShot = w.shot(column, "layers-inspector" + suffix);
        // The selected row (R, first) is tinted with the selection colour; the others are not.
        const QRect first(list->rows()[0]->mapTo(library, QPoint(0, 0)), list->rows()[0]->size());
        const QRect second(list->rows()[1]->mapTo(library, QPoint(0, 0)), list->rows()[1]->size());
        ASSERT_TRUE(QRect(QPoint(), listShot.size()).contains(second)) << "the list is scrolled into view";
        const QRgb tinted = listShot.pixel(first.left() + first.width() * 3 / 4, first.center().y());
        const QRgb plain = listShot.pixel(second.left() + second.width() * 3 / 4, second.center().y());
        EXPECT_GT(qRed(tinted), qRed(plain) + 20);
        // Four buttons in two columns, inside the column.
        const auto box = [&](MaterialLayerAction a) {
            QWidget* b = inspector->button(a);
            return QRect(b->mapTo(column, QPoint(0, 0)), b->size());
        };
        EXPECT_EQ(box(MaterialLayerAction::frontmost).top(), box(MaterialLayerAction::forward).top());
        EXPECT_LT(box(MaterialLayerAction::frontmost).left(), box(MaterialLayerAction::forward).left());
        EXPECT_GT(box(MaterialLayerAction::backward).top(), box(MaterialLayerAction::frontmost).bottom());
        EXPECT_TRUE(QRect(QPoint(), column->size()).contains(box(MaterialLayerAction::backmost)));
        EXPECT_EQ(inspector->position(), language == DisplayLanguage::en ? QString("1 / 5 from front")
                                                                         : QString::fromUtf8("前から 1 / 5"));
        (void)inspectorShot;
    }
}

} // namespace material_layers_window_test
} // namespace zb
