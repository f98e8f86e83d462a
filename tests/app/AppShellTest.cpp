/*
 * Runs the whole application against a test store and checks what the user sees: the splash, the
 * start screen, the editor, alerts, the busy sheet, menus, language and closing. Each shell test
 * builds an AppFixture, shows the application and, in most cases, skips the splash before going
 * on. Tests then change the store, announce direct field changes with markChanged where the
 * widgets must follow, and let the event loop run before looking at them. Work done in the
 * background, such as reading a project or pasting, is awaited with waitUntil instead. The menu
 * enabling rules are also checked as a plain table, without an application.
 */
#include "app/AppDelegate.h"
#include "app/AppMenus.h"
#include "app/OpeningView.h"
#include "app/ProjectStartView.h"
#include "app/RootView.h"
#include "app/ZembroliteApp.h"

#include "model/ProjectFiles.h"
#include "timeline/TimelineCanvasView.h"
#include "timeline/TimelineEditing.h"
#include "viewer/CanvasView.h"

#include "app/AppTestSupport.h"
#include "platform/settings/Settings.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include <nlohmann/json.hpp>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zb {
namespace app_shell_test {

using std::filesystem::path;

// The application is declared last and so destroyed first, while the alert list and the store
// fixture that it uses still exist.
struct AppFixture {
    test::StoreFixture fixture;
    std::vector<std::pair<std::string, std::string>> alerts;
    std::unique_ptr<ZembroliteApp> app;

