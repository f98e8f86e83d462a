#pragma once

// A slider bound to a field of the selected material: a drag (press to release) is one undo
// step with the material following the slider live, and a key step is one step of its own.

#include "model/Model.h"
#include "store/LiveGestures.h"

#include <QObject>

#include <functional>

class QSlider;

namespace zb {

class EditorStore;

class GraphicSliderGesture : public QObject {
  public:
    // `edit` writes the slider's value into the material.
    GraphicSliderGesture(EditorStore& store, QSlider* slider, std::function<void(Graphic&, int)> edit);

  private:
    void changed(int value);

    EditorStore& store_;
    QSlider* slider_;
    std::function<void(Graphic&, int)> edit_;
    LiveGesture gesture_;
};

} // namespace zb
