#include "model/DemoProject.h"
#include "model/ProjectFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace zb {
namespace {

struct ToolRun {
    int exitCode;
    std::string out;
};

ToolRun run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return {process.exitCode(),
            (process.readAllStandardOutput() + process.readAllStandardError()).toStdString()};
}

ToolRun zbtool(const QStringList& args) {
    return run(QStringLiteral(ZBTOOL_PATH), args);
}

TEST(ZbtoolPackage, DemoWritesAPackageThatChecksAndShares) {
    QTemporaryDir dir;
    const QString package = dir.filePath("demo/THE THIRD MAN.zembroliteproject");
    const ToolRun demo = zbtool({"demo", dir.filePath("demo")});
    ASSERT_EQ(demo.exitCode, 0) << demo.out;
    EXPECT_EQ(demo.out, "wrote: " + package.toStdString() + "\n");

    const std::string summary = "ok: THE THIRD MAN · 1 media · 4 clips · 5 materials\n";
    EXPECT_EQ(zbtool({"check", package}).out, summary);
    // A second demo into the same folder would replace the first: refused.
    EXPECT_EQ(zbtool({"demo", dir.filePath("demo")}).exitCode, 1);

    const ToolRun share = zbtool({"share", package, dir.filePath("demo.zip")});
    ASSERT_EQ(share.exitCode, 0) << share.out;
    const ToolRun unzip = run("unzip", {"-q", dir.filePath("demo.zip"), "-d", dir.filePath("x")});
    ASSERT_EQ(unzip.exitCode, 0) << unzip.out;
    EXPECT_EQ(zbtool({"check", dir.filePath("x/THE THIRD MAN.zembroliteproject")}).out, summary);
}

TEST(ZbtoolPackage, CheckValidatesAndShareNeedsEveryFile) {
    QTemporaryDir dir;
    const auto root = std::filesystem::path(dir.path().toStdString());

    // Decodes, but a video clip past the end of its medium is no valid document.
    Project invalid = demoProject();
    invalid.segments[3].endFrame = 451;
    std::filesystem::create_directories(root / "Bad.zembroliteproject");
    {
        std::ofstream out(root / "Bad.zembroliteproject/project.json");
        out << invalid.toJsonText();
    }
    const ToolRun check = zbtool({"check", dir.filePath("Bad.zembroliteproject")});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("error: "), std::string::npos) << check.out;

    // A medium that is not there opens for check, but cannot be shared.
    Project missing = demoProject();
    missing.media[0].path = (root / "gone.mp4").string();
    (void)ProjectFiles::create(demoProject(), root / "Missing.zembroliteproject");
    {
        std::ofstream out(root / "Missing.zembroliteproject/project.json", std::ios::trunc);
        out << missing.toJsonText();
    }
    EXPECT_EQ(zbtool({"check", dir.filePath("Missing.zembroliteproject")}).exitCode, 0);
    const ToolRun share =
        zbtool({"share", dir.filePath("Missing.zembroliteproject"), dir.filePath("out.zip")});
    EXPECT_EQ(share.exitCode, 1);
    EXPECT_NE(share.out.find("gone.mp4"), std::string::npos) << share.out;
    EXPECT_FALSE(QFile::exists(dir.filePath("out.zip")));
}

} // namespace
} // namespace zb
