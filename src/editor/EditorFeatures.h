#pragma once

// Controls of the editor window whose commands belong to features that are not in the program
// yet. Each is laid out and shown disabled while its flag is false; the feature that brings the
// command sets its flag to true and connects the control to the command.

namespace zb::EditorFeatures {

inline constexpr bool pitchRecording = true;    // "Record pitch (4 points)" in the library
inline constexpr bool pitchKeying = true;       // "Pitch keying" in the library
inline constexpr bool teamPicking = true;       // "Done ↵" while team-ring members are picked
inline constexpr bool scoreboard = true;        // the scoreboard row of the library
inline constexpr bool commitGraphic = true;     // "Done ↵" of the pending-points row
inline constexpr bool protectionEditing = true; // "Protect players" on a freeze clip
// Tracking picks: the library's tracking kinds on video clips.
inline constexpr bool tracking = true;
inline constexpr bool freezeStories = true; // the freeze-story controls of the transport

} // namespace zb::EditorFeatures
