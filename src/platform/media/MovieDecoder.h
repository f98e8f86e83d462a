#pragma once

#include "platform/media/FFmpegOwners.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace zb::media {

// How long before its own time a frame of a track of `fps` frames per second counts as on
// screen: a quarter of a frame (1e-9 s when the rate is unknown).
double onScreenTolerance(double fps);

class LargeFramePool;

// The decoding threads a decoder takes when its options name none: up to four, one per core.
int defaultDecodingThreads();

struct DecoderOptions {
    // Decoding threads (also the threads that share the scaling of a frame, where the decoder
    // comes with a converter). 0 takes defaultDecodingThreads(), up to four: each decoding
    // thread holds frames of its own, and a reader keeps several decoders open.
    int threads = 0;
    // Decoding threads alone, when set: `threads` then counts only those that share the scaling.
    int decodingThreads = 0;
    // Pictures only ever shown small (timeline thumbnails): the decoder skips its deblocking
    // filter. That saves a good part of the decoding; the block edges it would have smoothed,
    // and the slight drift they cause until the next keyframe, vanish when the picture is shrunk.
    bool thumbnails = false;
    // When set: whether a picture on screen from `from` up to `to` seconds will ever be taken.
    // Pictures it declines that no other picture is predicted from are dropped before decoding
    // (every other picture decodes exactly as before): a reader that takes every second frame
    // saves the B-frames it would only have skipped past.
    std::function<bool(double from, double to)> wanted;
    // Pictures in large pages, uncleared (LargeFramePool.h): for a reader that opens the decoder
    // for one run through many frames and cares for the time until its first ones.
    bool largePages = false;
    // Pictures from a pool of the decoder's own, in the pages each needs, whose pictures nobody
    // holds `releaseIdlePictures` gives back (LargeFramePool.h): for a reader that keeps
    // pictures beyond the codec's own for a while and then lets them go, the decoder staying
    // open (forward playback, paused).
    bool releasablePictures = false;
    // When set: asked before each packet is read; once it says stop, the range ends there (the
    // frames already taken stay), so a reader working for nobody any more lets go within one
    // packet, even inside `start`.
    std::function<bool()> stopped;
    // When set: handed each picture as the codec gives it out (in presentation order, also the
    // ones a start passes on its way to its time), with its time. A reader may keep a reference.
    std::function<void(const AVFrame& picture, double time)> decoded;
};

// Decodes the first video track of a movie in presentation order, with one frame of look-ahead.
// Frame times are seconds from the track's first frame. A frame is on screen at time t from its
// own time until the next frame's; to absorb the rounding of container timestamps (a 29.97 fps
// track in a millisecond time base), a frame counts as on screen up to `tolerance()` (a quarter
// of a frame) before its time.
//
// Not thread-safe: one owner at a time. Decoded frames stay in the decoder's own buffer pool;
// moving forward allocates nothing per frame.
class MovieDecoder {
  public:
    // Throws MediaError.
    explicit MovieDecoder(const std::string& path, const DecoderOptions& options = {});

    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    const MovieInfo& info() const { return file_.info(); }
    const std::string& path() const { return file_.path(); }
    double tolerance() const { return tolerance_; }

    // Repositions the decoder. Afterwards the first frame taken is the one on screen at
    // `seconds` (the first frame of the track when `seconds` lies before it), and frames whose
    // time reaches `end` are never taken. Throws MediaError when the file cannot be read.
    void start(double seconds, double end = std::numeric_limits<double>::infinity());

    // Takes frames until the current one is the last frame on screen at or before `seconds`.
    // Never goes back: an earlier time keeps the current frame. The first call after `start`
    // always takes a frame. Null when the range holds no frame at all. Throws MediaError
    // (`truncated`) for a time inside the range at or after the file's missing pictures
    // (MovieInfo::missingFrom), and (`damaged`) when the picture on screen then is one the codec
    // decoded with errors, or when the frames between the current picture and `seconds` were in
    // the file but could not be decoded (the stretch after a damaged part, up to the next picture
    // that decodes).
    const AVFrame* advance(double seconds);

