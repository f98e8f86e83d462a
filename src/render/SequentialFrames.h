#pragma once

#include "model/Model.h"
#include "platform/media/EncoderPictures.h"
#include "platform/media/FrameConverter.h"
#include "platform/media/MovieDecoder.h"
#include "render/SourceSampleTiming.h"

#include <QImage>
#include <QSize>

#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zb {

// A forward-only decoder of one stretch of one medium: the frames from the clip's first source
// frame up to (not including) its end frame, served by source time. It never seeks: a time
// behind the current frame gets the current frame again, and whoever needs to go back makes a
// new decoder. Frame n of the medium is the frame on screen at n / fps seconds.
//
// Not thread-safe: one owner at a time.
class SequentialFrames {
  public:
    // Opens the medium's movie and reads ahead to the frame at the segment's start frame. With
    // a timing, reading starts exactly on the picture it says is on screen then. Throws
    // ModelError for a medium without a path or a usable frame rate, RenderError when the movie
    // cannot be read.
    SequentialFrames(const Media& media, const Segment& segment, QSize maximumSize,
                     std::shared_ptr<const SourceSampleTiming> timing = nullptr,
                     const media::DecoderOptions& options = {}, int keptBehind = 0);
    ~SequentialFrames();

    // Decoded pictures up to the one last returned, oldest first, each the frame after the one
    // before it: what a reader turning back shows first without decoding anything again.
    struct Recent {
        std::vector<std::pair<double, std::shared_ptr<AVFrame>>> pictures; // time, picture
        int rotation = 0;                                                  // of the pictures
        double next = std::numeric_limits<double>::infinity();             // time of the frame after
    };
    // The last pictures decoded (references to them, never copies) through the one last returned,
    // as many as the memory of `keptBehind` frames converted to the maximum size holds (at least
    // one when any is kept): handed over and forgotten. Empty when none was returned or none is
    // kept.
    Recent takeRecent();

    // Forgets the pictures kept for turning back and gives their memory back to the system; the
    // decoder stays where it is, so going on forward costs what it did (playback paused).
    void releaseRecent();

    // Pictures kept for turning back now, and the bytes of the pictures the decoder has mapped
    // (kept, the codec's own and idle ones): for tests.
    std::size_t picturesKept() const { return recent_.size(); }
    std::size_t pictureBytesMapped() const { return decoder_->pictureBytesMapped(); }

    // The frame on screen at `seconds` of source time, upright and scaled down to fit the
    // maximum size. Before the stretch: its first frame; past it: its last frame. Asking twice
    // for times on the same picture returns the identical image. Throws RenderError.
    QImage frame(double seconds);

    // The same frame scaled to exactly `size` in the encoder's form (EncoderPictures.h), when
    // it is upright, in the encoder's colours and fits the maximum size at that size; else none
    // (frame() then reads it). Throws RenderError.
    media::FramePtr encoderFrame(double seconds, QSize size);

    // The decoded picture on screen at `seconds`, unconverted, for a reader that scales it itself;
    // valid until the next call. `rotation`: the clockwise degrees that show it upright. Throws
    // RenderError.
    const AVFrame& picture(double seconds, int& rotation);

    // The source frame the stretch starts at.
    std::int64_t startFrame() const { return startFrame_; }

    // Pictures decoded so far (MovieDecoder::picturesDecoded).
    int picturesDecoded() const { return decoder_->picturesDecoded(); }

    // Source time of the picture whose image was last returned.
    std::optional<double> lastPresentationTime() const { return lastPresentationTime_; }

  private:
    void keep(const AVFrame& picture, double time);

    QSize maximumSize_;
    std::int64_t startFrame_ = 0;
    double shownEnd_ = 0; // source time where the stretch, or the frames its medium counts, end
    std::unique_ptr<media::MovieDecoder> decoder_;
    media::FrameConverter converter_;
    std::optional<double> lastPresentationTime_;
    std::optional<double> cachedTime_;
    QImage cachedImage_;
    media::EncoderPictureScaler encoderScaler_;
    std::optional<double> cachedPictureTime_;
    media::FramePtr cachedPicture_;
    double frameDuration_ = 0;
    std::size_t keptBehind_ = 0; // in frames converted, until the first picture tells their size
    bool keptCounted_ = false;   // `keptBehind_` counts pictures as decoded
    std::deque<std::pair<double, std::shared_ptr<AVFrame>>> recent_; // by time, gapless
};

} // namespace zb
