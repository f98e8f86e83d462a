// A ghost replay in the editor window: on a freeze its after-images stand in the viewer where the
// player was, and the inspector shows the ghost panel with its freeze note; on a video clip the
// panel shows without the note. Checked by widget geometry and a few pixels; with ZB_SHOT_DIR set
// the screenshots are written there in English and Japanese.

#include "ghost/GhostReplayInspector.h"

#include "../store/StoreTestSupport.h"
#include "editor/EditorView.h"
#include "repair/StoredPng.h"
#include "store/EditorStore.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace ghost_replay_display_test {

// The player runs from x 0.3 to 0.6 over frames 0–60; a magenta pose every 8 frames.
Graphic runningGhost(std::optional<std::int64_t> frozen) {
    // Running 0.3 of the width in 60 frames is 0.005 a frame, so poses eight frames apart stand
    // 0.04 of the width, about 51 pixels of a 1280-wide canvas, from each other. That keeps the
    // 20-pixel magenta bars apart, and a sample point belongs to one pose.
    const RingTrack track = test::straightTrack(0, {0.3, 0.75}, 60, {0.6, 0.75});
    Graphic g = test::trackedGraphic(GraphicKind::ghostReplay, track);
    QImage sprite(30, 60, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    // The magenta leaves a transparent margin of 5 pixels on the left and right, so beside the
    // foot it reaches 10 pixels either way. The outline check further down samples from that edge
    // outwards. The temporary painter ends with this statement, before the sprite is encoded.
    QPainter(&sprite).fillRect(QRect(5, 0, 20, 60), QColor(255, 0, 255));
    const Blob png = *StoredPng::encode(sprite);
    GhostReplayData data;
    // Stops at 56, which gives eight poses: 0, 8, 16 and so on up to 56.
    for (std::int64_t f = 0; f <= 56; f += 8) {
        const Point foot = *track.position(f);
        // The rect is the 30 by 60 pixel sprite in fractions of a 1280 by 720 canvas, with the
        // foot at the middle of its bottom edge.
        data.samples.push_back(
            {.frame = f,
             .foot = foot,
             .rect = {{foot.x - 15.0 / 1280, foot.y - 60.0 / 720}, {foot.x + 15.0 / 1280, foot.y}},
             .png = png});
        // An identity camera for each pose means no pan moves the after-images, so they are
        // expected at the track's own positions.
        data.camera.push_back({.frame = f, .values = GhostReplayTransform::identity().values});
    }
    // The loop ends at frame 56, so the track's last frame gets its camera entry here.
    data.camera.push_back({.frame = 60, .values = GhostReplayTransform::identity().values});
    data.sampleStepFrames = 8;
    data.fps = 30;
    data.frozenFrame = frozen;
    g.ghostReplayData = data;
    return g;
}

// Members are destroyed in reverse order, so the editor goes before the store it was built on, and
// the store before its fixture. Keep that order when adding fields.
struct Window {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    std::unique_ptr<EditorView> editor;
    Graphic ghost;

    explicit Window(bool freeze) {
        Media media = test::medium(30, 300);
        media.path.reset(); // the demo pitch stands in for footage
        Segment clip = freeze ? test::freezeClip(media, 50, 5) : test::videoClip(media, 0, 60);
        // The frozen frame is the same 50 that the freeze clip is made with; a video clip's ghost
        // has none.
        ghost = runningGhost(freeze ? std::optional<std::int64_t>(50) : std::nullopt);
        // The clip gets a copy. The member keeps the id for selecting the graphic and the track
        // the tests measure against, and it does not follow later edits in the project.
        clip.graphics = {ghost};
        store->project = test::withHolds(test::timeline({media}, {clip}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->choose(0);
        // Both kinds of clip end up showing frame 50: the freeze at a moment within its still, the
        // video at 50 / 30 = 1.67 seconds.
        store->localTime = freeze ? 0.5 : 50 / 30.0;
        store->setSelectedGraphic(ghost.id);
        editor = std::make_unique<EditorView>(*store);
        editor->resize(EditorView::defaultSize);
        editor->show();
        // An ASSERT returns from its function and cannot be used in a constructor, so a window
        // that fails to appear is recorded and construction goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        store->refresh();
        // Pending layout and paint events are handled here, before a test reads widget geometry or
        // grabs pixels.
        QApplication::processEvents();
    }
    void save(const char* name, DisplayLanguage language) {
        if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty())
            editor->grab().toImage().save(
                QDir(QString::fromLocal8Bit(dir))
                    .filePath(QString::fromLatin1(name) +
                              (language == DisplayLanguage::en ? "-en.png" : "-ja.png")));
    }
};

TEST(GhostReplayWindow, OnAFreezeTheAfterImagesStandWhereThePlayerWasAndThePanelNotesIt) {
    for (const DisplayLanguage language : {DisplayLanguage::en, DisplayLanguage::ja}) {
        // Set before the window is built, so that its widgets take their texts in this language.
        const test::LanguageScope scope(language);
        Window w(true);
        auto* panel = w.editor->findChild<GhostReplayInspector*>();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        auto* note = panel->findChild<QLabel*>("ghostFreezeNote");
        ASSERT_TRUE(note && note->isVisible());
        EXPECT_EQ(note->text(), language == DisplayLanguage::en
                                    ? QString("Showing the ghosts captured at this freeze frame.")
                                    : QString::fromUtf8("フリーズした時点の残像を表示しています。"));
        // Mapped into window coordinates, so a note that is visible to Qt but lies partly beyond
        // the window's edge still fails.
        const QRect shownNote(note->mapTo(w.editor.get(), QPoint()), note->size());
        EXPECT_TRUE(QRect(QPoint(), w.editor->size()).contains(shownNote));
        w.save("ghost-replay-freeze", language);

        auto* view = w.editor->viewerWidget()->findChild<CanvasView*>();
        ASSERT_NE(view, nullptr);
        const QImage shot = w.editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The shot covers the whole window, so canvas points need the canvas's own offset added
        // before a pixel is read.
        const QPoint origin = view->mapTo(w.editor.get(), QPoint());
        const ViewerCanvasGeometry geometry(QRectF(view->rect()));
        // At frame 50 the poses of frames 0, 16, 32 and 48 show (spacing 0.5 s, four ghosts), as
        // magenta over the grass; the frame-8 pose between them does not.
        const auto tinted = [&](std::int64_t frame) {
            const Point foot = *w.ghost.ringTrack->position(frame);
            // Thirty pixels above the foot is the middle of the 60-pixel sprite. Magenta has full
            // blue and no green while grass is greener than blue, so the comparison holds for a
            // translucent ghost too.
            const QPointF at = geometry.viewPoint({foot.x, foot.y - 30.0 / 720}, view->editingViewport());
            const QRgb c = shot.pixel(origin + at.toPoint());
            return qBlue(c) > qGreen(c);
        };
        for (std::int64_t f : {0, 16, 32, 48})
            EXPECT_TRUE(tinted(f)) << f;
        EXPECT_FALSE(tinted(8));
    }
}

TEST(GhostReplayWindow, OnAVideoClipThePanelShowsWithoutTheNote) {
    for (const DisplayLanguage language : {DisplayLanguage::en, DisplayLanguage::ja}) {
        const test::LanguageScope scope(language);
        Window w(false);
        auto* panel = w.editor->findChild<GhostReplayInspector*>();
        ASSERT_TRUE(panel && panel->isVisible());
        // The label is looked up even here, so the panel must keep it as a hidden child and not
        // leave it out.
        EXPECT_FALSE(panel->findChild<QLabel*>("ghostFreezeNote")->isVisible());
        const char* order[] = {"ghostHeading", "ghostSpacing",      "ghostCount", "ghostOpacity",
                               "ghostOutline", "ghostOutlineColor", "ghostHint"};
        // Starting at -1 lets the first widget sit at the very top of the window.
        int previousBottom = -1;
        for (const char* name : order) {
            auto* widget = panel->findChild<QWidget*>(name);
            ASSERT_NE(widget, nullptr) << name;
            const QRect r(widget->mapTo(w.editor.get(), QPoint()), widget->size());
            EXPECT_TRUE(QRect(QPoint(), w.editor->size()).contains(r)) << name;
            // QRect's bottom is the last row inside it: a widget at 10 with height 20 ends at 29,
            // so a neighbour starting at 30 passes and one starting at 29 overlaps and fails.
            EXPECT_GT(r.top(), previousBottom) << name;
            previousBottom = r.bottom();
        }
        w.save("ghost-replay-video", language);
    }
}

// The panel's controls, driven as a user drives them, change what the viewer draws at frame 50.
TEST(GhostReplayWindow, ThePanelSetsSpacingCountOpacityAndOutline) {
    const test::LanguageScope scope(DisplayLanguage::en);
    struct Look {
        QImage shot;
        // Reads the stored shot, so looks taken before and after a change can be compared. It
        // still asks the canvas for its viewport on each call, so a Look must not be used after
        // its Window is gone.
        std::function<QColor(std::int64_t, double)>
            at; // colour above the pose's foot, shifted right in canvas px
    };
    const auto look = [](Window& w) {
        // Events left by the simulated input are handled before the store is refreshed, and again
        // afterwards so that the grab shows the result.
        QApplication::processEvents();
        w.store->refresh();
        QApplication::processEvents();
        auto* view = w.editor->viewerWidget()->findChild<CanvasView*>();
        Look l;
        l.shot = w.editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint origin = view->mapTo(w.editor.get(), QPoint());
        const ViewerCanvasGeometry geometry(QRectF(view->rect()));
        const Graphic ghost = w.ghost;
        l.at = [=, shot = l.shot](std::int64_t frame, double dx) {
            const Point foot = *ghost.ringTrack->position(frame);
            const QPointF p =
                geometry.viewPoint({foot.x + dx / 1280, foot.y - 30.0 / 720}, view->editingViewport());
            return shot.pixelColor(origin + p.toPoint());
        };
        return l;
    };
    const auto tinted = [](const Look& l, std::int64_t frame) {
        const QColor c = l.at(frame, 0);
        return c.blue() > c.green();
    };
    struct Case {
        const char* what;
        std::function<void(GhostReplayInspector*)> act;
        std::vector<std::int64_t> shown, hidden;
    };
    const std::vector<Case> cases = {
        {"two ghosts",
         [](GhostReplayInspector* panel) {
             // Two steps down take the count from four to two, and the two newest poses are the
             // ones that stay.
             auto* count = panel->findChild<QSpinBox*>("ghostCount");
             QTest::keyClick(count, Qt::Key_Down);
             QTest::keyClick(count, Qt::Key_Down);
         },
         {32, 48},
         {0, 16}},
        {"one second apart",
         [](GhostReplayInspector* panel) {
             // One second is 30 frames; the expected poses lie 32 apart, the nearest multiple of
             // the eight-frame sample step. Frames 0 and 32 fit before frame 50, while 16 and 48
             // drop out.
             QTest::keyClick(panel->findChild<QComboBox*>("ghostSpacing"), Qt::Key_Down);
         },
         {0, 32},
         {16, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case starts from the default settings, so one case's keys do not
        // affect the next.
        Window w(false);
        auto* panel = w.editor->findChild<GhostReplayInspector*>();
        ASSERT_TRUE(panel);
        c.act(panel);
        const Look l = look(w);
        for (const std::int64_t f : c.shown)
            EXPECT_TRUE(tinted(l, f)) << f;
        for (const std::int64_t f : c.hidden)
            EXPECT_FALSE(tinted(l, f)) << f;
    }

    // The remaining checks share one window, so each setting carries over to the next look.
    Window w(false);
    auto* panel = w.editor->findChild<GhostReplayInspector*>();
    ASSERT_TRUE(panel);
    const Look before = look(w);
    // Faintest opacity: the newest pose keeps less of its magenta.
    QTest::keyClick(panel->findChild<QSlider*>("ghostOpacity"), Qt::Key_Home);
    const Look faint = look(w);
    // Pure magenta gives 255 and grass a negative number, so a fainter ghost gives a smaller
    // value.
    const auto magenta = [](const QColor& c) { return c.blue() - c.green(); };
    EXPECT_LT(magenta(faint.at(48, 0)), magenta(before.at(48, 0)) / 2);
    // Outline off: the orange glow just beside the sprite is gone, the grass shows there.
    QTest::keyClick(panel->findChild<QSlider*>("ghostOpacity"), Qt::Key_End);
    // Opacity goes back up first, so that the two outline looks differ in the outline alone and
    // are not taken at the faintest setting.
    const Look full = look(w);
    QTest::keyClick(panel->findChild<QCheckBox*>("ghostOutline"), Qt::Key_Space);
    const Look plain = look(w);
    // Read from the project, which shows that the key press reached the stored graphic as well as
    // the picture.
    const auto& settings = w.store->project.segments[0].graphics[0].ghostReplay;
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->outlineEnabled);
    int change = 0;
    // Seven points from the magenta's edge outwards, where the glow lies. Their summed channel
    // differences must pass 60, about 9 a point, which leaves room for slight noise.
    for (double dx = 10; dx <= 16; dx += 1) {
        const QColor a = full.at(48, dx), b = plain.at(48, dx);
        change +=
            std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    }
    EXPECT_GT(change, 60);
}

} // namespace ghost_replay_display_test
} // namespace zb
