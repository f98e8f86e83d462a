/*
 * Takes an export from the user's options to a finished file and reports its course through the
 * store. exportPanel checks the media, asks for the options, saves them and calls startExport,
 * which checks again, copies the project and runs the exporter on a worker thread. Stage, progress
 * and outcome come back to the main thread as queued calls, and finish publishes the end.
 * store.exporting admits one export at a time, and the run number ties each queued call to the
 * export that sent it.
 */
#include "export/ExportTask.h"

#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "store/EditorStore.h"
#include "timeline/TimelineExportRange.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <QtConcurrent>

#include <algorithm>
#include <iterator>

namespace zb {

namespace {

// Bytes a Linux file name may hold.
constexpr std::size_t fileNameLimit = 255;

// The longest prefix of `text` that ends between characters and takes at most `bytes` bytes.
std::string prefixWithin(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    const QString s = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    std::string best;
    // Boundaries are UTF-16 positions but the limit is in UTF-8 bytes, so each longer prefix is
    // encoded and measured. For "éé" and 3 bytes the prefixes take 2 and 4, and "é" is returned.
    // At the end toNextBoundary gives -1, which stops the loop.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        std::string prefix = s.left(at).toStdString();
        if (prefix.size() > bytes) break;
        best = std::move(prefix);
    }
    return best;
}

// Only media that exportMediaIDs names for this range counts, so a missing file the export does
// not need does not block it.
bool sharesMissing(const EditorStore& store, const std::optional<TimelineExportRange>& range) {
    const std::set<Uuid> needed = exportMediaIDs(store.project, range);
    return std::any_of(needed.begin(), needed.end(),
                       [&](const Uuid& id) { return store.missingMedia.contains(id); });
}

// The range an export of the store covers: the IN/OUT range when it is chosen and marked.
std::optional<TimelineExportRange> rangeInEffect(const EditorStore& store) {
    if (store.exportSelectionOnly && store.hasExportRangeMarks()) return store.exportTimeRange();
    return std::nullopt;
}

} // namespace

std::string exportFileName(const std::string& projectName, bool range) {
    // '/' and NUL cannot stand in a name at all; control characters would make a name nobody
    // can type or see.
    std::string name;
    name.reserve(projectName.size());
    for (const char c : projectName) {
        // Plain char may be signed, which makes the bytes of non-ASCII text negative: 0xE6 would
        // be -26, below 0x20, and turn into '_'. The cast keeps such names intact.
        const auto byte = static_cast<unsigned char>(c);
        name += (c == '/' || byte < 0x20 || byte == 0x7f) ? '_' : c;
    }
    const std::string suffix = std::string(range ? L10n::choose("-選択範囲", "-range") : "") + ".mp4";
    // The suffix is set aside first, so a long name never costs the extension. "-range.mp4" takes
    // 10 bytes and leaves 245 for the name.
    return prefixWithin(name, fileNameLimit - suffix.size()) + suffix;
}

std::vector<std::string> exportResolutionTitles() {
    std::vector<std::string> titles;
    for (const auto& [resolution, raw] : EnumStrings<ExportResolution>::table) {
        const ExportSize size = exportSize(resolution);
        titles.push_back(std::string(raw) + " · " + std::to_string(size.width) + " × " +
                         std::to_string(size.height));
    }
    return titles;
}

std::vector<std::string> exportFrameRateTitles(const Project& project) {
    const FrameRate own = effectiveFrameRate(project.frameRateSettings);
    std::vector<std::string> titles{L10n::choose("プロジェクト設定 (" + frameRateText(own) + ")",
                                                 "Project setting (" + frameRateText(own) + ")")};
    for (const FrameRate& preset : FrameRate::presets())
        titles.push_back(frameRateText(preset));
    return titles;
}

std::optional<FrameRate> exportFrameRateForRow(int row) {
    const auto& presets = FrameRate::presets();
    // Row 0 is the project's rate, so row 1 gives presets[0] and a row equal to the preset count
    // gives the last one. Negative rows and rows past the end also fall back to the project's
    // rate.
    if (row <= 0 || row > int(presets.size())) return std::nullopt;
    return presets[std::size_t(row - 1)];
}

std::string exportStatusLine(ExportResolution resolution, const FrameRate& rate, bool includesAudio) {
    return "EXPORT • " + std::string(rawValue(resolution)) + " / " + frameRateText(rate) + " / " +
           (includesAudio ? L10n::choose("音声あり", "Audio on") : L10n::choose("音声なし", "No audio"));
}

// ------------------------------------------------------------------------------------- task

struct ExportTask::Outcome {
    enum class Kind { exported, cancelled, failed } kind = Kind::failed;
    std::string message;
    std::filesystem::path destination;
    std::string title;
    bool send = false;
};

ExportTask& ExportTask::of(EditorStore& store) {
    // Later calls find the task made by the first. The constructor passes the store as QObject
    // parent, so the store owns and deletes the new task.
    if (auto* task = store.findChild<ExportTask*>(QString(), Qt::FindDirectChildrenOnly)) return *task;
    return *new ExportTask(store);
}

