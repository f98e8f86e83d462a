/*
 * Draws the team area, team rings, vision cone and lofted ball path with one fragment program, and
 * caches each image with the canvas region it covers. A preset table for the graphic's kind
 * supplies most settings, and the graphic itself overrides a few, such as size, colour or cone
 * angle. These become two uniform blocks, which go to the shader and also to a set of bounds
 * functions that repeat the shader's formulas on the CPU to find which pixels can be touched. A
 * change to a shape in the shader therefore needs the same change in the bounds, or its edges are
 * cut off. One mutex covers the cache and the whole of a render.
 */
#include "render/QVRTools.h"

#include "model/Graphic.h"
#include "platform/gpu/FullScreenPass.h"
#include "platform/gpu/GlThread.h"
#include "render/KeyNumber.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace zb {

namespace {

using gpu::Vec4;

// The std140 twins of the shader's uniform blocks; the GL thread refuses a block whose size
// differs from the compiled one. The hull vectors, `key` and `mask` belong to looks this
// renderer does not draw and are always zero.
struct MarkerUniforms {
    // Ring segments alternate between the two colours, starting with this one; the orbit line
    // blends from this one to the second where its accent passes.
    Vec4 color1;
    Vec4 color2;
    Vec4 geometry; // first point xy, ring radius, ground squash
    Vec4 shape;    // ring thickness, segments, gap fraction, rotation angle
    Vec4 look;     // glow, opacity, glow scale, –
    // Two points to a vector, the even one in xy and the odd one in zw. Points 4 to 11 follow
    // further down in the block, so the order of the members must not be tidied.
    Vec4 points01;
    Vec4 points23;
    Vec4 hull01;
    Vec4 hull23;
    Vec4 tactics; // point count, line mode, line width, line opacity
    Vec4 fill;    // fill opacity, hull count, rings at every point, shadow opacity
    // Colours the lines, the area with its bands, and the cone with its waves.
    Vec4 tacticalColor;
    Vec4 points45;
    Vec4 points67;
    Vec4 points89;
    Vec4 pointsAB;
    Vec4 hull45;
    Vec4 hull67;
    Vec4 hull89;
    Vec4 hullAB;
    Vec4 arrowEnds; // first point xy, last point zw
    // The ball path reads x as the width its tube and shadow are derived from, and w as how
    // strongly they narrow.
    Vec4 arrowShape;
    // A style of 4 or more in x switches the ball path on; w is its opacity.
    Vec4 arrowStyle;
    Vec4 arrowColor;
    Vec4 arrowPath; // arc height, progress, trail length, ring style
    Vec4 arcOptions;
};
// Twenty-six vec4 members of 16 bytes each.
static_assert(sizeof(MarkerUniforms) == 416);

struct GroundUniforms {
    Vec4 space; // shape, width, height, feather
    Vec4 key;
    Vec4 mask;
    // The band pattern divides by x, so its spacing is measured in canvas widths.
    Vec4 viewport;
    // Twelve factors, one for each ring, that scale its radius, thickness and glow together.
    Vec4 ringSizes03;
    Vec4 ringSizes47;
    Vec4 ringSizes8B;
    Vec4 vision; // cone angle (radians), course width, ground squash, –
    Vec4 wave;   // phase, spacing, strength, thickness
};
// Nine vec4 members of 16 bytes each.
static_assert(sizeof(GroundUniforms) == 144);

// Space shape 4 draws the cone and nothing else. Otherwise the layers are stacked from the bottom:
// lines and area, the moving bands, the rings with later points over earlier ones, and the ball
// path on top. All layers are premultiplied, which is what the function over() expects.
// Coordinates are canvas pixels with y down, so main flips gl_FragCoord.
const gpu::FragmentProgram kToolsProgram{"tactical markers", R"glsl(
layout(std140) uniform MarkerUniforms {
    vec4 color1;
    vec4 color2;
    vec4 geometry;
    vec4 shape;
    vec4 look;
    vec4 points01;
    vec4 points23;
    vec4 hull01;
    vec4 hull23;
    vec4 tactics;
    vec4 fill;
    vec4 tacticalColor;
    vec4 points45;
    vec4 points67;
    vec4 points89;
    vec4 pointsAB;
    vec4 hull45;
    vec4 hull67;
    vec4 hull89;
    vec4 hullAB;
    vec4 arrowEnds;
    vec4 arrowShape;
    vec4 arrowStyle;
    vec4 arrowColor;
    vec4 arrowPath;
    vec4 arcOptions;
};
layout(std140) uniform GroundUniforms {
    vec4 space;
    vec4 key;
    vec4 mask;
    vec4 viewport;
    vec4 ringSizes03;
    vec4 ringSizes47;
    vec4 ringSizes8B;
    vec4 vision;
    vec4 wave;
};
uniform vec2 targetSize;
out vec4 fragColor;

const float TAU = 6.28318531;

vec2 markerPoint(int i) {
    int pair = i / 2;
    vec4 v = pointsAB;
    if (pair == 0) v = points01;
    else if (pair == 1) v = points23;
    else if (pair == 2) v = points45;
    else if (pair == 3) v = points67;
    else if (pair == 4) v = points89;
    return (i % 2 == 0) ? v.xy : v.zw;
}

float ringSize(int i) {
    vec4 v = i < 4 ? ringSizes03 : (i < 8 ? ringSizes47 : ringSizes8B);
    return v[i % 4];
}

float segmentDistance(vec2 p, vec2 a, vec2 b) {
    vec2 ab = b - a;
    float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-12), 0.0, 1.0);
    return length(p - a - ab * t);
}

