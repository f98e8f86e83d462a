// The keyboard after a dialog, sheet or window of the program closes, on an X server without a
// window manager: nobody but the program itself can give the window the keyboard back. Each road a
// user takes through a file panel and a busy sheet (creating a project, importing, saving,
// exporting), the error alert and the settings window ends with Space and Ctrl+I typed through the
// X server, which must reach the editor's keyboard map and its menu shortcut.
//
// The same cases run once more under openbox (the test registered with ZB_XVFB_WINDOW_MANAGER):
// there the manager hands the focus back itself, and what may go wrong is Qt's count of the active
// window falling behind the manager's when a sheet closes within milliseconds, as the busy sheet
// does while a new project's package is written.

#include "app/AppMenus.h"
#include "app/AppTestSupport.h"
#include "app/ProjectStartView.h"
#include "app/RootView.h"
#include "app/StudioDesign.h"
#include "app/ZembroliteApp.h"
#include "display/XKeyboard.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "store/DialogsPanel.h"
#include "store/StoreTestSupport.h"
#include "support/TestMovies.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace zb {
namespace dialog_focus_display_test {

// Answers every file panel that comes up with the next queued file, as a user typing its name
// and pressing Return would, and cancels one that nobody expected; the sheets close by
// themselves.
class PanelAnswers : public QObject {
  public:
    std::deque<QString> files;
    int answered = 0;
    int unexpected = 0;
    // Panels that may come up without a file queued, to be cancelled (the import panel of
    // Ctrl+I).
    int toCancel = 0;
    int cancelled = 0;

    PanelAnswers() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { answer(); });
        timer_.start();
    }

  private:
    void answer() {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || !panel->isVisible()) return;
        auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
        if (!name || files.empty()) {
            if (toCancel > 0) {
                --toCancel;
                ++cancelled;
            } else {
                ++unexpected;
            }
            panel->reject();
            return;
        }
        name->setText(files.front());
        files.pop_front();
        ++answered;
        static_cast<QDialog*>(panel)->accept();
    }
    QTimer timer_;
};

struct DialogFocus : ::testing::Test {
    static void SetUpTestSuite() { Studio::install(); }

    QTemporaryDir folder;
    test::StoreFixture fixture;
    test::XKeyboard keyboard;
    std::unique_ptr<ZembroliteApp> app;

    QString file(const char* name) const { return folder.filePath(name); }

    // `slowSheets` keeps every busy sheet on screen a while; without it they close as soon as the
    // work is done, as they do for a user.
    void start(bool slowSheets = true) {
        auto* window = new QMainWindow;
        window->setWindowTitle("ZEMBROLITE");
        window->resize(1440, 930);
        app = std::make_unique<ZembroliteApp>(test::panelAppOptions(
            fixture, window, std::filesystem::path(folder.path().toStdString()) / "presets.json",
            fixture.worker));
        // Slow enough that each busy sheet is really on screen before it closes.
        ProjectFileOperations& files = app->store().projectFiles;
        if (slowSheets)
            for (auto* operation : {&files.create, &files.save})
                *operation = [standard =
                                  *operation](const Project& p, const std::filesystem::path& url,
                                              const std::function<void(const std::string&)>& progress) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    return standard(p, url, progress);
                };
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&app->window()));
        app->store().showingIntro = false;
        app->store().markChanged();
        ASSERT_TRUE(test::waitUntil([&] { return app->root().splash() == nullptr; }, 20000));
    }

    // Space typed on the X server starts playback and a second one stops it again; then Ctrl+I,
    // a menu shortcut, opens the import panel (cancelled, which hands the keyboard back again).
    void expectKeysReachTheEditor(const char* road, PanelAnswers& panels) {
        SCOPED_TRACE(road);
        EditorStore& store = app->store();
        ASSERT_EQ(store.rate(), 0);
        // A person types a moment after the dialog went; the window is the keyboard's by then.
        // (QWindow::isActive also counts a dialog's focus as its parent's, so the application's
        // own active window is asked.)
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &app->window(); }, 20000))
            << "no window has the keyboard";
        // Qt may count the window active before the X server (or the window manager, which may
        // lag on a busy machine) has moved the keyboard there; a key typed in between goes to
        // the dialog that went. The person's moment lasts until the server agrees.
        const unsigned long editorWindow = app->window().windowHandle()->winId();
        EXPECT_TRUE(test::waitUntil([&] { return keyboard.focusedWindow() == editorWindow; }, 20000))
            << "the X server gave the keyboard to another window";
        keyboard.tap(test::XKeyboard::space);
        EXPECT_TRUE(test::waitUntil([&] { return store.rate() != 0; }, 20000)) << "Space went nowhere";
        keyboard.tap(test::XKeyboard::space);
        EXPECT_TRUE(test::waitUntil([&] { return store.rate() == 0; }, 20000));
        store.setRate(0);

        const int cancelled = panels.cancelled;
        panels.toCancel = 1;
        keyboard.ctrl(0x0069); // i
        EXPECT_TRUE(test::waitUntil([&] { return panels.cancelled == cancelled + 1; }, 20000))
            << "Ctrl+I went nowhere";
        panels.toCancel = 0;
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &app->window(); }, 20000))
            << "the import panel kept the keyboard";
    }
};

