#pragma once

// The application-wide keyboard map: every key press and release of the program is offered to
// `decideKey` first. It either names one command and takes the key, or passes the key on to the
// menus, a focused text field, the timeline or the viewer.
//
// The decision is a pure function of a key described without Qt and of the state around it (the
// focused window and widget, the store's flags), so every row of the map is tested as a table.
// `KeyboardMonitor` feeds it the real events and carries out the commands.
//
// Modifiers follow the Linux convention of this program: Ctrl where a Mac uses Command, Alt for
// Option and Meta for Control.

#include "model/GraphicKind.h"

#include <cstdint>
#include <optional>
#include <string>

class QKeyEvent;

namespace zb {

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
    bool operator==(const KeyModifiers&) const = default;
};

// The keys the map tells apart by position; letters, digits and punctuation are read from the
// character instead.
enum class KeyCode {
    other,
    left,
    right,
    up,
    down,
    backspace,     // the key that deletes backwards
    forwardDelete, // Delete
    escape,
    returnKey,
    space,
    digit, // a digit of the main keyboard (not the keypad); see `digit`
};

struct KeyInput {
    bool press = true; // false: the key was released
    KeyCode code = KeyCode::other;
    int digit = -1; // 0…9 for KeyCode::digit
    // The character the key types without modifiers, lower-cased: "a", "1", " ", "\r", "\x7f"
    // (Backspace and Delete), "\x1b"; empty when the key types none.
    std::string character;
    KeyModifiers modifiers;
    bool autoRepeat = false;
    std::uint64_t timestamp = 0; // milliseconds, 0 when unknown
};

// Where the keyboard focus is.
enum class KeyFocus { other, textField, timeline, viewer };

struct KeyEnvironment {
    // The focused window.
    bool keyWindow = true;
    bool outputWindow = false; // the video output window, which handles its own keys
    bool sheet = false;        // a sheet, a window with a sheet, or an open popup menu
    bool modalWindow = false;
    KeyFocus focus = KeyFocus::other;
    bool timelineTitleDragPending = false; // the timeline cancels its own title drag on Escape
    bool timelineHasSelectedTransition = false;

    // The store and its flags.
    bool store = true;
    bool showingIntro = false;
    bool exporting = false;
    bool cutoutEditing = false;
    bool projectBusy = false;
    bool squadLibraryPresented = false;
    bool showingProjectStart = false;

    bool clipTransformEditing = false;
    bool canvasDuplicateDrag = false;
    bool pitchCoverEditing = false;
    bool playerRepairPicking = false;

    bool freezeClipSelected = false;
    bool freezeMaterialOnClipboard = false;
    bool teamPicking = false; // members of a team ring are being picked
    bool materialSelected = false;

    // The arrow held for hold-to-play.
    std::optional<KeyCode> heldArrow;
};

enum class KeyAction {
    none,
    // Forwarded to the editor window.
    viewShortcut,    // `text`: "library", "inspector", "timeline", "reset", "fullscreen", "window"
    displayShortcut, // `number`: screen index from 0
    // Escape of the exclusive modes.
    endCutoutEditing,
    endClipTransformEditing,
    cancelCanvasDuplicateDrag,
    cancelPitchCoverEditing,
    cancelChoosingPlayerRepairSource,
    // Clipboard and edit.
    selectAllTimelineItems,
    copyFreezeMaterial,
    pasteFreezeMaterial,
    copyTimelineSelection,
    pasteTimelineSelection,
    addDefaultTransitions,
    addTitle,
    cut,
    duplicate,
    recallMaterialPreset, // `number`: 1…9; the key is taken only when a preset answers
    deleteSelectedTransition,
    deleteTimelineSelection,
    // Transport.
    seekBoundary, // `forward`
    holdPress,    // `forward`: right arrow
    holdRelease,  // the held arrow was let go
    holdRepeat,   // `forward`: a repeated arrow press while none is held (see HoldToPlay::press)
    fitTimeline,
    shuttle, // `forward`
    stop,
    resetViewer,
    togglePlayback,
    mark,
    freeze,
    setIn,
    setOut,
    // Canvas tools.
    activate, // `kind`
    finishTeamPicking,
    commitGraphic,
    removeSegment,
    deleteGraphic,
    escapeReset,
};

struct KeyDecision {
    bool consume = false;
    KeyAction action = KeyAction::none;
    std::string text;
    int number = 0;
    bool forward = false;
    GraphicKind kind = GraphicKind::ring;

    bool operator==(const KeyDecision&) const = default;
};

// What the map does with one key event in its surroundings. Has no effects.
KeyDecision decideKey(const KeyInput& key, const KeyEnvironment& environment);

// What Ctrl+C (`paste` false) or Ctrl+V (`paste` true) does in these surroundings. The Edit menu's
// Copy and Paste are enabled, and act, by it.
KeyDecision clipboardKeyDecision(bool paste, const KeyEnvironment& environment);

// A Qt key event as the map sees it; `press` is false for key releases.
KeyInput keyInputFromEvent(const QKeyEvent& event);

} // namespace zb
