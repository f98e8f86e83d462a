#include "repair/ProtectedForeground.h"

#include "render/FrameReader.h"
#include "repair/AutomaticGroundProtection.h"
#include "repair/GroundKey.h"
#include "support/FakeSegmenter.h"
#include "support/SyntheticMatch.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace zb {
namespace protected_foreground_test {

const QColor pitch(70, 140, 55);
const QColor shirt(200, 30, 30);

RGB rgbOf(QColor c) {
    return {c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0};
}

QImage scene(QRect player, QSize size = {320, 180}, QColor ground = pitch) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter(&image).fillRect(player, shirt);
    return image;
}

Media medium(const char* path) {
    Media m;
    m.id = Uuid::random();
    m.name = "clip";
    m.path = path;
    m.fps = 25;
    m.frameCount = 100;
    return m;
}

Segment clip(Segment::Kind kind, bool keyed) {
    Segment s;
    s.id = Uuid::random();
    s.kind = kind;
    if (keyed) {
        s.groundKeyEnabled = true;
        s.groundRGB = rgbOf(pitch);
    }
    return s;
}

TEST(ProtectedForeground, ARelinkedMediumIsKeyedAnew) {
    FrameReader reader(true, std::make_shared<vision::FakeSegmenter>());
    Media m = medium("first.mp4");
    const Segment s = clip(Segment::Kind::freeze, true);
    const QImage before = scene(QRect(10, 10, 20, 40));
    const QImage after = scene(QRect(200, 100, 20, 40));
    EXPECT_NE(qAlpha(protectedForeground(reader, m, 7, before, s).pixel(15, 20)), 0);
    m.path = "second.mp4"; // same id, same frame, same size, another file
    const QImage keyed = protectedForeground(reader, m, 7, after, s);
    EXPECT_EQ(qAlpha(keyed.pixel(15, 20)), 0) << "the old file's player drawn over the new file";
    EXPECT_NE(qAlpha(keyed.pixel(210, 120)), 0);
}

// The ground key's cache is shared: a frame it keyed for itself under the medium's plain frame
// id (with the same colours) must not come back as the players layer of another picture.
TEST(ProtectedForeground, KeepsItsOwnEntriesInTheSharedKeyCache) {
    FrameReader reader(true, std::make_shared<vision::FakeSegmenter>());
    const Media m = medium("match.mp4");
    const Segment s = clip(Segment::Kind::freeze, true);
    const GroundKey::Color colour = GroundKey::color(*s.groundRGB);
    const QImage elsewhere = scene(QRect(200, 100, 20, 40));
    for (const std::string& id : {m.id.toString() + ":7", m.id.toString() + ":match.mp4:7"})
        GroundKey::cachedForeground(elsewhere, id, std::span(&colour, 1), 0.085, 0.045);
    const QImage layer = protectedForeground(reader, m, 7, scene(QRect(10, 10, 20, 40)), s);
    EXPECT_NE(qAlpha(layer.pixel(15, 20)), 0);
    EXPECT_EQ(qAlpha(layer.pixel(210, 120)), 0);
}

// A freeze renders again for every edit of its materials: the same picture gives back the layer
// made before, another picture of the same frame (the file relinked) a new one.
TEST(ProtectedForeground, AFreezeLayerIsReusedOnlyForTheSamePicture) {
    // The person cut-out finds people at both places a player stands in the two pictures.
    QImage people(320, 180, QImage::Format_Grayscale8);
    people.fill(0);
    {
        QPainter painter(&people);
        painter.fillRect(QRect(10, 10, 20, 40), Qt::white);
        painter.fillRect(QRect(200, 100, 20, 40), Qt::white);
    }
    const auto layer = [&](FrameReader& reader, std::int64_t frame, const QImage& picture) {
        return protectedForeground(reader, medium("first.mp4"), frame, picture,
                                   clip(Segment::Kind::freeze, false));
    };
    FrameReader reader(true, std::make_shared<vision::FakeSegmenter>(people));
    const Media m = medium("first.mp4");
    const Segment s = clip(Segment::Kind::freeze, false);
    const QImage before = scene(QRect(10, 10, 20, 40));
    const QImage after = scene(QRect(200, 100, 20, 40));
    const QImage first = protectedForeground(reader, m, 7, before, s);
    EXPECT_EQ(protectedForeground(reader, m, 7, before, s).cacheKey(), first.cacheKey());
    const QImage second = protectedForeground(reader, m, 7, after, s);
    FrameReader fresh(true, std::make_shared<vision::FakeSegmenter>(people));
    EXPECT_NE(second, first);
    EXPECT_EQ(second, layer(fresh, 7, after)) << "the old picture's layer given for a new picture";
}

