// The inspector's fields, value texts, lists and rows in the editor window on a real X server,
// driven with the pointer and the keyboard: a typed value goes only to the material it was typed
// for, a field shows what its limit keeps, a value text reads the value its slider set, an open
// list survives the store's changes, the movement section's arrow colour is the material colour
// row, a caption is edited in place by a double-click, and a title card's menu opens on Ctrl-click.

#include "display/InspectorWindow.h"

#include "app/StudioColorWell.h"
#include "model/Localization.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "support/ScreenProbes.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"
#include "titles/OpeningTitleEditing.h"
#include "titles/OpeningTitleLibraryPanel.h"
#include "titles/OverlayMotion.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace inspector_fields_window_test {

Graphic overlay(const std::string& text) {
    Graphic g = Graphic::make(GraphicKind::openingTitle, 1);
    g.text = text;
    g.points = {{0.5, 0.5}};
    g.openingTitle = OpeningTitleSettings{};
    g.openingTitle->duration = 5;
    return g;
}

Graphic timelineText(const std::string& text) {
    Graphic g = overlay(text);
    g.timelineText = OverlayMotion{};
    g.textBackground = false;
    return g;
}

Graphic image(const std::string& name) {
    Graphic g = overlay(name);
    ImageMaterial material;
    material.png = Blob({1});
    material.width = 200;
    material.height = 100;
    g.imageMaterial = material;
    return g;
}

struct InspectorFieldsWindow : test::InspectorWindow {
    CanvasView* viewer() const { return view->findChild<CanvasView*>("viewerCanvas"); }
};

