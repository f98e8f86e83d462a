/*
 * Exercises how the editor store notices media files that have gone, and how it points a medium at
 * a replacement file. Each test opens a small project through the fixture, then either checks the
 * media links directly or starts a relink and waits for it to end. A relink runs on after the call
 * that starts it, so results are read only once the store has stopped reconnecting. Outcomes are
 * read from the store's own state: the medium's path and frame count, the error text, the undo
 * stack and the set of missing media.
 */
#include "store/EditorStore.h"

#include "StoreTestSupport.h"
#include "model/Localization.h"
#include "model/ProjectFiles.h"
#include "platform/media/MediaError.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb {
namespace media_relink_test {

namespace fs = std::filesystem;

struct MediaRelinkTest : ::testing::Test {
    test::StoreFixture fixture;
    // Declared after the fixture because the fixture makes it; members are destroyed in reverse,
    // so the store also goes first.
    std::unique_ptr<EditorStore> store = fixture.make();
    QTemporaryDir folder;

    fs::path path(const std::string& name) const { return fs::path(folder.path().toStdString()) / name; }

    // Writes a real ten-frame movie, so tests that set no probe of their own need clips that reach
    // no further than frame 10.
    fs::path movie(const std::string& name) {
        test::TestMovieOptions options;
        options.width = 64;
        options.height = 48;
        options.frames = 10;
        test::writeIndexMovie(path(name).string(), options);
        return path(name);
    }

    // One medium at `fps` whose clips reach frame `reach` (no clip when 0), with its file at
    // `file`.
    void openWith(double fps, std::int64_t reach, const fs::path& file) {
        Media m = test::medium(fps, 1000);
        m.name = "match.mp4";
        m.path = file.string();
        std::vector<Segment> clips;
        // The clips meet at the middle: a reach of 300 gives 0 to 150 and 150 to 300, so the
        // length needed comes from the second clip, not the first.
        if (reach > 0) clips = {test::videoClip(m, 0, reach / 2), test::videoClip(m, reach / 2, reach)};
        store->project = test::withHolds(test::timeline({m}, clips));
        store->setShowingProjectStart(false);
        store->normalize();
        // Cleared after normalizing, so that whatever a test later finds on the undo stack comes
        // from the relink.
        store->undoStack.clear();
        store->dirty = false;
    }

    // The next probe reports this rate and length, whatever the file.
    void probeAs(double fps, double seconds) {
        // Captures by value because the probe is called after this helper has returned. It stays
        // in place until a test sets another.
        store->movieProbe = [fps, seconds](const std::string&) {
            media::MovieInfo info;
            info.fps = fps;
            info.duration = seconds;
            return info;
        };
    }

