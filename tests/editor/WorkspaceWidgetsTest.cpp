// The workspace rows and the library driven as the user drives them, on a real store holding the
// demo project (video, freeze, freeze, video; the second freeze selected).

#include "editor/ClipRangeRow.h"
#include "editor/LibrarySidebar.h"
#include "editor/PendingPointsRow.h"
#include "editor/ShortcutHintRow.h"
#include "editor/TransportRow.h"
#include "editor/ViewerArea.h"
#include "editor/WorkspaceTopBar.h"

#include "app/StudioMaterialRow.h"
#include "model/PlacementHint.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace workspace_widgets_test {

// Holds a store filled with the demo project. Tests declare it before their widgets, so the
// widgets, which refer to the store, are destroyed first.
struct Workspace {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();

    Workspace() { store->startDemo(); }
    // Delivers the store's coalesced change.
    void settle() { QCoreApplication::processEvents(); }
    // Selecting goes through normalize() before the change is delivered, so the widgets see a
    // settled selection when the call returns.
    void select(int index) {
        store->setSelected(index);
        store->normalize();
        settle();
    }
    // The segments are cleared directly in the project, which announces nothing by itself.
    // normalize() then repairs the selection and markChanged() makes the widgets refresh.
    void noClip() {
        store->project.segments.clear();
        store->normalize();
        store->markChanged();
        settle();
    }
    // Looks a child up by type and object name. A miss is recorded as a failure with the name, and
    // the null pointer goes back to the caller.
    template <class T> T* find(QWidget& root, const char* name) {
        T* child = root.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
};

TEST(TransportRow, EnablingFollowsTheClip) {
    Workspace w;
    TransportRow row(*w.store);
    auto* cut = w.find<QPushButton>(row, "transport.cut");
    auto* freeze = w.find<QPushButton>(row, "transport.freeze");
    auto* scrub = w.find<QSlider>(row, "transport.scrub");
    w.settle();
    EXPECT_FALSE(cut->isEnabled()); // a freeze clip
    EXPECT_TRUE(freeze->isEnabled());
    w.select(0);
    EXPECT_TRUE(cut->isEnabled());
    // The slider counts whole steps, so the clip's duration in seconds is multiplied by the steps
    // per second and rounded.
    EXPECT_EQ(scrub->maximum(), int(std::lround(w.store->duration() * TransportRow::sliderStepsPerSecond)));
    w.noClip();
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_FALSE(freeze->isEnabled());
    // The smallest scrub range, 0.001 s at 1000 steps per second, is one step, so the slider never
    // has an empty range.
    EXPECT_EQ(scrub->maximum(), 1); // 0 … 0.001 s
}

TEST(TransportRow, ButtonsSendTheirCommands) {
    Workspace w;
    TransportRow row(*w.store);
    w.select(0);
    auto* audio = w.find<QToolButton>(row, "transport.previewAudio");
    QTest::mouseClick(audio, Qt::LeftButton);
    w.settle();
    EXPECT_TRUE(w.store->previewAudioEnabled());
    // The state is also given in words for assistive tools, not only by the look of the button.
    EXPECT_EQ(audio->accessibleDescription(), "ON");
    QTest::mouseClick(audio, Qt::LeftButton);
    w.settle();
    EXPECT_FALSE(w.store->previewAudioEnabled());

    QTest::mouseClick(w.find<QToolButton>(row, "transport.play"), Qt::LeftButton);
    // Read without settle(): the click changes the rate directly, and only the widgets wait for
    // the coalesced change.
    EXPECT_NE(w.store->rate(), 0);
    QTest::mouseClick(w.find<QToolButton>(row, "transport.play"), Qt::LeftButton);
    EXPECT_EQ(w.store->rate(), 0);

    const double before = w.store->localTime;
    QTest::mouseClick(w.find<QToolButton>(row, "transport.stepForward"), Qt::LeftButton);
    EXPECT_GT(w.store->localTime, before);

    const std::size_t clips = w.store->project.segments.size();
    // Puts the playhead inside the clip, away from its start, so the cut has something on both
    // sides and one clip becomes two.
    w.store->localTime = 1;
    QTest::mouseClick(w.find<QPushButton>(row, "transport.cut"), Qt::LeftButton);
    EXPECT_EQ(w.store->project.segments.size(), clips + 1);
}

TEST(TransportRow, ScrubbingPausesAndHoldsAgainstPlayback) {
    Workspace w;
    TransportRow row(*w.store);
    w.select(0);
    auto* scrub = w.find<QSlider>(row, "transport.scrub");
    w.store->togglePlayback();
    // Any id will do here; the test only needs a preview in progress that scrubbing has to end.
    w.store->movementPreviewID = Uuid::random();
    // Marks the handle as held, as a mouse press would, which is the state that shields it from
    // store changes below.
    scrub->setSliderDown(true);
    scrub->setValue(2500);
    EXPECT_EQ(w.store->rate(), 0);
    EXPECT_EQ(w.store->movementPreviewID, std::nullopt);
    // 2500 steps at 1000 steps per second put the playhead at 2.5 s.
    EXPECT_DOUBLE_EQ(w.store->localTime, 2.5);
    // A store change while the handle is held does not pull it back, and the slider stays the same widget.
    w.store->localTime = 0.2;
    w.store->markChanged();
    w.settle();
    EXPECT_EQ(scrub->value(), 2500);
    EXPECT_EQ(row.findChild<QSlider*>("transport.scrub"), scrub);
    scrub->setSliderDown(false);
    // After the release the slider follows the playhead again. The signal is handled at once, so
    // 0.2 s shows as 200 without settle().
    emit w.store->playheadMoved();
    EXPECT_EQ(scrub->value(), 200);
}

TEST(ClipRangeRow, MarksDecideWhatIsShownAndEnabled) {
    Workspace w;
    ClipRangeRow row(*w.store);
    // Child widgets report isVisible() only when their parent is shown too, so the row must be
    // shown before the checks.
    row.show();
    w.settle();
    auto* clear = w.find<QToolButton>(row, "range.clear");
    auto* trim = w.find<QToolButton>(row, "range.trim");
    // These two are menu actions rather than widgets, but they are still children of the row and
    // can be found by name.
    auto* keep = w.find<QAction>(row, "range.keep");
    auto* remove = w.find<QAction>(row, "range.delete");
    EXPECT_TRUE(row.isVisible());
    EXPECT_FALSE(trim->isVisible()); // a freeze clip has no trim menu
    w.select(0);
    EXPECT_TRUE(trim->isVisible());
    EXPECT_FALSE(clear->isVisible());

    w.store->localTime = 1;
    QTest::mouseClick(w.find<QToolButton>(row, "range.in"), Qt::LeftButton);
    w.settle();
    // One second into a clip at 30 frames per second is frame 30.
    ASSERT_EQ(w.store->inFrame, 30);
    EXPECT_TRUE(clear->isVisible()); // only IN set
    EXPECT_FALSE(keep->isEnabled());
    // OUT on the same frame as IN makes an empty range, so both trim actions must stay disabled.
    w.store->outFrame = 30;
    w.store->markChanged();
    w.settle();
    EXPECT_FALSE(keep->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    // From 30 to 90 the marks are in order and apart, which is what enables the actions.
    w.store->outFrame = 90;
    w.store->markChanged();
    w.settle();
    EXPECT_TRUE(keep->isEnabled());
    EXPECT_TRUE(remove->isEnabled());

    QTest::mouseClick(clear, Qt::LeftButton);
    w.settle();
    EXPECT_FALSE(w.store->hasExportRangeMarks());
    EXPECT_FALSE(clear->isVisible());
    w.noClip();
    // Without a clip the whole row goes, not just its buttons.
    EXPECT_FALSE(row.isVisible());
}

TEST(PendingPointsRow, CountsPointsAndCancelsTheMode) {
    Workspace w;
    PendingPointsRow row(*w.store);
    row.show();
    auto* content = w.find<QWidget>(row, "pendingPoints.content");
    w.settle();
    EXPECT_FALSE(content->isVisible());
    // The row keeps its 20 pixels even when its content is hidden, so the layout around it does
    // not jump when points appear. The same height is checked again below with the content
    // visible.
    EXPECT_EQ(row.height(), 20);
    // Protecting is one of the modes that collect points, and it lets the test see that cancel
    // leaves the mode as well.
    w.store->setProtecting(true);
    w.store->pendingPoints = {{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}};
    w.store->markChanged();
    w.settle();
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(w.find<QLabel>(row, "pendingPoints.count")->text(), "3 点");
    EXPECT_EQ(row.height(), 20);
    QTest::mouseClick(w.find<QToolButton>(row, "pendingPoints.cancel"), Qt::LeftButton);
    w.settle();
    // Cancel does more than drop the points: it also clears the tool and ends protecting, so the
    // next click on the picture does not start a new set.
    EXPECT_TRUE(w.store->pendingPoints.empty());
    EXPECT_EQ(w.store->tool(), std::nullopt);
    EXPECT_FALSE(w.store->protecting());
    EXPECT_FALSE(content->isVisible());
}

TEST(ShortcutHintRow, ArmedToolReplacesTheKeyHints) {
    Workspace w;
    ShortcutHintRow row(*w.store);
    row.show();
    w.settle();
    auto* key = w.find<QLabel>(row, "hint.key0");
    auto* hint = w.find<QLabel>(row, "hint.tool");
    EXPECT_TRUE(key->isVisible());
    EXPECT_EQ(key->text(), "J K L  再生");
    w.store->setTool(GraphicKind::arrow);
    w.settle();
    EXPECT_FALSE(key->isVisible());
    // The expected text comes from the same rule function, so the test ties the label to the rule
    // and not to one wording.
    EXPECT_EQ(hint->text().toStdString(), pointerPlacementHint(GraphicKind::arrow));
    // Disarming the tool must bring the key hints back, as the two share the row and take turns.
    w.store->setTool(std::nullopt);
    w.settle();
    EXPECT_TRUE(key->isVisible());
}

TEST(WorkspaceTopBar, ControlsFollowTheClip) {
    Workspace w;
    WorkspaceTopBar bar(*w.store);
    bar.show();
    auto* badge = w.find<QLabel>(bar, "top.badge");
    auto* original = w.find<QToolButton>(bar, "top.original");
    auto* margins = w.find<QToolButton>(bar, "top.margins");
    auto* protect = w.find<QToolButton>(bar, "top.protect");
    w.settle();
    EXPECT_EQ(badge->text(), "FREEZE");
    EXPECT_TRUE(original->isVisible());
    EXPECT_TRUE(protect->isVisible());

    QTest::mouseClick(original, Qt::LeftButton);
    EXPECT_TRUE(w.store->hiddenGraphics);
    // A request is a counter that goes up with each click, not a flag. Two clicks with no event
    // processing between them therefore still count as two.
    const auto requests = w.store->viewerMarginRequest;
    QTest::mouseClick(margins, Qt::LeftButton);
    QTest::mouseClick(margins, Qt::LeftButton);
    EXPECT_EQ(w.store->viewerMarginRequest, requests + 2);

    w.select(0);
    EXPECT_EQ(badge->text(), "VIDEO");
    EXPECT_FALSE(original->isVisible());
    EXPECT_FALSE(protect->isVisible());

    // Segment 1 is the first freeze. As a title card it keeps the button for the original picture
    // but loses the protect button.
    w.store->project.segments[1].titleCard = true;
    w.select(1);
    EXPECT_EQ(badge->text(), "TITLE");
    EXPECT_TRUE(original->isVisible());
    EXPECT_FALSE(protect->isVisible());

    // With no segment the bar falls back to the video wording, and the margins button stays in
    // place but disabled.
    w.noClip();
    EXPECT_EQ(badge->text(), "VIDEO");
    EXPECT_EQ(w.find<QLabel>(bar, "top.motto")->text(), "プレーを見つける。");
    EXPECT_FALSE(margins->isEnabled());
    EXPECT_FALSE(original->isVisible());
    // These controls do not depend on a clip and must stay reachable in an empty project.
    for (const char* present : {"top.view", "top.fit", "top.focus", "top.clipSettings"})
        EXPECT_TRUE(w.find<QToolButton>(bar, present)->isVisible()) << present;
    const auto resets = w.store->viewerResetRequest;
    QTest::mouseClick(w.find<QToolButton>(bar, "top.fit"), Qt::LeftButton);
    EXPECT_EQ(w.store->viewerResetRequest, resets + 1);
}

TEST(WorkspaceTopBar, ViewMenuAsksTheWindow) {
    Workspace w;
    WorkspaceTopBar bar(*w.store);
    // One list collects all three output signals, so the comparison below also checks their order
    // and that none was sent twice.
    std::vector<std::string> outputs;
    QObject::connect(&bar, &WorkspaceTopBar::videoFullScreenRequested, [&] { outputs.push_back("full"); });
    QObject::connect(&bar, &WorkspaceTopBar::videoWindowRequested, [&] { outputs.push_back("window"); });
    QObject::connect(&bar, &WorkspaceTopBar::videoDisplayRequested,
                     [&](int i) { outputs.push_back("display " + std::to_string(i)); });
    bool resetAsked = false, libraryHidden = false, focusAsked = false;
    QObject::connect(&bar, &WorkspaceTopBar::resetLayoutRequested, [&] { resetAsked = true; });
    QObject::connect(&bar, &WorkspaceTopBar::libraryHiddenChanged,
                     [&](bool hidden) { libraryHidden = hidden; });
    QObject::connect(&bar, &WorkspaceTopBar::focusModeToggled, [&] { focusAsked = true; });
    // The menu is never opened here, so its entries are filled in by a direct call before they are
    // looked up.
    bar.fillViewMenu();
    const auto actions = bar.viewMenu()->actions();
    // Three toggles, reset, a divider, two output entries, one entry per screen.
    EXPECT_EQ(actions.size(), 7 + QGuiApplication::screens().size());
    // The library starts out shown, so the first trigger hides it and the signal carries true.
    w.find<QAction>(bar, "view.library")->trigger();
    w.find<QAction>(bar, "view.reset")->trigger();
    w.find<QAction>(bar, "view.fullscreen")->trigger();
    w.find<QAction>(bar, "view.window")->trigger();
    // The action's name counts screens from 1 while the signal carries an index from 0, so
    // view.display1 is logged as display 0.
    w.find<QAction>(bar, "view.display1")->trigger();
    EXPECT_TRUE(libraryHidden);
    EXPECT_TRUE(resetAsked);
    EXPECT_EQ(outputs, (std::vector<std::string>{"full", "window", "display 0"}));
    EXPECT_EQ(w.find<QAction>(bar, "view.display1")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::META | Qt::ALT | Qt::Key_1));

    auto* focus = w.find<QToolButton>(bar, "top.focus");
    QTest::mouseClick(focus, Qt::LeftButton);
    EXPECT_TRUE(focusAsked);
    // The mode is set from outside, as the owner of the bar does after the signal, and the label
    // then offers the way back.
    bar.setFocusMode(true);
    EXPECT_EQ(focus->text(), "編集に戻る");
}

TEST(ViewerArea, InvitationBadgeAndAnalysisCancel) {
    Workspace w;
    ViewerArea area(*w.store);
    // A fixed size lets the corner position of the button be checked exactly.
    area.resize(800, 450);
    area.show();
    w.settle();
    auto* invitation = w.find<QWidget>(area, "viewer.invitation");
    auto* badge = w.find<QLabel>(area, "viewer.rateBadge");
    auto* fullScreen = w.find<QAbstractButton>(area, "viewer.fullScreen");
    EXPECT_FALSE(invitation->isVisible());
    EXPECT_TRUE(fullScreen->isVisible());
    EXPECT_FALSE(badge->isVisible());
    // The button's last pixel is expected at 788, 438. QRect::bottomRight() is the last pixel
    // inside the rectangle, which accounts for one of the subtracted ones.
    EXPECT_TRUE(fullScreen->geometry().bottomRight() == QPoint(800 - 1 - 1 - 10, 450 - 1 - 1 - 10));

    w.store->setRate(-0.5);
    w.settle();
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), "◀ 0.5×");
    // The badge lies over the picture, so mouse events must pass through it to what is below.
    EXPECT_TRUE(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
    w.store->setRate(0);

    // The state is filled in by hand, so the panel can be tested without running an analysis.
    w.store->trackingAnalysis =
        TrackingAnalysisState{.operation = "Tracking", .sourceDurations = {2}, .currentFraction = 0.5};
    w.store->markChanged();
    w.settle();
    auto* analysis = w.find<QWidget>(area, "viewer.analysis");
    EXPECT_TRUE(analysis->isVisible());
    // The area is 800 wide, so this shows that the panel has a width limit and does not stretch
    // with the viewer.
    EXPECT_LE(analysis->width(), 420);
    {
        // The status text is made at the moment of the click, so the click itself has to happen
        // inside the English scope.
        test::LanguageScope english(DisplayLanguage::en);
        QTest::mouseClick(w.find<QToolButton>(area, "viewer.analysisCancel"), Qt::LeftButton);
        EXPECT_EQ(w.store->status, "Tracking cancelled");
    }
    w.settle();
    EXPECT_FALSE(analysis->isVisible());

    // Set before the clips go, so a single delivered change brings both the invitation and its
    // footnote up to date.
    w.store->project.mediaStorage = MediaStorage::copy;
    w.noClip();
    EXPECT_TRUE(invitation->isVisible());
    EXPECT_FALSE(fullScreen->isVisible());
    EXPECT_EQ(w.find<QLabel>(area, "viewer.footnote")->text(), "映像をコピーして管理");
    QTest::mouseClick(w.find<QPushButton>(area, "viewer.chooseVideo"), Qt::LeftButton);
    // The fixture's dialogs record the request instead of opening a window, so the click can be
    // counted.
    EXPECT_EQ(w.fixture.dialogs->opened.size(), 1u);
}

