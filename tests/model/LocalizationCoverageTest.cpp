// Every Japanese text of the program has its English: a text passed through the translation table
// needs an entry there, and one built in both languages in place needs its English beside it.
// The program's own sources are read to find the texts, so a text added without its English
// fails here before an English window shows it in Japanese.

#include "model/Localization.h"
#include "rings/RingPalette.h"

#include "support/BuildPaths.h"
#include "support/ShownTexts.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zb {
namespace localization_coverage_test {

namespace fs = std::filesystem;

// A string literal of a source file: where it stands and what it holds (escapes decoded, pieces
// written side by side joined).
struct Literal {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
};

// A source file split into its string literals and its code, with every literal and comment of
// the code blanked out (line breaks kept), so brackets and semicolons can be counted.
struct Source {
    std::vector<Literal> literals;
    std::string code;
};

bool identifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Appends the character an escape sequence stands for; `at` is on the backslash.
std::size_t decodeEscape(std::string_view s, std::size_t at, std::string& out) {
    const char c = at + 1 < s.size() ? s[at + 1] : '\\';
    switch (c) {
    case 'n':
        out += '\n';
        return at + 2;
    case 't':
        out += '\t';
        return at + 2;
    case 'r':
        out += '\r';
        return at + 2;
    case '0':
        out += '\0';
        return at + 2;
    case 'x': {
        std::size_t i = at + 2;
        int value = 0;
        for (; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i)
            value = value * 16 +
                    (std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0' : (s[i] | 0x20) - 'a' + 10);
        out += static_cast<char>(value);
        return i;
    }
    default:
        out += c;
        return at + 2;
    }
}

Source split(const std::string& text) {
    Source source;
    source.code = text;
    const auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < text.size(); ++i)
            if (source.code[i] != '\n') source.code[i] = ' ';
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = std::string_view(text).substr(i);
        if (rest.starts_with("//")) {
            const std::size_t end = std::min(text.find('\n', i), text.size());
            blank(i, end);
            i = end;
        } else if (rest.starts_with("/*")) {
            const std::size_t close = text.find("*/", i + 2);
            const std::size_t end = close == std::string::npos ? text.size() : close + 2;
            blank(i, end);
            i = end;
        } else if (text[i] == '\'') {
            // A digit separator (1'000) is no character literal.
            if (i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1]))) {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '\'')
                j += text[j] == '\\' ? 2 : 1;
            blank(i, j + 1);
            i = j + 1;
        } else if (rest.starts_with("R\"") && (i == 0 || !identifierChar(text[i - 1]))) {
            const std::size_t open = text.find('(', i);
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = text.find(close, open);
            source.literals.push_back({i, end + close.size(), text.substr(open + 1, end - open - 1)});
            blank(i, end + close.size());
            i = end + close.size();
        } else if (text[i] == '"') {
            Literal literal{i, i, {}};
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '"') {
                if (text[j] == '\\') {
                    j = decodeEscape(text, j, literal.text);
                } else {
                    literal.text += text[j++];
                }
            }
            literal.end = j + 1;
            blank(i, literal.end);
            // "a" "b" is one text written in two pieces.
            if (!source.literals.empty()) {
                Literal& previous = source.literals.back();
                const std::string between = text.substr(previous.end, literal.begin - previous.end);
                if (std::all_of(between.begin(), between.end(),
                                [](unsigned char c) { return std::isspace(c); })) {
                    previous.text += literal.text;
                    previous.end = literal.end;
                    i = literal.end;
                    continue;
                }
            }
            i = literal.end;
            source.literals.push_back(std::move(literal));
        } else {
            ++i;
        }
    }
    return source;
}

// Kana or kanji: the text is Japanese (punctuation alone, such as "＋" or "：", is not).
bool japanese(std::string_view text) {
    return test::hasJapanese(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// An English text shown to the user, as opposed to a key, a name or a format of the code: it
// has letters and no Japanese, and a space, a capital or a sign at its start.
bool englishText(std::string_view text) {
    if (text.empty() || japanese(text)) return false;
    if (std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); })) return false;
    const auto first = static_cast<unsigned char>(text.front());
    return text.find(' ') != std::string_view::npos || std::isupper(first) || !std::isalpha(first);
}

// Where the bracket left open before `from` in the blanked code closes (the code's end when it
// does not); `lastComma`, when given, gets the last comma between at that depth.
std::size_t closingBracket(const std::string& code, std::size_t from,
                           std::optional<std::size_t>* lastComma = nullptr) {
    int depth = 0;
    std::size_t close = from;
    for (; close < code.size(); ++close) {
        const char c = code[close];
        if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            if (depth == 0) break;
            --depth;
        } else if (c == ',' && depth == 0 && lastComma) {
            *lastComma = close;
        }
    }
    return close;
}

