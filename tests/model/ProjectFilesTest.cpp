#include "model/ProjectFiles.h"

#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "platform/archive/ZipWriter.h"
#include "render/RenderError.h"
#include "store/StoreTasks.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "support/TestMovies.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace zb {
namespace project_files_test {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// Every item under a folder, as paths relative to it.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        names.insert(it->path().lexically_relative(folder).string());
    return names;
}

bool anyHidden(const fs::path& folder) {
    for (const auto& name : listing(folder))
        if (fs::path(name).filename().string().starts_with(".")) return true;
    return false;
}

Media mediumAt(const fs::path& path) {
    return Media{.id = Uuid::random(),
                 .name = path.filename().string(),
                 .path = path.string(),
                 .fps = 25,
                 .frameCount = 3};
}

MotionAsset movieAt(const fs::path& path) {
    return MotionAsset{.id = Uuid::random(),
                       .name = path.stem().string(),
                       .path = path.string(),
                       .fps = 25,
                       .frameCount = 3,
                       .crop = {0, 0, 1, 1},
                       .removeGreen = true};
}

// A valid project: one clip per medium, the first clip carrying a ring with a motion movie.
Project projectWith(const std::vector<fs::path>& media, std::optional<fs::path> motion = std::nullopt,
                    std::optional<MediaStorage> storage = std::nullopt) {
    Project p = Project::makeNew();
    p.name = "Derby";
    p.mediaStorage = storage;
    for (const auto& path : media) {
        p.media.push_back(mediumAt(path));
        Segment s;
        s.id = Uuid::random();
        s.mediaID = p.media.back().id;
        s.startFrame = 0;
        s.endFrame = 3;
        s.hold = 1;
        p.segments.push_back(s);
    }
    if (motion && !p.segments.empty()) {
        Graphic ring = test::graphic(GraphicKind::ring);
        ring.movie = movieAt(*motion);
        p.segments.front().graphics.push_back(ring);
    }
    return p;
}

// The document with its file locations left out.
Project withoutPaths(const Project& p) {
    return ProjectFiles::mapPaths(
        p, [](const std::string&, std::string_view, const std::string&) { return std::string(); });
}

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RenderError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return std::string("other error: ") + e.what();
    }
    return "no error";
}

class ProjectFilesTest : public ::testing::Test {
  protected:
    QTemporaryDir tmp;
    fs::path dir() const { return fs::path(tmp.path().toStdString()); }

    fs::path movie(const std::string& relative) {
        const fs::path path = dir() / relative;
        fs::create_directories(path.parent_path());
        test::TestMovieOptions options;
        options.width = 160;
        options.height = 90;
        options.frames = 3;
        test::writeIndexMovie(path.string(), options);
        return path;
    }

    // A package written directly, with exactly the manifest given.
    fs::path rawPackage(const std::string& name, const Project& manifest) {
        const fs::path package = dir() / name;
        fs::create_directories(package);
        writeText(package / "project.json", manifest.toJsonText());
        return package;
    }
};

// ---- round trips ----

TEST_F(ProjectFilesTest, CreateAndReadKeepTheDocumentInBothStorageModes) {
    const fs::path footage = movie("footage/match.mp4");
    const fs::path spin = movie("rings/spin.mov");
    for (const auto storage : {std::optional<MediaStorage>(), std::optional(MediaStorage::link),
                               std::optional(MediaStorage::copy)}) {
        SCOPED_TRACE(storage ? std::string(EnumStrings<MediaStorage>::table[int(*storage)].second)
                             : "absent");
        const Project p = projectWith({footage}, spin, storage);
        const fs::path package = dir() / ("Derby-" + Uuid::random().toString() + ".zembroliteproject");

        const Project created = ProjectFiles::create(p, package);
        EXPECT_EQ(withoutPaths(created), withoutPaths(p));
        EXPECT_EQ(ProjectFiles::read(package, false), created);

        // Motion movies are always copied; media only in copy mode.
        const std::string movieFile = "Graphics/" + p.segments[0].graphics[0].movie->id.toString() + ".mov";
        EXPECT_EQ(created.segments[0].graphics[0].movie->path, (package / movieFile).string());
        EXPECT_EQ(contents(package / movieFile), contents(spin));
        const Json manifest = json::parse(contents(package / "project.json"));
        EXPECT_EQ(manifest["segments"][0]["graphics"][0]["movie"]["path"], movieFile);
        if (storage == MediaStorage::copy) {
            const std::string mediaFile = "Media/" + p.media[0].id.toString() + ".mp4";
            EXPECT_EQ(*created.media[0].path, (package / mediaFile).string());
            EXPECT_EQ(manifest["media"][0]["path"], mediaFile);
            EXPECT_EQ(contents(package / mediaFile), contents(footage));
        } else {
            EXPECT_EQ(*created.media[0].path, footage.string());
            EXPECT_EQ(manifest["media"][0]["path"], footage.string());
            EXPECT_FALSE(fs::exists(package / "Media"));
        }
        EXPECT_FALSE(anyHidden(package));
        EXPECT_FALSE(anyHidden(dir()));
    }
}

