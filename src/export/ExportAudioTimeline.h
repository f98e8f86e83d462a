#pragma once

// The sound of an exported movie: the footage's own sound of the video clips that play at
// normal speed, placed where those clips sit in the exported range, and silence everywhere
// else (freezes, retimed clips, generated media). Transitions do not touch the sound.

#include "model/Model.h"
#include "timeline/TimelineExportRange.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zb {

class ExportCancellation;

// One heard piece of a source file.
struct ExportAudioEdit {
    std::string path;
    double sourceStart = 0;    // seconds of the file's own time
    double sourceDuration = 0; // seconds
    double timelineStart = 0;  // seconds from the start of the export range
    bool operator==(const ExportAudioEdit&) const = default;
};

// A piece of sound placed on the movie's audio track after checking the file: `duration`
// seconds of `path` from `sourceStart`, heard from `at` seconds of the movie on.
struct ExportAudioPiece {
    std::string path;
    double sourceStart = 0;
    double duration = 0;
    double at = 0;
    bool operator==(const ExportAudioPiece&) const = default;
};

// The audio track of one export: pieces in time order, silence between and after them up to
// `length` seconds (the length of the export range).
struct ExportAudioComposition {
    double length = 0;
    std::vector<ExportAudioPiece> pieces;
};

namespace ExportAudioTimeline {

// The heard pieces of the range (none: the whole timeline) in timeline order. Pure.
std::vector<ExportAudioEdit> edits(const Project& project, const std::optional<TimelineExportRange>& range);

// Opens the source files once each and places the pieces that their sound covers. None when the
// range is empty or nothing is heard at all. Reports its stage texts through `stage`. Throws
// RenderError for a file that cannot be read, ExportCancelled when cancelled.
std::optional<ExportAudioComposition> composition(const Project& project,
                                                  const std::optional<TimelineExportRange>& range,
                                                  const std::function<void(const std::string&)>& stage,
                                                  const ExportCancellation* cancellation = nullptr);

} // namespace ExportAudioTimeline
} // namespace zb
