#pragma once

// The sound under the playhead while the timeline plays forward. The picture runs on the
// store's own clock; the sound comes from a separate player that plays the movie file itself.
// The store works out what should be heard (a plan) on every refresh and hands it to the
// player, which starts, mutes, re-positions and paces its backend to match.

#include "model/Uuid.h"
#include "store/AudioBackend.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zb {

// What should be heard right now.
struct PreviewAudioPlan {
    std::string path;   // the movie file whose sound plays
    Uuid segmentID;     // the clip being played
    double seconds = 0; // position in the file that matches the picture now
    float rate = 0;     // timeline rate × clip speed
    bool operator==(const PreviewAudioPlan&) const = default;
};

// Brings an audio backend in line with a plan. Main thread only.
class PreviewAudioPlayer : public std::enable_shared_from_this<PreviewAudioPlayer> {
  public:
    // Sound further than this from the picture is re-positioned; closer, it plays on freely.
    static constexpr double driftLimit = 0.12;

    // The backend starts muted and paused. A null backend makes every call a no-op.
    explicit PreviewAudioPlayer(std::shared_ptr<AudioBackend> backend);

    void synchronize(const std::optional<PreviewAudioPlan>& plan);

    const std::optional<PreviewAudioPlan>& current() const { return current_; }
    std::uint64_t generation() const { return generation_; }
    bool seeking() const { return seeking_; }
    bool needsSeek() const { return needsSeek_; }

  private:
    void silence();

    std::shared_ptr<AudioBackend> backend_;
    std::optional<PreviewAudioPlan> current_;
    // Raised by every stop, new file and seek; a seek completion counts only while it still
    // carries the current value.
    std::uint64_t generation_ = 0;
    bool seeking_ = false;
    bool needsSeek_ = true;
};

} // namespace zb