// Text typed into a field without Return, then the selection moves on without the field losing
// the focus (a row of the ON FRAME list takes none, playback crosses into the next clip): the
// value goes to no other material or clip, neither then nor when the focus leaves at last.
TEST_F(InspectorFieldsWindow, ATypedValueGoesOnlyToTheMaterialItWasTypedFor) {
    const struct {
        const char* field;
        Graphic typedFor;
        const char* typed;
        std::function<void(EditorStore&)> moveOn; // given the next material's id through `next`
        Graphic next;
    } cases[] = {
        {"overlayText", timelineText("Press"), "Goal", {}, overlay("Title B")},
        {"overlayText", timelineText("Press"), "Goal", {}, timelineText("Caption B")},
        {"overlayX", image("a.png"), "0.2", {}, image("b.png")},
        {"overlayY", image("a.png"), "0.8", {}, image("b.png")},
        {"overlayRotation", image("a.png"), "45", {}, image("b.png")},
        {"overlayDuration", timelineText("Press"), "2", {}, image("b.png")},
        {"titleDurationField", overlay("Title A"), "2", {}, overlay("Title B")},
        {"titleTextField", overlay("Title A"), "Goal", {}, overlay("Title B")},
        {"clipTransformField0", Graphic{}, "150", [](EditorStore& s) { s.seekGlobal(10.5); }, Graphic{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        store->project.segments[0].graphics.clear();
        store->undoStack.clear();
        store->localTime = 1;
        if (c.typedFor.kind == GraphicKind::openingTitle) {
            select(0, c.typedFor);
            add(0, c.next);
        } else {
            store->setSelected(0);
            store->setSelectedGraphic(std::nullopt);
            settle();
        }
        const Project before = store->project;
        auto* field = shown<QLineEdit>(c.field);
        ASSERT_NE(field, nullptr);
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        if (c.moveOn)
            c.moveOn(*store);
        else
            store->setSelectedGraphic(c.next.id);
        settle();
        view->findChild<QWidget*>("viewerCanvas")->setFocus(); // the focus leaves at last
        settle();
        EXPECT_EQ(store->project, before) << "the typed value went elsewhere";
        EXPECT_EQ(steps(), 0u);
        if (field->isVisible()) {
            EXPECT_NE(field->text(), QString::fromUtf8(c.typed)) << "it shows the next one's";
        }
        store->setSelectedGraphic(std::nullopt);
    }
}

// Return in the title's duration field, with the shown (rounded) duration untouched, is no edit.
TEST_F(InspectorFieldsWindow, ReturnInAnUntouchedDurationFieldTakesNoStep) {
    Graphic title = overlay("Title");
    title.openingTitle->duration = 4.25;
    const Uuid id = select(0, title);
    auto* field = shown<QLineEdit>("titleDurationField");
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(store->graphic()->openingTitle->duration, 4.25);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(store->selectedGraphic(), id);
}

// The number a value text shows is the one its slider set, for values as slider positions make
// them (0.2 comes out as 0.19999999999999996).
TEST_F(InspectorFieldsWindow, ValueTextsReadTheValueTheirSliderSet) {
    test::LanguageScope english(DisplayLanguage::en);
    Graphic tracked =
        test::trackedGraphic(GraphicKind::spotlight, test::straightTrack(0, {0.4, 0.6}, 290, {0.6, 0.6}));
    const struct {
        const char* slider;
        int position;
        const char* label;
        QString reads;
        int clip;
        Graphic material;
    } cases[] = {
        {"transparencySlider", 200, "transparencyLabel", "Transparency 20%", 1,
         test::graphic(GraphicKind::spotlight)},
        {"outsideDarkness", 290, "outsideDarknessLabel", "Outside darkness 29%", 1,
         test::graphic(GraphicKind::colorSpot)},
        {"lightCircleHorizontal", 700, "lightCircleHorizontalLabel", "Horizontal 256", 0, tracked},
        {"movementArrowScale", 29, "movementArrowScaleText", "Arrow size 29%", 1,
         test::graphic(GraphicKind::playerMove)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        store->localTime = 1;
        select(c.clip, c.material);
        auto* slider = shown<QSlider>(c.slider);
        ASSERT_NE(slider, nullptr);
        slider->setValue(c.position);
        settle();
        EXPECT_EQ(shown<QLabel>(c.label)->text(), c.reads);
    }
}

// Typed past their limits (number 16, team 100, text 120 characters), the fields show what the
// material keeps as the typing goes, not the text the material does not have.
TEST_F(InspectorFieldsWindow, TextFieldsShowWhatTheirLimitKeeps) {
    select(1, test::graphic(GraphicKind::name));
    const auto typeInto = [&](QLineEdit* field, const QString& text) {
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, text);
        settle();
    };
    auto* number = shown<QLineEdit>("nameNumber");
    typeInto(number, QString("1234567890").repeated(2));
    EXPECT_EQ(number->text(), "1234567890123456");
    EXPECT_EQ(store->graphic()->playerNumber, "1234567890123456");
    auto* team = shown<QLineEdit>("nameTeam");
    typeInto(team, QString("abcdefghij").repeated(11));
    EXPECT_EQ(team->text(), QString("abcdefghij").repeated(10));
    QTest::keyClicks(team, "k");
    EXPECT_EQ(team->text(), QString("abcdefghij").repeated(10)) << "a key past the limit changes nothing";

    select(1, test::graphic(GraphicKind::text));
    auto* box = shown<QPlainTextEdit>("textContent");
    QTest::mouseClick(box->viewport(), Qt::LeftButton);
    box->selectAll();
    QTest::keyClicks(box, QString("abcdefghij").repeated(13));
    settle();
    EXPECT_EQ(box->toPlainText(), QString("abcdefghij").repeated(12));
    EXPECT_EQ(store->graphic()->text, QString("abcdefghij").repeated(12).toStdString());
}

// A list of the inspector is filled once: the store's changes (a running job's progress) neither
// empty nor refill it, so an open list stays open on the row under the pointer; a language switch
// re-titles its rows.
TEST_F(InspectorFieldsWindow, OpenListsStayAsTheyAreThroughTheStoresChanges) {
    Graphic arrow = test::graphic(GraphicKind::arrow);
    arrow.arrowStyle = ArrowStyle::passing;
    Graphic entrance = test::graphic(GraphicKind::lineAndSpace);
    entrance.entranceEnabled = true;
    const struct {
        const char* list;
        Graphic material;
    } cases[] = {
        {"linePattern", test::graphic(GraphicKind::line)},
        {"arrowStyle", arrow},
        {"arrowPattern", arrow},
        {"entranceStyle", entrance},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        test::LanguageScope japanese(DisplayLanguage::ja);
        select(1, c.material);
        auto* list = shown<QComboBox>(c.list);
        ASSERT_NE(list, nullptr);
        int refills = 0;
        const auto count = [&] { ++refills; };
        QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, list, count);
        QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, count);
        QObject::connect(list->model(), &QAbstractItemModel::modelReset, list, count);
        list->showPopup();
        settle();
        ASSERT_TRUE(list->view()->isVisible());
        const QModelIndex hovered = list->model()->index(list->count() - 1, 0);
        list->view()->setCurrentIndex(hovered);
        for (double progress : {0.2, 0.4, 0.6}) {
            store->trackingProgress = progress;
            settle();
        }
        EXPECT_EQ(refills, 0);
        EXPECT_TRUE(list->view()->isVisible());
        EXPECT_EQ(list->view()->currentIndex(), hovered);
        list->hidePopup();
        const QString japaneseText = list->itemText(0);
        {
            test::LanguageScope english(DisplayLanguage::en);
            settle();
            EXPECT_NE(list->itemText(0), japaneseText) << "re-titled in English";
        }
        settle();
        EXPECT_EQ(list->itemText(0), japaneseText);
        EXPECT_EQ(refills, 0);
        QObject::disconnect(list->model(), nullptr, list, nullptr);
    }
}

