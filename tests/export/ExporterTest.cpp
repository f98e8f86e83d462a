#include "export/Exporter.h"

#include "ExportTestSupport.h"
#include "clips/ClipTransitions.h"
#include "clips/TransitionRenderer.h"
#include "export/ExportFrames.h"
#include "model/Localization.h"
#include "platform/media/EncoderPictures.h"
#include "platform/media/MovieFile.h"
#include "render/FrameReader.h"
#include "render/RenderError.h"
#include "store/PreviewSeams.h"
#include "support/LanguageScope.h"
#include "support/SyntheticMatch.h"
#include "support/TestPictures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace zb {
namespace exporter_test {

using test::exportClip;
using test::exportFreeze;
using test::generatedMedia;

std::string readBytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Export : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(test::ffmpegAvailable()); }

    // An index movie of `frames` frames at 25 fps, 320×180, with a 440 Hz tone when asked.
    Media movie(const QString& name, int frames, bool tone = false) {
        test::TestMovieOptions o;
        o.frames = frames;
        o.toneHz = tone ? 440 : 0;
        const std::string path = dir.filePath(name).toStdString();
        test::writeIndexMovie(path, o);
        return test::movieMedia(path, 25, frames);
    }

    // A project of one generated medium and one clip of `seconds` at 30 fps.
    static Project generatedProject(double seconds) {
        Project project = Project::makeNew();
        const Media media = generatedMedia(30, std::int64_t(std::ceil(seconds * 30)) + 1);
        project.media = {media};
        project.segments = {exportClip(media, 0, media.frameCount)};
        return project;
    }

    ExportRequest request(const QString& name) {
        ExportRequest r;
        r.destination = dir.filePath(name).toStdString();
        r.includeAudio = false;
        r.frameRate = FrameRate{30, 1};
        return r;
    }

    QTemporaryDir dir;
};

TEST(ExportFrameRate, AcceptsTheBoundsAndRefusesWhatLiesOutside) {
    const Project project = Project::makeNew();
    for (const FrameRate rate : {FrameRate{24000, 1001}, FrameRate{30, 1}, FrameRate{60000, 1001},
                                 FrameRate{240, 1}, FrameRate{1, 1}, FrameRate{240000, 1000}})
        EXPECT_EQ(Exporter::exportFrameRate(project, rate), rate)
            << rate.numerator << "/" << rate.denominator;
    for (const FrameRate rate : {FrameRate{241, 1}, FrameRate{0, 1}, FrameRate{1, 2}, FrameRate{240001, 1001},
                                 FrameRate{30, 1002}, FrameRate{-30, -1}})
        EXPECT_THROW(Exporter::exportFrameRate(project, rate), ModelError)
            << rate.numerator << "/" << rate.denominator;

    // Without a requested rate: the project's resolved rate, even while automatic; else 30/1.
    Project automatic = Project::makeNew();
    automatic.frameRateSettings = FrameRateSettings{.automatic = true, .resolved = FrameRate{25, 1}};
    EXPECT_EQ(Exporter::exportFrameRate(automatic, std::nullopt), (FrameRate{25, 1}));
    Project none = Project::makeNew();
    none.frameRateSettings.reset();
    EXPECT_EQ(Exporter::exportFrameRate(none, std::nullopt), (FrameRate{30, 1}));
}

TEST(ExportTemporaryFile, IsHiddenBesideTheDestination) {
    const auto path = Exporter::temporaryPath("/movies/match.mp4");
    EXPECT_EQ(path.parent_path(), std::filesystem::path("/movies"));
    const std::string name = path.filename().string();
    ASSERT_EQ(name.size(), std::string(".zembrolite-").size() + 36 + 4);
    EXPECT_EQ(name.substr(0, 12), ".zembrolite-");
    EXPECT_TRUE(Uuid::fromString(name.substr(12, 36)).has_value());
    EXPECT_EQ(name.substr(48), ".mp4");
}

