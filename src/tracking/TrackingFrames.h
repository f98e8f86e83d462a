#pragma once

#include "model/Model.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct AVFrame;

namespace zb {

class SequentialFrames;

// The source frames of one analysis run, decoded without a seek per frame. Frames asked in
// increasing order come from one forward decoder; frames asked in decreasing order (a run
// backwards) are decoded forwards in blocks and handed out from the block, newest first.
//
// One owner, one thread.
class TrackingFrames {
  public:
    // `maximumSize`: frames are scaled down to fit it (1280×720 for players, 1920×1080 for the
    // ball). `stride`: a run backwards asks only for every stride-th frame, so a block holds
    // `blockLength` of those and the frames between them are decoded but never converted.
    TrackingFrames(const Media& media, QSize maximumSize, std::int64_t stride = 1);
    ~TrackingFrames();
    TrackingFrames(const TrackingFrames&) = delete;
    TrackingFrames& operator=(const TrackingFrames&) = delete;

    // Frame `frame` of the medium, upright; none when the medium has no file. Throws
    // RenderError when the movie cannot be read, ModelError without a usable frame rate.
    std::optional<QImage> frame(std::int64_t frame);

    // Frame `frame` as decoded, unconverted, for a reader that scales it itself; frames asked this
    // way go forwards (an earlier one opens a decoder there). Valid until the next call; none
    // when the medium has no file. `rotation`: the clockwise degrees that show it upright.
    // Throws as `frame` does.
    const AVFrame* picture(std::int64_t frame, int& rotation);

    // Only `frames` (in any order) will ever be asked for: pictures on screen at none of them
    // that no other picture is predicted from are dropped before decoding. The frames handed
    // out stay the same.
    void onlyFrames(const std::vector<std::int64_t>& frames);

    // Decoding threads of the decoders opened from now on (0: the decoder's own choice). A reader
    // that spends time of its own on every frame gives the decoder more frames in flight, so that
    // decoding goes on while it works.
    void decoderThreads(int threads);

    // How many times a decoder was opened (each one a seek), for tests.
    int decodersOpened() const { return decodersOpened_; }

    // How many pictures all its decoders together decoded (those dropped unasked not among
    // them), for tests and benchmarks.
    int picturesDecoded() const;

    // Frames handed out from one backward block.
    static constexpr std::int64_t blockLength = 16;

  private:
    void openAt(std::int64_t first);
    void closeDecoder();

    Media media_;
    QSize maximumSize_;
    std::int64_t stride_ = 1;
    std::unique_ptr<SequentialFrames> decoder_;
    std::int64_t position_ = -1; // the last frame handed out by the forward decoder
    std::map<std::int64_t, QImage> block_;
    std::optional<std::int64_t> last_;
    std::shared_ptr<const std::vector<std::int64_t>> asked_; // sorted; none: every frame
    int decodersOpened_ = 0;
    int picturesDecoded_ = 0; // by the decoders closed so far
    int threads_ = 0;
};

} // namespace zb
