#include "PlaybackTestSupport.h"

#include "support/TestMovies.h"

#include "model/Localization.h"
#include "platform/media/MovieProbe.h"
#include "render/FrameReader.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace zb {
namespace preview_refresh_test {

// A 30 fps medium with a 4 s video clip (from source frame 30) and a 2 s freeze.
class PreviewRefreshTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m = t.medium(30);
        Project p;
        p.media = {m};
        p.segments = {test::PlaybackStore::video(m, 30, 150), test::PlaybackStore::freeze(m, 60, 2)};
        t.open(p);
    }
    EditorStore& store() { return *t.store; }
    std::size_t pending() const { return t.worker->jobs.size(); }
    // Opens a 25 fps index movie of `frames` frames as the only clip, shown by the real
    // renderer; `change` runs on the written file first.
    void openIndexMovie(const std::string& name, int frames,
                        const std::function<void(const std::string&)>& change = {}) {
        test::TestMovieOptions o;
        o.width = 64;
        o.height = 36;
        o.frames = frames;
        o.faststart = true;
        Media movie = t.medium(25, name);
        movie.frameCount = frames; // imported while it was whole
        test::writeIndexMovie(*movie.path, o);
        if (change) change(*movie.path);
        Segment clip = test::PlaybackStore::video(movie, 0, frames);
        clip.playerMask = false;
        Project p;
        p.media = {movie};
        p.segments = {clip};
        store().previewRenderer = EditorStore::standardPreviewRenderer();
        t.open(p);
    }

    test::PlaybackStore t;
    Media m;
};

TEST_F(PreviewRefreshTest, ABurstCollapsesIntoOneRenderOfTheNewestState) {
    store().localTime = 0.1;
    store().refresh();
    ASSERT_EQ(pending(), 1u);
    for (const double time : {0.2, 0.3, 0.4}) {
        store().localTime = time;
        store().refresh();
    }
    EXPECT_EQ(pending(), 1u) << "at most one render in flight";

    t.worker->runOne(); // publishes the first and starts one render of the newest state
    EXPECT_EQ(t.publishedRender(), 1);
    ASSERT_EQ(pending(), 1u);
    t.settle();
    ASSERT_EQ(t.renders.size(), 2u);
    EXPECT_DOUBLE_EQ(t.renders.back().sourceSeconds, 1.0 + 0.4);
    EXPECT_EQ(t.publishedRender(), 2);

    store().refresh(); // nothing changed since
    EXPECT_EQ(pending(), 0u);
}

