/*
 * Checks one material against its clip and the clip's medium, and throws at the first rule that
 * does not hold. validateGraphic is the way in: it runs a few checks of its own, gathers the
 * material's tracks once, and hands them to the track and team-ring checks before the look and the
 * points are checked. The helpers change nothing and return only when their rules hold, so
 * reaching the end means the material passed. An optional field that is unset passes its range
 * check, while a set one may also have to suit the material's kind.
 */
#include "model/GraphicValidation.h"

#include "model/TextCount.h"

#include <algorithm>
#include <initializer_list>

namespace zb::validation {

namespace {

// Bounds each key list on its own: with team ring size keys, every member may have this many.
constexpr std::size_t kMaxSizeKeys = 100'000;

bool isKind(const Graphic& g, std::initializer_list<GraphicKind> kinds) {
    return std::find(kinds.begin(), kinds.end(), g.kind) != kinds.end();
}

bool isManual(const RingTrack& track) {
    return track.manualKeys.has_value();
}

// `Graphic::tracks` without copying the samples: `ringTrack`, then the team tracks.
using TrackList = std::vector<const RingTrack*>;
// The pointers lead into `g`, so the list must not outlive the material or a change to its tracks.
// The order matters: size keys are matched to tracks by index, so with a `ringTrack` present
// member 0 is that track and member 1 the first team track.
TrackList tracksOf(const Graphic& g) {
    TrackList tracks;
    if (g.ringTrack) tracks.push_back(&*g.ringTrack);
    if (g.teamTracks)
        for (const auto& track : *g.teamTracks)
            tracks.push_back(&track);
    return tracks;
}

// Both ends are allowed: for 0 to 1, an opacity of 1 passes and 1.01 throws, as does NaN.
void optionalWithin(const std::optional<double>& value, double low, double high) {
    if (value) require(within(*value, low, high));
}

// Each axis is limited on its own, so the reach is a square: with a limit of 0.5 the offset (0.5,
// 0.5) passes although it is about 0.71 long.
void optionalMagnitude(const std::optional<Point>& p, double limit) {
    if (p) require(withinMagnitude(p->x, limit) && withinMagnitude(p->y, limit));
}

void pointsWithinMagnitude(const std::vector<Point>& points, double limit) {
    for (const auto& p : points)
        require(withinMagnitude(p.x, limit) && withinMagnitude(p.y, limit));
}

// Keys at strictly increasing frames within first … last, each with a usable size.
bool validSizeKeys(const std::vector<TrackingSizeKey>& keys, std::int64_t first, std::int64_t last) {
    // An empty list passes here; a caller that needs at least one key checks that itself. Frames
    // 10, 20, 20 fail at the third key, because an equal frame is not an increase.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0 && keys[i].frame <= keys[i - 1].frame) return false;
        if (keys[i].frame < first || keys[i].frame > last) return false;
        if (!within(keys[i].size, 0.2, 4)) return false;
    }
    return true;
}

void validateTitleFields(const Graphic& g, const Segment& segment, const Media& medium) {
    if (g.ghostReplay) require(g.kind == GraphicKind::ghostReplay && g.ghostReplay->valid());
    if (g.ghostReplayData) {
        require(g.kind == GraphicKind::ghostReplay && g.ghostReplayData->valid());
        // Frames count from 0, so in a medium of 300 frames the last camera key may be at 299 at
        // most.
        require(g.ghostReplayData->camera.back().frame < medium.frameCount);
    }
    if (g.timelineText)
        require(g.kind == GraphicKind::openingTitle && !g.imageMaterial && g.timelineText->valid());
    if (g.imageMaterial) require(g.kind == GraphicKind::openingTitle && g.imageMaterial->valid());
    if (g.openingTitle) {
        const auto& title = *g.openingTitle;
        require(g.kind == GraphicKind::openingTitle && title.valid());
        // A title card lasts its own hold: a title timed by the card may not outlast one minute
        // or run on into the next clips.
        if (segment.titleCard.value_or(false) && !title.localStartTime)
            require(!title.spansClips.value_or(false) && title.duration <= 60);
    }
}

void validateTracks(const Graphic& g, const TrackList& tracks, const Media& medium) {
    for (const RingTrack* track : tracks) {
        // The kind is tested inside the loop, so a material of any other kind passes as long as it
        // has no tracks.
        require(isKind(g, {GraphicKind::colorSpot, GraphicKind::ring, GraphicKind::teamRing,
                           GraphicKind::manToMan, GraphicKind::simpleArrow, GraphicKind::arrow,
                           GraphicKind::loftedArc, GraphicKind::qvrSpotlight, GraphicKind::spotlight,
                           GraphicKind::name, GraphicKind::trail, GraphicKind::ghostReplay}));
        require(track->valid() && track->requestedEnd < medium.frameCount);
    }

    // A two-point material's first point follows `ringTrack`, its second the one team track.
    const bool twoPoint =
        g.kind == GraphicKind::manToMan ||
        (isKind(g, {GraphicKind::simpleArrow, GraphicKind::arrow, GraphicKind::loftedArc}) &&
         !tracks.empty());
    // Man-to-man always needs exactly two points, even untracked; the three arrow kinds need them
    // only once a track exists, and are otherwise left to the general point limits.
    if (twoPoint) {
        require(g.points.size() == 2);
        if (!tracks.empty()) {
            require(g.ringTrack && g.teamTracks && g.teamTracks->size() == 1);
            // Both ends must be tracked the same way: one track with manual keys and one without
            // is refused.
            const bool manual = isManual(*g.ringTrack);
            for (const RingTrack* track : tracks)
                require(isManual(*track) == manual);
        }
    }
}

void validateTeamRingFields(const Graphic& g, const TrackList& tracks) {
    const bool teamKind = isKind(g, {GraphicKind::teamRing, GraphicKind::manToMan});
    // Colours, sizes and size keys are lists with one entry per member, so each must have exactly
    // this length to be read by member index.
    const auto members = static_cast<std::size_t>(g.teamRingCount());
    if (g.memberRingColors) {
        require(teamKind && g.memberRingColors->size() == members);
        for (const auto& color : *g.memberRingColors)
            require(isRGB(color));
    }
    if (g.teamRingSizes) {
        require(teamKind && g.teamRingSizes->size() == members);
        for (const double size : *g.teamRingSizes)
            require(within(size, 0.2, 4));
    }
    if (g.teamRingSizeKeys) {
        const auto& perMember = *g.teamRingSizeKeys;
        require(teamKind && g.isManualTracking() && perMember.size() == members);
        for (std::size_t i = 0; i < perMember.size(); ++i) {
            require(perMember[i].size() <= kMaxSizeKeys);
            // Must come before the next line, which indexes `tracks` and reads the first sample.
            // It also means that a member with no keys still needs a track with samples.
            require(i < tracks.size() && !tracks[i]->samples.empty());
            require(validSizeKeys(perMember[i], tracks[i]->samples.front().frame, tracks[i]->requestedEnd));
        }
    }
    if (g.trackingSizeKeys) {
        const auto& keys = *g.trackingSizeKeys;
        require(g.isManualTracking() && !keys.empty() && keys.size() <= kMaxSizeKeys);
        // These keys serve all the tracks together, so their range runs from the earliest first
        // sample to the latest requested end. Tracks over frames 10 to 50 and 30 to 80 allow keys
        // from 10 to 80, while the per-member keys above are held to their own track.
        std::optional<std::int64_t> first;
        std::optional<std::int64_t> last;
        for (const RingTrack* track : tracks) {
            if (!track->samples.empty())
                first = std::min(first.value_or(track->samples.front().frame), track->samples.front().frame);
            last = std::max(last.value_or(track->requestedEnd), track->requestedEnd);
        }
        // `first` stays unset when no track has a sample, and the keys are then refused; testing
        // both before dereferencing them keeps an empty optional from being read.
        require(first && last && validSizeKeys(keys, *first, *last));
    }
}

void validateLook(const Graphic& g) {
    if (g.wallTopPoints) {
        require(g.kind == GraphicKind::laserWall && g.wallTopPoints->size() == 2);
        pointsWithinMagnitude(*g.wallTopPoints, 6);
    }
    optionalWithin(g.moveArrowScale, 0.25, 4);
    if (g.moveArrowPoints) {
        require(g.moveArrowPoints->size() == 2);
        pointsWithinMagnitude(*g.moveArrowPoints, 3);
    }
    if (g.movePathStyle || g.moveWaypoints) require(g.kind == GraphicKind::playerMove);
    if (g.moveWaypoints) {
        require(g.moveWaypoints->size() <= 12);
        pointsWithinMagnitude(*g.moveWaypoints, 3);
    }
    optionalWithin(g.zoomFactor, 1.2, 4);
    optionalWithin(g.zoomRadius, 30, 220);
    if (g.playerCutoutPNG) require(g.playerCutoutPNG->size() <= 10'000'000);
    optionalWithin(g.textWidth, 80, 1100);
    optionalWithin(g.moveDuration, 0.3, 10);
    // The list holds pointers to the optional fields, so `*opacity` is still an optional and an
    // unset one passes.
    for (const auto* opacity : {&g.opacity, &g.shadowOpacity, &g.ghostFade, &g.spaceFillOpacity,
                                &g.spaceStrokeOpacity, &g.glowIntensity, &g.wallFillOpacity, &g.shadeOpacity})
        optionalWithin(*opacity, 0, 1);
    // Here `*color` is the optional and `**color` the colour in it; the portrait and cut-out
    // images, by contrast, are limited only by their byte count.
    for (const auto* color : {&g.colorRGB, &g.backgroundRGB, &g.outlineRGB, &g.spaceFillRGB, &g.ringTintRGB,
                              &g.trailRGB, &g.spaceGlowRGB})
        if (*color) require(isRGB(**color));
    optionalWithin(g.spaceGlowSpeed, 0.6, 12);
    optionalWithin(g.lightWidth, 10, 600);
    optionalWithin(g.lightHeight, 10, 700);
    optionalWithin(g.moveDelay, 0, 60);
    optionalWithin(g.moveScale, 0.25, 4);
    optionalWithin(g.glowWidth, 1, 18);
    optionalWithin(g.wallHeight, 20, 400);
    optionalWithin(g.shadeFalloff, 20, 1000);
    optionalWithin(g.lineWidth, 1, 30);
    optionalWithin(g.headSize, 4, 80);
    if (g.movie) require(g.movie->valid());
    optionalWithin(g.arrowBend, -1, 1);
    optionalWithin(g.arcHeight, 0, 500);
    optionalWithin(g.coneAngle, 10, 150);
    optionalWithin(g.rotation, -360, 360);
    require(within(g.size, 0.2, 4));
}

std::size_t minimumPointCount(const Graphic& g) {
    // A space takes its minimum from its outline, not from the table by kind: three corners for a
    // free polygon, two points for an ellipse or rectangle.
    if (g.kind == GraphicKind::space) return g.spaceShape == SpaceShape::polygon ? 3 : 2;
    return static_cast<std::size_t>(minimumPoints(g.kind));
}

std::size_t maximumPointCount(const Graphic& g) {
    return isKind(g, {GraphicKind::qvrSpotlight, GraphicKind::teamFill, GraphicKind::teamRings,
                      GraphicKind::visionCone, GraphicKind::loftedArc})
               ? 12
               : 64;
}

void validatePoints(const Graphic& g, const Segment& segment) {
    // Both limits are inclusive, so a polygon space may have 3 to 64 points and a vision cone at
    // most 12.
    require(g.points.size() >= minimumPointCount(g) && g.points.size() <= maximumPointCount(g));
    // On a video clip materials follow the filmed picture and stay inside it; titles,
    // scoreboards and spaces, and everything on a freeze, may reach off screen where the
    // material's own bounds allow.
    const bool ownBounds =
        segment.kind == Segment::Kind::freeze ||
        isKind(g, {GraphicKind::openingTitle, GraphicKind::scoreboard, GraphicKind::space});
    for (std::size_t i = 0; i < g.points.size(); ++i) {
        // The bounds are asked for point by point, since they may depend on the index. An arrow
        // point at x = 1.1 is refused on a video clip, but on a freeze the material's own bounds
        // decide.
        const ClosedRange bounds =
            ownBounds ? g.pointBounds(static_cast<std::int64_t>(i)) : ClosedRange{0, 1};
        require(GraphicCoordinates::contains(g.points[i], bounds));
    }
}

} // namespace

