// Movies cut short after 60 % of their bytes (a download or copy broken off), in the containers
// a camera or a recorder writes: an MP4 with its index at the front (the index still lists every
// picture, but the data of the later ones is gone), Matroska (its header still declares the whole
// length) and an MPEG transport stream. An MP4 whose index was to follow the data has nothing left
// to read. Each medium was imported while its file was whole.

#include "export/ExportTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TestMovies.h"

#include "export/Exporter.h"
#include "model/Localization.h"
#include "platform/media/MovieProbe.h"
#include "render/FrameReader.h"
#include "render/RenderError.h"
#include "render/SequentialFrames.h"
#include "render/SourceMovie.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zb {
namespace damaged_movie_test {

struct Container {
    const char* name;
    const char* format; // the muxer
    const char* file;
    bool faststart = false;
};

std::ostream& operator<<(std::ostream& out, const Container& c) {
    return out << c.name;
}

const Container kIndexFirst{"IndexFirst", "mp4", "cut.mp4", true};
const Container kMatroska{"Matroska", "matroska", "cut.mkv"};
const Container kTransportStream{"TransportStream", "mpegts", "cut.ts"};

// The movie before the cut.
test::TestMovieOptions whole(const Container& c) {
    test::TestMovieOptions o;
    o.width = 160;
    o.height = 90;
    o.frames = 150; // 6 s at 25 fps
    o.bFrames = 3;  // reordered pictures: the cut leaves gaps just before it
    o.format = c.format;
    o.faststart = c.faststart;
    return o;
}

// The damaged-file message and cause, as every reader raises it.
template <class Read> void expectDamaged(Read&& read, const std::string& file, std::int64_t frame) {
    try {
        read();
        ADD_FAILURE() << "frame " << frame << " came back";
    } catch (const RenderError& e) {
        EXPECT_EQ(e.message(), "The video file is damaged (it ends early): " + file) << "frame " << frame;
        EXPECT_EQ(e.cause(), RenderError::Cause::damagedMedium) << "frame " << frame;
    }
}

// Exports the clips of one medium; the error message, or empty when the movie was written.
std::string exportError(const Media& m, const std::vector<Segment>& clips, const std::string& destination) {
    Project project = Project::makeNew();
    project.media = {m};
    project.segments = clips;
    ExportRequest request;
    request.destination = destination;
    request.includeAudio = false;
    request.frameRate = FrameRate{25, 1};
    try {
        Exporter::exportMovie(project, request);
    } catch (const RenderError& e) {
        return e.message();
    }
    return "";
}

class DamagedMovie : public ::testing::TestWithParam<Container> {
  protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        for (const Container& c : {kIndexFirst, kMatroska, kTransportStream}) {
            const std::string path = dir_->filePath(c.file).toStdString();
            test::writeIndexMovie(path, whole(c));
            test::cutShort(path, 0.6);
            // Inside one of a transport stream's packets, as nearly every cut lands.
            if (const auto size = std::filesystem::file_size(path); size % 188 == 0)
                std::filesystem::resize_file(path, size - 1);
            intact_[c.file] = media::probeMovie(path).frameCount;
        }
    }
    static void TearDownTestSuite() { delete dir_; }

