/*
 * Checks what a new store holds once its construction has dealt with the preset library. A broken
 * library gives an empty list and a message, no library gives an empty list alone, and in the
 * broken case the rest of the store is set up as usual.
 */
#include "store/EditorStore.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zb {
namespace material_preset_load_test {

TEST(MaterialPresetLoadTest, BrokenLibraryLeavesNoPresetsAndKeepsTheMessage) {
    test::StoreFixture fixture;
    const auto file = std::filesystem::path(fixture.resources.path().toStdString()) / "presets.json";
    // The text breaks off inside the presets array. The temporary stream closes at the end of this
    // statement, so the text is on disk before the store reads it.
    std::ofstream(file) << "{\"format\": \"zembrolite-material-presets\", \"version\": 1, \"presets\": [";

    auto store = fixture.make({.presetLibrary = file});

    EXPECT_EQ(store->materialPresetLibrary.url, file);
    EXPECT_TRUE(store->materialPresets.empty());
    EXPECT_EQ(store->materialPresetLoadError,
              MaterialPresetError(MaterialPresetError::Case::invalidLibrary).errorDescription());
    // Construction went on past the failure.
    EXPECT_EQ(store->project, Project::makeNew());
    EXPECT_TRUE(store->showingProjectStart());
    // The unreadable file is left as it was.
    std::ifstream in(file);
    // Compared in full, because rewriting the file as an empty library would lose whatever could
    // still be repaired.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "{\"format\": \"zembrolite-material-presets\", \"version\": 1, \"presets\": [");
}

TEST(MaterialPresetLoadTest, NoLibraryFileMeansNoPresetsAndNoError) {
    test::StoreFixture fixture;
    auto store = fixture.make();
    EXPECT_TRUE(store->materialPresets.empty());
    EXPECT_EQ(store->materialPresetLoadError, std::nullopt);
}

} // namespace material_preset_load_test
} // namespace zb
