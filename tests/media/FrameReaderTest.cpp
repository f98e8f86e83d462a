/*
 * Runs FrameReader on generated movies whose pictures carry their own frame number, so a test can
 * read from a picture which frame it was given. The movies are written once for the suite and
 * shared, while each test builds its own readers and a medium with a new id. Single frames,
 * playback, cut-outs and motion materials are asked for in turn, with a fake segmenter supplying
 * the masks. Whether a result came from a cache is judged by QImage::cacheKey, which copies of one
 * image share and a newly made image does not.
 */
#include "support/FakeSegmenter.h"
#include "support/TestMovies.h"

#include "model/Localization.h"
#include "platform/media/MovieProbe.h"
#include "render/FrameReader.h"
#include "render/RenderError.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace zb {
namespace frame_reader_test {

// The tests share these movies and must leave the files unchanged; whatever has to be altered is
// altered in a Media or Graphic of the test's own.
class FrameReaderTest : public ::testing::Test {
  protected:
    // The directory has to exist before the first write(), which builds its path from it. The
    // 1080p movie is larger than a preview picture, and the ring movie lasts 60 / 30 = 2 s, the
    // loop length the motion tests count with.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        test::TestMovieOptions o;
        o.frames = 300; // 12 s at 25 fps
        // Keyframes fall on multiples of 25, so frame 247 belongs to the group starting at 225,
        // and 250 opens the next. The tests that play backwards depend on these borders.
        o.keyframeInterval = 25;
        o.bFrames = 2;
        clip_ = write("clip.mp4", o);
        test::TestMovieOptions big;
        big.width = 1920;
        big.height = 1080;
        big.frames = 3;
        big_ = write("big.mp4", big);
        test::TestMovieOptions ring;
        ring.rateNumerator = 30;
        ring.frames = 60;
        ring_ = write("ring.mp4", ring);
    }
    // Deleting a QTemporaryDir removes the directory with its movies, so this has to wait until
    // the last test is done.
    static void TearDownTestSuite() { delete dir_; }

    static std::string write(const char* name, const test::TestMovieOptions& o) {
        const std::string path = dir_->filePath(name).toStdString();
        test::writeIndexMovie(path, o);
        return path;
    }
    // Each call draws a new id, so two media of one file count as different media to anything that
    // looks them up by id. Rate and frame count come from the probe, not from the options the
    // movie was written with.
    static Media media(const std::string& path) {
        const auto info = media::probeMovie(path);
        Media m;
        m.id = Uuid::random();
        m.path = path;
        m.fps = info.fps;
        m.frameCount = info.frameCount;
        return m;
    }
    // Gives -2 for no picture and -1 for a picture whose number can't be read. Neither is a frame
    // number, so a failed comparison also tells which of the two happened.
    static int shown(const std::optional<QImage>& image) {
        return image ? test::indexShown(*image).value_or(-1) : -2;
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline std::string clip_, big_, ring_;
};

// The rate and frame count stay valid and only the path is taken away, so the missing file alone
// must lead to an empty result, without an exception.
TEST_F(FrameReaderTest, AMediumWithoutAFileHasNoFrames) {
    Media generated = media(clip_);
    generated.path.reset();
    FrameReader reader(true, nullptr);
    EXPECT_EQ(reader.frame(generated, 3, false), std::nullopt);
    EXPECT_EQ(reader.playbackFrame(generated, 1.0), std::nullopt);
}

// A preview reader shrinks 1920 × 1080 to 1280 × 720 unless detail is asked for. Both sizes of one
// frame must be cached side by side, or the second request would replace the first or return the
// wrong size.
TEST_F(FrameReaderTest, CachesFramesUnderMediumFrameAndDetail) {
    const Media m = media(big_);
    FrameReader reader(true, nullptr);
    const QImage plain = *reader.frame(m, 1, false);
    const QImage detailed = *reader.frame(m, 1, true);
    EXPECT_EQ(plain.size(), QSize(1280, 720));
    EXPECT_EQ(detailed.size(), QSize(1920, 1080));
    EXPECT_EQ(reader.frame(m, 1, false)->cacheKey(), plain.cacheKey());
    EXPECT_EQ(reader.frame(m, 1, true)->cacheKey(), detailed.cacheKey());
    EXPECT_EQ(test::indexShown(plain), 1);

    // A full reader gives the movie's own size even without the detail flag.
    FrameReader full(false, nullptr);
    EXPECT_EQ(full.frame(m, 1, false)->size(), QSize(1920, 1080));
}

TEST_F(FrameReaderTest, APreviewReaderKeepsThreeFramesAFullReaderEight) {
    const Media m = media(clip_);
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview);
        FrameReader reader(preview, nullptr);
        const int kept = preview ? 3 : 8;
        std::vector<qint64> keys;
        // Asks for one frame more than the cache holds: a preview reader gets 0, 7, 14 and 21, and
        // frame 0 has to make room for 21.
        for (int n = 0; n <= kept; ++n)
            keys.push_back(reader.frame(m, n * 7, false)->cacheKey());
        // The newest `kept` frames are still cached; the first one was forgotten.
        for (int n = kept; n >= 1; --n)
            EXPECT_EQ(reader.frame(m, n * 7, false)->cacheKey(), keys[n]) << n;
        // Has to follow the checks above, because decoding frame 0 again puts a new entry in the
        // full cache and pushes another out.
        const auto again = reader.frame(m, 0, false);
        EXPECT_NE(again->cacheKey(), keys[0]);
        EXPECT_EQ(shown(again), 0);
    }
}

