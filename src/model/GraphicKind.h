#pragma once

// The kinds of material and the small enumerations a material's look uses. The raw strings are
// part of the project file format.

#include "model/EnumStrings.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zb {

enum class GraphicKind {
    colorSpot,
    ghostReplay,
    openingTitle,
    scoreboard,
    lineAndSpace,
    playerGlow,
    laserWall,
    trail,
    name,
    zoom,
    playerMove,
    playerErase,
    teamRing,
    manToMan,
    simpleArrow,
    qvrSpotlight,
    teamFill,
    teamRings,
    visionCone,
    loftedArc,
    ring,
    arrow,
    space,
    line,
    spotlight,
    text,
};

template <> struct EnumStrings<GraphicKind> {
    static constexpr std::array<std::pair<GraphicKind, std::string_view>, 26> table{{
        {GraphicKind::colorSpot, "COLOR_SPOT"},
        {GraphicKind::ghostReplay, "GHOST_REPLAY"},
        {GraphicKind::openingTitle, "OPENING_TITLE"},
        {GraphicKind::scoreboard, "SCOREBOARD"},
        {GraphicKind::lineAndSpace, "LINE_AND_SPACE"},
        {GraphicKind::playerGlow, "PLAYER_GLOW"},
        {GraphicKind::laserWall, "LASER_WALL"},
        {GraphicKind::trail, "TRAIL"},
        {GraphicKind::name, "NAME"},
        {GraphicKind::zoom, "ZOOM"},
        {GraphicKind::playerMove, "PLAYER_MOVE"},
        {GraphicKind::playerErase, "PLAYER_ERASE"},
        {GraphicKind::teamRing, "TEAM_RING"},
        {GraphicKind::manToMan, "MAN_TO_MAN"},
        {GraphicKind::simpleArrow, "SIMPLE_ARROW"},
        {GraphicKind::qvrSpotlight, "QVR Spotlight"},
        {GraphicKind::teamFill, "QVR Team Fill"},
        {GraphicKind::teamRings, "QVR Team Rings"},
        {GraphicKind::visionCone, "QVR Vision Cone"},
        {GraphicKind::loftedArc, "QVR Lofted Arc"},
        {GraphicKind::ring, "RING"},
        {GraphicKind::arrow, "ARROW"},
        {GraphicKind::space, "SPACE"},
        {GraphicKind::line, "LINE"},
        {GraphicKind::spotlight, "SPOTLIGHT"},
        {GraphicKind::text, "TEXT"},
    }};
};

// The name of the kind in lists and menus, in the current display language.
std::string displayName(GraphicKind kind);
// Points the user must place before a new material of this kind is committed.
int minimumPoints(GraphicKind kind);
// The kinds placed on moving video by picking a player and following him, in library order.
const std::vector<GraphicKind>& trackingMaterials();
bool isTrackingMaterial(GraphicKind kind);
// The material joins two tracked points.
bool isTwoPointTracking(GraphicKind kind);
// One ring per member, with per-member colours and sizes.
bool isTeamRingMaterial(GraphicKind kind);
// The material draws rings whose look the ring-style picker changes: a ring, or a team ring.
bool supportsRingStyle(GraphicKind kind);
// The material can play an entrance effect.
bool hasEntrance(GraphicKind kind);
// The material carries a cut-out of a player.
bool hasPlayerCutout(GraphicKind kind);
// Points of the material may be placed outside the frame.
bool allowsOffscreenPlacement(GraphicKind kind);
// One of the five tactical-marker kinds.
bool isQVR(GraphicKind kind);
// The filmed player is patched over with ground.
bool supportsGroundRepair(GraphicKind kind);

// The cap at an end of an arrow or line.
enum class ArrowEnd { none, triangle, open, circle, bar };

template <> struct EnumStrings<ArrowEnd> {
    static constexpr std::array<std::pair<ArrowEnd, std::string_view>, 5> table{{
        {ArrowEnd::none, "なし"},
        {ArrowEnd::triangle, "三角"},
        {ArrowEnd::open, "開いた矢印"},
        {ArrowEnd::circle, "丸"},
        {ArrowEnd::bar, "バー"},
    }};
};

// The outline of a space material.
enum class SpaceShape { polygon, ellipse, rectangle };

template <> struct EnumStrings<SpaceShape> {
    static constexpr std::array<std::pair<SpaceShape, std::string_view>, 3> table{{
        {SpaceShape::polygon, "自由形"},
        {SpaceShape::ellipse, "丸"},
        {SpaceShape::rectangle, "四角"},
    }};
};

// The look of an arrow drawn by the tactical-marker arrow renderer.
enum class ArrowStyle { passing, extruded, flowing, inset, drawPass };

template <> struct EnumStrings<ArrowStyle> {
    static constexpr std::array<std::pair<ArrowStyle, std::string_view>, 5> table{{
        {ArrowStyle::passing, "QVR Passing Lane"},
        {ArrowStyle::extruded, "立体"},
        {ArrowStyle::flowing, "連続"},
        {ArrowStyle::inset, "地面"},
        {ArrowStyle::drawPass, "ドローパス"},
    }};
};

// The dash pattern of a line material.
enum class LinePattern { solid, dotted, shortDash, longDash, dashDot };

template <> struct EnumStrings<LinePattern> {
    static constexpr std::array<std::pair<LinePattern, std::string_view>, 5> table{{
        {LinePattern::solid, "実線"},
        {LinePattern::dotted, "丸い点線"},
        {LinePattern::shortDash, "短い破線"},
        {LinePattern::longDash, "長い破線"},
        {LinePattern::dashDot, "一点鎖線"},
    }};
};

// Alternating drawn and skipped lengths for a line of the given width, in the width's units;
// empty for a solid line. The 0.1 entries stay fixed: drawn with round caps they become dots
// as wide as the line.
std::vector<double> lengths(LinePattern pattern, double width);

// How a material makes its entrance.
enum class MaterialEntranceStyle { flash, broadcast, trace };

template <> struct EnumStrings<MaterialEntranceStyle> {
    static constexpr std::array<std::pair<MaterialEntranceStyle, std::string_view>, 3> table{{
        {MaterialEntranceStyle::flash, "flash"},
        {MaterialEntranceStyle::broadcast, "broadcast"},
        {MaterialEntranceStyle::trace, "trace"},
    }};
};

std::string displayName(MaterialEntranceStyle style);
// One sentence describing the entrance, for the style picker.
std::string explanation(MaterialEntranceStyle style);

} // namespace zb
