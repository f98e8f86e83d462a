// The status line after each step a user takes: a command's message stands while what it speaks
// about is on screen, and gives way to the editor's own line for the new state when its tool is
// disarmed, its recording left, its material undone or changed, or another clip is shown.

#include "canvas/CanvasClick.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/CanvasTools.h"
#include "model/Localization.h"
#include "repair/ClickPlayerCutout.h"
#include "support/LanguageScope.h"

#include <QCoreApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace status_line_test {

using K = GraphicKind;

struct StatusLineTest : ::testing::Test {
    test::LanguageScope language{DisplayLanguage::ja};
    test::CanvasFixture f; // a freeze clip, then a video clip
    EditorStore& s = *f.store;

    void disarm() {
        s.setTool(std::nullopt);
        s.pendingPoints.clear();
        s.markChanged();
    }
    void addPlayerMove() {
        // A player cut out of a grass frame, as a click on him makes it.
        QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
        frame.fill(QColor(60, 140, 50));
        QPainter p(&frame);
        p.fillRect(QRect(628, 320, 24, 84), QColor(210, 30, 30));
        p.end();
        Graphic move = ClickPlayerCutout::make(frame, {0.5, 360.0 / 720}, std::nullopt, 0.085);
        move.kind = K::playerMove;
        s.checkpoint();
        s.mutableSegment()->graphics.push_back(move);
        s.setSelectedGraphic(move.id);
        s.refresh();
        s.markChanged();
    }
};

TEST_F(StatusLineTest, EachStepLeavesTheLineOfWhatIsOnScreen) {
    const std::string freeze = "FREEZE • 素材を選び、映像上に配置";
    const std::string moveHint = "白い点を移動先へドラッグ · 切り抜きは右側で手直しできます";
    const auto placeName = [&](K kind) { return displayName(kind) + " • 映像上をクリックして配置"; };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string expected;
    };
    const Step steps[] = {
        {"a freeze shown", [&] { s.choose(0); }, freeze},
        {"a ring tool armed", [&] { activate(s, K::manToMan); }, placeName(K::manToMan)},
        {"the tool disarmed", [&] { disarm(); }, freeze},
        {"another clip shown", [&] { s.choose(1); }, ""},
        {"a pitch recording asked for", [&] { beginPitchRecording(s); },
         "ピッチ上の広い範囲を時計回りに4点指定してください"},
        {"the recording left for the text tool", [&] { activate(s, K::text); }, placeName(K::text)},
        {"the text tool disarmed", [&] { disarm(); }, ""},
        {"a player move added on the freeze",
         [&] {
             s.choose(0);
             addPlayerMove();
         },
         "周囲の地面で自動補完済み"},
        {"a name tool armed there", [&] { activate(s, K::name); }, placeName(K::name)},
        {"the name placed",
         [&] {
             canvasClick(s, {0.3, 0.3});
         },
         displayName(K::name) + "を追加しました • 白い点をドラッグして位置を調整"},
        {"the placed name changed", [&] { s.editGraphic([](Graphic& g) { g.size = 2; }); }, moveHint},
        {"the name's change undone", [&] { s.undo(); }, moveHint},
        {"the name undone", [&] { s.undo(); }, moveHint},
        {"the move undone", [&] { s.undo(); }, freeze},
        {"the video shown", [&] { s.choose(1); }, ""},
        {"an edit's message", [&] { s.mark(); }, "候補マーカーを追加"},
        {"its edit undone", [&] { s.undo(); }, ""},
    };
    for (const Step& step : steps) {
        step.act();
        // Renders come back and the round of changes ends, as between two clicks.
        f.runWorker();
        EXPECT_EQ(s.status.text(), step.expected) << step.what;
    }
}

TEST_F(StatusLineTest, AMessageStandsUntilTheNextRoundOfChangesAndPromptsFollowTheLanguage) {
    s.choose(0);
    activate(s, K::arrow);
    QCoreApplication::processEvents();
    // Points clicked for the tool keep its prompt; so does a selection the tool does not end.
    canvasClick(s, {0.2, 0.2});
    QCoreApplication::processEvents();
    EXPECT_EQ(s.status.text(), displayName(K::arrow) + " • 映像上をクリックして配置");
    {
        test::LanguageScope english(DisplayLanguage::en);
        disarm();
        activate(s, K::arrow);
        QCoreApplication::processEvents();
        EXPECT_EQ(s.status.text(), displayName(K::arrow) + " • Click the video to place");
        disarm();
        QCoreApplication::processEvents();
        EXPECT_EQ(s.status.text(), "FREEZE • Choose a graphic and place it on the video");
    }
}

} // namespace status_line_test
} // namespace zb