TEST(ProtectedForeground, KeyedOrAutomaticWithTheFallBacks) {
    // The person cut-out finds the player at the left; the automatic key finds both players.
    QImage personMask(320, 180, QImage::Format_Grayscale8);
    personMask.fill(0);
    QPainter(&personMask).fillRect(QRect(10, 10, 20, 40), Qt::white);
    QImage frame = scene(QRect(10, 10, 20, 40));
    QPainter(&frame).fillRect(QRect(200, 100, 20, 40), shirt);
    const QImage noPitch = scene(QRect(10, 10, 20, 40), {320, 180}, QColor(120, 120, 120));

    struct Case {
        const char* what;
        Segment::Kind kind;
        bool keyed;
        bool personFails;
        const QImage* image;
        bool left, right, ground; // shown in the layer
    };
    const auto video = Segment::Kind::video, freeze = Segment::Kind::freeze;
    const Case cases[] = {
        {"keyed video", video, true, false, &frame, true, true, false},
        {"keyed freeze, person fails", freeze, true, true, &frame, true, true, false},
        // Away from any person the cut-out finds, the automatic layer stands in front of nothing.
        {"automatic video", video, false, false, &frame, true, false, false},
        {"automatic video, person fails", video, false, true, &frame, true, true, false},
        {"automatic freeze", freeze, false, false, &frame, true, false, false},
        {"automatic freeze, person fails", freeze, false, true, &frame, true, true, false},
        {"no pitch, video: transparent", video, false, false, &noPitch, false, false, false},
        {"no pitch, freeze: the person alone", freeze, false, false, &noPitch, true, false, false},
    };
    for (const Case& c : cases) {
        auto segmenter = std::make_shared<vision::FakeSegmenter>(personMask);
        segmenter->setFailing(c.personFails);
        FrameReader reader(false, segmenter);
        const QImage layer = protectedForeground(reader, medium("a.mp4"), 3, *c.image, clip(c.kind, c.keyed));
        ASSERT_EQ(layer.size(), c.image->size()) << c.what;
        EXPECT_EQ(qAlpha(layer.pixel(20, 30)) == 255, c.left) << c.what;
        EXPECT_EQ(qAlpha(layer.pixel(210, 120)) == 255, c.right) << c.what;
        EXPECT_EQ(qAlpha(layer.pixel(100, 150)) != 0, c.ground) << c.what;
    }

    // A freeze clip where neither way finds anything passes the cut-out's error on.
    auto failing = std::make_shared<vision::FakeSegmenter>(personMask);
    failing->setFailing(true);
    FrameReader reader(false, failing);
    EXPECT_ANY_THROW(protectedForeground(reader, medium("a.mp4"), 3, noPitch, clip(freeze, false)));
}

// Shares of the truth a layer keeps (alpha at least half).
struct Kept {
    double players = 0, grass = 0, lines = 0, shade = 0;
};

Kept measure(const test::SyntheticMatch& match, int i, const QImage& layer) {
    const QImage truth = match.playerMask(i), lines = match.lineMask(i);
    const int w = layer.width(), h = layer.height();
    const QPointF ball = match.ball(i);
    const double ballReach = match.ballRadius() + 3;
    std::int64_t players = 0, keptPlayers = 0, grass = 0, keptGrass = 0, line = 0, keptLine = 0, shade = 0,
                 keptShade = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool kept = qAlpha(layer.pixel(x, y)) >= 128;
            const int t = qGray(truth.pixel(x, y));
            if (t == 255) {
                ++players;
                keptPlayers += kept;
                continue;
            }
            if (t != 0 || std::hypot(x - ball.x(), y - ball.y()) < ballReach) continue;
            if (qGray(lines.pixel(x, y))) {
                ++line;
                keptLine += kept;
            } else if (x < 0.7 * w - 0.4 * w * y / h) { // under the stands' shade
                ++shade;
                keptShade += kept;
            } else {
                ++grass;
                keptGrass += kept;
            }
        }
    const auto share = [](std::int64_t k, std::int64_t n) { return n ? double(k) / double(n) : 0.0; };
    return {share(keptPlayers, players), share(keptGrass, grass), share(keptLine, line),
            share(keptShade, shade)};
}

TEST(ProtectedForeground, KeepsThePlayersAndDropsTheGrassOfASyntheticMatch) {
    test::SyntheticMatchOptions o;
    o.stadiumShade = true;
    o.frameCount = 30;
    const test::SyntheticMatch match(o);
    const QImage first = match.frame(0);
    // One grass sample per shade, as a user picks them: sunlit and in the stands' shade, each on
    // a mowing stripe and between stripes (stripes start at x = 0, 128 pixels wide).
    std::vector<GroundKey::Color> picked;
    for (const QPoint at : {QPoint(1000, 100), QPoint(1100, 100), QPoint(64, 600), QPoint(192, 600)}) {
        ASSERT_EQ(qGray(match.playerMask(0).pixel(at)), 0);
        ASSERT_EQ(qGray(match.lineMask(0).pixel(at)), 0);
        picked.push_back(*GroundKey::sample(first, {at.x() / 1280.0, at.y() / 720.0}));
    }
    for (const int i : {0, 12, 29}) {
        const QImage frame = match.frame(i);
        const Kept keyed = measure(match, i, GroundKey::foreground(frame, picked, 0.085, 0.045));
        const auto automatic = GroundKey::automaticForeground(frame);
        ASSERT_TRUE(automatic);
        const Kept found = measure(match, i, *automatic);
        for (const auto& [name, k] : {std::pair{"keyed", keyed}, std::pair{"automatic", found}}) {
            SCOPED_TRACE(std::string(name) + " frame " + std::to_string(i));
            EXPECT_GE(k.players, 0.9);
            EXPECT_LE(k.grass, 0.03);
            std::cout << name << " frame " << i << ": players " << k.players << ", grass " << k.grass
                      << ", lines " << k.lines << ", stands' shade " << k.shade << "\n";
        }
    }
}

} // namespace protected_foreground_test
} // namespace zb
