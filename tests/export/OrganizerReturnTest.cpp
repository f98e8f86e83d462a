/*
 * Tests the way an edited project goes back to the organizer, in three layers: the functions that
 * split a project into items and write their files, the store command that runs them as an export,
 * and the launch through a desktop entry. A fake export stands in for rendering, so the checks
 * concern files, order, progress and messages. The store tests inherit that fake and wait for the
 * exporting flag to drop before reading results. The launch tests run real shell scripts that
 * leave marker files.
 */
#include "export/OrganizerReturn.h"

#include "export/HandoffTestSupport.h"
#include "model/Localization.h"
#include "platform/desktop/DesktopApplications.h"
#include "render/RenderError.h"
#include "store/StoreTestSupport.h"
#include "support/DataHomeScope.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

namespace zb {
namespace organizer_return_test {

namespace fs = std::filesystem;

// 50 frames at 25 fps last two seconds, the duration the summary test expects. Without an item ID
// the medium counts as one the user added.
Media itemMedium(const std::string& name, std::optional<Uuid> item) {
    Media m;
    m.id = Uuid::random();
    m.name = name;
    m.fps = 25;
    m.frameCount = 50;
    m.handoffItemID = item;
    return m;
}

// The end frame is set after newClip, so a clip can cover less than its medium, as the 10-frame
// stray clips do.
Segment clipOf(const Media& m, std::int64_t frames = 50) {
    Segment s = EditorStore::newClip(m);
    s.endFrame = frames;
    return s;
}

// A plain project of a request: one medium and clip per item, plus whatever a test adds.
Project requestProject(const test::HandoffRequestFolder& folder) {
    Project p = Project::makeNew();
    p.name = folder.request.name;
    p.organizerHandoff = folder.request;
    // itemList() also yields an entry for a request made without names, so the one-clip tests get
    // their medium and clip from this loop too.
    for (const auto& item : folder.request.itemList()) {
        const Media m = itemMedium(item.name, item.id);
        p.media.push_back(m);
        p.segments.push_back(clipOf(m));
        // The marker takes its segment ID from the clip pushed just before, so the clip has to be
        // stored first. Media, segments and markers then share one index per item, which the
        // per-item comparisons rely on.
        p.markers.push_back(
            Marker{.id = Uuid::random(), .segmentID = p.segments.back().id, .frame = 3, .name = item.name});
    }
    return p;
}

// A file that cannot be opened reads as an empty text, not as an error.
std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class OrganizerReturnTest : public ::testing::Test {
  protected:
    test::DataHomeScope data;
    // Must stay below `data`: members are initialised in order of declaration, and the root has to
    // be asked for while the scope is in place.
    fs::path root = OrganizerHandoffFiles::root();

    // Exports nothing: records the call, reports progress at 0.5 and 1 and writes a stand-in file.
    struct FakeExports {
        std::mutex lock;
        std::vector<std::string> names; // the exported projects' names
        std::vector<double> progress;   // overall progress seen at each export's halfway point
        // Called with the number of exports so far, counted from 1, while the lock is held and
        // before the movie file is written. A hook that throws therefore leaves no movie, and one
        // that takes the lock again would deadlock.
        std::function<void(std::size_t)> during;
    };
    // The job's export function holds a reference of its own, so the record lives as long as the
    // last copy of that function.
    std::shared_ptr<FakeExports> exports = std::make_shared<FakeExports>();

    OrganizerReturnJob job(const Project& project) {
        OrganizerReturnJob j;
        j.project = project;
        j.root = root;
        // Carries the overall progress from one callback to the other. r.progress(0.5) has to
        // reach j.progress before it returns, because the fake reads the value straight
        // afterwards. The store tests take only exportMovie from a job, so there it stays 0.
        auto seen = std::make_shared<double>(0);
        j.progress = [seen](double f) { *seen = f; };
        j.exportMovie = [exports = exports, seen](const Project& p, const ExportRequest& r) {
            std::lock_guard guard(exports->lock);
            exports->names.push_back(p.name);
            r.progress(0.5);
            exports->progress.push_back(*seen);
            if (exports->during) exports->during(exports->names.size());
            // The stream is a temporary, closed at the end of the statement, so the file is
            // complete before the report is returned.
            std::ofstream(r.destination) << "movie";
            return ExportReport{};
        };
        return j;
    }

    // Looks only at the folder itself and leaves the summary out, so a count of .json files is not
    // changed by it. Directory order is unspecified; callers should use the number of files, not
    // their positions.
    std::vector<fs::path> filesWith(const test::HandoffRequestFolder& folder,
                                    const std::string& extension) const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(folder.folder()))
            if (e.path().extension() == extension && e.path().filename() != "result.json")
                found.push_back(e.path());
        return found;
    }
};