void validateGraphic(const Graphic& g, const Segment& segment, const Media& medium) {
    validateTitleFields(g, segment, medium);
    optionalWithin(g.colorSpotDarkness, 0, 1);
    optionalMagnitude(g.trackedLightOffset, 0.5);
    optionalWithin(g.spotlightIntensity, 0, 5);
    if (g.pitchTrack) {
        require(g.kind == GraphicKind::space && g.pitchTrack->valid());
        // A pitch track and a `ringTrack` exclude each other on one material.
        require(g.pitchTrack->requestedEnd < medium.frameCount && !g.ringTrack);
    }
    if (g.scoreboard) {
        require(g.kind == GraphicKind::scoreboard);
        g.scoreboard->validate();
    }
    optionalWithin(g.trailDuration, 0.1, 30);
    optionalMagnitude(g.nameOffset, 3);
    if (g.portraitPNG) require(g.portraitPNG->size() <= 2'000'000);
    // Counted in graphemes rather than bytes, so a character that takes several bytes in UTF-8
    // counts once.
    if (g.playerNumber) require(graphemeCount(*g.playerNumber) <= 16);
    if (g.playerTeam) require(graphemeCount(*g.playerTeam) <= 100);
    optionalWithin(g.nameLift, 0, 180);
    if (g.kind == GraphicKind::playerErase) require(segment.kind == Segment::Kind::freeze);
    if (g.repairSource) require(unitPoint(*g.repairSource));
    if (g.pitchCover) require(g.pitchCover->valid());

    // Built once and passed to both checks below. The track check goes first, so the team-ring
    // check reads samples and requested ends only from tracks that have passed `valid()`.
    const TrackList tracks = tracksOf(g);
    validateTracks(g, tracks, medium);
    validateTeamRingFields(g, tracks);
    validateLook(g);
    validatePoints(g, segment);
}

} // namespace zb::validation