TEST(LibrarySidebar, TheScoreboardRowAddsOrSelectsTheClipsBoard) {
    Workspace w;
    LibrarySidebar library(*w.store);
    library.resize(220, 900);
    library.show();
    w.select(0);
    StudioMaterialRow* row = nullptr;
    for (auto* r : library.findChildren<StudioMaterialRow*>())
        if (r->kind() == GraphicKind::scoreboard) row = r;
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isEnabled());
    // Counts on the selected segment anew at each call, as the click may change its graphics.
    const auto boards = [&] {
        const auto& g = w.store->segment()->graphics;
        return std::count_if(g.begin(), g.end(),
                             [](const Graphic& m) { return m.kind == GraphicKind::scoreboard; });
    };
    const auto before = boards();
    QTest::mouseClick(row, Qt::LeftButton);
    w.settle();
    // If the clip already has a board the click only selects it; otherwise exactly one is added.
    // The count therefore ends at 1 from a start of either 0 or 1.
    EXPECT_EQ(boards(), before + (before == 0 ? 1 : 0));
    ASSERT_TRUE(w.store->graphic());
    EXPECT_EQ(w.store->graphic()->kind, GraphicKind::scoreboard);
    QTest::mouseClick(row, Qt::LeftButton); // again: selects, adds nothing
    w.settle();
    EXPECT_EQ(boards(), before + (before == 0 ? 1 : 0));
    // The flag is set directly, so the row has to learn of it through markChanged() and must
    // refuse clicks during an export.
    w.store->exporting = true;
    w.store->markChanged();
    w.settle();
    EXPECT_FALSE(row->isEnabled());
    w.store->exporting = false;
}

