#include "store/HoldToPlay.h"

#include "store/EditorStore.h"

namespace zb {

namespace {

constexpr double kSlowPlayback = 0.25;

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
    : QObject(parent), store_(&store) {
    timer_.setSingleShot(true);
    timer_.setInterval(holdMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (held_ && store_) store_->setRate(stepOf(*held_) * kSlowPlayback);
    });
}

bool HoldToPlay::press(Arrow arrow, bool autoRepeat) {
    // A repeat of the held key, or the other arrow while one is held: already handled.
    if (held_ || autoRepeat) return true;
    if (!store_) return false;
    held_ = arrow;
    store_->step(stepOf(arrow));
    timer_.start();
    return true;
}

bool HoldToPlay::release(Arrow arrow, bool autoRepeat) {
    if (held_ != arrow) return false;
    if (autoRepeat) return true;
    held_.reset();
    timer_.stop();
    if (store_) stopPlayback(*store_);
    return true;
}

void HoldToPlay::cancel() {
    if (store_) stopPlayback(*store_);
    held_.reset();
    timer_.stop();
}

} // namespace zb
