// The program's window on the screen it starts on, in both languages: it opens at its default
// size where the screen has room and within the screen where it has not, and the editor keeps its
// status line, transport, hint row and timeline in view while the viewer gives way. The test is
// run on the usual 1920 × 1080 screen and once more on a 1280 × 720 one (see the registration in
// tests/CMakeLists.txt). Screenshots go to the folder named by ZB_SHOT_DIR when it is set.

#include "app/AppMenus.h"
#include "app/AppTestSupport.h"
#include "app/ProjectStartView.h"
#include "app/RootView.h"
#include "app/StudioDesign.h"
#include "app/ZembroliteApp.h"
#include "display/XKeyboard.h"
#include "editor/EditorView.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include "support/ScreenProbes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <vector>

namespace zb {
namespace window_on_screen_display_test {

bool near(const QColor& a, const QColor& b, int tolerance = 8) {
    return test::nearColor(a, b, tolerance);
}

// Where `widget` lies on the screen.
QRect onScreen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The program shown on the screen with a store of its own, its motion reduced; it closes
// without asking about unsaved changes.
struct ShownProgram {
    test::StoreFixture fixture;
    ZembroliteApp app{options(fixture)};
    ShownProgram() { app.show(); }
    // Closes without asking to save what the test changed.
    ~ShownProgram() {
        app.store().dirty = false;
        app.window().close();
    }
    // The demo project opened in the editor once the window shows; none when it does not appear.
    EditorView* demoEditor() {
        if (!QTest::qWaitForWindowExposed(&app.window())) return nullptr;
        app.store().showingIntro = false;
        app.store().startDemo();
        if (!test::waitUntil([&] { return app.root().editorRoot() && app.root().editorRoot()->isVisible(); },
                             3000))
            return nullptr;
        return qobject_cast<EditorView*>(app.root().editorRoot());
    }
    static AppOptions options(test::StoreFixture& fixture) {
        AppOptions options = test::appOptions(fixture);
        options.reduceMotion = true;
        return options;
    }
};

struct WindowOnScreen : ::testing::TestWithParam<DisplayLanguage> {
    static void SetUpTestSuite() { Studio::install(); }
};

TEST_P(WindowOnScreen, OpensWithinTheScreenWithTheRowsBelowTheViewerInView) {
    test::LanguageScope language(GetParam());
    const QString lang = GetParam() == DisplayLanguage::en ? "en" : "ja";
    ShownProgram shown;
    ZembroliteApp& app = shown.app;
    QMainWindow& window = app.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EditorStore& store = app.store();
    store.showingIntro = false;
    store.markChanged();
    ASSERT_TRUE(test::waitUntil([&] { return app.root().splash() == nullptr; }, 3000));
    test::waitUntil([] { return false; }, 300);
    QScreen* screen = window.screen();
    const QString size = QString("%1x%2").arg(screen->size().width()).arg(screen->size().height());
    SCOPED_TRACE(size.toStdString());
    test::keepShot(screen->grabWindow(0).toImage(), QString("start-on-%1-%2.png").arg(size, lang));
    // The start screen's create button is on the screen too.
    ProjectStartView* start = app.root().startView();
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(screen->geometry().contains(onScreen(start->createButton())));

    store.startDemo();
    ASSERT_TRUE(test::waitUntil(
        [&] { return app.root().editorRoot() && app.root().editorRoot()->isVisible(); }, 3000));
    test::waitUntil([] { return false; }, 300);

    const QRect available = screen->availableGeometry();

    // The default size where it fits, never more than the screen offers.
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << "window " << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " on "
        << available.width() << "x" << available.height();
    if (available.width() >= 1440 && available.height() >= 930) {
        EXPECT_EQ(window.size(), QSize(1440, 930));
    }
    // It may be made as small as the editor allows, but never kept larger than the screen.
    EXPECT_LE(window.minimumSizeHint().height(), available.height());
    EXPECT_LE(window.minimumSizeHint().width(), available.width());
    if (available.height() >= 900) {
        EXPECT_EQ(app.root().minimumSize(), QSize(1120, 760));
    }

    const QImage shot = screen->grabWindow(0).toImage();
    test::keepShot(shot, QString("editor-on-%1-%2.png").arg(size, lang));

    // Every row below the viewer lies whole inside the window and on the screen.
    auto* editor = qobject_cast<EditorView*>(app.root().editorRoot());
    ASSERT_NE(editor, nullptr);
    const QRect inWindow = onScreen(&window);
    // (The hint row folds away in a window too short for it, as on a 1280 × 720 screen.)
    const bool compact = editor->height() < 760;
    for (const char* name :
         {"statusFooter", "statusLine", "transportRow", "shortcutHintRow", "timelineRow", "timelineCanvas"}) {
        const auto* row = editor->findChild<QWidget*>(name);
        ASSERT_NE(row, nullptr) << name;
        if (compact && std::string_view(name) == "shortcutHintRow") {
            EXPECT_FALSE(row->isVisible());
            continue;
        }
        EXPECT_TRUE(row->isVisible()) << name;
        EXPECT_GT(row->height(), 0) << name;
        EXPECT_TRUE(inWindow.contains(onScreen(row))) << name << " is cut off by the window";
        EXPECT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(onScreen(row))) << name << " is off the screen";
    }
    const QWidget* viewer = editor->viewerWidget();
    const QWidget* transport = editor->findChild<QWidget*>("transportRow");
    const QWidget* timeline = editor->findChild<QWidget*>("timelineRow");
    EXPECT_LT(onScreen(viewer).bottom(), onScreen(transport).top());
    EXPECT_GE(viewer->height(), 90) << "the viewer gives way, but does not vanish";
    EXPECT_EQ(timeline->height(), editor->timelineHeight());
    EXPECT_GE(editor->findChild<QWidget*>("timelineCanvas")->height(), 100);