// The limit is inclusive: from 10.0 s a request for 10.5 s goes on with the same decoder, while
// 10.51 s gets a new one. A new reader for each case keeps the decoder of one case out of the
// next.
TEST_F(FrameReaderTest, PlaybackKeepsItsDecoderWithinHalfASecondForward) {
    const Media m = media(clip_);
    const struct {
        double first;
        double then;
        bool keeps;
    } cases[] = {
        {10.0, 10.5, true},
        {10.0, 10.0, true},
        {10.0, 10.51, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.then);
        FrameReader reader(true, nullptr);
        EXPECT_EQ(shown(reader.playbackFrame(m, c.first)), 250);
        ASSERT_NE(reader.playbackDecoder(m.id), nullptr);
        const int frame = shown(reader.playbackFrame(m, c.then));
        const SequentialFrames* after = reader.playbackDecoder(m.id);
        ASSERT_NE(after, nullptr);
        // A kept decoder still starts where the first request put it; a replacement starts at the
        // new time. (Comparing decoder addresses would be flaky: a replacement may reuse the
        // freed address.)
        EXPECT_EQ(after->startFrame(), std::int64_t((c.keeps ? c.first : c.then) * 25));
        if (c.keeps) {
            // For 10.5 s this is int(262.5) = 262, the frame on screen at that time, not the
            // nearest one.
            EXPECT_EQ(frame, int(c.then * 25));
        }
    }
}

// 9.9 s × 25 = 247.5, so frame 247 is on screen. Going back drops the stream's forward decoder and
// puts a window of decoded frames in its place. That window must reach back at least to 9.0 s,
// which is frame 225, the keyframe of the group.
TEST_F(FrameReaderTest, PlaybackGoingBackReadsTheFramesBeforeThePlayhead) {
    const Media m = media(clip_);
    FrameReader reader(true, nullptr);
    EXPECT_EQ(shown(reader.playbackFrame(m, 10.0)), 250);
    EXPECT_EQ(shown(reader.playbackFrame(m, 9.9)), 247);
    EXPECT_EQ(reader.playbackDecoder(m.id), nullptr);
    ASSERT_NE(reader.backwardFrames(m.id), nullptr);
    EXPECT_TRUE(reader.backwardFrames(m.id)->holds(9.0));
}

TEST_F(FrameReaderTest, TurningBackShowsTheFramesForwardPlayJustDecoded) {
    const Media m = media(clip_);
    FrameReader reader(true, nullptr);
    // Landed inside one group of pictures, played on into the next.
    for (int f = 240; f <= 260; ++f)
        EXPECT_EQ(shown(reader.playbackFrame(m, f / 25.0)), f);
    EXPECT_EQ(shown(reader.playbackFrame(m, 259 / 25.0)), 259);
    const BackwardFrames* back = reader.backwardFrames(m.id);
    ASSERT_NE(back, nullptr);
    // A window read afresh would start at the keyframe of frame 250.
    EXPECT_TRUE(back->holds(229 / 25.0));
    // Runs back across the keyframe at 250 and on below 229, the frame checked above, so a gap or
    // a repeat at either place would show.
    for (int f = 258; f >= 226; --f)
        EXPECT_EQ(shown(reader.playbackFrame(m, f / 25.0)), f);
}

