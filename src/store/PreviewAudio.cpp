/*
 * Works out which sound belongs to the playhead and steers one audio backend towards it. On each
 * call the store builds a plan, or none, and the player compares it with its last plan and the
 * backend's position, then lets the sound run, seeks or silences it. A seek is asynchronous: the
 * backend stays muted until the completion callback, which the generation counter lets through
 * only if nothing has replaced that seek.
 */
#include "store/PreviewAudio.h"

#include "store/EditorStore.h"

#include <cmath>

namespace zb {

namespace {

// Positions are doubles read back from a decoder: a drift of exactly the limit must not count
// as beyond it because of the last bit.
constexpr double kDriftSlack = 1e-9;
// Faster than this the sound is left out: it would only be noise.
constexpr double kFastestAudibleRate = 2.0;

} // namespace

PreviewAudioPlayer::PreviewAudioPlayer(std::shared_ptr<AudioBackend> backend) : backend_(std::move(backend)) {
    if (!backend_) return;
    backend_->setMuted(true);
    backend_->setRate(0);
}

void PreviewAudioPlayer::silence() {
    if (!backend_) return;
    backend_->setMuted(true);
    backend_->setRate(0);
}

void PreviewAudioPlayer::synchronize(const std::optional<PreviewAudioPlan>& plan) {
    if (!plan) {
        current_.reset();
        // A seek still under way now carries an old number, so its callback returns early and
        // cannot unmute after the stop.
        ++generation_;
        seeking_ = false;
        needsSeek_ = true;
        silence();
        return;
    }
    if (!current_ || current_->path != plan->path) {
        ++generation_;
        seeking_ = false;
        needsSeek_ = true;
        silence();
        if (backend_) backend_->load(plan->path);
    } else if (current_->segmentID != plan->segmentID) {
        // Another clip of the same file: its sound is somewhere else in the file.
        needsSeek_ = true;
    }
    // Stored before the early return below, so a seek that completes later picks up the newest
    // rate. needsSeek_ also survives that return and is acted on by a later call.
    current_ = plan;

    if (!backend_ || !backend_->ready() || seeking_) return;

    const double position = backend_->position();
    // With the plan at 10.12 s, a backend at 10.00 s plays on, while one at 9.99 s is
    // re-positioned.
    if (!std::isfinite(position) || needsSeek_ ||
        std::abs(position - plan->seconds) > driftLimit + kDriftSlack) {
        needsSeek_ = false;
        // Set before seek() is called, so a completion that runs inside that call is not
        // overwritten afterwards.
        seeking_ = true;
        silence();
        const std::uint64_t generation = ++generation_;
        std::weak_ptr<PreviewAudioPlayer> weak = weak_from_this();
        backend_->seek(plan->seconds, [weak, generation](bool finished) {
            const auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            self->seeking_ = false;
            if (finished && self->current_ && self->backend_) {
                self->backend_->setMuted(false);
                self->backend_->setRate(self->current_->rate);
            }
        });
        return;
    }
    backend_->setMuted(false);
    backend_->setRate(plan->rate);
}

void EditorStore::synchronizePreviewAudio() {
    if (!previewAudio) previewAudio = std::make_shared<PreviewAudioPlayer>(services_.audio);

    const auto planNow = [&]() -> std::optional<PreviewAudioPlan> {
        const bool eligible = previewAudioEnabled_ && !projectBusy_ && !showingProjectStart_;
        // Reverse play and pause give no sound.
        if (!eligible || !(rate_ > 0) || !std::isfinite(rate_)) return std::nullopt;
        const Segment* clip = segment();
        const Media* medium = media();
        if (!clip || clip->kind != Segment::Kind::video || !medium || !medium->path) return std::nullopt;
        if (!(medium->fps > 0) || !std::isfinite(medium->fps) || !std::isfinite(localTime))
            return std::nullopt;
        if (!(clip->speed > 0) || !std::isfinite(clip->speed)) return std::nullopt;
        const double rate = rate_ * clip->speed;
        if (rate > kFastestAudibleRate) return std::nullopt;
        // At 4 s into a half-speed clip that starts at frame 300 of a 30 fps medium, this gives 4
        // × 0.5 + 10 = 12 s.
        const double seconds =
            std::max(localTime, 0.0) * clip->speed + double(clip->startFrame) / medium->fps;
        const double end = double(clip->endFrame) / medium->fps;
        if (!(end > seconds)) return std::nullopt;
        return PreviewAudioPlan{*medium->path, clip->id, seconds, float(rate)};
    };
    previewAudio->synchronize(planNow());
}

} // namespace zb