// Signed distance to the arrow outline (negative inside): shaft along x from 0, 0.4 of the width
// thick, head from n to the tip at x = len.
float arrowDistance(vec2 q, float len, float width, float head) {
    float n = len * (1.0 - head);
    vec2 v[7] = vec2[7](vec2(0.0, -0.2 * width), vec2(n, -0.2 * width), vec2(n, -0.5 * width), vec2(len, 0.0),
                        vec2(n, 0.5 * width), vec2(n, 0.2 * width), vec2(0.0, 0.2 * width));
    float d = 1e20;
    bool inside = false;
    for (int i = 0; i < 7; ++i) {
        vec2 a = v[(i + 6) % 7];
        vec2 b = v[i];
        d = min(d, segmentDistance(q, a, b));
        if ((b.y > q.y) != (a.y > q.y) && q.x < (a.x - b.x) * (q.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
    }
    return inside ? -d : d;
}

vec4 over(vec4 top, vec4 bottom) { return top + bottom * (1.0 - top.a); }

// One segmented ring around C, squashed onto the pitch, turning with time, with an outer orbit
// line that carries a travelling accent.
vec4 ringLayer(vec2 p, vec2 C, float k) {
    if (int(arrowPath.w) != 1) return vec4(0.0);
    float R = geometry.z * k;
    float T = shape.x * k;
    float g = look.z * k;
    vec2 q = p - C;
    q.y /= max(geometry.w, 1e-4);
    float r = length(q);
    float theta = atan(q.y, q.x);
    float angle = theta - shape.w;
    float phase = fract(angle / TAU + 1.0) * shape.y;
    float cell = floor(phase);
    float local = fract(phase);
    float angular = (abs(local - 0.5) - 0.5 * (1.0 - shape.z)) * (TAU / shape.y) * max(r, 1.0);
    float radial = abs(r - R) - T / 2.0;
    float sd = max(angular, radial);
    float aa = max(fwidth(sd), 0.7);
    float core = 1.0 - smoothstep(-aa, aa, sd);
    float glow = look.x * 0.65 * exp(-max(sd, 0.0) / max(1.0, 8.0 * g));
    vec4 segment = mod(cell, 2.0) < 0.5 ? color1 : color2;
    float alpha = clamp(core + glow * (1.0 - core), 0.0, 1.0) * segment.a * look.y;
    float bevel = clamp((r - R) / max(1.0, T) * 0.5 + 0.5, 0.0, 1.0);
    float sweep = pow(max(0.0, cos(angle)), 24.0);
    vec3 colour = mix(segment.rgb * (0.65 + 0.35 * bevel), vec3(1.0), 0.7 * sweep);

    float orbitRadius = R + 0.85 * T + 4.0 * g;
    float orbitDistance = abs(r - orbitRadius) - max(0.8, 0.075 * T);
    float oa = max(0.7, fwidth(orbitDistance));
    float orbit = 1.0 - smoothstep(-oa, oa, orbitDistance);
    float orbitGlow = look.x * 0.32 * exp(-max(orbitDistance, 0.0) / max(1.0, 5.0 * g));
    float accent = pow(max(0.0, cos(theta + 0.65 * shape.w)), 14.0);
    float cover = clamp(orbit * (0.35 + 0.65 * accent) + orbitGlow, 0.0, 1.0);
    vec4 detail = mix(color1, color2, accent);
    float extra = cover * detail.a * look.y;
    float total = alpha + extra * (1.0 - alpha);
    colour = (colour * alpha + detail.rgb * extra * (1.0 - alpha)) / max(total, 0.00001);
    return vec4(colour * total, total);
}

// Drifting diagonal bands of the team area: wide coloured bands, black gaps, thin white
// separators and a slow pulse.
vec4 animatedSpaceFill(vec2 p, float alpha) {
    vec2 q = p / viewport.x;
    float phase = wave.x;
    float u = 9.0 * q.x + 5.05 * q.y + 0.95 * phase;
    float f = fract(u);
    float aa = max(fwidth(u), 0.0015);
    float band = 1.0 - (smoothstep(0.56 - aa, 0.56 + aa, f) - smoothstep(0.91 - aa, 0.91 + aa, f));
    float separator = max(1.0 - smoothstep(0.016, 0.016 + 2.0 * aa, abs(f - 0.56)),
                          1.0 - smoothstep(0.016, 0.016 + 2.0 * aa, abs(f - 0.91)));
    vec3 base = max(tacticalColor.rgb, vec3(0.0));
    float top = max(base.r, max(base.g, base.b));
    vec3 vivid = top < 0.08 ? vec3(1.0, 0.54, 0.0) : base / top;
    vivid = mix(vivid, base, 0.3);
    vec3 colour = vivid * band;
    colour = mix(colour, vec3(1.0), 0.92 * separator);
    float pulse = 0.5 + 0.5 * sin(TAU * u + TAU * phase);
    colour = clamp(colour + vivid * band * (0.08 + 0.10 * pulse), 0.0, 1.0);
    return vec4(colour * alpha, alpha);
}

// Inside the polygon of the first c points (even-odd, so concave outlines work), feathered
// inwards over space.w pixels.
float areaCoverage(vec2 p, int c) {
    if (c < 3) return 0.0;
    bool inside = false;
    float d = 1e20;
    for (int i = 0; i < c; ++i) {
        vec2 a = markerPoint(i);
        vec2 b = markerPoint((i + 1) % c);
        d = min(d, segmentDistance(p, a, b));
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside ? smoothstep(0.0, max(0.5, space.w), d) : 0.0;
}

// The vision cone: its axis from the first point to the last, measured with the pitch's
// vertical squash undone so the cone lies flat on the ground.
vec4 directionalLayer(vec2 p) {
    float P = clamp(vision.z, 0.05, 1.0);
    vec2 squash = vec2(1.0, P);
    vec2 S = arrowEnds.xy;
    vec2 delta = (arrowEnds.zw - S) / squash;
    float len = length(delta);
    if (len < 1.0) return vec4(0.0);
    vec2 axis = delta / len;
    vec2 side = vec2(-axis.y, axis.x);
    vec2 v = (p - S) / squash;
    vec2 q = vec2(dot(v, axis), dot(v, side));
    float a = vision.x / 2.0;
    vec2 qa = vec2(q.x, abs(q.y));
    float radius = length(qa);
    vec2 rim = len * vec2(cos(a), sin(a));
    bool angular = qa.x >= radius * cos(a);
    bool inside = angular && radius <= len;
    float d = min(segmentDistance(qa, vec2(0.0), rim), angular ? abs(radius - len) : length(qa - rim));
    float sd = (inside ? -d : d) * P;

    float aa = max(0.7, fwidth(sd));
    float body = 1.0 - smoothstep(-aa, aa, sd);
    float filled = body * fill.x * tacticalColor.a;
    float edge = abs(sd) - tactics.z / 2.0;
    float outline = 1.0 - smoothstep(-aa, aa, edge);
    float glow = look.x * 0.35 * exp(-max(edge, 0.0) / max(1.0, 5.0 * look.z));
    float line = clamp(outline + glow * (1.0 - outline), 0.0, 1.0) * tactics.w * tacticalColor.a;
    float alpha = line + filled * (1.0 - line);
    vec4 base = vec4(tacticalColor.rgb * alpha, alpha);
    if (wave.z <= 0.0) return base;

    // Wave fronts leaving the player, 0.65 periods per second.
    float travel = length(q);
    float period = max(1.0, len * wave.y);
    float cycle = fract(travel / period - wave.x + 0.5) - 0.5;
    float dist = abs(cycle) * period;
    float hw = max(0.5, 0.5 * period * wave.w);
    float core = 1.0 - smoothstep(hw, hw + max(0.5, fwidth(travel)), dist);
    float halo = 0.45 * exp(-max(dist - hw, 0.0) / max(1.0, 1.8 * hw));
    float fade = smoothstep(0.0, 0.07, travel / len) * (1.0 - smoothstep(0.78, 1.0, travel / len));
    float waveAlpha = clamp(core + halo * (1.0 - core), 0.0, 1.0) * wave.z * body * fade * tacticalColor.a *
                      max(fill.x, tactics.w);
    vec3 waveColour = mix(tacticalColor.rgb, vec3(1.0), 0.65 * core);
    return over(vec4(waveColour * waveAlpha, waveAlpha), base);
}

vec2 arcPoint(float u) {
    vec2 S = arrowEnds.xy;
    vec2 E = arrowEnds.zw;
    return S + (E - S) * u + vec2(0.0, -4.0 * arrowPath.x * u * (1.0 - u));
}

// The lofted ball path: a parabola rising arrowPath.x pixels at its middle, drawn up to the
// progress as a tube that narrows towards its end, with a head at the reached point and a
// ground shadow along the chord, darkest where the ball is low.
vec4 trajectoryLayer(vec2 p) {
    float end = arrowPath.y;
    if (end <= 0.0) return vec4(0.0);
    float begin = max(0.0, end - arrowPath.z);

    float d = 1e20;
    float uStar = begin;
    vec2 previous = arcPoint(begin);
    for (int k = 1; k <= 64; ++k) {
        float u0 = begin + (end - begin) * float(k - 1) / 64.0;
        float u1 = begin + (end - begin) * float(k) / 64.0;
        vec2 next = arcPoint(u1);
        vec2 ab = next - previous;
        float t = clamp(dot(p - previous, ab) / max(dot(ab, ab), 1e-12), 0.0, 1.0);
        float dk = length(p - previous - ab * t);
        if (dk < d) {
            d = dk;
            uStar = mix(u0, u1, t);
        }
        previous = next;
    }

    float baseWidth = max(1.0, 0.18 * arrowShape.x);
    float w = baseWidth * (1.0 - 0.65 * arrowShape.w * uStar);
    float sd = d - w / 2.0;
    float aa = max(0.75, fwidth(sd));
    float body = 1.0 - smoothstep(-aa, aa, sd);
    float glow = 0.24 * exp(-max(sd, 0.0) / max(1.0, 0.7 * w));
    float radial = clamp(d / max(1.0, w / 2.0), 0.0, 1.0);
    float light = 0.55 + 0.45 * sqrt(max(0.0, 1.0 - radial * radial));
    vec3 colour = arrowColor.rgb * light;
    float alpha = clamp(body + glow * (1.0 - body), 0.0, 1.0);

    vec2 tip = arcPoint(end);
    vec2 direction = tip - arcPoint(max(begin, end - 0.01));
    float directionLength = length(direction);
    if (directionLength > 0.001) {
        // The head takes the tube's width at the nearest path point, so it flares with the tube.
        float headLength = 3.0 * w;
        vec2 axis = direction / directionLength;
        vec2 normal = vec2(-axis.y, axis.x);
        vec2 q = vec2(dot(p - tip, axis) + headLength, dot(p - tip, normal));
        float head = 1.0 - smoothstep(-0.75, 0.75, arrowDistance(q, headLength, 3.0 * w, 0.9));
        colour = mix(colour, arrowColor.rgb, head);
        alpha = max(alpha, head);
    }
    if (begin > 0.0) alpha *= smoothstep(begin, begin + 0.06, uStar);
    alpha *= arrowStyle.w * arrowColor.a;

    float shadow = 0.0;
    if (fill.w > 0.0) {
        vec2 S = arrowEnds.xy;
        vec2 E = arrowEnds.zw;
        vec2 c0 = S + (E - S) * begin;
        vec2 c1 = S + (E - S) * end;
        vec2 chord = c1 - c0;
        float t = clamp(dot(p - c0, chord) / max(dot(chord, chord), 1e-12), 0.0, 1.0);
        float ug = mix(begin, end, t);
        float chordDistance = length(p - c0 - chord * t);
        float elevation = abs(4.0 * arrowPath.x * ug * (1.0 - ug));
        float blur = max(1.5, 0.035 * arrowShape.x + 0.025 * elevation);
        float width = max(1.0, 0.09 * arrowShape.x) * (1.0 - 0.65 * arrowShape.w * ug);
        float coverage = 1.0 - smoothstep(width, width + 2.0 * blur, chordDistance);
        shadow = coverage * fill.w * 0.65 * exp(-elevation / 900.0) * arrowStyle.w * arrowColor.a;
    }
    return vec4(colour * alpha, alpha + shadow * (1.0 - alpha));
}

vec4 markerAt(vec2 p) {
    if (int(space.x) == 4) return directionalLayer(p);
    int c = clamp(int(tactics.x), 0, 12);
    int m = int(tactics.y);

    float d = 1e20;
    if (m == 1 || m == 2) {
        for (int i = 0; i + 1 < c; ++i) d = min(d, segmentDistance(p, markerPoint(i), markerPoint(i + 1)));
        if (m == 2 && c >= 2) d = min(d, segmentDistance(p, markerPoint(c - 1), markerPoint(0)));
    }
    float edge = d - tactics.z / 2.0;
    float core = 1.0 - smoothstep(-0.8, 0.8, edge);
    float glow = look.x * 0.65 * exp(-max(edge, 0.0) / max(1.0, 8.0 * look.z));
    float la = clamp(core + glow * (1.0 - core), 0.0, 1.0) * tactics.w * tacticalColor.a;

    float coverage = m == 2 ? areaCoverage(p, c) : 0.0;
    float fa = coverage * fill.x * tacticalColor.a;
    float ta = la + fa * (1.0 - la);
    vec4 flatLayer = vec4(tacticalColor.rgb * ta, ta);
    // Evaluated everywhere: derivatives are only defined outside pixel-dependent branches.
    vec4 bands = animatedSpaceFill(p, fa * coverage);
    if (fa > 0.0) flatLayer = over(bands, flatLayer);

    vec4 rings = vec4(0.0);
    for (int i = 0; i < c; ++i) rings = over(ringLayer(p, markerPoint(i), ringSize(i)), rings);

    vec4 base = over(rings, flatLayer);
    vec4 arc = int(arrowStyle.x) >= 4 ? trajectoryLayer(p) : vec4(0.0);
    return over(arc, base);
}

void main() {
    vec2 p = vec2(gl_FragCoord.x, targetSize.y - gl_FragCoord.y);
    fragColor = markerAt(p);
}
)glsl"};

using Table = std::unordered_map<std::string, float>;
using Rows = std::vector<std::pair<std::string, float>>;

// The four suffixes are the ones Reader::color appends when it looks a colour up again.
void addColor(Rows& rows, const std::string& name, Vec4 value) {
    rows.emplace_back(name + ".Red", value[0]);
    rows.emplace_back(name + ".Green", value[1]);
    rows.emplace_back(name + ".Blue", value[2]);
    rows.emplace_back(name + ".Alpha", value[3]);
}

// Serves as the preset colour and as the fallback where a preset has no row for a colour.
constexpr Vec4 kOrange{1, 0.578105f, 0, 1};

// The rows every preset carries for its controls (the renderer reads none of them).
void addControlRows(Rows& rows, GraphicKind kind) {
    // Appends to rows that are already there, so the caller's own settings stay in front.
    const bool cone = kind == GraphicKind::visionCone;
    const bool arc = kind == GraphicKind::loftedArc;
    rows.insert(rows.end(), {{"Opacity", arc ? 0.f : 100.f},
                             {"Direction", 0},
                             {"ミックス", 1},
                             {"反転", 0},
                             {"入力ポイント", 1},
                             {"OSCを公開", 1},
                             {"Entrance", cone || arc ? 0.f : 1.f},
                             {"Entrance Duration", 0.7f},
                             {"Player Count", cone ? 2.f : 4.f},
                             {"Arrow Speed", 1},
                             {"Arrow Opacity", 100},
                             {"Arrow Animation", 1},
                             {"Draw Progress", 100},
                             {"Trail Length", 100},
                             {"Composite Source", 0},
                             {"Ground Only", 1},
                             {"Grass Tolerance", 18},
                             {"Grass Softness", 8},
                             {"Grass Mask Preview", 0}});
    addColor(rows, "Grass Color", {0.3f, 0.38f, 0.12f, 1});
    // The ball path's preset ends here, without the player positions and marker rows.
    if (arc) return;
    // Positions are fractions in a grid of four columns and three rows: index 5 gives x = 0.4 and
    // y = 0.35. For the team area the first four form a trapezium instead, so the preset outline
    // encloses an area.
    for (int i = 0; i < 12; ++i) {
        float x = 0.2f + 0.2f * float(i % 4);
        float y = i < 4 ? 0.5f : (i < 8 ? 0.35f : 0.2f);
        if (i < 4 && kind == GraphicKind::teamFill) {
            constexpr float fillX[4] = {0.25f, 0.4f, 0.65f, 0.8f};
            constexpr float fillY[4] = {0.35f, 0.65f, 0.65f, 0.35f};
            x = fillX[i];
            y = fillY[i];
        }
        rows.emplace_back("Player " + std::to_string(i + 1) + ".X", x);
        rows.emplace_back("Player " + std::to_string(i + 1) + ".Y", y);
    }
    rows.emplace_back("Ring Placement", cone ? 0.f : 1.f);
    rows.emplace_back("Marker Visibility", cone ? 1.f : 0.f);
}

// Builds the settings as an ordered list that tableOf turns into a map. Each label must appear
// once, because the map keeps a single value for a label.
Rows presetRows(GraphicKind kind) {
    Rows rows;
    const bool fill = kind == GraphicKind::teamFill;
    const bool cone = kind == GraphicKind::visionCone;
    // Arrow style 4 is what makes the shader draw the ball path, and line mode 0 with no fill
    // keeps the flat layers out.
    if (kind == GraphicKind::loftedArc) {
        rows = {{"Size", 35},          {"Perspective", 30},   {"Thickness", 18},
                {"Segments", 10},      {"Gap", 20},           {"Rotation Speed", 1},
                {"Glow", 25},          {"Line Mode", 0},      {"Line Width", 4},
                {"Line Opacity", 100}, {"Fill Opacity", 0},   {"Arrow Width", 100},
                {"Arrow Head", 30},    {"Arrow Depth", 18},   {"Ground Perspective", 45},
                {"Arrow Style", 4},    {"Arrow Spacing", 180}};
        addColor(rows, "Arrow Color", {0, 0, 0, 1});
        rows.insert(rows.end(), {{"Arc Height", 260},
                                 {"Space Shape", 0},
                                 {"Space Width", 700},
                                 {"Space Height", 280},
                                 {"Space Feather", 3},
                                 {"Ground Shadow", 55},
                                 {"52", 0},
                                 {"53", 36},
                                 {"54", 24},
                                 {"55", 1},
                                 {"56", 1.2f}});
        addControlRows(rows, kind);
        return rows;
    }
    addColor(rows, "Color 1", kOrange);
    // The line mode decides the figure: 2 closes the outline and fills it, 1 joins the points as
    // an open line, 0 draws no line. Lengths here are design units, and render multiplies them by
    // kScale.
    rows.insert(rows.end(), {{"Size", 75},
                             {"Perspective", 15},
                             {"Thickness", 18},
                             {"Segments", 14},
                             {"Gap", 36},
                             {"Rotation Speed", 0.35f},
                             {"Glow", cone ? 15.f : 55.f},
                             {"Line Mode", fill ? 2.f : (cone ? 0.f : 1.f)},
                             {"Line Width", cone ? 2.f : 3.f},
                             {"Line Opacity", cone ? 75.f : 100.f},
                             {"Fill Opacity", fill ? 25.f : (cone ? 22.f : 0.f)}});
    addColor(rows, "Line and Fill Color", kOrange);
    // Ring style 1 draws rings and any other value none; space shape 4 sends the whole marker to
    // the cone. The vision cone differs from the two team markers in both rows.
    rows.insert(rows.end(), {{"Arrow Width", 70},
                             {"Arrow Head", 30},
                             {"Arrow Depth", 18},
                             {"Ground Perspective", 45},
                             {"Arrow Style", 0},
                             {"Arrow Spacing", 150},
                             {"Arc Height", 260},
                             {"Ring Style", cone ? 3.f : 1.f},
                             {"Space Shape", cone ? 4.f : 0.f},
                             {"Space Width", 700},
                             {"Space Height", 280},
                             {"Space Feather", 3}});
    addControlRows(rows, kind);
    if (fill)
        for (int i = 1; i <= 12; ++i)
            rows.emplace_back("Ring " + std::to_string(i) + " Size (%)", 100);
    // The render function holds the cone's values as literals and does not look these rows up, so
    // a change belongs in both places: 65° is 1.134464 radians, 50 is a squash of 0.5, and spacing
    // 30, strength 75 and thickness 12 are 0.3, 0.75 and 0.12.
    if (cone)
        rows.insert(rows.end(), {{"Arrow Start.X", 0.35f},
                                 {"Arrow Start.Y", 0.35f},
                                 {"Arrow End.X", 0.7f},
                                 {"Arrow End.Y", 0.6f},
                                 {"視野の広がり（度）", 65},
                                 {"コースの幅", 180},
                                 {"地面の遠近感", 50},
                                 {"波動アニメーション", 1},
                                 {"波の速さ", 0.65f},
                                 {"波の間隔（%）", 30},
                                 {"波の光の強さ", 75},
                                 {"波の太さ（%）", 12},
                                 {"始点の形", 0},
                                 {"終点の形", 0}});
    return rows;
}

// Drops the order of the rows, which lookup by label does not need.
Table tableOf(GraphicKind kind) {
    const Rows rows = presetRows(kind);
    return Table(rows.begin(), rows.end());
}

// Lengths in the presets are in the units of a 1920-wide design; the canvas is 1280 wide.
constexpr float kScale = 0.6666667f;

// Looks settings up by label in a table it only refers to, so the table must outlive it; those
// from defaults live as long as the process.
struct Reader {
    const Table& table;
    // The scale applies to a value that was found and not to the fallback, so a fallback must
    // already be in canvas units. An arrow width of 70 in the table gives 46.67, the same as the
    // fallback passed for it.
    float operator()(const std::string& label, float fallback, float scale = 1) const {
        auto found = table.find(label);
        return found == table.end() ? fallback : found->second * scale;
    }
    // Each channel falls back by itself. No preset has rows for "Color 2", so it comes out as the
    // white that render passes.
    Vec4 color(const std::string& name, Vec4 fallback) const {
        return {(*this)(name + ".Red", fallback[0]), (*this)(name + ".Green", fallback[1]),
                (*this)(name + ".Blue", fallback[2]), (*this)(name + ".Alpha", fallback[3])};
    }
};

// The graphic's whole JSON is part of the key, so a change to any property that toJson writes
// leads to a new image. The points are added separately because they are passed in beside the
// graphic.
std::string cacheKey(const Graphic& graphic, const std::vector<QPointF>& points, std::int64_t timeStep,
                     double progress) {
    Json json;
    toJson(json, graphic);
    // Replacing bad UTF-8 keeps a damaged text from making the marker undrawable.
    std::string key = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    key += ":";
    // The separators keep neighbouring numbers apart; without them 1 and 23 would read like 12 and
    // 3.
    for (const auto& p : points)
        key += keyNumber(p.x()) + "," + keyNumber(p.y()) + ";";
    return key + ":" + std::to_string(timeStep) + ":" + keyNumber(progress);
}

// 2^63: from here on 30·time no longer fits a signed 64-bit frame step.
constexpr double kStepLimit = 9223372036854775808.0;
// Compared with > before an insert, so the cache holds at most 13 images.
constexpr std::size_t kCacheLimit = 12;
// Slightly below π. Angles and their limits both use this value, so a cone of 360° has a half
// angle of exactly kPi and still passes the test a <= kPi in addVisionCone.
constexpr float kPi = 3.1415925f;

// The canvas pixels a marker can touch, from the uniforms the shader gets and the shader's own
// formulas: every layer's shape grown by the reach of its antialiasing and of its exponential
// glow or shadow. Outside it every layer's alpha stays below kInvisible, so the composed pixel
// rounds to zero in 8 bits even with all twelve rings stacked. Derivative widths are bounded
// by the Lipschitz constants of the distances they differentiate, with room to spare.
constexpr double kInvisible = 1e-4;
// The shader's fwidth adds the change per column to the change per row. A distance that changes by
// at most 1 in each gives at most 2, which this factor raises to 3.
constexpr double kDerivativeSlack = 1.5;

// How far past its start a glow strength·exp(−x/length) stays visible.
double glowReach(double strength, double length) {
    // Solves strength · exp(−x / length) = kInvisible for x. The team rings' glow has strength
    // 0.55 · 0.65 = 0.3575 and length 5.33, and stays visible for 5.33 · ln(3575) ≈ 43.6 pixels.
    strength = std::abs(strength);
    return strength > kInvisible ? length * std::log(strength / kInvisible) : 0;
}

// Gathers the union of the boxes that the layers report and turns it into a pixel rectangle at the
// end. It may come out larger than needed, but never smaller, since whatever lies outside is not
// drawn.
class CanvasBounds {
  public:
    // The box of `centre` ± `reach` in each direction.
    void add(double x, double y, double reachX, double reachY) {
        // Grows the union and never shrinks it, so boxes may overlap, repeat or come in any order.
        left_ = std::min(left_, x - reachX);
        top_ = std::min(top_, y - reachY);
        right_ = std::max(right_, x + reachX);
        bottom_ = std::max(bottom_, y + reachY);
    }
    // Stays set whatever is added later; a layer calls it when its formula gives no limit.
    void markUnbounded() { unbounded_ = true; }

    // Whole pixels on even rows and columns (the 2×2 quads the GPU takes derivatives over stay
    // whole), cut to the canvas; the whole canvas when a reach could not be bounded.
    QRect pixels() const {
        const QRect canvas(0, 0, 1280, 720);
        const double values[4] = {left_, top_, right_, bottom_};
        // An infinite reach ends up here as well, since it makes a side infinite.
        if (unbounded_ ||
            !std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); }))
            return canvas;
        if (left_ > right_) return QRect(0, 0, 2, 2); // nothing visible: a token region
        // A pixel is shaded at its centre, half a pixel in from its edges; one more pixel covers
        // the float rounding of the shader against these doubles.
        const auto low = [](double v, int limit) {
            // A left side of 101.2 becomes column 98: (101.2 − 1.5) / 2 is cut down to 49 and
            // doubled.
            return int(std::clamp(std::floor((v - 1.5) / 2) * 2, 0.0, double(limit)));
        };
        // The exclusive far side: 250.3 becomes 252, so column 251 is the last one drawn.
        const auto high = [](double v, int limit) {
            return int(std::clamp(std::ceil((v + 1.5) / 2) * 2, 0.0, double(limit)));
        };
        const int x0 = low(left_, 1280), y0 = low(top_, 720);
        const int x1 = high(right_, 1280), y1 = high(bottom_, 720);
        // A box wholly off the canvas collapses when clamped. It becomes one 2 × 2 quad, moved
        // back to start at 1278 or 718 at most, so the region is never empty and stays on the
        // canvas.
        if (x1 <= x0 || y1 <= y0) return QRect(std::min(x0, 1278), std::min(y0, 718), 2, 2);
        return QRect(x0, y0, x1 - x0, y1 - y0);
    }

  private:
    // The sides start inverted, so the first box added replaces all four.
    double left_ = INFINITY, top_ = INFINITY, right_ = -INFINITY, bottom_ = -INFINITY;
    bool unbounded_ = false;
};

