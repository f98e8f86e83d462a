#include "store/EditorStore.h"

#include "StoreTestSupport.h"
#include "model/Localization.h"
#include "model/ProjectFiles.h"
#include "support/DataHomeScope.h"
#include "support/LanguageScope.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace zb {
namespace project_lifecycle_test {

namespace fs = std::filesystem;

struct ProjectLifecycleTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    QTemporaryDir folder;
    fs::path footage;

    void SetUp() override {
        footage = path("match.mp4");
        test::TestMovieOptions options;
        options.width = 64;
        options.height = 48;
        options.frames = 10;
        test::writeIndexMovie(footage.string(), options);
    }

    fs::path path(const std::string& name) const { return fs::path(folder.path().toStdString()) / name; }

    Project matchProject(std::optional<MediaStorage> storage = std::nullopt) {
        Media m = test::medium(25, 10);
        m.name = "match.mp4";
        m.path = footage.string();
        Project p = test::timeline({m}, {test::videoClip(m, 0, 10)});
        p.name = "Derby";
        p.mediaStorage = storage;
        return test::withHolds(p);
    }

    void openEditor(Project p) {
        store->project = test::withHolds(std::move(p));
        store->setShowingProjectStart(false);
        store->normalize();
        store->undoStack.clear();
        store->dirty = false;
    }

    void waitIdle() {
        ASSERT_TRUE(test::waitUntil([&] { return !store->projectBusy(); }));
    }

    // Saves the open document into a new package and waits for it.
    fs::path saveNew(const std::string& name = "Derby.zembroliteproject") {
        fixture.dialogs->saveAnswers.push_back(path(name));
        store->save();
        waitIdle();
        return path(name);
    }

    // Package creation waits until `release` is set, so a test can act while a create runs.
    void holdCreates(const std::atomic<bool>& release) {
        store->projectFiles.create = [&release](const Project& p, const fs::path& url,
                                                const std::function<void(const std::string&)>& progress) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return ProjectFiles::create(p, url, progress);
        };
    }

    void edit(const std::string& name) {
        store->checkpoint();
        store->project.name = name;
    }
};

TEST_F(ProjectLifecycleTest, SavingANewDocumentCreatesAPackage) {
    openEditor(matchProject());
    store->checkpoint();
    const fs::path package = saveNew("Derby"); // the answer lacks the extension
    const fs::path expected = path("Derby.zembroliteproject");
    EXPECT_EQ(store->projectURL, expected);
    EXPECT_TRUE(fs::exists(expected / "project.json"));
    EXPECT_EQ(fixture.dialogs->saved.back().proposedName, "Derby.zembroliteproject");
    EXPECT_EQ(fixture.dialogs->saved.back().title, "プロジェクトの保存先");
    EXPECT_FALSE(store->dirty);
    EXPECT_FALSE(store->error);
    EXPECT_EQ(store->status, "保存しました • 元の映像にリンク");
    EXPECT_EQ(store->projectActivity, "プロジェクトを保存しています…");
    EXPECT_EQ(ProjectFiles::read(expected, false), store->project);
    (void)package;
}

// A save that fails at any step of writing leaves the open document and the package on disk as
// they were.
TEST_F(ProjectLifecycleTest, InterruptedSaveKeepsDocumentAndPackage) {
    openEditor(matchProject(MediaStorage::copy));
    const fs::path package = saveNew();
    const Project onDisk = ProjectFiles::read(package, false);
    edit("Derby, second half");
    Segment extra = test::videoClip(store->project.media[0], 2, 8);
    extra.hold = 5;
    store->project.segments.push_back(extra);
    const Project edited = store->project;
    const auto url = store->projectURL;

    int failAt = 1;
    for (; failAt < 100; ++failAt) {
        store->projectFiles.save = [failAt](const Project& p, const fs::path& url,
                                            const std::function<void(const std::string&)>& progress) {
            ProjectFiles::failFileStep(failAt); // counted on the thread that saves
            Project saved = ProjectFiles::save(p, url, progress);
            ProjectFiles::failFileStep(0);
            return saved;
        };
        store->error.reset();
        store->save();
        waitIdle();
        if (!store->error) break;
        EXPECT_EQ(store->project, edited) << "step " << failAt;
        EXPECT_TRUE(store->dirty) << "step " << failAt;
        EXPECT_EQ(store->projectURL, url) << "step " << failAt;
        EXPECT_EQ(ProjectFiles::read(package, false), onDisk) << "step " << failAt;
    }
    EXPECT_GT(failAt, 2) << "the save should have several steps to fail";
    EXPECT_FALSE(store->error) << failAt << " " << store->error.value_or("");
    EXPECT_FALSE(store->dirty);
    EXPECT_EQ(ProjectFiles::read(package, false).name, "Derby, second half");
}