    // Takes exactly one frame: after `start`, the one on screen at its time, then each following
    // one. Null at the range's end (the current frame then stays).
    const AVFrame* step();
    // Time of the frame step() takes next; none at the range's end.
    std::optional<double> upcomingTime() const;

    const AVFrame* current() const { return hasCurrent_ ? current_.get() : nullptr; }
    std::optional<double> currentTime() const;

    // When the keyframe that a start at `seconds` decodes from is shown, as far as the container's
    // index tells: its time after the first keyframe's, which is shown at 0 (an index of decoding
    // times is shifted alike for every keyframe). None when the file has no index; a demuxer that
    // builds its index as it reads (Matroska without cues, MPEG-TS) tells the last one it has read.
    std::optional<double> keyframeBefore(double seconds) const;

    // True when going forward to `seconds` decodes no more than seeking there would: the time
    // is not behind the current frame and the keyframe before it has already been read.
    bool reachesByDecoding(double seconds) const;

    // Gives the memory of the pictures neither the codec nor anyone else holds back to the
    // system, with `releasablePictures` (or `largePages`); the codec's own pool keeps them.
    void releaseIdlePictures();
    // Bytes of the pictures of the decoder's own pool mapped now, held or idle (for tests).
    std::size_t pictureBytesMapped() const;

    // Pictures the codec has handed out since opening (the ones it dropped unwanted not among
    // them), for tests and benchmarks.
    int picturesDecoded() const { return picturesDecoded_; }

  private:
    bool pull(AVFrame* into, double& time);
    bool decode(AVFrame* into, double& time);
    // Seeks to the keyframe before `seconds`, or with `firstByte` back to where the file's data
    // starts, as a freshly opened file reads.
    void seek(double seconds, bool firstByte = false);
    bool nearBeginning(double seconds) const;
    double timeOf(const AVFrame& frame);
    std::int64_t streamTime(double seconds) const;
    bool unwanted(const AVPacket& packet) const;
    MediaError tooManyErrors(int code) const;
    static bool damaged(const AVFrame& picture);
    // Whether the frames on screen at `target`, past the current picture's time, were lost to
    // damage rather than never there.
    bool pictureLostAt(double target) const;

    MovieFile file_;
    std::unique_ptr<LargeFramePool> framePool_; // outlives the codec that takes pictures from it
    CodecContextPtr codec_;
    PacketPtr packet_;
    FramePtr current_ = makeFrame();
    FramePtr next_ = makeFrame();
    FramePtr pending_ = makeFrame(); // a frame read past a start position, taken next
    FramePtr scratch_ = makeFrame();
    double currentTime_ = 0;
    double nextTime_ = 0;
    double pendingTime_ = 0;
    bool hasCurrent_ = false;
    bool hasNext_ = false;
    bool hasPending_ = false;
    bool packetWaiting_ = false; // the packet in `packet_` was refused for now and is sent again
    bool draining_ = false;
    bool rangeEnded_ = false;
    bool fresh_ = true; // nothing read since opening: the demuxer stands at the beginning
    // Damage met in reading or decoding since the last picture handed out (a decoding error, a
    // packet the demuxer marked corrupt), and which picture came after such a stretch.
    bool troubled_ = false;
    bool pulledAfterLoss_ = false;
    bool nextAfterLoss_ = false;
    bool pendingAfterLoss_ = false;
    bool endsAfterLoss_ = false; // the range ended after a stretch with damage
    bool shownClean_ = false;    // a picture without errors came before the current one since start
    double end_ = std::numeric_limits<double>::infinity();
    double tolerance_ = 1e-9;
    double frameStep_ = 0;
    std::int64_t base_ = 0;          // stream timestamp of time 0
    std::int64_t readPosition_ = 0;  // timestamp of the last packet read
    std::optional<double> lastTime_; // time of the last decoded frame, for frames without one
    std::function<bool(double, double)> wanted_;
    std::function<bool()> stopped_;
    std::function<void(const AVFrame&, double)> decoded_;
    int picturesDecoded_ = 0;
};

} // namespace zb::media
