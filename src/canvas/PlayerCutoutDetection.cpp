/*
 * Turns a click on a player into a cut-out material with its sprite. The click copies what the
 * detection needs out of the store, and the detection runs on the preview worker, or at once when
 * there is none. Its outcome, a material or an error text, is queued back to the store's thread.
 * There it counts only if the request and import epoch are still the current ones, and it changes
 * the clip only if the same clip and tool are still selected.
 */
#include "canvas/PlayerCutoutDetection.h"

#include "model/Localization.h"
#include "render/RenderError.h"
#include "repair/CutoutMethod.h"
#include "store/EditorStore.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// Copied at click time so that detect needs no access to the store. The reader is shared, which
// keeps it alive until the job ends; id and epoch tell later whether the answer is still wanted.
struct DetectionRequest {
    Uuid id;
    Uuid epoch;
    Segment clip;
    Media media;
    std::int64_t frame = 0;
    std::optional<QImage> base;
    std::shared_ptr<FrameReader> reader;
    Point point;
    GraphicKind kind = GraphicKind::playerMove;
};

// The centre of the player's box, taken on the reference canvas.
Point boxCentre(const Graphic& g) {
    const double x = (g.points[0].x * 1280 + g.points[1].x * 1280) / 2 / 1280;
    const double y = (g.points[0].y * 720 + g.points[1].y * 720) / 2 / 720;
    return {x, y};
}

struct DetectionResult {
    Graphic graphic;
    std::optional<QImage> sprite;
};