// A result is published only while the state it was rendered for still holds; whatever made
// it stale, the follow-up refresh renders the current state.
TEST_F(PreviewRefreshTest, StaleResultsAreDroppedByTheirTokens) {
    struct Case {
        const char* name;
        std::function<void(EditorStore&)> change;
        bool rendersAgain;
    };
    const std::string otherFile = t.file("other.mp4");
    const std::vector<Case> cases{
        {"another project", [](EditorStore& s) { s.importEpoch = Uuid::random(); }, true},
        {"media revision", [](EditorStore& s) { ++s.mediaRevision; }, true},
        {"another clip", [](EditorStore& s) { s.setSelected(1); }, true},
        {"player mask", [](EditorStore& s) { s.mutableSegment()->playerMask = false; }, true},
        {"medium file", [&](EditorStore& s) { s.project.media[0].path = otherFile; }, true},
        {"medium missing", [](EditorStore& s) { s.missingMedia.insert(s.project.media[0].id); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        store().localTime = 0.5;
        store().refresh();
        ASSERT_EQ(pending(), 1u);
        c.change(store());
        t.worker->runOne();
        EXPECT_NE(t.publishedRender(), 1) << "the stale result must not show";
        t.settle();
        if (c.rendersAgain) {
            EXPECT_EQ(t.renders.size(), 2u);
            EXPECT_EQ(t.publishedRender(), 2);
        } else {
            EXPECT_EQ(t.renders.size(), 1u);
            EXPECT_FALSE(store().base);
        }
    }
}

TEST_F(PreviewRefreshTest, MissingMediumShowsNothingAndRendersAgainWhenTheFileIsBack) {
    store().localTime = 0.5;
    store().refresh();
    t.settle();
    ASSERT_TRUE(store().base);
    store().sprites[Uuid::random()] = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);

    std::filesystem::remove(*m.path);
    store().checkMediaLinks();
    store().refresh();
    EXPECT_FALSE(store().base);
    EXPECT_TRUE(store().sprites.empty());
    EXPECT_EQ(pending(), 0u);

    t.file("clip.mp4");
    store().checkMediaLinks();
    store().refresh();
    t.settle();
    EXPECT_EQ(t.renders.size(), 2u);
    EXPECT_TRUE(store().base);
}

// The check alone brings the frame back: the media watch of a paused editor and "Check again"
// call nothing else, and the viewer would wait on "Loading frame…" until the next seek.
TEST_F(PreviewRefreshTest, TheCheckThatFindsTheShownFileAgainRendersIt) {
    store().localTime = 0.5;
    store().refresh();
    t.settle();
    ASSERT_TRUE(store().base);

    std::filesystem::remove(*m.path);
    store().checkMediaLinks();
    t.settle();
    EXPECT_FALSE(store().base);
    EXPECT_EQ(t.renders.size(), 1u) << "nothing to render while the file is away";

    t.file("clip.mp4");
    store().checkMediaLinks();
    t.settle();
    EXPECT_EQ(t.renders.size(), 2u);
    EXPECT_TRUE(store().base);
    EXPECT_EQ(t.publishedRender(), 2);

    // Another medium coming and going leaves the shown frame alone.
    Media other = t.medium(30, std::string("other.mp4"));
    store().project.media.push_back(other);
    std::filesystem::remove(*other.path);
    store().checkMediaLinks();
    t.file("other.mp4");
    store().checkMediaLinks();
    t.settle();
    EXPECT_EQ(t.renders.size(), 2u);
    EXPECT_TRUE(store().base);
}

TEST_F(PreviewRefreshTest, GeneratedMediumWithNothingToReadPublishesAtOnce) {
    const Media generated = t.medium(30, std::nullopt);
    Project p;
    p.media = {generated};
    p.segments = {test::PlaybackStore::video(generated, 0, 90)};
    t.open(p);
    store().localTime = 1;
    QSignalSpy published(&store(), &EditorStore::previewPublished);
    store().refresh();
    EXPECT_EQ(pending(), 0u);
    EXPECT_FALSE(store().base);
    EXPECT_EQ(published.count(), 1);
    const std::string key = store().renderedKey;
    EXPECT_FALSE(key.empty());

    // A movie material is something to read, file or not.
    Graphic ring;
    ring.id = Uuid::random();
    ring.kind = GraphicKind::ring;
    ring.movie = MotionAsset{Uuid::random(), "ring", t.file("ring.mov"), 30, 30, {0, 0, 1, 1}, false};
    store().project.segments[0].graphics = {ring};
    store().refresh();
    EXPECT_EQ(pending(), 1u);
}

TEST_F(PreviewRefreshTest, FailingRenderStopsPlaybackAndIsNotRetried) {
    store().setRate(1);
    store().localTime = 0.5;
    t.failWith = "the file is damaged";
    store().refresh();
    t.settle();
    EXPECT_EQ(store().rate(), 0);
    EXPECT_EQ(store().previewError, "the file is damaged");
    EXPECT_EQ(store().status, L10n::text("映像を表示できません：") + "the file is damaged");
    EXPECT_EQ(t.renders.size(), 1u);
    store().refresh();
    EXPECT_EQ(pending(), 0u) << "the same failing frame is not tried again";

    store().localTime = 0.6; // something changed: try again
    t.failWith.reset();
    store().refresh();
    t.settle();
    EXPECT_EQ(t.renders.size(), 2u);
}

// A frame whose data lies past the end of a file cut short takes the picture away, as a missing
// file does: the viewer says the clip is damaged instead of showing the last frame it had. So in
// each container a movie comes in: an MP4 with its index in front, Matroska, a transport stream.
TEST_F(PreviewRefreshTest, AFrameMissingFromADamagedFileShowsTheClipAsDamaged) {
    const struct {
        const char* file;
        const char* format;
        bool faststart;
    } containers[] = {{"cut.mp4", "mp4", true}, {"cut.mkv", "matroska", false}, {"cut.ts", "mpegts", false}};
    for (const auto& c : containers) {
        SCOPED_TRACE(c.file);
        test::TestMovieOptions o;
        o.width = 64;
        o.height = 36;
        o.frames = 150;
        o.format = c.format;
        o.faststart = c.faststart;
        Media cut = t.medium(25, c.file);
        cut.frameCount = 150; // imported while it was whole
        test::writeIndexMovie(*cut.path, o);
        test::cutShort(*cut.path, 0.6);
        Segment clip = test::PlaybackStore::video(cut, 0, 150);
        clip.playerMask = false;
        Project p;
        p.media = {cut};
        p.segments = {clip};
        store().previewRenderer = EditorStore::standardPreviewRenderer();
        t.open(p);

        store().localTime = 1.0;
        store().refresh();
        t.settle();
        ASSERT_TRUE(store().base);
        EXPECT_FALSE(store().previewError);

        store().setRate(1);
        store().localTime = 110 / 25.0;
        store().refresh();
        t.settle();
        const std::string damaged = L10n::choose(std::string("映像ファイルが破損しています（途中で切れています）: ") + c.file,
                                                 std::string("The video file is damaged (it ends early): ") + c.file);
        EXPECT_EQ(store().previewError, damaged);
        EXPECT_FALSE(store().base) << "the viewer shows the message, not an earlier picture";
        EXPECT_EQ(store().rate(), 0);
        EXPECT_EQ(store().status, L10n::text("映像を表示できません：") + damaged);

        store().localTime = 0.5; // back inside the file's pictures
        store().refresh();
        t.settle();
        EXPECT_TRUE(store().base);
        EXPECT_FALSE(store().previewError);
    }
}

// A movie whose middle bytes were overwritten (a bad sector, a broken copy) reads on past the
// damage in every container; a frame of the damaged stretch shows the clip as damaged, naming the
// file, instead of the last picture before it held there.
TEST_F(PreviewRefreshTest, AFrameOfAnOverwrittenStretchShowsTheClipAsDamaged) {
    for (const auto& [file, format] : {std::pair{"noise.mp4", "mp4"}, std::pair{"noise.mkv", "matroska"},
                                       std::pair{"noise.ts", "mpegts"}}) {
        SCOPED_TRACE(file);
        test::TestMovieOptions o;
        o.width = 64;
        o.height = 36;
        o.frames = 250;
        o.keyframeInterval = 50;
        o.format = format;
        Media noisy = t.medium(25, file);
        noisy.frameCount = 250;
        test::writeIndexMovie(*noisy.path, o);
        test::overwriteMiddle(*noisy.path, 0.4, 0.5);
        Segment clip = test::PlaybackStore::video(noisy, 0, 250);
        clip.playerMask = false;
        Project p;
        p.media = {noisy};
        p.segments = {clip};
        store().previewRenderer = EditorStore::standardPreviewRenderer();
        t.open(p);

        store().localTime = 1.0;
        store().refresh();
        t.settle();
        ASSERT_TRUE(store().base);
        EXPECT_FALSE(store().previewError);

        store().localTime = 112 / 25.0;
        store().refresh();
        t.settle();
        const std::string damaged =
            L10n::choose(std::string("映像ファイルが破損しています（読めない映像があります）: ") + file,
                         std::string("The video file is damaged (pictures in it cannot be read): ") + file);
        EXPECT_EQ(store().previewError, damaged);
        EXPECT_FALSE(store().base) << "the viewer shows the message, not an earlier picture";
        EXPECT_EQ(store().status, L10n::text("映像を表示できません：") + damaged);

        store().localTime = 230 / 25.0; // past the damage, where the pictures decode again
        store().refresh();
        t.settle();
        EXPECT_TRUE(store().base);
        EXPECT_FALSE(store().previewError);
    }
}

// ← and scrubbing back on the paused editor read frames for going backwards; they go back at the
// first paused tick a grace after the last such move, while nothing plays, and the pictures stay
// right after that.
TEST_F(PreviewRefreshTest, FramesReadBackWhilePausedGoBackOnceTheEditorRests) {
    openIndexMovie("rest.mp4", 60);
    const Uuid movie = store().project.media[0].id;
    store().localTime = 1.6;
    store().refresh();
    t.settle();
    FrameReader& reader = *store().reader;
    const auto kept = [&] { return reader.backwardFrames(movie) != nullptr; };
    const auto shows = [&](int frame) {
        t.settle();
        return store().base && test::indexShown(*store().base) == std::optional<int>(frame);
    };
    store().step(-1);
    EXPECT_TRUE(shows(39));
    EXPECT_TRUE(kept());
    for (const double scrubTo : {1.5, 1.45}) {
        t.clock->advance(0.2);
        store().seekGlobal(scrubTo);
        store().refresh();
        EXPECT_TRUE(shows(int(scrubTo * 25)));
    }
    t.clock->advance(0.2);
    t.settle();
    EXPECT_TRUE(kept()) << "kept while the playhead keeps moving";
    t.clock->advance(0.2);
    t.settle();
    EXPECT_FALSE(kept()) << "given back once the editor rests";
    store().step(-1);
    EXPECT_TRUE(shows(35));
}

// Only what the published images depend on is in the render key; a default written out is the
// same as the default left absent.
TEST_F(PreviewRefreshTest, RenderKeyChangesExactlyWithWhatTheImagesDependOn) {
    struct Case {
        const char* name;
        std::function<void(Segment&)> change;
        bool renders;
    };
    const std::vector<Case> cases{
        {"key tolerance written as its default", [](Segment& s) { s.keyTolerance = 0.085; }, false},
        {"key tolerance changed", [](Segment& s) { s.keyTolerance = 0.09; }, true},
        {"key softness written as its default", [](Segment& s) { s.keySoftness = 0.045; }, false},
        {"key softness changed", [](Segment& s) { s.keySoftness = 0.05; }, true},
        {"ground colour",
         [](Segment& s) {
             s.groundRGB = RGB{0.2, 0.5, 0.2};
         },
         true},
        {"ground samples",
         [](Segment& s) {
             s.groundSamples = std::vector<RGB>{{0.2, 0.5, 0.2}};
         },
         true},
        {"ground key switched on", [](Segment& s) { s.groundKeyEnabled = true; }, true},
        {"pitch quad (drawn from the document)", [](Segment& s) { s.pitch[0].x = 0.21; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        store().refresh();
        ASSERT_EQ(pending(), 0u);
        c.change(*store().mutableSegment());
        store().refresh();
        EXPECT_EQ(pending(), c.renders ? 1u : 0u);
    }
}

TEST_F(PreviewRefreshTest, VideoClipsReadThePlaybackStreamAndFreezesSingleFrames) {
    store().project.segments[0].speed = 2;
    store().localTime = 0.5;
    store().refresh();
    t.settle();
    ASSERT_EQ(t.renders.size(), 1u);
    EXPECT_TRUE(t.renders[0].continuous);
    EXPECT_DOUBLE_EQ(t.renders[0].sourceSeconds, 1.0 + 0.5 * 2);
    EXPECT_EQ(t.renders[0].frame, 60);

    store().setSelected(1);
    store().localTime = 1.5;
    store().refresh();
    t.settle();
    ASSERT_EQ(t.renders.size(), 2u);
    EXPECT_FALSE(t.renders[1].continuous);
    EXPECT_EQ(t.renders[1].frame, 60);

    // A freeze's frame stands still: moving through it renders nothing new.
    store().localTime = 1.6;
    store().refresh();
    EXPECT_EQ(pending(), 0u);
}

TEST_F(PreviewRefreshTest, StatusLineAfterPublishing) {
    Graphic erase;
    erase.id = Uuid::random();
    erase.kind = GraphicKind::playerErase;
    Graphic ring;
    ring.id = Uuid::random();
    ring.kind = GraphicKind::ring;

    // A freeze with a material under the players and no cut-out: suggest keying.
    store().setSelected(1);
    store().mutableSegment()->graphics = {ring};
    store().refresh();
    t.settle();
    EXPECT_EQ(
        store().status,
        L10n::text("人物認識が難しい映像です。「選手の保護」で地面色を選ぶと、キーイングで保護できます"));

    // A player material selected: its hint.
    store().mutableSegment()->playerMask = false;
    store().mutableSegment()->graphics = {erase};
    store().setSelectedGraphic(erase.id);
    store().refresh();
    t.settle();
    EXPECT_EQ(store().status, "選手の消去はOFFです • 右側で切り替えられます");
}

TEST_F(PreviewRefreshTest, MotionPreviewKeyListsEveryMovie) {
    Graphic plain;
    plain.id = Uuid::random();
    Graphic a = plain, b = plain;
    a.id = Uuid::random();
    a.movie = MotionAsset{Uuid::random(), "a", "/m/a.mov", 30, 10, {0, 0, 1, 1}, true};
    b.id = Uuid::random();
    b.movie = MotionAsset{Uuid::random(), "b", "/m/b:c.mov", 30, 10, {0, 0, 1, 1}, true};
    EXPECT_EQ(EditorStore::motionPreviewKey({plain}), "");
    EXPECT_EQ(EditorStore::motionPreviewKey({a, plain, b}), a.id.toString() + ":" + a.movie->id.toString() +
                                                                ":/m/a.mov|" + b.id.toString() + ":" +
                                                                b.movie->id.toString() + ":/m/b:c.mov");
}

// The standard render reads the frame under the playhead through the preview reader, and the
// current frame of a clip's movies only when some material of a video clip is tracked.
TEST(StandardPreviewRender, ReadsThroughTheFrameReader) {
    QTemporaryDir dir;
    test::TestMovieOptions clipOptions;
    clipOptions.rateNumerator = 30;
    clipOptions.frames = 90;
    const std::string clip = dir.filePath("clip.mp4").toStdString();
    test::writeIndexMovie(clip, clipOptions);
    test::TestMovieOptions ringOptions = clipOptions;
    ringOptions.frames = 30;
    const std::string ringMovie = dir.filePath("ring.mp4").toStdString();
    test::writeIndexMovie(ringMovie, ringOptions);

    Media medium;
    medium.id = Uuid::random();
    medium.path = clip;
    medium.fps = 30;
    medium.frameCount = 90;
    Graphic ring;
    ring.id = Uuid::random();
    ring.kind = GraphicKind::ring;
    ring.points = {{0.5, 0.5}};
    ring.movie = MotionAsset{Uuid::random(), "ring", ringMovie, 30, 30, {0, 0, 1, 1}, false};

    EditorStore::PreviewRequest request;
    request.reader = std::make_shared<FrameReader>(true);
    request.media = medium;
    request.segment = test::PlaybackStore::video(medium, 0, 90);
    request.segment.graphics = {ring};
    request.frame = 45;
    request.sourceSeconds = 1.5;
    request.continuous = true;
    request.motionTime = 1.5;

    const auto render = EditorStore::standardPreviewRenderer();
    EditorStore::PreviewImages untracked;
    render(request, untracked);
    ASSERT_TRUE(untracked.base);
    EXPECT_EQ(test::indexShown(*untracked.base), 45);
    EXPECT_TRUE(untracked.sprites.empty()) << "an untracked ring on a video clip gets no movie frame";
    EXPECT_FALSE(untracked.foreground);

    request.segment.graphics[0].ringTrack = RingTrack::manual(0, 89, {0.5, 0.5});
    EditorStore::PreviewImages tracked;
    render(request, tracked);
    EXPECT_TRUE(tracked.sprites.contains(ring.id));

    // A freeze reads its single frame, and its movies whether tracked or not.
    request.segment = test::PlaybackStore::freeze(medium, 20, 2);
    request.segment.graphics = {ring};
    request.continuous = false;
    request.frame = 20;
    EditorStore::PreviewImages frozen;
    render(request, frozen);
    ASSERT_TRUE(frozen.base);
    EXPECT_EQ(test::indexShown(*frozen.base), 20);
    EXPECT_TRUE(frozen.sprites.contains(ring.id));
}

} // namespace preview_refresh_test
} // namespace zb
