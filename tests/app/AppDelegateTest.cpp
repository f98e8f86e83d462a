/*
 * Checks what the application delegate does with files to open, loss of activity, quitting and
 * menu or key commands, using a test store and no application window. A table first pins which
 * arguments count as local files. Most of the delegate tests then hand the fixture's store over
 * with setStore, and calls made before that cover the time when no store exists. After that they
 * set store flags directly, call the delegate and read the result back from the store or from the
 * scripted dialogs. Opening a project finishes in the background, so its result is read only once
 * the store is no longer busy.
 */
#include "app/AppDelegate.h"

#include "editor/KeyboardMonitor.h"
#include "store/HoldToPlay.h"
#include "store/StoreTestSupport.h"
#include "support/ProjectFixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb {
namespace app_delegate_test {

using std::filesystem::path;

TEST(LocalFileFromArgument, OnlyLocalPathsPass) {
    const QString cwd = "/home/coach/matches";
    struct Case {
        QString item;
        std::optional<std::string> path; // none: refused
    };
    // Relative items are resolved against cwd and their dot segments folded: "../c/project.json"
    // from /home/coach/matches gives /home/coach/c/project.json. File URLs are percent-decoded,
    // their scheme matches in either case, and the only host accepted here is localhost. Other
    // prefixes with a colon are refused, even where a path follows, as in
    // "concat:/a.json|/b.json".
    const Case cases[] = {
        {"/data/a.zembroliteproject", "/data/a.zembroliteproject"},
        {"b.zembroliteproject", "/home/coach/matches/b.zembroliteproject"},
        {"../c/project.json", "/home/coach/c/project.json"},
        {"file:///data/d%20e.json", "/data/d e.json"},
        {"FILE:///data/x.json", "/data/x.json"},
        {"file://localhost/data/y.json", "/data/y.json"},
        {"file://otherhost/data/y.json", std::nullopt},
        {"http://example.org/a.zembroliteproject", std::nullopt},
        {"https://example.org/a", std::nullopt},
        {"ftp://example.org/a", std::nullopt},
        {"concat:/a.json|/b.json", std::nullopt},
        {"pipe:0", std::nullopt},
        {"data:text/plain,abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        const auto result = localFileFromArgument(c.item, cwd);
        // The result holds either the path or a message. The message has to quote the item, so the
        // user can tell which argument was refused.
        if (c.path) {
            ASSERT_TRUE(std::holds_alternative<path>(result));
            EXPECT_EQ(std::get<path>(result), path(*c.path));
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(result));
            EXPECT_NE(std::get<std::string>(result).find(c.item.toStdString()), std::string::npos);
        }
    }
}

// Members are destroyed in reverse order, so the delegate goes before the store it was given, and
// the store before the fixture that made it. Keep this order when adding members.
struct DelegateFixture {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    AppDelegate delegate;
    QTemporaryDir folder;

