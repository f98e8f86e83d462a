#include "editor/EditorViewState.h"
#include "editor/ExportProgressSheet.h"
#include "editor/MediaDrop.h"
#include "editor/PanelDivider.h"
#include "model/FrameRate.h"
#include "store/ExportResolution.h"
#include "support/LanguageScope.h"

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace editor_layout_rules_test {

TEST(EditorLayoutRules, TimelineTakesAtMostHalfTheWindowButNeverLessThan100) {
    constexpr double any = std::numeric_limits<double>::infinity();
    struct Case {
        double contentHeight, timelineSize, room, expected;
    } cases[] = {
        {150, 238, any, 100},  // 72 is raised to the 100-point floor
        {1000, 238, any, 238}, // the dragged size caps it
        {834, 400, any, 400},  // 0.48 × 834 = 400.3: the full 400 first fits here
        {800, 400, any, 384},  // below that, 48 % of the window
        {100, 50, any, 50},    // the dragged size wins even over the floor
        // It gives way to the picture's room, down to the floor (a 1280 × 720 screen).
        {645, 238, 135, 135},
        {645, 238, 60, 100},
        {906, 238, 352, 238}, // where the picture has room, nothing changes
        // Only a compact window gives way: from the least window (760 high) up the sizes hold.
        {760, 238, 207, 238},
        {800, 400, 207, 384},
        {759, 238, 207, 207},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PanelLayout::timelineHeight(c.contentHeight, c.timelineSize, c.room), c.expected, 1e-9)
            << c.contentHeight << " " << c.timelineSize << " " << c.room;
}

TEST(EditorLayoutRules, SideColumnsGiveWayOnlyWhenTheWorkspaceWouldBeSqueezed) {
    using W = PanelLayout::SideWidths;
    const W lower{PanelLayout::libraryMin, PanelLayout::inspectorMin};
    struct Case {
        W dragged, lower;
        double room;
        W expected;
    } cases[] = {
        {{220, 224}, lower, 444, {220, 224}},       // exactly fits: as dragged
        {{360, 360}, lower, 1000, {360, 360}},      // a wide window: as dragged
        {{360, 360}, lower, 500, {263.75, 236.25}}, // 220 too many, taken in the ratio of the slack 140 : 180
        {{360, 180}, lower, 480, {300, 180}},       // the inspector at its bound gives nothing
        {{360, 360}, lower, 300, {220, 180}},       // never below the bounds, even when still too wide
        {{0, 360}, {0, 180}, 300, {0, 300}},        // a hidden library counts nothing
    };
    for (const Case& c : cases) {
        const W shown = PanelLayout::shownSideWidths(c.dragged, c.lower, c.room);
        EXPECT_NEAR(shown.library, c.expected.library, 1e-9) << c.dragged.library << " " << c.room;
        EXPECT_NEAR(shown.inspector, c.expected.inspector, 1e-9) << c.dragged.inspector << " " << c.room;
    }
}

TEST(EditorLayoutRules, DividerDragIsMeasuredFromItsOriginClampedAndDirected) {
    struct Case {
        bool horizontal, reversed;
        double initial, lower, upper;
        QPointF current; // the press was at (500, 500)
        double expected;
    } cases[] = {
        {false, false, 220, 220, 360, {1000, 500}, 360}, // library: 500 to the right stops at 360
        {false, false, 360, 220, 360, {0, 500}, 220},    // and far back left stops at 220
        {false, false, 220, 220, 360, {560, 900}, 280},  // vertical divider ignores y
        {false, true, 224, 180, 360, {450, 500}, 274},   // inspector grows when dragged left
        {true, true, 238, 100, 400, {500, 460}, 278},    // timeline grows when dragged up
        {true, false, 238, 100, 400, {500, 460}, 198},   // a plain horizontal divider grows downwards
        {false, false, 500, 220, 360, {501, 500}, 360},  // a size stored outside the range is clamped by the
                                                         // next drag
    };
    for (const Case& c : cases) {
        const DividerDrag drag{c.horizontal, c.reversed, c.initial, c.lower, c.upper};
        EXPECT_DOUBLE_EQ(drag.sizeAt({500, 500}, c.current), c.expected)
            << c.horizontal << c.reversed << " " << c.current.x() << "," << c.current.y();
    }
}

TEST(EditorLayoutRules, ExportSummaryAndPercentage) {
    {
        test::LanguageScope english(DisplayLanguage::en);
        EXPECT_EQ(exportSummary(ExportResolution::fullHD1080, {25, 1}, true),
                  "1080p / 25 fps • Original audio");
        EXPECT_EQ(exportSummary(ExportResolution::hd720, {30, 1}, false), "720p / 30 fps • No audio");
        EXPECT_EQ(exportSummary(ExportResolution::hd720, {30000, 1001}, false),
                  "720p / 29.97 fps • No audio");
        EXPECT_EQ(exportSummary(ExportResolution::hd720, {60000, 1001}, true),
                  "720p / 59.94 fps • Original audio");
        EXPECT_EQ(exportSummary(ExportResolution::hd720, {50, 2}, true), "720p / 25 fps • Original audio");
    }
    test::LanguageScope japanese(DisplayLanguage::ja);
    EXPECT_EQ(exportSummary(ExportResolution::fullHD1080, {25, 1}, true),
              "1080p / 25 fps • 元映像の音声あり");
    EXPECT_EQ(exportSummary(ExportResolution::hd720, {24, 1}, false), "720p / 24 fps • 音声なし");

    struct Case {
        double progress;
        const char* expected;
    } cases[] = {{0, "0%"}, {0.5, "50%"}, {0.999, "99%"}, {0.0099, "0%"}, {1, "100%"}};
    for (const Case& c : cases)
        EXPECT_EQ(exportPercentage(c.progress), c.expected) << c.progress;
}

TEST(EditorLayoutRules, DropSplitsImagesFromOtherFilesAndRefusesRemoteOnes) {
    const SplitDrop drop = splitDrop({
        QUrl::fromLocalFile("/m/a.png"),
        QUrl::fromLocalFile("/m/match.mp4"),
        QUrl("https://example.com/b.png"),
        QUrl::fromLocalFile("/m/b.JPG"),
        QUrl::fromLocalFile("/m/noextension"),
        QUrl("ftp://host/c.mov"),
        QUrl::fromLocalFile("/m/clip.mov"),
    });
    using P = std::vector<std::filesystem::path>;
    EXPECT_EQ(drop.images, (P{"/m/a.png", "/m/b.JPG"}));
    EXPECT_EQ(drop.rest, (P{"/m/match.mp4", "/m/noextension", "/m/clip.mov"}));
    ASSERT_EQ(drop.refused.size(), 2);
    EXPECT_EQ(drop.refused[0].scheme(), "https");
    EXPECT_EQ(drop.refused[1].scheme(), "ftp");
}

} // namespace editor_layout_rules_test
} // namespace zb
