/*
 * Checks how leftover temporary files and folders are recognised by name, cleared from a folder,
 * and removed when an operation ends. A kind builds and recognises names; a place is held on a
 * folder for a list of kinds, and leftovers of those kinds go unless another hold, in this process
 * or another, is in force. The fixture lays out leftovers, look-alikes and symbolic links, and the
 * tests compare what remains on disk.
 */
#include "model/TemporaryItems.h"

#include "model/Uuid.h"
#include "support/WaitUntil.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace zb {
namespace temporary_items_test {

namespace fs = std::filesystem;

// The values are a subfolder, a prefix and a suffix around the identifier, then two flags: the
// first marks a folder rather than a file, the second also accepts a dot and six letters or digits
// after the suffix.
constexpr TemporaryKind movie{"", ".zembrolite-", ".mp4"};
constexpr TemporaryKind package{"", ".zembrolite-", "", true};
constexpr TemporaryKind zip{"", ".zembrolite-share-", ".zip", false, true};
constexpr TemporaryKind copy{"Media", ".import-", ""};

const std::string id = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0";

void touch(const fs::path& file, const std::string& text = "x") {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Paths are relative to the folder. The iterator does not follow directory links by default, so a
// link shows up as one entry and what it points to is not listed.
std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        out.insert(entry.path().lexically_relative(folder).string());
    return out;
}

TEST(TemporaryItems, OnlyOurExactNamesAreOurs) {
    EXPECT_EQ(movie.newPath("/movies").parent_path(), fs::path("/movies"));
    EXPECT_TRUE(movie.names(movie.newPath("/movies").filename().string()));
    const struct Case {
        const TemporaryKind& kind;
        std::string name;
        bool ours;
    } cases[] = {
        {movie, ".zembrolite-" + id + ".mp4", true},
        {movie, "zembrolite-" + id + ".mp4", false},                            // no leading dot
        {movie, ".zembrolite-0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0.mp4", false}, // not as we write it
        {movie, ".zembrolite-" + id + ".mp4.part", false},
        {movie, ".zembrolite-" + id + ".mov", false},
        {movie, ".zembrolite-" + id.substr(1) + ".mp4", false},
        {movie, ".zembrolite-share-" + id + ".zip", false},
        {movie, ".zembrolite-" + id, false}, // a package being created
        {package, ".zembrolite-" + id, true},
        {package, ".zembrolite-" + id + ".mp4", false},
        {zip, ".zembrolite-share-" + id + ".zip", true},
        {zip, ".zembrolite-share-" + id + ".zip.aB3xY9", true}, // the archiver's unfinished copy
        {zip, ".zembrolite-share-" + id + ".zip.aB3xY", false},
        {zip, ".zembrolite-share-" + id + ".zip.aB3xY9z", false},
        {zip, ".zembrolite-share-" + id + ".zip.aB3-Y9", false},
        {movie, ".zembrolite-" + id + ".mp4.aB3xY9", false}, // only where an archiver writes
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kind.names(c.name), c.ours) << c.name;
}

// dir must stay declared first, since both paths are initialised from it.
struct TemporaryPlaceTest : ::testing::Test {
    QTemporaryDir dir;
    fs::path place = fs::path(dir.path().toStdString()) / "place";
    fs::path elsewhere = fs::path(dir.path().toStdString()) / "elsewhere";

