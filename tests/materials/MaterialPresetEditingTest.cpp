/*
 * Runs the preset commands (recall, arm, save, delete) against a real store whose preset library
 * is a file belonging to the test. Arming a preset leaves it pending on the store until a material
 * is placed, and recalling one also moves it to the front of the list and the file. Ring presets
 * may first need a movie that is prepared in the background; gates hold that work until the test
 * answers, so requests can be made to overlap, fail or go stale in a chosen order. Most checks
 * compare the store's pending fields, its status or error text, and the bytes of the library file.
 */
#include "materials/MaterialPresetEditing.h"

#include "canvas/CanvasCommit.h"
#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "render/RenderError.h"
#include "store/StoreTasks.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"
#include "timeline/TimelineEditing.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace zb {
namespace material_preset_editing_test {

namespace fs = std::filesystem;

// Describes a movie of 60 frames at 30 fps, two seconds, without any file behind it. The path has
// the same form as the entries of the store's motion library.
MotionAsset movieNamed(const std::string& name) {
    MotionAsset a;
    a.id = Uuid::random();
    a.name = name;
    a.path = "/res/Rings/" + name + ".m4v";
    a.fps = 30;
    a.frameCount = 60;
    a.crop = {0, 0, 1, 1};
    return a;
}

MaterialPreset preset(GraphicKind kind, std::string name,
                      std::optional<std::int64_t> shortcut = std::nullopt) {
    MaterialPreset p;
    p.id = Uuid::random();
    p.name = std::move(name);
    p.shortcut = shortcut;
    // The style is what appearance() keeps of a fresh graphic, the same reduction that saving
    // applies to a placed one.
    p.style = MaterialPreset::appearance(Graphic::make(kind, 1));
    return p;
}

// The colour is set explicitly so a test can see that the look was carried over. Without a style
// the ring depends on a named movie from the library instead.
MaterialPreset ringPreset(std::string name, std::optional<RingStyle> style) {
    MaterialPreset p = preset(GraphicKind::ring, std::move(name));
    p.style.ringStyle = style;
    p.style.colorRGB = RGB{0.2, 0.4, 1};
    return p;
}

// Comparing raw bytes also reveals a rewrite that leaves the presets equal. A file that cannot be
// opened reads as an empty string.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Answers that background work waits for, one per key, given by the test when it chooses: so a
// test decides which of two running preparations finishes first.
template <class Key, class Value> class Gate {
  public:
    // Blocks the calling thread until the key has an answer. The answer stays, so later requests
    // for the same key return at once.
    Value wait(const Key& key) {
        std::unique_lock lock(mutex_);
        // Counted before blocking, so a request still waiting is included.
        ++asked_[key];
        changed_.notify_all();
        changed_.wait(lock, [&] { return answers_.contains(key); });
        // The answer runs on the waiting thread with the mutex held, so it must not call back into
        // this gate. An exception it throws reaches the caller, which is how a failed preparation
        // is played.
        return answers_.at(key)();
    }
    // Takes a function instead of a value so that the answer may also throw. A second answer for a
    // key replaces the first.
    void answer(const Key& key, std::function<Value()> value) {
        std::lock_guard lock(mutex_);
        answers_[key] = std::move(value);
        changed_.notify_all();
    }
    // Looking up a key that was never requested adds it with a count of zero, so this cannot be
    // const.
    int asked(const Key& key) {
        std::lock_guard lock(mutex_);
        return asked_[key];
    }

  private:
    // Guards both maps, which the test and the background threads share.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Key, std::function<Value()>> answers_;
    std::map<Key, int> asked_;
};

// A store on a freeze clip (0) and a video clip (1) whose preset library is a file of the test.
// Ring movies come from gated fakes: the style loader answers per ring style, the inspection
// per file.
struct MaterialPresetEditing : ::testing::Test {
    test::StoreFixture fixture;
    // Built from the fixture's folder, so it has to be declared after the fixture.
    fs::path libraryFile =
        fs::path(fixture.resources.path().toStdString()) / "ZEMBROLITE" / "MaterialPresets.json";
    std::unique_ptr<EditorStore> store;
    // Shared because the store's loaders hold their own copy, which keeps the gate alive for as
    // long as they do.
    std::shared_ptr<Gate<RingStyle, std::optional<MotionAsset>>> styles =
        std::make_shared<Gate<RingStyle, std::optional<MotionAsset>>>();
    // Keyed by file name without its extension, so "青" stands for /res/Rings/青.m4v.
    std::shared_ptr<Gate<std::string, MotionAsset>> inspections =
        std::make_shared<Gate<std::string, MotionAsset>>();