    void relinkAndWait(const fs::path& file) {
        store->reconnect(store->project.media[0].id, file);
        // A failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(test::waitUntil([&] { return !store->reconnecting; }));
    }
};

TEST_F(MediaRelinkTest, CheckingPresentFilesChangesNothing) {
    openWith(25, 10, movie("a.mp4"));
    store->checkMediaLinks();
    // The baseline is taken after a first check, so only repeated checks of an unchanged state are
    // held to leave the revision and reader alone.
    const auto revision = store->mediaRevision;
    const auto reader = store->reader;
    for (int i = 0; i < 3; ++i)
        store->checkMediaLinks();
    EXPECT_EQ(store->mediaRevision, revision);
    EXPECT_EQ(store->reader, reader);
    EXPECT_TRUE(store->missingMedia.empty());
}

TEST_F(MediaRelinkTest, AMissingFileOfTheShownClipStopsPlaybackAndBlanksThePreview) {
    const fs::path file = movie("a.mp4");
    openWith(25, 10, file);
    store->checkMediaLinks();
    // Stands in for a rendered preview, so the check has something to blank.
    store->base = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
    store->renderedKey = "shown";
    const auto revision = store->mediaRevision;
    fs::remove(file);
    store->checkMediaLinks();
    EXPECT_EQ(store->missingMedia, std::set{store->project.media[0].id});
    EXPECT_EQ(store->mediaRevision, revision + 1);
    EXPECT_FALSE(store->base);
    EXPECT_EQ(store->rate(), 0);

    // The file comes back while a medium of another clip goes missing: the shown frame stays.
    movie("a.mp4");
    // No clip uses this medium, so its loss must not blank the preview. One file returning and
    // another going missing in the same check raise the revision once, not twice.
    Media other = test::medium(25, 10);
    other.path = path("gone.mp4").string();
    store->project.media.push_back(other);
    store->base = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
    store->checkMediaLinks();
    EXPECT_EQ(store->missingMedia, std::set{other.id});
    EXPECT_EQ(store->mediaRevision, revision + 2);
    EXPECT_TRUE(store->base);

    // Generated media (no path) are never missing.
    store->project.media.push_back(test::medium(25, 10));
    // The set of missing media stays the same, so the revision does too.
    store->project.media.back().path.reset();
    store->checkMediaLinks();
    EXPECT_EQ(store->missingMedia, std::set{other.id});
    EXPECT_EQ(store->mediaRevision, revision + 2);
}

TEST_F(MediaRelinkTest, TheNewFileMustMatchRateAndLength) {
    struct Case {
        double mediumFPS;
        std::int64_t reach; // furthest frame the clips use; 0 = unused medium
        double fileFPS, fileSeconds;
        std::int64_t frames; // the medium's frame count after the relink; 0: refused
    };
    // Rates may differ slightly, and the length is judged in whole frames. A 30 fps file of 10 s
    // has 300 frames and passes for 29.97; 25 fps is refused although 20 s gives 500 frames. At
    // 299 / 30 + 0.001 s the file holds about 299.03 frames, one short of the 300 needed. With no
    // clips, 0.04 s at 30 fps is 1.2 frames and counts as 1.
    for (const Case c : {Case{29.97, 300, 30.0, 10.0, 300}, Case{29.97, 300, 29.97, 10.02, 300},
                         Case{29.97, 300, 25.0, 20.0, 0}, Case{30, 300, 30, 10.0, 300},
                         Case{30, 300, 30, 299.0 / 30 + 0.001, 0}, Case{30, 0, 30, 0.04, 1},
                         // A 29.97 fps movie's own file, its clips up to its last frame.
                         Case{float(30000.0 / 1001), 180, 30000.0 / 1001, 6.006, 180}}) {
        openWith(c.mediumFPS, c.reach, path("gone.mp4"));
        probeAs(c.fileFPS, c.fileSeconds);
        // A copy, since the relink changes the medium in place; a refused file must leave it equal
        // in every field.
        const Media before = store->project.media[0];
        relinkAndWait(movie("new.mp4"));
        const Media& after = store->project.media[0];
        if (c.frames > 0) {
            EXPECT_FALSE(store->reconnectError) << c.fileFPS << " " << c.fileSeconds;
            EXPECT_EQ(after.path, path("new.mp4").string());
            EXPECT_EQ(after.frameCount, c.frames);
            // The medium keeps its own rate even when the file's differs slightly, as with 29.97
            // and 30.
            EXPECT_EQ(after.fps, before.fps);
            EXPECT_EQ(store->undoStack.size(), 1u);
            EXPECT_EQ(store->status, "match.mp4 を再接続しました。保存すると新しい場所を記録します。");
        } else {
            EXPECT_EQ(store->reconnectError,
                      L10n::text("元の映像とフレームレート、または必要な長さが一致しません。"
                                 "元と同じ映像ファイルを選んでください。"))
                << c.fileFPS << " " << c.fileSeconds;
            EXPECT_EQ(after, before);
            EXPECT_TRUE(store->undoStack.empty());
        }
    }
}

TEST_F(MediaRelinkTest, FilesThatAreNoMovieFailWithTheirMessage) {
    openWith(25, 10, path("gone.mp4"));
    store->movieProbe = [](const std::string& file) -> media::MovieInfo {
        // The error shown comes from the kind; the detail "audio only" does not appear in it.
        throw media::MediaError(media::MediaError::Kind::noVideoTrack, file, "audio only");
    };
    relinkAndWait(path("voice.m4a"));
    EXPECT_EQ(store->reconnectError, "映像トラックがありません。");

    // A rate of zero is reported as invalid data, not as a mismatch with the original.
    probeAs(0, 10);
    relinkAndWait(path("x.mp4"));
    EXPECT_EQ(store->reconnectError, "プロジェクトの形式または編集範囲が不正です。");
    EXPECT_EQ(store->project.media[0].path, path("gone.mp4").string());
}

TEST_F(MediaRelinkTest, UndoRestoresTheOldPathWhichIsMissingAgain) {
    openWith(25, 10, path("gone.mp4"));
    store->checkMediaLinks();
    ASSERT_EQ(store->missingMedia.size(), 1u);
    relinkAndWait(movie("found.mp4"));
    // The relink itself clears the missing mark; no link check runs in between.
    EXPECT_TRUE(store->missingMedia.empty());
    store->undo();
    EXPECT_EQ(store->project.media[0].path, path("gone.mp4").string());
    store->checkMediaLinks();
    EXPECT_EQ(store->missingMedia.size(), 1u);
}

TEST_F(MediaRelinkTest, CopyModeCopiesEveryRelinkUnderANewName) {
    openWith(25, 10, path("gone.mp4"));
    // Copying needs a project package to copy into, so the relink is refused until the project has
    // a location.
    store->project.mediaStorage = MediaStorage::copy;
    relinkAndWait(movie("found.mp4"));
    EXPECT_EQ(store->reconnectError, "先にプロジェクトを保存してください。");

    const fs::path package = path("Derby.zembroliteproject");
    ProjectFiles::create(Project::makeNew(), package);
    store->projectURL = package;
    relinkAndWait(path("found.mp4"));
    EXPECT_FALSE(store->reconnectError);
    const fs::path first = *store->project.media[0].path;
    relinkAndWait(path("found.mp4"));
    const fs::path second = *store->project.media[0].path;
    EXPECT_EQ(first.parent_path(), package / "Media");
    // Relinking the same source again must not overwrite the first copy: undoing the second relink
    // brings back the path to it.
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::exists(first) && fs::exists(second));
}

