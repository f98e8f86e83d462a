// Playing backwards: every frame the preview's reader hands out going back is the source frame
// the playhead asks for, the frames kept are bounded and reused, and they are given back.
#include "export/ExportTestSupport.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"

#include "platform/media/FrameConverter.h"
#include "platform/media/MovieDecoder.h"
#include "platform/media/MovieProbe.h"
#include "render/BackwardFrames.h"
#include "render/FrameReader.h"
#include "render/SequentialFrames.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zb {
namespace backward_frames_test {

class BackwardFramesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { dir_ = new QTemporaryDir; }
    static void TearDownTestSuite() { delete dir_; }

    static Media movie(const char* name, int num, int den, int frames, int keyframeInterval) {
        test::TestMovieOptions o;
        o.rateNumerator = num;
        o.rateDenominator = den;
        o.frames = frames;
        o.keyframeInterval = keyframeInterval;
        o.bFrames = 2;
        const std::string path = dir_->filePath(name).toStdString();
        test::writeIndexMovie(path, o);
        const auto info = media::probeMovie(path);
        return Media{
            .id = Uuid::random(), .name = name, .path = path, .fps = info.fps, .frameCount = info.frameCount};
    }
    static int shown(const std::optional<QImage>& image) {
        return image ? test::indexShown(*image).value_or(-1) : -2;
    }
    // What two windows may hold: the memory of kWindowFrames frames each, converted to the
    // playback size (these movies are smaller than it).
    static std::size_t windowsBytes(QSize playback = {320, 180}) {
        return 2 * std::size_t(BackwardFrames::kWindowFrames) * 4 * std::size_t(playback.width()) *
               std::size_t(playback.height());
    }

    static inline QTemporaryDir* dir_ = nullptr;
};

// The timeline played backwards from its end as the preview asks: one request per frame of the
// timeline at `rate`, the stream's playback frames for video clips and the detailed frame for
// a freeze, all from one preview reader.
std::vector<std::string> playBackwards(FrameReader& reader, const Project& project, const Media& m,
                                       double rate) {
    std::vector<std::string> wrong;
    const double step = std::abs(rate) / m.fps;
    for (double t = project.duration() - 0.3 / m.fps; t >= 0; t -= step) {
        std::size_t i = 0;
        while (i + 1 < project.segments.size() &&
               t >= project.offset(i) + project.segments[i].duration(m.fps))
            ++i;
        const Segment& clip = project.segments[i];
        const double local = t - project.offset(i);
        int expected, got;
        if (clip.kind == Segment::Kind::freeze) {
            expected = int(clip.startFrame);
            got = test::indexShown(*reader.frame(m, clip.startFrame, true)).value_or(-1);
        } else {
            const double seconds = double(clip.startFrame) / m.fps + local * clip.speed;
            expected = int(std::min(std::floor(seconds * m.fps + 0.25), double(m.frameCount - 1)));
            const auto image = reader.playbackFrame(m, seconds);
            got = image ? test::indexShown(*image).value_or(-1) : -2;
        }
        if (got != expected)
            wrong.push_back("clip " + std::to_string(i) + " at " + std::to_string(t) + ": " +
                            std::to_string(got) + " for " + std::to_string(expected));
    }
    return wrong;
}

TEST_F(BackwardFramesTest, EveryFramePlayedBackwardsIsTheOneAskedFor) {
    const struct {
        const char* name;
        int num, den;
    } rates[] = {{"10.mp4", 10, 1}, {"25.mp4", 25, 1}, {"2997.mp4", 30000, 1001}, {"60.mp4", 60, 1}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.name);
        const double fps = double(r.num) / r.den;
        const int frames = int(std::lround(6 * fps));
        // A long group of pictures: more than a window between keyframes.
        const Media m = movie(r.name, r.num, r.den, frames, int(std::lround(2.5 * fps)));
        const auto f = [&](double seconds) { return std::int64_t(std::lround(seconds * fps)); };
        // A clip, a freeze of a frame of it, the same footage later at one and a half times
        // speed, and a slowed stretch from before the first clip; boundaries inside groups.
        const Project project = test::timeline(
            {m}, {test::videoClip(m, f(1.3), f(3.1)), test::freezeClip(m, f(2.0), 0.4),
                  test::videoClip(m, f(3.1), f(5.9), 1.5), test::videoClip(m, f(0.2), f(1.1), 0.5)});
        FrameReader reader(true, nullptr);
        for (const std::string& w : playBackwards(reader, project, m, -1))
            ADD_FAILURE() << w;
    }
}