// Rows that show, hide or grow above the part of the library the user scrolled to leave that part
// where it is; at the top, the top stays in view.
TEST(LibrarySidebar, WhatShowsAboveTheScrolledRowsDoesNotMoveThem) {
    Workspace w;
    LibrarySidebar library(*w.store);
    // Kept low on purpose, so the rows do not fit and the page has something to scroll.
    library.resize(220, 420);
    library.show();
    w.select(0);
    auto* area =
        qobject_cast<QScrollArea*>(library.findChild<QStackedWidget*>("library.pages")->currentWidget());
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    StudioMaterialRow* scoreboard = nullptr;
    for (auto* r : library.findChildren<StudioMaterialRow*>())
        if (r->kind() == GraphicKind::scoreboard) scoreboard = r;
    ASSERT_NE(scoreboard, nullptr);
    // Runs the event loop several times, because a change in the rows can lead to further layout
    // and scrolling work that one pass would not finish.
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i)
            QTest::qWait(5);
    };
    // Measures where the row appears in the visible part. That must hold still, while the scroll
    // value itself has to change when content above grows.
    const auto shownAt = [&] { return scoreboard->mapTo(area->viewport(), QPoint()).y(); };
    settle();
    bar->setValue(scoreboard->y() - 20);
    settle();
    // Guards against a page that never scrolled, where the checks below would say nothing about a
    // scrolled position.
    ASSERT_GT(bar->value(), 0);
    // Taken once, before both changes, so showing and then hiding the prompt must each come back
    // to the same place without drifting.
    const int at = shownAt();
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"the tracking pick prompt shows", [&] { w.store->trackingPicking = true; }},
        {"the tracking pick prompt goes", [&] { w.store->trackingPicking = false; }},
    };
    for (const auto& c : changes) {
        const int contentHeight = area->widget()->height();
        c.change();
        w.store->markChanged();
        settle();
        // Without a change in height the position check would pass for no reason, so the change
        // itself is confirmed first.
        EXPECT_NE(area->widget()->height(), contentHeight) << c.what << ": nothing changed above";
        EXPECT_EQ(shownAt(), at) << c.what;
    }
    // At the very top the same change must not be balanced by scrolling, or the new prompt would
    // appear out of sight.
    bar->setValue(0);
    settle();
    w.store->trackingPicking = true;
    w.store->markChanged();
    settle();
    EXPECT_EQ(bar->value(), 0);
}

