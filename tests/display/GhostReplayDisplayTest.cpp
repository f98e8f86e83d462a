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
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace ghost_replay_display_test {

// The player runs from x 0.3 to 0.6 over frames 0–60; a magenta pose every 8 frames.
Graphic runningGhost(std::optional<std::int64_t> frozen) {
    const RingTrack track = test::straightTrack(0, {0.3, 0.75}, 60, {0.6, 0.75});
    Graphic g = test::trackedGraphic(GraphicKind::ghostReplay, track);
    QImage sprite(30, 60, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    QPainter(&sprite).fillRect(QRect(5, 0, 20, 60), QColor(255, 0, 255));
    const Blob png = *StoredPng::encode(sprite);
    GhostReplayData data;
    for (std::int64_t f = 0; f <= 56; f += 8) {
        const Point foot = *track.position(f);
        data.samples.push_back({.frame = f,
                                .foot = foot,
                                .rect = {{foot.x - 15.0 / 1280, foot.y - 60.0 / 720}, {foot.x + 15.0 / 1280, foot.y}},
                                .png = png});
        data.camera.push_back({.frame = f, .values = GhostReplayTransform::identity().values});
    }
    data.camera.push_back({.frame = 60, .values = GhostReplayTransform::identity().values});
    data.sampleStepFrames = 8;
    data.fps = 30;
    data.frozenFrame = frozen;
    g.ghostReplayData = data;
    return g;
}

struct Window {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    std::unique_ptr<EditorView> editor;
    Graphic ghost;

    explicit Window(bool freeze) {
        Media media = test::medium(30, 300);
        media.path.reset(); // the demo pitch stands in for footage
        Segment clip = freeze ? test::freezeClip(media, 50, 5) : test::videoClip(media, 0, 60);
        ghost = runningGhost(freeze ? std::optional<std::int64_t>(50) : std::nullopt);
        clip.graphics = {ghost};
        store->project = test::withHolds(test::timeline({media}, {clip}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->choose(0);
        store->localTime = freeze ? 0.5 : 50 / 30.0;
        store->setSelectedGraphic(ghost.id);
        editor = std::make_unique<EditorView>(*store);
        editor->resize(EditorView::defaultSize);
        editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        store->refresh();
        QApplication::processEvents();
    }
    void save(const char* name, DisplayLanguage language) {
        if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty())
            editor->grab().toImage().save(QDir(QString::fromLocal8Bit(dir))
                                              .filePath(QString::fromLatin1(name) +
                                                        (language == DisplayLanguage::en ? "-en.png" : "-ja.png")));
    }
};

TEST(GhostReplayWindow, OnAFreezeTheAfterImagesStandWhereThePlayerWasAndThePanelNotesIt) {
    for (const DisplayLanguage language : {DisplayLanguage::en, DisplayLanguage::ja}) {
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
        const QRect shownNote(note->mapTo(w.editor.get(), QPoint()), note->size());
        EXPECT_TRUE(QRect(QPoint(), w.editor->size()).contains(shownNote));
        w.save("ghost-replay-freeze", language);

        auto* view = w.editor->viewerWidget()->findChild<CanvasView*>();
        ASSERT_NE(view, nullptr);
        const QImage shot = w.editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint origin = view->mapTo(w.editor.get(), QPoint());
        const ViewerCanvasGeometry geometry(QRectF(view->rect()));
        // At frame 50 the poses of frames 0, 16, 32 and 48 show (spacing 0.5 s, four ghosts), as
        // magenta over the grass; the frame-8 pose between them does not.
        const auto tinted = [&](std::int64_t frame) {
            const Point foot = *w.ghost.ringTrack->position(frame);
            const QPointF at = geometry.viewPoint({foot.x, foot.y - 30.0 / 720}, view->editingViewport());
            const QRgb c = shot.pixel(origin + at.toPoint());
            return qBlue(c) > qGreen(c);
        };
        for (std::int64_t f : {0, 16, 32, 48}) EXPECT_TRUE(tinted(f)) << f;
        EXPECT_FALSE(tinted(8));
    }
}

TEST(GhostReplayWindow, OnAVideoClipThePanelShowsWithoutTheNote) {
    for (const DisplayLanguage language : {DisplayLanguage::en, DisplayLanguage::ja}) {
        const test::LanguageScope scope(language);
        Window w(false);
        auto* panel = w.editor->findChild<GhostReplayInspector*>();
        ASSERT_TRUE(panel && panel->isVisible());
        EXPECT_FALSE(panel->findChild<QLabel*>("ghostFreezeNote")->isVisible());
        const char* order[] = {"ghostHeading", "ghostSpacing", "ghostCount", "ghostOpacity", "ghostOutline",
                               "ghostOutlineColor", "ghostHint"};
        int previousBottom = -1;
        for (const char* name : order) {
            auto* widget = panel->findChild<QWidget*>(name);
            ASSERT_NE(widget, nullptr) << name;
            const QRect r(widget->mapTo(w.editor.get(), QPoint()), widget->size());
            EXPECT_TRUE(QRect(QPoint(), w.editor->size()).contains(r)) << name;
            EXPECT_GT(r.top(), previousBottom) << name;
            previousBottom = r.bottom();
        }
        w.save("ghost-replay-video", language);
    }
}

} // namespace ghost_replay_display_test
} // namespace zb
