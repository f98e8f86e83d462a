/*
 * Checks the decision function of the keyboard map, decideKey, without a window: the tests pass it
 * a KeyInput and a KeyEnvironment and compare the KeyDecision that comes back. Small builders make
 * the keys and the expected decisions, so a table row reads as key, state and result. The rows of
 * the first two tests go through check, which gives each row a fresh environment with the wanted
 * focus; the later tests set up their own environments to probe the order of Escape's modes and
 * the gates. The last test covers the step before the decision, keyInputFromEvent, which turns a
 * QKeyEvent into a KeyInput.
 */
#include "editor/KeyboardMap.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace keyboard_map_test {

using A = KeyAction;

// Base builder for the other keys. Without a code the key is KeyCode::other, known by its
// character alone, as with letters. The digit field is left at its default, which is what tells
// press("1") from digit(1).
KeyInput press(std::string character, KeyModifiers m = {}, KeyCode code = KeyCode::other) {
    KeyInput k;
    k.character = std::move(character);
    k.modifiers = m;
    k.code = code;
    return k;
}

// Works for 0 to 9 only, since the character is computed from '0': digit(3) gives the character
// "3", the code KeyCode::digit and the digit 3, while 10 would give ':'.
KeyInput digit(int d, KeyModifiers m = {}) {
    KeyInput k = press(std::string(1, char('0' + d)), m, KeyCode::digit);
    k.digit = d;
    return k;
}

// For keys known by their code, without modifiers. Keys that also carry a character pass it along,
// such as "\x7f" for Backspace or "\r" for Return; the arrows leave it out.
KeyInput code(KeyCode c, std::string character = {}) {
    return press(std::move(character), {}, c);
}

// Takes its key by value and returns the changed copy, so it can wrap another builder and leaves a
// shared key such as esc untouched.
KeyInput repeat(KeyInput k) {
    k.autoRepeat = true;
    return k;
}

// Changes only the press flag, so it combines with repeat in either order: repeat(release(k)) and
// release(repeat(k)) are the same input, the release half of an auto-repeat.
KeyInput release(KeyInput k) {
    k.press = false;
    return k;
}

// No modifier at all, for calls that need the third argument of press. It is not A::none, which is
// an action. The designated initializers below must name the members in their declared order
// (shift, ctrl, alt, meta), or they do not compile.
const KeyModifiers none{};
const KeyModifiers shift{.shift = true};
const KeyModifiers ctrl{.ctrl = true};
const KeyModifiers ctrlShift{.shift = true, .ctrl = true};
const KeyModifiers alt{.alt = true};
const KeyModifiers meta{.meta = true};
const KeyModifiers ctrlAlt{.ctrl = true, .alt = true};
const KeyModifiers ctrlAltMeta{.ctrl = true, .alt = true, .meta = true};
const KeyModifiers altShift{.shift = true, .alt = true};

// Everything but the focus keeps its default. The tables rely on those defaults being an ordinary
// editor with no gate closed and no mode on; a changed default in KeyEnvironment would shift the
// meaning of every row without a setup.
KeyEnvironment at(KeyFocus focus) {
    KeyEnvironment e;
    e.focus = focus;
    return e;
}

// Text for failure messages only. The action and kind appear as the integer values of their enums,
// so look them up by their position there. The parentheses around the forward choice are needed
// because + binds tighter than ?:.
std::string describe(const KeyDecision& d) {
    return std::string(d.consume ? "take " : "pass ") + std::to_string(int(d.action)) + " '" + d.text + "' " +
           std::to_string(d.number) + (d.forward ? " fwd" : "") + " kind " + std::to_string(int(d.kind));
}

