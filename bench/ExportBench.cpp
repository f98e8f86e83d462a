// The movie export against the ffmpeg command line doing the same decode, scale and encode
// (same x264 preset and bit rate, AAC) without drawing anything. The source is a 1080p
// 29.97 fps H.264 clip with sound; the export draws five materials (ring, arrow, space,
// spotlight, text box) and an opening title over the whole movie on every frame and writes 720p
// with sound. Both run as child processes (`zbtool export` and `ffmpeg`) so that wall time and
// peak memory are measured the same way.
//
// Prints the speed ratio (ffmpeg's time over the export's), the memory ratio (the export's peak
// resident size over ffmpeg's) and each stage's share of the export's busy time.

#include "BenchSupport.h"

#include "model/Model.h"
#include "support/BuildPaths.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Run {
    int status = -1;
    double seconds = 0;
    long peakKilobytes = 0;
    std::string out;
};

// Runs a program to its end, capturing its standard output, with its wall time and peak RSS.
Run run(const std::vector<std::string>& command) {
    Run result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (const std::string& a : command)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, std::size_t(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKilobytes = usage.ru_maxrss;
    return result;
}

zb::RingTrack trackAt(zb::Point p, std::int64_t frames) {
    zb::RingTrack track;
    for (std::int64_t f = 0; f < frames; ++f)
        track.samples.push_back({f, {p.x + 0.1 * double(f) / double(frames), p.y}, std::nullopt});
    track.requestedEnd = frames - 1;
    return track;
}

zb::Graphic tracked(zb::GraphicKind kind, std::vector<zb::Point> points, std::int64_t frames) {
    zb::Graphic g = zb::Graphic::make(kind, 1);
    g.points = std::move(points);
    g.ringTrack = trackAt(g.points.front(), frames);
    return g;
}

zb::Project project(const std::string& movie, std::int64_t frames) {
    zb::Project p = zb::Project::makeNew();
    zb::Media media;
    media.id = zb::Uuid::random();
    media.name = "match.mp4";
    media.path = movie;
    media.fps = 30000.0 / 1001;
    media.frameCount = frames;
    p.media = {media};
    p.frameRateSettings = zb::FrameRateSettings{.automatic = false, .resolved = zb::FrameRate{30000, 1001}};
    zb::Segment clip;
    clip.id = zb::Uuid::random();
    clip.mediaID = media.id;
    clip.endFrame = frames;
    clip.hold = 3;           // what a freeze made from this clip would hold
    clip.playerMask = false; // the reference cuts out no players either
    clip.graphics.push_back(tracked(zb::GraphicKind::ring, {{0.3, 0.6}}, frames));
    zb::Graphic arrow = tracked(zb::GraphicKind::arrow, {{0.3, 0.6}, {0.5, 0.55}}, frames);
    arrow.teamTracks = std::vector<zb::RingTrack>{trackAt({0.5, 0.55}, frames)};
    clip.graphics.push_back(arrow);
    zb::Graphic space = zb::Graphic::make(zb::GraphicKind::space, 1);
    space.points = {{0.55, 0.4}, {0.85, 0.7}};
    space.opacity = 0.8;
    clip.graphics.push_back(space);
    clip.graphics.push_back(tracked(zb::GraphicKind::spotlight, {{0.7, 0.65}}, frames));
    // The text box that follows a player on moving video: his name callout.
    zb::Graphic text = tracked(zb::GraphicKind::name, {{0.45, 0.5}}, frames);
    text.text = "No. 10 Press high";
    clip.graphics.push_back(text);
    // An opening title over the whole movie, in the style slowest to draw (TitleStyleBench).
    zb::Graphic title = zb::Graphic::make(zb::GraphicKind::openingTitle, 1);
    title.points = {{0.5, 0.5}};
    title.text = "MATCH DAY 守備→攻撃";
    zb::OpeningTitleSettings settings;
    settings.style = zb::OpeningTitleStyle::neon;
    settings.duration = static_cast<double>(frames) * 1001 / 30000;
    title.openingTitle = settings;
    clip.graphics.push_back(title);
    p.segments = {clip};
    return p;
}

double stageSeconds(const std::string& out, const char* stage) {
    const std::regex pattern(std::string(stage) + " ([0-9.]+) s");
    std::smatch match;
    return std::regex_search(out, match, pattern) ? std::stod(match[1]) : 0;
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    for (int i = 1; i < argc; ++i)
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
    const int seconds = quick ? 6 : 60;
    const std::int64_t frames = std::int64_t(seconds) * 30000 / 1001;

    QTemporaryDir dir;
    const std::string source = dir.filePath("match.mp4").toStdString();
    const std::string duration = std::to_string(seconds);
    const Run made = run({"ffmpeg",
                          "-nostdin",
                          "-v",
                          "error",
                          "-y",
                          "-f",
                          "lavfi",
                          "-i",
                          "testsrc2=size=1920x1080:rate=30000/1001:duration=" + duration,
                          "-f",
                          "lavfi",
                          "-i",
                          "sine=frequency=440:sample_rate=48000:duration=" + duration,
                          "-c:v",
                          "libx264",
                          "-preset",
                          "veryfast",
                          "-b:v",
                          "20M",
                          "-pix_fmt",
                          "yuv420p",
                          "-c:a",
                          "aac",
                          "-b:a",
                          "192k",
                          "-shortest",
                          source});
    if (made.status != 0) {
        std::fprintf(stderr, "export bench: cannot make the source movie\n");
        return 1;
    }
    const std::string projectFile = dir.filePath("project.json").toStdString();
    std::ofstream(projectFile) << project(source, frames).toJsonText();

    const Run reference = run({"ffmpeg",
                               "-nostdin",
                               "-v",
                               "error",
                               "-y",
                               "-i",
                               source,
                               "-vf",
                               "scale=1280:720",
                               "-c:v",
                               "libx264",
                               "-preset",
                               "veryfast",
                               "-b:v",
                               "8M",
                               "-pix_fmt",
                               "yuv420p",
                               "-c:a",
                               "aac",
                               "-b:a",
                               "192k",
                               "-ar",
                               "48000",
                               "-ac",
                               "2",
                               dir.filePath("reference.mp4").toStdString()});
    const Run exported =
        run({zb::test::zbtoolPath(), "export", projectFile, "-o", dir.filePath("export.mp4").toStdString(),
             "--resolution", "720p", "--audio", "on"});
    if (reference.status != 0 || exported.status != 0) {
        dir.setAutoRemove(false);
        std::fprintf(stderr, "export bench: a run failed (ffmpeg %d, export %d), files kept in %s\n%s",
                     reference.status, exported.status, qPrintable(dir.path()), exported.out.c_str());
        return 1;
    }
    std::printf("export %d s 1080p → 720p with sound: %.2f s, %ld MB peak; ffmpeg %.2f s, %ld MB peak\n",
                seconds, exported.seconds, exported.peakKilobytes / 1024, reference.seconds,
                reference.peakKilobytes / 1024);
    const double read = stageSeconds(exported.out, "read");
    const double compose = stageSeconds(exported.out, "compose");
    const double encode = stageSeconds(exported.out, "encode");
    const double busy = read + compose + encode;
    if (busy > 0)
        std::printf("stage shares of the export's busy time: decode %.2f, compose %.2f, encode %.2f "
                    "(compose runs on several threads; decode and encode on one each, side by side)\n",
                    read / busy, compose / busy, encode / busy);
    zb::bench::printRatio("export-speed-vs-ffmpeg", reference.seconds / exported.seconds, ">=", 0.8);
    zb::bench::printRatio("export-memory-vs-ffmpeg",
                          double(exported.peakKilobytes) / double(std::max(1L, reference.peakKilobytes)),
                          "<=", 1.5);
    return 0;
}
