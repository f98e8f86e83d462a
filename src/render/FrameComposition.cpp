// Renderer::draw: one output frame of one clip, for the viewer, the export, the transitions and
// the story thumbnails alike.

#include "render/Renderer.h"

#include "clips/ClipTransform.h"
#include "ghost/GhostReplayRenderer.h"
#include "ghost/PlayerMovement.h"
#include "materials/MaterialLayerOrder.h"
#include "render/ColorSpotAndBroadcastRing.h"
#include "render/DrawingToolkit.h"
#include "render/Finite.h"
#include "render/MaterialEntranceEffects.h"
#include "render/OverlayDrawing.h"
#include "render/PixelMath.h"
#include "render/PixelRows.h"
#include "render/ScaledImage.h"
#include "render/ZoomLens.h"
#include "repair/PlayerRepairComposition.h"
#include "scoreboard/Scoreboard.h"
#include "titles/OpeningTitleStyle.h"
#include "titles/TitleTiming.h"
#include "tracking/TrackingEvaluation.h"
#include "tracking/Trail.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <tuple>

namespace zb::Renderer {

namespace {

constexpr double fallbackSourceFPS = 30;
constexpr double zoomEntranceSeconds = 0.45;
constexpr double passDrawingArrowSeconds = 0.8;

class SavedState {
  public:
    explicit SavedState(QPainter& painter) : painter_(painter) { painter_.save(); }
    ~SavedState() { painter_.restore(); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

  private:
    QPainter& painter_;
};

bool finitePositive(double v) {
    return std::isfinite(v) && v > 0;
}

double effectiveFPS(double sourceFPS) {
    return finitePositive(sourceFPS) ? sourceFPS : fallbackSourceFPS;
}

double effectiveSpeed(double speed) {
    return std::isfinite(speed) && speed >= 0.1 && speed <= 8 ? speed : 1;
}

// The clip's zoom about the canvas centre and its shift in fractions of the canvas. A transform
// that cannot be drawn (not finite, no scale) shows the picture untransformed.
QTransform clipTransform(const Segment& segment) {
    if (!segment.clipTransform) return {};
    const ClipTransform& t = *segment.clipTransform;
    if (!std::isfinite(t.scale) || !(t.scale > 0) || !std::isfinite(t.x) || !std::isfinite(t.y)) return {};
    const double s = t.scale;
    return QTransform(s, 0, 0, s, ((1 - s) / 2 + t.x) * canvasWidth, ((1 - s) / 2 + t.y) * canvasHeight);
}

// The clip as the per-kind drawing reads it, with the pitch mapping switched off: tracked and
// pitch-anchored points are already video points. Only the small fields are copied; the
// materials and recordings of the clip are not needed to draw one material.
Segment flatCopy(const Segment& segment) {
    Segment flat;
    flat.id = segment.id;
    flat.kind = segment.kind;
    flat.mediaID = segment.mediaID;
    flat.startFrame = segment.startFrame;
    flat.endFrame = segment.endFrame;
    flat.clipTransform = segment.clipTransform;
    flat.speed = segment.speed;
    flat.hold = segment.hold;
    flat.storyID = segment.storyID;
    flat.playerMask = segment.playerMask;
    flat.pitch = segment.pitch;
    flat.perspective = false;
    flat.materialLayerOrderVersion = segment.materialLayerOrderVersion;
    flat.titleCard = segment.titleCard;
    return flat;
}

const QImage* spriteFor(const FrameInputs& frame, const Uuid& id) {
    if (!frame.sprites) return nullptr;
    const auto found = frame.sprites->find(id);
    return found == frame.sprites->end() ? nullptr : &found->second;
}

const PlayerGroundRepair::Patch* patchFor(const FrameInputs& frame, const Uuid& id) {
    if (!frame.repairs) return nullptr;
    const auto found = frame.repairs->find(id);
    return found == frame.repairs->end() ? nullptr : &found->second;
}

bool spansClips(const Graphic& graphic) {
    return graphic.kind == GraphicKind::openingTitle && graphic.openingTitle &&
           graphic.openingTitle->spansClips == true;
}

const RenderedTimelineTitle* spanningTitle(const FrameInputs& frame, const Uuid& owner,
                                           const Uuid& graphicID) {
    for (const RenderedTimelineTitle& title : *frame.spanningTitles)
        if (title.ownerID == owner && title.graphic.id == graphicID) return &title;
    return nullptr;
}

void drawSpanningTitle(QPainter& c, const RenderedTimelineTitle& title, double fps,
                       const std::optional<Uuid>& editingTitle) {
    OpeningTitleRenderer::draw(c, title.graphic, timelineTitleDisplayTime(title, fps, editingTitle),
                               title.graphic.opacity.value_or(1));
}

// Repair activation of one layer item: the repair being edited shows its patch at the
// material's opacity whatever the time, so the user sees the ground being edited; every other
// repair follows its material's timing and cross-fade.
std::optional<PlayerRepairComposition::Active> repairActivation(const MaterialLayerTransitionItem& item,
                                                                const FrameInputs& frame) {
    const Graphic& g = item.graphic;
    const PlayerGroundRepair::Patch* patch = patchFor(frame, g.id);
    if (frame.editingRepair == g.id && g.eraseOriginal == true && g.pitchCover && patch)
        return PlayerRepairComposition::Active{*patch, g.opacity.value_or(1)};
    const double fade = item.added && g.kind == GraphicKind::playerErase ? 1.0 : item.alpha;
    return PlayerRepairComposition::active(g, patch, frame.localTime, fade);
}

// One pixel of a cut run laid on the target: the run's pixel `d` with the mask's coverage `m`
// taken away, source over `o`.
inline QRgb cutOver(QRgb d, QRgb m, QRgb o) {
    const QRgb v = byteMultiply(d, 255 - qAlpha(m));
    const uint a = qAlpha(v);
    return a == 255 ? v : v + byteMultiply(o, 255 - a);
}

#if defined(__SSE2__)
// Four pixels' channels as 16-bit lanes (two pixels per register): each channel times the
// matching 0…255 factor, divided by 255 and rounded, as byteMultiply does.
inline __m128i mul255(__m128i x, __m128i a) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, a), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Each pixel's alpha lane copied to its four lanes.
inline __m128i alphas(__m128i x) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
// mul255 on 32 lanes: (t × 257) >> 16 is (t + (t >> 8)) >> 8 for every t these products reach.
__attribute__((target("avx512bw"))) inline __m512i mul255(__m512i x, __m512i a) {
    return _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(x, a), _mm512_set1_epi16(128)),
                              _mm512_set1_epi16(257));
}