// A consumed key with the other fields at their defaults; the builders below add one field each.
// taken(A::none) is a result of its own: the key is swallowed but does nothing, as for the repeat
// of a once-per-press shortcut, whereas passed leaves the key to others.
KeyDecision taken(A action) {
    KeyDecision d;
    d.consume = true;
    d.action = action;
    return d;
}
KeyDecision takenText(A action, std::string text) {
    KeyDecision d = taken(action);
    d.text = std::move(text);
    return d;
}
// What the number counts depends on the action. For displayShortcut it is an index from zero, so
// the key 1 gives 0 and 9 gives 8; for recallMaterialPreset it is the digit itself, so Alt+3 gives
// 3.
KeyDecision takenNumber(A action, int n) {
    KeyDecision d = taken(action);
    d.number = n;
    return d;
}
// The direction is spelled out for both ways: true for Down, Right and L, false for Up, Left and
// J.
KeyDecision takenForward(A action, bool forward) {
    KeyDecision d = taken(action);
    d.forward = forward;
    return d;
}
// The tool keys share the one action A::activate and differ only in the kind, so a wrong kind is
// the only sign of two swapped keys.
KeyDecision takenKind(GraphicKind kind) {
    KeyDecision d = taken(A::activate);
    d.kind = kind;
    return d;
}
// The default decision: the key is not consumed and goes on to the focused widget or a menu
// shortcut.
const KeyDecision passed{};

// One line of a table. setup changes the environment before the decision and is nullptr where the
// defaults will do.
struct Row {
    const char* name;
    KeyInput key;
    std::function<void(KeyEnvironment&)> setup;
    KeyDecision expected;
};

// Runs each row under the given focus. EXPECT_EQ does not stop at a failure, so one run reports
// all wrong rows, each with its name, its focus and both decisions spelled out.
void check(const std::vector<Row>& rows, KeyFocus focus) {
    for (const Row& r : rows) {
        // Built anew for each row, so that a flag set by one setup cannot leak into the next row.
        KeyEnvironment env = at(focus);
        // A nullptr setup becomes an empty std::function, and calling that would throw
        // std::bad_function_call. The setup runs after the focus is set, so a row could override
        // the focus too.
        if (r.setup) r.setup(env);
        const KeyDecision d = decideKey(r.key, env);
        EXPECT_EQ(d, r.expected) << r.name << " (focus " << int(focus) << "): got " << describe(d)
                                 << ", expected " << describe(r.expected);
    }
}

