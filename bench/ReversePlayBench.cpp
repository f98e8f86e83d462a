// Playing backwards keeps up as forwards does. A 1080p synthetic match filmed by a panning
// camera (30 fps, 10 s or 5 s with --quick) is encoded with libx264 twice, with a keyframe every
// 250 frames (as match recordings often have) and every 30, and each is played at −1× from its
// end by `zbtool play --backwards` (the editor's store, clock and preview worker, as J plays).
//   reverse-play-published-vs-due-gop250/-gop30: frames the preview published against the frames
//     the playhead passed;
//   reverse-play-memory-vs-frame: the most memory the process held while playing GOP 250
//     backwards beyond what it held before, against one 1080p BGRA frame;
//   reverse-step-vs-decode: one ← step after the first (the preview's reader, GOP 250, inside
//     the keyframe's group), against reading the next frame forwards;
//   reverse-first-step-vs-decode: the first ← after a pause there, against decoding from the
//     keyframe to that frame with a new reader;
//   reverse-start-vs-forward-start-gop250/-gop30: the time from J to the first new picture
//     published, against the same from L, paused at the same place two and a half seconds
//     before the end (median of three each);
//   reverse-play-2x-vs-forward-2x: frames published at −2× (J J) back to the start of the GOP
//     250 clip against those at +2× over the same stretch forwards from its start;
//   reverse-idle-memory-vs-frame: the memory the process holds two seconds after one ← on the
//     paused GOP 250 clip beyond what the paused editor held before it, resting two seconds after
//     the seek and before any playback, against one frame at the preview's 1280×720;
//   forward-idle-memory-vs-frame: the memory the process holds two seconds after a second and a
//     half of playing the GOP 30 clip forwards and a pause, beyond what the paused editor held
//     resting two seconds before it played, against one frame's pictures: a 1080p picture as
//     decoded (4:2:0) and its 1280×720 BGRA image. The seek lands half a second past a keyframe:
//     its decoder has decoded as many pictures as it holds while it plays, and fewer than forward
//     play keeps for turning back, so pictures kept while paused would show.
#include "BenchSupport.h"
#include "ZbtoolPlay.h"

#include "model/Model.h"
#include "render/FrameReader.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kFPS = 30;
constexpr int kGops[] = {250, 30};
int seconds = 10;
QTemporaryDir* folder = nullptr;

struct Clip {
    zb::Media medium;
    std::string projectFile;
    zb::bench::PlayCount count;
    double forwardStart = 0, reverseStart = 0; // seconds to the first new picture
};
int published2x[2] = {0, 0}; // at −2× and +2×
double idleBytes = 0;        // after a step back
double forwardIdleBytes = 0; // after playing forwards
Clip clips[2];

void makeClips() {
    folder = new QTemporaryDir;
    zb::test::SyntheticMatchOptions o;
    o.width = 1920;
    o.height = 1080;
    o.fps = kFPS;
    o.frameCount = seconds * kFPS;
    o.groundTexture = true;
    o.camera = zb::test::SyntheticMatch::movingCamera(QSizeF(1920, 1080), {2.4, 0.45}, 0.0003, 0.0001);
    const zb::test::SyntheticMatch match(o);
    std::unique_ptr<zb::test::TestMovieWriter> writers[2];
    for (int c = 0; c < 2; ++c) {
        zb::test::TestMovieOptions movie;
        movie.width = o.width;
        movie.height = o.height;
        movie.rateNumerator = kFPS;
        movie.frames = o.frameCount;
        movie.bFrames = 2;
        movie.keyframeInterval = kGops[c];
        const std::string path = folder->filePath(QString("gop%1.mp4").arg(kGops[c])).toStdString();
        writers[c] = std::make_unique<zb::test::TestMovieWriter>(path, movie);
        clips[c].medium = zb::Media{.id = zb::Uuid::random(),
                                    .name = "match.mp4",
                                    .path = path,
                                    .fps = kFPS,
                                    .frameCount = o.frameCount};
    }
    for (int i = 0; i < o.frameCount; ++i) {
        const QImage picture = match.frame(i);
        for (auto& writer : writers)
            writer->add(picture);
    }
    for (int c = 0; c < 2; ++c) {
        writers[c]->finish();
        // The project as an import makes it: one clip of the whole medium, players in front.
        zb::Project project = zb::Project::makeNew();
        project.frameRateSettings = zb::FrameRateSettings{false, zb::FrameRate{kFPS, 1}};
        project.media = {clips[c].medium};
        zb::Segment segment;
        segment.id = zb::Uuid::random();
        segment.mediaID = clips[c].medium.id;
        segment.endFrame = o.frameCount;
        segment.hold = 3;
        project.segments = {segment};
        clips[c].projectFile = folder->filePath(QString("gop%1.json").arg(kGops[c])).toStdString();
        std::ofstream(clips[c].projectFile) << project.toJsonText();
    }
}

