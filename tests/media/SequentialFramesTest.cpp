/*
 * Reads back test movies whose pictures carry their own frame number and checks that the right
 * picture comes out at the right time. The first half asks SequentialFrames for images by time
 * within a stretch of a media item, in forward order, and reads the number from the image. The
 * second half checks SourceSampleTiming, the listing of picture times that can be handed to
 * SequentialFrames, read for a whole file or for a stretch. Times are seconds from the first
 * picture.
 */
#include "support/TestMovies.h"

#include "model/Localization.h"
#include "platform/media/FrameConverter.h"
#include "platform/media/MovieDecoder.h"
#include "platform/media/MovieProbe.h"
#include "platform/media/SampleTimes.h"
#include "render/RenderError.h"
#include "render/SequentialFrames.h"
#include "render/SourceSampleTiming.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace zb {
namespace sequential_frames_test {

// The suite shares one clip, written before the first test and removed with its directory after
// the last. Tests that need other movies write them into the same directory under names of their
// own.
class SequentialFramesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        test::TestMovieOptions o;
        o.rateNumerator = 30000;
        o.rateDenominator = 1001;
        o.frames = 40;
        // B-frames make decoding order differ from display order, and the interval of 12 leaves
        // starts such as 10 and 17 off its multiples, inside a group of pictures.
        o.bFrames = 3;
        o.keyframeInterval = 12;
        path_ = dir_->filePath("clip.mp4").toStdString();
        test::writeIndexMovie(path_, o);
    }
    static void TearDownTestSuite() { delete dir_; }

    // The default path is evaluated at each call, so it is the one SetUpTestSuite stored. The rate
    // is probed from the file, and tests divide by it to get a frame's time.
    static Media media(const std::string& path = path_) {
        const auto info = media::probeMovie(path);
        Media m;
        m.id = Uuid::random();
        m.path = path;
        m.fps = info.fps;
        m.frameCount = info.frameCount;
        return m;
    }
    // `end` is exclusive: stretch(10, 30) shows frames 10 to 29.
    static Segment stretch(std::int64_t start, std::int64_t end) {
        Segment s;
        s.startFrame = start;
        s.endFrame = end;
        return s;
    }
    static int shown(const QImage& image) { return test::indexShown(image).value_or(-1); }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline std::string path_;
};

TEST_F(SequentialFramesTest, ServesFramesForwardAndNeverGoesBack) {
    const Media m = media();
    const double fps = m.fps;
    SequentialFrames frames(m, stretch(10, 30), {1920, 1080});
    // Before the stretch: its first frame.
    EXPECT_EQ(shown(frames.frame(0)), 10);
    EXPECT_EQ(shown(frames.frame(15 / fps)), 15);
    // Behind the current frame: the current frame again, the identical image.
    const QImage at15 = frames.frame(15 / fps);
    // Copies of a QImage that share pixels have the same cache key, so this tells the same image
    // from one decoded again.
    EXPECT_EQ(frames.frame(12 / fps).cacheKey(), at15.cacheKey());
    // On a frame's own time, a hair before it, or halfway to the next.
    EXPECT_EQ(shown(frames.frame(20 / fps - 1e-9)), 20);
    EXPECT_EQ(shown(frames.frame(21 / fps)), 21);
    // The picture is the last one begun, not the nearest: 22.5 stays on 22, and the time reported
    // below is that of frame 22, not the time asked for.
    EXPECT_EQ(shown(frames.frame(22.5 / fps)), 22);
    ASSERT_TRUE(frames.lastPresentationTime());
    EXPECT_NEAR(*frames.lastPresentationTime(), 22 / fps, 1e-6);
    // Past the end of the stretch: its last frame, again and again, without error.
    EXPECT_EQ(shown(frames.frame(35 / fps)), 29);
    EXPECT_EQ(shown(frames.frame(1000)), 29);
}

TEST_F(SequentialFramesTest, ReusesItsImageBuffersWhenTheConsumerLetsGo) {
    for (const int rotation : {0, 90}) {
        SCOPED_TRACE(rotation);
        test::TestMovieOptions o;
        o.width = 640;
        o.height = 360;
        o.frames = 30;
        o.rotation = rotation;
        const std::string path = dir_->filePath(QString("reuse%1.mp4").arg(rotation)).toStdString();
        test::writeIndexMovie(path, o);
        SequentialFrames frames(media(path), stretch(0, 30), {480, 480});
        std::set<const uchar*> buffers;
        for (int n = 0; n < 30; ++n) {
            // The image dies at the end of each pass, before the next frame is asked for, which
            // leaves its buffer free for reuse.
            const QImage image = frames.frame(n / 25.0);
            ASSERT_EQ(test::indexShown(image, rotation), n);
            // constBits() rather than bits(), which would detach shared pixels and record the
            // address of a copy.
            buffers.insert(image.constBits());
        }
        EXPECT_LE(buffers.size(), 3u);
    }
}

