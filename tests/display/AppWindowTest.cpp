#include "app/AppDelegate.h"
#include "app/OpeningView.h"
#include "app/ProjectStartView.h"
#include "app/RootView.h"
#include "app/StudioDesign.h"
#include "app/ZembroliteApp.h"

#include "app/AppTestSupport.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "support/ScreenProbes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace zb {
namespace app_window_test {

bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return test::nearColor(a, b, tolerance);
}

QStringList texts(QWidget* root) {
    QStringList all;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible()) all << l->text();
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisible()) all << b->text();
    return all;
}

QImage screenshot(QWidget& window) {
    QImage image = window.screen()->grabWindow(window.winId()).toImage();
    image.setDevicePixelRatio(window.devicePixelRatioF());
    return image;
}

// Screenshots until `shows` holds for one (a repaint reaches the X server when the event loop
// has run, however late a loaded machine runs it), or the time runs out; returns the last one.
QImage shotShowing(QWidget& window, const std::function<bool(const QImage&)>& shows) {
    QImage shot;
    test::waitUntil([&] {
        shot = screenshot(window);
        return shows(shot);
    });
    return shot;
}

// The store's project reads wait on their worker until `release` is set.
void holdReadsUntil(EditorStore& store, const std::atomic<bool>& release) {
    store.projectFiles.read = [&release, read = store.projectFiles.read](const std::filesystem::path& url,
                                                                         bool allowMissing) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return read(url, allowMissing);
    };
}

// The device pixel of `widget` at (x, y) in the window's screenshot (QT_SCALE_FACTOR=2 doubles it).
QPoint in(QWidget& window, QWidget* widget, int x, int y) {
    const QPointF logical = widget->mapTo(&window, QPointF(x, y));
    return (logical * window.devicePixelRatioF()).toPoint();
}

TEST(AppWindow, SplashThenStartScreenInBothLanguages) {
    Studio::install(); // as the program does at start
    test::StoreFixture fixture;
    AppOptions options = test::appOptions(fixture);
    ZembroliteApp app(std::move(options));
    app.show();
    // The splash, once revealed: its backdrop and the brand mark's arrow at its place.
    OpeningView* splash = app.root().splash();
    ASSERT_NE(splash, nullptr);
    // A loaded machine may spend the whole hold before the window is even exposed, let alone the
    // reveal on screen: the hold, started as the window showed, waits until the revealed splash
    // has been looked at, then goes on.
    auto* hold = splash->findChild<QTimer*>();
    ASSERT_NE(hold, nullptr);
    ASSERT_TRUE(hold->isActive());
    const int holdLeft = hold->remainingTime();
    hold->stop();
    QMainWindow& window = app.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::waitUntil([&] { return splash->reveal() == 1; }));
    const QRectF mark = splash->markRect();
    const QPoint arrow = in(window, splash, int(mark.left() + mark.width() * 0.7), int(mark.center().y()));
    const QColor arrowColor = QColor::fromRgbF(0.72f, 1.0f, 0.23f);
    const QImage splashShot = shotShowing(
        window, [&](const QImage& image) { return near(image.pixelColor(arrow), arrowColor, 12); });
    test::keepShot(splashShot, "splash.png");
    EXPECT_TRUE(near(splashShot.pixelColor(arrow), arrowColor, 12))
        << splashShot.pixelColor(arrow).name().toStdString();
    const QPoint corner = in(window, splash, 8, 8);
    EXPECT_TRUE(near(splashShot.pixelColor(corner), QColor::fromRgbF(0.025f, 0.035f, 0.037f)));

    // It ends by itself and fades out over the start screen.
    const QPointer<OpeningView> leaving = splash;
    hold->start(std::max(holdLeft, 0));
    ASSERT_TRUE(test::waitUntil([&] { return app.root().splash() == nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto* fade =
            leaving ? qobject_cast<QGraphicsOpacityEffect*>(leaving->graphicsEffect()) : nullptr;
        return !leaving || (fade && fade->opacity() == 0);
    }));
    ProjectStartView* start = app.root().startView();
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->isVisible());

    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        const bool english = language == DisplayLanguage::en;
        const std::vector<const char*> expected =
            english ? std::vector<const char*>{"Create project", "Open project", "Try the demo",
                                               "Copy media into project", "NEW PROJECT"}
                    : std::vector<const char*>{"プロジェクトを作成", "プロジェクトを開く", "デモで試す",
                                               "映像をコピーして管理", "NEW PROJECT"};
        const auto showsAll = [&] {
            const QStringList shown = texts(start);
            return std::all_of(expected.begin(), expected.end(),
                               [&](const char* text) { return shown.contains(QString::fromUtf8(text)); });
        };
        test::waitUntil(showsAll);
        const QStringList shown = texts(start);
        for (const char* text : expected)
            EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
        // The backdrop, the creation card's fill and the prominent button's accent, by geometry.
        QWidget* card = start->findChild<QWidget*>("creationPanel");
        ASSERT_NE(card, nullptr);
        const QPoint backdrop = in(window, start, 6, 6);
        const QPoint cardFill = in(window, card, card->width() - 12, card->height() / 2);
        const QImage shot = shotShowing(window, [&](const QImage& image) {
            return near(image.pixelColor(backdrop), Studio::background()) &&
                   near(image.pixelColor(cardFill), Studio::panel());
        });
        test::keepShot(shot, english ? "start-en.png" : "start-ja.png");
        EXPECT_TRUE(near(shot.pixelColor(backdrop), Studio::background()));
        EXPECT_TRUE(near(shot.pixelColor(cardFill), Studio::panel()));
        // The create button is disabled with an empty name; typing a name lights it in the accent.
        // The texts of the other language move the button once the card is laid out anew, which a
        // loaded machine does late: its place is read for each screenshot, never once before.
        QTest::keyClicks(start->nameField(), "Derby");
        QPushButton* create = start->createButton();
        const auto createFill = [&] { return in(window, create, 6, create->height() / 2); };
        const QImage typed = shotShowing(window, [&](const QImage& image) {
            return near(image.pixelColor(createFill()), Studio::accent(), 20);
        });
        const QColor fill = typed.pixelColor(createFill());
        EXPECT_TRUE(near(fill, Studio::accent(), 20)) << fill.name().toStdString();
        start->nameField()->clear();
    }
    fixture.dialogs->confirmAnswers = {true};
    window.close();
}

