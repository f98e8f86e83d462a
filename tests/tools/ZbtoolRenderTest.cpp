/*
 * Checks the single pictures that zbtool's render command writes for a clip and a time within it.
 * The built-in demo covers size and drawn graphics, and a project with its own numbered movie
 * covers which frame is chosen. The last test separates the two kinds of failure: arguments that
 * make no sense exit with 2, while a clip or project that is not there exits with 1.
 */
#include "model/Model.h"
#include "support/TestMovies.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "support/Processes.h"

#include <gtest/gtest.h>

namespace zb {
namespace zbtool_render_test {

using test::ProcessRun;

ProcessRun zbtool(const QStringList& args) { return test::runZbtool(args); }

class ZbtoolRender : public ::testing::Test {
  protected:
    QTemporaryDir dir;
};

TEST_F(ZbtoolRender, RendersTheDemoFrames) {
    const QString out = dir.filePath("demo.png");
    const ProcessRun run = zbtool({"render", "--demo", "--clip", "2", "--time", "1", "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.all();
    const QImage frame(out);
    // No size was asked for, so this is the default.
    ASSERT_EQ(frame.size(), QSize(1280, 720));
    // Inside the rectangle space of the second story step, away from the players: tinted, not
    // the plain pitch colour (0.075, 0.19, 0.15).
    const QColor inSpace = frame.pixelColor(0.52 * 1280, 0.8 * 720);
    // The plain pitch has a green of 0.19 × 255 = 48.45. Asking for more than 68.45 leaves 20
    // levels of margin, so small rounding or encoding differences cannot pass for a tint.
    EXPECT_GT(inSpace.green(), 0.19 * 255 + 20);

    const QString small = dir.filePath("small.png");
    ASSERT_EQ(zbtool({"render", "--demo", "--clip", "0", "--time", "2.5", "--size", "320x180", "-o", small})
                  .exitCode,
              0);
    EXPECT_EQ(QImage(small).size(), QSize(320, 180));
}

TEST_F(ZbtoolRender, RendersAProjectClipFromItsMovie) {
    test::TestMovieOptions o;
    o.frames = 30;
    const std::string movie = dir.filePath("clip.mp4").toStdString();
    test::writeIndexMovie(movie, o);

    Project project = Project::makeNew();
    Media media;
    media.id = Uuid::random();
    media.name = "clip.mp4";
    media.path = movie;
    media.fps = 25;
    // Must match the 30 frames written above. The clip uses frames 10 up to 30, and so ends
    // exactly with the movie.
    media.frameCount = 30;
    Segment clip;
    clip.id = Uuid::random();
    clip.mediaID = media.id;
    // Starting away from 0 makes the test tell clip time from movie time: a render that ignored
    // the start would show frame 5 instead of 15.
    clip.startFrame = 10;
    clip.endFrame = 30;
    clip.hold = 3;
    project.media = {media};
    project.segments = {clip};
    const QString file = dir.filePath("legacy.json");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(project.toJsonText()));
    // Closed by hand because the tool reads the file while f is still in scope, and buffered text
    // might otherwise be missing.
    f.close();

    const QString out = dir.filePath("frame.png");
    const ProcessRun run = zbtool({"render", file, "--clip", "0", "--time", "0.2", "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.all();
    EXPECT_EQ(test::indexShown(QImage(out).convertToFormat(QImage::Format_RGB32)), 15)
        << "frame 10 + 0.2 s × 25 fps";
}

TEST_F(ZbtoolRender, RefusesBadArguments) {
    const QString out = dir.filePath("x.png");
    // In order: no clip, no output, a clip that is not a number, a time that is not a finite
    // number, a size with a zero side, and both the demo and a project file.
    const QStringList usage[] = {
        {"render", "--demo", "--time", "1", "-o", out},
        {"render", "--demo", "--clip", "0", "--time", "1"},
        {"render", "--demo", "--clip", "zero", "--time", "1", "-o", out},
        {"render", "--demo", "--clip", "0", "--time", "nan", "-o", out},
        {"render", "--demo", "--clip", "0", "--time", "1", "--size", "0x10", "-o", out},
        {"render", "--demo", "project.json", "--clip", "0", "--time", "1", "-o", out},
    };
    for (const auto& args : usage)
        EXPECT_EQ(zbtool(args).exitCode, 2) << args.join(' ').toStdString();
    // Clips count from 0 and the demo has four, so 4 is the first number out of range. It is a
    // valid number all the same, which makes this a failure with a message and not a usage error.
    const ProcessRun noClip = zbtool({"render", "--demo", "--clip", "4", "--time", "1", "-o", out});
    EXPECT_EQ(noClip.exitCode, 1);
    EXPECT_NE(noClip.all().find("no clip 4"), std::string::npos) << noClip.all();
    EXPECT_EQ(
        zbtool({"render", dir.filePath("missing.json"), "--clip", "0", "--time", "1", "-o", out}).exitCode,
        1);
}

} // namespace zbtool_render_test
} // namespace zb