    // Leftovers of the kinds above, look-alikes beside them, and links that must not be followed.
    void lay() {
        touch(place / (".zembrolite-" + id + ".mp4"));
        touch(place / (".zembrolite-share-" + id + ".zip.aB3xY9"));
        touch(place / (".zembrolite-" + id) / "project.json");
        touch(place / (".zembrolite-" + id) / "Media" / "clip.mp4");
        // Only the import copy goes; the Media folder holding it must stay, and so is listed in
        // lookAlikes().
        touch(place / "Media" / (".import-" + id));
        touch(elsewhere / "keep.mp4");
        touch(elsewhere / "folder" / "keep.json");
        // Clearing the package folder must delete this link itself and leave the folder it points
        // to.
        fs::create_directory_symlink(elsewhere / "folder", place / (".zembrolite-" + id) / "link");
        // A well-formed identifier, so these two links match the movie and package names exactly
        // and are kept only because they are links.
        const std::string other = "11111111-2222-4333-8444-555555555555";
        fs::create_symlink(elsewhere / "keep.mp4", place / (".zembrolite-" + other + ".mp4"));
        fs::create_directory_symlink(elsewhere / "folder", place / (".zembrolite-" + other));
        touch(place / "match.mp4");
        touch(place / ("zembrolite-" + id + ".mp4"));
        touch(place / (".zembrolite-" + id + ".mp4.part"));
        touch(place / (".Zembrolite-" + id + ".mp4"));
        // Replacing the last of the 36 characters, 0 by 1, keeps the name well formed for a movie,
        // so only its being a folder saves it.
        fs::create_directories(place / (".zembrolite-" + id.substr(0, 35) + "1.mp4")); // a folder
    }
    std::set<std::string> lookAlikes() const {
        const std::string other = "11111111-2222-4333-8444-555555555555";
        return {"match.mp4",
                "zembrolite-" + id + ".mp4",
                ".zembrolite-" + id + ".mp4.part",
                ".Zembrolite-" + id + ".mp4",
                ".zembrolite-" + id.substr(0, 35) + "1.mp4",
                ".zembrolite-" + other + ".mp4",
                ".zembrolite-" + other,
                "Media"};
    }
};

TEST_F(TemporaryPlaceTest, LeftoversOfItsKindsGoAndEverythingElseStays) {
    lay();
    { const TemporaryPlace held(place, {movie, package, zip, copy}); }
    EXPECT_EQ(names(place), lookAlikes());
    EXPECT_EQ(names(elsewhere), (std::set<std::string>{"keep.mp4", "folder", "folder/keep.json"}));

    // Only the kinds named: a movie's place keeps a package being created.
    fs::remove_all(place);
    // The place has to be emptied first, because create_symlink throws if its path already exists.
    lay();
    { const TemporaryPlace held(place, {movie}); }
    EXPECT_FALSE(fs::exists(place / (".zembrolite-" + id + ".mp4")));
    EXPECT_TRUE(fs::exists(place / (".zembrolite-" + id) / "project.json"));
    EXPECT_TRUE(fs::exists(place / "Media" / (".import-" + id)));
}

TEST_F(TemporaryPlaceTest, NothingIsRemovedWhileAnotherOperationWritesThere) {
    lay();
    const fs::path inUse = place / (".zembrolite-" + id + ".mp4");
    {
        // Another export of this process, writing its movie there.
        const TemporaryPlace running(place, {movie});
        // Written after the first hold begins, because that hold may itself clear the file left by
        // lay().
        touch(inUse, "being written");
        const TemporaryPlace next(place, {movie});
        EXPECT_TRUE(fs::exists(inUse));
    }
    {
        // Another process holding the place, as any of our operations does while it runs.
        touch(inUse, "being written");
        QProcess other;
        // --no-fork makes flock become the sleep command instead of starting it as a child, so the
        // process killed below is the one holding the lock.
        other.start("flock",
                    {"--shared", "--no-fork", QString::fromStdString(place.string()), "sleep", "30"});
        ASSERT_TRUE(other.waitForStarted());
        // The lock is taken once the command runs; until then a hold here could still clean up.
        ASSERT_TRUE(test::waitUntil([&] {
            QProcess probe;
            // An exclusive lock that does not wait is refused while the shared one is held, giving
            // a nonzero exit code; otherwise the command runs and gives 0.
            probe.start("flock",
                        {"--exclusive", "--nonblock", QString::fromStdString(place.string()), "true"});
            probe.waitForFinished();
            return probe.exitCode() != 0;
        }));
        { const TemporaryPlace next(place, {movie}); }
        EXPECT_TRUE(fs::exists(inUse));
        ::kill(pid_t(other.processId()), SIGKILL);
        // The lock goes with the process, so its end is awaited before the next hold.
        other.waitForFinished();
    }
    // Once the place is free, the next one removes it.
    { const TemporaryPlace next(place, {movie}); }
    EXPECT_FALSE(fs::exists(inUse));
}

TEST(TemporaryItems, AnItemGoesOnEveryWayOut) {
    QTemporaryDir dir;
    const fs::path folder = fs::path(dir.path().toStdString());
    fs::path path;
    try {
        const TemporaryItem item(package.newPath(folder));
        path = item.path();
        touch(path / "Media" / "clip.mp4");
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    // Filesystem errors are runtime errors too, so the catch would also swallow a failure before
    // the path was set; this check exposes it.
    EXPECT_FALSE(path.empty());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace temporary_items_test
} // namespace zb
