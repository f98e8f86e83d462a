/*
 * Exports the edited clips of a request back into its folder and then starts the organizer.
 * returnToOrganizer copies the open project into a job and marks the store as exporting; a task
 * runs the job, and its outcome comes back to the store as success, cancellation or an error
 * message. The job narrows the project to one project per item, writes that project's JSON and
 * movie under a shared random name, and puts the summary in place last.
 */
#include "export/OrganizerReturn.h"

#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "platform/desktop/DesktopApplications.h"
#include "render/RenderError.h"
#include "store/EditorStore.h"
#include "store/StoreTasks.h"

#include <QByteArray>
#include <QPointer>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace zb {

namespace {

namespace fs = std::filesystem;

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves a
// previous file under that name as it was. A short write counts as a failure.
void writeAtomically(const fs::path& file, const std::string& text) {
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(text.data(), qint64(text.size())) != qint64(text.size()) || !out.commit())
        throw RenderError(L10n::choose("ファイルを書き込めませんでした: ", "Could not write the file: ") +
                          file.filename().string() + " (" + out.errorString().toStdString() + ")");
}

Project narrowed(Project timeline, const Project& project, const OrganizerHandoff::Item& item,
                 std::size_t itemCount) {
    if (!project.organizerTimelineID) {
        // One project holds every clip: keep those made for this item (and, for a one-clip
        // request, clips the user added from other movies).
        std::unordered_map<Uuid, const Media*> media;
        for (const Media& m : project.media)
            media.emplace(m.id, &m);
        std::vector<Segment> kept;
        for (const Segment& s : timeline.segments) {
            const auto it = media.find(s.mediaID);
            if (it == media.end()) continue;
            const auto& owner = it->second->handoffItemID;
            // In a request for three items, a clip from a movie without an item id matches none of
            // them and is not returned; with one item it is.
            if (owner == item.id || (itemCount == 1 && !owner)) kept.push_back(s);
        }
        timeline.segments = std::move(kept);
    }
    std::unordered_set<Uuid> clips, used;
    for (const Segment& s : timeline.segments) {
        clips.insert(s.id);
        used.insert(s.mediaID);
    }
    // Markers and media are filtered after the clips, so only those a remaining clip refers to are
    // kept.
    erase_if(timeline.markers, [&](const Marker& m) { return !clips.contains(m.segmentID); });
    erase_if(timeline.media, [&](const Media& m) { return !used.contains(m.id); });
    // An unsplit project arrives here still holding its request; the returned one must be plain,
    // without the request or links to other timelines.
    timeline.version = 1;
    timeline.organizerHandoff.reset();
    timeline.organizerTimelineID.reset();
    timeline.organizerTimelines.reset();
    return timeline;
}

} // namespace

std::vector<OrganizerReturnItem> organizerReturnItems(const Project& project) {
    std::vector<OrganizerReturnItem> result;
    if (!project.organizerHandoff) return result;
    const auto items = project.organizerHandoff->itemList();
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        // A project that was not split has no timeline per item, so the whole project is taken and
        // narrowed picks out the item's clips.
        Project timeline = project.organizerProject(item.id).value_or(project);
        timeline = narrowed(std::move(timeline), project, item, items.size());
        if (timeline.segments.empty()) continue;
        result.push_back({item, index, std::move(timeline)});
    }
    return result;
}

OrganizerReturnSummary runOrganizerReturn(const OrganizerReturnJob& job) {
    const OrganizerHandoff& request = *job.project.organizerHandoff;
    const fs::path folder = OrganizerHandoffFiles::directory(request, job.root);
    // The request must still be there and valid; the record kept in the project is what counts.
    (void)OrganizerHandoffFiles::read(folder / OrganizerHandoffFiles::requestFileName, job.root);

    const double count = double(request.itemList().size());
    OrganizerReturnSummary summary{.requestID = request.id, .batch = job.batch, .items = {}};
    for (const OrganizerReturnItem& clip : organizerReturnItems(job.project)) {
        const Uuid resultID = Uuid::random();
        const std::string name = resultID.toString();
        Json document;
        toJson(document, clip.project);
        writeAtomically(folder / (name + ".json"), json::dumpCompact(document));

        ExportRequest exportRequest;
        exportRequest.destination = folder / (name + ".mp4");
        exportRequest.includeAudio = true;
        exportRequest.resolution = ExportResolution::hd720;
        // Each item takes an equal share by its place in the request: with four items, the third
        // one half done gives (2 + 0.5) / 4 = 0.625. The share of an item without clips is jumped
        // over.
        exportRequest.progress = [&job, index = double(clip.index), count](double f) {
            if (job.progress) job.progress((index + f) / count);
        };
        exportRequest.cancellation = job.cancellation;
        job.exportMovie(clip.project, exportRequest);

        summary.items.push_back({resultID, clip.item.itemID, clip.item.rowID, clip.project.duration()});
    }
    if (summary.items.empty()) throw RenderError(L10n::text("返送するクリップがありません。"));
    // Written last, so a cancelled or failed export leaves no new summary. It replaces the summary
    // of an earlier return, whose clips stay under their own random names.
    writeAtomically(folder / OrganizerHandoffFiles::resultFileName, summary.toJsonText());
    return summary;
}

