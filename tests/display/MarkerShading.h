/*
 * Works out the colour a marker should have at one pixel and measures how far a rendered image
 * strays from it. compare walks the image, builds a Fragment for each probed pixel and passes it
 * to a callback, a role arrowPixel or toolsPixel can fill once its inputs are bound. toolsPixel is
 * the entry for the other shapes: it returns the cone alone, or layers line, area, bands, rings
 * and arc with over. The shapes mostly rest on a distance in pixels, negative inside, that
 * smoothstep turns into a soft edge as wide as Fragment::fwidth reports. Nothing is kept between
 * calls, and pixels pass between functions premultiplied.
 */
#pragma once

// A CPU evaluation of the tactical-marker shaders, pixel by pixel in double precision, to check
// the GPU images against. It follows the shading formulas independently of the GLSL text; the
// only GPU detail it copies is how derivatives are taken: per 2×2 pixel quad of the GL
// framebuffer (whose rows count from the bottom), as differences to the quad's other column and
// row.

#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zb::test::shading {

struct V2 {
    double x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline V2 operator-(V2 a, V2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline V2 operator*(V2 a, double k) {
    return {a.x * k, a.y * k};
}
// Divides component by component, not by a length; conePixel uses it to undo a squash that acts on
// y alone.
inline V2 operator/(V2 a, V2 b) {
    return {a.x / b.x, a.y / b.y};
}
inline double dot(V2 a, V2 b) {
    return a.x * b.x + a.y * b.y;
}
inline double length(V2 a) {
    return std::sqrt(dot(a, a));
}

struct V3 {
    double r = 0, g = 0, b = 0;
};
inline V3 operator+(V3 a, V3 b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline V3 operator*(V3 a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
inline V3 operator/(V3 a, double k) {
    return {a.r / k, a.g / k, a.b / k};
}
inline V3 mix(V3 a, V3 b, double t) {
    return a * (1 - t) + b * t;
}
// Keeps a brightened colour within 0 to 1 before it is multiplied by alpha; bandsPixel needs this
// because its pulse can lift a channel above 1.
inline V3 clamp01(V3 a) {
    return {std::clamp(a.r, 0.0, 1.0), std::clamp(a.g, 0.0, 1.0), std::clamp(a.b, 0.0, 1.0)};
}
const V3 kWhite{1, 1, 1};

struct V4 {
    double x = 0, y = 0, z = 0, w = 0;
    V3 rgb() const { return {x, y, z}; }
    V2 xy() const { return {x, y}; }
    V2 zw() const { return {z, w}; }
};
inline V4 mix(V4 a, V4 b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// Premultiplied colour.
struct Pixel {
    // Already multiplied by a, so it must not be scaled by alpha again when layers are combined.
    V3 rgb;
    double a = 0;
};
inline Pixel premultiplied(V3 colour, double alpha) {
    return {colour * alpha, alpha};
}
// Source-over for premultiplied layers: the bottom shows through by what the top leaves uncovered.
// With alpha 0.5 over alpha 0.5 the result is 0.5 + 0.5 · 0.5 = 0.75. A default Pixel is fully
// clear and leaves the other layer unchanged.
inline Pixel over(Pixel top, Pixel bottom) {
    return {top.rgb + bottom.rgb * (1 - top.a), top.a + bottom.a * (1 - top.a)};
}

// The edges must differ, since their distance is the divisor; callers with computed edges mostly
// hold them apart with std::max. Halfway between the edges the result is 0.5, so a shape edge at
// distance 0 with a range of -aa to aa is half covered.
inline double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}
inline double fract(double x) {
    return x - std::floor(x);
}
constexpr double kTau = 6.28318531;

// A pixel of a target `height` rows high, with the derivative rule of the GPU.
struct Fragment {
    int x = 0, y = 0, height = 0;
    V2 p() const { return {x + 0.5, y + 0.5}; }
    // |∂f/∂x| + |∂f/∂y| over the 2×2 quad holding this pixel.
    double fwidth(const std::function<double(V2)>& f) const {
        // Clearing the lowest bit gives the quad's left column. Rows are paired after flipping to
        // GL order, which matters when the height is odd: with height 5, rows 4 and 3 form a quad
        // (GL rows 0 and 1), then 2 and 1, and row 0 pairs with row -1 outside the image. Pairing
        // from the top would give different derivatives there.
        const int qx = x & ~1;
        const int glRow = height - 1 - y;
        const int quadBottom = height - 1 - (glRow & ~1); // top-left row of the quad's first GL row
        const double py = y + 0.5;
        const double px = x + 0.5;
        const double dx = f({qx + 1.5, py}) - f({qx + 0.5, py});
        // The quad's upper row has its centre at quadBottom - 0.5 and its lower row at quadBottom
        // + 0.5. The sign of the difference does not matter, as only absolute values are summed.
        const double dy = f({px, quadBottom - 0.5}) - f({px, quadBottom + 0.5});
        return std::abs(dx) + std::abs(dy);
    }
};

// The position along the segment is clamped to its ends, so points beyond them measure to the
// nearest end. The 1e-12 floor makes a segment of zero length act as the point a instead of
// dividing by zero.
inline double segmentDistance(V2 p, V2 a, V2 b) {
    const V2 ab = b - a;
    const double t = std::clamp(dot(p - a, ab) / std::max(dot(ab, ab), 1e-12), 0.0, 1.0);
    return length(p - a - ab * t);
}

// Signed distance to the seven-point arrow outline (shaft 0.4 of the width, head from
// len·(1 − head) to the tip at x = len), negative inside by the even-odd rule.
inline double arrowDistance(V2 q, double len, double width, double head) {
    // The head takes the last `head` part of the length: len 100 and head 0.3 put its base at x =
    // 70.
    const double n = len * (1 - head);
    const V2 v[7] = {{0, -0.2 * width}, {n, -0.2 * width}, {n, -0.5 * width}, {len, 0},
                     {n, 0.5 * width},  {n, 0.2 * width},  {0, 0.2 * width}};
    double d = 1e20;
    bool inside = false;
    for (int i = 0; i < 7; ++i) {
        const V2 a = v[(i + 6) % 7];
        const V2 b = v[i];
        d = std::min(d, segmentDistance(q, a, b));
        // The edge counts only when its ends lie on different sides of q.y, which also keeps the
        // divisor a.y - b.y away from zero. Each crossing to the right of q flips the state.
        if ((b.y > q.y) != (a.y > q.y) && q.x < (a.x - b.x) * (q.y - b.y) / (a.y - b.y) + b.x)
            inside = !inside;
    }
    return inside ? -d : d;
}

// ---- the straight arrow ----

struct ArrowInputs {
    // As arrowPixel reads them: arrowEnds holds the tail in xy and the tip in zw; arrowShape is
    // width, head share of the length, depth and taper; arrowStyle is mode in x, highlight
    // position in y and opacity in w.
    V4 arrowEnds, arrowShape, arrowStyle, arrowColor;
};

// Modes 2 and 3 add their own shading to the plain face of mode 1, and any mode but 1 also gets
// the moving highlight. Colour stays unmultiplied until the last line, and may pass 1 there
// because compare clamps it.
inline Pixel arrowPixel(const ArrowInputs& in, const Fragment& fragment) {
    const int mode = int(in.arrowStyle.x);
    const V2 A = in.arrowEnds.xy();
    const V2 B = in.arrowEnds.zw();
    const double len = length(B - A);
    // An arrow shorter than one pixel has no usable direction, so this return also guards the
    // division by len below.
    if (mode == 0 || len < 1 || in.arrowStyle.w <= 0) return {};
    const V2 axis = (B - A) * (1 / len);
    const V2 normal{-axis.y, axis.x};
    auto local = [&](V2 p) { return V2{dot(p - A, axis), dot(p - A, normal)}; };
    auto widthAt = [&](V2 q) {
        double w = in.arrowShape.x;
        // The taper grows along the arrow: with arrowShape.w at 0.4 the width is 80% halfway and
        // 60% at the tip.
        if (mode == 3) w *= 1 - in.arrowShape.w * std::clamp(q.x / len, 0.0, 1.0);
        return w;
    };
    // Recomputes the width at the point it is given, so the derivative taken by fwidth includes
    // the taper and not just the distance.
    auto sdAt = [&](V2 p) {
        const V2 q = local(p);
        return arrowDistance(q, len, widthAt(q), in.arrowShape.y);
    };
    const V2 q = local(fragment.p());
    const double w = widthAt(q);
    const double sd = sdAt(fragment.p());
    const double aa = std::max(0.7, fragment.fwidth(sdAt));
    const double face = 1 - smoothstep(-aa, aa, sd);
    V3 c = in.arrowColor.rgb();
    double alpha = face;
    const double depth = in.arrowShape.z;
    if (mode == 2) {
        // The drop is set in picture space, down and slightly right, then turned into the arrow's
        // frame, so the side falls the same way on screen whichever way the arrow points.
        const V2 drop{0.35 * depth, depth};
        const V2 dropLocal{dot(drop, axis), dot(drop, normal)};
        // The extruded side is the strongest coverage among eight copies of the outline, shifted
        // in equal steps up to the full drop.
        double side = 0;
        for (int k = 1; k <= 8; ++k)
            side = std::max(
                side,
                1 - smoothstep(-aa, aa, arrowDistance(q - dropLocal * (k / 8.0), len, w, in.arrowShape.y)));
        const double bevel = 1 - smoothstep(0, std::max(1.0, 0.09 * w), -sd);
        const double light = 0.84 + 0.22 * std::clamp(-q.y / std::max(1.0, w) + 0.5, 0.0, 1.0);
        c = mix(c * light, kWhite, 0.36 * bevel);
        // The side shows only where the face leaves room. The colour is the average of both
        // weighted by coverage, so it must be divided by the total again; the floor avoids 0/0
        // where neither covers.
        const double total = face + side * (1 - face);
        c = (c * face + in.arrowColor.rgb() * (0.27 * side * (1 - face))) / std::max(total, 0.0001);
        alpha = total;
    } else if (mode == 3) {
        // Fades with distance on both sides of the outline, so it darkens the inner edge and,
        // through the alpha below, also leaves a faint halo outside the face.
        const double rim = std::exp(-std::abs(sd) / std::max(1.0, 0.18 * depth));
        const double shade = 0.52 + 0.25 * smoothstep(-w / 2, w / 2, q.y);
        c = mix(in.arrowColor.rgb() * shade, V3{0.025, 0.025, 0.025}, 0.72 * rim);
        // Peaks on the outline itself and reaches zero two pixels to either side.
        const double lip = (1 - smoothstep(0, 2, sd)) * smoothstep(-2, 0, sd);
        c = mix(c, V3{0.75, 0.75, 0.75}, 0.24 * lip);
        alpha = std::max(face, 0.35 * rim);
    }
    if (mode != 1) {
        // The highlight is centred where q.x / len equals arrowStyle.y, for example a quarter of
        // the way along at 0.25. Negative cosines are cut to zero first, because the even power
        // would otherwise add a second highlight half a length away.
        const double sweep =
            std::pow(std::max(0.0, std::cos(kTau * (q.x / std::max(1.0, len) - in.arrowStyle.y))), 12);
        c = mix(c, kWhite, 0.18 * sweep);
    }
    alpha *= in.arrowStyle.w * in.arrowColor.w;
    return premultiplied(c, alpha);
}

// ---- the tools markers ----

struct ToolsInputs {
    // For the rings, geometry.z is the radius and geometry.w the vertical squash; shape is
    // thickness, number of segments, gap share and rotation; look is glow strength, opacity and
    // glow size. The line, cone and area parts reuse some of look.
    V4 color1, color2, geometry, shape, look;
    std::vector<V2> points; // at most 12
    // tactics is point count, line mode, line width and line opacity; fill.x is the area or cone
    // opacity and fill.w the arc's shadow strength. arrowPath is the arc's rise, its leading end
    // and trail length from 0 to 1, and in w the ring switch. arrowEnds serves the arc, or the
    // cone's axis.
    V4 tactics, fill, tacticalColor, arrowEnds, arrowShape, arrowStyle, arrowColor, arrowPath;
    // space.x equal to 4 selects the cone and space.w is the area's inner fade width. vision.x is
    // the cone's full opening angle and vision.z its squash; wave is phase, period as a share of
    // the cone's length, strength and crest share of a period.
    V4 space, viewport, vision, wave;
    double ringSize = 1;
};

// Draws one ring around C, made of a segmented band and a thin orbit line outside it. The factor k
// scales radius, thickness and glow together but leaves the squash alone.
inline Pixel ringPixel(const ToolsInputs& in, const Fragment& fragment, V2 C, double k) {
    if (int(in.arrowPath.w) != 1) return {};
    const double R = in.geometry.z * k;
    const double T = in.shape.x * k;
    const double g = in.look.z * k;
    // Stretches y so that the ellipse on screen becomes a circle and the rest can work with a
    // plain radius and angle.
    auto squashed = [&](V2 p) {
        V2 q = p - C;
        q.y /= std::max(in.geometry.w, 1e-4);
        return q;
    };
    auto sdAt = [&](V2 p) {
        const V2 q = squashed(p);
        const double r = length(q);
        const double angle = std::atan2(q.y, q.x) - in.shape.w;
        const double phase = fract(angle / kTau + 1) * in.shape.y;
        const double local = fract(phase);
        // Distance past the end of a segment, as arc length. With a gap share of 0.2 a segment
        // covers 0.1 to 0.9 of its cell; at 0.05, with 8 cells and radius 100, this gives 0.05 ·
        // 0.785 · 100, about 3.9. Being symmetric about the cell's middle, it does not jump from
        // one cell to the next, which keeps fwidth steady.
        const double angular =
            (std::abs(local - 0.5) - 0.5 * (1 - in.shape.z)) * (kTau / in.shape.y) * std::max(r, 1.0);
        // The larger of the two distances is the overlap of segment and band: a point must be
        // inside both to be negative.
        return std::max(angular, std::abs(r - R) - T / 2);
    };
    const double orbitRadius = R + 0.85 * T + 4 * g;
    const double halfWidth = std::max(0.8, 0.075 * T);
    auto orbitAt = [&](V2 p) { return std::abs(length(squashed(p)) - orbitRadius) - halfWidth; };

    const V2 q = squashed(fragment.p());
    const double r = length(q);
    const double theta = std::atan2(q.y, q.x);
    const double angle = theta - in.shape.w;
    const double cell = std::floor(fract(angle / kTau + 1) * in.shape.y);
    const double sd = sdAt(fragment.p());
    const double aa = std::max(fragment.fwidth(sdAt), 0.7);
    const double core = 1 - smoothstep(-aa, aa, sd);
    const double glow = in.look.x * 0.65 * std::exp(-std::max(sd, 0.0) / std::max(1.0, 8 * g));
    // Even cells take color1 and odd ones color2, so an odd number of segments puts two of the
    // same colour side by side.
    const V4 segment = std::fmod(cell, 2.0) < 0.5 ? in.color1 : in.color2;
    const double alpha = std::clamp(core + glow * (1 - core), 0.0, 1.0) * segment.w * in.look.y;
    const double bevel = std::clamp((r - R) / std::max(1.0, T) * 0.5 + 0.5, 0.0, 1.0);
    const double sweep = std::pow(std::max(0.0, std::cos(angle)), 24);
    V3 colour = mix(segment.rgb() * (0.65 + 0.35 * bevel), kWhite, 0.7 * sweep);

    const double od = orbitAt(fragment.p());
    const double oa = std::max(0.7, fragment.fwidth(orbitAt));
    const double orbit = 1 - smoothstep(-oa, oa, od);
    const double orbitGlow = in.look.x * 0.32 * std::exp(-std::max(od, 0.0) / std::max(1.0, 5 * g));
    // theta is not rotated, so the accent turns against the ring at 0.65 of its speed, while the
    // sweep above turns with it.
    const double accent = std::pow(std::max(0.0, std::cos(theta + 0.65 * in.shape.w)), 14);
    const double cover = std::clamp(orbit * (0.35 + 0.65 * accent) + orbitGlow, 0.0, 1.0);
    const V4 detail = mix(in.color1, in.color2, accent);
    const double extra = cover * detail.w * in.look.y;
    // Places the orbit line beneath the ring's band, then divides the colour by the total because
    // premultiplied expects it unmultiplied.
    const double total = alpha + extra * (1 - alpha);
    colour = (colour * alpha + detail.rgb() * (extra * (1 - alpha))) / std::max(total, 0.00001);
    return premultiplied(colour, total);
}

// Fills the pixel with slanted stripes at the given alpha. The dark part of the pattern is opaque
// too, as only the colour drops to zero there.
inline Pixel bandsPixel(const ToolsInputs& in, const Fragment& fragment, double alpha) {
    // Counts stripes. Both axes divide by the viewport width, so the slant does not depend on its
    // height; at a width of 1800 one period spans 200 pixels across. Derivatives are taken of this
    // continuous value, not of its fraction, which would jump at each period.
    auto uAt = [&](V2 p) { return 9 * p.x / in.viewport.x + 5.05 * p.y / in.viewport.x + 0.95 * in.wave.x; };
    const double u = uAt(fragment.p());
    const double f = fract(u);
    const double aa = std::max(fragment.fwidth(uAt), 0.0015);
    const double band = 1 - (smoothstep(0.56 - aa, 0.56 + aa, f) - smoothstep(0.91 - aa, 0.91 + aa, f));
    const double separator = std::max(1 - smoothstep(0.016, 0.016 + 2 * aa, std::abs(f - 0.56)),
                                      1 - smoothstep(0.016, 0.016 + 2 * aa, std::abs(f - 0.91)));
    const V3 base{std::max(in.tacticalColor.x, 0.0), std::max(in.tacticalColor.y, 0.0),
                  std::max(in.tacticalColor.z, 0.0)};
    const double top = std::max({base.r, base.g, base.b});
    // Scales the colour until its strongest channel is 1, with a fixed orange for near black where
    // the ratio would mean little. Blending 30% back, (0.5, 0.25, 0) becomes (0.85, 0.425, 0).
    V3 vivid = top < 0.08 ? V3{1, 0.54, 0} : base / top;
    vivid = mix(vivid, base, 0.3);
    V3 colour = mix(vivid * band, kWhite, 0.92 * separator);
    const double pulse = 0.5 + 0.5 * std::sin(kTau * u + kTau * in.wave.x);
    colour = clamp01(colour + vivid * (band * (0.08 + 0.10 * pulse)));
    return premultiplied(colour, alpha);
}

// Zero outside and on the outline, rising to 1 at space.w pixels inside it. Fewer than three
// points enclose nothing.
inline double areaCoverage(const ToolsInputs& in, V2 p, int c) {
    if (c < 3) return 0;
    bool inside = false;
    double d = 1e20;
    for (int i = 0; i < c; ++i) {
        const V2 a = in.points[i];
        const V2 b = in.points[(i + 1) % c];
        d = std::min(d, segmentDistance(p, a, b));
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside ? smoothstep(0, std::max(0.5, in.space.w), d) : 0;
}

// Draws a sector with its apex at arrowEnds.xy, measured in a space where the squash is undone, so
// its far edge is a true arc there and part of an ellipse on screen.
inline Pixel conePixel(const ToolsInputs& in, const Fragment& fragment) {
    const double P = std::clamp(in.vision.z, 0.05, 1.0);
    const V2 squash{1, P};
    const V2 S = in.arrowEnds.xy();
    // With a squash of 0.5, an end 50 pixels straight below the apex gives a length of 100.
    const V2 delta = (in.arrowEnds.zw() - S) / squash;
    const double len = length(delta);
    if (len < 1) return {};
    const V2 axis = delta * (1 / len);
    const V2 side{-axis.y, axis.x};
    const double a = in.vision.x / 2;
    const V2 rim{len * std::cos(a), len * std::sin(a)};
    auto localAt = [&](V2 p) {
        const V2 v = (p - S) / squash;
        return V2{dot(v, axis), dot(v, side)};
    };
    auto sdAt = [&](V2 p) {
        const V2 q = localAt(p);
        // The cone is symmetric about its axis, so folding y to positive leaves a single straight
        // edge and a single corner to measure.
        const V2 qa{q.x, std::abs(q.y)};
        const double radius = length(qa);
        const bool angular = qa.x >= radius * std::cos(a);
        const bool inside = angular && radius <= len;
        // Within the opening angle the arc is measured by radius; outside it the nearest point of
        // the arc is its corner. Multiplying by P turns the result into screen pixels along y;
        // along x it comes out shorter.
        const double d =
            std::min(segmentDistance(qa, {0, 0}, rim), angular ? std::abs(radius - len) : length(qa - rim));
        return (inside ? -d : d) * P;
    };
    auto travelAt = [&](V2 p) { return length(localAt(p)); };

    const double sd = sdAt(fragment.p());
    const double aa = std::max(0.7, fragment.fwidth(sdAt));
    const double body = 1 - smoothstep(-aa, aa, sd);
    const double filled = body * in.fill.x * in.tacticalColor.w;
    const double edge = std::abs(sd) - in.tactics.z / 2;
    const double outline = 1 - smoothstep(-aa, aa, edge);
    const double glow = in.look.x * 0.35 * std::exp(-std::max(edge, 0.0) / std::max(1.0, 5 * in.look.z));
    const double line =
        std::clamp(outline + glow * (1 - outline), 0.0, 1.0) * in.tactics.w * in.tacticalColor.w;
    const double alpha = line + filled * (1 - line);
    const Pixel base = premultiplied(in.tacticalColor.rgb(), alpha);
    if (in.wave.z <= 0) return base;

    const double travel = travelAt(fragment.p());
    const double period = std::max(1.0, len * in.wave.y);
    // Signed distance to the nearest crest, in periods. With length 200, wave.y 0.5 and phase
    // 0.25, crests lie at 25 and 125, so travel 30 gives 0.05, or 5 units. A growing phase moves
    // the crests away from the apex.
    const double cycle = fract(travel / period - in.wave.x + 0.5) - 0.5;
    const double dist = std::abs(cycle) * period;
    const double hw = std::max(0.5, 0.5 * period * in.wave.w);
    const double core = 1 - smoothstep(hw, hw + std::max(0.5, fragment.fwidth(travelAt)), dist);
    const double halo = 0.45 * std::exp(-std::max(dist - hw, 0.0) / std::max(1.0, 1.8 * hw));
    // Hides the waves at the apex and fades them out over the last 22% before the rim, so crests
    // do not appear or vanish abruptly.
    const double fade = smoothstep(0, 0.07, travel / len) * (1 - smoothstep(0.78, 1, travel / len));
    const double waveAlpha = std::clamp(core + halo * (1 - core), 0.0, 1.0) * in.wave.z * body * fade *
                             in.tacticalColor.w * std::max(in.fill.x, in.tactics.w);
    const V3 waveColour = mix(in.tacticalColor.rgb(), kWhite, 0.65 * core);
    return over(premultiplied(waveColour, waveAlpha), base);
}

// Draws the stretch of a raised curve from begin to end, with a head at its leading end and a
// shadow on the straight line below.
inline Pixel arcPixel(const ToolsInputs& in, const Fragment& fragment) {
    const double end = in.arrowPath.y;
    if (end <= 0) return {};
    const double begin = std::max(0.0, end - in.arrowPath.z);
    const V2 S = in.arrowEnds.xy();
    const V2 E = in.arrowEnds.zw();
    // A straight run from S to E lifted by a parabola: at u = 0.5 the factor 4 · 0.5 · 0.5 is 1,
    // so arrowPath.x is the greatest rise. Minus y is up.
    auto point = [&](double u) { return S + (E - S) * u + V2{0, -4 * in.arrowPath.x * u * (1 - u)}; };
    struct Nearest {
        double d, u;
    };
    // Measures against 64 straight pieces of the visible stretch and also returns the position
    // along the curve, which the taper and the tail fade need. More or fewer pieces would shift
    // the distances slightly.
    auto nearest = [&](V2 p) {
        Nearest best{1e20, begin};
        V2 previous = point(begin);
        for (int k = 1; k <= 64; ++k) {
            const double u0 = begin + (end - begin) * (k - 1) / 64.0;
            const double u1 = begin + (end - begin) * k / 64.0;
            const V2 next = point(u1);
            const V2 ab = next - previous;
            const double t = std::clamp(dot(p - previous, ab) / std::max(dot(ab, ab), 1e-12), 0.0, 1.0);
            const double d = length(p - previous - ab * t);
            if (d < best.d) best = {d, u0 + (u1 - u0) * t};
            previous = next;
        }
        return best;
    };
    const double baseWidth = std::max(1.0, 0.18 * in.arrowShape.x);
    auto sdAt = [&](V2 p) {
        const Nearest n = nearest(p);
        return n.d - baseWidth * (1 - 0.65 * in.arrowShape.w * n.u) / 2;
    };
    const V2 p = fragment.p();
    const Nearest n = nearest(p);
    const double w = baseWidth * (1 - 0.65 * in.arrowShape.w * n.u);
    const double sd = n.d - w / 2;
    const double aa = std::max(0.75, fragment.fwidth(sdAt));
    const double body = 1 - smoothstep(-aa, aa, sd);
    const double glow = 0.24 * std::exp(-std::max(sd, 0.0) / std::max(1.0, 0.7 * w));
    const double radial = std::clamp(n.d / std::max(1.0, w / 2), 0.0, 1.0);
    // Shades the line like a round tube, full brightness in the middle and 0.55 at the edge.
    const double light = 0.55 + 0.45 * std::sqrt(std::max(0.0, 1 - radial * radial));
    V3 colour = in.arrowColor.rgb() * light;
    double alpha = std::clamp(body + glow * (1 - body), 0.0, 1.0);

    const V2 tip = point(end);
    const V2 direction = tip - point(std::max(begin, end - 0.01));
    // Without a visible stretch there is no direction to normalise, so the head is left out.
    if (length(direction) > 0.001) {
        const double headLength = 3 * w;
        const V2 axis = direction * (1 / length(direction));
        const V2 normal{-axis.y, axis.x};
        // Moves the origin back by the head's length, so that the outline's tip at x = headLength
        // lands on the curve's end.
        const V2 q{dot(p - tip, axis) + headLength, dot(p - tip, normal)};
        const double head = 1 - smoothstep(-0.75, 0.75, arrowDistance(q, headLength, 3 * w, 0.9));
        colour = mix(colour, in.arrowColor.rgb(), head);
        alpha = std::max(alpha, head);
    }
    // The tail fades only once it has left the start; until then the curve begins at full
    // strength.
    if (begin > 0) alpha *= smoothstep(begin, begin + 0.06, n.u);
    alpha *= in.arrowStyle.w * in.arrowColor.w;

    double shadow = 0;
    if (in.fill.w > 0) {
        const V2 c0 = S + (E - S) * begin;
        const V2 chord = (S + (E - S) * end) - c0;
        const double t = std::clamp(dot(p - c0, chord) / std::max(dot(chord, chord), 1e-12), 0.0, 1.0);
        const double ug = begin + (end - begin) * t;
        const double distance = length(p - c0 - chord * t);
        // The higher the curve is above this spot, the wider and fainter the shadow: an elevation
        // of 300 leaves exp(-1/3), about 72%.
        const double elevation = std::abs(4 * in.arrowPath.x * ug * (1 - ug));
        const double blur = std::max(1.5, 0.035 * in.arrowShape.x + 0.025 * elevation);
        const double width = std::max(1.0, 0.09 * in.arrowShape.x) * (1 - 0.65 * in.arrowShape.w * ug);
        const double coverage = 1 - smoothstep(width, width + 2 * blur, distance);
        shadow = coverage * in.fill.w * 0.65 * std::exp(-elevation / 900) * in.arrowStyle.w * in.arrowColor.w;
    }
    // The shadow is black, so it adds to alpha and contributes nothing to the premultiplied
    // colour.
    return {colour * alpha, alpha + shadow * (1 - alpha)};
}

inline Pixel toolsPixel(const ToolsInputs& in, const Fragment& fragment) {
    if (int(in.space.x) == 4) return conePixel(in, fragment);
    // Limits the count to the points present, so the loops below cannot read past the vector.
    const int c = std::clamp(int(in.tactics.x), 0, int(in.points.size()));
    const int m = int(in.tactics.y);
    const V2 p = fragment.p();
    // Stays huge when the mode draws no line or there are fewer than two points, which takes both
    // core and glow to zero.
    double d = 1e20;
    if (m == 1 || m == 2) {
        for (int i = 0; i + 1 < c; ++i)
            d = std::min(d, segmentDistance(p, in.points[i], in.points[i + 1]));
        if (m == 2 && c >= 2) d = std::min(d, segmentDistance(p, in.points[c - 1], in.points[0]));
    }
    const double edge = d - in.tactics.z / 2;
    const double core = 1 - smoothstep(-0.8, 0.8, edge);
    const double glow = in.look.x * 0.65 * std::exp(-std::max(edge, 0.0) / std::max(1.0, 8 * in.look.z));
    const double la = std::clamp(core + glow * (1 - core), 0.0, 1.0) * in.tactics.w * in.tacticalColor.w;
    const double coverage = m == 2 ? areaCoverage(in, p, c) : 0;
    const double fa = coverage * in.fill.x * in.tacticalColor.w;
    const double ta = la + fa * (1 - la);
    Pixel flat = premultiplied(in.tacticalColor.rgb(), ta);
    // Coverage is already part of fa and enters again here, so the stripes fade faster than the
    // plain fill near the outline: at coverage 0.5 they have a quarter of full strength, the fill
    // half.
    if (fa > 0) flat = over(bandsPixel(in, fragment, fa * coverage), flat);
    // Rings of later points lie over earlier ones; line and area stay below them all and the arc
    // goes on top.
    Pixel rings;
    for (int i = 0; i < c; ++i)
        rings = over(ringPixel(in, fragment, in.points[i], in.ringSize), rings);
    const Pixel base = over(rings, flat);
    const Pixel arc = int(in.arrowStyle.x) >= 4 ? arcPixel(in, fragment) : Pixel{};
    return over(arc, base);
}

// ---- comparing ----

struct Comparison {
    int probes = 0;
    int mismatches = 0; // probes with a channel off by more than the tolerance
    int worst = 0;      // largest channel difference
    std::string firstMismatches;
};

// Compares `image` with `expected` at every `step`-th pixel in both directions (offset so both
// columns and rows of the 2×2 quads are probed).
inline Comparison compare(const QImage& image, const std::function<Pixel(const Fragment&)>& expected,
                          int step, int tolerance) {
    // step must be positive. The expected values are premultiplied, so image.pixel has to return
    // premultiplied channels as well. An empty image yields no mismatches but also no probes, so
    // the probe count tells whether anything was compared.
    Comparison result;
    for (int y = 0; y < image.height(); y += step)
        for (int x = (y / step) % 2; x < image.width(); x += step) {
            const Pixel e = expected({x, y, image.height()});
            const QRgb got = image.pixel(x, y);
            const int want[4] = {int(std::lround(std::clamp(e.rgb.r, 0.0, 1.0) * 255)),
                                 int(std::lround(std::clamp(e.rgb.g, 0.0, 1.0) * 255)),
                                 int(std::lround(std::clamp(e.rgb.b, 0.0, 1.0) * 255)),
                                 int(std::lround(std::clamp(e.a, 0.0, 1.0) * 255))};
            const int have[4] = {qRed(got), qGreen(got), qBlue(got), qAlpha(got)};
            int diff = 0;
            for (int k = 0; k < 4; ++k)
                diff = std::max(diff, std::abs(want[k] - have[k]));
            ++result.probes;
            result.worst = std::max(result.worst, diff);
            if (diff > tolerance) {
                // Every mismatch is counted, but only the first five are written out, to keep the
                // message short.
                if (++result.mismatches <= 5)
                    result.firstMismatches += " (" + std::to_string(x) + "," + std::to_string(y) + ") want " +
                                              std::to_string(want[0]) + "/" + std::to_string(want[1]) + "/" +
                                              std::to_string(want[2]) + "/" + std::to_string(want[3]) +
                                              " got " + std::to_string(have[0]) + "/" +
                                              std::to_string(have[1]) + "/" + std::to_string(have[2]) + "/" +
                                              std::to_string(have[3]) + ";";
            }
        }
    return result;
}

} // namespace zb::test::shading
