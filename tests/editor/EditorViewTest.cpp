/*
 * Drives a real editor window over a fresh store and checks what its widgets show. A test changes
 * the store or the view state, or sends shortcuts and mouse events, and then reads child widgets
 * looked up by object name. Changes to the store's fields reach the widgets only after
 * markChanged() and some turns of the event loop, so the usual order is change, markChanged(),
 * settle(), check. Flags of the view state and divider drags are read back at once, while widths
 * and heights need a layout pass first. Video output goes to a recording platform, which notes the
 * frames asked for and opens no window.
 */
#include "editor/EditorView.h"

#include "../store/StoreTestSupport.h"
#include "editor/EditorViewState.h"
#include "editor/ExportProgressSheet.h"
#include "editor/HeaderBar.h"
#include "editor/PanelDivider.h"
#include "editor/VideoOutput.h"
#include "editor/ViewShortcut.h"
#include "export/OrganizerHandoff.h"
#include "scoreboard/ScoreboardEditing.h"
#include "scoreboard/ScoreboardInspector.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zb {
namespace editor_view_test {

// Records what the window asks of the video output instead of opening windows.
struct RecordingPlatform : OutputPlatform {
    // Two screens of different sizes side by side, B starting where A ends at x = 1920, so a
    // recorded frame alone tells which screen was chosen.
    std::vector<OutputScreen> list{{"A", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, "A"},
                                   {"B", {1920, 0, 1280, 800}, {1920, 0, 1280, 800}, "B"}};
    // Borrowed from the fixture: the platform is handed over to the view's output controller, and
    // the test still has to read the list. The vector must outlive the view.
    std::vector<std::pair<std::optional<QString>, QRect>>* made;
    explicit RecordingPlatform(std::vector<std::pair<std::optional<QString>, QRect>>* m) : made(m) {}
    struct Window : OutputWindow {
        // Flips within the call, so a test can check full screen straight after posting a
        // shortcut, with no transition to wait for.
        bool full = false;
        bool isFullScreen() const override { return full; }
        QRect frame() const override { return {}; }
        void setFrame(const QRect&) override {}
        std::optional<QString> screenId() const override { return std::nullopt; }
        void toggleFullScreen() override { full = !full; }
        void raiseAndActivate() override {}
        void close() override {}
    };
    std::vector<OutputScreen> screens() const override { return list; }
    // The main screen is A while the key window's screen below is B. Keeping them different lets a
    // test tell which of the two a request without a screen number fell back to.
    std::optional<OutputScreen> mainScreen() const override { return list[0]; }
    QWidget* keyEditorWindow() const override { return nullptr; }
    std::optional<OutputScreen> keyWindowScreen() const override { return list[1]; }
    void activate(QWidget*) override {}
    std::unique_ptr<OutputWindow> makeWindow(const QRect& frame, const QString&, EditorStore&,
                                             VideoOutputController&) override {
        // The screen id is left empty for each window; tests compare the frame only.
        made->push_back({std::nullopt, frame});
        return std::make_unique<Window>();
    }
    // The callback is dropped, so the screen list stays as it is for the whole test.
    void observeScreens(std::function<void()>) override {}
};

// Member order matters: the store is made from the fixture, and `made` is declared before the view
// because the view's platform writes into it.
struct EditorViewTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    std::vector<std::pair<std::optional<QString>, QRect>> made;
    std::unique_ptr<EditorView> view;