TEST_F(ProjectFilesTest, SavingCopiesEachFileOnceAndReportsOnlyRealCopies) {
    const fs::path footage = movie("footage/match.mp4");
    const fs::path bare = movie("footage/camera2"); // no extension
    const fs::path package = dir() / "Derby.zembroliteproject";
    Project p = ProjectFiles::create(Project::makeNew(), package);

    p = projectWith({footage, footage, bare}, std::nullopt, MediaStorage::copy);
    std::vector<std::string> reports;
    const auto record = [&](const std::string& text) { reports.push_back(text); };
    const Project saved = ProjectFiles::save(p, package, record);

    // Two media on one file share the copy named after the first one's id.
    const fs::path first = package / "Media" / (p.media[0].id.toString() + ".mp4");
    EXPECT_EQ(*saved.media[0].path, first.string());
    EXPECT_EQ(*saved.media[1].path, first.string());
    EXPECT_EQ(*saved.media[2].path, (package / "Media" / (p.media[2].id.toString() + ".mov")).string());
    EXPECT_EQ(reports, (std::vector<std::string>{"コピー中：match.mp4", "コピー中：camera2"}));
    EXPECT_EQ(listing(package / "Media").size(), 2u);
    EXPECT_EQ(ProjectFiles::read(package, false), saved);

    reports.clear();
    EXPECT_EQ(ProjectFiles::save(saved, package, record), saved);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ProjectFilesTest, LinkModeSaveCopiesMotionMoviesButLeavesMedia) {
    const fs::path footage = movie("footage/match.mp4");
    const fs::path spin = movie("rings/spin.mov");
    const fs::path package = dir() / "Derby.zembroliteproject";
    (void)ProjectFiles::create(Project::makeNew(), package);

    std::vector<std::string> reports;
    const Project saved = ProjectFiles::save(projectWith({footage}, spin), package,
                                             [&](const std::string& t) { reports.push_back(t); });
    EXPECT_EQ(*saved.media[0].path, footage.string());
    EXPECT_TRUE(ProjectFiles::contained(saved.segments[0].graphics[0].movie->path, package));
    EXPECT_EQ(reports, std::vector<std::string>{"コピー中：spin.mov"});
}

TEST_F(ProjectFilesTest, LegacyFilesResolveAgainstTheirFolder) {
    const fs::path footage = movie("legacy/clips/match.mp4");
    const fs::path absolute = movie("elsewhere/wide.mp4");
    // The same document with a relative and an absolute path, in link and in copy mode.
    for (const auto storage : {MediaStorage::link, MediaStorage::copy}) {
        Project stored = projectWith({footage, absolute}, std::nullopt, storage);
        stored.media[0].path = "clips/match.mp4";
        writeText(dir() / "legacy/old.json", stored.toJsonText());

        const Project opened = ProjectFiles::read(dir() / "legacy/old.json", false);
        EXPECT_EQ(*opened.media[0].path, footage.string());
        EXPECT_EQ(*opened.media[1].path, absolute.string());
    }
}

TEST_F(ProjectFilesTest, MissingMediaOpenOnlyWhenAllowed) {
    const fs::path footage = movie("footage/match.mp4");
    const fs::path linked = dir() / "Link.zembroliteproject";
    (void)ProjectFiles::create(projectWith({footage}), linked);
    const Project copied = ProjectFiles::create(projectWith({footage}, std::nullopt, MediaStorage::copy),
                                                dir() / "Copy.zembroliteproject");
    fs::remove(footage);
    fs::remove(*copied.media[0].path);

    EXPECT_EQ(messageOf([&] { ProjectFiles::read(linked, false); }),
              "素材が見つかりません：match.mp4\nリンク方式の場合は元の映像を元の場所へ戻してください。");
    // Opened anyway, the paths still say where the files were expected.
    EXPECT_EQ(*ProjectFiles::read(linked, true).media[0].path, footage.string());
    EXPECT_EQ(*ProjectFiles::read(dir() / "Copy.zembroliteproject", true).media[0].path,
              *copied.media[0].path);

    // A save cannot bring a missing file into the package.
    EXPECT_EQ(messageOf([&] { ProjectFiles::save(projectWith({footage}), linked); }),
              "素材が見つかりません：match.mp4\nリンク先の映像を元の場所へ戻してください。");
}

