/*
 * Finds an overlay's pose at a time, applies an edit to its keys or its static fields, and lays
 * out its rectangle on the canvas. Evaluation and editing both read the keys through
 * overlayPoseAt, so an edit starts from the pose evaluatedImage gives. Interpolation needs the
 * keys in ascending time, which recording a key restores by sorting. Centres are fractions of the
 * canvas, while rectangles are in canvas units.
 */
#include "materials/ImageTransform.h"

#include "model/TextLayout.h"
#include "titles/OverlayAccess.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zb {

namespace {

constexpr double kOverlayCanvasW = 1280;
constexpr double kOverlayCanvasH = 720;
// Two key times closer than this are the same key: an edit replaces it.
constexpr double kEditReplacesKeyWithin = 0.000001;

struct OverlayPose {
    Point centre;
    double size = 1;
    std::optional<double> rotation; // absent: the graphic's own (boundary key without rotation)
};

Point overlayCentre(const Graphic& g) {
    return g.points.empty() ? Point{0.5, 0.5} : g.points.front();
}

// The keys applied at `t`. A time that is not a number counts as before the first key, so a
// broken clock can never index past the keys.
OverlayPose overlayPoseAt(const Graphic& g, const std::vector<ImageTransformKey>& keys, double t) {
    const double r0 = g.rotation.value_or(0);
    if (keys.empty()) return {overlayCentre(g), g.size, r0};
    if (!(t > keys.front().time) || t >= keys.back().time) {
        const ImageTransformKey& key = !(t > keys.front().time) ? keys.front() : keys.back();
        return {key.position, key.scale, key.rotation};
    }
    // Here t lies after the first key and before the last, so b is found and has a predecessor.
    // With a->time <= t < b->time the divisor is above zero: keys at 1 s and 3 s give f = 0.25 at
    // 1.5 s.
    const auto b = std::ranges::find_if(keys, [t](const ImageTransformKey& key) { return t < key.time; });
    const auto a = std::prev(b);
    const double f = (t - a->time) / (b->time - a->time);
    // Angles don't take the short way round: halfway from 350 to 10 degrees is 180.
    const double ra = a->rotation.value_or(r0);
    const double rb = b->rotation.value_or(r0);
    return {{a->position.x + (b->position.x - a->position.x) * f,
             a->position.y + (b->position.y - a->position.y) * f},
            a->scale + (b->scale - a->scale) * f,
            ra + (rb - ra) * f};
}

double clampedTo(double v, double low, double high) {
    return std::clamp(v, low, high);
}

// Has to run before clamping, because a clamp does not stop a NaN.
double orShown(double value, double shown) {
    return std::isfinite(value) ? value : shown;
}

} // namespace

Graphic evaluatedImage(const Graphic& g, double t) {
    const auto motion = overlayMotion(g);
    if (!motion) return g;
    const OverlayPose pose = overlayPoseAt(g, motion->keys, t);
    Graphic out = g;
    out.points = {pose.centre};
    out.size = pose.size;
    // A boundary key without rotation leaves the graphic's own in place.
    if (pose.rotation) out.rotation = pose.rotation;
    return out;
}

double largestOverlaySize(const Graphic& g) {
    const auto motion = overlayMotion(g);
    if (!motion || motion->keys.empty()) return g.size;
    double largest = motion->keys.front().scale;
    for (const ImageTransformKey& key : motion->keys)
        largest = std::max(largest, key.scale);
    return largest;
}

