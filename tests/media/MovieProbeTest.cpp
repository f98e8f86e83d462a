#include "support/TestMovies.h"

#include "model/Localization.h"
#include "platform/media/MovieProbe.h"
#include "render/SourceMovie.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sys/stat.h>

namespace zb {
namespace movie_probe_test {

struct ProbeCase {
    const char* name;
    test::TestMovieOptions options;
    double fps;
    std::int64_t frameCount;
    double duration;
    int rotation;
    double startTime;
};

test::TestMovieOptions movie(int num, int den, int frames, auto&& adjust) {
    test::TestMovieOptions o;
    o.rateNumerator = num;
    o.rateDenominator = den;
    o.frames = frames;
    adjust(o);
    return o;
}
const auto same = [](test::TestMovieOptions&) {};

TEST(MovieProbe, ReadsRateFramesDurationSizeAndRotation) {
    const ProbeCase cases[] = {
        {"25.mp4", movie(25, 1, 50, same), 25, 50, 2.0, 0, 0},
        {"2997.mp4", movie(30000, 1001, 60, [](auto& o) { o.bFrames = 3; }), 30000.0 / 1001, 60, 2.002, 0, 0},
        {"5994.mp4", movie(60000, 1001, 90, [](auto& o) { o.bFrames = 2; }), 60000.0 / 1001, 90, 1.5015, 0,
         0},
        // Millisecond time stamps: the rate still reads as the exact fraction.
        {"2997.mkv", movie(30000, 1001, 60, [](auto& o) { o.format = "matroska"; }), 30000.0 / 1001, 60,
         2.002, 0, 0},
        {"late.mp4", movie(25, 1, 50, [](auto& o) { o.startSeconds = 1.52; }), 25, 50, 2.0, 0, 1.52},
        {"late.mov",
         movie(30000, 1001, 60,
               [](auto& o) {
                   o.format = "mov";
                   o.bFrames = 2;
                   o.startSeconds = 0.7;
                   o.toneHz = 440;
               }),
         30000.0 / 1001, 60, 2.002, 0, 0.7},
        {"r90.mp4", movie(25, 1, 10, [](auto& o) { o.rotation = 90; }), 25, 10, 0.4, 90, 0},
        {"r180.mp4", movie(25, 1, 10, [](auto& o) { o.rotation = 180; }), 25, 10, 0.4, 180, 0},
        {"r270.mp4", movie(25, 1, 10, [](auto& o) { o.rotation = 270; }), 25, 10, 0.4, 270, 0},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath(c.name).toStdString();
        test::writeIndexMovie(path, c.options);
        const media::MovieInfo info = media::probeMovie(path);
        EXPECT_NEAR(info.fps, c.fps, 1e-9);
        EXPECT_EQ(info.frameCount, c.frameCount);
        EXPECT_NEAR(info.duration, c.duration, 1e-3);
        EXPECT_EQ(info.width, 320);
        EXPECT_EQ(info.height, 180);
        EXPECT_EQ(info.rotation, c.rotation);
        EXPECT_EQ(info.displayWidth(), c.rotation % 180 ? 180 : 320);
        EXPECT_NEAR(info.startTime, c.startTime, 1e-3);
        EXPECT_EQ(info.codec, "h264");
    }
}

// Every frame of a movie counts, whatever the rate and the length: the duration as the container
// gives it (in its own time base, or rounded to milliseconds) times the exact rate. The 160 s cases
// are the length at which the import lost the last frame of a 29.97 fps movie.
TEST(MovieProbe, FrameCountKeepsTheLastFrameAtEveryRate) {
    struct Rate {
        int num, den;
    };
    for (const Rate r : {Rate{24000, 1001}, Rate{30000, 1001}, Rate{60000, 1001}, Rate{24, 1}, Rate{25, 1},
                         Rate{30, 1}, Rate{50, 1}, Rate{60, 1}}) {
        const double fps = double(r.num) / r.den;
        // A second, six, a minute, 160 s, an hour (frames that end exactly on a frame), one frame.
        for (const std::int64_t seconds : {1, 6, 60, 160, 3600}) {
            const std::int64_t frames = seconds * r.num / r.den;
            for (const std::int64_t n : {std::int64_t(1), frames}) {
                SCOPED_TRACE(std::to_string(r.num) + "/" + std::to_string(r.den) + " × " + std::to_string(n));
                // The QuickTime family keeps durations in ticks of the rate's own time base,
                const double ticks = double(n * r.den) * av_q2d(AVRational{1, r.num});
                EXPECT_EQ(media::framesIn(fps, ticks), n);
                // Matroska in milliseconds, rounded either way.
                const double milliseconds = std::round(double(n) * r.den / r.num * 1000) / 1000;
                EXPECT_EQ(media::framesIn(fps, milliseconds), n);
            }
        }
    }
    EXPECT_EQ(media::framesIn(30000.0 / 1001, 6.006), 180);
    EXPECT_EQ(media::framesIn(30000.0 / 1001, 160.0265), 4796);
    EXPECT_EQ(media::framesIn(25, 0), 1);
    EXPECT_EQ(media::framesIn(25, std::nan("")), 1);
}

// A minimal PCM WAV file: a movie container with sound and no picture.
void writeWav(const QString& path) {
    QByteArray data(8000, '\0');
    QByteArray wav;
    const auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav.append("RIFF");
    u32(36 + data.size());
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wav.append("data");
    u32(data.size());
    wav.append(data);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wav);
}

void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

std::string noVideo(const std::string& name) {
    return L10n::choose("映像トラックがありません: " + name, "No video track: " + name);
}
std::string cannotOpen(const std::string& name) {
    return L10n::choose("映像ファイルを開けませんでした: " + name, "Could not open the video file: " + name);
}
std::string damaged(const std::string& name) {
    return L10n::choose("映像ファイルが破損しています（途中で切れています）: " + name,
                        "The video file is damaged (it ends early): " + name);
}

TEST(MovieProbe, RefusesWhatIsNoMovieWithAMessageNamingTheFile) {
    QTemporaryDir dir;
    const QString still = dir.filePath("still.png");
    ASSERT_TRUE(test::indexPicture(3, {64, 36}).save(still));
    writeWav(dir.filePath("sound.wav"));
    writeText(dir.filePath("notes.txt"), "just some text, nothing to see here\n");
    // A playlist would make the demuxer open further files; it is never opened at all.
    writeText(dir.filePath("list.m3u8"),
              "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nclip.mp4\n#EXT-X-ENDLIST\n");
    writeText(dir.filePath("list.ffconcat"), "ffconcat version 1.0\nfile clip.mp4\n");
    test::TestMovieOptions options;
    options.frames = 20;
    const QString whole = dir.filePath("whole.mp4");
    test::writeIndexMovie(whole.toStdString(), options);
    QFile wholeFile(whole);
    ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
    // The index of this file comes last, so its first half is data without a table of contents:
    // a movie cut short, which says so.
    writeText(dir.filePath("half.mp4"), wholeFile.read(wholeFile.size() / 2));
    ASSERT_EQ(::mkfifo(dir.filePath("pipe.mp4").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mp4"));

    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"still.png", noVideo("still.png")},
        {"sound.wav", noVideo("sound.wav")},
        {"notes.txt", cannotOpen("notes.txt")},
        {"list.m3u8", cannotOpen("list.m3u8")},
        {"list.ffconcat", cannotOpen("list.ffconcat")},
        {"half.mp4", damaged("half.mp4")},
        {"pipe.mp4", cannotOpen("pipe.mp4")}, // must not wait for a writer
        {"folder.mp4", cannotOpen("folder.mp4")},
        {"missing.mp4", cannotOpen("missing.mp4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        try {
            probeSourceMovie(dir.filePath(c.name).toStdString());
            ADD_FAILURE() << "probed";
        } catch (const RenderError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
}

TEST(MovieProbe, ReadsAPathAsAFileEvenWhenItLooksLikeAProtocol) {
    QTemporaryDir dir;
    test::TestMovieOptions options;
    options.frames = 5;
    test::writeIndexMovie(dir.filePath("concat:clip.mp4").toStdString(), options);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_EQ(media::probeMovie("concat:clip.mp4").frameCount, 5);
    QDir::setCurrent(before);
}

} // namespace movie_probe_test
} // namespace zb
