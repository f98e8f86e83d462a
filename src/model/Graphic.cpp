/*
 * Builds new materials, derives answers from a material's stored fields, and converts the whole
 * record to and from JSON. A material starts in make, and newMaterial adds the marker that
 * effectiveEntranceStyle later reads to pick a default by kind. The track helpers read ringTrack
 * and teamTracks without changing them, while repairSignature folds the cut-out strokes into one
 * number through the local hash class. toJson and fromJson are mirror images: both name the same
 * fields with the same keys, so a field added to the record has to be added to both or it will not
 * survive a save and load.
 */
#include "model/Graphic.h"

#include "model/JsonCodec.h"
#include "model/Localization.h"

#include <bit>
#include <cmath>
#include <limits>

namespace zb {

// Fills only what every material has and leaves the optional fields absent. The number of points
// does not depend on the kind, and minimumPoints is not consulted here. The size is taken as
// passed, with no range check.
Graphic Graphic::make(GraphicKind kind, double size) {
    Graphic g;
    g.id = Uuid::random();
    g.kind = kind;
    // Fractions of the video frame: on the 1280×720 reference canvas these are (576, 432) and
    // (870.4, 288).
    g.points = {{0.45, 0.6}, {0.68, 0.4}};
    // The string is looked up once and stored in the material, so it keeps the language that was
    // active at creation; a later language switch does not touch this copy.
    g.text = L10n::text("ここにスペースが生まれる");
    g.size = size;
    return g;
}

Graphic Graphic::newMaterial(GraphicKind kind) {
    Graphic g = make(kind, 1);
    // Without this mark effectiveEntranceStyle would give an arrow the flash entrance.
    // entranceStyle itself stays absent, so the default is still worked out from the kind each
    // time it is asked for.
    g.entranceDefaultsVersion = 1;
    return g;
}

// Returns copies, so editing the result does not change the material. With ringTrack and two
// teamTracks the result has three entries. With no ringTrack the first team track moves to index
// 0, so an index here is not always an index into teamTracks plus one. The result is empty when
// neither field holds a track.
std::vector<RingTrack> Graphic::tracks() const {
    std::vector<RingTrack> all;
    if (ringTrack) all.push_back(*ringTrack);
    if (teamTracks) all.insert(all.end(), teamTracks->begin(), teamTracks->end());
    return all;
}

// Tests run from most to least specific: a manual track wins over the ring label, so a manually
// keyed ring shows its display name plus the manual suffix. Only ringTrack decides this; manual
// keys on teamTracks are not looked at.
std::string Graphic::trackingName() const {
    // Tests whether the keys are present, not what they contain. The check on ringTrack must come
    // first because the arrow operator on an empty optional is undefined.
    const bool manual = ringTrack && ringTrack->manualKeys.has_value();
    if (manual) return displayName(kind) + L10n::text(" · 手動");
    // The ring has a complete label of its own. Joined like the others, it would read 回転リング追跡 in
    // Japanese instead of 追跡リング.
    if (kind == GraphicKind::ring) return L10n::text("追跡リング");
    return displayName(kind) + L10n::text("追跡");
}

// A stored style wins for every kind, whatever version is recorded. The result is a style even for
// kinds where hasEntrance is false, and entranceEnabled is not consulted, so whether an entrance
// plays at all is a separate question.
MaterialEntranceStyle Graphic::effectiveEntranceStyle() const {
    if (entranceStyle) return *entranceStyle;
    // An absent version compares unequal to 1, so such materials skip the defaults by kind and get
    // flash. The test is for exactly 1: a material recording 2 would also get flash until this
    // condition is extended.
    if (entranceDefaultsVersion == 1) {
        switch (kind) {
        case GraphicKind::simpleArrow:
        case GraphicKind::arrow:
        case GraphicKind::loftedArc:
            return MaterialEntranceStyle::trace;
        default:
            break;
        }
    }
    // Reached by materials without version 1 and by version 1 materials of the remaining kinds,
    // such as text or ring.
    return MaterialEntranceStyle::flash;
}

namespace {

// FNV-1a over the values in a fixed byte form, so equal stroke lists hash alike.
class SignatureHash {
  public:
    // Feeds the eight bytes lowest first by shifting, so the result does not depend on the
    // machine's byte order. The value 0x0102 goes in as 02, 01 and then six zero bytes.
    void add(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            // FNV-1a mixes the byte in before multiplying; swapping the two steps gives a
            // different hash. The multiplication wraps modulo 2^64, which is well defined for
            // unsigned values.
            state_ ^= (value >> (8 * i)) & 0xff;
            state_ *= 0x100000001b3ULL;
        }
    }
    void add(double value) {
        // −0 equals 0 and every NaN is the same missing value, so they must not split the key.
        if (value == 0) value = 0;
        if (std::isnan(value)) value = std::numeric_limits<double>::quiet_NaN();
        // Hashes the exact bits, with no rounding: two widths that differ only in their last bit
        // feed different bytes.
        add(std::bit_cast<std::uint64_t>(value));
    }
    // The length goes in first so that neighbouring texts cannot run together: "ab" then "c" and
    // "a" then "bc" would otherwise feed the same bytes.
    void add(std::string_view text) {
        add(static_cast<std::uint64_t>(text.size()));
        for (const char c : text) {
            // Where char is signed, a byte such as 0xE3 would widen to a negative number and flip
            // the upper bits of the state too. The cast keeps it within 0…255 on every platform.
            state_ ^= static_cast<unsigned char>(c);
            state_ *= 0x100000001b3ULL;
        }
    }
    std::uint64_t value() const { return state_; }

