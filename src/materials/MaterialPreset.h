#pragma once

// A saved look of one material kind, and the user's library file of them. A preset carries
// only the look of a material (colours, style, text, size ...); where a material sits and what
// it tracks always stays with the material the look is applied to.

#include "model/Graphic.h"
#include "model/JsonFwd.h"
#include "model/Uuid.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zb {

// False for the kinds that hold per-clip data rather than a look: opening title, player glow,
// player move and player erase.
bool supportsMaterialPreset(GraphicKind kind);

struct MaterialPreset {
    Uuid id;
    std::string name;                         // not blank, at most 80 characters
    std::optional<std::int64_t> shortcut;     // number key 1 … 9
    Graphic style;                            // always in the normal form of appearance()
    std::optional<std::string> ringAssetName; // rings only: a ring palette movie's asset name

    // The look of a graphic in normal form: a fresh graphic of its kind (zero id, no points,
    // nothing else set) carrying only the look fields.
    static Graphic appearance(const Graphic& graphic);
    // Writes the look fields of `source` into `target`.
    static void copyAppearance(const Graphic& source, Graphic& target);
    // The palette ring movie a ring shows, when it shows one.
    static std::optional<std::string> builtInRingAssetName(const Graphic& graphic);

    // A copy of `target` with this look; unchanged for another kind or a kind without presets.
    Graphic applying(const Graphic& target) const;
    // Throws MaterialPresetError(invalidPreset) at the first broken rule.
    void validate() const;

    bool operator==(const MaterialPreset&) const = default;
};
void toJson(Json& out, const MaterialPreset& v);
void fromJson(const Json& in, MaterialPreset& v);

class MaterialPresetError : public std::exception {
  public:
    enum class Case { invalidPreset, invalidLibrary, unsupportedVersion, duplicateShortcut };
    explicit MaterialPresetError(Case c) : case_(c) {}
    Case which() const { return case_; }
    // The message in the display language.
    std::string errorDescription() const;
    const char* what() const noexcept override;
    friend bool operator==(const MaterialPresetError& a, const MaterialPresetError& b) {
        return a.case_ == b.case_;
    }

  private:
    Case case_;
};

struct MaterialPresetLibrary {
    static constexpr std::string_view format = "zembrolite-material-presets";
    static constexpr std::int64_t version = 1;
    static constexpr std::uintmax_t maxFileBytes = 5'000'000;
    static constexpr std::size_t maxPresets = 500;

    // The top-level object of the library file.
    struct Document {
        std::string format;
        std::int64_t version = 0;
        std::vector<MaterialPreset> presets;
        bool operator==(const Document&) const = default;
    };

    std::filesystem::path url; // the library file

    // The presets in the file; an empty list when there is no file. Throws MaterialPresetError,
    // or std::filesystem::filesystem_error when the file's size cannot be read.
    std::vector<MaterialPreset> load() const;
    // Replaces the file with the list, as a whole or not at all. Writes nothing and throws when
    // the list breaks a rule or would exceed maxFileBytes (MaterialPresetError), when a file that
    // is there cannot be read (its load error: it is never written over), when the folder cannot
    // be made (std::filesystem::filesystem_error) or the file cannot be written (RenderError).
    void save(const std::vector<MaterialPreset>& presets) const;
    // Throws the first rule the list breaks (MaterialPresetError).
    static void validate(const std::vector<MaterialPreset>& presets);

    bool operator==(const MaterialPresetLibrary&) const = default;
};
void toJson(Json& out, const MaterialPresetLibrary::Document& v);
void fromJson(const Json& in, MaterialPresetLibrary::Document& v);

} // namespace zb
