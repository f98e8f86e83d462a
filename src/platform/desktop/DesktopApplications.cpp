/*
 * Finds installed applications by their desktop entries and starts them. findApplications() walks
 * the standard folders in order, turns each desktop file's path into an id and hands the first
 * file of each matching id to readEntry(), which collects the keys of the main group.
 * execCommand() then splits the Exec value into the argument list that launch() passes to
 * QProcess. An entry that readEntry() or execCommand() rejects is left out of the result.
 */
#include "platform/desktop/DesktopApplications.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <fstream>
#include <map>

namespace zb::desktop {

namespace {

namespace fs = std::filesystem;

// The general escapes of a desktop entry's string values.
std::string unescapeValue(std::string_view value) {
    // An unknown escape keeps its backslash, and so does a lone one at the end. That lets \" reach
    // execCommand() intact, where the quoting rules undo it.
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (const char next = value[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += next;
        }
    }
    return out;
}

// Removes field codes; false for an unknown one.
bool expandFieldCodes(std::string& argument, bool& onlyFieldCode) {
    // "--file=%f" becomes "--file=" and stays an argument, while a bare "%U" sets `onlyFieldCode`
    // so the caller drops it. On failure `argument` is left unchanged.
    std::string out;
    bool hadCode = false;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] != '%') {
            out += argument[i];
            continue;
        }
        if (i + 1 == argument.size()) return false;
        const char code = argument[++i];
        if (code == '%') {
            out += '%';
        } else if (std::string_view("fFuUick").find(code) != std::string_view::npos ||
                   std::string_view("dDnNvm").find(code) != std::string_view::npos) {
            hadCode = true; // nothing is handed over, so the code expands to nothing
        } else {
            return false;
        }
    }
    onlyFieldCode = hadCode && out.empty();
    argument = std::move(out);
    return true;
}

std::optional<DesktopEntry> readEntry(const fs::path& file, std::string id) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    bool inGroup = false;
    std::map<std::string, std::string> keys;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Other groups, such as those of desktop actions, can have an Exec of their own, which
            // must not be mixed with the main one.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        auto trim = [](std::string text) {
            const auto first = text.find_first_not_of(" \t");
            const auto last = text.find_last_not_of(" \t");
            return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
        };
        // try_emplace keeps the first value when a key is repeated.
        keys.try_emplace(trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
    }
    // A missing key reads as an empty string: no Type rejects the entry, no Hidden lets it pass,
    // and no Exec makes execCommand() return none.
    if (keys["Type"] != "Application" || keys["Hidden"] == "true") return std::nullopt;
    auto command = execCommand(keys["Exec"]);
    if (!command) return std::nullopt;
    return DesktopEntry{std::move(id), file, std::move(*command)};
}

} // namespace

std::optional<std::vector<std::string>> execCommand(std::string_view exec) {
    // Two layers are undone in turn: the string escapes first, then the quoting. Inside quotes,
    // four backslashes in the file become two here and one in the argument.
    const std::string value = unescapeValue(exec);
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < value.size()) {
        if (value[i] == ' ' || value[i] == '\t') {
            ++i;
            continue;
        }
        std::string argument;
        bool quoted = false;
        if (value[i] == '"') {
            quoted = true;
            ++i;
            bool closed = false;
            while (i < value.size()) {
                const char c = value[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < value.size() &&
                    std::string_view("\"`$\\").find(value[i]) != std::string_view::npos)
                    argument += value[i++];
                else
                    argument += c;
            }
            if (!closed) return std::nullopt;
            // A closing quote must end the argument, so "a"b is malformed.
            if (i < value.size() && value[i] != ' ' && value[i] != '\t') return std::nullopt;
        } else {
            while (i < value.size() && value[i] != ' ' && value[i] != '\t') {
                const char c = value[i++];
                // Characters a shell would act on must be quoted in an Exec line.
                if (std::string_view("\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos)
                    return std::nullopt;
                argument += c;
            }
        }
        bool onlyFieldCode = false;
        // Quoted text skips the field codes, so its percent signs stay, and "" is kept as an empty
        // argument.
        if (!quoted && !expandFieldCodes(argument, onlyFieldCode)) return std::nullopt;
        if (!onlyFieldCode) arguments.push_back(std::move(argument));
    }
    if (arguments.empty() || arguments.front().empty()) return std::nullopt;
    return arguments;
}

std::vector<DesktopEntry> findApplications(std::string_view idPrefix) {
    std::map<std::string, DesktopEntry> found;
    // Ids already met, kept apart from `found` because an id whose first file was rejected must
    // still block later folders.
    std::map<std::string, bool> seen;
    for (const QString& folderText :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const fs::path folder(folderText.toStdString());
        std::error_code error;
        if (!fs::is_directory(folder, error)) continue;
        for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied,
                                                        error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const fs::path file = it->path();
            if (file.extension() != ".desktop" || !it->is_regular_file(error)) continue;
            // Only the last extension is dropped: "tools/org.example.Player.desktop" gives
            // "tools-org.example.Player" after the replacement below.
            std::string id = file.lexically_relative(folder).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            // The first folder that has an id decides, even when its entry is hidden.
            if (!seen.try_emplace(id, true).second) continue;
            if (!id.starts_with(idPrefix)) continue;
            if (auto entry = readEntry(file, id)) found.emplace(id, std::move(*entry));
        }
    }
    std::vector<DesktopEntry> entries;
    // The map iterates by key, which gives the result its id order.
    for (auto& [id, entry] : found)
        entries.push_back(std::move(entry));
    return entries;
}

std::optional<std::string> launch(const DesktopEntry& entry) {
    if (entry.command.empty()) return "no program";
    QStringList arguments;
    for (std::size_t i = 1; i < entry.command.size(); ++i)
        arguments << QString::fromStdString(entry.command[i]);
    const QString program = QString::fromStdString(entry.command.front());
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The null device gives the program an immediate end of input instead of this process's own
    // standard input.
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    // The started program does not depend on `process`, which is destroyed on return. None means
    // success; a failure is described by QProcess.
    if (process.startDetached(&pid)) return std::nullopt;
    return process.errorString().toStdString();
}

} // namespace zb::desktop