TEST_F(OrganizerReturnTest, ClipsOfEachItem) {
    const auto folder = test::handoffRequest(root, 2, {"A", "B", "C"});
    Project plain = requestProject(folder);
    // Belongs to no item, so with three items in the request it must turn up in none of the
    // returned projects.
    const Media stray = itemMedium("added", std::nullopt);
    plain.media.push_back(stray);
    plain.segments.push_back(clipOf(stray, 10));

    // One project holding every clip: each item returns its own clips only.
    auto items = organizerReturnItems(plain);
    ASSERT_EQ(items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].index, i);
        EXPECT_EQ(items[i].project.segments, std::vector{plain.segments[i]});
        EXPECT_EQ(items[i].project.media, std::vector{plain.media[i]});
        EXPECT_EQ(items[i].project.markers, std::vector{plain.markers[i]});
        // What goes back is an ordinary project that no longer carries the request.
        EXPECT_FALSE(items[i].project.organizerHandoff);
    }

    // With per-clip timelines each item returns its timeline; one without clips is left out.
    Project linked = plain;
    // B's clip and marker sit at index 1 of their lists and go together, while its medium stays:
    // whether an item is returned depends on its clips, not its media.
    linked.segments.erase(linked.segments.begin() + 1);
    linked.markers.erase(linked.markers.begin() + 1);
    linked.separateOrganizerTimelines();
    ASSERT_TRUE(linked.organizerTimelineID);
    items = organizerReturnItems(linked);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].item.name, "A");
    EXPECT_EQ(items[1].item.name, "C");
    // The index is the position in the request, not in the result: C comes second here but keeps
    // index 2.
    EXPECT_EQ(items[1].index, 2u);
    EXPECT_EQ(items[1].project.name, "C");
    EXPECT_TRUE(!items[0].project.organizerHandoff && !items[0].project.organizerTimelineID &&
                !items[0].project.organizerTimelines && items[0].project.version == 1);

    // A one-clip request also returns clips the user added from other movies.
    const auto single = test::handoffRequest(root, 1, {});
    Project one = requestProject(single);
    one.media.push_back(stray);
    one.segments.push_back(clipOf(stray, 10));
    items = organizerReturnItems(one);
    ASSERT_EQ(items.size(), 1u);
    // The request's own clip plus the stray one, which the three-item request above left out.
    EXPECT_EQ(items[0].project.segments.size(), 2u);
    EXPECT_EQ(items[0].project.media.size(), 2u);
    EXPECT_TRUE(items[0].item.itemID.empty());
}

