#pragma once

// One material on a clip. A single record serves every kind: five fields every material has
// and optional fields that only the kinds needing them set. Positions are normalised to the
// video frame, lengths are pixels of the 1280×720 reference canvas, angles degrees, times
// seconds.

#include "ghost/GhostReplay.h"
#include "ghost/PlayerMovementPath.h"
#include "materials/ImageMaterial.h"
#include "model/Blob.h"
#include "model/GraphicKind.h"
#include "model/JsonFwd.h"
#include "model/Primitives.h"
#include "model/TextAlignment.h"
#include "model/Uuid.h"
#include "model/Validation.h"
#include "pitch/PitchSpaceTracking.h"
#include "render/NameStyle.h"
#include "rings/MotionAssets.h"
#include "rings/RingStyle.h"
#include "scoreboard/Scoreboard.h"
#include "titles/OpeningTitleStyle.h"
#include "titles/OverlayMotion.h"
#include "tracking/RingTrack.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zb {

struct Graphic {
    Uuid id;
    std::optional<RGB> ringTintRGB; // team-ring materials: colour of members without their own
    std::optional<RingStyle> ringStyle;
    std::optional<bool> trailEnabled;
    std::optional<RGB> trailRGB;
    std::optional<double> trailDuration; // seconds
    std::optional<TrackingTarget> trackingTarget;
    std::optional<bool> entranceEnabled;
    std::optional<MaterialEntranceStyle> entranceStyle; // see effectiveEntranceStyle()
    std::optional<std::int64_t> entranceDefaultsVersion;
    std::optional<double> arrowBend;  // −1…1, 0 = straight
    std::optional<bool> ringsVisible; // absent = member rings drawn
    std::optional<OverlayMotion> timelineText;
    std::optional<ImageMaterial> imageMaterial;
    std::optional<OpeningTitleSettings> openingTitle;
    std::optional<GhostReplaySettings> ghostReplay;
    std::optional<GhostReplayData> ghostReplayData;
    std::optional<PitchSpaceTrack> pitchTrack;
    std::optional<double> spotlightIntensity;
    std::optional<Point> trackedLightOffset;
    std::optional<double> colorSpotDarkness;
    std::optional<bool> pitchReference;
    std::optional<ScoreboardSettings> scoreboard;
    std::optional<NameStyle> nameStyle; // absent = tag
    std::optional<Point> nameOffset;
    std::optional<Blob> portraitPNG;
    std::optional<std::string> playerNumber;
    std::optional<std::string> playerTeam;
    std::optional<double> nameLift;
    std::optional<RingTrack> ringTrack;               // the first tracked point
    std::optional<std::vector<RingTrack>> teamTracks; // further members or tracked points
    std::optional<std::vector<TrackingSizeKey>> trackingSizeKeys;
    std::optional<std::vector<RGB>> memberRingColors;
    std::optional<std::vector<double>> teamRingSizes;
    std::optional<std::vector<std::vector<TrackingSizeKey>>> teamRingSizeKeys;
    GraphicKind kind = GraphicKind::colorSpot;
    std::vector<Point> points;
    std::string text;
    double size = 1; // 1 = standard; text is set at 30 × size points
    std::optional<SpaceShape> spaceShape;
    std::optional<MotionAsset> movie;
    std::optional<double> rotation;
    std::optional<ArrowStyle> arrowStyle;
    std::optional<double> arcHeight;
    std::optional<double> coneAngle;
    std::optional<double> opacity;
    std::optional<RGB> colorRGB;
    std::optional<double> shadowOpacity;
    std::optional<bool> dashed;
    std::optional<LinePattern> linePattern;
    std::optional<double> lineWidth;
    std::optional<bool> lineAnimated; // absent = animated
    std::optional<double> lightWidth;
    std::optional<double> lightHeight;
    std::optional<double> glowWidth;
    std::optional<double> glowIntensity;
    std::optional<double> wallHeight;
    std::optional<double> wallFillOpacity;
    std::optional<std::vector<Point>> wallTopPoints;
    std::optional<bool> shadeLeft;
    std::optional<double> shadeOpacity;
    std::optional<double> shadeFalloff;
    std::optional<double> moveDelay;
    std::optional<double> moveScale;
    std::optional<bool> arrowAnimated;
    std::optional<ArrowEnd> arrowStart;
    std::optional<ArrowEnd> arrowEnd;
    std::optional<double> moveArrowScale;
    std::optional<bool> moveArrow; // absent = shown
    std::optional<std::vector<Point>> moveArrowPoints;
    std::optional<PlayerMovePathStyle> movePathStyle;
    std::optional<std::vector<Point>> moveWaypoints;
    std::optional<RGB> spaceFillRGB;
    std::optional<double> spaceFillOpacity;
    std::optional<double> spaceStrokeOpacity;
    std::optional<bool> spaceSolid;
    std::optional<bool> spaceGlowEnabled;
    std::optional<double> spaceGlowSpeed;
    std::optional<RGB> spaceGlowRGB;
    std::optional<double> headSize;
    std::optional<bool> teamLine;
    std::optional<bool> teamFill;       // fill between team-ring members (not the kind of that name)
    std::optional<bool> textBackground; // absent = plate shown
    std::optional<bool> textOutline;    // only true outlines
    std::optional<RGB> backgroundRGB;
    std::optional<RGB> outlineRGB;
    std::optional<double> moveDuration;
    std::optional<double> ghostFade;
    std::optional<bool> eraseOriginal;
    std::optional<Point> repairSource;
    std::optional<PlayerPitchCover> pitchCover;
    std::optional<TextAlignment> textAlignment; // absent = left
    std::optional<double> textWidth;
    std::optional<RGB> groundRGB;
    std::optional<double> keyTolerance;
    std::optional<Point> playerSeed;
    std::optional<std::vector<ProtectionStroke>> cutoutStrokes;
    std::optional<Blob> playerCutoutPNG;
    std::optional<std::string> cutoutMethod;
    std::optional<double> zoomFactor;
    std::optional<double> zoomRadius; // canvas pixels at size 1