void BM_ReversePlay(benchmark::State& state) {
    Clip& clip = clips[state.range(0)];
    const std::string label = "GOP " + std::to_string(kGops[state.range(0)]) + ": ";
    for (auto _ : state) {
        // A second and a half short of the clip, so playback never reaches its start.
        const auto count = zb::bench::zbtoolPlay(state,
                                                 {QString::fromStdString(clip.projectFile), "--backwards",
                                                  "--seconds", QString::number(seconds - 1.5)},
                                                 label.c_str());
        if (!count) return;
        clip.count = *count;
    }
    state.counters["published"] = clip.count.published;
    state.counters["due"] = clip.count.due;
}
BENCHMARK(BM_ReversePlay)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// L and J from the same paused place, three times each, taken in turns.
void BM_ReverseStart(benchmark::State& state) {
    Clip& clip = clips[state.range(0)];
    const QString project = QString::fromStdString(clip.projectFile);
    const QString from = QString::number(seconds - 2.5);
    for (auto _ : state) {
        std::vector<double> forward, reverse;
        for (int i = 0; i < 3; ++i) {
            const auto l =
                zb::bench::zbtoolPlay(state, {project, "--from", from, "--rate", "1", "--seconds", "0.6"});
            const auto j =
                zb::bench::zbtoolPlay(state, {project, "--from", from, "--backwards", "--seconds", "0.6"});
            if (!l || !j) return;
            forward.push_back(l->firstPicture);
            reverse.push_back(j->firstPicture);
        }
        clip.forwardStart = median(forward);
        clip.reverseStart = median(reverse);
    }
}
BENCHMARK(BM_ReverseStart)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// J J and +2× over the same stretch of the GOP 250 clip: from its start, where the forward
// decoder stands on a keyframe, and back to it. (Forwards from a place inside the long group, a
// request more than half a second ahead starts a new decoder from the same keyframe, and the
// count would tell how the first requests happened to fall rather than how +2× keeps up.)
void BM_TwiceSpeed(benchmark::State& state) {
    const QString project = QString::fromStdString(clips[0].projectFile);
    const double played = (seconds - 1.5) / 2;
    const QString end = QString::number(2 * played);
    for (auto _ : state) {
        const auto back = zb::bench::zbtoolPlay(
            state, {project, "--from", end, "--rate", "-2", "--seconds", QString::number(played)}, "−2×: ");
        const auto ahead = zb::bench::zbtoolPlay(
            state, {project, "--from", "0", "--rate", "2", "--seconds", QString::number(played)}, "+2×: ");
        if (!back || !ahead) return;
        published2x[0] = back->published;
        published2x[1] = ahead->published;
    }
}
BENCHMARK(BM_TwiceSpeed)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One ← on the paused clip, then two seconds of looking at it.
void BM_IdleAfterStep(benchmark::State& state) {
    const QString project = QString::fromStdString(clips[0].projectFile);
    for (auto _ : state) {
        const auto out = zb::bench::zbtoolPlayOutput(
            state, {project, "--from", QString::number(seconds - 2.5), "--step-back"}, "step back: ");
        if (!out) return;
        const auto held = zb::bench::playFigure(*out, "memory: (-?[0-9.]+) MB more 2 s after a step back");
        if (!held) {
            state.SkipWithError("no memory figure in zbtool's output");
            return;
        }
        idleBytes = *held * 1e6;
    }
}
BENCHMARK(BM_IdleAfterStep)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A second and a half forwards from a paused place half a second past a keyframe, a pause, then
// two seconds of looking at the frame; the editor rested as long before it played.
void BM_IdleAfterPlay(benchmark::State& state) {
    const QString project = QString::fromStdString(clips[1].projectFile);
    for (auto _ : state) {
        const auto out = zb::bench::zbtoolPlayOutput(
            state, {project, "--from", QString::number(seconds - 2.5), "--seconds", "1.5", "--rest", "2"},
            "play and pause: ");
        if (!out) return;
        const auto held =
            zb::bench::playFigure(*out, "memory: (-?[0-9.]+) MB more [0-9.]+ s after playback paused");
        if (!held) {
            state.SkipWithError("no memory figure in zbtool's output");
            return;
        }
        forwardIdleBytes = *held * 1e6;
    }
}
BENCHMARK(BM_IdleAfterPlay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double elapsed(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// The next frame of a playing stream, as forward playback reads it.
void BM_SequentialDecode(benchmark::State& state) {
    const zb::Media& m = clips[0].medium;
    constexpr int kFrames = 60;
    for (auto _ : state) {
        zb::FrameReader reader(true, nullptr);
        reader.playbackFrame(m, 0);
        const double spent = elapsed([&] {
            for (int n = 1; n <= kFrames; ++n)
                benchmark::DoNotOptimize(reader.playbackFrame(m, double(n) / kFPS));
        });
        state.SetIterationTime(spent / kFrames);
    }
}
BENCHMARK(BM_SequentialDecode)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The playhead rests late in the keyframe's group; ← twice, with the time a user takes to look
// at the frame between them. The median of five, each on a reader of its own. (Timed here, not
// as a case: a quick run's warm-up would take thousands of these steps to fill its time.)
double reverseStepSeconds() {
    const zb::Media& m = clips[0].medium;
    const int at = std::min(240, seconds * kFPS - 10);
    std::vector<double> steps;
    for (int i = 0; i < 5; ++i) {
        zb::FrameReader reader(true, nullptr);
        reader.playbackFrame(m, double(at) / kFPS);
        reader.playbackFrame(m, double(at - 1) / kFPS);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        steps.push_back(
            elapsed([&] { benchmark::DoNotOptimize(reader.playbackFrame(m, double(at - 2) / kFPS)); }));
    }
    return median(steps);
}

// The first ← after a pause late in the keyframe's group, and the same frame read by a new
// forward decoder from the keyframe. Medians of five.
std::pair<double, double> firstStepSeconds() {
    const zb::Media& m = clips[0].medium;
    const int at = std::min(240, seconds * kFPS - 10);
    std::vector<double> steps, decodes;
    for (int i = 0; i < 5; ++i) {
        zb::FrameReader reader(true, nullptr);
        reader.playbackFrame(m, double(at) / kFPS);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        steps.push_back(
            elapsed([&] { benchmark::DoNotOptimize(reader.playbackFrame(m, double(at - 1) / kFPS)); }));
        zb::FrameReader fresh(true, nullptr);
        decodes.push_back(
            elapsed([&] { benchmark::DoNotOptimize(fresh.playbackFrame(m, double(at - 1) / kFPS)); }));
    }
    return {median(steps), median(decodes)};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick") == 0) seconds = 5;
    makeClips();
    std::printf("clips: %d s 1920x1080 at %d fps, keyframes every 250 and every 30 frames\n", seconds, kFPS);
    const int result = zb::bench::runAll(argc, argv, [](const zb::bench::Times& times) {
        const auto ratio = [](const Clip& c) {
            return c.count.due > 0 ? double(c.count.published) / c.count.due : 0;
        };
        zb::bench::printRatio("reverse-play-published-vs-due-gop250", ratio(clips[0]), ">=", 0.9);
        zb::bench::printRatio("reverse-play-published-vs-due-gop30", ratio(clips[1]), ">=", 0.95);
        const double frameBytes = 1920.0 * 1080 * 4;
        zb::bench::printRatio("reverse-play-memory-vs-frame", clips[0].count.extraBytes / frameBytes,
                              "<=", 40);
        const auto time = [&](const char* name) {
            const auto found = times.find(name);
            return found == times.end() ? 0.0 : found->second;
        };
        const double decode = time("BM_SequentialDecode/iterations:3/manual_time");
        const double step = reverseStepSeconds();
        std::printf("one step back after the first: %.3f ms, the next frame forwards: %.3f ms\n", 1000 * step,
                    1000 * decode);
        zb::bench::printRatio("reverse-step-vs-decode", decode > 0 ? step / decode : 0, "<=", 1.5);
        const auto [first, fromKeyframe] = firstStepSeconds();
        std::printf("the first step back after a pause: %.1f ms, from the keyframe forwards: %.1f ms\n",
                    1000 * first, 1000 * fromKeyframe);
        zb::bench::printRatio("reverse-first-step-vs-decode", fromKeyframe > 0 ? first / fromKeyframe : 0,
                              "<=", 1.3);
        for (int c = 0; c < 2; ++c) {
            std::printf("GOP %d: the first new picture after J %.0f ms, after L %.0f ms\n", kGops[c],
                        1000 * clips[c].reverseStart, 1000 * clips[c].forwardStart);
            const std::string name = "reverse-start-vs-forward-start-gop" + std::to_string(kGops[c]);
            zb::bench::printRatio(
                name.c_str(), clips[c].forwardStart > 0 ? clips[c].reverseStart / clips[c].forwardStart : 0,
                "<=", kGops[c] == 30 ? 2 : 4);
        }
        zb::bench::printRatio("reverse-play-2x-vs-forward-2x",
                              published2x[1] > 0 ? double(published2x[0]) / published2x[1] : 0, ">=", 0.95);
        zb::bench::printRatio("reverse-idle-memory-vs-frame", idleBytes / (1280.0 * 720 * 4), "<=", 4);
        zb::bench::printRatio("forward-idle-memory-vs-frame",
                              forwardIdleBytes / (1920.0 * 1080 * 1.5 + 1280.0 * 720 * 4), "<=", 1);
    });
    delete folder;
    return result;
}
