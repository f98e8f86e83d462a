#include "model/Localization.h"

#include "platform/settings/Settings.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <optional>

namespace zb {

std::string resolved(DisplayLanguage language, const std::vector<std::string>& preferredLanguages) {
    switch (language) {
    case DisplayLanguage::ja:
        return "ja";
    case DisplayLanguage::en:
        return "en";
    case DisplayLanguage::system:
        break;
    }
    if (preferredLanguages.empty()) return "en";
    std::string first = preferredLanguages.front();
    std::transform(first.begin(), first.end(), first.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return first.starts_with("ja") ? "ja" : "en";
}

namespace L10n {

namespace {

// The lookups derived from the table, built once and read-only afterwards, so any thread may
// use them without a lock.
struct Tables {
    std::unordered_map<std::string, std::string> english;
    // Key → Japanese wording shown on this platform, for the few keys that differ.
    std::unordered_map<std::string, std::string> shown;
    // Japanese as displayed (where it differs from its key) → key.
    std::unordered_map<std::string, std::string> keyOfShownJapanese;
    // English, as written and as displayed → key; the first key in table order wins.
    std::unordered_map<std::string, std::string> keyOfEnglish;
};

std::string displayedJapanese(const Tables& t, const std::string& key) {
    const auto it = t.shown.find(key);
    return withPlatformKeys(it == t.shown.end() ? key : it->second);
}

const Tables& tables() {
    static const Tables t = [] {
        Tables t;
        const auto rows = translationPairs();
        t.english.reserve(rows.size());
        t.keyOfEnglish.reserve(rows.size() * 2);
        for (const auto& [ja, en] : rows)
            t.english.emplace(ja, en);
        for (const auto& [key, shown] : shownWordings())
            t.shown.emplace(key, shown);
        for (const auto& [ja, en] : rows) {
            const std::string key(ja);
            const std::string displayed = displayedJapanese(t, key);
            if (displayed != key) t.keyOfShownJapanese.emplace(displayed, key);
            t.keyOfEnglish.emplace(en, key);
            t.keyOfEnglish.emplace(withPlatformKeys(en), key);
        }
        return t;
    }();
    return t;
}

// The test seam over the operating system's list; guarded because texts are built on
// background threads too.
std::mutex overrideMutex;
std::optional<std::vector<std::string>> overrideLanguages;
std::uint64_t overrideChanges = 0; // under overrideMutex

std::uint64_t overrideRevision() {
    std::lock_guard lock(overrideMutex);
    return overrideChanges;
}

// The language resolved from the stored choice and the preferred languages. Views ask for it
// hundreds of times per played frame, and reading the setting stats the settings files, so
// it is worked out again only after the setting or the language list has changed.
struct Resolution {
    std::uint64_t settingsRevision = 0;
    std::uint64_t overrideRevision = 0;
    DisplayLanguage stored = DisplayLanguage::system;
    bool english = false;
};
std::mutex resolutionMutex;
std::optional<Resolution> lastResolution;

DisplayLanguage storedLanguage() {
    const auto stored = settings::stringValue(languageSettingKey);
    if (!stored) return DisplayLanguage::system;
    return enumFromRaw<DisplayLanguage>(*stored).value_or(DisplayLanguage::system);
}

Resolution resolution() {
    const std::uint64_t settingsRevision = settings::revision();
    const std::uint64_t overrides = overrideRevision();
    {
        std::lock_guard lock(resolutionMutex);
        if (lastResolution && lastResolution->settingsRevision == settingsRevision &&
            lastResolution->overrideRevision == overrides)
            return *lastResolution;
    }
    Resolution r;
    r.settingsRevision = settingsRevision;
    r.overrideRevision = overrides;
    r.stored = storedLanguage();
    r.english = resolved(r.stored, preferredLanguages()) == "en";
    std::lock_guard lock(resolutionMutex);
    lastResolution = r;
    return r;
}

bool startsUtf8(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Length of the UTF-8 sequence that starts with byte c (1 for stray bytes, so scanning moves on).
std::size_t sequenceLength(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// Whether a modifier name is joined to what follows with "+": not at the end, before blanks or
// a hyphen ("⌘-click"), nor before hiragana and Japanese punctuation ("⌘を押しながら").
bool keyFollows(std::string_view rest) {
    if (rest.empty()) return false;
    const auto c = static_cast<unsigned char>(rest.front());
    if (c == ' ' || c == '\t' || c == '\n' || c == '-') return false;
    if (c == 0xE3 && rest.size() >= 3) {
        // U+3000 … U+309F: CJK punctuation and hiragana.
        const char32_t cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(rest[1]) & 0x3F) << 6) |
                            (static_cast<unsigned char>(rest[2]) & 0x3F);
        if (cp >= 0x3000 && cp <= 0x309F) return false;
    }
    return true;
}

// Bilingual messages built lately, each form to the other. A status line with variable parts
// (a file name, a count) is no table entry, yet it should show in the new language after a
// switch. Bounded; a form looked up again counts as recent, so the line on show stays known.
struct Remembered {
    std::string other;
    std::uint64_t used = 0;
};
std::mutex builtMutex;
std::unordered_map<std::string, Remembered> builtJapanese; // Japanese form → English form
std::unordered_map<std::string, Remembered> builtEnglish;  // English form → Japanese form
std::uint64_t builtClock = 0;                              // under builtMutex
constexpr std::size_t builtLimit = 2048;

void forgetOlderHalf(std::unordered_map<std::string, Remembered>& forms) {
    std::vector<std::uint64_t> uses;
    uses.reserve(forms.size());
    for (const auto& [form, remembered] : forms)
        uses.push_back(remembered.used);
    auto middle = uses.begin() + std::ptrdiff_t(uses.size() / 2);
    std::nth_element(uses.begin(), middle, uses.end());
    const std::uint64_t cutoff = *middle;
    std::erase_if(forms, [cutoff](const auto& entry) { return entry.second.used < cutoff; });
}

// Under builtMutex.
void rememberPair(const std::string& japanese, const std::string& english, std::uint64_t now) {
    builtJapanese.insert_or_assign(japanese, Remembered{english, now});
    builtEnglish.insert_or_assign(english, Remembered{japanese, now});
}

void rememberBuilt(std::string_view japanese, std::string_view english) {
    if (japanese == english) return;
    std::string ja(japanese);
    std::string en(english);
    std::lock_guard lock(builtMutex);
    const std::uint64_t now = ++builtClock;
    if (const auto it = builtJapanese.find(ja); it != builtJapanese.end() && it->second.other == en) {
        it->second.used = now; // views build the same lines on every change: nothing new to keep
        if (const auto back = builtEnglish.find(en); back != builtEnglish.end()) back->second.used = now;
        return;
    }
    // A line may be shown with its key glyphs in Linux wording: keep that form too.
    const bool glyphs = ja.find('\xE2') != std::string::npos || en.find('\xE2') != std::string::npos;
    if (glyphs) rememberPair(withPlatformKeys(ja), withPlatformKeys(en), now);
    rememberPair(ja, en, now);
    if (builtJapanese.size() > builtLimit) forgetOlderHalf(builtJapanese);
    if (builtEnglish.size() > builtLimit) forgetOlderHalf(builtEnglish);
}

// The other language's form of a line built by choose(), when it is still known.
std::optional<std::string> builtCounterpart(const std::string& line, bool toEnglish) {
    std::lock_guard lock(builtMutex);
    const std::uint64_t now = ++builtClock;
    auto& from = toEnglish ? builtJapanese : builtEnglish;
    auto& to = toEnglish ? builtEnglish : builtJapanese;
    if (const auto same = to.find(line); same != to.end()) {
        same->second.used = now; // on show in its own language: keep it for the next switch
        return std::nullopt;
    }
    const auto it = from.find(line);
    if (it == from.end()) return std::nullopt;
    it->second.used = now;
    return it->second.other;
}

} // namespace

DisplayLanguage language() {
    return resolution().stored;
}

std::vector<std::string> preferredLanguages() {
    {
        std::lock_guard lock(overrideMutex);
        if (overrideLanguages) return *overrideLanguages;
    }
    std::vector<std::string> out;
    for (const QString& name : QLocale::system().uiLanguages())
        out.push_back(name.toStdString());
    return out;
}

std::optional<std::vector<std::string>>
overridePreferredLanguages(std::optional<std::vector<std::string>> languages) {
    std::lock_guard lock(overrideMutex);
    std::swap(overrideLanguages, languages);
    ++overrideChanges;
    return languages;
}

std::string resolvedLanguage() {
    return resolution().english ? "en" : "ja";
}

bool english() {
    return resolution().english;
}

std::string text(std::string_view japanese) {
    const Tables& t = tables();
    const std::string key(japanese);
    if (!english()) return displayedJapanese(t, key);
    const auto it = t.english.find(key);
    return withPlatformKeys(it == t.english.end() ? key : it->second);
}

std::string displayStatus(std::string_view status) {
    const Tables& t = tables();
    std::string s(status);
    if (english()) {
        if (const auto it = t.english.find(s); it != t.english.end()) return withPlatformKeys(it->second);
        if (const auto it = t.keyOfShownJapanese.find(s); it != t.keyOfShownJapanese.end())
            return withPlatformKeys(t.english.at(it->second));
        if (auto built = builtCounterpart(s, true)) return withPlatformKeys(*built);
        return withPlatformKeys(s);
    }
    if (t.english.contains(s)) return displayedJapanese(t, s);
    if (t.keyOfShownJapanese.contains(s)) return s;
    if (const auto it = t.keyOfEnglish.find(s); it != t.keyOfEnglish.end())
        return displayedJapanese(t, it->second);
    // Composite lines (a fixed head plus a name) are not table entries: built by choose(), they
    // show in the other form it built; otherwise they stay as built, with their keys in Linux
    // wording.
    if (auto built = builtCounterpart(s, false)) return withPlatformKeys(*built);
    return withPlatformKeys(s);
}

std::string choose(std::string_view japanese, std::string_view english) {
    rememberBuilt(japanese, english);
    return std::string(L10n::english() ? english : japanese);
}

std::string shownName(std::string_view name) {
    std::string key(name);
    if (!english()) return key;
    const auto& table = tables().english;
    const auto it = table.find(key);
    return it == table.end() ? key : it->second;
}

const std::unordered_map<std::string, std::string>& translations() {
    return tables().english;
}

std::string withPlatformKeys(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> modifiers[] = {
        {"⌘", "Ctrl"},
        {"⌥", "Alt"},
        {"⌃", "Meta"},
        {"⇧", "Shift"},
    };
    // The key that the other platform's glyph shows is labelled Backspace on PC keyboards.
    static constexpr std::pair<std::string_view, std::string_view> keys[] = {
        {"⌫", "Backspace"},
    };
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        for (const auto& [glyph, name] : modifiers) {
            if (!startsUtf8(text.substr(i), glyph)) continue;
            i += glyph.size();
            out += name;
            if (keyFollows(text.substr(i))) out += '+';
            replaced = true;
            break;
        }
        for (const auto& [glyph, name] : keys) {
            if (replaced || !startsUtf8(text.substr(i), glyph)) continue;
            i += glyph.size();
            out += name;
            replaced = true;
        }
        if (replaced) continue;
        const std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

} // namespace L10n

} // namespace zb
