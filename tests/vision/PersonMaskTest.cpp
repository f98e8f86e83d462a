#include "platform/vision/GrassKeySegmenter.h"
#include "support/FakeSegmenter.h"
#include "support/SyntheticMatch.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace zb::vision {
namespace person_mask_test {

using test::SyntheticMatch;
using test::SyntheticMatchOptions;

// Pixels at or above half intensity count as set: masks may have soft edges.
bool on(const QImage& grey, int x, int y) {
    return grey.constScanLine(y)[x] >= 128;
}

double intersectionOverUnion(const QImage& a, const QImage& b) {
    std::int64_t both = 0, either = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            both += on(a, x, y) && on(b, x, y);
            either += on(a, x, y) || on(b, x, y);
        }
    return either == 0 ? 1.0 : double(both) / double(either);
}

// Line pixels away from every player: what the mask shows there is line the key failed to drop.
struct LineLeak {
    std::int64_t linePixels = 0;
    std::int64_t masked = 0;
};

LineLeak lineLeak(const QImage& mask, const QImage& lines, const QImage& players, int margin) {
    LineLeak leak;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            if (!on(lines, x, y)) continue;
            bool nearPlayer = false;
            for (int dy = -margin; dy <= margin && !nearPlayer; ++dy)
                for (int dx = -margin; dx <= margin && !nearPlayer; ++dx) {
                    const int px = x + dx, py = y + dy;
                    nearPlayer =
                        px >= 0 && py >= 0 && px < mask.width() && py < mask.height() && on(players, px, py);
                }
            if (nearPlayer) continue;
            ++leak.linePixels;
            leak.masked += on(mask, x, y);
        }
    return leak;
}

// Any value above zero counts here: a faint mask still lifts pixels over the materials.
std::int64_t nonZeroPixels(const QImage& grey) {
    std::int64_t n = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            n += grey.constScanLine(y)[x] != 0;
    return n;
}

bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), std::size_t(a.width())) != 0) return false;
    return true;
}

struct ClipCase {
    std::string name;
    SyntheticMatchOptions options;
};

std::vector<ClipCase> clipCases() {
    SyntheticMatchOptions pan;
    pan.panPerFrame = 6;
    pan.seed = 2;
    SyntheticMatchOptions yellowish;
    yellowish.grass = QColor(105, 150, 50);
    yellowish.noise = 8;
    yellowish.seed = 3;
    SyntheticMatchOptions plain;
    plain.stripes = false;
    plain.shadows = false;
    plain.players = 16;
    plain.seed = 4;
    SyntheticMatchOptions shade;
    shade.stadiumShade = true;
    shade.panPerFrame = 3;
    shade.seed = 6;
    SyntheticMatchOptions fullHd;
    fullHd.width = 1920;
    fullHd.height = 1080;
    fullHd.panPerFrame = 4;
    fullHd.seed = 5;
    return {{"stripesAndShadows", {}},    {"cameraPan", pan},      {"yellowishNoisyGrass", yellowish},
            {"crowdedPlainPitch", plain}, {"stadiumShade", shade}, {"fullHd", fullHd}};
}

TEST(PersonMask, MatchesThePlayersAndLeavesOutLines) {
    for (const auto& c : clipCases()) {
        const SyntheticMatch clip(c.options);
        GrassKeySegmenter segmenter;
        for (int i : {5, 40}) {
            SCOPED_TRACE(c.name + " frame " + std::to_string(i));
            const QImage frame = clip.frame(i);
            const QImage mask = segmenter.mask(frame);
            ASSERT_EQ(mask.format(), QImage::Format_Grayscale8);
            ASSERT_EQ(mask.size(), frame.size());
            const QImage truth = clip.playerMask(i);
            EXPECT_GE(intersectionOverUnion(mask, truth), 0.8);
            const auto leak = lineLeak(mask, clip.lineMask(i), truth, c.options.height / 90);
            ASSERT_GT(leak.linePixels, 1000);
            EXPECT_LE(leak.masked, leak.linePixels / 200) << "line pixels in the mask";
        }
    }
}

