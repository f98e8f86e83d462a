/*
 * Tests the preview's sound in three layers: the plan that says what should be heard, the player
 * that follows that plan, and the decoding and tempo change below it. In the player tests a
 * recording object takes the place of the audio output, so the test itself makes the file ready,
 * moves the sound's position and completes seeks. There the order matters: one synchronize loads
 * the file, a later one seeks once the file is ready, and sound starts when the seek finishes. The
 * last layer works on short movies written once for its suite and compares lengths and pitch
 * within tolerances.
 */
#include "PlaybackTestSupport.h"

#include "support/TestMovies.h"

#include "platform/media/AudioDecoder.h"
#include "platform/media/MediaError.h"
#include "platform/media/SoundPlayer.h"
#include "platform/media/TempoAudioSource.h"
#include "platform/media/TempoFilter.h"
#include "store/PreviewAudio.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace zb {
namespace preview_audio_test {

// ---- what should be heard: the plan ----

// A 30 fps medium with a video clip from source second 2 to 5, a freeze and a generated clip.
class PreviewAudioPlanTest : public ::testing::Test {
  protected:
    // Also called by hand before each case of the table below, so it must undo whatever the case
    // before it changed, such as the busy state, the selected clip or the sound switch.
    void SetUp() override {
        m = t.medium(30);
        generated = t.medium(30, std::nullopt);
        Project p;
        p.media = {m, generated};
        // The cases select clips by their index here: 0 is the video clip, 1 the freeze, 2 the
        // generated one. Frame 60 at 30 fps is the 2.0 s that the expected plan positions start
        // from.
        p.segments = {test::PlaybackStore::video(m, 60, 150), test::PlaybackStore::freeze(m, 90, 2),
                      test::PlaybackStore::video(generated, 0, 90)};
        t.open(p);
        store().setPreviewAudioEnabled(true);
    }
    EditorStore& store() { return *t.store; }
    const std::optional<PreviewAudioPlan>& plan() { return store().previewAudio->current(); }