// Edits made while the files are written stay in the document, which stays dirty; the new file
// locations of the save are adopted all the same.
TEST_F(ProjectLifecycleTest, EditsDuringASaveAreKept) {
    openEditor(matchProject(MediaStorage::copy));
    std::atomic<bool> release = false;
    holdCreates(release);
    fixture.dialogs->saveAnswers.push_back(path("Derby.zembroliteproject"));
    store->save();
    ASSERT_TRUE(store->projectBusy());
    edit("edited while saving");
    release = true;
    waitIdle();

    EXPECT_FALSE(store->error);
    EXPECT_EQ(store->project.name, "edited while saving");
    EXPECT_TRUE(store->dirty);
    EXPECT_EQ(store->projectURL, path("Derby.zembroliteproject"));
    const fs::path copied = *store->project.media[0].path;
    EXPECT_EQ(copied.parent_path(), path("Derby.zembroliteproject") / "Media");
    EXPECT_TRUE(fs::exists(copied));
    EXPECT_EQ(ProjectFiles::read(path("Derby.zembroliteproject"), false).name, "Derby");

    // The next save writes the edit and leaves the document clean.
    store->projectFiles = ProjectFileOperations::standard();
    store->save();
    waitIdle();
    EXPECT_FALSE(store->dirty);
    EXPECT_EQ(ProjectFiles::read(path("Derby.zembroliteproject"), false).name, "edited while saving");
}

TEST_F(ProjectLifecycleTest, SaveWhosePackageLostItsManifestFails) {
    openEditor(matchProject());
    const fs::path package = saveNew();
    fs::remove(package / "project.json");
    edit("changed");
    store->save();
    waitIdle();
    EXPECT_EQ(store->error,
              "プロジェクトの保存先が見つかりません。\n編集内容は開いたままで、まだ保存されていません。");
    EXPECT_EQ(store->projectURL, package);
    EXPECT_TRUE(store->dirty);
}

TEST_F(ProjectLifecycleTest, ChoosingAnExistingPackageFailsWithoutOverwriting) {
    openEditor(matchProject());
    const fs::path package = saveNew();
    const std::string manifest = ProjectFiles::manifestText(package);
    openEditor(matchProject());
    store->projectURL.reset();
    edit("other");
    saveNew();
    EXPECT_EQ(store->error, "同じ名前のプロジェクトがあります。別の名前を指定してください。\n"
                            "編集内容は開いたままで、まだ保存されていません。");
    EXPECT_EQ(ProjectFiles::manifestText(package), manifest);
}

// A save the disk refuses says which folder could not be written, why, and that the edits are
// still open; it names no hidden temporary file.
TEST_F(ProjectLifecycleTest, AFailedSaveSaysWhatWentWrongAndThatTheEditsAreStillOpen) {
    test::LanguageScope english(DisplayLanguage::en);
    openEditor(matchProject());
    const fs::path package = saveNew();
    struct Case {
        int error;
        const char* reason;
    };
    for (const Case c :
         {Case{EROFS, "The disk is read-only."}, Case{EACCES, "You do not have permission to access it."},
          Case{ENOSPC, "The disk is full."}}) {
        store->projectFiles.save = [&c](const Project& p, const fs::path& url,
                                        const std::function<void(const std::string&)>& progress) {
            ProjectFiles::failFileStep(1, c.error); // creating the new manifest beside the old
            Project saved = ProjectFiles::save(p, url, progress);
            ProjectFiles::failFileStep(0);
            return saved;
        };
        edit("changed");
        store->error.reset();
        store->save();
        waitIdle();
        ProjectFiles::failFileStep(0);
        EXPECT_EQ(store->error, "Cannot write to the folder: " + package.string() + "\n" + c.reason +
                                    "\nYour edits are still open and have not been saved.");
        EXPECT_TRUE(store->dirty);
        EXPECT_EQ(store->project.name, "changed");
    }
}

TEST_F(ProjectLifecycleTest, ConfirmDiscardAsksOnlyAboutUnsavedEdits) {
    openEditor(matchProject());
    EXPECT_TRUE(store->confirmDiscard());
    EXPECT_TRUE(fixture.dialogs->confirmations.empty());

    store->dirty = true;
    fixture.dialogs->confirmAnswers = {false, true};
    EXPECT_FALSE(store->confirmDiscard());
    EXPECT_TRUE(store->confirmDiscard());
    ASSERT_EQ(fixture.dialogs->confirmations.size(), 2u);
    const auto& asked = fixture.dialogs->confirmations[0];
    EXPECT_EQ(asked.message, "保存していない編集があります");
    EXPECT_EQ(asked.informativeText, "変更を残す場合は、キャンセルして先に保存してください。");
    EXPECT_EQ(asked.firstButton, "キャンセル");
    EXPECT_EQ(asked.secondButton, "保存せずに続ける");

    store->setProjectBusy(true);
    EXPECT_FALSE(store->confirmDiscard());
    EXPECT_EQ(fixture.dialogs->confirmations.size(), 2u);
    store->setProjectBusy(false);
}