// 60 s would be frame 1500 of a 300-frame movie; the request is held to the last frame, 299, and
// the decoder starts there.
TEST_F(FrameReaderTest, PlaybackPastTheEndStartsAtTheLastFrame) {
    const Media m = media(clip_);
    FrameReader reader(true, nullptr);
    EXPECT_EQ(shown(reader.playbackFrame(m, 60.0)), 299);
    EXPECT_EQ(reader.playbackDecoder(m.id)->startFrame(), 299);
}

// Streams are told apart by the third argument, so one medium can play in several at once; without
// it, the decoder is found under the medium's id. The table takes three streams, and a fourth
// clears all of them instead of only the oldest.
TEST_F(FrameReaderTest, AFourthPlaybackStreamEmptiesTheDecoderTable) {
    const Media m = media(clip_);
    FrameReader reader(true, nullptr);
    const Uuid streams[] = {Uuid::random(), Uuid::random(), Uuid::random(), Uuid::random()};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shown(reader.playbackFrame(m, i, streams[i])), i * 25);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(reader.playbackDecoder(streams[i]), nullptr);
    EXPECT_EQ(shown(reader.playbackFrame(m, 3, streams[3])), 75);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reader.playbackDecoder(streams[i]), nullptr);
    EXPECT_NE(reader.playbackDecoder(streams[3]), nullptr);
}

TEST_F(FrameReaderTest, ForegroundKeepsWhatTheMaskCovers) {
    const Media m = media(clip_);
    QImage mask(320, 180, QImage::Format_Grayscale8);
    // A new QImage has undefined contents, and the loop below writes only the left half. This
    // makes the right half 0, which the check at x = 250 relies on.
    mask.fill(0);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 160; ++x)
            mask.scanLine(y)[x] = x < 80 ? 255 : 128;
    const auto segmenter = std::make_shared<vision::FakeSegmenter>(mask);
    FrameReader reader(false, segmenter);
    const QImage frame = *reader.frame(m, 5, false);
    const QImage cut = reader.foreground(m, 5, frame);
    EXPECT_EQ(cut.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(cut.pixel(40, 90), frame.pixel(40, 90));
    // One step of tolerance leaves room for rounding when the mask value becomes alpha.
    EXPECT_NEAR(qAlpha(cut.pixel(120, 90)), 128, 1);
    EXPECT_EQ(qAlpha(cut.pixel(250, 90)), 0);
    // The same key and a single segmenter call show that the second cut-out came from the cache.
    EXPECT_EQ(reader.foreground(m, 5, frame).cacheKey(), cut.cacheKey());
    EXPECT_EQ(segmenter->calls(), 1);
}

TEST_F(FrameReaderTest, APersonMaskIsNonZeroExactlyWhereTheCutOutShows) {
    // A mask of half the frame's size with soft edges down to 1: scaled up, its faintest
    // pixels must still count as people, as the cut-out's alpha does.
    const Media m = media(clip_);
    QImage mask(160, 90, QImage::Format_Grayscale8);
    // The band covers columns 51 to 109 and fades by 12 a row from 255 at row 45: row 66 still has
    // 3, while row 67 would be -9 and is clamped to 0.
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x)
            mask.scanLine(y)[x] =
                std::uint8_t(std::clamp(std::abs(x - 80) < 30 ? 255 - 12 * std::abs(y - 45) : 0, 0, 255));
    // A lone 1 among zeros is the faintest mark a mask can hold. Whatever scaling makes of it, the
    // cut-out and the person mask have to agree.
    mask.scanLine(10)[10] = 1;
    const auto segmenter = std::make_shared<vision::FakeSegmenter>(mask);
    FrameReader reader(false, segmenter);
    const QImage frame = *reader.frame(m, 5, false);
    const QImage cut = reader.foreground(m, 5, frame);
    const QImage people = reader.personMask(m, 5, frame);
    ASSERT_EQ(people.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(people.size(), frame.size());
    int covered = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            // Compares the values themselves, which is stricter than agreeing on zero and
            // non-zero.
            const int alpha = qAlpha(cut.pixel(x, y));
            ASSERT_EQ(people.constScanLine(y)[x], alpha) << x << "," << y;
            covered += alpha != 0;
        }
    // Without this, a cut-out and a mask that are both empty would pass.
    EXPECT_GT(covered, 0);
    EXPECT_EQ(reader.personMask(m, 5, frame).cacheKey(), people.cacheKey());
}

