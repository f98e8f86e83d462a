#include "PlaybackTestSupport.h"

#include "platform/media/MovieProbe.h"
#include "render/FrameReader.h"
#include "store/HoldToPlay.h"
#include "support/TestMovies.h"
#include "support/WaitUntil.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace zb {
namespace playback_test {

// A 30 fps medium with three clips: video 0…2 s, video 2…5 s, a 2 s freeze 5…7 s.
class PlaybackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m = t.medium(30);
        Project p;
        p.media = {m};
        p.segments = {test::PlaybackStore::video(m, 0, 60), test::PlaybackStore::video(m, 100, 190),
                      test::PlaybackStore::freeze(m, 120, 2)};
        t.open(p);
    }
    EditorStore& store() { return *t.store; }
    void play(double rate, double from) {
        store().seekGlobal(from);
        store().setRate(rate);
        store().lastTick = t.clock->time;
    }

    test::PlaybackStore t;
    Media m;
};

TEST_F(PlaybackTest, TickAdvancesByRateTimesElapsed) {
    struct Case {
        double rate, elapsed;
    };
    for (const Case c : {Case{1, 0.1}, Case{2, 0.05}, Case{-1, 0.1}, Case{0.25, 0.2}, Case{8, 0.1}}) {
        SCOPED_TRACE(c.rate);
        play(c.rate, 3.0);
        t.clock->advance(c.elapsed);
        EXPECT_NEAR(store().timelineTime(), 3.0 + c.rate * c.elapsed, 1e-9);
        EXPECT_EQ(store().rate(), c.rate);
    }
}

// Paused ticks come every half second: playback that starts in between moves the playhead from
// the moment it starts, whichever way it is started, not by the paused time before it.
TEST_F(PlaybackTest, PlaybackStartsWhereThePlayheadRests) {
    for (const double rate : {-2.0, 1.0, 0.25, -8.0}) {
        SCOPED_TRACE(rate);
        store().seekGlobal(3.0);
        store().lastTick = t.clock->time;
        t.clock->time += 0.4; // paused, between two paused ticks
        store().setRate(rate);
        t.clock->advance(1.0 / 30);
        EXPECT_NEAR(store().timelineTime(), 3.0 + rate / 30, 1e-9);
        store().setRate(0);
    }
}

TEST_F(PlaybackTest, TicksCrossClipBoundariesAndEachRefreshes) {
    play(1, 1.95);
    t.clock->advance(0.1); // into the second clip
    EXPECT_EQ(store().selected(), 1);
    EXPECT_NEAR(store().localTime, 0.05, 1e-9);
    ASSERT_EQ(t.worker->jobs.size(), 1u); // the tick asked for the new frame
    t.settle();
    EXPECT_EQ(t.renders.back().segment.id, store().project.segments[1].id);
    EXPECT_EQ(t.renders.back().frame, 101);
}

// Playback ends at either end of the timeline; a stall catches up at once, however long.
TEST_F(PlaybackTest, PlaybackStopsAtEitherEnd) {
    struct Case {
        const char* name;
        double rate, from, elapsed, expectedTime;
    };
    for (const Case c :
         {Case{"into the end", 1, 6.9, 0.2, 7.0}, Case{"ten-second stall", 1, 1.0, 10, 7.0},
          Case{"stall short of the end", 1, 1.0, 4, 5.0}, Case{"backwards past the start", -1, 0.05, 0.1, 0},
          Case{"fast shuttle past the start", -8, 1.0, 0.5, 0}}) {
        SCOPED_TRACE(c.name);
        play(c.rate, c.from);
        t.clock->advance(c.elapsed);
        EXPECT_NEAR(store().timelineTime(), c.expectedTime, 1e-9);
        const bool atEnd = c.expectedTime <= 0 || c.expectedTime >= 7.0;
        EXPECT_EQ(store().rate(), atEnd ? 0 : c.rate);
        if (atEnd) {
            EXPECT_EQ(t.clock->interval, 0.5) << "the clock is back on the paused media watch";
        }
        store().setRate(0);
    }
}

TEST_F(PlaybackTest, PlayAtTheEndStartsOver) {
    store().seekGlobal(7.0);
    store().togglePlayback();
    EXPECT_EQ(store().timelineTime(), 0);
    EXPECT_EQ(store().rate(), 1);
    store().togglePlayback();
    EXPECT_EQ(store().rate(), 0);
}