// Every row of the key-down table with the focus on the window (not a text field, the timeline
// or the viewer), where all of them apply.
TEST(KeyboardMap, KeyDownRowsOutsideTextFields) {
    // Repeats are tested next to their first press because the map treats them in three ways:
    // swallowed with A::none (Ctrl+T), acted on again (Up keeps jumping) or passed (J). For the
    // arrows the answer also depends on heldArrow: a repeated Right is swallowed while Right is
    // held, but yields holdRepeat when no hold is known.
    const std::vector<Row> rows = {
        // a: panel and window shortcuts, once per press.
        {"Ctrl+Alt+1", digit(1, ctrlAlt), nullptr, takenText(A::viewShortcut, "library")},
        {"Ctrl+Alt+2", digit(2, ctrlAlt), nullptr, takenText(A::viewShortcut, "inspector")},
        {"Ctrl+Alt+3", digit(3, ctrlAlt), nullptr, takenText(A::viewShortcut, "timeline")},
        {"Ctrl+Alt+0", digit(0, ctrlAlt), nullptr, takenText(A::viewShortcut, "reset")},
        {"Ctrl+Alt+F", press("f", ctrlAlt), nullptr, takenText(A::viewShortcut, "fullscreen")},
        {"Ctrl+Alt+W", press("w", ctrlAlt), nullptr, takenText(A::viewShortcut, "window")},
        {"Ctrl+Alt+1 repeated", repeat(digit(1, ctrlAlt)), nullptr, taken(A::none)},
        // b: displays.
        {"Ctrl+Alt+Meta+1", digit(1, ctrlAltMeta), nullptr, takenNumber(A::displayShortcut, 0)},
        {"Ctrl+Alt+Meta+9", digit(9, ctrlAltMeta), nullptr, takenNumber(A::displayShortcut, 8)},
        {"Ctrl+Alt+Meta+1 repeated", repeat(digit(1, ctrlAltMeta)), nullptr, taken(A::none)},
        // Ctrl+Alt+4 is no view shortcut: with Ctrl, so passed (row l).
        {"Ctrl+Alt+4", digit(4, ctrlAlt), nullptr, passed},
        // c … k.
        {"Ctrl+A", press("a", ctrl), nullptr, taken(A::selectAllTimelineItems)},
        {"Ctrl+Shift+A is not select all", press("a", ctrlShift), nullptr, passed},
        {"Ctrl+C off the viewer", press("c", ctrl), [](KeyEnvironment& e) { e.freezeClipSelected = true; },
         passed},
        {"Ctrl+V with a freeze material copied", press("v", ctrl),
         [](KeyEnvironment& e) { e.freezeMaterialOnClipboard = true; }, taken(A::pasteFreezeMaterial)},
        {"Ctrl+V without", press("v", ctrl), nullptr, passed},
        {"Ctrl+T", press("t", ctrl), nullptr, taken(A::addDefaultTransitions)},
        {"Ctrl+T repeated", repeat(press("t", ctrl)), nullptr, taken(A::none)},
        {"Meta+T", press("t", meta), nullptr, taken(A::addTitle)},
        {"Meta+T repeated", repeat(press("t", meta)), nullptr, taken(A::none)},
        {"Ctrl+B", press("b", ctrl), nullptr, taken(A::cut)},
        {"Ctrl+Shift+B", press("b", ctrlShift), nullptr, taken(A::cut)},
        {"Ctrl+D", press("d", ctrl), nullptr, taken(A::duplicate)},
        // l: the menus' own shortcuts.
        {"Ctrl+Z", press("z", ctrl), nullptr, passed},
        {"Ctrl+Shift+Z", press("z", ctrlShift), nullptr, passed},
        {"Ctrl+S", press("s", ctrl), nullptr, passed},
        {"Ctrl+Space", press(" ", ctrl, KeyCode::space), nullptr, passed},
        // m: presets.
        {"Alt+3", digit(3, alt), nullptr, takenNumber(A::recallMaterialPreset, 3)},
        {"Alt+3 repeated", repeat(digit(3, alt)), nullptr, taken(A::none)},
        {"Alt+Shift+3", digit(3, altShift), nullptr, passed},
        {"Alt+0", digit(0, alt), nullptr, passed},
        // n.
        {"Meta+J", press("j", meta), nullptr, passed},
        {"Alt+J", press("j", alt), nullptr, passed},
        // o needs the timeline; off it Backspace deletes through the character table.
        {"Backspace, nothing selected", code(KeyCode::backspace, "\x7f"), nullptr, taken(A::removeSegment)},
        {"Delete, material selected", code(KeyCode::forwardDelete, "\x7f"),
         [](KeyEnvironment& e) { e.materialSelected = true; }, taken(A::deleteGraphic)},
        // p, q.
        {"Down", code(KeyCode::down), nullptr, takenForward(A::seekBoundary, true)},
        {"Up", code(KeyCode::up), nullptr, takenForward(A::seekBoundary, false)},
        {"Up repeated keeps jumping", repeat(code(KeyCode::up)), nullptr,
         takenForward(A::seekBoundary, false)},
        {"Right", code(KeyCode::right), nullptr, takenForward(A::holdPress, true)},
        {"Left", code(KeyCode::left), nullptr, takenForward(A::holdPress, false)},
        {"Right repeated", repeat(code(KeyCode::right)),
         [](KeyEnvironment& e) { e.heldArrow = KeyCode::right; }, taken(A::none)},
        {"Left while Right is held", code(KeyCode::left),
         [](KeyEnvironment& e) { e.heldArrow = KeyCode::right; }, taken(A::none)},
        {"Right repeated with no hold", repeat(code(KeyCode::right)), nullptr,
         takenForward(A::holdRepeat, true)},
        // r.
        {"J repeated", repeat(press("j")), nullptr, passed},
        // s: the character table.
        {"Shift+Z", press("z", shift), nullptr, taken(A::fitTimeline)},
        {"Z", press("z"), nullptr, passed},
        {"J", press("j"), nullptr, takenForward(A::shuttle, false)},
        {"L", press("l"), nullptr, takenForward(A::shuttle, true)},
        {"K", press("k"), nullptr, taken(A::stop)},
        {"N", press("n"), nullptr, taken(A::resetViewer)},
        {"Space", press(" ", none, KeyCode::space), nullptr, taken(A::togglePlayback)},
        {"Shift+Space", press(" ", shift, KeyCode::space), nullptr, taken(A::togglePlayback)},
        {"M", press("m"), nullptr, taken(A::mark)},
        {"F", press("f"), nullptr, taken(A::freeze)},
        {"I", press("i"), nullptr, taken(A::setIn)},
        {"O", press("o"), nullptr, taken(A::setOut)},
        {"1", digit(1), nullptr, takenKind(GraphicKind::ring)},
        {"2", digit(2), nullptr, takenKind(GraphicKind::arrow)},
        {"3", digit(3), nullptr, takenKind(GraphicKind::space)},
        {"4", digit(4), nullptr, takenKind(GraphicKind::line)},
        {"5", digit(5), nullptr, takenKind(GraphicKind::spotlight)},
        {"6", digit(6), nullptr, passed},
        {"T", press("t"), nullptr, takenKind(GraphicKind::text)},
        {"Return", code(KeyCode::returnKey, "\r"), nullptr, taken(A::commitGraphic)},
        {"Return while picking team members", code(KeyCode::returnKey, "\r"),
         [](KeyEnvironment& e) { e.teamPicking = true; }, taken(A::finishTeamPicking)},
        {"Escape", code(KeyCode::escape, "\x1b"), nullptr, taken(A::escapeReset)},
        {"Q", press("q"), nullptr, passed},
        {"Shift+1 types !", press("!", shift), nullptr, passed},
        // Key releases other than the held arrow pass.
        {"release of J", release(press("j")), nullptr, passed},
        {"release of Right with nothing held", release(code(KeyCode::right)), nullptr, passed},
    };
    // The same keys can give other results elsewhere: Backspace is removeSegment here but
    // deleteTimelineSelection with the focus on the timeline, and Escape, escapeReset here, passes
    // there.
    check(rows, KeyFocus::other);
}

