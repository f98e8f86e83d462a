// The viewer inside a transition: the preview worker publishes the two clips mixed exactly as
// the export mixes them, the viewer shows that picture and still draws the selected material's
// handles over it, and outside the window the clip's own frame comes back.

#include "viewer/CanvasView.h"

#include "../store/StoreTestSupport.h"
#include "clips/ClipTransitions.h"
#include "clips/TransitionRenderer.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "render/FrameReader.h"
#include "store/EditorStore.h"
#include "support/FakeSegmenter.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace viewer_transition_test {

::testing::AssertionResult near(QColor c, QColor expected, int tolerance = 12) {
    if (std::abs(c.red() - expected.red()) <= tolerance &&
        std::abs(c.green() - expected.green()) <= tolerance &&
        std::abs(c.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << c.name().toStdString() << ", not " << expected.name().toStdString();
}

// Two one-second clips of solid-colour movies (red, then blue) with a one-second transition on
// the cut between them.
struct ViewerTransitionTest : ::testing::Test {
    QTemporaryDir folder;
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store;
    std::unique_ptr<CanvasView> view;
    Uuid ringID;

    Media movie(const char* name, QColor colour) {
        test::TestMovieOptions o;
        o.rateNumerator = 30;
        o.frames = 60;
        const std::string path = folder.filePath(name).toStdString();
        {
            test::TestMovieWriter writer(path, o);
            QImage picture(o.width, o.height, QImage::Format_RGB32);
            picture.fill(colour);
            for (int i = 0; i < o.frames; ++i)
                writer.add(picture);
        }
        Media m = test::medium(30, o.frames);
        m.path = path;
        return m;
    }

    void SetUp() override {
        settings::setValue(L10n::languageSettingKey, "en");
        store = fixture.make();
        const Media red = movie("red.mp4", Qt::red);
        const Media blue = movie("blue.mp4", Qt::blue);
        Segment a = test::videoClip(red, 0, 30);
        Segment b = test::videoClip(blue, 0, 30);
        a.playerMask = b.playerMask = false;
        Graphic ring = Graphic::make(GraphicKind::ring, 1);
        ring.points = {{0.75, 0.5}};
        ringID = ring.id;
        b.graphics = {ring};
        Project p = test::withHolds(test::timeline({red, blue}, {a, b}));
        setTransition(p, ClipTransition{TransitionStyle::dissolve, 1}, 1);
        store->project = p;
        store->setShowingProjectStart(false);
        store->normalize();
        store->undoStack.clear();

        view = std::make_unique<CanvasView>(store.get());
        view->resize(640, 360); // content fills the view
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override {
        view.reset();
        settings::remove(L10n::languageSettingKey);
    }

    // Runs the posted renders (and the ones their completions start) and delivers them.
    void settle() {
        for (int round = 0; round < 10 && !fixture.worker->jobs.empty(); ++round) {
            auto jobs = std::move(fixture.worker->jobs);
            fixture.worker->jobs.clear();
            for (auto& job : jobs)
                job();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }
    void seek(double time) {
        store->seekGlobal(time);
        store->refresh();
        settle();
    }
    QImage shown() { return view->grab().toImage(); }
};

TEST_F(ViewerTransitionTest, PublishesTheExportsMixInsideTheWindowOnly) {
    seek(0.2);
    EXPECT_FALSE(store->transitionPicture);
    EXPECT_TRUE(near(shown().pixelColor(100, 180), Qt::red));

    // At the cut the dissolve is half way: red and blue in equal parts, in the published picture
    // and on the viewer.
    seek(1.0);
    ASSERT_EQ(store->selected(), 1);
    ASSERT_TRUE(store->transitionPicture);
    EXPECT_EQ(store->transitionPicture->size(), QSize(1280, 720));
    const QColor half(128, 0, 128);
    EXPECT_TRUE(near(store->transitionPicture->pixelColor(200, 360), half));
    EXPECT_TRUE(near(shown().pixelColor(100, 180), half));

    // The published picture is the one the export draws (same functions, same reader kind).
    FrameReader reader(false, std::make_shared<vision::FakeSegmenter>());
    const auto exported = TransitionRenderer::render(store->project, 1.0, QSizeF(1280, 720), reader);
    ASSERT_TRUE(exported);
    for (const QPoint p : {QPoint(200, 360), QPoint(960, 360), QPoint(10, 10)})
        EXPECT_TRUE(near(store->transitionPicture->pixelColor(p), exported->pixelColor(p), 6)) << p.x();

    // An edit inside the window mixes again without a move of the playhead: a wipe from the
    // right shows the outgoing red on the left and the incoming blue on the right.
    setTransition(*store, TransitionStyle::wipeLeft, 1, 1);
    store->refresh();
    settle();
    ASSERT_TRUE(store->transitionPicture);
    EXPECT_TRUE(near(store->transitionPicture->pixelColor(200, 360), Qt::red));
    EXPECT_TRUE(near(store->transitionPicture->pixelColor(1100, 360), Qt::blue));
    const QImage wipe = shown();
    EXPECT_TRUE(near(wipe.pixelColor(100, 180), Qt::red));
    EXPECT_TRUE(near(wipe.pixelColor(600, 60), Qt::blue));

    // Leaving the window brings the clip's own frame back.
    seek(1.8);
    EXPECT_FALSE(store->transitionPicture);
    EXPECT_TRUE(near(shown().pixelColor(100, 180), Qt::blue));
}

TEST_F(ViewerTransitionTest, TheSelectedMaterialsHandlesAreDrawnOverTheMix) {
    seek(1.0);
    ASSERT_TRUE(store->transitionPicture);
    const QImage plain = shown();
    store->setSelectedGraphic(ringID);
    QApplication::processEvents();
    const QImage selected = shown();
    // The ring sits at (0.75, 0.5) of the incoming clip: its editing overlay changes pixels
    // around it, while the far left of the mix stays as it was.
    int changed = 0;
    for (int y = 140; y < 220; ++y)
        for (int x = 440; x < 520; ++x)
            if (plain.pixel(x, y) != selected.pixel(x, y)) ++changed;
    EXPECT_GT(changed, 20);
    EXPECT_EQ(plain.pixel(20, 180), selected.pixel(20, 180));
}

} // namespace viewer_transition_test
} // namespace zb
