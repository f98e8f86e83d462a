// The overlay inspector driven as a user drives it, on the real store: what each row shows for
// an image, a text and nothing, and what each control changes.

#include "materials/ImageMaterialInspector.h"

#include "materials/ImageMaterialEditing.h"
#include "materials/ImageTransform.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "store/StoreTestSupport.h"
#include "support/TimelineFixtures.h"
#include "titles/OverlayAccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace image_material_inspector_test {

// A video clip of 10 s with an image overlay from 0 s (keys at 0 and 2 s when asked), a
// timeline text, and a black title clip whose image has a start of its own.
struct ImageMaterialInspectorTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    // Created in SetUp, once the project is filled. It works on the store, so it is declared after
    // it and destroyed before it.
    std::unique_ptr<ImageMaterialInspector> inspector;
    // The graphics are copied into the project, so the tests find them again by id.
    Uuid imageID, textID, cardImageID;

    // The part that images and texts share. SetUp turns it into an image with imageMaterial, or
    // into a text with timelineText.
    static Graphic overlay() {
        Graphic g = Graphic::make(GraphicKind::openingTitle, 1);
        g.points = {{0.5, 0.5}};
        g.openingTitle = OpeningTitleSettings{};
        g.openingTitle->duration = 5;
        return g;
    }

    void SetUp() override {
        // Set before the inspector is built, because the tests compare its labels with English
        // words.
        settings::setValue(L10n::languageSettingKey, "en");
        const Media m = test::medium(30, 1000);
        Segment video = test::videoClip(m, 0, 300);
        Graphic image = overlay();
        image.text = "crest.png";
        ImageMaterial material;
        // One byte is no decodable picture, so nothing in these tests may rely on its pixels.
        material.png = Blob({1});
        material.width = 200;
        material.height = 100;
        image.imageMaterial = material;
        imageID = image.id;
        Graphic text = overlay();
        text.text = "Press";
        text.timelineText = OverlayMotion{};
        textID = text.id;
        video.graphics = {image, text};
        // The video fills 0 s to 10 s, so this card runs from 10 s to 17 s of the timeline.
        Segment card = test::freezeClip(m, 0, 7);
        card.titleCard = true;
        Graphic cardImage = image;
        // The copy needs an id of its own, or selecting by id could not tell it from the image on
        // the video clip.
        cardImage.id = Uuid::random();
        cardImage.openingTitle->localStartTime = 1;
        cardImage.openingTitle->duration = 3;
        cardImageID = cardImage.id;
        card.graphics = {cardImage};
        store->project = test::withHolds(test::timeline({m}, {video, card}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->undoStack.clear();
        inspector = std::make_unique<ImageMaterialInspector>(*store);
        inspector->resize(280, 900);
        inspector->show();
        // isVisible() is true only for widgets whose window is shown too, so the row checks need
        // the window up. A failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
    }
    void TearDown() override {
        // Goes first, while the store and the language it was built with are still in place.
        inspector.reset();
        settings::remove(L10n::languageSettingKey);
    }

    // Takes a time on the whole timeline, not within a clip. An id that belongs to no graphic
    // serves as "nothing selected". The page is refreshed directly, so callers can read the
    // controls at once.
    void select(const Uuid& id, double at = 0) {
        store->seekGlobal(at);
        store->setSelectedGraphic(id);
        store->markChanged();
        inspector->showStore();
    }
    // Matches the widget's class as well as its object name, and names the control in the failure
    // when either differs.
    template <class W> W* find(const char* name) const {
        W* w = inspector->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void type(const char* name, const QString& text) {
        auto* field = find<QLineEdit>(name);
        field->setFocus();
        // Typed in one go (as an input method commits it), then confirmed with Return.
        field->selectAll();
        // The commit replaces the selected text in a single edit, so characters made of two UTF-16
        // units arrive whole.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    }
    // A copy of the selected graphic as it is now, so it must be called again after each change.
    // It needs a selection.
    Graphic graphic() const { return *store->graphic(); }
    // Replaces the keys of the selected image. Halfway, at 1 s, they give x 0.5, scale 1.5 and
    // rotation 10; after 2 s the last key's values hold. The tests' expected numbers come from
    // these.
    void keyImage(bool tracking) {
        store->editGraphic([&](Graphic& g) {
            g.imageMaterial->autoKeyframe = tracking;
            g.imageMaterial->keys = {{0, {0.2, 0.5}, 1, 0}, {2, {0.8, 0.5}, 2, 20}};
        });
    }
};

TEST_F(ImageMaterialInspectorTest, ShowsDefaultsWithNothingSelectedAndEditsNothing) {
    select(Uuid::random());
    EXPECT_EQ(find<QLabel>("overlayHeading")->text(), "Image");
    EXPECT_EQ(find<QSlider>("overlayTransparency")->value(), 0);
    // The slider counts in thousandths, so 1000 is scale 1.
    EXPECT_EQ(find<QSlider>("overlaySize")->value(), 1000);
    EXPECT_EQ(find<QLineEdit>("overlayX")->text(), "0.5");
    EXPECT_EQ(find<QLineEdit>("overlayY")->text(), "0.5");
    EXPECT_EQ(find<QLineEdit>("overlayDuration")->text(), "5");
    EXPECT_TRUE(find<QLabel>("overlayKeyCount")->text().endsWith("0"));
    EXPECT_FALSE(find<QComboBox>("overlayBlend")->isVisible());
    EXPECT_FALSE(find<QSlider>("overlayRotationSlider")->isVisible());
    // Moving a slider and confirming a field must leave the whole project equal, not just the
    // graphics.
    const auto before = store->project;
    find<QSlider>("overlaySize")->setValue(2000);
    type("overlayX", "0.2");
    EXPECT_EQ(store->project, before);
}

TEST_F(ImageMaterialInspectorTest, ShowsTheRowsOfItsKind) {
    select(textID);
    EXPECT_TRUE(find<QLineEdit>("overlayText")->isVisible());
    EXPECT_TRUE(find<QCheckBox>("overlayTextBackground")->isVisible());
    EXPECT_FALSE(find<QLabel>("overlayHeading")->isVisible());
    for (const char* name : {"overlayRotation", "overlayRotationSlider", "overlayResetRotation",
                             "overlayBlend", "overlayCropToggle"})
        EXPECT_FALSE(find<QWidget>(name)->isVisible()) << name;
    // 130 characters typed, emoji counting once each: the first 120 are kept.
    type("overlayText", QString(10, QChar('a')) + QString::fromUtf8("👍").repeated(120));
    // 10 letters and 110 emoji make 120. Counted in UTF-16 units, where each emoji takes two, just
    // 55 emoji would have fitted.
    EXPECT_EQ(QString::fromStdString(graphic().text),
              QString(10, QChar('a')) + QString::fromUtf8("👍").repeated(110));

    select(imageID);
    EXPECT_FALSE(find<QLineEdit>("overlayText")->isVisible());
    EXPECT_EQ(find<QLabel>("overlayHeading")->text(), "crest.png");
    EXPECT_TRUE(find<QComboBox>("overlayBlend")->isVisible());
    EXPECT_EQ(find<QComboBox>("overlayBlend")->itemText(1), "Multiply");
}

TEST_F(ImageMaterialInspectorTest, LookControlsEditTheMaterial) {
    select(imageID);
    // Transparency is the reverse of the stored opacity: 250 thousandths give 1 - 0.25 = 0.75.
    find<QSlider>("overlayTransparency")->setValue(250);
    EXPECT_DOUBLE_EQ(*graphic().opacity, 0.75);
    // Emits the signal that a user's choice sends; setting the current index from code would not
    // send it.
    find<QComboBox>("overlayBlend")->activated(2);
    EXPECT_EQ(graphic().imageMaterial->blend, ImageComposite::screen);
    // Crops that would leave less than 1 % visible are ignored.
    find<QSlider>("overlayCrop0")->setValue(500);
    // With 0.5 already cropped, 0.49 more would leave just 0.01. The value is dropped, not
    // clamped, so cropRight stays 0; 0.48 leaves 0.02 and is taken.
    find<QSlider>("overlayCrop1")->setValue(490);
    EXPECT_DOUBLE_EQ(graphic().imageMaterial->cropRight, 0);
    find<QSlider>("overlayCrop1")->setValue(480);
    EXPECT_DOUBLE_EQ(graphic().imageMaterial->cropRight, 0.48);
}

TEST_F(ImageMaterialInspectorTest, TransformControlsFollowTrackingMode) {
    // 3 s lies beyond the last key at 2 s, so with tracking on the resize adds a third key instead
    // of changing one of the two.
    select(imageID, 3);
    keyImage(true);
    find<QSlider>("overlaySize")->setValue(3000);
    ASSERT_EQ(graphic().imageMaterial->keys.size(), 3u);
    EXPECT_EQ(graphic().imageMaterial->keys[2].time, 3);
    EXPECT_EQ(graphic().imageMaterial->keys[2].scale, 3);
    // Reset rotation records 0 at the playhead and leaves the other keys' rotations.
    find<QPushButton>("overlayResetRotation")->click();
    EXPECT_EQ(graphic().imageMaterial->keys[2].rotation, 0.0);
    EXPECT_EQ(graphic().imageMaterial->keys[1].rotation, 20.0);

    // Off: the reset turns every key back by the rotation shown (20 at 3 s).
    keyImage(false);
    // keyImage has put the two original keys back. The 20 shown at 3 s is taken from both: 0 - 20
    // = -20 and 20 - 20 = 0, so the turn between them is kept.
    find<QPushButton>("overlayResetRotation")->click();
    EXPECT_EQ(graphic().imageMaterial->keys[0].rotation, -20.0);
    EXPECT_EQ(graphic().imageMaterial->keys[1].rotation, 0.0);

    // "nan" and "inf" typed into the position fields change nothing.
    const auto before = store->project;
    type("overlayX", "nan");
    type("overlayY", "inf");
    EXPECT_EQ(store->project, before);
    type("overlayX", "0.25");
    // Checked on the evaluated image, because the typed value is what must be shown at the
    // playhead, 3 s, whatever the keys hold.
    EXPECT_DOUBLE_EQ(evaluatedImage(graphic(), 3).points[0].x, 0.25);
}

TEST_F(ImageMaterialInspectorTest, ClearingKeysFreezesTheTransformShown) {
    select(imageID, 1);
    keyImage(true);
    // keyImage changes the store without refreshing the page, so the page is brought up to date
    // before it is read.
    inspector->showStore();
    EXPECT_TRUE(find<QCheckBox>("overlayTracking")->isChecked());
    EXPECT_TRUE(find<QLabel>("overlayKeyCount")->text().endsWith("2"));
    find<QPushButton>("overlayClearKeys")->click();
    EXPECT_TRUE(graphic().imageMaterial->keys.empty());
    EXPECT_TRUE(graphic().imageMaterial->autoKeyframe);
    EXPECT_EQ(graphic().points, (std::vector<Point>{{0.5, 0.5}}));
    // The playhead is halfway between the keys, so scale (1 + 2) / 2 and rotation (0 + 20) / 2
    // move into the graphic's own fields. Tracking itself stays on.
    EXPECT_DOUBLE_EQ(graphic().size, 1.5);
    EXPECT_DOUBLE_EQ(*graphic().rotation, 10);
    QApplication::processEvents(); // the store's coalesced change reaches the page
    EXPECT_EQ(find<QLabel>("overlayKeyCount")->text(), "Keyframes: 0");
    // The switch keeps the keys.
    keyImage(true);
    find<QCheckBox>("overlayTracking")->click();
    EXPECT_FALSE(graphic().imageMaterial->autoKeyframe);
    EXPECT_EQ(graphic().imageMaterial->keys.size(), 2u);
}

TEST_F(ImageMaterialInspectorTest, DurationShowsTheCardsHoldOnlyForItsOwnTitle) {
    select(imageID);
    EXPECT_EQ(find<QLineEdit>("overlayDuration")->text(), "5");
    // On the black title clip, a title with a start of its own shows its own duration.
    select(cardImageID, 10.5);
    EXPECT_EQ(find<QLineEdit>("overlayDuration")->text(), "3");
    // Without its own start the title belongs to the card, and the field shows the card's 7 s in
    // place of the stored 3.
    store->editGraphic([](Graphic& g) { g.openingTitle->localStartTime.reset(); });
    inspector->showStore();
    EXPECT_EQ(find<QLineEdit>("overlayDuration")->text(), "7");
}

} // namespace image_material_inspector_test
} // namespace zb
