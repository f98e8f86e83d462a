#include "store/HoldToPlay.h"

#include "store/EditorStore.h"

namespace zb {

namespace {

constexpr double kSlowPlayback = 0.25;
// How soon after a release a repeated press still counts as the same key held down.
constexpr qint64 kRepeatAfterReleaseMs = 150;

double stepOf(HoldToPlay::Arrow arrow) {
    return arrow == HoldToPlay::Arrow::right ? 1 : -1;
}

void stopPlayback(EditorStore& store) {
    store.setRate(0);
    store.movementPreviewID.reset();
    store.markChanged();
}

} // namespace

HoldToPlay::HoldToPlay(EditorStore& store, int holdMilliseconds, QObject* parent)
    : QObject(parent), store_(&store), holdMilliseconds_(holdMilliseconds) {
    timer_.setSingleShot(true);
    timer_.setInterval(holdMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (held_ && store_) store_->setRate(stepOf(*held_) * kSlowPlayback);
    });
}

bool HoldToPlay::press(Arrow arrow, bool autoRepeat, std::uint64_t timestamp) {
    // A repeat of the held key, or the other arrow while one is held: already handled.
    if (held_) return true;
    if (lastReleased_ == arrow &&
        ((timestamp != 0 && timestamp == releaseTimestamp_) ||
         (autoRepeat && sinceRelease_.isValid() && sinceRelease_.elapsed() <= kRepeatAfterReleaseMs))) {
        // The release was the first half of a repeat: the key is still down.
        lastReleased_.reset();
        if (!store_) return true;
        held_ = arrow;
        const qint64 remaining = holdMilliseconds_ - heldSince_.elapsed();
        if (lastWasPlaying_ || remaining <= 0)
            store_->setRate(stepOf(arrow) * kSlowPlayback);
        else
            timer_.start(int(remaining));
        return true;
    }
    if (autoRepeat) return true;
    if (!store_) return false;
    lastReleased_.reset();
    held_ = arrow;
    heldSince_.start();
    store_->step(stepOf(arrow));
    timer_.start(holdMilliseconds_);
    return true;
}

bool HoldToPlay::release(Arrow arrow, bool autoRepeat, std::uint64_t timestamp) {
    if (held_ != arrow) return false;
    if (autoRepeat) return true;
    lastReleased_ = held_;
    lastWasPlaying_ = !timer_.isActive();
    releaseTimestamp_ = timestamp;
    sinceRelease_.start();
    held_.reset();
    timer_.stop();
    if (store_) stopPlayback(*store_);
    return true;
}

void HoldToPlay::cancel() {
    lastReleased_.reset();
    if (store_) stopPlayback(*store_);
    held_.reset();
    timer_.stop();
}

} // namespace zb
