/*
 * Turns key events into commands on the editor store in three steps: the event filter describes
 * the key, `environment` takes a snapshot of focus, store flags and the held arrow, and `perform`
 * runs what `decideKey` chose from the two. The snapshot is taken anew for every key event, so a
 * shortcut override and the press after it are decided separately. Store, hold and editor window
 * are guarded pointers that become null when their object dies, and are checked before use.
 * Features reached through `commands` may be absent, so each of those functions is tested before
 * it is called.
 */
#include "editor/KeyboardMonitor.h"

#include "app/AppDelegate.h"
#include "canvas/CanvasCommit.h"
#include "canvas/CanvasTools.h"
#include "editor/VideoOutput.h"
#include "editor/ViewShortcut.h"
#include "editor/WorkspaceRules.h"
#include "model/Model.h"
#include "store/EditorStore.h"
#include "store/HoldToPlay.h"
#include "timeline/TimelineCanvasView.h"
#include "timeline/TimelineEditing.h"
#include "viewer/CanvasView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace zb {

namespace {

// A spin box needs its own test because it keeps the keyboard focus itself instead of its inner
// line edit. The two multi-line editors are listed separately since neither derives from the
// other.
KeyFocus focusKind(QWidget* focus) {
    if (!focus) return KeyFocus::other;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus))
        return KeyFocus::textField;
    if (qobject_cast<TimelineCanvas*>(focus)) return KeyFocus::timeline;
    if (qobject_cast<CanvasView*>(focus)) return KeyFocus::viewer;
    return KeyFocus::other;
}

// Looks without applying anything, so it can answer at the shortcut override, where calling
// `recallMaterialPreset` would already carry the key out.
bool holdsPresetShortcut(const EditorStore& store, int shortcut) {
    return std::ranges::any_of(store.materialPresets,
                               [shortcut](const MaterialPreset& p) { return p.shortcut == shortcut; });
}

// Leaves no tool, pick, draft or selection behind: the analysis is cancelled first, then each
// editing mode is put back, and one `markChanged` at the end covers the fields assigned directly.
void escapeReset(EditorStore& store) {
    // An analysis stopped here says so, as one stopped with its Cancel button does, instead of
    // leaving the running analysis's line.
    const bool analysing = store.trackingJob != nullptr;
    // Whether a job ran is read before this call, so the status line does not depend on what
    // cancelling leaves in `trackingJob`.
    store.cancelTracking();
    if (analysing) store.status = trackingCancelledStatus();
    clearMaterialPreset(store);
    store.setTool(std::nullopt);
    store.setPickingGround(false);
    store.protectionEditing = false;
    store.brushDraft.clear();
    store.brushSegment.reset();
    store.setProtecting(false);
    store.setCalibration(false);
    store.pendingPoints.clear();
    store.setSelectedGraphic(std::nullopt);
    store.markChanged();
}

} // namespace

KeyboardMonitor::KeyboardMonitor(QObject* parent) : QObject(parent) {}

KeyboardMonitor::~KeyboardMonitor() = default;

// Either pointer may be null. Without a store `perform` still ends a hold; without a hold the
// arrow actions do nothing.
void KeyboardMonitor::setStore(EditorStore* store, HoldToPlay* hold) {
    store_ = store;
    hold_ = hold;
}

// With null, or once the window is destroyed, `environment` no longer treats other windows as
// sheets.
void KeyboardMonitor::setEditorWindow(QWidget* window) {
    editorWindow_ = window;
}