// The innermost bracket pair around [begin, end) in the blanked code, when the literal stands in
// one that is an expression (a call's arguments, an initialiser list) rather than a block.
std::optional<std::pair<std::size_t, std::size_t>> enclosingGroup(const std::string& code, std::size_t begin,
                                                                  std::size_t end) {
    int depth = 0;
    std::size_t open = begin;
    while (open > 0) {
        const char c = code[--open];
        if (c == ')' || c == '}' || c == ']') {
            ++depth;
        } else if (c == '(' || c == '{' || c == '[') {
            if (depth == 0) break;
            --depth;
        } else if (c == ';' && depth == 0) {
            return std::nullopt;
        }
    }
    if (code[open] == '{') {
        // A block (a body after ")", "else", "do", "try") is no group of its own.
        std::size_t before = open;
        while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1])))
            --before;
        if (before == 0 || code[before - 1] == ')') return std::nullopt;
    }
    return std::pair{open, closingBracket(code, end)};
}

// The statement around [begin, end): from the last ";", "{" or "}" before it to the next ";".
std::pair<std::size_t, std::size_t> enclosingStatement(const std::string& code, std::size_t begin,
                                                       std::size_t end) {
    const std::size_t from = code.find_last_of(";{}", begin);
    const std::size_t to = code.find(';', end);
    return {from == std::string::npos ? 0 : from, to == std::string::npos ? code.size() : to};
}

bool holdsEnglish(const Source& source, std::pair<std::size_t, std::size_t> range) {
    return std::any_of(source.literals.begin(), source.literals.end(), [&](const Literal& l) {
        return l.begin > range.first && l.end <= range.second && englishText(l.text);
    });
}

bool mentionsEnglish(const std::string& code, std::pair<std::size_t, std::size_t> range) {
    std::string part = code.substr(range.first, range.second - range.first);
    std::transform(part.begin(), part.end(), part.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return part.find("english") != std::string::npos || part.find("choose") != std::string::npos;
}

// Japanese texts of the sources that are rightly neither table entries nor built in place with
// their English.
const std::map<std::string, std::string, std::less<>>& exceptions() {
    static const std::map<std::string, std::string, std::less<>> known = {
        {"日本語", "the language's own name, the same in both languages"},
        {"日本語 / English", "the language menu's title, the same in both languages"},
        {"Language / 言語", "the language picker's title, the same in both languages"},
        {"ドローパス", "a stored value of the arrow style; its name is shown in both languages"},
    };
    return known;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t lineOf(const std::string& text, std::size_t at) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
}

TEST(LocalizationCoverage, TheScanFindsTextsWithoutTheirEnglish) {
    // The scan itself, on a small source: which Japanese texts it counts as having their English.
    const std::string code = R"cpp(
        // "コメント" is no text.
        a->setText(L10n::text("プロジェクトを開きました"));        // a table entry
        b->setText(L10n::text("表にない文"));                      // missing
        c->setText(L10n::choose("両方の言語", "Both languages"));  // built in place
        const char* d = english ? "Ready" : "準備完了";            // built in place
        e->setObjectName("name"); f->setText(L10n::text("別の" "文"));  // missing, in two pieces
        constexpr Row rows[] = {{"行", "Row"}, {"列だけ", "col"}};  // the second's English is a key
        return english ? label : "英語がない";                     // missing
    )cpp";
    const Source source = split(code);
    std::vector<std::string> missing;
    for (const Literal& l : source.literals) {
        if (!japanese(l.text) || L10n::translations().contains(l.text)) continue;
        const auto group = enclosingGroup(source.code, l.begin, l.end);
        if (group && holdsEnglish(source, *group)) continue;
        const auto statement = enclosingStatement(source.code, l.begin, l.end);
        if (mentionsEnglish(source.code, statement) && holdsEnglish(source, statement)) continue;
        missing.push_back(l.text);
    }
    EXPECT_EQ(missing, (std::vector<std::string>{"表にない文", "別の文", "列だけ", "英語がない"}));
}

TEST(LocalizationCoverage, EveryJapaneseTextOfTheProgramHasItsEnglish) {
    const fs::path root = fs::path(test::sourceDir()) / "src";
    ASSERT_TRUE(fs::is_directory(root)) << root;
    std::size_t files = 0;
    std::size_t texts = 0;
    std::vector<std::string> missing;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (path.extension() != ".cpp" && path.extension() != ".h") continue;
        // The table itself.
        if (path.filename() == "LocalizationTable.cpp") continue;
        ++files;
        const std::string text = readFile(path);
        const Source source = split(text);
        for (const Literal& l : source.literals) {
            if (!japanese(l.text)) continue;
            ++texts;
            if (L10n::translations().contains(l.text) || exceptions().contains(l.text)) continue;
            const auto group = enclosingGroup(source.code, l.begin, l.end);
            if (group && holdsEnglish(source, *group)) continue;
            const auto statement = enclosingStatement(source.code, l.begin, l.end);
            if (mentionsEnglish(source.code, statement) && holdsEnglish(source, statement)) continue;
            missing.push_back(fs::relative(path, root).string() + ":" +
                              std::to_string(lineOf(text, l.begin)) + ": " + l.text);
        }
    }
    EXPECT_GT(files, 500u);
    EXPECT_GT(texts, 1000u);
    for (const std::string& m : missing)
        ADD_FAILURE() << "a Japanese text without its English (add it to the table or build it in both "
                         "languages): "
                      << m;
}

