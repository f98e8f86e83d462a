/*
 * Checks the way from a list of file paths to media and clips in the project. A good file adds a
 * medium, a clip and an undo step, while a failed one adds only a line to a shared error text.
 * Work goes on after importURLs returns, so a test first leaves the start screen, starts the
 * import, waits until the store is no longer busy, and then reads project, status and error. The
 * movies are small generated files, or a replaced movieProbe reports the rate and duration a case
 * needs.
 */
#include "store/EditorStore.h"

#include "StoreTestSupport.h"
#include "model/Localization.h"
#include "model/ProjectFiles.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieProbe.h"
#include "platform/settings/Settings.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace zb {
namespace media_import_test {

namespace fs = std::filesystem;

struct MediaImportTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    QTemporaryDir folder;

    fs::path path(const std::string& name) const { return fs::path(folder.path().toStdString()) / name; }

    // The defaults give 10 frames at 25 fps, which is 0.4 seconds. The file is complete on return
    // and can be imported at once.
    fs::path movie(const std::string& name, int frames = 10, int rate = 25) {
        test::TestMovieOptions options;
        options.width = 64;
        options.height = 48;
        options.frames = frames;
        options.rateNumerator = rate;
        test::writeIndexMovie(path(name).string(), options);
        return path(name);
    }

    void openEditor(Project p = Project::makeNew()) {
        store->project = test::withHolds(std::move(p));
        store->setShowingProjectStart(false);
        store->normalize();
        // History and dirty flag are reset last, so whatever a test finds in them comes from the
        // import and not from this preparation.
        store->undoStack.clear();
        store->dirty = false;
    }

    void importAndWait(const std::vector<fs::path>& urls, std::optional<std::size_t> at = std::nullopt) {
        store->importURLs(urls, at);
        // A fatal assertion in a helper returns only from the helper. After a timeout the test is
        // marked as failed, but the caller's checks still run.
        ASSERT_TRUE(test::waitUntil([&] { return !store->projectBusy(); }));
    }

    void TearDown() override { settings::remove(L10n::languageSettingKey); }
};

TEST_F(MediaImportTest, EachFileBecomesOneMediumOneClipAndOneUndoStep) {
    openEditor();
    const fs::path a = movie("a.mp4", 10), b = movie("b.mp4", 20);
    importAndWait({a, b});
    ASSERT_EQ(store->project.media.size(), 2u);
    ASSERT_EQ(store->project.segments.size(), 2u);
    const Media& first = store->project.media[0];
    EXPECT_EQ(first.name, "a.mp4");
    EXPECT_EQ(first.path, a.string());
    EXPECT_DOUBLE_EQ(first.fps, 25);
    EXPECT_EQ(first.frameCount, 10);
    const Segment& clip = store->project.segments[1];
    EXPECT_EQ(clip.mediaID, store->project.media[1].id);
    // The clip spans its whole movie: b.mp4 has 20 frames, so the clip ends at 20.
    EXPECT_EQ(clip.endFrame, 20);
    EXPECT_EQ(clip.hold, 5.0);
    EXPECT_EQ(clip.materialLayerOrderVersion, 1);
    EXPECT_EQ(clip.pitch, defaultPitchQuad());
    EXPECT_EQ(store->selected(), 1);
    EXPECT_EQ(store->undoStack.size(), 2u);
    EXPECT_EQ(store->status, "読み込み完了 • b.mp4");
    EXPECT_FALSE(store->error);
    // The first movie fixes an automatic project rate.
    EXPECT_EQ(store->project.frameRateSettings, (FrameRateSettings{true, FrameRate{25, 1}}));
    EXPECT_NO_THROW(store->project.validate());

    // Undo removes the last file's medium and clip only.
    store->undo();
    EXPECT_EQ(store->project.media.size(), 1u);
    EXPECT_EQ(store->project.segments.size(), 1u);
}