    // Presets are saved before the store is made, because the store takes its list from the file
    // at that point. An empty list writes nothing, so a file that a test has already put there is
    // left as it is.
    void open(const std::vector<MaterialPreset>& presets) {
        if (!presets.empty()) MaterialPresetLibrary{libraryFile}.save(presets);
        store = fixture.make({.presetLibrary = libraryFile});
        const Media m = test::footage();
        store->project = test::timeline({m}, {test::freezeClip(m, 10, 5), test::videoClip(m, 0, 300)});
        store->setSelected(0);
        // These paths need no real files, since the inspector below is replaced by a gate.
        store->motionLibrary = {"/res/Rings/オレンジ.m4v", "/res/Rings/青.m4v"};
        store->ringStyleLoader = [gate = styles](RingStyle style) { return gate->wait(style); };
        store->ringMovieInspector = [gate = inspections](const fs::path& movie, bool) {
            return gate->wait(movie.stem().string());
        };
    }
    // Runs before the members are destroyed. Background work on a key without an answer would wait
    // for ever, so a test that uses another ring style or movie name has to add it here.
    void TearDown() override {
        // Unblock whatever still waits, so the store can finish its work and go.
        for (const RingStyle s : {RingStyle::fire, RingStyle::color})
            styles->answer(s, [] { return std::optional<MotionAsset>(); });
        for (const char* name : {"オレンジ", "青"})
            inspections->answer(name, [name] { return movieNamed(name); });
    }
    // Lets background work finish and delivers what it posted back.
    void settle() {
        // Waits for every task of the store, so it must not be called while one is held at a gate
        // without an answer. The results take effect only when the events are processed
        // afterwards.
        StoreTasks::waitForAll(store.get());
        QCoreApplication::processEvents();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& p : store->materialPresets)
            out.push_back(p.name);
        return out;
    }
    // Adds the graphic to the selected clip and selects it, as saving a preset needs. The returned
    // reference holds only until the clip's graphics change again.
    Graphic& place(Graphic g) {
        Segment& clip = store->project.segments[std::size_t(store->selected())];
        clip.graphics.push_back(std::move(g));
        store->setSelectedGraphic(clip.graphics.back().id);
        return clip.graphics.back();
    }
};

TEST_F(MaterialPresetEditing, ShortcutsRecallTheFirstPresetHoldingThem) {
    MaterialPreset older = ringPreset("Blue", RingStyle::plain);
    older.shortcut = 2;
    open({preset(GraphicKind::line, "Line"), older});

    // No preset holds 3, so the key is reported as unused and nothing is armed.
    EXPECT_FALSE(recallMaterialPreset(*store, 3));
    EXPECT_EQ(store->pendingMaterialPreset, nullptr);
    EXPECT_EQ(store->tool(), std::nullopt);

    EXPECT_TRUE(recallMaterialPreset(*store, 2));
    ASSERT_TRUE(store->pendingMaterialPreset);
    EXPECT_EQ(store->pendingMaterialPresetID, older.id);
    EXPECT_EQ(store->tool(), GraphicKind::ring);
    EXPECT_EQ(store->status, "「Blue」 • 映像をクリックして配置");
    {
        // The status is stored in Japanese and translated only when displayed.
        test::LanguageScope english(DisplayLanguage::en);
        EXPECT_EQ(L10n::displayStatus(store->status), "“Blue” • Click the video to place");
    }
    // Used last, so now first, in the file as in memory.
    EXPECT_EQ(names(), (std::vector<std::string>{"Blue", "Line"}));
    EXPECT_EQ(MaterialPresetLibrary{libraryFile}.load(), store->materialPresets);
}