DetectionResult detect(const DetectionRequest& r, const CanvasServices& services) {
    std::optional<QImage> image;
    // Media with a path is read again through the reader; without one the preview's base image
    // serves, and that may be absent.
    if (r.media.path) {
        if (!r.reader) throw RenderError(L10n::text("映像の中の選手をクリックしてください。"));
        image = r.reader->frame(r.media, r.frame, true);
    } else {
        image = r.base;
    }
    Graphic g;
    if (image) {
        const double tolerance = r.clip.keyTolerance.value_or(0.085);
        g = services.cutout ? services.cutout(*image, r.point, r.clip.groundRGB, tolerance)
                            : fallbackPlayerMove(r.point);
    } else {
        g = fallbackPlayerMove(r.point);
    }
    // The steps below index points 0 to 2 directly: two box corners and the click.
    if (g.points.size() < 3) throw RenderError(L10n::text("映像の中の選手をクリックしてください。"));
    const auto extract = [&]() -> std::optional<QImage> {
        if (!services.sprite) return std::nullopt;
        // Without a frame (generated footage) the box around the click holds no cut-out yet; the
        // material goes in and the preview prepares its sprite.
        if (!image) {
            try {
                return services.sprite(r.media, r.frame, g, QImage());
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        return services.sprite(r.media, r.frame, g, *image);
    };
    DetectionResult result;
    switch (r.kind) {
    case GraphicKind::playerErase:
        // No strategy found him: the uncut box would be patched over whatever of him it holds,
        // and no brush opens for an erase to say so.
        if (needsManualCorrection(g.cutoutMethod) && image)
            throw RenderError(L10n::text("選手を切り抜けませんでした。"));
        // Comes before the extraction, so the sprite is requested for the erase material and not
        // for the player-move one.
        makeErasing(g);
        try {
            result.sprite = extract();
        } catch (const std::exception&) {
            result.sprite.reset(); // the material still goes in, without a sprite
        }
        break;
    case GraphicKind::playerGlow:
        g.kind = GraphicKind::playerGlow;
        g.moveDuration.reset();
        g.ghostFade.reset();
        // The third point was the click; from here on it is the middle of the detected box.
        g.points[2] = boxCentre(g);
        g.entranceEnabled = true;
        g.colorRGB = RGB{0.2, 0.65, 1.0};
        g.glowWidth = 4;
        g.glowIntensity = 0.8;
        // Unlike the erase case, an exception from a real frame's sprite is not caught here and
        // fails the whole request.
        result.sprite = extract();
        break;
    default:
        result.sprite = extract();
        break;
    }
    result.graphic = std::move(g);
    return result;
}

} // namespace

void makeErasing(Graphic& g) {
    g.kind = GraphicKind::playerErase;
    g.eraseOriginal = true;
    g.moveDuration.reset();
    g.moveDelay.reset();
    g.moveScale.reset();
    g.ghostFade.reset();
    g.moveArrow = false;
    g.entranceEnabled = false;
    // The centre is computed from the first two points, so a shorter list is left alone.
    if (g.points.size() >= 3) g.points[2] = boxCentre(g);
}

namespace {

// Both must match: a newer request replaces the id, and a changed epoch outdates a request whose
// id still matches.
bool current(const EditorStore& store, const DetectionRequest& r) {
    return store.cutoutRequestID == r.id && store.importEpoch == r.epoch;
}

bool stillPlacing(const EditorStore& store, const DetectionRequest& r) {
    const Segment* clip = store.segment();
    return clip && clip->id == r.clip.id && store.tool() == r.kind;
}

void succeed(EditorStore& store, const DetectionRequest& r, DetectionResult result) {
    // An outdated answer must not even clear the detecting flag, which may belong to a newer
    // request.
    if (!current(store, r)) return;
    // Cleared before the placing test, because a result dropped there would otherwise leave the
    // flag set and block every later click.
    store.detectingPlayer = false;
    store.markChanged();
    if (!stillPlacing(store, r)) return;
    // Refers to the result, not to the copy in the clip's list, so it stays valid whatever happens
    // to that list below.
    const Graphic& g = result.graphic;
    store.checkpoint();
    store.mutableSegment()->graphics.push_back(g);
    store.setSelectedGraphic(g.id);
    if (result.sprite && !result.sprite->isNull())
        store.sprites[g.id] = *result.sprite;
    else
        store.sprites.erase(g.id);
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    // Land after the entrance, but never before the clip's start on a very short clip.
    const double last = std::max(0.0, store.duration() - 0.01);
    // On a 5 second clip a move lands at 2.8; on a 1 second clip both this and the glow land at
    // 0.99. An erase leaves the playhead where it is.
    if (r.kind == GraphicKind::playerMove) store.localTime = std::min(2.8, last);
    if (r.kind == GraphicKind::playerGlow) store.localTime = std::min(0.7, last);
    store.renderedKey.clear();
    store.refresh();
    // A move opens outline editing every time, a glow only when its cut-out method asks for
    // correction, an erase never.
    const bool refine = r.kind == GraphicKind::playerMove ||
                        (r.kind == GraphicKind::playerGlow && needsManualCorrection(g.cutoutMethod));
    store.setCutoutEditing(refine);
    switch (r.kind) {
    case GraphicKind::playerGlow:
        store.status =
            L10n::choose("輪郭発光を追加しました • 右側の「輪郭を手直し」で補正できます",
                         "Player glow added • Use Refine outline in the inspector to make corrections");
        break;
    case GraphicKind::playerErase:
        store.status = L10n::choose("選手を消す素材を追加しました • 右側で地面や消す範囲を調整できます",
                                    "Erase player added • Adjust the ground or erased area in the inspector");
        break;
    default:
        store.status =
            L10n::choose("切り抜きを確認してください。欠けや余分な部分はブラシで修正できます",
                         "Check the cutout. Use the brush to restore missing areas or erase excess.");
        break;
    }
    store.markChanged();
}

void fail(EditorStore& store, const DetectionRequest& r, const std::string& message) {
    if (!current(store, r)) return;
    store.detectingPlayer = false;
    // The message is held back once the user has moved on, so it cannot overwrite another tool's
    // prompt. The tool stays armed, so the click can be repeated.
    if (stillPlacing(store, r)) store.status = message;
    store.markChanged();
}

} // namespace

Graphic fallbackPlayerMove(Point p) {
    Graphic g = Graphic::newMaterial(GraphicKind::playerMove);
    // The box is cut off at the frame's edges: a click at (0.01, 0.5) gives x from 0 to 0.028 and
    // y from 0.45 to 0.565.
    g.points = {{std::max(0.0, p.x - 0.018), std::max(0.0, p.y - 0.05)},
                {std::min(1.0, p.x + 0.018), std::min(1.0, p.y + 0.065)},
                p};
    g.moveDuration = 2.5;
    g.ghostFade = 0.65;
    g.eraseOriginal = true;
    return g;
}

void startPlayerDetection(EditorStore& store, Point point, GraphicKind kind) {
    // One detection at a time; a click during a running one is ignored.
    if (store.detectingPlayer) return;
    const Segment* clip = store.segment();
    const Media* medium = store.media();
    if (!clip || !medium) return;
    const bool previewReady = store.base && !store.loading && !store.missingMedia.contains(medium->id);
    // Media without a path passes even with no base image, and detect then falls back to the box
    // around the click.
    if (medium->path && !previewReady) {
        store.status = L10n::choose("フレームを読み込み中…", "Loading frame…");
        store.refresh();
        store.markChanged();
        return;
    }
    DetectionRequest request{.id = Uuid::random(),
                             .epoch = store.importEpoch,
                             .clip = *clip,
                             .media = *medium,
                             .frame = store.frame(),
                             .base = store.base,
                             .reader = store.reader,
                             .point = point,
                             .kind = kind};
    // Set before the job is posted, since the answer is compared with it.
    store.cutoutRequestID = request.id;
    store.detectingPlayer = true;
    store.status = L10n::choose("クリックした選手を認識しています…", "Detecting the clicked player…");
    store.markChanged();

    // Holds its own copies of the request and the services, and only a guarded pointer to the
    // store, which may be destroyed while the job runs.
    auto job = [request, services = store.canvasServices, target = QPointer<EditorStore>(&store)] {
        std::function<void(EditorStore&)> handBack;
        try {
            // The detection runs in this capture's initialiser, on the job's thread and inside the
            // try; only the body waits for the store's thread.
            handBack = [request, result = detect(request, services)](EditorStore& s) mutable {
                succeed(s, request, std::move(result));
            };
        } catch (const std::exception& e) {
            handBack = [request, message = std::string(e.what())](EditorStore& s) {
                fail(s, request, message);
            };
        }
        if (!target) return;
        QMetaObject::invokeMethod(
            target.data(),
            [target, handBack] {
                // Tested again because the store can also go away while the call sits in the event
                // queue.
                if (target) handBack(*target);
            },
            Qt::QueuedConnection);
    };
    if (store.services().previewWorker)
        store.services().previewWorker->post(std::move(job));
    else
        job();
}

} // namespace zb
