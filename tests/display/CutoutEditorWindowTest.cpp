/*
 * Drives the cut-out editing sheet with real mouse, wheel and key events on a window that is
 * shown, and checks both the sheet's draft and the stored project. The fixture puts a cut-out
 * material on a freeze clip, opens the sheet on it and waits for its layout to settle; a test then
 * paints, pans, zooms or expands and ends with Cancel, Escape or Apply. Strokes gather in the
 * draft and reach the project, as one undo step, through Apply. Event processing has to run after
 * opening and after closing, before the result is looked at.
 */
#include "repair/CutoutBrushView.h"
#include "repair/CutoutEditorSheet.h"

#include "app/StudioDesign.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/CutoutRepairEditing.h"
#include "repair/StoredPng.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "ghost/PlayerSprites.h"
#include "support/LanguageScope.h"
#include "support/PeopleFootage.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace zb {
namespace cutout_editor_window_test {

// Does nothing unless ZB_SHOT_DIR is set. The folder has to exist already, because saving does not
// create it, and a failed save does not fail the test.
void saveShot(QWidget& widget, const char* name) {
    if (const char* dir = std::getenv("ZB_SHOT_DIR"))
        widget.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Grass with one red-shirted player standing at the middle of the canvas.
QImage frameWithPlayer() {
    // From head to feet the figure covers y 314 to 404, with the shirt at 330 to 366. The click in
    // addMaterial and the shirt probe in the first test depend on these places.
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(60, 140, 50));
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(QColor(230, 200, 170));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(640, 322), 7, 8);
    p.setBrush(QColor(210, 30, 30));
    p.drawRoundedRect(QRectF(628, 330, 24, 36), 4, 4);
    p.setBrush(QColor(30, 30, 30));
    p.drawRect(QRectF(630, 366, 8, 38));
    p.drawRect(QRectF(642, 366, 8, 38));
    return frame;
}

// The order of the members matters: the store is made from the fixture, and the window, declared
// last, is destroyed first, so the sheet's parent is gone before the store it edits.
struct CutoutEditorWindowTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    QWidget window;

    CutoutEditorWindowTest() {
        Studio::install();
        Media match = test::medium(30, 3000);
        // Without a path there is no movie to read a frame from; the picture the tests cut from is
        // the one placed in store->base below.
        match.path.reset();
        store->project = test::withHolds(test::timeline({match}, {test::freezeClip(match, 40, 5)}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->base = frameWithPlayer();
        window.resize(900, 800);
        window.show();
        installCutoutEditor(*store, &window);
    }

    // Cuts the drawn player out with a click and selects the result. The click at {0.5, 345/720}
    // is pixel (640, 345), inside the shirt. Calls in one test add up: the newest material is both
    // the selected one and the last in the list. The returned reference holds only until that list
    // changes again.
    Graphic& addMaterial(GraphicKind kind) {
        Graphic g = ClickPlayerCutout::make(*store->base, {0.5, 345.0 / 720}, std::nullopt, 0.085);
        g.kind = kind;
        Segment& clip = store->project.segments[0];
        clip.graphics.push_back(g);
        store->setSelected(0);
        store->setSelectedGraphic(g.id);
        // Emptied so that the tests can count undo steps from zero.
        store->undoStack.clear();
        return clip.graphics.back();
    }

    // Opens the editor on the selected material and returns its sheet, or null when none appeared,
    // which callers check with ASSERT_TRUE. An earlier sheet must have been closed and its events
    // processed first, or the search by name could find the old one.
    CutoutEditorSheet* open() {
        refineCutout(*store);
        QCoreApplication::processEvents();
        auto* sheet = window.findChild<CutoutEditorSheet*>("cutoutEditorSheet");
        if (sheet) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
            // The sheet settles its height, then its width makes room for the scroll bar where
            // the height scrolls its body: the body's controls stand whole beside the bar.
            test::applyPendingLayouts();
            const auto* body = sheet->findChild<QScrollArea*>("cutoutBody");
            // Until the viewport is as wide as the body, a control at the right edge may be partly
            // covered, and width checks or clicks would depend on timing.
            test::waitUntil([&] { return body->viewport()->width() >= body->widget()->width(); }, 10000);
        }
        return sheet;
    }
};

