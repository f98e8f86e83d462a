// Playback keeps up: `zbtool play` plays a 30 fps 1280×720 synthetic match with three tracked
// rotating rings through the editor's own store, clock and preview worker, composing every
// published frame as the viewer would, and the preview must publish at least 95 % of the
// frames playback passes. The clip (10 s, or 4 s with --quick) and its ring movie are encoded
// in a temporary folder with libx264; zbtool is the one built with this benchmark.
#include "BenchSupport.h"
#include "ZbtoolPlay.h"

#include "model/Model.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr int kFPS = 30;
int seconds = 10;
QTemporaryDir* folder = nullptr;
std::string projectFile;
int published = 0;
int due = 0;

zb::RingTrack trackOf(const zb::test::SyntheticMatch& match, int player) {
    zb::RingTrack track;
    for (int f = 0; f < match.frameCount(); ++f) {
        // A player who runs out of the picture keeps his ring at its edge.
        const QPointF feet = match.players(f).at(std::size_t(player)).feet;
        track.samples.push_back(
            {f,
             {std::clamp(feet.x() / 1280.0, 0.0, 1.0), std::clamp(feet.y() / 720.0, 0.0, 1.0)},
             std::nullopt});
    }
    track.requestedEnd = match.frameCount() - 1;
    return track;
}

void makeProject() {
    folder = new QTemporaryDir;
    zb::test::SyntheticMatchOptions o;
    o.width = 1280;
    o.height = 720;
    o.fps = kFPS;
    o.frameCount = seconds * kFPS;
    o.panPerFrame = 2;
    const zb::test::SyntheticMatch match(o);

    // Camera-like: B-frames and a keyframe every two seconds.
    zb::test::TestMovieOptions clipOptions;
    clipOptions.width = 1280;
    clipOptions.height = 720;
    clipOptions.rateNumerator = kFPS;
    clipOptions.frames = o.frameCount;
    clipOptions.bFrames = 2;
    clipOptions.keyframeInterval = 2 * kFPS;
    const std::string clip = folder->filePath("match.mp4").toStdString();
    {
        zb::test::TestMovieWriter writer(clip, clipOptions);
        for (int i = 0; i < o.frameCount; ++i)
            writer.add(match.frame(i));
    }
    zb::test::TestMovieOptions ringOptions;
    ringOptions.width = 480;
    ringOptions.height = 270;
    ringOptions.rateNumerator = kFPS;
    ringOptions.frames = kFPS;
    const std::string ringMovie = folder->filePath("ring.mp4").toStdString();
    zb::test::writeIndexMovie(ringMovie, ringOptions);

    zb::Project project = zb::Project::makeNew();
    project.frameRateSettings = zb::FrameRateSettings{false, zb::FrameRate{kFPS, 1}};
    zb::Media medium{
        .id = zb::Uuid::random(), .name = "match.mp4", .path = clip, .fps = kFPS, .frameCount = o.frameCount};
    project.media = {medium};
    zb::Segment segment;
    segment.id = zb::Uuid::random();
    segment.mediaID = medium.id;
    segment.endFrame = o.frameCount;
    segment.hold = 3; // unused by a video clip, but a document needs a usable one
    const zb::MotionAsset ring{zb::Uuid::random(), "ring", ringMovie, kFPS, kFPS, {0, 0, 1, 1}, true};
    for (const int player : {1, 4, 7}) {
        zb::Graphic g = zb::Graphic::make(zb::GraphicKind::ring, 1);
        g.ringTrack = trackOf(match, player);
        g.points = {g.ringTrack->samples.front().foot};
        g.ringStyle = zb::RingStyle::rotating;
        g.movie = ring;
        segment.graphics.push_back(g);
    }
    project.segments = {segment};
    projectFile = folder->filePath("play.json").toStdString();
    std::ofstream(projectFile) << project.toJsonText();
}

void BM_Play(benchmark::State& state) {
    for (auto _ : state) {
        // Half a second short of the clip, so playback never reaches its end.
        const auto count = zb::bench::zbtoolPlay(
            state, {QString::fromStdString(projectFile), "--seconds", QString::number(seconds - 0.5)});
        if (!count) return;
        published = count->published;
        due = count->due;
    }
    state.counters["published"] = published;
    state.counters["due"] = due;
}
BENCHMARK(BM_Play)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick") == 0) seconds = 4;
    makeProject();
    std::printf("clip: %d s 1280x720 at %d fps, three tracked rotating rings\n", seconds, kFPS);
    const int result = zb::bench::runAll(argc, argv, [](const zb::bench::Times&) {
        zb::bench::printRatio("play-published-vs-due", due > 0 ? double(published) / due : 0, ">=", 0.95);
    });
    delete folder;
    return result;
}