// Reads the very floats the shader receives, widened to double, so rounding in the uniforms cannot
// make the bounds disagree with the drawing.
double component(const Vec4& v, int i) {
    return double(v[std::size_t(i)]);
}

// The counterpart of the shader's markerPoint: point 5 is in the third vector, in zw. The index is
// not checked, so callers must keep it from 0 to 11.
QPointF markerPoint(const MarkerUniforms& m, int i) {
    const Vec4* pairs[6] = {&m.points01, &m.points23, &m.points45, &m.points67, &m.points89, &m.pointsAB};
    const Vec4& v = *pairs[i / 2];
    return {component(v, 2 * (i % 2)), component(v, 2 * (i % 2) + 1)};
}

// Bounds directionalLayer. The cone is a circular sector on the ground, so the work is done in
// coordinates with the vertical squash undone, and rows are squashed again when a box is added.
void addVisionCone(CanvasBounds& bounds, const MarkerUniforms& m, const GroundUniforms& g) {
    const double P = std::clamp(component(g.vision, 2), 0.05, 1.0);
    const QPointF S(component(m.arrowEnds, 0), component(m.arrowEnds, 1));
    const QPointF E(component(m.arrowEnds, 2), component(m.arrowEnds, 3));
    // With P = 0.5, an end 100 pixels straight below the start lies 200 away on the ground.
    const double len = std::hypot(E.x() - S.x(), (E.y() - S.y()) / P);
    // The shader draws nothing for a cone shorter than 1. The negated test also catches NaN, for
    // which no box can be trusted to hold the result.
    if (!(len >= 1)) {
        if (std::isnan(len)) bounds.markUnbounded();
        return;
    }
    // Outside the cone's disc the signed distance is at least (radius − len)·P; it changes by at
    // most P per column and 1 per row, which bounds its derivative width.
    const double aa = std::max(0.7, kDerivativeSlack * (1 + P));
    // The strength multiplies the same factors as the shader's glow and line. For the preset that
    // is 0.15 · 0.35 · 0.75 ≈ 0.039, visible for about 19.9 pixels.
    const double glow =
        glowReach(component(m.look, 0) * 0.35 * component(m.tactics, 3) * component(m.tacticalColor, 3),
                  std::max(1.0, 5 * component(m.look, 2)));
    // Takes whichever goes further, the smoothed edge of the filled body or the outline with its
    // glow. With the preset at size 1 the outline wins, with about 0.7 + 19.9 = 20.6.
    const double reach = std::max(aa, std::abs(component(m.tactics, 2)) / 2 + std::max(aa, glow));
    // Outside the cone its distance is at least the distance to the sector (origin, two rims and
    // the arc between them); a cone angle outside 0…360° has the disc around S instead.
    const double a = component(g.vision, 0) / 2;
    // The shader multiplies ground distance by P before it compares, so a reach of 20.6 with P =
    // 0.5 spans 41.2 columns. The boxes multiply by P again for rows, which gives back 20.6.
    const double pad = reach / P;
    const double axis = std::atan2((E.y() - S.y()) / P, E.x() - S.x());
    const auto addRim = [&](double direction) {
        bounds.add(S.x() + len * std::cos(direction), S.y() + len * std::sin(direction) * P, pad, pad * P);
    };
    bounds.add(S.x(), S.y(), pad, pad * P);
    const bool sector = a >= 0 && a <= kPi;
    // A half angle above kPi or below zero is no sector, so the loop below adds all four axis
    // directions and thereby the box of the whole disc.
    if (sector) {
        addRim(axis - a);
        addRim(axis + a);
    }
    // The arc reaches furthest where it points along a canvas axis.
    for (int quarter = -4; quarter <= 4; ++quarter) {
        // The remainder is the shortest turn between this direction and the axis, so the test
        // holds across the wrap at ±π. The quarters from −4 to 4 visit each direction more than
        // once, which does not change the union.
        const double direction = quarter * kPi / 2;
        if (!sector || std::abs(std::remainder(direction - axis, 2 * double(kPi))) <= a) addRim(direction);
    }
}