TEST_F(SequentialFramesTest, StartsOnTheSampleTheTimingNames) {
    const Media m = media();
    const auto timing = std::make_shared<SourceSampleTiming>(path_);
    SequentialFrames frames(m, stretch(17, 40), {1920, 1080}, timing);
    EXPECT_EQ(shown(frames.frame(0)), 17);
    EXPECT_EQ(shown(frames.frame(39 / m.fps)), 39);
}

TEST_F(SequentialFramesTest, ShowsRotatedMoviesUprightFromTheOrigin) {
    test::TestMovieOptions o;
    o.frames = 6;
    o.rotation = 90;
    const std::string path = dir_->filePath("rotated.mp4").toStdString();
    test::writeIndexMovie(path, o);
    SequentialFrames frames(media(path), stretch(0, 6), {1920, 1080});
    const QImage image = frames.frame(4 / 25.0);
    EXPECT_EQ(image.size(), QSize(180, 320));
    // Reading the number at 90 but not at 270 shows that the picture was turned the right way and
    // not upside down.
    EXPECT_EQ(test::indexShown(image, 90), 4);
    EXPECT_EQ(test::indexShown(image, 270), std::nullopt);
}

// The scale is the smaller of the two ratios, and at most 1. For 1080 × 1920 it is 720 / 1920 =
// 0.375, hence 405 × 720; 640 × 360 would fit twice over and stays as it is.
TEST_F(SequentialFramesTest, ScalesDownToTheMaximumSizeOnly) {
    const struct {
        QSize source;
        QSize expected;
    } cases[] = {
        {{1920, 1080}, {1280, 720}},
        {{640, 360}, {640, 360}},
        {{1080, 1920}, {405, 720}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.width());
        EXPECT_EQ(media::FrameConverter::fittedSize(c.source, {1280, 720}), c.expected);
        test::TestMovieOptions o;
        o.width = c.source.width();
        o.height = c.source.height();
        o.frames = 2;
        const std::string path = dir_->filePath(QString("%1.mp4").arg(c.source.width())).toStdString();
        test::writeIndexMovie(path, o);
        SequentialFrames frames(media(path), stretch(0, 2), {1280, 720});
        const QImage image = frames.frame(1 / 25.0);
        EXPECT_EQ(image.size(), c.expected);
        EXPECT_EQ(shown(image), 1);
    }
}

TEST_F(SequentialFramesTest, RefusesMediaWithoutAFileOrWithoutPictures) {
    Media withoutPath = media();
    withoutPath.path.reset();
    EXPECT_THROW(SequentialFrames(withoutPath, stretch(0, 1), {1280, 720}), ModelError);

    const QString still = dir_->filePath("still.png");
    ASSERT_TRUE(test::indexPicture(1, {64, 36}).save(still));
    Media picture = media();
    picture.path = still.toStdString();
    try {
        SequentialFrames frames(picture, stretch(0, 1), {1280, 720});
        ADD_FAILURE() << "opened a still image";
    } catch (const RenderError& error) {
        EXPECT_EQ(error.message(),
                  L10n::choose("映像トラックがありません: still.png", "No video track: still.png"));
    }
}

TEST_F(SequentialFramesTest, AnEmptyStretchHasNoFrameToShow) {
    // Opening an empty stretch succeeds, outside the try; the error comes with the first request,
    // as there is no last frame to repeat.
    SequentialFrames frames(media(), stretch(12, 12), {1280, 720});
    try {
        frames.frame(0.5);
        ADD_FAILURE() << "served a frame";
    } catch (const RenderError& error) {
        EXPECT_EQ(error.message(), L10n::text("映像フレームを読み込めませんでした。"));
    }
}

TEST(SourceSampleTiming, ReadsEveryPictureTimeInDisplayOrder) {
    QTemporaryDir dir;
    test::TestMovieOptions o;
    o.rateNumerator = 30000;
    o.rateDenominator = 1001;
    o.frames = 30;
    o.bFrames = 3;
    // The late start must not show in the times: picture 1 is expected at 1001 / 30000 ≈ 0.0334 s,
    // not at 2.0334 s.
    o.startSeconds = 2;
    const std::string path = dir.filePath("clip.mp4").toStdString();
    test::writeIndexMovie(path, o);
    const SourceSampleTiming timing(path);
    ASSERT_EQ(timing.times().size(), 30u);
    for (std::size_t i = 0; i < timing.times().size(); ++i)
        EXPECT_NEAR(timing.times()[i], i * 1001 / 30000.0, 1e-6);
}

