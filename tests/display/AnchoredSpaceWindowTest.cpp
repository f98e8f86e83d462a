// Anchored spaces in the running editor window on a real X server: a circle space dragged out on
// the viewer shows the provisional space under the pointer before the release places it, and the
// band of a space anchored to the clip's recorded pitch is trimmed on the timeline, which says so
// in the status line. Screenshots go to the folder named by ZB_SHOT_DIR when set.

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "support/ProjectFixtures.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"
#include "timeline/TimelineCanvasView.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include "support/ScreenProbes.h"

#include <gtest/gtest.h>

#include <memory>

namespace zb {
namespace anchored_space_window_test {

constexpr int kFrames = 100;

// Four seconds of plain grass.
struct GrassClip {
    QTemporaryDir dir;
    Media media;

    GrassClip() {
        const std::string path = dir.filePath("grass.mp4").toStdString();
        test::TestMovieOptions movie;
        movie.width = 640;
        movie.height = 360;
        movie.frames = kFrames;
        test::TestMovieWriter writer(path, movie);
        QImage grass(640, 360, QImage::Format_RGB32);
        grass.fill(QColor(40, 120, 50));
        for (int i = 0; i < kFrames; ++i)
            writer.add(grass);
        writer.finish();
        media = Media{.id = Uuid::random(), .name = "grass", .path = path, .fps = 25, .frameCount = kFrames};
    }
};

void send(QWidget* target, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

struct AnchoredSpaceWindowTest : ::testing::TestWithParam<DisplayLanguage> {
    static void SetUpTestSuite() { Studio::install(); }
};

struct Window {
    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    std::unique_ptr<EditorView> editor;
    QString suffix;

    Window(const Media& media, bool english) : suffix(english ? "-en.png" : "-ja.png") {
        store.project = test::timeline({media}, {test::videoClip(media, 0, kFrames)});
        store.setShowingProjectStart(false);
        // The application's root view ends the intro once its splash is gone; the window alone
        // has none, and the timeline takes no gesture while the intro shows.
        store.showingIntro = false;
        store.normalize();
        store.choose(0);
        store.undoStack.clear();
        editor = std::make_unique<EditorView>(store);
        editor->resize(EditorView::defaultSize);
        editor->show();
    }
    bool ready() {
        return QTest::qWaitForWindowExposed(editor.get()) &&
               test::waitUntil([&] { return !store.loading && store.base; }, 20000);
    }
    QImage shoot(const QString& name) {
        QApplication::processEvents();
        const QImage image = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
        test::keepShot(image, name + suffix);
        return image;
    }
};

// Pixels of `shot` within `area` that are clearly redder than the grass.
int reddish(const QImage& shot, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            n += c.red() > c.green() + 30 ? 1 : 0;
        }
    return n;
}

TEST_P(AnchoredSpaceWindowTest, ASpaceDraggedOutShowsUnderThePointerUntilTheRelease) {
    const bool english = GetParam() == DisplayLanguage::en;
    test::LanguageScope scope(GetParam());
    const GrassClip clip;
    Window w(clip.media, english);
    ASSERT_TRUE(w.ready());
    auto* view = w.editor->viewerWidget()->findChild<CanvasView*>();
    ASSERT_TRUE(view);
    const ViewerCanvasGeometry geometry(QRectF(view->rect()));
    w.store.setTool(GraphicKind::space);
    w.store.spaceShape = SpaceShape::ellipse;

    const QPointF from = geometry.viewPoint({0.3, 0.3}, view->editingViewport());
    const QPointF to = geometry.viewPoint({0.7, 0.7}, view->editingViewport());
    const QRect area(view->mapTo(w.editor.get(), from.toPoint()), view->mapTo(w.editor.get(), to.toPoint()));
    const int before = reddish(w.shoot("space-drag-before"), area);
    send(view, QEvent::MouseButtonPress, from);
    send(view, QEvent::MouseMove, (from + to) / 2);
    send(view, QEvent::MouseMove, to);
    const QImage dragging = w.shoot("space-drag-preview");
    // The provisional space is drawn in its red look; nothing is placed yet.
    EXPECT_GT(reddish(dragging, area), before + 200);
    EXPECT_TRUE(w.store.project.segments[0].graphics.empty());
    EXPECT_TRUE(w.store.undoStack.empty());
    ASSERT_EQ(w.store.pendingPoints.size(), 2u);

    send(view, QEvent::MouseButtonRelease, to);
    QApplication::processEvents();
    ASSERT_EQ(w.store.project.segments[0].graphics.size(), 1u);
    const Graphic& placed = w.store.project.segments[0].graphics[0];
    EXPECT_EQ(placed.kind, GraphicKind::space);
    EXPECT_EQ(placed.spaceShape, SpaceShape::ellipse);
    EXPECT_EQ(w.store.undoStack.size(), 1u);
    w.shoot("space-drag-placed");
    // Placing it on a clip without a recording started its own pitch analysis; not needed here.
    w.store.cancelTracking();
}

TEST_P(AnchoredSpaceWindowTest, AnAnchoredBandTrimmedOnTheTimelineChangesAtOnce) {
    const bool english = GetParam() == DisplayLanguage::en;
    test::LanguageScope scope(GetParam());
    const GrassClip clip;
    Window w(clip.media, english);
    ASSERT_TRUE(w.ready());
    PitchSpaceTrack recorded{.requestedEnd = kFrames - 1};
    for (std::int64_t f = 0; f < kFrames; f += 2)
        recorded.samples.push_back({f,
                                    {{0.3 - 0.001 * f, 0.4},
                                     {0.7 - 0.001 * f, 0.4},
                                     {0.75 - 0.001 * f, 0.8},
                                     {0.25 - 0.001 * f, 0.8}}});
    Segment& segment = w.store.project.segments[0];
    segment.pitchRecording = recorded;
    Graphic space = test::graphic(GraphicKind::space);
    space.spaceShape = SpaceShape::polygon;
    space.pitchTrack = recorded;
    space.points = recorded.samples.front().points;
    segment.graphics.push_back(space);
    w.store.setSelectedGraphic(space.id);
    w.store.markChanged();
    QApplication::processEvents();

    auto* canvas = w.editor->findChild<TimelineCanvas*>();
    ASSERT_TRUE(canvas);
    const TimelineLayout layout = canvas->layout();
    std::optional<QRectF> band;
    for (const auto& b : layout.bands())
        if (b.graphic->id == space.id) band = b.frame;
    ASSERT_TRUE(band);
    // The start edge, dragged a quarter of the band to the right.
    const QPointF from = QPointF(band->left() + 2, band->center().y()) - canvas->origin();
    const QPointF to = from + QPointF(band->width() / 4, 0);
    send(canvas, QEvent::MouseButtonPress, from);
    send(canvas, QEvent::MouseMove, (from + to) / 2);
    send(canvas, QEvent::MouseMove, to);
    send(canvas, QEvent::MouseButtonRelease, to);
    QApplication::processEvents();

    const Graphic& trimmed = w.store.project.segments[0].graphics.at(0);
    ASSERT_TRUE(trimmed.pitchTrack);
    EXPECT_GT(trimmed.pitchTrack->samples.front().frame, 15);
    EXPECT_EQ(trimmed.pitchTrack->samples.back().frame, recorded.samples.back().frame);
    EXPECT_FALSE(w.store.trackingJob);
    EXPECT_EQ(w.store.undoStack.size(), 1u);
    const QString said = english ? "Space duration changed • Undo with Ctrl+Z"
                                 : QString::fromUtf8("スペースの表示時間を変更しました • Ctrl+Zで戻せます");
    auto* status = w.editor->findChild<QLabel*>("statusLine");
    ASSERT_TRUE(status);
    EXPECT_TRUE(test::waitUntil([&] { return status->text() == said; }, 2000));
    const QImage shot = w.shoot("pitch-band-trimmed");
    EXPECT_TRUE(shot.rect().contains(status->mapTo(w.editor.get(), QPoint(2, 2))));
}

INSTANTIATE_TEST_SUITE_P(Languages, AnchoredSpaceWindowTest,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace anchored_space_window_test
} // namespace zb
