/*
 * Pulls decoded blocks through a tempo filter and counts the frames handed out, so output maps
 * back to movie time. A read moves samples from decoder to filter to a pending buffer and cuts
 * whole frames from its front. A seek resets all that state together, and a tempo change is a seek
 * to the current position.
 */
#include "platform/media/TempoAudioSource.h"

#include "platform/media/MediaError.h"

#include <algorithm>
#include <cmath>

namespace zb::media {

TempoAudioSource::TempoAudioSource(const std::string& path, AudioFormat format)
    : decoder_(path, format), filter_(std::make_unique<TempoFilter>(decoder_.format(), 1.0)) {}

void TempoAudioSource::seek(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    decoder_.seek(seconds);
    // The filter holds sound of the old position.
    filter_ = std::make_unique<TempoFilter>(decoder_.format(), tempo_);
    origin_ = seconds;
    produced_ = 0;
    pending_.clear();
    ended_ = false;
}

void TempoAudioSource::setTempo(double tempo) {
    if (!std::isfinite(tempo) || tempo <= 0)
        throw MediaError(MediaError::Kind::unsupported, decoder_.path(), "tempo " + std::to_string(tempo));
    if (tempo == tempo_) return;
    // Taken before tempo_ changes, because position() scales the frames by it: 48000 frames at
    // 48000 Hz and tempo 2 after a seek to 10 give 12.
    const double at = position();
    tempo_ = tempo;
    seek(at);
}

std::vector<float> TempoAudioSource::read(std::size_t frames) {
    const auto channels = std::size_t(format().channels);
    // A block may yield no output yet, so feeding goes on until enough is pending.
    while (pending_.size() < frames * channels && !ended_) {
        if (auto block = decoder_.read()) {
            filter_->push(block->samples);
        } else {
            filter_->finish();
            ended_ = true;
        }
        const auto ready = filter_->pull();
        pending_.insert(pending_.end(), ready.begin(), ready.end());
    }
    const std::size_t taken = std::min(frames * channels, pending_.size() / channels * channels);
    std::vector<float> out(pending_.begin(), pending_.begin() + std::ptrdiff_t(taken));
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(taken));
    produced_ += std::int64_t(taken / channels);
    return out;
}

double TempoAudioSource::position() const {
    return origin_ + double(produced_) * tempo_ / format().sampleRate;
}

} // namespace zb::media