TEST_F(MaterialPresetEditing, RecallingTheFirstPresetWritesNothing) {
    open({ringPreset("Blue", RingStyle::plain), preset(GraphicKind::line, "Line")});
    // The same list in another written form: a rewrite of the file would show.
    Json document;
    toJson(document,
           MaterialPresetLibrary::Document{"zembrolite-material-presets", 1, store->materialPresets});
    // The stream is a temporary and closes at the end of this statement, so the bytes are on file
    // before they are read back.
    std::ofstream(libraryFile, std::ios::binary) << json::dumpCompact(document);
    const std::string before = bytesOf(libraryFile);

    // The preset is already first, so the order does not change and there is nothing to save.
    activateMaterialPreset(*store, store->materialPresets.front());
    EXPECT_EQ(store->pendingMaterialPresetID, store->materialPresets.front().id);
    EXPECT_EQ(bytesOf(libraryFile), before);
}

TEST_F(MaterialPresetEditing, ClipKindsRefuseSomeLooksWithTheirTexts) {
    open({});
    // Clip 0 is the freeze and clip 1 the video. Laser wall and zoom are refused on video, ghost
    // replay on a freeze; space and arrow appear only on video, where they are allowed.
    const struct {
        GraphicKind kind;
        int clip;
        const char* japanese; // nullptr: allowed
        const char* english;
    } cases[] = {
        {GraphicKind::laserWall, 1, "このプリセットはフリーズフレームで使えます • Fでフリーズを追加",
         "This preset is for freeze frames • Press F to add a freeze"},
        {GraphicKind::zoom, 1, "このプリセットはフリーズフレームで使えます • Fでフリーズを追加",
         "This preset is for freeze frames • Press F to add a freeze"},
        {GraphicKind::ghostReplay, 0, "ゴーストリプレイのプリセットは動画に追加できます。",
         "Add Ghost Replay presets to a video clip."},
        {GraphicKind::laserWall, 0, nullptr, nullptr},
        {GraphicKind::ghostReplay, 1, nullptr, nullptr},
        {GraphicKind::space, 1, nullptr, nullptr},
        {GraphicKind::arrow, 1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
            SCOPED_TRACE(std::string(rawValue(c.kind)) + " on clip " + std::to_string(c.clip));
            test::LanguageScope scope(language);
            // Each round starts without tracking, tool or status, since an armed look from the
            // round before would hide a refusal.
            store->cancelTracking();
            store->setTool(std::nullopt);
            store->setSelected(c.clip);
            store->status.clear();
            // This look is not in the library, which shows that arming works from the preset
            // handed in and not from the stored list.
            const MaterialPreset look = preset(c.kind, "Look");
            activateMaterialPreset(*store, look);
            if (c.japanese) {
                EXPECT_EQ(store->status, language == DisplayLanguage::en ? c.english : c.japanese);
                EXPECT_EQ(store->pendingMaterialPreset, nullptr);
                EXPECT_EQ(store->tool(), std::nullopt);
                EXPECT_FALSE(store->trackingPicking);
            } else {
                EXPECT_EQ(store->pendingMaterialPresetID, look.id);
                // A freeze frame takes the kind's tool, moving video a player pick (spaces draw).
                if (c.clip == 0 || c.kind == GraphicKind::space)
                    EXPECT_EQ(store->tool(), c.kind);
                else
                    EXPECT_TRUE(store->trackingPicking && store->trackingKind == c.kind);
            }
        }
    }
}

TEST_F(MaterialPresetEditing, AScoreboardLookIsPlacedAtOnceAndNotArmed) {
    MaterialPreset board = preset(GraphicKind::scoreboard, "League");
    // The scoreboard settings are optional and have to be created before the name can be set.
    board.style.scoreboard = ScoreboardSettings{};
    board.style.scoreboard->homeName = "KAWASAKI";
    open({preset(GraphicKind::line, "Line"), board});

    activateMaterialPreset(*store, store->materialPresets[1]);

    // The new scoreboard is the selected graphic, with no click on the video needed.
    const auto placed = store->graphic();
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->kind, GraphicKind::scoreboard);
    EXPECT_EQ(placed->scoreboard->homeName, "KAWASAKI");
    EXPECT_EQ(store->pendingMaterialPreset, nullptr);
    // Placing at once still counts as use, so the preset moves to the front.
    EXPECT_EQ(names(), (std::vector<std::string>{"League", "Line"}));
}

