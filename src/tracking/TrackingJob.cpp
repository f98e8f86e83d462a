/*
 * Publishes a job and its progress state in the store, carries progress from the engine to the
 * store's thread, and clears that state at the end. Each report travels with its job, so the
 * receiver can tell which run it belongs to.
 */
#include "tracking/TrackingJob.h"

#include "tracking/TrackingProgress.h"

namespace zb {

std::shared_ptr<RingTrackingJob> beginTrackingJob(EditorStore& store, std::string operation,
                                                  std::vector<double> sourceDurations,
                                                  std::optional<std::vector<std::string>> taskLabels) {
    auto job = std::make_shared<RingTrackingJob>();
    store.trackingJob = job;
    store.trackingAnalysis =
        TrackingAnalysisState::make(std::move(operation), std::move(sourceDurations), std::move(taskLabels));
    store.trackingProgress = 0;
    updateTrackingAnalysis(store, job, store.trackingAnalysis->taskIndex, 0);
    store.markChanged();
    return job;
}

std::function<void(double)> trackingProgressReporter(EditorStore& store, std::shared_ptr<RingTrackingJob> job,
                                                     int task) {
    const QPointer<EditorStore> target(&store);
    return [target, job = std::move(job), task](double fraction) {
        QMetaObject::invokeMethod(
            target.data(),
            [target, job, task, fraction] {
                // The store may be destroyed while this call waits in the event queue; the
                // QPointer is then null and the report is dropped.
                if (target) updateTrackingAnalysis(*target, job, task, fraction);
            },
            Qt::QueuedConnection);
    };
}

void endTrackingJob(EditorStore& store) {
    store.trackingJob.reset();
    store.trackingAnalysis.reset();
    store.trackingProgress = 0;
    // Members still waiting go too, so none of them outlives the job that was to precede it.
    store.teamTrackingQueue.clear();
    store.markChanged();
}

} // namespace zb