// The rows that depend on where the focus is.
TEST(KeyboardMap, FocusedWidgetRows) {
    // d: Ctrl+C copies a freeze material only from the viewer and only on a freeze clip.
    check({{"Ctrl+C on a freeze clip", press("c", ctrl),
            [](KeyEnvironment& e) { e.freezeClipSelected = true; }, taken(A::copyFreezeMaterial)},
           {"Ctrl+C on a video clip", press("c", ctrl), nullptr, passed},
           // The viewer pastes copied timeline items as the timeline does; a copied freeze material
           // comes first (row e).
           {"Ctrl+V", press("v", ctrl), nullptr, taken(A::pasteTimelineSelection)},
           {"Ctrl+V with a freeze material copied", press("v", ctrl),
            [](KeyEnvironment& e) { e.freezeMaterialOnClipboard = true; }, taken(A::pasteFreezeMaterial)},
           {"Ctrl+Shift+V", press("v", ctrlShift), nullptr, passed},
           {"Space", press(" ", none, KeyCode::space), nullptr, taken(A::togglePlayback)}},
          KeyFocus::viewer);
    // f, g, o, 13.
    check({{"Ctrl+C", press("c", ctrl), nullptr, taken(A::copyTimelineSelection)},
           {"Ctrl+V", press("v", ctrl), nullptr, taken(A::pasteTimelineSelection)},
           {"Ctrl+V with a freeze material copied", press("v", ctrl),
            [](KeyEnvironment& e) { e.freezeMaterialOnClipboard = true; }, taken(A::pasteFreezeMaterial)},
           {"Backspace", code(KeyCode::backspace, "\x7f"), nullptr, taken(A::deleteTimelineSelection)},
           {"Delete", code(KeyCode::forwardDelete, "\x7f"),
            [](KeyEnvironment& e) { e.materialSelected = true; }, taken(A::deleteTimelineSelection)},
           {"Delete with a transition selected", code(KeyCode::forwardDelete, "\x7f"),
            [](KeyEnvironment& e) { e.timelineHasSelectedTransition = true; },
            taken(A::deleteSelectedTransition)},
           {"Escape stays with the timeline", code(KeyCode::escape, "\x1b"), nullptr, passed},
           {"Escape with a duplication running", code(KeyCode::escape, "\x1b"),
            [](KeyEnvironment& e) { e.canvasDuplicateDrag = true; }, taken(A::cancelCanvasDuplicateDrag)},
           {"Escape while a title drag waits", code(KeyCode::escape, "\x1b"),
            [](KeyEnvironment& e) {
                // Both flags are needed for this row to prove anything. Escape passes in the
                // timeline even with no flag set, so the pending title drag alone would show
                // nothing; with clip transform editing on as well, the pass shows that the waiting
                // drag comes before that mode.
                e.timelineTitleDragPending = true;
                e.clipTransformEditing = true;
            },
            passed}},
          KeyFocus::timeline);
    // 12: a text field gets every key, Escape only once no exclusive mode is on.
    std::vector<Row> text;
    for (const KeyInput& k : {press(" ", none, KeyCode::space), code(KeyCode::backspace, "\x7f"),
                              code(KeyCode::forwardDelete, "\x7f"), code(KeyCode::left), code(KeyCode::up),
                              code(KeyCode::returnKey, "\r"), code(KeyCode::escape, "\x1b"), press("a", ctrl),
                              press("c", ctrl), press("t", ctrl), digit(1, ctrlAlt), digit(1), press("j")})
        text.push_back({k.character.empty() ? "arrow" : k.character.c_str(), k, nullptr, passed});
    // The exception to the text field's claim on its keys: while such a mode is on, Escape ends
    // the mode instead of reaching the field.
    text.push_back({"Escape ends clip transform editing", code(KeyCode::escape, "\x1b"),
                    [](KeyEnvironment& e) { e.clipTransformEditing = true; },
                    taken(A::endClipTransformEditing)});
    // Many of these keys act under KeyFocus::other, for example Space, 1 and J, so it is the focus
    // alone that makes them pass here.
    check(text, KeyFocus::textField);
}

