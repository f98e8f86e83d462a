/*
 * Weighs a job's tasks by their seconds of video and turns the running task's own progress into
 * one bar value and one line of text. A report works on a copy of the store's state, moves it
 * forward without letting it slip back, then publishes the copy together with the fraction
 * computed from it. Bar and text read the same task index and fraction, so they move together.
 */
#include "tracking/TrackingProgress.h"

#include "model/Localization.h"
#include "store/EditorStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace zb {

TrackingAnalysisState TrackingAnalysisState::make(std::string operation, std::vector<double> sourceDurations,
                                                  std::optional<std::vector<std::string>> taskLabels) {
    for (double& d : sourceDurations)
        if (!std::isfinite(d) || d < 0) d = 0;
    // A label list of the wrong length would name the wrong target, so it is dropped and detail()
    // falls back to counting.
    if (taskLabels && taskLabels->size() != sourceDurations.size()) taskLabels.reset();
    return {.operation = std::move(operation),
            .sourceDurations = std::move(sourceDurations),
            .taskLabels = std::move(taskLabels)};
}

namespace {

double runningDuration(const TrackingAnalysisState& s) {
    return s.taskIndex >= 0 && std::size_t(s.taskIndex) < s.sourceDurations.size()
               ? s.sourceDurations[std::size_t(s.taskIndex)]
               : 0.0;
}

} // namespace

double TrackingAnalysisState::fraction() const {
    const double total = std::accumulate(sourceDurations.begin(), sourceDurations.end(), 0.0);
    if (sourceDurations.empty() || !(total > 0)) return 0;
    double done = 0;
    for (std::size_t i = 0; i < sourceDurations.size() && int(i) < taskIndex; ++i)
        done += sourceDurations[i];
    // With durations 4 and 6, task 1 at 0.5 gives 4 + 3 = 7 of 10, so 0.7.
    done += currentFraction * runningDuration(*this);
    return std::min(done / total, 1.0);
}

std::string TrackingAnalysisState::detail() const {
    std::string prefix;
    if (taskLabels && taskIndex >= 0 && std::size_t(taskIndex) < taskLabels->size()) {
        const std::string& label = (*taskLabels)[std::size_t(taskIndex)];
        prefix = L10n::choose("端点 " + label + " · ", "Endpoint " + label + " · ");
    } else if (sourceDurations.size() >= 2) {
        const std::string count =
            std::to_string(taskIndex + 1) + "/" + std::to_string(sourceDurations.size());
        prefix = L10n::choose(count + " 対象 · ", count + " targets · ");
    }
    const double d = runningDuration(*this);
    // The translated format must keep two floating-point conversions in this order, because
    // snprintf receives two doubles.
    const std::string format = L10n::text("映像 %.1f / %.1f 秒を解析");
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format.c_str(), currentFraction * d, d);
    return prefix + buffer;
}

void updateTrackingAnalysis(EditorStore& store, const std::shared_ptr<RingTrackingJob>& job, int task,
                            double fraction) {
    if (!store.trackingJob || store.trackingJob != job) return;
    if (job->stopped()) return;
    if (!store.trackingAnalysis) return;
    TrackingAnalysisState state = *store.trackingAnalysis;
    const bool usable = std::isfinite(fraction) && task >= state.taskIndex && task >= 0 &&
                        std::size_t(task) < state.sourceDurations.size();
    if (usable) {
        // The max below would otherwise carry the previous task's fraction, often close to 1, into
        // the new task.
        if (task > state.taskIndex) state.currentFraction = 0;
        state.currentFraction = std::max(state.currentFraction, std::clamp(fraction, 0.0, 1.0));
        state.taskIndex = task;
    }
    store.trackingAnalysis = state;
    store.trackingProgress = state.fraction();
    store.markChanged();
}

} // namespace zb