// Corrupt, still-image, unreadable and vanished files each fail with their own message; the
// good files around them land at consecutive positions and the one alert names every failure.
TEST_F(MediaImportTest, FailedFilesAreAllReportedAndNothingIsHalfAdded) {
    const Media existing = test::medium(25, 100);
    openEditor(
        test::timeline({existing}, {test::videoClip(existing, 0, 100), test::videoClip(existing, 0, 50)}));

    const fs::path good1 = movie("good1.mp4"), good2 = movie("good2.mp4");
    const fs::path corrupt = path("corrupt.mp4");
    std::ofstream(corrupt, std::ios::binary) << std::string(4096, '\x42');
    const fs::path still = path("still.png");
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(QString::fromStdString(still.string())));
    // A directory with a movie's name exists but cannot be read as a file, whatever the
    // permissions of the user running the test.
    const fs::path unreadable = path("folder.mp4");
    fs::create_directory(unreadable);
    const fs::path vanished = path("vanished.mp4");

    // Only files that succeed move the insertion point on. good1 lands at 1, the four failures use
    // no position, good2 lands at 2, and the clip that was at 1 ends up at 3.
    importAndWait({good1, corrupt, still, unreadable, vanished, good2}, 1);

    ASSERT_EQ(store->project.segments.size(), 4u);
    ASSERT_EQ(store->project.media.size(), 3u);
    EXPECT_EQ(store->project.media[1].name, "good1.mp4");
    EXPECT_EQ(store->project.media[2].name, "good2.mp4");
    EXPECT_EQ(store->project.segments[1].mediaID, store->project.media[1].id);
    EXPECT_EQ(store->project.segments[2].mediaID, store->project.media[2].id);
    EXPECT_EQ(store->selected(), 2);
    // One step for each of the two good files and none for the failures.
    EXPECT_EQ(store->undoStack.size(), 2u);
    ASSERT_TRUE(store->error);
    const std::string& text = *store->error;
    for (const char* name : {"corrupt.mp4", "still.png", "folder.mp4", "vanished.mp4"})
        EXPECT_NE(text.find(name), std::string::npos) << name << " missing from: " << text;
    EXPECT_NE(text.find("映像トラックがありません: still.png"), std::string::npos) << text;
    // Four messages of one line each are joined by three line breaks.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_EQ(text.find("good"), std::string::npos) << text;
    EXPECT_NO_THROW(store->project.validate());
}

// A file whose name is not UTF-8 would make the project unsavable: it is refused by name and the
// files around it are imported.
TEST_F(MediaImportTest, FileNamesThatAreNotUtf8AreRefused) {
    openEditor();
    const fs::path good = movie("good.mp4");
    // The byte e9 followed by a plain letter is not valid UTF-8. The literal is split because b is
    // a hex digit, and the escape would otherwise swallow it.
    const fs::path odd = movie("d\xe9"
                               "but.mp4");
    importAndWait({odd, good});
    ASSERT_EQ(store->project.media.size(), 1u);
    EXPECT_EQ(store->project.media[0].name, "good.mp4");
    ASSERT_TRUE(store->error);
    // The byte that cannot be decoded is shown as U+FFFD, so the message itself stays valid text.
    EXPECT_EQ(*store->error,
              "ファイル名がUTF-8ではないため使用できません。名前を変更してください：d\uFFFDbut.mp4");
    EXPECT_NO_THROW(store->project.toJsonText());
}

TEST_F(MediaImportTest, InsertionPointsAndMediumMetadata) {
    Media organized = test::medium(25, 100);
    organized.handoffItemID = Uuid::random();
    Project p = test::timeline({organized}, {});
    for (int i = 0; i < 5; ++i)
        p.segments.push_back(test::videoClip(organized, 0, 10 + i));
    openEditor(p);
    const fs::path a = movie("a.mp4"), b = movie("b.mp4"), c = movie("c.mp4");
    // Five clips and three new ones make eight. The new clips take positions 2 to 4 in the order
    // given and the last is selected, while their media follow the existing one at 1 to 3.
    importAndWait({a, b, c}, 2);
    ASSERT_EQ(store->project.segments.size(), 8u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store->project.segments[2 + i].mediaID, store->project.media[1 + i].id) << i;
    EXPECT_EQ(store->selected(), 4);
    // New media join the organizer item of the footage around them.
    EXPECT_EQ(store->project.media[3].handoffItemID, organized.handoffItemID);

    // A position past the end is not an error: with eight clips, 99 puts the new one last.
    importAndWait({movie("d.mp4")}, 99);
    EXPECT_EQ(store->project.segments.back().mediaID, store->project.media.back().id);
}

