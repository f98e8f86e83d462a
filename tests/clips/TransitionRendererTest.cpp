#include "clips/TransitionRenderer.h"

#include "clips/ClipTransitions.h"
#include "export/ExportFrames.h"
#include "model/Model.h"
#include "render/FrameReader.h"
#include "render/Renderer.h"

#include "support/FakeSegmenter.h"
#include "support/TestMovies.h"
#include "support/TestPictures.h"
#include "support/TimelineFixtures.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zb {
namespace transition_renderer_test {

const QSizeF hd(1280, 720);

QImage solid(QColor colour) {
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Compares a pixel with a colour, allowing for rounding in the blends.
::testing::AssertionResult near(const QImage& image, int x, int y, QColor expected) {
    const QColor c = image.pixelColor(x, y);
    if (std::abs(c.red() - expected.red()) <= 3 && std::abs(c.green() - expected.green()) <= 3 &&
        std::abs(c.blue() - expected.blue()) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << c.name().toStdString()
                                         << ", not " << expected.name().toStdString();
}

TEST(TransitionRendererTest, CompositesEveryStyleOnSolidPictures) {
    const QImage a = solid(Qt::red);
    const QImage b = solid(Qt::blue);
    const QColor halfRedOnWhite(255, 128, 128), halfBlueOnWhite(128, 128, 255);
    const auto mix = [&](TransitionStyle style, double p, bool withB = true) {
        return *TransitionRenderer::composite(&a, withB ? &b : nullptr, style, p, hd);
    };
    using enum TransitionStyle;
    EXPECT_TRUE(near(mix(dissolve, 0), 640, 360, Qt::red));
    EXPECT_TRUE(near(mix(dissolve, 1), 640, 360, Qt::blue));
    EXPECT_TRUE(near(mix(dissolve, 1, false), 640, 360, Qt::black));
    EXPECT_TRUE(near(mix(dissolve, 0.5), 640, 360, QColor(128, 0, 127)));

    EXPECT_TRUE(near(mix(white, 0.25), 640, 360, halfRedOnWhite));
    EXPECT_TRUE(near(mix(white, 0.5), 640, 360, Qt::white));
    EXPECT_TRUE(near(mix(white, 0.75), 640, 360, halfBlueOnWhite));
    EXPECT_TRUE(near(mix(black, 0.5), 640, 360, Qt::black));

    const QImage wipe = mix(wipeLeft, 0.25);
    EXPECT_TRUE(near(wipe, 959, 360, Qt::red));
    EXPECT_TRUE(near(wipe, 960, 360, Qt::blue));
    EXPECT_TRUE(near(wipe, 1279, 0, Qt::blue));
    const QImage wipeEnd = mix(wipeRight, 0.25, false); // the last boundary reveals black
    EXPECT_TRUE(near(wipeEnd, 319, 360, Qt::black));
    EXPECT_TRUE(near(wipeEnd, 320, 360, Qt::red));

    const QImage push = mix(pushRight, 0.5);
    EXPECT_TRUE(near(push, 639, 360, Qt::blue));
    EXPECT_TRUE(near(push, 640, 360, Qt::red));
    const QImage pushIn = mix(pushLeft, 0.25);
    EXPECT_TRUE(near(pushIn, 959, 360, Qt::red));
    EXPECT_TRUE(near(pushIn, 960, 360, Qt::blue));

    EXPECT_TRUE(near(mix(zoom, 1), 0, 0, Qt::blue));
    EXPECT_TRUE(near(mix(zoom, 1, false), 640, 360, Qt::black));

    // Progress is clamped; NaN counts as 0.
    EXPECT_EQ(mix(wipeLeft, 1.7), mix(wipeLeft, 1));
    EXPECT_EQ(mix(wipeLeft, -0.2), mix(wipeLeft, 0));
    EXPECT_EQ(mix(wipeLeft, std::nan("")), mix(wipeLeft, 0));
    EXPECT_TRUE(near(mix(wipeLeft, 1), 0, 0, Qt::blue));

    const auto tiny = TransitionRenderer::composite(&a, &b, dissolve, 0, QSizeF(0.4, 0.2));
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->size(), QSize(1, 1));
}

TEST(TransitionRendererTest, ZoomGrowsTheOutgoingPictureAboutItsCentre) {
    // Outgoing picture: red inside a white border 64 px wide; the incoming one is transparent so
    // the grown outgoing picture stays visible. At p = 1 it is 30 % larger, its border outside.
    QImage a = solid(Qt::white);
    QPainter(&a).fillRect(QRect(64, 64, 1280 - 128, 720 - 128), Qt::red);
    QImage clear(1280, 720, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    const auto at = [&](double p) {
        return *TransitionRenderer::composite(&a, &clear, TransitionStyle::zoom, p, hd);
    };
    EXPECT_TRUE(near(at(0), 10, 10, Qt::white));
    EXPECT_TRUE(near(at(1), 10, 10, Qt::red));
    EXPECT_TRUE(near(at(1), 640, 360, Qt::red));
}

TEST(TransitionRendererTest, ClipTransformMovesThePicture) {
    // Source: red left half, blue right half, a green dot around (0.25, 0.25).
    QImage base = solid(Qt::red);
    {
        QPainter p(&base);
        p.fillRect(QRect(640, 0, 640, 720), Qt::blue);
        p.fillRect(QRect(300, 160, 40, 40), Qt::green);
    }
    const Media m = test::medium(30);
    Segment clip = test::videoClip(m, 0, 30);
    clip.playerMask = false;
    const auto draw = [&](ClipTransform t) {
        clip.clipTransform = t;
        QImage out(1280, 720, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&out);
        Renderer::FrameInputs in;
        in.base = &base;
        Renderer::draw(painter, hd, clip, in);
        painter.end();
        return out;
    };
    const QImage zoomed = draw({.scale = 2});
    EXPECT_TRUE(near(zoomed, 2, 2, Qt::green));   // source (0.25, 0.25) at the output's corner
    EXPECT_TRUE(near(zoomed, 100, 100, Qt::red)); // source (≈0.29, ≈0.32)
    EXPECT_TRUE(near(zoomed, 1279, 360, Qt::blue));
    const QImage shifted = draw({.x = 0.5});
    EXPECT_TRUE(near(shifted, 10, 360, Qt::black));
    EXPECT_TRUE(near(shifted, 630, 700, Qt::black));
    EXPECT_TRUE(near(shifted, 650, 700, Qt::red));
    EXPECT_TRUE(near(shifted, 1270, 700, Qt::red));
}

class TransitionFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        test::TestMovieOptions o;
        o.rateNumerator = 30;
        o.frames = 120;
        path = dir.filePath("index.mp4").toStdString();
        test::writeIndexMovie(path, o);
        media = test::medium(30, 120);
        media.path = path;
    }
    // The index shown by clip `index` of `project` at timeline time `time`.
    std::optional<int> shown(const Project& project, std::ptrdiff_t index, double time) {
        FrameReader reader(false, std::make_shared<vision::FakeSegmenter>());
        const auto image = TransitionRenderer::frame(project, index, time, QSizeF(320, 180), reader);
        if (!image) return std::nullopt;
        return test::indexShown(*image);
    }
    Segment clip(std::int64_t start, std::int64_t end, double speed = 1) {
        Segment s = test::videoClip(media, start, end, speed);
        s.playerMask = false;
        return s;
    }

    QTemporaryDir dir;
    std::string path;
    Media media;
};

TEST_F(TransitionFrames, ReadsHandlesAndHoldsTheEdgeFrames) {
    // The incoming clip half a second early shows its handle frames.
    Project p = test::timeline({media}, {clip(0, 30), clip(40, 70)});
    EXPECT_EQ(shown(p, 1, 0.5), 25);
    p.segments[1].startFrame = 4;
    EXPECT_EQ(shown(p, 1, 0.5), 0);
    // The outgoing clip at double speed half a second after its end runs on into the medium,
    // and holds the medium's last frame at its end.
    Project q = test::timeline({media}, {clip(0, 30, 2), clip(100, 110)});
    EXPECT_EQ(shown(q, 0, 1.0), 60);
    q.segments[0].startFrame = 60;
    q.segments[0].endFrame = 90;
    EXPECT_EQ(shown(q, 0, 1.0), 119);
    EXPECT_FALSE(shown(q, 2, 1.0));
    EXPECT_FALSE(shown(q, -1, 1.0));

    // A freeze asked for after its hold shows its frame.
    Project f = test::timeline({media}, {test::freezeClip(media, 77, 1), clip(0, 30)});
    f.segments[0].playerMask = false;
    EXPECT_EQ(shown(f, 0, 1.3), 77);
}

TEST_F(TransitionFrames, RenderMixesTheTwoClipsOfTheRunningTransition) {
    Project p = test::timeline({media}, {clip(0, 30), clip(60, 90)});
    setTransition(p, ClipTransition{TransitionStyle::wipeLeft, 1}, 1);
    FrameReader reader(false, std::make_shared<vision::FakeSegmenter>());
    EXPECT_FALSE(TransitionRenderer::render(p, 0.2, QSizeF(320, 180), reader));
    // At the cut (progress 0.5) the right half is the incoming clip's frame 60, the left half
    // the outgoing clip's frame 30 (its handle).
    const auto mixed = TransitionRenderer::render(p, 1.0, QSizeF(320, 180), reader);
    ASSERT_TRUE(mixed);
    const auto a = TransitionRenderer::frame(p, 0, 1.0, QSizeF(320, 180), reader);
    const auto b = TransitionRenderer::frame(p, 1, 1.0, QSizeF(320, 180), reader);
    EXPECT_EQ(test::indexShown(*a), 30);
    EXPECT_EQ(test::indexShown(*b), 60);
    EXPECT_EQ(mixed->pixel(40, 90), a->pixel(40, 90));
    EXPECT_EQ(mixed->pixel(280, 90), b->pixel(280, 90));
}

TEST_F(TransitionFrames, ExportedFramesCarryTheRunningTransition) {
    Project p = test::timeline({media}, {clip(0, 30), clip(60, 90)});
    setTransition(p, ClipTransition{TransitionStyle::wipeLeft, 1}, 1);
    FrameReader reader(false, std::make_shared<vision::FakeSegmenter>());
    ExportFrameSource source(p, reader);
    const QSize size(320, 180);
    // Outside the transition the frame is the clip's own picture.
    EXPECT_FALSE(source.read(6, 0.2).transition);
    // At the cut the exported frame is the wipe: the outgoing handle on the left, the incoming
    // clip on the right, exactly as the viewer mixes them.
    const QImage mixed = composeExportFrame(source.read(30, 1.0), size);
    const auto a = TransitionRenderer::frame(p, 0, 1.0, QSizeF(size), reader);
    const auto b = TransitionRenderer::frame(p, 1, 1.0, QSizeF(size), reader);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(mixed.pixel(40, 90), a->pixel(40, 90));
    EXPECT_EQ(mixed.pixel(280, 90), b->pixel(280, 90));
}

TEST_F(TransitionFrames, ExportReadsBothClipsFrameByFrameThroughTheTransition) {
    // A one-second dissolve on the cut at 1 s: from 0.5 s the outgoing clip runs on into its
    // handle (frames 15…29 past its end) while the incoming one starts in its handle at frame 45.
    Project p = test::timeline({media}, {clip(0, 30), clip(60, 90)});
    setTransition(p, ClipTransition{TransitionStyle::dissolve, 1}, 1);
    FrameReader reader(false, std::make_shared<vision::FakeSegmenter>());
    ExportFrameSource source(p, reader);
    int mixed = 0;
    for (int i = 0; i < 60; ++i) {
        const ExportFrameInputs in = source.read(i, i / 30.0);
        SCOPED_TRACE(i);
        if (i >= 15 && i < 45) {
            ASSERT_TRUE(in.transition);
            ASSERT_TRUE(in.transition->outgoing && in.transition->incoming);
            EXPECT_EQ(test::indexShown(*in.transition->outgoing->base), i);
            EXPECT_EQ(test::indexShown(*in.transition->incoming->base), 30 + i);
            ++mixed;
        } else {
            ASSERT_FALSE(in.transition);
            EXPECT_EQ(test::indexShown(*in.base), i < 30 ? i : 30 + i);
        }
    }
    EXPECT_EQ(mixed, 30);
    EXPECT_TRUE(source.fallbackClips().empty());

    // The viewer's reader scrubbing back inside the transition gets the earlier frames again.
    FrameReader viewer(true, std::make_shared<vision::FakeSegmenter>());
    for (const auto& [time, index] : {std::pair{1.2, 66}, std::pair{0.6, 48}, std::pair{0.7, 51}}) {
        const auto b = TransitionRenderer::frame(p, 1, time, QSizeF(320, 180), viewer);
        ASSERT_TRUE(b);
        EXPECT_EQ(test::indexShown(*b), index) << time;
    }
}

TEST_F(TransitionFrames, ComposedFadesMatchTheMixOfTheTwoFrames) {
    // The fades blend the clips' pictures directly; they must give what the painter's mix of the
    // two frames gives, including a missing side.
    Project p = test::timeline({media}, {clip(0, 30), clip(60, 90)});
    setTransition(p, ClipTransition{TransitionStyle::dissolve, 1}, 1);
    FrameReader reader(false, std::make_shared<vision::FakeSegmenter>());
    ExportFrameSource source(p, reader);
    for (int i = 0; i < 30; ++i)
        source.read(i, i / 30.0);
    const auto inputs = source.read(30, 1.0).transition;
    ASSERT_TRUE(inputs);
    const QSizeF size(320, 180);
    const auto a = TransitionRenderer::frame(p, 0, 1.0, size, reader);
    const auto b = TransitionRenderer::frame(p, 1, 1.0, size, reader);
    ASSERT_TRUE(a && b);
    for (const TransitionStyle style :
         {TransitionStyle::dissolve, TransitionStyle::black, TransitionStyle::white})
        for (const double progress : {0.0, 0.3, 0.5, 0.8, 1.0})
            for (const int sides : {3, 1, 2}) {
                ExportTransitionInputs t = *inputs;
                t.style = style;
                t.progress = progress;
                if (!(sides & 1)) t.outgoing.reset();
                if (!(sides & 2)) t.incoming.reset();
                const auto composed = TransitionRenderer::compose(t, size);
                const auto expected = TransitionRenderer::composite(
                    sides & 1 ? &*a : nullptr, sides & 2 ? &*b : nullptr, style, progress, size);
                ASSERT_TRUE(composed && expected);
                ASSERT_EQ(composed->size(), expected->size());
                EXPECT_LE(test::largestDifference(*composed, *expected), 2)
                    << int(style) << " at " << progress << " with sides " << sides;
            }
}

// A picture of distinct, opaque pixels, so a pixel taken from the wrong place shows.
QImage noise(QSize size, std::uint32_t seed) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xff000000u | (seed >> 8);
        }
    }
    return image;
}

