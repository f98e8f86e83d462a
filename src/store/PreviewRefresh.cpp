// The preview refresh: keeps the published preview images (source frame, player cut-out,
// sprites, ground patches) in step with the document and the playhead. Reading them is slow,
// so it runs on the preview worker, one render at a time; a refresh that finds a render in
// flight leaves the work to the refresh that render's completion makes, so a burst of refreshes
// collapses into one render of the newest state.

#include "clips/ClipTransitions.h"
#include "clips/TransitionRenderer.h"
#include "model/Localization.h"
#include "render/FrameReader.h"
#include "render/KeyNumber.h"
#include "render/RenderError.h"
#include "render/RendererGeometry.h"
#include "repair/PlayerRepairSourceEditing.h"
#include "store/EditorStore.h"
#include "store/PreviewRender.h"
#include "store/PreviewSeams.h"
#include "store/StatusLine.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace zb {

namespace {

// Key parts below this time step count as one source time.
constexpr double kKeyTimeScale = 600000;
constexpr double kDefaultKeySoftness = 0.045;
constexpr double kDefaultKeyTolerance = 0.085;
// Transition pictures are mixed in canvas units; the viewer scales them to its size.
const QSizeF kTransitionPictureSize(1280, 720);

std::string colour(const RGB& c) {
    std::string text;
    for (const double v : c)
        text += keyNumber(v) + ",";
    return text;
}

std::string integerPart(double v) {
    if (!std::isfinite(v)) return keyNumber(v);
    return std::to_string(static_cast<long long>(std::trunc(v)));
}

const char* flag(bool b) {
    return b ? "true" : "false";
}

template <class Predicate> bool anyMaterial(const Segment& clip, const Segment* previous, Predicate p) {
    return std::ranges::any_of(clip.graphics, p) || (previous && std::ranges::any_of(previous->graphics, p));
}

} // namespace

bool needsPlayerCutouts(const Segment& clip, const Segment* previous) {
    return anyMaterial(clip, previous, [](const Graphic& g) {
        return g.kind == GraphicKind::playerGlow || g.kind == GraphicKind::playerMove ||
               g.kind == GraphicKind::playerErase;
    });
}

bool wantsPlayerProtection(const Segment& clip, const Segment* previous) {
    return clip.playerMask &&
           (clip.kind == Segment::Kind::freeze ||
            std::ranges::any_of(
                clip.graphics,
                [](const Graphic& g) { return Renderer::materialUsesPlayerProtection(g.kind); })) &&
           clip.graphics.size() + (previous ? previous->graphics.size() : 0) > 0;
}

namespace {

// The tokens a render's result is checked against when it comes back.
struct RenderTokens {
    Uuid importEpoch;
    std::int64_t mediaRevision = 0;
    Uuid mediaID;
    std::optional<std::string> mediaPath;
    Uuid segmentID;
    bool playerMask = true;
    std::string preparationKey;
    std::string key;
    std::shared_ptr<const Project> transitionProject;
};

// The medium is still the file the render read (a generated medium that has gone meanwhile
// passes too: there was no file to change).
bool sameMediumFile(const EditorStore& store, const RenderTokens& t) {
    const auto it = std::ranges::find(store.project.media, t.mediaID, &Media::id);
    if (it == store.project.media.end()) return !t.mediaPath;
    return it->path == t.mediaPath;
}

void publish(EditorStore& store, const RenderTokens& t, EditorStore::PreviewImages images) {
    store.loading = false;
    store.putOffKeptFramesRelease();
    const Segment* clip = store.segment();
    const bool current = store.importEpoch == t.importEpoch && store.mediaRevision == t.mediaRevision &&
                         sameMediumFile(store, t) && !store.missingMedia.contains(t.mediaID) && clip &&
                         clip->id == t.segmentID && clip->playerMask == t.playerMask &&
                         currentPlayerPreparationKey(store) == t.preparationKey;
    if (current) {
        store.previewError.reset();
        store.base = std::move(images.base);
        store.foreground = std::move(images.foreground);
        store.sprites = std::move(images.sprites);
        store.playerRepairs = std::move(images.playerRepairs);
        store.playerRepairPreparedKey = t.preparationKey;
        // A render that started inside a transition window may come back after the playhead left it.
        if (t.transitionProject && transitionSample(store.project, store.timelineTime()))
            store.transitionPicture = std::move(images.transition);
        else
            store.transitionPicture.reset();
        store.transitionRenderedProject = t.transitionProject;
        store.renderedKey = t.key;
        settleStatus(store); // an own line speaks about the new picture's player cut-outs
        emit store.previewPublished();
        store.markChanged();
    }
    store.refresh();
}

// `pictureLost`: the medium has no picture there (a damaged file); the viewer shows the message
// in its place, as for a missing medium, rather than the last picture it had.
void fail(EditorStore& store, const RenderTokens& t, const std::string& description, bool pictureLost) {
    store.loading = false;
    const Segment* clip = store.segment();
    if (store.importEpoch == t.importEpoch && store.mediaRevision == t.mediaRevision && clip &&
        clip->id == t.segmentID && currentPlayerPreparationKey(store) == t.preparationKey &&
        sameMediumFile(store, t)) {
        store.setRate(0);
        store.movementPreviewID.reset();
        store.checkMediaLinks();
        store.previewError = description;
        store.status = L10n::text("映像を表示できません：") + description;
        if (pictureLost) {
            store.base.reset();
            store.foreground.reset();
            store.sprites.clear();
            store.playerRepairs.clear();
            store.playerRepairPreparedKey.clear();
        }
        // The same failing frame is not tried again until something changes.
        store.renderedKey = t.key;
        store.transitionRenderedProject = t.transitionProject;
        store.markChanged();
    }
    store.refresh();
}

// Hands a worker's result to the main thread, where the store (if it still exists) takes it.
template <class Deliver> void deliver(QPointer<EditorStore> store, Deliver deliverTo) {
    QObject* mainThreadObject = QCoreApplication::instance();
    if (!mainThreadObject) return;
    QMetaObject::invokeMethod(
        mainThreadObject,
        [store, deliverTo = std::move(deliverTo)]() mutable {
            if (store) deliverTo(*store);
        },
        Qt::QueuedConnection);
}

} // namespace

