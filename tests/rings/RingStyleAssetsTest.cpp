/*
 * Checks how ring movies are found in a resources folder, loaded through a cache and attached to
 * the graphics of a project. Lookup tests work on real files in a temporary folder, while loading
 * tests pass in lambdas that count their calls and return made-up assets, so no video is ever
 * decoded. The helpers in the middle build one-segment projects for the attaching tests. The last
 * test covers the colour that a style and movie stand for.
 */
#include "rings/RingStyleAssets.h"
#include "render/RenderError.h"
#include "rings/ManToManMotionAssets.h"
#include "rings/RingPalette.h"
#include "support/LanguageScope.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace zb {
namespace ring_style_assets_test {

namespace fs = std::filesystem;

// The resources folder sits one level below the temporary directory, so a test can place files
// beside it that are outside the root yet still removed with the fixture. The folder does not
// exist until touch or manifest creates it.
struct ResourceFolder : ::testing::Test {
    QTemporaryDir dir;
    fs::path root() const { return fs::path(dir.path().toStdString()) / "resources"; }
    // Creates the parent folders first, because std::ofstream does not and would fail silently.
    // The content is no real movie; the lookups need just the file's presence.
    void touch(const fs::path& relative) {
        fs::create_directories((root() / relative).parent_path());
        std::ofstream(root() / relative) << "movie";
    }
    // Takes raw text so that a test can also write broken JSON. A second call replaces the earlier
    // manifest.
    void manifest(const std::string& json) {
        fs::create_directories(root());
        std::ofstream(root() / "StarterLibrary.json") << json;
    }
    // Returns a marker when nothing is thrown, so a missing error shows up as a readable mismatch
    // in the comparison. Exceptions unrelated to RenderError pass through.
    std::string messageOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const RenderError& error) {
            return error.message();
        }
        return "(no error)";
    }
};

// Form D splits ジ into シ and a combining voiced sound mark, so the name looks the same but has
// different bytes. A plain byte comparison with the composed spelling would miss it.
const std::string kDecomposedOrange =
    QString::fromStdString("オレンジ").normalized(QString::NormalizationForm_D).toStdString();

TEST_F(ResourceFolder, OrangeMovieFromTheManifestStaysInsideTheResources) {
    touch("Rings/オレンジ.m4v");
    touch("Other/" + kDecomposedOrange + ".mov");
    fs::create_directories(root().parent_path() / "outside");
    std::ofstream(root().parent_path() / "outside" / "オレンジ.mp4") << "x";
    // The last entry is valid as well, so expecting the decomposed one before it also pins down
    // the order: the first acceptable entry wins.
    manifest(R"([")" + (root() / "Rings/オレンジ.m4v").string() + R"(", "../outside/オレンジ.mp4",
                 "Rings/ピンク.m4v", "Rings/gone/オレンジ.m4v", "Other/)" +
             kDecomposedOrange + R"(.mov", "Rings/オレンジ.m4v"])");
    // The absolute entry, the one climbing out, another colour and a missing file are skipped;
    // the decomposed name matches.
    EXPECT_EQ(ManToManMotionAssets::bundledURL(root()), root() / ("Other/" + kDecomposedOrange + ".mov"));

    // A link inside the folder that leads out of it does not count either.
    manifest(R"(["Rings/link/オレンジ.mp4"])");
    // The Rings folder already exists from the touch above, which the link needs. The manifest
    // path looks as if it stays under the root and its target file exists, so only resolving the
    // link reveals that it leads outside.
    fs::create_directory_symlink(root().parent_path() / "outside", root() / "Rings" / "link");
    EXPECT_EQ(ManToManMotionAssets::bundledURL(root()), root() / "Rings/オレンジ.m4v"); // from the folder
}

TEST_F(ResourceFolder, OrangeMovieFromTheRingsFolderAndItsAbsence) {
    touch("Rings/オレンジ.mp4");
    touch("Rings/オレンジ.mov");
    touch("Rings/オレンジ.gif");
    // A manifest that cannot be parsed raises no error; the search goes on in the Rings folder,
    // where the .mov is taken ahead of the .mp4.
    manifest("{not json");
    EXPECT_EQ(ManToManMotionAssets::bundledURL(root()), root() / "Rings/オレンジ.mov");

    fs::remove(root() / "Rings/オレンジ.mp4");
    fs::remove(root() / "Rings/オレンジ.mov");
    // Only the .gif is left now, and it does not count as a movie.
    EXPECT_EQ(messageOf([&] { ManToManMotionAssets::bundledURL(root()); }),
              "回転リング素材「オレンジ」が見つかりません。");
    // The scope lasts to the end of the test, so the Japanese message has to be checked before it.
    test::LanguageScope english(DisplayLanguage::en);
    EXPECT_EQ(messageOf([&] { ManToManMotionAssets::bundledURL({}); }),
              "The bundled orange rotating-ring movie could not be found.");
}

