#pragma once

// The store's ring colour, tint and style commands, the next-ring appearance every new ring
// takes, attaching a motion movie to the clip being edited, and the man-to-man ring movie of the
// preview. Commands that need a movie inspect it in the background, counted in the store's
// `ringPreparations` meanwhile (none starts while an asset is processed, so one runs at a time),
// and apply their result only if the editor state they started for still holds.

#include "model/Model.h"
#include "rings/RingStyle.h"

#include <filesystem>
#include <optional>

namespace zb {

class EditorStore;

// A palette colour's ring movie: for a selected team ring, the member's colour; for rings in
// another style than rotating, the colour as a tint; for a selected ring, its movie (through
// attachMotion); with nothing selected, the movie of the next ring.
void chooseRingColor(EditorStore& store, const std::filesystem::path& movie);
// A colour as a tint: a team-ring member's colour, the tint of a selected ring (a rotating ring
// also gets the orange movie to recolour), or the next ring's tint.
void chooseRingTint(EditorStore& store, const RGB& rgb);
// The tint of the next ring and of a pending preset, while a ring kind is in use.
void choosePendingRingTint(EditorStore& store, const RGB& rgb);
// Restyles the selected ring material (one undo step) or sets the style of the next ring,
// carrying the ring's colour over.
void selectRingStyle(EditorStore& store, RingStyle style);
// `graphic` with the next ring's style, movie and tint when it is a ring or team-ring material.
Graphic applyingCurrentRingAppearance(const EditorStore& store, const Graphic& graphic);

// Inspects `movie` (once per store) and gives it to the selected material of `kind`, or places
// a new motion material with it on a freeze clip; one undo step. On a video clip only a tracked
// ring, team-ring or man-to-man material takes a movie.
void attachMotion(EditorStore& store, const std::filesystem::path& movie, GraphicKind kind);

// Before a preview render: gives rotating man-to-man materials without a movie the orange ring
// movie (loaded once per store), unless an analysis runs. Not an edit: no undo step.
void prepareManToManRingsForPreview(EditorStore& store);

// The first motion-library movie whose name is the palette colour's asset name.
std::optional<std::filesystem::path> ringMovieInLibrary(const EditorStore& store,
                                                        const std::string& assetName);

} // namespace zb
