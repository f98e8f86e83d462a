// The playback clock and the transport: play and pause, shuttle, frame steps and the seek every
// command uses to move the playhead. A tick moves the playhead by the rate times the real time
// since the previous tick, so a late tick catches up instead of slowing playback down.

#include "store/EditorStore.h"

#include "render/FrameReader.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zb {

namespace {

// Paused, the clock only watches the media files.
constexpr double kPausedInterval = 0.5;
constexpr double kPausedTolerance = 0.1;
constexpr double kPlayingTolerance = 0.003;
constexpr double kMediaCheckInterval = 2.0;
constexpr double kFastestShuttle = 8;
// A held arrow key whose repeats arrive unmarked is released and pressed again many times a
// second, and each release stops playback. What the preview's reader keeps for going back (the
// frames kept for playing backwards, the pictures forward play kept for turning back) outlives
// such a stop, or the slow playback back would read its window anew after every repeat; it goes
// back at the first paused tick after this. So do the frames a step, a scrub or a seek read while
// paused.
constexpr double kKeptFramesGrace = 0.25;

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double now(const EditorStore& store) {
    const auto& clock = store.services().clock;
    return clock ? clock->now() : steadySeconds();
}

// Ends playback: at either end of the timeline, at the end of a movement or title preview.
void stop(EditorStore& store) {
    store.setRate(0);
    store.movementPreviewID.reset();
    store.refresh();
}

} // namespace

void EditorStore::setRate(double rate) {
    // A rate that is not a number would carry the playhead nowhere forever: it pauses.
    if (!std::isfinite(rate)) rate = 0;
    if (rate == rate_) return;
    // A pick is made on the paused frame and an analysis follows the document as it stood:
    // playback that starts ends both, whichever control started it.
    if (rate_ == 0) cancelTracking();
    playbackStopTime.reset();
    const bool stops = rate_ != 0 && rate == 0;
    const bool starts = rate_ == 0;
    rate_ = rate;
    keptFramesReleaseTime_.reset();
    if (stops) {
        // Without a clock no paused tick comes to give them back later.
        if (services_.clock)
            keptFramesReleaseTime_ = now(*this) + kKeptFramesGrace;
        else
            releaseKeptFrames();
    }
    configureTimer();
    synchronizePreviewAudio();
    markChanged();
    // Playback that starts moves the playhead from now on, once its sound has started: paused
    // ticks come seldom, and neither the time since the last of them nor the time the sound took
    // to start is time played.
    if (starts) lastTick = now(*this);
}

void EditorStore::configureTimer() {
    const auto& clock = services_.clock;
    if (!clock) return;
    clock->stop();
    QPointer<EditorStore> self(this);
    auto tick = [self] {
        if (self) self->tick();
    };
    // There is no display link to follow here: while playing, the timer runs at the project's
    // frame rate itself.
    if (rate_ != 0) {
        const double fps = projectFPS();
        clock->start(1.0 / (std::isfinite(fps) && fps > 0 ? fps : 30.0), kPlayingTolerance, std::move(tick));
    } else {
        clock->start(kPausedInterval, kPausedTolerance, std::move(tick));
    }
}

double EditorStore::duration() const {
    const Segment* clip = segment();
    const Media* medium = media();
    if (!clip || !medium) return 0;
    const double d = clip->duration(medium->fps);
    return std::isfinite(d) && d > 0 ? d : 0;
}

double EditorStore::timelineTime() const {
    return project.offset(std::size_t(std::max(selected_, 0))) + localTime;
}

void EditorStore::releaseKeptFrames() {
    keptFramesReleaseTime_.reset();
    if (!reader) return;
    // The reader is the preview worker's to use: asked there, after the render in flight, the
    // main thread never waits for it.
    auto release = [kept = reader] { kept->releaseKeptFrames(); };
    if (services_.previewWorker)
        services_.previewWorker->post(std::move(release));
    else
        release();
}

