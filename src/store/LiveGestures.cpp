/*
 * Tracks the gestures running on a store and ties each to at most one undo step. begin() registers
 * a gesture, its first checkpoint() notes the document revision, and cancel() or withdraw() takes
 * the step back only while that revision is current. endAll() empties the list and runs the
 * owners' end callbacks.
 */
#include "store/LiveGestures.h"

#include "store/EditorStore.h"

#include <algorithm>
#include <utility>

namespace zb {

void LiveGestures::add(LiveGesture* gesture) {
    if (std::ranges::find(running_, gesture) == running_.end()) running_.push_back(gesture);
}

void LiveGestures::remove(LiveGesture* gesture) {
    std::erase(running_, gesture);
}

void LiveGestures::endAll() {
    // One at a time from the live list: an owner's end may finish or destroy another gesture.
    while (!running_.empty()) {
        LiveGesture* gesture = running_.back();
        running_.pop_back();
        gesture->endUnderRestore();
    }
}

LiveGesture::~LiveGesture() {
    // The list holds plain pointers, so a gesture destroyed while running must take itself out.
    if (registered_ && store_) store_->liveGestures.remove(this);
}

void LiveGesture::begin(EditorStore& store, std::function<void()> end) {
    finish();
    store_ = &store;
    end_ = std::move(end);
    registered_ = true;
    store.liveGestures.add(this);
}

bool LiveGesture::checkpoint() {
    if (!running()) return false;
    if (!checkpointRevision_) {
        store_->checkpoint();
        checkpointRevision_ = store_->documentRevision();
    }
    return true;
}

bool LiveGesture::newestStep() const {
    // Any checkpoint, undo, redo or replacement since raised the revision.
    return running() && checkpointRevision_ && store_->documentRevision() == *checkpointRevision_;
}

void LiveGesture::finish() {
    if (registered_ && store_) store_->liveGestures.remove(this);
    registered_ = false;
    end_ = nullptr;
    checkpointRevision_.reset();
}

bool LiveGesture::cancel() {
    if (!running()) return false;
    EditorStore& store = *store_;
    // Asked before finish(), which clears the revision the answer depends on.
    const bool own = newestStep();
    finish();
    if (own) store.undo();
    return own;
}

bool LiveGesture::withdraw() {
    if (!running()) return false;
    EditorStore& store = *store_;
    const bool own = newestStep();
    finish();
    if (own) store.withdrawCheckpoint();
    return own;
}

void LiveGesture::endUnderRestore() {
    registered_ = false;
    checkpointRevision_.reset();
    // The callback is moved out before it runs, and no member is touched afterwards, since the
    // owner may destroy this gesture in it.
    if (const std::function<void()> end = std::exchange(end_, nullptr)) end();
}

} // namespace zb
