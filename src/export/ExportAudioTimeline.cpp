/*
 * Works out which stretches of which source files are heard in an export and where they fall,
 * without decoding their samples. The edits step walks the segments and cuts the audible ones to
 * the export range; the composition step then opens each distinct file once to learn the span of
 * its sound and trims the edits to it. The resulting pieces are in timeline order and do not
 * overlap, which lets a reader go through them front to back. Times in the result count from the
 * start of the range, not of the project.
 */
#include "export/ExportAudioTimeline.h"

#include "export/Exporter.h"
#include "model/Localization.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/MediaError.h"
#include "render/SourceMovie.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <unordered_map>

namespace zb {

namespace {

// Media times of the movie count in this many ticks per second; pieces are placed on them so
// that sound and picture agree to the tick.
constexpr double kTimescale = 600000;

// For example, 0.0333333 s is 19999.98 ticks and becomes 20000, exactly one frame at 30 fps.
double onTicks(double seconds) {
    return std::round(seconds * kTimescale) / kTimescale;
}

// The span of a file's sound in the file's own time, which need not begin at 0.
struct TrackRange {
    double start = 0;
    double end = 0;
};

} // namespace

namespace ExportAudioTimeline {

std::vector<ExportAudioEdit> edits(const Project& project, const std::optional<TimelineExportRange>& range) {
    std::vector<ExportAudioEdit> result;
    const double duration = project.duration();
    // No range means the whole project. A range that cannot be normalized gives no edits.
    const auto normalized = range.value_or(TimelineExportRange{0, duration}).normalized(duration);
    if (!normalized) return result;
    const double s = normalized->start, e = normalized->end;
    double t = 0;
    for (const Segment& segment : project.segments) {
        const Media* media = project.mediaFor(segment);
        const double fps = media ? media->fps : 0;
        // A clip whose medium is missing cannot be in a validated project; it counts as silent
        // and as long as the timeline says.
        const bool heard = segment.kind == Segment::Kind::video && segment.speed == 1.0 && media &&
                           media->path && std::isfinite(fps) && fps > 0;
        if (heard) {
            const double d = double(segment.endFrame - segment.startFrame) / fps;
            // Overlap of clip and range in project time. A 30 fps clip from frame 60 lying at 4 to
            // 10 s, exported over 6 to 8 s, gives source start (6 - 4) + 60 / 30 = 4 s, length 2 s
            // and timeline start 0.
            const double lo = std::max(s, t), hi = std::min(e, t + d);
            if (hi > lo)
                result.push_back(
                    {*media->path, (lo - t) + double(segment.startFrame) / fps, hi - lo, lo - s});
        }
        // Silent segments advance the time too; otherwise the sound after them would come too
        // early.
        t += segment.duration(fps);
    }
    return result;
}

std::optional<ExportAudioComposition> composition(const Project& project,
                                                  const std::optional<TimelineExportRange>& range,
                                                  const std::function<void(const std::string&)>& stage,
                                                  const ExportCancellation* cancellation) {
    const double duration = project.duration();
    const auto normalized = range.value_or(TimelineExportRange{0, duration}).normalized(duration);
    if (!normalized) return std::nullopt;
    const auto report = [&](const char* japanese, const char* english) {
        if (stage) stage(L10n::choose(japanese, english));
    };

    ExportAudioComposition result;
    result.length = normalized->end - normalized->start;
    std::unordered_map<std::string, TrackRange> tracks;
    // Remembers files found to have no usable sound, so that later clips from them are skipped
    // without opening them again.
    std::set<std::string> silent;
    double cursor = 0;
    for (const ExportAudioEdit& edit : edits(project, normalized)) {
        if (cancellation) cancellation->check();
        if (silent.contains(edit.path)) continue;
        auto track = tracks.find(edit.path);
        if (track == tracks.end()) {
            report("元映像の音声を確認中", "Checking source audio");
            try {
                const media::AudioDecoder decoder(edit.path);
                // A file that reports no duration gets an open end, so the trimming below never
                // cuts at it.
                const double length = decoder.duration() > 0 ? decoder.duration() : HUGE_VAL;
                track =
                    tracks.emplace(edit.path, TrackRange{decoder.start(), decoder.start() + length}).first;
            } catch (const media::MediaError& error) {
                // A movie without sound is silent, not broken.
                if (error.kind() != media::MediaError::Kind::unsupported) throw renderError(error);
                silent.insert(edit.path);
                continue;
            }
            if (cancellation) cancellation->check();
        }
        report("音声のカット・無音区間を反映中", "Applying audio cuts and silent intervals");
        // Only the part the file's sound covers is heard; the rest of the clip stays silent.
        const double from = std::max(onTicks(edit.sourceStart), track->second.start);
        const double to =
            std::min(onTicks(edit.sourceStart) + onTicks(edit.sourceDuration), track->second.end);
        // Written as a negated test so that NaN is dropped along with empty and negative lengths.
        if (!(to - from > 0)) continue;
        // A late-starting sound shifts its piece by the same amount: source start 0, timeline
        // start 3 and sound from 0.5 s place it at 3.5 s. The cursor stops rounding from putting a
        // piece before the end of the previous one.
        const double at = std::max(onTicks(from - edit.sourceStart + edit.timelineStart), cursor);
        result.pieces.push_back({edit.path, from, to - from, at});
        cursor = at + (to - from);
    }
    // Nothing audible is reported as no composition rather than a silent one, and
    // ExportAudioStream::make then returns no stream.
    if (result.pieces.empty()) return std::nullopt;
    return result;
}

} // namespace ExportAudioTimeline
} // namespace zb
