/*
 * Builds one editor store with two graphics, shows the inspector column or the whole editor view
 * on it in Japanese and English, and checks widget positions and the pixels of grabbed pictures.
 * The two language passes of a test share the store in Scene, so each pass sets clip, graphic and
 * member again before it looks. The order matters: show the window, wait until it is exposed,
 * change the selection, call markChanged, let settle run the events, then grab. Widget rectangles
 * are mapped into window coordinates, and areaShows searches the picture there.
 */
#include "rings/TeamRingInspector.h"

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "inspector/InspectorColumn.h"
#include "rings/RingPalette.h"
#include "rings/TeamRingEditing.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zb {
namespace team_ring_inspector_display_test {

// Compares channel by channel, so a tolerance of 12 accepts 12 steps off in red, green and blue at
// once. Alpha is not compared.
bool close(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// One matching pixel is enough. The area is clipped to the image first, so a rectangle reaching
// outside is not read there, and an empty one gives false.
bool areaShows(const QImage& image, const QRect& area, const QColor& color, int tolerance = 12) {
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            if (close(image.pixelColor(x, y), color, tolerance)) return true;
    return false;
}

// Handling one batch of events can post further ones, such as layout requests and repaints, so
// several rounds run before a picture is taken. No time is waited for.
void settle() {
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Does nothing when ZB_SHOT_DIR is unset. The folder is not created here, so it has to exist for
// the picture to be written.
void saveShot(const QImage& shot, const QString& name) {
    if (const char* dir = std::getenv("ZB_SHOT_DIR")) shot.save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// A freeze clip holding a five-member team ring (member 3 chosen and blue) and a tracked arrow
// on a video clip.
struct Scene {
    // Declared before the store because the store is made from it; members are destroyed in
    // reverse order, so the store also goes first.
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    // The project receives copies of these two graphics. The scene's own stay behind for their
    // ids, with which the tests select.
    Graphic team = test::graphic(GraphicKind::teamRing);
    Graphic arrow = test::graphic(GraphicKind::simpleArrow);

    Scene() {
        Studio::install();
        const Media m = test::medium(30, 3000);
        // The freeze clip becomes segment 0 and the video clip segment 1; the tests select them by
        // these indexes.
        Project p =
            test::withHolds(test::timeline({m}, {test::freezeClip(m, 40, 5), test::videoClip(m, 0, 300)}));
        team.points = {{0.3, 0.55}, {0.42, 0.6}, {0.5, 0.5}, {0.62, 0.58}, {0.75, 0.52}};
        // Five sizes for the five points above; the third member, index 2, is drawn larger at
        // 1.25.
        team.teamRingSizes = std::vector<double>{1, 1, 1.25, 1, 1};
        p.segments[0].graphics = {team};
        arrow.points = {{0.3, 0.5}, {0.6, 0.5}};
        arrow.ringTrack = test::straightTrack(0, {0.3, 0.5}, 200, {0.35, 0.5});
        // The track of end B has its last point at frame 20 although tracking was requested to
        // frame 200, and it is marked lost. A time between the two, such as frame 60, therefore
        // shows A tracked and B lost.
        RingTrack b = test::straightTrack(0, {0.6, 0.5}, 20, {0.6, 0.5});
        b.requestedEnd = 200;
        b.lost = true;
        arrow.teamTracks = std::vector<RingTrack>{b};
        p.segments[1].graphics = {arrow};
        // The project goes in before normalize and the selection calls, since those work on the
        // clips and graphics the store holds.
        store->project = std::move(p);
        store->setShowingProjectStart(false);
        store->normalize();
        store->setSelected(0);
        store->setSelectedGraphic(team.id);
        store->selectedTeamRingIndex = 2;
        // Gives palette colour 2 to member index 2. The two numbers are independent; the swatch
        // checks below rely on the palette one.
        setTeamRingColor(*store, RingPalette::colors()[2].rgb, 2);
        // A flat green picture stands in for the footage, so an orange pixel found in the viewer
        // cannot come from the image underneath.
        QImage grass(1280, 720, QImage::Format_ARGB32_Premultiplied);
        grass.fill(QColor(40, 140, 60));
        store->base = grass;
    }
};

TEST(TeamRingInspectorWindow, ScreenshotsInBothLanguages) {
    Scene scene;
    EditorStore& store = *scene.store;
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        // Set before the widgets are built, so that they take their texts in this pass's language.
        test::LanguageScope scope(language);
        const QString suffix = language == DisplayLanguage::en ? "en" : "ja";
        QWidget window;
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(14, 14, 14, 14);
        QWidget* page = new InspectorColumn(store, materialPanelRows());
        column->addWidget(page);
        window.resize(300, 1000);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // The selection is made with the window already up, so the page has to follow a change in
        // the store; markChanged announces the member index, which is a plain field.
        store.setSelected(0);
        store.setSelectedGraphic(scene.team.id);
        store.selectedTeamRingIndex = 2;
        store.markChanged();
        settle();
        const QImage shot = window.grab().toImage();
        saveShot(shot, "team-ring-inspector-" + suffix);

        // Gives a widget's rectangle in the window's coordinates, where the picture is searched. A
        // missing widget is reported by name and yields an empty rectangle instead of a crash.
        const auto rect = [&](const QString& name) {
            QWidget* w = page->findChild<QWidget*>(name);
            EXPECT_NE(w, nullptr) << name.toStdString();
            return w ? QRect(w->mapTo(&window, QPoint(0, 0)), w->size()) : QRect();
        };
        // The sections lie in the column, one below the other.
        int previousBottom = -1;
        // The list is in the expected order from top to bottom. QRect::bottom is the last row
        // inside, so a section covering rows 0 to 19 may be followed directly by one starting at
        // 20, while sharing row 19 fails.
        for (const char* name : {"teamRingTitle", "teamRingAdd", "teamRingMembers", "teamRingColorBlock",
                                 "teamRingSizeSlider", "teamRingRemove", "teamRingFooter"}) {
            const QRect r = rect(name);
            EXPECT_TRUE(QRect(0, 0, 300, 1000).contains(r)) << name;
            EXPECT_GT(r.top(), previousBottom) << name;
            previousBottom = r.bottom();
        }
        // Five member buttons on one row; the chosen one is orange, the others are not.
        const QRect first = rect("teamRingMember0"), last = rect("teamRingMember4");
        EXPECT_EQ(first.top(), last.top());
        // The 3-pixel inset keeps the border out of the search. Presence is checked with a narrow
        // tolerance of 4 and absence with a wide one of 30, so even a near orange on the first
        // button fails.
        EXPECT_TRUE(areaShows(shot, rect("teamRingMember2").adjusted(3, 3, -3, -3), Studio::selection(), 4));
        EXPECT_FALSE(areaShows(shot, first.adjusted(3, 3, -3, -3), Studio::selection(), 30));
        // The blue swatch is ringed in the selection colour and filled with its colour.
        const QRect blue = rect("teamRingSwatch2");
        // The ring is thin and its edges are blended, hence the wider tolerance here than for the
        // fill, which is 0, 148, 255 in 8-bit channels.
        EXPECT_TRUE(areaShows(shot, blue, Studio::selection(), 30));
        EXPECT_TRUE(areaShows(shot, blue, QColor::fromRgbF(0, 0.58f, 1), 4));
        EXPECT_FALSE(areaShows(shot, rect("teamRingSwatch4"), Studio::selection(), 10)); // white
        // Deleted while the window still lives: a QWidget child takes itself off its parent, so
        // the window does not delete it a second time.
        delete page;
    }
}

TEST(TeamRingInspectorWindow, TwoPointSectionScreenshots) {
    Scene scene;
    EditorStore& store = *scene.store;
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        const QString suffix = language == DisplayLanguage::en ? "en" : "ja";
        QWidget window;
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(14, 14, 14, 14);
        QWidget* page = new InspectorColumn(store, materialPanelRows());
        column->addWidget(page);
        window.resize(300, 320);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        store.setSelected(1);
        store.localTime = 2; // frame 60: A is tracked, B was lost at frame 20
        store.setSelectedGraphic(scene.arrow.id);
        // Index 0 is end A and index 1 end B, so B is the chosen button below.
        store.selectedTeamRingIndex = 1;
        store.markChanged();
        settle();
        const QImage shot = window.grab().toImage();
        saveShot(shot, "two-point-inspector-" + suffix);

        QWidget* a = page->findChild<QWidget*>("twoPointEndpointA");
        QWidget* b = page->findChild<QWidget*>("twoPointEndpointB");
        ASSERT_TRUE(a && b && a->isVisible());
        const QRect ra(a->mapTo(&window, QPoint(0, 0)), a->size());
        const QRect rb(b->mapTo(&window, QPoint(0, 0)), b->size());
        EXPECT_EQ(ra.top(), rb.top());
        // An odd width cannot be halved evenly: 271 pixels split into 135 and 136, which still
        // passes.
        EXPECT_NEAR(ra.width(), rb.width(), 1);
        EXPECT_TRUE(areaShows(shot, rb.adjusted(2, 2, -2, -2), Studio::selection(), 4));
        EXPECT_FALSE(areaShows(shot, ra.adjusted(2, 2, -2, -2), Studio::selection(), 30));
        // While B is lost its state is drawn in the selection colour. The tolerance of 40 leaves
        // room for blended edges of thin strokes.
        QWidget* lost = page->findChild<QWidget*>("twoPointStateB");
        EXPECT_TRUE(areaShows(shot, QRect(lost->mapTo(&window, QPoint(0, 0)), lost->size()),
                              Studio::selection(), 40));
        delete page;
    }
}

// In the editor the page fills the inspector column and the viewer draws the members' badges.
TEST(TeamRingInspectorWindow, ShownInTheEditorWithBadgesOnTheViewer) {
    Scene scene;
    EditorStore& store = *scene.store;
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        // Built after the language scope and so destroyed before it; each pass gets a fresh view
        // on the same store.
        EditorView view(store);
        view.resize(EditorView::defaultSize);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        store.setSelected(0);
        store.localTime = 1; // the rings have finished their entrance
        store.setSelectedGraphic(scene.team.id);
        store.selectedTeamRingIndex = 2;
        store.markChanged();
        settle();
        auto* panel = view.findChild<TeamRingInspector*>();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        QWidget* column = view.findChild<QWidget*>("inspectorColumn");
        // Only the left and right edges are checked against the column. The last column inside is
        // width - 1, since QRect::right is inclusive.
        const QRect inColumn(panel->mapTo(column, QPoint(0, 0)), panel->size());
        EXPECT_GE(inColumn.left(), 0);
        EXPECT_LE(inColumn.right(), column->width() - 1);
        const QImage shot = view.grab().toImage();
        saveShot(shot, QStringLiteral("team-ring-editor-") + (language == DisplayLanguage::en ? "en" : "ja"));
        // The chosen member's badge: an orange disc on the viewer.
        QWidget* viewer = view.findChild<QWidget*>("viewerArea");
        ASSERT_NE(viewer, nullptr);
        const QRect area(viewer->mapTo(&view, QPoint(0, 0)), viewer->size());
        // The search covers the whole viewer, so this proves that a badge in this orange is drawn,
        // not where it lies.
        EXPECT_TRUE(areaShows(shot, area, QColor(255, 149, 0), 3));
    }
}

} // namespace team_ring_inspector_display_test
} // namespace zb