    // With no window and splash given, the application provides its own; the adoption test passes
    // both in, as the launcher does.
    explicit AppFixture(bool reduceMotion = true, QMainWindow* window = nullptr,
                        OpeningView* splash = nullptr) {
        AppOptions options = test::appOptions(fixture);
        options.reduceMotion = reduceMotion;
        options.window = window;
        options.splash = splash;
        // Update alerts are recorded instead of shown, so no dialog blocks the test. The callback
        // keeps a pointer to this fixture, which therefore must not be moved.
        options.updateAlerts.show = [this](const std::string& m, const std::string& i) {
            alerts.emplace_back(m, i);
        };
        app = std::make_unique<ZembroliteApp>(std::move(options));
    }
    EditorStore& store() { return app->store(); }
    RootView& root() { return app->root(); }
    // Skips the splash with a click, so it may be called only while one is showing. The outcome of
    // the wait is not returned; a test that depends on it checks showingIntro itself.
    void finishSplash() {
        QTest::mouseClick(root().splash(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        test::waitUntil([&] { return !store().showingIntro; }, 2000);
    }
};

// Handling one event can post another, for instance when a store change leads to a widget update,
// so several rounds are run. This does not wait for background work or timers; use waitUntil for
// those.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

TEST(AppShell, SplashThenStartScreenThenEditor) {
    // The full splash: the short one of reduced motion may be over before a loaded machine has
    // shown the window.
    AppFixture f(/*reduceMotion=*/false);
    f.app->show();
    settle();
    ASSERT_NE(f.root().splash(), nullptr);
    EXPECT_TRUE(f.store().showingIntro);
    // Nothing under the splash takes input while it shows.
    EXPECT_FALSE(f.root().content()->isEnabled());
    ASSERT_NE(f.root().startView(), nullptr);
    EXPECT_EQ(f.app->window().windowTitle(), "ZEMBROLITE");
    // The editor's minimum width, or the screen's less the window's frame where that is narrower
    // (the offscreen screen is).
    const QMainWindow& window = f.app->window();
    // The frame is the width the window system adds around the window. With a 16-point frame, a
    // screen 1366 wide leaves 1350, so the limit is 1120; a screen 800 wide leaves 784, and that
    // becomes the limit.
    const int frame = window.frameGeometry().width() - window.geometry().width();
    EXPECT_GE(window.minimumSizeHint().width(),
              std::min(1120, window.screen()->availableGeometry().width() - frame));

    f.finishSplash();
    settle();
    EXPECT_FALSE(f.store().showingIntro);
    EXPECT_EQ(f.root().splash(), nullptr);
    EXPECT_TRUE(f.root().content()->isEnabled());
    EXPECT_TRUE(f.root().startView()->isVisible());

    // Starting the demo leaves the start screen, so its view must be gone and the editor visible.
    f.store().startDemo();
    settle();
    EXPECT_EQ(f.root().startView(), nullptr);
    ASSERT_NE(f.root().editorRoot(), nullptr);
    EXPECT_TRUE(f.root().editorRoot()->isVisible());
    // Remembered to compare identity later: the editor must be this same widget after a round trip
    // through the start screen.
    QWidget* editor = f.root().editorRoot();

    // A new project shows a fresh start screen; the editor root is kept, not rebuilt.
    f.store().newProject();
    settle();
    ASSERT_NE(f.root().startView(), nullptr);
    EXPECT_TRUE(f.root().startView()->nameField()->text().isEmpty());
    f.store().startDemo();
    settle();
    EXPECT_EQ(f.root().editorRoot(), editor);
}

// The launcher shows the window and the splash before the program exists; the program takes both
// over, so the splash plays on (or, skipped meanwhile, ends at once) and there is no second one.
TEST(AppShell, AdoptsTheLaunchersWindowAndRunningSplash) {
    // Covers both states in which the launcher can hand over its splash: still running, and
    // already skipped by a click.
    for (const bool skippedBefore : {false, true}) {
        SCOPED_TRACE(skippedBefore);
        auto* window = new QMainWindow;
        auto* holder = new QWidget;
        // The guarded pointer turns null if the splash is deleted, so the test can detect that
        // instead of touching a dead widget.
        QPointer<OpeningView> splash = new OpeningView({}, false, holder);
        window->setCentralWidget(holder);
        window->show();
        // A loaded machine may take longer than the whole splash to build the program: the splash
        // is kept from ending by itself, so that it is still running when the program takes it.
        auto* hold = splash->findChild<QTimer*>();
        ASSERT_NE(hold, nullptr);
        // An active timer shows that the one found is the one still counting. Were it idle,
        // stopping it would prove nothing about keeping the splash alive.
        ASSERT_TRUE(hold->isActive());
        hold->stop();
        settle();
        // The click comes before the application exists, so the application has to notice by
        // itself that the splash it receives has ended.
        if (skippedBefore) QTest::mouseClick(splash, Qt::LeftButton);

        AppFixture f(false, window, splash);
        f.app->show();
        settle();
        EXPECT_EQ(&f.app->window(), window);
        if (skippedBefore) {
            // The skipped splash has ended: it fades out (and may be gone already on a slow
            // machine) and leaves the start screen alone; no second splash came.
            EXPECT_FALSE(f.store().showingIntro);
            EXPECT_EQ(f.root().splash(), nullptr);
            EXPECT_LE(f.app->window().findChildren<OpeningView*>().size(), 1);
            continue;
        }
        EXPECT_EQ(f.app->window().findChildren<OpeningView*>().size(), 1);
        ASSERT_FALSE(splash.isNull());
        // The splash moves from the launcher's placeholder into the root view, and the root
        // reports that very widget as its own splash.
        EXPECT_EQ(splash->parentWidget(), &f.root());
        EXPECT_EQ(f.root().splash(), splash);
        EXPECT_TRUE(splash->isVisible());
        f.finishSplash();
        EXPECT_FALSE(f.store().showingIntro);
        EXPECT_TRUE(f.root().startView()->isVisible());
    }
}

TEST(AppShell, ReducedMotionSplashEndsByItself) {
    AppFixture f(true);
    f.app->show();
    // With reduced motion the reveal is complete from the start instead of being animated.
    EXPECT_EQ(f.root().splash()->reveal(), 1);
    // No click is sent here: the intro has to end without the user's help.
    EXPECT_TRUE(test::waitUntil([&] { return !f.store().showingIntro; }, 3000));
}

TEST(AppShell, ErrorAlertClearsTheErrorHoweverItCloses) {
    AppFixture f;
    f.app->show();
    f.finishSplash();
    // The alert is closed once with its button and once with Escape. The second pass also shows
    // that a new error brings a new alert after the first was dismissed.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        f.store().error = "the disk is full";
        // The error was assigned directly to the field, so the change has to be announced before
        // the root view shows it.
        f.store().markChanged();
        settle();
        QMessageBox* alert = f.root().errorAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), "操作を完了できませんでした");
        EXPECT_EQ(alert->informativeText(), "the disk is full");
        if (escape)
            QTest::keyClick(alert, Qt::Key_Escape);
        else
            alert->button(QMessageBox::Ok)->click();
        settle();
        EXPECT_FALSE(f.store().error);
        EXPECT_EQ(f.root().errorAlert(), nullptr);
    }
}

