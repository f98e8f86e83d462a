/*
 * Assembles the project in memory and returns it as JSON text. largeProjectText adds the footage
 * first, then cuts clips from it in rotation and gives each clip its share of graphics from
 * material. A graphic's kind, place and wording follow from its running number alone, so these
 * stay the same from run to run.
 */
#pragma once

// The project a season review holds: 300 clips cut from 30 matches with 1,000 materials spread
// over them (rings, arrows, texts, name callouts, spotlights and spaces), as the memory
// benchmarks open it.

#include "model/Model.h"
#include "support/TimelineFixtures.h"

#include <cmath>
#include <string>
#include <utility>

namespace zb::bench {

inline constexpr int kClips = 300;
inline constexpr int kMatches = 30; // the footage the clips are cut from
inline constexpr int kMaterials = 1000;

inline Graphic material(int n) {
    // x lands in [0.2, 0.8) and y in [0.3, 0.8), so the offsets added below keep every point
    // within 0 to 1. For n = 10, x = 0.2 + 0.6 * 0.37 = 0.422.
    const Point at{0.2 + 0.6 * std::fmod(n * 0.137, 1.0), 0.3 + 0.5 * std::fmod(n * 0.291, 1.0)};
    switch (n % 6) {
    case 0: {
        Graphic g = Graphic::newMaterial(GraphicKind::ring);
        g.points = {at};
        g.colorRGB = RGB{1, 0.85, 0.1};
        return g;
    }
    case 1: {
        Graphic g = Graphic::newMaterial(GraphicKind::arrow);
        g.points = {at, {at.x + 0.2, at.y - 0.1}};
        g.arrowStyle = ArrowStyle::flowing;
        g.arrowBend = 0.35;
        return g;
    }
    case 2: {
        Graphic g = Graphic::newMaterial(GraphicKind::text);
        g.points = {at};
        g.text = "Press together after the back pass " + std::to_string(n);
        g.backgroundRGB = RGB{0.05, 0.1, 0.2};
        return g;
    }
    case 3: {
        Graphic g = Graphic::newMaterial(GraphicKind::name);
        g.points = {at, {at.x, at.y - 0.15}};
        g.text = "Player " + std::to_string(n);
        g.playerNumber = std::to_string(n % 30 + 1);
        g.playerTeam = "Home";
        return g;
    }
    case 4: {
        Graphic g = Graphic::newMaterial(GraphicKind::spotlight);
        g.points = {at};
        g.lightWidth = 90;
        g.spotlightIntensity = 0.7;
        return g;
    }
    default: {
        Graphic g = Graphic::newMaterial(GraphicKind::space);
        g.points = {at, {at.x + 0.15, at.y}, {at.x + 0.2, at.y + 0.12}, {at.x - 0.03, at.y + 0.1}};
        g.spaceShape = SpaceShape::polygon;
        g.spaceFillRGB = RGB{0.2, 0.6, 1};
        g.spaceFillOpacity = 0.35;
        return g;
    }
    }
}

inline std::string largeProjectText() {
    Project p = Project::makeNew();
    p.name = "Season review";
    for (int match = 0; match < kMatches; ++match) {
        const std::string name = "match-" + std::to_string(match + 1) + ".mp4";
        Media m = test::footage(25, 140'000, "/footage/season/" + name);
        m.name = name;
        p.media.push_back(m);
    }
    int made = 0;
    for (int c = 0; c < kClips; ++c) {
        const Media& m = std::as_const(p.media)[c % kMatches];
        // Clips c and c + 30 share footage, the later starting 400 frames on, so their 250-frame
        // ranges never overlap. Clip 299 ends at 3850, well inside the 140,000 frames.
        const std::int64_t start = 400 * (c / kMatches);
        Segment s = test::videoClip(m, start, start + 250);
        s.hold = 5;
        // Spreads the remainder over the first clips: 100 clips get 4 and 200 get 3, which makes
        // exactly 1,000.
        const int count = kMaterials / kClips + (c < kMaterials % kClips ? 1 : 0);
        for (int i = 0; i < count; ++i)
            s.graphics.push_back(material(made++));
        p.segments.push_back(std::move(s));
    }
    return p.toJsonText();
}

} // namespace zb::bench
