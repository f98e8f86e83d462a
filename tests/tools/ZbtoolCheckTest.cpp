/*
 * Runs zbtool's check and canon commands on project files written to a temporary folder, then
 * compares exit codes and printed text. Most inputs start from one sample project, which is
 * written as it is or damaged in a single place so that one refusal can be expected. A good file
 * must give exit code 0 and an exact line, a bad one exit code 1 and a message naming the fault.
 * Each input has to be on disk before the tool starts.
 */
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

// The assertion needs a function returning void and leaves only this helper, so after a failed
// open the calling test still goes on. The QFile destructor flushes and closes the file on return,
// which lets the tool read every byte.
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

    // The same project is given as a package folder, as the JSON inside it and as a loose file.
    // All three must print the identical summary, so the form of the path may not show in it.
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
    // With both ends at frame 300 the clip has no frames. The expected message quotes both
    // numbers, so it depends on the second sample clip starting at 300.
    outOfRange.segments[1].endFrame = outOfRange.segments[1].startFrame; // an empty clip
    write(dir.filePath("range.json"), outOfRange.toJsonText());
    const struct {
        QString path;
        const char* says;
    } cases[] = {
        {dir.filePath("Empty.zembroliteproject"), "holds no project.json"},
        {dir.filePath("bad.json"), "segments[0].id: missing required key"},
        {dir.filePath("nothing-here.json"), "no such file"},
        {dir.filePath("range.json"),
         "range.json: segments[1].endFrame: 300 (must be more than startFrame 300)"},
    };
    for (const auto& c : cases) {
        const ProcessRun run = zbtool({"check", c.path});
        EXPECT_EQ(run.exitCode, 1) << run.all();
        EXPECT_NE(run.all().find(c.says), std::string::npos) << run.all();
    }
}

// A refusal quotes a few dozen bytes of a key or a number however long it is (10 MB ones were
// printed whole), and the line stays a few hundred bytes long.
TEST_F(ZbtoolCheck, ARefusalQuotesLittleOfTheFile) {
    const std::string project = test::sampleProject().toJsonText();
    // One empty object and 4,000,000 more make an array of about 12 MB. Its closing bracket is
    // added where the file is written.
    std::string padding = "[{}";
    for (int i = 0; i < 4'000'000; ++i)
        padding += ",{}";
    // Dropping the first character of the project text, its opening brace, lets the oversized key
    // share one object with the normal keys.
    write(dir.filePath("key.json"),
          "{\"" + std::string(9'000'000, 'k') + "\":" + padding + "]," + project.substr(1));
    write(dir.filePath("number.json"), R"({"n":)" + std::string(10'000'000, '1') + "," + project.substr(1));
    const struct {
        QString path;
        std::string says;
    } cases[] = {
        {dir.filePath("key.json"), std::string(json::maxQuotedBytes, 'k') + "…["},
        {dir.filePath("number.json"),
         "number overflow parsing '" + std::string(json::maxQuotedBytes, '1') + "…'"},
    };
    for (const auto& c : cases) {
        const ProcessRun run = zbtool({"check", c.path});
        // Failure output is cut to 1,000 bytes as well, or a tool that printed the whole key would
        // flood the test log with megabytes.
        EXPECT_EQ(run.exitCode, 1) << run.all().substr(0, 1'000);
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out.substr(0, 1'000);
        EXPECT_LT(run.all().size(), 1'000u) << run.all().substr(0, 1'000);
    }
}

TEST_F(ZbtoolCheck, CanonPrintsWhatTheEditorWrites) {
    const Project p = test::sampleProject();
    Json j = test::projectJson(p);
    j["unknownKey"] = true;
    write(dir.filePath("p.json"), j.dump()); // compact, with an extra key
    const ProcessRun run = zbtool({"canon", dir.filePath("p.json")});
    EXPECT_EQ(run.exitCode, 0);
    // The unknown key must be gone and the layout must be that of toJsonText, with one newline
    // added, although the input was compact.
    EXPECT_EQ(run.out, p.toJsonText() + "\n");
}

} // namespace zbtool_check_test
} // namespace zb