TEST(KeyboardMap, EscapeEndsOneModeAtATimeInOrder) {
    // One environment serves the whole test, and the test itself clears the flags between calls.
    // At each step the modes further down are still on, so every expectation checks a precedence
    // and not just a single mode.
    const KeyInput esc = code(KeyCode::escape, "\x1b");
    KeyEnvironment e;
    // Starts with all four modes on. The order they must end in is clip transform, canvas
    // duplication, pitch cover, player repair source, and only then the general escapeReset.
    e.clipTransformEditing = e.canvasDuplicateDrag = e.pitchCoverEditing = e.playerRepairPicking = true;
    EXPECT_EQ(decideKey(esc, e), taken(A::endClipTransformEditing));
    e.clipTransformEditing = false;
    EXPECT_EQ(decideKey(esc, e), taken(A::cancelCanvasDuplicateDrag));
    e.canvasDuplicateDrag = false;
    EXPECT_EQ(decideKey(esc, e), taken(A::cancelPitchCoverEditing));
    e.pitchCoverEditing = false;
    EXPECT_EQ(decideKey(esc, e), taken(A::cancelChoosingPlayerRepairSource));
    e.playerRepairPicking = false;
    EXPECT_EQ(decideKey(esc, e), taken(A::escapeReset));
    // Only the press: the release of Escape passes.
    e.canvasDuplicateDrag = true;
    // With the duplication on again a press would give cancelCanvasDuplicateDrag, so the pass can
    // only come from the key being a release. Acting on both halves would end two modes with one
    // keystroke.
    EXPECT_EQ(decideKey(release(esc), e), passed);
}

