#pragma once

// Gestures that live from a press to its release and change the document, or will change it at
// the release: timeline trims, moves, marquees and band gestures, transition trims, material,
// handle and size drags on the viewer, the clip position drag, brush strokes. Each runs under a
// `LiveGesture` registered with the store's `liveGestures`.
//
// Restoring the history (undo, redo) or replacing the document ends every running gesture
// first. A gesture that went on after an undo would write its change again without an undo step
// of its own, so a later undo would take it back together with the step before it; and its
// Escape would undo a step that is not its own. Ending it hands the pointer back: the moves and
// the release that follow change nothing.
//
// A gesture takes at most one checkpoint, before its first change, through its handle; Escape
// undoes that checkpoint only while it is still the newest step of the history.
//
// Main thread only, as the store.

#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zb {

class EditorStore;
class LiveGesture;

// The running gestures of one store.
class LiveGestures {
  public:
    LiveGestures() = default;
    LiveGestures(const LiveGestures&) = delete;
    LiveGestures& operator=(const LiveGestures&) = delete;

    // Ends every running gesture: each is no longer running and its owner's end runs once.
    void endAll();
    std::size_t count() const { return running_.size(); }

  private:
    friend class LiveGesture;
    void add(LiveGesture* gesture);
    void remove(LiveGesture* gesture);

    std::vector<LiveGesture*> running_;
};

// One gesture as its owner (a view, or the store's canvas commands) holds it: idle until `begin`,
// running until it finishes, is cancelled, ends under a history restore or is destroyed.
class LiveGesture {
  public:
    LiveGesture() = default;
    ~LiveGesture();
    LiveGesture(const LiveGesture&) = delete;
    LiveGesture& operator=(const LiveGesture&) = delete;

    // Starts a gesture on `store`, finishing one still running. `end` drops the owner's gesture
    // state when the history is restored under it; it must not change the document.
    void begin(EditorStore& store, std::function<void()> end);
    bool running() const { return store_ && registered_; }

    // Before each change of the document: the first call takes the gesture's one undo checkpoint.
    // False when the gesture is not running (it ended, for example under an undo): the caller then
    // changes nothing.
    bool checkpoint();
    bool tookCheckpoint() const { return checkpointRevision_.has_value(); }
    // Its checkpoint is the newest step of the history: nothing was checkpointed, undone, redone
    // or replaced since.
    bool newestStep() const;

    // The gesture is over; what it changed stays.
    void finish();
    // Escape: finishes the gesture and undoes its checkpoint when that is still the newest step
    // of the history. True when it undid.
    bool cancel();
    // Cancel of a gesture whose control stays on screen (a colour panel's Cancel): finishes it and
    // takes its checkpoint back when that is still the newest step, without the undo's
    // normalising, so the selection and the playhead stay. True when it took it back.
    bool withdraw();

  private:
    friend class LiveGestures;
    // The history was restored under the gesture.
    void endUnderRestore();

    QPointer<EditorStore> store_;
    bool registered_ = false;
    std::function<void()> end_;
    // The store's document revision right after the gesture's checkpoint.
    std::optional<std::uint64_t> checkpointRevision_;
};

} // namespace zb