    void SetUp() override {
        // Switched off before the view is built, so the view starts from a store that is already
        // past the project start.
        store->setShowingProjectStart(false);
        view = std::make_unique<EditorView>(*store);
        view->setVideoOutput(
            std::make_unique<VideoOutputController>(std::make_unique<RecordingPlatform>(&made)));
        view->resize(EditorView::defaultSize);
        view->show();
    }
    // The view goes first, while the store it refers to and the list its platform points to are
    // still alive.
    void TearDown() override { view.reset(); }
    // The condition is never true, so this always waits out its full limit of 30. It suits checks
    // that something did not happen; for a result that may take several layout passes, wait on the
    // result itself with a longer limit.
    void settle() {
        test::waitUntil([] { return false; }, 30);
    }
    EditorViewState& state() { return view->viewState(); }
    // Gives null when no child of type T has that object name. Most callers use the result
    // unchecked, so renaming a widget in the editor crashes these tests instead of failing an
    // expectation.
    template <typename T = QWidget> T* child(const char* name) { return view->findChild<T*>(name); }
    // Goes through the one shared centre, as a menu command would; `object` says which store the
    // shortcut is meant for.
    void post(QObject* object, QVariantMap info) { ViewShortcutCenter::shared().post(object, info); }
};

TEST_F(EditorViewTest, OpensAtItsDefaultSizeAndCannotBeMadeSmaller) {
    EXPECT_EQ(view->sizeHint(), QSize(1440, 930));
    EXPECT_EQ(view->minimumSize(), QSize(1120, 760));
    // The result of the wait is ignored on purpose: if it times out, the expectation below reports
    // the height actually reached.
    test::waitUntil([&] { return child("timelineRow")->height() == 238; }, 3000);
    EXPECT_EQ(child("timelineRow")->height(), 238);
    EXPECT_EQ(child("libraryColumn")->width(), 220);
    EXPECT_EQ(child("inspectorColumn")->width(), 224);

    // At the least window the timeline takes its 48 % of 760, 365, as dragged up to 400.
    state().setTimelineSize(400);
    // The limit here is the window's share and not the dragged size: 0.48 × 760 = 364.8, less than
    // 400, which lands on 365 whole pixels.
    view->resize(1120, 760);
    test::waitUntil([&] { return child("timelineRow")->height() == 365; }, 3000);
    EXPECT_EQ(child("timelineRow")->height(), 365);
    // A shorter (compact) window's timeline gives way so the picture stays 560 wide.
    view->setMinimumSize(0, 0);
    // Possible only because the minimum size was just lifted; with 1120 × 760 still in force Qt
    // would keep the height at 760.
    view->resize(1120, 720);
    const QWidget* viewer = view->viewerWidget();
    // Width of the largest 16:9 picture that fits the viewer less 2 pixels each way. For 560 the
    // viewer must be at least 562 wide and 317 high, as 315 × 16 / 9 = 560. The sizes are read
    // anew at each call, so it can be polled.
    const auto pictureWidth = [&] {
        return std::min(viewer->width() - 2.0, (viewer->height() - 2.0) * 16 / 9);
    };
    // The timeline gives way over more than one layout pass; a loaded machine takes longer.
    test::waitUntil([&] { return std::abs(pictureWidth() - 560) <= 1; }, 3000);
    // 0.48 × 720 = 345.6 is what the timeline would get if it did not give way to the picture.
    EXPECT_LT(child("timelineRow")->height(), 0.48 * 720);
    EXPECT_NEAR(pictureWidth(), 560, 1);
}