// Fills the snapshot in two halves: windows, focus and hold first, which need no store, then the
// store's flags.
KeyEnvironment KeyboardMonitor::environment(QWidget* reached) const {
    KeyEnvironment env;
    QWidget* key = QApplication::activeWindow();
    if (!key && reached) key = reached->window();
    const KeyWindowState window = KeyWindowState::of(key);
    env.keyWindow = key != nullptr;
    env.outputWindow = qobject_cast<VideoOutputWindow*>(key) != nullptr;
    // An open popup (a menu, a popover of the quick-edit bar) handles its own keys, as a sheet.
    env.sheet = window.sheetOrHasSheet || QApplication::activePopupWidget() != nullptr;
    // Another window of the program keeps its keys (the output window has its own rule).
    if (editorWindow_ && key && key != editorWindow_ && !env.outputWindow) env.sheet = true;
    env.modalWindow = window.modalWindow;
    QWidget* focus = QApplication::focusWidget();
    // When the application reports no focused widget, the window still remembers which child last
    // had the focus.
    if (!focus && key) focus = key->focusWidget();
    env.focus = focusKind(focus);
    // The timeline is asked only while it has the focus; otherwise both flags stay false, as they
    // do when the query function is missing.
    if (env.focus == KeyFocus::timeline) {
        env.timelineTitleDragPending =
            commands.timelineTitleDragPending && commands.timelineTitleDragPending();
        env.timelineHasSelectedTransition =
            commands.timelineHasSelectedTransition && commands.timelineHasSelectedTransition();
    }
    // Read ahead of the store check, so a held arrow is known even without a store and its release
    // can still be recognised.
    if (hold_ && hold_->held())
        env.heldArrow = *hold_->held() == HoldToPlay::Arrow::right ? KeyCode::right : KeyCode::left;

    env.store = store_ != nullptr;
    // From here on the fields keep their defaults when there is no store, with `store` false
    // telling the map so.
    if (!store_) return env;
    const EditorStore& s = *store_;
    env.showingIntro = s.showingIntro;
    env.exporting = s.exporting;
    env.cutoutEditing = s.cutoutEditing();
    env.projectBusy = s.projectBusy();
    env.squadLibraryPresented = s.squadLibraryPresented;
    env.showingProjectStart = s.showingProjectStart();
    env.clipTransformEditing = s.clipTransformEditing;
    env.canvasDuplicateDrag = s.canvasDuplicateDrag.has_value();
    env.pitchCoverEditing = s.pitchCoverCropping || s.pitchCoverAdjusting;
    env.playerRepairPicking = s.playerRepairPicking.has_value();
    const Segment* segment = s.segment();
    env.freezeClipSelected = segment && segment->kind == Segment::Kind::freeze;
    env.freezeMaterialOnClipboard = hasFreezeMaterialClipboard(s);
    // A team ring kind alone is not enough; a pick must be running too.
    env.teamPicking = s.trackingPicking && s.trackingKind == GraphicKind::teamRing;
    env.materialSelected = s.selectedGraphic().has_value();
    return env;
}