TEST_F(ProjectLifecycleTest, NewProjectAfterCancelOrContinue) {
    openEditor(matchProject());
    edit("unsaved");
    auto job = std::make_shared<RingTrackingJob>();
    store->trackingJob = job;
    fixture.dialogs->confirmAnswers = {false};
    store->newProject();
    EXPECT_TRUE(job->stopped());
    EXPECT_EQ(store->project.name, "unsaved");
    EXPECT_FALSE(store->showingProjectStart());

    fixture.dialogs->confirmAnswers = {true};
    const Uuid epoch = store->importEpoch;
    store->newProject();
    EXPECT_TRUE(store->showingProjectStart());
    EXPECT_EQ(store->project, EditorStore::emptyProject("Untitled Match", std::nullopt));
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_FALSE(store->dirty);
    EXPECT_FALSE(store->projectURL);
    EXPECT_NE(store->importEpoch, epoch);
}

TEST_F(ProjectLifecycleTest, OpeningPackagesAndLegacyFiles) {
    openEditor(matchProject());
    const fs::path package = saveNew();
    fs::remove(footage); // the medium goes missing; opening still works

    openEditor(Project::makeNew());
    const auto revision = store->mediaRevision;
    store->checkpoint();
    fixture.dialogs->confirmAnswers.push_back(true);
    fixture.dialogs->openAnswers.push_back({package});
    store->openProject();
    waitIdle();
    EXPECT_FALSE(store->error);
    EXPECT_EQ(store->project.name, "Derby");
    EXPECT_EQ(store->projectURL, package);
    EXPECT_EQ(store->status, "プロジェクトを開きました");
    EXPECT_TRUE(fixture.dialogs->opened.back().directories);
    EXPECT_EQ(store->missingMedia, std::set{store->project.media[0].id});
    EXPECT_GT(store->mediaRevision, revision);
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_FALSE(store->dirty);

    // The manifest of a package opens the package, which the document then belongs to.
    openEditor(Project::makeNew());
    store->loadProject(package / "project.json");
    waitIdle();
    EXPECT_FALSE(store->error);
    EXPECT_EQ(store->project.name, "Derby");
    EXPECT_EQ(store->projectURL, package);

    // Only a bare file is a legacy document, even one named like a manifest.
    for (const fs::path& legacy : {path("legacy.json"), path("project.json")}) {
        std::ofstream(legacy, std::ios::binary) << matchProject().toJsonText();
        store->loadProject(legacy);
        waitIdle();
        EXPECT_FALSE(store->error) << legacy;
        EXPECT_FALSE(store->projectURL) << legacy;
    }

    store->loadProject(path("nothing-here.zembroliteproject"));
    waitIdle();
    EXPECT_TRUE(store->error);
    EXPECT_EQ(store->project.name, "Derby");
}

