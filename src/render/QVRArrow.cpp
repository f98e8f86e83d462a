/*
 * Renders a straight arrow into a small image and reports the canvas rectangle that image covers.
 * A render call finds the raster rectangle first, then describes the arrow relative to that
 * rectangle as a text key, and goes to the GPU only when the cache has no image under that key.
 * The rectangle and the shader's uniforms take the drawn tip from the same helper, so both follow
 * the draw progress alike. The cache is the state that calls share, and one mutex guards it, held
 * during the GPU work too.
 */
#include "render/QVRArrow.h"

#include "platform/gpu/FullScreenPass.h"
#include "platform/gpu/GlThread.h"
#include "render/Finite.h"
#include "render/KeyNumber.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zb {

namespace {

using gpu::Vec4;

// The std140 twins of the shader's uniform blocks below; the GL thread refuses a block whose
// size differs from the compiled one.
struct ArrowUniforms {
    // The members follow the order of MarkerUniforms in the program text, because the bytes are
    // matched by position and not by name.
    Vec4 arrowEnds;  // start xy, reached end zw (raster pixels, origin top left)
    Vec4 arrowShape; // width, head fraction, depth, taper
    Vec4 arrowStyle; // mode, time, repeat period, opacity
    Vec4 arrowColor;
    Vec4 look;
    Vec4 tactics;
    Vec4 fill;
    Vec4 tacticalColor;
};
// Eight vec4 members of 16 bytes each; std140 puts no padding between vec4s, so the C++ layout and
// the shader's agree.
static_assert(sizeof(ArrowUniforms) == 128);

struct ArrowGroundUniforms {
    Vec4 space;
    Vec4 vision;
    Vec4 wave;
};
static_assert(sizeof(ArrowGroundUniforms) == 48);

// Each pixel is turned into arrow space, with x along the shaft and y across it, and shaded by its
// signed distance to the seven-point outline. The y of gl_FragCoord is flipped first, because the
// uniforms count rows from the top. Mode 0, a reached length under one pixel or zero opacity gives
// a transparent pixel. The result is premultiplied.
const gpu::FragmentProgram kArrowProgram{"tactical arrow", R"glsl(
layout(std140) uniform MarkerUniforms {
    vec4 arrowEnds;
    vec4 arrowShape;
    vec4 arrowStyle;
    vec4 arrowColor;
    vec4 look;
    vec4 tactics;
    vec4 fill;
    vec4 tacticalColor;
};
layout(std140) uniform GroundUniforms {
    vec4 space;
    vec4 vision;
    vec4 wave;
};
uniform vec2 targetSize;
out vec4 fragColor;

const float TAU = 6.28318531;

float segmentDistance(vec2 p, vec2 a, vec2 b) {
    vec2 ab = b - a;
    float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-12), 0.0, 1.0);
    return length(p - a - ab * t);
}

// Signed distance to the arrow outline (negative inside) in arrow space: the shaft runs along x
// from 0, 0.4 of the width thick, and the head widens to the full width at n and ends in the
// tip at x = len.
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

vec4 arrowLayer(vec2 p) {
    int mode = int(arrowStyle.x);
    vec2 A = arrowEnds.xy;
    vec2 B = arrowEnds.zw;
    float len = length(B - A);
    if (mode == 0 || len < 1.0 || arrowStyle.w <= 0.0) return vec4(0.0);
    vec2 axis = (B - A) / len;
    vec2 normal = vec2(-axis.y, axis.x);
    vec2 q = vec2(dot(p - A, axis), dot(p - A, normal));
    float w = arrowShape.x;
    if (mode == 3) w *= 1.0 - arrowShape.w * clamp(q.x / len, 0.0, 1.0);
    float sd = arrowDistance(q, len, w, arrowShape.y);
    float aa = max(0.7, fwidth(sd));
    float face = 1.0 - smoothstep(-aa, aa, sd);
    vec3 c = arrowColor.rgb;
    float alpha = face;
    float depth = arrowShape.z;

    if (mode == 2) {
        // The side wall: the face dropped towards the lower right in eight steps.
        vec2 drop = vec2(0.35 * depth, depth);
        vec2 dropLocal = vec2(dot(drop, axis), dot(drop, normal));
        float side = 0.0;
        for (int k = 1; k <= 8; ++k) {
            float moved = arrowDistance(q - dropLocal * (float(k) / 8.0), len, w, arrowShape.y);
            side = max(side, 1.0 - smoothstep(-aa, aa, moved));
        }
        float bevel = 1.0 - smoothstep(0.0, max(1.0, 0.09 * w), -sd);
        float light = 0.84 + 0.22 * clamp(-q.y / max(1.0, w) + 0.5, 0.0, 1.0);
        c = mix(c * light, vec3(1.0), 0.36 * bevel);
        float total = face + side * (1.0 - face);
        c = (c * face + arrowColor.rgb * 0.27 * side * (1.0 - face)) / max(total, 0.0001);
        alpha = total;
    } else if (mode == 3) {
        float rim = exp(-abs(sd) / max(1.0, 0.18 * depth));
        float shade = 0.52 + 0.25 * smoothstep(-w / 2.0, w / 2.0, q.y);
        c = mix(arrowColor.rgb * shade, vec3(0.025), 0.72 * rim);
        float lip = (1.0 - smoothstep(0.0, 2.0, sd)) * smoothstep(-2.0, 0.0, sd);
        c = mix(c, vec3(0.75), 0.24 * lip);
        alpha = max(face, 0.35 * rim);
    }
    if (mode != 1) {
        // A light band travelling along the arrow once per second of material time.
        float sweep = pow(max(0.0, cos(TAU * (q.x / max(1.0, len) - arrowStyle.y))), 12.0);
        c = mix(c, vec3(1.0), 0.18 * sweep);
    }
    alpha *= arrowStyle.w * arrowColor.a;
    return vec4(c * alpha, alpha);
}

