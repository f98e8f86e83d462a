#pragma once

// The editor's road into an export: the save panel's setup and the options it returns, the
// checks made before anything is written, the one export running in the background with the
// stage and progress the store publishes, cancel, the messages at its end, and the hand-over of
// a finished movie to the upload window.
//
// One ExportTask belongs to each store (a child object, made on first use). The panel, the
// exporter and the upload window are replaceable so tests run the task with fakes; the editor
// window installs the real panel and upload window.

#include "export/Exporter.h"
#include "model/FrameRate.h"
#include "store/ExportResolution.h"

#include <QFuture>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zb {

class EditorStore;
// What the export panel shows when it opens.
struct ExportPanelSetup {
    std::string title;        // "Export video • MP4" in the display language
    std::string proposedName; // "<project>.mp4" or "<project>-range.mp4", safe as a file name
    bool hasRangeMarks = false;
    ExportResolution resolution = ExportResolution::hd720;
    bool includesAudio = true;
    bool selectionOnly = true;
    std::string rangeSummary;
    std::vector<std::string> resolutionTitles; // one per ExportResolution, in declaration order
    std::vector<std::string> frameRateTitles;  // "Project setting (…)" then one per preset
    bool canSend = false;                      // an upload window is installed
};

// What the user confirmed in the panel.
struct ExportPanelChoice {
    std::filesystem::path destination;
    int resolutionRow = 0; // a row of `resolutionTitles`; -1 (nothing selected) means the first
    bool includesAudio = true;
    bool selectionOnly = true;
    int frameRateRow = 0; // 0: the project's rate; n: FrameRate::presets()[n - 1]
    bool send = false;    // hand the movie to the upload window after success
};

// The file name the panel proposes: the project's name with the characters a Linux file name
// cannot hold replaced, the range suffix when a range is exported, and ".mp4"; at most 255 bytes,
// cut between characters.
std::string exportFileName(const std::string& projectName, bool range);
// "720p · 1280 × 720", "1080p · 1920 × 1080".
std::vector<std::string> exportResolutionTitles();
// "Project setting (29.97 fps)" (the project's resolved rate, else 30 fps), then the presets.
std::vector<std::string> exportFrameRateTitles(const Project& project);
// The rate a row of the frame-rate menu stands for; none for the project's own.
std::optional<FrameRate> exportFrameRateForRow(int row);
// "EXPORT • 1080p / 30 fps / Audio on" in the display language.
std::string exportStatusLine(ExportResolution resolution, const FrameRate& rate, bool includesAudio);

// The hand-over of a finished movie to the upload window.
struct UploadHandOver {
    std::string app;   // "ZEMBROLITE"
    std::string title; // the exported project's name
    std::vector<std::filesystem::path> files;
};

class ExportTask : public QObject {
    Q_OBJECT

  public:
    // The task of a store, made on first use; it lives as long as the store.
    static ExportTask& of(EditorStore& store);
    ~ExportTask() override;

    // Shows the panel and returns the confirmed choice; none when cancelled. Without one, the
    // panel counts as cancelled.
    std::function<std::optional<ExportPanelChoice>(const ExportPanelSetup&)> panel;
    // Writes the movie; runs off the main thread. Exporter::exportMovie unless replaced.
    std::function<ExportReport(const Project&, const ExportRequest&)> exporter;
    // Opens the upload question for a finished movie; nothing happens without one.
    std::function<void(const UploadHandOver&)> upload;

    // The header's EXPORT: the panel, then startExport with the confirmed options.
    void exportPanel();
    // Starts an export to `destination` at `frameRate` (none: the project's). Every outcome is
    // reported through the store's state.
    void startExport(const std::filesystem::path& destination, std::optional<FrameRate> frameRate,
                     bool sendToUpload);
    // Cancels the running export and waits until it has stopped and removed its temporary file.
    void cancelAndWait();
    // The running export's work, for tests that wait for its end.
    QFuture<void> work() const { return work_; }

  private:
    explicit ExportTask(EditorStore& store);
    struct Outcome;
    void finish(const std::shared_ptr<Outcome>& outcome, std::uint64_t run);

    EditorStore& store_;
    QFuture<void> work_;
    // The running (or last) export's cancellation, held here as well as in the store's
    // `cancelExportTask`: the task outlives the store's members when the store goes.
    std::shared_ptr<ExportCancellation> cancellation_;
    std::uint64_t run_ = 0;
};

void exportPanel(EditorStore& store);
void startExport(EditorStore& store, const std::filesystem::path& destination,
                 std::optional<FrameRate> frameRate, bool sendToUpload);

} // namespace zb