TEST_F(MaterialPresetEditing, AStyleMovieArmsOnArrivalUnlessTheClipChanged) {
    open({ringPreset("Fire", RingStyle::fire)});
    // Playback is started so that the check below can see the request stop it.
    store->setRate(1);
    activateMaterialPreset(*store, store->materialPresets.front());
    EXPECT_EQ(store->status, "プリセットのリングを準備しています…");
    EXPECT_EQ(store->rate(), 0);
    EXPECT_EQ(store->tool(), std::nullopt);
    // While the movie is being prepared nothing is armed, so a click cannot place a ring without
    // it.
    EXPECT_EQ(store->pendingMaterialPreset, nullptr);

    styles->answer(RingStyle::fire, [] { return std::optional(movieNamed("FireRing")); });
    settle();
    ASSERT_TRUE(store->pendingMaterialPreset);
    // The movie is kept beside the pending preset and joins the look when the ring is placed.
    EXPECT_EQ(store->pendingMaterialPresetMovie->name, "FireRing");
    EXPECT_EQ(store->tool(), GraphicKind::ring);
    // The ring placed takes the look and the prepared movie.
    const Graphic placed = applyingPendingMaterialPreset(*store, Graphic::make(GraphicKind::ring, 1));
    EXPECT_EQ(placed.ringStyle, RingStyle::fire);
    EXPECT_EQ(placed.colorRGB, (RGB{0.2, 0.4, 1}));
    EXPECT_EQ(placed.movie->name, "FireRing");

    // Another clip selected while the movie loads: the movie is dropped.
    clearMaterialPreset(*store);
    store->setTool(std::nullopt);
    activateMaterialPreset(*store, store->materialPresets.front());
    // The gate still has its answer, so the movie may be ready at once, but it is delivered only
    // in settle(). The clip therefore changes before delivery, and the result no longer fits.
    store->setSelected(1);
    settle();
    EXPECT_EQ(store->pendingMaterialPreset, nullptr);
    EXPECT_EQ(store->tool(), std::nullopt);
}

TEST_F(MaterialPresetEditing, OnlyTheLatestRequestArmsOrAlerts) {
    open({ringPreset("Fire", RingStyle::fire), ringPreset("Colour", RingStyle::color)});
    // Copies, because each activation may reorder the store's list.
    const MaterialPreset fire = store->materialPresets[0];
    const MaterialPreset colour = store->materialPresets[1];

    // Recalled twice quickly: the first request's movie, and its failure, arrive last and are
    // ignored.
    activateMaterialPreset(*store, fire);
    activateMaterialPreset(*store, colour);
    // Only the second request gets an answer; the first is still blocked at the gate.
    styles->answer(RingStyle::color, [] { return std::optional(movieNamed("ColorRing")); });
    // Polls instead of calling settle(), which would wait for the blocked fire request as well and
    // never return.
    ASSERT_TRUE(test::waitUntil([&] { return store->pendingMaterialPresetID == colour.id; }, 5000));
    // The older request now fails after the newer one has succeeded. Neither the armed preset nor
    // the error may change.
    styles->answer(RingStyle::fire,
                   []() -> std::optional<MotionAsset> { throw RenderError("fire is gone"); });
    settle();
    EXPECT_EQ(store->pendingMaterialPresetID, colour.id);
    EXPECT_EQ(store->pendingMaterialPresetMovie->name, "ColorRing");
    EXPECT_EQ(store->error, std::nullopt);

    // The latest request's failure is shown; nothing is armed.
    activateMaterialPreset(*store, fire);
    // The gate keeps the throwing answer for fire, so this new request fails without being
    // answered again.
    settle();
    EXPECT_EQ(store->error, "プリセットのリングを準備できませんでした：fire is gone");
    EXPECT_EQ(store->pendingMaterialPreset, nullptr);
    // The failure goes into the error; the status line keeps its earlier text.
    EXPECT_EQ(store->status, "プリセットのリングを準備しています…");
}