// The English argument of every L10n::choose call in the blanked code: from after the call's
// last top-level comma to its closing bracket.
std::vector<std::pair<std::size_t, std::size_t>> englishArguments(const std::string& code) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    static constexpr std::string_view call = "L10n::choose(";
    for (std::size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
        std::optional<std::size_t> comma;
        const std::size_t close = closingBracket(code, at + call.size(), &comma);
        if (comma) found.emplace_back(*comma + 1, close);
    }
    return found;
}

// The names an English text of `code` is built from: every expression of identifiers ending in
// a name ("name", "asset.name", "holder->name", "name_") that stands in the English argument of
// an L10n::choose call as it is, not through L10n::shownName and not called as a function.
std::vector<std::string> namesBuiltIntoEnglish(const std::string& code) {
    static const QRegularExpression nameExpression(
        QStringLiteral(R"((?<![\w.>:])((?:[A-Za-z_]\w*(?:\.|->))*[A-Za-z_]*[nN]ame_?)\b(?!\s*\())"));
    std::vector<std::string> names;
    for (const auto& [from, to] : englishArguments(code)) {
        const QString argument = QString::fromStdString(code.substr(from, to - from));
        for (auto it = nameExpression.globalMatch(argument); it.hasNext();) {
            const auto match = it.next();
            const QString before = argument.left(match.capturedStart()).trimmed();
            if (before.endsWith(QStringLiteral("shownName("))) continue;
            names.push_back(match.captured(1).toStdString());
        }
    }
    return names;
}

// Names of the user's own things, shown as the user wrote them in both languages.
const std::map<std::string, std::string, std::less<>>& usersNames() {
    static const std::map<std::string, std::string, std::less<>> known = {
        {"model/ProjectFiles.cpp name", "a file or folder name"},
        {"materials/MaterialPresetViews.cpp name_", "the user's preset name"},
        {"materials/MaterialPresetListing.cpp holder->name", "the user's preset name"},
        {"materials/MaterialPresetEditing.cpp preset.name", "the user's preset name"},
        {"store/EditorStoreTimeline.cpp existing->name", "the user's marker name"},
        {"render/SourceMovie.cpp name", "a movie's file name"},
        {"store/EditorStoreMedia.cpp name", "a medium's file name"},
        {"store/EditorStoreMedia.cpp it->name", "a medium's file name"},
        {"store/EditorStoreImport.cpp name", "a medium's file name"},
        {"store/EditorStoreImport.cpp medium.name", "a medium's file name"},
        {"store/EditorStoreLifecycle.cpp project.name", "the user's project name"},
        {"materials/SquadLibraryEditing.cpp name", "a player pack's file name"},
    };
    return known;
}

TEST(LocalizationCoverage, TheNameScanFindsNamesBuiltIntoEnglishAsTheyAre) {
    const std::string code = R"cpp(
        s = L10n::choose(asset.name + " を配置", asset.name + " placed");
        s = L10n::choose("次：" + asset.name, "Next: " + L10n::shownName(asset.name));
        s = L10n::choose("名前", displayName(style) + " " + holder->name);
        s = L10n::choose("名前", "Name");
    )cpp";
    EXPECT_EQ(namesBuiltIntoEnglish(split(code).code),
              (std::vector<std::string>{"asset.name", "holder->name"}));
}

// A text built at run time from a name shows the program's own names (colours, bundled movies)
// in English: each is a table entry, and every name put into an English text goes through
// L10n::shownName unless it is the user's own.
TEST(LocalizationCoverage, NamesBuiltIntoTextsHaveTheirEnglish) {
    for (const RingPalette::Choice& choice : RingPalette::colors()) {
        EXPECT_TRUE(L10n::translations().contains(choice.name)) << choice.name;
        if (choice.assetName) {
            EXPECT_TRUE(L10n::translations().contains(*choice.assetName)) << *choice.assetName;
        }
    }
    const fs::path root = fs::path(test::sourceDir()) / "src";
    std::set<std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (path.extension() != ".cpp" && path.extension() != ".h") continue;
        const std::string where = fs::relative(path, root).generic_string();
        for (const std::string& name : namesBuiltIntoEnglish(split(readFile(path)).code)) {
            const std::string key = where + " " + name;
            seen.insert(key);
            if (!usersNames().contains(key))
                ADD_FAILURE() << where << ": " << name
                              << " is put into an English text as it is; pass it through L10n::shownName";
        }
    }
    for (const auto& [key, why] : usersNames())
        EXPECT_TRUE(seen.contains(key)) << "no longer built into a text: " << key;
}

TEST(LocalizationCoverage, NoEnglishEntryIsJapanese) {
    for (const TranslationPair& p : L10n::translationPairs())
        EXPECT_FALSE(japanese(p.english)) << p.japanese << " → " << p.english;
}

} // namespace localization_coverage_test
} // namespace zb