TEST(AppShell, BusySheetCannotBeDismissedAndShowsTheActivityInTheDisplayLanguage) {
    AppFixture f;
    f.app->show();
    f.finishSplash();
    f.store().projectActivity = "プロジェクトを保存しています…";
    f.store().setProjectBusy(true);
    f.store().markChanged();
    settle();
    BusySheet* sheet = f.root().busySheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->activity()->text(), "プロジェクトを保存しています…");
    // Neither Escape nor a close request may hide the sheet while the store is busy.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    settle();
    EXPECT_TRUE(sheet->isVisible());
    {
        // The language changes while the sheet is open, so its texts must be redrawn in place. The
        // activity is kept in Japanese in the store and translated for display, which is why the
        // expected text is looked up from the same Japanese string.
        test::LanguageScope english(DisplayLanguage::en);
        settle();
        EXPECT_EQ(sheet->activity()->text(),
                  QString::fromStdString(L10n::text("プロジェクトを保存しています…")));
        EXPECT_EQ(sheet->note()->text(), "Large videos may take a while.");
    }
    // Clearing the busy state is what removes the sheet.
    f.store().setProjectBusy(false);
    f.store().markChanged();
    settle();
    EXPECT_EQ(f.root().busySheet(), nullptr);
}

TEST(AppShell, PendingFileOpensOnceWhenTheWindowAppears) {
    AppFixture f;
    QTemporaryDir folder;
    Project p = Project::makeNew();
    p.name = "Waiting";
    const path url = path(folder.path().toStdString()) / "Waiting.zembroliteproject";
    f.store().projectFiles.create(p, url, [](const std::string&) {});
    // The window has not been shown, so the delegate only keeps the file and the store still has
    // its untitled project.
    f.app->delegate().open({QString::fromStdString(url.string())}, QDir::currentPath());
    EXPECT_EQ(f.store().project.name, "Untitled Match"); // not yet
    f.app->show();
    // Showing the window takes the waiting file at once, before the reading has finished.
    EXPECT_FALSE(f.app->delegate().pendingProjectURL);
    ASSERT_TRUE(test::waitUntil([&] { return !f.store().projectBusy(); })); // read in the background
    EXPECT_EQ(f.store().project.name, "Waiting");
    f.store().newProject();
    // Showing the window a second time must not open the same file again over the new project.
    f.app->show();
    EXPECT_NE(f.store().project.name, "Waiting");
}

TEST(AppShell, BadCommandLineItemsAlertAndStayOnTheStartScreen) {
    QTemporaryDir folder;
    const QString root = folder.path();
    QDir(root).mkpath("plain-folder");
    // Writes a file into the temporary folder and returns its full path, ready for use as a
    // command-line item.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(QDir(root).filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    // A package written by a later version of the program.
    const path futurePackage = path(root.toStdString()) / "future.zembroliteproject";
    // A valid package is created first and only its version number is changed, so the version is
    // the sole reason for the refusal.
    ProjectFiles::create(Project::makeNew(), futurePackage, [](const std::string&) {});
    QFile manifest(QString::fromStdString((futurePackage / "project.json").string()));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    nlohmann::json futureJson = nlohmann::json::parse(manifest.readAll().toStdString());
    manifest.close();
    futureJson["version"] = 99;
    // Truncating matters because the rewritten JSON may be shorter than the old text, whose tail
    // would otherwise remain and make the file unreadable for a different reason.
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    manifest.write(QByteArray::fromStdString(futureJson.dump()));
    manifest.close();
    // Each item fails in its own way: no such file, a remote address, a folder that is no project,
    // JSON cut off in the middle, and a version that is too new.
    const QString items[] = {
        QDir(root).filePath("missing.zembroliteproject"),
        "http://example.org/match.zembroliteproject",
        QDir(root).filePath("plain-folder"),
        write("corrupt.json", "{\"name\": \"x\", \"segm"),
        QString::fromStdString(futurePackage.string()),
    };
    for (const QString& item : items) {
        SCOPED_TRACE(item.toStdString());
        // A new application for each item keeps an error or alert from one case out of the next.
        AppFixture f;
        f.app->delegate().open({item}, QDir::currentPath());
        f.app->show();
        f.finishSplash();
        // Some of these failures may only be known after a background read, so the error is
        // checked once the store is idle.
        ASSERT_TRUE(test::waitUntil([&] { return !f.store().projectBusy(); }));
        settle();
        ASSERT_TRUE(f.store().error);
        EXPECT_FALSE(f.store().error->empty());
        ASSERT_NE(f.root().errorAlert(), nullptr);
        EXPECT_TRUE(f.store().showingProjectStart());
        ASSERT_NE(f.root().startView(), nullptr);
    }
}