    // Drawn where they lie: the footer on the window's background with the status text in it,
    // the timeline's panel colour at its top.
    const QWidget* footer = editor->findChild<QWidget*>("statusFooter");
    const QRect footerRect = onScreen(footer);
    EXPECT_TRUE(near(shot.pixelColor(footerRect.right() - 2, footerRect.bottom() - 1), Studio::background()));
    const auto* status = editor->findChild<QLabel*>("statusLine");
    const QRect statusRect = onScreen(status);
    int inked = 0;
    for (int x = statusRect.left(); x < statusRect.left() + std::min(200, statusRect.width()); ++x)
        for (int y = statusRect.top(); y <= statusRect.bottom(); ++y)
            if (!near(shot.pixelColor(x, y), Studio::background(), 30)) ++inked;
    EXPECT_GT(inked, 20) << "the status text is drawn";
    const QRect timelineRect = onScreen(timeline);
    EXPECT_TRUE(near(shot.pixelColor(timelineRect.left() + 4, timelineRect.top() + 4), Studio::panel()));
}

// On a small screen a window manager gives the window what the screen's free area leaves beside
// its title bar (a roomy 38-point one here): the window may be made that small, and there every
// row down to the status line lies whole in it while the picture stays at least 560 wide. The
// test runs also on a 1280 × 688 screen, a 1280 × 720 one less a 32-point panel (see
// tests/CMakeLists.txt). At the default size and at the least window (1120 × 760) on a large
// screen nothing is made compact and the timeline keeps its 238.
TEST_P(WindowOnScreen, FitsA1280By720ScreenWithATitleBarAndAPanel) {
    test::LanguageScope language(GetParam());
    const QString lang = GetParam() == DisplayLanguage::en ? "en" : "ja";
    ShownProgram shown;
    ZembroliteApp& app = shown.app;
    QMainWindow& window = app.window();
    EditorView* editor = shown.demoEditor();
    ASSERT_NE(editor, nullptr);
    const auto picture = [&] {
        const QWidget* viewer = editor->viewerWidget();
        return std::min(viewer->width() - 2.0, (viewer->height() - 2.0) * 16 / 9);
    };

    struct Case {
        const char* name;
        QSize size;
        bool compact;
    };
    constexpr int titleBar = 38;
    const QRect available = window.screen()->availableGeometry();
    const bool small = available.height() < 930 + titleBar;
    std::vector<Case> cases;
    if (small)
        cases.push_back({"the free area less a title bar", available.size() - QSize(0, titleBar), true});
    else
        cases.push_back({"the default size", {1440, 930}, false});
    // At the least window the editor is laid out at its full sizes: nothing is made compact.
    const QSize around = window.size() - app.root().size();
    if (available.height() >= 760 + around.height() + titleBar)
        cases.push_back({"the least window", QSize(1120, 760) + around, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LE(window.minimumSizeHint().height(), c.size.height());
        window.resize(c.size);
        ASSERT_TRUE(test::waitUntil([&] { return window.size() == c.size; }, 3000));
        test::waitUntil([] { return false; }, 300);
        const QRect inWindow = onScreen(&window);
        for (const char* name :
             {"headerBar", "transportRow", "timelineRow", "timelineCanvas", "statusLine"}) {
            const auto* row = editor->findChild<QWidget*>(name);
            ASSERT_NE(row, nullptr) << name;
            EXPECT_TRUE(row->isVisible()) << name;
            EXPECT_TRUE(inWindow.contains(onScreen(row))) << name << " is cut off by the window";
        }
        EXPECT_EQ(editor->findChild<QWidget*>("shortcutHintRow")->isVisible(), !c.compact);
        // (At the least window the timeline's full size comes first: the picture is smaller.)
        if (c.size.height() != 760 + around.height()) {
            EXPECT_GE(picture(), 560);
        }
        const int timeline = editor->findChild<QWidget*>("timelineRow")->height();
        if (c.compact) {
            EXPECT_GE(timeline, 100);
        } else {
            EXPECT_EQ(timeline, 238);
        }
        test::keepShot(window.grab().toImage(),
                       QString("editor-%1x%2-%3.png").arg(c.size.width()).arg(c.size.height()).arg(lang));
    }
}

// While the points of a custom space are placed in a window as short as a 1280 × 720 screen
// leaves it, the row that counts them takes its room from the picture: the timeline keeps its
// height and shows as much of its clip row as at rest, and the status line stays in the window.
TEST_P(WindowOnScreen, PlacingPointsInAShortWindowKeepsTheTimelinesClipRow) {
    test::LanguageScope language(GetParam());
    const QString lang = GetParam() == DisplayLanguage::en ? "en" : "ja";
    ShownProgram shown;
    ZembroliteApp& app = shown.app;
    QMainWindow& window = app.window();
    EditorStore& store = app.store();
    EditorView* editor = shown.demoEditor();
    ASSERT_NE(editor, nullptr);
    // What the small screen leaves the window beside a title bar (this test is run on 1280 × 720
    // and 1280 × 688 screens, see tests/CMakeLists.txt); a larger screen keeps the window taller.
    const QRect available = window.screen()->availableGeometry();
    if (available.height() >= 760 + 38 + (window.size() - app.root().size()).height())
        GTEST_SKIP() << "the screen has room for the least window";
    const QSize size = available.size() - QSize(0, 38);
    window.resize(size);
    ASSERT_TRUE(test::waitUntil([&] { return window.size() == size; }, 3000));
    store.setSelected(0);
    store.markChanged();
    test::waitUntil([] { return false; }, 300);
    ASSERT_LT(editor->height(), 760);

    const auto* timeline = editor->findChild<QWidget*>("timelineRow");
    const auto* canvas = editor->findChild<QWidget*>("timelineCanvas");
    const auto* status = editor->findChild<QWidget*>("statusLine");
    ASSERT_TRUE(timeline && canvas && status);
    const int restingTimeline = timeline->height();
    const int restingCanvas = canvas->visibleRegion().boundingRect().height();
    ASSERT_GT(restingCanvas, 60);

    store.setTool(GraphicKind::space);
    store.pendingPoints = {{0.2, 0.6}, {0.4, 0.6}, {0.45, 0.8}, {0.15, 0.8}};
    store.markChanged();
    const auto* pending = editor->findChild<QWidget*>("pendingPoints.content");
    ASSERT_NE(pending, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return pending->isVisible(); }, 3000));
    test::waitUntil([] { return false; }, 300);
    test::keepShot(window.grab().toImage(), QString("editor-placing-points-%1.png").arg(lang));