TEST_F(EditorViewTest, ViewShortcutsActOnlyForThisWindowsStore) {
    // A second store with its own fixture stands for another window's project; a shortcut posted
    // for it must leave this view alone.
    test::StoreFixture otherFixture;
    auto other = otherFixture.make();
    post(other.get(), {{"action", "library"}});
    post(nullptr, {{"action", "library"}});
    post(view.get(), {{"action", "library"}}); // an object that is not a store
    EXPECT_FALSE(state().libraryHidden());

    // The rows build on each other: each lists all three flags after the rows above it have run
    // too. The second row still expects the library hidden because the first one hid it.
    // Reordering rows changes the expected values.
    struct Case {
        const char* action;
        bool library, inspector, timeline;
    } toggles[] = {
        {"library", true, false, false},
        {"inspector", true, true, false},
        {"timeline", true, true, true},
        {"unknown", true, true, true},
    };
    for (const Case& c : toggles) {
        post(store.get(), {{"action", c.action}});
        EXPECT_EQ(state().libraryHidden(), c.library) << c.action;
        EXPECT_EQ(state().inspectorHidden(), c.inspector) << c.action;
        EXPECT_EQ(state().timelineHidden(), c.timeline) << c.action;
    }
    // isHidden() reads the widget's own flag, so no layout pass is needed before this check.
    EXPECT_TRUE(child("libraryColumn")->isHidden());
    EXPECT_TRUE(child("timelineRow")->isHidden());

    // Focus mode: toggling the library changes the flag without showing anything.
    state().setLibraryWidth(300);
    // The table left the library hidden, so this shows it again, now 300 wide. Under focus mode
    // the next two posts hide and show it once more: the flag ends at false, yet the column has to
    // stay out of sight.
    post(store.get(), {{"action", "library"}});
    state().setFocusMode(true);
    post(store.get(), {{"action", "library"}});
    post(store.get(), {{"action", "library"}});
    EXPECT_FALSE(state().libraryHidden());
    EXPECT_TRUE(child("libraryColumn")->isHidden());
    EXPECT_TRUE(child("libraryDivider")->isHidden());

    // Reset has something to undo in each part: focus mode is on, the inspector and timeline are
    // still hidden from the table, and the library width is 300.
    post(store.get(), {{"action", "reset"}});
    EXPECT_FALSE(state().focusMode());
    EXPECT_FALSE(state().inspectorHidden() || state().timelineHidden() || state().libraryHidden());
    EXPECT_EQ(state().libraryWidth(), 220);
    // The flags and the stored width change at once, but the column's real width follows only
    // after a layout pass.
    settle();
    EXPECT_FALSE(child("libraryColumn")->isHidden());
    EXPECT_EQ(child("libraryColumn")->width(), 220);
}

TEST_F(EditorViewTest, DisplayShortcutsShowTheOutputOnAnExistingScreenOnly) {
    // Display numbers count from 0, so with two screens 0 and 1 are valid and 2 is the first one
    // out of range.
    post(store.get(), {{"display", 2}}); // only two screens
    post(store.get(), {{"display", -1}});
    post(store.get(), {{"display", "1"}}); // not an integer
    EXPECT_TRUE(made.empty());
    post(store.get(), {{"display", 1}});
    ASSERT_EQ(made.size(), 1u);
    // Screen B with a margin of 40 on each side: x = 1920 + 40, width = 1280 - 80, height = 800 -
    // 80.
    EXPECT_EQ(made[0].second, QRect(1960, 40, 1200, 720));
    EXPECT_TRUE(view->videoOutput().window()->isFullScreen());

    // The recording window's close() does nothing, so the controller is told by hand that the
    // window is gone. The next request then makes a new window, which adds an entry to `made`.
    view->videoOutput().windowWillClose();
    post(store.get(), {{"action", "window"}});
    ASSERT_EQ(made.size(), 2u);
    // Screen A with the same margin of 40: 1920 - 80 = 1840 and 1080 - 80 = 1000.
    EXPECT_EQ(made[1].second, QRect(40, 40, 1840, 1000)) << "no screen given: the main screen";
    EXPECT_FALSE(view->videoOutput().window()->isFullScreen());

    view->videoOutput().windowWillClose();
    post(store.get(), {{"action", "fullscreen"}});
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[2].second, QRect(1960, 40, 1200, 720)) << "the key window's screen";
}

TEST_F(EditorViewTest, TitleLibraryRequestsSelectTheTitlesTabEvenWhileHidden) {
    state().setLibraryHidden(true);
    // A counter and not a flag: the view acts when the number has changed since it last looked, so
    // nobody has to reset it.
    store->titleLibraryRequest += 1;
    store->markChanged();
    settle();
    EXPECT_EQ(state().libraryTab(), 2);
    state().setLibraryTab(0);
    // The count is still the same, so this update must not pull the user back from the tab chosen
    // in the meantime.
    store->markChanged(); // no new request
    settle();
    EXPECT_EQ(state().libraryTab(), 0);
}

