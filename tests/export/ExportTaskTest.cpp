/*
 * Follows an export from its file name and menu rows through the task to the store's state, the
 * saved preferences and the hand-over to upload. The task's exporter, upload and panel are
 * replaced by lambdas, so no movie is written and no dialog opens. startExport sets the status and
 * the exporting flag before it returns, so those are checked at once; whatever the exporter
 * reports is polled for, and what it recorded is read after the run has ended. Texts follow the
 * language in force when they are made, so a LanguageScope must be alive at that moment.
 */
#include "export/ExportTask.h"

#include "platform/settings/Settings.h"
#include "render/RenderError.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zb {
namespace export_task_test {

TEST(ExportFileName, ProposedNamesAreSafeLinuxFileNames) {
    struct Case {
        std::string name;
        bool range;
        DisplayLanguage language;
        std::string expected;
    };
    // Slash, newline, tab, NUL and DEL each become one underscore. The NUL is added as a char
    // because a string literal would end at it. A name of ".." is kept, since the suffix turns it
    // into "...mp4", which no longer means the parent folder.
    const std::vector<Case> cases{
        {"Match", false, DisplayLanguage::en, "Match.mp4"},
        {"Match", true, DisplayLanguage::en, "Match-range.mp4"},
        {"試合", true, DisplayLanguage::ja, "試合-選択範囲.mp4"},
        {"U-12/Final 2-1", false, DisplayLanguage::en, "U-12_Final 2-1.mp4"},
        {std::string("a\nb\tc") + '\0' + "d\x7f", false, DisplayLanguage::en, "a_b_c_d_.mp4"},
        {"..", false, DisplayLanguage::en, "...mp4"},
    };
    for (const Case& c : cases) {
        // Set anew for each case, because the range suffix is translated: "-range" in English,
        // "-選択範囲" in Japanese.
        test::LanguageScope language(c.language);
        EXPECT_EQ(exportFileName(c.name, c.range), c.expected) << c.name;
    }
}

// 255 bytes is the usual Linux limit for one file name. The suffix has to fit inside it, so the
// project's name is what gets cut.
TEST(ExportFileName, LongNamesAreCutBetweenCharactersWithin255Bytes) {
    test::LanguageScope english(DisplayLanguage::en);
    // 100 flags of 8 bytes each: a cut inside one would leave half a flag or broken UTF-8.
    std::string flags;
    for (int i = 0; i < 100; ++i)
        flags += "🇯🇵";
    const std::string name = exportFileName(flags, true);
    EXPECT_LE(name.size(), 255u);
    // The suffix takes 10 bytes and leaves 245. Thirty flags need 240 and a 31st would need 248,
    // so the name stops at 250 bytes. Filling up to 244 would still be valid UTF-8, but it would
    // end in half a flag.
    EXPECT_EQ(name, flags.substr(0, 8 * 30) + "-range.mp4"); // 240 + 10 bytes
    // Decoding replaces broken sequences, so text cut inside a character would not survive the
    // round trip unchanged.
    EXPECT_TRUE(QString::fromStdString(name).toStdString() == name) << "valid UTF-8";
}

TEST(ExportMenus, TitlesAndRows) {
    test::LanguageScope english(DisplayLanguage::en);
    EXPECT_EQ(exportResolutionTitles(),
              (std::vector<std::string>{"720p · 1280 × 720", "1080p · 1920 × 1080"}));

    Project unresolved;
    unresolved.frameRateSettings.reset();
    EXPECT_EQ(
        exportFrameRateTitles(unresolved),
        (std::vector<std::string>{"Project setting (30 fps)", "29.97 fps", "30 fps", "59.94 fps", "60 fps"}));
    Project resolved;
    // 30000/1001 is about 29.97, and the title shows that rounded value while the exact fraction
    // is kept for the export.
    resolved.frameRateSettings = FrameRateSettings{.automatic = true, .resolved = FrameRate{30000, 1001}};
    EXPECT_EQ(exportFrameRateTitles(resolved).front(), "Project setting (29.97 fps)");

    // Row 0 has no rate of its own and row 5 is past the end. Both answer nothing, which
    // startExport takes as a request for the project's rate.
    EXPECT_EQ(exportFrameRateForRow(0), std::nullopt);
    EXPECT_EQ(exportFrameRateForRow(1), (FrameRate{30000, 1001}));
    EXPECT_EQ(exportFrameRateForRow(3), (FrameRate{60000, 1001}));
    EXPECT_EQ(exportFrameRateForRow(4), (FrameRate{60, 1}));
    EXPECT_EQ(exportFrameRateForRow(5), std::nullopt);

    EXPECT_EQ(exportStatusLine(ExportResolution::hd720, {60000, 1001}, true),
              "EXPORT • 720p / 59.94 fps / Audio on");
    EXPECT_EQ(exportStatusLine(ExportResolution::fullHD1080, {30, 1}, false),
              "EXPORT • 1080p / 30 fps / No audio");
    // Nested inside the English scope, so the same calls now answer in Japanese.
    test::LanguageScope japanese(DisplayLanguage::ja);
    EXPECT_EQ(exportFrameRateTitles(resolved).front(), "プロジェクト設定 (29.97 fps)");
    EXPECT_EQ(exportStatusLine(ExportResolution::fullHD1080, {30, 1}, true),
              "EXPORT • 1080p / 30 fps / 音声あり");
}

// A store with a two-clip timeline on an existing file, and a task whose exporter waits until it
// is released or cancelled, then fails when told to.
class ExportTaskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved preferences outlast a store. They are cleared before the store is made, so that a
        // choice saved by another test cannot replace the 720p with audio that these tests start
        // from.
        settings::remove("exportResolution");
        settings::remove("exportIncludesAudio");
        QFile file(folder.filePath("match.mp4"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        first = test::footage(30, 10'000, file.fileName().toStdString());
        // This file is never created; the medium serves as the missing one in the range test.
        second = test::footage(30, 10'000, folder.filePath("gone.mp4").toStdString());
        store = fixture.make();
        // Two clips of 300 frames at 30 fps, so they cover 0 to 10 s and 10 to 20 s of the
        // timeline.
        store->project =
            test::timeline({first}, {test::videoClip(first, 0, 300), test::videoClip(first, 300, 600)});
        store->project.name = "Final";
        task = &ExportTask::of(*store);
        // Runs beside the test. calls is atomic and may be read during a run, but seen and
        // exportedName are plain values, so tests read them only once the export is over.
        task->exporter = [this](const Project& project, const ExportRequest& request) {
            ++calls;
            seen = request;
            exportedName = project.name;
            request.stage("Writing");
            request.progress(0.25);
            while (!release && !request.cancellation->cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            request.cancellation->check();
            if (!failure.empty()) throw RenderError(failure);
            return ExportReport{};
        };
        // Keeps the status and the flag as they were at the moment of the call, so that a test can
        // check afterwards that both were settled before the hand-over.
        task->upload = [this](const UploadHandOver& handOver) {
            uploads.push_back(handOver);
            statusAtUpload = store->status;
            exportingAtUpload = store->exporting;
        };
    }

    // Lets the exporter go and waits until the store has taken in the result. release stays true,
    // so a later export runs straight through unless a test clears it first.
    void finish() {
        release = true;
        ASSERT_TRUE(test::waitUntil([this] { return !store->exporting; }));
    }

    std::filesystem::path destination() const { return folder.filePath("out.mp4").toStdString(); }

    QTemporaryDir folder;
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store;
    ExportTask* task = nullptr;
    Media first, second;
    // The replaced exporter and upload use these members, so an export must have ended before the
    // test returns.
    std::atomic<bool> release{false};
    std::atomic<int> calls{0};
    std::string failure;
    ExportRequest seen;
    std::string exportedName;
    std::vector<UploadHandOver> uploads;
    std::string statusAtUpload;
    // Starts as true, so a false value proves that the upload was called and found the export
    // finished.
    bool exportingAtUpload = true;
};

TEST_F(ExportTaskTest, SuccessPublishesStateRunsOnCopyAndHandsOverToUpload) {
    test::LanguageScope english(DisplayLanguage::en);
    // An old failure is planted to show that a new start clears it.
    store->exportFailure = "earlier";
    startExport(*store, destination(), FrameRate{60000, 1001}, true);
    EXPECT_TRUE(store->exporting);
    EXPECT_FALSE(store->exportFailure);
    EXPECT_EQ(store->status, "EXPORT • 720p / 59.94 fps / Audio on");
    EXPECT_EQ(store->activeExportRangeSummary, "Entire project");
    EXPECT_EQ(store->activeExportFrameRate, (FrameRate{60000, 1001}));
    // Set only while an export runs; it is empty again after the end, as checked below.
    ASSERT_TRUE(store->cancelExportTask);
    // 0.25 has an exact binary form, so comparing with == is sound here.
    ASSERT_TRUE(
        test::waitUntil([this] { return store->exportStage == "Writing" && store->exportProgress == 0.25; }));

    // Edits made meanwhile do not reach the movie.
    store->project.name = "Renamed";
    finish();
    EXPECT_EQ(exportedName, "Final");
    EXPECT_EQ(seen.destination, destination());
    EXPECT_EQ(seen.frameRate, (FrameRate{60000, 1001}));
    EXPECT_FALSE(seen.range);
    EXPECT_TRUE(seen.includeAudio);
    EXPECT_EQ(store->status, "Exported • out.mp4");
    EXPECT_FALSE(store->cancelExportTask);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].app, "ZEMBROLITE");
    // The title is that of the project as it was at the start, although the store's project is
    // called "Renamed" by now.
    EXPECT_EQ(uploads[0].title, "Final");
    EXPECT_EQ(uploads[0].files, std::vector<std::filesystem::path>{destination()});
    EXPECT_EQ(statusAtUpload, "Exported • out.mp4") << "the status is set before the question";
    EXPECT_FALSE(exportingAtUpload);
}

TEST_F(ExportTaskTest, RateFallsBackToTheProjectsAndRangeIsPassedOn) {
    test::LanguageScope english(DisplayLanguage::en);
    store->project.frameRateSettings = FrameRateSettings{.automatic = false, .resolved = FrameRate{25, 1}};
    store->exportInTime = 1.0;
    store->exportOutTime = 3.0;
    store->exportSelectionOnly = true;
    store->exportIncludesAudio = false;
    store->exportResolution = ExportResolution::fullHD1080;
    // No rate is given, so the project's resolved 25 fps is used, both in the status and in the
    // request.
    startExport(*store, destination(), std::nullopt, false);
    EXPECT_EQ(store->status, "EXPORT • 1080p / 25 fps / No audio");
    // 1.0 and 3.0 seconds show as 00:01:00 and 00:03:00: the middle field holds the seconds.
    EXPECT_EQ(store->activeExportRangeSummary, "Selected range 00:01:00 – 00:03:00");
    finish();
    EXPECT_EQ(seen.frameRate, (FrameRate{25, 1}));
    ASSERT_TRUE(seen.range);
    EXPECT_DOUBLE_EQ(seen.range->start, 1.0);
    EXPECT_DOUBLE_EQ(seen.range->end, 3.0);
    EXPECT_EQ(seen.resolution, ExportResolution::fullHD1080);
    EXPECT_FALSE(seen.includeAudio);
    EXPECT_TRUE(uploads.empty());
}

TEST_F(ExportTaskTest, CancelAndFailureEndWithoutUpload) {
    {
        test::LanguageScope english(DisplayLanguage::en);
        startExport(*store, destination(), std::nullopt, true);
        // Cancelling only after the exporter has been entered makes sure that a running export is
        // stopped. release is still false, so nothing but the cancellation can end the wait.
        ASSERT_TRUE(test::waitUntil([this] { return calls == 1; }));
        store->cancelExportTask();
        ASSERT_TRUE(test::waitUntil([this] { return !store->exporting; }));
        EXPECT_EQ(store->status, "Export cancelled");
        EXPECT_FALSE(store->exportFailure);
    }
    {
        test::LanguageScope japanese(DisplayLanguage::ja);
        failure = "ディスクがいっぱいです";
        startExport(*store, destination(), std::nullopt, true);
        finish();
        EXPECT_EQ(store->status, "書き出しに失敗しました • ディスクがいっぱいです");
        // The store keeps the bare message; only the status line puts the translated text before
        // it.
        EXPECT_EQ(store->exportFailure, "ディスクがいっぱいです");
    }
    // Both starts asked for the upload, so this shows that it follows a success only.
    EXPECT_TRUE(uploads.empty());
}

TEST_F(ExportTaskTest, OneExportAtATime) {
    test::LanguageScope english(DisplayLanguage::en);
    int panels = 0;
    task->panel = [&](const ExportPanelSetup&) -> std::optional<ExportPanelChoice> {
        ++panels;
        return std::nullopt;
    };
    startExport(*store, destination(), std::nullopt, false);
    const std::string running = store->status;
    // The second start is dropped without a message, whereas exportPanel below reports the running
    // export in the status.
    startExport(*store, folder.filePath("other.mp4").toStdString(), std::nullopt, false);
    EXPECT_EQ(store->status, running) << "a second start changes nothing";
    exportPanel(*store);
    EXPECT_EQ(panels, 0) << "no panel while exporting";
    EXPECT_EQ(store->status, "An export is already running");
    finish();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.destination, destination());

    // An export that starts while the panel is up: the choices are kept, nothing new starts.
    task->panel = [&](const ExportPanelSetup&) -> std::optional<ExportPanelChoice> {
        // finish() left release set. Without clearing it, the export started here could be over
        // before the panel's answer is handled, and the answer would then start a second one.
        release = false;
        startExport(*store, destination(), std::nullopt, false);
        return ExportPanelChoice{.destination = folder.filePath("second.mp4").toStdString(),
                                 .resolutionRow = 1,
                                 .includesAudio = false};
    };
    exportPanel(*store);
    // Row 1 is 1080p. The choice is saved although the export it was made for does not start.
    EXPECT_EQ(settings::stringValue("exportResolution"), "1080p");
    EXPECT_EQ(settings::boolValue("exportIncludesAudio"), false);
    EXPECT_EQ(store->status, "An export is already running");
    finish();
    EXPECT_EQ(calls, 2);
    // The second run is the one started inside the panel, so second.mp4 never reaches the
    // exporter.
    EXPECT_EQ(seen.destination, destination());
}

TEST_F(ExportTaskTest, DestroyingTheStoreMidExportStopsTheExportBeforeItGoes) {
    // This exporter ends only when cancelled, or after a grace period that marks the failure.
    std::atomic<bool> cancelled{false};
    task->exporter = [&](const Project&, const ExportRequest& request) {
        ++calls;
        // The deadline keeps the test from hanging when nobody cancels: the loop then ends with
        // cancelled still false and the last check fails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!request.cancellation->cancelled() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cancelled = request.cancellation->cancelled();
        request.cancellation->check();
        return ExportReport{};
    };
    startExport(*store, destination(), std::nullopt, false);
    // The exporter must be running first, or the store could go before there is anything to stop.
    ASSERT_TRUE(test::waitUntil([this] { return calls == 1; }));

    // The exporter writes to a local of this test, and the flag is checked right after with no
    // wait. Destroying the store therefore has to cancel the export and also wait for it to end.
    store.reset();
    EXPECT_TRUE(cancelled) << "the store went with its export still running";
}

TEST_F(ExportTaskTest, EmptyRangeAndMissingMediaStopBeforeExporting) {
    test::LanguageScope english(DisplayLanguage::en);
    // IN equal to OUT gives a range of zero length. exportSelectionOnly is left as the store sets
    // it, and the marks count in that state.
    store->exportInTime = 5.0;
    store->exportOutTime = 5.0;
    startExport(*store, destination(), std::nullopt, false);
    EXPECT_FALSE(store->exporting);
    EXPECT_EQ(store->exportFailure, "The export range is empty. Set new IN and OUT points.");
    EXPECT_EQ(store->error, store->exportFailure);

    // The second clip's medium is gone: it blocks a range over it, not a range before it.
    store->error.reset();
    store->project =
        test::timeline({first, second}, {test::videoClip(first, 0, 300), test::videoClip(second, 0, 300)});
    // 1 to 4 s lies within the first clip, which ends at 10 s. Moving OUT to 15 s below brings in
    // the second clip and its missing file.
    store->exportInTime = 1.0;
    store->exportOutTime = 4.0;
    startExport(*store, destination(), std::nullopt, false);
    EXPECT_TRUE(store->exporting) << "the missing medium lies outside the range";
    finish();
    store->exportOutTime = 15.0;
    startExport(*store, destination(), std::nullopt, false);
    EXPECT_FALSE(store->exporting);
    EXPECT_TRUE(store->showingReconnect);
    // Cleared so that exportPanel has to raise it again by itself; the media are checked before
    // the panel is shown.
    store->showingReconnect = false;

    int panels = 0;
    task->panel = [&](const ExportPanelSetup&) -> std::optional<ExportPanelChoice> {
        ++panels;
        return std::nullopt;
    };
    exportPanel(*store);
    EXPECT_EQ(panels, 0);
    EXPECT_TRUE(store->showingReconnect);
    // Only the export from 1 to 4 s got as far as the exporter.
    EXPECT_EQ(calls, 1);
}

TEST_F(ExportTaskTest, PanelSetupAndChoiceReachTheStoreAndPreferences) {
    std::optional<ExportPanelSetup> shown;
    // An empty answer stands for a cancelled panel. The lambda reads it at each call, so the test
    // changes the outcome by assigning to it.
    std::optional<ExportPanelChoice> answer;
    task->panel = [&](const ExportPanelSetup& setup) {
        shown = setup;
        return answer;
    };
    {
        test::LanguageScope english(DisplayLanguage::en);
        store->exportSelectionOnly = false;
        exportPanel(*store);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->proposedName, "Final.mp4");
        EXPECT_FALSE(shown->hasRangeMarks);
        EXPECT_EQ(shown->title, "Export video • MP4");
        EXPECT_TRUE(shown->canSend);
        EXPECT_EQ(store->rate(), 0);
        EXPECT_FALSE(settings::stringValue("exportResolution")) << "cancel changes nothing";

        // A single mark is enough: with IN alone the panel already offers the range row.
        store->exportInTime = 1.0;
        store->exportSelectionOnly = true;
        // Row -1 stands for no resolution row; the export then runs at 720p, and that is what gets
        // saved. Row 3 gives 59.94 fps.
        answer = ExportPanelChoice{.destination = destination(),
                                   .resolutionRow = -1,
                                   .includesAudio = false,
                                   .selectionOnly = false,
                                   .frameRateRow = 3};
        exportPanel(*store);
        EXPECT_EQ(shown->proposedName, "Final-range.mp4");
        EXPECT_TRUE(shown->hasRangeMarks);
        EXPECT_TRUE(shown->selectionOnly);
        EXPECT_EQ(store->status, "EXPORT • 720p / 59.94 fps / No audio");
        finish();
    }
    // The panel's answer is written back to the store, so it replaces the true set before the
    // panel opened.
    EXPECT_FALSE(store->exportSelectionOnly);
    EXPECT_FALSE(seen.range) << "IN/OUT only was switched off";
    EXPECT_EQ(seen.frameRate, (FrameRate{60000, 1001}));
    EXPECT_EQ(settings::stringValue("exportResolution"), "720p");
    EXPECT_EQ(settings::boolValue("exportIncludesAudio"), false);

    test::LanguageScope japanese(DisplayLanguage::ja);
    // The IN mark is still set, so switching this on again brings back the range suffix, now in
    // Japanese. The empty answer keeps an export from starting.
    store->exportSelectionOnly = true;
    answer.reset();
    exportPanel(*store);
    EXPECT_EQ(shown->proposedName, "Final-選択範囲.mp4");
    EXPECT_EQ(shown->title, "映像を書き出す • MP4");
}

} // namespace export_task_test
} // namespace zb