// Bounds the lines and the filled polygon of markerAt, with the same mode and point-count
// conditions. A single point has neither, so it adds nothing.
void addLinesAndArea(CanvasBounds& bounds, const MarkerUniforms& m, int c) {
    const int mode = int(component(m.tactics, 1));
    const bool lines = (mode == 1 || mode == 2) && c >= 2;
    const bool area = mode == 2 && c >= 3;
    if (!lines && !area) return;
    double reach = 0;
    if (lines) {
        const double glow =
            glowReach(component(m.look, 0) * 0.65 * component(m.tactics, 3) * component(m.tacticalColor, 3),
                      std::max(1.0, 8 * component(m.look, 2)));
        // The 0.8 is the fixed half width of the shader's edge smoothing. For the team rings at
        // size 1 the line is 2 pixels wide, so the reach is 1 + 43.6 = 44.6.
        reach = std::abs(component(m.tactics, 2)) / 2 + std::max(0.8, glow);
    }
    // The area and its bands lie inside the polygon, so within the points' box.
    for (int i = 0; i < c; ++i) {
        // Boxes around the points are enough, because a segment never leaves the box of its two
        // ends.
        const QPointF p = markerPoint(m, i);
        bounds.add(p.x(), p.y(), reach, reach);
    }
}

// Bounds ringLayer for every point. It does not look at the ring size factors, which render sets
// to 1; a factor above 1 would need a larger reach here.
void addRings(CanvasBounds& bounds, const MarkerUniforms& m, int c) {
    if (int(component(m.arrowPath, 3)) != 1 || c == 0) return;
    const double segments = component(m.shape, 1);
    // A whole number of segments keeps the angular distance continuous where atan wraps;
    // anything else may smooth over any width.
    if (!(segments >= 1) || segments != std::floor(segments)) {
        // Covers NaN too, which fails the first comparison.
        bounds.markUnbounded();
        return;
    }
    const double P = std::max(component(m.geometry, 3), 1e-4); // the ring's vertical squash
    const double R = std::abs(component(m.geometry, 2));
    const double T = std::abs(component(m.shape, 0));
    const double glowScale = std::abs(component(m.look, 2));
    const double glow = std::abs(component(m.look, 0));
    // Segments alternate between the colours, so the stronger alpha covers both.
    const double colourAlpha = std::max(std::abs(component(m.color1, 3)), std::abs(component(m.color2, 3)));
    const double opacity = std::abs(component(m.look, 1));
    // In the unsquashed ring plane a column moves a pixel by 1 and a row by 1/P; the segment
    // distance grows at most 1 + π/segments per unit there, the orbit distance at most 1.
    const double step = 1 + 1 / P;
    const double segmentAa = std::max(0.7, kDerivativeSlack * (1 + kPi / segments) * step);
    const double orbitAa = std::max(0.7, kDerivativeSlack * step);
    // The coloured segments: outer edge at R + T / 2, then smoothing or glow. The preset at size 1
    // gives 50 + 6 + 43.6 = 99.6.
    const double segmentReach =
        R + T / 2 +
        std::max(segmentAa, glowReach(glow * 0.65 * colourAlpha * opacity, std::max(1.0, 8 * glowScale)));
    // The orbit line outside the segments, placed by the formula the shader uses for orbitRadius.
    // The preset at size 1 gives about 63.8 + 24.9 = 88.7, less than the segments reach; with
    // another glow or thickness the order can turn, so both are computed.
    const double orbitReach =
        R + 0.85 * T + 4 * glowScale + std::max(0.8, 0.075 * T) +
        std::max(orbitAa, glowReach(glow * 0.32 * colourAlpha * opacity, std::max(1.0, 5 * glowScale)));
    const double reach = std::max(segmentReach, orbitReach);
    for (int i = 0; i < c; ++i) {
        const QPointF p = markerPoint(m, i);
        // The ring is squashed vertically, and its reach with it: 99.6 columns but only about 14.9
        // rows at the preset squash of 0.15.
        bounds.add(p.x(), p.y(), reach, reach * P);
    }
}