std::optional<std::string> reopenOrganizer() {
    const auto entries = desktop::findApplications(organizerApplicationPrefix);
    if (entries.empty()) return std::nullopt;
    // The organizer's own entry when it is there, else the first of its family.
    const auto exact = std::find_if(entries.begin(), entries.end(),
                                    [](const auto& e) { return e.id == organizerApplicationPrefix; });
    return desktop::launch(exact != entries.end() ? *exact : entries.front());
}

void returnToOrganizer(EditorStore& store, const OrganizerReturnServices& services) {
    if (!store.project.organizerHandoff) return;
    if (store.exporting || store.projectBusy()) return;
    store.checkMediaLinks();
    if (!store.missingMedia.empty()) {
        store.showingReconnect = true;
        store.markChanged();
        return;
    }
    store.setRate(0);
    store.movementPreviewID.reset();

    // The job holds only a raw pointer; the task and the store's cancel function each hold a
    // share, which keeps the object alive while the export may look at it.
    auto cancellation = std::make_shared<ExportCancellation>();
    OrganizerReturnJob job;
    job.project = store.project;
    job.root = services.root;
    job.cancellation = cancellation.get();
    QPointer<EditorStore> owner(&store);
    job.progress = [owner](double fraction) {
        if (!owner) return;
        // Progress can come from another thread, so the store is changed only in the posted step.
        // That step checks again, as the store may be gone or the export over by the time it runs.
        StoreTasks::post(owner.data(), [owner, fraction] {
            if (!owner || !owner->exporting) return;
            owner->exportProgress = fraction;
            owner->markChanged();
        });
    };
    job.exportMovie = services.exportMovie;

    store.activeExportResolution = ExportResolution::hd720;
    // The export sheet names the rate of the timeline being edited; each clip keeps its own.
    try {
        store.activeExportFrameRate = Exporter::exportFrameRate(store.project, std::nullopt);
    } catch (const std::exception&) {
        // Only the displayed rate falls back to 30; the export requests take no rate from it.
        store.activeExportFrameRate = FrameRate{30, 1};
    }
    store.activeExportRangeSummary.reset(); // always the whole timeline
    store.exporting = true;
    store.exportProgress = 0;
    store.exportStage.clear();
    store.exportFailure.reset();
    store.status = L10n::choose("PLIMSOVARKETへ返送 • 720p / 元映像の音声あり",
                                "Return to PLIMSOVARKET • 720p / with the source audio");
    store.cancelExportTask = [cancellation] { cancellation->cancel(); };
    store.markChanged();

    const auto end = [&store] {
        store.exporting = false;
        store.cancelExportTask = nullptr;
        store.markChanged();
    };
    StoreTasks::run(
        &store,
        [job = std::move(job), cancellation]() -> std::optional<OrganizerReturnSummary> {
            try {
                return runOrganizerReturn(job);
            } catch (const ExportCancelled&) {
                // Turns cancelling into an empty result, so it ends with a status text and not in
                // the error handler.
                return std::nullopt;
            }
        },
        [&store, end, reopen = services.reopen](std::optional<OrganizerReturnSummary> summary) {
            if (!summary) {
                store.status = L10n::text("返送をキャンセルしました");
                end();
                return;
            }
            store.status = L10n::text("編集版を返しました。PLIMSOVARKETで元クリップの隣に追加されます。");
            // The files are already written here, so a failed start is shown as an error while the
            // return still counts as done.
            if (const auto failure = reopen ? reopen() : std::nullopt)
                store.error = L10n::choose("編集版は保存しました。PLIMSOVARKETを開いてください。",
                                           "The edit was saved. Please open PLIMSOVARKET.") +
                              "\n" + *failure;
            end();
        },
        [&store, end](const std::string& message) {
            store.error = message;
            end();
        });
}

} // namespace zb
