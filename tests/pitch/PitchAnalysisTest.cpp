// The pitch analysis on small pictures: rasters and the grass rule, feature points, patch
// matching, the plane homography and the tracker's steps and refusals.

#include "pitch/PitchHomography.h"
#include "pitch/PitchSpaceTracker.h"
#include "pitch/PitchTrackingRaster.h"
#include "render/RenderError.h"
#include "store/AnalysisJob.h"
#include "support/LanguageScope.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <utility>

namespace zb {
namespace pitch_analysis_test {

using Match = PitchHomography::Match;

// One flat colour gives a raster without texture, so a test can check the colour rules alone.
QImage filled(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

// Grass with mottled texture, shifted `dx` pixels to the left.
QImage texturedGrass(int w, int h, int dx) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel x shows what the unshifted picture has at x + dx, so a detail at x = 200
            // appears at x = 180 when dx is 20. Tests that compare two shifts expect motion to the
            // left for this reason.
            const double u = x + dx;
            const double n = std::sin(u * 0.37) * std::cos(y * 0.29) + 0.6 * std::sin(u * 0.11 + y * 0.23) +
                             0.4 * std::cos(u * 0.053 - y * 0.071);
            // The three waves add up to at most 2 either way, so green stays between 50 and 210
            // and the clamp never flattens the texture. Red at a half and blue at a third of green
            // keep the colour on the grass side of the rule.
            const int g = std::clamp(int(130 + 40 * n), 40, 250);
            image.setPixel(x, y, qRgb(g / 2, g, g / 3));
        }
    return image;
}

TEST(PitchTrackingRasterTest, SizesAndTheGrassRule) {
    const struct {
        QSize frame;
        QSize raster;
    } sizes[] = {{{1920, 1080}, {768, 432}}, {{640, 360}, {640, 360}}, {{768, 1}, {768, 1}}};
    // Wide frames shrink to 768 keeping their shape, narrower ones are not enlarged, and a picture
    // one row high keeps that row.
    for (const auto& c : sizes) {
        const PitchTrackingRaster r(filled(c.frame.width(), c.frame.height(), Qt::black), 768);
        EXPECT_EQ(QSize(r.width, r.height), c.raster);
        EXPECT_EQ(r.luma.size(), std::size_t(r.width * r.height));
    }
    // The last two colours differ by one step of blue, which pins the edge of the rule: 30, 40, 36
    // is refused and 30, 40, 35 is accepted. The dark green 20, 28, 10 shows that a green hue
    // alone is not enough.
    const struct {
        QColor colour;
        bool grass;
    } colours[] = {{{0, 200, 0}, true},
                   {{100, 100, 100}, false},
                   {{20, 28, 10}, false},
                   {{30, 40, 36}, false},
                   {{30, 40, 35}, true}};
    for (const auto& c : colours) {
        SCOPED_TRACE(c.colour.name().toStdString());
        const PitchTrackingRaster r(filled(4, 4, c.colour), 768);
        // Index 5 in a 4x4 raster is column 1 of row 1, a pixel away from the edges.
        EXPECT_EQ(bool(r.grass[5]), c.grass);
        // The weights add up to 1, so luma runs from 0 to 1. For 0, 200, 0 it is 0.6 * 200 / 255,
        // about 0.47.
        EXPECT_NEAR(r.luma[5],
                    (0.25 * c.colour.red() + 0.6 * c.colour.green() + 0.15 * c.colour.blue()) / 255, 1e-12);
    }
}

// A run that holds many frames keeps them at the raster's size; their rasters must be the very
// rasters of the full frames, or a run backwards would follow a different picture.
TEST(PitchTrackingRasterTest, AFrameKeptAtTheRasterSizeGivesTheSameRaster) {
    // The widths cover three ways of scaling: 1280x720 to 768x432 is an exact three fifths,
    // 1000x561 has no such whole step, and 600x340 is already below the limit and keeps its size.
    for (const QSize size : {QSize(1280, 720), QSize(1000, 561), QSize(600, 340)}) {
        SCOPED_TRACE(size.width());
        const QImage frame = texturedGrass(size.width(), size.height(), 7);
        const QImage kept = PitchTrackingRaster::shrunk(frame, 768);
        const PitchTrackingRaster direct(frame, 768), fromKept(kept, 768);
        EXPECT_EQ(QSize(fromKept.width, fromKept.height), QSize(direct.width, direct.height));
        EXPECT_EQ(kept.size(), QSize(direct.width, direct.height));
        // Luma is compared for exact equality, since even a small rounding difference could lead
        // the matching to another position.
        EXPECT_EQ(fromKept.luma, direct.luma);
        EXPECT_EQ(fromKept.grass, direct.grass);
    }
}

// A run builds each raster in the memory of one it no longer needs: whatever that one held, the
// raster (and the patch statistics the matching reads) must be those of a fresh one.
TEST(PitchTrackingRasterTest, ARasterBuiltInASparesMemoryIsTheFreshRaster) {
    const QImage frame = texturedGrass(1280, 720, 7);
    const PitchTrackingRaster fresh(frame, 768);
    const PitchTrackingRaster shifted(texturedGrass(1280, 720, 19), 768);
    const auto expected = fresh.matches(shifted, QRectF(0, 0, 1, 1), nullptr);
    // Without a good number of matches the comparisons below would hold trivially, so an almost
    // empty result ends the test here.
    ASSERT_TRUE(expected && expected->size() > 20);
    // The spares give rasters of 768x432, 320x180 and 768x768, so the memory taken over is just
    // right, too short or too long. Values left from a longer one must not show in the new raster.
    const struct {
        const char* spare;
        QImage image;
    } spares[] = {{"same size", texturedGrass(1280, 720, 40)},
                  {"smaller", texturedGrass(320, 180, 3)},
                  {"larger", filled(1280, 1280, Qt::green)}};
    for (const auto& c : spares) {
        SCOPED_TRACE(c.spare);
        const PitchTrackingRaster recycled(frame, 768, PitchTrackingRaster(c.image, 768));
        EXPECT_EQ(QSize(recycled.width, recycled.height), QSize(fresh.width, fresh.height));
        EXPECT_EQ(recycled.luma, fresh.luma);
        EXPECT_EQ(recycled.grass, fresh.grass);
        // Luma and grass can be equal while the patch statistics are stale, so the matching is run
        // as well and must give the same pairs in the same order.
        const auto found = recycled.matches(shifted, QRectF(0, 0, 1, 1), nullptr);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->size(), expected->size());
        for (std::size_t i = 0; i < found->size(); ++i) {
            EXPECT_EQ((*found)[i].from, (*expected)[i].from);
            EXPECT_EQ((*found)[i].to, (*expected)[i].to);
        }
    }
}