// A project that does not open says why: the document message with the place in the file under
// it, or what is wrong with the project file itself (never the library's own words, never the
// media path).
TEST_F(ProjectLifecycleTest, ADamagedProjectSaysWhatIsWrongWithIt) {
    test::LanguageScope english(DisplayLanguage::en);
    openEditor(matchProject());
    const fs::path outside = path("elsewhere.json");
    std::ofstream(outside, std::ios::binary) << matchProject().toJsonText();
    struct Case {
        const char* package;
        std::function<void(const fs::path& manifest)> damage;
        std::string message;
    };
    const auto writing = [](Project p) {
        return
            [p = std::move(p)](const fs::path& m) { std::ofstream(m, std::ios::binary) << p.toJsonText(); };
    };
    const auto changed = [&](const std::function<void(Project&)>& change) {
        Project p = matchProject();
        change(p);
        return p;
    };
    const Project foreignMedium = changed([](Project& p) { p.segments[0].mediaID = Uuid::random(); });
    const Project twoClipsOneId = changed([](Project& p) {
        p.segments.push_back(p.segments[0]);
        p.segments[1].startFrame = 5;
    });
    const std::vector<Case> cases = {
        // Where the rule that broke is known, the line under the message names the field, the value
        // and the rule.
        {"Version.zembroliteproject", writing(changed([](Project& p) { p.version = 9; })),
         "The project format or edit range is invalid.\nversion: 9 (this program reads versions 1 and 2)"},
        {"End.zembroliteproject", writing(changed([](Project& p) { p.segments[0].endFrame = -5; })),
         "The project format or edit range is invalid.\nsegments[0].endFrame: -5 (must be more than "
         "startFrame 0)"},
        {"Medium.zembroliteproject", writing(foreignMedium),
         "The project format or edit range is invalid.\nsegments[0].mediaID: " +
             foreignMedium.segments[0].mediaID.toString() + " (no medium of the project has this id)"},
        {"Ids.zembroliteproject", writing(twoClipsOneId),
         "The project format or edit range is invalid.\nsegments[1].id: " +
             twoClipsOneId.segments[0].id.toString() +
             " (the same as segments[0].id; each has an id of its own)"},
        {"Decoding.zembroliteproject",
         [](const fs::path& m) { std::ofstream(m, std::ios::binary) << R"({"version": 1, "name": 3})"; },
         "The project format or edit range is invalid.\nname: expected string, found integer"},
        {"Clip.zembroliteproject",
         [&](const fs::path& m) {
             std::string text = matchProject().toJsonText();
             const std::string frame = "\"startFrame\": 0";
             text.replace(text.find(frame), frame.size(), "\"startFrame\": \"0\"");
             std::ofstream(m, std::ios::binary) << text;
         },
         "The project format or edit range is invalid.\nsegments[0].startFrame: expected integer, found "
         "string"},
        {"Range.zembroliteproject",
         [&](const fs::path& m) {
             Project p = matchProject();
             p.segments[0].endFrame = 99; // the medium has 10 frames
             std::ofstream(m, std::ios::binary) << p.toJsonText();
         },
         "The project format or edit range is invalid.\n"
         "segments[0].endFrame: 99 (must be at most the medium's frameCount 10)"},
        {"Speed.zembroliteproject", writing(changed([](Project& p) { p.segments[0].speed = 9; })),
         "The project format or edit range is invalid.\n"
         "segments[0].speed: 9 (must be at least 0.1 and at most 8)"},
        {"Material.zembroliteproject",
         [&](const fs::path& m) {
             Project p = matchProject();
             Graphic arrow = Graphic::make(GraphicKind::arrow, 1);
             p.segments[0].graphics = {arrow, arrow};
             p.segments[0].graphics[1].id = Uuid::random();
             p.segments[0].graphics[1].size = 40;
             std::ofstream(m, std::ios::binary) << p.toJsonText();
         },
         "The project format or edit range is invalid.\n"
         "segments[0].graphics[1]: a value is outside its allowed range or does not fit the others."},
        {"Folder.zembroliteproject", [](const fs::path& m) { fs::create_directory(m); },
         "Cannot read the project file: Folder.zembroliteproject/project.json\nIt is a folder, not a file."},
        {"Link.zembroliteproject", [&](const fs::path& m) { fs::create_symlink(outside, m); },
         "Cannot read the project file: Link.zembroliteproject/project.json\n"
         "It is a link to a file outside the project."},
        {"Empty.zembroliteproject", [](const fs::path&) {},
         "Cannot read the project file: Empty.zembroliteproject/project.json\nThe file does not exist."},
        // A text too long to take in, named in the display language (a 100 MB one froze the window).
        {"Text.zembroliteproject",
         [&](const fs::path& m) {
             Project p = matchProject();
             p.segments[0].graphics = {Graphic::make(GraphicKind::text, 1)};
             p.segments[0].graphics[0].text = std::string(10'000'000, 'x');
             std::ofstream(m, std::ios::binary) << p.toJsonText();
         },
         "The project format or edit range is invalid.\n"
         "A text is too long (65,536 bytes at most): segments[0].graphics[0].text"},
    };
    for (const Case& c : cases) {
        const fs::path package = path(c.package);
        fs::create_directory(package);
        c.damage(package / "project.json");
        store->error.reset();
        store->loadProject(package);
        waitIdle();
        EXPECT_EQ(store->error.value_or(""), c.message) << c.package;
        EXPECT_EQ(store->project.name, "Derby") << c.package;
    }
    test::LanguageScope japanese(DisplayLanguage::ja);
    store->error.reset();
    store->loadProject(path("Text.zembroliteproject"));
    waitIdle();
    EXPECT_EQ(store->error.value_or(""),
              "プロジェクトの形式または編集範囲が不正です。\n"
              "長すぎる文字があります（1項目 65,536 バイトまで）：segments[0].graphics[0].text");
    store->error.reset();
    store->loadProject(path("Version.zembroliteproject"));
    waitIdle();
    EXPECT_EQ(store->error.value_or(""),
              "プロジェクトの形式または編集範囲が不正です。\nversion: 9（読める版は 1 と 2 です）");
}

