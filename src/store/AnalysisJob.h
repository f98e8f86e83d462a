#pragma once

// The handles of a background analysis (tracking, pitch recording, ghost extraction) that the
// store keeps while one runs. The engines themselves belong to their features.

#include "model/Model.h"
#include "tracking/RingTrack.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zb {

// The cancellation token of one analysis. Engines read `stopped()` once per analysed frame.
class RingTrackingJob {
  public:
    void stop() {
        std::lock_guard guard(lock_);
        stopped_ = true;
    }
    bool stopped() const {
        std::lock_guard guard(lock_);
        return stopped_;
    }

  private:
    mutable std::mutex lock_;
    bool stopped_ = false;
};

// What the forward re-tracking engine is asked to follow.
struct TrackingRunRequest {
    Media media;
    std::int64_t start = 0;
    std::int64_t end = 0;
    Point anchor;
    std::optional<NormalizedRect> dimensions;
    TrackingTarget target = TrackingTarget::player;
};

// The progress of the running analysis as the panels show it.
struct TrackingAnalysisState {
    std::string operation;
    std::vector<std::string> tasks;
    int currentTask = 0;
    double fraction = 0;
    bool operator==(const TrackingAnalysisState&) const = default;
};

} // namespace zb
