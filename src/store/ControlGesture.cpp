#include "store/ControlGesture.h"

#include "store/EditorStore.h"

namespace zb {

namespace {

// Which gesture delivers now. Kept as a child of the store, so each store has its own and it
// goes with the store.
class ControlGestureState : public QObject {
  public:
    explicit ControlGestureState(EditorStore& store) : QObject(&store) { setObjectName(name()); }
    static QString name() { return QStringLiteral("zbControlGesture"); }

    ControlGesture* delivering = nullptr;
};

ControlGestureState* stateOf(const EditorStore& store) {
    return store.findChild<ControlGestureState*>(ControlGestureState::name(), Qt::FindDirectChildrenOnly);
}

std::optional<Uuid> selectedClip(const EditorStore& store) {
    const Segment* clip = store.segment();
    return clip ? std::optional<Uuid>(clip->id) : std::nullopt;
}

} // namespace

ControlGesture::~ControlGesture() {
    finish();
}

void ControlGesture::begin(EditorStore& store) {
    finish();
    store_ = &store;
    live_.begin(store, {});
    begun_ = true;
    material_ = store.selectedGraphic();
    clip_ = selectedClip(store);
    deliver();
}

bool ControlGesture::resume() {
    if (!begun_ || !store_ || !selectionHolds()) {
        release();
        return false;
    }
    // After another change (which took a step of its own) or an undo, what the control delivers
    // next is a step of its own: undoing it must not take the other change back with it.
    if (!live_.running() || (live_.tookCheckpoint() && !live_.newestStep())) live_.begin(*store_, {});
    deliver();
    return true;
}

void ControlGesture::deliver() {
    ControlGestureState* state = stateOf(*store_);
    if (!state) state = new ControlGestureState(*store_);
    state->delivering = this;
}

void ControlGesture::release() {
    if (!store_) return;
    if (ControlGestureState* state = stateOf(*store_); state && state->delivering == this)
        state->delivering = nullptr;
}

void ControlGesture::finish() {
    if (!begun_) return; // the fields of the inspector finish theirs at every store change
    release();
    live_.finish();
    begun_ = false;
}

bool ControlGesture::selectionHolds() const {
    return store_ && store_->selectedGraphic() == material_ && selectedClip(*store_) == clip_;
}

bool ControlGesture::running() const {
    return begun_ && live_.running() && selectionHolds();
}

bool ControlGesture::checkpoint() {
    return running() && live_.checkpoint();
}

bool ControlGesture::revert() {
    const bool tookBack = running() && live_.withdraw();
    finish();
    return tookBack;
}

bool checkpointMaterialEdit(EditorStore& store) {
    const ControlGestureState* state = stateOf(store);
    if (state && state->delivering) return state->delivering->checkpoint();
    store.checkpoint();
    return true;
}

bool controlGestureRunning(const EditorStore& store) {
    const ControlGestureState* state = stateOf(store);
    return state && state->delivering && state->delivering->running();
}

} // namespace zb
