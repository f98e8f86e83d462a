#pragma once

#include "model/Model.h"
#include "platform/media/FrameConverter.h"
#include "platform/media/MovieDecoder.h"
#include "render/SequentialFrames.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zb {

// The frames of one playback stream going backwards. A movie decodes forwards only, from a
// keyframe; so instead of decoding a whole group of pictures for each frame back, this reads
// a window of the frames just before the playhead once, keeps them at the playback size and
// hands them out newest first, and reads the next earlier window on a thread of its own while
// the current one is shown: from the keyframe before it, which in a long group of pictures is
// the same keyframe again. Single steps back and a turn forward inside the window use what is
// kept. At most two windows are held (the one shown and the one read ahead), each in no more
// memory than `windowFrames` frames converted to the playback size, whatever the length of the
// group of pictures.
//
// A window keeps its pictures planar, as decoded, and converts each to the playback size when it
// is handed out: a jump back answers as soon as its frame is decoded, not after the whole window
// is converted, and frames passed over (at −2×, or when the preview falls behind) are never
// converted at all. A picture larger than the playback size is first shrunk to it in its own
// format (a 1080p movie played at 1280×720 keeps 1280×720 4:2:0 pictures, under half of what
// converted ones take): so the windows read ahead are that much longer, and a long group of
// pictures is decoded from its keyframe that many times fewer. Only the last few frames handed
// out stay converted. Meanwhile the reading thread converts the frame one stride further back
// (the stride between the last two handed out), which the next request likely takes.
//
// Frame n of the medium is the frame on screen at n / fps seconds, as for SequentialFrames:
// each time gets exactly the picture a forward decoder would show then.
//
// Ownership: the owner calls one operation at a time (FrameReader's lock). The reading thread
// owns the decoder and the converter; the windows, the job and its token pass between the two
// under `lock_`. A job whose token is no longer the current one is dropped where it stands
// (the decoder is asked before each packet), and the destructor stops the thread and joins it.
class BackwardFrames {
  public:
    // Two windows in the memory of this many 1280×720 BGRA frames hold about 240 MB: within 30
    // frames of 1920×1080. A jump back reads this many frames; a window read ahead of a 1080p
    // movie holds 72, which at −1× last nearly two and a half seconds.
    static constexpr int kWindowFrames = 32;
    // Frames of the shown window kept converted besides the one converted ahead: the last ones
    // handed out, for a step or two forward and back.
    static constexpr int kConvertedKept = 4;

    // Throws ModelError for a medium without a path or a usable frame rate.
    BackwardFrames(const Media& media, QSize maximumSize, int windowFrames = kWindowFrames);
    ~BackwardFrames();
    BackwardFrames(const BackwardFrames&) = delete;
    BackwardFrames& operator=(const BackwardFrames&) = delete;

    // Whether this reads `media`'s file.
    bool reads(const Media& media) const { return media.path == path_; }

    // Whether the frame on screen at `seconds` is kept now (in the window shown).
    bool holds(double seconds) const;

    // The frame on screen at `seconds`, upright and scaled down to fit the maximum size. Kept
    // frames first, then the window read ahead (waiting for it when it is still being read);
    // any other time reads a new window ending there, forgetting what was kept. After every
    // answer the window before the earliest kept frame is being read ahead. Throws RenderError.
    QImage frame(double seconds);

    // Takes the pictures a forward decoder has just shown as the window shown, when nothing is
    // kept yet: turning back right after playing or landing somewhere shows them at once, while
    // the window before them is read.
    void seed(SequentialFrames::Recent recent);

    // Stops reading ahead and forgets the earlier window: playback turned forward.
    void dropEarlier();

    // Frames held in memory now (shown and read-ahead windows), windows read so far: for tests
    // and benchmarks.
    std::size_t framesKept() const;
    // Bytes of the pictures held now (decoded and converted).
    std::size_t bytesKept() const;
    // Frames of the shown window converted to the playback size now.
    std::size_t framesConverted() const;
    int windowsRead() const;