TEST_F(Export, RefusesAnEmptyTimelineAndAnEmptyRangeBeforeWritingAnything) {
    const test::LanguageScope english(DisplayLanguage::en);
    ExportRequest r = request("out.mp4");
    try {
        Exporter::exportMovie(Project::makeNew(), r);
        FAIL();
    } catch (const RenderError& e) {
        EXPECT_EQ(e.message(), "The timeline is empty.");
    }
    const Project project = generatedProject(2);
    for (const TimelineExportRange range : {TimelineExportRange{1, 1}, TimelineExportRange{5, 9}}) {
        r.range = range;
        try {
            Exporter::exportMovie(project, r);
            FAIL();
        } catch (const RenderError& e) {
            EXPECT_EQ(e.message(), "The export range is empty. Set new IN and OUT points.");
        }
    }
    {
        const test::LanguageScope japanese(DisplayLanguage::ja);
        r.range = TimelineExportRange{1, 1};
        try {
            Exporter::exportMovie(project, r);
            FAIL();
        } catch (const RenderError& e) {
            EXPECT_EQ(e.message(), "書き出す範囲がありません。I / Oで範囲を選び直してください。");
        }
    }
    r.range.reset();
    r.frameRate = FrameRate{241, 1};
    EXPECT_THROW(Exporter::exportMovie(project, r), ModelError);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(Export, WritesExactlyTheFramesOfTheRangeAtTheChosenRate) {
    // 10 s at 30/1 → 300 frames; 10.01 s → 301, the last shown at 10.0 s and lasting one frame
    // period as every other frame, so that movie lasts 301 periods.
    const Project project = generatedProject(10.2);
    struct Case {
        double end;
        long long frames;
        double lastTime;
    };
    for (const Case c : {Case{10, 300, 299.0 / 30}, Case{10.01, 301, 10.0}}) {
        ExportRequest r = request(QString("count-%1.mp4").arg(c.end));
        r.range = TimelineExportRange{0, c.end};
        const ExportReport report = Exporter::exportMovie(project, r);
        EXPECT_EQ(report.frames, c.frames);
        const test::ProbedMovie probed = test::probeMovie(r.destination.string());
        ASSERT_TRUE(probed.ok);
        EXPECT_EQ(probed.videoCodec, "h264");
        EXPECT_EQ(probed.pixelFormat, "yuv420p");
        EXPECT_EQ(probed.width, 1280);
        EXPECT_EQ(probed.height, 720);
        EXPECT_EQ(probed.frameRate, "30/1");
        EXPECT_EQ(probed.frames, c.frames);
        EXPECT_NEAR(probed.lastFrameTime, c.lastTime, 1e-3);
        EXPECT_NEAR(probed.duration, double(c.frames) / 30, 2e-3);
        EXPECT_FALSE(probed.hasAudio);
        EXPECT_TRUE(test::decodesCleanly(r.destination.string()));
    }
}

// The exported video track as the program's own demuxer reads it: how long each frame is on
// screen (from its presentation time to the next one's, the last one's to the track's end, as a
// player shows them), in ticks of the track's timescale, and where the sound ends.
struct ReadTrack {
    std::vector<std::int64_t> durations;
    std::int64_t ticksPerSecond = 0;
    double audioEnd = -1; // seconds; -1 without sound
};

ReadTrack readTrack(const std::string& path) {
    media::MovieFile file(path);
    ReadTrack track;
    const AVStream& video = *file.stream();
    EXPECT_EQ(video.time_base.num, 1);
    track.ticksPerSecond = video.time_base.den;
    for (unsigned i = 0; i < file.format()->nb_streams; ++i) {
        const AVStream& s = *file.format()->streams[i];
        if (s.codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            track.audioEnd =
                double(std::max<std::int64_t>(0, s.start_time) + s.duration) * av_q2d(s.time_base);
    }
    std::vector<std::int64_t> times;
    const media::PacketPtr packet = media::makePacket();
    while (av_read_frame(file.format(), packet.get()) >= 0) {
        if (packet->stream_index == video.index) times.push_back(packet->pts);
        av_packet_unref(packet.get());
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) times.push_back(std::max<std::int64_t>(0, video.start_time) + video.duration);
    for (std::size_t i = 1; i < times.size(); ++i)
        track.durations.push_back(times[i] - times[i - 1]);
    return track;
}

// Every frame of an export is on screen for one frame period, the last one too, also where the
// range does not end on a frame boundary: the movie lasts frames × period. The sound ends with
// the picture, never later than its last frame's end nor earlier than its start.
TEST_F(Export, EveryFrameLastsOneFramePeriodTheLastOneToo) {
    // The rate a 29.97 fps movie is imported at, a hair below 30000/1001: its 180 frames last a
    // little more than 180 periods, and are 180 frames of the export.
    const double importedNtsc = double(float(30000.0 / 1001));
    const Media ntsc = generatedMedia(importedNtsc, 180);
    const Media sounding = movie("tone.mp4", 151, true);
    struct Case {
        const char* name;
        Media medium;
        FrameRate rate;
        std::optional<TimelineExportRange> range;
        bool audio;
        std::int64_t frames;
    };
    const std::vector<Case> cases{
        {"29.97 from a 29.97 clip", ntsc, {30000, 1001}, std::nullopt, false, 180},
        {"30 fps ending inside a frame",
         generatedMedia(30, 400),
         {30, 1},
         TimelineExportRange{0, 10.01},
         false,
         301},
        {"25 fps with sound", sounding, {25, 1}, std::nullopt, true, 151},
        // 6.04 s at 29.97 fps: 182 frames, the last one begun 6.0393 s in.
        {"29.97 with the sound of a 25 fps clip", sounding, {30000, 1001}, std::nullopt, true, 182},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = Project::makeNew();
        project.media = {c.medium};
        project.segments = {exportClip(c.medium, 0, c.medium.frameCount)};
        ExportRequest r = request("period.mp4");
        r.frameRate = c.rate;
        r.range = c.range;
        r.includeAudio = c.audio;
        const ExportReport report = Exporter::exportMovie(project, r);
        EXPECT_EQ(report.frames, c.frames);
        const ReadTrack track = readTrack(r.destination.string());
        // The track's timescale is the rate's numerator × 1000, so a period is a whole number of ticks.
        ASSERT_EQ(track.ticksPerSecond, std::int64_t(c.rate.numerator) * 1000);
        const std::int64_t period = std::int64_t(c.rate.denominator) * 1000;
        ASSERT_EQ(std::int64_t(track.durations.size()), report.frames);
        const auto odd = std::ranges::find_if(track.durations, [&](std::int64_t d) { return d != period; });
        EXPECT_EQ(odd, track.durations.end())
            << "frame " << (odd - track.durations.begin()) << " of " << report.frames << " lasts " << *odd;
        const double seconds = double(report.frames) * c.rate.denominator / c.rate.numerator;
        EXPECT_EQ(test::probeMovie(r.destination.string()).frames, report.frames);
        if (c.audio) {
            const double periodSeconds = double(c.rate.denominator) / c.rate.numerator;
            EXPECT_LE(track.audioEnd, seconds + 1e-3);
            EXPECT_GT(track.audioEnd, seconds - periodSeconds);
        } else {
            EXPECT_EQ(track.audioEnd, -1);
        }
    }
}

TEST_F(Export, FullHDAtNtscRatePresentsFrameIAtIx1001Over30000) {
    const Project project = generatedProject(1);
    ExportRequest r = request("hd.mp4");
    r.resolution = ExportResolution::fullHD1080;
    r.frameRate = FrameRate{30000, 1001};
    r.range = TimelineExportRange{0, 0.5};
    Exporter::exportMovie(project, r);
    const test::ProbedMovie probed = test::probeMovie(r.destination.string());
    EXPECT_EQ(probed.width, 1920);
    EXPECT_EQ(probed.height, 1080);
    EXPECT_EQ(probed.frameRate, "30000/1001");
    EXPECT_EQ(probed.frames, 15); // ceil(29.97 × 0.5)
    EXPECT_NEAR(probed.lastFrameTime, 14 * 1001.0 / 30000, 1e-4);
}

TEST_F(Export, ReportsStagesInOrderAndProgressEveryFifteenthFrame) {
    const test::LanguageScope english(DisplayLanguage::en);
    const Project project = generatedProject(2);
    ExportRequest r = request("stages.mp4");
    r.range = TimelineExportRange{0, 31.0 / 30};
    std::vector<std::string> stages;
    std::vector<double> progress;
    r.stage = [&](const std::string& s) { stages.push_back(s); };
    r.progress = [&](double p) { progress.push_back(p); };
    Exporter::exportMovie(project, r);
    EXPECT_EQ(stages, (std::vector<std::string>{"Starting the encoder", "Rendering and encoding video",
                                                "Finishing audio and video", "Saving the MP4"}));
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_DOUBLE_EQ(progress[0], 0.98 * 1 / 31);
    EXPECT_DOUBLE_EQ(progress[1], 0.98 * 16 / 31);
    EXPECT_DOUBLE_EQ(progress[2], 0.98 * 31 / 31);
    EXPECT_DOUBLE_EQ(progress[3], 1.0);

    // The same texts in Japanese when that is the display language.
    const test::LanguageScope japanese(DisplayLanguage::ja);
    stages.clear();
    r.range = TimelineExportRange{0, 0.1};
    Exporter::exportMovie(project, r);
    EXPECT_EQ(stages, (std::vector<std::string>{"エンコーダーを起動中", "映像を描画・圧縮中",
                                                "音声と映像を仕上げ中", "MP4を保存中"}));
}

// Every way an export can end early leaves the old movie byte for byte and nothing hidden.
TEST_F(Export, FailureOrCancellationLeavesThePreviousMovieUntouched) {
    const test::LanguageScope english(DisplayLanguage::en);
    const Project project = generatedProject(3);
    const QString destination = dir.filePath("match.mp4");
    {
        QFile old(destination);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the previous movie");
    }
    const std::string before = readBytes(destination);

    // The same movie cut in two at 1.5 s and joined by a one-second dissolve (frames 30 to 59).
    Project dissolving = project;
    {
        Segment second = dissolving.segments[0];
        second.id = Uuid::random();
        second.startFrame = 45;
        dissolving.segments[0].endFrame = 45;
        dissolving.segments.push_back(second);
        setTransition(dissolving, ClipTransition{TransitionStyle::dissolve, 1}, 1);
    }

    struct Case {
        const char* name;
        std::string cancelAtStage; // cancel when this stage is reported
        int cancelAtProgress = -1; // cancel at this progress report
        ExportFaults faults;
        std::string message; // empty: cancellation expected
        bool dissolve = false;
    };
    const std::vector<Case> cases{
        {"cancel while sound is prepared", "Preparing audio export", -1, {}, ""},
        {"cancel before the first frame", "Rendering and encoding video", -1, {}, ""},
        {"cancel while frames are written", "", 2, {}, ""},
        {"cancel inside a dissolve", "", 3, {}, "", true},
        {"cancel while finishing", "Finishing audio and video", -1, {}, ""},
        {"cancel while saving", "Saving the MP4", -1, {}, ""},
        {"encoder refuses", "", -1, ExportFaults{.encoderPreset = "no-such-preset"},
         "The H.264 encoder is unavailable."},
        {"disk full", "", -1, ExportFaults{.failWritesAfter = 20000},
         "Could not write the movie file.\nThe disk is full. Free some space or export to another disk."},
        {"disk full at once", "", -1, ExportFaults{.failWritesAfter = 0},
         "Could not write the movie file.\nThe disk is full. Free some space or export to another disk."},
        {"the movie cannot be flushed to the disk", "", -1, ExportFaults{.failSync = true},
         "Could not write the movie file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportCancellation cancellation;
        ExportRequest r = request("match.mp4");
        r.includeAudio = true;
        r.cancellation = &cancellation;
        r.faults = c.faults;
        int reports = 0;
        r.stage = [&](const std::string& s) {
            if (s == c.cancelAtStage) cancellation.cancel();
        };
        r.progress = [&](double) {
            if (reports++ == c.cancelAtProgress) cancellation.cancel();
        };
        const Project& exported = c.dissolve ? dissolving : project;
        if (c.message.empty()) {
            EXPECT_THROW(Exporter::exportMovie(exported, r), ExportCancelled);
        } else {
            try {
                Exporter::exportMovie(exported, r);
                FAIL();
            } catch (const RenderError& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        EXPECT_EQ(readBytes(destination), before);
        EXPECT_TRUE(test::leftovers(QDir(dir.path())).isEmpty())
            << test::leftovers(QDir(dir.path())).join(",").toStdString();
    }

    // A complete export replaces it.
    Exporter::exportMovie(project, request("match.mp4"));
    EXPECT_NE(readBytes(destination), before);
    EXPECT_EQ(test::probeMovie(destination.toStdString()).frames, 91);
    EXPECT_TRUE(test::leftovers(QDir(dir.path())).isEmpty());
}

// A killed export leaves its hidden movie beside the destination; the next export there removes
// such leftovers, but never the movie another export is still writing, nor anything else.
TEST_F(Export, TheNextExportRemovesLeftoversButNotAMovieBeingWritten) {
    const Project project = generatedProject(1);
    const QString left = ".zembrolite-0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0.mp4";
    const QStringList kept{".zembrolite-0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0", // a package being made
                           ".zembrolite-0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0.mp4",
                           ".project.json-0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0", "notes.mp4"};
    QStringList laid = kept;
    laid << left;
    for (const QString& name : laid) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left behind");
    }

    // The first export stops once its movie is being written, while a second one runs there.
    std::mutex lock;
    std::condition_variable changed;
    bool writing = false, secondDone = false;
    ExportRequest first = request("first.mp4");
    first.stage = [&](const std::string& stage) {
        if (stage != L10n::choose("映像を描画・圧縮中", "Rendering and encoding video")) return;
        std::unique_lock held(lock);
        writing = true;
        changed.notify_all();
        changed.wait(held, [&] { return secondDone; });
    };
    std::exception_ptr firstFailure;
    std::thread firstExport([&] {
        try {
            Exporter::exportMovie(project, first);
        } catch (...) {
            firstFailure = std::current_exception();
        }
    });
    {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return writing; });
    }
    const QStringList whileWriting = test::leftovers(QDir(dir.path()));
    Exporter::exportMovie(project, request("second.mp4"));
    EXPECT_EQ(test::leftovers(QDir(dir.path())), whileWriting) << "nothing removed while another writes";
    {
        std::lock_guard held(lock);
        secondDone = true;
        changed.notify_all();
    }
    firstExport.join();
    EXPECT_FALSE(firstFailure);
    const int frames = test::probeMovie(dir.filePath("second.mp4").toStdString()).frames;
    EXPECT_GT(frames, 0);
    EXPECT_EQ(test::probeMovie(dir.filePath("first.mp4").toStdString()).frames, frames);

    // Alone, the next export removes the leftover and only it.
    Exporter::exportMovie(project, request("third.mp4"));
    EXPECT_FALSE(QFile::exists(dir.filePath(left)));
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
}

// A source that cannot be decoded, sequentially or by random access, ends the export with a
// message naming the file, and nothing is left behind.
TEST_F(Export, UnreadableFootageFailsWithItsNameAndLeavesNothing) {
    const test::LanguageScope english(DisplayLanguage::en);
    const QString broken = dir.filePath("broken.mp4");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    Project project = Project::makeNew();
    const Media media = test::movieMedia(broken.toStdString(), 25, 50);
    project.media = {media};
    project.segments = {exportClip(media, 0, 50)};
    const ExportRequest r = request("out.mp4");
    try {
        Exporter::exportMovie(project, r);
        FAIL();
    } catch (const RenderError& e) {
        EXPECT_NE(e.message().find("broken.mp4"), std::string::npos) << e.message();
    }
    EXPECT_FALSE(std::filesystem::exists(r.destination));
    EXPECT_TRUE(test::leftovers(QDir(dir.path())).isEmpty());
}

// Output frame k shows the source frame the timeline shows at start + k/fps: through a range
// that starts inside a clip, a freeze, a doubled clip and a clip of another movie.
TEST_F(Export, EveryFrameShowsTheSourceFrameOfItsTimelineTime) {
    const Media a = movie("a.mp4", 100);
    const Media b = movie("b.mp4", 60);
    Project project = Project::makeNew();
    project.media = {a, b};
    // The last clip shows the last two pictures of its movie, fewer than the decoder has threads:
    // they come out only as the decoder is drained at the movie's end.
    project.segments = {exportClip(a, 10, 60), exportFreeze(a, 40, 0.4), exportClip(a, 20, 70, 2),
                        exportClip(b, 5, 30), exportClip(b, 58, 60)};
    ExportRequest r = request("frames.mp4");
    r.frameRate = FrameRate{25, 1};
    r.range = TimelineExportRange{1.2, project.duration()};
    const ExportReport report = Exporter::exportMovie(project, r);

    std::vector<int> all;
    for (int k = 0; k < report.frames; ++k)
        all.push_back(k);
    const auto frames = test::ffmpegFrames(r.destination.string(), all);
    ASSERT_EQ(std::int64_t(frames.size()), report.frames);
    for (const auto& [k, image] : frames) {
        const double t = 1.2 + k / 25.0;
        const auto location = project.location(t);
        const Segment& clip = project.segments[location->index];
        const std::int64_t expected = clip.sourceFrame(location->localTime, 25);
        const std::string which = clip.mediaID == a.id ? "a" : "b";
        EXPECT_EQ(test::indexShown(image), std::optional<int>(int(expected)))
            << "frame " << k << " at " << t << " in clip " << location->index << " of " << which;
    }
}

TEST_F(Export, FramesMatchTheRenderToolAfterTheEncode) {
    // A retimed video clip with a tracked ring, then a freeze with a ring, an arrow and a text.
    const Media source = movie("pitch.mp4", 80);
    Project project = Project::makeNew();
    project.media = {source};
    Segment video = exportClip(source, 0, 80, 1.5);
    Graphic ring = Graphic::make(GraphicKind::ring, 1);
    ring.points = {{0.4, 0.6}};
    RingTrack track;
    for (std::int64_t f = 0; f < 80; ++f)
        track.samples.push_back({f, {0.3 + 0.005 * double(f), 0.6}, std::nullopt});
    track.requestedEnd = 79;
    ring.ringTrack = track;
    video.graphics = {ring};
    Segment freeze = exportFreeze(source, 40, 2);
    freeze.playerMask = true;
    Graphic still = Graphic::make(GraphicKind::ring, 1);
    still.points = {{0.5, 0.5}};
    Graphic arrow = Graphic::make(GraphicKind::simpleArrow, 1);
    arrow.points = {{0.2, 0.3}, {0.45, 0.45}};
    Graphic text = Graphic::make(GraphicKind::text, 1);
    text.points = {{0.1, 0.1}};
    text.text = "Press";
    freeze.graphics = {still, arrow, text};
    project.segments = {video, freeze};
    ExportRequest r = request("same.mp4");
    r.frameRate = FrameRate{25, 1};
    Exporter::exportMovie(project, r);

    // A frame on the retimed video clip and one on the freeze, as the render tool draws them.
    const std::string projectFile = dir.filePath("project.json").toStdString();
    std::ofstream(projectFile) << project.toJsonText();
    for (const double t : {0.4, project.offset(1) + 0.6}) {
        const int k = int(std::llround(t * 25));
        const auto decoded = test::ffmpegFrames(r.destination.string(), {k});
        ASSERT_EQ(decoded.size(), 1u);
        const auto location = project.location(k / 25.0);
        const QString png = dir.filePath(QString("render-%1.png").arg(k));
        const test::ProcessRun run = test::runZbtool(
            {"render", QString::fromStdString(projectFile), "--clip", QString::number(location->index),
             "--time", QString::number(location->localTime, 'g', 17), "-o", png});
        ASSERT_EQ(run.exitCode, 0) << run.all();
        EXPECT_GE(test::psnr(decoded.begin()->second, QImage(png)), 35.0) << "frame " << k;
    }
}

// The players an export keeps in front of the materials are cut out of the picture at the size
// the composition draws it (the output size, or larger for a zoomed clip), not at the size of a
// full HD source: the frames must look the same as with a cut-out of the whole source picture,
// and as the render tool draws them.
constexpr int kFrames = 12;
constexpr QSize kOutput(1280, 720);

// Three players running on a full HD pitch, each in a ring, the first and last joined by an arrow.
class ExportPlayers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test::ffmpegAvailable());
        test::SyntheticMatchOptions options;
        options.width = 1920;
        options.height = 1080;
        options.frameCount = kFrames;
        test::SyntheticMatch match(options);
        match.setRunners({test::SyntheticMatch::straightRunner({580, 640}, {3, 0}, true),
                          test::SyntheticMatch::straightRunner({960, 600}, {-2, 1}, false),
                          test::SyntheticMatch::straightRunner({1340, 660}, {2, -1}, true)});
        test::TestMovieOptions movie;
        movie.width = 1920;
        movie.height = 1080;
        movie.frames = kFrames;
        const std::string path = dir.filePath("match.mp4").toStdString();
        {
            test::TestMovieWriter writer(path, movie);
            for (int i = 0; i < kFrames; ++i)
                writer.add(match.frame(i));
        }
        media = test::movieMedia(path, 25, kFrames);
        Segment clip = test::exportClip(media, 0, kFrames);
        clip.playerMask = true;
        // Materials on video follow tracks: a ring at each runner's feet, which his legs cover,
        // and an arrow from the first runner to the last.
        std::vector<RingTrack> feet(3);
        for (int f = 0; f < kFrames; ++f)
            for (std::size_t i = 0; i < feet.size(); ++i) {
                const QPointF at = match.players(f)[i].feet;
                feet[i].samples.push_back({f, {at.x() / 1920, at.y() / 1080}, std::nullopt});
                feet[i].requestedEnd = kFrames - 1;
            }
        std::vector<Graphic> rings;
        for (const RingTrack& track : feet) {
            Graphic ring = Graphic::make(GraphicKind::ring, 1);
            ring.points = {track.samples.front().foot};
            ring.ringTrack = track;
            rings.push_back(ring);
        }
        Graphic arrow = Graphic::make(GraphicKind::arrow, 1);
        arrow.points = {feet[0].samples.front().foot, feet[2].samples.front().foot};
        arrow.ringTrack = feet[0];
        arrow.teamTracks = std::vector<RingTrack>{feet[2]};
        clip.graphics = {rings[0], rings[1], rings[2], arrow};
        project = Project::makeNew();
        project.media = {media};
        project.segments = {clip};
    }

    QTemporaryDir dir;
    Media media;
    Project project;
};

