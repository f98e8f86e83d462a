/*
 * Checks zbtool's pitch command on a synthetic movie of a moving camera. The first half reads the
 * finished track as JSON from standard output and then tries bad arguments and a missing movie.
 * The second half starts a longer run, waits for progress on standard error and interrupts it.
 * Keeping the two streams apart matters throughout: standard output must hold the whole JSON or,
 * after an interrupt, nothing.
 */
#include "support/Processes.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>

namespace zb {
namespace zbtool_pitch_test {

// A slow pan over textured grass, `frames` long at 25 fps.
QString panningMovie(const QTemporaryDir& dir, int frames) {
    // The pictures and the movie must agree in size and rate, so the writer takes its width and
    // height from the same options. Frames are added in order, and finish comes before the path is
    // returned, so callers get a complete file.
    test::SyntheticMatchOptions o;
    o.width = 1280;
    o.height = 720;
    o.frameCount = frames;
    o.fps = 25;
    o.players = 2;
    o.groundTexture = true;
    o.camera = test::SyntheticMatch::movingCamera(QSizeF(o.width, o.height), {1, 0}, 0, 0);
    const test::SyntheticMatch match(o);
    test::TestMovieOptions movie;
    movie.width = o.width;
    movie.height = o.height;
    movie.rateNumerator = 25;
    movie.frames = frames;
    const QString path = dir.filePath("pan.mp4");
    test::TestMovieWriter writer(path.toStdString(), movie);
    for (int i = 0; i < frames; ++i)
        writer.add(match.frame(i));
    writer.finish();
    return path;
}

// Four x,y pairs separated by semicolons. The refusals below use two pairs, and then items with
// one number instead of two.
const QString kQuad = "0.3,0.35;0.7,0.35;0.75,0.75;0.25,0.75";

TEST(ZbtoolPitch, PrintsTheTrackAsJsonStopsOnCtrlCAndRefusesBadArguments) {
    QTemporaryDir dir;
    const QString movie = panningMovie(dir, 40);
    const test::ProcessRun run =
        test::runZbtool({"pitch", movie, "--frame", "0", "--to", "10", "--points", kQuad});
    ASSERT_EQ(run.exitCode, 0) << run.all();
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json.at("requestedEnd"), 10);
    // Both ends count: frames 0, 2, 4, 6, 8 and 10 make six samples.
    EXPECT_EQ(json.at("samples").size(), 6u); // every second frame at 25 fps
    EXPECT_EQ(json.at("samples").at(0).at("points").size(), 4u);
    EXPECT_EQ(json.at("lost"), false);
    EXPECT_NE(run.err.find("progress 100.0%"), std::string::npos) << run.err;

    EXPECT_EQ(test::runZbtool({"pitch", movie, "--to", "10", "--points", kQuad}).exitCode, 2);
    EXPECT_EQ(test::runZbtool({"pitch", movie, "--frame", "0", "--to", "10", "--points", "0.1,0.1;0.2,0.2"})
                  .exitCode,
              2);
    EXPECT_EQ(test::runZbtool({"pitch", movie, "--frame", "0", "--to", "10", "--points", "0.1;0.2"}).exitCode,
              2);
    // The arguments are complete here and only the movie is missing, so the exit code is 1 and not
    // 2.
    EXPECT_EQ(
        test::runZbtool({"pitch", dir.filePath("none.mp4"), "--frame", "0", "--to", "5", "--points", kQuad})
            .exitCode,
        1);

    QProcess tool;
    tool.start(QString::fromStdString(test::zbtoolPath()),
               {"pitch", movie, "--frame", "0", "--to", "39", "--points", kQuad});
    ASSERT_TRUE(tool.waitForStarted());
    // The progress comes on standard error: wait for that, or the run may be over before a line
    // is read.
    tool.setReadChannel(QProcess::StandardError);
    QByteArray printed;
    // Leaving the loop when the tool has exited keeps a failed start from hanging the test. The
    // assertion below then shows what was printed.
    while (!printed.contains("progress") && tool.state() == QProcess::Running) {
        tool.waitForReadyRead(1000);
        printed += tool.readAllStandardError();
    }
    ASSERT_TRUE(printed.contains("progress")) << printed.toStdString();
    ::kill(pid_t(tool.processId()), SIGINT);
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    // 128 plus 2, the number of SIGINT, returned by the tool itself as the normal exit status
    // shows.
    EXPECT_EQ(tool.exitCode(), 130);
    EXPECT_TRUE(tool.readAllStandardOutput().isEmpty());
}

} // namespace zbtool_pitch_test
} // namespace zb