    std::string file() const { return GetParam().file; }
    std::string path() const { return dir_->filePath(GetParam().file).toStdString(); }
    std::int64_t intact() const { return intact_.at(GetParam().file); }
    // The medium as it was imported while the file was whole.
    Media medium() const { return test::movieMedia(path(), 25, 150); }
    static Segment clip(const Media& m, std::int64_t end) { return test::exportClip(m, 0, end); }
    template <class Read> void expectDamaged(Read&& read, std::int64_t frame) const {
        damaged_movie_test::expectDamaged(read, file(), frame);
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline std::map<std::string, std::int64_t> intact_;
    test::LanguageScope english{DisplayLanguage::en};
};

TEST_P(DamagedMovie, ProbeCountsOnlyTheFramesInTheFile) {
    const media::MovieInfo info = media::probeMovie(path());
    // Somewhat fewer than 60 % of the frames: the file's header takes a share of its bytes too.
    EXPECT_GT(info.frameCount, 60);
    EXPECT_LT(info.frameCount, 95);
    ASSERT_TRUE(info.missingFrom);
    EXPECT_DOUBLE_EQ(*info.missingFrom, double(info.frameCount) / 25);
    EXPECT_DOUBLE_EQ(info.duration, *info.missingFrom);
    EXPECT_NEAR(info.fps, 25, 1e-9);

    // The whole movie says nothing of the kind.
    const std::string uncut = dir_->filePath(QString("whole-") + GetParam().file).toStdString();
    test::writeIndexMovie(uncut, whole(GetParam()));
    const media::MovieInfo full = media::probeMovie(uncut);
    EXPECT_EQ(full.frameCount, 150);
    EXPECT_FALSE(full.missingFrom);
    EXPECT_DOUBLE_EQ(full.duration, 6.0);
}

TEST_P(DamagedMovie, EveryFrameInTheFileReadsAndEveryLaterOneFailsNamingTheFile) {
    const Media m = medium();
    FrameReader reader(false, nullptr);
    for (const std::int64_t n : {std::int64_t(0), intact() / 2, intact() - 1}) {
        const auto image = reader.frame(m, n, false);
        ASSERT_TRUE(image);
        EXPECT_EQ(test::indexShown(*image), n);
    }
    for (const std::int64_t n :
         {intact(), std::int64_t(95), std::int64_t(110), std::int64_t(140), std::int64_t(149)})
        expectDamaged([&] { reader.frame(m, n, false); }, n);
    // Asked again after the failures, an earlier frame still reads.
    const std::int64_t earlier = 3;
    EXPECT_EQ(test::indexShown(*reader.frame(m, earlier, false)), earlier);
}

TEST_P(DamagedMovie, PlaybackShowsEveryFrameInTheFileThenFails) {
    const Media m = medium();
    FrameReader reader(true, nullptr);
    for (std::int64_t n = 0; n < intact(); ++n) {
        const auto image = reader.playbackFrame(m, double(n) / 25);
        ASSERT_TRUE(image);
        ASSERT_EQ(test::indexShown(*image), n);
    }
    expectDamaged([&] { reader.playbackFrame(m, double(intact()) / 25); }, intact());
    // A stream that starts past the intact part (a seek) fails the same.
    for (const std::int64_t n : {95, 110, 140, 149})
        expectDamaged([&] { reader.playbackFrame(m, double(n) / 25, Uuid::random()); }, n);

    // A clip that ends where the file's pictures do plays to its end and holds its last frame.
    SequentialFrames inside(m, clip(m, intact()), {160, 90});
    EXPECT_EQ(test::indexShown(inside.frame(double(intact() - 1) / 25)), intact() - 1);
    EXPECT_EQ(test::indexShown(inside.frame(10.0)), intact() - 1);
    // One that runs on past it fails at the first missing frame.
    SequentialFrames over(m, clip(m, 150), {160, 90});
    EXPECT_EQ(test::indexShown(over.frame(double(intact() - 1) / 25)), intact() - 1);
    expectDamaged([&] { over.frame(double(intact()) / 25); }, intact());

    // Backwards from past the cut: the missing frames fail, every frame in the file shows.
    FrameReader back(true, nullptr);
    expectDamaged([&] { back.playbackFrame(m, 140 / 25.0); }, 140);
    expectDamaged([&] { back.playbackFrame(m, double(intact() + 2) / 25); }, intact() + 2);
    for (std::int64_t n = intact() - 1; n >= 0; --n)
        ASSERT_EQ(test::indexShown(*back.playbackFrame(m, double(n) / 25)), n);
    expectDamaged([&] { back.playbackFrame(m, double(intact()) / 25); }, intact());
}

TEST_P(DamagedMovie, ExportFailsNamingTheClipAndLeavesNothing) {
    const Media m = medium();
    const std::string destination = dir_->filePath(QString("out-%1.mp4").arg(GetParam().name)).toStdString();
    EXPECT_EQ(exportError(m, {clip(m, 150)}, destination), "The video file is damaged (it ends early): " + file());
    EXPECT_FALSE(std::filesystem::exists(destination));

    // The frames that are there export.
    EXPECT_EQ(exportError(m, {clip(m, intact())}, destination), "");
    EXPECT_TRUE(std::filesystem::exists(destination));
}

INSTANTIATE_TEST_SUITE_P(Containers, DamagedMovie, ::testing::Values(kIndexFirst, kMatroska, kTransportStream),
                         [](const auto& info) { return std::string(info.param.name); });

// The index was to follow the data: the cut took it, and with it every picture.
TEST(DamagedMovieIndexLast, OpensNowhereAndSaysTheFileEndsEarly) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("late.mp4").toStdString();
    test::TestMovieOptions o = whole(kIndexFirst);
    o.faststart = false;
    test::writeIndexMovie(path, o);
    test::cutShort(path, 0.6);