struct Composed {
    QImage frame;
    QSize cutOut;       // the players' cut-out, invalid without one
    double covered = 0; // the share of the cut-out's pixels that are not transparent
};

// The share of a players' cut-out's pixels that are not transparent.
double coveredShare(const QImage& cutOut) {
    const QImage alpha = cutOut.convertToFormat(QImage::Format_Alpha8);
    std::int64_t opaque = 0;
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); ++x)
            opaque += alpha.constScanLine(y)[x] > 0;
    return double(opaque) / double(alpha.width() * alpha.height());
}

// Frame `index` composed at the output size, with the players cut out as the export cuts them
// (`atOutputSize`) or from the whole source picture.
Composed composed(const Project& project, std::int64_t index, bool atOutputSize) {
    FrameReader reader(false);
    ExportFrameSource source(project, reader, atOutputSize ? kOutput : QSize());
    ExportFrameInputs in = source.read(index, double(index) / 25);
    if (atOutputSize) {
        addForegrounds(in, reader, QSizeF(kOutput));
    } else {
        EXPECT_EQ(in.base->size(), QSize(1920, 1080));
        in.foreground = protectedForeground(reader, *in.media, in.sourceFrame, *in.base, *in.segment);
    }
    Composed result;
    if (in.foreground) {
        result.cutOut = in.foreground->size();
        result.covered = coveredShare(*in.foreground);
    }
    result.frame = composeExportFrame(in, kOutput);
    if (const QByteArray shots = qgetenv("ZB_SHOT_DIR"); !shots.isEmpty())
        result.frame.save(
            QString("%1/export-players-%2-%3.png").arg(QString(shots)).arg(index).arg(atOutputSize));
    return result;
}

