#include "export/ExportFrames.h"

#include "clips/ClipTransitions.h"
#include "clips/TransitionRenderer.h"
#include "platform/media/EncoderPictures.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/PlaneHalving.h"
#include "render/Alongside.h"
#include "render/RendererGeometry.h"
#include "store/PreviewSeams.h"

#include <QPainter>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>

namespace zb {

namespace {

// Timings of this many media are kept; a fifth medium starts the table afresh.
constexpr std::size_t kTimingEntries = 4;
// A decoder starting at a frame needs the times of the pictures around it only: the timing read
// for it covers this much source time on from there (a transition's handle, a restart just after
// it), and each medium keeps the timings of this many stretches, the oldest dropped first.
constexpr double kTimingReach = 2;
constexpr std::size_t kTimingStretches = 8;
// Sequential decoders kept at once: both clips of a transition and one more.
constexpr std::size_t kStreams = 3;
// Clips whose shrunk picture is kept: both clips of a transition.
constexpr std::size_t kShrunkClips = 2;
// Halving buffers kept for the next frames: one for each clip of a transition.
constexpr std::size_t kSpareHalvedPictures = 2;
// Threads decoding a clip's pictures: one more than the cores, up to four. The decoder shares
// the cores with the composers and the encoder's threads, and the time a thread gets is its share
// among them all, so a decoder with a thread per core of a two-core machine holds the reading
// back and the encoder waits for pictures. Each thread holds a picture of its own.
int decodingThreads() {
    static const int threads = std::clamp(QThread::idealThreadCount() + 1, 2, 4);
    return threads;
}

bool wantsForeground(const Segment& segment) {
    if (!segment.playerMask) return false;
    if (segment.kind == Segment::Kind::freeze) return true;
    for (const Graphic& g : segment.graphics)
        if (Renderer::materialUsesPlayerProtection(g.kind)) return true;
    return false;
}

// The most the composition on a canvas of `canvas` pixels shows of a clip's picture: the
// canvas, enlarged when the clip is zoomed in.
QSizeF composedBound(const Segment& clip, QSizeF canvas) {
    double zoom = 1;
    if (clip.clipTransform && clip.clipTransform->isValid()) zoom = std::max(zoom, clip.clipTransform->scale);
    return canvas * zoom;
}

// Pictures shrunk for the players' cut-out, one per clip, kept for the next frames: a freeze
// shows one picture for its whole hold, and each clip of a transition keeps its own. Pictures are
// shrunk outside the lock, so the two clips of a transition shrink theirs at once.
struct ShrunkPictures {
    struct Kept {
        Uuid clip;
        qint64 from = 0;
        QImage picture;
        std::uint64_t used = 0;
    };
    std::mutex lock;
    std::vector<Kept> kept; // at most kShrunkClips
    std::uint64_t uses = 0;
};

QImage shrunk(FrameReader& reader, const QImage& picture, QSize size, const Uuid& clip) {
    if (picture.size() == size) return picture;
    auto& state = reader.extension<ShrunkPictures>();
    const auto entry = [&] {
        return std::ranges::find_if(state.kept,
                                    [&](const ShrunkPictures::Kept& k) { return k.clip == clip; });
    };
    {
        std::lock_guard guard(state.lock);
        const auto kept = entry();
        if (kept != state.kept.end() && kept->from == picture.cacheKey() && kept->picture.size() == size) {
            kept->used = ++state.uses;
            return kept->picture;
        }
    }
    QImage made = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::lock_guard guard(state.lock);
    auto kept = entry();
    if (kept == state.kept.end()) {
        if (state.kept.size() < kShrunkClips)
            kept = state.kept.emplace(state.kept.end());
        else
            kept = std::ranges::min_element(state.kept, {}, &ShrunkPictures::Kept::used);
    }
    *kept = {clip, picture.cacheKey(), made, ++state.uses};
    return made;
}

// Buffers for the picture read in the encoder's form averaged over two by two pixels, straight
// from its planes (PlaneHalving.h): the players' analysis reads it instead of averaging the
// full-colour picture. Each call borrows a buffer of its own, so frames made at once never share
// one, and gives it back for the next frame, which then needs no fresh memory.
struct HalvedPictures {
    std::mutex lock;
    std::vector<QImage> spare;
};

class HalvedPicture {
  public:
    HalvedPicture(FrameReader& reader, const AVFrame& picture) : spares_(reader.extension<HalvedPictures>()) {
        {
            std::lock_guard guard(spares_.lock);
            if (!spares_.spare.empty()) {
                picture_ = std::move(spares_.spare.back());
                spares_.spare.pop_back();
            }
        }
        media::halvePicture(picture, picture_);
    }
    ~HalvedPicture() {
        std::lock_guard guard(spares_.lock);
        if (spares_.spare.size() < kSpareHalvedPictures) spares_.spare.push_back(std::move(picture_));
    }
    HalvedPicture(const HalvedPicture&) = delete;
    HalvedPicture& operator=(const HalvedPicture&) = delete;