// Cut-out editing holds every key for its editor's sheet. A sheet takes its own Escape; without
// one on screen, Escape is the way out, wherever the focus is and whatever else is on.
TEST(KeyboardMap, EscapeEndsCutoutEditingThatShowsNoSheet) {
    const KeyInput esc = code(KeyCode::escape, "\x1b");
    // Hides the Row of the enclosing namespace inside this test. It has no focus parameter to go
    // with it: the focus is one more thing that set may change.
    struct Row {
        const char* name;
        std::function<void(KeyEnvironment&)> set;
        KeyInput key;
        KeyDecision expected;
    };
    // The row with the other modes sets two flags that take Escape when cut-out editing is off, so
    // it checks that cut-out editing comes first. Space passes here although it toggles playback
    // in the ordinary state.
    const Row rows[] = {
        {"plain", nullptr, esc, taken(A::endCutoutEditing)},
        {"text field", [](KeyEnvironment& e) { e.focus = KeyFocus::textField; }, esc,
         taken(A::endCutoutEditing)},
        {"timeline", [](KeyEnvironment& e) { e.focus = KeyFocus::timeline; }, esc,
         taken(A::endCutoutEditing)},
        {"before the other modes",
         [](KeyEnvironment& e) { e.canvasDuplicateDrag = e.clipTransformEditing = true; }, esc,
         taken(A::endCutoutEditing)},
        {"the sheet is up", [](KeyEnvironment& e) { e.sheet = true; }, esc, passed},
        {"release", nullptr, release(esc), passed},
        {"Space", nullptr, press(" ", none, KeyCode::space), passed},
        {"Ctrl+Z", nullptr, press("z", ctrl), passed},
    };
    for (const Row& row : rows) {
        KeyEnvironment e;
        // Set before the row's own changes, so that each row describes only what differs from
        // plain cut-out editing.
        e.cutoutEditing = true;
        if (row.set) row.set(e);
        EXPECT_EQ(decideKey(row.key, e), row.expected) << row.name;
    }
}

// Gates 1–6: no key of the map acts, in either focus kind; but the release of a held arrow
// always ends the hold, whatever opened meanwhile.
TEST(KeyboardMap, GatesPassEveryKeyButTheHeldArrowsRelease) {
    // Each entry closes exactly one gate on an otherwise open environment, so a gate that stops
    // working cannot hide behind another. The store and the key window close theirs by being
    // absent, hence false; the rest close by being true.
    const std::vector<std::pair<const char*, std::function<void(KeyEnvironment&)>>> gates = {
        {"output window", [](KeyEnvironment& e) { e.outputWindow = true; }},
        {"no store", [](KeyEnvironment& e) { e.store = false; }},
        {"no key window", [](KeyEnvironment& e) { e.keyWindow = false; }},
        {"sheet", [](KeyEnvironment& e) { e.sheet = true; }},
        {"intro", [](KeyEnvironment& e) { e.showingIntro = true; }},
        {"exporting", [](KeyEnvironment& e) { e.exporting = true; }},
        {"cut-out editing", [](KeyEnvironment& e) { e.cutoutEditing = true; }},
        {"project busy", [](KeyEnvironment& e) { e.projectBusy = true; }},
        {"player library", [](KeyEnvironment& e) { e.squadLibraryPresented = true; }},
        {"project start", [](KeyEnvironment& e) { e.showingProjectStart = true; }},
        {"modal window", [](KeyEnvironment& e) { e.modalWindow = true; }},
    };
    // A sample across the map: character keys, arrows, Escape, deletion, and shortcuts with Ctrl,
    // Alt and both. Under KeyFocus::other with no gate closed, keys like these are taken, so a
    // pass below is the work of the gate.
    const KeyInput keys[] = {press(" ", none, KeyCode::space),
                             code(KeyCode::right),
                             code(KeyCode::down),
                             code(KeyCode::escape, "\x1b"),
                             code(KeyCode::backspace, "\x7f"),
                             press("a", ctrl),
                             press("t", ctrl),
                             digit(1, ctrlAlt),
                             digit(2, alt),
                             digit(1),
                             press("j")};
    // Four focus kinds, eleven gates and eleven keys make 484 decisions, plus three arrow releases
    // for each pair of focus and gate.
    for (const KeyFocus focus :
         {KeyFocus::other, KeyFocus::textField, KeyFocus::timeline, KeyFocus::viewer}) {
        for (const auto& [name, gate] : gates) {
            KeyEnvironment e = at(focus);
            e.canvasDuplicateDrag = true; // Escape's chain is behind the gates too
            gate(e);
            for (const KeyInput& k : keys) {
                // Escape leaves a cut-out editing mode that shows no sheet (below).
                const bool leavesCutout = e.cutoutEditing && k.code == KeyCode::escape;
                // The only exception among the sampled keys. The cut-out gate leaves sheet unset,
                // so Escape ends the editing, even though the duplication flag set above would
                // otherwise claim it.
                EXPECT_EQ(decideKey(k, e), leavesCutout ? taken(A::endCutoutEditing) : passed)
                    << name << " focus " << int(focus) << " key " << k.character;
            }
            // Set only after the loop, so the keys above are judged with no arrow held.
            e.heldArrow = KeyCode::right;
            // If a gate or a text field could block this release, a hold begun earlier would have
            // nothing to end it and playback would run on.
            EXPECT_EQ(decideKey(release(code(KeyCode::right)), e), taken(A::holdRelease)) << name;
            // X11 sends a release and a press for each repeat while the key is still down. The
            // release marked as a repeat is therefore swallowed without ending the hold.
            EXPECT_EQ(decideKey(repeat(release(code(KeyCode::right))), e), taken(A::none)) << name;
            // Only the arrow that began the hold can end it; letting go of the other one is an
            // ordinary release.
            EXPECT_EQ(decideKey(release(code(KeyCode::left)), e), passed) << name;
        }
    }
}