TEST_F(ExportPlayers, CutOutAtTheDrawnSizeLooksAsFromTheWholeSourcePicture) {
    struct Case {
        bool freeze; // read by random access at the source's size, where video is decoded smaller
        double zoom;
        QSize cutOut; // the size the composition draws the picture at, never above the source's
    };
    for (const Case& c : {Case{false, 1, {1280, 720}}, Case{false, 1.3, {1664, 936}},
                          Case{false, 2, {1920, 1080}}, Case{true, 1, {1280, 720}}}) {
        SCOPED_TRACE(testing::Message() << (c.freeze ? "freeze" : "video") << " zoomed " << c.zoom);
        Project zoomed = project;
        Segment& clip = zoomed.segments[0];
        if (c.zoom != 1) clip.clipTransform = ClipTransform{c.zoom, 0, 0};
        if (c.freeze) {
            clip.kind = Segment::Kind::freeze;
            clip.startFrame = 4;
            clip.endFrame = 5;
            clip.hold = 1;
        }
        for (const std::int64_t k : {std::int64_t(1), std::int64_t(kFrames - 2)}) {
            SCOPED_TRACE(k);
            const Composed exported = composed(zoomed, k, true);
            const Composed reference = composed(zoomed, k, false);
            EXPECT_EQ(exported.cutOut, c.cutOut);
            EXPECT_EQ(reference.cutOut, QSize(1920, 1080));
            // The players cover a part of the picture, the same part at either size.
            EXPECT_GT(exported.covered, 0.005);
            EXPECT_NEAR(exported.covered, reference.covered, 0.002);
            EXPECT_GE(test::psnr(exported.frame, reference.frame), 40.0);
        }
    }
    // The players do stand over the materials: without them in front the frame differs.
    Project behind = project;
    behind.segments[0].playerMask = false;
    const Composed under = composed(behind, 1, true);
    EXPECT_FALSE(under.cutOut.isValid());
    EXPECT_LT(test::psnr(under.frame, composed(project, 1, true).frame), 60.0);
}