    EXPECT_EQ(timeline->height(), restingTimeline);
    EXPECT_GE(canvas->visibleRegion().boundingRect().height(), restingCanvas);
    EXPECT_TRUE(QRect(QPoint(0, 0), editor->size())
                    .contains(QRect(status->mapTo(editor, QPoint(0, 0)), status->size())))
        << "the status line is cut off";
    EXPECT_GE(editor->viewerWidget()->height(), 90);
}

// Settings… opens its window centred over the program's window wherever that window stands, and
// inside the screen, whatever the window manager would do with a new window; opened
// again after the main window moved, it follows.
TEST_P(WindowOnScreen, SettingsOpenCentredOverTheWindow) {
    test::LanguageScope language(GetParam());
    const QString lang = GetParam() == DisplayLanguage::en ? "en" : "ja";
    ShownProgram shown;
    ZembroliteApp& app = shown.app;
    QMainWindow& window = app.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScreen* screen = window.screen();
    const QRect available = screen->availableGeometry();
    for (const QPoint at : {QPoint(0, 0), QPoint(available.width() - window.frameGeometry().width(), 40)}) {
        window.move(at);
        ASSERT_TRUE(test::waitUntil([&] { return window.frameGeometry().topLeft() == at; }, 3000));
        app.menus().action(MenuCommand::settings)->trigger();
        QWidget* settings = app.settingsWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
        // (A window manager frames the window a moment after it shows; it is centred again then.)
        const auto offCentre = [&] {
            return settings->frameGeometry().center() - window.frameGeometry().center();
        };
        test::waitUntil([&] { return offCentre().manhattanLength() <= 4; }, 1000);
        const QRect frame = settings->frameGeometry();
        const QPoint offset = offCentre();
        EXPECT_LE(offset.manhattanLength(), 4)
            << "at " << at.x() << "," << at.y() << ": off by " << offset.x() << "," << offset.y();
        EXPECT_TRUE(available.contains(frame));
        // Drawn there: the panel's language picker shows inside it on the screen.
        const QImage shot = screen->grabWindow(0).toImage();
        const QRect inside = frame.adjusted(20, 20, -20, -20);
        int differs = 0;
        for (int x = inside.left(); x < inside.right(); x += 2)
            for (int y = inside.top(); y < inside.bottom(); y += 2)
                if (!near(shot.pixelColor(x, y), Studio::background(), 30)) ++differs;
        EXPECT_GT(differs, 50);
        test::keepShot(shot, QString("settings-at-%1-%2.png").arg(at.x()).arg(lang));
        settings->close();
        ASSERT_TRUE(test::waitUntil([&] { return !settings->isVisible(); }, 3000));
    }
}

