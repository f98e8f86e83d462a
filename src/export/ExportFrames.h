#pragma once

// The export's frame step in two halves: reading (which clip and source frame a timeline time
// shows, the source picture decoded sequentially wherever possible, the players, motion frames
// and ground patches) and composing (the same Renderer::draw the viewer uses). Reading keeps a
// little state from frame to frame and runs in frame order; composing reads only its inputs, so
// several frames may be composed at once.

#include "model/Model.h"
#include "render/FrameReader.h"
#include "render/Renderer.h"
#include "render/SequentialFrames.h"
#include "render/SourceSampleTiming.h"
#include "titles/OpeningTitleRenderer.h"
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

// Everything one output frame is drawn from.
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
    // The whole picture when a transition runs at this time, drawn as the viewer draws it.
    std::optional<QImage> transition;
};

// The titles that span clips and show at timeline time `time`, with the time into each.
std::vector<RenderedTimelineTitle> renderedTimelineTitles(const Project& project, double time,
                                                          const std::vector<TimelineTitleSpan>& spans);

// Reads the inputs of consecutive output frames of one export. Not thread-safe: one reader
// thread calls it in frame order. The project must outlive it.
class ExportFrameSource {
  public:
    ExportFrameSource(const Project& project, FrameReader& reader);
    ~ExportFrameSource();

    // The inputs of output frame `index` at timeline time `time`. Throws RenderError (or
    // ModelError) when a picture the frame needs cannot be read.
    ExportFrameInputs read(std::int64_t index, double time);

    // The size transition pictures are drawn at (the export's frame size; 1280 × 720 unless set).
    void setOutputSize(QSize size) { outputSize_ = size; }

    // Clips whose sequential decoding failed and that are read by random access instead.
    const std::unordered_set<Uuid>& fallbackClips() const { return fallback_; }

    // Decoded frames are never larger than this, whatever the export size.
    static QSize maximumSourceSize() { return {1920, 1080}; }

  private:
    std::optional<QImage> sequentialFrame(const Media& media, const Segment& segment, std::int64_t frame,
                                          double localTime);
    void dropDecoder();

    const Project& project_;
    FrameReader& reader_;
    QSize outputSize_{1280, 720};
    std::vector<TimelineTitleSpan> spans_;
    std::unordered_map<Uuid, std::shared_ptr<const SourceSampleTiming>> timings_;
    std::unique_ptr<SequentialFrames> decoder_;
    std::optional<Uuid> decoderClip_;
    std::unordered_set<Uuid> fallback_;
};

// Composes an output frame of `size` pixels from its inputs, as the viewer draws it. Safe to
// call from several threads at once.
QImage composeExportFrame(const ExportFrameInputs& inputs, QSize size);

} // namespace zb