ExportTask::ExportTask(EditorStore& store) : QObject(&store), store_(store) {
    exporter = [](const Project& project, const ExportRequest& request) {
        return Exporter::exportMovie(project, request);
    };
}

ExportTask::~ExportTask() {
    // The work posts to this object; it must be over before the object goes. The task is a child
    // of the store and goes after the store's own members: only what the task holds itself may be
    // touched here.
    if (cancellation_) cancellation_->cancel();
    // Returns at once if no export was ever started. A finish call still in the queue is dropped
    // by Qt together with this object.
    work_.waitForFinished();
}

void ExportTask::cancelAndWait() {
    if (store_.cancelExportTask) store_.cancelExportTask();
    // This waits for the worker only. finish is a queued call, so store.exporting stays true until
    // the event loop has run it.
    work_.waitForFinished();
}

void ExportTask::exportPanel() {
    EditorStore& store = store_;
    if (store.exporting) {
        store.status = L10n::choose("書き出しはすでに実行中です", "An export is already running");
        store.markChanged();
        return;
    }
    store.checkMediaLinks();
    // Checked before the panel opens, so the user reconnects media before choosing options. The
    // panel can still change the range setting, which is one reason startExport checks again.
    const auto range = rangeInEffect(store);
    if (sharesMissing(store, range)) {
        store.showingReconnect = true;
        store.markChanged();
        return;
    }
    store.setRate(0);
    store.movementPreviewID.reset();
    store.markChanged();

    ExportPanelSetup setup;
    setup.title = L10n::choose("映像を書き出す • MP4", "Export video • MP4");
    setup.proposedName =
        exportFileName(store.project.name, store.exportSelectionOnly && store.hasExportRangeMarks());
    setup.hasRangeMarks = store.hasExportRangeMarks();
    setup.resolution = store.exportResolution;
    setup.includesAudio = store.exportIncludesAudio;
    setup.selectionOnly = store.exportSelectionOnly;
    setup.rangeSummary = store.exportRangeSummary();
    setup.resolutionTitles = exportResolutionTitles();
    setup.frameRateTitles = exportFrameRateTitles(store.project);
    setup.canSend = bool(upload);

    const std::optional<ExportPanelChoice> choice = panel ? panel(setup) : std::nullopt;
    if (!choice || choice->destination.empty()) return;

    const auto& resolutions = EnumStrings<ExportResolution>::table;
    // The sign is tested before the cast, since -1 as size_t would be a huge number. Both -1 and a
    // row past the end become row 0.
    const std::size_t row =
        choice->resolutionRow >= 0 && std::size_t(choice->resolutionRow) < resolutions.size()
            ? choice->resolutionRow
            : 0;
    store.exportResolution = resolutions[row].first;
    settings::setValue("exportResolution", resolutions[row].second);
    store.exportIncludesAudio = choice->includesAudio;
    // Without marks the panel has no checkbox and answers true; storing that would overwrite the
    // user's earlier setting.
    if (store.hasExportRangeMarks()) store.exportSelectionOnly = choice->selectionOnly;
    settings::setValue("exportIncludesAudio", store.exportIncludesAudio);
    store.markChanged();

    // An export may have started while the panel was up (the organizer return shares the
    // guard): the choices are kept, and the user learns why nothing new starts.
    if (store.exporting) {
        store.status = L10n::choose("書き出しはすでに実行中です", "An export is already running");
        return;
    }
    startExport(choice->destination, exportFrameRateForRow(choice->frameRateRow), choice->send);
}

