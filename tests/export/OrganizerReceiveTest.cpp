/*
 * Tests how a handoff request becomes an editor project, first by building it directly and then
 * through the store. The build tests call makeHandoffProject with a probe that reports made-up
 * frame rates and durations, so limits can be tried without matching movies, while earlier edits
 * are read from real project files. The store tests put a request on disk, start a receive, wait
 * for it to settle and then look at the open project, the error and the packages in the request
 * folder. Values set beforehand, such as the project name, tell a completed receive from an
 * ignored or failed one.
 */
#include "export/OrganizerReceive.h"

#include "export/HandoffTestSupport.h"
#include "model/Localization.h"
#include "model/ProjectFiles.h"
#include "platform/media/MediaError.h"
#include "render/RenderError.h"
#include "store/StoreTasks.h"
#include "store/StoreTestSupport.h"
#include "support/DataHomeScope.h"
#include "support/LanguageScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace zb {
namespace organizer_receive_test {

namespace fs = std::filesystem;

media::MovieInfo facts(double fps, double duration) {
    media::MovieInfo info;
    info.fps = fps;
    info.duration = duration;
    return info;
}

// The probe reports the same facts for any path. It captures both numbers by value because it is
// called after this function has returned.
HandoffSources fakeSources(double fps, double duration) {
    return {.probe = [=](const std::string&) { return facts(fps, duration); },
            .readProject = [](const fs::path& path) { return ProjectFiles::read(path, false); }};
}

class OrganizerReceiveBuild : public ::testing::Test {
  protected:
    test::DataHomeScope data;
    fs::path root = OrganizerHandoffFiles::root();
};

TEST_F(OrganizerReceiveBuild, OneClipRequestGivesOneWholeClip) {
    const auto folder = test::handoffRequest(root, 1, {});
    std::vector<std::string> probed;
    HandoffSources sources = fakeSources(25, 10);
    // Replaced by a probe that records its paths, which proves that the movie was probed once and
    // where it was looked for.
    sources.probe = [&](const std::string& path) {
        probed.push_back(path);
        return facts(25, 10);
    };
    const Project p = makeHandoffProject(folder.request, root, sources);
    EXPECT_EQ(probed, std::vector<std::string>{(folder.folder() / "source.mp4").string()});
    EXPECT_EQ(p.version, 1);
    EXPECT_EQ(p.name, "Matchday 14");
    EXPECT_EQ(p.mediaStorage, MediaStorage::link);
    EXPECT_EQ(p.organizerHandoff, folder.request);
    // These fields are filled for a request with several clips and must stay absent for a single
    // one.
    EXPECT_FALSE(p.organizerTimelineID || p.organizerTimelines || p.frameRateSettings);
    ASSERT_EQ(p.media.size(), 1u);
    EXPECT_EQ(p.media[0].name, "Matchday 14");
    // In a one-clip request the request's own id stands where a clip's item id would.
    EXPECT_EQ(p.media[0].handoffItemID, folder.request.id);
    // 25 fps for 10 s gives 250 frames, and the clip below runs from 0 to 250, the whole movie.
    EXPECT_EQ(p.media[0].frameCount, 250);
    ASSERT_EQ(p.segments.size(), 1u);
    const Segment& clip = p.segments[0];
    EXPECT_EQ(clip.mediaID, p.media[0].id);
    EXPECT_EQ(clip.startFrame, 0);
    EXPECT_EQ(clip.endFrame, 250);
    EXPECT_EQ(clip.speed, 1);
    EXPECT_EQ(clip.hold, 5);
    EXPECT_TRUE(clip.playerMask);
    EXPECT_EQ(clip.pitch, (std::vector<Point>{{0.2, 0.25}, {0.8, 0.25}, {0.98, 0.95}, {0.02, 0.95}}));
    EXPECT_EQ(clip.materialLayerOrderVersion, 1);
}

TEST_F(OrganizerReceiveBuild, MovieLimits) {
    const auto folder = test::handoffRequest(root, 1, {});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double fps, duration;
        std::int64_t frames; // 0: refused
    };
    // The frame count is rate times duration, rounded down but at least 1: 29.97 x 2 = 59.94 gives
    // 59, 25 x 863,999.9 = 21,599,997.5 gives 21,599,997, and 30 x 0.01 = 0.3 gives 1. A rate of
    // 240 passes and 240.01 does not; 863,999.9 s passes and 864,000 s does not. Zero and NaN are
    // refused for both values.
    for (const Case c : {Case{30, 0.01, 1}, Case{240, 1, 240}, Case{240.01, 1, 0}, Case{0, 1, 0},
                         Case{nan, 1, 0}, Case{25, 863'999.9, 21'599'997}, Case{25, 864'000, 0},
                         Case{25, 0, 0}, Case{25, nan, 0}, Case{29.97, 2, 59}}) {
        if (c.frames == 0) {
            EXPECT_THROW(makeHandoffProject(folder.request, root, fakeSources(c.fps, c.duration)), ModelError)
                << c.fps << " fps " << c.duration << " s";
        } else {
            const Project p = makeHandoffProject(folder.request, root, fakeSources(c.fps, c.duration));
            EXPECT_EQ(p.media[0].frameCount, c.frames) << c.fps << " fps " << c.duration << " s";
            EXPECT_EQ(p.segments[0].endFrame, c.frames);
        }
    }
}

