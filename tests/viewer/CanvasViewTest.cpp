#include "viewer/CanvasView.h"

#include "canvas/CanvasCommit.h"
#include "canvas/CanvasTools.h"
#include "canvas/ProtectionBrush.h"
#include "clips/ClipTransformEditing.h"
#include "tracking/TrackingEvaluation.h"

#include "../store/StoreTestSupport.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "quickedit/CanvasMaterialMenu.h"
#include "store/EditorStore.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QFrame>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace zb {
namespace canvas_view_test {

// A freeze clip of a medium without a file (the demo pitch stands in for the picture) holding a
// ring and a text material.
struct CanvasViewTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store;
    std::unique_ptr<CanvasView> view;
    Uuid ringID;
    Uuid textID;

    void SetUp() override {
        settings::setValue(L10n::languageSettingKey, "en");
        store = fixture.make();
        Media media = test::medium(30, 300);
        media.path.reset();
        Segment clip = test::freezeClip(media, 10, 5);
        Graphic ring = Graphic::make(GraphicKind::ring, 1);
        ring.points = {{0.5, 0.5}};
        ringID = ring.id;
        Graphic text = Graphic::make(GraphicKind::text, 1);
        text.points = {{0.1, 0.1}};
        text.text = "Press";
        textID = text.id;
        clip.graphics = {ring, text};
        store->project = test::withHolds(test::timeline({media}, {clip}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->choose(0);
        store->undoStack.clear();
        store->dirty = false;

        view = std::make_unique<CanvasView>(store.get());
        view->resize(1280, 720); // content fills the view: one view point per canvas unit
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QApplication::processEvents();
    }
    void TearDown() override {
        view.reset();
        settings::remove(L10n::languageSettingKey);
    }

    const Graphic& graphic(const Uuid& id) const {
        for (const Graphic& g : store->project.segments[0].graphics)
            if (g.id == id) return g;
        throw std::runtime_error("no such material");
    }
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(view.get(), &event);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        const QPointF mid = (from + to) / 2;
        send(QEvent::MouseMove, mid, Qt::NoButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void click(QPointF at) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    DocumentList<Graphic>& graphics() { return store->project.segments[0].graphics; }
    // Double-clicks the text material and waits for its field to take the focus.
    QLineEdit* openTextField() {
        const QPoint at(0.1 * 1280 + 20, 0.1 * 720 + 10);
        QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
        return view->findChild<QLineEdit*>("canvasTextEditor");
    }
};

TEST_F(CanvasViewTest, DraggingAMaterialMovesItWithOneUndoStep) {
    drag({640, 360}, {740, 300});
    const Graphic& ring = graphic(ringID);
    EXPECT_NEAR(ring.points[0].x, 0.5 + 100.0 / 1280, 1e-9);
    EXPECT_NEAR(ring.points[0].y, 0.5 - 60.0 / 720, 1e-9);
    EXPECT_EQ(store->undoStack.size(), 1u);
    EXPECT_EQ(store->selectedGraphic(), ringID);
    // The quick-edit host appears beside the release point.
    QWidget* bar = view->quickEditHost();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->objectName(), "canvasQuickEditBar");
    EXPECT_EQ(bar->geometry(),
              QRect(740 - 112, 330, 224, 50)); // a ring on a freeze has no text size or pitch key
    store->undo();
    EXPECT_EQ(graphic(ringID).points[0], (Point{0.5, 0.5}));
}

TEST_F(CanvasViewTest, ADragThatChangesNothingLeavesNoUndoStep) {
    drag({640, 360}, {640, 360});
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_EQ(graphic(ringID).points[0], (Point{0.5, 0.5}));
    // Nothing under the pointer: nothing moves either.
    drag({1200, 700}, {1100, 650});
    EXPECT_TRUE(store->undoStack.empty());
}

TEST_F(CanvasViewTest, DoubleClickEditsTextAndEnterAppliesAsOneStep) {
    QLineEdit* field = openTextField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(view->isEditingText());
    EXPECT_EQ(field->text(), "Press");
    EXPECT_EQ(store->status, "Edit text in place · Enter to apply · Esc to cancel");
    const std::size_t before = store->undoStack.size();
    field->selectAll();
    QTest::keyClicks(field, "Goal!");
    // The typed text shows in the drawn frame before it is applied.
    ASSERT_TRUE(view->inlinePreviewProject());
    EXPECT_EQ(graphic(textID).text, "Press");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(view->isEditingText());
    EXPECT_EQ(graphic(textID).text, "Goal!");
    EXPECT_EQ(store->undoStack.size(), before + 1);

    // Applying an unchanged text adds nothing.
    field = openTextField();
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(store->undoStack.size(), before + 1);
}

TEST_F(CanvasViewTest, EscapeLeavesDocumentAndHistoryUnchanged) {
    QLineEdit* field = openTextField();
    ASSERT_NE(field, nullptr);
    const Project document = store->project;
    const std::size_t undo = store->undoStack.size();
    field->selectAll();
    QTest::keyClicks(field, "Offside");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(view->isEditingText());
    EXPECT_EQ(store->project, document);
    EXPECT_EQ(store->undoStack.size(), undo);
    EXPECT_FALSE(view->inlinePreviewProject());
}

TEST_F(CanvasViewTest, EnterDuringAnInputMethodCompositionDoesNotApply) {
    QLineEdit* field = openTextField();
    ASSERT_NE(field, nullptr);
    field->selectAll();
    const std::size_t undo = store->undoStack.size();
    QInputMethodEvent composing(QStringLiteral("にほん"), {});
    QApplication::sendEvent(field, &composing);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(view->isEditingText());
    EXPECT_EQ(graphic(textID).text, "Press");
    EXPECT_EQ(store->undoStack.size(), undo);

    QInputMethodEvent confirmed;
    confirmed.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(field, &confirmed);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(view->isEditingText());
    EXPECT_EQ(graphic(textID).text, "日本");
    EXPECT_EQ(store->undoStack.size(), undo + 1);
}

TEST_F(CanvasViewTest, AppliedTextIsCutBetweenCharacters) {
    QLineEdit* field = openTextField();
    ASSERT_NE(field, nullptr);
    // 119 letters and then a family emoji of several code points: the emoji stays whole.
    const QString family =
        QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    field->setText(QString(119, 'a') + family + family);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(QString::fromStdString(graphic(textID).text), QString(119, 'a') + family);
}

TEST_F(CanvasViewTest, RightClickOpensTheMenuOnlyInTheEditor) {
    store->setRate(1);
    CanvasView output(store.get(), true);
    output.resize(640, 360);
    output.show();
    QTest::mouseClick(&output, Qt::RightButton, Qt::NoModifier, QPoint(320, 180));
    EXPECT_EQ(store->rate(), 1);
    EXPECT_EQ(output.findChild<CanvasMaterialMenu*>("canvasMaterialMenu"), nullptr);
    // The output view takes no presses either.
    QTest::mouseClick(&output, Qt::LeftButton, Qt::NoModifier, QPoint(320, 180));
    EXPECT_FALSE(store->selectedGraphic());

    QTest::mousePress(view.get(), Qt::RightButton, Qt::NoModifier, QPoint(640, 360));
    EXPECT_EQ(store->rate(), 0);
    auto* menu = view->findChild<CanvasMaterialMenu*>("canvasMaterialMenu");
    ASSERT_NE(menu, nullptr);
    menu->window()->close();
}

TEST_F(CanvasViewTest, PublishedRepairsRedrawTheFrame) {
    // On a medium without a file the picture never changes: the ground patch that the preview
    // publishes for an erased player is all that is new, and the frame must be drawn again.
    Graphic erase = Graphic::make(GraphicKind::playerErase, 1);
    erase.points = {{0.7, 0.2}, {0.8, 0.4}, {0.75, 0.3}};
    erase.eraseOriginal = true;
    store->project.segments[0].graphics.push_back(erase);
    const QColor patchColor(250, 0, 250);
    EXPECT_NE(view->grab().toImage().pixelColor(960, 216), patchColor);
    PlayerGroundRepair::Patch patch;
    patch.image = QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
    patch.image.fill(patchColor);
    patch.mask = patch.image;
    patch.rect = QRectF(900, 150, 120, 130);
    store->playerRepairs = {{erase.id, patch}};
    emit store->previewPublished();
    EXPECT_EQ(view->grab().toImage().pixelColor(960, 216), patchColor);
}

TEST_F(CanvasViewTest, ZoomAndPanReuseTheComposedFrame) {
    view->grab();
    const std::int64_t composed = view->compositionCount();
    ASSERT_GE(composed, 1);
    QWheelEvent zoom(QPointF(640, 360), view->mapToGlobal(QPointF(640, 360)), QPoint(), QPoint(0, 120 * 5),
                     Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &zoom);
    EXPECT_GT(view->viewport().scale, 1.5);
    QWheelEvent pan(QPointF(640, 360), view->mapToGlobal(QPointF(640, 360)), QPoint(), QPoint(120, 0),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    const QPointF before = view->viewport().offset;
    QApplication::sendEvent(view.get(), &pan);
    EXPECT_EQ(view->viewport().offset, before + QPointF(12, 0));
    view->grab();
    EXPECT_EQ(view->compositionCount(), composed);

    // A new playhead time is a new frame.
    store->localTime = 1;
    view->grab();
    EXPECT_EQ(view->compositionCount(), composed + 1);

    // The reset request brings the whole frame back.
    ++store->viewerResetRequest;
    view->synchronize();
    EXPECT_TRUE(view->viewport().isIdentity());
}

TEST_F(CanvasViewTest, MarginRequestTogglesTheMarginsView) {
    ++store->viewerMarginRequest;
    view->synchronize();
    EXPECT_DOUBLE_EQ(view->viewport().scale, 0.75);
    EXPECT_EQ(view->viewport().offset, QPointF(160, 90));
    // A placement in the margin keeps its off-frame point when dragged there.
    drag({0.5 * 960 + 160, 0.5 * 540 + 90}, {100, 360});
    EXPECT_LT(graphic(ringID).points[0].x, 0);
}

TEST_F(CanvasViewTest, OverlaysOnlyInTheEditorAndMessagesWithoutAPicture) {
    Graphic arrow = Graphic::make(GraphicKind::simpleArrow, 1);
    arrow.points = {{0.3, 0.6}, {0.7, 0.6}};
    store->project.segments[0].graphics.push_back(arrow);
    store->setSelectedGraphic(arrow.id);
    const auto white = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; };
    // The handle circle around the arrow's start is drawn only in the editor; elsewhere the two
    // views show the same picture.
    const QImage editing = view->grab().toImage();
    CanvasView output(store.get(), true);
    output.resize(1280, 720);
    const QImage shown = output.grab().toImage();
    const auto differing = [&](QRect box) {
        int count = 0;
        for (int x = box.left(); x <= box.right(); ++x)
            for (int y = box.top(); y <= box.bottom(); ++y)
                count += editing.pixel(x, y) != shown.pixel(x, y);
        return count;
    };
    EXPECT_GT(differing(QRect(376, 424, 16, 16)), 8);
    EXPECT_EQ(differing(QRect(600, 550, 80, 80)), 0);

    // A medium with a file whose frame has not arrived: black with the loading message.
    store->project.media[0].path = "clip.mp4";
    const QImage loading = view->grab().toImage();
    EXPECT_EQ(loading.pixel(640, 400), qRgb(0, 0, 0));
    bool text = false;
    for (int x = 20; x < 200 && !text; ++x)
        for (int y = 40; y < 56; ++y)
            text = text || white(loading.pixel(x, y));
    EXPECT_TRUE(text);
}

TEST_F(CanvasViewTest, ClicksWithAnArmedToolPlaceTheMaterialAsOneStep) {
    activate(*store, GraphicKind::arrow);
    click({256, 360});
    EXPECT_EQ(graphics().size(), 2u);
    EXPECT_TRUE(store->undoStack.empty());
    click({768, 180});
    ASSERT_EQ(graphics().size(), 3u);
    const Graphic& arrow = graphics().back();
    EXPECT_EQ(arrow.kind, GraphicKind::arrow);
    ASSERT_EQ(arrow.points.size(), 2u);
    EXPECT_NEAR(arrow.points[0].x, 0.2, 1e-9);
    EXPECT_NEAR(arrow.points[1].y, 0.25, 1e-9);
    EXPECT_EQ(store->undoStack.size(), 1u);
    EXPECT_EQ(store->selectedGraphic(), arrow.id);
    // The store hit-tests with the viewer's shapes: the arrow is grabbed by its shaft, far from
    // either point.
    drag({512, 270}, {576, 270});
    EXPECT_NEAR(graphics().back().points[0].x, 0.25, 1e-9);
    EXPECT_NEAR(graphics().back().points[1].x, 0.65, 1e-9);
    EXPECT_EQ(store->undoStack.size(), 2u);

    // A player cut-out tool refuses a click outside the picture and places nothing.
    ++store->viewerMarginRequest;
    view->synchronize();
    activate(*store, GraphicKind::playerErase);
    click({40, 360});
    EXPECT_EQ(store->status, "Click the target inside the video");
    EXPECT_TRUE(store->pendingPoints.empty());
    EXPECT_EQ(store->undoStack.size(), 2u);
}

// Once deselected, an erased player is selected again by a click on his box, and can be deleted.
TEST_F(CanvasViewTest, AnErasedPlayerIsPickedAgainOnItsBox) {
    Graphic erase = Graphic::newMaterial(GraphicKind::playerErase);
    erase.points = {{0.7, 0.2}, {0.8, 0.5}, {0.75, 0.35}};
    erase.eraseOriginal = true;
    graphics().push_back(erase);
    store->markChanged();
    QApplication::processEvents();

    click({1040, 250}); // beside the box: nothing is there
    EXPECT_FALSE(store->selectedGraphic());
    click({960, 250});
    EXPECT_EQ(store->selectedGraphic(), erase.id);
    deleteGraphic(*store);
    EXPECT_EQ(graphics().size(), 2u);
    EXPECT_EQ(store->undoStack.size(), 1u);
}

TEST_F(CanvasViewTest, PlacementHintIsDrawnOverTheFrame) {
    const QColor plain = view->grab().toImage().pixelColor(300, 30);
    activate(*store, GraphicKind::lineAndSpace);
    const QImage hinted = view->grab().toImage();
    // The hint box darkens the frame under it and leaves the rest alone.
    EXPECT_LT(hinted.pixelColor(300, 30).lightness(), plain.lightness() / 3 + 8);
    EXPECT_EQ(hinted.pixelColor(300, 400), view->grab().toImage().pixelColor(300, 400));
    bool text = false;
    for (int x = 22; x < 200 && !text; ++x)
        for (int y = 24; y < 38; ++y)
            text = text || hinted.pixelColor(x, y).lightness() > 200;
    EXPECT_TRUE(text);
}

TEST_F(CanvasViewTest, DuplicationDragCopiesTheMaterialAsOneStep) {
    // Alt-drag, and Ctrl+Shift-drag where the window manager keeps Alt-drag for itself.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::AltModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
        SCOPED_TRACE(static_cast<int>(modifiers));
        drag({640, 360}, {768, 360}, modifiers);
        ASSERT_EQ(graphics().size(), 3u);
        EXPECT_EQ(graphic(ringID).points[0], (Point{0.5, 0.5}));
        const Graphic& copy = graphics().back();
        EXPECT_NE(copy.id, ringID);
        EXPECT_NEAR(copy.points[0].x, 0.6, 1e-9);
        EXPECT_EQ(store->undoStack.size(), 1u);
        store->undo();
        EXPECT_EQ(graphics().size(), 2u);
        store->undoStack.clear();
        store->redoStack.clear();
    }
}

TEST_F(CanvasViewTest, ProtectionBrushStrokeIsStoredAtReleaseAsOneStep) {
    editProtection(*store);
    ASSERT_TRUE(store->protectionEditing);
    send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    for (int x = 120; x <= 300; x += 20)
        send(QEvent::MouseMove, {double(x), 150}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_GT(store->brushDraft.size(), 5u);
    send(QEvent::MouseButtonRelease, {300, 150}, Qt::LeftButton, Qt::NoButton);
    const auto& strokes = store->project.segments[0].protectionStrokes;
    ASSERT_TRUE(strokes && strokes->size() == 1);
    EXPECT_NEAR(strokes->front().points.front().x, 100.0 / 1280, 1e-9);
    EXPECT_TRUE(store->brushDraft.empty());
    EXPECT_EQ(store->undoStack.size(), 1u);
}

TEST_F(CanvasViewTest, ResizeHandleDragKeysTheTrackingSizeAsOneStep) {
    Media media = store->project.media[0];
    Segment clip = test::videoClip(media, 0, 200);
    RingTrack track = test::straightTrack(0, {0.5, 0.5}, 200, {0.5, 0.5});
    track.manualKeys =
        std::vector<RingTrackSample>{{.frame = 0, .foot = {0.5, 0.5}}, {.frame = 200, .foot = {0.5, 0.5}}};
    const Graphic ring = test::trackedGraphic(GraphicKind::ring, track);
    clip.graphics = {ring};
    store->project = test::withHolds(test::timeline({media}, {clip}));
    store->normalize();
    store->choose(0);
    store->localTime = 1;
    store->setSelectedGraphic(ring.id);
    store->undoStack.clear();
    view->synchronize();
    const auto handle = view->resizeHandle();
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->center, QPointF(640 + 85, 360 - 30));
    // Twice the press's distance from the player doubles the size.
    drag(handle->center, handle->anchor + 2 * (handle->center - handle->anchor));
    const Graphic& resized = store->project.segments[0].graphics[0];
    EXPECT_NEAR(trackingSize(resized, static_cast<double>(store->frame())), 2.0, 1e-6);
    EXPECT_EQ(resized.ringTrack->position(store->frame()), (Point{0.5, 0.5})); // not moved
    EXPECT_EQ(store->undoStack.size(), 1u);
    EXPECT_FALSE(store->activeDrag);
}

TEST_F(CanvasViewTest, AClickInClipPositionModeWritesNothing) {
    setClipTransformEditing(*store, true);
    const std::optional<ClipTransform>& stored = store->project.segments[0].clipTransform;
    click({640, 360});
    EXPECT_FALSE(stored);
    EXPECT_TRUE(store->undoStack.empty());
    // A drag of a tenth of the content width moves the picture by a tenth, in one step.
    drag({640, 360}, {768, 360});
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->x, 0.1, 1e-9);
    EXPECT_EQ(store->undoStack.size(), 1u);
    click({100, 100});
    EXPECT_NEAR(stored->x, 0.1, 1e-9);
    EXPECT_EQ(store->undoStack.size(), 1u);
    // Dragged back to where the picture belongs: the identity is not stored.
    drag({768, 360}, {640, 360});
    EXPECT_FALSE(stored);
    EXPECT_EQ(store->undoStack.size(), 2u);
}