TEST(PitchTrackingRasterTest, FeaturePointsNeedGrassTextureInsideTheBorder) {
    const PitchTrackingRaster textured(texturedGrass(400, 240, 0), 768);
    const auto all = textured.featurePoints(QRectF(0, 0, 1, 1));
    EXPECT_GT(all.size(), 40u);
    EXPECT_LE(all.size(), 70u);
    // The inset cuts 10 pixels from the left and right and 6 from the top and bottom. Equal lists
    // mean that no point of the full region lies in that strip.
    EXPECT_EQ(all, textured.featurePoints(QRectF(0.025, 0.025, 0.95, 0.95)));
    for (const auto& p : all) {
        // Points are in raster pixels, while the region passed in is in fractions of the picture.
        EXPECT_GE(p.x, 8);
        EXPECT_LT(p.x, 400 - 8);
    }
    // The region starts at 0.98 * 400 = 392, exactly where the 8 pixel border begins, and runs on
    // past the picture. It must give no points and no read outside the raster.
    EXPECT_TRUE(textured.featurePoints(QRectF(0.98, 0.98, 0.5, 0.5)).empty());
    // The colour is grass but the picture is flat, so there is nothing a patch could be recognised
    // by.
    EXPECT_TRUE(
        PitchTrackingRaster(filled(400, 240, QColor(40, 140, 60)), 768).featurePoints({0, 0, 1, 1}).empty());
    // The opposite case keeps the texture of the green channel but makes every pixel grey, so only
    // the grass rule can turn the points down.
    QImage grey = texturedGrass(400, 240, 0);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const int v = qGreen(grey.pixel(x, y));
            grey.setPixel(x, y, qRgb(v, v, v));
        }
    EXPECT_TRUE(PitchTrackingRaster(grey, 768).featurePoints({0, 0, 1, 1}).empty());
}