// True means the key is used up, even when nothing happened because the store, pasteboard or
// command is missing. Only an unconsumed decision and a preset recall that is not answered give
// false.
bool KeyboardMonitor::perform(const KeyDecision& d, std::uint64_t timestamp) {
    if (!d.consume) return false;
    if (d.action == KeyAction::holdRelease) {
        // Also without a store: the hold must end.
        if (hold_ && hold_->held()) hold_->release(*hold_->held(), false, timestamp);
        return true;
    }
    if (!store_) return true;
    EditorStore& s = *store_;
    // Borrowed for this call only. It may be null, so the four clipboard cases test it and
    // otherwise take the key without effect.
    Pasteboard* pasteboard = s.services().pasteboard.get();
    // There is no default branch, so compilers that check enum switches can point out a new action
    // without a case.
    switch (d.action) {
    case KeyAction::none:
    // Dealt with before the switch; named here only to keep the list of actions complete.
    case KeyAction::holdRelease:
        break;
    case KeyAction::viewShortcut:
        ViewShortcutCenter::shared().post(
            &s, QVariantMap{{QStringLiteral("action"), QString::fromStdString(d.text)}});
        break;
    case KeyAction::displayShortcut:
        ViewShortcutCenter::shared().post(&s, QVariantMap{{QStringLiteral("display"), d.number}});
        break;
    case KeyAction::endClipTransformEditing:
        s.clipTransformEditing = false;
        s.markChanged();
        break;
    case KeyAction::cancelCanvasDuplicateDrag:
        s.cancelCanvasDuplicateDrag();
        break;
    case KeyAction::cancelPitchCoverEditing:
        if (commands.cancelPitchCoverEditing) commands.cancelPitchCoverEditing(s);
        break;
    case KeyAction::cancelChoosingPlayerRepairSource:
        if (commands.cancelChoosingPlayerRepairSource) commands.cancelChoosingPlayerRepairSource(s);
        break;
    case KeyAction::selectAllTimelineItems:
        selectAllTimelineItems(s);
        break;
    case KeyAction::copyFreezeMaterial:
        if (pasteboard) copyFreezeMaterial(s, *pasteboard);
        break;
    case KeyAction::pasteFreezeMaterial:
        if (pasteboard) pasteFreezeMaterial(s, *pasteboard);
        break;
    case KeyAction::copyTimelineSelection:
        if (pasteboard) copyTimelineSelection(s, *pasteboard);
        break;
    case KeyAction::pasteTimelineSelection:
        if (pasteboard) pasteTimelineSelection(s, *pasteboard);
        break;
    case KeyAction::endCutoutEditing:
        s.setCutoutEditing(false);
        break;
    case KeyAction::addDefaultTransitions:
        if (commands.addDefaultTransitions) commands.addDefaultTransitions(s);
        break;
    case KeyAction::addTitle:
        if (commands.addTitle) commands.addTitle();
        break;
    case KeyAction::cut:
        s.cut();
        break;
    case KeyAction::duplicate:
        s.duplicate();
        break;
    // Returns the command's own answer instead of falling through to true, so that a refused
    // preset key travels on from `eventFilter`.
    case KeyAction::recallMaterialPreset:
        return commands.recallMaterialPreset && commands.recallMaterialPreset(s, d.number);
    case KeyAction::deleteSelectedTransition:
        if (commands.deleteSelectedTransition) commands.deleteSelectedTransition(s);
        break;
    case KeyAction::deleteTimelineSelection:
        deleteTimelineSelection(s);
        break;
    case KeyAction::seekBoundary:
        seekBoundary(s, d.forward);
        break;
    // Both cases make the same call and differ only in the repeat argument: a repeated right arrow
    // becomes `press(right, true, timestamp)`, a first press passes false.
    case KeyAction::holdPress:
    case KeyAction::holdRepeat:
        if (hold_)
            hold_->press(d.forward ? HoldToPlay::Arrow::right : HoldToPlay::Arrow::left,
                         d.action == KeyAction::holdRepeat, timestamp);
        break;
    // A counter and not a flag: two presses take it from, say, 4 to 5 to 6, so each request is a
    // new value. `viewerResetRequest` below works the same way.
    case KeyAction::fitTimeline:
        ++s.timelineFitRequest;
        s.markChanged();
        break;
    case KeyAction::shuttle:
        s.shuttle(d.forward ? 1 : -1);
        break;
    // Stopping also drops the movement preview, which setting the rate to 0 is not relied on to
    // do.
    case KeyAction::stop:
        s.setRate(0);
        s.movementPreviewID.reset();
        s.markChanged();
        break;
    case KeyAction::resetViewer:
        ++s.viewerResetRequest;
        s.markChanged();
        break;
    case KeyAction::togglePlayback:
        s.togglePlayback();
        break;
    case KeyAction::mark:
        s.mark();
        break;
    case KeyAction::freeze:
        s.freeze();
        break;
    case KeyAction::setIn:
        s.setIn();
        break;
    case KeyAction::setOut:
        s.setOut();
        break;
    case KeyAction::activate:
        activate(s, d.kind);
        break;
    // The installed command wins; the store's own callback is the fallback. At most one of them
    // runs.
    case KeyAction::finishTeamPicking:
        if (commands.finishTeamPicking)
            commands.finishTeamPicking(s);
        else if (s.finishTeamPicking)
            s.finishTeamPicking(s);
        break;
    case KeyAction::commitGraphic:
        commitGraphic(s);
        break;
    case KeyAction::removeSegment:
        removeSegment(s);
        break;
    case KeyAction::deleteGraphic:
        deleteGraphic(s);
        break;
    case KeyAction::escapeReset:
        escapeReset(s);
        break;
    }
    return true;
}

// Returning true ends the event's journey, false lets it go on. A taken shortcut passes here
// twice: the override only claims it, and the press that follows performs it.
bool KeyboardMonitor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // All other events leave at once, which matters because a filter on the application sees every
    // event. It also makes the cast to `QKeyEvent` below valid, as Qt delivers these three types
    // with that class.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    // Key events reach the window first and then the focused widget; the map looks at them once
    // they reach a widget. A key it passes travels on to the widget's parents, and is looked at
    // again there with the same answer.
    if (!watched->isWidgetType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const KeyInput input = keyInputFromEvent(*key);
    const KeyDecision decision = decideKey(input, environment(static_cast<QWidget*>(watched)));
    if (!decision.consume) return false;
    if (type == QEvent::ShortcutOverride) {
        // Claim the key so that no shortcut acts on it; its key press follows. A preset shortcut
        // is claimed only when a preset holds it; otherwise it stays with the menus.
        if (decision.action == KeyAction::recallMaterialPreset &&
            !(commands.recallMaterialPreset && holdsPresetShortcut(*store_, decision.number)))
            return false;
        key->accept();
        return true;
    }
    // The key is accepted only after `perform` agrees; a preset key nobody answers stays
    // unaccepted and reaches the next receiver.
    if (!perform(decision, input.timestamp)) return false;
    key->accept();
    return true;
}

} // namespace zb