// The held ← (a quarter speed), J J (twice speed) and scrubbing back in jumps, in a group of
// pictures four windows long.
TEST_F(BackwardFramesTest, SlowFastAndScrubbedBackwardsGetExactFrames) {
    const Media m = movie("long-gop.mp4", 25, 1, 200, 150);
    const Project project = test::timeline({m}, {test::videoClip(m, 0, 200)});
    for (const double rate : {-0.25, -2.0}) {
        SCOPED_TRACE(rate);
        FrameReader reader(true, nullptr);
        for (const std::string& w : playBackwards(reader, project, m, rate))
            ADD_FAILURE() << w;
    }
    FrameReader reader(true, nullptr);
    EXPECT_EQ(shown(reader.playbackFrame(m, 195 / 25.0)), 195);
    for (const int n : {190, 183, 181, 150, 149, 120, 119, 60, 3, 0}) {
        EXPECT_EQ(shown(reader.playbackFrame(m, n / 25.0)), n);
        // Every jump back takes the new road, not a forward decoder of its own.
        EXPECT_EQ(reader.playbackDecoder(m.id), nullptr) << n;
    }
}

TEST_F(BackwardFramesTest, StepsBackAndATurnForwardUseWhatIsKept) {
    const Media m = movie("steps.mp4", 25, 1, 150, 100);
    FrameReader reader(true, nullptr);
    EXPECT_EQ(shown(reader.playbackFrame(m, 90 / 25.0)), 90);
    EXPECT_EQ(reader.backwardFrames(m.id), nullptr);
    EXPECT_EQ(shown(reader.playbackFrame(m, 89 / 25.0)), 89);
    const BackwardFrames* backward = reader.backwardFrames(m.id);
    ASSERT_NE(backward, nullptr);
    EXPECT_EQ(reader.playbackDecoder(m.id), nullptr);
    for (int n = 88; n >= 80; --n)
        EXPECT_EQ(shown(reader.playbackFrame(m, n / 25.0)), n);
    // Forward again within the window, then back: all kept, read once (and the window before it
    // read ahead, not yet reached).
    for (const int n : {81, 85, 89, 84})
        EXPECT_EQ(shown(reader.playbackFrame(m, n / 25.0)), n);
    EXPECT_LE(backward->windowsRead(), 2);
    EXPECT_LE(backward->bytesKept(), windowsBytes());
    // Forward past what is kept gives it back and plays on with a forward decoder.
    EXPECT_EQ(shown(reader.playbackFrame(m, 91 / 25.0)), 91);
    EXPECT_EQ(reader.backwardFrames(m.id), nullptr);
    EXPECT_NE(reader.playbackDecoder(m.id), nullptr);
}

// A jump back answers with its own frame converted and the rest of the window as decoded; a
// frame is converted when it is first handed out or, meanwhile, as the one a stride further back.
TEST_F(BackwardFramesTest, AFrameBackIsConvertedWhenFirstHandedOutOrNext) {
    const Media m = movie("lazy.mp4", 25, 1, 150, 100);
    FrameReader reader(true, nullptr);
    reader.playbackFrame(m, 90 / 25.0);
    EXPECT_EQ(shown(reader.playbackFrame(m, 89 / 25.0)), 89);
    const BackwardFrames* backward = reader.backwardFrames(m.id);
    ASSERT_NE(backward, nullptr);
    EXPECT_GE(backward->framesKept(), std::size_t(BackwardFrames::kWindowFrames));
    EXPECT_LE(backward->framesConverted(), 2u);
    for (const int n : {88, 86, 80, 86, 88, 89})
        EXPECT_EQ(shown(reader.playbackFrame(m, n / 25.0)), n);
    // Four frames handed out, and at most one ahead of each.
    EXPECT_LE(backward->framesConverted(), 8u);
    EXPECT_GE(backward->framesConverted(), 4u);
}