TEST_F(OrganizerReceiveBuild, MovieFailures) {
    const auto folder = test::handoffRequest(root, 1, {});
    HandoffSources sources = fakeSources(25, 1);
    // The kind of MediaError decides the result: a movie without a video track is refused with a
    // ModelError, while one that cannot be opened ends in a RenderError.
    sources.probe = [](const std::string& path) -> media::MovieInfo {
        throw media::MediaError(media::MediaError::Kind::noVideoTrack, path, "audio only");
    };
    EXPECT_THROW(makeHandoffProject(folder.request, root, sources), ModelError);
    sources.probe = [](const std::string& path) -> media::MovieInfo {
        throw media::MediaError(media::MediaError::Kind::cannotOpen, path, "missing");
    };
    EXPECT_THROW(makeHandoffProject(folder.request, root, sources), RenderError);
}

TEST_F(OrganizerReceiveBuild, SeveralNewClipsBecomeOneTimelineEach) {
    const auto folder = test::handoffRequest(root, 2, {"Goal", "Save", "Foul"});
    std::vector<std::string> probed;
    HandoffSources sources = fakeSources(25, 4);
    sources.probe = [&](const std::string& path) {
        probed.push_back(path);
        return facts(25, 4);
    };
    const Project p = makeHandoffProject(folder.request, root, sources);
    const auto& items = *folder.request.items;
    ASSERT_EQ(probed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(probed[i], folder.movie(items[i]).string());
    EXPECT_EQ(p.version, 2);
    // The first clip becomes the project itself, and its item id marks that main timeline.
    EXPECT_EQ(p.organizerTimelineID, items[0].id);
    EXPECT_EQ(p.name, "Goal");
    // Three clips give two entries, because the project holds the first. Entry 1 is therefore
    // items[2].
    ASSERT_EQ(p.organizerTimelines->size(), 2u);
    EXPECT_EQ(p.organizerTimelines->at(0).name, "Save");
    EXPECT_EQ(p.organizerTimelines->at(1).project.media.at(0).handoffItemID, items[2].id);
    EXPECT_EQ(p.frameRateSettings->resolved, (FrameRate{25, 1}));
}

// An earlier edit of one clip as a return leaves it: a bare project file inside the root.
Project earlierEdit(const fs::path& movie) {
    fs::create_directories(movie.parent_path());
    if (!fs::exists(movie)) test::writeIndexMovie(movie.string(), test::shortMovie(5));
    Media m;
    m.id = Uuid::random();
    m.name = "old";
    m.path = movie.string();
    m.fps = 25;
    m.frameCount = 100;
    m.handoffItemID = Uuid::random();
    Project p = Project::makeNew();
    p.name = "Earlier";
    // Fixed at 50 fps, unlike the media's 25 and the rates the tests probe, so a setting that was
    // carried over can be told from a fresh one.
    p.frameRateSettings = FrameRateSettings{.automatic = false, .resolved = FrameRate{50, 1}};
    // Present but empty, which differs from having no list at all.
    p.squadPlayers = std::vector<SquadPlayer>{};
    p.media.push_back(m);
    const Uuid story = Uuid::random();
    for (int i = 0; i < 3; ++i) {
        Segment s = EditorStore::newClip(m);
        // The clips cover frames 0 to 10, 10 to 20 and 20 to 30. The marker added below sits at
        // frame 12 and names the second clip.
        s.startFrame = i * 10;
        s.endFrame = i * 10 + 10;
        // Two clips share a story and the third has none, so a takeover can be checked for both
        // the shared link and its absence.
        if (i < 2) s.storyID = story;
        p.segments.push_back(s);
    }
    p.markers.push_back(
        Marker{.id = Uuid::random(), .segmentID = p.segments[1].id, .frame = 12, .name = "m"});
    return p;
}

fs::path writeProjectFile(const Project& p, const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << p.toJsonText();
    return file;
}

// A takeover copies the edit under new ids for media, clips, stories and markers, and the links
// between them must still match. Frame positions and the movie path stay as they were.
TEST_F(OrganizerReceiveBuild, EarlierEditIsTakenOverWithNewIds) {
    auto folder = test::handoffRequest(root, 2, {"New", "Reused"});
    const Project old = earlierEdit(folder.folder() / "old.mp4");
    auto& reused = folder.request.items->at(1);
    // The edit lies in a different folder from the request's own, so being anywhere below the root
    // is enough.
    reused.projectPath = writeProjectFile(old, root / "OTHER" / "returned.json").string();

    const Project p = makeHandoffProject(folder.request, root, fakeSources(30, 2));
    const Project clip = *p.organizerProject(reused.id);
    ASSERT_EQ(clip.segments.size(), 3u);
    ASSERT_EQ(clip.media.size(), 1u);
    EXPECT_NE(clip.media[0].id, old.media[0].id);
    EXPECT_EQ(clip.media[0].handoffItemID, reused.id);
    EXPECT_EQ(clip.media[0].path, old.media[0].path);
    // Collecting the old ids in a set also catches a new clip that got the id of a different old
    // clip.
    std::set<Uuid> oldIDs;
    for (const auto& s : old.segments)
        oldIDs.insert(s.id);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(oldIDs.contains(clip.segments[i].id));
        EXPECT_EQ(clip.segments[i].mediaID, clip.media[0].id);
        EXPECT_EQ(clip.segments[i].startFrame, old.segments[i].startFrame);
    }
    ASSERT_TRUE(clip.segments[0].storyID);
    EXPECT_NE(clip.segments[0].storyID, old.segments[0].storyID);
    // Both clips must get the same new story id. Drawing a fresh id for each clip would split the
    // story.
    EXPECT_EQ(clip.segments[0].storyID, clip.segments[1].storyID);
    EXPECT_FALSE(clip.segments[2].storyID);
    ASSERT_EQ(clip.markers.size(), 1u);
    // The marker has to follow its clip to the new id, or it would point at a clip that the copy
    // does not contain.
    EXPECT_EQ(clip.markers[0].segmentID, clip.segments[1].id);
    EXPECT_NE(clip.markers[0].id, old.markers[0].id);
    // The earlier edit's settings follow it into its own timeline only.
    EXPECT_EQ(clip.frameRateSettings, old.frameRateSettings);
    EXPECT_EQ(clip.squadPlayers, old.squadPlayers);
    // The name comes from the request's item, not from the edit, which was called Earlier.
    EXPECT_EQ(clip.name, "Reused");
    // The main project takes its rate from the first clip, probed at 30 fps, while the reused
    // timeline keeps its 50.
    EXPECT_EQ(p.frameRateSettings->resolved, (FrameRate{30, 1}));
    EXPECT_FALSE(p.squadPlayers);
}