TEST(PitchTrackingRasterTest, MatchingFindsShiftsWithinReachOnly) {
    const PitchTrackingRaster a(texturedGrass(400, 240, 0), 768);
    const QRectF middle(0.2, 0.2, 0.6, 0.6);
    const auto same = a.transform(a, middle, nullptr);
    ASSERT_TRUE(same);
    // The eight values are the rows of a 3x3 matrix whose last element is fixed at 1, so the
    // identity has its ones at places 0 and 4.
    const std::vector<double> identity{1, 0, 0, 0, 1, 0, 0, 0};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(same->values[i], identity[i], 1e-9);

    const PitchTrackingRaster shifted(texturedGrass(400, 240, 20), 768);
    const auto h = a.transform(shifted, middle, nullptr);
    ASSERT_TRUE(h);
    const auto moved = h->apply({0.5, 0.5});
    ASSERT_TRUE(moved);
    // A shift of 20 pixels in 400 is 0.05, so the centre should land at 0.45. The tolerance is
    // three tenths of a pixel, finer than whole-pixel matching could promise.
    EXPECT_NEAR(moved->x, 0.5 - 20.0 / 400, 0.3 / 400);
    EXPECT_NEAR(moved->y, 0.5, 0.3 / 240);

    // A shift of 45 pixels is beyond the search, and rasters of different sizes are not compared.
    // Both give an empty result instead of a poor transform.
    EXPECT_FALSE(a.transform(PitchTrackingRaster(texturedGrass(400, 240, 45), 768), middle, nullptr));
    EXPECT_FALSE(a.transform(PitchTrackingRaster(texturedGrass(300, 240, 0), 768), middle, nullptr));
    RingTrackingJob stopped;
    stopped.stop();
    // The same call succeeded above without a job, so only the stop can be the reason for the
    // empty result.
    EXPECT_FALSE(a.transform(a, middle, &stopped));
}

// Searched on two threads, the matches are those of one pass, in the same order; a stopped job
// still ends the search.
TEST(PitchTrackingRasterTest, TwoThreadsFindTheMatchesOfOne) {
    // Shifts are given in full frame pixels and the raster is three fifths of that, so 13, 20 and
    // 45 become 7.8, 12 and 27 raster pixels. The last region is only about 38 by 22 raster
    // pixels, which leaves very little work to divide between two threads.
    const PitchTrackingRaster a(texturedGrass(1280, 720, 0), 768);
    const struct {
        int shift;
        QRectF region;
    } cases[] = {
        {13, {0, 0, 1, 1}}, {20, {0.2, 0.2, 0.6, 0.6}}, {45, {0, 0, 1, 1}}, {0, {0.1, 0.1, 0.05, 0.05}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.shift);
        const PitchTrackingRaster b(texturedGrass(1280, 720, c.shift), 768);
        const auto one = a.matches(b, c.region, nullptr);
        const auto two = a.matches(b, c.region, nullptr, true);
        ASSERT_TRUE(one && two);
        ASSERT_EQ(two->size(), one->size());
        for (std::size_t i = 0; i < one->size(); ++i) {
            EXPECT_EQ((*two)[i].from, (*one)[i].from);
            EXPECT_EQ((*two)[i].to, (*one)[i].to);
        }
    }
    RingTrackingJob stopped;
    stopped.stop();
    EXPECT_FALSE(a.matches(a, {0, 0, 1, 1}, &stopped, true));
}

// The pairs follow the function exactly, so a fit on them can be checked against the function
// itself.
std::vector<Match> mapped(const std::vector<Point>& from, const std::function<Point(Point)>& f) {
    std::vector<Match> result;
    for (const Point p : from)
        result.push_back({p, f(p)});
    return result;
}

