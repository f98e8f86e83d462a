/*
 * Decides what a key means in the editor without carrying anything out. A Qt event is first
 * reduced to a plain KeyInput, then decideKey() weighs it against a snapshot of the editor's state
 * and returns a decision for the caller to act on. The checks run from the most urgent to the most
 * general, and the first match wins, so their order is part of the behaviour. No state is kept
 * here: even the held arrow comes in with the environment.
 */
#include "editor/KeyboardMap.h"

#include <QKeyEvent>

namespace zb {

namespace {

// A decision with nothing set, for keys the map lays no claim to.
KeyDecision pass() {
    return {};
}

// Without an action the key is swallowed and nothing happens, which is how repeats of one-shot
// shortcuts are absorbed.
KeyDecision take(KeyAction action = KeyAction::none) {
    KeyDecision d;
    d.consume = true;
    d.action = action;
    return d;
}

KeyDecision takeForward(KeyAction action, bool forward) {
    KeyDecision d = take(action);
    d.forward = forward;
    return d;
}

KeyDecision takeKind(GraphicKind kind) {
    KeyDecision d = take(KeyAction::activate);
    d.kind = kind;
    return d;
}

// Compares all four modifiers, so an extra one rules the shortcut out: Ctrl+Shift+C is not Ctrl+C.
bool exactly(const KeyModifiers& m, bool shift, bool ctrl, bool alt, bool meta) {
    return m.shift == shift && m.ctrl == ctrl && m.alt == alt && m.meta == meta;
}

// The panel and window shortcuts of Ctrl+Alt and a key.
std::optional<std::string> viewAction(const KeyInput& key) {
    // Keypad digits do not count, since keyInputFromEvent() gives them no digit code.
    if (key.code == KeyCode::digit) {
        switch (key.digit) {
        case 1:
            return "library";
        case 2:
            return "inspector";
        case 3:
            return "timeline";
        case 0:
            return "reset";
        default:
            return std::nullopt;
        }
    }
    if (key.character == "f") return "fullscreen";
    if (key.character == "w") return "window";
    return std::nullopt;
}

bool digitOneToNine(const KeyInput& key) {
    return key.code == KeyCode::digit && key.digit >= 1 && key.digit <= 9;
}

bool isArrow(KeyCode code) {
    return code == KeyCode::left || code == KeyCode::right;
}

// Single keys without Ctrl, Alt or Meta; Shift allowed.
KeyDecision characterTable(const KeyInput& key, const KeyEnvironment& env) {
    const std::string& c = key.character;
    // Only Shift+Z acts; a plain Z is left alone.
    if (c == "z") return key.modifiers.shift ? take(KeyAction::fitTimeline) : pass();
    if (c == "j") return takeForward(KeyAction::shuttle, false);
    if (c == "l") return takeForward(KeyAction::shuttle, true);
    if (c == "k") return take(KeyAction::stop);
    if (c == "n") return take(KeyAction::resetViewer);
    if (c == " ") return take(KeyAction::togglePlayback);
    if (c == "m") return take(KeyAction::mark);
    if (c == "f") return take(KeyAction::freeze);
    if (c == "i") return take(KeyAction::setIn);
    if (c == "o") return take(KeyAction::setOut);
    // These compare the character and not the key code, so keypad digits choose a material too.
    if (c == "1") return takeKind(GraphicKind::ring);
    if (c == "2") return takeKind(GraphicKind::arrow);
    if (c == "3") return takeKind(GraphicKind::space);
    if (c == "4") return takeKind(GraphicKind::line);
    if (c == "5") return takeKind(GraphicKind::spotlight);
    if (c == "t") return takeKind(GraphicKind::text);
    // Return and the keypad's Enter both arrive as this character.
    if (c == "\r") return take(env.teamPicking ? KeyAction::finishTeamPicking : KeyAction::commitGraphic);
    // Backspace and Delete both arrive as this character. With the focus in the timeline,
    // decideKey() has already handled them.
    if (c == "\x7f") return take(env.materialSelected ? KeyAction::deleteGraphic : KeyAction::removeSegment);
    if (c == "\x1b") return take(KeyAction::escapeReset);
    return pass();
}

} // namespace

KeyDecision decideKey(const KeyInput& key, const KeyEnvironment& env) {
    // The release of the held arrow comes before every gate: whatever opened or took the focus
    // meanwhile, slow playback must not outlive the key. X11 repeats releases while the key is
    // down; those end nothing.
    if (!key.press && env.heldArrow && key.code == *env.heldArrow)
        return key.autoRepeat ? take() : take(KeyAction::holdRelease);

    // Gates.
    if (env.outputWindow) return pass();
    // From here on, a failed gate passes the key on unconsumed, whatever it is.
    if (!env.store) return pass();
    if (!env.keyWindow) return pass();
    if (env.sheet) return pass();
    // The cut-out editor takes its own keys in its sheet; when the mode is on with no sheet to
    // take them, Escape is the way out.
    if (env.cutoutEditing && key.press && key.code == KeyCode::escape)
        return take(KeyAction::endCutoutEditing);
    if (env.showingIntro || env.exporting || env.cutoutEditing || env.projectBusy ||
        env.squadLibraryPresented || env.showingProjectStart)
        return pass();
    // Stands after the cut-out check, so Escape ends cut-out editing even with a modal window
    // open.
    if (env.modalWindow) return pass();

    // Escape ends the exclusive modes first, even from a text field.
    if (key.press && key.code == KeyCode::escape) {
        // The pending title drag goes ahead of the modes below, so Escape reaches the timeline and
        // leaves the modes on.
        if (env.focus == KeyFocus::timeline && env.timelineTitleDragPending) return pass();
        if (env.clipTransformEditing) return take(KeyAction::endClipTransformEditing);
        if (env.canvasDuplicateDrag) return take(KeyAction::cancelCanvasDuplicateDrag);
        if (env.pitchCoverEditing) return take(KeyAction::cancelPitchCoverEditing);
        if (env.playerRepairPicking) return take(KeyAction::cancelChoosingPlayerRepairSource);
    }

    // Below this line bare letters are commands: without the gate, typing "m" into a field would
    // set a mark.
    if (env.focus == KeyFocus::textField) return pass();
    if (env.focus == KeyFocus::timeline && key.code == KeyCode::escape) return pass();
    // Releases end here; only the held arrow's release, handled at the top, has a meaning.
    if (!key.press) return pass();

    const KeyModifiers& m = key.modifiers;
    const std::string& c = key.character;

    if (exactly(m, false, true, true, false)) {
        // An unlisted key such as Ctrl+Alt+5 gives no action and falls through to the checks
        // below.
        if (const auto action = viewAction(key)) {
            // Swallowed, so that holding the keys does not run the shortcut over and over.
            if (key.autoRepeat) return take();
            KeyDecision d = take(KeyAction::viewShortcut);
            d.text = *action;
            return d;
        }
    }
    if (exactly(m, false, true, true, true) && digitOneToNine(key)) {
        if (key.autoRepeat) return take();
        KeyDecision d = take(KeyAction::displayShortcut);
        // Counted from zero: Ctrl+Alt+Meta+1 gives 0.
        d.number = key.digit - 1;
        return d;
    }
    const bool onlyCtrl = exactly(m, false, true, false, false);
    if (c == "a" && onlyCtrl) return take(KeyAction::selectAllTimelineItems);
    if (onlyCtrl && c == "c" && env.focus == KeyFocus::viewer && env.freezeClipSelected)
        return take(KeyAction::copyFreezeMaterial);
    // Stands before the timeline's paste, so a freeze material on the clipboard wins in both the
    // timeline and the viewer.
    if (onlyCtrl && c == "v" && env.freezeMaterialOnClipboard) return take(KeyAction::pasteFreezeMaterial);
    if (onlyCtrl && env.focus == KeyFocus::timeline && c == "c")
        return take(KeyAction::copyTimelineSelection);
    // The viewer pastes copied timeline items as the timeline does.
    if (onlyCtrl && (env.focus == KeyFocus::timeline || env.focus == KeyFocus::viewer) && c == "v")
        return take(KeyAction::pasteTimelineSelection);
    if (onlyCtrl && c == "t")
        return take(key.autoRepeat ? KeyAction::none : KeyAction::addDefaultTransitions);
    if (exactly(m, false, false, false, true) && c == "t")
        return take(key.autoRepeat ? KeyAction::none : KeyAction::addTitle);
    // Unlike the shortcuts above, these accept further modifiers: Ctrl+Shift+B cuts as well.
    if (m.ctrl && c == "b") return take(KeyAction::cut);
    if (m.ctrl && c == "d") return take(KeyAction::duplicate);
    // Stops the remaining Ctrl combinations, or Ctrl+M would reach the single-key table and set a
    // mark.
    if (m.ctrl) return pass();
    if (m.alt && !m.meta && !m.shift && digitOneToNine(key)) {
        if (key.autoRepeat) return take();
        KeyDecision d = take(KeyAction::recallMaterialPreset);
        // Counted from one, unlike the display number: Alt+3 gives 3.
        d.number = key.digit;
        return d;
    }
    // Past this point Shift is the only modifier that can still be down.
    if (m.meta || m.alt) return pass();
    // Must come before the single-key table, which would delete the graphic or the segment instead
    // of the timeline's selection.
    if (env.focus == KeyFocus::timeline &&
        (key.code == KeyCode::backspace || key.code == KeyCode::forwardDelete))
        return take(env.timelineHasSelectedTransition ? KeyAction::deleteSelectedTransition
                                                      : KeyAction::deleteTimelineSelection);
    // Tested before repeats are dropped, so holding Up or Down keeps stepping.
    if (key.code == KeyCode::up || key.code == KeyCode::down)
        return takeForward(KeyAction::seekBoundary, key.code == KeyCode::down);
    if (isArrow(key.code)) {
        // A repeat, or the other arrow while one is held: the hold already runs.
        if (env.heldArrow) return take();
        return takeForward(key.autoRepeat ? KeyAction::holdRepeat : KeyAction::holdPress,
                           key.code == KeyCode::right);
    }
    // Single keys act once per press; holding M does not set a row of marks.
    if (key.autoRepeat) return pass();
    return characterTable(key, env);
}

// Builds the matching Ctrl+C or Ctrl+V and asks decideKey(), so the answer obeys the same gates
// and order as the real keys.
KeyDecision clipboardKeyDecision(bool paste, const KeyEnvironment& environment) {
    KeyInput key;
    key.character = std::string(1, paste ? 'v' : 'c');
    key.modifiers.ctrl = true;
    return decideKey(key, environment);
}

KeyInput keyInputFromEvent(const QKeyEvent& event) {
    KeyInput in;
    // Anything that is not a release counts as a press.
    in.press = event.type() != QEvent::KeyRelease;
    in.autoRepeat = event.isAutoRepeat();
    in.timestamp = event.timestamp();
    const Qt::KeyboardModifiers mods = event.modifiers();
    in.modifiers.shift = mods.testFlag(Qt::ShiftModifier);
    in.modifiers.ctrl = mods.testFlag(Qt::ControlModifier);
    in.modifiers.alt = mods.testFlag(Qt::AltModifier);
    in.modifiers.meta = mods.testFlag(Qt::MetaModifier);
    const bool keypad = mods.testFlag(Qt::KeypadModifier);
    const int key = event.key();
    switch (key) {
    case Qt::Key_Left:
        in.code = KeyCode::left;
        break;
    case Qt::Key_Right:
        in.code = KeyCode::right;
        break;
    case Qt::Key_Up:
        in.code = KeyCode::up;
        break;
    case Qt::Key_Down:
        in.code = KeyCode::down;
        break;
    case Qt::Key_Backspace:
        in.code = KeyCode::backspace;
        // Shares its character with Delete; only the code tells the two apart.
        in.character = std::string(1, '\x7f');
        break;
    // PC keyboards label the key that removes the selection "Delete"; both keys delete.
    case Qt::Key_Delete:
        in.code = KeyCode::forwardDelete;
        in.character = std::string(1, '\x7f');
        break;
    case Qt::Key_Escape:
        in.code = KeyCode::escape;
        in.character = std::string(1, '\x1b');
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        in.code = KeyCode::returnKey;
        in.character = std::string(1, '\r');
        break;
    case Qt::Key_Space:
        in.code = KeyCode::space;
        in.character = std::string(1, ' ');
        break;
    default:
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            in.character = std::string(1, char('0' + (key - Qt::Key_0)));
            // A keypad digit keeps its character but gets no digit code: keypad 1 picks the ring,
            // while Alt with keypad 1 recalls no preset.
            if (!keypad) {
                in.code = KeyCode::digit;
                in.digit = key - Qt::Key_0;
            }
        } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            // Taken from the key code, not the event's text: Shift+Z still gives "z", and Ctrl+C
            // gives "c" where the text would be a control character.
            in.character = std::string(1, char('a' + (key - Qt::Key_A)));
        } else if (key > 0x20 && key < 0x7f) {
            in.character = std::string(1, char(key));
        } else if (!event.text().isEmpty() && event.text().at(0).isPrint()) {
            // Reached by keys outside ASCII, such as a Cyrillic letter; control characters fail
            // the print test and leave the character unset.
            in.character = event.text().toLower().toStdString();
        }
        break;
    }
    return in;
}

} // namespace zb
