#include "clips/ClipTransformInspector.h"

#include "clips/ClipTransformEditing.h"
#include "inspector/ControlGestureBinding.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "store/EditorStore.h"

#include "store/StoreTestSupport.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace clip_transform_inspector_test {

// The inspector on the real store, over a video clip with a ring and a freeze.
struct ClipTransformInspectorTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    std::unique_ptr<ClipTransformInspector> inspector;

    void SetUp() override {
        settings::setValue(L10n::languageSettingKey, "en");
        const Media m = test::medium(25, 1000);
        Segment video = test::videoClip(m, 0, 100);
        video.graphics.push_back(test::graphic(GraphicKind::ring));
        store->project = test::withHolds(test::timeline({m}, {video, test::freezeClip(m, 10, 2)}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->undoStack.clear();
        inspector = std::make_unique<ClipTransformInspector>(*store);
        inspector->resize(280, 400);
        inspector->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
    }
    void TearDown() override {
        inspector.reset();
        settings::remove(L10n::languageSettingKey);
    }

    std::optional<ClipTransform> stored() const { return store->segment()->clipTransform; }
    std::size_t steps() const { return store->undoStack.size(); }
    // Types into a field and presses Return.
    void type(int axis, const QString& text) {
        QLineEdit* field = inspector->field(axis);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    }
    std::vector<QString> fields() const {
        return {inspector->field(0)->text(), inspector->field(1)->text(), inspector->field(2)->text()};
    }
    std::vector<int> sliders() const {
        return {inspector->slider(0)->value(), inspector->slider(1)->value(), inspector->slider(2)->value()};
    }
};

TEST_F(ClipTransformInspectorTest, FieldsStoreTheirValueWithOneStepEach) {
    EXPECT_EQ(fields(), (std::vector<QString>{"100", "0", "0"}));
    EXPECT_EQ(sliders(), (std::vector<int>{1000, 0, 0}));

    struct Case {
        int axis;
        QString typed;
        ClipTransform expected;
        std::size_t steps;
    };
    const std::vector<Case> cases{
        {0, "150", {.scale = 1.5}, 1},
        {0, "900", {.scale = 1.5}, 1}, // outside 10…800 %: nothing changes
        {0, "abc", {.scale = 1.5}, 1}, // unreadable: nothing changes
        {1, "640", {.scale = 1.5, .x = 0.5}, 2},
        {2, "-360", {.scale = 1.5, .x = 0.5, .y = -0.5}, 3},
        {2, "-360", {.scale = 1.5, .x = 0.5, .y = -0.5}, 3}, // the value it shows: no step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(c.axis, c.typed);
        EXPECT_EQ(stored(), c.expected);
        EXPECT_EQ(steps(), c.steps);
    }
    // A refused entry springs back to the stored value; the sliders follow the fields.
    EXPECT_EQ(fields(), (std::vector<QString>{"150", "640", "-360"}));
    EXPECT_EQ(sliders(), (std::vector<int>{1500, 500, -500}));

    // Tabbing through the fields without typing takes no step.
    inspector->field(0)->setFocus();
    QTest::keyClick(inspector->field(0), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(steps(), 3u);

    // Undo brings the previous value back into the fields.
    store->undo();
    QApplication::processEvents();
    EXPECT_EQ(fields(), (std::vector<QString>{"150", "640", "0"}));

    // Typing the identity back removes the transform from the clip.
    type(0, "100");
    type(1, "0");
    EXPECT_FALSE(stored());
}

// A slider drag (press to release) is one step however many values it passes, where its panel
// binds its sliders as the inspector and the clip settings do; a key step is one of its own.
TEST_F(ClipTransformInspectorTest, SlidersAndResetWriteThroughTheStore) {
    bindControlGestures(inspector.get(), *store);
    QSlider* scale = inspector->slider(0);
    scale->setSliderDown(true);
    for (int value : {1200, 1600, 2000}) {
        scale->setValue(value);
        EXPECT_DOUBLE_EQ(stored()->scale, value / 1000.0) << "the clip follows the drag";
    }
    scale->setSliderDown(false);
    EXPECT_EQ(steps(), 1u);
    inspector->slider(1)->setValue(-250); // a key step or a click on the groove
    EXPECT_EQ(stored(), (ClipTransform{.scale = 2, .x = -0.25}));
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(inspector->field(0)->text(), "200");
    EXPECT_EQ(inspector->field(1)->text(), "-320");

    QTest::mouseClick(inspector->resetButton(), Qt::LeftButton);
    QApplication::processEvents(); // the store announces its change once control returns
    EXPECT_FALSE(stored());
    EXPECT_EQ(steps(), 3u);
    EXPECT_EQ(fields(), (std::vector<QString>{"100", "0", "0"}));
    EXPECT_EQ(sliders(), (std::vector<int>{1000, 0, 0}));
}

TEST_F(ClipTransformInspectorTest, DragSwitchAndDisabledStates) {
    const Uuid ring = store->segment()->graphics[0].id;
    store->setSelectedGraphic(ring);
    store->setTool(GraphicKind::arrow);
    store->setRate(1);
    inspector->dragSwitch()->click();
    EXPECT_TRUE(store->clipTransformEditing);
    EXPECT_FALSE(store->selectedGraphic());
    EXPECT_FALSE(store->tool());
    EXPECT_EQ(store->rate(), 0);
    EXPECT_TRUE(steps() == 0u);

    // Another clip turns the switch off; the inspector shows that clip's (empty) transform.
    store->choose(1);
    QApplication::processEvents();
    EXPECT_FALSE(inspector->dragSwitch()->isChecked());

    // The section is disabled while the brush is active and when no clip is selected.
    EXPECT_TRUE(inspector->isEnabled());
    store->protectionEditing = true;
    store->markChanged();
    QApplication::processEvents();
    EXPECT_FALSE(inspector->isEnabled());
    store->protectionEditing = false;
    store->project.segments.clear();
    store->normalize();
    QApplication::processEvents();
    EXPECT_FALSE(inspector->isEnabled());
}

} // namespace clip_transform_inspector_test
} // namespace zb