TEST_F(PlaybackTest, MovementPreviewStopsOnTheFreezesLastFrame) {
    store().seekGlobal(5.0);
    ASSERT_EQ(store().selected(), 2);
    store().previewMovement();
    store().lastTick = t.clock->time;
    t.clock->advance(1.0);
    EXPECT_NEAR(store().localTime, 1.0, 1e-9);
    t.clock->advance(1.5);
    EXPECT_EQ(store().selected(), 2) << "does not run into the next clip";
    EXPECT_NEAR(store().localTime, 2 - 1.0 / 30, 1e-9);
    EXPECT_EQ(store().rate(), 0);
    EXPECT_FALSE(store().movementPreviewID);
}

TEST_F(PlaybackTest, ShuttleDoublesUpToEightAndTurnsBackAtOne) {
    std::vector<double> rates;
    for (int i = 0; i < 5; ++i) {
        store().shuttle(+1);
        rates.push_back(store().rate());
    }
    store().shuttle(-1);
    rates.push_back(store().rate());
    store().shuttle(-1);
    rates.push_back(store().rate());
    EXPECT_EQ(rates, (std::vector<double>{1, 2, 4, 8, 8, -1, -2}));
}

TEST_F(PlaybackTest, StepMovesBySourceFramesAtTheClipsSpeed) {
    const Media slow = t.medium(25, "slow.mp4");
    Project p;
    p.media = {slow, m};
    p.segments = {test::PlaybackStore::video(slow, 0, 50, 0.5), test::PlaybackStore::freeze(m, 10, 3)};
    t.open(p);

    store().seekGlobal(1.0);
    store().setRate(1);
    store().step(1);
    EXPECT_NEAR(store().timelineTime(), 1.08, 1e-9); // 1 / (25 × 0.5)
    EXPECT_EQ(store().rate(), 0);
    store().step(-2);
    EXPECT_NEAR(store().timelineTime(), 1.0 - 0.08, 1e-9);

    store().seekGlobal(4.5); // inside the freeze
    store().step(1);
    EXPECT_NEAR(store().timelineTime(), 4.5 + 1.0 / 30, 1e-9);
}

// A seek's picture may take longer to decode than the grace: what its render read on the way
// stays kept until a grace after the picture is shown, for a turn back made on seeing it.
TEST_F(PlaybackTest, WhatASlowSeekReadIsKeptAGraceAfterItsPictureShows) {
    store().seekGlobal(3.0);
    store().refresh();
    ASSERT_EQ(t.worker->jobs.size(), 1u) << "the seek's render, in flight";
    t.clock->advance(0.5);
    t.clock->advance(0.5);
    EXPECT_EQ(t.worker->jobs.size(), 1u) << "nothing given back while the seek's frame is read";
    t.settle();
    ASSERT_TRUE(store().base);
    t.clock->advance(0.2);
    EXPECT_TRUE(t.worker->jobs.empty()) << "kept a grace after the picture shows";
    t.clock->advance(0.5);
    EXPECT_EQ(t.worker->jobs.size(), 1u) << "then given back";
}

// Playing forwards, the preview's reader keeps the pictures it has just decoded for turning back.
// Once playback has stayed paused until a paused tick they go back on the preview worker, and so
// does the memory the decoder took for them; the paused frame's decoder stays open, so playing on
// decodes the next picture and no more. A seek while paused gives back what it read on its way.
TEST_F(PlaybackTest, PausingGivesBackThePicturesForwardPlayKept) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("index.mp4").toStdString();
    test::TestMovieOptions o;
    o.frames = 100;
    o.keyframeInterval = 100; // a decoder opened anew decodes from frame 0 again
    test::writeIndexMovie(path, o);
    Media movie{.id = Uuid::random(), .name = "index.mp4", .path = path, .fps = 25, .frameCount = 100};
    FrameReader& reader = *store().reader;
    t.worker->runAll();
    play(1, 0.5);
    for (int n = 0; n <= 40; ++n)
        ASSERT_EQ(test::indexShown(*reader.playbackFrame(movie, n / 25.0)), n);
    const auto decoder = [&] { return reader.playbackDecoder(movie.id); };
    ASSERT_NE(decoder(), nullptr);
    const std::size_t kept = decoder()->picturesKept();
    const std::size_t mappedPlaying = decoder()->pictureBytesMapped();
    ASSERT_GE(kept, 40u);

    store().setRate(0);
    t.worker->runAll();
    EXPECT_EQ(decoder()->picturesKept(), kept) << "not given back before a paused tick";
    t.clock->advance(0.5);
    t.worker->runAll();
    ASSERT_NE(decoder(), nullptr);
    EXPECT_EQ(decoder()->picturesKept(), 0u);
    // What stays mapped is what the codec itself holds: its reference pictures and those of its
    // threads, a few against the forty kept.
    EXPECT_LT(decoder()->pictureBytesMapped(), mappedPlaying / 3);

    const int decoded = decoder()->picturesDecoded();
    EXPECT_EQ(test::indexShown(*reader.playbackFrame(movie, 41 / 25.0)), 41);
    ASSERT_NE(decoder(), nullptr);
    EXPECT_EQ(decoder()->startFrame(), 0) << "the paused frame's decoder plays on";
    EXPECT_LE(decoder()->picturesDecoded() - decoded, 1);

    // A seek on the paused editor decodes from the keyframe: the pictures on the way go back too.
    store().setRate(0);
    store().seekGlobal(1.0);
    ASSERT_EQ(test::indexShown(*reader.playbackFrame(movie, 3.0)), 75);
    ASSERT_EQ(decoder()->startFrame(), 75);
    EXPECT_GE(decoder()->picturesKept(), 40u);
    t.clock->advance(0.5);
    t.worker->runAll();
    EXPECT_EQ(decoder()->picturesKept(), 0u);
}