TEST_F(DialogFocus, KeysReachTheEditorAfterEveryPanelAndSheetCloses) {
    ASSERT_TRUE(keyboard.ready()) << "no X server or XTest";
    const std::string movie = file("match.mp4").toStdString();
    test::writeIndexMovie(movie, {.width = 320, .height = 180, .frames = 75});
    start();
    EditorStore& store = app->store();
    PanelAnswers panels;

    // Creating a project: the save panel, then the busy sheet while the package is written.
    ProjectStartView* startView = app->root().startView();
    ASSERT_NE(startView, nullptr);
    startView->nameField()->setText("Derby");
    panels.files = {file("Derby.zembroliteproject")};
    QTest::mouseClick(startView->createButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !store.showingProjectStart() && !store.projectBusy(); }, 20000));
    EXPECT_EQ(panels.answered, 1);
    expectKeysReachTheEditor("after creating a project", panels);

    // Importing: the open panel, then the busy sheet while the movie is read.
    panels.files = {QString::fromStdString(movie)};
    QTest::mouseClick(app->window().findChild<QPushButton*>("importButton"), Qt::LeftButton);
    ASSERT_TRUE(
        test::waitUntil([&] { return !store.projectBusy() && !store.project.segments.empty(); }, 20000));
    EXPECT_EQ(panels.answered, 2);
    expectKeysReachTheEditor("after importing", panels);

    // Saving: only the busy sheet.
    QTest::mouseClick(app->window().findChild<QPushButton*>("saveButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return store.projectBusy(); }, 20000));
    ASSERT_TRUE(test::waitUntil(
        [&] { return app->root().busySheet() && app->root().busySheet()->isVisible(); }, 20000));
    ASSERT_TRUE(test::waitUntil([&] { return !store.projectBusy() && !store.dirty; }, 20000));
    expectKeysReachTheEditor("after saving", panels);

    // Exporting: the export panel, then the progress sheet while the movie is written.
    panels.files = {file("out.mp4")};
    QTest::mouseClick(app->window().findChild<QPushButton*>("exportButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return panels.answered == 3 && !store.exporting; }, 30000));
    EXPECT_TRUE(QFileInfo::exists(file("out.mp4")));
    expectKeysReachTheEditor("after exporting", panels);

    // The error alert, closed with its button.
    store.error = "Disk full";
    store.markChanged();
    ASSERT_TRUE(test::waitUntil(
        [&] { return app->root().errorAlert() && app->root().errorAlert()->isVisible(); }, 20000));
    app->root().errorAlert()->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(test::waitUntil([&] { return !store.error; }, 20000));
    expectKeysReachTheEditor("after the error alert", panels);

    // The settings window, a window of its own rather than a dialog, closed with Escape.
    app->menus().action(MenuCommand::settings)->trigger();
    QWidget* settings = app->settingsWindow();
    ASSERT_TRUE(test::waitUntil([&] { return settings->isActiveWindow(); }, 20000));
    keyboard.tap(0xff1b); // Escape
    ASSERT_TRUE(test::waitUntil([&] { return !settings->isVisible(); }, 20000));
    expectKeysReachTheEditor("after the settings window", panels);

    EXPECT_EQ(panels.unexpected, 0);
    store.dirty = false;
    app->window().close();
}

// A fresh start in one language: the system's preferred language, no choice stored.
class PreferredLanguage {
  public:
    explicit PreferredLanguage(const char* language)
        : replaced_(L10n::overridePreferredLanguages(std::vector<std::string>{language})) {}
    ~PreferredLanguage() { L10n::overridePreferredLanguages(replaced_); }
    PreferredLanguage(const PreferredLanguage&) = delete;
    PreferredLanguage& operator=(const PreferredLanguage&) = delete;

  private:
    std::optional<std::vector<std::string>> replaced_;
};

QPoint centreOf(const QWidget& widget) {
    return widget.mapToGlobal(widget.rect().center());
}

// While the new project's package is written the program builds the editor, and for that while
// it reads no X events: the window manager meanwhile maps the busy sheet and gives it the focus,
// and takes the focus back once the sheet closes, and Qt hears of all that only afterwards. On a
// user's machine that is a matter of tens of milliseconds and happens now and then; the test holds
// the program until the X server has given the sheet the focus (or, on a bare X server or a slow
// manager, a while has passed), then lets the written package close the sheet before the program
// reads on.
class BusyWhileTheSheetTakesTheFocus : public QObject {
  public:
    BusyWhileTheSheetTakesTheFocus(EditorStore& store, test::XKeyboard& keyboard)
        : store_(store), keyboard_(keyboard) {
        ProjectFileOperations& files = store.projectFiles;
        files.create = [this,
                        standard = files.create](const Project& p, const std::filesystem::path& url,
                                                 const std::function<void(const std::string&)>& progress) {
            Project written = standard(p, url, progress);
            written_ = true;
            return written;
        };
        qApp->installEventFilter(this);
    }
    ~BusyWhileTheSheetTakesTheFocus() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Sent once the sheet's window has been asked of the X server.
        auto* sheet = qobject_cast<BusySheet*>(watched);
        if (event->type() == QEvent::ShowToParent && sheet && sheet->windowHandle()) hold(sheet);
        return false;
    }

  private:
    void hold(BusySheet* sheet) {
        flush();
        const unsigned long window = sheet->windowHandle()->winId();
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 2000 && !(written_ && keyboard_.focusedWindow() == window))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The package written: its result (which reaches the store a moment after) builds the
        // editor and closes the sheet, and the manager takes the focus back to the window the
        // sheet was over, all before the program reads on.
        const QPointer<QWidget> closing = sheet;
        held.restart();
        while (closing && closing->isVisible() && held.elapsed() < 20000) {
            QCoreApplication::sendPostedEvents(&store_, QEvent::MetaCall);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    static void flush() {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            xcb_flush(x11->connection());
    }

    EditorStore& store_;
    test::XKeyboard& keyboard_;
    std::atomic<bool> written_ = false;
};

struct DialogFocusAfterCreate : DialogFocus, ::testing::WithParamInterface<const char*> {};

// The road of a new user: a click into the name field, the name typed, a click on Create, Return
// in the "Project location" panel, all through the X server; the package is written at once, so
// the busy sheet closes as soon as it opened. Then Space and Ctrl+I, typed as well.
TEST_P(DialogFocusAfterCreate, KeysReachTheEditorRightAfterCreatingAProject) {
    ASSERT_TRUE(keyboard.ready()) << "no X server or XTest";
    PreferredLanguage language(GetParam());
    settings::remove(L10n::languageSettingKey);
    start(false);
    EditorStore& store = app->store();
    ProjectStartView* startView = app->root().startView();
    ASSERT_NE(startView, nullptr);
    ASSERT_EQ(L10n::resolvedLanguage(), GetParam());
    BusyWhileTheSheetTakesTheFocus busy(store, keyboard);

    QLineEdit* name = startView->nameField();
    keyboard.click(centreOf(*name));
    ASSERT_TRUE(test::waitUntil([&] { return name->hasFocus(); }))
        << "the click did not reach the name field";
    for (const char letter : std::string_view("derby"))
        keyboard.tap(static_cast<unsigned long>(letter));
    ASSERT_TRUE(test::waitUntil([&] { return name->text() == "derby"; }));
    // The panel runs a loop of its own until it closes: it is answered from a timer in that loop.
    // The folder is typed into the file name, in front of the name the panel proposes.
    QString proposed;
    bool returnTyped = false;
    QTimer answer;
    answer.setInterval(20);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* fileName = panel ? panel->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        // A panel that never takes the keyboard is cancelled, which fails the test below.
        if (panel && waited.elapsed() > 20000) {
            answer.stop();
            panel->reject();
            return;
        }
        if (!fileName || !panel->isActiveWindow() || !fileName->hasFocus()) return;
        answer.stop();
        proposed = fileName->text();
        fileName->setText(folder.path() + "/" + proposed);
        keyboard.tap(0xff0d); // Return
        returnTyped = true;
    });
    answer.start();
    keyboard.click(centreOf(*startView->createButton()));
    ASSERT_TRUE(test::waitUntil([&] { return returnTyped; })) << "no location panel took the keyboard";
    EXPECT_EQ(proposed, "derby.zembroliteproject");
    ASSERT_TRUE(test::waitUntil([&] { return !store.showingProjectStart() && !store.projectBusy(); }));
    EXPECT_TRUE(QFileInfo::exists(file("derby.zembroliteproject")));

    PanelAnswers panels;
    expectKeysReachTheEditor("after creating a project", panels);
    EXPECT_EQ(panels.unexpected, 0);
    store.dirty = false;
    app->window().close();
}

INSTANTIATE_TEST_SUITE_P(FreshStart, DialogFocusAfterCreate, ::testing::Values("en", "ja"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "en" ? "English" : "Japanese";
                         });

} // namespace dialog_focus_display_test
} // namespace zb
