/*
 * Builds a complete sample project in memory from fixed values. Two local helpers fill in the
 * fields that its graphics and segments have in common, and the main function then ties the parts
 * together by id: segments name the medium, and the two freeze segments name one story.
 */
#include "model/DemoProject.h"

#include "model/Localization.h"

namespace zb {

namespace {

Graphic demoGraphic(GraphicKind kind, std::vector<Point> points, const std::string& text) {
    Graphic g;
    // Each call makes a new id, so a material that continues into another step must be built once
    // and copied, as the ring is.
    g.id = Uuid::random();
    g.kind = kind;
    g.points = std::move(points);
    g.text = text;
    g.size = 1.0;
    g.entranceDefaultsVersion = 1;
    return g;
}

Segment demoSegment(const Uuid& mediaID, Segment::Kind kind, std::int64_t start, std::int64_t end,
                    double hold) {
    Segment s;
    s.id = Uuid::random();
    s.kind = kind;
    s.mediaID = mediaID;
    s.startFrame = start;
    s.endFrame = end;
    s.speed = 1;
    s.hold = hold;
    s.playerMask = true;
    s.perspective = false;
    s.pitch = defaultPitchQuad();
    s.materialLayerOrderVersion = 1;
    return s;
}

} // namespace

Project demoProject() {
    Project p;
    p.version = 1;
    p.name = "THE THIRD MAN";

    // 450 frames at 30 fps give 15 seconds; the last segment's end frame must stay within this
    // count.
    const Media medium{.id = Uuid::random(), .name = "DEMO • Tactical board", .fps = 30, .frameCount = 450};
    p.media = {medium};

    const std::string text = L10n::text("ここにスペースが生まれる");
    const Graphic ring = demoGraphic(GraphicKind::ring, {{0.42, 0.59}}, text);
    const Graphic arrow = demoGraphic(GraphicKind::arrow, {{0.46, 0.56}, {0.7, 0.4}}, text);
    Graphic ellipse = demoGraphic(GraphicKind::space, {{0.65, 0.22}, {0.83, 0.42}}, text);
    ellipse.spaceShape = SpaceShape::ellipse;
    Graphic rectangle = demoGraphic(GraphicKind::space, {{0.47, 0.7}, {0.7, 0.83}}, text);
    rectangle.spaceShape = SpaceShape::rectangle;

    // Two freeze steps of one story on the same frame: the ring alone, then the ring (the same
    // material, same id) with an arrow and two spaces.
    const Uuid story = Uuid::random();
    // The range covers the single frame 150, as the end is exclusive; the hold makes it last 3
    // seconds.
    Segment first = demoSegment(medium.id, Segment::Kind::freeze, 150, 151, 3);
    first.storyID = story;
    first.graphics = {ring};
    Segment second = demoSegment(medium.id, Segment::Kind::freeze, 150, 151, 3);
    second.storyID = story;
    second.graphics = {ring, arrow, ellipse, rectangle};

    // Played in this order at speed 1, the segments last 150/30 + 3 + 3 + 300/30 = 21 seconds.
    p.segments = {demoSegment(medium.id, Segment::Kind::video, 0, 150, 5), first, second,
                  demoSegment(medium.id, Segment::Kind::video, 150, 450, 5)};
    return p;
}

} // namespace zb