TEST_F(OrganizerReceiveBuild, EarlierEditOnlyFromInsideTheRoot) {
    auto folder = test::handoffRequest(root, 2, {"A", "B"});
    const Project old = earlierEdit(folder.folder() / "old.mp4");
    const fs::path outside = writeProjectFile(old, data.elsewhere() / "edit.json");
    const fs::path inside = writeProjectFile(old, root / "X" / "edit.json");
    fs::create_symlink(inside, data.elsewhere() / "link-in.json");
    fs::create_directories(root / "Y");
    fs::create_symlink(outside, root / "Y" / "link-out.json");
    struct Case {
        fs::path path;
        bool accepted;
    };
    for (const Case& c : {Case{inside, true}, Case{data.elsewhere() / "link-in.json", true},
                          Case{outside, false}, Case{root / "Y" / "link-out.json", false},
                          Case{root / "X" / ".." / ".." / "edit.json", false}, Case{root, false}}) {
        folder.request.items->at(1).projectPath = c.path.string();
        if (c.accepted) {
            EXPECT_NO_THROW(makeHandoffProject(folder.request, root, fakeSources(25, 1))) << c.path;
        } else {
            // The refusal says why on the line under the message.
            const test::LanguageScope english(DisplayLanguage::en);
            try {
                makeHandoffProject(folder.request, root, fakeSources(25, 1));
                // Without this line a path accepted by mistake would leave the try block and go
                // unnoticed.
                ADD_FAILURE() << "accepted " << c.path;
            } catch (const ModelError& e) {
                EXPECT_EQ(StoreTasks::describe(e), "The project format or edit range is invalid.\n"
                                                   "An earlier edit named by the request lies outside the "
                                                   "handoff folder.")
                    << c.path;
            }
        }
    }
}