TEST_F(FrameReaderTest, APreviewReaderRemembersFramesWhoseMaskFailed) {
    const Media m = media(clip_);
    // The same picture serves for every frame number, so the number alone tells the failures
    // apart.
    const QImage frame = test::indexPicture(0, {320, 180});
    const std::string difficult =
        L10n::text("人物認識が難しいフレームです。地面色のキーイングか手動補正をご利用ください。");
    // Returns how foreground() ended. A RenderError gives the reader's own message, while another
    // std::exception stands for the segmenter's failure passed on, which means that the segmenter
    // was really asked.
    const auto message = [&](FrameReader& reader, std::int64_t n) {
        try {
            reader.foreground(m, n, frame);
        } catch (const RenderError& error) {
            return error.message();
        } catch (const std::exception&) {
            return std::string("segmenter failed");
        }
        return std::string("no failure");
    };

    const auto segmenter = std::make_shared<vision::FakeSegmenter>();
    segmenter->setFailing(true);
    FrameReader preview(true, segmenter);
    EXPECT_EQ(message(preview, 1), "segmenter failed");
    EXPECT_EQ(message(preview, 1), difficult);
    EXPECT_EQ(segmenter->calls(), 1);
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(message(preview, n), "segmenter failed");
    // A fifth failed frame forgets the four remembered ones.
    EXPECT_EQ(message(preview, 5), "segmenter failed");
    // The fifth frame is itself remembered, so the list is emptied before the new failure is
    // added, not after.
    EXPECT_EQ(message(preview, 5), difficult);
    EXPECT_EQ(message(preview, 1), "segmenter failed");
    // One call for frame 1, three for 2 to 4, one for 5 and one for 1 after it was forgotten make
    // six; the two remembered answers cost none.
    EXPECT_EQ(segmenter->calls(), 6);

    const auto other = std::make_shared<vision::FakeSegmenter>();
    other->setFailing(true);
    // A full reader doesn't remember failures, so each request reaches the segmenter again.
    FrameReader full(false, other);
    EXPECT_EQ(message(full, 1), "segmenter failed");
    EXPECT_EQ(message(full, 1), "segmenter failed");
    EXPECT_EQ(other->calls(), 2);
}

// The rate and frame count are those of the ring movie, and looping is reckoned from them, so
// another path would need other values. The crop is in fractions of the picture: {0, 0, 0.5, 0.5}
// leaves 160 × 90 of 320 × 180.
Graphic movieMaterial(GraphicKind kind, std::optional<RingStyle> style, const std::string& path,
                      std::vector<double> crop = {0, 0, 1, 1}) {
    Graphic g;
    g.id = Uuid::random();
    g.kind = kind;
    g.ringStyle = style;
    MotionAsset asset;
    asset.id = Uuid::random();
    asset.path = path;
    asset.fps = 30;
    asset.frameCount = 60;
    asset.crop = std::move(crop);
    asset.removeGreen = false;
    g.movie = asset;
    return g;
}

// Six graphics go in and three come out. A ring without a style and one in the fire style get a
// picture; the plain and broadcast rings don't, and neither does a graphic without a movie.
TEST_F(FrameReaderTest, MotionFramesLoopEachMaterialsMovie) {
    FrameReader reader(true, nullptr);
    Segment clip;
    const Graphic rotating = movieMaterial(GraphicKind::ring, std::nullopt, ring_);
    const Graphic plain = movieMaterial(GraphicKind::ring, RingStyle::plain, ring_);
    const Graphic broadcast = movieMaterial(GraphicKind::teamRing, RingStyle::broadcast, ring_);
    const Graphic fire = movieMaterial(GraphicKind::manToMan, RingStyle::fire, ring_);
    // Has the plain style that leaves a ring without a picture, yet an arrow must still get its
    // own.
    const Graphic arrow = movieMaterial(GraphicKind::arrow, RingStyle::plain, ring_, {0, 0, 0.5, 0.5});
    // The copy needs an id of its own, since the result is looked up by id and would otherwise be
    // confused with the original.
    Graphic noMovie = rotating;
    noMovie.id = Uuid::random();
    noMovie.movie.reset();
    clip.graphics = {rotating, plain, broadcast, fire, arrow, noMovie};

    const auto frames = reader.motionFrames(clip, nullptr, 2.5);
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_FALSE(frames.count(plain.id));
    EXPECT_FALSE(frames.count(broadcast.id));
    EXPECT_FALSE(frames.count(noMovie.id));
    // 2.5 s × 30 fps = frame 75, which is 15 in a loop of 60.
    EXPECT_EQ(test::indexShown(frames.at(rotating.id)), 15);
    EXPECT_EQ(test::indexShown(frames.at(fire.id)), 15);
    // Cropped to the top-left quarter, whose first block is the red mark.
    EXPECT_EQ(frames.at(arrow.id).size(), QSize(160, 90));
    // Encoding is lossy, so the mark is only required to be strongly red, not an exact colour.
    EXPECT_GT(qRed(frames.at(arrow.id).pixel(20, 10)), 180);

    EXPECT_EQ(test::indexShown(reader.motionFrames(clip, nullptr, -4).at(rotating.id)), 0);
    EXPECT_EQ(test::indexShown(reader.motionFrames(clip, nullptr, 1.0).at(rotating.id)), 30);
}