  private:
    // The standard 64-bit FNV starting value, and therefore also the result when nothing has been
    // added.
    std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

} // namespace

// Absent strokes and an empty list give the same signature, since neither adds anything. The order
// of strokes and of points counts, so reordering them gives new input to the hash. Width, mode and
// points are what is covered; any further stroke property that affects the picture must be added
// here, or a cached result would be reused after it changes.
std::int64_t Graphic::repairSignature() const {
    SignatureHash hash;
    if (cutoutStrokes) {
        for (const auto& stroke : *cutoutStrokes) {
            hash.add(stroke.width);
            hash.add(rawValue(stroke.mode));
            // The count keeps points of one stroke from reading as the start of the next.
            hash.add(static_cast<std::uint64_t>(stroke.points.size()));
            for (const auto& p : stroke.points) {
                hash.add(p.x);
                hash.add(p.y);
            }
        }
    }
    // The conversion keeps all 64 bits, so about half of the possible values are negative. A
    // material without strokes already gives -3750763034362895579, so a negative result must not
    // be read as an error.
    return static_cast<std::int64_t>(hash.value());
}

// Only id, kind, points, text and size are required; everything else goes through the optional
// path. The keys are the stored format: renaming one here alone would leave fromJson looking for a
// key that is no longer written.
void toJson(Json& out, const Graphic& v) {
    json::Writer w(out);
    w.required("id", v.id);
    w.optional("ringTintRGB", v.ringTintRGB);
    w.optional("ringStyle", v.ringStyle);
    w.optional("trailEnabled", v.trailEnabled);
    w.optional("trailRGB", v.trailRGB);
    w.optional("trailDuration", v.trailDuration);
    w.optional("trackingTarget", v.trackingTarget);
    w.optional("entranceEnabled", v.entranceEnabled);
    w.optional("entranceStyle", v.entranceStyle);
    // Stored separately from the style so that a reloaded arrow without a chosen style still
    // resolves to trace.
    w.optional("entranceDefaultsVersion", v.entranceDefaultsVersion);
    w.optional("arrowBend", v.arrowBend);
    // Absent means drawn here, so absent and false are different states and must not be merged.
    // The same holds for lineAnimated, moveArrow and textBackground.
    w.optional("ringsVisible", v.ringsVisible);
    w.optional("timelineText", v.timelineText);
    w.optional("imageMaterial", v.imageMaterial);
    w.optional("openingTitle", v.openingTitle);
    w.optional("ghostReplay", v.ghostReplay);
    w.optional("ghostReplayData", v.ghostReplayData);
    w.optional("pitchTrack", v.pitchTrack);
    w.optional("spotlightIntensity", v.spotlightIntensity);
    w.optional("trackedLightOffset", v.trackedLightOffset);
    w.optional("colorSpotDarkness", v.colorSpotDarkness);
    w.optional("pitchReference", v.pitchReference);
    w.optional("scoreboard", v.scoreboard);
    w.optional("nameStyle", v.nameStyle);
    w.optional("nameOffset", v.nameOffset);
    w.optional("portraitPNG", v.portraitPNG);
    w.optional("playerNumber", v.playerNumber);
    w.optional("playerTeam", v.playerTeam);
    w.optional("nameLift", v.nameLift);
    w.optional("ringTrack", v.ringTrack);
    w.optional("teamTracks", v.teamTracks);
    w.optional("trackingSizeKeys", v.trackingSizeKeys);
    w.optional("memberRingColors", v.memberRingColors);
    w.optional("teamRingSizes", v.teamRingSizes);
    w.optional("teamRingSizeKeys", v.teamRingSizeKeys);
    w.required("kind", v.kind);
    w.required("points", v.points);
    w.required("text", v.text);
    w.required("size", v.size);
    w.optional("spaceShape", v.spaceShape);
    w.optional("movie", v.movie);
    w.optional("rotation", v.rotation);
    w.optional("arrowStyle", v.arrowStyle);
    w.optional("arcHeight", v.arcHeight);
    w.optional("coneAngle", v.coneAngle);
    w.optional("opacity", v.opacity);
    w.optional("colorRGB", v.colorRGB);
    w.optional("shadowOpacity", v.shadowOpacity);
    w.optional("dashed", v.dashed);
    w.optional("linePattern", v.linePattern);
    w.optional("lineWidth", v.lineWidth);
    w.optional("lineAnimated", v.lineAnimated);
    w.optional("lightWidth", v.lightWidth);
    w.optional("lightHeight", v.lightHeight);
    w.optional("glowWidth", v.glowWidth);
    w.optional("glowIntensity", v.glowIntensity);
    w.optional("wallHeight", v.wallHeight);
    w.optional("wallFillOpacity", v.wallFillOpacity);
    w.optional("wallTopPoints", v.wallTopPoints);
    w.optional("shadeLeft", v.shadeLeft);
    w.optional("shadeOpacity", v.shadeOpacity);
    w.optional("shadeFalloff", v.shadeFalloff);
    w.optional("moveDelay", v.moveDelay);
    w.optional("moveScale", v.moveScale);
    w.optional("arrowAnimated", v.arrowAnimated);
    w.optional("arrowStart", v.arrowStart);
    w.optional("arrowEnd", v.arrowEnd);
    w.optional("moveArrowScale", v.moveArrowScale);
    w.optional("moveArrow", v.moveArrow);
    w.optional("moveArrowPoints", v.moveArrowPoints);
    w.optional("movePathStyle", v.movePathStyle);
    w.optional("moveWaypoints", v.moveWaypoints);
    w.optional("spaceFillRGB", v.spaceFillRGB);
    w.optional("spaceFillOpacity", v.spaceFillOpacity);
    w.optional("spaceStrokeOpacity", v.spaceStrokeOpacity);
    w.optional("spaceSolid", v.spaceSolid);
    w.optional("spaceGlowEnabled", v.spaceGlowEnabled);
    w.optional("spaceGlowSpeed", v.spaceGlowSpeed);
    w.optional("spaceGlowRGB", v.spaceGlowRGB);
    w.optional("headSize", v.headSize);
    w.optional("teamLine", v.teamLine);
    w.optional("teamFill", v.teamFill);
    w.optional("textBackground", v.textBackground);
    w.optional("textOutline", v.textOutline);
    w.optional("backgroundRGB", v.backgroundRGB);
    w.optional("outlineRGB", v.outlineRGB);
    w.optional("moveDuration", v.moveDuration);
    w.optional("ghostFade", v.ghostFade);
    w.optional("eraseOriginal", v.eraseOriginal);
    w.optional("repairSource", v.repairSource);
    w.optional("pitchCover", v.pitchCover);
    w.optional("textAlignment", v.textAlignment);
    w.optional("textWidth", v.textWidth);
    w.optional("groundRGB", v.groundRGB);
    w.optional("keyTolerance", v.keyTolerance);
    w.optional("playerSeed", v.playerSeed);
    // The strokes themselves are stored; repairSignature is recomputed from them and has no key.
    w.optional("cutoutStrokes", v.cutoutStrokes);
    w.optional("playerCutoutPNG", v.playerCutoutPNG);
    w.optional("cutoutMethod", v.cutoutMethod);
    w.optional("zoomFactor", v.zoomFactor);
    w.optional("zoomRadius", v.zoomRadius);
}

// Reads in the same order and with the same keys as toJson. Each field is read on its own:
// relations between fields, such as the matching lengths of the parallel team-ring arrays or the
// point count a kind needs, are not compared here.
void fromJson(const Json& in, Graphic& v) {
    json::Reader r(in, "Graphic");
    r.required("id", v.id);
    r.optional("ringTintRGB", v.ringTintRGB);
    r.optional("ringStyle", v.ringStyle);
    r.optional("trailEnabled", v.trailEnabled);
    r.optional("trailRGB", v.trailRGB);
    r.optional("trailDuration", v.trailDuration);
    r.optional("trackingTarget", v.trackingTarget);
    r.optional("entranceEnabled", v.entranceEnabled);
    r.optional("entranceStyle", v.entranceStyle);
    // Must stay optional: a material with no recorded version is a valid state, which
    // effectiveEntranceStyle answers with flash.
    r.optional("entranceDefaultsVersion", v.entranceDefaultsVersion);
    r.optional("arrowBend", v.arrowBend);
    r.optional("ringsVisible", v.ringsVisible);
    r.optional("timelineText", v.timelineText);
    r.optional("imageMaterial", v.imageMaterial);
    r.optional("openingTitle", v.openingTitle);
    r.optional("ghostReplay", v.ghostReplay);
    r.optional("ghostReplayData", v.ghostReplayData);
    r.optional("pitchTrack", v.pitchTrack);
    r.optional("spotlightIntensity", v.spotlightIntensity);
    r.optional("trackedLightOffset", v.trackedLightOffset);
    r.optional("colorSpotDarkness", v.colorSpotDarkness);
    r.optional("pitchReference", v.pitchReference);
    r.optional("scoreboard", v.scoreboard);
    r.optional("nameStyle", v.nameStyle);
    r.optional("nameOffset", v.nameOffset);
    r.optional("portraitPNG", v.portraitPNG);
    r.optional("playerNumber", v.playerNumber);
    r.optional("playerTeam", v.playerTeam);
    r.optional("nameLift", v.nameLift);
    r.optional("ringTrack", v.ringTrack);
    r.optional("teamTracks", v.teamTracks);
    r.optional("trackingSizeKeys", v.trackingSizeKeys);
    r.optional("memberRingColors", v.memberRingColors);
    r.optional("teamRingSizes", v.teamRingSizes);
    r.optional("teamRingSizeKeys", v.teamRingSizeKeys);
    r.required("kind", v.kind);
    r.required("points", v.points);
    r.required("text", v.text);
    r.required("size", v.size);
    r.optional("spaceShape", v.spaceShape);
    r.optional("movie", v.movie);
    r.optional("rotation", v.rotation);
    r.optional("arrowStyle", v.arrowStyle);
    r.optional("arcHeight", v.arcHeight);
    r.optional("coneAngle", v.coneAngle);
    r.optional("opacity", v.opacity);
    r.optional("colorRGB", v.colorRGB);
    r.optional("shadowOpacity", v.shadowOpacity);
    r.optional("dashed", v.dashed);
    r.optional("linePattern", v.linePattern);
    r.optional("lineWidth", v.lineWidth);
    r.optional("lineAnimated", v.lineAnimated);
    r.optional("lightWidth", v.lightWidth);
    r.optional("lightHeight", v.lightHeight);
    r.optional("glowWidth", v.glowWidth);
    r.optional("glowIntensity", v.glowIntensity);
    r.optional("wallHeight", v.wallHeight);
    r.optional("wallFillOpacity", v.wallFillOpacity);
    r.optional("wallTopPoints", v.wallTopPoints);
    r.optional("shadeLeft", v.shadeLeft);
    r.optional("shadeOpacity", v.shadeOpacity);
    r.optional("shadeFalloff", v.shadeFalloff);
    r.optional("moveDelay", v.moveDelay);
    r.optional("moveScale", v.moveScale);
    r.optional("arrowAnimated", v.arrowAnimated);
    r.optional("arrowStart", v.arrowStart);
    r.optional("arrowEnd", v.arrowEnd);
    r.optional("moveArrowScale", v.moveArrowScale);
    r.optional("moveArrow", v.moveArrow);
    r.optional("moveArrowPoints", v.moveArrowPoints);
    r.optional("movePathStyle", v.movePathStyle);
    r.optional("moveWaypoints", v.moveWaypoints);
    r.optional("spaceFillRGB", v.spaceFillRGB);
    r.optional("spaceFillOpacity", v.spaceFillOpacity);
    r.optional("spaceStrokeOpacity", v.spaceStrokeOpacity);
    r.optional("spaceSolid", v.spaceSolid);
    r.optional("spaceGlowEnabled", v.spaceGlowEnabled);
    r.optional("spaceGlowSpeed", v.spaceGlowSpeed);
    r.optional("spaceGlowRGB", v.spaceGlowRGB);
    r.optional("headSize", v.headSize);
    r.optional("teamLine", v.teamLine);
    r.optional("teamFill", v.teamFill);
    r.optional("textBackground", v.textBackground);
    r.optional("textOutline", v.textOutline);
    r.optional("backgroundRGB", v.backgroundRGB);
    r.optional("outlineRGB", v.outlineRGB);
    r.optional("moveDuration", v.moveDuration);
    r.optional("ghostFade", v.ghostFade);
    r.optional("eraseOriginal", v.eraseOriginal);
    r.optional("repairSource", v.repairSource);
    r.optional("pitchCover", v.pitchCover);
    r.optional("textAlignment", v.textAlignment);
    r.optional("textWidth", v.textWidth);
    r.optional("groundRGB", v.groundRGB);
    r.optional("keyTolerance", v.keyTolerance);
    r.optional("playerSeed", v.playerSeed);
    r.optional("cutoutStrokes", v.cutoutStrokes);
    r.optional("playerCutoutPNG", v.playerCutoutPNG);
    r.optional("cutoutMethod", v.cutoutMethod);
    r.optional("zoomFactor", v.zoomFactor);
    r.optional("zoomRadius", v.zoomRadius);
}

} // namespace zb
