#include "export/ExportFrames.h"

#include "clips/TransitionRenderer.h"
#include "render/RendererGeometry.h"
#include "store/PreviewSeams.h"

#include <QPainter>

#include <cmath>
#include <exception>

namespace zb {

namespace {

// Timings of this many media are kept; a fifth medium starts the table afresh.
constexpr std::size_t kTimingEntries = 4;

bool wantsForeground(const Segment& segment) {
    if (!segment.playerMask) return false;
    if (segment.kind == Segment::Kind::freeze) return true;
    for (const Graphic& g : segment.graphics)
        if (Renderer::materialUsesPlayerProtection(g.kind)) return true;
    return false;
}

bool wantsMotionFrames(const Segment& segment) {
    if (segment.kind == Segment::Kind::freeze) return true;
    for (const Graphic& g : segment.graphics)
        if (g.ringTrack) return true;
    return false;
}

} // namespace

std::vector<RenderedTimelineTitle> renderedTimelineTitles(const Project& project, double time,
                                                          const std::vector<TimelineTitleSpan>& spans) {
    std::vector<RenderedTimelineTitle> titles;
    for (const TimelineTitleSpan& span : spans) {
        if (!(span.range.lower <= time && span.range.upper > time)) continue;
        if (span.ownerIndex >= project.segments.size()) continue;
        const Segment& owner = project.segments[span.ownerIndex];
        const Media* media = project.mediaFor(owner);
        const double fps = media ? media->fps : 0;
        const double local = time - project.offset(span.ownerIndex);
        titles.push_back({span.graphic, owner.id,
                          Renderer::titleDisplayTime(span.graphic, owner, local, fps, std::nullopt)});
    }
    return titles;
}

ExportFrameSource::ExportFrameSource(const Project& project, FrameReader& reader)
    : project_(project), reader_(reader), spans_(timelineTitleSpans(project)) {}

ExportFrameSource::~ExportFrameSource() = default;

void ExportFrameSource::dropDecoder() {
    decoder_.reset();
    decoderClip_.reset();
}

std::optional<QImage> ExportFrameSource::sequentialFrame(const Media& media, const Segment& segment,
                                                         std::int64_t frame, double localTime) {
    try {
        auto timing = timings_.find(media.id);
        if (timing == timings_.end()) {
            if (timings_.size() >= kTimingEntries) timings_.clear();
            timing =
                timings_.emplace(media.id, std::make_shared<const SourceSampleTiming>(*media.path)).first;
        }
        if (!decoder_ || decoderClip_ != segment.id) {
            // The decoder starts at the frame shown now, so a range that begins inside a long
            // clip does not decode from the clip's start.
            Segment entry = segment;
            entry.startFrame = frame;
            decoder_ = std::make_unique<SequentialFrames>(media, entry, maximumSourceSize(), timing->second);
            decoderClip_ = segment.id;
        }
        return decoder_->frame(double(segment.startFrame) / media.fps + segment.speed * localTime);
    } catch (const std::exception&) {
        // The clip's remaining frames come by random access; its error, if it has one, is the
        // one the export reports.
        fallback_.insert(segment.id);
        dropDecoder();
        return reader_.frame(media, frame, false);
    }
}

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

    if (segment.kind == Segment::Kind::freeze || !media->path || fallback_.contains(segment.id)) {
        dropDecoder();
        in.base = reader_.frame(*media, in.sourceFrame, false);
    } else {
        in.base = sequentialFrame(*media, segment, in.sourceFrame, in.localTime);
    }

    if (in.base && wantsForeground(segment))
        in.foreground = protectedForeground(reader_, *media, in.sourceFrame, *in.base, segment);

    in.previous = project_.previousFreeze(k);
    in.animationTime = project_.storyTime(k, in.localTime);

    if (wantsMotionFrames(segment)) in.sprites = reader_.motionFrames(segment, in.previous, in.animationTime);
    if (segment.kind == Segment::Kind::freeze) {
        // A moved player's cut-out wins over a ring movie of the same material.
        for (auto& [id, sprite] : playerFrames(reader_, *media, in.sourceFrame, segment, in.previous,
                                               in.base ? &*in.base : nullptr))
            in.sprites[id] = std::move(sprite);
    }
    in.repairs = playerRepairs(reader_, *media, in.sourceFrame, segment, in.previous,
                               in.base ? &*in.base : nullptr, in.sprites);
    in.titles = renderedTimelineTitles(project_, time, spans_);
    in.transition = TransitionRenderer::render(project_, time, QSizeF(outputSize_), reader_);
    return in;
}

QImage composeExportFrame(const ExportFrameInputs& in, QSize size) {
    if (in.transition && !in.transition->isNull()) {
        if (in.transition->size() == size) return *in.transition;
        return in.transition->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw std::bad_alloc();
    image.fill(Qt::black);
    QPainter painter(&image);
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
    Renderer::draw(painter, QSizeF(size), *in.segment, frame);
    painter.end();
    return image;
}

} // namespace zb
