#pragma once

// The life of a background analysis, shared by every starter (tracking a click, re-tracking
// after a drag or a timing edit, duplicates, pitch recording, ghost extraction): one job at a
// time, its progress panel, cancellation, and results dropped when they are no longer wanted.
//
// A starter checks its preconditions, ends any earlier job (`cancelTracking`, rate 0), captures
// what its result must be compared against, then:
//
//   auto job = beginTrackingJob(store, operation, durations);
//   store.status = ...;
//   runTrackingJob(store, job,
//       [engine, ..., progress = trackingProgressReporter(store, job, 0)](RingTrackingJob& j) {
//           return engine(..., j, progress); },
//       [](EditorStore& s, Result r) { /* compare, checkpoint, apply, cancelTracking */ },
//       [](EditorStore& s, const std::string& message) { s.cancelTracking(); s.status = message; });

#include "store/AnalysisJob.h"
#include "store/EditorStore.h"
#include "store/StoreTasks.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zb {

// Makes a new job the store's current one and publishes its progress state (durations in
// seconds of source video per task), then reports the state's task at 0. Main thread.
std::shared_ptr<RingTrackingJob>
beginTrackingJob(EditorStore& store, std::string operation, std::vector<double> sourceDurations,
                 std::optional<std::vector<std::string>> taskLabels = std::nullopt);

// Lets the store's current job go once its result is in or it failed: the job, its progress
// panel and any team members still queued. Main thread.
void endTrackingJob(EditorStore& store);

// A progress callback for the engine of `task` that may be called on any thread; each report
// reaches `updateTrackingAnalysis` on the store's thread.
std::function<void(double)> trackingProgressReporter(EditorStore& store, std::shared_ptr<RingTrackingJob> job,
                                                     int task);

// Runs `work(job)` on the analysis pool. On the main thread afterwards: a result reaches
// `done(store, result)` only while `job` is still the store's current job and not stopped; a
// failure reaches `failed(store, message)` only while `job` is still current. Anything else is
// dropped silently.
template <class Work, class Done, class Failed>
void runTrackingJob(EditorStore& store, std::shared_ptr<RingTrackingJob> job, Work work, Done done,
                    Failed failed) {
    const QPointer<EditorStore> target(&store);
    using Result = std::invoke_result_t<Work&, RingTrackingJob&>;
    StoreTasks::run(
        &store, [job, work = std::move(work)]() mutable -> Result { return work(*job); },
        [target, job, done = std::move(done)](Result result) mutable {
            if (!target || target->trackingJob != job || job->stopped()) return;
            done(*target, std::move(result));
        },
        [target, job, failed = std::move(failed)](const std::string& message) mutable {
            if (!target || target->trackingJob != job) return;
            failed(*target, message);
        });
}

} // namespace zb