TEST_F(ExportPlayers, TransitionsCutOutBothClipsAtOnceAsOneAfterTheOther) {
    // The two clips of a transition have their players cut out side by side, with one reader
    // kept from frame to frame as a composer keeps it: each clip must get its own cut-out, the
    // same as when the clips are cut out one after the other with a fresh reader. Freezes are
    // read at the source's size and shrunk for the cut-out, so a freeze on either side, or on
    // both, checks that each clip keeps its own shrunk picture.
    const auto side = [&](bool freeze, std::int64_t from) {
        Segment clip = project.segments[0];
        clip.id = Uuid::random();
        clip.startFrame = from;
        clip.endFrame = from + 8;
        if (freeze) {
            clip.kind = Segment::Kind::freeze;
            clip.endFrame = from + 1;
            clip.hold = 0.32;
        }
        return clip;
    };
    struct Case {
        const char* what;
        bool outgoingFreeze, incomingFreeze;
        TransitionStyle style;
    };
    using enum TransitionStyle;
    for (const Case& c :
         {Case{"video to video", false, false, dissolve}, Case{"freeze to video", true, false, dissolve},
          Case{"video to freeze", false, true, dissolve}, Case{"freeze to freeze", true, true, dissolve},
          Case{"wipe", true, false, wipeLeft}, Case{"through black", false, true, black}}) {
        SCOPED_TRACE(c.what);
        Project p = project;
        p.segments = {side(c.outgoingFreeze, 0), side(c.incomingFreeze, 4)};
        setTransition(p, ClipTransition{c.style, 0.2}, 1);
        FrameReader reader(false);
        ExportFrameSource source(p, reader, kOutput);
        FrameReader players(false);
        const double cut = p.offset(1);
        for (const double t : {cut - 0.08, cut - 0.04, cut + 0.04, cut + 0.08}) {
            SCOPED_TRACE(t);
            const ExportFrameInputs in = source.read(std::lround(t * 25), t);
            ASSERT_TRUE(in.transition);
            ASSERT_TRUE(in.transition->outgoing && in.transition->incoming);
            ExportTransitionInputs atOnce = *in.transition;
            const auto made = TransitionRenderer::compose(atOnce, QSizeF(kOutput), players);

            ExportTransitionInputs inTurn = *in.transition;
            FrameReader alone(false);
            // Through black shows one clip at a time, and only that clip is cut out.
            const bool outgoingShown = c.style != black || t < cut;
            const bool incomingShown = c.style != black || t > cut;
            if (outgoingShown) addForegrounds(*inTurn.outgoing, alone, QSizeF(kOutput));
            if (incomingShown) addForegrounds(*inTurn.incoming, alone, QSizeF(kOutput));
            const auto expected = TransitionRenderer::compose(inTurn, QSizeF(kOutput));
            ASSERT_TRUE(made && expected);

            for (const auto& [what, shown, got, wanted] :
                 {std::tuple{"outgoing", outgoingShown, &*atOnce.outgoing, &*inTurn.outgoing},
                  std::tuple{"incoming", incomingShown, &*atOnce.incoming, &*inTurn.incoming}}) {
                SCOPED_TRACE(what);
                ASSERT_EQ(got->foreground.has_value(), shown);
                if (!shown) continue;
                EXPECT_EQ(got->foreground->size(), kOutput);
                EXPECT_TRUE(*got->foreground == *wanted->foreground);
                EXPECT_GT(coveredShare(*got->foreground), 0.005);
            }
            EXPECT_TRUE(*made == *expected)
                << "largest difference " << test::largestDifference(*made, *expected);
        }
    }
}