TEST_F(MaterialPresetEditing, ANewProjectDropsTheMovieOfTheOldOne) {
    open({ringPreset("Fire", RingStyle::fire)});
    activateMaterialPreset(*store, store->materialPresets.front());
    // Comes between the request and its answer, so the movie arrives in a project that never asked
    // for it.
    store->newProject();
    styles->answer(RingStyle::fire, [] { return std::optional(movieNamed("FireRing")); });
    settle();
    EXPECT_EQ(store->pendingMaterialPreset, nullptr);
}

TEST_F(MaterialPresetEditing, ALibraryMovieIsCachedEvenWhenItsRequestWasDropped) {
    MaterialPreset blue = ringPreset("Blue", std::nullopt);
    // The name is matched with a file of the motion library, here /res/Rings/青.m4v.
    blue.ringAssetName = "青";
    open({blue});

    activateMaterialPreset(*store, blue);
    EXPECT_EQ(store->status, "プリセットのリングを準備しています…");
    // Changing the clip drops the request while its inspection is still waiting.
    store->setSelected(1);
    inspections->answer("青", [] { return movieNamed("青"); });
    settle();
    EXPECT_EQ(store->pendingMaterialPreset, nullptr);
    // The inspection result depends on the file and not on the clip, so it is kept under the
    // file's path even though nothing was armed.
    ASSERT_TRUE(store->ringCache.contains("/res/Rings/青.m4v"));

    // The next recall finds it at once, without a second inspection.
    store->setSelected(0);
    activateMaterialPreset(*store, blue);
    // Checked without settle(): a cached movie arms the preset within the call itself.
    ASSERT_EQ(store->pendingMaterialPresetID, blue.id);
    EXPECT_EQ(store->pendingMaterialPresetMovie->name, "青");
    EXPECT_EQ(inspections->asked("青"), 1);

    // A ring movie that is not in the library: armed without one.
    store->motionLibrary.clear();
    clearMaterialPreset(*store);
    activateMaterialPreset(*store, blue);
    EXPECT_EQ(store->pendingMaterialPresetID, blue.id);
    // The inspection from before does not help here: once the library no longer lists the movie,
    // the preset is armed with its look alone.
    EXPECT_EQ(store->pendingMaterialPresetMovie, std::nullopt);
}

TEST_F(MaterialPresetEditing, SavingPutsTheLookFirstAndMovesItsShortcut) {
    MaterialPreset older = preset(GraphicKind::line, "Old", 3);
    open({older});
    Graphic ring = Graphic::make(GraphicKind::ring, 1);
    ring.colorRGB = RGB{1, 0, 0};
    place(ring);

    // The spaces and the line break around the name are trimmed. Shortcut 3 belongs to "Old" until
    // now; a shortcut has one holder, so the new preset takes it.
    ASSERT_TRUE(saveMaterialPreset(*store, "  Red ring \n", 3));
    EXPECT_EQ(names(), (std::vector<std::string>{"Red ring", "Old"}));
    EXPECT_EQ(store->materialPresets[0].shortcut, 3);
    // What is stored is the look of the ring, not the placed graphic itself.
    EXPECT_EQ(store->materialPresets[0].style, MaterialPreset::appearance(ring));
    EXPECT_EQ(store->materialPresets[1].shortcut, std::nullopt);
    EXPECT_EQ(store->status, "「Red ring」を保存しました • 左側の MY PRESETS から配置できます");
    {
        test::LanguageScope english(DisplayLanguage::en);
        EXPECT_EQ(L10n::displayStatus(store->status), "Saved “Red ring” • Place it from MY PRESETS");
    }
    // In the file, so a restart finds it.
    EXPECT_EQ(MaterialPresetLibrary{libraryFile}.load(), store->materialPresets);

    const std::string before = bytesOf(libraryFile);
    // The name is blank after trimming, so the save is refused before the list or the file is
    // touched.
    EXPECT_FALSE(saveMaterialPreset(*store, " \t\n", std::nullopt));
    EXPECT_EQ(store->error, "プリセットの名前を入力してください");
    EXPECT_EQ(store->materialPresets.size(), 2u);
    EXPECT_EQ(bytesOf(libraryFile), before);
}