// ---- the store command, on real movies

class OrganizerReceiveStore : public ::testing::Test {
  protected:
    test::DataHomeScope data;
    fs::path root = OrganizerHandoffFiles::root();
    test::StoreFixture fixture;
    // Declared last, so it is made from a finished fixture and destroyed before the fixture and
    // the data home.
    std::unique_ptr<EditorStore> store = fixture.make();

    void SetUp() override {
        store->setShowingProjectStart(false);
        // A test that still finds this name afterwards knows that the open project was not
        // replaced.
        store->project.name = "Before";
    }
    void waitIdle() {
        // A fatal assertion ends this helper but not the calling test, whose later checks still
        // run after a timeout.
        ASSERT_TRUE(test::waitUntil([&] { return !store->projectBusy(); }));
    }
    std::vector<fs::path> packages(const test::HandoffRequestFolder& folder) const {
        std::vector<fs::path> found;
        // Looks at direct children of the request folder. Directory order is unspecified, so an
        // index into the result is meaningful only when one package is expected.
        for (const auto& entry : fs::directory_iterator(folder.folder()))
            if (entry.path().extension() == ".zembroliteproject") found.push_back(entry.path());
        return found;
    }
};

TEST_F(OrganizerReceiveStore, ReceivesThroughTheFileOpenDispatch) {
    const auto folder = test::handoffRequest(root, 2, {"Goal", "Save", "Foul"});
    folder.writeMovies(test::shortMovie(10));
    folder.writeRequest();
    // Kept from before the receive, because the check below is for a rise of exactly one.
    const auto fits = store->timelineFitRequest;

    store->openProjectURL(folder.requestFile());
    // Read before waiting: the store must already be busy when the call returns.
    EXPECT_TRUE(store->projectBusy());
    EXPECT_EQ(store->projectActivity, L10n::text("PLIMSOVARKETのクリップを受け取っています…"));
    waitIdle();

    // Stops here with the store's own message, before the fields of a project that was not
    // received are read.
    ASSERT_FALSE(store->error) << *store->error;
    const auto saved = packages(folder);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].filename().string().starts_with("edit-"));
    EXPECT_EQ(store->projectURL, saved[0]);
    EXPECT_EQ(store->project.organizerTimelineID, folder.request.items->at(0).id);
    EXPECT_EQ(store->project.organizerTimelines->size(), 2u);
    // The count matches the movies written above, so these facts come from a real file and not
    // from a made-up probe.
    EXPECT_EQ(store->project.media.at(0).frameCount, 10);
    EXPECT_EQ(store->status, L10n::text("PLIMSOVARKETから受け取りました"));
    EXPECT_EQ(store->timelineFitRequest, fits + 1);
    EXPECT_FALSE(store->dirty);

    // Every receive writes a package of its own; the Open dialog receives requests too, asking
    // about unsaved changes once, before the dialog.
    store->dirty = true;
    // Both answers are queued before openProject asks: the first agrees to drop the unsaved
    // changes, the second picks the request file.
    fixture.dialogs->confirmAnswers = {true};
    fixture.dialogs->openAnswers.push_back({folder.requestFile()});
    const auto asked = fixture.dialogs->confirmations.size();
    store->openProject();
    waitIdle();
    EXPECT_EQ(packages(folder).size(), 2u);
    EXPECT_EQ(fixture.dialogs->confirmations.size(), asked + 1);
    EXPECT_FALSE(store->dirty);
}

