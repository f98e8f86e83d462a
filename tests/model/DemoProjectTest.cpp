/*
 * Pins the content of the built-in demo document: one 15-second media item without a file, and a
 * timeline of video, two freezes that form one story, and video again. A helper gives one demo the
 * ids of another, because ids are new at each call while the rest must be equal. The checks cover
 * the built project, its text in two languages and a round trip through a package on disk.
 */
#include "model/DemoProject.h"

#include "model/Localization.h"
#include "model/ProjectFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb {
namespace demo_project_test {

// `b` with the ids of `a`, so that two demos can be compared field by field.
Project withIdsOf(Project b, const Project& a) {
    // `a` needs at least as many segments as `b`, and as many graphics in each, since the loops
    // index it by the counts of `b`. A segment's mediaID has to follow the media id it refers to.
    b.media[0].id = a.media[0].id;
    for (std::size_t i = 0; i < b.segments.size(); ++i) {
        Segment& s = b.segments[i];
        s.id = a.segments[i].id;
        s.mediaID = a.segments[i].mediaID;
        s.storyID = a.segments[i].storyID;
        for (std::size_t j = 0; j < s.graphics.size(); ++j)
            s.graphics[j].id = a.segments[i].graphics[j].id;
    }
    return b;
}

TEST(DemoProject, HasTheDocumentedTimeline) {
    const Project p = demoProject();
    EXPECT_NO_THROW(p.validate());
    EXPECT_EQ(p.name, "THE THIRD MAN");
    EXPECT_EQ(p.version, 1);
    EXPECT_FALSE(p.frameRateSettings || p.mediaStorage || p.organizerHandoff || p.organizerTimelines ||
                 p.squadPlayers);
    ASSERT_EQ(p.media.size(), 1u);
    EXPECT_EQ(p.media[0].name, "DEMO • Tactical board");
    EXPECT_FALSE(p.media[0].path.has_value());
    EXPECT_EQ(p.media[0].fps, 30);
    EXPECT_EQ(p.media[0].frameCount, 450);
    EXPECT_TRUE(p.markers.empty());

    const struct {
        Segment::Kind kind;
        std::int64_t start, end;
        double hold;
        bool story;
        std::size_t graphics;
    } rows[] = {
        {Segment::Kind::video, 0, 150, 5, false, 0},
        {Segment::Kind::freeze, 150, 151, 3, true, 1},
        {Segment::Kind::freeze, 150, 151, 3, true, 4},
        {Segment::Kind::video, 150, 450, 5, false, 0},
    };
    ASSERT_EQ(p.segments.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Segment& s = p.segments[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(s.kind, rows[i].kind);
        EXPECT_EQ(s.startFrame, rows[i].start);
        EXPECT_EQ(s.endFrame, rows[i].end);
        EXPECT_EQ(s.hold, rows[i].hold);
        EXPECT_EQ(s.speed, 1);
        EXPECT_EQ(s.storyID.has_value(), rows[i].story);
        EXPECT_EQ(s.graphics.size(), rows[i].graphics);
        EXPECT_EQ(s.mediaID, p.media[0].id);
        EXPECT_EQ(s.pitch, defaultPitchQuad());
        EXPECT_TRUE(s.playerMask);
        EXPECT_FALSE(s.perspective);
        EXPECT_EQ(s.materialLayerOrderVersion, 1);
    }
    // 150 / 30 = 5 s, two holds of 3 s and 300 / 30 = 10 s make 21. A freeze lasts for its hold,
    // while the hold of 5 on the video rows adds nothing.
    EXPECT_DOUBLE_EQ(p.duration(), 21);

    // One story of two steps: the second step keeps the first step's ring, same id.
    EXPECT_EQ(p.segments[1].storyID, p.segments[2].storyID);
    EXPECT_EQ(p.segments[2].graphics[0], p.segments[1].graphics[0]);
    EXPECT_EQ(p.previousFreeze(2), &p.segments[1]);
    // The first step's 3 s plus 1 s into the second.
    EXPECT_DOUBLE_EQ(p.storyTime(2, 1), 4);

    const auto& g = p.segments[2].graphics;
    EXPECT_EQ(g[0].kind, GraphicKind::ring);
    EXPECT_EQ(g[0].points, (std::vector<Point>{{0.42, 0.59}}));
    EXPECT_EQ(g[1].kind, GraphicKind::arrow);
    EXPECT_EQ(g[1].points, (std::vector<Point>{{0.46, 0.56}, {0.7, 0.4}}));
    EXPECT_EQ(g[2].spaceShape, SpaceShape::ellipse);
    EXPECT_EQ(g[2].points, (std::vector<Point>{{0.65, 0.22}, {0.83, 0.42}}));
    EXPECT_EQ(g[3].spaceShape, SpaceShape::rectangle);
    EXPECT_EQ(g[3].points, (std::vector<Point>{{0.47, 0.7}, {0.7, 0.83}}));
    for (const Graphic& m : g) {
        EXPECT_EQ(m.size, 1.0);
        EXPECT_EQ(m.entranceDefaultsVersion, 1);
        // The Japanese text is expected without setting a language, so the run must start with
        // Japanese preferred.
        EXPECT_EQ(m.text, "ここにスペースが生まれる");
    }
}

TEST(DemoProject, EachCallHasNewIdsAndTheCurrentLanguage) {
    const Project a = demoProject();
    const Project b = demoProject();
    EXPECT_NE(a.media[0].id, b.media[0].id);
    EXPECT_NE(a.segments[1].storyID, b.segments[1].storyID);
    EXPECT_NE(a.segments[2].graphics[3].id, b.segments[2].graphics[3].id);
    EXPECT_EQ(withIdsOf(b, a), a);

    // The text is chosen when the demo is built and then stored in it, so the override can be put
    // back before the checks and does not reach other tests.
    const auto previous = L10n::overridePreferredLanguages(std::vector<std::string>{"en-US"});
    const Project english = demoProject();
    L10n::overridePreferredLanguages(previous);
    EXPECT_EQ(english.segments[2].graphics[1].text, "Space opens here");
    Project relabelled = withIdsOf(english, a);
    for (auto& s : relabelled.segments.edit())
        for (auto& g : s.graphics.edit())
            g.text = "ここにスペースが生まれる";
    // With ids and text made alike, equality shows that the language changes nothing else.
    EXPECT_EQ(relabelled, a);
}

TEST(DemoProject, SavesAndOpensAsAPackage) {
    QTemporaryDir dir;
    const Project p = demoProject();
    const auto package = std::filesystem::path(dir.path().toStdString()) / "Demo.zembroliteproject";
    // Both the project create() returns and the one read back from disk must equal the original.
    EXPECT_EQ(ProjectFiles::create(p, package), p);
    EXPECT_EQ(ProjectFiles::read(package, false), p);
}

} // namespace demo_project_test
} // namespace zb
