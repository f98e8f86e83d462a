#pragma once

// The store's player library commands: the library window's state, imports of player packs and
// images into the library file and the project's player list, and the name materials made from
// a player. Main thread only; a pack is read and its portraits normalised in the background,
// images and the library file synchronously inside the command.

#include "materials/SquadLibraryFiles.h"
#include "model/GraphicKind.h"
#include "render/NameStyle.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace zb {

class EditorStore;
struct Graphic;

// Pauses playback, reloads the library file into `squadLibrary` (keeping the previous list, with
// the window's error line, when it cannot be read) and presents the window.
void openSquadLibrary(EditorStore& store, bool applyToSelected);
// Asks for one pack file and imports it.
void importSquadPanel(EditorStore& store);
// Reads a pack in the background and registers its players when it arrives, unless another
// document was opened meanwhile; any failure only sets the window's error line.
void importSquadPack(EditorStore& store, const std::filesystem::path& pack);
// Asks for up to 30 images and registers one player of `side` per image, all or none.
void importPlayerImages(EditorStore& store, SquadSide side);
// Merges the players into the library file and the project's list in one undo step. Throws,
// with the store and the file unchanged, when the file cannot be read or written or a merged
// list breaks a limit.
void registerSquadPlayers(EditorStore& store, const std::vector<SquadPlayer>& players);
// The library's players, then the project's players the library lacks.
std::vector<SquadPlayer> availableSquadPlayers(const EditorStore& store);
// What a tile of the window does: changes the selected name material's player, or starts a new
// name material with the player; closes the window.
void useSquadPlayer(EditorStore& store, const SquadPlayer& player);
// Makes `style` and `player` the next name material's and starts it: the tracking pick on a
// video clip, the name placement tool otherwise.
void activateName(EditorStore& store, NameStyle style, const std::optional<SquadPlayer>& player);
// Fills a new name material from the style and player given, else the pending ones.
void configureName(const EditorStore& store, Graphic& graphic, std::optional<NameStyle> style = std::nullopt,
                   const std::optional<SquadPlayer>& player = std::nullopt);

// Makes packs handed to the program arrive in the library window.
void installSquadLibrary(EditorStore& store);

} // namespace zb