TEST_F(ProjectFilesTest, MapPathsReachesMediaMoviesAndNestedTimelines) {
    Project inner = projectWith({"/in/a.mp4"}, fs::path("/in/spin.mov"));
    Project outer = projectWith({"/out/b.mp4"}, fs::path("/out/ring.mov"));
    outer.media.push_back(Media{.id = Uuid::random(), .name = "generated", .fps = 30, .frameCount = 10});
    outer.organizerTimelines =
        std::vector<OrganizerTimeline>{{.id = Uuid::random(), .name = "clip", .project = inner}};

    std::vector<std::string> seen;
    const Project mapped = ProjectFiles::mapPaths(
        outer, [&](const std::string& path, std::string_view category, const std::string& id) {
            seen.push_back(std::string(category) + " " + path);
            return path + "@" + id.substr(0, 4);
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"Media /out/b.mp4", "Graphics /out/ring.mov", "Media /in/a.mp4",
                                              "Graphics /in/spin.mov"}));
    EXPECT_EQ(*mapped.media[0].path, "/out/b.mp4@" + outer.media[0].id.toString().substr(0, 4));
    EXPECT_FALSE(mapped.media[1].path.has_value());
    const Project& nested = (*mapped.organizerTimelines)[0].project;
    EXPECT_EQ(nested.segments[0].graphics[0].movie->path,
              "/in/spin.mov@" + inner.segments[0].graphics[0].movie->id.toString().substr(0, 4));

    int calls = 0;
    EXPECT_THROW(
        ProjectFiles::mapPaths(outer,
                               [&](const std::string&, std::string_view, const std::string&) -> std::string {
                                   ++calls;
                                   throw RenderError("stop");
                               }),
        RenderError);
    EXPECT_EQ(calls, 1);
}

// ---- names and containment ----

TEST(ProjectFilesNames, SafeName) {
    const std::string japanese150 = [] {
        std::string s;
        for (int i = 0; i < 150; ++i)
            s += "試";
        return s;
    }();
    const std::string latin150(150, 'a');
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"Derby", "Derby"},
        {"", "Untitled Match"},
        {" \t\n ", "__"}, // control characters go first, so a tab and a new line remain as "_"
        {"\u3000", "Untitled Match"},
        {"A/B:C\\D", "A_B_C_D"},
        {"//", "__"},
        {"  Final\n", "Final_"},
        {"  Final  ", "Final"},
        {"Tab\there", "Tab_here"},
        {"Left\u202Eevil", "Left_evil"}, // a bidirectional override is a format character
        {latin150, latin150.substr(0, 100)},
        // 100 characters would be 300 bytes; a file name holds 255.
        {japanese150, japanese150.substr(0, 3 * 66)},
        {std::string(99, 'a') + "🇯🇵🇯🇵", std::string(99, 'a') + "🇯🇵"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectFiles::safeName(c.name), c.expected) << c.name;
}