// Pictures larger than the playback size are kept shrunk to it in their own format: still the
// very frames asked for, upright at the size a forward decoder gives them, in longer windows for
// the same memory. Odd and turned pictures too.
TEST_F(BackwardFramesTest, LargerPicturesAreKeptShrunkToThePlaybackSize) {
    const struct {
        const char* name;
        int width, height, rotation;
        QSize upright;
    } movies[] = {{"large.mp4", 640, 360, 0, {320, 180}},
                  {"odd.mp4", 642, 362, 0, {319, 180}},
                  {"turned.mp4", 640, 360, 90, {101, 180}}};
    const QSize playback(320, 180);
    for (const auto& f : movies) {
        SCOPED_TRACE(f.name);
        test::TestMovieOptions o;
        o.width = f.width;
        o.height = f.height;
        o.rotation = f.rotation;
        o.frames = 150;
        o.keyframeInterval = 150;
        o.bFrames = 2;
        const std::string path = dir_->filePath(f.name).toStdString();
        test::writeIndexMovie(path, o);
        const Media m{.id = Uuid::random(), .name = f.name, .path = path, .fps = 25, .frameCount = 150};
        BackwardFrames backward(m, playback);
        std::size_t most = 0, mostBytes = 0;
        for (int n = 149; n >= 0; --n) {
            const QImage image = backward.frame(n / 25.0);
            ASSERT_EQ(image.size(), f.upright) << n;
            ASSERT_EQ(test::indexShown(image, f.rotation).value_or(-1), n);
            most = std::max(most, backward.framesKept());
            mostBytes = std::max(mostBytes, backward.bytesKept());
        }
        EXPECT_LE(mostBytes, windowsBytes(f.upright));
        // Longer windows than two of frames kept as converted (less the converted ones beside them).
        EXPECT_GT(most,
                  std::size_t(2 * (BackwardFrames::kWindowFrames - BackwardFrames::kConvertedKept - 1)));
        // A jump back, then one window read ahead for the rest of the group, then the start.
        EXPECT_LE(backward.windowsRead(), 3);
    }
}

// The pictures forward play just decoded, handed over to the reader turning back, are kept within
// the memory of a window's frames converted, however large the movie: the latest of them.
TEST_F(BackwardFramesTest, PicturesHandedOverAreKeptWithinAWindowsBytes) {
    test::TestMovieOptions o;
    o.width = 640;
    o.height = 360;
    o.frames = 60;
    o.keyframeInterval = 60;
    const std::string path = dir_->filePath("handed.mp4").toStdString();
    test::writeIndexMovie(path, o);
    const Media m{.id = Uuid::random(), .name = "handed.mp4", .path = path, .fps = 25, .frameCount = 60};
    const QSize playback(160, 90);
    SequentialFrames forward(m, test::exportClip(m, 0, 60), playback, nullptr, {},
                             BackwardFrames::kWindowFrames);
    for (int n = 0; n <= 40; ++n)
        ASSERT_EQ(test::indexShown(forward.frame(n / 25.0)).value_or(-1), n);
    BackwardFrames backward(m, playback);
    backward.seed(forward.takeRecent());
    EXPECT_GT(backward.framesKept(), 0u);
    EXPECT_LT(backward.framesKept(), std::size_t(BackwardFrames::kWindowFrames));
    EXPECT_LE(backward.bytesKept(), windowsBytes(playback) / 2);
    for (int n = 40; n >= 30; --n)
        EXPECT_EQ(test::indexShown(backward.frame(n / 25.0)).value_or(-1), n);
}

