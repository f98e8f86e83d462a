/*
 * Checks the mode in which the user clicks the ground that an erased player is repaired with, and
 * the status message about that repair. Beginning the mode stores the material's id in
 * playerRepairPicking and ends the other canvas modes; a click on the picture stores repairSource
 * as one undo step and ends the mode, while a click outside keeps it running. The message is
 * worked out from the material, the running choice, the prepared key and the patches in the store.
 * The fixture starts on an erasing material in a freeze, and the tables call SetUp() again for
 * each case.
 */
#include "canvas/CanvasTestSupport.h"

#include "canvas/CanvasClick.h"
#include "repair/PlayerPitchCoverEditing.h"
#include "repair/PlayerRepairSourceEditing.h"
#include "store/PreviewSeams.h"
#include "support/LanguageScope.h"

#include <gtest/gtest.h>

namespace zb {
namespace player_repair_source_editing_test {

using test::CanvasFixture;

// A freeze clip (first) and a video clip, each with an erasing erase material; the freeze's is
// selected.
struct PlayerRepairSourceEditingTest : ::testing::Test {
    CanvasFixture f;
    // This reference is bound through f, so it must stay declared after it.
    EditorStore& s = *f.store;
    Uuid eraseID;

    static Graphic erasing(GraphicKind kind = GraphicKind::playerErase) {
        Graphic g;
        // Each call makes a new id, so the two clips' materials differ, and eraseID changes with
        // every SetUp().
        g.id = Uuid::random();
        g.kind = kind;
        g.points = {{0.40, 0.30}, {0.50, 0.60}, {0.45, 0.45}};
        g.eraseOriginal = true;
        return g;
    }

    // Replaces the graphics, selection and status but leaves the store's other fields alone, so
    // tests that call it again must reset those themselves. The status "before" is a marker:
    // finding it later proves that nothing wrote a message.
    void SetUp() override {
        const Graphic g = erasing();
        eraseID = g.id;
        f.clip(0).graphics = {g};
        f.clip(1).graphics = {erasing()};
        s.setSelected(0);
        s.setSelectedGraphic(eraseID);
        s.status = "before";
    }