    test::PlaybackStore t;
    Media m, generated;
};

TEST_F(PreviewAudioPlanTest, SoundOnlyWhilePlayingAVideoClipForwardAtUpToTwiceRealTime) {
    struct Case {
        const char* name;
        std::function<void(EditorStore&)> set;
        std::optional<float> rate; // of the plan; none: silence
    };
    // The expected rate is the clip's speed times the playback rate: speed 2 at rate 1 gives 2.0
    // and still sounds. The clip holds 3 s of source at speed 1, so local time 3.0 is its end and
    // already silent.
    const std::vector<Case> cases{
        {"playing", [](EditorStore&) {}, 1.0f},
        {"sound switched off", [](EditorStore& s) { s.setPreviewAudioEnabled(false); }, std::nullopt},
        {"busy", [](EditorStore& s) { s.setProjectBusy(true); }, std::nullopt},
        {"start screen", [](EditorStore& s) { s.setShowingProjectStart(true); }, std::nullopt},
        {"paused", [](EditorStore& s) { s.setRate(0); }, std::nullopt},
        {"reversed", [](EditorStore& s) { s.setRate(-1); }, std::nullopt},
        {"freeze clip", [](EditorStore& s) { s.setSelected(1); }, std::nullopt},
        {"generated medium", [](EditorStore& s) { s.setSelected(2); }, std::nullopt},
        {"clip at speed 2", [](EditorStore& s) { s.mutableSegment()->speed = 2; }, 2.0f},
        {"speed 2 at rate 1.5",
         [](EditorStore& s) {
             // Each factor alone would sound, but 2 × 1.5 = 3 is beyond twice real time.
             s.mutableSegment()->speed = 2;
             s.setRate(1.5);
         },
         std::nullopt},
        {"half speed", [](EditorStore& s) { s.mutableSegment()->speed = 0.5; }, 0.5f},
        {"at the clip's source end", [](EditorStore& s) { s.localTime = 3.0; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The playing baseline comes before the case's own change, so that a case can override the
        // rate or the local time.
        store().setRate(1);
        store().localTime = 1.0;
        c.set(store());
        store().synchronizePreviewAudio();
        ASSERT_EQ(plan().has_value(), c.rate.has_value());
        // Silence is checked twice, as a missing plan and at the audio output. Leaving here also
        // keeps the checks below from reading an empty plan.
        if (!c.rate) {
            EXPECT_FALSE(t.audio->sounding());
            continue;
        }
        EXPECT_EQ(plan()->rate, *c.rate);
        EXPECT_EQ(plan()->path, *m.path);
        EXPECT_EQ(plan()->segmentID, store().project.segments[0].id);
        // Local time runs in seconds of the edited clip, so the speed scales it before the clip's
        // start is added: at local time 1.0, speed 2 gives 2 + 1 × 2 = 4.0 and speed 0.5 gives
        // 2.5.
        EXPECT_DOUBLE_EQ(plan()->seconds, 2.0 + store().localTime * store().segment()->speed);
    }
}

TEST_F(PreviewAudioPlanTest, NegativeLocalTimeCountsAsTheClipStart) {
    store().setRate(1);
    // Taken as it is, this would map to source second 1.5, before the clip's first frame.
    store().localTime = -0.5;
    store().synchronizePreviewAudio();
    ASSERT_TRUE(plan());
    EXPECT_DOUBLE_EQ(plan()->seconds, 2.0);
}

// ---- following the plan: the player ----

class PreviewAudioPlayerTest : public ::testing::Test {
  protected:
    static PreviewAudioPlan at(double seconds, const Uuid& clip, const std::string& path = "/m/a.mp4",
                               float rate = 1) {
        return {path, clip, seconds, rate};
    }
    // A player on its first file, positioned and sounding at `seconds`.
    void startSounding(double seconds) {
        // Two calls are needed: the first only loads the file, and the second, once the file is
        // ready, issues the seek. The tests that start from here count on exactly one load and one
        // seek so far.
        player->synchronize(at(seconds, clip));
        audio->isReady = true;
        player->synchronize(at(seconds, clip));
        ASSERT_EQ(audio->seeks.size(), 1u);
        audio->finishSeek();
        ASSERT_TRUE(audio->sounding());
    }

    // Shared with the player, so the test can steer and inspect the very object the player is
    // using.
    std::shared_ptr<test::RecordingAudio> audio = std::make_shared<test::RecordingAudio>();
    std::shared_ptr<PreviewAudioPlayer> player = std::make_shared<PreviewAudioPlayer>(audio);
    // Kept the same across calls so that the player sees one continuing clip; tests pass a fresh
    // random id to stand for a cut.
    Uuid clip = Uuid::random();
};

TEST_F(PreviewAudioPlayerTest, NewFileLoadsStaysSilentUntilReadySeeksThenSounds) {
    player->synchronize(at(3.0, clip));
    EXPECT_EQ(audio->loads, std::vector<std::string>{"/m/a.mp4"});
    EXPECT_FALSE(audio->sounding());
    EXPECT_TRUE(audio->seeks.empty()) << "nothing is issued before the file is ready";

    audio->isReady = true;
    // The plan has moved on while the file was loading. The seek must go to this newest position,
    // not to the 3.0 the load was asked with.
    player->synchronize(at(3.04, clip));
    ASSERT_EQ(audio->seeks.size(), 1u);
    EXPECT_EQ(audio->seeks[0].seconds, 3.04);
    EXPECT_FALSE(audio->sounding()) << "silent during the seek";
    player->synchronize(at(3.08, clip));
    EXPECT_EQ(audio->seeks.size(), 1u) << "no second seek while one is in flight";

    audio->finishSeek();
    EXPECT_TRUE(audio->sounding());
    EXPECT_EQ(audio->rate, 1.0f);
    EXPECT_EQ(audio->loads.size(), 1u);
}

TEST_F(PreviewAudioPlayerTest, DriftBeyondTheLimitReseeks) {
    struct Case {
        double drift;
        bool seeks;
    };
    // The limit lies between 0.12 and 0.13 s and holds in both directions, whether the sound runs
    // ahead of the plan or behind it.
    for (const Case c :
         {Case{0.05, false}, Case{0.12, false}, Case{-0.12, false}, Case{0.13, true}, Case{-0.13, true}}) {
        SCOPED_TRACE(c.drift);
        // A new pair for each case, because startSounding expects the first seek to be the only
        // one recorded.
        audio = std::make_shared<test::RecordingAudio>();
        player = std::make_shared<PreviewAudioPlayer>(audio);
        startSounding(1.0);
        audio->now = 1.0 + c.drift;
        player->synchronize(at(1.0, clip));
        EXPECT_EQ(audio->seeks.size(), c.seeks ? 2u : 1u);
        // A reseek silences the sound until it completes, and nothing completes it here.
        EXPECT_EQ(audio->sounding(), !c.seeks);
    }
}

TEST_F(PreviewAudioPlayerTest, AnotherClipOfTheSameFileAlwaysReseeks) {
    startSounding(4.0);
    // Sound and plan agree exactly, so drift cannot be the cause of the seek; only the changed
    // clip id can.
    audio->now = 4.05;
    player->synchronize(at(4.05, Uuid::random())); // across a cut, the positions within the limit
    EXPECT_EQ(audio->seeks.size(), 2u);
    EXPECT_EQ(audio->loads.size(), 1u) << "the same file is not loaded again";
}

TEST_F(PreviewAudioPlayerTest, AnotherFileLoadsAgain) {
    startSounding(4.0);
    player->synchronize(at(0.0, Uuid::random(), "/m/b.mp4"));
    EXPECT_EQ(audio->loads, (std::vector<std::string>{"/m/a.mp4", "/m/b.mp4"}));
    EXPECT_FALSE(audio->sounding());
}

TEST_F(PreviewAudioPlayerTest, PausingDuringASeekIgnoresItsLateCompletion) {
    player->synchronize(at(2.0, clip));
    audio->isReady = true;
    player->synchronize(at(2.0, clip));
    ASSERT_EQ(audio->seeks.size(), 1u);
    player->synchronize(std::nullopt); // pause
    // Reports success for a seek nobody wants any more. If the player took it at face value, sound
    // would start while paused.
    audio->finishSeek();
    EXPECT_FALSE(audio->sounding());
    EXPECT_FALSE(player->seeking());
}

TEST_F(PreviewAudioPlayerTest, ResumeAfterPauseStartsTheFileOver) {
    startSounding(2.0);
    player->synchronize(std::nullopt);
    EXPECT_FALSE(audio->sounding());
    player->synchronize(at(2.5, clip));
    EXPECT_EQ(audio->loads.size(), 2u) << "a new item for the same file";
    EXPECT_FALSE(audio->sounding());
    audio->isReady = true;
    player->synchronize(at(2.54, clip));
    audio->finishSeek();
    EXPECT_TRUE(audio->sounding());
    EXPECT_EQ(audio->seeks.back().seconds, 2.54);
}

TEST_F(PreviewAudioPlayerTest, UnfinishedSeekStaysSilentUntilTheNextCheck) {
    player->synchronize(at(2.0, clip));
    audio->isReady = true;
    player->synchronize(at(2.0, clip));
    // The seek is reported as not finished. The player must still forget it, or it would go on
    // waiting for a seek that has already ended.
    audio->finishSeek(false);
    EXPECT_FALSE(audio->sounding());
    EXPECT_FALSE(player->seeking());
    player->synchronize(at(2.04, clip)); // within the limit: sounds without another seek
    EXPECT_TRUE(audio->sounding());
    EXPECT_EQ(audio->seeks.size(), 1u);
}

TEST_F(PreviewAudioPlayerTest, RateChangeTakesEffectAtOnce) {
    startSounding(1.0);
    // Matches the next plan's position, which leaves the rate as the only difference; it is
    // applied without a seek.
    audio->now = 1.02;
    player->synchronize(at(1.02, clip, "/m/a.mp4", 0.5f));
    EXPECT_EQ(audio->rate, 0.5f);
    EXPECT_EQ(audio->seeks.size(), 1u);
}

// ---- the sound path: decoding and tempo ----

class PreviewSoundTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        test::TestMovieOptions o;
        o.frames = 100; // 4 s at 25 fps
        o.toneHz = 440;
        tone_ = dir_->filePath("tone.mp4").toStdString();
        test::writeIndexMovie(tone_, o);
        // With no tone the movie gets no sound, which the refusal test below depends on.
        o.toneHz = 0;
        o.frames = 10;
        silent_ = dir_->filePath("silent.mp4").toStdString();
        test::writeIndexMovie(silent_, o);
    }
    static void TearDownTestSuite() { delete dir_; }

    // Every sample from `from` seconds to the end, first channel only.
    static std::vector<float> decodeFrom(media::AudioDecoder& decoder, double from,
                                         double* firstStart = nullptr) {
        decoder.seek(from);
        std::vector<float> mono;
        bool first = true;
        while (auto block = decoder.read()) {
            // Only the first block's start tells where decoding really began after the seek.
            if (first && firstStart) *firstStart = block->start;
            first = false;
            // Samples are interleaved in pairs, so a step of 2 stays on the first channel. This
            // holds for two-channel sound only.
            for (std::size_t i = 0; i < block->samples.size(); i += 2)
                mono.push_back(block->samples[i]);
        }
        return mono;
    }

    // Pitch from the rising zero crossings of the middle of a signal.
    static double pitch(const std::vector<float>& mono, int rate) {
        // Uses the middle half, away from both ends of the signal, where a cut or a filter's start
        // and tail could disturb the count.
        const std::size_t from = mono.size() / 4, to = mono.size() * 3 / 4;
        int crossings = 0;
        std::size_t firstCrossing = 0, lastCrossing = 0;
        for (std::size_t i = from + 1; i < to; ++i)
            if (mono[i - 1] < 0 && mono[i] >= 0) {
                if (crossings == 0) firstCrossing = i;
                lastCrossing = i;
                ++crossings;
            }
        // One crossing spans no period, and the division below would be by zero.
        if (crossings < 2) return 0;
        // N crossings enclose N − 1 periods: 441 of them spread over 48000 samples at 48000 Hz
        // give 440 / 1 s = 440 Hz.
        return (crossings - 1) / (double(lastCrossing - firstCrossing) / rate);
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline std::string tone_, silent_;
};

TEST_F(PreviewSoundTest, DecodesTheToneFromAnExactPosition) {
    media::AudioDecoder decoder(tone_);
    ASSERT_EQ(decoder.format(), (media::AudioFormat{48000, 2}));
    EXPECT_NEAR(decoder.duration(), 4.0, 0.05);

    double start = -1;
    const auto mono = decodeFrom(decoder, 1.5, &start);
    EXPECT_NEAR(start, 1.5, 1e-3);
    EXPECT_NEAR(mono.size() / 48000.0, 2.5, 0.05);
    EXPECT_NEAR(pitch(mono, 48000), 440, 2);
    // The sample at the seek target continues the tone's phase there (not a fresh start).
    const double expected = 0.5 * std::sin(2 * std::numbers::pi * 440 * 1.5);
    EXPECT_NEAR(mono.front(), expected, 0.1);

    // Seeking back, after the end was reached, starts over cleanly.
    const auto again = decodeFrom(decoder, 0.25, &start);
    EXPECT_NEAR(start, 0.25, 1e-3);
    EXPECT_NEAR(again.size() / 48000.0, 3.75, 0.05);
}

TEST_F(PreviewSoundTest, MoviesWithoutSoundAndMissingFilesAreRefused) {
    EXPECT_THROW(media::AudioDecoder{silent_}, media::MediaError);
    EXPECT_THROW(media::AudioDecoder{dir_->filePath("gone.mp4").toStdString()}, media::MediaError);
}

// atempo changes the length by the tempo and keeps the pitch, for speeds faster and slower
// than the one-filter range.
TEST_F(PreviewSoundTest, TempoChangesLengthAndKeepsPitch) {
    media::AudioDecoder decoder(tone_);
    for (const double tempo : {2.0, 1.5, 1.0, 0.5, 0.25}) {
        SCOPED_TRACE(tempo);
        // The decoder is shared by all the tempos, so each one has to go back to the same starting
        // point.
        decoder.seek(1.0);
        media::TempoFilter filter(decoder.format(), tempo);
        std::size_t in = 0;
        std::vector<float> out;
        while (auto block = decoder.read()) {
            // Two seconds of input are plenty and keep the slow cases quick.
            if (in >= 2 * 48000) break;
            in += block->frames(decoder.format());
            filter.push(block->samples);
            const auto ready = filter.pull();
            out.insert(out.end(), ready.begin(), ready.end());
        }
        // The filter may still hold samples; without finishing and pulling once more, the output
        // would come out too short.
        filter.finish();
        const auto tail = filter.pull();
        out.insert(out.end(), tail.begin(), tail.end());

        std::vector<float> mono;
        for (std::size_t i = 0; i < out.size(); i += 2)
            mono.push_back(out[i]);
        // At tempo 0.5, 96000 input frames should give about 192000, and at 2.0 about 48000,
        // within 2 percent.
        EXPECT_NEAR(double(mono.size()), in / tempo, 0.02 * in / tempo);
        EXPECT_NEAR(pitch(mono, 48000), 440, 440 * 0.02);
    }
}

// The output of the tempo source maps back to movie time: after k output samples at tempo t from
// position p, the source has played p + k × t ÷ rate.
TEST_F(PreviewSoundTest, TempoSourceKeepsMovieTime) {
    media::TempoAudioSource source(tone_);
    source.seek(0.5);
    source.setTempo(2.0);
    EXPECT_DOUBLE_EQ(source.position(), 0.5);
    const auto first = source.read(24000);
    // The request counts frames and the result holds samples: 24000 frames of two channels are
    // 48000 values.
    EXPECT_EQ(first.size(), 48000u);
    // 24000 frames at tempo 2 cover 24000 × 2 / 48000 = 1 s of the movie, from 0.5 to 1.5. The
    // read at tempo 0.5 below adds only 0.25 s.
    EXPECT_DOUBLE_EQ(source.position(), 1.5);
    source.setTempo(0.5); // from where it is
    source.read(24000);
    EXPECT_DOUBLE_EQ(source.position(), 1.75);

    source.seek(3.9);
    source.setTempo(1.0);
    std::size_t total = 0;
    while (!source.atEnd()) {
        const auto samples = source.read(4800);
        if (samples.empty()) break;
        total += samples.size() / 2;
    }
    EXPECT_NEAR(total / 48000.0, 0.1, 0.03) << "the track ends where the movie does";
}

// The player behind the preview sound, on whatever output this machine has: with one it loads
// and seeks exactly; without one it stays not ready. Either way a seek completes once, on the
// caller's thread, finished exactly when the file could be positioned.
TEST_F(PreviewSoundTest, SoundPlayerLoadsAndSeeks) {
    const bool output = !QMediaDevices::defaultAudioOutput().isNull();
    media::SoundPlayer player;
    EXPECT_FALSE(player.ready());
    EXPECT_TRUE(std::isnan(player.position()));
    player.load(tone_);
    if (output)
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.ready(); }, 5000));
    else
        QTest::qWait(100);
    const bool ready = player.ready();
    EXPECT_EQ(ready, output);

    int completions = 0;
    bool finished = false;
    const auto* caller = QThread::currentThread();
    player.seek(1.0, [&](bool f) {
        ++completions;
        finished = f;
        EXPECT_EQ(QThread::currentThread(), caller);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions > 0; }, 5000));
    // Keeps the event loop running a little longer, so that a second completion would be counted.
    QTest::qWait(20);
    EXPECT_EQ(completions, 1);
    // A player that never became ready still has to answer the seek, with false, so that its
    // caller is not left waiting.
    EXPECT_EQ(finished, ready);
    if (ready) {
        EXPECT_NEAR(player.position(), 1.0, 1e-6);
    }

    // A new file forgets the old one's position until it is positioned itself.
    player.load(tone_);
    EXPECT_FALSE(player.ready());
    EXPECT_TRUE(std::isnan(player.position()));
}

TEST_F(PreviewSoundTest, TempoOutsideTheUsableRangeIsRefused) {
    // NaN needs its own case, since every ordered comparison with it is false and a plain check
    // for tempo ≤ 0 would let it through.
    for (const double tempo : {0.0, -1.0, std::nan(""), HUGE_VAL})
        EXPECT_THROW(media::TempoFilter({48000, 2}, tempo), media::MediaError) << tempo;
}

} // namespace preview_audio_test
} // namespace zb