void EditorStore::putOffKeptFramesRelease() {
    if (rate_ == 0 && keptFramesReleaseTime_ && services_.clock)
        keptFramesReleaseTime_ = now(*this) + kKeptFramesGrace;
}

void EditorStore::tick() {
    const double t = now(*this);
    // Not while a render is in flight: what it reads on its way is kept a grace after it shows.
    if (rate_ == 0 && keptFramesReleaseTime_ && t >= *keptFramesReleaseTime_ && !loading) releaseKeptFrames();
    if (showingProjectStart_ || projectBusy_) return;
    if (!mediaCheckTime || t - *mediaCheckTime > kMediaCheckInterval) {
        mediaCheckTime = t;
        checkMediaLinks();
    }
    double elapsed = t - lastTick;
    lastTick = t;

    const double total = project.duration();
    if (rate_ != 0 && total > 0) {
        // No upper bound: after a stall the playhead jumps to where it should be by now.
        if (!(elapsed >= 0)) elapsed = 0;
        const Segment* clip = segment();
        const std::optional<Uuid> clipID = clip ? std::optional(clip->id) : std::nullopt;
        if (movementPreviewID == clipID) {
            const double d = duration();
            if (localTime + rate_ * elapsed >= d) {
                // The movement preview ends on the clip's last frame, not in the next clip.
                localTime = std::max(0.0, d - 1.0 / projectFPS());
                emit playheadMoved();
                stop(*this);
                return;
            }
        }
        const double from = timelineTime();
        const double target = from + elapsed * rate_;
        // A preview ends where it was asked to, unless the user moved the playhead past that
        // point meanwhile.
        if (playbackStopTime && from < *playbackStopTime && target >= *playbackStopTime) {
            seekGlobal(*playbackStopTime);
            stop(*this);
            return;
        }
        seekGlobal(target);
        if (target <= 0 || target >= total) {
            stop(*this);
            return;
        }
    }
    if (rate_ != 0) refresh();
}

void EditorStore::seekGlobal(double time) {
    if (std::isnan(time)) return;
    const double total = project.duration();
    const auto location = project.location(std::clamp(time, 0.0, std::max(total, 0.0)));
    if (!location) return;
    if (int(location->index) != selected_) {
        ++viewerResetRequest;
        setSelected(int(location->index));
        setSelectedGraphic(std::nullopt);
        inFrame.reset();
        outFrame.reset();
        // Until the new clip's frame is rendered the viewer shows nothing rather than the old clip.
        renderedKey.clear();
        base.reset();
        foreground.reset();
        emit previewPublished();
    }
    localTime = location->localTime;
    // Paused, each move of the playhead (a step, a scrub) puts off giving back what the move
    // back read, so that the next one finds it kept.
    if (rate_ == 0 && services_.clock) keptFramesReleaseTime_ = now(*this) + kKeptFramesGrace;
    synchronizePreviewAudio();
    emit playheadMoved();
    markChanged();
}

void EditorStore::togglePlayback() {
    if (rate_ != 0) {
        setRate(0);
        movementPreviewID.reset();
    } else {
        if (timelineTime() >= project.duration()) seekGlobal(0);
        setRate(1);
    }
    markChanged();
}

void EditorStore::shuttle(double direction) {
    const double next =
        rate_ * direction > 0 ? direction * std::min(2 * std::abs(rate_), kFastestShuttle) : direction;
    setRate(next);
    lastTick = now(*this);
}

void EditorStore::step(double frames) {
    setRate(0);
    movementPreviewID.reset();
    markChanged();
    const Segment* clip = segment();
    const Media* medium = media();
    if (!clip || !medium) return;
    const double speed = clip->kind == Segment::Kind::video ? clip->speed : 1.0;
    const double perSecond = medium->fps * speed;
    if (!std::isfinite(perSecond) || perSecond <= 0 || !std::isfinite(frames)) return;
    seekGlobal(timelineTime() + frames / perSecond);
    refresh();
}

} // namespace zb