TEST_F(ProjectFilesTest, ContainedResolvesLinks) {
    const fs::path package = dir() / "P.zembroliteproject";
    fs::create_directories(package / "Media");
    fs::create_directories(dir() / "P.zembroliteproject2");
    writeText(dir() / "outside.mp4", "x");
    writeText(package / "Media/inside.mp4", "x");
    fs::create_symlink(dir() / "outside.mp4", package / "Media/out.mp4");
    fs::create_symlink(package / "Media/inside.mp4", dir() / "in.mp4");
    fs::create_symlink(package, dir() / "alias");

    const struct {
        fs::path file;
        fs::path folder;
        bool expected;
    } cases[] = {
        {package / "Media/inside.mp4", package, true},
        {package / "Media/not-yet.mp4", package, true},
        {package, package, false},
        {package / "", package, false},
        {dir() / "P.zembroliteproject2/x.mp4", package, false},
        {package / "Media/../../outside.mp4", package, false},
        {package / "Media/out.mp4", package, false},
        {dir() / "in.mp4", package, true},
        {dir() / "alias/Media/inside.mp4", package, true},
        {package / "Media/inside.mp4", dir() / "alias", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectFiles::contained(c.file, c.folder), c.expected) << c.file;
}

// ---- hostile and broken packages ----

TEST_F(ProjectFilesTest, PathsLeavingThePackageAreRefusedOnRead) {
    writeText(dir() / "outside.mp4", "x");
    writeText(dir() / "outside.json", projectWith({}).toJsonText());
    // The line under the message names the field that holds the path.
    const std::string invalid = "プロジェクト内の素材パスが不正です。\nmedia[0].path";
    const std::string invalidMovie =
        "プロジェクト内の素材パスが不正です。\nsegments[0].graphics[0].movie.path";
    const std::string external = "共有プロジェクトに外部ファイルの参照が含まれています。";

    const struct {
        const char* what;
        std::optional<MediaStorage> storage;
        std::string mediaPath;
        std::string moviePath;
        std::function<void(const fs::path& package)> prepare;
        std::string expected;
    } cases[] = {
        {"climbs out", {}, "../outside.mp4", "Graphics/a.mov", {}, invalid},
        {"climbs out from inside", {}, "Media/../../outside.mp4", "Graphics/a.mov", {}, invalid},
        {"movie climbs out", {}, "Media/a.mp4", "../outside.mp4", {}, invalidMovie},
        {"names the package itself", {}, "", "Graphics/a.mov", {}, invalid},
        {"absolute in a copy package",
         MediaStorage::copy,
         (dir() / "outside.mp4").string(),
         "Graphics/a.mov",
         {},
         external},
        {"link out of the package", MediaStorage::link, "Media/a.mp4", "Graphics/a.mov",
         [&](const fs::path& package) {
             fs::create_directories(package / "Media");
             fs::create_symlink(dir() / "outside.mp4", package / "Media/a.mp4");
         },
         invalid},
        {"folder linked out", MediaStorage::copy, "Media/outside.mp4", "Graphics/a.mov",
         [&](const fs::path& package) { fs::create_directory_symlink(dir(), package / "Media"); }, invalid},
        {"manifest linked out",
         {},
         "Media/a.mp4",
         "Graphics/a.mov",
         [&](const fs::path& package) {
             fs::remove(package / "project.json");
             fs::create_symlink(dir() / "outside.json", package / "project.json");
         },
         // Not a media path: the project file itself is the fault.
         "プロジェクトファイルを読み込めません：Hostile7.zembroliteproject/project.json\n"
         "プロジェクトの外にあるファイルへのリンクです。"},
    };
    int n = 0;
    for (const auto& c : cases) {
        Project p = projectWith({"/placeholder.mp4"}, fs::path("/placeholder.mov"), c.storage);
        p.media[0].path = c.mediaPath;
        p.segments[0].graphics[0].movie->path = c.moviePath;
        const fs::path package = rawPackage("Hostile" + std::to_string(n++) + ".zembroliteproject", p);
        if (c.prepare) c.prepare(package);
        // Even when missing files are allowed: these paths are wrong, not missing.
        EXPECT_EQ(messageOf([&] { ProjectFiles::read(package, true); }), c.expected) << c.what;
    }

    // The same climb out of a legacy file's folder.
    fs::create_directories(dir() / "legacy");
    Project legacy = projectWith({"/placeholder.mp4"});
    legacy.media[0].path = "../outside.mp4";
    writeText(dir() / "legacy/old.json", legacy.toJsonText());
    EXPECT_EQ(messageOf([&] { ProjectFiles::read(dir() / "legacy/old.json", true); }), invalid);
}

TEST_F(ProjectFilesTest, OnlyMoviesAreCopiedIntoPackagesAndZips) {
    // A received project may name any local file; none but a movie may travel on.
    writeText(dir() / "id_rsa", "-----BEGIN PRIVATE KEY-----");
    fs::create_directories(dir() / "folder.mp4");
    ASSERT_EQ(::mkfifo((dir() / "pipe.mp4").c_str(), 0600), 0);
    const fs::path movieLike = dir() / "looks.mp4";
    writeText(movieLike, "not really a movie");
    const fs::path realMovie = movie("good.mp4");

    const fs::path package = dir() / "Copy.zembroliteproject";
    (void)ProjectFiles::create(Project::makeNew(), package);
    const struct {
        fs::path source;
        std::string name;
    } cases[] = {
        {dir() / "id_rsa", "id_rsa"},     {"/dev/zero", "zero"},    {dir() / "folder.mp4", "folder.mp4"},
        {dir() / "pipe.mp4", "pipe.mp4"}, {movieLike, "looks.mp4"},
    };
    for (const auto& c : cases) {
        for (const bool asMovie : {false, true}) {
            SCOPED_TRACE(c.name + (asMovie ? " as motion movie" : " as medium"));
            const Project p = asMovie ? projectWith({realMovie}, c.source)
                                      : projectWith({c.source}, std::nullopt, MediaStorage::copy);
            EXPECT_EQ(messageOf([&] { ProjectFiles::save(p, package); }), "素材が見つかりません：" + c.name);
            EXPECT_EQ(messageOf([&] { ProjectFiles::share(p, dir() / "out.zip"); }),
                      "素材が見つかりません：" + c.name);
        }
    }
    EXPECT_FALSE(fs::exists(dir() / "out.zip"));
    EXPECT_EQ(listing(package), std::set<std::string>{"project.json"});
}

TEST_F(ProjectFilesTest, SavingThroughALinkedFolderWritesNothingOutside) {
    const fs::path footage = movie("footage/match.mp4");
    const fs::path package = dir() / "P.zembroliteproject";
    (void)ProjectFiles::create(Project::makeNew(), package);
    fs::create_directories(dir() / "victim");
    fs::create_directory_symlink(dir() / "victim", package / "Media");

    EXPECT_EQ(messageOf([&] {
                  ProjectFiles::save(projectWith({footage}, std::nullopt, MediaStorage::copy), package);
              }),
              "プロジェクト内の素材パスが不正です。");
    EXPECT_TRUE(listing(dir() / "victim").empty());
}

TEST_F(ProjectFilesTest, OversizedManifestIsRefusedBeforeDecoding) {
    const fs::path package = dir() / "Huge.zembroliteproject";
    fs::create_directories(package);
    writeText(package / "project.json", "");
    // Sparse: the size is what is checked, so no disk space is used.
    fs::resize_file(package / "project.json", ProjectFiles::maxManifestBytes + 1);
    EXPECT_EQ(messageOf([&] { ProjectFiles::read(package, true); }),
              "プロジェクトファイルが大きすぎて開けません（上限 512 MB）：project.json");
    fs::resize_file(package / "project.json", 0);
    EXPECT_EQ(messageOf([&] { ProjectFiles::read(package, true); }).rfind("other error", 0),
              0u); // decoding fails
}

// 100 MB of a list under a key no record reads: refused where the list passes its bound, long
// before the rest is read, and told with that place.
TEST_F(ProjectFilesTest, APaddedManifestIsRefusedAtThePlaceOfItsBound) {
    const fs::path package = dir() / "Padded.zembroliteproject";
    fs::create_directories(package);
    test::writePaddedProject(package / "project.json", projectWith({}).toJsonText(), 100);
    ASSERT_GT(fs::file_size(package / "project.json"), 100u << 20);
    try {
        ProjectFiles::read(package, true);
        ADD_FAILURE() << "the padded manifest opened";
    } catch (const json::DecodeError& e) {
        EXPECT_EQ(e.kind(), json::DecodeError::Kind::tooLarge);
        EXPECT_EQ(e.path(), "padding[2000000]");
        const test::LanguageScope english(DisplayLanguage::en);
        EXPECT_EQ(StoreTasks::describe(e),
                  "The project format or edit range is invalid.\n"
                  "The file holds too many items. The limit was met at: padding[2000000]");
    }
}

// A text that opening would refuse is not saved: the saved manifest stays, and the refusal is
// told as opening tells it.
TEST_F(ProjectFilesTest, SavingRefusesATextThatOpeningWouldRefuse) {
    const fs::path footage = movie("footage/match.mp4");
    const fs::path package = dir() / "Derby.zembroliteproject";
    Project project = ProjectFiles::create(projectWith({footage}), package);
    const std::string saved = contents(package / "project.json");
    project.name.assign(json::maxTextBytes + 1, 'a');
    const test::LanguageScope english(DisplayLanguage::en);
    try {
        ProjectFiles::save(project, package);
        ADD_FAILURE() << "saved";
    } catch (const std::exception& e) {
        EXPECT_EQ(
            StoreTasks::describe(e),
            "The project format or edit range is invalid.\nA text is too long (65,536 bytes at most): name");
    }
    EXPECT_EQ(contents(package / "project.json"), saved);
}

TEST_F(ProjectFilesTest, RefusalsWithTheirMessages) {
    const fs::path footage = movie("footage/match.mp4");
    const fs::path existing = dir() / "Existing.zembroliteproject";
    fs::create_directories(existing);
    writeText(existing / "marker", "keep");

    EXPECT_EQ(messageOf([&] { ProjectFiles::create(projectWith({footage}), existing); }),
              "同じ名前のプロジェクトがあります。別の名前を指定してください。");
    EXPECT_EQ(contents(existing / "marker"), "keep");
    EXPECT_EQ(messageOf([&] { ProjectFiles::save(projectWith({footage}), existing); }),
              "プロジェクトの保存先が見つかりません。");
    EXPECT_EQ(messageOf([&] { ProjectFiles::copyAsset(dir() / "footage", existing, "Media", "X"); }),
              "素材が見つかりません：footage");

    // A copied medium outside the package cannot be written into a copy-mode manifest.
    EXPECT_EQ(messageOf([&] {
                  ProjectFiles::writeManifest(projectWith({footage}, std::nullopt, MediaStorage::copy),
                                              existing);
              }),
              "コピー方式の素材がプロジェクト外にあります。");
    EXPECT_FALSE(fs::exists(existing / "project.json"));

    // An invalid document is refused before anything is copied or created.
    Project invalid = projectWith({footage}, std::nullopt, MediaStorage::copy);
    invalid.segments[0].hold = 0;
    EXPECT_THROW(ProjectFiles::create(invalid, dir() / "Invalid.zembroliteproject"), ModelError);
    EXPECT_FALSE(fs::exists(dir() / "Invalid.zembroliteproject"));
    EXPECT_FALSE(anyHidden(dir()));
}

// Open documents hold absolute paths, so a project in a folder whose name is not UTF-8 (legal on
// Linux) could be opened but never saved again: it is refused up front, naming the folder.
TEST_F(ProjectFilesTest, LocationsThatAreNotUtf8AreRefused) {
    const fs::path footage = movie("footage/match.mp4");
    const fs::path odd = dir() / "Saison\xe9";
    const fs::path package = odd / "Derby.zembroliteproject";
    fs::create_directories(odd);
    const std::string message =
        "ファイル名がUTF-8ではないため使用できません。名前を変更してください：Saison\uFFFD";
    EXPECT_EQ(messageOf([&] { ProjectFiles::create(projectWith({footage}), package); }), message);
    EXPECT_FALSE(fs::exists(package));

    rawPackage("Derby.zembroliteproject", projectWith({footage}));
    fs::rename(dir() / "Derby.zembroliteproject", package);
    EXPECT_EQ(messageOf([&] { ProjectFiles::read(package, true); }), message);
    EXPECT_EQ(ProjectFiles::pathText(dir() / "Saison"), (dir() / "Saison").string());
}

TEST_F(ProjectFilesTest, AssetsInsideThePackageOrCopiedBeforeAreReused) {
    const fs::path package = dir() / "P.zembroliteproject";
    const fs::path inside = movie("P.zembroliteproject/clips/own.mp4");
    EXPECT_EQ(ProjectFiles::copyAsset(inside, package, "Media", "ID"), inside);
    const fs::path outside = movie("match.mp4");
    const fs::path copy = ProjectFiles::copyAsset(outside, package, "Media", "ID");
    EXPECT_EQ(copy, package / "Media/ID.mp4");
    writeText(outside, "changed");
    EXPECT_EQ(ProjectFiles::copyAsset(outside, package, "Media", "ID"), copy);
    EXPECT_NE(contents(copy), "changed");
}

// ---- atomicity ----

class InjectedFaults : public ProjectFilesTest {
  protected:
    void TearDown() override { ProjectFiles::failFileStep(0); }

    // Runs `attempt` once to count its disk steps, then once more per step with that step
    // failing, after `prepare` has set the scene afresh; `check` then inspects the disk.
    void atEveryStep(const std::function<void(int)>& prepare, const std::function<void(int)>& attempt,
                     const std::function<void(int)>& check) {
        prepare(0);
        ProjectFiles::failFileStep(0);
        attempt(0);
        const int steps = ProjectFiles::fileStepsTaken();
        ASSERT_GT(steps, 3);
        for (int k = 1; k <= steps; ++k) {
            SCOPED_TRACE("failing step " + std::to_string(k) + " of " + std::to_string(steps));
            prepare(k);
            ProjectFiles::failFileStep(k);
            EXPECT_ANY_THROW(attempt(k));
            ProjectFiles::failFileStep(0);
            check(k);
        }
    }
};

TEST_F(InjectedFaults, ASaveLeavesTheOldManifestOrTheNewOne) {
    const fs::path footage = movie("footage/match.mp4");
    const fs::path wide = movie("footage/wide.mp4");
    const fs::path spin = movie("rings/spin.mov");
    const Project before = projectWith({footage}, std::nullopt, MediaStorage::copy);
    Project after = projectWith({footage, wide}, spin, MediaStorage::copy);
    after.name = "Derby (saved)";
    std::string old;
    const auto package = [&](int k) { return dir() / ("P" + std::to_string(k) + ".zembroliteproject"); };

    atEveryStep(
        [&](int k) {
            (void)ProjectFiles::create(before, package(k));
            old = contents(package(k) / "project.json");
        },
        [&](int k) { ProjectFiles::save(after, package(k)); },
        [&](int k) {
            EXPECT_EQ(contents(package(k) / "project.json"), old);
            EXPECT_FALSE(anyHidden(package(k)));
            // The package still opens, and a later save completes it.
            EXPECT_EQ(ProjectFiles::read(package(k), false).name, "Derby");
            (void)ProjectFiles::save(after, package(k));
            EXPECT_EQ(ProjectFiles::read(package(k), false).name, "Derby (saved)");
        });
}

TEST_F(InjectedFaults, AFailedCreateLeavesNothing) {
    const fs::path footage = movie("footage/match.mp4");
    const fs::path spin = movie("rings/spin.mov");
    const Project p = projectWith({footage}, spin, MediaStorage::copy);
    fs::create_directories(dir() / "projects");
    const auto package = [&](int k) {
        return dir() / "projects" / ("P" + std::to_string(k) + ".zembroliteproject");
    };

    atEveryStep([](int) {}, [&](int k) { ProjectFiles::create(p, package(k)); },
                [&](int k) {
                    EXPECT_FALSE(fs::exists(package(k)));
                    EXPECT_FALSE(anyHidden(dir() / "projects"));
                });
}

TEST_F(InjectedFaults, AFailedShareLeavesTheOldZipAndNoTemporaries) {
    const fs::path footage = movie("footage/match.mp4");
    const Project p = projectWith({footage});
    fs::create_directories(dir() / "tmp");
    fs::create_directories(dir() / "out");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString((dir() / "tmp").string()));
    const fs::path zip = dir() / "out/Derby.zip";

    atEveryStep([&](int) { writeText(zip, "old archive"); }, [&](int) { ProjectFiles::share(p, zip); },
                [&](int) {
                    EXPECT_EQ(contents(zip), "old archive");
                    EXPECT_EQ(listing(dir() / "out"), std::set<std::string>{"Derby.zip"});
                    EXPECT_TRUE(listing(dir() / "tmp").empty());
                });
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}