void ExportTask::startExport(const std::filesystem::path& destination, std::optional<FrameRate> frameRate,
                             bool sendToUpload) {
    EditorStore& store = store_;
    if (store.exporting) return;

    std::optional<TimelineExportRange> range;
    // rangeInEffect would not do here: it returns none both for the whole project and for marks
    // that give no range. The second case must stop with a message, or the whole project would be
    // exported instead of the selection.
    if (store.exportSelectionOnly && store.hasExportRangeMarks()) {
        range = store.exportTimeRange();
        if (!range) {
            store.exportFailure = L10n::choose("書き出す範囲がありません。I / Oで範囲を選び直してください。",
                                               "The export range is empty. Set new IN and OUT points.");
            store.error = store.exportFailure;
            store.markChanged();
            return;
        }
    }
    // Files may have gone while the panel was open, and a changed selection can need other media.
    store.checkMediaLinks();
    if (sharesMissing(store, range)) {
        store.showingReconnect = true;
        store.markChanged();
        return;
    }

    // The worker reads this copy instead of the store's project, which the user may edit
    // meanwhile. The shared pointer keeps it alive until the worker is done.
    auto project = std::make_shared<const Project>(store.project);
    const bool includeAudio = store.exportIncludesAudio;
    const ExportResolution resolution = store.exportResolution;
    store.exportFailure.reset();
    const FrameRate rate = frameRate ? *frameRate : effectiveFrameRate(project->frameRateSettings);

    store.activeExportFrameRate = rate;
    store.activeExportResolution = resolution;
    if (range) {
        const std::string span =
            TimelineExportRange::timecode(range->start) + " – " + TimelineExportRange::timecode(range->end);
        store.activeExportRangeSummary = L10n::choose("選択範囲 " + span, "Selected range " + span);
    } else {
        store.activeExportRangeSummary = L10n::choose("プロジェクト全体", "Entire project");
    }
    store.exportStage = L10n::choose("書き出しを準備しています…", "Preparing export…");
    store.exporting = true;
    store.exportProgress = 0;
    store.status = exportStatusLine(resolution, rate, includeAudio);
    store.markChanged();

    // The first export gets 1 and the next 2; a queued call carrying 1 is ignored once run_ is 2.
    const std::uint64_t run = ++run_;
    auto cancellation = std::make_shared<ExportCancellation>();
    cancellation_ = cancellation;
    store.cancelExportTask = [cancellation] { cancellation->cancel(); };

    // Reports cross to the main thread one by one, in order; a report of an earlier run (none
    // can arrive, but a stale queue must not rewrite a newer export's state) is dropped.
    ExportRequest request;
    request.destination = destination;
    request.includeAudio = includeAudio;
    request.resolution = resolution;
    request.range = range;
    request.frameRate = rate;
    // The request holds only a raw pointer. The worker's lambda captures the shared pointer, which
    // keeps the object alive even if cancellation_ is replaced.
    request.cancellation = cancellation.get();
    // Called from the exporter's side, off the main thread. The text is copied into the queued
    // call, because the reference may be gone when that call runs.
    request.stage = [this, run](const std::string& text) {
        QMetaObject::invokeMethod(
            this,
            [this, run, text] {
                if (run != run_ || !store_.exporting) return;
                store_.exportStage = text;
                store_.markChanged();
            },
            Qt::QueuedConnection);
    };
    request.progress = [this, run](double value) {
        QMetaObject::invokeMethod(
            this,
            [this, run, value] {
                if (run != run_ || !store_.exporting) return;
                store_.exportProgress = value;
                store_.markChanged();
            },
            Qt::QueuedConnection);
    };

    // The worker fills this before it posts finish and leaves it alone afterwards, so the main
    // thread can read it without a lock.
    auto outcome = std::make_shared<Outcome>();
    outcome->destination = destination;
    outcome->title = project->name;
    outcome->send = sendToUpload;
    auto write = exporter;
    work_ = QtConcurrent::run([this, run, write, project, request, cancellation, outcome] {
        // Every exception has to become an outcome: if one escaped, finish would not be posted and
        // store.exporting would stay true, blocking later exports. ExportCancelled is caught
        // first, so the general handlers cannot take a cancel for a failure.
        try {
            write(*project, request);
            outcome->kind = Outcome::Kind::exported;
        } catch (const ExportCancelled&) {
            outcome->kind = Outcome::Kind::cancelled;
        } catch (const std::exception& e) {
            outcome->kind = Outcome::Kind::failed;
            outcome->message = e.what();
        } catch (...) {
            outcome->kind = Outcome::Kind::failed;
            outcome->message = L10n::choose("不明なエラー", "Unknown error");
        }
        // Queued calls to one object run in posting order, so reports posted earlier arrive before
        // finish.
        QMetaObject::invokeMethod(
            this, [this, outcome, run] { finish(outcome, run); }, Qt::QueuedConnection);
    });
}

void ExportTask::finish(const std::shared_ptr<Outcome>& outcome, std::uint64_t run) {
    if (run != run_) return;
    EditorStore& store = store_;
    store.cancelExportTask = nullptr;
    switch (outcome->kind) {
    case Outcome::Kind::exported:
        store.status =
            L10n::choose("書き出しました • ", "Exported • ") + outcome->destination.filename().string();
        // The store shows the export as ended before upload runs, so whatever upload opens does
        // not find it still running. Without an upload callback the movie just stays at its
        // destination.
        if (outcome->send) {
            store.exporting = false;
            store.markChanged();
            if (upload)
                upload({.app = "ZEMBROLITE", .title = outcome->title, .files = {outcome->destination}});
        }
        break;
    case Outcome::Kind::cancelled:
        store.status = L10n::text("書き出しをキャンセルしました");
        break;
    case Outcome::Kind::failed:
        store.status = L10n::choose("書き出しに失敗しました • ", "Export failed • ") + outcome->message;
        // Unlike the status line, this keeps the bare message, and it stays until startExport
        // passes its checks and clears it. A cancel sets no failure.
        store.exportFailure = outcome->message;
        break;
    }
    store.exporting = false;
    store.markChanged();
}

void exportPanel(EditorStore& store) {
    ExportTask::of(store).exportPanel();
}

void startExport(EditorStore& store, const std::filesystem::path& destination,
                 std::optional<FrameRate> frameRate, bool sendToUpload) {
    ExportTask::of(store).startExport(destination, frameRate, sendToUpload);
}

} // namespace zb