TEST_F(ProjectLifecycleTest, DocumentsHandedToTheApplicationAreRoutedByExtension) {
    openEditor(matchProject());
    std::vector<fs::path> packs, handoffs;
    store->squadPackOpener = [&](const fs::path& p) { packs.push_back(p); };
    store->handoffReceiver = [&](const fs::path& p, bool) { handoffs.push_back(p); };
    store->openProjectURL(path("team.ZembroliteSquad"));
    store->openProjectURL(path("clip.zembrolitehandoff"));
    store->openProjectURL(path("clip.ZEMBROLITEHANDOFF")); // not a handoff: opened as a project
    waitIdle();
    EXPECT_EQ(packs.size(), 1u);
    EXPECT_EQ(handoffs, std::vector{path("clip.zembrolitehandoff")});
    EXPECT_TRUE(store->error); // the capitalised one failed to open as a project
}

// Projects handed over while another is read: the last one handed opens, each of the others is
// named as not opened, and the unsaved changes are asked about once, for the first. One handed
// once the others are open opens without a question about edits that do not exist.
TEST_F(ProjectLifecycleTest, OfProjectsHandedWhileOneIsReadTheLastOneOpens) {
    openEditor(matchProject());
    saveNew();
    edit("unsaved edit");
    std::atomic<bool> release = false;
    std::vector<fs::path> read; // by the reading thread, one read at a time
    store->projectFiles.read = [&, standard = store->projectFiles.read](const fs::path& url,
                                                                        bool allowMissing) {
        read.push_back(url);
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return standard(url, allowMissing);
    };
    for (const char* name : {"First", "Second", "Third"}) {
        Project p = matchProject();
        p.name = name;
        std::ofstream(path(std::string(name) + ".json"), std::ios::binary) << p.toJsonText();
    }
    const struct {
        DisplayLanguage language;
        std::string message;
    } languages[] = {
        {DisplayLanguage::en, "“Second.json” was not opened: “Third.json” was opened after it.\n\n"
                              "“First.json” was not opened: “Third.json” was opened after it."},
        {DisplayLanguage::ja, "「Third.json」が後から開かれたため、「Second.json」は開いていません。\n\n"
                              "「Third.json」が後から開かれたため、「First.json」は開いていません。"},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language == DisplayLanguage::en ? "en" : "ja");
        test::LanguageScope scope(language.language);
        release = false;
        read.clear();
        store->error.reset();
        const auto asked = fixture.dialogs->confirmations.size();
        fixture.dialogs->confirmAnswers.push_back(true);
        store->openProjectURL(path("First.json"));
        ASSERT_TRUE(store->projectBusy());
        store->openProjectURL(path("Second.json"));
        store->openProjectURL(path("Third.json"));
        EXPECT_EQ(fixture.dialogs->confirmations.size(), asked + 1);
        release = true;
        ASSERT_TRUE(test::waitUntil([&] { return store->project.name == "Third" && !store->projectBusy(); }));
        EXPECT_EQ(read, (std::vector{path("First.json"), path("Third.json")}));
        EXPECT_EQ(fixture.dialogs->confirmations.size(), asked + 1);
        EXPECT_EQ(store->error.value_or(""), language.message);
        EXPECT_FALSE(store->dirty);

        // The next one, handed once that one is open: nothing to ask about.
        store->error.reset();
        store->openProjectURL(path("Second.json"));
        waitIdle();
        EXPECT_EQ(store->project.name, "Second");
        EXPECT_EQ(fixture.dialogs->confirmations.size(), asked + 1);
        EXPECT_FALSE(store->error);
        edit("unsaved edit");
    }

    // The same file handed again is the same request: the one being read, handed again after
    // another, opens, and the other is named; one handed twice while waiting is read once.
    test::LanguageScope english(DisplayLanguage::en);
    const auto asked = fixture.dialogs->confirmations.size();
    fixture.dialogs->confirmAnswers.push_back(true);
    for (const char* name : {"First", "Third", "First"}) {
        release = false;
        read.clear();
        store->error.reset();
        store->openProjectURL(path("First.json"));
        store->openProjectURL(path("Third.json"));
        store->openProjectURL(path(std::string(name) + ".json"));
        store->openProjectURL(path(std::string(name) + ".json"));
        release = true;
        ASSERT_TRUE(test::waitUntil([&] { return store->project.name == name && !store->projectBusy(); }))
            << name;
        if (std::string(name) == "Third") {
            EXPECT_EQ(read, (std::vector{path("First.json"), path("Third.json")}));
            EXPECT_EQ(store->error.value_or(""),
                      "“First.json” was not opened: “Third.json” was opened after it.");
        } else {
            EXPECT_EQ(read, std::vector{path("First.json")}) << name;
            EXPECT_EQ(store->error.value_or(""),
                      "“Third.json” was not opened: “First.json” was opened after it.")
                << name;
        }
    }
    EXPECT_EQ(fixture.dialogs->confirmations.size(), asked + 1);
}