    for (const auto& [language, message] :
         {std::pair{DisplayLanguage::en, std::string("The video file is damaged (it ends early): late.mp4")},
          std::pair{DisplayLanguage::ja, std::string("映像ファイルが破損しています（途中で切れています）: late.mp4")}}) {
        test::LanguageScope scope(language);
        try {
            probeSourceMovie(path);
            ADD_FAILURE() << "the probe went through";
        } catch (const RenderError& e) {
            EXPECT_EQ(e.message(), message);
        }
    }
    test::LanguageScope english(DisplayLanguage::en);
    const Media m = test::movieMedia(path, 25, 150);
    FrameReader reader(false, nullptr);
    expectDamaged([&] { reader.frame(m, 0, false); }, "late.mp4", 0);
    EXPECT_EQ(exportError(m, {test::exportClip(m, 0, 150)}, dir.filePath("out.mp4").toStdString()),
              "The video file is damaged (it ends early): late.mp4");

    // A file that is no movie at all keeps its own message.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a movie, just words";
    try {
        probeSourceMovie(path);
        ADD_FAILURE() << "the probe went through";
    } catch (const RenderError& e) {
        EXPECT_EQ(e.message(), "Could not open the video file: late.mp4");
    }
}

// A file that holds fewer frames than its medium counts, and whose container says nothing of a
// cut (a transport stream cut where one of its packets ends would be one): the frames past the
// file's end are the damaged case as well, not the last picture again.
TEST(DamagedMovieShorterThanItsMedium, FramesPastTheFileFailNamingIt) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("short.mp4").toStdString();
    test::TestMovieOptions o = whole(kIndexFirst);
    o.frames = 90;
    test::writeIndexMovie(path, o);
    ASSERT_FALSE(media::probeMovie(path).missingFrom);

    test::LanguageScope english(DisplayLanguage::en);
    const Media m = test::movieMedia(path, 25, 150);
    FrameReader reader(true, nullptr);
    EXPECT_EQ(test::indexShown(*reader.frame(m, 89, false)), 89);
    for (const std::int64_t n : {90, 91, 149})
        expectDamaged([&] { reader.frame(m, n, false); }, "short.mp4", n);
    expectDamaged([&] { reader.playbackFrame(m, 95 / 25.0); }, "short.mp4", 95);
    SequentialFrames over(m, test::exportClip(m, 0, 150), {160, 90});
    EXPECT_EQ(test::indexShown(over.frame(89 / 25.0)), 89);
    expectDamaged([&] { over.frame(90 / 25.0); }, "short.mp4", 90);
    EXPECT_EQ(exportError(m, {test::exportClip(m, 0, 150)}, dir.filePath("out.mp4").toStdString()),
              "The video file is damaged (it ends early): short.mp4");

    // A clip that ends with the file's frames exports.
    EXPECT_EQ(exportError(m, {test::exportClip(m, 0, 90)}, dir.filePath("out.mp4").toStdString()), "");
}

// A tenth of a movie's bytes in its middle overwritten with noise (a bad sector, a broken copy):
// the file keeps its length, its index and both ends, and the container reads on past the
// damage. The frames whose data was overwritten are the damaged case, not the last picture
// before them held over the stretch, whether the demuxer hands on the noise (MP4, whose index
// says where each picture lies), resynchronises on the next cluster (Matroska) or on the next
// packet it can use (a transport stream).
const Container kOverwrittenMP4{"MP4", "mp4", "noise.mp4"};
const Container kOverwrittenMatroska{"Matroska", "matroska", "noise.mkv"};
const Container kOverwrittenTransportStream{"TransportStream", "mpegts", "noise.ts"};

constexpr std::int64_t kOverwrittenFrames = 250; // 10 s at 25 fps, a keyframe every 2 s

