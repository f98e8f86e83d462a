#pragma once

// The export's frame step in two halves: reading (which clip and source frame a timeline time
// shows, the source picture decoded sequentially wherever possible, the players, motion frames
// and ground patches) and composing (the same Renderer::draw the viewer uses). Reading keeps a
// little state from frame to frame and runs in frame order; composing reads only its inputs, so
// several frames may be composed at once. Transitions read their two clips through the same
// reading step and are composed and mixed in the composing half.

#include "clips/ClipTransition.h"
#include "model/Model.h"
#include "render/FrameReader.h"
#include "render/Renderer.h"
#include "render/SequentialFrames.h"
#include "render/SourceSampleTiming.h"
#include "titles/OpeningTitleRenderer.h"
#include "titles/TimelineTitleRendering.h"
#include "titles/TitleTiming.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zb {

struct ExportTransitionInputs;

// Everything one output frame is drawn from: one clip's picture, or a running transition.
struct ExportFrameInputs {
    std::int64_t index = 0;
    double time = 0; // timeline seconds
    const Segment* segment = nullptr;
    const Segment* previous = nullptr; // the freeze before this one in the same story
    double localTime = 0;
    std::int64_t sourceFrame = 0;
    double animationTime = 0;
    double sourceFPS = 30;
    std::optional<QImage> base;
    std::optional<QImage> foreground;
    Renderer::SpriteMap sprites;
    Renderer::RepairMap repairs;
    std::vector<RenderedTimelineTitle> titles;
    // Set when a transition runs at this time: the frame is its mix, drawn as the viewer draws
    // it, and the fields above are not read.
    std::shared_ptr<const ExportTransitionInputs> transition;
};

// The two clips of a running transition at one time. A side is missing at the timeline's ends
// and for a clip without a medium.
struct ExportTransitionInputs {
    TransitionStyle style = TransitionStyle::dissolve;
    double progress = 0;
    std::optional<ExportFrameInputs> outgoing;
    std::optional<ExportFrameInputs> incoming;
};

// Source pictures of clips read forward in time. Each clip keeps a sequential decoder of its own
// (a few at once, so both clips of a transition stream), started at the frame first asked for
// and running on to the medium's end, so an outgoing clip reads its handle from the decoder that
// read the clip, and an incoming one goes on from its handle into the clip. A decoder is started
// again when a clip is asked for an earlier time or one beyond `reach` seconds ahead. A clip
// whose sequential decoding fails is read by random access from then on (its error, if it has
// one, is the one reported). Not thread-safe.
class ClipFrameStreams {
  public:
    ClipFrameStreams(FrameReader& reader, QSize maximumSize, double reach);
    ~ClipFrameStreams();
    ClipFrameStreams(const ClipFrameStreams&) = delete;
    ClipFrameStreams& operator=(const ClipFrameStreams&) = delete;

    // The picture of source frame `frame` of the clip's medium, shown at `seconds` of source
    // time. Freezes and media without a file are read by random access.
    std::optional<QImage> frame(const Media& media, const Segment& segment, std::int64_t frame,
                                double seconds);

    // Ends the decoders of every clip but this one.
    void keepOnly(const Uuid& clip);

    // The inputs of clip `index` drawn at timeline time `time`, which may lie outside the clip:
    // the outgoing clip of a transition runs on past its end and the incoming one starts early,
    // both into their medium's handles, holding its first or last frame beyond them. None for an
    // index outside the clips or a clip without a medium.
    std::optional<ExportFrameInputs> read(const Project& project, std::ptrdiff_t index, double time,
                                          const std::vector<TimelineTitleSpan>& spans);

    // The inputs of the transition running at `time`, if one does.
    std::shared_ptr<const ExportTransitionInputs> readTransition(const Project& project, double time,
                                                                 const std::vector<TimelineTitleSpan>& spans);

    const std::unordered_set<Uuid>& fallbackClips() const { return fallback_; }

    // Reads the rest of the inputs of a clip whose picture is in `in.base`.
    void readMaterials(ExportFrameInputs& in, const Project& project, std::size_t index,
                       const std::vector<TimelineTitleSpan>& spans);

  private:
    struct Stream {
        std::unique_ptr<SequentialFrames> decoder;
        double seconds = 0;
        std::uint64_t used = 0;
    };

    FrameReader& reader_;
    const QSize maximumSize_;
    const double reach_;
    std::uint64_t uses_ = 0;
    std::unordered_map<Uuid, std::shared_ptr<const SourceSampleTiming>> timings_;
    std::unordered_map<Uuid, Stream> streams_;
    std::unordered_set<Uuid> fallback_;
};

// Reads the inputs of consecutive output frames of one export. Not thread-safe: one reader
// thread calls it in frame order. The project must outlive it.
class ExportFrameSource {
  public:
    ExportFrameSource(const Project& project, FrameReader& reader);
    ~ExportFrameSource();

    // The inputs of output frame `index` at timeline time `time`. Throws RenderError (or
    // ModelError) when a picture the frame needs cannot be read.
    ExportFrameInputs read(std::int64_t index, double time);

    // Clips whose sequential decoding failed and that are read by random access instead.
    const std::unordered_set<Uuid>& fallbackClips() const { return streams_.fallbackClips(); }

    // Decoded frames are never larger than this, whatever the export size.
    static QSize maximumSourceSize() { return {1920, 1080}; }

  private:
    const Project& project_;
    FrameReader& reader_;
    std::vector<TimelineTitleSpan> spans_;
    ClipFrameStreams streams_;
};

// Composes an output frame of `size` pixels from its inputs, as the viewer draws it. Safe to
// call from several threads at once.
QImage composeExportFrame(const ExportFrameInputs& inputs, QSize size);

// Draws one clip's picture from its inputs over the whole of `image` (whose size the canvas is
// scaled to), as composeExportFrame does.
void drawExportFrame(QImage& image, const ExportFrameInputs& inputs, QSizeF size);

} // namespace zb