TEST(AppShell, MenusFollowTheStoreFlags) {
    AppFixture f;
    f.app->show();
    f.finishSplash();
    AppMenus& menus = f.app->menus();
    // Reads the action's present state at each call, so the same helper serves before and after
    // every store change.
    const auto enabled = [&](MenuCommand c) { return menus.action(c)->isEnabled(); };
    // The start screen: Import and Share ZIP off, New, Open, Save on.
    EXPECT_TRUE(enabled(MenuCommand::newProject));
    EXPECT_TRUE(enabled(MenuCommand::openProject));
    EXPECT_TRUE(enabled(MenuCommand::save));
    EXPECT_FALSE(enabled(MenuCommand::importVideo));
    EXPECT_FALSE(enabled(MenuCommand::shareZip));
    // Not configured: the toggle is off and disabled; the check explains why.
    EXPECT_FALSE(enabled(MenuCommand::automaticChecks));
    EXPECT_FALSE(menus.action(MenuCommand::automaticChecks)->isChecked());
    // The check stays available without a configured update source, and triggering it explains the
    // situation in an alert, caught here by the fixture.
    menus.action(MenuCommand::checkForUpdates)->trigger();
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].first, "アップデート配信の準備中です");
    // Features not in the program yet stay disabled; transitions wait for an open timeline.
    EXPECT_FALSE(enabled(MenuCommand::addCrossDissolve));
    EXPECT_FALSE(enabled(MenuCommand::addTitle));

    f.store().startDemo();
    settle();
    // An open timeline is enough to enable the transition, and having a project opens up Import
    // and Share ZIP.
    EXPECT_TRUE(enabled(MenuCommand::addCrossDissolve));
    EXPECT_TRUE(enabled(MenuCommand::importVideo));
    EXPECT_TRUE(enabled(MenuCommand::shareZip));
    f.store().setProjectBusy(true);
    f.store().markChanged();
    settle();
    for (const MenuCommand c :
         {MenuCommand::newProject, MenuCommand::openProject, MenuCommand::save, MenuCommand::importVideo,
          MenuCommand::shareZip, MenuCommand::undo, MenuCommand::redo})
        EXPECT_FALSE(enabled(c)) << int(c);
    // Checking for updates does not touch the project, so a busy store leaves it enabled.
    EXPECT_TRUE(enabled(MenuCommand::checkForUpdates));
    // A shortcut pressed against stale enabling re-checks: nothing happens while busy.
    menus.action(MenuCommand::newProject)->setEnabled(true);
    menus.action(MenuCommand::newProject)->trigger();
    // A new project would have brought back the start screen; its absence shows that the command
    // did nothing.
    EXPECT_FALSE(f.store().showingProjectStart());
    f.store().setProjectBusy(false);
    f.store().markChanged();
    settle();

    EXPECT_EQ(menus.action(MenuCommand::newProject)->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(menus.action(MenuCommand::redo)->shortcut(), QKeySequence("Ctrl+Shift+Z"));
    // Meta is Qt's name for the Windows or Super key, except on macOS, where it stands for
    // Control.
    EXPECT_EQ(menus.action(MenuCommand::addTitle)->shortcut(), QKeySequence("Meta+T"));
}