// On moving video a row of a kind that follows a player starts the tracking pick, while the
// keyboard's tool keys do nothing there.
TEST(LibrarySidebar, RowsOfTrackedKindsStartTrackingOnVideo) {
    Workspace w;
    LibrarySidebar library(*w.store);
    library.resize(220, 900);
    library.show();
    w.select(0);
    ASSERT_EQ(w.store->segment()->kind, Segment::Kind::video);
    const auto row = [&](GraphicKind kind) {
        for (auto* r : library.findChildren<StudioMaterialRow*>())
            if (r->kind() == kind) return r;
        // The cast gives both returns the same type, which the deduced return type of the lambda
        // requires.
        return static_cast<StudioMaterialRow*>(nullptr);
    };
    for (const GraphicKind kind : {GraphicKind::ring, GraphicKind::arrow, GraphicKind::spotlight}) {
        // Ends the pick left by the previous kind, so a true trackingPicking below comes from this
        // click.
        w.store->cancelTracking();
        ASSERT_NE(row(kind), nullptr);
        QTest::mouseClick(row(kind), Qt::LeftButton);
        w.settle();
        EXPECT_TRUE(w.store->trackingPicking) << displayName(kind);
        EXPECT_EQ(w.store->trackingKind, kind);
        // Tracking and an armed tool exclude each other here: the pick starts with no tool set.
        EXPECT_FALSE(w.store->tool());
    }
    // The pick for the spotlight is still active at this point. Choosing a space must end it and
    // arm the tool instead.
    QTest::mouseClick(row(GraphicKind::space), Qt::LeftButton);
    w.settle();
    EXPECT_FALSE(w.store->trackingPicking);
    EXPECT_EQ(w.store->tool(), GraphicKind::space);
}