// Bounds trajectoryLayer: the tube along the parabola, the head at the reached point and the
// shadow on the ground each add their own boxes.
void addArc(CanvasBounds& bounds, const MarkerUniforms& m) {
    if (int(component(m.arrowStyle, 0)) < 4) return;
    const double end = component(m.arrowPath, 1);
    // At zero progress the shader draws neither path nor shadow. A NaN progress is not caught by
    // render, so it is dealt with here.
    if (!(end > 0)) {
        if (std::isnan(end)) bounds.markUnbounded();
        return;
    }
    // The trail length limits how far back the tube is kept. With the value 1 that render passes,
    // it starts at 0 for any progress up to 1.
    const double begin = std::max(0.0, end - component(m.arrowPath, 2));
    const double height = component(m.arrowPath, 0);
    const QPointF S(component(m.arrowEnds, 0), component(m.arrowEnds, 1));
    const QPointF E(component(m.arrowEnds, 2), component(m.arrowEnds, 3));
    // At u = 0.5 the factor 4 · u · (1 − u) is 1, so the path rises by exactly the arc height; the
    // minus sign points up, as y grows downwards.
    const auto arcPoint = [&](double u) { return S + (E - S) * u + QPointF(0, -4 * height * u * (1 - u)); };
    const double width = std::abs(component(m.arrowShape, 0));
    const double taper = component(m.arrowShape, 3);
    // The tube and shadow narrow along the path; their widest point is at one of its ends.
    const double narrowing =
        std::max({1.0, std::abs(1 - 0.65 * taper * begin), std::abs(1 - 0.65 * taper * end)});
    const double strength = std::abs(component(m.arrowStyle, 3) * component(m.arrowColor, 3));

    // The tube: within its half width, its smoothing and its glow of the 64-piece path, whose
    // pieces lie in the box of their ends.
    const double tube = std::max(1.0, 0.18 * width) * narrowing;
    const double aa = std::max(0.75, kDerivativeSlack * (2 + tube));
    // The preset at size 1 has a tube 12 pixels wide, whose glow stays visible for 8.4 · ln(2400)
    // ≈ 65.4, so the reach is about 71.4.
    const double tubeReach = tube / 2 + std::max(aa, glowReach(0.24 * strength, std::max(1.0, 0.7 * tube)));
    // The same 64 pieces as in the shader, hence 65 points. Sampling fewer here could miss a bulge
    // of the drawn path.
    for (int k = 0; k <= 64; ++k) {
        const QPointF p = arcPoint(begin + (end - begin) * k / 64.0);
        bounds.add(p.x(), p.y(), tubeReach, tubeReach);
    }
    // The head: an arrow three tip widths long and wide ending at the tip.
    const QPointF tip = arcPoint(end);
    // The head's furthest corner lies 2.7 widths back and 1.5 to the side, about 3.09 widths from
    // the tip. The factor 3.4 covers that, and the extra pixel the smoothing of 0.75.
    const double headReach = 3.4 * tube + 1;
    bounds.add(tip.x(), tip.y(), headReach, headReach);

    if (component(m.fill, 3) > 0) {
        // The shadow along the chord, blurred more where the ball is higher.
        double elevation = 0;
        // The height over the chord peaks at u = 0.5, so the greatest one on the drawn part is at
        // either end or at the point nearest the middle.
        for (double u : {begin, end, std::clamp(0.5, begin, end)})
            elevation = std::max(elevation, std::abs(4 * height * u * (1 - u)));
        const double blur = std::max(1.5, 0.035 * width + 0.025 * elevation);
        // The preset at size 1 rises 173.3, which makes the blur 2.33 + 4.33 = 6.67 and the reach
        // 6 + 13.3 + 1 = 20.3.
        const double shadowReach = std::max(1.0, 0.09 * width) * narrowing + 2 * blur + 1;
        // The shadow follows the straight chord, so its two ends bound it however high the ball
        // path rises.
        for (double u : {begin, end}) {
            const QPointF p = S + (E - S) * u;
            bounds.add(p.x(), p.y(), shadowReach, shadowReach);
        }
    }
}