// The settings window closes without a window manager: Escape and Ctrl+W typed on the keyboard
// close it, as they close a sheet, and leave the program's window open. The keys are the settings
// window's: with a clip selected in the editor, neither they nor Delete act on the project.
TEST_P(WindowOnScreen, SettingsCloseWithEscapeAndCtrlW) {
    test::LanguageScope language(GetParam());
    ShownProgram shown;
    ZembroliteApp& app = shown.app;
    QMainWindow& window = app.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EditorStore& store = app.store();
    store.startDemo();
    store.showingIntro = false;
    store.setShowingProjectStart(false);
    store.setSelected(0);
    store.markChanged();
    QCoreApplication::processEvents();
    const std::size_t clips = store.project.segments.size();
    ASSERT_GT(clips, 0u);
    ASSERT_FALSE(store.showingProjectStart()); // the editor's keys act in the program's window
    test::XKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << "no X server or XTest";
    struct Case {
        const char* name;
        std::function<void()> type;
    };
    const Case cases[] = {
        {"Escape", [&] { keyboard.tap(0xff1b); }},
        {"Ctrl+W", [&] { keyboard.ctrl(0x0077); }},
    };
    for (const Case& c : cases) {
        app.menus().action(MenuCommand::settings)->trigger();
        QWidget* settings = app.settingsWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings)) << c.name;
        ASSERT_TRUE(test::waitUntil([&] { return settings->isActiveWindow(); }, 3000)) << c.name;
        keyboard.tap(0xffff); // Delete
        QTest::qWait(50);
        c.type();
        EXPECT_TRUE(test::waitUntil([&] { return !settings->isVisible(); }, 3000)) << c.name;
        EXPECT_TRUE(window.isVisible()) << c.name;
        EXPECT_EQ(store.project.segments.size(), clips) << c.name;
        EXPECT_EQ(store.selected(), 0) << c.name;
        settings->close();
    }
}

// Escape typed while the language list of the settings window is open closes the list and keeps
// the window and the chosen language; the next Escape closes the window.
TEST_P(WindowOnScreen, EscapeInTheSettingsLanguageListClosesOnlyTheList) {
    test::LanguageScope language(GetParam());
    ShownProgram shown;
    ZembroliteApp& app = shown.app;
    QMainWindow& window = app.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    test::XKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << "no X server or XTest";

    app.menus().action(MenuCommand::settings)->trigger();
    QWidget* settings = app.settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    ASSERT_TRUE(test::waitUntil([&] { return settings->isActiveWindow(); }, 3000));
    auto* picker = settings->findChild<QComboBox*>();
    ASSERT_NE(picker, nullptr);
    const int chosen = picker->currentIndex();
    picker->showPopup();
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 3000));

    keyboard.tap(0xff1b); // Escape
    EXPECT_TRUE(test::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, 3000));
    QTest::qWait(100);
    EXPECT_TRUE(settings->isVisible()) << "the window went with the list";
    EXPECT_EQ(picker->currentIndex(), chosen);

    ASSERT_TRUE(test::waitUntil([&] { return settings->isActiveWindow(); }, 3000));
    keyboard.tap(0xff1b);
    EXPECT_TRUE(test::waitUntil([&] { return !settings->isVisible(); }, 3000));
    settings->close();
}

