#include "store/ControlGesture.h"

#include "store/EditorStore.h"
#include "store/LiveGestures.h"

namespace zb {

namespace {

// Kept as a child of the store, so each store has its own and it goes with the store.
class ControlGestureState : public QObject {
  public:
    explicit ControlGestureState(EditorStore& store) : QObject(&store) { setObjectName(name()); }
    static QString name() { return QStringLiteral("zbControlGesture"); }

    LiveGesture gesture;
    bool held = false; // from press to release, also after an undo ended the live gesture
};

ControlGestureState* stateOf(const EditorStore& store) {
    return store.findChild<ControlGestureState*>(ControlGestureState::name(), Qt::FindDirectChildrenOnly);
}

} // namespace

void beginControlGesture(EditorStore& store) {
    ControlGestureState* state = stateOf(store);
    if (!state) state = new ControlGestureState(store);
    state->gesture.begin(store, [] {});
    state->held = true;
}

void endControlGesture(EditorStore& store) {
    if (ControlGestureState* state = stateOf(store)) {
        state->gesture.finish();
        state->held = false;
    }
}

bool controlGestureRunning(const EditorStore& store) {
    const ControlGestureState* state = stateOf(store);
    return state && state->held;
}

bool checkpointMaterialEdit(EditorStore& store) {
    ControlGestureState* state = stateOf(store);
    if (state && state->held) return state->gesture.checkpoint();
    store.checkpoint();
    return true;
}

} // namespace zb
