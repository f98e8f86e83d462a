// The movie export against the ffmpeg command line doing the same decode, scale and encode
// (same x264 preset and bit rate, AAC) without drawing anything. The source is a 1080p
// 29.97 fps H.264 match clip with sound (players running on a pitch), imported into a new
// project through the editor store as a user imports it, so its clip keeps the players in front
// of the materials. The export draws five materials (ring, arrow, space, spotlight, name
// callout), an opening title and a keyed, turned image overlay over the whole movie on every
// frame and writes 720p with sound.
// Both run as child processes (`zbtool export` and `ffmpeg`) so that wall time and peak memory
// are measured the same way.
//
// Each side first runs once on two seconds of the clip, untimed, so that neither pays alone for
// loading its libraries or reading the clip into the page cache; then the runs (ffmpeg, the
// export, with the ground keyed, and with the ground keyed ending in a freeze with a player
// erased) take turns, three times in a full run and once with --quick, and each figure is the
// median of its runs. The speed against ffmpeg is judged pair by pair: ffmpeg and the export run
// back to back, the one first and then the other in turn, five pairs in a full run and seven with
// --quick (whose runs are short, and a machine shared with other work slows one run of a few
// seconds by a tenth now and then), and the figure is the median of the pairs' ratios, so a
// slow spell of the machine weighs on both sides of a pair alike.
//
// Prints the speed ratios (ffmpeg's time over the export's), the memory ratio (the export's peak
// resident size over ffmpeg's) and each export stage's share of the export's busy time. Beside
// them, the processor time of each side, and the codecs' floor: ffmpeg's decoding and its x264
// encoding timed alone, whose share of ffmpeg's whole run bounds how much faster than ffmpeg any
// export with the same decoding and encoding can be.

#include "BenchSupport.h"

#include "model/Model.h"
#include "repair/ClickPlayerCutout.h"
#include "store/EditorStore.h"
#include "support/BuildPaths.h"
#include "support/LiveEditorStore.h"
#include "support/SyntheticMatch.h"
#include "support/TestPictures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Run {
    int status = -1;
    double seconds = 0;
    double cpuSeconds = 0; // user and system time of the child and its threads
    long peakKilobytes = 0;
    std::string out;
};