// Opening a project from the start screen reads it in the background: the long-operation sheet
// says so in the display language over a window that keeps drawing, and the editor follows
// once the file has been read.
TEST(AppWindow, AProjectBeingReadShowsTheBusySheetInBothLanguages) {
    Studio::install();
    test::StoreFixture fixture;
    AppOptions options = test::appOptions(fixture);
    ZembroliteApp app(std::move(options));
    app.show();
    QMainWindow& window = app.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The splash is skipped and has faded out: nothing of it lies over the start screen.
    QTest::mouseClick(app.root().splash(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] {
        return !window.findChild<OpeningView*>() && app.root().startView() &&
               app.root().startView()->openButton()->isEnabled();
    }));

    EditorStore& store = app.store();
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "derby.json";
    Project derby = Project::makeNew();
    derby.name = "Derby";
    std::ofstream(file, std::ios::binary) << derby.toJsonText();
    // The read waits until the sheet has been looked at.
    std::atomic<bool> release = false;
    holdReadsUntil(store, release);
    fixture.dialogs->openAnswers.push_back({file});
    QTest::mouseClick(app.root().startView()->openButton(), Qt::LeftButton);
    ASSERT_TRUE(store.projectBusy());

    QImage previous;
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        const QString expected = QString::fromUtf8(
            language == DisplayLanguage::en ? "Loading project…" : "プロジェクトを読み込んでいます…");
        ASSERT_TRUE(test::waitUntil([&] {
            const BusySheet* sheet = app.root().busySheet();
            return sheet && sheet->isVisible() && sheet->activity()->text() == expected;
        }));
        BusySheet& sheet = *app.root().busySheet();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        // The sheet's own backdrop in its margin, and the start screen's behind it: both drawn.
        const QPoint margin = in(sheet, &sheet, 8, 8);
        const QColor backdrop = sheet.palette().window().color();
        // The text of the other language has been drawn once the label's pixels changed.
        const QRect text(in(sheet, sheet.activity(), 0, 0),
                         sheet.activity()->size() * sheet.devicePixelRatioF());
        const QImage shot = shotShowing(sheet, [&](const QImage& image) {
            return near(image.pixelColor(margin), backdrop) &&
                   (previous.isNull() || image.copy(text) != previous.copy(text));
        });
        previous = shot;
        test::keepShot(shot, language == DisplayLanguage::en ? "open-busy-en.png" : "open-busy-ja.png");
        test::keepShot(window.screen()->grabWindow(0).toImage(), language == DisplayLanguage::en
                                                                     ? "open-busy-screen-en.png"
                                                                     : "open-busy-screen-ja.png");
        EXPECT_TRUE(near(shot.pixelColor(margin), backdrop)) << shot.pixelColor(margin).name().toStdString();
        const QImage behind = shotShowing(window, [&](const QImage& image) {
            return near(image.pixelColor(in(window, app.root().startView(), 6, 6)), Studio::background());
        });
        EXPECT_TRUE(near(behind.pixelColor(in(window, app.root().startView(), 6, 6)), Studio::background()));
    }

    release = true;
    ASSERT_TRUE(test::waitUntil([&] { return !store.projectBusy(); }));
    EXPECT_FALSE(store.error);
    EXPECT_EQ(store.project.name, "Derby");
    EXPECT_FALSE(store.showingProjectStart());
    ASSERT_TRUE(test::waitUntil([&] { return app.root().busySheet() == nullptr; }));
    window.close();
}

