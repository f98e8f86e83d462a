/*
 * Builds model objects for timeline tests: media first, then clips that refer to a medium by its
 * id, then a project holding both, with markers and graphics attached to clips or tracks. Ids are
 * random, so objects must be linked through the instances returned here; a second call with the
 * same arguments makes a different object.
 */
#include "support/TimelineFixtures.h"

#include "support/ProjectFixtures.h"

namespace zb::test {

Media medium(double fps, std::int64_t frameCount) {
    return Media{
        .id = Uuid::random(), .name = "clip.mp4", .path = "clip.mp4", .fps = fps, .frameCount = frameCount};
}

// Only the path differs from what medium() makes, whose path is relative.
Media footage(double fps, std::int64_t frameCount, std::string path) {
    Media m = medium(fps, frameCount);
    m.path = std::move(path);
    return m;
}

Segment videoClip(const Media& media, std::int64_t start, std::int64_t end, double speed) {
    Segment s;
    s.id = Uuid::random();
    s.mediaID = media.id;
    // The clip keeps just the id, so the same medium has to be handed to timeline() for the
    // project to resolve it.
    s.startFrame = start;
    s.endFrame = end;
    s.speed = speed;
    return s;
}

Segment freezeClip(const Media& media, std::int64_t frame, double hold, std::optional<Uuid> storyID) {
    Segment s;
    s.id = Uuid::random();
    s.kind = Segment::Kind::freeze;
    s.mediaID = media.id;
    s.startFrame = frame;
    // The end is exclusive, so a freeze covers exactly one source frame; its length on the
    // timeline comes from `hold`.
    s.endFrame = frame + 1;
    s.hold = hold;
    // Without a given id each freeze gets a story of its own; pass one id to several freezes to
    // group them.
    s.storyID = storyID ? storyID : Uuid::random();
    return s;
}

Project timeline(std::vector<Media> media, std::vector<Segment> segments) {
    Project p = Project::makeNew();
    p.media = std::move(media);
    p.segments = std::move(segments);
    return p;
}

Marker markerOn(const Segment& segment, std::int64_t frame) {
    return Marker{.id = Uuid::random(), .segmentID = segment.id, .frame = frame, .name = "m"};
}

RingTrack straightTrack(std::int64_t frame0, Point foot0, std::int64_t frame1, Point foot1) {
    RingTrack t;
    // Only the two ends are sampled; nothing is stored for the frames between them.
    t.samples = {RingTrackSample{.frame = frame0, .foot = foot0},
                 RingTrackSample{.frame = frame1, .foot = foot1}};
    t.requestedEnd = frame1;
    return t;
}

Graphic trackedGraphic(GraphicKind kind, const RingTrack& track) {
    Graphic g = graphic(kind);
    // The track needs at least one sample, since its first foot becomes the graphic's point.
    g.points = {track.samples.front().foot};
    g.ringTrack = track;
    return g;
}

Graphic openingTitle(std::int64_t startFrame, std::optional<bool> spans) {
    Graphic g = graphic(GraphicKind::openingTitle);
    g.points = {{0.5, 0.5}};
    // The settings have to exist before their fields are set below.
    g.openingTitle = OpeningTitleSettings{};
    g.openingTitle->startFrame = startFrame;
    g.openingTitle->spansClips = spans;
    return g;
}

Graphic ghostReplay(const RingTrack& track, std::int64_t cameraFrom, std::int64_t cameraTo) {
    Graphic g = trackedGraphic(GraphicKind::ghostReplay, track);
    GhostReplayData data;
    data.fps = 25;
    // One step spans the whole range, so the two samples are exactly one step apart: 10 to 60
    // gives a step of 50.
    data.sampleStepFrames = cameraTo - cameraFrom;
    // A 3 × 3 identity at both ends keeps the camera still, so any movement comes from the track.
    const std::vector<double> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    data.camera = {GhostReplayCameraSample{.frame = cameraFrom, .values = identity},
                   GhostReplayCameraSample{.frame = cameraTo, .values = identity}};
    g.ghostReplayData = data;
    return g;
}

} // namespace zb::test