// Forward play keeps as many of the pictures it decoded as a window's converted bytes hold, for
// a turn back: more of a movie decoded no larger than the playback size, fewer of a larger one.
TEST_F(BackwardFramesTest, ForwardPlayKeepsAWindowsBytesOfPictures) {
    const struct {
        int width, height;
        QSize playback;
    } cases[] = {{320, 180, {320, 180}}, {640, 360, {160, 90}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        test::TestMovieOptions o;
        o.width = c.width;
        o.height = c.height;
        o.frames = 120;
        o.keyframeInterval = 120;
        const std::string path = dir_->filePath(QString("kept%1.mp4").arg(c.width)).toStdString();
        test::writeIndexMovie(path, o);
        const Media m{.id = Uuid::random(), .name = "kept.mp4", .path = path, .fps = 25, .frameCount = 120};
        SequentialFrames forward(m, test::exportClip(m, 0, 120), c.playback, nullptr, {},
                                 BackwardFrames::kWindowFrames);
        for (int n = 0; n <= 110; ++n)
            ASSERT_EQ(test::indexShown(forward.frame(n / 25.0)).value_or(-1), n);
        const SequentialFrames::Recent recent = forward.takeRecent();
        ASSERT_FALSE(recent.pictures.empty());
        EXPECT_EQ(recent.pictures.back().first, 110 / 25.0);
        const std::size_t one = media::decodedBytes(*recent.pictures.back().second);
        const std::size_t room = windowsBytes(c.playback) / 2;
        EXPECT_LE(recent.pictures.size() * one, room);
        EXPECT_GT((recent.pictures.size() + 1) * one, room);
    }
}

// A window read ahead that would leave the first few frames of the track for a read of their
// own takes them too: played back from frame 100, the jump's window and one more reach frame 0.
TEST_F(BackwardFramesTest, TheFirstFewFramesJoinTheWindowBeforeThem) {
    const Media m = movie("first-few.mp4", 25, 1, 110, 250);
    BackwardFrames backward(m, {320, 180});
    for (int n = 100; n >= 0; --n)
        ASSERT_EQ(test::indexShown(backward.frame(n / 25.0)).value_or(-1), n);
    EXPECT_EQ(backward.windowsRead(), 2);
}

// Where a keyframe is shown, as the reader going backwards starts its windows there: from an
// index of decoding times (MP4 and MOV with B-frames), before or after the data, and in a track
// whose first frame is stamped late.
TEST_F(BackwardFramesTest, TheKeyframeBeforeATimeIsWhereItIsShown) {
    const struct {
        const char* name;
        const char* format;
        bool faststart;
        double startSeconds;
    } files[] = {{"keys.mp4", "mp4", false, 0},
                 {"first.mp4", "mp4", true, 0},
                 {"keys.mov", "mov", false, 0},
                 {"late.mp4", "mp4", false, 1.5}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        test::TestMovieOptions o;
        o.frames = 100;
        o.keyframeInterval = 25;
        o.bFrames = 2;
        o.steadyBFrames = true;
        o.format = f.format;
        o.faststart = f.faststart;
        o.startSeconds = f.startSeconds;
        const std::string path = dir_->filePath(f.name).toStdString();
        test::writeIndexMovie(path, o);
        media::MovieDecoder decoder(path);
        for (const auto& [at, keyframe] :
             {std::pair{89, 75}, {77, 75}, {60, 50}, {30, 25}, {10, 0}, {0, 0}}) {
            const auto found = decoder.keyframeBefore(at / 25.0);
            ASSERT_TRUE(found) << at;
            EXPECT_NEAR(*found, keyframe / 25.0, 0.2 / 25) << at;
        }
    }
}

TEST_F(BackwardFramesTest, KeptFramesAreBoundedAndGivenBack) {
    const Media m = movie("bounded.mp4", 25, 1, 300, 250);
    const Media other = movie("other.mp4", 25, 1, 50, 12);
    FrameReader reader(true, nullptr);
    reader.playbackFrame(m, 11.0);
    std::size_t most = 0, mostBytes = 0;
    for (int n = 274; n >= 150; --n) {
        ASSERT_EQ(shown(reader.playbackFrame(m, n / 25.0)), n);
        most = std::max(most, reader.backwardFrames(m.id)->framesKept());
        mostBytes = std::max(mostBytes, reader.backwardFrames(m.id)->bytesKept());
    }
    // A group of 250 pictures keeps two windows at the most; as decoded 4:2:0 pictures, which
    // take less than half of converted ones, they hold more than twice as many frames.
    EXPECT_LE(mostBytes, windowsBytes());
    EXPECT_GT(most, std::size_t(2 * BackwardFrames::kWindowFrames));

    // Playback stops.
    reader.releaseKeptFrames();
    EXPECT_EQ(reader.backwardFrames(m.id), nullptr);
    // Another clip's medium plays.
    reader.playbackFrame(m, 5.0);
    reader.playbackFrame(m, 4.9);
    ASSERT_NE(reader.backwardFrames(m.id), nullptr);
    EXPECT_EQ(shown(reader.playbackFrame(other, 1.0)), 25);
    EXPECT_EQ(reader.backwardFrames(m.id), nullptr);
}

// A reader that goes away, or jumps, while the window before is being read stops that reading
// (the sanitizers watch the hand-over).
TEST_F(BackwardFramesTest, AReaderGoingAwayOrJumpingStopsReadingAhead) {
    const Media m = movie("going.mp4", 25, 1, 300, 300);
    for (const int wait : {0, 2, 20}) {
        SCOPED_TRACE(wait);
        FrameReader reader(true, nullptr);
        reader.playbackFrame(m, 11.9);
        EXPECT_EQ(shown(reader.playbackFrame(m, 11.8)), 295);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        EXPECT_EQ(shown(reader.playbackFrame(m, 2.0)), 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
}

} // namespace backward_frames_test
} // namespace zb