TEST(KeyboardMap, ReadsQtKeyEventsAsTheMapSeesThem) {
    // One Qt event, given by the arguments of its constructor, and the KeyInput it must become.
    struct Case {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers mods;
        bool repeat;
        KeyInput expected;
    };
    KeyInput right = code(KeyCode::right);
    // Both flags must survive the conversion, since the map tells this release from a real one by
    // autoRepeat alone.
    KeyInput rightUp = release(repeat(code(KeyCode::right)));
    // A keypad 1 keeps its character but is no KeyCode::digit, so it does not count as a key of
    // the digit row. The keypad modifier itself is dropped: the expected modifiers are empty.
    KeyInput padOne = press("1");
    // ShortcutOverride must read as a press, because Qt sends it ahead of its own shortcut
    // handling and the map has to decide by then. Shift does not change a letter, so Key_Z with
    // Shift stays "z", while a shifted digit that Qt reports as Key_Exclam is the character "!"
    // and no digit.
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, false, right},
        {QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, true, rightUp},
        {QEvent::KeyPress, Qt::Key_Z, Qt::ShiftModifier, false, press("z", shift)},
        {QEvent::ShortcutOverride, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, false,
         digit(1, ctrlAlt)},
        {QEvent::KeyPress, Qt::Key_1, Qt::KeypadModifier, false, padOne},
        {QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, false, code(KeyCode::backspace, "\x7f")},
        {QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, false, code(KeyCode::forwardDelete, "\x7f")},
        {QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, false, code(KeyCode::returnKey, "\r")},
        {QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, false, code(KeyCode::escape, "\x1b")},
        {QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier, false, press(" ", shift, KeyCode::space)},
        {QEvent::KeyPress, Qt::Key_T, Qt::MetaModifier, false, press("t", meta)},
        {QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, false, press("!", shift)},
    };
    for (const Case& c : cases) {
        // The event's text is left empty throughout, so the expected characters have to be derived
        // from the key code: Key_Z must give "z" and Key_Backspace "\x7f" without any help from
        // the text.
        const QKeyEvent event(c.type, c.key, c.mods, QString(), c.repeat);
        const KeyInput in = keyInputFromEvent(event);
        // Compared field by field, so a failure names the field that is wrong. The number printed
        // is Qt's key value, which the two Key_Right cases share, as do the two Key_1 cases.
        EXPECT_EQ(in.press, c.expected.press) << c.key;
        EXPECT_EQ(in.code, c.expected.code) << c.key;
        EXPECT_EQ(in.digit, c.expected.digit) << c.key;
        EXPECT_EQ(in.character, c.expected.character) << c.key;
        EXPECT_EQ(in.modifiers, c.expected.modifiers) << c.key;
        EXPECT_EQ(in.autoRepeat, c.expected.autoRepeat) << c.key;
    }
}

} // namespace keyboard_map_test
} // namespace zb