// Takes the same branches as the shader's markerAt: the cone alone, or the union of the other
// layers. A new layer in the shader needs its own call here.
QRect markerBounds(const MarkerUniforms& m, const GroundUniforms& g) {
    CanvasBounds bounds;
    if (int(component(g.space, 0)) == 4) {
        addVisionCone(bounds, m, g);
        return bounds.pixels();
    }
    // The shader clamps the count in the same way, since there is room for twelve points.
    const int c = std::clamp(int(component(m.tactics, 0)), 0, 12);
    addLinesAndArea(bounds, m, c);
    addRings(bounds, m, c);
    addArc(bounds, m);
    return bounds.pixels();
}

} // namespace

QVRToolsRenderer& QVRToolsRenderer::shared() {
    static QVRToolsRenderer renderer(gpu::GlThread::shared());
    return renderer;
}

// The GL thread may be null; render then returns nothing.
QVRToolsRenderer::QVRToolsRenderer(std::shared_ptr<gpu::GlThread> gl, Options options)
    : gl_(std::move(gl)), options_(options) {}

std::size_t QVRToolsRenderer::cachedImageCount() {
    std::lock_guard guard(lock_);
    return cache_.size();
}

// The tables are built together on the first call, whichever kind it asks for, and the reference
// returned stays valid for the life of the process. Other kinds get an empty table, with which
// Reader yields its fallbacks.
const std::unordered_map<std::string, float>& QVRToolsRenderer::defaults(GraphicKind kind) {
    static const Table teamFill = tableOf(GraphicKind::teamFill);
    static const Table teamRings = tableOf(GraphicKind::teamRings);
    static const Table visionCone = tableOf(GraphicKind::visionCone);
    static const Table loftedArc = tableOf(GraphicKind::loftedArc);
    static const Table none;
    switch (kind) {
    case GraphicKind::teamFill:
        return teamFill;
    case GraphicKind::teamRings:
        return teamRings;
    case GraphicKind::visionCone:
        return visionCone;
    case GraphicKind::loftedArc:
        return loftedArc;
    default:
        return none;
    }
}