TEST_F(OrganizerReturnTest, WritesClipsAndTheSummaryInRequestOrder) {
    const auto folder = test::handoffRequest(root, 2, {"A", "B", "C"});
    folder.writeRequest();
    Project p = requestProject(folder);
    p.separateOrganizerTimelines();
    // With C active, request order has to be put together again from the active timeline and the
    // stored list.
    p.selectOrganizerTimeline(folder.request.items->at(2).id); // stored order now B, A

    const OrganizerReturnSummary summary = runOrganizerReturn(job(p));
    EXPECT_EQ(exports->names, (std::vector<std::string>{"A", "B", "C"}));
    // Every export fills an equal share, so halfway through the second of three is (1 + 0.5) / 3.
    // The vectors are compared exactly, without a tolerance, so adding up rounded thirds could
    // fail here.
    EXPECT_EQ(exports->progress, (std::vector<double>{0.5 / 3, 1.5 / 3, 2.5 / 3}));
    ASSERT_EQ(summary.items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& entry = summary.items[i];
        EXPECT_EQ(entry.itemID, "item-" + std::to_string(i));
        EXPECT_EQ(entry.rowID, "row-" + std::to_string(i));
        EXPECT_DOUBLE_EQ(entry.duration, 2.0);
        // The movie and the project file of a clip share the result ID as their name and differ
        // only in the extension.
        const fs::path movie = folder.folder() / (entry.resultID.toString() + ".mp4");
        EXPECT_TRUE(fs::exists(movie));
        const Project returned =
            Project::fromJsonText(readText(folder.folder() / (entry.resultID.toString() + ".json")));
        EXPECT_EQ(returned.name, std::string(1, char('A' + i)));
        EXPECT_EQ(returned.segments.size(), 1u);
        EXPECT_FALSE(returned.organizerHandoff);
    }
    const std::string text = readText(folder.folder() / "result.json");
    EXPECT_EQ(text, summary.toJsonText());
    // The summary's id is that of the request, which stays the same over repeated returns; the
    // batch is what changes.
    EXPECT_EQ(Json::parse(text)["id"], folder.request.id.toString());

    // A second return makes new ids and a new summary; the earlier clips stay.
    const OrganizerReturnSummary again = runOrganizerReturn(job(p));
    EXPECT_NE(again.batch, summary.batch);
    EXPECT_NE(again.items[0].resultID, summary.items[0].resultID);
    EXPECT_EQ(readText(folder.folder() / "result.json"), again.toJsonText());
    // Three movies from each of the two returns.
    EXPECT_EQ(filesWith(folder, ".mp4").size(), 6u);
}

TEST_F(OrganizerReturnTest, FailuresBeforeAndDuringTheReturn) {
    const auto folder = test::handoffRequest(root, 2, {"A", "B"});
    Project p = requestProject(folder);

    // No request file: nothing is written.
    fs::create_directories(folder.folder());
    // The folder exists but holds no request, so it is the missing file that ends the run.
    EXPECT_THROW(runOrganizerReturn(job(p)), std::system_error);
    EXPECT_TRUE(fs::is_empty(folder.folder()));

    // Nothing to return: no summary.
    folder.writeRequest();
    Project empty = p;
    // The media stay, so the run fails for want of clips alone.
    empty.segments.clear();
    empty.markers.clear();
    // Caught by hand because the message is checked as well; an exception of another type escapes
    // and fails the test.
    try {
        runOrganizerReturn(job(empty));
        ADD_FAILURE() << "returned nothing without an error";
    } catch (const RenderError& e) {
        EXPECT_EQ(e.message(), L10n::text("返送するクリップがありません。"));
    }
    EXPECT_FALSE(fs::exists(folder.folder() / "result.json"));

    // A failed second export keeps the first clip's files and the second's project file.
    exports->during = [](std::size_t n) {
        // The count runs over the whole test, so 2 means the second clip only because neither run
        // above reaches an export.
        if (n == 2) throw RenderError("disk full");
    };
    EXPECT_THROW(runOrganizerReturn(job(p)), RenderError);
    // A clip's project file is written before its movie, and the hook throws before the fake
    // writes the second movie: two .json files, one .mp4.
    EXPECT_EQ(filesWith(folder, ".json").size(), 2u);
    EXPECT_EQ(filesWith(folder, ".mp4").size(), 1u);
    EXPECT_FALSE(fs::exists(folder.folder() / "result.json"));
}

// ---- the store command

class OrganizerReturnStore : public OrganizerReturnTest {
  protected:
    // Declared before the store it makes, and so destroyed after it.
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    int reopened = 0;

    OrganizerReturnServices services() {
        OrganizerReturnServices s;
        s.root = root;
        // Only the fake export is taken from this job; the empty project is dropped with the rest.
        // Its calls land in the fixture's shared record.
        s.exportMovie = job(Project()).exportMovie;
        // An empty optional means the organizer was started; a string would be the reason it was
        // not.
        s.reopen = [this]() -> std::optional<std::string> {
            ++reopened;
            return std::nullopt;
        };
        return s;
    }
    void open(const Project& p) {
        store->project = p;
        store->setShowingProjectStart(false);
        store->normalize();
    }
};

