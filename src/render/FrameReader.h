#pragma once

#include "model/Model.h"
#include "platform/media/FrameGenerator.h"
#include "platform/vision/PersonSegmenter.h"
#include "render/BackwardFrames.h"
#include "render/SequentialFrames.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

namespace zb {

// The one way the system reads pictures out of movie files: exact source frames, the frames of a
// playing clip, the person cut-out of a frame and the current frames of a clip's motion assets.
// Each user keeps its own reader (the store one for the preview, each analysis and export its
// own); a preview reader decodes smaller and keeps less.
//
// Every operation holds the reader's one recursive lock for its whole duration, so a reader may
// be called from any thread, one operation at a time. Caches are bounded by count: `frames`
// drops its oldest entry, the other tables are emptied when full.
//
// Features add operations of their own as free functions on a reader, declared in their own
// headers: `playerRepairs(reader, media, frame, segment, previous, base, sprites)` (the ground
// patches that cover erased or moved players), `playerFrames(reader, media, frame, segment,
// previous, base)` (the sprites of moved players) and `protectedForeground(reader, media,
// frame, image, segment)` (ground-key foreground combined with the person cut-out). They call
// the operations here like any other user and keep their caches in `extension<State>()`, which
// lives as long as the reader and is not covered by its lock. Motion frames are keyed by
// `MotionAssets::key`, which the rings feature owns.
class FrameReader {
  public:
    explicit FrameReader(
        bool preview, std::shared_ptr<vision::PersonSegmenter> segmenter = vision::defaultPersonSegmenter());
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    bool preview() const { return preview_; }

    // Source frame `frame` of the medium: the frame on screen at frame ÷ fps seconds, upright, at
    // most 1280×720 for a preview reader without `detail`, else at most 1920×1080. None when the
    // medium has no file. Asking again returns the identical cached image. Throws RenderError,
    // or ModelError for a medium without a usable frame rate.
    std::optional<QImage> frame(const Media& media, std::int64_t frame, bool detail);

    // The frame shown at `seconds` of source time in one playback stream (the medium's id when
    // no stream is given). A stream keeps its decoder while requests move forward by at most
    // 0.5 s; further forward a new one starts at frame ⌊fps × seconds⌋. A request that goes
    // back is served by the stream's BackwardFrames, which keeps the frames before the playhead
    // (and serves a turn forward while it still holds the frame); the forward decoder closes
    // then, and going forward past what is kept gives those frames back. A request for one
    // stream gives back what the others kept for going backwards: the preview plays one at a
    // time. None when the medium has no file. Throws RenderError, or ModelError for a medium
    // without a usable frame rate.
    std::optional<QImage> playbackFrame(const Media& media, double seconds,
                                        std::optional<Uuid> streamID = std::nullopt);

    // The players cut out of `image` (source frame `frame` of the medium): the image where the
    // segmenter sees a person, transparent elsewhere, of the image's size. Cut-outs are kept by
    // frame and size. Throws RenderError; a preview reader remembers frames that failed and
    // refuses them again at once.
    QImage foreground(const Media& media, std::int64_t frame, const QImage& image);

    // Where the segmenter sees a person in `image`, as a Format_Grayscale8 mask of the image's
    // size: for an opaque image, non-zero exactly where foreground()'s cut-out is not
    // transparent, in a quarter of its bytes. Kept, refused and thrown as foreground() does.
    // `halved`, when given, is the image averaged over two by two pixels, for the segmenter to
    // read instead of making it (PersonSegmenter::maskWithHalved).
    QImage personMask(const Media& media, std::int64_t frame, const QImage& image,
                      const QImage* halved = nullptr);

    // Keeps at most `count` cut-outs (at least one) instead of the reader's usual number: for a
    // reader that is never asked for a frame twice except while a freeze holds it.
    void keepMasks(std::size_t count);

    // The current frame of every motion asset of the clip's materials and then of the previous
    // clip's, keyed by material id: the asset's movie looped at `time` seconds, green-keyed when
    // the asset asks for it and cropped to its crop. Rings drawn without a movie (plain and
    // broadcast styles) get none. Throws RenderError.
    std::unordered_map<Uuid, QImage> motionFrames(const Segment& segment, const Segment* previous,
                                                  double time);

    // Per-reader state of an operation added elsewhere, made on first use.
    template <class State> State& extension() {
        std::lock_guard guard(lock_);
        auto& slot = extensions_[std::type_index(typeid(State))];
        if (!slot) slot = std::make_shared<State>();
        return *std::static_pointer_cast<State>(slot);
    }

    // Gives back what every stream keeps for going back: the frames kept for playing backwards
    // and the pictures its forward decoder kept for turning back (playback stopped). The forward
    // decoders stay open, so playing on from the paused frame costs what it did.
    void releaseKeptFrames();

    // The open decoder of a playback stream, if any (for diagnostics and tests).
    const SequentialFrames* playbackDecoder(const Uuid& stream);
    // The frames a playback stream keeps for going backwards, if any (for diagnostics and tests).
    const BackwardFrames* backwardFrames(const Uuid& stream);

    // The sizes this reader decodes at.
    QSize frameSize(bool detail) const;
    QSize playbackSize() const;
    static QSize motionFrameSize() { return {960, 540}; }

  private:
    struct PlaybackStream {
        std::unique_ptr<SequentialFrames> decoder;
        std::unique_ptr<BackwardFrames> backward;
        double seconds = 0;
    };

    // foreground() (`cut`) or personMask().
    QImage segmented(const Media& media, std::int64_t frame, const QImage& image, bool cut,
                     const QImage* halved = nullptr);

    media::FrameGenerator&
    generator(std::unordered_map<std::string, std::unique_ptr<media::FrameGenerator>>& table,
              const std::string& path);

    const bool preview_;
    const std::shared_ptr<vision::PersonSegmenter> segmenter_;
    std::recursive_mutex lock_;

    std::unordered_map<Uuid, PlaybackStream> playbackDecoders_;
    std::deque<std::string> frameOrder_;
    std::unordered_map<std::string, std::unique_ptr<media::FrameGenerator>> generators_;
    std::unordered_map<std::string, QImage> frames_;
    std::unordered_map<std::string, QImage> sprites_;
    std::unordered_map<std::string, std::unique_ptr<media::FrameGenerator>> spriteGenerators_;
    std::unordered_set<std::string> failedMasks_;
    std::unordered_map<std::string, QImage> masks_;
    std::size_t masksKept_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> extensions_;
};

} // namespace zb