// Players' cut-out: an opaque figure over a clear frame.
QImage players(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 40));
    p.drawEllipse(
        QRectF(size.width() * 0.28, size.height() * 0.35, size.width() * 0.06, size.height() * 0.3));
    return image;
}

TEST(TransitionRendererTest, DissolvesOfDrawnClipsAreTheMixOfTheirWholeFrames) {
    // A dissolve lays each clip's picture only where its materials draw and mixes the rest from
    // the pictures in one pass; every pixel must be what the mix of the two clips' whole frames
    // gives, for materials under players, spotlights laid with the picture or in their turn,
    // materials that may draw anywhere, and pictures that do not land pixel for pixel.
    const Media m = test::medium(30);
    const RingTrack track = test::straightTrack(0, {0.3, 0.6}, 60, {0.55, 0.45});
    const auto material = [&](GraphicKind kind) { return test::trackedGraphic(kind, track); };
    Graphic trailing = material(GraphicKind::ring);
    trailing.trailEnabled = true;
    const std::vector<std::pair<const char*, std::vector<Graphic>>> materials = {
        {"none", {}},
        {"ring and spotlight", {material(GraphicKind::ring), material(GraphicKind::spotlight)}},
        {"spotlight and ring", {material(GraphicKind::spotlight), material(GraphicKind::ring)}},
        {"title before the spotlight", {test::openingTitle(0, false), material(GraphicKind::spotlight)}},
        {"trail", {trailing}},
    };
    for (const QSize size : {QSize(1280, 720), QSize(641, 361), QSize(640, 480), QSize(405, 721)})
        for (const auto& [name, graphics] : materials)
            for (const bool stretched : {false, true}) {
                // A stretched picture's spotlight is drawn by the painter until the thread has a
                // stretched copy, and laid with the copy after: the two differ by a rounding.
                if (stretched && std::any_of(graphics.begin(), graphics.end(), [](const Graphic& g) {
                        return g.kind == GraphicKind::spotlight;
                    }))
                    continue;
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " " << name
                                                << (stretched ? " stretched" : ""));
                Segment outgoing = test::videoClip(m, 0, 60);
                Segment incoming = test::videoClip(m, 0, 60);
                outgoing.playerMask = true;
                incoming.playerMask = true;
                outgoing.graphics = graphics;
                // The incoming clip shows materials only where the outgoing one has none; over a
                // stretched picture without the spotlight, whose drawing depends on whether the
                // thread's stretched copy is ready yet.
                if (graphics.empty())
                    incoming.graphics =
                        stretched ? std::vector{material(GraphicKind::ring)} : materials[1].second;
                const auto side = [&](const Segment& clip, std::uint32_t seed) {
                    ExportFrameInputs in;
                    in.segment = &clip;
                    in.media = &m;
                    in.localTime = 0.3;
                    in.sourceFrame = 9;
                    in.base = noise(stretched ? size / 2 : size, seed);
                    in.foreground = players(size);
                    return in;
                };
                ExportTransitionInputs t;
                t.style = TransitionStyle::dissolve;
                t.outgoing = side(outgoing, 7);
                t.incoming = side(incoming, 11);
                const QSizeF canvas(size);
                const auto whole = [&](const ExportFrameInputs& in) {
                    QImage image(size, QImage::Format_ARGB32_Premultiplied);
                    drawExportFrame(image, in, canvas);
                    return image;
                };
                const QImage a = whole(*t.outgoing), b = whole(*t.incoming);
                for (const double progress : {0.0, 0.4, 1.0}) {
                    t.progress = progress;
                    const auto composed = TransitionRenderer::compose(t, canvas);
                    ASSERT_TRUE(composed);
                    ASSERT_EQ(composed->size(), size);
                    const unsigned w = unsigned(std::lround(progress * 256));
                    int wrong = 0;
                    for (int y = 0; y < size.height(); ++y) {
                        const auto* x0 = a.constScanLine(y);
                        const auto* x1 = b.constScanLine(y);
                        const auto* got = composed->constScanLine(y);
                        for (int i = 0; i < size.width() * 4; ++i)
                            wrong += got[i] != uchar((x0[i] * (256 - w) + x1[i] * w + 128) >> 8);
                    }
                    EXPECT_EQ(wrong, 0) << "at " << progress;
                }
            }
}

} // namespace transition_renderer_test
} // namespace zb
