#pragma once

// Steps the timeline commands share (not for callers outside the timeline commands).

#include <cstddef>
#include <string>
#include <string_view>

namespace zb {

class EditorStore;
struct TimelinePasteResult;

// Stops the running analysis, playback and a movement preview, then takes the command's one
// undo checkpoint.
void prepareTimelineChange(EditorStore& store);

// "<n>項目を<verb>しました • ⌘Zでまとめて戻せます" / "<Verb> <n> items • ⌘Z to undo together".
std::string undoTogetherStatus(std::size_t count, std::string_view japaneseVerb,
                               std::string_view englishVerb);

// Commits a planned paste or duplication in one undo step: the new project, its primary item in
// focus, its items selected, and the status line. False (nothing changed) when it selects
// nothing.
bool commitTimelinePaste(EditorStore& store, TimelinePasteResult result, bool checkMediaLinks,
                         std::string_view japaneseDone, std::string_view englishDone);

// A status line built in both languages, in the display language with the platform's key names.
std::string statusLine(std::string_view japanese, std::string_view english);

} // namespace zb