TEST(PitchHomographyTest, FitApplyAndPlausibility) {
    const std::vector<Point> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const auto identity = PitchHomography::fit(mapped(square, [](Point p) { return p; }));
    ASSERT_TRUE(identity);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(identity->values[i], (i == 0 || i == 4) ? 1 : 0, 1e-12);
    // Each pair gives two equations and a homography has eight unknowns, so three pairs cannot fix
    // it. Four pairs do not either when three of them lie on one line, as in the next check.
    EXPECT_FALSE(PitchHomography::fit(mapped({{0, 0}, {1, 0}, {1, 1}}, [](Point p) { return p; })));
    EXPECT_FALSE(PitchHomography::fit(mapped({{0, 0}, {0.5, 0}, {1, 0}, {0, 1}}, [](Point p) { return p; })));

    // The divisor of this transform is 1 - x. It is 0 at x = 1 and 0.04 at x = 0.96, both refused,
    // and 0.1 at x = 0.9, which is accepted. A point near the horizon line gives no result instead
    // of a huge coordinate.
    const PitchHomography tilted{{1, 0, 0, 0, 1, 0, -1, 0}};
    EXPECT_FALSE(tilted.apply({1, 0.5}));
    EXPECT_FALSE(tilted.apply({0.96, 0.5}));
    EXPECT_TRUE(tilted.apply({0.9, 0.5}));

    // Scales about the centre of the picture: 0.5 * s + 0.5 - 0.5 * s is 0.5 for any s. The
    // corners move by 0.05 on each axis at 1.1 and by 0.125 at 1.25.
    const auto scale = [](double s) {
        return PitchHomography{{s, 0, 0.5 - 0.5 * s, 0, s, 0.5 - 0.5 * s, 0, 0}};
    };
    const struct {
        const char* name;
        PitchHomography h;
        bool plausible;
    } cases[] = {{"translation (0.1, 0.05)", {{1, 0, 0.1, 0, 1, 0.05, 0, 0}}, true},
                 {"translation 0.18", {{1, 0, 0.18, 0, 1, 0, 0, 0}}, false},
                 {"scale 1.1", scale(1.1), true},
                 {"scale 1.25", scale(1.25), false},
                 {"mirror", {{-1, 0, 1, 0, 1, 0, 0, 0}}, false}};
    // The mirror maps the picture exactly onto itself, so it is refused for turning the corners'
    // order round, not for how far it reaches outside.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.h.plausible(), c.plausible);
    }
}

TEST(PitchHomographyTest, RobustNeedsEnoughSpreadInliersAndRepeatsItself) {
    const auto shift = [](Point p) { return Point{p.x + 0.02, p.y - 0.01}; };
    // n points in rows of four, `span` wide and high.
    const auto grid = [](int n, double span, double left = 0.4) {
        // Points alternate between two heights, and each further group of eight sits 0.001 lower,
        // so no two coincide. With eight points and a span of 0.2, x runs from 0.4 to 0.6 and y is
        // 0.4 or 0.6.
        std::vector<Point> points;
        for (int i = 0; i < n; ++i)
            points.push_back({left + span * (i % 4) / 3, 0.4 + span * ((i / 4) % 2) + 0.001 * (i / 8)});
        return points;
    };
    // Seven perfect matches are still refused, because the minimum of eight counts whatever their
    // quality.
    EXPECT_FALSE(PitchHomography::robust(mapped(grid(7, 0.2), shift), 0.01));
    const auto eight = PitchHomography::robust(mapped(grid(8, 0.2), shift), 0.01);
    ASSERT_TRUE(eight);
    EXPECT_NEAR(eight->apply({0.5, 0.5})->x, 0.52, 1e-9);
    // An x range of exactly 0.18 (0.43 − 0.25) is not spread enough.
    std::vector<Point> narrow = grid(8, 0.2);
    // Only x is narrowed. The heights keep their spread of 0.2, so the refusal comes from one axis
    // alone.
    const double xs[] = {0.25, 0.31, 0.37, 0.43};
    for (std::size_t i = 0; i < narrow.size(); ++i)
        narrow[i].x = xs[i % 4];
    EXPECT_FALSE(PitchHomography::robust(mapped(narrow, shift), 0.01));

    // Required inliers max(8, ⌈0.55 n⌉): 11 of 20 pass, 10 do not.
    for (const int good : {11, 10}) {
        SCOPED_TRACE(good);
        // The matches from `good` on get scattered targets far from the shift. With 20 matches the
        // share is 0.55 * 20 = 11, so a single inlier decides between a result and none.
        std::vector<Match> matches = mapped(grid(20, 0.3), shift);
        for (int i = good; i < 20; ++i)
            matches[std::size_t(i)].to = {0.1 * (i % 7), 0.9 - 0.13 * (i % 5)};
        EXPECT_EQ(PitchHomography::robust(matches, 0.01).has_value(), good == 11);
    }

    // Every fourth match is off by 0.2, twenty times the tolerance, which leaves 22 good ones of
    // 30 where 17 are needed. The small waves in y keep the good ones from agreeing perfectly, so
    // the choice of inliers and the final fit have real work to do.
    std::vector<Match> noisy = mapped(grid(30, 0.4), shift);
    for (std::size_t i = 0; i < noisy.size(); i += 4)
        noisy[i].to.x += 0.2;
    for (std::size_t i = 0; i < noisy.size(); ++i)
        noisy[i].to.y += 0.0005 * std::sin(double(i));
    // The results are compared exactly: the same matches must give the same transform on every
    // call, or tracking the same clip twice could end in different places.
    EXPECT_EQ(PitchHomography::robust(noisy, 0.01), PitchHomography::robust(noisy, 0.01));
}