// Checks the input, tries the cache, fills the uniforms from preset and graphic, bounds the result
// and draws it. Nothing is returned without a GL thread, without points, for a time that is not
// finite or too large, or when the GPU fails.
std::optional<RenderedMarker> QVRToolsRenderer::render(const Graphic& graphic,
                                                       const std::vector<QPointF>& points, double time,
                                                       double progress) {
    std::lock_guard guard(lock_);
    const std::size_t n = points.size();
    // The point check has to come first, as front() and back() below are undefined for an empty
    // vector, and the time check protects the conversion on the next line.
    if (!gl_ || n == 0 || !std::isfinite(time) || !(std::abs(30 * time) < kStepLimit)) return std::nullopt;
    const auto timeStep = std::int64_t(30 * time);
    const std::string key = cacheKey(graphic, points, timeStep, progress);
    // The region is stored with its image and holds for every hit, because the canvas points are
    // part of the key.
    if (auto hit = cache_.find(key); hit != cache_.end()) return hit->second;

    const Reader D{defaults(graphic.kind)};
    // Multiplies ring radius and thickness, line width and arrow width. The arc height, arrow
    // depth and area feather do not follow it.
    const float s = float(graphic.size);
    const float t = float(time);
    const QPointF first = points.front();
    const QPointF last = points.back();

    MarkerUniforms marker{};
    marker.color1 = D.color("Color 1", kOrange);
    marker.color2 = D.color("Color 2", {1, 1, 1, 1});
    // A preset size of 75 gives a ring radius of 75 · 2/3 = 50 canvas pixels at size 1; a
    // perspective of 15 squashes it to 0.15 of its height.
    marker.geometry = {float(first.x()), float(first.y()), D("Size", 50, kScale) * s,
                       D("Perspective", 15) / 100};
    // The speed is in turns per second: 0.35 takes a ring around once in about 2.9 seconds.
    marker.shape = {D("Thickness", 12, kScale) * s, D("Segments", 14), D("Gap", 36) / 100,
                    D("Rotation Speed", 0.35f) * t * 2 * kPi};
    marker.look = {D("Glow", 55) / 100, 1, 0.6666667f, 0};
    Vec4* pointVectors[6] = {&marker.points01, &marker.points23, &marker.points45,
                             &marker.points67, &marker.points89, &marker.pointsAB};
    // The six vectors hold twelve points; further ones are left out, though the last entry of the
    // list still sets the far end in arrowEnds.
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 12); ++i) {
        Vec4& v = *pointVectors[i / 2];
        v[2 * (i % 2)] = float(points[i].x());
        v[2 * (i % 2) + 1] = float(points[i].y());
    }
    // The count is passed uncut, and both the shader and markerBounds limit it to twelve.
    marker.tactics = {float(n), D("Line Mode", 0), D("Line Width", 2, kScale) * s,
                      D("Line Opacity", 100) / 100};
    // The hull count stays zero, and a graphic without its own shadow opacity gets 0.4.
    marker.fill = {D("Fill Opacity", 0) / 100, 0, 1,
                   graphic.shadowOpacity ? float(*graphic.shadowOpacity) : 0.4f};
    marker.tacticalColor = D.color("Line and Fill Color", kOrange);
    marker.arrowEnds = {float(first.x()), float(first.y()), float(last.x()), float(last.y())};
    marker.arrowShape = {D("Arrow Width", 46.666668f, kScale) * s, D("Arrow Head", 30) / 100,
                         D("Arrow Depth", 12, kScale), D("Ground Perspective", 45) / 100};
    marker.arrowStyle = {D("Arrow Style", 0), t, D("Arrow Spacing", 100, kScale), 1};
    // The graphic's colour is used for the ball path alone, and only when it has at least three
    // components; lines, areas and cones keep the preset colour.
    if (graphic.colorRGB && graphic.colorRGB->size() >= 3)
        marker.arrowColor = {float((*graphic.colorRGB)[0]), float((*graphic.colorRGB)[1]),
                             float((*graphic.colorRGB)[2]), 1};
    else
        marker.arrowColor = D.color("Arrow Color", kOrange);
    // The graphic's own arc height is taken as canvas pixels. The preset's is in design units and
    // is scaled, so 260 becomes 173.3.
    marker.arrowPath = {graphic.arcHeight ? float(*graphic.arcHeight) : D("Arc Height", 173.33333f, kScale),
                        float(progress), 1, D("Ring Style", 3)};
    marker.arcOptions = {0, 0, 0, t};

    GroundUniforms ground{};
    ground.space = {D("Space Shape", 0), D("Space Width", 466.66666f, kScale),
                    D("Space Height", 186.66666f, kScale), D("Space Feather", 2, kScale)};
    ground.viewport = {1280, 720, 0, 0};
    ground.ringSizes03 = ground.ringSizes47 = ground.ringSizes8B = {1, 1, 1, 1};
    // The graphic gives its angle in degrees and the shader wants radians; the fallback is 65°.
    ground.vision = {graphic.coneAngle ? float(*graphic.coneAngle * kPi / 180) : 1.134464f, 120, 0.5f, 0};
    // The phase grows by 0.65 per second. It moves the cone's waves as well as the bands of the
    // team area.
    ground.wave = {0.65f * t, 0.3f, 0.75f, 0.12f};

    // With a point count of zero the lines, the area and the rings all drop out, in the shader and
    // in the bounds. The shadow opacity in fill[3] must be left alone, since the ball path reads
    // it.
    if (graphic.kind == GraphicKind::loftedArc) {
        // Only the arc and its shadow.
        marker.look[1] = 0;
        marker.tactics = {0, 0, 0, 0};
        marker.fill[0] = 0;
        marker.arrowPath[3] = 3;
    }

    // The option trades the smaller region for drawing every pixel. The target stays 1280 × 720 in
    // both cases, so the uniforms keep canvas coordinates and need no shift.
    const QRect rect = options_.wholeCanvas ? QRect(0, 0, 1280, 720) : markerBounds(marker, ground);
    auto image = gl_->render(
        {&kToolsProgram,
         QSize(1280, 720),
         {gpu::UniformBlock::of("MarkerUniforms", marker), gpu::UniformBlock::of("GroundUniforms", ground)},
         rect});
    // Returning before the insert keeps a failure out of the cache, so a later call tries again.
    if (!image) return std::nullopt;
    RenderedMarker rendered{*image, rect};
    // During playback each time step brings a new key, so older images are soon of no more use and
    // are all dropped at once.
    if (cache_.size() > kCacheLimit) cache_.clear();
    cache_.emplace(key, rendered);
    return rendered;
}

} // namespace zb
