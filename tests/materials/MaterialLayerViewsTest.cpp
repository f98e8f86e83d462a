/*
 * Drives the material list and the layer inspector as a user would, with real widgets on a real
 * store. Mouse events are sent straight to a row, the event loop is run so the views catch up, and
 * then the widgets, the stored order and the undo stack are checked. The store keeps graphics back
 * first while the list shows them front first, so expected strings read in the opposite direction
 * to the rows. A title reaching in from the previous clip adds a fifth row that cannot be moved.
 */
#include "materials/MaterialLayerViews.h"

#include "materials/MaterialLayerEditing.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

namespace zb {
namespace material_layer_views_test {

Graphic named(char name) {
    Graphic g = Graphic::make(GraphicKind::text, 1);
    g.points = {{0.5, 0.5}};
    g.text = std::string(1, name);
    return g;
}

// A freeze of A, B, C, D (A at the back, so the list shows D C B A), after ten seconds of video
// holding a title that runs on into the freeze at the playhead.
struct Fixture {
    // Declared before the store it makes, so it is destroyed after it.
    test::StoreFixture stores;
    std::unique_ptr<EditorStore> store = stores.make();
    Graphic title = test::openingTitle(240);

    Fixture() {
        const Media match = test::footage();
        Segment video = test::videoClip(match, 0, 300);
        video.graphics = {title};
        Segment freeze = test::freezeClip(match, 300, 3);
        freeze.graphics = {named('A'), named('B'), named('C'), named('D')};
        store->project = test::withHolds(test::timeline({match}, {video, freeze}));
        // Index 1 is the freeze, the clip that order() and the views then read.
        store->setSelected(1);
        store->localTime = 0.5;
        store->markChanged();
    }
    // Reads only the selected clip's own graphics, back first, so the title that spans in never
    // appears. A clip must be selected.
    std::string order() const {
        std::string s;
        for (const Graphic& g : store->segment()->graphics)
            s += g.text;
        return s;
    }
};

// The views refresh through the event loop, not inside the store call, so a check made before this
// would read old values. The second pass gives whatever is still queued after the first its turn.
void settle() {
    QApplication::processEvents();
    QApplication::processEvents();
}

// Delivers the event directly to the widget, without hit testing. The local position is worked out
// from where the widget is now, which matters because a dragged row moves under the pointer while
// the global position stays the reference.
void send(QWidget* w, QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, w->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Returns null when no row has the name; callers ask only for letters the fixture holds.
MaterialLayerRow* rowOf(MaterialLayerLibraryView& list, char name) {
    for (MaterialLayerRow* row : list.rows())
        if (row->name() == QString(QChar(name))) return row;
    return nullptr;
}

// Presses on a row, moves the pointer down by each of `steps` in turn (points, from the press)
// and, unless `release` is false, lets go at the last one.
void dragRow(MaterialLayerRow* row, std::initializer_list<double> steps, bool release = true) {
    // Taken once, before the row starts to move, so each step is a distance from the press and not
    // from the step before: {8, 45} ends 45 points down, not 53.
    const QPointF start = row->mapToGlobal(QPointF(row->width() / 2.0, row->height() / 2.0));
    send(row, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    double last = 0;
    for (double dy : steps) {
        // A move event reports no button as its cause; the held left button appears only in the
        // set of pressed buttons.
        send(row, QEvent::MouseMove, start + QPointF(0, dy), Qt::NoButton, Qt::LeftButton);
        settle();
        last = dy;
    }
    if (release)
        send(row, QEvent::MouseButtonRelease, start + QPointF(0, last), Qt::LeftButton, Qt::NoButton);
    settle();
}

struct ListFixture : Fixture {
    // The base fixture is built first, so the list starts on a filled store and is destroyed
    // before it.
    MaterialLayerLibraryView list{*store};
    ListFixture() {
        list.resize(220, 300);
        // Child widgets count as visible only once their window is shown, and the header and drop
        // line checks depend on that.
        list.show();
        settle();
    }
};

TEST(MaterialLayerList, RowsFrontFirstUpdatedInPlace) {
    ListFixture f;
    ASSERT_EQ(f.list.rows().size(), 5u);
    std::string shown;
    // Rows that are not the clip's own are written as T, so the spanning title shows up in the
    // string whatever its name is.
    for (MaterialLayerRow* row : f.list.rows())
        shown += row->own() ? row->name().toStdString() : "T";
    EXPECT_EQ(shown, "DCBAT");
    EXPECT_TRUE(f.list.findChild<QWidget*>("materialLayerList.header")->isVisible());
    MaterialLayerRow* first = f.list.rows()[0];

    f.store->setSelectedGraphic(f.store->segment()->graphics[0].id); // A
    settle();
    EXPECT_EQ(f.list.rows()[0], first); // the same widgets, new values
    EXPECT_TRUE(rowOf(f.list, 'A')->selected());
    EXPECT_EQ(rowOf(f.list, 'A')->accessibleDescription(), QString::fromUtf8("選択中"));
    EXPECT_EQ(rowOf(f.list, 'B')->accessibleDescription(), QString::fromUtf8("未選択"));

    f.store->mutableSegment()->graphics.clear();
    f.store->localTime = 2.9;
    // The title row comes from the first clip, so emptying the freeze alone would leave one row
    // and keep the header visible.
    f.store->project.segments[0].graphics.clear();
    f.store->markChanged();
    settle();
    EXPECT_TRUE(f.list.rows().empty());
    EXPECT_FALSE(f.list.findChild<QWidget*>("materialLayerList.header")->isVisible());
}

// A row names what it shows: several images, timeline texts and titles on one frame can be told
// apart.
TEST(MaterialLayerList, RowNamesTellImagesTextsAndTitlesApart) {
    const Graphic title = test::openingTitle(0);
    // Each variant starts as a copy of the title and sets one optional field besides its text, so
    // the name has to follow that field. The image's own text, a file name, is not shown.
    Graphic image = title;
    image.imageMaterial = ImageMaterial{};
    image.text = "photo.png";
    Graphic timelineText = title;
    timelineText.timelineText = OverlayMotion{};
    timelineText.text = "Press here";
    Graphic name = Graphic::make(GraphicKind::name, 1);
    name.nameStyle = NameStyle::card;
    struct Case {
        const Graphic* graphic;
        const char* japanese;
        const char* english;
    };
    for (const Case& c :
         {Case{&title, "オープニングタイトル", "Opening title"}, Case{&image, "画像", "Image"},
          Case{&timelineText, "Press here", "Press here"}, Case{&name, "NAME CARD", "NAME CARD"}}) {
        for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
            test::LanguageScope scope(language);
            EXPECT_EQ(materialLayerName(*c.graphic), language == DisplayLanguage::en ? c.english : c.japanese)
                << c.english;
        }
    }
}

TEST(MaterialLayerList, ShortMovementIsATap) {
    ListFixture f;
    // A tool is armed first so that the last check can see the tap put it away.
    f.store->setTool(GraphicKind::arrow);
    // Both moves stay under the distance that starts a drag, so the release selects the row and
    // leaves no undo step. The other tests move 8 points first to get past it.
    dragRow(rowOf(f.list, 'B'), {3, 5.5});
    EXPECT_FALSE(f.list.drag());
    EXPECT_EQ(f.order(), "ABCD");
    EXPECT_TRUE(f.store->undoStack.empty());
    ASSERT_TRUE(f.store->selectedGraphic());
    EXPECT_EQ(f.store->graphic()->text, "B");
    EXPECT_FALSE(f.store->tool());
}

TEST(MaterialLayerList, DragDistanceRoundsToWholeRowsAndClamps) {
    // List front first: D C B A T. Dragging C (row 1).
    const struct {
        char row;
        double dy;
        const char* order; // back first afterwards
        std::size_t steps;
    } cases[] = {
        {'C', 19, "ABCD", 0},
        {'C', 20, "ACBD", 1},
        {'C', -20, "ABDC", 1},
        {'C', -19, "ABCD", 0},
        {'C', 58, "ACBD", 1}, // the pointer arrives in whole points: halves are the
                              // pure table's
        {'C', 59, "CABD", 1},
        {'D', -200, "ABCD", 0},
        {'D', 117, "DABC", 1},
        {'A', -500, "BCDA", 1},
        {'A', 500, "ABCD", 0}, // clamped onto the last row, a title spanning in:
                               // nothing
    };
    for (const auto& c : cases) {
        ListFixture f;
        dragRow(rowOf(f.list, c.row), {8, c.dy});
        EXPECT_EQ(f.order(), c.order) << c.row << " " << c.dy;
        EXPECT_EQ(f.store->undoStack.size(), c.steps) << c.row << " " << c.dy;
        EXPECT_FALSE(f.list.drag());
        // The dragged row ends up selected even when the order did not change.
        EXPECT_EQ(f.store->graphic()->text, std::string(1, c.row));
    }
}

TEST(MaterialLayerList, TargetIndexRoundsHalvesAwayFromZeroAndClamps) {
    // The target is the source plus the translation divided by 39, rounded and kept within the
    // four ids. 19.5 is exactly half a row, so 1 becomes 2, and -19.5 turns 1 into 0.
    const struct {
        int source;
        double translation;
        int target;
    } cases[] = {{1, 19, 1},  {1, 19.5, 2}, {1, -19.5, 0}, {1, 20, 2},
                 {1, -20, 0}, {0, -100, 0}, {3, 100, 3},   {2, 1e9, 3}};
    for (const auto& c : cases) {
        MaterialLayerDrag drag{Uuid::random(),
                               Uuid::random(),
                               {Uuid::random(), Uuid::random(), Uuid::random(), Uuid::random()},
                               c.source,
                               c.translation};
        EXPECT_EQ(drag.targetIndex(), c.target) << c.source << " " << c.translation;
    }
}

TEST(MaterialLayerList, DropLineAndLiftedRowWhileDragging) {
    ListFixture f;
    MaterialLayerRow* c = rowOf(f.list, 'C');
    const int restingY = c->y();
    dragRow(c, {8, 45}, false);
    ASSERT_TRUE(f.list.drag());
    // 45 / 39 rounds to one row, so row 1 aims at row 2. The lifted row itself follows the pointer
    // by the full 45 points without snapping.
    EXPECT_EQ(f.list.drag()->targetIndex(), 2);
    EXPECT_EQ(c->y(), restingY + 45);
    EXPECT_TRUE(c->dragged());
    QWidget* line = f.list.findChild<QWidget*>("materialLayerList.dropLine");
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->geometry().bottom(), rowOf(f.list, 'B')->geometry().bottom()); // below B's row
    // The drag ends when editing closes; nothing is committed on release.
    f.store->exporting = true;
    // The button is still held here: the refresh alone has to end the drag and put the row back.
    f.store->markChanged();
    settle();
    EXPECT_FALSE(f.list.drag());
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(c->y(), restingY);
}

TEST(MaterialLayerList, DragEndingAfterTheListChangedDoesNothing) {
    const struct {
        const char* what;
        void (*change)(EditorStore&);
        // When false, the release arrives before the event loop has run, so the list still shows
        // the old rows and the release itself has to notice the change.
        bool seen; // the list refreshed before the release
    } cases[] = {
        {"added, seen", [](EditorStore& s) { s.mutableSegment()->graphics.push_back(named('E')); }, true},
        {"added, unseen", [](EditorStore& s) { s.mutableSegment()->graphics.push_back(named('E')); }, false},
        {"reordered",
         [](EditorStore& s) { std::swap(s.mutableSegment()->graphics[0], s.mutableSegment()->graphics[3]); },
         false},
        {"clip changed", [](EditorStore& s) { s.setSelected(0); }, true},
    };
    for (const auto& c : cases) {
        ListFixture f;
        MaterialLayerRow* row = rowOf(f.list, 'C');
        dragRow(row, {8, 45}, false);
        ASSERT_TRUE(f.list.drag()) << c.what;
        const std::string before = f.store->mutableSegment() ? f.order() : "";
        c.change(*f.store);
        f.store->markChanged();
        if (c.seen) settle();
        const QPointF end = row->mapToGlobal(QPointF(row->width() / 2.0, row->height() / 2.0));
        send(row, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        settle();
        // The changes above write to the clip directly and record no undo step, so an entry here
        // could only come from the drag being committed.
        EXPECT_TRUE(f.store->undoStack.empty()) << c.what;
        EXPECT_FALSE(f.list.drag()) << c.what;
        f.store->setSelected(1);
        // The first four letters leave out an added E. Swapping the first and last graphics of
        // ABCD gives DBCA, and the drag must not move C on top of that.
        EXPECT_EQ(f.order().substr(0, 4), c.what == std::string("reordered") ? "DBCA" : "ABCD") << c.what;
    }
}

TEST(MaterialLayerList, SpanningTitleIsLinkedNotMovable) {
    ListFixture f;
    MaterialLayerRow* title = f.list.rows().back();
    ASSERT_EQ(title->graphicID(), f.title.id);
    EXPECT_FALSE(title->own());
    // On a movable row, 60 points up would be a move of two rows.
    dragRow(title, {8, -60});
    EXPECT_FALSE(f.list.drag());
    EXPECT_TRUE(f.store->undoStack.empty());
    // The caller owns the returned menu.
    std::unique_ptr<QMenu> menu(f.list.contextMenu(title));
    ASSERT_EQ(menu->actions().size(), 4);
    for (QAction* action : menu->actions())
        EXPECT_FALSE(action->isEnabled());

    // A row of the clip's own has them enabled; a menu move selects the row first.
    std::unique_ptr<QMenu> own(f.list.contextMenu(rowOf(f.list, 'A')));
    // A menu takes its texts when it is built, so a second one is made inside the English scope.
    test::LanguageScope english(DisplayLanguage::en);
    std::unique_ptr<QMenu> inEnglish(f.list.contextMenu(rowOf(f.list, 'A')));
    EXPECT_EQ(inEnglish->actions()[0]->text(), "Bring to front");
    own->actions()[0]->trigger();
    EXPECT_EQ(f.order(), "BCDA");
    EXPECT_EQ(f.store->graphic()->text, "A");
    // Selecting the row adds no undo step of its own; only the move counts.
    EXPECT_EQ(f.store->undoStack.size(), 1u);
}

TEST(MaterialLayerInspector, ButtonsFollowThePosition) {
    Fixture f;
    MaterialLayerInspector inspector(*f.store);
    // One digit per button in the order frontmost, forward, backward, backmost: "0011" is a
    // material already at the front, which can only go back.
    const auto enabled = [&] {
        std::string s;
        for (MaterialLayerAction a : allMaterialLayerActions)
            s += inspector.button(a)->isEnabled() ? '1' : '0';
        return s;
    };
    settle();
    EXPECT_EQ(enabled(), "0000");
    EXPECT_TRUE(inspector.position().isEmpty());
    // The position counts from the front and includes the title row: stored index 3 is 1 of 5, and
    // index 0 is 4 of 5.
    const struct {
        std::size_t index; // in the stored order, A = 0
        const char* enabled;
        const char* ja;
        const char* en;
    } cases[] = {
        {3, "0011", "前から 1 / 5", "1 / 5 from front"},
        {0, "1100", "前から 4 / 5", "4 / 5 from front"},
        {1, "1111", "前から 3 / 5", "3 / 5 from front"},
    };
    for (const auto& c : cases) {
        f.store->setSelectedGraphic(f.store->segment()->graphics[c.index].id);
        settle();
        EXPECT_EQ(enabled(), c.enabled) << c.index;
        EXPECT_EQ(inspector.position(), QString::fromUtf8(c.ja));
        test::LanguageScope english(DisplayLanguage::en);
        // The language change reaches the inspector's texts only after the event loop has run.
        settle();
        EXPECT_EQ(inspector.position(), QString::fromUtf8(c.en));
        EXPECT_EQ(inspector.button(MaterialLayerAction::backmost)->text(), "Send to back");
    }
    f.store->setSelectedGraphic(f.title.id); // spanning in: listed last, never moved here
    settle();
    EXPECT_EQ(enabled(), "0000");
    EXPECT_EQ(inspector.position(), QString::fromUtf8("前から 5 / 5"));
    f.store->setSelectedGraphic(f.store->segment()->graphics[1].id);
    settle();
    // B moves one step towards the front and passes C, the same result as dragging it one row up.
    inspector.button(MaterialLayerAction::forward)->click();
    EXPECT_EQ(f.order(), "ACBD");
}

} // namespace material_layer_views_test
} // namespace zb