TEST_F(ResourceFolder, StyleMoviesAndTheirMessages) {
    touch("Rings/FireRing.m4v");
    EXPECT_EQ(RingStyleAssets::bundledURL(RingStyle::fire, root()), root() / "Rings/FireRing.m4v");
    EXPECT_EQ(messageOf([&] { RingStyleAssets::bundledURL(RingStyle::color, root()); }),
              "カラーリングの素材を読み込めません。");
    {
        test::LanguageScope english(DisplayLanguage::en);
        EXPECT_EQ(messageOf([&] { RingStyleAssets::load(RingStyle::fire, {}, {}); }),
                  "Fire ring could not be loaded.");
    }
    // Drawn styles need nothing, not even a resources folder.
    int inspections = 0;
    // The inspector counts and then throws, so a drawn style that reached it would fail the test
    // twice over.
    MotionAssetLoadCache counting([&](const fs::path&) -> MotionAsset {
        ++inspections;
        throw RenderError("no");
    });
    EXPECT_EQ(RingStyleAssets::load(RingStyle::plain, {}, {}, counting), std::nullopt);
    EXPECT_EQ(RingStyleAssets::load(RingStyle::broadcast, {}, {}, counting), std::nullopt);
    EXPECT_EQ(inspections, 0);
    // A cancelled load gives up.
    EXPECT_THROW(RingStyleAssets::load(
                     RingStyle::fire, [] { return true; }, root(), counting),
                 LoadCancelled);
    // FireRing.m4v exists here, so an unchanged count shows that cancellation is noticed before
    // the movie is inspected.
    EXPECT_EQ(inspections, 0);
}

// Every call draws a new id, so tests that compare whole movies keep the asset in a variable. The
// path need not exist.
MotionAsset asset(const std::string& name) {
    MotionAsset a;
    a.id = Uuid::random();
    a.name = name;
    a.path = "/rings/" + name + ".m4v";
    a.fps = 30;
    a.frameCount = 60;
    a.crop = {0, 0, 1, 1};
    return a;
}

Graphic ringOf(GraphicKind kind, std::optional<RingStyle> style, std::optional<MotionAsset> movie = {}) {
    Graphic g = Graphic::make(kind, 1);
    g.ringStyle = style;
    g.movie = std::move(movie);
    return g;
}

// Puts all graphics into one freeze segment in the given order, so the checks can read
// segments[0].graphics by the same index.
Project projectWith(std::vector<Graphic> graphics) {
    Project p = Project::makeNew();
    Segment s;
    s.id = Uuid::random();
    s.kind = Segment::Kind::freeze;
    s.graphics = std::move(graphics);
    p.segments.push_back(s);
    return p;
}

TEST(RingStyleAssetsPrepare, GivesFireAndColourRingsWithoutAMovieTheirStyleMovie) {
    const MotionAsset own = asset("own");
    const Project project = projectWith({
        ringOf(GraphicKind::ring, RingStyle::fire, own), // keeps its movie
        ringOf(GraphicKind::ring, RingStyle::fire),
        ringOf(GraphicKind::teamRing, RingStyle::color),
        ringOf(GraphicKind::manToMan, RingStyle::fire),
        ringOf(GraphicKind::ring, std::nullopt), // rotating: not here
        ringOf(GraphicKind::ring, RingStyle::plain),
        ringOf(GraphicKind::arrow, RingStyle::fire),
    });
    // Counts loads per style. Graphics 1 and 3 both need the fire movie, yet one fire load is
    // expected, so prepare has to reuse the first result.
    std::map<RingStyle, int> loads;
    const MotionAsset fire = asset("FireRing"), color = asset("ColorRing");
    const Project out = RingStyleAssets::prepare(project, [&](RingStyle s) -> std::optional<MotionAsset> {
        ++loads[s];
        return s == RingStyle::fire ? fire : color;
    });
    const auto& g = out.segments[0].graphics;
    EXPECT_EQ(g[0].movie, own);
    EXPECT_EQ(g[1].movie, fire);
    EXPECT_EQ(g[2].movie, color);
    EXPECT_EQ(g[3].movie, fire);
    EXPECT_EQ(g[4].movie, std::nullopt);
    EXPECT_EQ(g[5].movie, std::nullopt);
    // The arrow carries the fire style, but its kind is not a ring, so the style alone earns it no
    // movie.
    EXPECT_EQ(g[6].movie, std::nullopt);
    EXPECT_EQ(loads, (std::map<RingStyle, int>{{RingStyle::fire, 1}, {RingStyle::color, 1}}));

    // Nothing to give: nothing loaded, an equal project.
    loads.clear();
    const Project plain = projectWith({ringOf(GraphicKind::ring, std::nullopt)});
    EXPECT_EQ(RingStyleAssets::prepare(plain,
                                       [&](RingStyle s) -> std::optional<MotionAsset> {
                                           ++loads[s];
                                           return std::nullopt;
                                       }),
              plain);
    EXPECT_TRUE(loads.empty());

    // A failed load ends the preparation; the caller's project is untouched.
    EXPECT_THROW(RingStyleAssets::prepare(project,
                                          [](RingStyle) -> std::optional<MotionAsset> {
                                              throw RenderError("Fire ring could not be loaded.");
                                          }),
                 RenderError);
}