TEST_F(OrganizerReturnStore, RunsLikeAnExportAndReopensTheOrganizer) {
    const auto folder = test::handoffRequest(root, 1, {});
    folder.writeRequest();
    open(requestProject(folder));
    // Set beforehand so that the check at the end can tell whether the return cleared it.
    store->dirty = true;
    returnToOrganizer(*store, services());
    EXPECT_TRUE(store->exporting);
    EXPECT_EQ(store->activeExportResolution, ExportResolution::hd720);
    EXPECT_TRUE(store->cancelExportTask);
    // The command returns while the export is still marked as running, so everything below has to
    // wait for its end.
    ASSERT_TRUE(test::waitUntil([&] { return !store->exporting; }));
    EXPECT_FALSE(store->error);
    EXPECT_EQ(store->status, L10n::text("編集版を返しました。PLIMSOVARKETで元クリップの隣に追加されます。"));
    EXPECT_EQ(reopened, 1);
    EXPECT_FALSE(store->cancelExportTask);
    EXPECT_TRUE(store->dirty); // nothing is saved
    const Json summary = Json::parse(readText(folder.folder() / "result.json"));
    EXPECT_EQ(summary["items"][0]["itemID"], "");
}

TEST_F(OrganizerReturnStore, CancelledFailedAndRefused) {
    const auto folder = test::handoffRequest(root, 2, {"A", "B"});
    folder.writeRequest();
    open(requestProject(folder));

    // Cancelled from the export sheet: a quiet status, no error.
    auto s = services();
    // Blocks until the test cancels, so the export cannot finish first on a slow machine. Without
    // that cancel the loop would never end.
    s.exportMovie = [](const Project&, const ExportRequest& r) -> ExportReport {
        while (!r.cancellation->cancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        r.cancellation->check();
        return {};
    };
    returnToOrganizer(*store, s);
    // Stops here rather than call an empty function.
    ASSERT_TRUE(store->cancelExportTask);
    store->cancelExportTask();
    ASSERT_TRUE(test::waitUntil([&] { return !store->exporting; }));
    EXPECT_EQ(store->status, L10n::text("返送をキャンセルしました"));
    EXPECT_FALSE(store->error);
    EXPECT_EQ(reopened, 0);

    // The organizer could not be started: the files are there, the message says so.
    s = services();
    s.reopen = [] { return std::optional<std::string>("no such program"); };
    returnToOrganizer(*store, s);
    ASSERT_TRUE(test::waitUntil([&] { return !store->exporting; }));
    EXPECT_EQ(store->error, L10n::choose("編集版は保存しました。PLIMSOVARKETを開いてください。",
                                         "The edit was saved. Please open PLIMSOVARKET.") +
                                "\nno such program");
    EXPECT_TRUE(fs::exists(folder.folder() / "result.json"));

    // Missing media open the relink sheet and start nothing.
    store->error.reset();
    // A path to a file that was never made counts as missing; the media of the runs above have no
    // path at all and were accepted.
    store->project.media[0].path = (data.elsewhere() / "gone.mp4").string();
    returnToOrganizer(*store, services());
    EXPECT_TRUE(store->showingReconnect);
    EXPECT_FALSE(store->exporting);

    // Without a request, or while busy, nothing happens.
    store->showingReconnect = false;
    // Makes the media acceptable again, so that the busy flag alone stops the next call. It is
    // then cleared before the request is removed, which tests each refusal by itself.
    store->project.media[0].path.reset();
    store->setProjectBusy(true);
    returnToOrganizer(*store, services());
    EXPECT_FALSE(store->exporting);
    store->setProjectBusy(false);
    store->project.organizerHandoff.reset();
    returnToOrganizer(*store, services());
    EXPECT_FALSE(store->exporting);
}

// ---- starting the organizer

TEST(DesktopApplications, ExecLines) {
    using Args = std::vector<std::string>;
    // Each Exec line is paired with its arguments, or with nullopt where the whole line is
    // refused. %U and %f vanish as words, %c inside a word leaves `--name=`, and %% becomes one
    // percent sign. An unknown code, an open quote or unquoted shell characters refuse the line,
    // as does having no program left, which is the case for %U alone.
    const std::vector<std::pair<std::string, std::optional<Args>>> cases = {
        {"organizer", Args{"organizer"}},
        {"/opt/Organizer/bin/organizer --open %U", Args{"/opt/Organizer/bin/organizer", "--open"}},
        {"\"/opt/My Organizer/run\" %f --x=%% -v", Args{"/opt/My Organizer/run", "--x=%", "-v"}},
        // The general escapes are undone first (a doubled backslash becomes one); nothing is expanded.
        {"\"/opt/a\\\\b\\\"c\" \"$HOME\"", Args{"/opt/a\\b\"c", "$HOME"}},
        {"organizer --name=%c", Args{"organizer", "--name="}},
        {"organizer \"unclosed", std::nullopt},
        {"organizer; rm -rf /", std::nullopt},
        {"organizer `id`", std::nullopt},
        {"organizer $(id)", std::nullopt},
        {"organizer %z", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [exec, expected] : cases) {
        EXPECT_EQ(desktop::execCommand(exec), expected) << exec;
    }
}

class OrganizerLaunch : public ::testing::Test {
  protected:
    test::DataHomeScope data;

    // The script writes its arguments to a marker named after it, with .ran added. echo ends the
    // line, so a start without arguments still leaves one byte for ran() to see.
    fs::path script(const std::string& name) {
        const fs::path file = data.elsewhere() / name;
        std::ofstream(file) << "#!/bin/sh\necho \"$@\" > \"" << (data.elsewhere() / (name + ".ran")).string()
                            << "\"\n";
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }
    void entry(const fs::path& folder, const std::string& file, const std::string& body) {
        fs::create_directories(folder);
        std::ofstream(folder / file) << body;
    }
    // Whether the script wrote its marker within `milliseconds`.
    bool ran(const std::string& name, std::string* arguments = nullptr, int milliseconds = 5000) {
        const fs::path marker = data.elsewhere() / (name + ".ran");
        // The shell creates the marker before echo fills it, so existence alone could yield an
        // empty argument text.
        const bool done =
            test::waitUntil([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }, milliseconds);
        if (done && arguments) *arguments = readText(marker);
        return done;
    }
};

TEST_F(OrganizerLaunch, StartsOnlyTheOrganizersDesktopEntry) {
    const fs::path apps = data.home() / "applications";
    const fs::path organizer = script("organizer");
    const fs::path other = script("other");
    const fs::path hidden = script("hidden");
    entry(apps, "com.brontavelix.ostrevin.desktop",
          "[Desktop Entry]\nType=Application\nName=Organizer\nExec=\"" + organizer.string() +
              "\" --reopen %U\n");
    entry(apps, "org.example.viewer.desktop",
          "[Desktop Entry]\nType=Application\nExec=\"" + other.string() + "\"\n");
    // Its path resembles the organizer's ID but it is marked hidden, so it must be neither found
    // nor started.
    entry(apps / "com", "brontavelix.ostrevin.helper.desktop",
          "[Desktop Entry]\nType=Application\nHidden=true\nExec=\"" + hidden.string() + "\"\n");

    const auto found = desktop::findApplications(organizerApplicationPrefix);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "com.brontavelix.ostrevin");

    EXPECT_EQ(reopenOrganizer(), std::nullopt);
    std::string arguments;
    EXPECT_TRUE(ran("organizer", &arguments));
    // %U is dropped because no address is passed, and the newline comes from echo.
    EXPECT_EQ(arguments, "--reopen\n");
    // Anything else would have been started together with the organizer.
    EXPECT_FALSE(ran("other", nullptr, 300));
    EXPECT_FALSE(ran("hidden", nullptr, 300));
}

// An empty result covers both a start and nothing installed; only an entry that cannot be started
// gives a message.
TEST_F(OrganizerLaunch, NothingInstalledOrNothingToStart) {
    EXPECT_EQ(reopenOrganizer(), std::nullopt); // no entry: quietly nothing
    entry(data.home() / "applications", "com.brontavelix.ostrevin.desktop",
          "[Desktop Entry]\nType=Application\nExec=\"" + (data.elsewhere() / "missing-program").string() +
              "\"\n");
    EXPECT_TRUE(reopenOrganizer().has_value()); // the entry names a program that is not there
}

} // namespace organizer_return_test
} // namespace zb