// The encoder's picture of a frame as the export made it before pictures were read in the
// encoder's form: the source read in full colour at the output size, composed, and converted
// whole by FFmpeg. `drawnOver` gets where the composition drew over the picture (255), where it
// only darkened it with a darkness laid with the picture (128), and where neither (0).
media::FramePtr fullColourPicture(const Project& project, std::int64_t index, QImage& drawnOver,
                                  std::optional<PixelRows::Darkness>* laid = nullptr) {
    FrameReader reader(false);
    ClipFrameStreams streams(reader, ExportFrameSource::maximumSourceSize(),
                             std::numeric_limits<double>::infinity(), kOutput);
    std::optional<ExportFrameInputs> in =
        streams.read(project, 0, double(index) / 25, timelineTitleSpans(project));
    EXPECT_TRUE(in && in->base && !in->picture);
    addForegrounds(*in, reader, QSizeF(kOutput));
    QImage frame;
    std::optional<PixelRows::Darkness> darkness;
    composeExportFrame(*in, kOutput, frame, &darkness);
    if (laid) *laid = darkness;
    drawnOver = QImage(kOutput, QImage::Format_Grayscale8);
    std::vector<QRgb> darkened(std::size_t(kOutput.width()));
    for (int y = 0; y < kOutput.height(); ++y) {
        PixelRows::layOverBlack(reinterpret_cast<const QRgb*>(in->base->constScanLine(y)), darkened.data(), 0,
                                kOutput.width(), y, darkness ? &*darkness : nullptr);
        for (int x = 0; x < kOutput.width(); ++x) {
            const QRgb shown = frame.pixel(x, y);
            drawnOver.scanLine(y)[x] = shown == in->base->pixel(x, y)                      ? 0
                                       : shown == (darkened[std::size_t(x)] | 0xff000000u) ? 128
                                                                                           : 255;
        }
    }
    media::FramePtr picture = media::encoderPicture(kOutput.width(), kOutput.height());
    media::ScaleContextPtr scaler(sws_getContext(kOutput.width(), kOutput.height(), AV_PIX_FMT_BGRA,
                                                 kOutput.width(), kOutput.height(), AV_PIX_FMT_YUV420P,
                                                 SWS_BILINEAR, nullptr, nullptr, nullptr));
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler.get(), coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    const std::uint8_t* planes[1] = {frame.constBits()};
    const int strides[1] = {int(frame.bytesPerLine())};
    sws_scale(scaler.get(), planes, strides, 0, kOutput.height(), picture->data, picture->linesize);
    return picture;
}