TEST(ManToManRings, RotatingManToManMaterialsWithoutAMovieGetTheOrangeRing) {
    const MotionAsset orange = asset("オレンジ"), other = asset("青");
    const Project project = projectWith({
        ringOf(GraphicKind::manToMan, std::nullopt),
        ringOf(GraphicKind::manToMan, RingStyle::rotating),
        ringOf(GraphicKind::manToMan, RingStyle::fire),
        ringOf(GraphicKind::manToMan, std::nullopt, other),
        ringOf(GraphicKind::ring, std::nullopt),
    });
    const Project out = ManToManMotionAssets::attaching(orange, project);
    const auto& g = out.segments[0].graphics;
    EXPECT_EQ(g[0].movie, orange);
    EXPECT_EQ(g[1].movie, orange);
    // Attaching deals with the orange movie alone and leaves a fire-styled pair empty;
    // ManToManMotionAssets::prepare, tested below, also fills in the style movie.
    EXPECT_EQ(g[2].movie, std::nullopt);
    EXPECT_EQ(g[3].movie, other);
    // No style counts as rotating, but this is an ordinary ring, not a man-to-man one.
    EXPECT_EQ(g[4].movie, std::nullopt);
}

TEST_F(ResourceFolder, PreparingForExportLoadsEachMovieOnceAndStopsWhenCancelled) {
    touch("Rings/オレンジ.m4v");
    touch("Rings/FireRing.m4v");
    int inspections = 0;
    // Names each asset after its file, so the name checks below tell which file a graphic
    // received.
    MotionAssetLoadCache cache([&](const fs::path& path) {
        ++inspections;
        return asset(path.stem().string());
    });
    const Project project =
        projectWith({ringOf(GraphicKind::manToMan, std::nullopt), ringOf(GraphicKind::ring, RingStyle::fire),
                     ringOf(GraphicKind::manToMan, RingStyle::fire)});
    const Project first = ManToManMotionAssets::prepare(project, {}, root(), cache);
    const Project second = ManToManMotionAssets::prepare(project, {}, root(), cache);
    EXPECT_EQ(inspections, 2); // the orange and the fire movie, once each for both exports
    // The inspector gives a new random id on each run, so the second export can carry the same
    // movies only because the cache supplies them.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.segments[0].graphics[0].movie->name, "オレンジ");
    EXPECT_EQ(first.segments[0].graphics[1].movie->name, "FireRing");
    EXPECT_EQ(first.segments[0].graphics[2].movie->name, "FireRing");

    // Both movies are cached by now, and a cancelled export still throws instead of finishing from
    // the cache.
    EXPECT_THROW(ManToManMotionAssets::prepare(
                     project, [] { return true; }, root(), cache),
                 LoadCancelled);
    // A cached movie does not stand in for its file: the path is looked up again on each export,
    // so deleting the file makes the next one fail.
    fs::remove(root() / "Rings/FireRing.m4v");
    EXPECT_THROW(ManToManMotionAssets::prepare(project, {}, root(), cache), RenderError);
}

TEST(RingPalette, SourceColours) {
    // The decomposed spelling must still be recognised as pink, so the palette cannot compare
    // names byte by byte.
    MotionAsset pink =
        asset(QString::fromStdString("ピンク").normalized(QString::NormalizationForm_D).toStdString());
    const struct {
        std::optional<RingStyle> style;
        std::optional<MotionAsset> movie;
        // With no style or the rotating one, the movie's name decides: pink has its own colour,
        // and an unlisted name such as FireRing gives white. The color and plain styles ignore the
        // pink movie and give the style's own colour.
        RGB expected;
    } cases[] = {
        {std::nullopt, std::nullopt, {0.7, 1, 0.22}},
        {std::nullopt, pink, {1, 0.2, 0.42}},
        {RingStyle::rotating, asset("FireRing"), {1, 1, 1}},
        {RingStyle::fire, std::nullopt, {1, 0.15, 0.1}},
        {RingStyle::color, pink, {1, 0.15, 0.1}},
        {RingStyle::plain, pink, {0.7, 1, 0.22}},
        {RingStyle::broadcast, std::nullopt, {0.025, 0.06, 0.45}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RingPalette::sourceRGB(c.style, c.movie), c.expected);
    // The blue tint has no effect on the result: the source colour is that of the untinted ring,
    // here the red of the fire style.
    Graphic tinted = ringOf(GraphicKind::ring, RingStyle::fire);
    tinted.ringTintRGB = RGB{0, 0, 1};
    EXPECT_EQ(RingPalette::sourceRGB(tinted), (RGB{1, 0.15, 0.1}));
}

} // namespace ring_style_assets_test
} // namespace zb