// The frames the preview's reader keeps for playing backwards go back once playback has stayed
// stopped until a paused tick, on the preview worker after the render in flight; steps while
// paused keep them, and so does a stop that playback resumes from at once (what a held ← whose
// repeats arrive as releases and presses does many times a second).
TEST_F(PlaybackTest, StoppingGivesBackTheFramesKeptForPlayingBackwards) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("index.mp4").toStdString();
    test::writeIndexMovie(path, {});
    Media movie{.id = Uuid::random(), .name = "index.mp4", .path = path, .fps = 25, .frameCount = 50};
    FrameReader& reader = *store().reader;
    const auto keep = [&] {
        reader.playbackFrame(movie, 1.6);
        reader.playbackFrame(movie, 1.5);
        return reader.backwardFrames(movie.id) != nullptr;
    };
    t.worker->runAll();
    ASSERT_TRUE(keep());
    store().setRate(0); // already paused
    t.clock->advance(0.5);
    EXPECT_TRUE(t.worker->jobs.empty());

    play(-0.25, 3.0);
    for (int i = 0; i < 3; ++i) {
        store().setRate(0);
        t.clock->advance(0.02);
        store().setRate(-0.25);
        t.clock->advance(0.04);
    }
    t.clock->advance(0.5);
    t.worker->runAll();
    EXPECT_NE(reader.backwardFrames(movie.id), nullptr) << "kept through stops resumed from at once";

    store().setRate(0);
    t.worker->runAll();
    EXPECT_NE(reader.backwardFrames(movie.id), nullptr) << "not given back before a paused tick";
    t.clock->advance(0.5);
    t.worker->runAll();
    EXPECT_EQ(reader.backwardFrames(movie.id), nullptr);
    t.clock->advance(0.5);
    EXPECT_TRUE(t.worker->jobs.empty()) << "given back once";
}

TEST_F(PlaybackTest, ClockFollowsTheRate) {
    const int startsPaused = t.clock->starts;
    EXPECT_EQ(t.clock->interval, 0.5);
    EXPECT_EQ(t.clock->tolerance, 0.1);

    store().project.frameRateSettings = FrameRateSettings{false, FrameRate{25, 1}};
    store().setRate(1);
    EXPECT_EQ(t.clock->interval, 1.0 / 25);
    EXPECT_EQ(t.clock->tolerance, 0.003);
    store().setRate(1); // the same value changes nothing
    EXPECT_EQ(t.clock->starts, startsPaused + 1);
    store().setRate(NAN); // not a rate: pauses
    EXPECT_EQ(store().rate(), 0);
    EXPECT_EQ(t.clock->interval, 0.5);
}

TEST_F(PlaybackTest, SeekIntoAnotherClipClearsClipStateAndBlanksThePreview) {
    store().seekGlobal(3.0);
    store().refresh();
    t.settle();
    const Uuid material = Uuid::random();
    store().setSelectedGraphic(material);
    store().inFrame = 110;
    store().outFrame = 150;
    ASSERT_TRUE(store().base);

    store().seekGlobal(3.5); // same clip: everything stays
    EXPECT_EQ(store().selectedGraphic(), material);
    EXPECT_EQ(store().inFrame, 110);
    EXPECT_TRUE(store().base);

    const auto resets = store().viewerResetRequest;
    store().seekGlobal(0.5); // another clip
    EXPECT_EQ(store().selected(), 0);
    EXPECT_FALSE(store().selectedGraphic());
    EXPECT_FALSE(store().inFrame);
    EXPECT_FALSE(store().outFrame);
    EXPECT_FALSE(store().base);
    EXPECT_EQ(store().renderedKey, "");
    EXPECT_EQ(store().viewerResetRequest, resets + 1);
    EXPECT_EQ(t.worker->jobs.size(), 0u) << "a seek leaves the refresh to its caller";
}