TEST_F(EditorViewTest, MissingMediaBannerCountsAndGoes) {
    EXPECT_TRUE(child("missingMediaBanner")->isHidden());
    // Random ids match no media of the project, so the banner's number comes from missingMedia
    // alone.
    store->missingMedia = {Uuid::random(), Uuid::random()};
    store->markChanged();
    settle();
    EXPECT_FALSE(child("missingMediaBanner")->isHidden());
    EXPECT_EQ(child<QLabel>("missingMediaCount")->text(), "映像が見つかりません（2件）");
    {
        // There is no settle() in this block: the label has to change its language as soon as the
        // scope begins. The scope ends with the block, and the language goes back with it.
        test::LanguageScope english(DisplayLanguage::en);
        EXPECT_EQ(child<QLabel>("missingMediaCount")->text(), "Missing media (2)");
    }
    EXPECT_TRUE(child<QPushButton>("relinkButton")->isEnabled())
        << "the timeline panel installs the relink sheet";
    store->missingMedia.clear();
    store->markChanged();
    settle();
    EXPECT_TRUE(child("missingMediaBanner")->isHidden());
}

TEST_F(EditorViewTest, HeaderFollowsDirtyClipsAndTheOrganizerHandoff) {
    auto* dot = child("dirtyDot");
    auto* exportButton = child<QPushButton>("exportButton");
    auto* returnButton = child<QPushButton>("returnToOrganizerButton");
    EXPECT_FALSE(dot->property("dirty").toBool());
    EXPECT_EQ(child("projectLine")->toolTip(), "保存済み");
    EXPECT_TRUE(child<QPushButton>("importButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("saveButton")->isEnabled());
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_TRUE(returnButton->isHidden());

    int exports = 0, returns = 0;
    // Having a command is not enough to enable the button; the project must hold a clip as well.
    view->header().setExportCommand([&] { ++exports; });
    view->header().setReturnToOrganizerCommand([&] { ++returns; });
    EXPECT_FALSE(exportButton->isEnabled()) << "no clips";

    const Media m = test::footage();
    store->project = test::timeline({m}, {test::videoClip(m, 0, 100)});
    // A default-made handoff is enough: its presence, not its contents, brings up the return
    // button.
    store->project.organizerHandoff = OrganizerHandoff{};
    store->dirty = true;
    store->markChanged();
    settle();
    EXPECT_TRUE(dot->property("dirty").toBool());
    EXPECT_EQ(child("projectLine")->toolTip(), "未保存の変更があります");
    EXPECT_TRUE(exportButton->isEnabled());
    EXPECT_FALSE(returnButton->isHidden());
    EXPECT_TRUE(returnButton->isEnabled());
    {
        test::LanguageScope english(DisplayLanguage::en);
        EXPECT_EQ(child("projectLine")->toolTip(), "Unsaved changes");
        EXPECT_EQ(child<QPushButton>("saveButton")->text(), "Save");
        EXPECT_EQ(child<QToolButton>("projectMenu")->text(), "Project");
        EXPECT_EQ(returnButton->text(), "Back to PLIMSOVARKET");
        EXPECT_EQ(returnButton->toolTip(),
                  "Exports the edit with sound and goes back to PLIMSOVARKET automatically");
    }
    // Checks that the texts return to Japanese once the English scope has ended.
    EXPECT_EQ(child<QPushButton>("saveButton")->text(), "保存");
    EXPECT_EQ(returnButton->text(), "PLIMSOVARKETへ戻る");
    // A disabled button ignores clicks, so the counts of 1 below also show that both buttons
    // really were enabled.
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QTest::mouseClick(returnButton, Qt::LeftButton);
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(returns, 1);

    store->setProjectBusy(true);
    store->markChanged();
    settle();
    EXPECT_FALSE(returnButton->isEnabled());
    // Busy is cleared before exporting is set, so the second check shows that exporting disables
    // the button by itself.
    store->setProjectBusy(false);
    store->exporting = true;
    store->markChanged();
    settle();
    EXPECT_FALSE(returnButton->isEnabled());
}

TEST_F(EditorViewTest, ExportSheetStaysUpWhileExportingAndReportsAFailureAfterwards) {
    int cancels = 0;
    store->exporting = true;
    // Percentages are cut off and not rounded, so 0.999 shows as 99% and an export does not look
    // finished too early.
    store->exportProgress = 0.999;
    store->exportStage = "Encoding";
    store->markChanged();
    settle();
    auto* sheet = view->findChild<ExportProgressSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel*>("exportPercentage")->text(), "99%");
    EXPECT_TRUE(sheet->findChild<QLabel*>("exportRange")->isHidden());

    auto* cancel = sheet->findChild<QPushButton*>("exportCancel");
    QTest::mouseClick(cancel, Qt::LeftButton); // no task: nothing happens
    store->cancelExportTask = [&] { ++cancels; };
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancels, 1);

    // Escape and close() are two separate ways to dismiss a dialog, and the sheet must withstand
    // both while the export runs.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    settle();
    EXPECT_TRUE(sheet->isVisible()) << "the user cannot dismiss it";

    // A failure reported during the export waits in exportFailure. Only when exporting turns false
    // does it move to `error`, leaving exportFailure empty.
    store->exportFailure = "Disk full";
    store->markChanged();
    settle();
    EXPECT_FALSE(store->error) << "not while the sheet is up";

    store->exporting = false;
    store->markChanged();
    settle();
    // The sheet has left the view by now, so `sheet` and `cancel` must not be used from here on.
    EXPECT_EQ(view->findChild<ExportProgressSheet*>(), nullptr);
    EXPECT_EQ(store->error, "Disk full");
    EXPECT_FALSE(store->exportFailure);
}