TEST_F(MediaImportTest, ProbedRatesAndDurationsDecideTheFrameCount) {
    settings::setValue(L10n::languageSettingKey, "en");
    // Each case gives a probed rate and duration with the frame count expected from them. 29.97 ×
    // 10 is 299.7, and the partial frame is dropped, giving 299. 30000/1001 × 6.006 is exactly
    // 180, but floating point may land just below it, and plain truncation would then lose the
    // last frame. 25 × 0.01 is 0.25, yet a movie has at least one frame. A rate of 240 is
    // accepted, while 241, a zero rate and a zero duration are refused.
    struct Case {
        double fps, duration;
        std::int64_t frames; // -1: refused as invalid
        FrameRate projectRate;
    };
    // The exact rates of 29.97 fps movies that end on a frame: 180 and 4796 frames, the last kept.
    for (const Case c :
         {Case{29.97, 10, 299, {30000, 1001}}, Case{30000.0 / 1001, 6.006, 180, {30000, 1001}},
          Case{30000.0 / 1001, 4796 * 1001 / 30000.0, 4796, {30000, 1001}}, Case{25, 0.01, 1, {25, 1}},
          Case{0, 10, -1, {}}, Case{241, 10, -1, {}}, Case{25, 0, -1, {}}, Case{240, 1, 240, {240, 1}}}) {
        openEditor();
        // The case is captured by copy because the store keeps this probe beyond the current turn
        // of the loop. No file is read, and the info carries only rate and duration, so the frame
        // count has to come from those two.
        store->movieProbe = [c](const std::string&) {
            media::MovieInfo info;
            info.fps = c.fps;
            info.duration = c.duration;
            return info;
        };
        // openEditor does not clear the error, so one left by a refused case would otherwise carry
        // over into the next.
        store->error.reset();
        importAndWait({path("probe.mp4")});
        if (c.frames < 0) {
            EXPECT_TRUE(store->project.media.empty()) << c.fps;
            EXPECT_EQ(store->error, "probe.mp4: The project format or edit range is invalid.") << c.fps;
            // A refused file must not fix the automatic rate, which stays open for the next good
            // one.
            EXPECT_EQ(store->project.frameRateSettings, (FrameRateSettings{true, std::nullopt}));
        } else {
            ASSERT_EQ(store->project.media.size(), 1u) << c.fps;
            EXPECT_EQ(store->project.media[0].frameCount, c.frames) << c.fps;
            EXPECT_EQ(store->project.frameRateSettings->resolved, c.projectRate) << c.fps;
            EXPECT_EQ(store->status, "Import complete • probe.mp4");
        }
    }
}

// Movies that end exactly on a frame come in with every frame, as the probe counts them.
TEST_F(MediaImportTest, EveryFrameOfTheMovieIsImportedAtEveryRate) {
    openEditor();
    struct Case {
        int num, den, frames;
    };
    const Case cases[] = {{24000, 1001, 24}, {30000, 1001, 180}, {60000, 1001, 60}, {24, 1, 24},
                          {25, 1, 25},       {30, 1, 30},        {60, 1, 60}};
    std::vector<fs::path> movies;
    for (const Case& c : cases) {
        test::TestMovieOptions options;
        options.width = 64;
        options.height = 48;
        options.frames = c.frames;
        options.rateNumerator = c.num;
        options.rateDenominator = c.den;
        // With B-frames the decoding order differs from the display order, and the count must
        // still come out right.
        options.bFrames = 2;
        movies.push_back(path(std::to_string(c.num) + "-" + std::to_string(c.den) + ".mp4"));
        test::writeIndexMovie(movies.back().string(), options);
    }
    importAndWait(movies);
    // The streamed text is evaluated only when the assertion fails, which means an error is set,
    // so an empty optional is never dereferenced.
    ASSERT_FALSE(store->error) << *store->error;
    ASSERT_EQ(store->project.media.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(movies[i].filename().string());
        EXPECT_EQ(store->project.media[i].frameCount, cases[i].frames);
        EXPECT_EQ(store->project.media[i].frameCount, media::probeMovie(movies[i].string()).frameCount);
        EXPECT_EQ(store->project.segments[i].endFrame, cases[i].frames);
    }
}

