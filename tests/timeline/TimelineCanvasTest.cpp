// The timeline panel on a real store: drawing checked by pixels of the rendered canvas, gestures
// driven by mouse and key events on the canvas.

#include "timeline/FilmstripCache.h"
#include "timeline/TimelineCanvasView.h"

#include "clips/ClipSpeedViews.h"
#include "timeline/TimelinePanel.h"

#include "../store/StoreTestSupport.h"
#include "app/StudioDesign.h"
#include "store/EditorStore.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"
#include "timeline/TimelineEditing.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace timeline_canvas_test {

struct TimelineCanvasTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    std::unique_ptr<TimelinePanel> panel;
    Media m = test::footage(30, 3000);

    void open(Project p) {
        store->project = test::withHolds(std::move(p));
        store->setShowingProjectStart(false);
        store->showingIntro = false;
        store->normalize();
        store->choose(0);
        store->undoStack.clear();
        panel = std::make_unique<TimelinePanel>(*store);
        panel->resize(1000, 330);
        panel->show();
        panel->setZoom(std::log2(10.0)); // 10 points per second
        QApplication::processEvents();
    }
    TimelineCanvas& canvas() { return panel->canvas(); }

    void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = {}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, canvas().mapToGlobal(at), Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(&canvas(), &e);
    }
    void press(QPointF at, Qt::KeyboardModifiers mods = {}) { mouse(QEvent::MouseButtonPress, at, mods); }
    void move(QPointF at, Qt::KeyboardModifiers mods = {}) { mouse(QEvent::MouseMove, at, mods); }
    void release(QPointF at, Qt::KeyboardModifiers mods = {}) { mouse(QEvent::MouseButtonRelease, at, mods); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QKeyEvent e(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(&canvas(), &e);
    }

    QImage render(const char* name) {
        QApplication::processEvents();
        QImage image = canvas().grab().toImage();
        // Kept for looking at when ZB_TIMELINE_SHOTS names a folder.
        if (const QByteArray dir = qgetenv("ZB_TIMELINE_SHOTS"); !dir.isEmpty())
            image.save(QDir(QString::fromUtf8(dir)).filePath(QString(name) + ".png"));
        return image;
    }
    static bool near(QColor a, QColor b, int tolerance = 40) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }
};

TEST_F(TimelineCanvasTest, EmptyTimelineShowsTheRulerPlayheadAndInvitations) {
    test::LanguageScope english(DisplayLanguage::en);
    open(test::timeline({}, {}));
    const QImage image = render("empty-en");
    EXPECT_TRUE(near(image.pixelColor(500, 200), QColor::fromRgbF(0.045f, 0.045f, 0.045f), 6));
    // The playhead at time 0 (a 1.3-point line drawn over x = 16).
    EXPECT_TRUE(near(image.pixelColor(15, 40), Qt::white, 90) ||
                near(image.pixelColor(16, 40), Qt::white, 90));
    EXPECT_GT(canvas().width(), 180);
    EXPECT_GE(canvas().contentSize().width(), canvas().width());
    render("empty-ja-fallback");
}