void main() {
    vec2 p = vec2(gl_FragCoord.x, targetSize.y - gl_FragCoord.y);
    fragColor = arrowLayer(p);
}
)glsl"};

// Rounding first takes halves away from zero, where "%.0f" alone would take 2.5 to "2". The
// largest double prints as 309 digits, so 400 characters are enough.
std::string rounded(double v) {
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", std::round(v));
    return text;
}

// The name goes into the cache key, so two styles with the same geometry never share an image.
const char* caseName(ArrowStyle style) {
    switch (style) {
    case ArrowStyle::passing:
        return "passing";
    case ArrowStyle::extruded:
        return "extruded";
    case ArrowStyle::flowing:
        return "flowing";
    case ArrowStyle::inset:
        return "inset";
    case ArrowStyle::drawPass:
        return "drawPass";
    }
    return "";
}

// The number the shader compares in arrowStyle.x. Styles that map to 0 come out as a fully
// transparent image, not as a failure.
float mode(ArrowStyle style) {
    switch (style) {
    case ArrowStyle::extruded:
        return 2;
    case ArrowStyle::flowing:
        return 1;
    case ArrowStyle::inset:
        return 3;
    case ArrowStyle::passing:
    case ArrowStyle::drawPass:
        return 0;
    }
    return 0;
}

// A finite double can still overflow a float: 1e300 becomes infinity, which the shader could not
// place.
bool finiteAsFloat(double v) {
    return std::isfinite(float(v));
}

// Progress is clamped, so the tip never passes either end. From (100, 100) to (500, 300) at
// progress 0.25 it is (200, 150).
QPointF reachedEnd(QPointF start, QPointF end, double progress) {
    return start + (end - start) * std::clamp(progress, 0.0, 1.0);
}

// Beyond this magnitude 30·time no longer fits a signed 64-bit frame step.
constexpr double kTimeLimit = 153722867280912930.0;
constexpr std::size_t kArrowCacheLimit = 6;

} // namespace

// The static is built on the first call, and C++ makes that initialisation happen once even when
// threads race for it.
QVRArrowRenderer& QVRArrowRenderer::shared() {
    static QVRArrowRenderer renderer(gpu::GlThread::shared());
    return renderer;
}

QVRArrowRenderer::QVRArrowRenderer(std::shared_ptr<gpu::GlThread> gl) : gl_(std::move(gl)) {}

// Takes the lock that render holds, so it waits for a drawing in progress.
std::size_t QVRArrowRenderer::cachedImageCount() {
    std::lock_guard guard(lock_);
    return cache_.size();
}

// From (100, 100) to (300, 200) at size 1 and full progress the margin is 75, and the rectangle
// starts at (25, 25) and measures 350 × 250.
std::optional<QRectF> QVRArrowRenderer::rasterRect(QPointF start, QPointF end, double size, double progress) {
    // This has to come before the range test: a NaN size is neither below 0.2 nor above 4 and
    // would pass it.
    if (!finite(start) || !finite(end) || !std::isfinite(size) || !std::isfinite(progress))
        return std::nullopt;
    if (size < 0.2 || size > 4) return std::nullopt;
    const QPointF e = reachedEnd(start, end, progress);
    // Rounding to thousandths keeps float noise from adding a pixel: 200.0000001 + 150 would be
    // rounded up to 351 instead of 350.
    const QPointF d(std::round((e.x() - start.x()) * 1000) / 1000,
                    std::round((e.y() - start.y()) * 1000) / 1000);
    // The floor of 40 holds for sizes below about 0.53. At size 1 the margin of 75 leaves room for
    // the head's half width of 23.3 and a side wall 12 deep.
    const double m = std::ceil(std::max(75 * size, 40.0));

    const double x = std::min(start.x(), e.x()) - m;
    const double y = std::min(start.y(), e.y()) - m;
    const double w = std::ceil(std::abs(d.x()) + 2 * m);
    const double h = std::ceil(std::abs(d.y()) + 2 * m);
    // Intersection with the canvas grown by the margin; touching edges count as empty.
    const double left = std::max(x, -m);
    const double top = std::max(y, -m);
    const double right = std::min(x + w, 1280 + m);
    const double bottom = std::min(y + h, 720 + m);
    // An arrow from x = 1500 to 1600 at size 1 has left 1425 and right 1355, so it gives no
    // rectangle. The negated form rejects NaN as well.
    if (!(right > left) || !(bottom > top)) return std::nullopt;
    // Only the size is made whole; the top left may stay fractional. The int conversions in render
    // therefore lose nothing.
    const QRectF rect(left, top, std::ceil(right - left), std::ceil(bottom - top));
    // The canvas plus the largest margin on both sides: size 4 gives 300, hence 1280 + 600 by 720
    // + 600.
    if (rect.width() > 1880 || rect.height() > 1320) return std::nullopt;
    return rect;
}