// A project handed while the unsaved-changes question for another is open (the dialog's own
// loop delivers it): the answer covers the later one, which opens; the earlier one is named as
// not opened. Kept edits are asked about again for the later one.
TEST_F(ProjectLifecycleTest, AProjectHandedWhileTheQuestionIsOpenIsTheOneThatOpens) {
    openEditor(matchProject());
    for (const char* name : {"First", "Second"}) {
        Project p = matchProject();
        p.name = name;
        std::ofstream(path(std::string(name) + ".json"), std::ios::binary) << p.toJsonText();
    }
    test::LanguageScope english(DisplayLanguage::en);
    edit("unsaved edit");
    fixture.dialogs->whileAsking = [&] { store->openProjectURL(path("Second.json")); };
    fixture.dialogs->confirmAnswers = {false, true}; // keep the edits, then leave them for Second
    store->openProjectURL(path("First.json"));
    ASSERT_TRUE(test::waitUntil([&] { return store->project.name == "Second" && !store->projectBusy(); }));
    EXPECT_EQ(fixture.dialogs->confirmations.size(), 2u);
    EXPECT_FALSE(store->error);

    edit("unsaved edit");
    fixture.dialogs->whileAsking = [&] { store->openProjectURL(path("Second.json")); };
    fixture.dialogs->confirmAnswers = {true};
    store->openProjectURL(path("First.json"));
    ASSERT_TRUE(test::waitUntil([&] { return store->project.name == "Second" && !store->projectBusy(); }));
    EXPECT_EQ(fixture.dialogs->confirmations.size(), 3u);
    EXPECT_EQ(store->error.value_or(""), "“First.json” was not opened: “Second.json” was opened after it.");
    EXPECT_FALSE(store->dirty);
}

// A project handed while the document is saved opens once the save has ended; the saved
// document has nothing left to ask about.
TEST_F(ProjectLifecycleTest, AProjectHandedDuringASaveOpensWhenTheSaveEnds) {
    openEditor(matchProject());
    const fs::path package = saveNew();
    edit("saved before the other opens");
    std::atomic<bool> release = false;
    store->projectFiles.save = [&release](const Project& p, const fs::path& url,
                                          const std::function<void(const std::string&)>& progress) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return ProjectFiles::save(p, url, progress);
    };
    Project other = matchProject();
    other.name = "Other";
    std::ofstream(path("other.json"), std::ios::binary) << other.toJsonText();
    const auto asked = fixture.dialogs->confirmations.size();
    store->save();
    store->openProjectURL(path("other.json"));
    release = true;
    ASSERT_TRUE(test::waitUntil([&] { return store->project.name == "Other" && !store->projectBusy(); }));
    EXPECT_EQ(fixture.dialogs->confirmations.size(), asked);
    EXPECT_FALSE(store->error);
    EXPECT_EQ(ProjectFiles::read(package, false).name, "saved before the other opens");
}

// Holds each read on the thread that runs it until the main thread has handled an event posted
// from there: a read cannot end before the event loop has turned while it ran, however fast or
// slow either thread is. A read on the main thread itself would wait for nobody: it goes on at
// once and does not count as turned.
struct ReadHold {
    QObject* mainThreadObject;
    std::atomic<int> reads = 0;
    std::atomic<int> turned = 0;

    void wait() {
        ++reads;
        if (QThread::currentThread() == mainThreadObject->thread()) return;
        auto handled = std::make_shared<std::promise<void>>();
        std::future<void> done = handled->get_future();
        QMetaObject::invokeMethod(
            mainThreadObject, [handled] { handled->set_value(); }, Qt::QueuedConnection);
        // Far longer than any turn of a live loop: a main thread held for good fails the test
        // instead of hanging it.
        if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) ++turned;
    }
};

// The longest time between two turns of the main thread's event loop while it runs.
struct MainThreadWatchdog {
    QElapsedTimer clock;
    QTimer timer;
    qint64 lastTick = 0, longestGap = 0;
    int ticks = 0;