// A short panning clip at the given rate.
struct TrackerClip {
    // The directory removes the movie when the clip is destroyed, and the media only holds a path
    // into it. A clip must therefore outlive every run that reads its media.
    QTemporaryDir dir;
    Media media;
};

// With `cutAt`, the camera jumps to another part of the pitch from that frame on.
std::unique_ptr<TrackerClip> panningClip(int frames, double fps, int cutAt = -1) {
    auto clip = std::make_unique<TrackerClip>();
    test::SyntheticMatchOptions o;
    o.width = 1280;
    o.height = 720;
    o.frameCount = frames;
    o.fps = fps;
    o.players = 0;
    // Tracking needs texture on the grass to find feature points; a plain pitch would give it
    // none.
    o.groundTexture = true;
    const auto camera = test::SyntheticMatch::movingCamera(QSizeF(1280, 720), {1, 0}, 0, 0);
    o.camera = [camera, cutAt](int i) {
        // In Qt the left factor is applied first, so the jump comes before the camera's own
        // transform. The camera goes on panning after the cut, which includes frame cutAt itself.
        if (cutAt >= 0 && i >= cutAt) return QTransform::fromTranslate(1500, -900) * camera(i);
        return camera(i);
    };
    const test::SyntheticMatch match(o);
    test::TestMovieOptions movie;
    movie.width = o.width;
    movie.height = o.height;
    // The rate is written in thousandths, so 30 becomes 30000/1000 and a fractional rate would
    // keep three decimals.
    movie.rateNumerator = int(std::lround(fps * 1000));
    movie.rateDenominator = 1000;
    movie.frames = frames;
    const std::string path = clip->dir.filePath("pan.mp4").toStdString();
    test::writeMatchMovie(match, path, movie, frames);
    clip->media = Media{.id = Uuid::random(), .name = "pan", .path = path, .fps = fps, .frameCount = frames};
    return clip;
}

// Corners are fractions of the picture, as the tracker takes and returns them.
const std::vector<Point> kQuad{{0.3, 0.35}, {0.7, 0.35}, {0.75, 0.75}, {0.25, 0.75}};

