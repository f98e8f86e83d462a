/*
 * Checks how the stored language choice and the operating system's language list together decide
 * the language shown, and how texts, status lines and key glyphs follow it. The fixture clears the
 * stored choice and stands in a Japanese system; tests then write a raw setting and ask L10n
 * again, which must answer by the new value on the very next call. The table tests walk the
 * translation pairs for unique keys, matching placeholders and wording that fits this platform.
 * The last two tests drive the shared AppLanguage and the widgets built on it, reading the setting
 * back after each change.
 */
#include "model/Localization.h"
#include "model/AppLanguage.h"
#include "model/LanguageMenu.h"
#include "model/LanguageSettingsView.h"
#include "platform/settings/Settings.h"

#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace zb {
namespace localization_test {

// Taken from L10n itself, so what the tests store is the very setting that L10n::language() reads.
constexpr std::string_view key = L10n::languageSettingKey;

// Each test starts from "no stored choice" and a Japanese operating system, and puts back
// whatever language list was in force before.
class Localization : public ::testing::Test {
  protected:
    // The override call returns the list it replaces, and that is kept for TearDown. The setting
    // and the override both outlive the fixture object, so a test that skipped this would start
    // from whatever the one before it left.
    void SetUp() override {
        settings::remove(key);
        previous_ = L10n::overridePreferredLanguages(std::vector<std::string>{"ja-JP"});
    }
    void TearDown() override {
        settings::remove(key);
        L10n::overridePreferredLanguages(previous_);
    }
    // Writes the raw text without going through AppLanguage, so a test can store values that no
    // DisplayLanguage has, such as "fr" or " ja".
    static void store(std::string_view raw) { settings::setValue(key, raw); }