    // A new material: a fresh id, two points and the placeholder text in the display language;
    // every optional field absent.
    static Graphic make(GraphicKind kind, double size);
    // A material the user adds: `make` at size 1, recording that the per-kind entrance defaults
    // apply, so an arrow traces in however it was placed or tracked and every new material has
    // the same stored form. Every command that adds a material starts from it.
    static Graphic newMaterial(GraphicKind kind);

    // `ringTrack` first, then `teamTracks` in order.
    std::vector<RingTrack> tracks() const;
    // The label of a tracked material in lists and on its timeline band.
    std::string trackingName() const;
    // The entrance to play: the stored style, else the per-kind default for materials that
    // record defaults version 1, else flash.
    MaterialEntranceStyle effectiveEntranceStyle() const;
    // Changes whenever the cut-out brush strokes change; a cache key within one run only,
    // never stored.
    std::int64_t repairSignature() const;
    // The material follows a manually keyed track (its `ringTrack` has manual keys).
    bool isManualTracking() const;

    // ---- team-ring material data (TeamRingData.cpp) ----
    // Members of a team ring or man-to-man material are kept in parallel arrays: `points`, the
    // tracks, `memberRingColors`, `teamRingSizes` and `teamRingSizeKeys`. The mutators keep them
    // in step and leave the graphic unchanged when they refuse.

    // The most members one team ring holds.
    static constexpr std::int64_t maxTeamRingMembers = 64;
    // 0 for other kinds; else the number of tracks, or of points when untracked.
    std::int64_t teamRingCount() const;
    // The member's own colour, else its default: the tint, else white (member 0) and red (the
    // others) on a man-to-man material, else the colour of the ring's style and movie.
    RGB memberRingColor(std::int64_t member) const;
    // The member's size factor: its static size (1 when missing), or interpolated along its own
    // size keys at a source frame.
    double teamRingScale(std::int64_t member, std::optional<double> sourceFrame) const;
    // A static copy for a source frame: only the members whose track has a position there, with
    // their sizes and colours; joining line and fill off when a member is missing.
    Graphic renderedTeamRing(std::int64_t frame) const;
    // Adds a member at a point (normalised, −3…3 untracked, 0…1 tracked), with a track when the
    // team ring is tracked. Refuses a 65th member and mixes of tracked and untracked or manual
    // and automatic members.
    bool appendTeamRing(Point point, std::optional<RingTrack> track);
    // Removes a member of a team ring that has more than one.
    bool removeTeamRing(std::int64_t member);
    // A size of 0.2…4: at a source frame of a manually tracked material it becomes a size key of
    // the member, otherwise the member's static size.
    void setTeamRingScale(double size, std::int64_t member, std::optional<std::int64_t> frame);
    // Three components within 0…1.
    void setMemberRingColor(const RGB& color, std::int64_t member);
    // A copy of a tracked two-point material with its two endpoints at a source frame, or with no
    // points when one of them has no position there.
    Graphic renderedTwoPointTracking(std::int64_t frame) const;
    // The offset a tracked spotlight is drawn at from its track; (0, 0) for everything else.
    Point lightVisualOffset() const;

    // ---- validation (Validation.cpp) ----
    // The range point `index` may use: 0…1 for tracked materials, trails and the player points
    // of player glow, move and erase; −3…3 (off screen allowed) otherwise.
    ClosedRange pointBounds(std::int64_t index) const;

    bool operator==(const Graphic&) const = default;
};
void toJson(Json& out, const Graphic& v);
void fromJson(const Json& in, Graphic& v);

} // namespace zb