// Both segments hold a graphic with the same id, but the earlier one is cropped to a quarter. A
// size of 320 × 180 under that id therefore shows that the clip's own copy won, where the other
// would give 160 × 90. A material found only in the previous segment is still served, at 0.1 s ×
// 30 fps = frame 3.
TEST_F(FrameReaderTest, MotionFramesPreferTheClipsOwnCopyOfAMaterial) {
    FrameReader reader(true, nullptr);
    const Graphic own = movieMaterial(GraphicKind::ring, RingStyle::rotating, ring_);
    Graphic earlier = own;
    earlier.movie->crop = {0, 0, 0.5, 0.5};
    const Graphic onlyEarlier = movieMaterial(GraphicKind::ring, RingStyle::color, ring_);
    Segment clip, previous;
    clip.graphics = {own};
    previous.graphics = {earlier, onlyEarlier};
    const auto frames = reader.motionFrames(clip, &previous, 0.1);
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames.at(own.id).size(), QSize(320, 180));
    EXPECT_EQ(test::indexShown(frames.at(onlyEarlier.id)), 3);
}

// A crop that starts at 1.2 picture widths lies wholly to the right of the picture, so nothing is
// left to cut out and the call throws instead of returning an empty image.
TEST_F(FrameReaderTest, MotionFramesFailWhenTheCropLeavesNothing) {
    FrameReader reader(true, nullptr);
    Segment clip;
    clip.graphics = {movieMaterial(GraphicKind::ring, std::nullopt, ring_, {1.2, 0, 0.5, 1})};
    try {
        reader.motionFrames(clip, nullptr, 0);
        ADD_FAILURE() << "cut nothing out";
    } catch (const RenderError& error) {
        EXPECT_EQ(error.message(), L10n::text("素材の切り抜きに失敗しました"));
    }
    // Assets a document could not hold are passed over rather than divided by.
    Graphic broken = movieMaterial(GraphicKind::ring, std::nullopt, ring_);
    broken.movie->frameCount = 0;
    // Replaces the whole list, so the material with the impossible crop can't throw again here.
    clip.graphics = {broken};
    EXPECT_TRUE(reader.motionFrames(clip, nullptr, 1).empty());
}

TEST_F(FrameReaderTest, OneReaderServesSeveralThreadsOneOperationAtATime) {
    const Media m = media(clip_);
    FrameReader reader(true, nullptr);
    // The threads only count mismatches; the total is judged once all of them have been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Thread 0 asks for 0, 11, 22 and thread 2 for 74, 85, 96, so their shared stream
                // is pulled about three seconds to and fro as the two take turns. The remainder
                // keeps n within the movie's 300 frames.
                const int n = (t * 37 + i * 11) % 300;
                // Half the threads share one playback stream, jumping back and forth in it.
                if (shown(t % 2 ? reader.frame(m, n, false) : reader.playbackFrame(m, n / 25.0, Uuid())) != n)
                    ++wrong;
                reader.extension<std::atomic<int>>()++;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    // 4 threads × 20 rounds = 80, which holds only if every thread was given the same counter,
    // even when several asked for it first.
    EXPECT_EQ(reader.extension<std::atomic<int>>(), 80);
}