  private:
    // Set once in SetUp and handed back unchanged in TearDown, an empty optional included.
    std::optional<std::vector<std::string>> previous_;
};

// resolved() gets both inputs as arguments, so these cases depend on neither the stored setting
// nor the override.
TEST_F(Localization, ResolvesChoiceAgainstPreferredLanguages) {
    struct Case {
        DisplayLanguage language;
        std::vector<std::string> preferred;
        std::string expected;
    };
    // Under system only the first preferred language decides: {"en-JP", "ja-JP"} gives "en", since
    // the region does not count and the second entry is not consulted. "JA" shows that case is
    // ignored. An empty list or a language that is neither of the two falls to "en", while an
    // explicit choice wins over any list.
    const Case cases[] = {
        {DisplayLanguage::system, {"ja-JP", "en-US"}, "ja"},
        {DisplayLanguage::system, {"JA"}, "ja"},
        {DisplayLanguage::system, {"en-JP", "ja-JP"}, "en"},
        {DisplayLanguage::system, {}, "en"},
        {DisplayLanguage::system, {"fr-FR"}, "en"},
        {DisplayLanguage::ja, {"en-US"}, "ja"},
        {DisplayLanguage::ja, {}, "ja"},
        {DisplayLanguage::en, {"ja-JP"}, "en"},
    };
    for (const auto& c : cases) {
        // Joined only for the failure message, to tell apart cases that share a language.
        std::string list;
        for (const auto& p : c.preferred)
            list += p + ",";
        EXPECT_EQ(resolved(c.language, c.preferred), c.expected)
            << rawValue(c.language) << " [" << list << "]";
    }
}

TEST_F(Localization, StoredChoiceReadsUnknownAndAbsentAsSystem) {
    EXPECT_EQ(L10n::language(), DisplayLanguage::system);
    // The stored text must match exactly: "EN" and " ja" read as system, because neither case nor
    // blanks are forgiven, though "JA" in the system's own list is accepted.
    const std::pair<std::string_view, DisplayLanguage> cases[] = {
        {"system", DisplayLanguage::system}, {"ja", DisplayLanguage::ja},     {"en", DisplayLanguage::en},
        {"fr", DisplayLanguage::system},     {"EN", DisplayLanguage::system}, {"", DisplayLanguage::system},
        {" ja", DisplayLanguage::system},
    };
    for (const auto& [raw, expected] : cases) {
        store(raw);
        EXPECT_EQ(L10n::language(), expected) << "stored \"" << raw << "\"";
    }
    // fr behaves as system all the way through: it follows the operating system.
    store("fr");
    // The returned list is dropped here on purpose of nothing: TearDown puts back the one saved in
    // SetUp, however often a test replaces it.
    L10n::overridePreferredLanguages(std::vector<std::string>{"en-GB"});
    EXPECT_EQ(L10n::text("キャンセル"), "Cancel");
    L10n::overridePreferredLanguages(std::vector<std::string>{"ja-JP"});
    EXPECT_EQ(L10n::text("キャンセル"), "キャンセル");
}

TEST_F(Localization, TextFollowsTheLanguageReadOnEveryCall) {
    store("ja");
    EXPECT_EQ(L10n::text("キャンセル"), "キャンセル");
    EXPECT_FALSE(L10n::english());
    store("en");
    EXPECT_TRUE(L10n::english());
    EXPECT_EQ(L10n::text("キャンセル"), "Cancel");
    EXPECT_EQ(L10n::text("プレーを止める。\n意図が伝わる。"), "Freeze the play.\nMake the idea clear.");
    EXPECT_EQ(L10n::text("追跡"), " tracking"); // spaces are part of the entry
    // Lookups are whole-string and exact.
    EXPECT_EQ(L10n::text("キャンセル "), "キャンセル ");
    // A literal the table lacks is shown in Japanese in English mode.
    EXPECT_EQ(L10n::text("表にない文です"), "表にない文です");
    // choose() is handed both wordings, so unlike text() it needs no table entry to answer in
    // English.
    EXPECT_EQ(L10n::choose("日本語の文", "English text"), "English text");
    store("ja");
    EXPECT_EQ(L10n::choose("日本語の文", "English text"), "日本語の文");
}

TEST_F(Localization, DisplayStatusFollowsALanguageChange) {
    store("ja");
    // Turning English back into Japanese need not have one answer, as several keys may share the
    // wording "Cancel". Any of these three is accepted, so the test does not hang on the order of
    // the table.
    const std::set<std::string> cancels{"取消", "キャンセル", "中止"};
    EXPECT_TRUE(cancels.contains(L10n::displayStatus("Cancel")));
    EXPECT_EQ(L10n::displayStatus("キャンセル"), "キャンセル");
    EXPECT_EQ(L10n::displayStatus("Project opened"), "プロジェクトを開きました");
    // Composite lines (a head plus a name) are not table entries and stay as built.
    const std::string composite = "Project opened • Match 12.zembroliteproject";
    EXPECT_EQ(L10n::displayStatus(composite), composite);
    EXPECT_EQ(L10n::displayStatus("プロジェクトを開きました • 第12節"), "プロジェクトを開きました • 第12節");

    store("en");
    EXPECT_EQ(L10n::displayStatus("プロジェクトを開きました"), "Project opened");
    EXPECT_EQ(L10n::displayStatus("Project opened"), "Project opened");
    EXPECT_EQ(L10n::displayStatus(composite), composite);

    // A line built in one language that is no table entry still shows its keys in Linux wording.
    EXPECT_EQ(L10n::displayStatus("Material duplicated · ⌘Z to undo"), "Material duplicated · Ctrl+Z to undo");
    store("ja");
    EXPECT_EQ(L10n::displayStatus("素材を複製しました · ⌘Zで戻せます"), "素材を複製しました · Ctrl+Zで戻せます");
}

// A line with variable parts, built in both languages before a switch, shows in the new one.
TEST_F(Localization, ALineBuiltInBothLanguagesFollowsASwitch) {
    // The shown wordings differ from the built ones only in the key glyphs: the second line is
    // built with ⌘Z and shown with Ctrl+Z, while the first has no glyph and stays the same.
    const struct {
        const char* japanese;
        const char* english;
        const char* shownJapanese;
        const char* shownEnglish;
    } lines[] = {
        {"読み込み完了 • 第12節.mp4", "Import complete • 第12節.mp4", "読み込み完了 • 第12節.mp4",
         "Import complete • 第12節.mp4"},
        {"3件を削除しました · ⌘Zでまとめて戻せます", "Deleted 3 · Undo all with ⌘Z",
         "3件を削除しました · Ctrl+Zでまとめて戻せます", "Deleted 3 · Undo all with Ctrl+Z"},
    };
    for (const auto& line : lines) {
        for (const char* built : {"ja", "en"}) {
            store(built);
            // The returned string holds just one of the two wordings, and the line with its file
            // name or count is no table entry. Even so, displayStatus() must find the other
            // wording after the switch, whichever language the line was built in.
            const std::string status = L10n::choose(line.japanese, line.english);
            store("en");
            EXPECT_EQ(L10n::displayStatus(status), line.shownEnglish) << built;
            // The glyphs may already have been replaced before the line is shown, so the rewritten
            // form must lead to the same pair as the built one.
            EXPECT_EQ(L10n::displayStatus(L10n::withPlatformKeys(status)), line.shownEnglish) << built;
            store("ja");
            EXPECT_EQ(L10n::displayStatus(status), line.shownJapanese) << built;
        }
    }
}

// text() replaces the glyphs in what it returns, so the status no longer equals its table key: the
// key has ⌘Z, the status Ctrl+Z. displayStatus() must still recognise it, in both directions.
TEST_F(Localization, StatusBuiltWithPlatformKeysStillFollowsTheLanguage) {
    store("ja");
    const std::string japanese = L10n::text("指定範囲を削除しました • ⌘Zで戻せます");
    EXPECT_EQ(japanese, "指定範囲を削除しました • Ctrl+Zで戻せます");
    store("en");
    const std::string english = L10n::text("指定範囲を削除しました • ⌘Zで戻せます");
    EXPECT_EQ(english, "Selected range deleted • Ctrl+Z to undo");
    EXPECT_EQ(L10n::displayStatus(japanese), english);
    store("ja");
    EXPECT_EQ(L10n::displayStatus(english), japanese);
}

TEST_F(Localization, PlatformKeysReplaceCommandGlyphs) {
    // A modifier gets a "+" when a key, another modifier or クリック follows, and stands bare before
    // を, a blank, a hyphen or the end of the text. Modifiers keep their written order, so "⌥⌘Z"
    // gives "Alt+Ctrl+Z". ⌘ takes Ctrl and ⌃ takes Meta, which keeps the two distinct.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"⌘Z", "Ctrl+Z"},
        {"カット ⌘B", "カット Ctrl+B"},
        {"⌘D  複製", "Ctrl+D  複製"},
        {"⌥⌘Z", "Alt+Ctrl+Z"},
        {"⌃A", "Meta+A"},
        {"⌘クリックで複数選択", "Ctrl+クリックで複数選択"},
        {"⌘を押しながら配置", "Ctrlを押しながら配置"},
        {"Hold ⌘ while placing", "Hold Ctrl while placing"},
        {"⌘-click", "Ctrl-click"},
        {"end ⌘", "end Ctrl"},
        {"全体 ⇧Z · 削除 ⌫", "全体 Shift+Z · 削除 Backspace"},
        {"⇧⌘Z", "Shift+Ctrl+Z"},
        {"⌫ removes", "Backspace removes"},
        {"→ ←", "→ ←"}, // arrows are not key glyphs here
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(L10n::withPlatformKeys(in), out) << in;

    // Callers pass the key with its glyphs still in it, since that is how the table spells it; the
    // replacement shows in the result, in Japanese as well as in English.
    store("ja");
    EXPECT_EQ(L10n::text("⌘を押しながら配置すると手動追跡"), "Ctrlを押しながら配置すると手動追跡");
    store("en");
    EXPECT_EQ(L10n::text("カット ⌘B"), "Cut Ctrl+B");
    EXPECT_EQ(L10n::text("削除 ⌫"), "Delete Backspace");
    EXPECT_EQ(L10n::text("全体 ⇧Z"), "Fit Shift+Z");
    EXPECT_EQ(L10n::text("空白をドラッグ／⌘クリックで複数選択  •  ⌘A 全選択  •  ⌘C コピー  •  ⌘V 貼り付け"),
              "Drag in empty space / Ctrl-click to select multiple  •  Ctrl+A Select all  •  Ctrl+C Copy  •  "
              "Ctrl+V Paste");
}

TEST_F(Localization, TableHoldsEveryKeyOnce) {
    const auto pairs = L10n::translationPairs();
    std::set<std::string_view> keys;
    for (const auto& p : pairs) {
        // insert() reports false for a key already seen, which names the repeated one; the size
        // comparison below could only tell that there is one.
        EXPECT_TRUE(keys.insert(p.japanese).second) << "repeated key: " << p.japanese;
        EXPECT_FALSE(p.english.empty()) << p.japanese;
    }
    // The documented keys plus the texts added since; the map must not lose any of them.
    EXPECT_GE(pairs.size(), 612u);
    EXPECT_EQ(L10n::translations().size(), pairs.size());
    EXPECT_EQ(L10n::translations().at("映像 %.1f / %.1f 秒を解析"), "Analyzing %.1f / %.1f seconds");
}

// Lookup is by the whole string, so close keys may differ in English: "削除" is "Remove" here, while
// "削除 ⌫" gives "Delete Backspace" in the glyph test.
TEST_F(Localization, EnglishIsTheWordingTheWindowsAndMessagesUse) {
    // One key serves every place that shows it, so its English is the one the owning control or
    // message uses (the text inspector's outline colour is "Border color").
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"映像を再接続", "Relink media"},
        {"映像を再接続…", "Relink Media…"},
        {"次の説明", "Next step"},
        {"書き出しをキャンセルしました", "Export cancelled"},
        {"輪郭の色", "Border color"},
        {"削除", "Remove"},
        {"右側", "RIGHT"},
        {"秒", "Seconds"},
        {"複製を取り消しました", "Duplication cancelled"},
        {"不明なエラーが発生しました。", "An unknown error occurred."},
        // The modifier keys of this platform, not the original's.
        {"2本指スクロール、またはOption＋ドラッグで表示位置を移動",
         "Pan with the wheel, a middle-button drag, or a drag with Space or Alt held"},
    };
    store("en");
    for (const auto& [japanese, english] : cases)
        EXPECT_EQ(L10n::text(japanese), english) << japanese;
}

