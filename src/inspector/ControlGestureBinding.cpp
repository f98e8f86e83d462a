#include "inspector/ControlGestureBinding.h"

#include "app/StudioColorWell.h"
#include "store/ControlGesture.h"
#include "store/EditorStore.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QEvent>
#include <QScrollBar>

namespace zb {

namespace {

constexpr const char* kBound = "zbControlGestureBound";

// Binds a control once: sections are bound as the column makes them, and a panel embedding
// another's controls binds them too.
bool firstBinding(QWidget* control) {
    if (control->property(kBound).toBool()) return false;
    control->setProperty(kBound, true);
    return true;
}

// The gesture of a slider or a stepper from its press to its release. A control hidden (its row
// or panel gave way to another selection), disabled or destroyed while it is held never reports
// its release: the gesture ends then, and a slider lets go, so that its next press begins a
// gesture of its own and later edits elsewhere take steps of their own.
class PressGesture : public QObject {
  public:
    PressGesture(QWidget* control, EditorStore& store) : QObject(control), control_(control), store_(store) {
        if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
            connect(slider, &QAbstractSlider::sliderPressed, this, [this] { gesture_.begin(store_); });
            connect(slider, &QAbstractSlider::sliderReleased, this, [this] { gesture_.finish(); });
        }
        control->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A stepper's arrow steps at the press and repeats while it is held.
        const bool stepper = qobject_cast<QAbstractSpinBox*>(control_);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (stepper) gesture_.begin(store_);
            break;
        case QEvent::MouseButtonRelease:
            if (stepper) gesture_.finish();
            break;
        case QEvent::Hide:
            letGo();
            break;
        case QEvent::EnabledChange:
            if (!control_->isEnabled()) letGo();
            break;
        default:
            break;
        }
        return false;
    }

  private:
    void letGo() {
        gesture_.finish();
        if (auto* slider = qobject_cast<QAbstractSlider*>(control_); slider && slider->isSliderDown())
            slider->setSliderDown(false);
    }

    QWidget* control_;
    EditorStore& store_;
    ControlGesture gesture_;
};

// The colours picked while a well's panel is open: one gesture on the material (or clip) selected
// when it opened. Work elsewhere in the program while the panel stays open takes steps of its own,
// and picks after it start a new step. The panel closes when that material is no longer selected
// or an undo or redo ended the gesture.
class PanelGesture : public QObject {
  public:
    PanelGesture(StudioColorWell* well, EditorStore& store) : QObject(well) {
        well->setPanelHooks({
            .opened = [this, &store] { gesture_.begin(store); },
            .working = [this] { return gesture_.resume(); },
            .away = [this] { gesture_.release(); },
            .cancelled = [this] { return gesture_.revert(); },
            .closed = [this] { gesture_.finish(); },
        });
        connect(&store, &EditorStore::changed, this, [this, well] {
            if (well->panelOpen() && !gesture_.running()) well->closePanel();
        });
    }

  private:
    ControlGesture gesture_;
};

} // namespace

void bindControlGestures(QWidget* section, EditorStore& store) {
    QList<QWidget*> widgets = section->findChildren<QWidget*>();
    widgets.prepend(section);
    for (QWidget* widget : widgets) {
        // An open colour panel's own spin boxes are the panel's gesture.
        if (widget->window() != section->window()) continue;
        // The well has no meta-object of its own, so qobject_cast cannot tell it from any widget.
        if (auto* well = dynamic_cast<StudioColorWell*>(widget)) {
            if (firstBinding(well)) new PanelGesture(well, store);
        } else if ((qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget)) ||
                   qobject_cast<QAbstractSpinBox*>(widget)) {
            if (firstBinding(widget)) new PressGesture(widget, store);
        }
    }
}

} // namespace zb