__attribute__((target("avx512bw"))) inline __m512i alphas(__m512i x) {
    return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// cutOver on channels as 16-bit lanes. Where the mask is clear it is the run's pixel over the
// target; where the run is empty it leaves the target as it is.
__attribute__((target("avx512bw"))) inline __m512i cutOverChannels(__m512i d16, __m512i m16, __m512i o16) {
    const __m512i full = _mm512_set1_epi16(255);
    const __m512i v = mul255(d16, _mm512_sub_epi16(full, alphas(m16)));
    return _mm512_add_epi16(v, mul255(o16, _mm512_sub_epi16(full, alphas(v))));
}

// Sixteen pixels of cutOverRow.
__attribute__((target("avx512bw"))) inline __m512i cutOver(__m512i dv, __m512i mv, __m512i ov) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i low =
        cutOverChannels(_mm512_unpacklo_epi8(dv, zero), _mm512_unpacklo_epi8(mv, zero), _mm512_unpacklo_epi8(ov, zero));
    const __m512i high =
        cutOverChannels(_mm512_unpackhi_epi8(dv, zero), _mm512_unpackhi_epi8(mv, zero), _mm512_unpackhi_epi8(ov, zero));
    return _mm512_packus_epi16(low, high);
}

// cutOverRow sixteen pixels at a time: whole vectors with plain loads and stores, which stream
// faster than masked ones, and the row's end under a lane mask.
__attribute__((target("avx512bw"))) void cutOverRowAvx512(QRgb* d, const QRgb* m, QRgb* o, int n) {
    const __m512i zero = _mm512_setzero_si512();
    int x = 0;
    for (; n - x >= 16; x += 16) {
        const __m512i dv = _mm512_loadu_si512(d + x);
        if (!_mm512_test_epi32_mask(dv, dv)) continue;
        _mm512_storeu_si512(d + x, zero);
        _mm512_storeu_si512(o + x, cutOver(dv, _mm512_loadu_si512(m + x), _mm512_loadu_si512(o + x)));
    }
    if (x < n) {
        const auto lanes = static_cast<__mmask16>((1u << (n - x)) - 1);
        const __m512i dv = _mm512_maskz_loadu_epi32(lanes, d + x);
        _mm512_mask_storeu_epi32(d + x, lanes, zero);
        _mm512_mask_storeu_epi32(o + x, lanes,
                                 cutOver(dv, _mm512_maskz_loadu_epi32(lanes, m + x), _mm512_maskz_loadu_epi32(lanes, o + x)));
    }
}
#endif