TEST_F(Localization, EnglishKeepsThePlaceholdersOfItsKeyInOrder) {
    // Matches forms such as "%.1f", plus "%g" and "%%"; other conversions, such as "%d", go
    // unnoticed by this test. "映像 %.1f / %.1f 秒を解析" yields "%.1f" twice. Order matters because a
    // format's arguments are passed in one order, whichever language supplies the format.
    const std::regex placeholder("%(\\.[0-9]+f|g|%)");
    const auto placeholders = [&](std::string_view s) {
        std::vector<std::string> out;
        // The regex iterator works on std::string iterators and keeps pointing into the text, so a
        // named copy has to live as long as the loop.
        const std::string text(s);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
             it != std::sregex_iterator(); ++it)
            out.push_back(it->str());
        return out;
    };
    int withPlaceholders = 0;
    for (const auto& p : L10n::translationPairs()) {
        const auto expected = placeholders(p.japanese);
        EXPECT_EQ(placeholders(p.english), expected) << p.japanese << " → " << p.english;
        withPlaceholders += !expected.empty();
    }
    // If the pattern matched nothing, every comparison above would be between two empty lists and
    // pass; this floor rules that out.
    EXPECT_GT(withPlaceholders, 10);
}

TEST_F(Localization, NoShownTextNamesAnotherPlatform) {
    const auto pairs = L10n::translationPairs();
    std::set<std::string_view> keys;
    for (const auto& p : pairs)
        keys.insert(p.japanese);
    // Each platform wording is filed under a table key, so a key altered in only one of the two
    // places is caught here.
    for (const auto& w : L10n::shownWordings())
        EXPECT_TRUE(keys.contains(w.key)) << w.key;

    // These are found as case-sensitive parts of words, so a shown text with "Optional" or
    // "Machine" would fail as well.
    const std::string_view foreign[] = {"Mac", "iPad", "Finder", "Apple", "Option", "Command", "⌘", "⌥", "⌃"};
    for (const std::string_view language : {"ja", "en"}) {
        store(language);
        for (const auto& p : pairs) {
            // Looks at what text() returns, not at the pair, because keys may hold ⌘ or "iPad" as
            // long as the shown text does not.
            const std::string shown = L10n::text(p.japanese);
            for (const auto word : foreign)
                EXPECT_EQ(shown.find(word), std::string::npos) << language << ": " << shown;
        }
    }
    store("ja");
    EXPECT_EQ(L10n::text("プロジェクトを開きました • このiPad内の作業用プロジェクト"),
              "プロジェクトを開きました • このコンピューター内の作業用プロジェクト");
    // A status built in English still turns back into the platform's Japanese wording.
    EXPECT_EQ(L10n::displayStatus("Project opened • Working project on this computer"),
              "プロジェクトを開きました • このコンピューター内の作業用プロジェクト");
    store("en");
    EXPECT_EQ(L10n::displayStatus("プロジェクトを開きました • このコンピューター内の作業用プロジェクト"),
              "Project opened • Working project on this computer");
}

