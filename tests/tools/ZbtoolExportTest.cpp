/*
 * Runs zbtool's export command on a generated clip and checks the finished movie, the exit codes
 * and what stays in the folder. The fixture writes the project file and can start a long export,
 * handing it back once progress is printed, so that a signal arrives while the work is under way.
 * One test lets exports finish or fail, and the other two interrupt one with SIGINT or SIGKILL.
 * All of them look at the output folder afterwards, since a stopped export must not leave a movie
 * under the requested name.
 */
#include "model/Model.h"

#include "../export/ExportTestSupport.h"
#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace zb {
namespace zbtool_export_test {

class ZbtoolExport : public ::testing::Test {
  protected:
    // A project of one generated clip of `seconds`, written where the tool can read it.
    QString project(double seconds) {
        Project p = Project::makeNew();
        // The clip runs at 30 fps and the frame count is cut to a whole number: 2 seconds give 60
        // frames, 60 seconds give 1800.
        const Media media = test::generatedMedia(30, std::int64_t(seconds * 30));
        p.media = {media};
        p.segments = {test::exportClip(media, 0, media.frameCount)};
        const QString path = dir.filePath("project.json");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned. Each call in a test overwrites the same
        // project.json.
        std::ofstream(path.toStdString()) << p.toJsonText();
        return path;
    }
    // Starts a minute-long export to `out`, returning once it reports progress: by then its movie
    // is being written.
    ::testing::AssertionResult startLongExport(QProcess& tool, const QString& out) {
        tool.start(QString::fromStdString(test::zbtoolPath()),
                   {"export", project(60), "-o", out, "--resolution", "1080p", "--audio", "off"});
        if (!tool.waitForStarted()) return ::testing::AssertionFailure() << "zbtool did not start";
        QByteArray printed;
        // The loop also ends when the tool exits early, and the check after it then reports what
        // was printed. The 1000 ms is the longest single wait, not a limit on the whole start.
        while (!printed.contains("progress") && tool.state() == QProcess::Running) {
            tool.waitForReadyRead(1000);
            printed += tool.readAllStandardOutput();
        }
        if (!printed.contains("progress")) return ::testing::AssertionFailure() << printed.toStdString();
        return ::testing::AssertionSuccess();
    }
    QTemporaryDir dir;
};

TEST_F(ZbtoolExport, WritesTheRangeAndReportsItsStages) {
    const QString out = dir.filePath("out.mp4");
    const test::ProcessRun run = test::runZbtool({"export", project(2), "-o", out, "--range", "0.5", "1",
                                                  "--fps", "30/1", "--audio", "off", "--resolution", "720p"});
    ASSERT_EQ(run.exitCode, 0) << run.all();
    EXPECT_NE(run.out.find("progress 100.0%"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("exported"), std::string::npos) << run.out;
    const test::ProbedMovie probed = test::probeMovie(out.toStdString());
    // Half a second, from 0.5 to 1, at 30 fps is 15 frames. A full export of the 2 second project
    // would have 60.
    EXPECT_EQ(probed.frames, 15);
    EXPECT_EQ(probed.width, 1280);

    // Failures exit non-zero with the export's message; bad arguments with the usage.
    const test::ProcessRun empty = test::runZbtool({"export", project(2), "-o", out, "--range", "5", "6"});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.err.find("error: "), std::string::npos);
    const test::ProcessRun rate = test::runZbtool({"export", project(2), "-o", out, "--fps", "241/1"});
    EXPECT_EQ(rate.exitCode, 1);
    EXPECT_EQ(test::runZbtool({"export", project(2), "-o", out, "--resolution", "4k"}).exitCode, 2);
    EXPECT_EQ(test::probeMovie(out.toStdString()).frames, 15); // untouched by the failures
}

TEST_F(ZbtoolExport, CtrlCCancelsAndLeavesNothingBehind) {
    const QString out = dir.filePath("long.mp4");
    QProcess tool;
    ASSERT_TRUE(startLongExport(tool, out));
    ::kill(pid_t(tool.processId()), SIGINT);
    ASSERT_TRUE(tool.waitForFinished(30000));
    // A normal exit shows that the tool handled SIGINT and returned by itself. A process ended by
    // the signal would be reported as CrashExit.
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    // 130 is the shell convention for an interrupted command: 128 plus 2, the number of SIGINT.
    EXPECT_EQ(tool.exitCode(), 130);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(test::leftovers(QDir(dir.path())).isEmpty());
}

// Killed, an export cannot remove its hidden movie; the next export beside it does.
TEST_F(ZbtoolExport, AKilledExportLeavesNothingAfterTheNextOne) {
    QProcess tool;
    ASSERT_TRUE(startLongExport(tool, dir.filePath("long.mp4")));
    ::kill(pid_t(tool.processId()), SIGKILL);
    ASSERT_TRUE(tool.waitForFinished(30000));
    // Exactly one leftover proves that the kill landed while the movie was being written. Without
    // this check the empty folder expected below could pass with nothing having been cleaned up.
    ASSERT_EQ(test::leftovers(QDir(dir.path())).size(), 1);

    const test::ProcessRun next = test::runZbtool(
        {"export", project(1), "-o", dir.filePath("short.mp4"), "--audio", "off", "--resolution", "720p"});
    ASSERT_EQ(next.exitCode, 0) << next.all();
    EXPECT_TRUE(test::leftovers(QDir(dir.path())).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("long.mp4")));
}

} // namespace zbtool_export_test
} // namespace zb