// A share that meets a full disk at any step says so, and never shows where its hidden
// temporaries were.
TEST_F(InjectedFaults, AShareOnAFullDiskTellsTheCauseWithoutTemporaryPaths) {
    const fs::path footage = movie("footage/match.mp4");
    const Project p = projectWith({footage}, std::nullopt, MediaStorage::copy);
    fs::create_directories(dir() / "tmp");
    fs::create_directories(dir() / "out");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString((dir() / "tmp").string()));
    const test::LanguageScope english(DisplayLanguage::en);
    // Every step fails in turn, until there is no step left to fail and the share succeeds.
    int failed = 0;
    for (int k = 1;; ++k) {
        ProjectFiles::failFileStep(k, ENOSPC);
        const std::string message = messageOf([&] { ProjectFiles::share(p, dir() / "out/Derby.zip"); });
        ProjectFiles::failFileStep(0);
        if (message == "no error") break;
        ++failed;
        EXPECT_EQ(message, "Could not create the share ZIP.\nThe disk is full.") << "failing step " << k;
    }
    EXPECT_GT(failed, 3);
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}

// ---- leftovers of killed operations ----

// A save, create or share killed with -9 leaves its hidden items behind; the next one at the same
// place removes them, and nothing that only looks like them.
TEST_F(ProjectFilesTest, TheNextSaveCreateOrShareRemovesTheLeftoversOfAKilledOne) {
    const std::string id = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0";
    const auto touch = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        writeText(file, "left behind");
    };
    const fs::path footage = movie("footage/match.mp4");
    const Project p = projectWith({footage}, std::nullopt, MediaStorage::copy);

    // Save: the manifest's and the copies' temporaries in the package.
    const fs::path package = dir() / "projects/Derby.zembroliteproject";
    fs::create_directories(package.parent_path());
    ProjectFiles::create(p, package);
    const std::set<std::string> saved = listing(package);
    touch(package / (".project.json-" + id));
    touch(package / "Media" / (".import-" + id));
    touch(package / "Graphics" / (".import-" + id));
    touch(package / ("project.json-" + id));
    touch(package / (".project.json-" + id + ".bak"));
    ProjectFiles::save(p, package);
    std::set<std::string> expected = saved;
    expected.insert({"Graphics", "project.json-" + id, ".project.json-" + id + ".bak"});
    EXPECT_EQ(listing(package), expected);

    // Create: hidden packages beside the new one, but not a movie being exported there.
    touch(package.parent_path() / (".zembrolite-" + id) / "project.json");
    touch(package.parent_path() / (".zembrolite-" + id + ".mp4"));
    ProjectFiles::create(p, package.parent_path() / "Second.zembroliteproject");
    EXPECT_FALSE(fs::exists(package.parent_path() / (".zembrolite-" + id)));
    EXPECT_TRUE(fs::exists(package.parent_path() / (".zembrolite-" + id + ".mp4")));

    // Share: the working folder among the temporary files, and the ZIP (and the archiver's own
    // unfinished copy of it) beside the destination.
    fs::create_directories(dir() / "tmp");
    fs::create_directories(dir() / "out");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString((dir() / "tmp").string()));
    touch(dir() / "tmp" / ("zembrolite-share-" + id) / "Derby.zembroliteproject/project.json");
    touch(dir() / "tmp" / "zembrolite-share-notes.txt");
    touch(dir() / "out" / (".zembrolite-share-" + id + ".zip"));
    touch(dir() / "out" / (".zembrolite-share-" + id + ".zip.Xy12Ab"));
    ProjectFiles::share(p, dir() / "out/Derby.zip");
    EXPECT_EQ(listing(dir() / "tmp"), std::set<std::string>{"zembrolite-share-notes.txt"});
    EXPECT_EQ(listing(dir() / "out"), std::set<std::string>{"Derby.zip"});
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}