// Ctrl+Z in the middle of a viewer drag ends the drag: a drag that changed the document live is
// undone as one step, a brush stroke not yet stored is dropped, and the moves and the release that
// follow write nothing, so no later step mixes with the user's earlier edit.
TEST_F(CanvasViewTest, UndoDuringAViewerDragEndsTheDrag) {
    struct Case {
        const char* name;
        std::function<void()> arm;
        QPointF from;
        std::function<bool()> untouched; // the document shows nothing of the drag
        bool live;                       // the drag changes the document while it runs
    };
    const Case cases[] = {
        {"clip position",
         [&] { setClipTransformEditing(*store, true); },
         {640, 360},
         [&] { return !store->project.segments[0].clipTransform; },
         true},
        {"material",
         [] {},
         {640, 360},
         [&] {
             return graphic(ringID).points[0] == Point{0.5, 0.5};
         },
         true},
        {"protection brush",
         [&] { editProtection(*store); },
         {100, 100},
         [&] { return !store->project.segments[0].protectionStrokes && store->brushDraft.empty(); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arm();
        store->checkpoint(); // the user's earlier edit
        store->project.name = "renamed";
        send(QEvent::MouseButtonPress, c.from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, c.from + QPointF(60, 20), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, c.from + QPointF(120, 40), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(store->undoStack.size(), c.live ? 2u : 1u);
        store->undo(); // the drag's own step, or the earlier edit when the drag has none yet
        EXPECT_TRUE(c.untouched());
        EXPECT_EQ(store->project.name == "renamed", c.live);
        send(QEvent::MouseMove, c.from + QPointF(180, 60), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, c.from + QPointF(180, 60), Qt::LeftButton, Qt::NoButton);
        EXPECT_TRUE(c.untouched());
        EXPECT_EQ(store->undoStack.size(), c.live ? 1u : 0u);
        EXPECT_EQ(store->redoStack.size(), 1u);
        EXPECT_FALSE(store->activeDrag);
        if (c.live) {
            store->undo(); // the earlier edit alone
            EXPECT_NE(store->project.name, "renamed");
            EXPECT_TRUE(c.untouched());
        }
        TearDown();
    }
}

TEST(CanvasViewBadge, TextsInBothLanguages) {
    EXPECT_EQ(CanvasView::zoomBadgeText(1.5, true), "150%  ·  Two fingers to pan  ·  N to fit");
    EXPECT_EQ(CanvasView::zoomBadgeText(0.75, true), "75%  ·  Place in the margin  ·  N to fit");
    EXPECT_EQ(CanvasView::zoomBadgeText(2, false), "200%  ·  2本指で移動  ·  Nで全体");
    EXPECT_EQ(CanvasView::zoomBadgeText(0.4, false), "40%  ·  余白に素材を配置  ·  Nで全体");
}

} // namespace canvas_view_test
} // namespace zb