TEST(PersonMask, EmptyPitchGivesAnEmptyMask) {
    SyntheticMatchOptions bare;
    bare.players = 0;
    bare.ball = false;
    SyntheticMatchOptions shaded = bare;
    shaded.stadiumShade = true;
    shaded.panPerFrame = 8;
    shaded.noise = 8;
    for (const auto& options : {bare, shaded}) {
        const SyntheticMatch clip(options);
        GrassKeySegmenter segmenter;
        for (int i : {0, 30})
            EXPECT_EQ(nonZeroPixels(segmenter.mask(clip.frame(i))), 0) << "frame " << i;
    }
}

TEST(PersonMask, AnySizeGivesAMaskOfThatSize) {
    GrassKeySegmenter segmenter;
    EXPECT_TRUE(segmenter.mask(QImage()).isNull());
    struct Case {
        int width, height;
        bool checkQuality; // big enough for players of a few pixels
    };
    for (const auto& c : std::vector<Case>{{1, 1, false},
                                           {2, 7, false},
                                           {7, 3, false},
                                           {33, 17, false},
                                           {641, 359, true},
                                           {1281, 721, true},
                                           {721, 1281, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SyntheticMatchOptions options;
        options.width = c.width;
        options.height = c.height;
        const SyntheticMatch clip(options);
        const QImage mask = segmenter.mask(clip.frame(10));
        ASSERT_EQ(mask.format(), QImage::Format_Grayscale8);
        ASSERT_EQ(mask.size(), QSize(c.width, c.height));
        if (c.checkQuality) {
            EXPECT_GE(intersectionOverUnion(mask, clip.playerMask(10)), 0.8);
        }
    }
}

QImage filled(const QColor& colour) {
    QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

QImage colourNoise(int seed) {
    QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(seed);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
    return image;
}

QImage hueSweep() {
    QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    for (int x = 0; x < image.width(); ++x) {
        p.setPen(QColor::fromHsv(x * 359 / image.width(), 200, 220));
        p.drawLine(x, 0, x, image.height());
    }
    return image;
}

// A crowd shot: the stands fill the frame above a strip of pitch.
QImage crowdOverAStripOfPitch() {
    QImage image = colourNoise(3);
    QPainter p(&image);
    p.fillRect(QRect(0, 300, 640, 60), QColor(70, 140, 55));
    return image;
}

// Frames without a pitch to key (title cards, crowd shots, a close-up of the stands): protecting
// most of the frame would hide every material, so the mask stays empty.
TEST(PersonMask, FramesWithoutAPitchGiveAnEmptyMask) {
    const std::vector<std::pair<std::string, QImage>> frames = {
        {"red", filled(QColor(200, 30, 30))},
        {"grey", filled(QColor(128, 128, 128))},
        {"black", filled(Qt::black)},
        {"white", filled(Qt::white)},
        {"transparent", filled(Qt::transparent)},
        {"colourNoise", colourNoise(1)},
        {"hueSweep", hueSweep()},
        {"crowd", crowdOverAStripOfPitch()},
    };
    GrassKeySegmenter segmenter;
    for (const auto& [name, frame] : frames) {
        const QImage mask = segmenter.mask(frame);
        ASSERT_EQ(mask.size(), frame.size()) << name;
        EXPECT_EQ(nonZeroPixels(mask), 0) << name;
    }
}

// Mask pixels inside `area` farther than `margin` from every player.
std::int64_t maskedAwayFromPlayers(const QImage& mask, const QImage& players, const QRect& area, int margin) {
    std::int64_t n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!mask.constScanLine(y)[x]) continue;
            bool nearPlayer = false;
            for (int dy = -margin; dy <= margin && !nearPlayer; dy += 2)
                for (int dx = -margin; dx <= margin && !nearPlayer; dx += 2) {
                    const int px = x + dx, py = y + dy;
                    nearPlayer =
                        px >= 0 && py >= 0 && px < mask.width() && py < mask.height() && on(players, px, py);
                }
            n += !nearPlayer;
        }
    return n;
}

// Only people stand in front of the materials: ground that is not grass (a road, a running
// track) is no player, nor are the stands or the advertising boards, while the people on the
// road or the track and on the grass are masked whole.
TEST(PersonMask, OtherGroundIsNoPlayerAndThePeopleOnItAre) {
    struct Case {
        std::string name;
        QRect area; // where the scenery is, in the 1280 × 720 frame
        std::function<void(QPainter&, const QRect&)> paint;
        QPointF onIt; // feet of a player standing on it (or in front of it)
    };
    const std::vector<Case> cases = {
        {"grey road",
         QRect(0, 380, 1280, 150),
         [](QPainter& p, const QRect& r) { p.fillRect(r, QColor(118, 118, 122)); },
         {400, 470}},
        {"running track",
         QRect(0, 400, 1280, 170),
         [](QPainter& p, const QRect& r) {
             p.fillRect(r, QColor(170, 80, 60));
             p.setPen(QPen(QColor(240, 240, 240), 3));
             for (int lane = 1; lane < 4; ++lane)
                 p.drawLine(r.left(), r.top() + 42 * lane, r.right(), r.top() + 42 * lane);
         },
         {400, 470}},
        {"stands",
         QRect(0, 0, 1280, 150),
         [](QPainter& p, const QRect& r) {
             std::mt19937 random(5);
             for (int y = r.top(); y < r.bottom(); y += 6)
                 for (int x = r.left(); x < r.right(); x += 6)
                     p.fillRect(x, y, 6, 6,
                                QColor(int(random() % 256), int(random() % 256), int(random() % 256)));
         },
         {400, 470}},
        {"advertising boards",
         QRect(0, 110, 1280, 40),
         [](QPainter& p, const QRect& r) {
             const QColor colours[] = {QColor(20, 40, 160), QColor(220, 30, 30), QColor(250, 200, 0)};
             QFont font;
             font.setPixelSize(28);
             font.setBold(true);
             p.setFont(font);
             p.setPen(Qt::white);
             for (int k = 0; k < 8; ++k) {
                 const QRect board(r.left() + k * 160, r.top(), 160, r.height());
                 p.fillRect(board, colours[k % 3]);
                 p.drawText(board, Qt::AlignCenter, "ZEMBRO");
             }
         },
         {400, 470}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticMatchOptions options;
        options.players = 0;
        options.ball = false;
        options.scenery = [&c](QPainter& p, int) { c.paint(p, c.area); };
        SyntheticMatch clip(options);
        clip.setRunners({SyntheticMatch::straightRunner(c.onIt, {1.5, 0}, true),
                         SyntheticMatch::straightRunner({820, 330}, {-1.5, 0.3}, false)});
        GrassKeySegmenter segmenter;
        for (int i : {0, 12}) {
            const QImage mask = segmenter.mask(clip.frame(i));
            const QImage truth = clip.playerMask(i);
            EXPECT_EQ(maskedAwayFromPlayers(mask, truth, c.area, 6), 0) << "frame " << i;
            EXPECT_GE(intersectionOverUnion(mask, truth), 0.8) << "frame " << i;
        }
    }
}

TEST(PersonMask, PixelFormatDoesNotChangeTheMask) {
    const SyntheticMatch clip;
    const QImage frame = clip.frame(12);
    GrassKeySegmenter segmenter;
    const QImage expected = segmenter.mask(frame).copy();
    ASSERT_GT(nonZeroPixels(expected), 1000);
    for (auto format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGBA8888, QImage::Format_RGBX8888,
          QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGB888, QImage::Format_BGR888})
        EXPECT_TRUE(samePixels(segmenter.mask(frame.convertToFormat(format)), expected))
            << "format " << format;
}

// A frame's two by two means, rounded down as the segmenter's own halving rounds them.
QImage halvedDown(const QImage& frame) {
    const QImage f = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage halved(f.width() / 2, f.height() / 2, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < halved.height(); ++y)
        for (int x = 0; x < halved.width(); ++x) {
            const QRgb a = f.pixel(2 * x, 2 * y), b = f.pixel(2 * x + 1, 2 * y),
                       c = f.pixel(2 * x, 2 * y + 1), d = f.pixel(2 * x + 1, 2 * y + 1);
            const auto mean = [&](int (*channel)(QRgb)) {
                return (channel(a) + channel(b) + channel(c) + channel(d)) / 4;
            };
            halved.setPixel(x, y, qRgba(mean(qRed), mean(qGreen), mean(qBlue), mean(qAlpha)));
        }
    return halved;
}

TEST(PersonMask, AGivenHalvedFrameIsReadAsTheFramesOwnHalving) {
    // Frames analysed at half their size read the given halving: with the same values, the same
    // mask. Where it cannot serve (another size, a frame analysed whole), it is left unread.
    struct Case {
        QSize frame;
        bool readsHalving;
    };
    for (const Case c : {Case{{1280, 720}, true}, Case{{1920, 1080}, true}, Case{{640, 360}, false}}) {
        SCOPED_TRACE(c.frame.width());
        SyntheticMatchOptions options;
        options.width = c.frame.width();
        options.height = c.frame.height();
        options.panPerFrame = 4;
        const QImage frame = SyntheticMatch(options).frame(9);
        GrassKeySegmenter segmenter;
        const QImage expected = segmenter.mask(frame).copy();
        ASSERT_GT(nonZeroPixels(expected), 500);
        EXPECT_TRUE(samePixels(segmenter.maskWithHalved(frame, halvedDown(frame)), expected));
        // A halving of other pixels changes the mask only where it is read.
        QImage other = halvedDown(frame);
        other.fill(QColor(200, 30, 30));
        EXPECT_EQ(nonZeroPixels(segmenter.maskWithHalved(frame, other)) == 0, c.readsHalving)
            << "a halving without grass gives an empty mask";
        EXPECT_TRUE(samePixels(segmenter.maskWithHalved(frame, other.copy(0, 0, 10, 10)), expected));
    }
}

// The segmenter reuses its buffers: a mask a caller still holds must never change, and callers on
// several threads sharing one segmenter get the masks they would get alone.
TEST(PersonMask, MasksHandedOutStayTheirOwn) {
    SyntheticMatchOptions options;
    options.panPerFrame = 10;
    const SyntheticMatch clip(options);
    std::vector<QImage> frames, expected;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(clip.frame(i * 12));
        expected.push_back(GrassKeySegmenter().mask(frames.back()).copy());
    }
    ASSERT_FALSE(samePixels(expected[0], expected[3]));

    GrassKeySegmenter shared;
    std::vector<QImage> held;
    for (int round = 0; round < 2; ++round)
        for (const auto& frame : frames)
            held.push_back(shared.mask(frame));
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_TRUE(samePixels(held[i], expected[i % 4])) << "held mask " << i;

    std::vector<int> mismatches(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < 6; ++n) {
                const int i = (n + 2 * t) % 4;
                mismatches[t] += !samePixels(shared.mask(frames[i]), expected[i]);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(2, 0));
}

