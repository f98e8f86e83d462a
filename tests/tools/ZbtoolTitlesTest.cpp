// zbtool titles draws every style; zbtool render draws a title that runs on from an earlier clip.

#include "model/EnumStrings.h"
#include "model/Model.h"
#include "support/Processes.h"
#include "support/TestMovies.h"
#include "titles/OpeningTitleRenderer.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb {
namespace zbtool_titles_test {

// Goes through the style table instead of a fixed list, so a style added to the table is tested
// without a change here. The pictures are found by the style's name in that table, and renaming
// one there renames the expected file.
TEST(ZbtoolTitles, DrawsEveryStyleAtTheAskedSizeAndTime) {
    QTemporaryDir dir;
    const test::ProcessRun run = test::runZbtool({"titles", "-o", dir.filePath("out"), "--size", "320x180"});
    ASSERT_EQ(run.exitCode, 0) << run.all();
    for (const auto& [style, name] : EnumStrings<OpeningTitleStyle>::table) {
        const QImage image(dir.filePath("out/" + QString::fromUtf8(name.data(), qsizetype(name.size())) + ".png"));
        ASSERT_EQ(image.size(), QSize(320, 180)) << name;
    }
    // At its start an animated title shows nothing: every picture is the plain background.
    ASSERT_EQ(test::runZbtool({"titles", "-o", dir.filePath("start"), "--time", "0"}).exitCode, 0);
    // One style stands for the rest here. The size is the default, as this run gave none.
    const QImage start(dir.filePath("start/impact.png"));
    ASSERT_EQ(start.size(), QSize(1280, 720));
    // Compares the middle of the picture, where a title would be expected, with a point near the
    // corner. Equal colours mean that nothing is drawn there yet.
    EXPECT_EQ(start.pixel(640, 360), start.pixel(5, 5));
    // No output folder, a size with a zero side, and a time that is not a number.
    for (const QStringList& bad : {QStringList{"titles"}, QStringList{"titles", "-o", dir.path(), "--size", "0x10"},
                                   QStringList{"titles", "-o", dir.path(), "--time", "x"}})
        EXPECT_EQ(test::runZbtool(bad).exitCode, 2) << bad.join(' ').toStdString();
}

// Renders the second clip twice, without and with a title that belongs to the first, and compares
// the pixels where the text should be. Any difference there must come from the title, because
// everything else in the two projects is the same.
TEST(ZbtoolTitles, RenderDrawsATitleRunningOnFromTheClipBefore) {
    QTemporaryDir dir;
    test::TestMovieOptions o;
    o.frames = 60;
    const std::string movie = dir.filePath("clip.mp4").toStdString();
    test::writeIndexMovie(movie, o);

    Project project = Project::makeNew();
    Media media;
    media.id = Uuid::random();
    media.name = "clip.mp4";
    media.path = movie;
    media.fps = 25;
    media.frameCount = 60;
    project.media = {media};
    // Both clips show the same 50 frames, so the second starts 2 s into the project.
    for (int i = 0; i < 2; ++i) {
        Segment clip;
        clip.id = Uuid::random();
        clip.mediaID = media.id;
        clip.startFrame = 0;
        clip.endFrame = 50; // 2 s
        clip.hold = 3;
        project.segments.push_back(clip);
    }
    // From 1 s into the first clip, for 3 s: on into the second clip until 2 s into it.
    Graphic title;
    title.id = Uuid::random();
    title.kind = GraphicKind::openingTitle;
    title.points = {{0.5, 0.5}};
    title.text = "SPANNING";
    OpeningTitleSettings settings;
    // Frame 25 at 25 fps is 1 s. With a duration of 3 s the title covers 1 s to 4 s of the
    // project, while its own clip ends at 2 s.
    settings.startFrame = 25;
    settings.duration = 3;
    settings.spansClips = true;
    // Without animation the text does not depend on how far a fade or movement has come at the
    // sampled time.
    settings.animationEnabled = false;
    title.openingTitle = settings;
    // Each project gets its own file names, so the second run cannot pick up the first one's
    // picture. The checks inside are EXPECT because ASSERT needs a function returning void, and
    // this one returns an image. Both images get the same pixel format before they are compared.
    const auto render = [&](const Project& p, const QString& name) {
        const QString file = dir.filePath(name + ".json");
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(p.toJsonText()));
        f.close();
        const QString out = dir.filePath(name + ".png");
        const test::ProcessRun run = test::runZbtool({"render", file, "--clip", "1", "--time", "0.5", "-o", out});
        EXPECT_EQ(run.exitCode, 0) << run.all();
        return QImage(out).convertToFormat(QImage::Format_RGB32);
    };
    // Must run before the title is added below, since both calls pass the same project object.
    const QImage plain = render(project, "plain");
    // The title is stored in clip 0 only, while render draws clip 1.
    project.segments[0].graphics = {title};
    const QImage titled = render(project, "titled");
    ASSERT_EQ(plain.size(), titled.size());
    // The title's lines (at 1.5 s on its clock) differ from the plain frame.
    const auto lines = OpeningTitleRenderer::textRegions(title, 1.5);
    ASSERT_FALSE(lines.empty());
    // The text rectangle is widened to whole pixels and then cut to the picture, so the loops
    // below cannot read outside the image.
    const QRect line = lines[0].rect.toAlignedRect().intersected(plain.rect());
    // Counts pixels whose grey value changed by more than 40 of 255, enough to leave out slight
    // differences.
    int differing = 0;
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x)
            differing += std::abs(qGray(plain.pixel(x, y)) - qGray(titled.pixel(x, y))) > 40;
    // A twentieth of the area is enough because letters fill only part of their rectangle. For a
    // line of 400×60 pixels that means more than 1200 changed ones.
    EXPECT_GT(differing, line.width() * line.height() / 20);
}

} // namespace zbtool_titles_test
} // namespace zb
