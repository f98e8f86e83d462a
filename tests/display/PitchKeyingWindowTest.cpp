// Materials pass under the players in the running editor window on a real X server: an arrow
// drawn across a filmed player's legs on a generated match clip is hidden where the player
// stands, first with the pitch found by itself, then after the grass is keyed with "Pitch
// keying" and a click on the grass. Screenshots go to the folder named by ZB_SHOT_DIR when set.

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "model/Graphic.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zb {
namespace pitch_keying_window_test {

// Compares two grabs of the same editor window, one with the graphics hidden and one with them
// drawn, and judges each pixel by whether its grey value changed. The clip's generator also
// supplies the player's position and mask, so positions in the frame are known and only need
// mapping to the window. The same comparison runs twice on one store, before and after keying, and
// the whole test repeats for each language.
constexpr int kFrames = 10;

// The temporary folder holds the movie that media.path points to and is removed with this object,
// so a clip must outlive the store and editor that read it.
struct MatchClip {
    QTemporaryDir dir;
    test::SyntheticMatch match;
    Media media;

    MatchClip() : match(options()) {
        // The options ask for no players and no ball, which leaves this runner as the one that
        // players(0)[0] returns.
        match.setRunners({test::SyntheticMatch::straightRunner({320, 260}, {0, 0}, true)});
        const std::string path = dir.filePath("match.mp4").toStdString();
        test::TestMovieOptions movie;
        movie.width = 640;
        movie.height = 360;
        movie.rateNumerator = 25;
        movie.frames = kFrames;
        test::writeMatchMovie(match, path, movie, kFrames);
        media = Media{.id = Uuid::random(), .name = "match", .path = path, .fps = 25, .frameCount = kFrames};
    }
    // Static because the constructor calls it to initialise match, before the body has run.
    static test::SyntheticMatchOptions options() {
        test::SyntheticMatchOptions o;
        o.width = 640;
        o.height = 360;
        o.frameCount = kFrames;
        o.players = 0;
        o.ball = false;
        return o;
    }
};

// sendEvent delivers both events before it returns, so a caller can check the store right after
// the click.
void click(QWidget* view, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view, &release);
}

struct PitchKeyingWindowTest : ::testing::TestWithParam<DisplayLanguage> {
    static void SetUpTestSuite() { Studio::install(); }
};

TEST_P(PitchKeyingWindowTest, AnArrowPassesUnderThePlayerAutomaticallyAndWhenKeyed) {
    const bool english = GetParam() == DisplayLanguage::en;
    // Set before the editor is built and, being declared earlier, restored only after the editor
    // is gone.
    test::LanguageScope scope(GetParam());
    const MatchClip clip;
    const test::SyntheticPlayer player = clip.match.players(0)[0];
    // 12% of the box height above the feet: 12 px up for a box 100 px high.
    const double legY = player.feet.y() - 0.12 * player.box.height();

    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    Segment freeze = test::freezeClip(clip.media, 0, 5);
    Graphic arrow = Graphic::make(GraphicKind::arrow, 1.5);
    // Points are fractions of the frame. With the feet at x = 320 the arrow runs from 200/640 =
    // 0.3125 to 440/640 = 0.6875.
    arrow.points = {{(player.feet.x() - 120) / 640, legY / 360}, {(player.feet.x() + 120) / 640, legY / 360}};
    freeze.graphics = {arrow};
    store.project = test::timeline({clip.media}, {freeze});
    store.setShowingProjectStart(false);
    store.normalize();
    store.choose(0);
    store.undoStack.clear();

    EditorView editor(store);
    editor.resize(EditorView::defaultSize);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    ASSERT_TRUE(test::waitUntil([&] { return !store.loading && store.base; }, 20000));
    auto* view = editor.viewerWidget()->findChild<CanvasView*>();
    ASSERT_TRUE(view);
    const ViewerCanvasGeometry geometry(QRectF(view->rect()));
    // Screenshots are of the whole editor, so a point in the canvas needs this offset before it is
    // looked up in one.
    const QPoint origin = view->mapTo(&editor, QPoint(0, 0));
    const auto at = [&](QPointF framePixel) {
        return geometry.viewPoint({framePixel.x() / 640, framePixel.y() / 360}, view->editingViewport());
    };
    const QByteArray dir = qgetenv("ZB_SHOT_DIR");
    const auto shot = [&](bool hidden, const QString& name) {
        store.setSelectedGraphic(std::nullopt);
        store.hiddenGraphics = hidden;
        store.refresh();
        store.markChanged();
        // A wait that can't succeed just runs the event loop for its full time. This one lets a
        // reload begin, since loading may still be false; the last gives the result time to be
        // painted.
        test::waitUntil([] { return false; }, 150);
        test::waitUntil([&] { return !store.loading; }, 20000);
        test::waitUntil([] { return false; }, 150);
        const QImage image = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!dir.isEmpty() && !hidden) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + (english ? "-en.png" : "-ja.png")));
        }
        return image;
    };
    const QImage truth = clip.match.playerMask(0);
    // Along the arrow: on the player's legs the picture stays as filmed; beside him the arrow shows.
    const auto check = [&](const QString& name) {
        const QImage plain = shot(true, name);
        const QImage drawn = shot(false, name);
        int onPlayer = 0, hidden = 0;
        const auto same = [&](QPoint q) {
            return std::abs(qGray(plain.pixel(q)) - qGray(drawn.pixel(q))) < 25;
        };
        for (double x = player.feet.x() - 100; x <= player.feet.x() + 100; x += 1) {
            // Samples only pixels that the mask marks fully as player, leaving out blended edges.
            if (qGray(truth.pixel(int(x), int(legY))) != 255) continue;
            ++onPlayer;
            hidden += same(origin + at({x, legY}).toPoint());
        }
        // The arrow's outline beside the player, left of him.
        int shown = 0;
        for (double y = legY - 12; y <= legY + 12; y += 1)
            for (double x = player.feet.x() - 110; x <= player.feet.x() - 40; x += 1)
                shown += !same(origin + at({x, y}).toPoint());
        // Without this minimum the next check would pass on nothing, as 0 >= 0. With 20 samples,
        // 16 must be unchanged.
        EXPECT_GT(onPlayer, 2) << name.toStdString();
        EXPECT_GE(hidden, onPlayer * 8 / 10) << name.toStdString();
        // An arrow missing altogether would also leave the legs unchanged, so about 1775 samples
        // beside him must include over 100 that differ.
        EXPECT_GT(shown, 100) << name.toStdString() << ": the arrow is drawn";
    };

    // Must come first, because the click below turns keying on for this segment.
    check("pitch-auto");

    auto* keying = editor.findChild<QToolButton*>("library.pitchKeying");
    ASSERT_TRUE(keying);
    ASSERT_TRUE(keying->isEnabled());
    QTest::mouseClick(keying, Qt::LeftButton);
    EXPECT_EQ(store.status, english ? "Click the pitch once. Add sunlit and shaded grass colors as needed."
                                    : "映像上の芝を1回クリック。日なた・日陰の色も追加できます。");
    // Frame pixel (100, 100) is grass, clear of the player and of the arrow, which starts near x =
    // 200.
    click(view, at({100, 100}));
    ASSERT_TRUE(store.project.segments[0].groundKeyEnabled.value_or(false));
    ASSERT_TRUE(store.project.segments[0].groundRGB);
    check("pitch-keyed");
}

INSTANTIATE_TEST_SUITE_P(Languages, PitchKeyingWindowTest,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace pitch_keying_window_test
} // namespace zb