// A material that moves the player opens ready to erase from the cut-out, and one that erases the
// player opens ready to restore. Both are opened in each language, with the title, starting values
// and canvas checked each time.
TEST_F(CutoutEditorWindowTest, OpensInTheModeOfTheKindAndScreenshotsInBothLanguages) {
    struct Case {
        GraphicKind kind;
        const char* checked;
        const char* title;
    };
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        const test::LanguageScope scope(language);
        const bool en = language == DisplayLanguage::en;
        // The cases are built inside the language loop because the expected title depends on the
        // language.
        for (const Case c :
             {Case{GraphicKind::playerMove, "cutoutModeErase", en ? "Refine cutout" : "切り抜きを手直し"},
              Case{GraphicKind::playerErase, "cutoutModeRestore",
                   en ? "Refine erased area" : "消す範囲を手直し"}}) {
            addMaterial(c.kind);
            CutoutEditorSheet* sheet = open();
            ASSERT_TRUE(sheet);
            // The body's width, and beside it the scroll bar's room where a short screen scrolls it.
            const auto* body = sheet->findChild<QScrollArea*>("cutoutBody");
            const QScrollBar* bar = body->verticalScrollBar();
            // The scroll bar's maximum is 0 when the body fits without scrolling; then the width
            // is exactly 564, otherwise the bar's preferred width is added.
            EXPECT_EQ(sheet->width(), 564 + (bar->maximum() > 0 ? bar->sizeHint().width() : 0));
            EXPECT_TRUE(sheet->findChild<QPushButton*>(c.checked)->isChecked());
            EXPECT_EQ(sheet->findChild<QLabel*>("cutoutTitle")->text(), QString::fromUtf8(c.title));
            EXPECT_EQ(sheet->findChild<QLabel*>("cutoutZoomValue")->text(), "1.0×");
            EXPECT_EQ(sheet->findChild<QLabel*>("cutoutBrushWidthValue")->text(), "14");
            // Nothing has been painted yet, so there is no stroke to take back.
            EXPECT_FALSE(sheet->findChild<QPushButton*>("cutoutUndo")->isEnabled());
            CutoutBrushView* view = sheet->brushView();
            ASSERT_TRUE(view->isVisible());
            EXPECT_EQ(view->size(), QSize(520, 420));
            // The grey surround and, inside the picture, the cut-out player's red shirt.
            const QImage shot = view->grab().toImage();
            // A point three pixels in from the corner lies in the margin around the picture, the
            // same spot the next test presses to start a drag outside.
            EXPECT_EQ(QColor(shot.pixel(3, 3)), QColor(23, 23, 23));
            const QRectF picture = view->imageRect();
            // Measured on the drawn player, 45 percent of the way from 314 to 404 is about y 354,
            // well within the shirt. The limits below are loose around its 210, 30, 30 to allow
            // for scaling.
            const QColor shirt(
                shot.pixel(int(picture.center().x()), int(picture.top() + picture.height() * 0.45)));
            EXPECT_GT(shirt.red(), 150);
            EXPECT_LT(shirt.green(), 80);
            // The joined string is a temporary that lives until the whole call ends, so the
            // pointer from c_str() stays valid while the file is saved.
            saveShot(*sheet, (std::string("cutout-editor-") +
                              (c.kind == GraphicKind::playerErase ? "erase-" : "move-") + (en ? "en" : "ja"))
                                 .c_str());
            // The sheet is closed before the next case, as open() finds it by name and a second
            // one would be ambiguous.
            sheet->findChild<QPushButton*>("cutoutCancel")->click();
            QCoreApplication::processEvents();
            EXPECT_FALSE(store->cutoutEditing());
        }
    }
}

