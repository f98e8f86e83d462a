#pragma once

// The handles of a background analysis (tracking, pitch recording, ghost extraction) that the
// store keeps while one runs. The engines themselves belong to their features.

#include "model/Model.h"
#include "tracking/RingTrack.h"
#include "tracking/TrackingProgress.h"

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zb {

// What an engine throws when it finds its job stopped. Nobody shows it: the job that was
// stopped is no longer the store's, so its completion is dropped.
class AnalysisCancelled : public std::exception {
  public:
    const char* what() const noexcept override { return "analysis cancelled"; }
};

// The cancellation token of one analysis. Engines read `stopped()` once per analysed frame.
// Its identity matters: reports and results count only for the job that is still the store's.
class RingTrackingJob {
  public:
    // Throws AnalysisCancelled once the job was stopped.
    void throwIfStopped() const {
        if (stopped()) throw AnalysisCancelled();
    }
    void stop() {
        std::lock_guard guard(lock_);
        stopped_ = true;
    }
    bool stopped() const {
        std::lock_guard guard(lock_);
        return stopped_;
    }

    // The job follows the camera over the pitch rather than a player: no material of the
    // library is being tracked meanwhile. Set on the main thread before the job runs.
    bool followsPitch = false;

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

} // namespace zb
