#pragma once

// The canvas tool model of the store: which material kind a click on the viewer places, and
// the prompt shown while its points are collected.

#include "model/GraphicKind.h"

#include <optional>
#include <string>

namespace zb {

class EditorStore;

// Arms the placement tool of `kind`: any kind on a freeze frame, only spaces and text on a video
// clip (any other kind there changes nothing and says nothing).
void activate(EditorStore& store, GraphicKind kind);
// Arms the space tool to record how the pitch moves through the selected video clip.
void beginPitchRecording(EditorStore& store);
// The status line of the armed tool: what to click to place it; empty with no tool.
std::string toolPrompt(const EditorStore& store);
// The instruction drawn over the viewer while a multi-click placement runs; none otherwise.
std::optional<std::string> canvasPlacementHint(const EditorStore& store);

} // namespace zb