TEST(PitchSpaceTrackerTest, StepsBackwardsOrderProgressAndStopping) {
    const auto clip = panningClip(24, 30);
    RingTrackingJob job;
    std::vector<double> progress;
    PitchSpaceTracker::Stages stages;
    const auto back = PitchSpaceTracker::run(
        clip->media, 20, 13, kQuad, job, [&](double x) { progress.push_back(x); }, &stages);
    EXPECT_FALSE(back.lost);
    std::vector<std::int64_t> frames;
    for (const auto& s : back.samples)
        frames.push_back(s.frame);
    // At 30 frames a second every second frame is analysed, counted from the start: 20, 18, 16,
    // 14. The end frame 13 is added although it falls off that step, and the samples come back in
    // ascending order even for a run backwards.
    EXPECT_EQ(frames, (std::vector<std::int64_t>{13, 14, 16, 18, 20}));
    // The last sample is frame 20, where this run started, so it must hold the polygon exactly as
    // given.
    EXPECT_EQ(back.samples.back().points, kQuad);
    // For a run backwards this is the later frame of the range, not the one the run moved towards.
    EXPECT_EQ(back.requestedEnd, 20);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1);

    const auto one = PitchSpaceTracker::run(clip->media, 5, 5, kQuad, job, {}, &stages);
    EXPECT_EQ(one.samples.size(), 1u);
    EXPECT_EQ(one.requestedEnd, 5);
    EXPECT_FALSE(one.lost);
    // The same stages object went through both runs and its counts add up: the start frame and
    // four steps of the first run, then the single frame of the second.
    EXPECT_EQ(stages.framesRead, 1 + 4 + 1);

    // A stop is honoured at the next analysed frame.
    RingTrackingJob stopping;
    int analysed = 0;
    EXPECT_THROW(PitchSpaceTracker::run(clip->media, 0, 23, kQuad, stopping,
                                        [&](double) {
                                            // The stop is asked for inside the first progress
                                            // call. The count of 1 checked below shows that no
                                            // further frame was reported after it.
                                            if (++analysed == 1) stopping.stop();
                                        }),
                 AnalysisCancelled);
    EXPECT_EQ(analysed, 1);
}

TEST(PitchSpaceTrackerTest, ArgumentErrorsComeBeforeAnyReadAndGeneratedMediaIsRefused) {
    // The path leads nowhere on purpose. Opening it would fail with a RenderError, so a ModelError
    // proves that the arguments were checked first.
    Media missing{
        .id = Uuid::random(), .name = "gone", .path = "no-such-movie.mp4", .fps = 25, .frameCount = 100};
    RingTrackingJob job;
    std::vector<Point> many(129, Point{0.5, 0.5});
    EXPECT_THROW(PitchSpaceTracker::run(missing, -1, 10, kQuad, job, {}), ModelError);
    EXPECT_THROW(PitchSpaceTracker::run(missing, 0, 10, {{0.1, 0.1}, {0.2, 0.2}}, job, {}), ModelError);
    EXPECT_THROW(PitchSpaceTracker::run(missing, 0, 10, many, job, {}), ModelError);
    // The message depends on the display language, so English is set before its text is compared.
    test::LanguageScope english(DisplayLanguage::en);
    Media generated = missing;
    // Generated media is media without a path; the frame range and polygon stay valid, so nothing
    // else can cause the refusal.
    generated.path.reset();
    for (const auto& [start, end] : {std::pair<std::int64_t, std::int64_t>{0, 10}, {10, 0}}) {
        SCOPED_TRACE(start);
        try {
            PitchSpaceTracker::run(generated, start, end, kQuad, job, {});
            ADD_FAILURE() << "no error";
        } catch (const RenderError& e) {
            EXPECT_STREQ(e.what(), "Pitch anchoring requires an imported video");
        }
    }
}

// Frames are read ahead of the matching on a thread of their own; a job stopped before the run
// still ends it before any analysed frame, either way.
TEST(PitchSpaceTrackerTest, AJobStoppedBeforeTheRunEndsItBothWays) {
    const auto clip = panningClip(24, 30);
    for (const auto& [start, end] : {std::pair<std::int64_t, std::int64_t>{0, 23}, {23, 0}}) {
        SCOPED_TRACE(start);
        RingTrackingJob job;
        job.stop();
        int analysed = 0;
        EXPECT_THROW(PitchSpaceTracker::run(clip->media, start, end, kQuad, job, [&](double) { ++analysed; }),
                     AnalysisCancelled);
        EXPECT_EQ(analysed, 0);
    }
}

