#pragma once

// The movie export: the timeline, or an IN/OUT part of it, composed frame by frame the way the
// viewer shows it and written as an MP4 (H.264, optional AAC) beside the destination under a
// hidden name, then moved onto it. A failed or cancelled export leaves the destination as it
// was and nothing else behind.

#include "model/FrameRate.h"
#include "model/Model.h"
#include "store/ExportResolution.h"
#include "timeline/TimelineExportRange.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zb {

// Pixel size and average video bit rate of an export size.
struct ExportSize {
    int width = 1280;
    int height = 720;
    std::int64_t bitRate = 8'000'000;
};
ExportSize exportSize(ExportResolution resolution);

// The stop flag of one export: set from any thread (a Cancel button, Ctrl+C); the export looks
// at it between frames, while it waits for the encoder and between audio buffers.
class ExportCancellation {
  public:
    void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }
    // Throws ExportCancelled once cancelled.
    void check() const;

  private:
    std::atomic<bool> cancelled_{false};
};

// The error an export ends with when it was cancelled. Not a failure to show: the caller
// reports the cancellation in its own words.
class ExportCancelled : public std::exception {
  public:
    const char* what() const noexcept override { return "export cancelled"; }
};

// Injected faults, for tests of the clean-up paths.
struct ExportFaults {
    std::optional<std::string> encoderPreset;    // an unknown preset makes the encoder refuse
    std::optional<std::int64_t> failWritesAfter; // bytes the file takes before writes fail
    bool failSync = false;                       // the finished file cannot be flushed to the disk
};

struct ExportRequest {
    std::filesystem::path destination;
    bool includeAudio = true;
    ExportResolution resolution = ExportResolution::hd720;
    std::optional<TimelineExportRange> range; // none: the whole timeline
    std::optional<FrameRate> frameRate;       // none: the project's rate, else 30/1
    // Stage texts in the display language, and the progress 0…1. Called on the export's thread.
    std::function<void(const std::string&)> stage;
    std::function<void(double)> progress;
    const ExportCancellation* cancellation = nullptr;
    ExportFaults faults;
};

// What the export measured, for benchmarks and logs.
struct ExportReport {
    std::int64_t frames = 0;
    bool audio = false;
    // Wall-clock seconds each stage was busy, summed over its threads (stages overlap: they run
    // side by side). Reading decodes the pictures; masking cuts out the players in front.
    double decodeSeconds = 0;
    double maskSeconds = 0;
    double composeSeconds = 0;
    double encodeSeconds = 0;
    double totalSeconds = 0;
};

namespace Exporter {

// Renders and writes the movie; returns once it is at the destination. Throws ModelError for an
// invalid document or frame rate, RenderError with a ready message for every other failure, and
// ExportCancelled when cancelled. Runs on the calling thread (and threads of its own).
ExportReport exportMovie(const Project& project, const ExportRequest& request);

// The output frame rate of an export: the given one, else the project's resolved rate, else 30/1.
// Throws ModelError when it lies outside 1…240 fps or its terms outside their bounds.
FrameRate exportFrameRate(const Project& project, const std::optional<FrameRate>& requested);

// The hidden name of the file being written beside `destination`.
std::filesystem::path temporaryPath(const std::filesystem::path& destination);

} // namespace Exporter
} // namespace zb