// PSNR of plane `plane` of two pictures over the values whose pixels all lie within [low, high]
// in `mask` (a colour-difference value covers 2 × 2 pixels).
double planePsnr(const AVFrame& a, const AVFrame& b, int plane, const QImage& mask, int low, int high) {
    const int shift = plane == 0 ? 0 : 1;
    double sum = 0;
    std::int64_t count = 0;
    for (int y = 0; y < (a.height >> shift); ++y)
        for (int x = 0; x < (a.width >> shift); ++x) {
            bool all = true;
            for (int dy = 0; dy <= shift; ++dy)
                for (int dx = 0; dx <= shift; ++dx)
                    all = all && mask.constScanLine((y << shift) + dy)[(x << shift) + dx] >= low &&
                          mask.constScanLine((y << shift) + dy)[(x << shift) + dx] <= high;
            if (!all) continue;
            const double d =
                double(a.data[plane][y * a.linesize[plane] + x]) - b.data[plane][y * b.linesize[plane] + x];
            sum += d * d;
            ++count;
        }
    EXPECT_GT(count, 0);
    return sum <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(count) / sum);
}

TEST_F(ExportPlayers, PicturesReadInTheEncodersFormMatchTheFullColourPath) {
    struct Case {
        const char* what;
        bool materials;
        bool spotlight;      // on the middle runner, darkening the rest of the frame
        bool passesStraight; // nothing drawn: the picture goes to the encoder as read
    };
    for (const Case& c : {Case{"players over the materials", true, false, false},
                          Case{"a spotlight darkening all but its hole", true, true, false},
                          Case{"nothing drawn", false, false, true}}) {
        SCOPED_TRACE(c.what);
        Project clip = project;
        if (!c.materials) clip.segments[0].graphics.clear();
        if (c.spotlight) {
            const Graphic& middle = clip.segments[0].graphics[1];
            Graphic light = Graphic::make(GraphicKind::spotlight, 1);
            light.points = middle.points;
            light.ringTrack = middle.ringTrack;
            clip.segments[0].graphics.push_back(light);
        }
        FrameReader reader(false);
        FrameReader players(false);
        ExportFrameSource source(clip, reader, kOutput);
        QImage canvas;
        for (const std::int64_t k : {std::int64_t(1), std::int64_t(kFrames - 2)}) {
            SCOPED_TRACE(k);
            ExportFrameInputs in = source.read(k, double(k) / 25);
            ASSERT_TRUE(in.picture);
            EXPECT_EQ(showsOnlyItsPicture(in), c.passesStraight);
            const std::shared_ptr<AVFrame> read = in.picture;
            const media::FramePtr picture = exportPicture(std::move(in), players, kOutput, canvas);
            QImage drawnOver;
            std::optional<PixelRows::Darkness> darkness;
            const media::FramePtr before = fullColourPicture(clip, k, drawnOver, &darkness);
            ASSERT_EQ(darkness.has_value(), c.spotlight);
            if (darkness) {
                // Pieces of 16 × 2 pixels that the darkness covers and where the frame composed
                // shows the picture only darkened have the luma read scaled towards black (16);
                // they are most of the frame.
                const QImage plain = media::encoderPictureImage(*read);
                const double keep = (255 - darkness->alpha) / 255.0;
                double largest = 0;
                std::int64_t darkened = 0;
                std::vector<QRgb> laid(std::size_t(kOutput.width()));
                for (int y = 0; y < kOutput.height(); y += 2)
                    for (int x = 0; x < kOutput.width(); x += 16) {
                        const QRect piece(x, y, 16, 2);
                        bool only = darkness->pixels.contains(piece) && !darkness->kept.intersects(piece);
                        for (int dy = 0; dy < 2 && only; ++dy) {
                            PixelRows::layOverBlack(
                                reinterpret_cast<const QRgb*>(plain.constScanLine(y + dy)) + x, laid.data(),
                                x, 16, y + dy, &*darkness);
                            only =
                                std::equal(laid.begin() + x, laid.begin() + x + 16,
                                           reinterpret_cast<const QRgb*>(canvas.constScanLine(y + dy)) + x);
                        }
                        if (!only) continue;
                        ++darkened;
                        for (int dy = 0; dy < 2; ++dy)
                            for (int dx = 0; dx < 16; ++dx) {
                                const int was = read->data[0][(y + dy) * read->linesize[0] + x + dx];
                                const int is = picture->data[0][(y + dy) * picture->linesize[0] + x + dx];
                                largest = std::max(largest, std::abs(is - (16 + keep * (was - 16))));
                            }
                    }
                EXPECT_GT(darkened * 32, kOutput.width() * kOutput.height() / 2);
                EXPECT_LE(largest, 0.51);
            }
            for (int plane : {0, 1, 2}) {
                SCOPED_TRACE(plane);
                EXPECT_GE(planePsnr(*picture, *before, plane, drawnOver, 0, 128), 45.0);
                // Only darkened: scaled towards black in the encoder's form, without a round trip.
                if (c.spotlight) {
                    EXPECT_GE(planePsnr(*picture, *before, plane, drawnOver, 128, 128), 45.0);
                }
                // Where materials are, both convert the same composed pixels; the colour
                // differences of sharp edges differ by the two conversions' filters (2 × 2 blocks
                // against FFmpeg's wider one), within the bound the render tool is held to.
                if (c.materials) {
                    EXPECT_GE(planePsnr(*picture, *before, plane, drawnOver, 255, 255),
                              plane == 0 ? 40.0 : 35.0);
                }
            }
        }
    }
}