TEST(SourceSampleTiming, PrecedingIsThePictureOnScreen) {
    const SourceSampleTiming timing({0.08, 0, 0.04}, 25);
    const struct {
        double at;
        double shown;
    } cases[] = {
        {-1, 0},             // before every picture: the first
        {0, 0},              //
        {0.02, 0},           // between two pictures: the earlier
        {0.04 - 1e-9, 0.04}, // a hair before a picture: that picture
        {0.04, 0.04},        //
        {0.5, 0.08},         // after the last: the last
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(timing.preceding(c.at), c.shown) << c.at;
}

// The times of a stretch, read from the keyframe before it through the packets past it, are the
// whole listing's there: in containers with an index of presentation times (Matroska), of
// decoding times (MP4, with reordered pictures and a start offset) and none (a transport stream
// searched by its timestamps), for stretches at the start, inside a group of pictures, across
// keyframes, at the end and past it.
TEST(SourceSampleTiming, AStretchHoldsTheWholeListingsTimesThere) {
    QTemporaryDir dir;
    const struct {
        const char* file;
        const char* format;
        int bFrames;
        double startSeconds;
    } movies[] = {{"b.mp4", "mp4", 3, 0},
                  {"late.mp4", "mp4", 2, 1.5},
                  {"b.mkv", "matroska", 3, 0},
                  {"b.ts", "mpegts", 3, 0},
                  {"plain.mkv", "matroska", 0, 0}};
    // The movies last about 4 s, so {3.9, 6} runs past the end and {4.5, 9} lies wholly after it,
    // where the last picture alone is expected. {2.0, 2.0} has no length but still one picture on
    // screen.
    const struct {
        double from;
        double to;
    } stretches[] = {{0, 0}, {0, 1}, {0.5, 0.9}, {1.01, 3.3}, {2.0, 2.0}, {3.9, 6}, {4.5, 9}, {-1, 0.2}};
    for (const auto& movie : movies) {
        test::TestMovieOptions o;
        o.rateNumerator = 30000;
        o.rateDenominator = 1001;
        o.width = 64;
        o.height = 36;
        o.frames = 120; // 4 s
        o.bFrames = movie.bFrames;
        o.keyframeInterval = 25;
        o.startSeconds = movie.startSeconds;
        o.format = movie.format;
        const std::string path = dir.filePath(movie.file).toStdString();
        test::writeIndexMovie(path, o);
        const std::vector<double> whole = media::readSampleTimes(path).times;
        ASSERT_EQ(whole.size(), 120u) << movie.file;
        const double tolerance = media::onScreenTolerance(30000 / 1001.0);
        for (const auto& s : stretches) {
            // The first picture later than the start, then one step back: the picture already on
            // screen when the stretch begins. For a start before the first picture there is
            // nothing to step back to.
            auto first = std::upper_bound(whole.begin(), whole.end(), s.from + tolerance);
            if (first != whole.begin()) --first;
            const std::vector<double> expected(first, std::upper_bound(first, whole.end(), s.to + tolerance));
            // Compared exactly: reading a stretch must give the same doubles as reading the whole
            // file.
            EXPECT_EQ(media::readSampleTimes(path, s.from, s.to).times, expected)
                << movie.file << " from " << s.from << " to " << s.to;
            const SourceSampleTiming stretch(path, s.from, s.to);
            const SourceSampleTiming all(path);
            for (const double at : {s.from, (s.from + s.to) / 2, s.to}) {
                // A stretch has to answer for both its ends, even where they lie outside the
                // movie, such as -1 and 9.
                ASSERT_TRUE(stretch.covers(at));
                EXPECT_EQ(stretch.preceding(at), all.preceding(at)) << movie.file << " at " << at;
            }
        }
    }
}

// A still image is refused whether read whole or by stretch, and so is an empty list of times,
// which would leave preceding() nothing to return.
TEST(SourceSampleTiming, FailsForFilesWithoutPictures) {
    QTemporaryDir dir;
    const QString still = dir.filePath("still.png");
    ASSERT_TRUE(test::indexPicture(1, {64, 36}).save(still));
    EXPECT_THROW(SourceSampleTiming(still.toStdString()), RenderError);
    EXPECT_THROW(SourceSampleTiming(still.toStdString(), 0, 1), RenderError);
    EXPECT_THROW(SourceSampleTiming(std::vector<double>{}, 25), RenderError);
}

} // namespace sequential_frames_test
} // namespace zb
