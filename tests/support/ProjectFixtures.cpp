/*
 * Builds projects in memory, or as JSON text, for tests that need a small complete document, a
 * heavy one or a long one. graphic() supplies the materials for the two fixtures that fill their
 * segments by hand, while longTracksProjectText builds on the timeline fixtures. The two padding
 * functions work on finished text and splice a large list in front of the document's own keys
 * without parsing it. Ids set here are random, so two calls of one fixture give different ids.
 */
#include "support/ProjectFixtures.h"

#include "model/JsonCodec.h"
#include "support/TimelineFixtures.h"

#include <cmath>
#include <fstream>
#include <random>

namespace zb::test {

Graphic graphic(GraphicKind kind) {
    Graphic g;
    g.id = Uuid::random();
    g.kind = kind;
    g.points = {{0.45, 0.6}, {0.68, 0.4}};
    g.text = "label";
    g.size = 1;
    return g;
}

Project sampleProject() {
    Project p = Project::makeNew();
    p.name = "Matchday 12";
    Media clip{.id = Uuid::random(),
               .name = "match.mp4",
               .path = "/footage/match.mp4",
               .fps = 29.97,
               .frameCount = 900};
    Media other{
        .id = Uuid::random(), .name = "wide.mov", .path = "/footage/wide.mov", .fps = 25, .frameCount = 250};
    p.media = {clip, other};

    Segment video;
    video.id = Uuid::random();
    video.mediaID = clip.id;
    video.startFrame = 30;
    video.endFrame = 300;
    video.hold = 5; // the hold a clip gets on import; video clips keep one too
    Graphic ring = graphic(GraphicKind::ring);
    ring.opacity = 0.8;
    ring.colorRGB = RGB{1, 0.5, 0};
    video.graphics = {ring};

    // The freeze takes up at frame 300, where the video segment ends, and spans the single frame
    // 300 to 301; its length on screen comes from hold, not from the frame range.
    Segment freeze;
    freeze.id = Uuid::random();
    freeze.kind = Segment::Kind::freeze;
    freeze.mediaID = clip.id;
    freeze.startFrame = 300;
    freeze.endFrame = 301;
    freeze.hold = 3;
    freeze.storyID = Uuid::random();
    freeze.perspective = true;
    freeze.graphics = {graphic(GraphicKind::text), graphic(GraphicKind::simpleArrow),
                       graphic(GraphicKind::spotlight)};
    p.segments = {video, freeze};

    // Markers refer to segments by id, so they are built after both segments have theirs. Frame 40
    // lies inside the video's 30 to 300, and frame 300 is the freeze's own frame.
    p.markers = {
        Marker{.id = Uuid::random(), .segmentID = video.id, .frame = 40, .name = "Press"},
        Marker{.id = Uuid::random(), .segmentID = freeze.id, .frame = 300, .name = "Gap", .localTime = 0}};
    return p;
}

Project projectWithImages(std::size_t totalBytes, int imageCount) {
    Project p = Project::makeNew();
    p.media.push_back(
        {.id = Uuid::random(), .name = "match.mp4", .path = "/m.mp4", .fps = 25, .frameCount = 1000});
    Segment s;
    s.id = Uuid::random();
    s.kind = Segment::Kind::freeze;
    s.mediaID = p.media[0].id;
    s.endFrame = 1;
    s.hold = 3;
    // The fixed seed repeats the same portrait bytes on each run, and random bytes keep the images
    // from being alike or easy to compress.
    std::mt19937 random(11);
    for (int i = 0; i < imageCount; ++i) {
        // Whole-number division drops the remainder: 10 bytes over 3 images gives 3 each, 9 in
        // all. With imageCount 0 the loop never runs, so nothing is divided by zero.
        std::vector<std::uint8_t> bytes(totalBytes / static_cast<std::size_t>(imageCount));
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        Graphic g = graphic(GraphicKind::name);
        g.points = {{0.5, 0.5}};
        g.portraitPNG = Blob(std::move(bytes));
        s.graphics.push_back(std::move(g));
    }
    p.segments.push_back(std::move(s));
    return p;
}

Json projectJson(const Project& project) {
    return json::parse(project.toJsonText());
}

std::string textOf(const Json& j) {
    return json::dump(j);
}

void writePaddedProject(const std::filesystem::path& file, const std::string& projectText, int megabytes) {
    std::ofstream out(file, std::ios::binary);
    out << "{\"padding\": [";
    // Two characters repeated 2^19 times make 1,048,576 bytes, so each pass of the loop below
    // writes one megabyte.
    const std::string zeros = [] {
        std::string z;
        for (int i = 0; i < 1 << 19; ++i)
            z += "0,";
        return z;
    }();
    for (int i = 0; i < megabytes; ++i)
        out << zeros;
    // The last 0 follows the trailing comma and keeps the list valid, even for 0 megabytes. The
    // text after the document's first brace is then joined on, so {"a":1} ends as ...0], "a":1}.
    // The document needs at least one key, or a comma would stand before the closing brace.
    out << "0], " << projectText.substr(projectText.find('{') + 1);
}

std::string paddedProjectText(const std::string& projectText, Padding shape, std::size_t items) {
    const std::string item = [shape] {
        switch (shape) {
        case Padding::emptyObjects:
            return "{},";
        case Padding::smallObjects:
            return R"({"a":1},)";
        case Padding::shortStrings:
            return R"("a",)";
        case Padding::emptyLists:
            return "[],";
        }
        return "0,";
    }();
    std::string text = R"({"padding": [)";
    // The 16 covers the 13 characters of the opening and the 3 of the separator, so appending
    // items does not reallocate.
    text.reserve(items * item.size() + projectText.size() + 16);
    for (std::size_t i = 0; i < items; ++i)
        text += item;
    // Each item brings its own comma and the last one must go. With no items the last character is
    // the list's opening bracket, which has to stay.
    if (items) text.pop_back();
    return text + "], " + projectText.substr(projectText.find('{') + 1);
}

std::string longTracksProjectText(int rings, int samples, bool bodyBoxes) {
    Project p = Project::makeNew();
    p.name = "Long tracks";
    const Media match = footage(25, samples + 100, "/footage/match.mp4");
    p.media.push_back(match);
    Segment clip = videoClip(match, 0, samples);
    clip.hold = 5;
    for (int r = 0; r < rings; ++r) {
        RingTrack track;
        for (int f = 0; f < samples; ++f) {
            // Rings cross the frame at different speeds and wrap around: at sample 1000, ring 0 is
            // at 0.1 + 0.8 * 0.1 = 0.18 and ring 1 at 0.26. x stays within 0.1 to 0.9 and y within
            // 0.2 to 0.8.
            const double x = 0.1 + 0.8 * std::fmod(0.0001 * f * (r + 1), 1.0);
            const double y = 0.2 + 0.6 * std::fmod(0.00007 * f + 0.1 * r, 1.0);
            track.samples.push_back({.frame = f, .foot = {x, y}});
            if (bodyBoxes) track.samples.back().bodyBox = NormalizedRect{x - 0.02, 1 - y, 0.04, 0.12};
        }
        track.requestedEnd = samples - 1;
        clip.graphics.push_back(trackedGraphic(GraphicKind::ring, track));
    }
    p.segments.push_back(std::move(clip));
    return p.toJsonText();
}

} // namespace zb::test