// Runs a program to its end, capturing its standard output, with its wall time and peak RSS.
// With `input`, its standard input is fed by that function through `feed` (then closed).
Run run(const std::vector<std::string>& command,
        const std::function<void(const std::function<bool(const void*, std::size_t)>& feed)>& input = {}) {
    Run result;
    int outFds[2];
    int inFds[2] = {-1, -1};
    if (pipe(outFds) != 0) return result;
    if (input && pipe(inFds) != 0) return result;
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outFds[1], STDOUT_FILENO);
        close(outFds[0]);
        close(outFds[1]);
        if (input) {
            dup2(inFds[0], STDIN_FILENO);
            close(inFds[0]);
            close(inFds[1]);
        }
        std::vector<char*> argv;
        for (const std::string& a : command)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(outFds[1]);
    if (input) {
        close(inFds[0]);
        // The child's output is small; it is read once the input is written.
        input([&](const void* data, std::size_t size) {
            const char* bytes = static_cast<const char*>(data);
            while (size > 0) {
                const ssize_t n = write(inFds[1], bytes, size);
                if (n <= 0) return false;
                bytes += n;
                size -= std::size_t(n);
            }
            return true;
        });
        close(inFds[1]);
    }
    char buffer[4096];
    for (ssize_t n; (n = read(outFds[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, std::size_t(n));
    close(outFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKilobytes = usage.ru_maxrss;
    const auto inSeconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    result.cpuSeconds = inSeconds(usage.ru_utime) + inSeconds(usage.ru_stime);
    return result;
}

// Frames of the match drawn for the clip; longer clips play them again (drawing a 1080p frame
// costs more than decoding it, and ten seconds of play show every kind of picture there is).
constexpr int kDrawnFrames = 300;

// A `seconds` long 1080p 29.97 fps match clip with a 440 Hz tone, encoded as a camera file is
// (H.264 at 20 Mbit/s with B-frames, AAC).
zb::test::SyntheticMatch matchOfClip() {
    zb::test::SyntheticMatchOptions options;
    options.width = 1920;
    options.height = 1080;
    options.fps = 30000.0 / 1001;
    options.frameCount = kDrawnFrames;
    options.players = 14;
    options.panPerFrame = 1.5;
    return zb::test::SyntheticMatch(options);
}

// The drawn frame that frame i of the clip shows: played forward, then backward, so the players
// never jump.
int drawnFrame(std::int64_t i) {
    const int period = 2 * kDrawnFrames - 2;
    const int k = int(i % period);
    return k < kDrawnFrames ? k : period - k;
}

bool makeMatchClip(const std::string& path, int seconds) {
    const zb::test::SyntheticMatch match = matchOfClip();
    const int frames = int(std::int64_t(seconds) * 30000 / 1001);
    const std::string duration = std::to_string(seconds);
    const Run made = run({"ffmpeg",
                          "-nostdin",
                          "-v",
                          "error",
                          "-y",
                          "-f",
                          "rawvideo",
                          "-pix_fmt",
                          "bgra",
                          "-s",
                          "1920x1080",
                          "-framerate",
                          "30000/1001",
                          "-i",
                          "-",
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
                          path},
                         [&](const auto& feed) {
                             for (int i = 0; i < frames; ++i) {
                                 const QImage frame = match.frame(drawnFrame(i));
                                 if (!feed(frame.constBits(), std::size_t(frame.sizeInBytes()))) return;
                             }
                         });
    return made.status == 0;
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

void addMaterials(zb::Segment& clip, std::int64_t frames) {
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
    // Beside it, an image overlay (a crest) keyed to grow and turn over the movie, multiplied.
    zb::Graphic crest = title;
    crest.id = zb::Uuid::random();
    crest.text = "crest.png";
    crest.openingTitle->animationEnabled = false;
    const QByteArray png = zb::test::pngBytes(zb::test::markedPicture({1600, 1000}));
    zb::ImageMaterial picture;
    picture.png = zb::Blob(std::vector<std::uint8_t>(png.begin(), png.end()));
    picture.width = 1600;
    picture.height = 1000;
    picture.blend = zb::ImageComposite::multiply;
    picture.keys = {{0, {0.75, 0.3}, 0.3, 10}, {settings.duration, {0.8, 0.35}, 0.45, 40}};
    crest.imageMaterial = picture;
    clip.graphics.push_back(crest);
}

// The project a user gets by importing the movie into a new project and laying the materials.
std::optional<zb::Project> importedProject(const std::string& movie) {
    zb::test::LiveEditorStore live;
    zb::EditorStore& store = *live.store;
    store.project = zb::Project::makeNew();
    store.setShowingProjectStart(false);
    store.normalize();
    store.importURLs({movie});
    QElapsedTimer waited;
    waited.start();
    while (store.projectBusy() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (store.projectBusy() || store.project.segments.size() != 1) return std::nullopt;
    zb::Project project = store.project;
    zb::Segment& clip = project.segments.front();
    addMaterials(clip, clip.endFrame);
    return project;
}

// The keyed clip ending in a freeze with one player erased from it, as a coach makes it: the clip
// cut `hold` seconds early, its last frame held for those seconds (the movie keeps its length),
// and a chest click on the freeze with the erase tool cutting out the largest player in view.
zb::Project erasingProject(const zb::Project& keyed, double hold) {
    zb::Project project = keyed;
    zb::Segment& video = project.segments.front();
    const std::int64_t held = std::int64_t(std::lround(hold * 30000 / 1001));
    video.endFrame -= held;
    zb::Segment freeze = video;
    freeze.id = zb::Uuid::random();
    freeze.kind = zb::Segment::Kind::freeze;
    freeze.startFrame = video.endFrame;
    freeze.endFrame = video.endFrame + 1;
    freeze.hold = hold;

    const zb::test::SyntheticMatch match = matchOfClip();
    const int drawn = drawnFrame(freeze.startFrame);
    const QImage frame = match.frame(drawn);
    QRectF best;
    QPointF feet;
    for (const auto& p : match.players(drawn))
        if (QRectF(frame.rect()).contains(p.box) && p.box.height() > best.height()) {
            best = p.box;
            feet = p.feet;
        }
    const zb::Point chest{feet.x() / frame.width(), (best.top() + 0.3 * best.height()) / frame.height()};
    zb::Graphic erase = zb::ClickPlayerCutout::make(frame, chest, video.groundRGB, 0.085);
    erase.kind = zb::GraphicKind::playerErase;
    erase.eraseOriginal = true;
    erase.moveDuration.reset();
    erase.moveDelay.reset();
    erase.moveScale.reset();
    erase.ghostFade.reset();
    erase.moveArrow = false;
    erase.entranceEnabled = false;
    erase.points[2] = {(erase.points[0].x + erase.points[1].x) / 2,
                       (erase.points[0].y + erase.points[1].y) / 2};
    freeze.graphics = {erase};
    project.segments.push_back(freeze);
    return project;
}

std::optional<double> stageSeconds(const std::string& out, const char* stage) {
    const std::regex pattern(std::string(stage) + " ([0-9.]+) s");
    std::smatch match;
    if (!std::regex_search(out, match, pattern)) return std::nullopt;
    return std::stod(match[1]);
}

template <class T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Side {
    std::vector<std::string> command;
    std::vector<Run> runs;
    double seconds() const {
        std::vector<double> s;
        for (const Run& r : runs)
            s.push_back(r.seconds);
        return median(s);
    }
    double cpuSeconds() const {
        std::vector<double> s;
        for (const Run& r : runs)
            s.push_back(r.cpuSeconds);
        return median(s);
    }
    long peakKilobytes() const {
        std::vector<long> k;
        for (const Run& r : runs)
            k.push_back(r.peakKilobytes);
        return median(k);
    }
    // The run whose time is the median, for its printed stage times.
    const Run& medianRun() const {
        const double m = seconds();
        return *std::find_if(runs.begin(), runs.end(), [&](const Run& r) { return r.seconds == m; });
    }
};

std::vector<std::string> referenceCommand(const std::string& source, const std::string& out,
                                          std::optional<int> seconds) {
    std::vector<std::string> c{"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source};
    if (seconds) c.insert(c.end(), {"-t", std::to_string(*seconds)});
    c.insert(c.end(),
             {"-vf", "scale=1280:720", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "8M", "-pix_fmt",
              "yuv420p", "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2", out});
    return c;
}

// ffmpeg's decoding of the first `seconds` of the clip alone, the pictures thrown away.
std::vector<std::string> decodeCommand(const std::string& source, int seconds) {
    return {"ffmpeg", "-nostdin", "-v",   "error", "-i", source, "-t", std::to_string(seconds),
            "-an",    "-f",       "null", "-"};
}

// ffmpeg's x264 encoding alone, of pictures already decoded and scaled to 720p.
std::vector<std::string> encodeCommand(const std::string& pictures, const std::string& out) {
    return {"ffmpeg",  "-nostdin", "-v",       "error", "-y", "-i",       pictures,  "-c:v",
            "libx264", "-preset",  "veryfast", "-b:v",  "8M", "-pix_fmt", "yuv420p", out};
}

std::vector<std::string> exportCommand(const std::string& project, const std::string& out,
                                       std::optional<int> seconds) {
    std::vector<std::string> c{zb::test::zbtoolPath(), "export", project,   "-o", out,
                               "--resolution",         "720p",   "--audio", "on"};
    if (seconds) c.insert(c.end(), {"--range", "0", std::to_string(*seconds)});
    return c;
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    bool keep = false; // --keep: the clip, projects and last output stay, for profiling either side
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        keep = keep || std::strcmp(argv[i], "--keep") == 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A child that stops reading its input early must fail its run, not end the bench.
    std::signal(SIGPIPE, SIG_IGN);
    const int seconds = quick ? 6 : 60;
    const int repetitions = quick ? 1 : 3;

    QTemporaryDir dir;
    if (keep) {
        dir.setAutoRemove(false);
        std::printf("files kept in %s\n", qPrintable(dir.path()));
    }
    const std::string source = dir.filePath("match.mp4").toStdString();
    if (!makeMatchClip(source, seconds)) {
        std::fprintf(stderr, "export bench: cannot make the source movie\n");
        return 1;
    }
    const auto imported = importedProject(source);
    if (!imported || !imported->segments.front().playerMask) {
        std::fprintf(stderr, "export bench: the import did not give one clip with players in front\n");
        return 1;
    }
    const std::string withMask = dir.filePath("project.json").toStdString();
    std::ofstream(withMask) << imported->toJsonText();

    // The same clip with its ground keyed by the user: the synthetic grass colour, as a click on
    // the pitch picks it.
    zb::Project keyedProject = *imported;
    const QColor grass = zb::test::SyntheticMatchOptions().grass;
    keyedProject.segments.front().groundKeyEnabled = true;
    keyedProject.segments.front().groundRGB = zb::RGB{grass.redF(), grass.greenF(), grass.blueF()};
    const std::string withKey = dir.filePath("project-keyed.json").toStdString();
    std::ofstream(withKey) << keyedProject.toJsonText();

    // The same keyed clip ending in a three-second freeze with a player erased.
    const std::string withErase = dir.filePath("project-erasing.json").toStdString();
    std::ofstream(withErase) << erasingProject(keyedProject, 3).toJsonText();

    const std::string out = dir.filePath("out.mp4").toStdString();
    Side reference{referenceCommand(source, out, std::nullopt), {}};
    Side exported{exportCommand(withMask, out, std::nullopt), {}};
    Side keyed{exportCommand(withKey, out, std::nullopt), {}};
    Side erasing{exportCommand(withErase, out, std::nullopt), {}};
    // What no export can do without: decoding the clip and encoding the movie, which cost the
    // export what they cost ffmpeg. Timed apart on the first seconds of the clip, from 720p
    // pictures made here untimed, beside ffmpeg's whole run over the same seconds.
    const int floorSeconds = std::min(seconds, 10);
    const std::string pictures = dir.filePath("pictures.y4m").toStdString();
    if (run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-t", std::to_string(floorSeconds),
             "-vf", "scale=1280:720", "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", pictures})
            .status != 0) {
        std::fprintf(stderr, "export bench: cannot decode the source movie for the codecs' floor\n");
        return 1;
    }
    Side floorReference{referenceCommand(source, out, floorSeconds), {}};
    Side decodeOnly{decodeCommand(source, floorSeconds), {}};
    Side encodeOnly{encodeCommand(pictures, out), {}};

    const std::vector<std::vector<std::string>> warmUps{referenceCommand(source, out, 2),
                                                        exportCommand(withMask, out, 2)};
    for (const auto& command : warmUps)
        if (run(command).status != 0) {
            dir.setAutoRemove(false);
            std::fprintf(stderr, "export bench: a warm-up run failed, files kept in %s\n",
                         qPrintable(dir.path()));
            return 1;
        }
    const auto runOnce = [&](Side& side) {
        side.runs.push_back(run(side.command));
        if (side.runs.back().status == 0) return true;
        dir.setAutoRemove(false);
        std::fprintf(stderr, "export bench: a run failed (%s, exit %d), files kept in %s\n%s",
                     side.command.front().c_str(), side.runs.back().status, qPrintable(dir.path()),
                     side.runs.back().out.c_str());
        return false;
    };
    const int pairs = quick ? 7 : 5;
    std::vector<double> pairRatios;
    for (int r = 0; r < std::max(pairs, repetitions); ++r) {
        // ffmpeg first in even pairs, the export first in odd ones.
        Side* first = r % 2 == 0 ? &reference : &exported;
        Side* second = r % 2 == 0 ? &exported : &reference;
        if (!runOnce(*first) || !runOnce(*second)) return 1;
        pairRatios.push_back(reference.runs.back().seconds / exported.runs.back().seconds);
        if (r < repetitions)
            for (Side* side : {&keyed, &erasing, &floorReference, &decodeOnly, &encodeOnly})
                if (!runOnce(*side)) return 1;
    }

    std::printf("export %d s 1080p → 720p with sound, players in front: %.2f s, %ld MB peak; "
                "ffmpeg %.2f s, %ld MB peak (medians of %d)\n",
                seconds, exported.seconds(), exported.peakKilobytes() / 1024, reference.seconds(),
                reference.peakKilobytes() / 1024, int(exported.runs.size()));
    std::printf("ffmpeg's time over the export's, pair by pair:");
    for (double r : pairRatios)
        std::printf(" %.3f", r);
    std::printf("\n");
    const std::string& printed = exported.medianRun().out;
    const char* stages[] = {"read", "mask", "compose", "encode"};
    double busy = 0;
    std::vector<double> times;
    for (const char* stage : stages) {
        times.push_back(stageSeconds(printed, stage).value_or(0));
        busy += times.back();
    }
    if (busy > 0)
        std::printf("stage shares of the export's busy time: read %.2f, mask %.2f, compose %.2f, encode %.2f "
                    "(mask and compose share a few threads; read and encode run on one each, side by side)\n",
                    times[0] / busy, times[1] / busy, times[2] / busy, times[3] / busy);
    std::printf("processor time: ffmpeg %.2f s, the export %.2f s\n", reference.cpuSeconds(),
                exported.cpuSeconds());
    const double codecs = decodeOnly.cpuSeconds() + encodeOnly.cpuSeconds();
    if (codecs > 0)
        std::printf(
            "codecs' floor, first %d s: ffmpeg's decoding %.2f s and x264 %.2f s of processor time alone, "
            "of its whole run's %.2f s; an export with the same decoding and encoding is at most "
            "%.2f times as fast as ffmpeg on the same cores\n",
            floorSeconds, decodeOnly.cpuSeconds(), encodeOnly.cpuSeconds(), floorReference.cpuSeconds(),
            floorReference.cpuSeconds() / codecs);
    zb::bench::printRatio("export-speed-vs-ffmpeg", median(pairRatios), ">=", 1.0);
    zb::bench::printRatio("export-speed-vs-ffmpeg-ground-key", reference.seconds() / keyed.seconds(),
                          ">=", 0.8);
    zb::bench::printRatio("export-speed-vs-ffmpeg-erasing", reference.seconds() / erasing.seconds(),
                          ">=", 0.8);
    zb::bench::printRatio("export-memory-vs-ffmpeg",
                          double(exported.peakKilobytes()) / double(std::max(1L, reference.peakKilobytes())),
                          "<=", 1.3);
    return 0;
}