TEST_F(FrameReaderTest, DamagedMoviesFailWithAMessageOrShowWhatSurvives) {
    test::TestMovieOptions o;
    o.frames = 60;
    // Puts the index at the front of the file, so cutting off the end loses picture data but not
    // the table needed to open the movie.
    o.faststart = true;
    const std::string whole = write("whole.mp4", o);
    QFile file(QString::fromStdString(whole));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    QByteArray truncated = bytes.left(bytes.size() * 2 / 3);
    QByteArray scrambled = bytes;
    // A fixed seed damages the same places in the same way each time, so a failure can be
    // repeated.
    std::uint32_t state = 12345;
    for (int i = 0; i < 400; ++i) {
        state = state * 1664525u + 1013904223u;
        // Stays between a third of the file and its end: with 3000 bytes, 1000 + (0 to 1999). The
        // front, where the index begins, is left whole.
        const int at = bytes.size() / 3 + int(state % std::uint32_t(bytes.size() * 2 / 3));
        scrambled[at] = char(state >> 24);
    }
    for (const auto& [name, content] :
         {std::pair{"truncated.mp4", truncated}, std::pair{"scrambled.mp4", scrambled}}) {
        SCOPED_TRACE(name);
        const QString path = dir_->filePath(name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        // Until the file is closed, bytes may still wait in QFile's buffer, and the probe would
        // see a shorter file.
        out.close();
        const Media m = media(path.toStdString());
        FrameReader reader(true, nullptr);
        int served = 0;
        // Jumps back and forth, so the reader has to recover from damage while seeking; 100 lies
        // past the last frame, 59. Only RenderError is caught, so an exception of another type
        // fails the test.
        for (const std::int64_t n : {0, 59, 30, 1, 45, 2, 100}) {
            try {
                served += reader.frame(m, n, false).has_value();
            } catch (const RenderError&) {
            }
        }
        for (int n = 0; n < 60; n += 3) {
            try {
                served += reader.playbackFrame(m, n / 25.0).has_value();
            } catch (const RenderError&) {
            }
        }
        EXPECT_GT(served, 0);
    }
}

// Played as the preview plays a timeline of an odd-width clip, a 4:3 clip and the first clip's
// medium again, on a thread of its own as the preview's worker. The converter's vector code
// writes rows in whole groups of 16 pixels: into rows exactly 1096 pixels wide it wrote past the
// image's end, over the heap's bookkeeping, and the process aborted at a later allocation.
TEST_F(FrameReaderTest, PlaybackAcrossClipsOfUnusualSizesStaysInsideItsPictures) {
    test::TestMovieOptions odd;
    // 1096 = 68 × 16 + 8, so each row ends in the middle of a group of 16 pixels.
    odd.width = 1096;
    odd.height = 684;
    odd.frames = 75;
    test::TestMovieOptions fourThirds;
    fourThirds.width = 768;
    fourThirds.height = 576;
    fourThirds.rateNumerator = 10;
    fourThirds.frames = 50;
    const Media first = media(write("odd.mp4", odd));
    const Media second = media(write("four3.mp4", fourThirds));
    // The seconds are the movies' full lengths: 75 frames at 25 fps are 3 s, and 50 at 10 fps are
    // 5 s.
    const struct {
        const Media* medium;
        double seconds;
    } clips[] = {{&first, 3}, {&second, 5}, {&first, 3}};
    // Only the worker writes to this, and it is read after the join, so it needs no lock.
    std::vector<std::string> wrong;
    std::thread worker([&] {
        // One reader serves all three clips, so whatever it keeps from one picture size is still
        // there when the next size arrives.
        FrameReader reader(true, nullptr);
        for (const auto& clip : clips)
            for (double t = 0; t < clip.seconds; t += 1.0 / 30) {
                // Steps of 1/30 s don't match either movie's rate. At t = 1/30 the 25 fps clip
                // stands at 0.83, and floor(0.83 + 0.25) = 1, so frame 1 is already due.
                const std::optional<QImage> image = reader.playbackFrame(*clip.medium, t);
                // A frame counts as on screen a quarter of a frame early; the last one stays.
                const int expected = int(
                    std::min(std::floor(t * clip.medium->fps + 0.25), double(clip.medium->frameCount - 1)));
                if (shown(image) != expected)
                    wrong.push_back(clip.medium->path.value() + " at " + std::to_string(t) + ": " +
                                    std::to_string(shown(image)));
                // Allocations of a frame's size come from the heap's end, where a write past the
                // previous picture would be found.
                QImage other(image->size(), QImage::Format_ARGB32_Premultiplied);
                other.fill(0);
            }
    });
    worker.join();
    for (const std::string& w : wrong)
        ADD_FAILURE() << w;
}

} // namespace frame_reader_test
} // namespace zb