TEST_F(MaterialPresetEditing, SavingATrackedRingTakesItsSizeAtThePlayhead) {
    open({});
    store->setSelected(1);
    Graphic team =
        test::trackedGraphic(GraphicKind::teamRing, test::straightTrack(0, {0.2, 0.5}, 200, {0.6, 0.5}));
    team.size = 1;
    // Size 1 at frame 0 and 3 at frame 100 give 1 + 2 * 0.5 = 2 at frame 50.
    team.trackingSizeKeys = std::vector<TrackingSizeKey>{{0, 1}, {100, 3}};
    // One list of keys for each ring of the team: 1 to 2 over the same frames gives 1.5 halfway.
    team.teamRingSizeKeys = std::vector<std::vector<TrackingSizeKey>>{{{0, 1}, {100, 2}}};
    place(team);
    store->localTime = 50.0 / 30; // source frame 50: halfway between the keys

    ASSERT_TRUE(saveMaterialPreset(*store, "Growing", std::nullopt));
    const Graphic& saved = store->materialPresets.front().style;
    // The size in the preset is the one seen at the playhead, not the base size of 1 set above.
    EXPECT_DOUBLE_EQ(saved.size, 2);
    ASSERT_TRUE(saved.teamRingSizes);
    EXPECT_EQ(*saved.teamRingSizes, std::vector<double>{1.5});
}

TEST_F(MaterialPresetEditing, AnUnreadableLibraryIsNeverWritten) {
    fs::create_directories(libraryFile.parent_path());
    // The array and the object are never closed, so this cannot be parsed although the format and
    // version are readable.
    const std::string broken = R"({"format": "zembrolite-material-presets", "version": 1, "presets": [)";
    std::ofstream(libraryFile, std::ios::binary) << broken;
    // An empty list makes open() skip its own save, so the store meets the broken file.
    open({});
    place(Graphic::make(GraphicKind::ring, 1));

    EXPECT_FALSE(saveMaterialPreset(*store, "Ring", 1));
    EXPECT_EQ(store->error,
              "保存済みプリセットを読み込めないため、変更できません：" +
                  MaterialPresetError(MaterialPresetError::Case::invalidLibrary).errorDescription());
    // With nothing loaded, no preset can hold the shortcut.
    EXPECT_FALSE(recallMaterialPreset(*store, 1));
    EXPECT_FALSE(removeMaterialPreset(*store, Uuid::random()));
    EXPECT_TRUE(store->materialPresets.empty());
    // Overwriting the file would lose presets that might still be recovered by hand, so every
    // refused command has to leave its bytes alone.
    EXPECT_EQ(bytesOf(libraryFile), broken);

    // The library itself refuses as well, whoever asks it.
    EXPECT_THROW(MaterialPresetLibrary{libraryFile}.save({preset(GraphicKind::line, "Line")}),
                 MaterialPresetError);
    EXPECT_EQ(bytesOf(libraryFile), broken);
}

// Root writes into any folder: for the length of the write the test acts as "nobody".
class ActingAsNobody {
  public:
    // Only the effective user changes, so the process can switch back afterwards. For an ordinary
    // user nothing is switched, and the folder's permissions alone block the write.
    ActingAsNobody() {
        if (geteuid() == 0) switched_ = seteuid(65534) == 0;
    }
    // Goes back only if the switch took place.
    ~ActingAsNobody() {
        if (switched_) (void)seteuid(0);
    }
    // A copy would switch back a second time, possibly while the first is still meant to hold.
    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;

  private:
    bool switched_ = false;
};