TEST_F(PlaybackTest, MediaFilesAreCheckedAtMostEveryTwoSecondsPlayingOrPaused) {
    t.clock->advance(0.5); // the first tick after opening checks at once
    std::filesystem::remove(*m.path);
    t.clock->advance(0.5);
    t.clock->advance(0.5);
    t.clock->advance(0.5);
    t.clock->advance(0.5); // exactly 2 s after the check: not yet
    EXPECT_TRUE(store().missingMedia.empty());
    t.clock->advance(0.5);
    EXPECT_TRUE(store().missingMedia.contains(m.id));
}

TEST_F(PlaybackTest, NoTicksOnTheStartScreenOrWhileBusy) {
    for (const bool startScreen : {true, false}) {
        play(1, 1.0);
        if (startScreen)
            store().setShowingProjectStart(true);
        else
            store().setProjectBusy(true);
        t.clock->advance(0.5);
        EXPECT_EQ(store().timelineTime(), 1.0);
        store().setShowingProjectStart(false);
        store().setProjectBusy(false);
    }
}

TEST_F(PlaybackTest, EmptyTimelineKeepsRefreshingWithoutMoving) {
    t.open(Project{});
    store().setRate(1);
    t.clock->advance(0.5);
    EXPECT_EQ(store().timelineTime(), 0);
    EXPECT_EQ(store().rate(), 1);
}

TEST_F(PlaybackTest, TickAfterTheStoreIsGoneDoesNothing) {
    store().setRate(1);
    auto tick = t.clock->tick;
    t.store.reset();
    tick(); // must not touch the destroyed store
}

// The arrow keys: a tap steps one frame, a hold plays slowly until the real release; X11's
// repeated presses and releases of a held key change nothing.
TEST_F(PlaybackTest, HoldToPlay) {
    using Arrow = HoldToPlay::Arrow;
    HoldToPlay hold(store(), /*holdMilliseconds=*/20);

    store().seekGlobal(1.0);
    EXPECT_TRUE(hold.press(Arrow::right, false));
    EXPECT_TRUE(hold.release(Arrow::right, false));
    QTest::qWait(40);
    EXPECT_NEAR(store().timelineTime(), 1.0 + 1.0 / 30, 1e-9) << "a tap moves exactly one frame";
    EXPECT_EQ(store().rate(), 0);

    for (const Arrow arrow : {Arrow::right, Arrow::left}) {
        SCOPED_TRACE(arrow == Arrow::right ? "right" : "left");
        hold.press(arrow, false);
        // The hold's timer fires once the event loop runs after the delay; a loaded machine may
        // not run it within any fixed wait.
        EXPECT_TRUE(test::waitUntil([&] { return store().rate() != 0; }));
        EXPECT_EQ(store().rate(), arrow == Arrow::right ? 0.25 : -0.25);
        for (int i = 0; i < 3; ++i) { // what X11 sends while the key stays down
            EXPECT_TRUE(hold.release(arrow, true));
            EXPECT_TRUE(hold.press(arrow, true));
        }
        hold.press(arrow == Arrow::right ? Arrow::left : Arrow::right, false); // the other arrow
        EXPECT_EQ(store().rate(), arrow == Arrow::right ? 0.25 : -0.25);
        EXPECT_TRUE(hold.release(arrow, false));
        EXPECT_EQ(store().rate(), 0);
    }

    // Unmarked repeats (a release and a press of the same time) arriving faster than the delay do
    // not put the slow playback off.
    hold.press(Arrow::right, false, 1000);
    for (std::uint64_t t = 1005; t < 1400 && store().rate() == 0; t += 5) {
        QTest::qWait(5);
        hold.release(Arrow::right, false, t);
        hold.press(Arrow::right, false, t);
    }
    EXPECT_EQ(store().rate(), 0.25);
    hold.release(Arrow::right, false, 2000);

    // Leaving the application while holding: playback stops and the later release is not ours.
    hold.press(Arrow::right, false);
    QTest::qWait(40);
    hold.cancel();
    EXPECT_EQ(store().rate(), 0);
    EXPECT_FALSE(hold.release(Arrow::right, false));
}

} // namespace playback_test
} // namespace zb