TEST_F(OrganizerReceiveStore, IgnoredStartsLeaveEverythingAsItWas) {
    const auto folder = test::handoffRequest(root, 1, {});
    folder.writeMovies(test::shortMovie(5));
    folder.writeRequest();
    // The movies and the request are complete, so the blocking state is what has to stop the
    // receive.
    const std::vector<std::pair<const char*, std::function<void()>>> blocks = {
        {"exporting", [&] { store->exporting = true; }},
        {"busy", [&] { store->setProjectBusy(true); }},
        {"unsaved changes kept",
         [&] {
             store->dirty = true;
             fixture.dialogs->confirmAnswers.push_back(false);
         }},
    };
    for (const auto& [name, block] : blocks) {
        block();
        receiveHandoff(*store, folder.requestFile());
        EXPECT_EQ(store->project.name, "Before") << name;
        EXPECT_FALSE(store->error) << name;
        // All three flags are cleared whichever was set, so the next row is blocked by its own
        // state alone.
        store->exporting = false;
        store->setProjectBusy(false);
        store->dirty = false;
    }
    // The condition cannot become true, so the full time limit passes. A receive started by
    // mistake gets time to write a package before the checks below.
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(packages(folder).empty());
    EXPECT_EQ(store->project.name, "Before");
}

TEST_F(OrganizerReceiveStore, FailuresKeepTheOpenProject) {
    const auto folder = test::handoffRequest(root, 1, {});
    folder.writeRequest(); // no movie
    const fs::path copy = data.elsewhere() / "request.zembrolitehandoff";
    fs::copy_file(folder.requestFile(), copy);
    // The order matters: the copy fails because of its place and the original because of the
    // missing movie, and the check after the loop expects the latter's message.
    for (const fs::path& file : {copy, folder.requestFile()}) {
        // Cleared so that the assertion below cannot pass on the previous round's error.
        store->error.reset();
        receiveHandoff(*store, file);
        waitIdle();
        ASSERT_TRUE(store->error) << file;
        EXPECT_EQ(store->project.name, "Before");
        EXPECT_FALSE(store->projectURL);
    }
    EXPECT_EQ(*store->error, L10n::choose("映像ファイルを開けませんでした: source.mp4",
                                          "Could not open the video file: source.mp4"));
    EXPECT_TRUE(packages(folder).empty());
}

TEST_F(OrganizerReceiveStore, AFailedOpenOfThePackageAnnouncesNothing) {
    const auto folder = test::handoffRequest(root, 1, {});
    folder.writeMovies(test::shortMovie(5));
    folder.writeRequest();
    // The receive writes its package and then opens it through this function, so throwing here
    // fails the open after the write has succeeded.
    store->projectFiles.read = [](const fs::path&, bool) -> Project { throw RenderError("cannot read"); };
    const auto fits = store->timelineFitRequest;
    store->status = "before";
    receiveHandoff(*store, folder.requestFile());
    waitIdle();
    EXPECT_EQ(store->error, "cannot read");
    EXPECT_EQ(packages(folder).size(), 1u); // written, and left in the request folder
    // Status and fit request change when a receive completes, so they must stay untouched although
    // a package exists.
    EXPECT_EQ(store->status, "before");
    EXPECT_EQ(store->timelineFitRequest, fits);
    EXPECT_EQ(store->project.name, "Before");
}

} // namespace organizer_receive_test
} // namespace zb