// Asks for visibility relative to the library, so hidden rows and rows on a page that is not
// current are left out. The scoreboard has its own row outside the counted kinds and is skipped.
std::vector<GraphicKind> shownKinds(QWidget& library) {
    std::vector<GraphicKind> kinds;
    for (auto* row : library.findChildren<StudioMaterialRow*>())
        if (row->isVisibleTo(&library) && row->kind() != GraphicKind::scoreboard)
            kinds.push_back(row->kind());
    return kinds;
}

TEST(LibrarySidebar, TabsAndRowsFollowTheClip) {
    Workspace w;
    LibrarySidebar library(*w.store);
    library.resize(220, 900);
    library.show();
    w.settle();
    // Segments left to right: materials, titles, video, transitions.
    const auto segments = w.find<QWidget>(library, "library.tabs")->findChildren<QToolButton*>();
    ASSERT_EQ(segments.size(), 4);
    // Sorted by x because the order of findChildren() says nothing about the place on screen. The
    // names show that the titles tab, number 2, stands second from the left.
    std::vector<std::pair<int, QString>> byPosition;
    for (QToolButton* b : segments)
        byPosition.emplace_back(b->geometry().x(), b->objectName());
    std::ranges::sort(byPosition);
    EXPECT_EQ(byPosition[0].second, "library.tab.0");
    EXPECT_EQ(byPosition[1].second, "library.tab.2");
    EXPECT_EQ(byPosition[2].second, "library.tab.1");
    EXPECT_EQ(byPosition[3].second, "library.tab.3");
    EXPECT_EQ(w.find<QToolButton>(library, "library.tab.2")->text(), "タイトル");
    QTest::mouseClick(w.find<QToolButton>(library, "library.tab.3"), Qt::LeftButton);
    EXPECT_EQ(library.libraryTab(), 3);
    // Back to the materials page, since rows on a page that is not current would not count as
    // shown.
    library.setLibraryTab(0);

    // The freeze clip: every kind but names, trails and ghosts; no tracking block.
    EXPECT_EQ(shownKinds(library).size(), 22u - 3u);
    EXPECT_EQ(w.find<QLabel>(library, "library.prompt")->text(), "素材を選んで、映像をクリック");
    EXPECT_FALSE(w.find<QWidget>(library, "library.tracking")->isVisible());
    EXPECT_TRUE(w.find<QToolButton>(library, "library.pitchKeying")->isVisible());
    // Remembered now and compared at the end of the test, after several changes of clip.
    const auto* firstRow = library.findChild<StudioMaterialRow*>("materialRow.RING");
    EXPECT_EQ(w.find<QLabel>(library, "library.onFrameCount")->text().toInt(),
              int(w.store->segment()->graphics.size()));

    // Picking a row arms its tool and highlights it.
    QTest::mouseClick(library.findChild<StudioMaterialRow*>("materialRow.ARROW"), Qt::LeftButton);
    w.settle();
    EXPECT_EQ(w.store->tool(), GraphicKind::arrow);
    EXPECT_TRUE(library.findChild<StudioMaterialRow*>("materialRow.ARROW")->selected());

    // A title card is still a freeze, but pitch keying must not be offered on it.
    w.store->project.segments[1].titleCard = true;
    w.select(1);
    EXPECT_FALSE(w.find<QToolButton>(library, "library.pitchKeying")->isVisible());

    w.select(0);
    // On video 13 kinds remain: 3 rings, 3 arrows and lines, 1 area and 6 under light and text.
    EXPECT_EQ(shownKinds(library).size(), 13u);
    EXPECT_TRUE(w.find<QWidget>(library, "library.tracking")->isVisible());
    // On video, spaces are placed by clicks; the other kinds arm a tracking pick.
    EXPECT_TRUE(library.findChild<StudioMaterialRow*>("materialRow.SPACE")->isEnabled());
    EXPECT_TRUE(library.findChild<StudioMaterialRow*>("materialRow.RING")->isEnabled());
    EXPECT_EQ(w.find<QLabel>(library, "library.prompt")->text(), "素材を選んで、選手をクリック");

    w.noClip();
    // With no clip the same 13 rows stay as on video, although the tracking block is hidden.
    EXPECT_EQ(shownKinds(library).size(), 13u);
    EXPECT_FALSE(w.find<QWidget>(library, "library.tracking")->isVisible());
    EXPECT_EQ(w.find<QLabel>(library, "library.onFrameCount")->text(), "0");
    // Rows are shown and hidden, never made anew.
    EXPECT_EQ(library.findChild<StudioMaterialRow*>("materialRow.RING"), firstRow);
}