TEST_F(Localization, AppLanguageWritesTheRawValueAtOnce) {
    // The shared object outlives the test, and the fixture resets only the stored setting, not
    // this selection. The loop ends on system, which is what later tests then find.
    AppLanguage& language = AppLanguage::shared();
    QSignalSpy changed(&language, &AppLanguage::selectionChanged);
    for (const DisplayLanguage option : {DisplayLanguage::en, DisplayLanguage::ja, DisplayLanguage::system}) {
        language.setSelection(option);
        EXPECT_EQ(language.selection(), option);
        EXPECT_EQ(settings::stringValue(key), std::string(rawValue(option)));
        // A restart reads the same choice back.
        EXPECT_EQ(L10n::language(), option);
    }
    // Two and not three, because the selection on entry is unknown: if it is already English, the
    // first step may change nothing, while the other two surely do.
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(languageOptionLabel(DisplayLanguage::ja), "日本語");
    EXPECT_EQ(languageOptionLabel(DisplayLanguage::en), "English");
}

TEST_F(Localization, SettingsViewSwitchesLanguageInPlace) {
    AppLanguage& language = AppLanguage::shared();
    // Sets a known start, since the shared selection may come from an earlier test; the first row
    // of the picker is expected below.
    language.setSelection(DisplayLanguage::system);
    LanguageSettingsView view(language);
    QComboBox* picker = view.picker();
    // Kept to show that switching relabels the same combo box. A rebuilt one would lose the focus,
    // and this pointer would no longer be the view's picker.
    QComboBox* const pickerBefore = picker;
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(view.width(), 420);
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(picker->itemText(0).toStdString(), "システムの設定に合わせる");
    EXPECT_EQ(view.note()->text().toStdString(),
              "表示言語はすぐに切り替わります。入力した文字や保存済みプロジェクトは変更されません。");

    // Two steps down: system → 日本語 → English, as a user does with the keyboard.
    picker->setFocus();
    // Each press moves one row, and the setting is read straight after it with no event loop in
    // between, so the choice must be written during the key event itself.
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(settings::stringValue(key), "ja");
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(settings::stringValue(key), "en");
    EXPECT_EQ(language.selection(), DisplayLanguage::en);
    // The first row is translated with the switch, while the two language names stay in their own
    // language, so a user can find theirs from either.
    EXPECT_EQ(picker->itemText(0).toStdString(), "Use system language");
    EXPECT_EQ(picker->itemText(1).toStdString(), "日本語");
    EXPECT_EQ(picker->itemText(2).toStdString(), "English");
    EXPECT_EQ(view.note()->text().toStdString(),
              "The display language changes immediately. Your text and saved projects stay unchanged.");
    EXPECT_EQ(view.picker(), pickerBefore);

    // A change made elsewhere (the start screen's menu) shows here too.
    LanguageMenu menu(language);
    EXPECT_EQ(menu.text().toStdString(), "日本語 / English");
    // The menu's actions follow the picker's order, so index 1 is Japanese in both. Nothing here
    // touches the view, so its new row and texts can only come from the AppLanguage they share.
    menu.options()->actions().at(1)->trigger();
    EXPECT_EQ(settings::stringValue(key), "ja");
    EXPECT_EQ(picker->currentIndex(), 1);
    EXPECT_TRUE(menu.options()->actions().at(1)->isChecked());
    EXPECT_EQ(picker->itemText(0).toStdString(), "システムの設定に合わせる");

    // Puts the shared selection back by hand, as TearDown removes the stored setting but does not
    // reach this object.
    language.setSelection(DisplayLanguage::system);
}

} // namespace localization_test
} // namespace zb
