#pragma once

// The export's frame step in three parts: reading (which clip and source frame a timeline time
// shows, the source picture decoded sequentially wherever possible, motion frames and ground
// patches), the players in front (the person cut-out of the picture) and composing (the same
// Renderer::draw the viewer uses). Reading keeps a little state from frame to frame and runs in
// frame order; the players and the composition depend on the frame's own inputs alone, so
// several frames may have them made at once. Transitions read their two clips through the same
// reading step and are composed and mixed in the composing part.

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
#include <mutex>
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
    const Media* media = nullptr;
    std::optional<QImage> base;
    // The source picture at the output size in the encoder's form, where it was read so (see
    // EncoderPictures.h); `base` is then made from it only when something is drawn over it.
    std::shared_ptr<AVFrame> picture;
    // Set by reading when the clip keeps its players in front of its materials and the picture
    // exists: addForegrounds then makes `foreground`.
    bool playersInFront = false;
    std::optional<QImage> foreground;
    Renderer::SpriteMap sprites;
    Renderer::RepairMap repairs;
    std::vector<RenderedTimelineTitle> titles;
    // Set when a transition runs at this time: the frame is its mix, drawn as the viewer draws
    // it, and the fields above are not read.
    std::shared_ptr<ExportTransitionInputs> transition;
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
// one, is the one reported). Decoded pictures are at most `maximumSize`; given the size of the
// `canvas` they are composed on, a clip's pictures are decoded no larger than that canvas
// enlarged by the clip's zoom, the most the composition shows of them. `decodingThreads` decode
// each clip when set, else as many as the decoder picks. One reading at a time (readTransition
// reads its two clips' pictures at once itself).
class ClipFrameStreams {
  public:
    ClipFrameStreams(FrameReader& reader, QSize maximumSize, double reach, QSize canvas = {},
                     int decodingThreads = 0);
    ~ClipFrameStreams();
    ClipFrameStreams(const ClipFrameStreams&) = delete;
    ClipFrameStreams& operator=(const ClipFrameStreams&) = delete;

    // The picture of source frame `frame` of the clip's medium, shown at `seconds` of source
    // time. Freezes and media without a file are read by random access.
    std::optional<QImage> frame(const Media& media, const Segment& segment, std::int64_t frame,
                                double seconds);