TEST_F(CutoutEditorWindowTest, AClickIsAOnePointStrokeAndADragFromOutsidePaintsNothing) {
    addMaterial(GraphicKind::playerMove);
    CutoutEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    CutoutBrushView* view = sheet->brushView();
    const QPoint centre = view->imageRect().center().toPoint();
    // Press and release at one spot, with no move between them, must still leave a stroke, holding
    // that single point.
    QTest::mouseClick(view, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(sheet->draft().cutoutStrokes);
    ASSERT_EQ(sheet->draft().cutoutStrokes->size(), 1u);
    EXPECT_EQ((*sheet->draft().cutoutStrokes)[0].points.size(), 1u);
    EXPECT_EQ((*sheet->draft().cutoutStrokes)[0].mode, ProtectionStroke::Mode::erase);
    EXPECT_TRUE(sheet->findChild<QPushButton*>("cutoutUndo")->isEnabled());

    // Pressed in the grey margin, then dragged over the picture.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(3, 3));
    // A move event names no button as its cause but lists those held down. It is built by hand so
    // that the view surely sees the left button held, as in a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(centre), view->mapToGlobal(QPointF(centre)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, centre);
    // Where the press lands decides the gesture: begun outside the picture it adds no stroke, even
    // though the move and the release are over it.
    EXPECT_EQ(sheet->draft().cutoutStrokes->size(), 1u);

    sheet->findChild<QPushButton*>("cutoutUndo")->click();
    // After the only stroke is undone the draft may hold no list or an empty one; either counts as
    // unpainted.
    EXPECT_FALSE(sheet->draft().cutoutStrokes && !sheet->draft().cutoutStrokes->empty());
}

TEST_F(CutoutEditorWindowTest, ZoomIsTakenWithinOneToEightAndFitRecentres) {
    CutoutBrushView view;
    view.resize(520, 420);
    QImage picture(60, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    // Sets a fresh canvas at the given zoom and returns where the picture lands. Equal rectangles
    // show that two zooms were taken as the same: 0.5 as 1, and 20 as 8.
    const auto rectAt = [&](double zoom) {
        CutoutBrushCanvas canvas;
        canvas.source = picture;
        canvas.automatic = picture;
        canvas.zoom = zoom;
        view.setCanvas(canvas);
        return view.imageRect();
    };
    EXPECT_EQ(rectAt(0.5), rectAt(1));
    EXPECT_EQ(rectAt(20), rectAt(8));
    // NaN compares false with every number, so a plain clamp would let it through; it has to be
    // taken as 1.
    EXPECT_EQ(rectAt(std::nan("")), rectAt(1));

    addMaterial(GraphicKind::playerMove);
    CutoutEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    CutoutBrushView* brush = sheet->brushView();
    // The slider counts in hundredths, so 300 is a zoom of 3.
    sheet->findChild<QSlider*>("cutoutZoom")->setValue(300);
    EXPECT_DOUBLE_EQ(sheet->zoom(), 3);
    EXPECT_EQ(sheet->findChild<QLabel*>("cutoutZoomValue")->text(), "3.0×");
    // The wheel pans (where the window manager keeps Alt-drag); a notch without pixel deltas too.
    QWheelEvent wheel(QPointF(100, 100), brush->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(120, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event has an angle delta of 120 each way, one notch, and an empty pixel delta, as from
    // an ordinary mouse wheel.
    QCoreApplication::sendEvent(brush, &wheel);
    EXPECT_NE(brush->offset(), QPointF());
    // Alt-drag pans too.
    const QPointF before = brush->offset();
    QTest::mousePress(brush, Qt::LeftButton, Qt::AltModifier, QPoint(200, 200));
    QMouseEvent drag(QEvent::MouseMove, QPointF(180, 190), brush->mapToGlobal(QPointF(180, 190)),
                     Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    QCoreApplication::sendEvent(brush, &drag);
    QTest::mouseRelease(brush, Qt::LeftButton, Qt::AltModifier, QPoint(180, 190));
    // The offset follows the pointer one to one in view pixels, whatever the zoom: from (200, 200)
    // to (180, 190) is (-20, -10), not a third of that at zoom 3.
    EXPECT_EQ(brush->offset(), before + QPointF(-20, -10));
    EXPECT_FALSE(sheet->draft().cutoutStrokes); // panning paints nothing

    // Fit puts back both the zoom and the offset, so the picture is centred again after panning.
    sheet->findChild<QPushButton*>("cutoutFit")->click();
    EXPECT_DOUBLE_EQ(sheet->zoom(), 1);
    EXPECT_EQ(brush->offset(), QPointF());
    EXPECT_EQ(sheet->findChild<QLabel*>("cutoutZoomValue")->text(), "1.0×");
}

// Alt-drag is the window manager's on most Linux desktops: a middle-button drag and a drag with
// Space held pan too, whichever control of the sheet has the focus (a focused button must not
// take Space as a click), and the hint under the backgrounds names them. Once Space is let go a
// drag paints again.
TEST_F(CutoutEditorWindowTest, PansWithTheMiddleButtonOrSpaceHeldAndItsHintSaysSo) {
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        const test::LanguageScope scope(language);
        addMaterial(GraphicKind::playerMove);
        CutoutEditorSheet* sheet = open();
        ASSERT_TRUE(sheet);
        const QString hint =
            language == DisplayLanguage::en
                ? "Pan with the wheel, a middle-button drag, or a drag with Space or Alt held"
                : QString::fromUtf8("ホイール、中ボタンのドラッグ、またはSpaceかAltを押しながら"
                                    "ドラッグで表示位置を移動");
        bool shown = false;
        // The hint is looked up by its text, and a label that is present but hidden does not
        // count.
        for (const QLabel* label : sheet->findChildren<QLabel*>())
            shown = shown || (label->text() == hint && label->isVisible());
        EXPECT_TRUE(shown) << hint.toStdString();
        sheet->findChild<QPushButton*>("cutoutCancel")->click();
        QCoreApplication::processEvents();
    }

    addMaterial(GraphicKind::playerMove);
    CutoutEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    CutoutBrushView* brush = sheet->brushView();
    QPushButton* fit = sheet->findChild<QPushButton*>("cutoutFit");
    // The zoom is set away from 1 so that an accidental click on Fit would show, since Fit returns
    // it to 1.
    sheet->findChild<QSlider*>("cutoutZoom")->setValue(400);
    // A control takes the focus only in the active window, and the window manager (or Xvfb's
    // lack of one) activates a new window when it gets round to it.
    sheet->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet->window()));
    // Drags by (-20, -10) with the given button and no modifier. Whether that pans or paints
    // depends on the button and on whether Space is held at the time.
    const auto drag = [&](Qt::MouseButton button) {
        QTest::mousePress(brush, button, {}, QPoint(200, 200));
        QMouseEvent move(QEvent::MouseMove, QPointF(180, 190), brush->mapToGlobal(QPointF(180, 190)),
                         Qt::NoButton, button, Qt::NoModifier);
        QCoreApplication::sendEvent(brush, &move);
        QTest::mouseRelease(brush, button, {}, QPoint(180, 190));
    };
    // (Alt-drag: ZoomIsTakenWithinOneToEightAndFitRecentres.)
    struct Case {
        const char* name;
        Qt::MouseButton button;
        bool space;
    };
    for (const Case c :
         {Case{"middle button", Qt::MiddleButton, false}, Case{"Space held", Qt::LeftButton, true}}) {
        fit->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(fit->hasFocus()) << c.name;
        // The key goes to the focused button, not to the canvas, so panning has to work although
        // another control receives Space.
        if (c.space) QTest::keyPress(fit, Qt::Key_Space);
        // Read afresh for each case because the offset adds up: the second drag starts where the
        // first one left the picture.
        const QPointF before = brush->offset();
        drag(c.button);
        // A push button clicks when Space is released, not when it is pressed, so the zoom is
        // checked only after this.
        if (c.space) QTest::keyRelease(fit, Qt::Key_Space);
        EXPECT_EQ(brush->offset(), before + QPointF(-20, -10)) << c.name;
        EXPECT_DOUBLE_EQ(sheet->zoom(), 4) << c.name << ": Space clicked the focused button";
        EXPECT_FALSE(sheet->draft().cutoutStrokes) << c.name << ": panning painted";
    }
    // Space let go: a drag paints.
    drag(Qt::LeftButton);
    ASSERT_TRUE(sheet->draft().cutoutStrokes);
    // Exactly one stroke also shows that neither of the panning drags before it left one behind.
    EXPECT_EQ(sheet->draft().cutoutStrokes->size(), 1u);
}

TEST_F(CutoutEditorWindowTest, CancelLeavesTheDocumentAndApplyIsOneUndoStep) {
    // A copy, not a reference, so that it keeps the state from before the sheet opened and can be
    // compared afterwards.
    const Graphic stored = addMaterial(GraphicKind::playerMove);
    CutoutEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    const QPoint centre = sheet->brushView()->imageRect().center().toPoint();
    QTest::mouseClick(sheet->brushView(), Qt::LeftButton, {}, centre);
    QTest::mouseClick(sheet->brushView(), Qt::LeftButton, {}, centre + QPoint(10, 10));
    // Escape acts as Cancel: both strokes are dropped with the draft, and neither the material nor
    // the undo stack changes.
    QTest::keyClick(sheet, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(store->cutoutEditing());
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_EQ(store->project.segments[0].graphics.back(), stored);

    sheet = open();
    ASSERT_TRUE(sheet);
    // The point found in the first sheet still serves, as the cancelled edit left the material,
    // and so its picture, as it was.
    QTest::mouseClick(sheet->brushView(), Qt::LeftButton, {}, centre);
    sheet->findChild<QPushButton*>("cutoutApply")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(store->cutoutEditing());
    EXPECT_EQ(store->undoStack.size(), 1u);
    EXPECT_EQ(store->project.segments[0].graphics.back().cutoutStrokes->size(), 1u);
}

// A box of no size, or one lying in the letterbox bars, has no picture to widen onto; a tiny box
// holding a wide stored cut-out would widen it beyond any picture the program decodes. The sheet
// says which, and the material, unchanged, costs no undo step.
TEST_F(CutoutEditorWindowTest, ExpandingWhatCannotGrowSaysWhyAndChangesNothing) {
    // The language is fixed because the messages are compared word for word.
    const test::LanguageScope english(DisplayLanguage::en);
    const struct Case {
        const char* name;
        std::function<void(Graphic&)> edit;
        QString message;
    } cases[] = {
        {"a box of no size", [](Graphic& g) { g.points[1] = g.points[0]; },
         "The cutout area is outside the video."},
        {"a box right of the picture",
         [](Graphic& g) {
             // Horizontal positions run from 0 to 1 across the picture, so a box from 1.1 to 1.15
             // lies wholly past the right edge although its height is within range.
             g.points = {{1.1, 0.4}, {1.15, 0.55}, {1.125, 0.47}};
         },
         "The cutout area is outside the video."},
        {"a box a hundredth of a unit wide holding a 1,000 pixel cut-out",
         [](Graphic& g) {
             // The box is 0.01 pixel wide on a 1280 pixel frame and holds 1,000 cut-out pixels,
             // that is 100,000 for each frame pixel. Widening it by just 10 frame pixels at that
             // density would need a picture a million pixels wide.
             g.points = {{0.5, 0.4}, {0.5 + 0.01 / 1280, 0.55}, {0.5, 0.47}};
             QImage wide(1000, 1, QImage::Format_ARGB32_Premultiplied);
             wide.fill(Qt::red);
             g.playerCutoutPNG = StoredPng::encode(wide);
         },
         "The cutout picture would become too large, so its area cannot be expanded."},
    };
    for (const Case& c : cases) {
        Graphic& g = addMaterial(GraphicKind::playerMove);
        c.edit(g);
        // Copied after the edit and before the sheet opens, so the comparison at the end is with
        // the awkward box itself, not with the material as first cut.
        const Graphic stored = g;
        CutoutEditorSheet* sheet = open();
        ASSERT_TRUE(sheet) << c.name;
        sheet->findChild<QPushButton*>("cutoutExpand")->click();
        EXPECT_EQ(sheet->findChild<QLabel*>("cutoutMessage")->text(), c.message) << c.name;
        // Apply closes the sheet even when the draft equals the stored material, but then records
        // no undo step.
        sheet->findChild<QPushButton*>("cutoutApply")->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(store->cutoutEditing()) << c.name;
        EXPECT_TRUE(store->undoStack.empty()) << c.name;
        EXPECT_EQ(store->project.segments[0].graphics.back(), stored) << c.name;
    }
}

// A man walking on the grass near the camera, a woman beside him, clicked on the chest and his
// area expanded three times in the sheet: the cut-out the sheet shows reaches down to his shoes.
TEST_F(CutoutEditorWindowTest, ExpandingAPlayerNearTheCameraTakesHimToHisShoesInBothLanguages) {
    const test::PeopleFootage* footage = test::PeopleFootage::shared();
    // The footage comes from an installed package; when it is absent the test fails with this hint
    // instead of being skipped.
    ASSERT_TRUE(footage) << "the people footage is not installed (Debian package opencv-doc, scripts/setup)";
    const QImage frame = footage->frame(545);
    const cv::Mat bgr = test::bgrOf(frame);
    cv::Mat her = cv::Mat::zeros(bgr.size(), CV_8UC1);
    // Her part of the frame is blanked by hand, x 255 to 314 and y 370 to 509, so that the box
    // measured next is his alone even if the person mask covers both.
    her(cv::Rect(255, 370, 60, 140)).setTo(255);
    const cv::Rect him = cv::boundingRect(footage->personMask(bgr, {215, 425}) & ~her);
    // The sheet cuts from the store's picture, so the real frame has to replace the drawn one
    // before anything is opened.
    store->base = frame;
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        const test::LanguageScope scope(language);
        Graphic g = ClickPlayerCutout::make(frame, test::canvasPoint(frame, 215, 425), std::nullopt, 0.085);
        Segment& clip = store->project.segments[0];
        // The list is replaced, not added to, so the second language starts from a fresh cut-out
        // that has not been expanded.
        clip.graphics = {g};
        store->setSelected(0);
        store->setSelectedGraphic(g.id);
        CutoutEditorSheet* sheet = open();
        ASSERT_TRUE(sheet);
        for (int press = 0; press < 3; ++press)
            sheet->findChild<QPushButton*>("cutoutExpand")->click();
        // The taller picture leaves the sheet's controls their whole width, scrolled or not.
        const auto* body = sheet->findChild<QScrollArea*>("cutoutBody");
        test::applyPendingLayouts();
        test::waitUntil([&] { return body->viewport()->width() >= body->widget()->width(); }, 10000);
        EXPECT_GE(body->viewport()->width(), body->widget()->width()) << "the sheet's controls are cut at its right";
        // On screen: his red jacket, and below his shoes only the checkerboard, grey, down to the
        // picture's bottom edge.
        CutoutBrushView* view = sheet->brushView();
        const QImage shot = view->grab().toImage();
        // At some zooms and sizes the picture's rectangle may reach past the view; the overlap
        // keeps the pixel reads below inside the screenshot.
        const QRect picture = view->imageRect().toRect().intersected(shot.rect());
        int red = 0, coloured = 0;
        for (int y = picture.top(); y <= picture.bottom(); ++y)
            for (int x = picture.left(); x <= picture.right(); ++x) {
                const QColor c(shot.pixel(x, y));
                red += c.red() > 120 && c.green() < 80;
                // Looks only at the lowest twentieth of the picture: with a height of 400, the
                // last 20 rows. A pixel counts as coloured when its strongest and weakest channels
                // differ by more than 12; the grey of the checkerboard has next to no difference.
                if (y > picture.bottom() - picture.height() / 20)
                    coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 12;
            }
        EXPECT_GT(red, 100) << "his jacket";
        EXPECT_EQ(coloured, 0) << "the cut-out ends at the picture's bottom edge";
        const Graphic& draft = sheet->draft();
        const QRect box = PlayerMovement::sourcePixels(draft, frame);
        const QImage cut = *StoredPng::decode(*draft.playerCutoutPNG);
        // Ends as the lowest row with a pixel more than half opaque, or stays -1 when the cut-out
        // has none.
        int bottom = -1;
        for (int y = 0; y < cut.height(); ++y)
            for (int x = 0; x < cut.width(); ++x)
                if (qAlpha(cut.pixel(x, y)) > 127) bottom = y;
        // The two edges are counted differently: QRect::bottom() is the last row inside, while
        // br().y of the OpenCV box is the row just past it.
        EXPECT_GT(box.bottom(), him.br().y) << "the box ends above his shoes";
        // Turns a row of the cut-out into a row of the frame, as the two may differ in scale. With
        // a box at 100, 200 high, and a cut-out of 400 rows, row 300 lands at 100 + 300 * 200 /
        // 400 = 250. The cast keeps the division from dropping fractions, and four pixels of slack
        // are allowed at the soles.
        EXPECT_GE(box.top() + bottom * double(box.height()) / cut.height(), him.br().y - 4) << "his shoes";
        saveShot(*sheet, language == DisplayLanguage::en ? "cutout-editor-expanded-en" : "cutout-editor-expanded-ja");
        sheet->findChild<QPushButton*>("cutoutCancel")->click();
        QCoreApplication::processEvents();
    }
}

} // namespace cutout_editor_window_test
} // namespace zb