TEST_F(MaterialPresetEditing, AFailedWriteKeepsTheFileAndTheList) {
    open({preset(GraphicKind::line, "Line")});
    place(Graphic::make(GraphicKind::ring, 1));
    const std::string before = bytesOf(libraryFile);
    const auto listBefore = store->materialPresets;
    // Readable by anyone, writable by no one but root.
    for (fs::path p = libraryFile.parent_path();
         p != fs::path(fixture.resources.path().toStdString()).parent_path(); p = p.parent_path())
        ::chmod(p.c_str(), 0755);
    ::chmod(libraryFile.c_str(), 0644);
    ::chmod(libraryFile.parent_path().c_str(), 0555);

    bool saved = true;
    {
        // The effective user belongs to the whole process, so the scope covers the save alone. It
        // has to end before the folder's permissions are restored, which this user may not do to a
        // folder it does not own.
        ActingAsNobody nobody;
        saved = saveMaterialPreset(*store, "Ring", std::nullopt);
    }
    ::chmod(libraryFile.parent_path().c_str(), 0755);

    EXPECT_FALSE(saved);
    ASSERT_TRUE(store->error);
    // Only the beginning is compared, because the reason that follows comes from the failed write.
    EXPECT_TRUE(store->error->starts_with("プリセットを保存できませんでした：")) << *store->error;
    // The list in memory must not run ahead of the file, or the preset would vanish at the next
    // start.
    EXPECT_EQ(store->materialPresets, listBefore);
    EXPECT_EQ(bytesOf(libraryFile), before);
}

TEST_F(MaterialPresetEditing, DeletingTheArmedPresetDisarmsIt) {
    open({preset(GraphicKind::line, "Line"), preset(GraphicKind::arrow, "Arrow"),
          preset(GraphicKind::text, "Text")});
    // A copy, since the entry itself is deleted further down.
    const MaterialPreset line = store->materialPresets[0];
    activateMaterialPreset(*store, line);
    // Remembers which request armed the preset, to compare after the deletion.
    const Uuid token = store->materialPresetRequestID;

    // Deleting a preset other than the armed one leaves the armed one pending.
    ASSERT_TRUE(removeMaterialPreset(*store, store->materialPresets[2].id));
    EXPECT_EQ(store->pendingMaterialPresetID, line.id);
    EXPECT_EQ(store->status, "プリセットを削除しました");
    {
        test::LanguageScope english(DisplayLanguage::en);
        EXPECT_EQ(L10n::displayStatus(store->status), "Preset deleted");
    }

    ASSERT_TRUE(removeMaterialPreset(*store, line.id));
    EXPECT_EQ(store->pendingMaterialPreset, nullptr);
    EXPECT_EQ(store->pendingMaterialPresetID, std::nullopt);
    // Disarming also replaces the request id, so the one remembered above no longer matches.
    EXPECT_NE(store->materialPresetRequestID, token);
    EXPECT_EQ(names(), (std::vector<std::string>{"Arrow"}));
    EXPECT_EQ(MaterialPresetLibrary{libraryFile}.load(), store->materialPresets);
    // The preset is already gone, and removing an unknown id reports false.
    EXPECT_FALSE(removeMaterialPreset(*store, line.id));
}

TEST_F(MaterialPresetEditing, TheLibraryEntryUsesTheFirstLookOfTheKind) {
    // Two looks of one kind in a known order, with a ring after them, so both the choice by style
    // and the change of order can be seen.
    MaterialPreset tag = preset(GraphicKind::name, "Tag");
    tag.style.nameStyle = NameStyle::tag;
    MaterialPreset second = preset(GraphicKind::name, "Second name");
    second.style.nameStyle = NameStyle::callout;
    open({tag, second, ringPreset("Blue", RingStyle::plain)});

    // Without a preset of the kind: the plain tool, and a word that there is none yet.
    activateMaterial(*store, GraphicKind::arrow, true);
    // The plain tool is still armed, so a missing preset does not stop the user from placing the
    // material.
    EXPECT_EQ(store->tool(), GraphicKind::arrow);
    EXPECT_EQ(store->pendingMaterialPreset, nullptr);
    EXPECT_EQ(store->status, "この素材のプリセットはまだありません。配置して調整後、右側から保存できます");

    activateMaterial(*store, GraphicKind::ring, true);
    // Using "Blue" moved it from third place to first, so the order is now Blue, Tag, Second name.
    EXPECT_EQ(store->pendingMaterialPresetID, store->materialPresets.front().id);
    EXPECT_EQ(store->materialPresets.front().name, "Blue");

    // Names: the first of the style asked for, or the first of all.
    activateMaterial(*store, GraphicKind::name, true, NameStyle::callout);
    // Tag comes earlier in the list but has another style, so it is passed over. Using this preset
    // moves it to the front.
    EXPECT_EQ(store->pendingMaterialPreset->name, "Second name");
    activateMaterial(*store, GraphicKind::name, true);
    // Without a style the first name preset wins, and that is "Second name" only because the call
    // before moved it ahead of Tag.
    EXPECT_EQ(store->pendingMaterialPreset->name, "Second name");
    EXPECT_EQ(store->pendingNameStyle, NameStyle::callout);

    // A kind not placed on moving video: nothing at all there.
    store->setSelected(1);
    clearMaterialPreset(*store);
    store->status.clear();
    activateMaterial(*store, GraphicKind::zoom, true);
    // Unlike arming a zoom preset directly on video, which leaves a message, this entry stays
    // silent.
    EXPECT_EQ(store->status, "");
    EXPECT_FALSE(store->trackingPicking);
}

