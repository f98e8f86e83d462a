// A player movement on a freeze in the editor window: its numbered route point dragged on the
// viewer, and the movement section with the erase and glow blocks in Japanese and English.
// Checked by widget geometry and a few pixels; with ZB_SHOT_DIR set the screenshots are also
// written there for a person to look at.

#include "viewer/CanvasView.h"

#include "../store/StoreTestSupport.h"
#include "editor/EditorView.h"
#include "ghost/PlayerMovementInspector.h"
#include "repair/PlayerCutoutInspector.h"
#include "store/EditorStore.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zb {
namespace player_movement_window_test {

// The event is delivered synchronously, so the store can be read as soon as this returns. The
// buttons argument is the state held after the event: the left button for a press or a move, none
// for the release.
void sendMouse(CanvasView* view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// Scans a square of 2 * radius + 1 pixels a side, 49 pixels for a radius of 3, and stops at the
// first match. The margin matters because the guide is dashed and its edges are blended, so the
// exact pixel asked for may not be cyan.
bool cyanNear(const QImage& image, QPoint at, int radius) {
    for (int x = at.x() - radius; x <= at.x() + radius; ++x)
        for (int y = at.y() - radius; y <= at.y() + radius; ++y) {
            // A square near the border may reach past the image, where there is no pixel to read.
            if (!QRect(QPoint(), image.size()).contains(x, y)) continue;
            const QColor c = image.pixelColor(x, y);
            // Strong blue and green with little red: (0, 200, 255) passes, white fails on red, and
            // a grass tone such as (60, 140, 60) fails on blue.
            if (c.blue() > 150 && c.green() > 110 && c.red() < 120) return true;
        }
    return false;
}

// A demo-pitch freeze with a movement (corners route, one point), an erase and a glow material.
struct Editor {
    // The order of the members matters. They are destroyed from the last to the first, so the
    // editor goes while the store it refers to still exists, and the store goes before its
    // fixture.
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    // The project receives copies of these three. They keep their starting values and ids, which
    // the tests use to select a material and to compare against after an edit.
    Graphic move = Graphic::newMaterial(GraphicKind::playerMove);
    Graphic erase = Graphic::newMaterial(GraphicKind::playerErase);
    Graphic glow = Graphic::newMaterial(GraphicKind::playerGlow);
    std::unique_ptr<EditorView> editor;

    Editor() {
        Media media = test::medium(30, 300);
        media.path.reset();
        Segment clip = test::freezeClip(media, 10, 5);
        // The first two points are opposite corners of the player's box, the third is the
        // destination. The box centre is (0.20, 0.46), level with the route point at (0.70, 0.46),
        // so the first leg is horizontal.
        move.points = {{0.18, 0.40}, {0.22, 0.52}, {0.70, 0.70}};
        move.movePathStyle = PlayerMovePathStyle::polyline;
        move.moveWaypoints = std::vector<Point>{{0.70, 0.46}};
        // A single stroke, which the section later counts as one correction.
        move.cutoutStrokes = std::vector<ProtectionStroke>{{{{0.5, 0.5}}, 10, ProtectionStroke::Mode::erase}};
        erase.points = {{0.40, 0.20}, {0.44, 0.32}, {0.42, 0.26}};
        glow.points = {{0.60, 0.20}, {0.64, 0.32}, {0.62, 0.26}};
        // The movement must stay first: the tests read it back as graphics[0].
        clip.graphics = {move, erase, glow};
        store->project = test::withHolds(test::timeline({media}, {clip}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->choose(0);
        store->setSelectedGraphic(move.id);
        // Drops whatever the setup recorded, so that a later stack size counts just the steps of
        // the test itself.
        store->undoStack.clear();
        editor = std::make_unique<EditorView>(*store);
        editor->resize(EditorView::defaultSize);
        editor->show();
        // A constructor cannot use the ASSERT macros, since they return from the function, so a
        // window that never appears is recorded as a plain failure.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        QApplication::processEvents();
    }

    // Runs the event queue twice before the grab, the second time for work posted while the first
    // was handled, such as a new layout or repaint.
    QImage shoot(const QString& name, DisplayLanguage language) {
        QApplication::processEvents();
        QApplication::processEvents();
        const QImage image = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // With the variable unset or empty nothing is written. The image is returned either way,
        // so the pixel checks do not depend on it.
        if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty())
            image.save(QDir(QString::fromLocal8Bit(dir))
                           .filePath(name + (language == DisplayLanguage::en ? "-en.png" : "-ja.png")));
        return image;
    }
};

TEST(PlayerMovementWindow, ANumberedPointIsDraggedOnTheViewer) {
    const test::LanguageScope scope(DisplayLanguage::en);
    Editor e;
    auto* view = e.editor->viewerWidget()->findChild<CanvasView*>();
    ASSERT_NE(view, nullptr);
    // Rebuilt from the view's own size, so that a point in picture fractions can be turned into
    // the view position where the mouse has to go.
    const ViewerCanvasGeometry geometry(QRectF(view->rect()));
    const auto at = [&](Point p) { return geometry.viewPoint(p, view->editingViewport()); };
    // The screenshots show the whole editor, so view positions need this offset before they are
    // looked up in one.
    const QPoint origin = view->mapTo(e.editor.get(), QPoint(0, 0));
    // The guide: the dashed route runs from the box centre right towards the point.
    const QImage before = e.shoot("movement-route", DisplayLanguage::en);
    // Halfway along the first leg: x is (0.20 + 0.70) / 2 = 0.45, at the height 0.46.
    EXPECT_TRUE(cyanNear(before, origin + at({0.45, 0.46}).toPoint(), 3));

    const QPointF from = at({0.70, 0.46}), to = at({0.60, 0.30});
    sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A stop halfway, at (0.65, 0.38), makes the drag pass through more than one position. The
    // check for one undo step below would otherwise not show that the moves are joined.
    sendMouse(view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
    const Graphic& moved = e.store->project.segments[0].graphics[0];
    ASSERT_TRUE(moved.moveWaypoints);
    ASSERT_EQ(moved.moveWaypoints->size(), 1u);
    // The tolerance leaves room for the way through view coordinates and back.
    EXPECT_NEAR(moved.moveWaypoints->at(0).x, 0.60, 0.002);
    EXPECT_NEAR(moved.moveWaypoints->at(0).y, 0.30, 0.002);
    // The destination has not moved, so the press took hold of the route point and nothing else.
    EXPECT_EQ(moved.points[2], e.move.points[2]);
    EXPECT_EQ(e.store->undoStack.size(), 1u);
    // The route now turns at the new point: the guide runs from it down to the destination.
    const QImage after = e.shoot("movement-route-dragged", DisplayLanguage::en);
    // The middle of the second leg, between (0.60, 0.30) and (0.70, 0.70).
    EXPECT_TRUE(cyanNear(after, origin + at({0.65, 0.50}).toPoint(), 3));
    // The first leg now climbs from (0.20, 0.46) to (0.60, 0.30). At x = 0.45 it is at 0.46 - 0.16
    // * 0.625 = 0.36, well above the old spot, which must be clear.
    EXPECT_FALSE(cyanNear(after, origin + at({0.45, 0.46}).toPoint(), 3));
}

TEST(PlayerMovementWindow, TheSectionsInBothLanguages) {
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        const test::LanguageScope scope(language);
        const bool en = language == DisplayLanguage::en;
        // Built anew for each language, so the arrow switched off in the first pass is on again in
        // the second and the undo stack starts empty.
        Editor e;
        QWidget* inspector = e.editor->inspectorWidget();
        auto* section = inspector->findChild<PlayerMovementInspector*>();
        ASSERT_NE(section, nullptr);
        EXPECT_TRUE(section->isVisible());
        // A label that is not found gives a text that matches no expectation, so the check fails
        // with a readable message instead of reading through a null pointer.
        const auto text = [&](QWidget* in, const char* name) {
            auto* label = in->findChild<QLabel*>(name);
            return label ? label->text() : QString("(missing)");
        };
        EXPECT_EQ(text(section, "movementDelayText"), en ? "Start delay 0.0 sec" : "開始まで 0.0秒");
        EXPECT_EQ(text(section, "movementScaleText"), en ? "Final size 100%" : "移動後の大きさ 100%");
        EXPECT_EQ(text(section, "movementArrowScaleText"), en ? "Arrow size 100%" : "矢印の大きさ 100%");
        EXPECT_EQ(text(section, "movementDurationText"), en ? "2.5 sec" : "2.5秒");
        EXPECT_EQ(text(section, "movementCorrections"), en ? "1 corrections · Included in saves and exports"
                                                           : "手直し 1 回 · 保存・書き出しに反映");
        EXPECT_TRUE(section->findChild<QCheckBox*>("movementArrow")->isChecked());
        // The polyline style given to the material must be the one marked as chosen.
        EXPECT_TRUE(section->findChild<QToolButton*>("movementPathStyle2")->isChecked());
        EXPECT_TRUE(section->findChild<QWidget*>("movementPathPoint1")->isVisible());
        EXPECT_EQ(section->findChild<QSlider*>("movementFade")->value(), 65);
        auto* preview = section->findChild<QPushButton*>("movementPreview");
        EXPECT_EQ(preview->text(), en ? "Preview motion ▶" : "動きを確認 ▶");
        EXPECT_TRUE(preview->isVisible());
        EXPECT_GT(preview->width(), 100);
        e.shoot("movement-section", language);

        // The arrow toggled off hides its rows and is one undo step.
        section->findChild<QCheckBox*>("movementArrow")->click();
        QApplication::processEvents();
        EXPECT_EQ(e.store->project.segments[0].graphics[0].moveArrow, false);
        EXPECT_FALSE(section->findChild<QLabel*>("movementArrowScaleText")->isVisible());
        // The stack was empty before the click, so one entry means the toggle was recorded exactly
        // once.
        EXPECT_EQ(e.store->undoStack.size(), 1u);

        // The inspector follows the selected material, so the events have to run before the block
        // for the new selection is looked at.
        e.store->setSelectedGraphic(e.erase.id);
        QApplication::processEvents();
        auto* eraseBlock = inspector->findChild<PlayerEraseControls*>();
        ASSERT_NE(eraseBlock, nullptr);
        EXPECT_TRUE(eraseBlock->isVisible());
        EXPECT_EQ(eraseBlock->findChild<QPushButton*>("eraseRefine")->text(),
                  en ? "Refine erase mask" : "消す範囲を手直し");
        e.shoot("erase-block", language);

        e.store->setSelectedGraphic(e.glow.id);
        QApplication::processEvents();
        auto* glowBlock = inspector->findChild<PlayerGlowControls*>();
        ASSERT_NE(glowBlock, nullptr);
        EXPECT_TRUE(glowBlock->isVisible());
        EXPECT_EQ(text(glowBlock, "glowWidthText"), en ? "Glow width 4.0 px" : "光の太さ 4.0 px");
        EXPECT_EQ(text(glowBlock, "glowIntensityText"), en ? "Glow intensity 80%" : "発光の強さ 80%");
        // The slider holds hundredths of a pixel: the 4.0 px in the label is 400 here.
        EXPECT_EQ(glowBlock->findChild<QSlider*>("glowWidth")->value(), 400);
        EXPECT_TRUE(glowBlock->findChild<QPushButton*>("glowRefine")->isEnabled());
        e.shoot("glow-block", language);
    }
}

} // namespace player_movement_window_test
} // namespace zb