TEST_F(TimelineCanvasTest, ClipsTitlesBandsAndSelectionAreDrawn) {
    Segment video = test::videoClip(m, 0, 300); // 10 s → 100 points
    Graphic t1 = test::openingTitle(0, false), t2 = test::openingTitle(30, false);
    t1.text = "KICK OFF";
    t2.text = "PRESS";
    Graphic ring =
        test::trackedGraphic(GraphicKind::ring, test::straightTrack(60, {0.2, 0.2}, 240, {0.4, 0.4}));
    video.graphics = {t1, t2, ring};
    const Segment freeze = test::freezeClip(m, 100, 3); // 30 points
    Media gone = test::footage(30, 3000, "/footage/gone.mp4");
    gone.name = "gone.mp4";
    const Segment lost = test::videoClip(gone, 0, 150); // 5 s
    Project p = test::timeline({m, gone}, {video, freeze, lost});
    p.markers.push_back(test::markerOn(video, 150));
    open(p);
    store->missingMedia.insert(gone.id);
    store->timelineSelection = {TimelineSelectionID::graphic(video.id, ring.id)};
    store->markChanged();
    QApplication::processEvents();

    const TimelineLayout layout = canvas().layout();
    ASSERT_EQ(layout.titleLaneCount(), 2);
    const QImage image = render("titles-freeze-missing-band");
    const double row = layout.clipRowTop();
    // Header bars: blue video, orange freeze, red missing medium.
    EXPECT_TRUE(near(image.pixelColor(60, int(row + 2)), QColor::fromRgbF(0.25f, 0.54f, 0.84f)));
    EXPECT_TRUE(near(image.pixelColor(130, int(row + 2)), QColor::fromRgbF(1.0f, 0.53f, 0.12f)));
    EXPECT_TRUE(near(image.pixelColor(170, int(row + 2)), QColor::fromRgbF(1.0f, 0.27f, 0.23f)));
    // Title bands in two lanes are purple; the selected ring band is orange.
    EXPECT_TRUE(near(image.pixelColor(20, 50), QColor::fromRgbF(0.75f, 0.35f, 0.95f), 50));
    EXPECT_TRUE(near(image.pixelColor(60, 72), QColor::fromRgbF(0.75f, 0.35f, 0.95f), 50));
    const QRectF band = layout.bands().back().frame;
    EXPECT_TRUE(near(image.pixelColor(int(band.center().x()), int(band.top() + 3)), Studio::selection(), 50));
    // The marker tick at 5 s sits 8 points above the clip row.
    EXPECT_TRUE(near(image.pixelColor(66, int(row - 6)), Studio::selection(), 40));

    {
        test::LanguageScope english(DisplayLanguage::en);
        render("titles-freeze-missing-band-en");
    }
}

// Playback moves only the playhead: the canvas repaints its old and new strips, and what those
// strips paint over the last full picture is exactly the full picture at the new time. A change
// of anything else drawn (here a medium gone missing) repaints the whole canvas.
struct PaintRegions : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