class OverwrittenMovie : public ::testing::TestWithParam<Container> {
  protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        for (const Container& c : {kOverwrittenMP4, kOverwrittenMatroska, kOverwrittenTransportStream}) {
            test::TestMovieOptions o = whole(c);
            o.frames = int(kOverwrittenFrames);
            o.keyframeInterval = 50;
            test::writeIndexMovie(dir_->filePath(c.file).toStdString(), o);
            test::overwriteMiddle(dir_->filePath(c.file).toStdString(), 0.4, 0.5);
        }
    }
    static void TearDownTestSuite() { delete dir_; }

    std::string file() const { return GetParam().file; }
    std::string path() const { return dir_->filePath(GetParam().file).toStdString(); }
    Media medium() const { return test::movieMedia(path(), 25, kOverwrittenFrames); }
    void expectOverwritten(const std::function<void()>& read, std::int64_t frame) const {
        try {
            read();
            ADD_FAILURE() << "frame " << frame << " came back";
        } catch (const RenderError& e) {
            EXPECT_EQ(e.message(), "The video file is damaged (pictures in it cannot be read): " + file())
                << "frame " << frame;
            EXPECT_EQ(e.cause(), RenderError::Cause::damagedMedium) << "frame " << frame;
        }
    }

    static inline QTemporaryDir* dir_ = nullptr;
    test::LanguageScope english{DisplayLanguage::en};
};

TEST_P(OverwrittenMovie, ReadingForwardShowsEveryFrameUntilTheDamageAndThenFails) {
    const Media m = medium();
    SequentialFrames frames(m, test::exportClip(m, 0, kOverwrittenFrames), {160, 90});
    std::int64_t n = 0;
    std::vector<std::int64_t> wrong;
    try {
        for (; n < kOverwrittenFrames; ++n)
            if (test::indexShown(frames.frame(double(n) / 25)) != n) wrong.push_back(n);
        ADD_FAILURE() << "every frame came back";
    } catch (const RenderError& e) {
        EXPECT_EQ(e.message(), "The video file is damaged (pictures in it cannot be read): " + file());
        EXPECT_EQ(e.cause(), RenderError::Cause::damagedMedium);
    }
    // The damage starts after about 40 % of the bytes, the header's share and the reordered
    // pictures before it aside.
    EXPECT_GT(n, 70);
    EXPECT_LT(n, 125);
    // Every frame before it shows itself. The pictures the damage starts in (a frame or two) may
    // come back as the codec concealed them, from the one before: its decoding threads do not
    // always tell they were concealed, and the frames after them then fail.
    const bool concealedJustBefore = wrong.size() <= 2 && (wrong.empty() || wrong.back() == n - 1) &&
                                     (wrong.size() < 2 || wrong[0] == wrong[1] - 1);
    EXPECT_TRUE(concealedJustBefore) << wrong.size() << " frames wrong, the first "
                                     << (wrong.empty() ? -1 : wrong[0]) << ", failing at " << n;
}

TEST_P(OverwrittenMovie, AFrameInTheDamageFailsByRandomAccessAndTheFramesAroundItRead) {
    const Media m = medium();
    FrameReader reader(false, nullptr);
    EXPECT_EQ(test::indexShown(*reader.frame(m, 20, false)), 20);
    expectOverwritten([&] { reader.frame(m, 112, false); }, 112);
    // Two keyframes on, the decoder has recovered.
    EXPECT_EQ(test::indexShown(*reader.frame(m, 230, false)), 230);
    EXPECT_EQ(test::indexShown(*reader.frame(m, 40, false)), 40);
}

TEST_P(OverwrittenMovie, ExportFailsNamingTheFileAndLeavesNothing) {
    const Media m = medium();
    const std::string destination = dir_->filePath(QString("out-%1.mp4").arg(GetParam().name)).toStdString();
    EXPECT_EQ(exportError(m, {test::exportClip(m, 0, kOverwrittenFrames)}, destination),
              "The video file is damaged (pictures in it cannot be read): " + file());
    EXPECT_FALSE(std::filesystem::exists(destination));
    // A clip of the frames before the damage exports.
    EXPECT_EQ(exportError(m, {test::exportClip(m, 0, 50)}, destination), "");
    EXPECT_TRUE(std::filesystem::exists(destination));
}

INSTANTIATE_TEST_SUITE_P(Containers, OverwrittenMovie,
                         ::testing::Values(kOverwrittenMP4, kOverwrittenMatroska,
                                           kOverwrittenTransportStream),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace damaged_movie_test
} // namespace zb
