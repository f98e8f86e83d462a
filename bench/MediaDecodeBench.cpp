// Source media against the ffmpeg command line, with the same decoding thread count:
//  - sequential decode of a 1080p H.264 clip scaled to 1280×720 (playback and export), in frames
//    per second against `ffmpeg -i CLIP -vf scale=1280:720 -f null -`;
//  - random access to 50 frames spread over the clip (10 with --quick), in total time against one
//    `ffmpeg -ss T -i CLIP -frames:v 1 -f null -` per frame.
// The clip (60 s, or 10 s with --quick) is made with the ffmpeg command line in a temporary folder.
#include "BenchSupport.h"

#include "model/Model.h"
#include "platform/media/FrameGenerator.h"
#include "platform/media/MovieProbe.h"
#include "render/SequentialFrames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace {

int seconds = 60;
int accesses = 50;
QTemporaryDir* folder = nullptr;
std::string clip;
zb::media::MovieInfo info;

int threads() {
    return std::min(8, std::max(1, QThread::idealThreadCount()));
}

void makeClip() {
    folder = new QTemporaryDir;
    clip = folder->filePath("clip.mp4").toStdString();
    // Camera-like H.264: High profile with B-frames and a keyframe every two seconds.
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                            QString("testsrc2=size=1920x1080:rate=30:duration=%1").arg(seconds), "-c:v",
                            "libx264", "-preset", "superfast", "-g", "60", "-pix_fmt", "yuv420p", "-y",
                            QString::fromStdString(clip)});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("cannot make the clip");
    info = zb::media::probeMovie(clip);
}

double runFfmpeg(const QStringList& args) {
    QElapsedTimer timer;
    timer.start();
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 QStringList{"-nostdin", "-v", "error", "-threads", QString::number(threads())} + args);
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) throw std::runtime_error("ffmpeg failed");
    return timer.nsecsElapsed() / 1e9;
}

zb::Media medium() {
    zb::Media m;
    m.id = zb::Uuid::random();
    m.path = clip;
    m.fps = info.fps;
    m.frameCount = info.frameCount;
    return m;
}

// The frames (50, or 10 with --quick), spread evenly and visited in a shuffled order so that no request
// simply continues the previous one.
std::vector<std::int64_t> spreadFrames() {
    std::vector<std::int64_t> frames;
    for (int i = 0; i < accesses; ++i)
        frames.push_back((2 * i + 1) * info.frameCount / (2 * accesses));
    std::shuffle(frames.begin(), frames.end(), std::mt19937(7));
    return frames;
}

void BM_SequentialDecode(benchmark::State& state) {
    const zb::Media m = medium();
    zb::Segment whole;
    whole.mediaID = m.id;
    whole.endFrame = m.frameCount;
    for (auto _ : state) {
        zb::SequentialFrames frames(m, whole, {1280, 720}, nullptr, {threads()});
        for (std::int64_t n = 0; n < m.frameCount; ++n)
            benchmark::DoNotOptimize(frames.frame(double(n) / m.fps));
    }
    state.counters["fps"] =
        benchmark::Counter(double(m.frameCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SequentialDecode)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegSequentialDecode(benchmark::State& state) {
    for (auto _ : state) {
        const double elapsed =
            runFfmpeg({"-i", QString::fromStdString(clip), "-filter_threads", QString::number(threads()),
                       "-vf", "scale=1280:720", "-f", "null", "-"});
        state.SetIterationTime(elapsed);
    }
    state.counters["fps"] =
        benchmark::Counter(double(info.frameCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FfmpegSequentialDecode)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_RandomAccess(benchmark::State& state) {
    const auto frames = spreadFrames();
    for (auto _ : state) {
        zb::media::FrameGenerator generator(clip, {threads()});
        for (const auto n : frames)
            benchmark::DoNotOptimize(generator.image(double(n) / info.fps, {1920, 1080}));
    }
}
BENCHMARK(BM_RandomAccess)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegRandomAccess(benchmark::State& state) {
    const auto frames = spreadFrames();
    for (auto _ : state) {
        double total = 0;
        for (const auto n : frames)
            total += runFfmpeg({"-ss", QString::number(double(n) / info.fps, 'f', 6), "-i",
                                QString::fromStdString(clip), "-frames:v", "1", "-f", "null", "-"});
        state.SetIterationTime(total);
    }
}
BENCHMARK(BM_FfmpegRandomAccess)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// Names as the reporter records them (with the options the registrations add).
double timeOf(const zb::bench::Times& times, const std::string& prefix) {
    for (const auto& [name, value] : times)
        if (name.rfind(prefix + "/", 0) == 0 || name == prefix) return value;
    throw std::runtime_error("no time for " + prefix);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick") == 0) {
            seconds = 10;
            accesses = 10;
        }
    makeClip();
    std::printf("clip: %d s 1920x1080 H.264, %lld frames, %d decoding threads\n", seconds,
                (long long)info.frameCount, threads());
    const int result = zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        // Frames per second ours ÷ ffmpeg's = ffmpeg's time ÷ ours for the same frames.
        zb::bench::printRatio("sequential-decode-vs-ffmpeg",
                              timeOf(t, "BM_FfmpegSequentialDecode") / timeOf(t, "BM_SequentialDecode"),
                              ">=", 0.9);
        zb::bench::printRatio("random-access-vs-ffmpeg",
                              timeOf(t, "BM_RandomAccess") / timeOf(t, "BM_FfmpegRandomAccess"), "<=", 1.0);
    });
    delete folder;
    return result;
}