TEST_F(EditorViewTest, DropAddsImagesInOrderThenImportsTheRestAndRefusesRemoteFiles) {
    std::vector<std::pair<std::filesystem::path, std::size_t>> images;
    // Stands in for the real insertion and notes the index each image was given. It also appends
    // one clip per image, so the project has grown by the time the rest of the drop is handled.
    store->insertImageClips = [&](const std::vector<std::filesystem::path>& dropped, std::size_t index) {
        for (const auto& p : dropped) {
            images.push_back({p, index});
            store->project.segments.push_back(test::videoClip(test::footage(), 0, 10));
        }
    };
    // An empty drop is turned down; the mixed one below is accepted although one of its files is
    // refused.
    EXPECT_FALSE(view->handleMediaDrop({}));
    EXPECT_TRUE(
        view->handleMediaDrop({QUrl::fromLocalFile("/m/a.png"), QUrl("https://host/x.mp4"),
                               QUrl::fromLocalFile("/m/b.jpeg"), QUrl::fromLocalFile("/m/missing.mp4")}));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0], (std::pair<std::filesystem::path, std::size_t>{"/m/a.png", 0}));
    EXPECT_EQ(images[1], (std::pair<std::filesystem::path, std::size_t>{"/m/b.jpeg", 0})); // one drop
    // The import is still running when handleMediaDrop() returns, so busy is seen here first and
    // its end is awaited further down.
    EXPECT_TRUE(store->projectBusy()) << "the movie goes to the import";
    ASSERT_TRUE(store->error);
    EXPECT_NE(store->error->find("https://host/x.mp4"), std::string::npos);
    // The import reports the missing local movie by name once it has tried it.
    EXPECT_TRUE(test::waitUntil([&] { return !store->projectBusy(); }));
    EXPECT_NE(store->error.value_or("").find("missing.mp4"), std::string::npos);
}