Graphic imageTransformEdited(const Graphic& g, Point position, double scale, double t,
                             std::optional<double> rotation) {
    auto motion = overlayMotion(g);
    if (!motion) return g;
    const double r0 = g.rotation.value_or(0);
    // The pose before the edit is the baseline: it stands in for values that are not finite, and
    // changes to existing keys are measured from it.
    const OverlayPose shown = overlayPoseAt(g, motion->keys, t);
    const double re = shown.rotation.value_or(r0);
    const double rn = rotation && std::isfinite(*rotation) ? clampedTo(*rotation, -360, 360) : re;
    const double s = clampedTo(orShown(scale, shown.size), 0.2, 4);
    const Point p{clampedTo(orShown(position.x, shown.centre.x), -3, 3),
                  clampedTo(orShown(position.y, shown.centre.y), -3, 3)};

    Graphic out = g;
    std::vector<ImageTransformKey>& keys = motion->keys;
    if (motion->autoKeyframe) {
        const double v = std::isfinite(t) && t >= 0 ? t : 0;
        // The first recorded edit also plants the old pose at 0, so an edit at 2 s leaves a motion
        // from 0 to 2 s. For an edit at 0 the next step removes it again.
        if (keys.empty()) keys.push_back({0, overlayCentre(g), g.size, r0});
        std::erase_if(
            keys, [v](const ImageTransformKey& k) { return std::abs(k.time - v) < kEditReplacesKeyWithin; });
        keys.push_back({v, p, s, rn});
        std::ranges::stable_sort(keys, {}, &ImageTransformKey::time);
    } else {
        if (!keys.empty()) {
            // Scaling is by ratio: going from 2 to 3 turns a key of 1 into 1.5, while a key of 3
            // stops at 4 instead of 4.5.
            const double ratio = shown.size > 0 ? s / shown.size : 1;
            for (ImageTransformKey& k : keys) {
                k.position = {clampedTo(k.position.x + (p.x - shown.centre.x), -3, 3),
                              clampedTo(k.position.y + (p.y - shown.centre.y), -3, 3)};
                k.scale = clampedTo(k.scale * ratio, 0.2, 4);
                // Gives the key a rotation of its own, so the new static rotation set below cannot
                // turn it a second time.
                k.rotation = clampedTo(k.rotation.value_or(r0) + (rn - re), -360, 360);
            }
        }
        out.points = {p};
        out.size = s;
        if (g.imageMaterial) out.rotation = rn;
    }
    setOverlayMotion(out, std::move(*motion));
    return out;
}

QRectF imageRect(const Graphic& g) {
    double w = 0;
    double h = 0;
    if (g.timelineText) {
        w = g.textWidth.value_or(defaultTimelineTextWidth) * g.size;
        // The copy's wrap width already includes the size: 400 at size 1.5 wraps at 600.
        Graphic text = g;
        text.kind = GraphicKind::text;
        text.textWidth = w;
        // The block height, at least one line of the text's size.
        h = TextLayout::height(text);
    } else if (g.imageMaterial) {
        const ImageMaterial& m = *g.imageMaterial;
        const double vw = (1 - m.cropLeft - m.cropRight) * double(m.width);
        const double vh = (1 - m.cropTop - m.cropBottom) * double(m.height);
        if (!(vw > 0) || !(vh > 0)) return {};
        // The tighter side decides: 1000 × 2000 visible pixels at size 1 give min(1.28, 0.36), so
        // 360 × 720.
        const double k = std::min(kOverlayCanvasW / vw, kOverlayCanvasH / vh) * g.size;
        w = vw * k;
        h = vh * k;
    } else {
        return {};
    }
    const Point c = overlayCentre(g);
    return {c.x * kOverlayCanvasW - w / 2, c.y * kOverlayCanvasH - h / 2, w, h};
}

Point rotatedImagePoint(const Graphic& g, Point p, bool inverse) {
    if (!g.imageMaterial) return p;
    double theta = g.rotation.value_or(0) * std::numbers::pi / 180;
    if (inverse) theta = -theta;
    const QPointF c = imageRect(g).center();
    // Turned in canvas units, since fractions of unequal sides would skew the angle. With y down,
    // 90 degrees takes a point 100 right of the centre to 100 below it.
    const double dx = p.x * kOverlayCanvasW - c.x();
    const double dy = p.y * kOverlayCanvasH - c.y();
    const double cs = std::cos(theta);
    const double sn = std::sin(theta);
    return {(c.x() + dx * cs - dy * sn) / kOverlayCanvasW, (c.y() + dx * sn + dy * cs) / kOverlayCanvasH};
}

} // namespace zb