std::optional<RenderedArrow> QVRArrowRenderer::render(QPointF start, QPointF end, double size,
                                                      ArrowStyle style, double time, double progress) {
    // With two threads asking for the same arrow, the second waits here and then finds the first
    // one's image.
    std::lock_guard guard(lock_);
    // The time is checked before the conversion to a 64-bit step below, since converting a double
    // that does not fit is undefined.
    if (!gl_ || !std::isfinite(time) || std::abs(time) >= kTimeLimit) return std::nullopt;
    const auto rect = rasterRect(start, end, size, progress);
    if (!rect) return std::nullopt;
    const int width = int(rect->width());
    const int height = int(rect->height());

    const QPointF e = reachedEnd(start, end, progress);
    // Ends in raster pixels: with the rectangle at (25, 25), a start of (100, 100) becomes (75,
    // 75). They may lie outside the raster when the arrow leaves the canvas.
    const QPointF a = start - rect->topLeft();
    const QPointF b = e - rect->topLeft();
    if (!finiteAsFloat(a.x()) || !finiteAsFloat(a.y()) || !finiteAsFloat(b.x()) || !finiteAsFloat(b.y()))
        return std::nullopt;

    // Cut towards zero: 1.05 s gives step 31.
    const auto timeStep = std::int64_t(30 * time);
    // The key holds the arrow's vector and its place within the raster, but not its place on the
    // canvas, so an arrow shifted as a whole can reuse an image.
    const std::string key = rounded(1000 * (e.x() - start.x())) + ":" + rounded(1000 * (e.y() - start.y())) +
                            ":" + keyNumber(a.x()) + ":" + keyNumber(a.y()) + ":" + std::to_string(width) +
                            "x" + std::to_string(height) + ":" + keyNumber(size) + ":" + caseName(style) +
                            ":" + std::to_string(timeStep);
    // The rectangle is the one computed by this call and not a stored one, because the cached
    // image may have been drawn for another place.
    if (auto hit = cache_.find(key); hit != cache_.end()) return RenderedArrow{hit->second, *rect};

    const float s = float(size);
    const float t = float(time);
    // At size 1 the shaft is 0.4 · 46.67 = 18.7 pixels thick, and an arrow 200 long has a head of
    // 60. The taper of 0.45 acts in mode 3 alone, where the width falls to 55 % at the tip.
    const ArrowUniforms marker{
        .arrowEnds = {float(a.x()), float(a.y()), float(b.x()), float(b.y())},
        .arrowShape = {46.666668f * s, 0.3f, 12 * s, 0.45f},
        .arrowStyle = {mode(style), t, 100 * s, 1},
        .arrowColor = {1, 0.578105f, 0, 1},
        .look = {0.15f, 0, 0.6666667f, 0},
        .tactics = {0, 0, 1.3333334f, 0.75f},
        .fill = {0.22f, 0, 0, 0},
        .tacticalColor = {1, 0.578105f, 0, 1},
    };
    const ArrowGroundUniforms ground{
        .space = {5, 0, 0, 0},
        .vision = {1.134464f, 53.333336f * s, 0.5f, 8},
        .wave = {0.65f * t, 0.3f, 0.75f, 0.12f},
    };
    auto image = gl_->render(
        {&kArrowProgram,
         QSize(width, height),
         {gpu::UniformBlock::of("MarkerUniforms", marker), gpu::UniformBlock::of("GroundUniforms", ground)}});
    // A failure is not stored, so the next call with the same key tries the GPU again.
    if (!image) return std::nullopt;

    // The key changes with every time step, so an animated arrow keeps adding images; emptying the
    // whole cache bounds that without tracking their age.
    if (cache_.size() > kArrowCacheLimit) cache_.clear();
    cache_.emplace(key, *image);
    return RenderedArrow{*image, *rect};
}

} // namespace zb