    // The same picture scaled to the canvas in the encoder's form, when the clip is decoded
    // sequentially at the canvas's size from a picture in the encoder's colours; else none.
    std::shared_ptr<AVFrame> encoderFrame(const Media& media, const Segment& segment, std::int64_t frame,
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
    std::shared_ptr<ExportTransitionInputs> readTransition(const Project& project, double time,
                                                           const std::vector<TimelineTitleSpan>& spans);

    // Read only while no picture is being read.
    const std::unordered_set<Uuid>& fallbackClips() const { return fallback_; }

    // Reads the rest of the inputs of a clip whose picture is in `in.base`.
    void readMaterials(ExportFrameInputs& in, const Project& project, std::size_t index,
                       const std::vector<TimelineTitleSpan>& spans);

  private:
    // read()'s first part: the clip's picture and where it shows, without its materials.
    std::optional<ExportFrameInputs> readPicture(const Project& project, std::ptrdiff_t index, double time);

    // The decoder of the clip's pictures from `frame` on, kept or started. Throws.
    std::shared_ptr<SequentialFrames> stream(const Media& media, const Segment& segment, std::int64_t frame,
                                             double seconds);
    bool readsByRandomAccess(const Uuid& clip) const;
    // Reads the clip by random access from now on.
    void fallBack(const Uuid& clip);

    struct Stream {
        // Shared with the clip reading from it, so that the other clip of a transition, starting a
        // decoder of its own, never ends one that is decoding.
        std::shared_ptr<SequentialFrames> decoder;
        double seconds = 0;
        std::uint64_t used = 0;
    };

    FrameReader& reader_;
    const QSize maximumSize_;
    const double reach_;
    const QSize canvas_;
    const int decodingThreads_;
    // Guards the tables below, not the decoders: each clip's decoder is used by one thread at a
    // time, the one reading that clip.
    mutable std::mutex lock_;
    std::uint64_t uses_ = 0;
    std::unordered_map<Uuid, std::vector<std::shared_ptr<const SourceSampleTiming>>> timings_;
    std::unordered_map<Uuid, Stream> streams_;
    std::unordered_set<Uuid> fallback_;
};

// Reads the inputs of consecutive output frames of one export. Not thread-safe: one reader
// thread calls it in frame order. The project must outlive it. Given the output size, video
// clips are decoded at the size their composition needs (see ClipFrameStreams), else at the
// largest source size.
class ExportFrameSource {
  public:
    ExportFrameSource(const Project& project, FrameReader& reader, QSize outputSize = {});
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

// The pixel size at which the composition on a canvas of `canvas` pixels draws a clip's picture
// of `picture` pixels: fitted into the canvas, enlarged by the clip's zoom, and never larger than
// the picture itself.
QSize composedPictureSize(QSize picture, const Segment& clip, QSizeF canvas);

// Makes the players' cut-out of a frame that keeps them in front (and of both clips of a
// transition, at once: see alongside()) with `reader`, from the picture shrunk to the size the
// composition on a canvas of `size` pixels draws it at: a mask of that size shows the same to the
// eye as one of the whole source picture, for a fraction of the work and memory. A frame read in
// the encoder's form gets its full-colour picture first (addPicture). Throws RenderError. Safe to
// call from several threads at once, with one reader or several (what it keeps with the reader
// is kept per clip or borrowed per call); a reader makes one person mask at a time.
void addForegrounds(ExportFrameInputs& inputs, FrameReader& reader, QSizeF size);

// Whether the frame shows its picture in the encoder's form and nothing else: it then goes to the
// encoder as it was read, never made in full colour.
bool showsOnlyItsPicture(const ExportFrameInputs& inputs);

// Makes `base` of a frame read in the encoder's form, for what is drawn over it.
void addPicture(ExportFrameInputs& inputs);

// Seconds one frame's encoder picture took: making its players' cut-out, and the rest (a
// transition's cut-outs are made while its clips are drawn, and count as the rest).
struct ExportPictureTimes {
    double mask = 0;
    double compose = 0;
};

// The encoder's picture (EncoderPictures.h) of an output frame of `size` pixels, from its inputs,
// which it consumes: the picture as read when nothing is drawn over it, else the frame composed
// on `canvas` (drawn over again frame after frame) with the players cut out by `players`, whose
// pixels that nothing was drawn over keep the values read. Throws RenderError. Safe to call for
// several frames at once with one reader and canvas each.
media::FramePtr exportPicture(ExportFrameInputs inputs, FrameReader& players, QSize size, QImage& canvas,
                              ExportPictureTimes* times = nullptr);

// Composes an output frame of `size` pixels from its inputs, as the viewer draws it. Safe to
// call from several threads at once.
QImage composeExportFrame(const ExportFrameInputs& inputs, QSize size);
// The same into `image`, whose pixels are drawn over again when it has the size and no other
// holder (the renderer covers every pixel), so a thread composing frame after frame allocates
// no new picture. Given `frameDarkness`, it gets the darkness a spotlight lays over the whole
// frame, if one does, and given `drawnArea`, where the materials drew (see Renderer::FrameInputs).
void composeExportFrame(const ExportFrameInputs& inputs, QSize size, QImage& image,
                        std::optional<PixelRows::Darkness>* frameDarkness = nullptr,
                        std::optional<QRegion>* drawnArea = nullptr);

// Draws one clip's picture from its inputs over the whole of `image` (whose size the canvas is
// scaled to), as composeExportFrame does; with `pictureWithin` (and `drawnArea`), on a frame
// that tells where its materials drew, its picture only within that region (see
// Renderer::FrameInputs::pictureWithin).
void drawExportFrame(QImage& image, const ExportFrameInputs& inputs, QSizeF size,
                     std::optional<PixelRows::Darkness>* frameDarkness = nullptr,
                     std::optional<QRegion>* drawnArea = nullptr, const QRegion* pictureWithin = nullptr);

// Whether drawExportFrame tells where the frame's materials drew (its `drawnArea`).
bool tellsDrawnArea(const ExportFrameInputs& inputs);

} // namespace zb