int threadsOfThisProcess() {
    // Linux lists one directory here for each thread of the process, so counting the entries
    // counts the threads.
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Frames are decoded, scaled and matched on threads of their own. However a run ends early (lost
// at a cut while the decoder is ahead of it, stopped midway, a movie that cannot be read), it
// ends with the reading threads joined, forwards and backwards, and says why.
TEST(PitchSpaceTrackerTest, ARunThatEndsEarlyLeavesNoThreadBehind) {
    const auto clip = panningClip(72, 24, 30);
    // Only the path differs, so the frame count still passes the argument checks and the failure
    // comes from opening the movie.
    Media unreadable = clip->media;
    unreadable.path = clip->dir.filePath("missing.mp4").toStdString();
    enum class Ending { lost, stopped, unreadable };
    const struct {
        std::int64_t start, end;
        Ending ending;
    } cases[] = {
        {0, 71, Ending::lost},    {71, 0, Ending::lost},       {0, 71, Ending::stopped},
        {71, 0, Ending::stopped}, {0, 71, Ending::unreadable}, {71, 0, Ending::unreadable},
    };
    // Counted after the clip has been written and before the first run, so it is the level each
    // case must return to. Fewer threads later are accepted, as some may end by themselves.
    const int before = threadsOfThisProcess();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end << ", ending " << int(c.ending));
        RingTrackingJob job;
        int analysed = 0;
        const auto progress = [&](double) {
            // Stopping at the second call leaves the run in the middle, with frames already being
            // read ahead.
            if (++analysed == 2 && c.ending == Ending::stopped) job.stop();
        };
        const Media& media = c.ending == Ending::unreadable ? unreadable : clip->media;
        try {
            const auto track = PitchSpaceTracker::run(media, c.start, c.end, kQuad, job, progress);
            EXPECT_EQ(c.ending, Ending::lost);
            EXPECT_TRUE(track.lost);
            // The last position followed is on the near side of the cut.
            const std::int64_t reached =
                c.start < c.end ? track.samples.back().frame : track.samples.front().frame;
            // The cut is at frame 30. Forwards the last good frame must be 29 or earlier,
            // backwards it must be 30 or later; since samples ascend, that frame is the last one
            // forwards and the first one backwards.
            EXPECT_EQ(reached < 30, c.start < c.end) << reached;
            EXPECT_GT(track.samples.size(), 5u);
        } catch (const AnalysisCancelled&) {
            EXPECT_EQ(c.ending, Ending::stopped);
            EXPECT_EQ(analysed, 2);
        } catch (const RenderError&) {
            EXPECT_EQ(c.ending, Ending::unreadable);
            // A movie that cannot be opened must fail before any progress is reported.
            EXPECT_EQ(analysed, 0);
        }
        // Checked after every case, once the run has returned or thrown, so a thread left behind
        // is tied to the ending that left it.
        EXPECT_LE(threadsOfThisProcess(), before);
    }
}

// A long run backwards is decoded in a few long stretches, each from one decoder, and the
// pictures handed out across a stretch's border are the right ones: a steady pan moves the
// polygon by the same amount at every analysed frame.
TEST(PitchSpaceTrackerTest, ALongRunBackwardsFollowsASteadyPanAcrossItsStretches) {
    const auto clip = panningClip(141, 12); // every frame analysed: 141 frames, two stretches
    RingTrackingJob job;
    PitchSpaceTracker::Stages stages;
    const auto back = PitchSpaceTracker::run(clip->media, 140, 0, kQuad, job, {}, &stages);
    EXPECT_FALSE(back.lost);
    ASSERT_EQ(back.samples.size(), 141u);
    EXPECT_EQ(stages.decodersOpened, 2);
    // Two decoders and still 141 frames in total: the border between the stretches costs no extra
    // frame.
    EXPECT_EQ(stages.framesRead, 141);
    std::vector<double> steps;
    for (std::size_t i = 1; i < back.samples.size(); ++i) {
        EXPECT_EQ(back.samples[i].frame, back.samples[i - 1].frame + 1);
        // Corner positions are fractions of the width, so the factor 1280 turns each step into
        // pixels.
        steps.push_back((back.samples[i].points[0].x - back.samples[i - 1].points[0].x) * 1280);
    }
    const double mean = std::accumulate(steps.begin(), steps.end(), 0.0) / double(steps.size());
    // A still polygon would pass the steadiness check, so the pan must be visible. It also gives
    // the tolerance below its force: a repeated or skipped picture changes a step by about one
    // mean, which is more than the 0.5 pixel allowed.
    EXPECT_GT(std::abs(mean), 0.5);
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_NEAR(steps[i], mean, 0.5) << "after frame " << back.samples[i].frame;
}

} // namespace pitch_analysis_test
} // namespace zb
