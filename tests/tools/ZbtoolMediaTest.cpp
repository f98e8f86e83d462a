/*
 * Checks the zbtool commands that read a movie directly: probe, frame and foreground. Before each
 * test the fixture writes a short movie whose pictures carry their own frame number, so a written
 * image can be traced back to the frame it came from. The movie is stored as 320×180 with a 90
 * degree rotation, and the images must come out upright as 180×320. Exit code 2 stands for bad
 * arguments, 1 for a file that cannot be read as a movie.
 */
#include "support/TestMovies.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/Processes.h"

#include <gtest/gtest.h>

namespace zb {
namespace zbtool_media_test {

using test::ProcessRun;

ProcessRun zbtool(const QStringList& args) {
    return test::runZbtool(args);
}

class ZbtoolMedia : public ::testing::Test {
  protected:
    void SetUp() override {
        test::TestMovieOptions o;
        // 30000/1001 is the 29.97 fps rate. Thirty frames last 30 × 1001 / 30000 = 1.001 s, the
        // duration probe must print.
        o.rateNumerator = 30000;
        o.rateDenominator = 1001;
        o.frames = 30;
        o.bFrames = 2;
        o.rotation = 90;
        movie = dir.filePath("clip.mp4");
        test::writeIndexMovie(movie.toStdString(), o);
    }
    QTemporaryDir dir;
    QString movie;
};

TEST_F(ZbtoolMedia, ProbePrintsOneLine) {
    const ProcessRun run = zbtool({"probe", movie});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "29.97 fps · 30 frames · 1.001 s · 320×180 · rotation 90\n");

    const QString text = dir.filePath("notes.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie");
    // Closing flushes the text to disk before the tool opens the file. Without it the buffered
    // bytes might not be there yet.
    file.close();
    const ProcessRun failed = zbtool({"probe", text});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("notes.txt"), std::string::npos);
    EXPECT_EQ(zbtool({"probe"}).exitCode, 2);
}

TEST_F(ZbtoolMedia, WritesOneFrameOrAStretchOfFrames) {
    const QString one = dir.filePath("one.png");
    ASSERT_EQ(zbtool({"frame", movie, "--frame", "17", "-o", one}).exitCode, 0);
    EXPECT_EQ(test::indexShown(QImage(one), 90), 17);
    EXPECT_EQ(QImage(one).size(), QSize(180, 320));

    ASSERT_EQ(zbtool({"frame", movie, "--frame", "4", "--max", "90x90", "-o", one}).exitCode, 0);
    // The upright 180×320 picture is fitted into 90×90 with its shape kept: the height sets the
    // scale, 90 / 320, and 180 × 90 / 320 = 50.6 rounds to 51.
    EXPECT_EQ(QImage(one).size(), QSize(51, 90));

    const QString folder = dir.filePath("frames");
    // Frames 25 to 29 are the last five of the 30, so the stretch ends exactly at the end of the
    // movie.
    ASSERT_EQ(zbtool({"frame", movie, "--from", "25", "--count", "5", "-o", folder}).exitCode, 0);
    const QStringList files = QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 5);
    for (int i = 0; i < 5; ++i) {
        // Names carry the movie's frame number padded to six digits, as in frame-000025.png, so
        // sorting by name gives frame order.
        EXPECT_EQ(files[i], QString("frame-%1.png").arg(25 + i, 6, 10, QChar('0')));
        EXPECT_EQ(test::indexShown(QImage(QDir(folder).filePath(files[i])), 90), 25 + i);
    }
    EXPECT_EQ(zbtool({"frame", movie, "--frame", "1", "--from", "2", "-o", one}).exitCode, 2);
    EXPECT_EQ(zbtool({"frame", movie, "--frame", "x", "-o", one}).exitCode, 2);
}

TEST_F(ZbtoolMedia, WritesTheForegroundOfAFrame) {
    const QString out = dir.filePath("players.png");
    const ProcessRun run = zbtool({"foreground", movie, "--frame", "3", "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QImage image(out);
    EXPECT_EQ(image.size(), QSize(180, 320));
    EXPECT_TRUE(image.hasAlphaChannel());
}

TEST_F(ZbtoolMedia, WritesTheLayerTheCompositionUses) {
    const QString out = dir.filePath("layer.png");
    struct Case {
        std::vector<QString> options;
        int exitCode;
    };
    // A ground colour is three numbers from 0 to 1, with semicolons between several colours. Two
    // numbers, values such as 150, a ground together with --auto, and a tolerance with neither are
    // all usage errors.
    const Case cases[] = {
        {{"--ground", "0.1,0.6,0.2"}, 0},
        {{"--ground", "0.1,0.6,0.2;0.3,0.5,0.2", "--tolerance", "0.1", "--softness", "0.02", "--freeze"}, 0},
        {{"--auto"}, 0},
        {{"--auto", "--freeze"}, 0},
        {{"--ground", "0.1,0.6"}, 2},
        {{"--ground", "25,150,50"}, 2},
        {{"--ground", "0.1,0.6,0.2", "--auto"}, 2},
        {{"--tolerance", "0.1"}, 2},
    };
    for (const Case& c : cases) {
        // Every case writes to the same path, so the old picture is removed first. Otherwise an
        // earlier result could pass for this one.
        QFile::remove(out);
        QStringList args{"foreground", movie, "--frame", "3", "-o", out};
        for (const QString& o : c.options)
            args << o;
        const ProcessRun run = zbtool(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << args.join(' ').toStdString() << run.err;
        if (c.exitCode) continue;
        const QImage image(out);
        EXPECT_EQ(image.size(), QSize(180, 320)) << args.join(' ').toStdString();
    }
}

} // namespace zbtool_media_test
} // namespace zb
