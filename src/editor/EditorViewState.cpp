/*
 * Fits the timeline and the side columns into the window and changes the window's view state. The
 * layout functions are pure: they turn dragged sizes into shown ones and store nothing. The
 * setters share one helper that signals only a real difference.
 */
#include "editor/EditorViewState.h"

#include <algorithm>

namespace zb {

double PanelLayout::timelineHeight(double contentHeight, double timelineSize, double room) {
    // From the least window up the picture has room enough beside the timeline's full size.
    if (contentHeight >= compactBelow) room = std::numeric_limits<double>::infinity();
    // Height 720, size 238 and room 150: min(345.6, 150) is 150, between 100 and 238, so 150 is
    // shown.
    return std::min(std::max(std::min(0.48 * contentHeight, room), timelineMin), timelineSize);
}

PanelLayout::SideWidths PanelLayout::shownSideWidths(SideWidths dragged, SideWidths lower, double room) {
    const double excess = dragged.library + dragged.inspector - room;
    if (excess <= 0) return dragged;
    const double librarySlack = std::max(dragged.library - lower.library, 0.0);
    const double inspectorSlack = std::max(dragged.inspector - lower.inspector, 0.0);
    const double slack = librarySlack + inspectorSlack;
    // Neither column can give way, and the division below would be by zero.
    if (slack <= 0) return dragged;
    const double cut = std::min(excess, slack);
    // Dragged 300 and 260, bounds 220 and 180, room 500: the excess of 60 is split 30 and 30,
    // giving 270 and 230.
    return {dragged.library - cut * librarySlack / slack, dragged.inspector - cut * inspectorSlack / slack};
}

template <typename T> void EditorViewState::assign(T& field, T value) {
    if (field == value) return;
    field = value;
    emit changed();
}

void EditorViewState::setLibraryTab(int tab) {
    assign(libraryTab_, tab);
}
void EditorViewState::setClipSettings(bool open) {
    assign(clipSettings_, open);
}
void EditorViewState::setFocusMode(bool on) {
    assign(focusMode_, on);
}
void EditorViewState::setCompact(bool compact) {
    assign(compact_, compact);
}
void EditorViewState::setLibraryWidth(double width) {
    assign(libraryWidth_, width);
}
void EditorViewState::setInspectorWidth(double width) {
    assign(inspectorWidth_, width);
}
void EditorViewState::setTimelineSize(double size) {
    assign(timelineSize_, size);
}
void EditorViewState::setLibraryHidden(bool hidden) {
    assign(libraryHidden_, hidden);
}
void EditorViewState::setInspectorHidden(bool hidden) {
    assign(inspectorHidden_, hidden);
}
void EditorViewState::setTimelineHidden(bool hidden) {
    assign(timelineHidden_, hidden);
}

// Bypasses assign() so that views get one signal, after all these fields are reset; the library
// tab, clip settings and compact flag stay.
void EditorViewState::resetLayout() {
    libraryWidth_ = PanelLayout::libraryWidth;
    inspectorWidth_ = PanelLayout::inspectorWidth;
    timelineSize_ = PanelLayout::timelineSize;
    libraryHidden_ = inspectorHidden_ = timelineHidden_ = false;
    focusMode_ = false;
    emit changed();
}

} // namespace zb