// Edit ▸ Copy and Paste are enabled, and act, as Ctrl+C and Ctrl+V would where the keyboard focus
// is; Ctrl+V in the viewer pastes copied timeline items as the timeline does.
TEST(AppShell, EditCopyAndPasteFollowTheKeys) {
    AppFixture f;
    f.app->show();
    f.finishSplash();
    f.store().startDemo();
    settle();
    QMainWindow& window = f.app->window();
    window.activateWindow();
    // Widgets get the keyboard focus only in the active window, so every focus case below depends
    // on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    AppMenus& menus = f.app->menus();
    QAction* copy = menus.action(MenuCommand::copy);
    QAction* paste = menus.action(MenuCommand::paste);
    EXPECT_EQ(copy->text(), "コピー");
    EXPECT_EQ(paste->text(), "貼り付け");
    EXPECT_EQ(copy->shortcut(), QKeySequence("Ctrl+C"));
    EXPECT_EQ(paste->shortcut(), QKeySequence("Ctrl+V"));
    auto* timeline = window.findChild<TimelineCanvas*>();
    auto* viewer = window.findChild<CanvasView*>("viewerCanvas");
    ASSERT_TRUE(timeline && viewer);
    EditorStore& store = f.store();

    // One situation of focus and chosen clip, with the enabling expected of Copy and Paste.
    struct Case {
        const char* name;
        QWidget* focus; // none: no widget has the keyboard focus
        int clip;       // the demo's clip 0 is a video clip, clip 1 a freeze
        bool copies;
        bool pastes;
    };
    // Paste works from the timeline and the viewer whatever the clip. Copy in the viewer needs a
    // freeze, so clip 0 disables it there and clip 1 enables it. Without focus both are off, even
    // though clip 1 is chosen.
    const Case cases[] = {
        {"timeline", timeline, 0, true, true},
        {"viewer on a video clip", viewer, 0, false, true},
        {"viewer on a freeze", viewer, 1, true, true},
        {"nothing focused", nullptr, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.choose(c.clip);
        // Choosing a clip or an earlier case may have left a focus behind, so the case without
        // focus has to clear it explicitly.
        if (c.focus)
            c.focus->setFocus();
        else if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        settle();
        menus.refresh(); // as when the menu opens: focus changes announce nothing
        EXPECT_EQ(copy->isEnabled(), c.copies);
        EXPECT_EQ(paste->isEnabled(), c.pastes);
    }

    // Copied from the timeline through the menu, pasted with Ctrl+V in the viewer and again
    // through the menu, each as one step.
    store.choose(0);
    timeline->setFocus();
    setTimelineSelection(store, {TimelineSelectionID::segment(store.project.segments[0].id)});
    // Focus and selection have just changed, so the enabling is brought up to date first; a Copy
    // action still disabled would ignore the trigger.
    menus.refresh();
    copy->trigger();
    // Counted after copying and before pasting. With n clips and s undo steps here, the first
    // paste must give n + 1 and s + 1, the second n + 2 and s + 2.
    const std::size_t clips = store.project.segments.size();
    const std::size_t steps = store.undoStack.size();
    viewer->setFocus();
    QTest::keyClick(viewer, Qt::Key_V, Qt::ControlModifier);
    // The copy is decoded in the background and pasted when that ends.
    EXPECT_TRUE(test::waitUntil([&] { return store.project.segments.size() == clips + 1; }));
    EXPECT_EQ(store.undoStack.size(), steps + 1);
    // The focus is still in the viewer, so the menu's Paste goes through the same widget as the
    // key press did.
    menus.refresh();
    paste->trigger();
    EXPECT_TRUE(test::waitUntil([&] { return store.project.segments.size() == clips + 2; }));
    EXPECT_EQ(store.undoStack.size(), steps + 2);
}

TEST(MenuRules, EnablingTable) {
    // Each set of flags starts from the defaults and changes only what its name says, so a row in
    // the table shows the effect of that one condition.
    const MenuFlags plain{};
    MenuFlags busy;
    busy.projectBusy = true;
    MenuFlags cutout;
    cutout.cutoutEditing = true;
    MenuFlags start;
    start.showingProjectStart = true;
    // Everything that a transition and a title need is present here. The two copies below each
    // spoil one condition, which shows that this condition alone disables the command.
    MenuFlags editing;
    editing.transitionsAvailable = editing.canEditTimeline = true;
    editing.timelineSelectionEmpty = false;
    editing.titlesAvailable = editing.canAddOpeningTitle = true;
    MenuFlags editingOnStart = editing;
    editingOnStart.showingProjectStart = true;
    MenuFlags nothingSelected = editing;
    nothingSelected.timelineSelectionEmpty = true;
    MenuFlags ready;
    ready.updatesReady = true;
    MenuFlags clipboard;
    clipboard.canCopy = clipboard.canPaste = true;

    using C = MenuCommand;
    struct Case {
        C command;
        MenuFlags flags;
        bool enabled;
    };
    // The start screen blocks Import, Share ZIP and Add Title but not New or Save. A busy store or
    // cutout editing blocks the project commands listed with them. Automatic checks need the
    // updates to be ready, while the manual check is allowed even when busy.
    const Case cases[] = {
        {C::newProject, plain, true},
        {C::newProject, busy, false},
        {C::newProject, cutout, false},
        {C::newProject, start, true},
        {C::save, start, true},
        {C::save, busy, false},
        {C::importVideo, plain, true},
        {C::importVideo, start, false},
        {C::importVideo, cutout, false},
        {C::shareZip, start, false},
        {C::shareZip, busy, false},
        {C::undo, busy, false},
        {C::redo, cutout, false},
        {C::undo, plain, true},
        {C::checkForUpdates, busy, true},
        {C::automaticChecks, plain, false},
        {C::automaticChecks, ready, true},
        {C::automaticChecks, busy, false},
        {C::addCrossDissolve, editing, true},
        {C::addCrossDissolve, nothingSelected, false},
        {C::addCrossDissolve, plain, false},
        {C::addTitle, editing, true},
        {C::addTitle, editingOnStart, false},
        {C::addTitle, plain, false},
        {C::copy, plain, false},
        {C::paste, plain, false},
        {C::copy, clipboard, true},
        {C::paste, clipboard, true},
    };
    // The command's number is printed on failure, since the rows have no names.
    for (const Case& c : cases)
        EXPECT_EQ(menuCommandEnabled(c.command, c.flags), c.enabled) << int(c.command);
}

TEST(AppShell, LanguageSwitchRedrawsEverythingAndIsRemembered) {
    AppFixture f;
    f.app->show();
    f.finishSplash();
    AppMenus& menus = f.app->menus();
    EXPECT_EQ(menus.action(MenuCommand::newProject)->text(), "新規プロジェクト");
    EXPECT_EQ(menus.languageMenu()->title(), "Language / 言語");
    int changes = 0;
    QObject::connect(&f.store(), &EditorStore::changed, [&] { ++changes; });
    // Choosing English in the Language menu.
    QAction* english = menus.languageOptions()->actions().at(2);
    english->trigger();
    settle();
    // The choice is written to the settings, which is how it lasts beyond this run.
    EXPECT_EQ(settings::stringValue(L10n::languageSettingKey), "en");
    EXPECT_GE(changes, 1); // the store's observers redraw
    EXPECT_EQ(menus.action(MenuCommand::newProject)->text(), "New Project");
    EXPECT_EQ(menus.action(MenuCommand::undo)->text(), "Undo");
    EXPECT_EQ(menus.action(MenuCommand::addCrossDissolve)->text(), "Add Cross Dissolve");
    EXPECT_EQ(menus.languageOptions()->actions().at(0)->text(), "Use system language");
    // The menu's title names both languages and must read the same after the switch as before it.
    EXPECT_EQ(menus.languageMenu()->title(), "Language / 言語");
    EXPECT_EQ(f.app->window().locale().language(), QLocale::English);
    // The start view offers no accessor for this label, so all its labels are searched for the
    // English text.
    bool found = false;
    for (QLabel* l : f.root().startView()->findChildren<QLabel*>())
        found |= l->text() == "Create project";
    EXPECT_TRUE(found);
    // Back to following the system (Japanese in the tests).
    menus.languageOptions()->actions().at(0)->trigger();
    settle();
    EXPECT_EQ(menus.action(MenuCommand::newProject)->text(), "新規プロジェクト");
    EXPECT_EQ(f.app->window().locale().language(), QLocale::Japanese);
    // Removes the stored choice so that later tests start from the system language again.
    settings::remove(L10n::languageSettingKey);
}

TEST(AppShell, QuitWithUnsavedEditsAsksFirst) {
    AppFixture f;
    f.app->show();
    f.finishSplash();
    f.store().startDemo();
    // The flag is set directly, so the question does not depend on whether starting the demo
    // counts as an edit.
    f.store().dirty = true;
    f.fixture.dialogs->confirmAnswers = {false};
    // QWidget::close returns false when the close event is refused. The declined question must
    // keep the window open and visible.
    EXPECT_FALSE(f.app->window().close());
    EXPECT_TRUE(f.app->window().isVisible());
    EXPECT_EQ(f.fixture.dialogs->confirmations.size(), 1u);
    // With a confirming answer the same unsaved project no longer holds the window open.
    f.fixture.dialogs->confirmAnswers = {true};
    EXPECT_TRUE(f.app->window().close());
}

} // namespace app_shell_test
} // namespace zb
