#include "tracking/TrackingFrames.h"
#include "platform/media/MovieDecoder.h"
#include "support/TestMovies.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb {
namespace tracking_frames_test {

struct IndexMovie {
    QTemporaryDir dir;
    Media media;
    explicit IndexMovie(int bFrames = 0) {
        test::TestMovieOptions options;
        options.frames = 60;
        options.rateNumerator = 30;
        options.bFrames = bFrames;
        options.steadyBFrames = true;
        const std::string path = dir.filePath("index.mp4").toStdString();
        test::writeIndexMovie(path, options);
        media = Media{.id = Uuid::random(), .name = "index", .path = path, .fps = 30, .frameCount = 60};
    }
};

// Both readers hand out each asked frame, showing its own index, with the very same pixels.
void expectSameFrames(TrackingFrames& reference, TrackingFrames& reader,
                      const std::vector<std::int64_t>& asked) {
    for (const std::int64_t f : asked) {
        const auto expected = reference.frame(f);
        const auto image = reader.frame(f);
        ASSERT_TRUE(expected && image);
        EXPECT_EQ(test::indexShown(*image), int(f));
        EXPECT_TRUE(*image == *expected) << "frame " << f;
    }
}

TEST(TrackingFrames, ForwardRunsDecodeOnceAndBackwardRunsInBlocks) {
    IndexMovie movie;
    {
        TrackingFrames frames(movie.media, QSize(320, 180));
        for (std::int64_t f = 5; f <= 41; f += 2) {
            const auto image = frames.frame(f);
            ASSERT_TRUE(image);
            EXPECT_EQ(test::indexShown(*image), int(f));
        }
        EXPECT_EQ(frames.decodersOpened(), 1);
    }
    {
        TrackingFrames frames(movie.media, QSize(320, 180));
        for (std::int64_t f = 50; f >= 3; f -= 3) {
            const auto image = frames.frame(f);
            ASSERT_TRUE(image);
            EXPECT_EQ(test::indexShown(*image), int(f));
        }
        // The start frame, then one decoder per block of frames going back.
        EXPECT_LE(frames.decodersOpened(), 1 + (50 - 3) / int(TrackingFrames::blockLength) + 2);
        // Turning forwards again starts a new forward decoder.
        EXPECT_EQ(test::indexShown(*frames.frame(20)), 20);
        EXPECT_EQ(test::indexShown(*frames.frame(22)), 22);
    }
}

// A run that analyses every third frame backwards keeps sixteen of its own frames per block,
// and still gets a frame off its stride (the run's last one) right.
TEST(TrackingFrames, BackwardBlocksWithAStrideHoldThatManyAskedFrames) {
    IndexMovie movie;
    TrackingFrames frames(movie.media, QSize(320, 180), 3);
    for (std::int64_t f = 59; f >= 2; f -= 3) {
        const auto image = frames.frame(f);
        ASSERT_TRUE(image);
        EXPECT_EQ(test::indexShown(*image), int(f));
    }
    EXPECT_EQ(test::indexShown(*frames.frame(0)), 0);
    // The start frame, two blocks of sixteen asked frames, and the frame off the stride.
    EXPECT_EQ(frames.decodersOpened(), 4);
}

// Told which frames a run asks for, the reader drops the B-frames it would only skip past: it
// decodes fewer pictures, and the frames it hands out are the very pixels a full decode gives,
// forwards and backwards.
TEST(TrackingFrames, FramesNeverAskedForAreDroppedWithoutChangingTheOthers) {
    IndexMovie movie(2);
    struct Run {
        std::int64_t from, to, step;
    };
    for (const Run run : {Run{0, 58, 2}, Run{1, 59, 2}, Run{3, 57, 3}, Run{58, 0, -2}, Run{59, 2, -3}}) {
        SCOPED_TRACE(testing::Message() << run.from << " to " << run.to << " by " << run.step);
        std::vector<std::int64_t> asked;
        for (std::int64_t f = run.from; run.step > 0 ? f <= run.to : f >= run.to; f += run.step)
            asked.push_back(f);
        TrackingFrames all(movie.media, QSize(320, 180), std::abs(run.step));
        TrackingFrames only(movie.media, QSize(320, 180), std::abs(run.step));
        only.onlyFrames(asked);
        expectSameFrames(all, only, asked);
        // Every picture from the first asked frame's keyframe on, less the dropped ones.
        EXPECT_GE(all.picturesDecoded(), std::abs(run.to - run.from) + 1);
        EXPECT_LT(only.picturesDecoded(), all.picturesDecoded());
    }
}

// A reader that decodes with more threads than cores (frames in flight while it works on one)
// hands out the very pixels a one-thread decoder gives, forwards and backwards, with or without
// the frames it declines.
TEST(TrackingFrames, MoreDecodingThreadsGiveTheSamePixels) {
    IndexMovie movie(2);
    for (const std::int64_t step : {2, -3}) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        std::vector<std::int64_t> asked;
        for (std::int64_t f = step > 0 ? 1 : 59; f >= 0 && f < 60; f += step)
            asked.push_back(f);
        TrackingFrames one(movie.media, QSize(320, 180), std::abs(step));
        one.decoderThreads(1);
        TrackingFrames four(movie.media, QSize(320, 180), std::abs(step));
        four.decoderThreads(4);
        four.onlyFrames(asked);
        expectSameFrames(one, four, asked);
    }
}

// Pictures that others are predicted from are decoded whatever the reader wants; the rest of
// what it declines is never decoded.
TEST(TrackingFrames, OnlyPicturesNothingRefersToAreDropped) {
    IndexMovie movie(2);
    // Frames that became current on their own time, and the pictures the decoder counted.
    const auto count = [&](const media::DecoderOptions& options) {
        media::MovieDecoder decoder(*movie.media.path, options);
        decoder.start(0);
        int taken = 0;
        for (int f = 0; f < 60; ++f)
            if (decoder.advance(f / 30.0) && decoder.currentTime() &&
                std::abs(*decoder.currentTime() - f / 30.0) < 1e-3)
                ++taken;
        return std::make_pair(taken, decoder.picturesDecoded());
    };
    EXPECT_EQ(count({}), std::make_pair(60, 60));
    const auto [kept, decoded] = count({.wanted = [](double, double) { return false; }});
    EXPECT_LT(kept, 60);
    EXPECT_GT(kept, 20); // the keyframes and the P- and reference B-frames
    EXPECT_EQ(decoded, kept);
}

TEST(TrackingFrames, AMediumWithoutFileHasNoFrames) {
    TrackingFrames frames(Media{.fps = 30, .frameCount = 10}, QSize(320, 180));
    EXPECT_FALSE(frames.frame(0));
}

} // namespace tracking_frames_test
} // namespace zb