// ---- share ----

TEST_F(ProjectFilesTest, ShareZipExtractsToAPackageWithTheSameDocument) {
    const fs::path footage = movie("footage/match.mp4");
    const fs::path spin = movie("rings/spin.mov");
    Project p = projectWith({footage, footage}, spin);
    p.name = "Derby: 1/2";
    const fs::path zip = dir() / "Derby.zip";
    writeText(zip, "an older archive");

    std::vector<std::string> reports;
    ProjectFiles::share(p, zip, [&](const std::string& t) { reports.push_back(t); });
    EXPECT_EQ(reports, (std::vector<std::string>{"コピー中：match.mp4", "コピー中：spin.mov",
                                                 "共有用ZIPを作成しています…"}));

    QProcess unzip;
    unzip.start("unzip", {"-q", QString::fromStdString(zip.string()), "-d",
                          QString::fromStdString((dir() / "x").string())});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    ASSERT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();

    EXPECT_EQ(listing(dir() / "x").count("Derby_ 1_2.zembroliteproject"), 1u);
    const fs::path package = dir() / "x/Derby_ 1_2.zembroliteproject";
    const Project opened = ProjectFiles::read(package, false);
    Project expected = p;
    expected.mediaStorage = MediaStorage::copy;
    EXPECT_EQ(withoutPaths(opened), withoutPaths(expected));
    EXPECT_EQ(contents(*opened.media[1].path), contents(footage));
    EXPECT_EQ(contents(opened.segments[0].graphics[0].movie->path), contents(spin));
    for (const auto& name : listing(dir() / "x"))
        EXPECT_TRUE(name.starts_with("Derby_ 1_2.zembroliteproject")) << name;
    EXPECT_FALSE(anyHidden(dir()));
}

TEST(ZipWriter, AFailedWriteIsAnErrorAndLeavesNothing) {
    QTemporaryDir tmp;
    const fs::path dir = tmp.path().toStdString();
    writeText(dir / "a.bin", "bytes");
    {
        archive::ZipWriter writer((dir / "gone.zip").string());
        writer.addFile("a.bin", (dir / "a.bin").string(), false);
        fs::remove(dir / "a.bin"); // the source vanishes before the archive is written
        EXPECT_THROW(writer.close(), archive::ZipError);
    }
    EXPECT_FALSE(fs::exists(dir / "gone.zip"));

    EXPECT_THROW(archive::ZipWriter((dir / "empty.zip").string()).close(), archive::ZipError);
    EXPECT_FALSE(fs::exists(dir / "empty.zip"));

    fs::create_directories(dir / "P/Media");
    fs::create_symlink("/etc/hostname", dir / "P/Media/link");
    EXPECT_THROW(archive::zipFolder((dir / "P").string(), (dir / "p.zip").string()), archive::ZipError);
    EXPECT_FALSE(fs::exists(dir / "p.zip"));
}

} // namespace project_files_test
} // namespace zb
