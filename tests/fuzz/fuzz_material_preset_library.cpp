// Feeds arbitrary bytes to the preset library reader as the library file. It either refuses the
// file with a preset error or returns looks that the library writes and reads back unchanged;
// nothing may crash, hang or leak.
#include "materials/MaterialPreset.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

const std::filesystem::path& folder() {
    static QTemporaryDir dir(QDir::tempPath() + "/zb-fuzz-presets-XXXXXX");
    static const std::filesystem::path path(dir.path().toStdString());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zb::MaterialPresetLibrary library{folder() / "MaterialPresets.json"};
    std::ofstream(library.url, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::vector<zb::MaterialPreset> presets;
    try {
        presets = library.load();
    } catch (const zb::MaterialPresetError&) {
        return 0;
    }
    const zb::MaterialPresetLibrary copy{folder() / "copy" / "MaterialPresets.json"};
    std::filesystem::remove(copy.url);
    copy.save(presets);
    if (copy.load() != presets) std::abort();
    return 0;
}
