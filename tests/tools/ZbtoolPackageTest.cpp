/*
 * Follows a project package through zbtool's demo, check and share commands. One test writes the
 * demo, zips it, unpacks it with the system's unzip and expects the same summary at both ends. The
 * other builds damaged packages by hand and shows where the commands differ: check refuses an
 * invalid document but accepts a missing movie, while share needs the movie itself.
 */
#include "model/DemoProject.h"
#include "model/ProjectFiles.h"

#include <QDir>
#include "support/Processes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace zb {
namespace zbtool_package_test {

using test::ProcessRun;

ProcessRun zbtool(const QStringList& args) { return test::runZbtool(args); }

TEST(ZbtoolPackage, DemoWritesAPackageThatChecksAndShares) {
    QTemporaryDir dir;
    // The test does not create the demo folder, so the tool has to. The spaces in the package name
    // also have to survive zipping and unpacking.
    const QString package = dir.filePath("demo/THE THIRD MAN.zembroliteproject");
    const ProcessRun demo = zbtool({"demo", dir.filePath("demo")});
    ASSERT_EQ(demo.exitCode, 0) << demo.all();
    EXPECT_EQ(demo.out, "wrote: " + package.toStdString() + "\n");

    const std::string summary = "ok: THE THIRD MAN · 1 media · 4 clips · 5 materials\n";
    EXPECT_EQ(zbtool({"check", package}).out, summary);
    // A second demo into the same folder would replace the first: refused.
    EXPECT_EQ(zbtool({"demo", dir.filePath("demo")}).exitCode, 1);

    const ProcessRun share = zbtool({"share", package, dir.filePath("demo.zip")});
    ASSERT_EQ(share.exitCode, 0) << share.all();
    const ProcessRun unzip = test::runProcess("unzip", {"-q", dir.filePath("demo.zip"), "-d", dir.filePath("x")});
    ASSERT_EQ(unzip.exitCode, 0) << unzip.all();
    EXPECT_EQ(zbtool({"check", dir.filePath("x/THE THIRD MAN.zembroliteproject")}).out, summary);
}

TEST(ZbtoolPackage, CheckValidatesAndShareNeedsEveryFile) {
    QTemporaryDir dir;
    const auto root = std::filesystem::path(dir.path().toStdString());

    // Decodes, but a video clip past the end of its medium is no valid document.
    Project invalid = demoProject();
    // The demo movie therefore has at most 450 frames. Should it grow, this number must grow too,
    // or the project becomes valid.
    invalid.segments[3].endFrame = 451;
    std::filesystem::create_directories(root / "Bad.zembroliteproject");
    {
        // The inner block closes the stream, which flushes the JSON before check reads it.
        std::ofstream out(root / "Bad.zembroliteproject/project.json");
        out << invalid.toJsonText();
    }
    const ProcessRun check = zbtool({"check", dir.filePath("Bad.zembroliteproject")});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.all().find("error: "), std::string::npos) << check.all();

    // A medium that is not there opens for check, but cannot be shared.
    Project missing = demoProject();
    // The path points into the temporary folder, where nothing creates gone.mp4, so the file is
    // sure to be missing.
    missing.media[0].path = (root / "gone.mp4").string();
    (void)ProjectFiles::create(demoProject(), root / "Missing.zembroliteproject");
    {
        // A whole package is created first and then only its project.json is replaced, leaving the
        // missing movie as the one thing wrong.
        std::ofstream out(root / "Missing.zembroliteproject/project.json", std::ios::trunc);
        out << missing.toJsonText();
    }
    EXPECT_EQ(zbtool({"check", dir.filePath("Missing.zembroliteproject")}).exitCode, 0);
    const ProcessRun share =
        zbtool({"share", dir.filePath("Missing.zembroliteproject"), dir.filePath("out.zip")});
    EXPECT_EQ(share.exitCode, 1);
    EXPECT_NE(share.all().find("gone.mp4"), std::string::npos) << share.all();
    // The refusal must come without a partial zip at the requested path.
    EXPECT_FALSE(QFile::exists(dir.filePath("out.zip")));
}

} // namespace zbtool_package_test
} // namespace zb