bool EditorStore::usesContinuousPreview() const {
    const Segment* clip = segment();
    return clip && clip->kind == Segment::Kind::video;
}

std::string EditorStore::motionPreviewKey(const DocumentList<Graphic>& graphics) {
    std::string key;
    for (const Graphic& g : graphics) {
        if (!g.movie) continue;
        if (!key.empty()) key += "|";
        key += g.id.toString() + ":" + g.movie->id.toString() + ":" + g.movie->path;
    }
    return key;
}

EditorStore::PreviewRenderer EditorStore::standardPreviewRenderer() {
    return [](const PreviewRequest& r, PreviewImages& out) {
        if (!r.reader) throw RenderError(L10n::text("プレビュー用の映像読み込みを準備できませんでした。"));
        FrameReader& reader = *r.reader;
        const Segment* previous = r.previous ? &*r.previous : nullptr;
        const bool freeze = r.segment.kind == Segment::Kind::freeze;

        // Video clips go through the playback stream whether playing or scrubbing; freezes are
        // single frames read with detail.
        std::optional<QImage> image = r.continuous ? reader.playbackFrame(r.media, r.sourceSeconds)
                                                   : reader.frame(r.media, r.frame, /*detail=*/freeze);
        if (r.wantsProtection && image) {
            try {
                out.foreground = protectedForeground(reader, r.media, r.frame, *image, r.segment);
            } catch (const std::exception&) {
                // A frame without cut-out still shows; the status line suggests keying instead.
                out.foreground.reset();
            }
        }
        const bool tracked =
            std::ranges::any_of(r.segment.graphics, [](const Graphic& g) { return bool(g.ringTrack); });
        if (freeze || tracked) out.sprites = reader.motionFrames(r.segment, previous, r.motionTime);
        if (r.needsPlayers)
            for (auto& [id, sprite] :
                 playerFrames(reader, r.media, r.frame, r.segment, previous, image ? &*image : nullptr))
                out.sprites[id] = std::move(sprite);
        out.playerRepairs = zb::playerRepairs(reader, r.media, r.frame, r.segment, previous,
                                              image ? &*image : nullptr, out.sprites);
        out.base = std::move(image);
        if (r.transitionProject) {
            // A side that cannot be drawn drops the mix; the viewer then shows the clip's own frame.
            try {
                out.transition = TransitionRenderer::render(*r.transitionProject, r.timelineTime,
                                                            kTransitionPictureSize, reader);
            } catch (const std::exception&) {
                out.transition.reset();
            }
        }
    };
}