// The movement section's arrow colour is the material colour row: its heading names the arrow,
// six swatches and the custom colour, and a swatch colours the arrow in one step.
TEST_F(InspectorFieldsWindow, TheMovementArrowColourIsTheMaterialColourRow) {
    const Uuid id = select(1, test::graphic(GraphicKind::playerMove));
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        settle();
        auto* heading = shown<QLabel>("movementArrowColorsHeading");
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->text(),
                  language == DisplayLanguage::en ? "Arrow color" : QString::fromUtf8("矢印の色"));
        for (int i = 0; i < 6; ++i)
            EXPECT_NE(shown<QAbstractButton>(QString("movementArrowColorSwatch%1").arg(i).toLatin1()),
                      nullptr);
        auto* custom = shown<StudioColorWell>("movementArrowCustomColor");
        ASSERT_NE(custom, nullptr);
        test::keepShot(column()->grab().toImage(), QString("inspector-movement-arrow-colour-%1.png")
                                                       .arg(language == DisplayLanguage::en ? "en" : "ja"));
        EXPECT_EQ(custom->findChild<QLabel*>()->text(),
                  language == DisplayLanguage::en ? "Custom color" : QString::fromUtf8("カスタム色"));
    }
    QTest::mouseClick(shown<QAbstractButton>("movementArrowColorSwatch3"), Qt::LeftButton);
    settle();
    EXPECT_EQ(store->graphic()->colorRGB, (RGB{1, 0.6, 0}));
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(store->selectedGraphic(), id);
}

// A double-click on a caption (a timeline text) in the viewer opens the editor over its line.
TEST_F(InspectorFieldsWindow, ADoubleClickOnACaptionEditsItInPlace) {
    store->localTime = 1;
    const Uuid id = select(0, timelineText("Press high"));
    store->setSelectedGraphic(std::nullopt);
    settle();
    const auto lines = titleTextRegions(
        *store, *[&] {
            for (const Graphic& g : store->project.segments[0].graphics)
                if (g.id == id) return &g;
            return static_cast<const Graphic*>(nullptr);
        }());
    ASSERT_EQ(lines.size(), 1u);
    CanvasView* v = viewer();
    ASSERT_NE(v, nullptr);
    const ViewerCanvasGeometry geometry(QRectF(v->rect()));
    const QPointF at = geometry.viewPoint(
        {lines[0].rect.center().x() / 1280, lines[0].rect.center().y() / 720}, v->editingViewport());
    QTest::mouseDClick(v, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    CanvasTextField* field = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return field = v->findChild<CanvasTextField*>(), field && field->isVisible(); }, 2000));
    EXPECT_EQ(field->text(), "Press high");
}

// A title card's menu opens on a right-click and on a Ctrl-click (a one-button pointer).
TEST_F(InspectorFieldsWindow, ATitleCardsMenuOpensOnRightClickAndCtrlClick) {
    OpeningTitleLibrary library(*store);
    library.resize(260, 2000);
    library.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&library));
    OpeningTitleCard* card = library.card(OpeningTitleStyle::impact);
    ASSERT_NE(card, nullptr);
    const struct {
        const char* how;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    } clicks[] = {{"right-click", Qt::RightButton, Qt::NoModifier},
                  {"Ctrl-click", Qt::LeftButton, Qt::ControlModifier}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.how);
        if (c.button == Qt::RightButton) {
            // What the window system sends for a right-click.
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(20, 20),
                                        card->mapToGlobal(QPoint(20, 20)));
            QApplication::sendEvent(card, &menuEvent);
        } else {
            QTest::mouseClick(card, c.button, c.modifiers, QPoint(20, 20));
        }
        QMenu* menu = nullptr;
        EXPECT_TRUE(test::waitUntil(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
            1000));
        if (menu) {
            EXPECT_EQ(menu->actions().size(), 2);
            menu->close();
        }
        QCoreApplication::processEvents();
    }
}

} // namespace inspector_fields_window_test
} // namespace zb
