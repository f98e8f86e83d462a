#pragma once

class QAbstractScrollArea;

namespace zb {

// Keeps the mouse wheel scrolling a column of controls. Qt hands a wheel turn to the combo box,
// slider or spin box under the pointer and lets it take the focus on the way, so rolling down a
// panel silently changes whichever value passes under the pointer (each step a real edit). With
// the guard, a value control inside `area` turns with the wheel only once the user has clicked
// or tabbed into it; otherwise the turn scrolls the area. The guard lives as long as the area.
void guardScrollWheel(QAbstractScrollArea* area);

} // namespace zb