  private:
    struct Kept {
        double time = 0;
        QImage image;                     // when converted (always when `decoded` is not kept)
        std::shared_ptr<AVFrame> decoded; // the picture in pages of its own, planar
        std::uint64_t converted = 0;      // when `image` was made, in conversions of the window
    };
    struct Window {
        std::vector<Kept> frames;                              // by time
        double next = std::numeric_limits<double>::infinity(); // time of the frame after them
        bool fromStart = false;                                // the first one is the track's
        int rotation = 0;                                      // of the decoded pictures
        std::uint64_t conversions = 0;
        std::exception_ptr error;
    };
    // How a read keeps its pictures, chosen at its first one.
    enum class Keeping { shrunk, decoded, converted };
    // Read the frames on screen from `from` through `through`; the window answers the times
    // before `before`.
    struct Job {
        std::uint64_t token = 0;
        double from = 0;
        double through = 0;
        double before = 0;
        int frames = 0;      // at most
        int startFrames = 0; // of them, the track's first ones taken beyond a window's length
    };

    bool covers(const Window& window, double seconds) const;
    Kept& pick(Window& window, double seconds) const;
    // The image of `kept`, a frame of the shown window, converted now if it was not yet: outside
    // `lock_`, which `guard` holds again on return.
    QImage handOut(Kept& kept, int rotation, std::unique_lock<std::mutex>& guard);
    // Records `kept`'s image as just made and forgets the converted images of the shown window
    // beyond the last few that can be made again. `lock_` held.
    void converted(Kept& kept);
    // The answer to `frame(seconds)` from the shown window, with the window before it being read
    // and the frame one stride further back being converted.
    QImage fromShown(double seconds, std::unique_lock<std::mutex>& guard);
    // On the reading thread, between packets and while it waits: converts the frame of the shown
    // window asked for ahead, if any. `lock_` held through `guard`.
    void convertAhead(std::unique_lock<std::mutex>& guard);
    // Starts reading the window before the shown one, unless that is read, being read or there
    // is none. `lock_` held.
    void readAhead();
    // Waits for the current job's window. `lock_` held through `guard`.
    Window await(std::unique_lock<std::mutex>& guard);
    void run();
    Window read(const Job& job);
    // How pictures like `picture` are best kept, when the scaler shrinks them as it likely does.
    Keeping likelyKeeping(const AVFrame& picture, int rotation) const;
    // On the reading thread: how the pictures of a read are kept; shrunk only when `shrinking`
    // and the scaler can.
    Keeping keeping(const AVFrame& picture, int rotation, bool shrinking);
    // Frames of a window of pictures like `picture` kept `how`: as many as the memory of
    // `windowFrames` converted ones holds.
    int windowLength(const AVFrame& picture, int rotation, Keeping how) const;
    // The scaler that shrinks pictures like `picture` to `size` in their own format. Throws
    // MediaError when there is none.
    SwsContext* shrinker(const AVFrame& picture, QSize size);
    // `picture` shrunk to `size` in its own format, in pages of its own.
    std::shared_ptr<AVFrame> shrink(const AVFrame& picture, QSize size);

    const std::string path_;
    const double fps_;
    const double tolerance_;
    const QSize maximumSize_;
    const int windowFrames_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::optional<Window> shown_;
    std::optional<Window> earlier_; // the window read for `job_` once done
    std::optional<Job> job_;        // asked for, being read or read into `earlier_`
    bool reading_ = false;
    std::shared_ptr<AVFrame> ahead_;      // a decoded frame of the shown window to convert next
    const AVFrame* converting_ = nullptr; // the one the reading thread converts now
    std::atomic<bool> aheadAsked_{false}; // `ahead_` is set: read between packets without the lock
    bool stopping_ = false;
    int windowsRead_ = 0;
    int aheadFrames_; // frames of a window read ahead, once a read has seen the pictures
    // Read by the reading thread between packets without the lock.
    std::atomic<std::uint64_t> token_{0};
    std::atomic<bool> quit_{false};

    // The owner's, for the pictures it hands out (called one at a time).
    media::FrameConverter handOutConverter_;
    std::optional<double> lastHandedOut_; // time of the frame last handed out

    // The reading thread's own.
    std::unique_ptr<media::MovieDecoder> decoder_;
    media::FrameConverter converter_;
    double keepFrom_ = 0;
    std::uint64_t readingToken_ = 0;
    media::ScaleContextPtr shrinker_; // for pictures of `shrinkFrom_` in `shrinkFormat_`
    QSize shrinkFrom_, shrinkTo_;
    int shrinkFormat_ = -1;

    std::thread thread_; // last: starts when everything above exists
};

} // namespace zb