// A mask let go gives its buffer to the next one, which is cleared only where the last one was
// written: each mask of a sequence of frames, players here and there, no pitch at all, players
// again, must be the mask a fresh segmenter makes of its frame.
TEST(PersonMask, MasksMadeOneAfterAnotherShowNothingOfTheLastOnes) {
    SyntheticMatchOptions options;
    options.width = 640;
    options.height = 360;
    options.panPerFrame = 10;
    options.players = 16;
    const SyntheticMatch clip(options);
    const std::vector<std::pair<std::string, QImage>> frames{
        {"frame 0", clip.frame(0)},          {"frame 30", clip.frame(30)}, {"no pitch", filled(QColor(90, 90, 95))},
        {"crowd", crowdOverAStripOfPitch()}, {"frame 5", clip.frame(5)},   {"frame 0 again", clip.frame(0)}};
    GrassKeySegmenter reused;
    for (const auto& [name, frame] : frames) {
        const QImage expected = GrassKeySegmenter().mask(frame);
        const QImage mask = reused.mask(frame);
        EXPECT_TRUE(samePixels(mask, expected)) << name;
    }
}

// Readers under test get their masks from the fake: it must honour the same contract.
TEST(PersonMask, FakeSegmenterAnswersWithItsMaskAtTheFrameSize) {
    QImage given(4, 2, QImage::Format_Grayscale8);
    given.fill(0);
    given.scanLine(0)[0] = 255;
    FakeSegmenter fake(given);
    const QImage mask = fake.mask(QImage(8, 4, QImage::Format_ARGB32_Premultiplied));
    ASSERT_EQ(mask.size(), QSize(8, 4));
    EXPECT_EQ(mask.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(mask.pixel(1, 1)), 255);
    EXPECT_EQ(qGray(mask.pixel(7, 3)), 0);
    EXPECT_EQ(nonZeroPixels(FakeSegmenter().mask(QImage(5, 3, QImage::Format_RGB32))), 0);
    fake.setFailing(true);
    EXPECT_ANY_THROW(fake.mask(QImage(8, 4, QImage::Format_RGB32)));
    EXPECT_EQ(fake.calls(), 2);
}

} // namespace person_mask_test
} // namespace zb::vision
