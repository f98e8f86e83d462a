#pragma once

// A gesture on one control of the inspector or the clip settings: a slider held from press to
// release, the colours picked while a colour panel is open, a typing session in a field. While
// its control delivers, `EditorStore::editGraphic` and the clip edits of such controls take one
// undo checkpoint before the gesture's first change instead of one per delivered value, so the
// material follows the control live and the whole gesture is one undo step; a slider drag
// delivering a hundred values would otherwise push the user's earlier work out of the history.
// A key step or a click outside a gesture stays one step each.
//
// A gesture belongs to what was selected when it began, the material and the clip. It ends when
// its control lets go or goes away, when the selection moves on under it (playback crossing into
// the next clip, a finished job, a click elsewhere) and under an undo or redo (it is a live
// gesture of the store, LiveGestures). What its control still delivers after it ended under it
// changes nothing until the control lets go, so a held slider cannot write into the material
// selected next. Main thread only, as the store.

#include "model/Uuid.h"
#include "store/LiveGestures.h"

#include <QPointer>

#include <optional>

namespace zb {

class EditorStore;

class ControlGesture {
  public:
    ControlGesture() = default;
    ~ControlGesture();
    ControlGesture(const ControlGesture&) = delete;
    ControlGesture& operator=(const ControlGesture&) = delete;

    // Begins a gesture on what is selected now, finishing this control's previous one, and
    // delivers: the store's control edits go under it until `release` or `finish`.
    void begin(EditorStore& store);
    // Delivers again within the gesture: its step goes on while nothing else changed the
    // document since the step was taken, else what follows is a step of its own. False, and
    // nothing delivers, when no gesture was begun, it finished, or the selection moved on.
    bool resume();
    // The control stops delivering for now (the user works elsewhere); the gesture goes on.
    void release();
    // The gesture is over; what it changed stays.
    void finish();
    // Begun and not finished, not ended under an undo or redo, and what it began on still
    // selected.
    bool running() const;
    // Begun and not finished, also when it ended under it meanwhile.
    bool begun() const { return begun_; }
    // Cancel: takes back what the gesture changed when its step is still the newest of the
    // history, keeping the selection and the playhead where they are (an undo would drop them).
    // True when it did; the gesture is finished either way.
    bool revert();

  private:
    friend bool checkpointMaterialEdit(EditorStore& store);
    bool selectionHolds() const;
    void deliver();
    bool checkpoint();

    QPointer<EditorStore> store_;
    LiveGesture live_;
    bool begun_ = false;
    std::optional<Uuid> material_; // selected when the gesture began
    std::optional<Uuid> clip_;
};

// For an edit of the selected material or clip about to be made: takes its undo checkpoint (the
// delivering gesture's first, or one of the edit's own outside a gesture). False when the edit
// must not be made, because the gesture it belongs to ended under it (an undo, a redo, a
// selection that moved on).
bool checkpointMaterialEdit(EditorStore& store);
// Whether a control delivers within a gesture that still runs.
bool controlGestureRunning(const EditorStore& store);

} // namespace zb
