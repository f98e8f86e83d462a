/*
 * Draws the match frame by frame, encodes it to a movie in a temporary folder and returns a Media
 * that points at that file, together with the match it was drawn from.
 */
#pragma once

// A 1080p synthetic match filmed by a panning camera, written as H.264 with B-frames, for the
// pitch-tracking benchmarks.

#include "model/Model.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"

#include <QSizeF>
#include <QTemporaryDir>

#include <memory>

namespace zb::bench {

// Owns the folder, which QTemporaryDir deletes on destruction, so media.path is usable only while
// this object lives.
struct PanningClip {
    QTemporaryDir dir;
    zb::Media media;
    std::unique_ptr<zb::test::SyntheticMatch> match;
};

inline std::unique_ptr<PanningClip> makePanningClip(int frameCount, double fps) {
    auto c = std::make_unique<PanningClip>();
    zb::test::SyntheticMatchOptions o;
    o.width = 1920;
    o.height = 1080;
    o.frameCount = frameCount;
    o.fps = fps;
    o.groundTexture = true;
    o.camera = zb::test::SyntheticMatch::movingCamera(QSizeF(1920, 1080), {2.4, 0.45}, 0.0003, 0.0001);
    c->match = std::make_unique<zb::test::SyntheticMatch>(o);
    const std::string path = c->dir.filePath("pan-1080p.mp4").toStdString();
    zb::test::TestMovieOptions movie;
    movie.width = o.width;
    movie.height = o.height;
    // The cast drops any fraction while the media below keeps fps as given, so pass a whole rate
    // such as 25.
    movie.rateNumerator = int(fps);
    movie.frames = o.frameCount;
    movie.keyframeInterval = 50;
    movie.bFrames = 2;
    zb::test::TestMovieWriter writer(path, movie);
    for (int i = 0; i < o.frameCount; ++i)
        writer.add(c->match->frame(i));
    writer.finish();
    c->media = zb::Media{
        .id = zb::Uuid::random(), .name = "pan", .path = path, .fps = fps, .frameCount = o.frameCount};
    return c;
}

} // namespace zb::bench