    // A saved package whose project is named `name`.
    QString package(const std::string& name) {
        Project p = Project::makeNew();
        p.name = name;
        // The file name comes from the project name, so each package in one test needs its own
        // name: "First" becomes First.zembroliteproject in the temporary folder.
        const path url = path(folder.path().toStdString()) / (name + ".zembroliteproject");
        store->projectFiles.create(p, url, [](const std::string&) {});
        return QString::fromStdString(url.string());
    }
};

TEST(AppDelegate, OpensOnlyTheFirstFileAndWaitsForTheStore) {
    DelegateFixture f;
    const QString a = f.package("First"), b = f.package("Second"), c = f.package("Third");
    // Before the window: the latest first item waits, replacing an earlier one.
    f.delegate.open({a, b, c}, QDir::currentPath());
    // Only one item can wait. This call replaces a with b, and c is dropped rather than queued.
    f.delegate.open({b, c}, QDir::currentPath());
    EXPECT_EQ(f.delegate.pendingProjectURL, b);
    // An empty list must not clear the waiting item.
    f.delegate.open({}, QDir::currentPath());
    EXPECT_EQ(f.delegate.pendingProjectURL, b);

    f.delegate.setStore(f.store.get());
    // With a store set, the first item is opened directly; a is ignored, so the project read must
    // be "Third".
    f.delegate.open({c, a}, QDir::currentPath());
    ASSERT_TRUE(test::waitUntil([&] { return !f.store->projectBusy(); })); // read in the background
    EXPECT_EQ(f.store->project.name, "Third");
    EXPECT_FALSE(f.store->showingProjectStart());
    EXPECT_FALSE(f.store->error);
}

TEST(AppDelegate, RefusedItemsBecomeTheErrorAndOpenNothing) {
    DelegateFixture f;
    f.delegate.setStore(f.store.get());
    f.delegate.open({"http://example.org/x.zembroliteproject"}, QDir::currentPath());
    // Unlike an accepted file, a refusal needs no wait: the error is expected as soon as open
    // returns.
    ASSERT_TRUE(f.store->error);
    EXPECT_NE(f.store->error->find("http://example.org/x.zembroliteproject"), std::string::npos);
    EXPECT_TRUE(f.store->showingProjectStart());
}

TEST(AppDelegate, ResignStopsPlaybackAndForgetsTheHeldArrow) {
    DelegateFixture f;
    f.delegate.setStore(f.store.get());
    f.store->project = test::withHolds(f.store->project);
    // Playback, a movement preview and a held arrow are all active at once, so the single resign
    // call has to end each of them.
    f.store->setRate(1);
    f.store->movementPreviewID = Uuid::random();
    ASSERT_TRUE(f.delegate.holdToPlay()->press(HoldToPlay::Arrow::right, false));
    f.delegate.resign();
    EXPECT_EQ(f.store->rate(), 0);
    EXPECT_FALSE(f.store->movementPreviewID);
    EXPECT_FALSE(f.delegate.holdToPlay()->held());
    // The later key-up of that arrow changes nothing.
    f.store->setRate(1);
    // Resign has already forgotten the arrow, so release reports that it did nothing. Playback
    // started since then has to keep its rate of 1.
    EXPECT_FALSE(f.delegate.holdToPlay()->release(HoldToPlay::Arrow::right, false));
    EXPECT_EQ(f.store->rate(), 1);
}

TEST(AppDelegate, QuitAsksAboutUnsavedEditsAndEndsAnExportFirst) {
    DelegateFixture f;
    EXPECT_TRUE(f.delegate.shouldTerminate()); // no store yet
    f.delegate.setStore(f.store.get());
    int cancelled = 0;
    // Replaces the real cancellation: it counts the calls and clears the exporting flag, as a
    // finished cancellation would leave it.
    f.delegate.cancelExport = [&](EditorStore& s) {
        ++cancelled;
        s.exporting = false;
    };
    EXPECT_TRUE(f.delegate.shouldTerminate()); // clean
    EXPECT_TRUE(f.fixture.dialogs->confirmations.empty());

    f.store->dirty = true;
    // The answers are used in order: the first quit is declined, the second confirmed. The project
    // stays dirty in between, which is why two confirmations are recorded.
    f.fixture.dialogs->confirmAnswers = {false, true};
    EXPECT_FALSE(f.delegate.shouldTerminate());
    EXPECT_TRUE(f.delegate.shouldTerminate());
    EXPECT_EQ(f.fixture.dialogs->confirmations.size(), 2u);
    // Nothing was exporting during these attempts, so the cancel command must not have run.
    EXPECT_EQ(cancelled, 0);

    // A clean project during an export: the export is stopped before the answer.
    f.store->dirty = false;
    f.store->exporting = true;
    EXPECT_TRUE(f.delegate.shouldTerminate());
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(f.store->exporting);

    // Busy with a save: refused without asking.
    f.store->setProjectBusy(true);
    EXPECT_FALSE(f.delegate.shouldTerminate());
    f.store->setProjectBusy(false);
}

TEST(AppDelegate, QuitStopsARunningAnalysisOnlyWhenItGoesAhead) {
    DelegateFixture f;
    f.delegate.setStore(f.store.get());
    // The test keeps its own shared pointer, so it can still ask the job whether it was stopped
    // after the store has let go of it.
    const auto job = std::make_shared<RingTrackingJob>();
    f.store->trackingJob = job;
    f.store->trackingAnalysis = TrackingAnalysisState::make("Analyzing tracking", {2.0});

    f.store->dirty = true;
    // The quit is declined here, so the job must be left running and still be the one in the
    // store.
    f.fixture.dialogs->confirmAnswers = {false};
    EXPECT_FALSE(f.delegate.shouldTerminate());
    EXPECT_FALSE(job->stopped()) << "the user stays: the analysis runs on";
    EXPECT_EQ(f.store->trackingJob, job);

    // A clean project quits without a question. The job is then stopped, and both the job and its
    // progress state are cleared from the store.
    f.store->dirty = false;
    EXPECT_TRUE(f.delegate.shouldTerminate());
    EXPECT_TRUE(job->stopped());
    EXPECT_FALSE(f.store->trackingJob);
    EXPECT_FALSE(f.store->trackingAnalysis);
}

TEST(AppDelegate, AddTitleGates) {
    DelegateFixture f;
    int added = 0;
    // The predicate allows the title throughout the gate checks, so a refusal there can only come
    // from the gate being tested. The counter shows that asking for permission does not add a
    // title.
    TitleCommands titles{.canAddOpeningTitle = [](const EditorStore&) { return true; },
                         .addOpeningTitleShortcut = [&](EditorStore&) { ++added; }};
    KeyWindowState window{.exists = true};
    // The intro is itself one of the gates, so it has to be off for the allowed case below.
    f.store->showingIntro = false;
    EXPECT_FALSE(titleFromMenuAllowed(nullptr, titles, window));
    EXPECT_FALSE(titleFromMenuAllowed(f.store.get(), TitleCommands{}, window)); // feature not installed
    EXPECT_TRUE(titleFromMenuAllowed(f.store.get(), titles, window));

    // Each entry switches one blocking condition on or off and leaves the rest alone. The window's
    // existence is inverted, because there it is the absence that blocks.
    const std::vector<std::function<void(EditorStore&, KeyWindowState&, bool)>> gates = {
        [](EditorStore& s, KeyWindowState&, bool on) { s.showingIntro = on; },
        [](EditorStore& s, KeyWindowState&, bool on) { s.squadLibraryPresented = on; },
        [](EditorStore&, KeyWindowState& w, bool on) { w.exists = !on; },
        [](EditorStore&, KeyWindowState& w, bool on) { w.sheetOrHasSheet = on; },
        [](EditorStore&, KeyWindowState& w, bool on) { w.modalWindow = on; },
        [](EditorStore&, KeyWindowState& w, bool on) { w.textFocus = on; },
        [](EditorStore& s, KeyWindowState&, bool on) { s.pitchCoverCropping = on; },
        [](EditorStore& s, KeyWindowState&, bool on) { s.pitchCoverAdjusting = on; },
        [](EditorStore& s, KeyWindowState&, bool on) {
            s.playerRepairPicking = on ? std::optional(Uuid::random()) : std::nullopt;
        },
    };
    for (std::size_t i = 0; i < gates.size(); ++i) {
        SCOPED_TRACE(i);
        gates[i](*f.store, window, true);
        EXPECT_FALSE(titleFromMenuAllowed(f.store.get(), titles, window));
        // Switching the gate off must allow the title again. This also restores the starting
        // state, so the next gate is tested by itself.
        gates[i](*f.store, window, false);
        EXPECT_TRUE(titleFromMenuAllowed(f.store.get(), titles, window));
    }
    // With every gate open, the feature's own predicate can still refuse.
    titles.canAddOpeningTitle = [](const EditorStore&) { return false; };
    EXPECT_FALSE(titleFromMenuAllowed(f.store.get(), titles, window));
    EXPECT_EQ(added, 0);
}

// Escape ends the cover editing and the ground choice through the commands the delegate fills.
TEST(AppDelegate, EscapeCommandsEndTheCoverEditingAndTheGroundChoice) {
    DelegateFixture f;
    f.delegate.setStore(f.store.get());
    f.store->pitchCoverCropping = true;
    // A point already placed shows that cancelling discards the unfinished crop as well as leaving
    // the mode.
    f.store->pitchCoverCropPoints = {{0.1, 0.1}};
    EXPECT_TRUE(
        f.delegate.keyboard().perform({.consume = true, .action = KeyAction::cancelPitchCoverEditing}));
    EXPECT_FALSE(f.store->pitchCoverCropping);
    EXPECT_TRUE(f.store->pitchCoverCropPoints.empty());
    f.store->playerRepairPicking = Uuid::random();
    EXPECT_TRUE(f.delegate.keyboard().perform(
        {.consume = true, .action = KeyAction::cancelChoosingPlayerRepairSource}));
    EXPECT_FALSE(f.store->playerRepairPicking);
    EXPECT_EQ(f.store->status, "地面の選択を終了しました");
}

} // namespace app_delegate_test
} // namespace zb
