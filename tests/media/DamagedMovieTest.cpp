// A movie whose index sits at the front, cut short after 60 % of its bytes (a download or copy
// broken off): the index still lists every picture, but the data of the later ones is gone.

#include "export/ExportTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TestMovies.h"

#include "export/Exporter.h"
#include "model/Localization.h"
#include "platform/media/MovieProbe.h"
#include "render/FrameReader.h"
#include "render/RenderError.h"
#include "render/SequentialFrames.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zb {
namespace damaged_movie_test {

class DamagedMovie : public ::testing::Test {
  protected:
    // The movie before the cut.
    static test::TestMovieOptions whole() {
        test::TestMovieOptions o;
        o.width = 160;
        o.height = 90;
        o.frames = 150; // 6 s at 25 fps
        o.bFrames = 3;  // reordered pictures: the cut leaves gaps just before it
        o.faststart = true;
        return o;
    }
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        path_ = dir_->filePath("cut.mp4").toStdString();
        test::writeIndexMovie(path_, whole());
        test::cutShort(path_, 0.6);
        intact_ = media::probeMovie(path_).frameCount;
    }
    static void TearDownTestSuite() { delete dir_; }

    // The medium as it was imported while the file was whole.
    static Media medium() { return test::movieMedia(path_, 25, 150); }
    static Segment clip(const Media& m, std::int64_t end) { return test::exportClip(m, 0, end); }
    static std::string damaged() { return "The video file is damaged (it ends early): cut.mp4"; }

    // Runs `read`, which must fail with the damaged-file message.
    template <class Read> static void expectDamaged(Read&& read, std::int64_t frame) {
        try {
            read();
            ADD_FAILURE() << "frame " << frame << " came back";
        } catch (const RenderError& e) {
            EXPECT_EQ(e.message(), damaged()) << "frame " << frame;
            EXPECT_EQ(e.cause(), RenderError::Cause::damagedMedium) << "frame " << frame;
        }
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline std::string path_;
    static inline std::int64_t intact_ = 0;
    test::LanguageScope english{DisplayLanguage::en};
};

TEST_F(DamagedMovie, ProbeCountsOnlyTheFramesInTheFile) {
    const media::MovieInfo info = media::probeMovie(path_);
    // Somewhat fewer than 60 % of the frames: the file's header takes a share of its bytes too.
    EXPECT_GT(info.frameCount, 60);
    EXPECT_LT(info.frameCount, 95);
    ASSERT_TRUE(info.missingFrom);
    EXPECT_DOUBLE_EQ(*info.missingFrom, double(info.frameCount) / 25);
    EXPECT_DOUBLE_EQ(info.duration, *info.missingFrom);
    EXPECT_NEAR(info.fps, 25, 1e-9);

    // The whole movie says nothing of the kind.
    const std::string uncut = dir_->filePath("whole.mp4").toStdString();
    test::writeIndexMovie(uncut, whole());
    const media::MovieInfo full = media::probeMovie(uncut);
    EXPECT_EQ(full.frameCount, 150);
    EXPECT_FALSE(full.missingFrom);
    EXPECT_DOUBLE_EQ(full.duration, 6.0);
}

TEST_F(DamagedMovie, EveryFrameInTheFileReadsAndEveryLaterOneFailsNamingTheFile) {
    const Media m = medium();
    FrameReader reader(false, nullptr);
    for (const std::int64_t n : {std::int64_t(0), intact_ / 2, intact_ - 1}) {
        const auto image = reader.frame(m, n, false);
        ASSERT_TRUE(image);
        EXPECT_EQ(test::indexShown(*image), n);
    }
    for (const std::int64_t n :
         {intact_, std::int64_t(95), std::int64_t(110), std::int64_t(140), std::int64_t(149)})
        expectDamaged([&] { reader.frame(m, n, false); }, n);
    // Asked again after the failures, an earlier frame still reads.
    EXPECT_EQ(test::indexShown(*reader.frame(m, 3, false)), 3);
}

TEST_F(DamagedMovie, PlaybackShowsEveryFrameInTheFileThenFails) {
    const Media m = medium();
    FrameReader reader(true, nullptr);
    for (std::int64_t n = 0; n < intact_; ++n) {
        const auto image = reader.playbackFrame(m, double(n) / 25);
        ASSERT_TRUE(image);
        ASSERT_EQ(test::indexShown(*image), n);
    }
    expectDamaged([&] { reader.playbackFrame(m, double(intact_) / 25); }, intact_);
    // A stream that starts past the intact part (a seek) fails the same.
    for (const std::int64_t n : {95, 110, 140, 149})
        expectDamaged([&] { reader.playbackFrame(m, double(n) / 25, Uuid::random()); }, n);

    // A clip that ends where the file's pictures do plays to its end and holds its last frame.
    SequentialFrames inside(m, clip(m, intact_), {160, 90});
    EXPECT_EQ(test::indexShown(inside.frame(double(intact_ - 1) / 25)), intact_ - 1);
    EXPECT_EQ(test::indexShown(inside.frame(10.0)), intact_ - 1);
    // One that runs on past it fails at the first missing frame.
    SequentialFrames over(m, clip(m, 150), {160, 90});
    EXPECT_EQ(test::indexShown(over.frame(double(intact_ - 1) / 25)), intact_ - 1);
    expectDamaged([&] { over.frame(double(intact_) / 25); }, intact_);

    // Backwards from past the cut: the missing frames fail, every frame in the file shows.
    FrameReader back(true, nullptr);
    expectDamaged([&] { back.playbackFrame(m, 140 / 25.0); }, 140);
    expectDamaged([&] { back.playbackFrame(m, double(intact_ + 2) / 25); }, intact_ + 2);
    for (std::int64_t n = intact_ - 1; n >= 0; --n)
        ASSERT_EQ(test::indexShown(*back.playbackFrame(m, double(n) / 25)), n);
    expectDamaged([&] { back.playbackFrame(m, double(intact_) / 25); }, intact_);
}

TEST_F(DamagedMovie, ExportFailsNamingTheClipAndLeavesNothing) {
    const Media m = medium();
    Project project = Project::makeNew();
    project.media = {m};
    project.segments = {clip(m, 150)};
    ExportRequest request;
    request.destination = dir_->filePath("out.mp4").toStdString();
    request.includeAudio = false;
    request.frameRate = FrameRate{25, 1};
    try {
        Exporter::exportMovie(project, request);
        ADD_FAILURE() << "the export went through";
    } catch (const RenderError& e) {
        EXPECT_EQ(e.message(), damaged());
    }
    EXPECT_FALSE(std::filesystem::exists(request.destination));

    // The frames that are there export.
    project.segments = {clip(m, intact_)};
    EXPECT_NO_THROW(Exporter::exportMovie(project, request));
    EXPECT_TRUE(std::filesystem::exists(request.destination));
}

} // namespace damaged_movie_test
} // namespace zb