void EditorStore::refresh() {
    synchronizePreviewAudio();
    prepareManToManRingsForPreview(*this);

    const Segment* clip = segment();
    const Media* medium = media();
    // `announce`: tell the viewer even when nothing was shown before (a new frame of nothing).
    const auto clearPreview = [&](bool all, bool announce = false) {
        const bool had = announce || base || foreground || transitionPicture ||
                         (all && (!sprites.empty() || !playerRepairs.empty()));
        base.reset();
        foreground.reset();
        transitionPicture.reset();
        transitionRenderedProject.reset();
        if (all) {
            sprites.clear();
            playerRepairs.clear();
            playerRepairPreparedKey.clear();
        }
        if (had) {
            emit previewPublished();
            markChanged();
        }
    };
    if (!clip || !medium) {
        clearPreview(false);
        return;
    }
    if (missingMedia.contains(medium->id)) {
        // `renderedKey` stays, so the frame renders again once the file is back.
        clearPreview(true);
        return;
    }

    const double mediumFPS = std::isfinite(medium->fps) && medium->fps > 0 ? medium->fps : 30;
    const std::int64_t sourceFrame = frame();
    // The picture asked for is the frame under the playhead, the one the timecode names and an
    // edit acts on. A time just short of it would read as the frame after: the reader lets a
    // frame show a quarter of a frame early, and played backwards the playhead stops just short
    // of a frame at nearly every tick.
    const double sourceSeconds = double(sourceFrame) / mediumFPS;
    const bool continuous = usesContinuousPreview();
    const std::size_t index = std::size_t(std::max(selected(), 0));
    const Segment* previous = project.previousFreeze(index);
    const double motionTime = project.storyTime(index, localTime);
    const bool needsPlayers = needsPlayerCutouts(*clip, previous);
    const bool needsMotion = anyMaterial(*clip, previous, [](const Graphic& g) { return bool(g.movie); });
    const bool wantsProtection = wantsPlayerProtection(*clip, previous);
    const std::string preparationKey = currentPlayerPreparationKey(*this);

    std::string samples = "nil";
    if (clip->groundSamples) {
        samples = "[";
        for (const RGB& c : *clip->groundSamples)
            samples += colour(c) + ";";
        samples += "]";
    }
    std::string key =
        (continuous ? integerPart(sourceSeconds * kKeyTimeScale) : "-1") + ":" + samples + ":" +
        keyNumber(clip->keySoftness.value_or(kDefaultKeySoftness)) + ":" + flag(wantsProtection) + ":" +
        std::to_string(mediaRevision) + ":" + motionPreviewKey(clip->graphics) +
        (previous ? motionPreviewKey(previous->graphics) : "") + ":" +
        (clip->groundRGB ? colour(*clip->groundRGB) : "nil") + ":" +
        keyNumber(clip->keyTolerance.value_or(kDefaultKeyTolerance)) + ":" +
        flag(clip->groundKeyEnabled == true) + ":" + preparationKey + ":" + medium->id.toString() + ":" +
        std::to_string(sourceFrame) + ":" + flag(clip->playerMask && clip->kind == Segment::Kind::freeze) +
        ":" + (needsMotion ? integerPart(motionTime * projectFPS()) : "-1");

    // Inside a transition window the picture also depends on the time and on both clips (and
    // the titles over them), so it is mixed again when any of these change.
    const double time = timelineTime();
    const auto sample = transitionSample(project, time);
    bool sameTransitionProject = !transitionRenderedProject;
    if (sample) {
        key += ":T" + std::to_string(sample->boundary) + ":" + integerPart(time * kKeyTimeScale);
        sameTransitionProject = transitionRenderedProject && *transitionRenderedProject == project;
    } else if (transitionPicture || transitionRenderedProject) {
        transitionPicture.reset();
        transitionRenderedProject.reset();
        sameTransitionProject = true;
        emit previewPublished();
        markChanged();
    }

    if (key == renderedKey && sameTransitionProject) return;
    // The render in flight refreshes again when it finishes; that refresh renders this state.
    if (loading) return;
    std::shared_ptr<const Project> transitionSource;
    if (sample)
        transitionSource =
            sameTransitionProject ? transitionRenderedProject : std::make_shared<const Project>(project);

    if (!medium->path && !needsMotion && !needsPlayers && !sample) {
        // Nothing to read: the composition shows the demo pitch.
        renderedKey = key;
        clearPreview(true, true);
        return;
    }

    loading = true;
    PreviewRequest request;
    request.reader = reader;
    request.media = *medium;
    request.segment = *clip;
    if (previous) request.previous = *previous;
    request.frame = sourceFrame;
    request.sourceSeconds = sourceSeconds;
    request.continuous = continuous;
    request.motionTime = motionTime;
    request.needsPlayers = needsPlayers;
    request.wantsProtection = wantsProtection;
    request.transitionProject = transitionSource;
    request.timelineTime = time;
    RenderTokens tokens{importEpoch,      mediaRevision,  medium->id, medium->path,    clip->id,
                        clip->playerMask, preparationKey, key,        transitionSource};

    auto job = [renderer = previewRenderer, request = std::move(request), tokens = std::move(tokens),
                store = QPointer<EditorStore>(this)]() mutable {
        PreviewImages images;
        try {
            if (!renderer) throw RenderError(L10n::text("プレビューの描画を準備できませんでした。"));
            renderer(request, images);
        } catch (const std::exception& e) {
            const auto* error = dynamic_cast<const RenderError*>(&e);
            const bool pictureLost = error && error->cause() == RenderError::Cause::damagedMedium;
            deliver(store, [tokens, description = std::string(e.what()), pictureLost](EditorStore& s) {
                fail(s, tokens, description, pictureLost);
            });
            return;
        }
        // Images are shared copy-on-write: handing them over copies no pixels.
        deliver(store, [tokens, images = std::move(images)](EditorStore& s) mutable {
            publish(s, tokens, std::move(images));
        });
    };
    if (services_.previewWorker)
        services_.previewWorker->post(std::move(job));
    else
        job(); // no worker: render here; the result still arrives through the event loop
}

} // namespace zb