TEST_F(ExportPlayers, ExportedFramesMatchTheRenderTool) {
    // Both paths compose the players' layer the same way: found by itself, or keyed from the
    // grass colour the user picked.
    struct Case {
        const char* what;
        std::optional<RGB> ground;
    };
    const QColor grass = test::SyntheticMatchOptions().grass;
    for (const Case& c : {Case{"pitch found by itself", std::nullopt},
                          Case{"ground keyed", RGB{grass.redF(), grass.greenF(), grass.blueF()}}}) {
        SCOPED_TRACE(c.what);
        Project clip = project;
        clip.segments[0].groundKeyEnabled = c.ground.has_value();
        clip.segments[0].groundRGB = c.ground;
        ExportRequest r;
        r.destination = dir.filePath(c.ground ? "keyed.mp4" : "players.mp4").toStdString();
        r.includeAudio = false;
        r.frameRate = FrameRate{25, 1};
        Exporter::exportMovie(clip, r);
        const std::string projectFile = dir.filePath("project.json").toStdString();
        std::ofstream(projectFile) << clip.toJsonText();
        const auto decoded = test::ffmpegFrames(r.destination.string(), {1, kFrames - 2});
        ASSERT_EQ(decoded.size(), 2u);
        for (const auto& [k, image] : decoded) {
            ASSERT_EQ(image.size(), kOutput);
            const QString png = dir.filePath(QString("render-%1.png").arg(k));
            const test::ProcessRun run =
                test::runZbtool({"render", QString::fromStdString(projectFile), "--clip", "0", "--time",
                                 QString::number(k / 25.0, 'g', 17), "-o", png});
            ASSERT_EQ(run.exitCode, 0) << run.all();
            EXPECT_GE(test::psnr(image, QImage(png)), 35.0) << "frame " << k;
        }
    }
}

} // namespace exporter_test
} // namespace zb