TEST_F(TimelineCanvasTest, PlaybackRepaintsOnlyThePlayheadStrips) {
    Segment video = test::videoClip(m, 0, 600); // 20 s → 200 points
    Graphic title = test::openingTitle(0, false);
    title.text = "KICK OFF";
    video.graphics = {
        title, test::trackedGraphic(GraphicKind::ring, test::straightTrack(60, {0.2, 0.2}, 240, {0.4, 0.4}))};
    open(test::timeline({m}, {video, test::freezeClip(m, 100, 3)}));
    const auto full = [&] {
        QImage image(canvas().size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        canvas().paintTimeline(p);
        return image;
    };
    // Filmstrip pictures come from decoders in the background and repaint the whole canvas when
    // they arrive; on a loaded machine one may land in the middle of a step. Every picture the
    // canvas asks for is in before the playhead moves.
    const auto filmstripSettled = [&] {
        return test::waitUntil([&] {
            QApplication::processEvents();
            full();
            return canvas().filmstrip().pendingCount() == 0;
        });
    };
    PaintRegions regions;
    canvas().installEventFilter(&regions);
    ASSERT_TRUE(filmstripSettled());
    store->seekGlobal(1); // the first move after opening finds no full paint to build on
    QApplication::processEvents();

    for (const double t : {2.0, 2.05, 7.5, 21.0}) {
        ASSERT_TRUE(filmstripSettled());
        QApplication::processEvents();
        const double oldX = store->timelineTime() * canvas().scale + timelineOriginX;
        QImage picture = full();
        regions.painted = QRegion();
        store->seekGlobal(t);
        QApplication::processEvents();
        const double newX = t * canvas().scale + timelineOriginX;
        const QRegion strips = QRegion(canvas().playheadStrip(oldX)) + canvas().playheadStrip(newX);
        EXPECT_EQ(regions.painted, strips & canvas().rect()) << t;
        {
            QPainter p(&picture);
            p.setClipRegion(strips);
            canvas().paintTimeline(p, QRectF(strips.boundingRect()).translated(canvas().origin()));
        }
        EXPECT_EQ(picture, full()) << t;
    }

    store->seekGlobal(2);
    ASSERT_TRUE(filmstripSettled());
    QApplication::processEvents();
    regions.painted = QRegion();
    store->missingMedia.insert(m.id);
    store->seekGlobal(3);
    QApplication::processEvents();
    EXPECT_EQ(regions.painted, QRegion(canvas().rect()));
}

TEST_F(TimelineCanvasTest, OnlyBandsThatMoveOfferTheHand) {
    Segment video = test::videoClip(m, 0, 300); // 10 s → 100 points
    Graphic title = test::openingTitle(0, false);
    Graphic ring =
        test::trackedGraphic(GraphicKind::ring, test::straightTrack(60, {0.2, 0.2}, 240, {0.4, 0.4}));
    video.graphics = {title, ring};
    open(test::timeline({m}, {video}));
    const TimelineLayout layout = canvas().layout();
    ASSERT_EQ(layout.bands().size(), 2u);
    const QRectF titleBand = layout.bands()[0].frame, ringBand = layout.bands()[1].frame;
    ASSERT_TRUE(layout.bands()[0].title);
    struct Case {
        QPointF at;
        Qt::CursorShape shape;
    } cases[] = {
        {titleBand.center(), Qt::OpenHandCursor},
        {{titleBand.left() + 1, titleBand.center().y()}, Qt::SizeHorCursor},
        {{titleBand.right() - 1, titleBand.center().y()}, Qt::SizeHorCursor},
        {ringBand.center(), Qt::OpenHandCursor},
        {{ringBand.left() + 1, ringBand.center().y()}, Qt::SizeHorCursor},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canvas().cursorAt(c.at), c.shape) << c.at.x() << "," << c.at.y();
}

TEST_F(TimelineCanvasTest, ClipLabelsShowTheSpeedAsTheSpeedControlsDo) {
    Segment third = test::videoClip(m, 0, 300);
    third.speed = 1.0 / 3;
    Segment half = test::videoClip(m, 0, 300);
    half.speed = 0.5;
    const Segment normal = test::videoClip(m, 0, 300);
    const Segment freeze = test::freezeClip(m, 10, 2.5);
    struct Case {
        Segment clip;
        std::string label;
    } cases[] = {
        {third, "33.33% · " + m.name},
        {half, "50% · " + m.name},
        {normal, m.name},
        {freeze, "❚❚ FREEZE · 2.5s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timelineClipLabel(c.clip, &m, false), c.label);
    EXPECT_EQ(timelineClipLabel(third, &m, true), "⚠ " + m.name);
}

TEST_F(TimelineCanvasTest, AccessibleTextTellsHowToChangeTheSpeed) {
    for (const auto& [language, sentence] :
         {std::pair(DisplayLanguage::ja, "。映像クリップを右クリックして再生速度を変更。"),
          std::pair(DisplayLanguage::en, ". Right-click a video clip to change playback speed.")}) {
        test::LanguageScope scope(language);
        TimelineCanvas made(*store);
        const std::string text = made.accessibleName().toStdString();
        EXPECT_TRUE(text.ends_with(sentence)) << text;
        EXPECT_EQ(text.find("Command"), std::string::npos) << text;
    }
}

TEST_F(TimelineCanvasTest, ExportRangeFlagsSitOnTheRuler) {
    open(test::timeline({m}, {test::videoClip(m, 0, 900)}));
    panel->setZoom(3); // 8 points per second
    store->exportInTime = 10;
    store->exportOutTime = 20;
    store->markChanged();
    const QImage image = render("export-range");
    const QColor yellow = QColor::fromRgbF(1.0f, 0.84f, 0.04f);
    EXPECT_TRUE(near(image.pixelColor(98 + 2, 25), yellow));  // I flag at x 98
    EXPECT_TRUE(near(image.pixelColor(160 + 2, 25), yellow)); // O flag at x 160
}

TEST_F(TimelineCanvasTest, DragStartsBeyondThreeSidewaysPointsAndReorders) {
    const Segment a = test::videoClip(m, 0, 300), b = test::videoClip(m, 0, 150);
    open(test::timeline({m}, {a, b}));
    const double y = canvas().layout().clipRowTop() + 40;
    press({60, y});
    EXPECT_EQ(store->timelineSelection, (std::set{TimelineSelectionID::segment(a.id)}));
    move({63, y});
    EXPECT_FALSE(canvas().dragged);
    move({63.01, y});
    EXPECT_TRUE(canvas().dragged);
    move({170, y}); // past b's middle (141)
    EXPECT_EQ(canvas().insertion, 2u);
    release({170, y});
    ASSERT_EQ(store->project.segments.size(), 2u);
    EXPECT_EQ(store->project.segments[0].id, b.id);
    EXPECT_EQ(store->project.segments[1].id, a.id);
    EXPECT_FALSE(canvas().dragID);

    // Ctrl extends the selection; a plain press on one item of it keeps the group for a drag
    // and a release without movement collapses to that item.
    press({60, y});
    release({60, y});
    press({120, y}, Qt::ControlModifier);
    release({120, y}, Qt::ControlModifier);
    EXPECT_EQ(store->timelineSelection.size(), 2u);
    press({60, y});
    EXPECT_EQ(store->timelineSelection.size(), 2u);
    release({60, y});
    EXPECT_EQ(store->timelineSelection.size(), 1u);
}

TEST_F(TimelineCanvasTest, AltDragOfAClipBodyDuplicatesIt) {
    const Segment a = test::videoClip(m, 0, 300);
    open(test::timeline({m}, {a}));
    const double y = canvas().layout().clipRowTop() + 40;
    press({60, y}, Qt::AltModifier);
    EXPECT_TRUE(canvas().duplicateDrag);
    EXPECT_FALSE(canvas().bypassSnapping);
    move({62, y + 3}, Qt::AltModifier); // 3.6 points: a duplicate drag starts
    EXPECT_TRUE(canvas().dragged);
    move({200, y}, Qt::AltModifier);
    release({200, y}, Qt::AltModifier);
    EXPECT_EQ(store->project.segments.size(), 2u);
}

TEST_F(TimelineCanvasTest, EdgeTrimIsLiveAndEscapePutsEverythingBack) {
    Segment a = test::videoClip(m, 0, 300), b = test::videoClip(m, 0, 150);
    open(test::timeline({m}, {a, b}));
    const std::size_t undoBefore = store->undoStack.size();
    const double y = canvas().layout().clipRowTop() + 40;
    // 6.9 points inside the left edge of a: a start trim.
    press({16 + 6.9, y});
    EXPECT_EQ(canvas().edge, -1);
    move({16 + 6.9 + 20, y}); // 2 s at 10 points per second → 60 frames
    EXPECT_EQ(store->project.segments[0].startFrame, 60);
    move({16 + 6.9 + 30, y}); // still one checkpoint
    EXPECT_EQ(store->project.segments[0].startFrame, 90);
    EXPECT_EQ(store->undoStack.size(), undoBefore + 1);
    render("trim-readout");
    key(Qt::Key_Escape);
    EXPECT_EQ(store->project.segments[0].startFrame, 0);
    EXPECT_EQ(store->undoStack.size(), undoBefore);
    EXPECT_EQ(store->timelineSelection, (std::set{TimelineSelectionID::segment(a.id)}));

    // An end trim past the medium's end stops at its frame count.
    const double right = canvas().layout().clips()[0].frame.right();
    press({right - 2, y});
    EXPECT_EQ(canvas().edge, 1);
    move({right + 5000, y});
    release({right + 5000, y});
    EXPECT_EQ(store->project.segments[0].endFrame, 3000);
}

// Ctrl+Z during a live trim undoes the trim and ends the gesture: the pointer moves that follow
// write nothing, and neither Escape nor the next undo takes the user's previous edit with it.
TEST_F(TimelineCanvasTest, UndoDuringALiveTrimEndsTheTrim) {
    Segment a = test::videoClip(m, 0, 300), b = test::videoClip(m, 0, 150);
    open(test::timeline({m}, {a, b}));
    // The user's previous edit: a marker.
    store->checkpoint();
    store->project.markers.push_back(test::markerOn(a, 30));
    const Project marked = store->project;
    const double y = canvas().layout().clipRowTop() + 40;
    const double right = canvas().layout().clips()[0].frame.right();
    press({right - 2, y});
    move({right - 22, y});
    ASSERT_EQ(store->project.segments[0].endFrame, 240);
    ASSERT_EQ(store->undoStack.size(), 2u);

    store->undo(); // the Edit menu's Ctrl+Z while the button is still down
    EXPECT_EQ(store->project, marked);
    EXPECT_FALSE(canvas().dragID);
    move({right - 32, y});
    key(Qt::Key_Escape);
    move({right - 42, y});
    release({right - 42, y});
    EXPECT_EQ(store->project, marked);
    EXPECT_EQ(store->undoStack.size(), 1u);
    EXPECT_EQ(store->redoStack.size(), 1u);

    store->undo(); // the marker alone
    EXPECT_TRUE(store->project.markers.empty());
    EXPECT_EQ(store->project.segments[0].endFrame, 300);
}

// Escape during a trim undoes the trim's own step only: once another command took a step after
// it, the trim stays and is completed (a marker it cut off goes) instead of the other step being
// undone.
TEST_F(TimelineCanvasTest, EscapeAfterAnotherStepKeepsTheTrim) {
    Segment a = test::videoClip(m, 0, 300), b = test::videoClip(m, 0, 150);
    Project p = test::timeline({m}, {a, b});
    p.markers.push_back(test::markerOn(a, 250)); // lies in the part trimmed away
    open(p);
    const double y = canvas().layout().clipRowTop() + 40;
    const double right = canvas().layout().clips()[0].frame.right();
    press({right - 2, y});
    move({right - 22, y});
    ASSERT_EQ(store->project.segments[0].endFrame, 240);
    store->checkpoint(); // a command reached by a key while the button is down
    store->project.name = "renamed";
    key(Qt::Key_Escape);
    EXPECT_EQ(store->project.name, "renamed");
    EXPECT_EQ(store->project.segments[0].endFrame, 240);
    EXPECT_TRUE(store->project.markers.empty());
    EXPECT_NO_THROW(store->project.validate());
    EXPECT_EQ(store->undoStack.size(), 2u);
    EXPECT_FALSE(canvas().dragID);
}

// Gestures that commit at their release commit nothing once the history was restored under them.
TEST_F(TimelineCanvasTest, UndoDuringAMoveOrMarqueeEndsIt) {
    const Segment a = test::videoClip(m, 0, 300), b = test::videoClip(m, 0, 150);
    open(test::timeline({m}, {a, b}));
    store->checkpoint();
    store->project.name = "renamed";
    const double y = canvas().layout().clipRowTop() + 40;
    press({60, y});
    move({170, y}); // a move of a behind b
    ASSERT_EQ(canvas().insertion, 2u);
    store->undo();
    move({175, y});
    release({175, y});
    EXPECT_EQ(store->project.segments[0].id, a.id);
    EXPECT_TRUE(store->undoStack.empty());

    store->redo();
    const double below = canvas().layout().clipRowTop() + 100;
    press({50, below});
    move({130, canvas().layout().clipRowTop() + 10});
    store->undo(); // selects the first clip again
    move({200, canvas().layout().clipRowTop() + 10});
    EXPECT_FALSE(canvas().marqueeRect);
    EXPECT_EQ(store->timelineSelection, (std::set{TimelineSelectionID::segment(a.id)}));
    release({200, canvas().layout().clipRowTop() + 10});
}

TEST_F(TimelineCanvasTest, ATrimEndedWhileEditingIsBlockedStillPrunesMarkers) {
    Segment a = test::videoClip(m, 0, 300), b = test::videoClip(m, 0, 150);
    Project p = test::timeline({m}, {a, b});
    p.markers.push_back(test::markerOn(a, 250)); // lies in the part trimmed away
    open(p);
    const double y = canvas().layout().clipRowTop() + 40;
    const double right = canvas().layout().clips()[0].frame.right();
    press({right - 2, y});
    move({right - 2 - 20, y}); // 2 s shorter: end frame 240
    ASSERT_EQ(store->project.segments[0].endFrame, 240);
    store->setProjectBusy(true); // a save starts during the drag
    release({right - 22, y});
    store->setProjectBusy(false);
    EXPECT_TRUE(store->project.markers.empty());
    EXPECT_NO_THROW(store->project.validate());
    EXPECT_FALSE(canvas().dragID);
}

TEST_F(TimelineCanvasTest, MarqueeSelectsWhatItMeetsAndEscapeRestores) {
    const Segment a = test::videoClip(m, 0, 300), b = test::videoClip(m, 0, 150),
                  c = test::videoClip(m, 0, 150);
    open(test::timeline({m}, {a, b, c}));
    store->timelineSelection = {TimelineSelectionID::segment(c.id)};
    const double below = canvas().layout().clipRowTop() + 100; // empty space under the clips
    press({50, below});
    EXPECT_TRUE(store->timelineSelection.empty());
    move({130, canvas().layout().clipRowTop() + 10});
    EXPECT_EQ(store->timelineSelection,
              (std::set{TimelineSelectionID::segment(a.id), TimelineSelectionID::segment(b.id)}));
    render("marquee");
    key(Qt::Key_Escape);
    EXPECT_EQ(store->timelineSelection, (std::set{TimelineSelectionID::segment(c.id)}));
    EXPECT_FALSE(canvas().marqueeRect);

    // Ctrl keeps what was selected and adds the hits.
    press({50, below}, Qt::ControlModifier);
    move({60, canvas().layout().clipRowTop() + 10}, Qt::ControlModifier);
    release({60, canvas().layout().clipRowTop() + 10}, Qt::ControlModifier);
    EXPECT_EQ(store->timelineSelection,
              (std::set{TimelineSelectionID::segment(a.id), TimelineSelectionID::segment(c.id)}));
}

TEST_F(TimelineCanvasTest, RulerScrubSnapsToCutsUnlessSnappingIsOff) {
    const Segment a = test::videoClip(m, 0, 300), b = test::videoClip(m, 0, 300);
    open(test::timeline({m}, {a, b}));
    press({16 + 10 * 10 + 5, 33.9}); // 0.5 s after the cut, within 8 points
    EXPECT_NEAR(store->timelineTime(), 10, 1e-9);
    move({16 + 14 * 10, 10});
    EXPECT_NEAR(store->timelineTime(), 14, 0.04);
    release({16 + 14 * 10, 10});
    press({2, 10}); // left of time 0
    release({2, 10});
    EXPECT_NEAR(store->timelineTime(), 0, 1e-9);
    store->timelineSnapping = false;
    press({16 + 10 * 10 + 5, 20});
    release({16 + 10 * 10 + 5, 20});
    EXPECT_NEAR(store->timelineTime(), 10.5, 0.04);
}

TEST_F(TimelineCanvasTest, AutoscrollSpeedFollowsTheEdgeZones) {
    EXPECT_DOUBLE_EQ(TimelineCanvas::autoscrollSpeed(490, 0, 500), 4.5);
    EXPECT_DOUBLE_EQ(TimelineCanvas::autoscrollSpeed(500, 0, 500), 9);
    EXPECT_DOUBLE_EQ(TimelineCanvas::autoscrollSpeed(560, 0, 500), 24);
    EXPECT_DOUBLE_EQ(TimelineCanvas::autoscrollSpeed(19.9, 0, 500), -1);
    EXPECT_DOUBLE_EQ(TimelineCanvas::autoscrollSpeed(250, 0, 500), 0);

    open(test::timeline({m}, {test::videoClip(m, 0, 3000)})); // 100 s = 1000 points
    const double y = canvas().layout().clipRowTop() + 100;
    press({50, y});
    move({canvas().width() - 1.0, y});
    ASSERT_TRUE(canvas().dragScrollTimer());
    const double before = canvas().origin().x();
    // The scroll timer runs when the event loop gets to it, however late a loaded machine does.
    EXPECT_TRUE(test::waitUntil([&] { return canvas().origin().x() > before; }));
    EXPECT_EQ(panel->scroll().horizontalBar().value(), int(std::lround(canvas().origin().x())));
    release({canvas().width() - 1.0, y});
    EXPECT_FALSE(canvas().dragScrollTimer());
}

TEST_F(TimelineCanvasTest, HeaderButtonsFollowTheSelection) {
    const Segment a = test::videoClip(m, 0, 300);
    const Segment f = test::freezeClip(m, 10, 2);
    open(test::timeline({m}, {a, f}));
    auto* remove = panel->findChild<QPushButton*>("timelineDelete");
    auto* split = panel->findChild<QPushButton*>("timelineSplit");
    ASSERT_TRUE(remove && split);
    setTimelineSelection(*store, {});
    QApplication::processEvents();
    EXPECT_FALSE(remove->isEnabled());
    const double y = canvas().layout().clipRowTop() + 40;
    press({60, y});
    release({60, y});
    QApplication::processEvents();
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(split->isEnabled());
    press({16 + 100 + 10, y}); // the freeze
    release({16 + 100 + 10, y});
    QApplication::processEvents();
    EXPECT_FALSE(split->isEnabled());
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(store->timelineSelection.size(), 2u);
}

TEST_F(TimelineCanvasTest, FilmstripPicturesFillTheClipWhenTheyArrive) {
    Media demo = test::footage(30, 3000);
    demo.path.reset(); // drawn pitch pictures, no file
    open(test::timeline({demo}, {test::videoClip(demo, 0, 900)}));
    setTimelineSelection(*store, {}); // no selection tint over the pictures
    const QRectF body = timelineClipRect(canvas().layout().clips()[0].frame);
    const QPoint probe(int(body.left() + 44), int(body.top() + 50));
    ASSERT_TRUE(test::waitUntil([&] {
        render("filmstrip");
        return canvas().filmstrip().size() >= 3;
    }));
    // The body alone is blue; the drawn pitch pictures are grass green.
    const QColor shown = render("filmstrip").pixelColor(probe);
    EXPECT_GT(shown.green(), shown.blue()) << shown.name().toStdString();

    // New media files: the pictures are forgotten and asked for again under the new revision.
    ++store->mediaRevision;
    store->markChanged();
    QApplication::processEvents();
    EXPECT_EQ(canvas().filmstrip().revision(), store->mediaRevision);
    EXPECT_EQ(canvas().filmstrip().size(), 0u);
}

TEST_F(TimelineCanvasTest, SpeedMenuOnlyOnVideoClipsSetsTheSpeed) {
    test::LanguageScope english(DisplayLanguage::en);
    Segment half = test::videoClip(m, 0, 300, 0.5); // 20 s → 200 points
    const Segment freeze = test::freezeClip(m, 10, 2);
    const Segment odd = test::videoClip(m, 0, 300, 0.37);
    open(test::timeline({m}, {half, freeze, odd}));
    setTimelineSelection(*store, {TimelineSelectionID::segment(freeze.id)});
    const double y = canvas().layout().clipRowTop() + 40;
    EXPECT_EQ(canvas().contextMenuAt({16 + 210, y}), nullptr); // the freeze
    EXPECT_EQ(canvas().contextMenuAt({16 + 50, 10}), nullptr); // the ruler
    EXPECT_EQ(canvas().contextMenuAt({16 + 50, y + 100}), nullptr);
    EXPECT_EQ(store->timelineSelection, (std::set{TimelineSelectionID::segment(freeze.id)}));

    std::unique_ptr<QMenu> menu(canvas().contextMenuAt({16 + 50, y}));
    ASSERT_TRUE(menu);
    EXPECT_EQ(store->timelineSelection, (std::set{TimelineSelectionID::segment(half.id)}));
    EXPECT_EQ(store->segment()->id, half.id);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[0]->text(), "Playback speed");
    EXPECT_EQ(items[2]->text(), QString::fromUtf8("50%  ·  Slow"));
    EXPECT_TRUE(items[2]->isChecked());
    EXPECT_EQ(items[4]->text(), QString::fromUtf8("100%  ·  Normal"));
    EXPECT_FALSE(items[8]->isChecked());
    EXPECT_TRUE(items[5]->isEnabled());
    items[5]->trigger(); // 200 %
    EXPECT_EQ(store->project.segments[0].speed, 2);
    EXPECT_EQ(store->undoStack.size(), 1u);

    const double oddX = canvas().layout().clips()[2].frame.center().x();
    std::unique_ptr<QMenu> custom(canvas().contextMenuAt({oddX, y}));
    ASSERT_TRUE(custom);
    EXPECT_TRUE(custom->actions()[8]->isChecked());
    custom->actions()[8]->trigger();
    QPointer<QWidget> popover = canvas().findChild<QWidget*>("timelineSpeedPopover");
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->width(), 290);
    EXPECT_EQ(popover->layout()->contentsMargins(), QMargins(16, 16, 16, 16));
    auto* controls = popover->findChild<ClipSpeedControls*>();
    ASSERT_TRUE(controls);
    controls->field()->setText(QString::fromUtf8("１５０％"));
    controls->applyTyped();
    EXPECT_EQ(store->project.segments[2].speed, 1.5);
    QApplication::processEvents();
    EXPECT_TRUE(!popover || !popover->isVisible()); // applied closes it

    // While a player detection runs the entries are there but disabled.
    store->detectingPlayer = true;
    std::unique_ptr<QMenu> locked(
        canvas().contextMenuAt({canvas().layout().clips()[2].frame.center().x(), y}));
    ASSERT_TRUE(locked);
    for (QAction* a : locked->actions())
        EXPECT_TRUE(a->isSeparator() || !a->isEnabled());
    store->detectingPlayer = false;
}

TEST_F(TimelineCanvasTest, MediaAndFileDropsLandAtTheBoundaryUnderThePointer) {
    const Segment a = test::videoClip(m, 0, 300), b = test::videoClip(m, 0, 300);
    Media extra = test::footage(30, 600, "/footage/extra.mp4");
    Project p = test::timeline({m, extra}, {a, b});
    open(p);
    const double y = canvas().layout().clipRowTop() + 40;

    QMimeData media;
    media.setText("zembrolite-media:" + QString::fromStdString(extra.id.toString()));
    ASSERT_TRUE(canvas().dragUpdated(media, {100, y}));
    QDragEnterEvent enter(QPoint(100, int(y)), Qt::CopyAction, &media, Qt::LeftButton, {});
    QApplication::sendEvent(&canvas(), &enter);
    QDragMoveEvent over(QPoint(100, int(y)), Qt::CopyAction, &media, Qt::LeftButton, {});
    QApplication::sendEvent(&canvas(), &over);
    EXPECT_TRUE(over.isAccepted());
    EXPECT_EQ(canvas().insertion, 1u); // right of a's middle (66)
    render("drop-insertion");
    QDropEvent drop(QPointF(100, y), Qt::CopyAction, &media, Qt::LeftButton, {});
    QApplication::sendEvent(&canvas(), &drop);
    ASSERT_EQ(store->project.segments.size(), 3u);
    EXPECT_EQ(store->project.segments[1].mediaID, extra.id);
    EXPECT_FALSE(canvas().insertion);

    // Refused: a bad id, a transition (not yet placeable), anything while editing is blocked.
    QMimeData bad;
    bad.setText("zembrolite-media:not-a-uuid");
    EXPECT_FALSE(canvas().dragUpdated(bad, {100, y}));
    QMimeData transition;
    transition.setText("zembrolite-transition:crossDissolve");
    EXPECT_FALSE(canvas().dragUpdated(transition, {100, y}));
    EXPECT_FALSE(canvas().insertion);
    store->setProjectBusy(true);
    EXPECT_FALSE(canvas().dragUpdated(media, {100, y}));
    EXPECT_FALSE(canvas().acceptDrop(media, 0));
    store->setProjectBusy(false);

    // Files from another machine are refused by name; local ones go to the import.
    QMimeData files;
    files.setUrls({QUrl("https://example.com/match.mp4")});
    EXPECT_TRUE(canvas().dragUpdated(files, {100, y}));
    EXPECT_TRUE(canvas().acceptDrop(files, 0));
    ASSERT_TRUE(store->error);
    EXPECT_NE(store->error->find("example.com"), std::string::npos);
}

} // namespace timeline_canvas_test
} // namespace zb