// Projects handed to the running program (a second start, a file manager) in quick succession:
// the last one handed opens in the editor without a question about unsaved edits that do not
// exist, and the alert names the one not opened. One handed once the editor shows the other
// opens without a question either.
TEST(AppWindow, OfTwoProjectsHandedInQuickSuccessionTheLastOneOpens) {
    Studio::install();
    test::LanguageScope english(DisplayLanguage::en);
    test::StoreFixture fixture;
    ZembroliteApp app(test::appOptions(fixture));
    app.show();
    QMainWindow& window = app.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(app.root().splash(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !window.findChild<OpeningView*>() && app.root().startView(); }));

    EditorStore& store = app.store();
    QTemporaryDir folder;
    const std::filesystem::path root(folder.path().toStdString());
    test::TestMovieOptions movie;
    movie.width = 64;
    movie.height = 48;
    movie.frames = 10;
    test::writeIndexMovie((root / "match.mp4").string(), movie);
    for (const char* name : {"First", "Second"}) {
        Media m = test::medium(25, 10);
        m.name = "match.mp4";
        m.path = (root / "match.mp4").string();
        Project p = test::withHolds(test::timeline({m}, {test::videoClip(m, 0, 10)}));
        p.name = name;
        std::ofstream(root / (std::string(name) + ".json"), std::ios::binary) << p.toJsonText();
    }
    // The first read waits until the second has been handed over.
    std::atomic<bool> release = false;
    holdReadsUntil(store, release);
    app.delegate().open({QString::fromStdString((root / "First.json").string())}, QDir::currentPath());
    ASSERT_TRUE(store.projectBusy());
    app.delegate().open({QString::fromStdString((root / "Second.json").string())}, QDir::currentPath());
    release = true;
    ASSERT_TRUE(test::waitUntil([&] {
        return store.project.name == "Second" && !store.projectBusy() && app.root().editorRoot() &&
               app.root().editorRoot()->isVisible();
    }));
    EXPECT_TRUE(fixture.dialogs->confirmations.empty());
    const auto alert = [&]() -> QMessageBox* {
        for (QMessageBox* box : window.findChildren<QMessageBox*>())
            if (box->isVisible()) return box;
        return nullptr;
    };
    ASSERT_TRUE(test::waitUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->informativeText().toStdString(),
              "“First.json” was not opened: “Second.json” was opened after it.");
    QTest::keyClick(alert(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !store.error && alert() == nullptr; }));
    EXPECT_FALSE(store.dirty) << "nothing was edited in the project just opened";

    app.delegate().open({QString::fromStdString((root / "First.json").string())}, QDir::currentPath());
    ASSERT_TRUE(test::waitUntil([&] { return store.project.name == "First" && !store.projectBusy(); }));
    EXPECT_TRUE(fixture.dialogs->confirmations.empty());
    EXPECT_FALSE(store.error);
    window.close();
}

} // namespace app_window_test
} // namespace zb