// cutOver across a row of `n` pixels, leaving the run's row cleared for its next use. The run's
// empty pixels, most of its box, are passed over.
void cutOverRow(QRgb* d, const QRgb* m, QRgb* o, int n) {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool avx512 = __builtin_cpu_supports("avx512bw");
    if (avx512) return cutOverRowAvx512(d, m, o, n);
#endif
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const auto half = [&](__m128i d16, __m128i m16, __m128i o16) {
        const __m128i v = mul255(d16, _mm_sub_epi16(full, alphas(m16)));
        return _mm_add_epi16(v, mul255(o16, _mm_sub_epi16(full, alphas(v))));
    };
    const auto over = [&](__m128i d16, __m128i o16) {
        return _mm_add_epi16(d16, mul255(o16, _mm_sub_epi16(full, alphas(d16))));
    };
    for (; x + 4 <= n; x += 4) {
        auto* at = reinterpret_cast<__m128i*>(d + x);
        const __m128i dv = _mm_loadu_si128(at);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(dv, zero)) == 0xffff) continue;
        _mm_storeu_si128(at, zero);
        const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x));
        const __m128i ov = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + x));
        __m128i low, high;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(mv, 24), zero)) == 0xffff) {
            // No player here: the run's pixels go over the frame as they are.
            low = over(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(ov, zero));
            high = over(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(ov, zero));
        } else {
            low = half(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(mv, zero), _mm_unpacklo_epi8(ov, zero));
            high =
                half(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(mv, zero), _mm_unpackhi_epi8(ov, zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < n; ++x)
        if (d[x]) {
            o[x] = cutOver(d[x], m[x], o[x]);
            d[x] = 0;
        }
}

// Materials that pass under players are drawn into a transparency layer that the protection
// mask then cuts where players are. Consecutive ones share one layer: cutting the run once is
// the same as cutting each of them wherever the mask is fully on or off, and saves a full-frame
// layer per material, which would cost more than the materials themselves. The mask is made on
// first use, so a frame without such materials never makes one.
//
// Materials cover little of the frame. Those that tell where they drew (drew()) spare the
// search of the layer for it; the mask is made, and the cut done, only there.
class UnderPlayers {
  public:
    UnderPlayers(QPainter& c, std::function<std::optional<QImage>(const QRect&)> makeMask)
        : c_(c), withClip_(c.transform()), makeMask_(std::move(makeMask)) {}
    ~UnderPlayers() { close(); }
    UnderPlayers(const UnderPlayers&) = delete;
    UnderPlayers& operator=(const UnderPlayers&) = delete;

    // Where a material of `kind` is drawn: the open run for kinds under players when there is
    // a mask, else the canvas itself (ending any open run first, so it lies under this one).
    QPainter& painterFor(GraphicKind kind) {
        if (!materialUsesPlayerProtection(kind)) {
            close();
            return c_;
        }
        if (!maskMade_) {
            // Whether there is a mask at all; its pixels are made at the cut, only where the
            // run painted.
            mask_ = makeMask_(QRect(0, 0, 1, 1));
            maskArea_ = QRect(0, 0, 1, 1);
            maskMade_ = true;
        }
        if (!mask_) return c_;
        if (!layer_) {
            layer_.emplace(c_, 1.0);
            drawn_ = QRegion();
            anywhere_ = false;
        }
        anywhere_ = anywhere_ || untold_;
        untold_ = true;
        return layer_->painter();
    }

    // Where the material just given the run's painter drew, in that painter's present units;
    // none for anywhere. A material that does not tell may have drawn anywhere.
    void drew(const std::optional<QRectF>& extent) {
        if (!layer_ || !untold_) return;
        untold_ = false;
        if (!extent) {
            anywhere_ = true;
            return;
        }
        if (extent->isEmpty()) return;
        const QRectF onLayer = layer_->painter().deviceTransform().mapRect(*extent);
        if (!std::isfinite(onLayer.x()) || !std::isfinite(onLayer.y()) || !std::isfinite(onLayer.width()) ||
            !std::isfinite(onLayer.height()) || std::abs(onLayer.x()) > 1e6 || std::abs(onLayer.y()) > 1e6 ||
            onLayer.width() > 1e6 || onLayer.height() > 1e6) {
            anywhere_ = true;
            return;
        }
        drawn_ += onLayer.toAlignedRect();
    }

    // Runs closed from now on are laid under `darkness` that is on the canvas already (see
    // PixelRows::shade); none for runs laid as they are.
    void shadeWith(const PixelRows::Darkness* darkness) {
        close();
        shade_ = darkness;
    }

    // Cuts the open run where players are and lays it on the canvas. The mask is laid with the
    // clip transform so it lines up with the transformed picture, whatever coordinates the
    // materials used.
    void close() {
        if (!layer_) return;
        anywhere_ = anywhere_ || untold_;
        untold_ = false;
        QPainter& p = layer_->painter();
        p.save();
        p.setTransform(withClip_);
        if (!cutInPlace(p, *layer_)) {
            if (shade_ && p.device() && p.device()->devType() == QInternal::Image) {
                // Not a layer cutInPlace could take: every pixel of it.
                auto* image = static_cast<QImage*>(p.device());
                for (int y = 0; y < image->height(); ++y)
                    PixelRows::shade(reinterpret_cast<QRgb*>(const_cast<uchar*>(image->constScanLine(y))), y, 0,
                                     image->width(), *shade_, layer_->targetOffset());
            }
            if (!maskArea_.isNull()) {
                mask_.reset(); // lets the mask's pixels serve again
                mask_ = makeMask_(QRect());
                maskArea_ = QRect();
            }
            if (!mask_) {
                p.restore();
                layer_.reset();
                return;
            }
            p.setOpacity(1);
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            p.drawImage(canvasRect, *mask_);
        }
        p.restore();
        layer_.reset();
    }

  private:
    // The target's pixels when the run can be laid on them directly: a raster image painted at
    // full opacity, source over, clipped to at most one rectangle (which the layer lies within).
    QImage* directTarget() const {
        if (c_.opacity() != 1 || c_.compositionMode() != QPainter::CompositionMode_SourceOver) return nullptr;
        QPaintDevice* device = c_.device();
        if (!device || device->devType() != QInternal::Image || !c_.paintEngine() ||
            c_.paintEngine()->type() != QPaintEngine::Raster)
            return nullptr;
        auto* image = static_cast<QImage*>(device);
        if (image->devicePixelRatio() != 1 || (image->format() != QImage::Format_ARGB32_Premultiplied &&
                                               image->format() != QImage::Format_RGB32))
            return nullptr;
        if (c_.hasClipping() && c_.clipRegion().rectCount() > 1) return nullptr;
        return image;
    }

    // The usual case, the mask pixel for pixel on the layer (no clip zoom): the cut done on the
    // layer's pixels directly, several times faster than a destination-out image draw, which
    // would dominate the cost of a frame; on a raster target the cut run is laid in the same
    // pass. False when the two grids do not line up.
    bool cutInPlace(QPainter& p, TransparencyLayer& layer) {
        QPaintDevice* device = p.device();
        if (!device || device->devType() != QInternal::Image) return false;
        auto* image = static_cast<QImage*>(device);
        if (image->format() != QImage::Format_ARGB32_Premultiplied ||
            mask_->format() != QImage::Format_ARGB32_Premultiplied)
            return false;
        const QTransform t = p.deviceTransform();
        if (t.type() > QTransform::TxScale) return false;
        const QRectF onDevice = t.mapRect(canvasRect);
        const double dx = std::round(onDevice.x()), dy = std::round(onDevice.y());
        if (std::abs(onDevice.x() - dx) > 1e-6 || std::abs(onDevice.y() - dy) > 1e-6 ||
            std::abs(onDevice.width() - mask_->width()) > 1e-6 ||
            std::abs(onDevice.height() - mask_->height()) > 1e-6)
            return false;
        const int ox = static_cast<int>(dx), oy = static_cast<int>(dy);
        const int x0 = std::max(0, -ox), x1 = std::min(mask_->width(), image->width() - ox);
        const int y0 = std::max(0, -oy), y1 = std::min(mask_->height(), image->height() - oy);
        const QRect within(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
        // Where the run painted, as rectangles that do not overlap: the told extents, else what
        // the layer shows.
        const QRegion area =
            anywhere_ ? QRegion(paintedBounds(*image, within.translated(ox, oy)).translated(-ox, -oy))
                      : drawn_.translated(-ox, -oy) & within;
        if (shade_)
            for (const QRect& r : area)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    PixelRows::shade(reinterpret_cast<QRgb*>(const_cast<uchar*>(image->constScanLine(y + oy))),
                                     y + oy, r.left() + ox, r.right() + 1 + ox, *shade_, layer.targetOffset());
        const QRect painted = area.boundingRect();
        if (painted.isEmpty()) {
            // Told extents may be wider than what was painted, never narrower: a told empty
            // run painted nothing.
            layer.setPaintedBounds(QRect());
            return true;
        }
        layer.setPaintedBounds(painted.translated(ox, oy));
        if (!maskArea_.isNull() && !maskArea_.contains(painted)) {
            mask_.reset(); // lets the mask's pixels serve again
            mask_ = makeMask_(painted);
            maskArea_ = painted;
            if (!mask_) return true;
        }

        // Rows of the run, the mask and (o) the target at x of the mask, from the layer's pixels:
        // written through constScanLine, as the painters draw into these very pixels, and a
        // detaching scanLine() could hand out a copy instead.
        const auto row = [](const QImage& image, int y, int x) {
            return reinterpret_cast<QRgb*>(const_cast<uchar*>(image.constScanLine(y))) + x;
        };
        if (QImage* target = directTarget()) {
            const QPoint at = layer.targetOffset() + QPoint(ox, oy);
            if (target->rect().contains(painted.translated(at))) {
                // Source over an opaque pixel stays opaque, so an RGB32 target keeps its form.
                // The run's pixels are cleared as they are read: the layer's buffer is then ready
                // for the next run without a pass of its own.
                for (const QRect& r : area)
                    for (int y = r.top(); y <= r.bottom(); ++y)
                        cutOverRow(row(*image, y + oy, r.left() + ox), row(*mask_, y, r.left()),
                                   row(*target, y + at.y(), r.left() + at.x()), r.width());
                layer.setLaidAndCleared();
                return true;
            }
        }
        for (const QRect& r : area)
            for (int y = r.top(); y <= r.bottom(); ++y) {
                QRgb* d = row(*image, y + oy, r.left() + ox);
                const QRgb* m = row(*mask_, y, r.left());
                for (int x = 0; x < r.width(); ++x)
                    if (d[x]) d[x] = byteMultiply(d[x], 255 - qAlpha(m[x]));
            }
        return true;
    }

    QPainter& c_;
    QTransform withClip_;
    std::function<std::optional<QImage>(const QRect&)> makeMask_;
    bool maskMade_ = false;
    std::optional<QImage> mask_;
    QRect maskArea_; // where mask_'s pixels are made, in mask pixels; null for all of them
    std::optional<TransparencyLayer> layer_;
    QRegion drawn_;         // where the open run's materials told they drew, in layer pixels
    bool anywhere_ = false; // a material of the open run drew where it did not tell
    bool untold_ = false;   // the last material given the run's painter has not told yet
    const PixelRows::Darkness* shade_ = nullptr;
};

// One material's drawing state, with the clip transform undone for the kinds placed on the
// output frame.
class MaterialScope {
  public:
    MaterialScope(UnderPlayers& runs, GraphicKind kind, const QTransform& clip)
        : runs_(runs), painter_(runs.painterFor(kind)), saved_(painter_) {
        if (usesOutputCoordinates(kind)) painter_.setTransform(clip.inverted(), true);
    }
    QPainter& painter() { return painter_; }
    // Where the material drew, in the painter's present units (see UnderPlayers::drew).
    void drew(const std::optional<QRectF>& extent) { runs_.drew(extent); }

  private:
    UnderPlayers& runs_;
    QPainter& painter_;
    SavedState saved_;
};

std::optional<QImage> optionalImage(const QImage* image) {
    return image ? std::optional<QImage>(*image) : std::nullopt;
}

// The usual video frame: nothing but the person cut-out protects players, and the cut-out has
// the output's size and shape, so its alpha is the mask pixel for pixel and serves as it is.
bool cutOutIsTheMask(const QSizeF& size, const Segment& segment, const QImage* foreground) {
    const auto none = [](const auto& list) { return !list || list->empty(); };
    return segment.playerMask && none(segment.protectedPlayers) && none(segment.protectionStrokes) &&
           foreground && !foreground->isNull() &&
           foreground->format() == QImage::Format_ARGB32_Premultiplied &&
           QSizeF(foreground->size()) == size && fit(*foreground, canvasRect) == canvasRect;
}

// A tracked material as a video frame shows it at `sourceFrame`, from its form `evaluated`
// there: at its tracked positions. Nothing when it is not on screen.
std::optional<Graphic> trackedForm(const Graphic& g, const Graphic& evaluated, std::int64_t sourceFrame) {
    std::vector<Point> positions;
    if (g.ringTrack)
        if (auto position = g.ringTrack->position(sourceFrame)) positions.push_back(*position);
    if (g.teamTracks)
        for (const RingTrack& track : *g.teamTracks)
            if (auto position = track.position(sourceFrame)) positions.push_back(*position);
    if (positions.empty()) return std::nullopt;
    Graphic drawn;
    if (isTeamRingMaterial(g.kind)) {
        drawn = g.renderedTeamRing(sourceFrame);
    } else if (isTwoPointTracking(g.kind)) {
        drawn = g.renderedTwoPointTracking(sourceFrame);
    } else {
        drawn = evaluated;
        drawn.points = std::move(positions);
    }
    if (drawn.points.empty()) return std::nullopt;
    return drawn;
}

// Where a tracked material's clock starts: where its recording starts, not where the clip starts.
std::int64_t trackStart(const Graphic& g, const Segment& segment) {
    return g.ringTrack && !g.ringTrack->samples.empty() ? g.ringTrack->samples.front().frame
                                                        : segment.startFrame;
}

// Seconds of a video clip's material clock at `frame.localTime` for a clock starting at source
// frame `start`.
double materialTime(const Segment& segment, const FrameInputs& frame, std::int64_t start) {
    const double secondsPerFrame = 1 / (effectiveFPS(frame.sourceFPS) * effectiveSpeed(segment.speed));
    return std::max(0.0, frame.localTime - static_cast<double>(start - segment.startFrame) * secondsPerFrame);
}

// Where a frame's materials drew, in device pixels, as far as their extents tell.
class DrawnArea {
  public:
    // `toDevice` maps canvas units to the frame's pixels.
    explicit DrawnArea(const QTransform& toDevice) : toDevice_(toDevice) {}

    // A material that drew within `extent` (canvas units); none for anywhere.
    void add(const std::optional<QRectF>& extent) {
        if (anywhere_) return;
        if (!extent) {
            anywhere_ = true;
            return;
        }
        if (extent->isEmpty()) return;
        const QRectF onDevice = toDevice_.mapRect(*extent);
        if (!finite(onDevice) || std::abs(onDevice.x()) > 1e6 || std::abs(onDevice.y()) > 1e6 ||
            onDevice.width() > 1e6 || onDevice.height() > 1e6) {
            anywhere_ = true;
            return;
        }
        pixels_ += onDevice.toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    void addPixels(const QRect& pixels) {
        if (!anywhere_) pixels_ += pixels;
    }
    void anywhere() { anywhere_ = true; }
    std::optional<QRegion> result() const { return anywhere_ ? std::nullopt : std::optional<QRegion>(pixels_); }

  private:
    QTransform toDevice_;
    QRegion pixels_;
    bool anywhere_ = false;
};

// A spotlight whose darkness is laid with the picture (see laidSpotlight).
struct LaidSpotlight {
    std::size_t index = 0; // in the clip's materials
    Graphic drawn;         // as the frame shows it (see trackedForm)
    PixelRows::Darkness darkness;
};

// A video frame's first spotlight drawn straight on pixels it darkens itself, with that darkness:
// `c` is the painter as the spotlight would have it.
std::optional<LaidSpotlight> straightSpotlight(QPainter& c, const Segment& segment, const FrameInputs& frame) {
    const auto& graphics = segment.graphics;
    const auto first = std::find_if(graphics.begin(), graphics.end(),
                                    [](const Graphic& g) { return g.kind == GraphicKind::spotlight; });
    if (first == graphics.end()) return std::nullopt;
    const Graphic& g = *first;
    if (g.pitchTrack || g.trailEnabled == true) return std::nullopt;
    const std::optional<Graphic> drawn = trackedForm(g, evaluatedTrackingGraphic(g, frame.sourceFrame), frame.sourceFrame);
    if (!drawn || !Renderer::drawsStraight(*drawn, materialTime(segment, frame, trackStart(g, segment))))
        return std::nullopt;
    SavedState straight(c);
    c.setOpacity(1);
    const std::optional<PixelRows::Darkness> darkness = OverlayDrawing::spotlightDarkness(c, *drawn, flatCopy(segment));
    if (!darkness) return std::nullopt;
    return LaidSpotlight{static_cast<std::size_t>(first - graphics.begin()), *drawn, *darkness};
}

// A video frame's first spotlight darkens most of the frame, a pass over every pixel after the
// picture's own. When nothing before it draws on the frame but materials under players, its
// darkness is laid with the picture instead, and those runs are laid shaded as the darkness
// would leave them; the spotlight then draws only around its hole. Only for a spotlight drawn
// straight on pixels it darkens itself; `c` is the painter as the spotlight would have it.
std::optional<LaidSpotlight> laidSpotlight(QPainter& c, const QSizeF& size, const Segment& segment,
                                           const FrameInputs& frame) {
    const auto& graphics = segment.graphics;
    const auto first = std::find_if(graphics.begin(), graphics.end(),
                                    [](const Graphic& g) { return g.kind == GraphicKind::spotlight; });
    if (first == graphics.end()) return std::nullopt;
    // Colour spots are drawn on the picture before every material.
    if (std::any_of(graphics.begin(), graphics.end(),
                    [](const Graphic& g) { return g.kind == GraphicKind::colorSpot; }))
        return std::nullopt;
    if (first != graphics.begin() && !cutOutIsTheMask(size, segment, frame.foreground)) return std::nullopt;
    if (!std::all_of(graphics.begin(), first,
                     [](const Graphic& g) { return materialUsesPlayerProtection(g.kind); }))
        return std::nullopt;
    return straightSpotlight(c, segment, frame);
}

// `area`, given, gets where the materials drew; `darkness` is the frame's darkness, which the
// clip's first spotlight lays around its hole when it is reported.
void drawVideoMaterials(QPainter& c, const QSizeF& size, const Segment& segment, const FrameInputs& frame,
                        const QTransform& clip, const LaidSpotlight* laid, DrawnArea* area = nullptr,
                        const std::optional<PixelRows::Darkness>& darkness = std::nullopt) {
    ColorSpotEffect::draw(c, frame.base, segment, frame.sourceFrame);
    const double fps = effectiveFPS(frame.sourceFPS);
    const double speed = effectiveSpeed(segment.speed);
    const double secondsPerFrame = 1 / (fps * speed);
    const std::int64_t sourceFrame = frame.sourceFrame;
    UnderPlayers runs(c, [&](const QRect& within) -> std::optional<QImage> {
        if (!segment.playerMask) return std::nullopt;
        if (cutOutIsTheMask(size, segment, frame.foreground)) return *frame.foreground;
        return materialProtectionMask(size, segment, sourceFrame, optionalImage(frame.base),
                                      optionalImage(frame.foreground), {}, within);
    });
    if (laid) runs.shadeWith(&laid->darkness);
    std::optional<Segment> flat;
    const auto flatSegment = [&]() -> const Segment& {
        if (!flat) flat = flatCopy(segment);
        return *flat;
    };
    const auto timeFrom = [&](std::int64_t start) { return materialTime(segment, frame, start); };

    for (const Graphic& g : segment.graphics) {
        MaterialScope scope(runs, g.kind, clip);
        QPainter& p = scope.painter();

        if (g.kind == GraphicKind::openingTitle) {
            if (frame.spanningTitles && spansClips(g)) {
                if (const RenderedTimelineTitle* title = spanningTitle(frame, segment.id, g.id)) {
                    drawSpanningTitle(p, *title, fps, frame.editingTitle);
                    if (area)
                        area->add(OpeningTitleRenderer::extent(
                            title->graphic, timelineTitleDisplayTime(*title, fps, frame.editingTitle)));
                }
            } else {
                const double time = titleDisplayTime(g, segment, frame.localTime, fps, frame.editingTitle);
                OpeningTitleRenderer::draw(p, g, time, g.opacity.value_or(1));
                if (area) area->add(OpeningTitleRenderer::extent(g, time));
            }
            continue;
        }
        if (area && (g.kind == GraphicKind::ghostReplay || g.kind == GraphicKind::scoreboard)) area->anywhere();
        if (g.kind == GraphicKind::ghostReplay) {
            if (g.ringTrack && g.ringTrack->position(sourceFrame))
                GhostReplayRenderer::draw(p, evaluatedTrackingGraphic(g, sourceFrame), sourceFrame, fps,
                                          speed, 1);
            continue;
        }
        if (g.pitchTrack) {
            if (auto polygon = g.pitchTrack->points(sourceFrame)) {
                Graphic anchored = g;
                anchored.points = std::move(*polygon);
                anchored.spaceShape = SpaceShape::polygon;
                const std::int64_t start =
                    g.pitchTrack->samples.empty() ? segment.startFrame : g.pitchTrack->samples.front().frame;
                Renderer::graphic(anchored, flatSegment(), p, 1, 1, timeFrom(start), nullptr);
                const auto extent = Renderer::extent(anchored, flatSegment(), timeFrom(start));
                scope.drew(extent);
                if (area) area->add(extent);
                continue;
            }
        }
        if (g.kind == GraphicKind::scoreboard) {
            ScoreboardEffect::draw(p, g, sourceFrame, fps, 1);
            continue;
        }
        if (g.kind == GraphicKind::space && !g.pitchTrack) {
            Renderer::graphic(g, segment, p, 1, 1, frame.localTime, nullptr);
            const auto extent = Renderer::extent(g, segment, frame.localTime);
            scope.drew(extent);
            if (area) area->add(extent);
            continue;
        }

        // A tracked material; static materials belong to freezes and are not shown on video.
        const bool hasTracks = g.ringTrack || (g.teamTracks && !g.teamTracks->empty());
        if (!hasTracks) {
            scope.drew(QRectF());
            continue;
        }
        if (laid && &g == &segment.graphics[laid->index]) {
            // Its darkness is on the picture and the runs before it already.
            SavedState straight(p);
            p.setOpacity(1);
            OverlayDrawing::spotlight(p, laid->drawn, flatSegment(), &laid->darkness);
            runs.shadeWith(nullptr);
            // Besides the darkness, it draws the edge of its hole and the hole's rim.
            if (area) area->addPixels(laid->darkness.kept.adjusted(-2, -2, 2, 2));
            continue;
        }
        const Graphic evaluated = evaluatedTrackingGraphic(g, sourceFrame);
        if (g.kind == GraphicKind::trail || g.trailEnabled == true) {
            drawTrail(evaluated, sourceFrame, segment.startFrame, secondsPerFrame, p);
            if (area) area->anywhere();
        }
        if (g.kind == GraphicKind::trail) continue;
        const std::optional<Graphic> drawn = trackedForm(g, evaluated, sourceFrame);
        if (!drawn) {
            if (g.trailEnabled != true) scope.drew(QRectF());
            continue;
        }
        const double time = timeFrom(trackStart(g, segment));
        Renderer::graphic(*drawn, flatSegment(), p, 1, 1, time, spriteFor(frame, g.id));
        // A trail drawn before it lies anywhere along the track.
        std::optional<QRectF> extent;
        if (g.trailEnabled != true || area) extent = Renderer::extent(*drawn, flatSegment(), time);
        if (g.trailEnabled != true) scope.drew(extent);
        if (!area) continue;
        if (g.kind == GraphicKind::spotlight && darkness &&
            &g == &*std::find_if(segment.graphics.begin(), segment.graphics.end(),
                                 [](const Graphic& x) { return x.kind == GraphicKind::spotlight; })) {
            // The frame's darkness is this spotlight's, laid in its turn around its hole.
            area->addPixels(darkness->kept.adjusted(-2, -2, 2, 2));
            continue;
        }
        area->add(extent);
    }
}

// A title on a title card without its own start lasts exactly the card's hold.
Graphic titleOnCard(const Graphic& g, const Segment& segment) {
    Graphic copy = g;
    if (segment.titleCard == true && (!copy.openingTitle || !copy.openingTitle->localStartTime)) {
        OpeningTitleSettings settings;
        if (copy.openingTitle) {
            settings = *copy.openingTitle;
        } else {
            settings.style = OpeningTitleStyle::impact;
            settings.subtitle = std::string(defaultSubtitle(OpeningTitleStyle::impact));
            settings.accentRGB = defaultAccent(OpeningTitleStyle::impact);
            settings.startFrame = 0;
            settings.localStartTime.reset();
            settings.animationEnabled = true;
            settings.spansClips.reset();
            settings.mainTextScale.reset();
            settings.subtitleTextScale.reset();
            settings.subtitleRGB.reset();
            settings.textScale = 1;
            settings.fontName.clear();
        }
        settings.duration = segment.hold;
        copy.openingTitle = settings;
    }
    return copy;
}

void drawZoom(QPainter& c, const Graphic& g, bool carried, double alpha, double time, const QImage* zoomBase,
              const Segment& segment, std::int64_t sourceFrame) {
    Graphic copy = g;
    if (carried) copy.entranceEnabled = false;
    if (MaterialEntranceEffects::handles(copy)) {
        MaterialEntranceEffects::draw(c, copy, segment, time, 1, 1,
                                      [&](const Graphic& changed, double a, double) {
                                          zoomLensContent(changed, c, zoomBase, sourceFrame, a);
                                      });
        return;
    }
    if (carried || !copy.entranceEnabled) {
        ZoomLens::draw(copy, zoomBase, sourceFrame, c, alpha);
    } else if (copy.entranceEnabled == false) {
        ZoomLens::draw(copy, zoomBase, sourceFrame, c, 1);
    } else {
        const double e = std::isnan(time) ? 0 : std::clamp(time / zoomEntranceSeconds, 0.0, 1.0);
        const Shadow shadow{QPointF(0, 0), 16 * (1 - e), QColor::fromRgbF(1, 1, 1, 0.9 * (1 - e))};
        const double lensAlpha = alpha * std::min(4 * e, 1.0);
        if (shadow.visible() && lensAlpha > 0) {
            ShadowLayer shadowed(c, shadow);
            ZoomLens::draw(copy, zoomBase, sourceFrame, shadowed.painter(), lensAlpha);
        } else {
            ZoomLens::draw(copy, zoomBase, sourceFrame, c, lensAlpha);
        }
    }
}

// A freeze's picture with its players' cut-out over it, as every frame of its hold starts:
// made once on a thread (the same drawing the frame would do) and laid in one pass after that.
// None when the painter's canvas does not land on whole pixels.
const QImage* keptFreezePicture(const QPainter& c, const QImage& base, const QImage& players) {
    const QRectF onDevice = c.deviceTransform().mapRect(canvasRect);
    const QSize pixels(static_cast<int>(std::lround(onDevice.width())),
                       static_cast<int>(std::lround(onDevice.height())));
    if (pixels.isEmpty() || pixels.width() > 16384 || pixels.height() > 16384) return nullptr;
    struct Kept {
        qint64 base = 0, players = 0;
        QImage picture;
    };
    thread_local Kept kept;
    if (kept.base != base.cacheKey() || kept.players != players.cacheKey() || kept.picture.size() != pixels) {
        kept = Kept();
        QImage picture = frameSizedImage(pixels, QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull()) return nullptr;
        QPainter p(&picture);
        p.scale(pixels.width() / canvasWidth, pixels.height() / canvasHeight);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (!drawOverBlack(p, canvasRect, base)) {
            p.fillRect(canvasRect, Qt::black);
            drawStretchedImage(p, fit(base, canvasRect), base);
        }
        drawStretchedImage(p, fit(players, canvasRect), players);
        p.end();
        kept = Kept{base.cacheKey(), players.cacheKey(), std::move(picture)};
    }
    return &kept.picture;
}

// A freeze shows one picture for its whole hold, so its protection mask stays the same from
// frame to frame while what it is made of does. The last whole mask made on a thread is kept
// with what it was made of; a mask that differs in any of these is made anew.
struct KeptFreezeMask {
    QSize size;
    std::int64_t sourceFrame = 0;
    qint64 base = 0, foreground = 0; // image cache keys; 0 for none
    bool playerMask = false;
    std::optional<std::vector<std::vector<Point>>> protectedPlayers;
    std::optional<std::vector<ProtectionStroke>> protectionStrokes;
    std::vector<std::tuple<qint64, QRectF, double>> repairs;
    std::optional<QImage> mask;

    bool operator==(const KeptFreezeMask& other) const {
        return size == other.size && sourceFrame == other.sourceFrame && base == other.base &&
               foreground == other.foreground && playerMask == other.playerMask &&
               protectedPlayers == other.protectedPlayers && protectionStrokes == other.protectionStrokes &&
               repairs == other.repairs;
    }
};

std::optional<QImage> keptFreezeMask(const QSizeF& size, const Segment& segment, const FrameInputs& frame,
                                     std::span<const ProtectionRepair> repairs) {
    const auto key = [](const QImage* image) { return image && !image->isNull() ? image->cacheKey() : 0; };
    KeptFreezeMask wanted;
    wanted.size =
        QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    wanted.sourceFrame = frame.sourceFrame;
    wanted.base = key(frame.base);
    wanted.foreground = key(frame.foreground);
    wanted.playerMask = segment.playerMask;
    wanted.protectedPlayers = segment.protectedPlayers;
    wanted.protectionStrokes = segment.protectionStrokes;
    for (const ProtectionRepair& repair : repairs)
        wanted.repairs.emplace_back(repair.mask.cacheKey(), repair.rect, repair.opacity);
    thread_local KeptFreezeMask kept;
    if (!(kept == wanted) || !kept.mask) {
        kept = KeptFreezeMask(); // lets the kept mask's pixels serve the new one
        wanted.mask = materialProtectionMask(size, segment, frame.sourceFrame, optionalImage(frame.base),
                                             optionalImage(frame.foreground), repairs);

        if (!wanted.mask) return std::nullopt;
        kept = std::move(wanted);
    }
    return kept.mask;
}

void drawFreezeMaterials(QPainter& c, const QSizeF& size, const Segment& segment, const FrameInputs& frame,
                         const QTransform& clip, bool playersLaid) {
    const double progress = freezeCrossFadeProgress(frame.localTime);

    std::vector<Graphic> previous;
    const bool carriesPrevious =
        segment.titleCard != true && frame.previous && frame.previous->titleCard != true;
    if (carriesPrevious) {
        for (const Graphic& g : frame.previous->graphics)
            if (!(frame.spanningTitles && spansClips(g))) previous.push_back(g);
    }
    const std::vector<MaterialLayerTransitionItem> items =
        MaterialLayerOrder::transitionItems(segment.graphics, previous, progress);

    std::vector<PlayerRepairComposition::Active> repairs;
    for (const MaterialLayerTransitionItem& item : items)
        if (auto active = repairActivation(item, frame)) repairs.push_back(std::move(*active));

    const bool needsMask =
        std::any_of(items.begin(), items.end(), [](const MaterialLayerTransitionItem& item) {
            return materialUsesPlayerProtection(item.graphic.kind) && (item.added || item.alpha > 0);
        });
    // The whole mask, made once for the freeze's hold (see KeptFreezeMask): materials move and
    // animate over it, so a part made for one frame would not serve the next.
    const auto makeMask = [&](const QRect&) -> std::optional<QImage> {
        if (!needsMask) return std::nullopt;
        std::vector<ProtectionRepair> opened;
        opened.reserve(repairs.size());
        for (const auto& repair : repairs)
            opened.push_back({repair.patch.mask, repair.patch.rect, repair.opacity});
        return keptFreezeMask(size, segment, frame, opened);
    };

    // The players over the picture, then the ground over erased players, so an erased player
    // stays erased where his cut-out lies.
    if (frame.foreground && segment.playerMask && !playersLaid)
        drawStretchedImage(c, fit(*frame.foreground, canvasRect), *frame.foreground);
    PlayerRepairComposition::draw(repairs, c, false);
    ColorSpotEffect::draw(c, frame.base, segment, frame.sourceFrame);

    std::optional<QImage> cleaned;
    const bool hasZoom = std::any_of(items.begin(), items.end(), [](const MaterialLayerTransitionItem& item) {
        return item.graphic.kind == GraphicKind::zoom;
    });
    if (hasZoom) cleaned = PlayerRepairComposition::cleanedBase(frame.base, frame.sourceFrame, repairs);
    const QImage* zoomBase = cleaned ? &*cleaned : nullptr;

    UnderPlayers runs(c, makeMask);
    for (const MaterialLayerTransitionItem& item : items) {
        const Graphic& g = item.graphic;
        const double a = item.alpha;
        const double y = frame.localTime;
        const bool carried = !item.added;
        if (!(a > 0) && !item.added) continue;

        if (frame.spanningTitles && spansClips(g)) {
            MaterialScope scope(runs, g.kind, clip);
            if (const RenderedTimelineTitle* title = spanningTitle(frame, segment.id, g.id))
                drawSpanningTitle(scope.painter(), *title, frame.sourceFPS, frame.editingTitle);
            continue;
        }

        MaterialScope scope(runs, g.kind, clip);
        QPainter& p = scope.painter();
        const double carriedAlpha = carried ? a : 1.0;
        switch (g.kind) {
        case GraphicKind::ghostReplay:
            GhostReplayRenderer::draw(p, g, frame.sourceFrame, frame.sourceFPS,
                                      g.ghostReplayData ? g.ghostReplayData->playbackSpeed : 1, carriedAlpha);
            continue;
        case GraphicKind::openingTitle: {
            const Graphic title = titleOnCard(g, segment);
            OpeningTitleRenderer::draw(
                p, title, titleDisplayTime(title, segment, y, frame.sourceFPS, frame.editingTitle),
                carriedAlpha * title.opacity.value_or(1));
            continue;
        }
        case GraphicKind::scoreboard:
            ScoreboardEffect::draw(p, g, frame.sourceFrame, frame.sourceFPS, carriedAlpha);
            continue;
        case GraphicKind::zoom:
            drawZoom(p, g, carried, a, y, zoomBase, segment, frame.sourceFrame);
            continue;
        case GraphicKind::playerMove: {
            const QImage* sprite = spriteFor(frame, g.id);
            if (!sprite) continue;
            double time = y;
            // While the ground behind a moved player is edited, he stands at the end of his move.
            if (frame.editingRepair == g.id && g.eraseOriginal == true && g.pitchCover)
                time = std::max(y, g.moveDelay.value_or(0) + g.moveDuration.value_or(2.5));
            const bool erases = g.eraseOriginal == true && patchFor(frame, g.id);
            PlayerMovement::draw(p, g, *sprite, time, a, erases);
            continue;
        }
        default:
            break;
        }

        Graphic copy = g;
        bool full = false;
        if (carried) {
            // A material carried over from the previous step does not make its entrance again.
            copy.entranceEnabled = false;
            if (g.kind == GraphicKind::simpleArrow) copy.arrowAnimated = false;
            if (g.kind == GraphicKind::line) copy.lineAnimated = false;
        } else if (hasEntrance(g.kind) && g.entranceEnabled == false) {
            full = true;
        } else if (g.kind == GraphicKind::laserWall || g.kind == GraphicKind::playerGlow ||
                   g.kind == GraphicKind::lineAndSpace) {
            full = true; // their entrance is their own effect's
        } else {
            full = MaterialEntranceEffects::handles(copy);
        }
        double time;
        if (g.kind == GraphicKind::space || g.kind == GraphicKind::line || g.kind == GraphicKind::simpleArrow)
            time = y;
        else if (g.kind == GraphicKind::arrow && g.arrowStyle == ArrowStyle::drawPass)
            time = carried ? std::max(y, passDrawingArrowSeconds) : y;
        else
            time = frame.animationTime.value_or(y);
        Renderer::graphic(copy, segment, p, full ? 1 : a, carried || full ? 1 : progress, time,
                          spriteFor(frame, g.id), y);
        scope.drew(Renderer::extent(copy, segment, time, y));
    }
}

} // namespace

double freezeCrossFadeProgress(double localTime) {
    const double t = localTime / freezeCrossFadeSeconds;
    if (!(t >= 0)) return 0;
    const double u = 1 - std::min(t, 1.0);
    return 1 - u * u * u;
}

namespace {

bool hasPicture(const Segment& segment, const FrameInputs& frame) {
    return segment.titleCard != true && frame.base && !frame.base->isNull();
}

// The usual frame: a picture filling the canvas unzoomed.
bool plainPicture(const Segment& segment, const FrameInputs& frame, const QTransform& clip) {
    return hasPicture(segment, frame) && clip.isIdentity() && fit(*frame.base, canvasRect) == canvasRect;
}

} // namespace

bool tellsDrawnArea(const Segment& segment, const FrameInputs& frame) {
    return plainPicture(segment, frame, clipTransform(segment)) && segment.kind == Segment::Kind::video &&
           !frame.hidden && std::none_of(segment.graphics.begin(), segment.graphics.end(), [](const Graphic& g) {
               return g.kind == GraphicKind::colorSpot;
           });
}

void draw(QPainter& c, const QSizeF& size, const Segment& segment, const FrameInputs& frame) {
    SavedState saved(c);
    c.scale(size.width() / canvasWidth, size.height() / canvasHeight);
    c.setRenderHint(QPainter::Antialiasing, true);
    c.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QTransform clip = clipTransform(segment);
    // The usual frame, a picture filling the canvas unzoomed, is laid in one pass with the black
    // under it (a freeze's from its stretched copy, once there is one).
    const bool hasBase = hasPicture(segment, frame);
    const bool plain = plainPicture(segment, frame, clip);
    const bool tellsArea = frame.drawnArea && tellsDrawnArea(segment, frame);
    // Where the picture is laid, when the caller lays the rest.
    const QRegion* within = tellsArea ? frame.pictureWithin : nullptr;
    // A freeze's players are laid with its picture when they fill the canvas alike.
    const bool withPlayers = plain && segment.kind == Segment::Kind::freeze && !frame.hidden &&
                             segment.playerMask && frame.foreground && !frame.foreground->isNull() &&
                             fit(*frame.foreground, canvasRect) == canvasRect;
    const QImage* picture = withPlayers ? keptFreezePicture(c, *frame.base, *frame.foreground) : nullptr;
    const bool playersLaid = picture && drawOverBlack(c, canvasRect, *picture);
    std::optional<LaidSpotlight> spotlight;
    // The darkness the first spotlight lays over the frame, with the picture or in its turn.
    std::optional<PixelRows::Darkness> darkness;
    if (plain && segment.kind == Segment::Kind::video && !frame.hidden) {
        SavedState materials(c);
        c.setClipRect(canvasRect, Qt::IntersectClip);
        spotlight = laidSpotlight(c, size, segment, frame);
        if (frame.frameDarkness && !spotlight)
            if (const auto straight = straightSpotlight(c, segment, frame)) darkness = straight->darkness;
    }
    bool laid = playersLaid;
    if (!laid && spotlight) {
        laid = drawOverBlack(c, canvasRect, *frame.base, &spotlight->darkness, within);
        if (!laid) spotlight.reset();
    }
    if (spotlight) darkness = spotlight->darkness;
    if (frame.frameDarkness) *frame.frameDarkness = darkness;
    if (frame.drawnArea) frame.drawnArea->reset();
    std::optional<DrawnArea> area;
    if (tellsArea) area.emplace(c.deviceTransform());
    if (!laid && plain) laid = drawOverBlack(c, canvasRect, *frame.base, nullptr, within);
    if (!laid) c.fillRect(canvasRect, Qt::black);
    c.setClipRect(canvasRect, Qt::IntersectClip);
    c.setTransform(clip, true);

    if (segment.titleCard != true && !laid) {
        if (hasBase)
            drawStretchedImage(c, fit(*frame.base, canvasRect), *frame.base);
        else
            pitch(c, frame.sourceFrame, true);
    }
    if (frame.hidden) return;

    if (segment.kind == Segment::Kind::video)
        drawVideoMaterials(c, size, segment, frame, clip, spotlight ? &*spotlight : nullptr, area ? &*area : nullptr,
                           darkness);
    else
        drawFreezeMaterials(c, size, segment, frame, clip, playersLaid);

    // Titles that span into this clip from others lie over everything of the clip.
    if (frame.spanningTitles) {
        SavedState titles(c);
        c.setTransform(clip.inverted(), true);
        for (const RenderedTimelineTitle& title : *frame.spanningTitles)
            if (title.ownerID != segment.id) {
                drawSpanningTitle(c, title, frame.sourceFPS, frame.editingTitle);
                if (area)
                    area->add(OpeningTitleRenderer::extent(
                        title.graphic, timelineTitleDisplayTime(title, frame.sourceFPS, frame.editingTitle)));
            }
    }
    // Outside what the materials drew the frame shows a darkness only its caller is told of.
    if (area && darkness && !frame.frameDarkness) area->anywhere();
    if (area) *frame.drawnArea = area->result();
}

double titleDisplayTime(const Graphic& graphic, const Segment& segment, double localTime, double sourceFPS,
                        const std::optional<Uuid>& editingTitle) {
    const double t = openingTitleTime(graphic, segment, localTime, sourceFPS);
    if (graphic.imageMaterial || graphic.timelineText) return t;
    if (!editingTitle || *editingTitle != graphic.id) return t;
    const double firstFrame = std::isfinite(sourceFPS) && sourceFPS >= 1 ? 1 / sourceFPS : 1;
    if (!(t >= 0 && t < firstFrame)) return t;
    if (segment.titleCard == true && (!graphic.openingTitle || !graphic.openingTitle->localStartTime))
        return std::min(segment.hold / 2, 0.9);
    return graphic.openingTitle ? std::min(graphic.openingTitle->duration / 2, 0.9) : 0.9;
}

double timelineTitleDisplayTime(const RenderedTimelineTitle& title, double sourceFPS,
                                const std::optional<Uuid>& editingTitle) {
    const Graphic& graphic = title.graphic;
    const double t = title.time;
    if (graphic.imageMaterial || graphic.timelineText) return t;
    if (!editingTitle || *editingTitle != graphic.id) return t;
    const double firstFrame = std::isfinite(sourceFPS) && sourceFPS >= 1 ? 1 / sourceFPS : 1;
    if (!(t >= 0 && t < firstFrame)) return t;
    return graphic.openingTitle ? std::min(graphic.openingTitle->duration / 2, 0.9) : 0.9;
}

void zoomLensContent(const Graphic& graphic, QPainter& c, const QImage* base, std::int64_t sourceFrame,
                     double alpha) {
    if (graphic.points.empty()) return;
    ZoomLens::draw(graphic, base, sourceFrame, c, alpha);
}

} // namespace zb::Renderer