TEST_F(MediaImportTest, CopyModeNeedsASavedPackageAndCopiesIntoIt) {
    Project p = Project::makeNew();
    p.mediaStorage = MediaStorage::copy;
    openEditor(p);
    const fs::path a = movie("a.mp4");
    // The same file given twice is treated as two imports, so its failure is reported twice.
    importAndWait({a, a});
    EXPECT_TRUE(store->project.media.empty());
    EXPECT_EQ(store->error,
              "a.mp4: 先にプロジェクトを保存してください。\na.mp4: 先にプロジェクトを保存してください。");

    const fs::path package = path("Derby.zembroliteproject");
    // The package is created on disk before projectURL points to it, since the import copies the
    // movie into its Media folder.
    ProjectFiles::create(p, package);
    store->projectURL = package;
    store->error.reset();
    importAndWait({a});
    ASSERT_EQ(store->project.media.size(), 1u);
    const fs::path copied = *store->project.media[0].path;
    EXPECT_EQ(copied.parent_path(), package / "Media");
    // The copy is named after the medium's id and not after the source file, so two sources that
    // share a name do not collide.
    EXPECT_EQ(copied.stem().string(), store->project.media[0].id.toString());
    EXPECT_TRUE(fs::exists(copied));
}

TEST_F(MediaImportTest, RefusedOnTheStartScreenAndWhileBusy) {
    const fs::path a = movie("a.mp4");
    store->importURLs({a}); // the start screen shows
    EXPECT_FALSE(store->projectBusy());
    openEditor();
    store->setProjectBusy(true);
    store->importURLs({a});
    store->setProjectBusy(false);
    // Busy has already been cleared and the condition never holds, so the full wait passes. An
    // import that had been queued instead of refused would show up here.
    test::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(store->project.media.empty());
}

TEST_F(MediaImportTest, EmptyListOnlyTogglesBusy) {
    openEditor();
    store->importURLs({});
    // Checked without waiting: with no files the store is free again by the time the call returns.
    // The activity text below remains as the trace that it was busy.
    EXPECT_FALSE(store->projectBusy());
    EXPECT_EQ(store->projectActivity, "映像を読み込んでいます…");
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_FALSE(store->dirty);
}

TEST_F(MediaImportTest, AnotherProjectOpenedMidImportDropsTheRest) {
    openEditor();
    const fs::path a = movie("a.mp4"), b = movie("b.mp4");
    // Atomic because the probe may run on another thread than the test.
    std::atomic<int> probes = 0;
    store->movieProbe = [&](const std::string& file) {
        ++probes;
        return media::probeMovie(file);
    };
    store->importURLs({a, b});
    // Changed after importURLs has returned but before the test waits, so the first file's result
    // arrives under an epoch that no longer matches and is dropped. The probe count of 1 shows
    // that the second file was not even looked at.
    store->importEpoch = Uuid::random(); // what opening another project does
    ASSERT_TRUE(test::waitUntil([&] { return !store->projectBusy(); }));
    EXPECT_TRUE(store->project.media.empty());
    EXPECT_FALSE(store->error);
    EXPECT_EQ(probes, 1);
}

TEST_F(MediaImportTest, AppendMediaAddsAClipOfAKnownMedium) {
    Media titleCard = test::medium(29.97);
    // A title card does not decide the project rate: its clip leaves the automatic rate
    // unresolved, although the card has a rate of 29.97.
    titleCard.titleBackground = true;
    openEditor(test::timeline({titleCard}, {test::videoClip(titleCard, 0, 10)}));
    store->appendMedia(titleCard);
    EXPECT_EQ(store->project.segments.size(), 2u);
    EXPECT_EQ(store->project.media.size(), 1u);
    EXPECT_EQ(store->selected(), 1);
    EXPECT_EQ(store->project.frameRateSettings, (FrameRateSettings{true, std::nullopt}));

    Media footage = test::medium(29.97);
    // appendMedia adds a clip and not a medium, so the footage has to be in the project first. As
    // real footage it then fixes the rate, with 29.97 resolved to 30000/1001.
    store->project.media.push_back(footage);
    store->appendMedia(footage);
    EXPECT_EQ(store->project.frameRateSettings, (FrameRateSettings{true, FrameRate{30000, 1001}}));
}

} // namespace media_import_test
} // namespace zb