TEST_F(MediaRelinkTest, OneRelinkAtATimeAndStaleResultsAreDropped) {
    openWith(25, 10, path("gone.mp4"));
    store->reconnect(store->project.media[0].id, movie("found.mp4"));
    ASSERT_TRUE(store->reconnecting);
    store->reconnect(store->project.media[0].id, path("other.mp4")); // ignored
    // Changed while the relink is still running, so its result belongs to a project no longer
    // open. It is dropped without an error or an undo step, yet reconnecting still ends.
    store->importEpoch = Uuid::random();                             // another project opened
    ASSERT_TRUE(test::waitUntil([&] { return !store->reconnecting; }));
    EXPECT_EQ(store->project.media[0].path, path("gone.mp4").string());
    EXPECT_FALSE(store->reconnectError);
    EXPECT_TRUE(store->undoStack.empty());
}

TEST_F(MediaRelinkTest, ThePanelNamesTheMedium) {
    openWith(25, 10, path("gone.mp4"));
    store->reconnectPanel(store->project.media[0].id);
    // The fixture's dialogs record each request, so the panel's text and options can be checked
    // without a window.
    ASSERT_EQ(fixture.dialogs->opened.size(), 1u);
    EXPECT_EQ(fixture.dialogs->opened[0].message, "元の映像「match.mp4」を選んでください。");
    EXPECT_TRUE(fixture.dialogs->opened[0].moviesOnly);
    EXPECT_FALSE(fixture.dialogs->opened[0].multiple);
    EXPECT_FALSE(store->reconnecting); // cancelled
}

} // namespace media_relink_test
} // namespace zb
