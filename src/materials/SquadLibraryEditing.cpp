// The player library's store commands. The library file is the user's own collection across
// projects; the project keeps a copy of every player it has registered, so an edit opened on
// another machine still has its players. Undo covers the project's copy only: the file is never
// rolled back, and nothing here removes a player from it.
#include "materials/SquadLibraryEditing.h"

#include "canvas/CanvasTools.h"
#include "model/Localization.h"
#include "model/TextCount.h"
#include "store/EditorStore.h"
#include "store/StoreTasks.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <variant>

namespace zb {

namespace {

constexpr int kMaxImagesPerImport = 30;

std::string packFailure() {
    return L10n::choose("選手ファイルを読み込めませんでした。QUILLEXの「ZEMBROLITE用に保存」で作ったファイル"
                        "を選んでください。",
                        "Choose a player file saved with QUILLEX’s ZEMBROLITE export.");
}

std::string libraryFailure() {
    return L10n::choose("保存済みの選手画像を読み込めませんでした。",
                        "Could not load the saved player library.");
}

// The saved library could not be read: its own message, not that of the file being imported.
class LibraryUnreadable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::vector<SquadPlayer> savedLibrary(const std::filesystem::path& file) {
    try {
        return SquadLibrary::read(file);
    } catch (const std::exception& e) {
        throw LibraryUnreadable(StoreTasks::withDetail(libraryFailure(), e));
    }
}

std::string imagesFailure() {
    return L10n::choose("画像を登録できませんでした。30枚以内のPNG・JPEG画像を選んでください。",
                        "Choose up to 30 readable PNG or JPEG images.");
}

// The file name without its last extension, as text (names that are not UTF-8 fail the import).
std::string playerNameOf(const std::filesystem::path& file) {
    const std::string stem = file.stem().string();
    if (!validUtf8(stem)) throw ModelError();
    return SquadLibrary::firstCharacters(stem, SquadLibrary::maxNameCharacters, SquadLibrary::maxNameBytes);
}

// Registers the players a pack held, with the status line; any failure only sets the window's
// error line.
void registerPack(EditorStore& store, const std::vector<SquadPlayer>& players) {
    try {
        registerSquadPlayers(store, players);
        store.status = L10n::choose("QUILLEXの選手画像を登録しました", "QUILLEX players imported");
    } catch (const LibraryUnreadable& e) {
        store.squadLibraryError = e.what();
    } catch (...) {
        store.squadLibraryError = packFailure();
    }
    store.markChanged();
}

// The players of a pack read for a document that another one has replaced meanwhile belong to
// neither: they are not added, and the library window says so where they would have appeared.
void notAdded(EditorStore& store, const std::filesystem::path& pack) {
    const std::string name = pack.filename().string();
    store.squadLibraryError =
        L10n::choose("読み込み中に別のプロジェクトが開かれたため、「" + name +
                         "」の選手は追加していません。もう一度読み込んでください。",
                     "The players of “" + name +
                         "” were not added: another project was opened while the file was read. "
                         "Import it again.");
    store.squadLibraryPresented = true;
    store.markChanged();
}

} // namespace

void openSquadLibrary(EditorStore& store, bool applyToSelected) {
    store.setRate(0);
    store.movementPreviewID.reset();
    store.squadLibraryError.reset();
    store.squadApplyToSelected = applyToSelected;
    try {
        store.squadLibrary = savedLibrary(SquadLibrary::libraryFile());
    } catch (const LibraryUnreadable& e) {
        store.squadLibraryError = e.what();
    }
    store.squadLibraryPresented = true;
    store.markChanged();
}

void importSquadPanel(EditorStore& store) {
    if (!store.services().dialogs) return;
    Dialogs::OpenOptions options;
    options.message =
        L10n::choose("QUILLEXで保存した選手ファイルを選択", "Choose the player file saved from QUILLEX");
    // A pack is JSON; one saved under another name is still offered.
    options.fileTypes = {
        L10n::choose("選手ファイル (*.zembrolitesquad *.json)", "Player files (*.zembrolitesquad *.json)")};
    const auto chosen = store.services().dialogs->openFiles(options);
    if (chosen.empty()) return;
    importSquadPack(store, chosen.front());
}

void importSquadPack(EditorStore& store, const std::filesystem::path& pack) {
    // A pack comes from outside and may weigh tens of megabytes: it is read, decoded and its
    // portraits normalised off the main thread, so the window and the open edits stay live
    // whatever it holds. Only the merge into the library and the project runs here, and only
    // while the document the import started on is still open.
    using Read = std::variant<std::vector<SquadPlayer>, std::string>;
    const std::uint64_t document = store.documentGeneration();
    StoreTasks::run(
        &store,
        [pack, read = store.squadPackReader]() -> Read {
            try {
                return read(pack);
            } catch (const std::exception& e) {
                // What is wrong with the file goes on the line under the message.
                return StoreTasks::withDetail(packFailure(), e);
            }
        },
        [&store, document, pack](Read read) {
            if (store.documentGeneration() != document) return notAdded(store, pack);
            if (auto* refusal = std::get_if<std::string>(&read)) {
                store.squadLibraryError = std::move(*refusal);
                store.markChanged();
                return;
            }
            registerPack(store, std::get<std::vector<SquadPlayer>>(read));
        },
        [&store, document, pack](const std::string&) {
            if (store.documentGeneration() != document) return notAdded(store, pack);
            store.squadLibraryError = packFailure();
            store.markChanged();
        });
}

void importPlayerImages(EditorStore& store, SquadSide side) {
    if (!store.services().dialogs) return;
    Dialogs::OpenOptions options;
    options.message = L10n::choose("選手画像を選択", "Choose player images");
    options.multiple = true;
    options.fileTypes = {
        L10n::choose("画像 (*.png *.jpg *.jpeg *.heic *.heif)", "Images (*.png *.jpg *.jpeg *.heic *.heif)")};
    const auto chosen = store.services().dialogs->openFiles(options);
    if (chosen.empty()) return;
    try {
        if (chosen.size() > static_cast<std::size_t>(kMaxImagesPerImport)) throw ModelError();
        std::vector<SquadPlayer> players;
        for (const auto& file : chosen) {
            const auto bytes = SquadLibrary::readRegularFile(file, SquadLibrary::maxImageBytes);
            SquadPlayer player;
            player.id = Uuid::random();
            player.name = playerNameOf(file);
            player.side = side;
            player.imagePNG =
                SquadLibrary::normalizedPNG(Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
            players.push_back(std::move(player));
        }
        registerSquadPlayers(store, players);
    } catch (const LibraryUnreadable& e) {
        store.squadLibraryError = e.what();
    } catch (...) {
        store.squadLibraryError = imagesFailure();
    }
    store.markChanged();
}

void registerSquadPlayers(EditorStore& store, const std::vector<SquadPlayer>& players) {
    const auto file = SquadLibrary::libraryFile();
    // The file on disk, not the list last shown: another window may have added players since.
    const auto library = SquadLibrary::merge(savedLibrary(file), players);
    const auto projectPlayers =
        SquadLibrary::merge(store.project.squadPlayers.value_or(std::vector<SquadPlayer>{}), players);
    SquadLibrary::write(library, file);
    store.checkpoint();
    store.squadLibrary = library;
    store.project.squadPlayers = projectPlayers;
    store.squadLibraryError.reset();
    store.markChanged();
}

std::vector<SquadPlayer> availableSquadPlayers(const EditorStore& store) {
    std::vector<SquadPlayer> result = store.squadLibrary;
    std::unordered_set<Uuid> ids;
    for (const auto& p : result)
        ids.insert(p.id);
    if (store.project.squadPlayers)
        for (const auto& p : *store.project.squadPlayers)
            if (ids.insert(p.id).second) result.push_back(p);
    return result;
}

void useSquadPlayer(EditorStore& store, const SquadPlayer& player) {
    const auto selected = store.graphic();
    if (store.squadApplyToSelected && selected && selected->kind == GraphicKind::name) {
        store.editGraphic([&](Graphic& g) {
            g.portraitPNG = player.imagePNG;
            g.text = player.name;
            g.playerNumber = player.number;
            g.playerTeam = player.teamName;
            if (g.nameStyle.value_or(NameStyle::tag) == NameStyle::tag) {
                g.nameStyle = NameStyle::portrait;
                g.nameOffset.reset();
            }
        });
    } else {
        const NameStyle style =
            store.pendingNameStyle == NameStyle::tag ? NameStyle::portrait : store.pendingNameStyle;
        activateName(store, style, player);
    }
    store.squadLibraryPresented = false;
    store.markChanged();
}

void activateName(EditorStore& store, NameStyle style, const std::optional<SquadPlayer>& player) {
    store.pendingNameStyle = style;
    store.pendingNamePlayer = player;
    const Segment* clip = store.segment();
    if (clip && clip->kind == Segment::Kind::video) {
        if (store.activateTracking) store.activateTracking(store, false, GraphicKind::name, false);
    } else {
        activate(store, GraphicKind::name);
    }
    store.markChanged();
}

void configureName(const EditorStore& store, Graphic& graphic, std::optional<NameStyle> style,
                   const std::optional<SquadPlayer>& player) {
    graphic.nameStyle = style.value_or(store.pendingNameStyle);
    graphic.nameOffset.reset();
    const std::optional<SquadPlayer>& source = player ? player : store.pendingNamePlayer;
    if (source) {
        graphic.text = source->name;
        graphic.portraitPNG = source->imagePNG;
        graphic.playerNumber = source->number;
        graphic.playerTeam = source->teamName;
    } else {
        graphic.text = "PLAYER";
        graphic.portraitPNG.reset();
        graphic.playerNumber.reset();
        graphic.playerTeam.reset();
    }
    graphic.colorRGB = RGB{1, 1, 1};
    graphic.backgroundRGB = RGB{0.035, 0.045, 0.05};
    graphic.entranceEnabled = true;
}

void installSquadLibrary(EditorStore& store) {
    store.squadPackReader = SquadLibrary::readPack;
    store.squadPackOpener = [&store](const std::filesystem::path& pack) {
        openSquadLibrary(store, false);
        importSquadPack(store, pack);
    };
}

} // namespace zb
