#pragma once

// The rasters of one pitch-tracking run, frame after frame in the order the run analyses them,
// read and built on threads of their own a few frames ahead of the matching: decoding and
// scaling overlap the patch search instead of waiting for it. The frames and rasters are those
// the run would read itself; only their timing changes.
//
// Forwards, one thread feeds the decoder and hands each analysed picture on (a reference to the
// decoder's own buffer, no copy) to a second that scales it and builds its raster: the decoder's
// frame threads always have the next packets, instead of idling while a raster is built.
// Backwards, one thread does both, a stretch at a time.

#include "model/Model.h"
#include "pitch/PitchTrackingRaster.h"
#include "platform/media/PlaneShrink.h"

#include <QImage>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zb {

class RingTrackingJob;
class TrackingFrames;

class PitchRasterStream {
  public:
    struct Item {
        std::optional<PitchTrackingRaster> raster; // none when the frame could not be had
        QSize decodedSize;                         // the size the frame was decoded at
    };

    // `frames`: the run's frames in the order it analyses them, the first its start; all
    // increasing or all decreasing after the first. Forwards they stream from one decoder;
    // backwards, stretches of `backwardStretch` frames are decoded forwards once each and kept
    // at the raster's size. Starts reading at once; stops reading when `job` is stopped (polled
    // per decoded frame and per raster), and `next` then throws AnalysisCancelled.
    PitchRasterStream(const Media& media, std::vector<std::int64_t> frames, std::int64_t step,
                      QSize frameSize, int rasterWidth, std::size_t backwardStretch,
                      const RingTrackingJob& job);
    // Stops reading and waits for the threads.
    ~PitchRasterStream();
    PitchRasterStream(const PitchRasterStream&) = delete;
    PitchRasterStream& operator=(const PitchRasterStream&) = delete;

    // The next frame's raster; throws what reading it threw.
    Item next();
    // A raster the run no longer needs: the next one is built in its memory.
    void recycle(PitchTrackingRaster&& spare);

    // Seconds spent reading and building rasters, and decoders opened; final once the stream
    // was destroyed or every frame taken.
    double decodeSeconds() const;
    double rasterSeconds() const;
    int decodersOpened() const;
    int picturesDecoded() const;

  private:
    // A decoded frame on its way to the raster thread: the decoder's picture, referenced, or for
    // turned pictures and formats the shrink does not read, the converter's image of it. Neither
    // when the frame could not be had.
    struct Picture {
        media::FramePtr decoded;
        std::optional<QImage> converted;
        QSize decodedSize; // the size the frame is read at
    };

    void read();   // the raster thread (and backwards, the decoding too)
    void decode(); // forwards: the decoding thread
    void readForwards();
    void readBackwards();
    bool stopped();                       // throws AnalysisCancelled once the job was stopped
    bool push(Item&& item);               // false once stopped
    bool pushPicture(Picture&& picture);  // false once stopped
    // Waits for room under `limit` in `queue`, then hands `value` on; false once stopped.
    template <typename T>
    bool pushOnto(std::deque<T>& queue, std::condition_variable& changed, std::size_t limit, T&& value);
    std::optional<Picture> takePicture(); // none once every picture was taken or stopped
    PitchTrackingRaster build(const QImage& image);
    Picture decoded(TrackingFrames& frames, std::int64_t frame);
    // The picture as its raster sees it, written into `into` where it is scaled straight from the
    // decoded planes. None without a frame.
    std::optional<QImage> scaled(const Picture& picture, QImage& into);

    const Media media_;
    const std::vector<std::int64_t> frames_;
    const bool backwards_;
    const std::int64_t step_;
    const QSize frameSize_;
    const int rasterWidth_;
    const std::size_t backwardStretch_;
    const RingTrackingJob& job_;

    // Everything below up to the threads is guarded by `lock_`, but the shrinker, the raster
    // thread's own.
    mutable std::mutex lock_;
    // One for each queue, so that a picture handed on wakes the raster thread alone, not the run.
    std::condition_variable readyChanged_;    // rasters for the run (and its end)
    std::condition_variable picturesChanged_; // pictures for the raster thread (and the decoding's end)
    std::deque<Item> ready_;
    std::exception_ptr error_; // handed out after the frames before it
    std::vector<PitchTrackingRaster> spares_;
    std::deque<Picture> pictures_;   // decoded, waiting for the raster thread
    std::exception_ptr decodeError_; // the decoding thread's, after the pictures before it
    bool decodingEnded_ = false;
    bool stopping_ = false;
    bool finished_ = false;
    double decode_ = 0;
    double raster_ = 0;
    int opened_ = 0;
    int decoded_ = 0;
    media::PlaneShrink shrink_;
    std::thread decoder_; // forwards only
    std::thread reader_;
};

} // namespace zb