// Text is placed on moving video only outside a live presentation; during one it goes on
// freezes only, as every kind that follows no player.
TEST_F(MaterialPresetEditing, DuringALivePresentationTextIsPlacedOnFreezesOnly) {
    open({});
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "editing");
        store->isLivePresentation = live;
        for (const int clip : {1, 0}) {
            store->setSelected(clip);
            // The tool is cleared each round, or one armed on the previous clip would pass for a
            // new one.
            store->setTool(std::nullopt);
            store->status.clear();
            activateMaterial(*store, GraphicKind::text, false);
            // Of the four combinations only the video clip during a live presentation refuses; the
            // freeze accepts text in both modes.
            const bool arms = clip == 0 || !live;
            EXPECT_EQ(store->tool(), arms ? std::optional(GraphicKind::text) : std::nullopt) << clip;
            if (!arms) {
                EXPECT_EQ(store->status, "");
                EXPECT_FALSE(store->trackingPicking);
            }
        }
    }
}

TEST_F(MaterialPresetEditing, AClosedStoreRefusesEveryCommand) {
    MaterialPreset blue = ringPreset("Blue", RingStyle::plain);
    blue.shortcut = 1;
    open({blue, preset(GraphicKind::line, "Line")});
    // A selected ring gives the save below something to store, so its refusal comes from the
    // closed store and not from an empty selection.
    place(Graphic::make(GraphicKind::ring, 1));
    const std::string before = bytesOf(libraryFile);
    // An export in progress closes the store to edits.
    store->exporting = true;

    // The key is still the preset's, but nothing happens.
    EXPECT_TRUE(recallMaterialPreset(*store, 1));
    activateMaterial(*store, GraphicKind::ring, true);
    // The second preset is used because activating the first would leave the order and the file
    // unchanged anyway.
    activateMaterialPreset(*store, store->materialPresets[1]);
    EXPECT_FALSE(saveMaterialPreset(*store, "Ring", std::nullopt));
    EXPECT_FALSE(removeMaterialPreset(*store, store->materialPresets[1].id));
    EXPECT_EQ(store->pendingMaterialPreset, nullptr);
    EXPECT_EQ(store->materialPresets.size(), 2u);
    EXPECT_EQ(bytesOf(libraryFile), before);
    store->exporting = false;
}

TEST_F(MaterialPresetEditing, AnArmedLookLandsOnTheNextPlacedMaterialOnly) {
    MaterialPreset look = preset(GraphicKind::line, "Dashed");
    // Dashed and green are set so that the placed line can be told from a plain one.
    look.style.dashed = true;
    look.style.colorRGB = RGB{0, 1, 0};
    open({look});
    activateMaterialPreset(*store, look);
    // The placed line takes the look; a line placed after it does not.
    store->pendingPoints = {{0.2, 0.2}, {0.6, 0.6}};
    // Places the line from the pending points with the tool that arming has set, and takes the
    // look from the pending preset.
    commitGraphic(*store);
    const auto& graphics = store->project.segments[0].graphics;
    ASSERT_EQ(graphics.size(), 1u);
    EXPECT_EQ(graphics[0].dashed, true);
    EXPECT_EQ(graphics[0].colorRGB, (RGB{0, 1, 0}));
    // Placing uses the pending preset up, so the next material has no look to take.
    EXPECT_EQ(store->pendingMaterialPreset, nullptr);
}

} // namespace material_preset_editing_test
} // namespace zb
