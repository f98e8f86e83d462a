#include "model/JsonCodec.h"
#include "support/ProjectFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/Processes.h"

#include <gtest/gtest.h>

namespace zb {
namespace zbtool_check_test {

using test::ProcessRun;

ProcessRun zbtool(const QStringList& args) { return test::runZbtool(args); }

void write(const QString& path, const std::string& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

class ZbtoolCheck : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(ZbtoolCheck, SummarisesPackagesProjectFilesAndLegacyFiles) {
    const Project p = test::sampleProject();
    const QString package = dir.filePath("Match.zembroliteproject");
    QDir().mkpath(package);
    write(package + "/project.json", p.toJsonText());
    write(dir.filePath("legacy.json"), p.toJsonText());

    for (const auto& path : {package, package + "/project.json", dir.filePath("legacy.json")}) {
        const ProcessRun run = zbtool({"check", path});
        EXPECT_EQ(run.exitCode, 0) << run.all();
        EXPECT_EQ(run.out, "ok: Matchday 12 · 2 media · 2 clips · 4 materials\n");
    }
}

TEST_F(ZbtoolCheck, ExplainsWhyAProjectFails) {
    QDir().mkpath(dir.filePath("Empty.zembroliteproject"));
    write(dir.filePath("bad.json"), R"({"version": 1, "name": "x", "media": [], "segments": [{}], "markers": []})");
    Project outOfRange = test::sampleProject();
    outOfRange.segments[1].endFrame = outOfRange.segments[1].startFrame; // an empty clip
    write(dir.filePath("range.json"), outOfRange.toJsonText());
    const struct {
        QString path;
        const char* says;
    } cases[] = {
        {dir.filePath("Empty.zembroliteproject"), "holds no project.json"},
        {dir.filePath("bad.json"), "segments[0].id: missing required key"},
        {dir.filePath("nothing-here.json"), "no such file"},
        {dir.filePath("range.json"), "range.json: segments[1].endFrame: 300 (more than startFrame 300)"},
    };
    for (const auto& c : cases) {
        const ProcessRun run = zbtool({"check", c.path});
        EXPECT_EQ(run.exitCode, 1) << run.all();
        EXPECT_NE(run.all().find(c.says), std::string::npos) << run.all();
    }
}

TEST_F(ZbtoolCheck, CanonPrintsWhatTheEditorWrites) {
    const Project p = test::sampleProject();
    Json j = test::projectJson(p);
    j["unknownKey"] = true;
    write(dir.filePath("p.json"), j.dump()); // compact, with an extra key
    const ProcessRun run = zbtool({"canon", dir.filePath("p.json")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, p.toJsonText() + "\n");
}

} // namespace zbtool_check_test
} // namespace zb
