/*
 * Runs the track command of zbtool as a separate process on a small encoded clip and checks its
 * exit code, its JSON on standard output and its progress and errors on standard error. The clip
 * and the click come from synthetic matches of the same size, so the ball's true position is
 * known.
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
namespace zbtool_track_test {

// A clip of a ball rolling over grass, `frames` long at 30 fps.
QString ballMovie(const QTemporaryDir& dir, int frames) {
    test::SyntheticMatchOptions o;
    o.width = 640;
    o.height = 360;
    o.frameCount = frames;
    o.fps = 30;
    o.players = 0;
    const test::SyntheticMatch match(o);
    test::TestMovieOptions movie;
    movie.width = o.width;
    movie.height = o.height;
    movie.rateNumerator = 30;
    movie.frames = frames;
    const QString path = dir.filePath("ball.mp4");
    test::TestMovieWriter writer(path.toStdString(), movie);
    for (int i = 0; i < frames; ++i) writer.add(match.frame(i));
    writer.finish();
    return path;
}

// Gives the ball's centre as fractions of the picture's width and height, the form that --at
// takes.
QString at(const test::SyntheticMatch& match, int frame) {
    const QPointF b = match.ball(frame);
    return QString("%1,%2").arg(b.x() / match.options().width).arg(b.y() / match.options().height);
}

TEST(ZbtoolTrack, PrintsTheTrackAsJsonAndRefusesBadArguments) {
    QTemporaryDir dir;
    const QString movie = ballMovie(dir, 31);
    // This match is not encoded; it only tells where the ball is in frame 0, so its size must
    // equal that of ballMovie.
    test::SyntheticMatchOptions o;
    o.width = 640;
    o.height = 360;
    o.players = 0;
    const test::SyntheticMatch match(o);
    const test::ProcessRun run =
        test::runZbtool({"track", movie, "--frame", "0", "--at", at(match, 0), "--ball", "--seconds", "0.5"});
    ASSERT_EQ(run.exitCode, 0) << run.all();
    const auto json = nlohmann::json::parse(run.out);
    // Half a second at 30 fps ends at frame 15; frames 0 to 15 make 16 samples.
    EXPECT_EQ(json.at("requestedEnd"), 15);
    EXPECT_EQ(json.at("samples").size(), 16u);
    EXPECT_EQ(json.at("lost"), false);
    EXPECT_NE(run.err.find("progress 100.0%"), std::string::npos) << run.err;

    // Unusable arguments exit with 2, a run that finds no ball with 1.
    EXPECT_EQ(test::runZbtool({"track", movie, "--at", "0.5,0.5"}).exitCode, 2);
    EXPECT_EQ(test::runZbtool({"track", movie, "--frame", "0", "--at", "0.5"}).exitCode, 2);
    const test::ProcessRun grass = test::runZbtool({"track", movie, "--frame", "0", "--at", "0.85,0.3", "--ball"});
    EXPECT_EQ(grass.exitCode, 1);
    EXPECT_NE(grass.err.find("error: "), std::string::npos);
}

} // namespace zbtool_track_test
} // namespace zb