    // Looked up on each call, because SetUp() replaces the graphics and a kept reference would
    // dangle.
    Graphic& material() { return f.clip(0).graphics[0]; }
};

TEST_F(PlayerRepairSourceEditingTest, BeginIsRefusedWhereTheChoiceCannotRun) {
    struct Case {
        const char* name;
        std::function<void(PlayerRepairSourceEditingTest&)> arrange;
    };
    const Case cases[] = {
        {"video clip",
         [](PlayerRepairSourceEditingTest& t) {
             // The video clip's material erases too, so the clip's kind is the only reason for the
             // refusal.
             t.s.setSelected(1);
             t.s.setSelectedGraphic(t.f.clip(1).graphics[0].id);
         }},
        {"exporting", [](PlayerRepairSourceEditingTest& t) { t.s.exporting = true; }},
        {"project busy", [](PlayerRepairSourceEditingTest& t) { t.s.setProjectBusy(true); }},
        {"erase off", [](PlayerRepairSourceEditingTest& t) { t.material().eraseOriginal = false; }},
        {"erase absent", [](PlayerRepairSourceEditingTest& t) { t.material().eraseOriginal.reset(); }},
        {"glow material",
         [](PlayerRepairSourceEditingTest& t) { t.material().kind = GraphicKind::playerGlow; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s.undoStack.clear();
        c.arrange(*this);
        // Set again after arranging, so that a changed status can only come from the call below.
        s.status = "before";
        beginChoosingPlayerRepairSource(s);
        EXPECT_FALSE(s.playerRepairPicking);
        EXPECT_EQ(s.status, "before");
        // SetUp() does not reset these two flags; left on, they would make the following cases
        // pass for the wrong reason.
        s.exporting = false;
        s.setProjectBusy(false);
    }
}

TEST_F(PlayerRepairSourceEditingTest, BeginEndsTheToolAndTheOtherCanvasModes) {
    // Turns on everything that beginning must end: a tool with two points already placed, hidden
    // graphics and protection editing.
    s.setTool(GraphicKind::arrow);
    s.pendingPoints = {{0.1, 0.1}, {0.2, 0.2}};
    s.hiddenGraphics = true;
    s.protectionEditing = true;
    beginChoosingPlayerRepairSource(s);
    EXPECT_EQ(s.playerRepairPicking, eraseID);
    EXPECT_FALSE(s.tool());
    EXPECT_TRUE(s.pendingPoints.empty());
    EXPECT_FALSE(s.hiddenGraphics);
    EXPECT_FALSE(s.protectionEditing);
    EXPECT_EQ(s.status, "補完に使う地面の中心をクリック • Escでキャンセル");
    // Starting the choice changes the mode, not the project, so there is nothing to undo.
    EXPECT_EQ(f.undoSteps(), 0u);

    // The crop and the choice exclude one another both ways.
    beginPitchCoverCrop(s);
    EXPECT_TRUE(s.pitchCoverCropping);
    EXPECT_FALSE(s.playerRepairPicking);
    beginChoosingPlayerRepairSource(s);
    EXPECT_FALSE(s.pitchCoverCropping);
    EXPECT_EQ(s.playerRepairPicking, eraseID);
}

// The picture of the preview frame, fitted into the 16:9 canvas, is where ground may be chosen:
// a 4:3 frame leaves bars at the sides.
TEST_F(PlayerRepairSourceEditingTest, AClickIsTakenOnlyOnThePicture) {
    const test::LanguageScope english(DisplayLanguage::en);
    // Fitted into 1280 × 720, 64 × 48 becomes 960 × 720 with bars of 160. So x = 0.05 (64) is in a
    // bar, while 160 / 1280 = 0.125 is the picture's edge, which still counts as inside. Without a
    // frame the whole canvas counts, its corners included.
    QImage fourThree(64, 48, QImage::Format_ARGB32_Premultiplied);
    fourThree.fill(Qt::green);
    struct Case {
        const char* name;
        std::optional<QImage> base;
        Point point;
        bool taken;
    };
    const Case cases[] = {
        {"4:3 centre", fourThree, {0.5, 0.5}, true},
        {"4:3 side bar", fourThree, {0.05, 0.5}, false},
        {"4:3 left edge of the picture", fourThree, {160.0 / 1280, 0.5}, true},
        {"no frame, a corner", std::nullopt, {0, 1}, true},
        {"no frame, outside", std::nullopt, {1.01, 0.5}, false},
        {"not a number", std::nullopt, {std::nan(""), 0.5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the ground and the undo step of the case before, so that the checks below see
        // this click alone.
        material().repairSource.reset();
        s.undoStack.clear();
        s.base = c.base;
        beginChoosingPlayerRepairSource(s);
        // The viewer's click reaches the choice through the store; it drops points that are not
        // numbers before, so those go to the command directly.
        if (std::isfinite(c.point.x))
            canvasClick(s, c.point);
        else
            pickPlayerRepairSource(s, c.point);
        if (c.taken) {
            ASSERT_TRUE(material().repairSource);
            // The point is stored as clicked, in canvas fractions, not converted to the picture's
            // own coordinates.
            EXPECT_DOUBLE_EQ(material().repairSource->x, c.point.x);
            EXPECT_FALSE(s.playerRepairPicking);
            EXPECT_EQ(s.status, "Repairing the background with your selected ground");
            EXPECT_EQ(f.undoSteps(), 1u);
        } else {
            EXPECT_FALSE(material().repairSource);
            EXPECT_EQ(s.playerRepairPicking, eraseID); // another click may follow
            EXPECT_EQ(s.status, "Choose ground inside the image");
            EXPECT_EQ(f.undoSteps(), 0u);
        }
        // A refused click leaves the choice running; end it before the next case.
        cancelChoosingPlayerRepairSource(s);
    }
}

TEST_F(PlayerRepairSourceEditingTest, ASecondPickAfterASuccessfulOneDoesNothing) {
    beginChoosingPlayerRepairSource(s);
    pickPlayerRepairSource(s, {0.2, 0.2});
    const std::string status = s.status;
    // The first pick ended the choice, so this one has no material to write to: the ground, the
    // undo count and the status must all stay.
    pickPlayerRepairSource(s, {0.8, 0.8});
    EXPECT_DOUBLE_EQ(material().repairSource->x, 0.2);
    EXPECT_EQ(f.undoSteps(), 1u);
    EXPECT_EQ(s.status, status);
}

TEST_F(PlayerRepairSourceEditingTest, APickAfterTheSelectionChangedEndsTheChoiceSilently) {
    beginChoosingPlayerRepairSource(s);
    // It is the material that changes here, not the selection: with erasing off, the pick must
    // notice that the choice no longer applies, end it and store nothing.
    material().eraseOriginal = false;
    s.status = "before";
    pickPlayerRepairSource(s, {0.2, 0.2});
    EXPECT_FALSE(s.playerRepairPicking);
    EXPECT_FALSE(material().repairSource);
    EXPECT_EQ(s.status, "before");
}

TEST_F(PlayerRepairSourceEditingTest, CancelSaysSoEvenWhenNoChoiceRuns) {
    cancelChoosingPlayerRepairSource(s);
    EXPECT_EQ(s.status, "地面の選択を終了しました");
    beginChoosingPlayerRepairSource(s);
    {
        const test::LanguageScope english(DisplayLanguage::en);
        cancelChoosingPlayerRepairSource(s);
        // The language is read when the message is made: the choice began in Japanese and ends in
        // English.
        EXPECT_EQ(s.status, "Finished choosing ground");
    }
    EXPECT_FALSE(s.playerRepairPicking);
}

TEST_F(PlayerRepairSourceEditingTest, TheStatusFollowsItsRulesInOrder) {
    const PlayerPitchCover cover{{{0.1, 0.1}, {0.2, 0.2}}, {0.45, 0.45}, {0.1, 0.1}, 12};
    struct Case {
        const char* name;
        std::function<void(PlayerRepairSourceEditingTest&)> arrange;
        // Holds the Japanese text, then the English; nullopt means that no message is shown.
        std::optional<std::pair<std::string, std::string>> expected;
    };
    const auto current = [](PlayerRepairSourceEditingTest& t) {
        // Takes the key from the present state, which makes the repair count as finished and up to
        // date. Edits that should be covered must come before this call, and edits that should
        // make it stale after it.
        t.s.playerRepairPreparedKey = currentPlayerPreparationKey(t.s);
    };
    const auto patched = [current](PlayerRepairSourceEditingTest& t) {
        current(t);
        // An empty patch is enough, since the message depends on whether one is stored under the
        // id, not on its pixels.
        t.s.playerRepairs[t.eraseID] = PlayerGroundRepair::Patch{};
    };
    const Case cases[] = {
        {"nothing selected", [](PlayerRepairSourceEditingTest& t) { t.s.setSelectedGraphic(std::nullopt); },
         std::nullopt},
        {"erase off", [](PlayerRepairSourceEditingTest& t) { t.material().eraseOriginal.reset(); },
         std::nullopt},
        {"glow", [](PlayerRepairSourceEditingTest& t) { t.material().kind = GraphicKind::playerGlow; },
         std::nullopt},
        {"a cover wins over a chosen ground and the choice",
         [&](PlayerRepairSourceEditingTest& t) {
             patched(t);
             t.material().pitchCover = cover;
             t.material().repairSource = Point{0.2, 0.2};
             t.s.playerRepairPicking = t.eraseID;
         },
         std::pair{"自分で切り抜いたピッチカバーを使用中", "Using your custom pitch cover"}},
        {"choosing, before the render finished",
         [](PlayerRepairSourceEditingTest& t) { t.s.playerRepairPicking = t.eraseID; },
         std::pair{"選手の近くの、何もない地面をクリックしてください。",
                   "Click clear ground near the original player."}},
        {"stale key",
         [&](PlayerRepairSourceEditingTest& t) {
             patched(t);
             t.material().keyTolerance = 0.2; // an edit the shown repair was not made for
         },
         std::pair{"背景を補完中…", "Repairing the background…"}},
        {"repaired from nearby ground", patched,
         std::pair{"周囲の地面で自動補完済み", "Repaired using nearby ground"}},
        {"repaired from the chosen ground",
         [&](PlayerRepairSourceEditingTest& t) {
             // Set before the key is taken, so that the repair counts as made with this ground.
             t.material().repairSource = Point{0.2, 0.2};
             patched(t);
         },
         std::pair{"選んだ地面で補完済み", "Repaired using your selected ground"}},
        {"nothing found", current,
         std::pair{"補完できる地面が見つかりません。地面を選び直すか、切り抜きを手直ししてください。",
                   "No suitable ground found. Choose another ground area or refine the cutout."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s.undoStack.clear();
        // SetUp() leaves these as they are, so each case starts here with no patch, no running
        // choice and no prepared key.
        s.playerRepairs.clear();
        s.playerRepairPicking.reset();
        s.playerRepairPreparedKey.clear();
        c.arrange(*this);
        for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
            const test::LanguageScope scope(language);
            const auto message = playerRepairMessage(s);
            if (!c.expected) {
                EXPECT_FALSE(message);
                continue;
            }
            // Comparing the optional itself makes a missing message fail as well as a wrong one.
            EXPECT_EQ(message, language == DisplayLanguage::ja ? c.expected->first : c.expected->second);
        }
    }
}

} // namespace player_repair_source_editing_test
} // namespace zb
