#pragma once

// The progress of the one background analysis that may run at a time (tracking, re-tracking,
// pitch recording, ghost extraction), and how reports from its thread reach the store.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zb {

class EditorStore;
class RingTrackingJob;

// Progress of a job made of tasks run one after another (one per tracked target). Each task
// weighs by the seconds of video it analyses, so a long task moves the bar further.
struct TrackingAnalysisState {
    std::string operation;                              // already in the display language
    std::vector<double> sourceDurations;                // seconds of source video per task
    std::optional<std::vector<std::string>> taskLabels; // one per task, or none
    int taskIndex = 0;
    double currentFraction = 0; // of the running task, 0…1

    // Durations that are not finite or negative count as 0; labels survive only when there is
    // exactly one per task.
    static TrackingAnalysisState make(std::string operation, std::vector<double> sourceDurations,
                                      std::optional<std::vector<std::string>> taskLabels = std::nullopt);

    // Overall fraction 0…1: finished tasks plus the running one's share, over all durations.
    double fraction() const;
    // "Endpoint A · " / "2/3 targets · " before "Analyzing 1.0 / 4.0 seconds", in the display
    // language.
    std::string detail() const;

    bool operator==(const TrackingAnalysisState&) const = default;
};

// A progress report of `job` for task `task` (main thread). Reports of a job that is not the
// store's current one, or was stopped, are dropped; a task before the running one, a task out
// of range or a fraction that is not finite leave task and fraction as they are; within a task
// progress never goes back. Always republishes the state and `trackingProgress`.
void updateTrackingAnalysis(EditorStore& store, const std::shared_ptr<RingTrackingJob>& job, int task,
                            double fraction);

} // namespace zb