TEST(LibrarySidebar, TrackingBlockFollowsThePick) {
    Workspace w;
    LibrarySidebar library(*w.store);
    library.resize(220, 900);
    library.show();
    w.select(0);
    auto* target = w.find<QWidget>(library, "library.trackingTarget");
    auto* progress = w.find<QProgressBar>(library, "library.trackingProgress");
    EXPECT_FALSE(target->isVisible());
    EXPECT_FALSE(progress->isVisible());

    w.store->trackingKind = GraphicKind::trail;
    // An empty job is enough to put the store in the state of a running analysis; no work is
    // started.
    w.store->trackingJob = std::make_shared<RingTrackingJob>();
    w.store->trackingProgress = 0.4;
    w.store->markChanged();
    w.settle();
    EXPECT_TRUE(target->isVisible());
    // The choice of target stays in view during a run but is locked, so it cannot change under the
    // running job.
    EXPECT_FALSE(target->isEnabled());
    EXPECT_TRUE(progress->isVisible());
    // The bar counts in thousandths, so a progress of 0.4 shows as 400.
    EXPECT_EQ(progress->value(), 400);
    EXPECT_TRUE(w.find<QToolButton>(library, "library.stopAnalysis")->isVisible());

    // The job must be gone before the pick is set up, so that the block shows the prompt for a
    // pick and not a running analysis.
    w.store->trackingJob.reset();
    w.store->trackingKind = GraphicKind::manToMan;
    w.store->trackingPicking = true;
    w.store->markChanged();
    w.settle();
    auto* prompt = w.find<QLabel>(library, "library.pickPrompt");
    EXPECT_EQ(prompt->text(), "A地点の選手をクリック");
    // One stored point means that player A has been picked, so the prompt moves on to B.
    w.store->teamPickingPoints = {{0.4, 0.5}};
    w.store->markChanged();
    w.settle();
    EXPECT_EQ(prompt->text(), "B地点の選手をクリック");

    auto* seconds = w.find<QComboBox>(library, "library.trackingSeconds");
    // The fourth entry stands for 10 seconds. The box writes to the store at once, so no settle()
    // is needed before the check.
    seconds->setCurrentIndex(3);
    EXPECT_EQ(w.store->trackingSeconds, 10);
}

TEST(LibrarySidebar, VideoTabListsTheProjectsMedia) {
    Workspace w;
    LibrarySidebar library(*w.store);
    library.setLibraryTab(1);
    w.settle();
    EXPECT_TRUE(w.find<QToolButton>(library, "library.tab.1")->isChecked());
    auto* list = w.find<QWidget>(library, "library.mediaList");
    // Only direct children are counted, one frame per media. QLabel is itself a QFrame, so a
    // search through all levels would count the labels inside the rows too.
    EXPECT_EQ(list->findChildren<QFrame*>(Qt::FindDirectChildrenOnly).size(),
              qsizetype(w.store->project.media.size()));
    // The demo project has a single media, so flagging it as a title background leaves the list
    // empty.
    w.store->project.media.front().titleBackground = true;
    w.store->markChanged();
    w.settle();
    EXPECT_TRUE(list->findChildren<QFrame*>(Qt::FindDirectChildrenOnly).isEmpty());
    QTest::mouseClick(w.find<QToolButton>(library, "library.importVideo"), Qt::LeftButton);
    EXPECT_EQ(w.fixture.dialogs->opened.size(), 1u);
}

} // namespace workspace_widgets_test
} // namespace zb