    const QImage& picture() const { return picture_; }

  private:
    HalvedPictures& spares_;
    QImage picture_;
};

void addForeground(ExportFrameInputs& in, FrameReader& reader, QSizeF size) {
    if (!in.playersInFront || in.foreground || !in.base || in.base->isNull() || !in.media || !in.segment)
        return;
    const QImage picture =
        shrunk(reader, *in.base, composedPictureSize(in.base->size(), *in.segment, size), in.segment->id);
    std::optional<HalvedPicture> halved;
    if (in.picture && picture.size() == QSize(in.picture->width, in.picture->height) &&
        media::halvable(*in.picture))
        halved.emplace(reader, *in.picture);
    in.foreground = protectedForeground(reader, *in.media, in.sourceFrame, picture, *in.segment,
                                        halved ? &halved->picture() : nullptr);
}

bool wantsMotionFrames(const Segment& segment) {
    if (segment.kind == Segment::Kind::freeze) return true;
    for (const Graphic& g : segment.graphics)
        if (g.ringTrack) return true;
    return false;
}

} // namespace

QSize composedPictureSize(QSize picture, const Segment& clip, QSizeF canvas) {
    if (picture.isEmpty()) return picture;
    const QSizeF bound = composedBound(clip, canvas);
    const double scale = std::min({bound.width() / picture.width(), bound.height() / picture.height(), 1.0});
    if (!(scale > 0)) return picture;
    return QSize(std::max(1, int(std::ceil(picture.width() * scale - 1e-9))),
                 std::max(1, int(std::ceil(picture.height() * scale - 1e-9))));
}

void addForegrounds(ExportFrameInputs& inputs, FrameReader& reader, QSizeF size) {
    addPicture(inputs);
    if (const auto& transition = inputs.transition) {
        alongside(
            [&] {
                if (transition->outgoing) addForeground(*transition->outgoing, reader, size);
            },
            [&] {
                if (transition->incoming) addForeground(*transition->incoming, reader, size);
            });
    }
    addForeground(inputs, reader, size);
}

ClipFrameStreams::ClipFrameStreams(FrameReader& reader, QSize maximumSize, double reach, QSize canvas,
                                   int decodingThreads)
    : reader_(reader), maximumSize_(maximumSize), reach_(reach), canvas_(canvas),
      decodingThreads_(decodingThreads) {}

ClipFrameStreams::~ClipFrameStreams() = default;

void ClipFrameStreams::keepOnly(const Uuid& clip) {
    std::lock_guard guard(lock_);
    std::erase_if(streams_, [&](const auto& entry) { return entry.first != clip; });
}

bool ClipFrameStreams::readsByRandomAccess(const Uuid& clip) const {
    std::lock_guard guard(lock_);
    return fallback_.contains(clip);
}

void ClipFrameStreams::fallBack(const Uuid& clip) {
    std::lock_guard guard(lock_);
    fallback_.insert(clip);
    streams_.erase(clip);
}

std::shared_ptr<SequentialFrames> ClipFrameStreams::stream(const Media& media, const Segment& segment,
                                                           std::int64_t frame, double seconds) {
    std::shared_ptr<const SourceSampleTiming> timing;
    {
        std::lock_guard guard(lock_);
        const auto kept = streams_.find(segment.id);
        if (kept != streams_.end()) {
            if (seconds >= kept->second.seconds && seconds - kept->second.seconds <= reach_) {
                kept->second.seconds = seconds;
                kept->second.used = ++uses_;
                return kept->second.decoder;
            }
            streams_.erase(kept);
        }
        if (!timings_.contains(media.id) && timings_.size() >= kTimingEntries) timings_.clear();
        auto& stretches = timings_[media.id];
        const double first = double(frame) / media.fps;
        const auto known = std::ranges::find_if(stretches, [&](const auto& t) { return t->covers(first); });
        if (known != stretches.end()) {
            timing = *known;
        } else if (std::isfinite(first)) {
            // Read where the decoder starts, not through the whole file: a minute of a long match
            // costs what that minute holds.
            timing = std::make_shared<const SourceSampleTiming>(*media.path, first, first + kTimingReach);
            if (stretches.size() >= kTimingStretches) stretches.erase(stretches.begin());
            stretches.push_back(timing);
        }
    }
    // The decoder starts at the frame shown now, so a range that begins inside a long clip does
    // not decode from the clip's start, and runs on into the medium's handle. It opens its movie
    // outside the lock, so the two clips of a transition open theirs at once.
    Segment entry = segment;
    entry.startFrame = frame;
    entry.endFrame = std::max({media.frameCount, segment.endFrame, frame + 1});
    QSize size = maximumSize_;
    if (!canvas_.isEmpty())
        size = size.boundedTo(composedBound(segment, QSizeF(canvas_)).toSize().expandedTo(QSize(1, 1)));
    media::DecoderOptions options;
    options.decodingThreads = decodingThreads_;
    auto decoder = std::make_shared<SequentialFrames>(media, entry, size, std::move(timing), options);
    std::lock_guard guard(lock_);
    streams_.erase(segment.id);
    if (streams_.size() >= kStreams) {
        // A decoder still in use by the other clip of a transition lives on with its user.
        const auto oldest = std::ranges::min_element(
            streams_, [](const auto& x, const auto& y) { return x.second.used < y.second.used; });
        streams_.erase(oldest);
    }
    streams_.emplace(segment.id, Stream{decoder, seconds, ++uses_});
    return decoder;
}

std::optional<QImage> ClipFrameStreams::frame(const Media& media, const Segment& segment, std::int64_t frame,
                                              double seconds) {
    if (segment.kind == Segment::Kind::freeze || !media.path || readsByRandomAccess(segment.id))
        return reader_.frame(media, frame, false);
    try {
        return stream(media, segment, frame, seconds)->frame(seconds);
    } catch (const std::exception&) {
        // The clip's remaining frames come by random access; its error, if it has one, is the
        // one reported.
        fallBack(segment.id);
        return reader_.frame(media, frame, false);
    }
}

std::shared_ptr<AVFrame> ClipFrameStreams::encoderFrame(const Media& media, const Segment& segment,
                                                        std::int64_t frame, double seconds) {
    if (canvas_.isEmpty() || segment.kind == Segment::Kind::freeze || !media.path ||
        readsByRandomAccess(segment.id))
        return nullptr;
    try {
        media::FramePtr picture = stream(media, segment, frame, seconds)->encoderFrame(seconds, canvas_);
        return std::shared_ptr<AVFrame>(picture.release(), media::FrameFreer());
    } catch (const std::exception&) {
        // Read by random access from now on, as frame() would.
        fallBack(segment.id);
        return nullptr;
    }
}

void ClipFrameStreams::readMaterials(ExportFrameInputs& in, const Project& project, std::size_t index,
                                     const std::vector<TimelineTitleSpan>& spans) {
    const Segment& segment = *in.segment;
    const Media& media = *project.mediaFor(segment);
    in.media = &media;
    // Made apart (addForegrounds), where several frames' players can be cut out at once.
    in.playersInFront = ((in.base && !in.base->isNull()) || in.picture) && wantsForeground(segment);

    in.previous = project.previousFreeze(index);
    in.animationTime = project.storyTime(index, in.localTime);

    if (wantsMotionFrames(segment)) in.sprites = reader_.motionFrames(segment, in.previous, in.animationTime);
    if (segment.kind == Segment::Kind::freeze) {
        // A moved player's cut-out wins over a ring movie of the same material.
        for (auto& [id, sprite] : playerFrames(reader_, media, in.sourceFrame, segment, in.previous,
                                               in.base ? &*in.base : nullptr))
            in.sprites[id] = std::move(sprite);
    }
    in.repairs = playerRepairs(reader_, media, in.sourceFrame, segment, in.previous,
                               in.base ? &*in.base : nullptr, in.sprites);
    in.titles = renderedTimelineTitles(project, in.time, &spans);
}

std::optional<ExportFrameInputs> ClipFrameStreams::readPicture(const Project& project, std::ptrdiff_t index,
                                                               double time) {
    if (index < 0 || std::size_t(index) >= project.segments.size()) return std::nullopt;
    const std::size_t i = std::size_t(index);
    const Segment& clip = project.segments[i];
    const Media* media = project.mediaFor(clip);
    if (!media) return std::nullopt;
    const double local = time - project.offset(i);

    ExportFrameInputs in;
    in.time = time;
    in.segment = &clip;
    in.sourceFPS = media->fps;
    // Materials hold their first state before the clip starts and run on after it ends.
    in.localTime = std::max(local, 0.0);
    if (clip.kind == Segment::Kind::freeze) {
        in.sourceFrame = clip.startFrame;
        in.base = frame(*media, clip, clip.startFrame, 0);
    } else {
        const double fps = media->fps;
        const std::int64_t last = std::max<std::int64_t>(0, media->frameCount - 1);
        const double f = double(clip.startFrame) + std::floor(fps * local * clip.speed);
        in.sourceFrame = std::isfinite(f)
                             ? std::clamp(std::int64_t(std::clamp(f, -1e15, 1e15)), std::int64_t(0), last)
                             : clip.startFrame;
        double seconds = double(clip.startFrame) / fps + clip.speed * local;
        if (!std::isfinite(seconds)) seconds = 0;
        in.base = frame(*media, clip, in.sourceFrame, std::clamp(seconds, 0.0, double(last) / fps));
    }
    return in;
}

std::optional<ExportFrameInputs> ClipFrameStreams::read(const Project& project, std::ptrdiff_t index,
                                                        double time,
                                                        const std::vector<TimelineTitleSpan>& spans) {
    std::optional<ExportFrameInputs> in = readPicture(project, index, time);
    if (in) readMaterials(*in, project, std::size_t(index), spans);
    return in;
}

std::shared_ptr<ExportTransitionInputs>
ClipFrameStreams::readTransition(const Project& project, double time,
                                 const std::vector<TimelineTitleSpan>& spans) {
    const auto sample = transitionSample(project, time);
    if (!sample) return nullptr;
    auto transition = std::make_shared<ExportTransitionInputs>();
    transition->style = sample->style;
    transition->progress = sample->progress;
    // Each clip decodes on a decoder of its own, so the two pictures are read at once; the
    // materials are read after, one clip after the other.
    const std::ptrdiff_t outgoing = sample->boundary - 1;
    const std::ptrdiff_t incoming = sample->boundary;
    const auto readOutgoing = [&] { transition->outgoing = readPicture(project, outgoing, time); };
    const auto readIncoming = [&] { transition->incoming = readPicture(project, incoming, time); };
    // Decoders are kept by clip: two clips under one id (a damaged project) share one.
    const auto& clips = project.segments;
    if (outgoing >= 0 && std::size_t(incoming) < clips.size() &&
        clips[std::size_t(outgoing)].id == clips[std::size_t(incoming)].id) {
        readOutgoing();
        readIncoming();
    } else {
        alongside(readOutgoing, readIncoming);
    }
    if (transition->outgoing) readMaterials(*transition->outgoing, project, std::size_t(outgoing), spans);
    if (transition->incoming) readMaterials(*transition->incoming, project, std::size_t(incoming), spans);
    return transition;
}

ExportFrameSource::ExportFrameSource(const Project& project, FrameReader& reader, QSize outputSize)
    : project_(project), reader_(reader), spans_(timelineTitleSpans(project)),
      streams_(reader, maximumSourceSize(), std::numeric_limits<double>::infinity(), outputSize,
               decodingThreads()) {}

ExportFrameSource::~ExportFrameSource() = default;

ExportFrameInputs ExportFrameSource::read(std::int64_t index, double time) {
    ExportFrameInputs in;
    in.index = index;
    in.time = time;
    const auto location = project_.location(time);
    if (!location) throw ModelError(ModelError::Case::invalid);
    const std::size_t k = location->index;
    const Segment& segment = project_.segments[k];
    const Media* media = project_.mediaFor(segment);
    if (!media) throw ModelError(ModelError::Case::invalid);
    in.segment = &segment;
    in.localTime = location->localTime;
    in.sourceFPS = media->fps;
    in.sourceFrame = segment.sourceFrame(in.localTime, media->fps);

    // A transition reads its two clips itself; this clip's own picture would not be shown.
    if ((in.transition = streams_.readTransition(project_, time, spans_))) return in;

    streams_.keepOnly(segment.id);
    const double seconds = double(segment.startFrame) / media->fps + segment.speed * in.localTime;
    in.picture = streams_.encoderFrame(*media, segment, in.sourceFrame, seconds);
    if (!in.picture) in.base = streams_.frame(*media, segment, in.sourceFrame, seconds);
    streams_.readMaterials(in, project_, k, spans_);
    return in;
}

namespace {

Renderer::FrameInputs rendererInputs(const ExportFrameInputs& in) {
    Renderer::FrameInputs frame;
    frame.previous = in.previous;
    frame.localTime = in.localTime;
    frame.sourceFrame = in.sourceFrame;
    frame.base = in.base ? &*in.base : nullptr;
    frame.foreground = in.foreground ? &*in.foreground : nullptr;
    frame.animationTime = in.animationTime;
    frame.sprites = &in.sprites;
    frame.repairs = &in.repairs;
    frame.sourceFPS = in.sourceFPS;
    frame.spanningTitles = &in.titles;
    return frame;
}

} // namespace

bool tellsDrawnArea(const ExportFrameInputs& in) {
    return in.segment && Renderer::tellsDrawnArea(*in.segment, rendererInputs(in));
}

void drawExportFrame(QImage& image, const ExportFrameInputs& in, QSizeF size,
                     std::optional<PixelRows::Darkness>* frameDarkness, std::optional<QRegion>* drawnArea,
                     const QRegion* pictureWithin) {
    QPainter painter(&image);
    Renderer::FrameInputs frame = rendererInputs(in);
    frame.frameDarkness = frameDarkness;
    frame.drawnArea = drawnArea;
    frame.pictureWithin = pictureWithin;
    Renderer::draw(painter, size, *in.segment, frame);
}

bool showsOnlyItsPicture(const ExportFrameInputs& in) {
    if (in.transition || !in.picture || !in.segment) return false;
    const Segment& clip = *in.segment;
    return clip.kind == Segment::Kind::video && clip.titleCard != true && clip.graphics.empty() &&
           in.titles.empty() && (!clip.clipTransform || *clip.clipTransform == ClipTransform{});
}

void addPicture(ExportFrameInputs& in) {
    if (!in.base && in.picture) in.base = media::encoderPictureImage(*in.picture);
}

media::FramePtr exportPicture(ExportFrameInputs inputs, FrameReader& players, QSize size, QImage& canvas,
                              ExportPictureTimes* times) {
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    const auto began = Clock::now();
    if (showsOnlyItsPicture(inputs)) {
        media::FramePtr picture(av_frame_clone(inputs.picture.get()));
        if (!picture) throw std::bad_alloc();
        if (times) times->compose = seconds(began, Clock::now());
        return picture;
    }
    std::optional<PixelRows::Darkness> darkness;
    std::optional<QRegion> drawn;
    auto masked = began;
    if (inputs.transition) {
        // Each clip's players are cut out on the thread that draws the clip, both clips at once;
        // their time counts as composing.
        auto mixed = TransitionRenderer::compose(*inputs.transition, QSizeF(size), players);
        if (!mixed || mixed->isNull()) throw std::bad_alloc();
        canvas = std::move(*mixed);
    } else {
        addForegrounds(inputs, players, QSizeF(size));
        masked = Clock::now();
        composeExportFrame(inputs, size, canvas, &darkness, &drawn);
    }
    // The players are drawn into the canvas: they go before the encoder's copy is made, so the
    // two never coexist. The source picture stays for what nothing was drawn over.
    inputs.foreground.reset();
    inputs.sprites.clear();
    inputs.repairs.clear();
    inputs.transition.reset();
    if (canvas.size() != size)
        throw media::WriterError(media::WriterError::Kind::encodingFailed, "frame of the wrong size");
    if (canvas.format() != QImage::Format_ARGB32_Premultiplied && canvas.format() != QImage::Format_RGB32)
        canvas = canvas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    media::FramePtr picture = media::encoderPicture(size.width(), size.height());
    // Where nothing but the darkness lies, the picture read is darkened without a round trip.
    media::Darkening darkening;
    if (darkness) {
        darkening.pixels = darkness->pixels;
        darkening.kept = darkness->kept;
        darkening.alpha = darkness->alpha;
        darkening.fullColour = [&](const std::uint32_t* from, std::uint32_t* row, int x0, int n, int y) {
            PixelRows::layOverBlack(from, row, x0, n, y, &*darkness);
        };
    }
    media::toEncoderPicture(canvas, *picture, inputs.base ? &*inputs.base : nullptr, inputs.picture.get(),
                            darkness ? &darkening : nullptr, drawn ? &*drawn : nullptr);
    if (times) {
        times->mask = seconds(began, masked);
        times->compose = seconds(masked, Clock::now());
    }
    return picture;
}

QImage composeExportFrame(const ExportFrameInputs& in, QSize size) {
    QImage image;
    composeExportFrame(in, size, image);
    return image;
}

void composeExportFrame(const ExportFrameInputs& in, QSize size, QImage& image,
                        std::optional<PixelRows::Darkness>* frameDarkness,
                        std::optional<QRegion>* drawnArea) {
    if (frameDarkness) frameDarkness->reset();
    if (drawnArea) drawnArea->reset();
    if (in.transition) {
        auto mixed = TransitionRenderer::compose(*in.transition, QSizeF(size));
        if (!mixed || mixed->isNull()) throw std::bad_alloc();
        image = std::move(*mixed);
        return;
    }
    if (image.size() != size || image.format() != QImage::Format_ARGB32_Premultiplied ||
        !image.isDetached()) {
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) throw std::bad_alloc();
    }
    if (!in.base && in.picture) {
        ExportFrameInputs withPicture = in;
        addPicture(withPicture);
        drawExportFrame(image, withPicture, QSizeF(size), frameDarkness, drawnArea);
        return;
    }
    drawExportFrame(image, in, QSizeF(size), frameDarkness, drawnArea);
}

} // namespace zb
