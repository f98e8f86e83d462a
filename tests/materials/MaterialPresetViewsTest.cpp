// MY PRESETS driven as the user drives it, offscreen: which looks it lists for the clip, the
// notices, rows that place, highlight, grey and delete, and rows kept (not rebuilt) across
// store changes.

#include "materials/MaterialPresetViews.h"

#include "app/MaterialSwatch.h"
#include "app/StudioDesign.h"
#include "materials/MaterialPresetEditing.h"
#include "model/QtText.h"
#include "store/StoreTasks.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace zb {
namespace material_preset_views_test {

namespace fs = std::filesystem;

// The style is normalised as it would be after loading, and the random id lets a test tell which
// preset the store has armed.
MaterialPreset look(GraphicKind kind, std::string name, std::optional<std::int64_t> shortcut = std::nullopt) {
    MaterialPreset p;
    p.id = Uuid::random();
    p.name = std::move(name);
    p.shortcut = shortcut;
    p.style = MaterialPreset::appearance(Graphic::make(kind, 1));
    return p;
}

MaterialPreset movieRing(std::string name, RingStyle style) {
    MaterialPreset p = look(GraphicKind::ring, std::move(name));
    p.style.ringStyle = style;
    return p;
}

// Ring movies that arrive only when the test lets them, one style at a time.
struct MovieGate {
    // Guards open, which the waiting loader and the releasing test use from different threads.
    std::mutex mutex;
    std::condition_variable released;
    std::map<RingStyle, bool> open;

    // Blocks the calling thread until release is called for the same style. It must not run on the
    // test's own thread, since that is the one that calls release.
    std::optional<MotionAsset> wait(RingStyle style) {
        std::unique_lock lock(mutex);
        // The condition is checked again on each wake-up, because a release of the other style
        // wakes this waiter too. operator[] adds an unknown style as false, so every gate starts
        // closed.
        released.wait(lock, [&] { return open[style]; });
        MotionAsset movie;
        movie.id = Uuid::random();
        movie.name = std::string(rawValue(style));
        movie.path = "/res/Rings/" + movie.name + ".m4v";
        movie.fps = 30;
        movie.frameCount = 60;
        movie.crop = {0, 0, 1, 1};
        return movie;
    }
    void release(RingStyle style) {
        std::lock_guard lock(mutex);
        open[style] = true;
        // Waiters for different styles share this one condition variable; notify_one could wake
        // the wrong one and leave the right one asleep. A gate once opened stays open for later
        // calls.
        released.notify_all();
    }
};

enum class Clip { none, freeze, video };

// The section on a store with a freeze clip (0) and a video clip (1).
struct MaterialPresetPanel : ::testing::Test {
    static void SetUpTestSuite() { Studio::install(); }

    test::StoreFixture fixture;
    fs::path libraryFile =
        fs::path(fixture.resources.path().toStdString()) / "ZEMBROLITE" / "MaterialPresets.json";
    // The view is built on a reference to the store, so it is declared after it and destroyed
    // before it.
    std::unique_ptr<EditorStore> store;
    std::unique_ptr<MaterialPresetLibraryView> view;
    // Shared with the loader, which holds its own copy, so the gate stays alive for as long as the
    // store can still call it.
    std::shared_ptr<MovieGate> movies = std::make_shared<MovieGate>();

