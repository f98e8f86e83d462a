#include "tracking/TrackingFrames.h"
#include "support/TestMovies.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb {
namespace tracking_frames_test {

struct IndexMovie {
    QTemporaryDir dir;
    Media media;
    IndexMovie() {
        test::TestMovieOptions options;
        options.frames = 60;
        options.rateNumerator = 30;
        const std::string path = dir.filePath("index.mp4").toStdString();
        test::writeIndexMovie(path, options);
        media = Media{.id = Uuid::random(), .name = "index", .path = path, .fps = 30, .frameCount = 60};
    }
};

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

TEST(TrackingFrames, AMediumWithoutFileHasNoFrames) {
    TrackingFrames frames(Media{.fps = 30, .frameCount = 10}, QSize(320, 180));
    EXPECT_FALSE(frames.frame(0));
}

} // namespace tracking_frames_test
} // namespace zb