// An error alert with more lines than the screen has room for (an import of many files that
// could not be read) stays on the screen with its OK button in reach; its message scrolls and
// keeps every line. A short alert is laid out as before, and a message that grows while the alert
// is shown stays in reach too.
TEST_P(WindowOnScreen, AnAlertTallerThanTheScreenKeepsItsButtonOnTheScreen) {
    test::LanguageScope language(GetParam());
    ShownProgram shown;
    ZembroliteApp& app = shown.app;
    QMainWindow& window = app.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EditorStore& store = app.store();
    store.showingIntro = false;
    const QRect room = window.screen()->availableGeometry();
    const auto failures = [](int count) {
        std::string text;
        for (int i = 1; i <= count; ++i)
            text += (i > 1 ? "\n" : "") + std::string("Could not open the video file: broken_clip_") +
                    std::to_string(i) + ".mp4";
        return text;
    };
    struct Case {
        const char* name;
        int lines;
        bool scrolls;
    };
    for (const Case c : {Case{"one line", 1, false}, Case{"a hundred and fifty lines", 150, true}}) {
        store.error = failures(c.lines);
        store.markChanged();
        ASSERT_TRUE(test::waitUntil(
            [&] { return app.root().errorAlert() && app.root().errorAlert()->isVisible(); }, 5000))
            << c.name;
        QMessageBox* alert = app.root().errorAlert();
        const auto inReach = [&] {
            const QAbstractButton* ok = alert->button(QMessageBox::Ok);
            return room.contains(alert->frameGeometry()) && ok &&
                   room.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
        };
        test::waitUntil(inReach, 10000);
        EXPECT_TRUE(room.contains(alert->frameGeometry())) << c.name;
        QAbstractButton* ok = alert->button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(room.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()))) << c.name;
        EXPECT_EQ(alert->findChild<QScrollArea*>() != nullptr, c.scrolls) << c.name;
        EXPECT_EQ(alert->informativeText().toStdString(), *store.error) << c.name;
        if (c.scrolls) {
            // Grows while shown: still in reach.
            store.error = failures(300);
            store.markChanged();
            test::waitUntil([&] { return alert->informativeText().toStdString() == *store.error && inReach(); },
                            10000);
            EXPECT_TRUE(room.contains(alert->frameGeometry()));
            EXPECT_TRUE(room.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
            test::keepShot(
                window.screen()->grabWindow(0).toImage(),
                QString("alert-many-lines-%1.png").arg(GetParam() == DisplayLanguage::en ? "en" : "ja"));
        }
        ok->click();
        ASSERT_TRUE(test::waitUntil([&] { return !store.error; }, 5000)) << c.name;
    }
}

// A file refused for what it holds puts a few hundred bytes in the alert, however long its keys
// and numbers: a 9 MB key and a 10 MB number once went into the alert whole, and the window took
// a minute and a half to lay them out.
TEST_P(WindowOnScreen, ARefusalOfALongKeyOrNumberShowsAShortAlert) {
    test::LanguageScope language(GetParam());
    ShownProgram shown;
    ZembroliteApp& app = shown.app;
    ASSERT_NE(shown.demoEditor(), nullptr);
    EditorStore& store = app.store();
    const std::string project = store.project.toJsonText();
    std::string padding = "[{}";
    for (int i = 0; i < 3'000'000; ++i)
        padding += ",{}";
    padding += "]";
    QTemporaryDir folder;
    const struct {
        const char* file;
        std::string text;
    } cases[] = {
        {"key.json", "{\"" + std::string(9'000'000, 'k') + "\":" + padding + "," + project.substr(1)},
        {"number.json", R"({"n":)" + std::string(10'000'000, '1') + "," + project.substr(1)},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = folder.filePath(c.file).toStdString();
        std::ofstream(file, std::ios::binary) << c.text;
        store.openProjectURL(file);
        ASSERT_TRUE(test::waitUntil(
            [&] { return app.root().errorAlert() && app.root().errorAlert()->isVisible(); }, 20'000))
            << c.file;
        QMessageBox* alert = app.root().errorAlert();
        qsizetype laidOut = 0;
        for (const QLabel* label : alert->findChildren<QLabel*>())
            laidOut += label->text().size();
        EXPECT_LT(laidOut, 1'000) << c.file << ": " << alert->informativeText().left(2'000).toStdString();
        EXPECT_EQ(store.project.name, "THE THIRD MAN") << c.file;
        alert->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(test::waitUntil([&] { return !store.error; }, 5000)) << c.file;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowOnScreen,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace window_on_screen_display_test
} // namespace zb