    void open(const std::vector<MaterialPreset>& presets, Clip clip) {
        // Written before the store is made, because the store takes its presets from this file. An
        // empty list writes nothing, so that test runs with no library file at all.
        if (!presets.empty()) MaterialPresetLibrary{libraryFile}.save(presets);
        store = fixture.make({.presetLibrary = libraryFile});
        const Media m = test::footage();
        // The order matters: select relies on the freeze clip being at index 0 and the video clip
        // at 1.
        store->project = test::timeline({m}, {test::freezeClip(m, 10, 5), test::videoClip(m, 0, 300)});
        store->ringStyleLoader = [gate = movies](RingStyle style) { return gate->wait(style); };
        select(clip);
        view = std::make_unique<MaterialPresetLibraryView>(*store);
        view->resize(260, 600);
        view->show();
        settle();
    }
    // The gates open first, as waitForAll would otherwise wait for loaders still blocked on them.
    // Events are then processed while the view exists, and the view goes before the store it
    // refers to. The store may be missing if a test stopped before open made it.
    void TearDown() override {
        for (const RingStyle style : {RingStyle::fire, RingStyle::color})
            movies->release(style);
        if (store) StoreTasks::waitForAll(store.get());
        QCoreApplication::processEvents();
        view.reset();
    }
    void select(Clip clip) {
        store->setSelected(clip == Clip::none ? -1 : clip == Clip::freeze ? 0 : 1);
        // The selection is set directly on the store, so the change has to be announced for the
        // view to follow.
        store->markChanged();
    }
    // The second pass picks up events posted while the first was handled. Deferred deletions are
    // not carried out by processEvents outside an event loop, so they are sent explicitly; without
    // that, removed rows could linger as children of the view.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Read from the labels rather than from the store, in the order of the rows, so it tests what
    // the user sees.
    std::vector<std::string> shown() const {
        std::vector<std::string> names;
        for (const MaterialPresetRow* row : view->rows())
            names.push_back(fromQString(row->findChild<QLabel*>("presetName")->text()));
        return names;
    }
    QLabel* label(const char* name) const { return view->findChild<QLabel*>(name); }
    // Returns the first match, so names must be unique within a test, and nullptr when no row has
    // the name.
    MaterialPresetRow* row(const std::string& name) const {
        for (MaterialPresetRow* r : view->rows())
            if (fromQString(r->findChild<QLabel*>("presetName")->text()) == name) return r;
        return nullptr;
    }
};

TEST_F(MaterialPresetPanel, AnEmptyLibraryShowsNoSectionAtAll) {
    open({}, Clip::video);
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(view->rows().empty());
}

// Space looks are listed only on a freeze and ghost replays only on a video clip, while
// scoreboards are listed everywhere, even without a clip. The same view goes through all three
// states, so this also covers refreshing.
TEST_F(MaterialPresetPanel, TheListAndTheNoticeFollowTheClip) {
    test::LanguageScope english(DisplayLanguage::en);
    open({look(GraphicKind::space, "Box"), look(GraphicKind::ghostReplay, "Ghost"),
          look(GraphicKind::scoreboard, "Board")},
         Clip::video);
    struct Case {
        Clip clip;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {Clip::video, {"Ghost", "Board"}},
        {Clip::freeze, {"Box", "Board"}},
        {Clip::none, {"Board"}},
    };
    for (const Case& c : cases) {
        select(c.clip);
        settle();
        EXPECT_EQ(shown(), c.rows) << int(c.clip);
        // Looks are hidden in each of these states, yet the notice stays away, because at least
        // one row is listed.
        EXPECT_TRUE(label("presetsNotice")->isHidden());
    }
}

TEST_F(MaterialPresetPanel, NoticesTellWhereTheHiddenLooksAreUsed) {
    // Fixes the display language while the scope lasts, since the texts are compared literally.
    test::LanguageScope english(DisplayLanguage::en);
    // Only space looks, on a video clip: the header, the notice and the hint, no rows.
    open({look(GraphicKind::space, "Box"), look(GraphicKind::space, "Lane")}, Clip::video);
    EXPECT_FALSE(view->isHidden());
    EXPECT_TRUE(view->rows().empty());
    EXPECT_EQ(label("presetsHeader")->text(), "MY PRESETS");
    EXPECT_FALSE(label("presetsNotice")->isHidden());
    EXPECT_EQ(label("presetsNotice")->text(), "More presets are available on freeze frames.");
    EXPECT_EQ(label("presetsHint")->text(), "Alt + material: last preset");
    select(Clip::none);
    settle();
    EXPECT_EQ(label("presetsNotice")->text(), "More presets are available on freeze frames.");
    select(Clip::freeze);
    settle();
    EXPECT_EQ(shown(), (std::vector<std::string>{"Box", "Lane"}));
    EXPECT_TRUE(label("presetsNotice")->isHidden());

    // Only ghost looks, on a freeze.
    store->materialPresets = {look(GraphicKind::ghostReplay, "Ghost")};
    // The list was replaced directly in the store, so the view learns of it only through this
    // call.
    store->markChanged();
    settle();
    EXPECT_EQ(label("presetsNotice")->text(), "More presets are available on video clips.");

    // Opened inside the English scope and ended before it. Nothing in the store changes here, so
    // the new texts show that the view reacts to the language itself.
    test::LanguageScope japanese(DisplayLanguage::ja);
    settle();
    EXPECT_EQ(label("presetsNotice")->text(), QString::fromUtf8("動画で使えるプリセットがあります。"));
    EXPECT_EQ(label("presetsHint")->text(), QString::fromUtf8("Alt＋素材で前回の設定"));
}

TEST_F(MaterialPresetPanel, RowsShowTheLookTheKeyAndTheirState) {
    test::LanguageScope english(DisplayLanguage::en);
    MaterialPreset card = look(GraphicKind::name, "Captain", 3);
    // The kind label depends on the name style: the same kind reads NAME TAG by default and NAME
    // CARD with this style.
    card.style.nameStyle = NameStyle::card;
    open({look(GraphicKind::name, "Plain name"), card, look(GraphicKind::ring, "Blue")}, Clip::none);
    ASSERT_EQ(view->rows().size(), 3u);

    MaterialPresetRow* plain = row("Plain name");
    EXPECT_EQ(plain->findChild<QLabel*>("presetKind")->text(), "NAME TAG");
    EXPECT_TRUE(plain->findChild<QLabel*>("presetShortcut")->isHidden());
    EXPECT_EQ(plain->toolTip(), "Select Plain name, then place it on the video");
    EXPECT_EQ(plain->accessibleName(), "Preset Plain name");
    EXPECT_EQ(plain->accessibleDescription(), "Not selected");
    MaterialPresetRow* captain = row("Captain");
    EXPECT_EQ(captain->findChild<QLabel*>("presetKind")->text(), "NAME CARD");
    EXPECT_FALSE(captain->findChild<QLabel*>("presetShortcut")->isHidden());
    EXPECT_EQ(captain->findChild<QLabel*>("presetShortcut")->text(), "Alt+3");
    EXPECT_EQ(row("Blue")->findChild<QLabel*>("presetKind")->text(),
              toQString(displayName(GraphicKind::ring)));
    EXPECT_EQ(row("Blue")->findChild<MaterialSwatch*>()->kind(), GraphicKind::ring);

    // No clip: every row listed is greyed and a click arms nothing.
    for (MaterialPresetRow* r : view->rows())
        EXPECT_FALSE(r->available());
    // Looks without a clip are listed but cannot be placed, so the click must leave nothing armed.
    QTest::mouseClick(row("Blue"), Qt::LeftButton);
    settle();
    EXPECT_EQ(store->pendingMaterialPresetID, std::nullopt);

    // On a freeze a click arms the look: its row is highlighted and moves to the top, the same
    // row as before.
    select(Clip::freeze);
    settle();
    MaterialPresetRow* blue = row("Blue");
    ASSERT_TRUE(blue->available());
    QTest::mouseClick(blue, Qt::LeftButton);
    settle();
    // Arming moves the look to the front of the store's list, so front() is Blue here although it
    // was opened last.
    EXPECT_EQ(store->pendingMaterialPresetID, store->materialPresets.front().id);
    EXPECT_EQ(view->rows().front(), blue);
    EXPECT_TRUE(blue->selected());
    EXPECT_TRUE(blue->findChild<MaterialSwatch*>()->highlighted());
    EXPECT_EQ(blue->accessibleDescription(), "Selected");
    // Compared by pointer with the row found before the clip changed: rows are moved, not rebuilt,
    // so pointers held by the test stay valid.
    EXPECT_EQ(row("Captain"), captain);
    EXPECT_FALSE(captain->selected());

    // Busy states grey the rows too.
    store->exporting = true;
    store->markChanged();
    settle();
    for (MaterialPresetRow* r : view->rows())
        EXPECT_FALSE(r->available());
    store->exporting = false;
    store->markChanged();
    settle();
    EXPECT_TRUE(blue->available());
}

TEST_F(MaterialPresetPanel, TheMenuPlacesAndDeletesEvenFromAGreyedRow) {
    test::LanguageScope english(DisplayLanguage::en);
    open(
        {look(GraphicKind::arrow, "Arrow"), look(GraphicKind::line, "Line"), look(GraphicKind::text, "Text")},
        Clip::freeze);
    MaterialPresetRow* line = row("Line");
    // The caller owns the menu and deletes it. Triggering its actions directly avoids opening a
    // popup, which would wait for input.
    QMenu* menu = line->makeContextMenu();
    const QList<QAction*> actions = menu->actions();
    // The actions are used by index below, so a different count must stop the test here.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Place using this preset");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Delete preset");
    actions[0]->trigger();
    delete menu;
    settle();
    ASSERT_EQ(store->pendingMaterialPresetID, store->materialPresets.front().id);
    EXPECT_TRUE(line->selected());

    // Deleting the armed look takes its row and the armed state with it, without asking.
    store->exporting = true; // the menu stays usable on a greyed row; the store refuses
    store->markChanged();
    settle();
    menu = line->makeContextMenu();
    menu->actions()[2]->trigger();
    delete menu;
    settle();
    // The delete action could be triggered, but the store kept all three looks while exporting.
    EXPECT_EQ(store->materialPresets.size(), 3u);
    store->exporting = false;
    store->markChanged();
    settle();
    menu = line->makeContextMenu();
    menu->actions()[2]->trigger();
    delete menu;
    settle();
    EXPECT_EQ(shown(), (std::vector<std::string>{"Arrow", "Text"}));
    EXPECT_EQ(store->pendingMaterialPresetID, std::nullopt);
    // The fixture records each question asked, so an empty list proves that deleting did not ask
    // for confirmation.
    EXPECT_TRUE(fixture.dialogs->confirmations.empty());
    for (MaterialPresetRow* r : view->rows())
        EXPECT_FALSE(r->selected());

    // The last look deleted takes the whole section.
    for (const std::string name : {"Arrow", "Text"}) {
        // The row is looked up anew on each pass, because every deletion takes one row away.
        menu = row(name)->makeContextMenu();
        menu->actions()[2]->trigger();
        delete menu;
        settle();
    }
    EXPECT_TRUE(view->isHidden());
}

TEST_F(MaterialPresetPanel, OnlyTheLastOfTwoQuickClicksIsArmed) {
    open({movieRing("Fire", RingStyle::fire), movieRing("Colour", RingStyle::color)}, Clip::video);
    // Taken before the clicks, since arming a look reorders the list and index 1 may then be
    // another preset.
    const Uuid colour = store->materialPresets[1].id;
    QTest::mouseClick(row("Fire"), Qt::LeftButton);
    QTest::mouseClick(row("Colour"), Qt::LeftButton);
    // Both loads are blocked at this point. Letting the second click's movie through first shows
    // that it need not wait for the earlier one.
    movies->release(RingStyle::color);
    ASSERT_TRUE(test::waitUntil([&] { return store->pendingMaterialPresetID == colour; }, 5000));
    // The first movie arrives last and is dropped.
    movies->release(RingStyle::fire);
    // Waits until the late Fire load has finished and been delivered; checking sooner would pass
    // simply because the result had not arrived yet.
    StoreTasks::waitForAll(store.get());
    settle();
    EXPECT_EQ(store->pendingMaterialPresetID, colour);
    EXPECT_TRUE(row("Colour")->selected());
    EXPECT_FALSE(row("Fire")->selected());
}

} // namespace material_preset_views_test
} // namespace zb
