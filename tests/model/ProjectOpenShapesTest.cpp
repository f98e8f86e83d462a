// Opening a project takes time in proportion to its file whatever the file holds: these files
// are opened once each, and a parse that looked back over what it had read at every value would
// run past this program's time-out (tests/CMakeLists.txt) instead of failing an assertion.

#include "model/JsonCodec.h"
#include "model/ProjectFiles.h"
#include "support/ProjectFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zb {
namespace project_open_shapes_test {

namespace fs = std::filesystem;

// The same document without a space, as scripts and other programs write it.
std::string compact(const std::string& text) {
    return json::dumpCompact(json::parse(text));
}

// The densest track the program's structure holds: a player standing in the picture's corner,
// without the tracker's boxes.
std::string cornerTrackText(int samples) {
    Json project = json::parse(test::longTracksProjectText(1, samples));
    for (Json& sample : project["segments"][0]["graphics"][0]["ringTrack"]["samples"]) {
        sample.erase("bodyBox");
        sample["foot"] = Json{{"x", 0}, {"y", 0}};
    }
    return json::dumpCompact(project);
}

TEST(ProjectOpenShapes, EachShapeOpensOrIsRefusedWhereTheBoundWasMet) {
    const std::string plain = Project::makeNew().toJsonText();
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"400,000 empty objects", test::paddedProjectText(plain, test::Padding::emptyObjects, 400'000), true},
        {"200,000 small objects", test::paddedProjectText(plain, test::Padding::smallObjects, 200'000), true},
        {"ten rings of 3,000 samples", test::longTracksProjectText(10, 3'000), true},
        // Written compact, a project weighs some ten times its text once read, and opens all the same.
        {"one ring of 100,000 samples, compact", compact(test::longTracksProjectText(1, 100'000)), true},
        {"ten rings of 18,000 samples, compact", compact(test::longTracksProjectText(10, 18'000)), true},
        {"a ring of 100,000 samples in the corner, compact", cornerTrackText(100'000), true},
        // Each would cost the heap more than its bytes and numbers allow, which no record's do.
        {"400,000 small objects", test::paddedProjectText(plain, test::Padding::smallObjects, 400'000), false},
        {"2,000,000 one-letter strings", test::paddedProjectText(plain, test::Padding::shortStrings, 2'000'000),
         false},
        {"2,000,000 empty lists", test::paddedProjectText(plain, test::Padding::emptyLists, 2'000'000), false},
    };
    QTemporaryDir folder;
    const fs::path file = fs::path(folder.path().toStdString()) / "project.json";
    for (const auto& c : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        try {
            const Project project = ProjectFiles::read(file, /*allowMissing=*/true);
            EXPECT_TRUE(c.accepted) << c.name << " opened";
        } catch (const json::DecodeError& e) {
            EXPECT_FALSE(c.accepted) << c.name << ": " << e.what();
            EXPECT_EQ(e.kind(), json::DecodeError::Kind::tooLarge) << c.name << ": " << e.what();
            EXPECT_TRUE(e.path().starts_with("padding[")) << c.name << ": " << e.what();
        }
    }
}

} // namespace project_open_shapes_test
} // namespace zb