TEST_F(EditorViewTest, DraggingTheLibraryDividerIsClampedAndMeasuredFromThePress) {
    auto* divider = child<PanelDivider>("libraryDivider");
    const QPoint local(5, 200);
    const QPoint global = divider->mapToGlobal(local);
    // Sends a mouse event for a screen position. The local position is worked out anew each time
    // because the divider moves along with the column it resizes. sendEvent() delivers at once, so
    // the state can be checked on the next line.
    auto send = [&](QEvent::Type type, QPoint g, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(divider->mapFromGlobal(g)), QPointF(g), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(divider, &e);
    };
    send(QEvent::MouseMove, global + QPoint(80, 0), Qt::NoButton, Qt::NoButton); // no press: nothing
    EXPECT_EQ(state().libraryWidth(), 220);
    send(QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    // 220 + 500 = 720 is cut to the upper bound of 360.
    send(QEvent::MouseMove, global + QPoint(500, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(state().libraryWidth(), 360);
    // Measured from the press, 220 + 40 = 260. Had the drag gone on from the clamped 360, this
    // would give 360 again.
    send(QEvent::MouseMove, global + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(state().libraryWidth(), 260);
    send(QEvent::MouseMove, global + QPoint(-400, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(state().libraryWidth(), 220);
    send(QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton);
    // With the drag over, the 100 pixels count for nothing; a drag still open would have given
    // 320.
    send(QEvent::MouseMove, global + QPoint(100, 0), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(state().libraryWidth(), 220);

    auto* timelineDivider = child<PanelDivider>("timelineDivider");
    const QPoint t = timelineDivider->mapToGlobal(QPoint(100, 5));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 5), QPointF(t), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(timelineDivider, &press);
    // Both positions move 50 up, local y from 5 to -45. This divider is reversed, so upwards adds:
    // 238 + 50 = 288.
    QMouseEvent up(QEvent::MouseMove, QPointF(100, -45), QPointF(t + QPoint(0, -50)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(timelineDivider, &up);
    EXPECT_EQ(state().timelineSize(), 288) << "dragging up makes the timeline taller";
}

// In the smallest window both side columns dragged to their widest give way to the workspace's
// rows, keep their dragged sizes for a wider window, and a drag starts from the width shown.
TEST_F(EditorViewTest, SideColumnsGiveWayInTheSmallestWindowAndDragFromTheirShownWidth) {
    view->resize(1120, 760);
    state().setLibraryWidth(360);
    state().setInspectorWidth(360);
    settle();
    QWidget* library = child("libraryColumn");
    QWidget* inspector = child("inspectorColumn");
    QWidget* workspace = child("workspace");
    EXPECT_LT(library->width(), 360);
    EXPECT_LT(inspector->width(), 360);
    // 220 and 180 are the lower bounds of the two columns; giving way must stop there.
    EXPECT_GE(library->width(), 220);
    EXPECT_GE(inspector->width(), 180);
    EXPECT_GE(workspace->width(), workspace->minimumSizeHint().width());
    EXPECT_EQ(state().libraryWidth(), 360) << "the dragged size stays";

    auto* divider = child<PanelDivider>("libraryDivider");
    // The shown width, less than the stored 360. The drag has to start from here, or moving 20 to
    // the left would store 340 and the column might not move at all.
    const int before = library->width();
    const QPoint global = divider->mapToGlobal(QPoint(5, 200));
    const auto send = [&](QEvent::Type type, QPoint g, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(divider->mapFromGlobal(g)), QPointF(g), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(divider, &e);
    };
    send(QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, global + QPoint(-20, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, global + QPoint(-20, 0), Qt::LeftButton, Qt::NoButton);
    settle();
    // Holds only while `before` is at least 240; below that the result would be clamped to 220.
    EXPECT_EQ(state().libraryWidth(), before - 20);
    EXPECT_LT(library->width(), before) << "the column follows the pointer at once";

    view->resize(1920, 1200);
    // The drag replaced the library's stored 360, so it is set again. The inspector was not
    // touched and must return to 360 from its stored size alone.
    state().setLibraryWidth(360);
    settle();
    EXPECT_EQ(library->width(), 360);
    EXPECT_EQ(inspector->width(), 360);
}

TEST_F(EditorViewTest, SlotsTakeTheirPanelsAndPanelsFindTheirWindow) {
    // Made without a parent; once placed in its slot, enclosing() can lead from the panel back to
    // the view that holds it.
    auto* bar = new QLabel("bar");
    auto* viewer = new QLabel("viewer");
    view->setWorkspaceBarWidget(bar);
    view->setViewerWidget(viewer);
    EXPECT_EQ(view->workspaceBarWidget(), bar);
    EXPECT_EQ(view->viewerWidget(), viewer);
    EXPECT_EQ(EditorView::enclosing(bar), view.get());
    EXPECT_EQ(EditorView::enclosing(viewer), view.get());

    auto* picker = new QLabel("picker");
    view->setOrganizerPickerWidget(picker);
    EXPECT_TRUE(child("organizerPickerSlot")->isHidden()) << "no organizer timelines";
    // The slot's visibility follows the project and not whether a picker was installed.
    store->project.organizerTimelineID = Uuid::random();
    store->markChanged();
    settle();
    EXPECT_FALSE(child("organizerPickerSlot")->isHidden());
}

TEST_F(EditorViewTest, TheInspectorColumnShowsTheScoreboardPanelWhileABoardIsSelected) {
    const Media m = test::medium(30, 1000);
    store->project = test::withHolds(test::timeline({m}, {test::videoClip(m, 0, 300)}));
    store->normalize();
    settle();
    QWidget* column = view->inspectorWidget();
    ASSERT_NE(column, nullptr);
    // Found before any board exists: the panel is made in advance and only shown or hidden later.
    auto* panel = column->findChild<ScoreboardInspector*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());

    // The new board also becomes the selected graphic, which is what brings up the panel.
    addScoreboard(*store);
    settle();
    EXPECT_TRUE(panel->isVisible());
    store->setSelectedGraphic(std::nullopt);
    store->markChanged();
    settle();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(column->findChild<ScoreboardInspector*>(), panel) << "kept, not made again";
}

TEST_F(EditorViewTest, RelinkOpensTheInstalledSheetAndClosingItWritesBack) {
    // Turns null by itself when the dialog is deleted, so the checks below cannot touch a dead
    // sheet.
    QPointer<QDialog> sheet;
    // The view calls this when the sheet is to open, and the dialog gets the parent handed in
    // here.
    view->setReconnectSheet([&](EditorStore&, QWidget* parent) {
        sheet = new QDialog(parent);
        return sheet.data();
    });
    store->missingMedia = {Uuid::random()};
    store->markChanged();
    settle();
    auto* relink = child<QPushButton>("relinkButton");
    ASSERT_TRUE(relink->isEnabled());
    QTest::mouseClick(relink, Qt::LeftButton);
    settle();
    EXPECT_TRUE(store->showingReconnect);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    // Dismissing the dialog must clear showingReconnect in the store, or the flag would still
    // claim an open sheet.
    sheet->reject();
    settle();
    EXPECT_FALSE(store->showingReconnect);
}

TEST_F(EditorViewTest, DividerHighlightsWhileHovered) {
    auto* divider = child<PanelDivider>("inspectorDivider");
    const QPoint edge(1, 5); // away from the grip in the middle
    // grab() paints the widget as it is now, so states can be compared by the colour of one pixel.
    const QColor plain = divider->grab().toImage().pixelColor(edge);
    // Sent by hand, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(divider->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(divider, &enter);
    EXPECT_TRUE(divider->hovered());
    const QColor hovered = divider->grab().toImage().pixelColor(edge);
    EXPECT_NE(plain, hovered);
    EXPECT_GT(hovered.green(), plain.green()) << "the accent shows through";
    const QImage drawn = divider->grab().toImage();
    // Compared with the hovered colour, not the plain one, as the highlight is still on in this
    // picture.
    EXPECT_NE(drawn.pixelColor(5, divider->height() / 2), hovered) << "the grip sits in the middle";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(divider, &leave);
    // Leaving must bring back exactly the first colour, with no trace of the highlight.
    EXPECT_EQ(divider->grab().toImage().pixelColor(edge), plain);
}

} // namespace editor_view_test
} // namespace zb
