// A chest click with the erase tool on a player filling much of a real match photo, in the
// running editor window: the box around the click lies inside his shirt, so the click is refused
// with the text of a failed cut-out in the window's status line, no material comes in, and the
// viewer shows him as filmed (no patch over a piece of his shirt); so are clicks on other pieces of
// him. Screenshots go to ZB_SHOT_DIR when set, in both languages.

#include "display/PlayerToolClicks.h"
#include "display/SettledWindow.h"
#include "display/XKeyboard.h"
#include "editor/EditorView.h"
#include "model/Localization.h"
#include "support/LanguageScope.h"
#include "support/PeopleFootage.h"
#include "support/WaitUntil.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace zb {
namespace refused_chest_click_window_test {

// A still movie of the real match photo in `dir`, the player filling much of it; none when the
// photo is not installed.
std::string closeUpMovie(const QTemporaryDir& dir) {
    const QImage photo = test::matchPhoto();
    if (photo.isNull()) return {};
    const std::string movie = QDir(dir.path()).filePath("closeup.mp4").toStdString();
    test::writeStillMovie(movie, photo.convertToFormat(QImage::Format_RGB32));
    return movie;
}

struct RefusedChestClickUnderWindowManager : ::testing::TestWithParam<DisplayLanguage> {
    static void SetUpTestSuite() { Studio::install(); }
};

TEST_P(RefusedChestClickUnderWindowManager, AClickInsideAPlayerFillingThePictureSaysSoAndLaysNoPatch) {
    const test::LanguageScope language(GetParam());
    QTemporaryDir dir;
    const std::string movie = closeUpMovie(dir);
    ASSERT_FALSE(movie.empty()) << "the match photo is missing (scripts/setup installs Debian's opencv-doc)";
    test::XKeyboard input;
    ASSERT_TRUE(input.ready()) << "no X server or XTest";
    test::PlayerToolWindow window("Close-up");
    EditorStore& store = window.store;
    EditorView& editor = window.editor;
    ASSERT_TRUE(window.active());
    test::fitOnScreen(editor);
    CanvasView* canvas = test::freezeMovieAt(window, input, movie, 12);
    ASSERT_TRUE(canvas);
    // His chest, below the letters on his shirt.
    const Point chest{0.444, 0.4825};
    const test::LiveCanvasGeometry geometry(canvas);
    test::armPlayerTool(editor, input, store, GraphicKind::playerErase);
    const QImage before = canvas->grab().toImage();
    EXPECT_FALSE(test::clickPlayer(
        store, input, canvas->mapToGlobal(geometry.viewPoint(chest, canvas->editingViewport()).toPoint()),
        0));
    EXPECT_TRUE(store.segment()->graphics.empty());
    const std::string refused = L10n::text("選手を切り抜けませんでした。");
    EXPECT_EQ(store.status.text(), refused);
    auto* line = editor.findChild<QLabel*>("statusLine");
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(
        editor.screen()->availableGeometry().contains(QRect(line->mapToGlobal(QPoint(0, 0)), line->size())))
        << "the status line is off the screen";
    EXPECT_EQ(line->text().toStdString(), refused);
    test::shootScreen("refused-chest-click", GetParam() == DisplayLanguage::en ? "-en.png" : "-ja.png");

    // The viewer still shows his shirt as filmed about the click.
    const QImage after = canvas->grab().toImage();
    ASSERT_EQ(after.size(), before.size());
    const QPointF at = geometry.viewPoint(chest, canvas->editingViewport()) * after.devicePixelRatio();
    int changed = 0, pixels = 0;
    for (int dy = -20; dy <= 20; ++dy)
        for (int dx = -12; dx <= 12; ++dx) {
            const int x = int(at.x()) + dx, y = int(at.y()) + dy;
            if (!after.rect().contains(x, y)) continue;
            ++pixels;
            changed += test::difference(after.pixel(x, y), before.pixel(x, y)) > 12;
        }
    ASSERT_GT(pixels, 0);
    EXPECT_LE(changed, pixels / 50) << changed << " of " << pixels << " pixels about the click changed";
    store.dirty = false;
    editor.close();
}

struct CloseUpClicksUnderWindowManager : ::testing::Test {
    static void SetUpTestSuite() { Studio::install(); }
};

// Clicks with the erase tool all over the same player, where a box of the click holds his knee, a
// sock, strands of his hair, his thigh, the shoe of his stretched leg or its shin, or a piece taller
// for its width amid more of him that no person is seen in (the hem of his shirt, the shin of his
// bent leg): each is refused, and no patch is laid over a piece of him.
TEST_F(CloseUpClicksUnderWindowManager, ClicksOnPiecesOfHimAreRefused) {
    const test::LanguageScope language(DisplayLanguage::en);
    QTemporaryDir dir;
    const std::string movie = closeUpMovie(dir);
    ASSERT_FALSE(movie.empty()) << "the match photo is missing (scripts/setup installs Debian's opencv-doc)";
    test::XKeyboard input;
    ASSERT_TRUE(input.ready()) << "no X server or XTest";
    test::PlayerToolWindow window("Close-up");
    EditorStore& store = window.store;
    EditorView& editor = window.editor;
    ASSERT_TRUE(window.active());
    test::fitOnScreen(editor);
    CanvasView* canvas = test::freezeMovieAt(window, input, movie, 12);
    ASSERT_TRUE(canvas);
    const test::LiveCanvasGeometry geometry(canvas);
    const struct {
        const char* piece;
        Point at;
    } clicks[] = {{"knee", {0.4441, 0.7778}},
                  {"sock", {0.7039, 0.7222}},
                  {"hair", {0.4359, 0.1813}},
                  {"thigh", {0.6266, 0.693}},
                  {"shoe", {0.7697, 0.7982}},
                  {"shin", {0.7104, 0.7514}},
                  {"shirt's hem", {0.3947, 0.6579}},
                  {"bent leg's shin", {0.4539, 0.8684}}};
    // The viewer as it shows him with the tool armed: on a short window the row of a placement's
    // points takes its room from the picture once its tool is armed.
    test::armPlayerTool(editor, input, store, GraphicKind::playerErase);
    const QImage before = canvas->grab().toImage();
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.piece);
        test::armPlayerTool(editor, input, store, GraphicKind::playerErase);
        const std::size_t materials = store.segment()->graphics.size();
        EXPECT_FALSE(test::clickPlayer(
            store, input,
            canvas->mapToGlobal(geometry.viewPoint(click.at, canvas->editingViewport()).toPoint()),
            materials));
        EXPECT_EQ(store.status.text(), "Could not cut out the player.");
    }
    EXPECT_TRUE(store.segment()->graphics.empty());
    test::shootScreen("close-up-clicks-refused");
    // The viewer shows him as filmed.
    const QImage after = canvas->grab().toImage();
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (int y = 0; y < after.height(); y += 4)
        for (int x = 0; x < after.width(); x += 4)
            changed += test::difference(after.pixel(x, y), before.pixel(x, y)) > 12;
    EXPECT_LE(changed, after.width() * after.height() / 16 / 100);
    store.dirty = false;
    editor.close();
}

INSTANTIATE_TEST_SUITE_P(Languages, RefusedChestClickUnderWindowManager,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace refused_chest_click_window_test
} // namespace zb
