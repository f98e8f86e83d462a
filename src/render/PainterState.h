#pragma once

#include <QPainter>

namespace zb {

// Saves the painter's state and restores it on every way out of a drawing function, so each
// function leaves the painter as it found it.
class PainterState {
public:
    explicit PainterState(QPainter& painter) : painter_(painter) { painter_.save(); }
    ~PainterState() { painter_.restore(); }
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter& painter_;
};

} // namespace zb