    MainThreadWatchdog() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestGap = std::max(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
            ++ticks;
        });
    }
    void start() {
        lastTick = longestGap = 0;
        ticks = 0;
        clock.start();
        timer.start();
    }
    // Ends with one more turn, so the last gap covers whatever the main thread did last.
    void stop() {
        const int seen = ticks;
        EXPECT_TRUE(test::waitUntil([&] { return ticks > seen; }));
        timer.stop();
    }
};

// A file handed to the running editor, however large and hostile, is read off the main thread:
// the event loop keeps turning while it is read, its refusal says why, and the unsaved edit
// stays open and can be saved. A project is read only after the unsaved-changes question.
TEST_F(ProjectLifecycleTest, AHostileFileHandedToTheEditorHoldsNeitherTheWindowNorTheEdits) {
    test::DataHomeScope data; // the player library file of the pack's import
    openEditor(matchProject());
    const fs::path package = saveNew();
    ReadHold hold{store.get()};
    store->projectFiles.read = [&hold, read = store->projectFiles.read](const fs::path& url,
                                                                        bool allowMissing) {
        hold.wait();
        return read(url, allowMissing);
    };
    store->squadPackReader = [&hold, read = store->squadPackReader](const fs::path& pack) {
        hold.wait();
        return read(pack);
    };
    // About 10 MB under a key nobody reads, of empty objects or of one-letter texts: more than a
    // file of that size may cost once built, so both are refused.
    const auto padded = [](const std::string& item, const std::string& object) {
        std::string text = R"({"padding":[)" + item;
        text.reserve(10'500'000);
        while (text.size() < 10'000'000)
            text += "," + item;
        return text + "]," + object.substr(1);
    };
    const std::string pack = R"({"format":"zembrolite-squad","version":1,"title":"Team","players":[]})";
    const std::string project = matchProject().toJsonText();
    // A 9 MB key over padding, and a 10 MB number: the refusal quotes a few dozen bytes of each.
    const auto underLongKey = [&](const std::string& object) {
        std::string text = padded("{}", object);
        return text.insert(2, std::string(9'000'000, 'k'));
    };
    const std::string longNumber = R"({"n":)" + std::string(10'000'000, '1') + "," + project.substr(1);
    struct Case {
        const char* file;
        std::string bytes;
        bool asksFirst; // a project replaces the document, a pack does not
        std::function<std::optional<std::string>()> refusal;
    };
    const auto libraryLine = [&] { return store->squadLibraryError; };
    const auto alert = [&] { return store->error; };
    const Case cases[] = {
        {"objects.zembrolitesquad", padded("{}", pack), false, libraryLine},
        {"objects.json", padded("{}", project), true, alert},
        {"texts.zembrolitesquad", padded(R"("a")", pack), false, libraryLine},
        {"texts.json", padded(R"("a")", project), true, alert},
        {"key.zembrolitesquad", underLongKey(pack), false, libraryLine},
        {"key.json", underLongKey(project), true, alert},
        {"number.json", longNumber, true, alert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        store->error.reset();
        store->squadLibraryError.reset();
        edit(std::string("unsaved edit before ") + c.file);
        const Project edited = store->project;
        std::ofstream(path(c.file), std::ios::binary) << c.bytes;

        if (c.asksFirst) fixture.dialogs->confirmAnswers.push_back(true);
        const auto asked = fixture.dialogs->confirmations.size();
        const int reads = hold.reads, turned = hold.turned;
        MainThreadWatchdog watchdog;
        watchdog.start(); // before the handoff: the call itself counts
        store->openProjectURL(path(c.file));
        // The answer comes through the event loop, however fast the file was read.
        EXPECT_FALSE(c.refusal());
        EXPECT_EQ(store->project, edited);
        // Ctrl+S while a pack is read saves at once; a project being read holds saving back.
        if (!c.asksFirst) store->save();
        ASSERT_TRUE(test::waitUntil([&] { return c.refusal().has_value(); }, 120'000));
        watchdog.stop();
        waitIdle();
        EXPECT_EQ(hold.reads, reads + 1);
        EXPECT_EQ(hold.turned, turned + 1) << "the event loop turned while the file was read";
        EXPECT_LT(watchdog.longestGap, 500) << "the main thread was held";
        EXPECT_TRUE(c.refusal()->find("\n") != std::string::npos)
            << "why, on the line below: " << *c.refusal();
        EXPECT_LT(c.refusal()->size(), 1'000u) << "a few hundred bytes: " << c.refusal()->substr(0, 2'000);
        EXPECT_EQ(fixture.dialogs->confirmations.size(), asked + (c.asksFirst ? 1 : 0));
        EXPECT_EQ(store->project.name, edited.name);
        EXPECT_EQ(store->dirty, c.asksFirst);
        EXPECT_EQ(store->projectURL, package);

        store->error.reset(); // the alert was read
        store->save();
        waitIdle();
        EXPECT_FALSE(store->error);
        EXPECT_FALSE(store->dirty);
        EXPECT_EQ(ProjectFiles::read(package, false).name, edited.name);
    }

    // Keeping the edits: nothing is read, nothing changes.
    edit("kept");
    fixture.dialogs->confirmAnswers.push_back(false);
    store->openProjectURL(path("objects.json"));
    EXPECT_FALSE(store->projectBusy());
    EXPECT_EQ(store->project.name, "kept");
}

TEST_F(ProjectLifecycleTest, CreatedProjectsTakeTheTrimmedName) {
    fixture.dialogs->saveAnswers.push_back(path("Cup Final.zembroliteproject"));
    store->createProject("  Cup Final \n", MediaStorage::copy);
    waitIdle();
    EXPECT_EQ(fixture.dialogs->saved.back().proposedName, "Cup Final.zembroliteproject");
    EXPECT_EQ(store->project.name, "Cup Final");
    EXPECT_EQ(store->project.mediaStorage, MediaStorage::copy);
    EXPECT_FALSE(store->showingProjectStart());
    EXPECT_EQ(store->status, "保存しました • 映像をコピーして管理");
    EXPECT_TRUE(fs::exists(path("Cup Final.zembroliteproject") / "project.json"));
}

TEST_F(ProjectLifecycleTest, DemoIsUnsavedAndLinked) {
    store->startDemo();
    EXPECT_FALSE(store->showingProjectStart());
    EXPECT_EQ(store->selected(), 2);
    EXPECT_DOUBLE_EQ(store->localTime, 0.8);
    EXPECT_FALSE(store->dirty);
    EXPECT_EQ(store->project.mediaStorage, MediaStorage::link);
    store->checkpoint();
    const fs::path package = saveNew("Demo.zembroliteproject");
    EXPECT_FALSE(store->error);
    EXPECT_EQ(ProjectFiles::read(package, false).mediaStorage, MediaStorage::link);
}

// A project being created is not replaced by the demo or another document before its files are
// written; it becomes the document with its package.
TEST_F(ProjectLifecycleTest, LifecycleCommandsWaitForARunningCreate) {
    std::atomic<bool> release = false;
    holdCreates(release);
    const fs::path legacy = path("legacy.json");
    std::ofstream(legacy, std::ios::binary) << matchProject().toJsonText();

    fixture.dialogs->saveAnswers.push_back(path("Cup Final.zembroliteproject"));
    store->createProject("Cup Final", MediaStorage::link);
    ASSERT_TRUE(store->projectBusy());
    store->startDemo();
    store->loadProject(legacy);
    EXPECT_TRUE(store->showingProjectStart());
    release = true;
    waitIdle();

    EXPECT_FALSE(store->error);
    EXPECT_EQ(store->project.name, "Cup Final");
    EXPECT_TRUE(store->project.segments.empty());
    EXPECT_EQ(store->projectURL, path("Cup Final.zembroliteproject"));
    EXPECT_FALSE(store->dirty);
}

TEST_F(ProjectLifecycleTest, SharingLeavesTheDocumentAlone) {
    openEditor(matchProject());
    const fs::path package = saveNew();
    edit("unsaved edit");
    const Project before = store->project;
    fixture.dialogs->saveAnswers.push_back(path("share.zip"));
    store->shareProject();
    EXPECT_EQ(fixture.dialogs->saved.back().proposedName, "unsaved edit-共有.zip");
    EXPECT_TRUE(fixture.dialogs->saved.back().zipOnly);
    waitIdle();
    EXPECT_FALSE(store->error);
    EXPECT_TRUE(fs::exists(path("share.zip")));
    EXPECT_EQ(store->project, before);
    EXPECT_TRUE(store->dirty);
    EXPECT_EQ(ProjectFiles::read(package, false).name, "Derby");
    EXPECT_EQ(fixture.dialogs->revealed, std::vector{path("share.zip")});
    EXPECT_EQ(store->status, "共有用ZIPを作成しました • 解凍して同じか新しいバージョンで開けます");
}

TEST_F(ProjectLifecycleTest, SwitchingToTheOpenTimelineDoesNothing) {
    Project p = matchProject();
    p.organizerTimelineID = Uuid::random();
    openEditor(p);
    store->switchOrganizerTimeline(*p.organizerTimelineID);
    store->switchOrganizerTimeline(Uuid::random());
    EXPECT_EQ(store->project, p);
    EXPECT_FALSE(store->error);
}

} // namespace project_lifecycle_test
} // namespace zb
