// The title inspector page: the style change, each control as one edit of the selected title,
// the rows a bottom caption hides, the duration a black title clip shows, the layer-order note
// and the font list.

#include "titles/OpeningTitleInspector.h"

#include "../store/StoreTestSupport.h"
#include "app/StudioColorWell.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "platform/settings/Settings.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"
#include "titles/OpeningTitleEditing.h"
#include "titles/OpeningTitleRenderer.h"
#include "titles/TitleInspectorRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace opening_title_inspector_test {

using test::freezeClip;
using test::medium;
using test::timeline;
using test::videoClip;

// The move depends on the first point matching the old style's default place, while the accent is
// reset whether or not the title moves.
TEST(TitleStyleChange, MovesOnlyATitleAtItsDefaultPointAndResetsTheAccent) {
    using S = OpeningTitleStyle;
    struct Case {
        S from, to;
        Point at, expected;
    };
    // The default places used here are (0.5, 0.5) for impact, (0.8, 0.09) for cornerScan and (0.5,
    // 0.91) for bottomCaption. An offset of 0.001 already counts as placed by hand, and so does
    // 0.9 against 0.91 in the last row.
    const Case cases[] = {
        {S::impact, S::cornerScan, {0.5, 0.5}, {0.8, 0.09}},
        {S::cornerScan, S::bottomCaption, {0.8, 0.09}, {0.5, 0.91}},
        {S::impact, S::cornerScan, {0.501, 0.5}, {0.501, 0.5}}, // placed by the user: stays
        {S::bottomCaption, S::neon, {0.5, 0.9}, {0.5, 0.9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.from)) + " → " + std::string(rawValue(c.to)));
        Graphic g = test::openingTitle(0);
        // The second point sits at no default place used here, so a move shows that the first
        // point was the one compared.
        g.points = {c.at, {0.1, 0.1}};
        g.colorRGB = RGB{0.2, 0.3, 0.4};
        g.openingTitle->style = c.from;
        g.openingTitle->subtitle = "KEEP";
        // An accent chosen by hand is given up on a style change, unlike the text color, the
        // subtitle and the font set around it.
        g.openingTitle->accentRGB = {0.1, 0.9, 0.1};
        g.openingTitle->fontName = "DejaVuSans";
        changeTitleStyle(g, c.to);
        EXPECT_EQ(g.points.front(), c.expected);
        EXPECT_EQ(g.openingTitle->style, c.to);
        EXPECT_EQ(g.openingTitle->accentRGB, defaultAccent(c.to));
        EXPECT_EQ(g.openingTitle->subtitle, "KEEP");
        EXPECT_EQ(g.openingTitle->fontName, "DejaVuSans");
        EXPECT_EQ(g.colorRGB, (RGB{0.2, 0.3, 0.4}));
    }
    // Without settings the change starts from the defaults, impact at the centre.
    Graphic bare = test::openingTitle(0);
    // Dropping the settings leaves a title with no style to compare its point with, so the change
    // has to supply one before it can decide on the move.
    bare.openingTitle.reset();
    changeTitleStyle(bare, S::cornerGlass);
    EXPECT_EQ(bare.points.front(), (Point{0.8, 0.09}));
    EXPECT_EQ(bare.openingTitle->subtitle, "MATCH HIGHLIGHTS");
}

// For English a face needs the whole alphabet in both cases. For Japanese either that alphabet or
// kana is enough, which is why a plain Latin face is listed there too.
TEST(TitleFontList, OnlyFacesThatDrawTheTitlesLettersAreListed) {
    // Character maps as sets of ranges.
    using Ranges = std::vector<std::pair<char32_t, char32_t>>;
    const Ranges latin{{U'A', U'Z'}, {U'a', U'z'}}, kana{{U'\u3040', U'\u30FF'}};
    // The gap lies between p and r, so lowercase q alone is missing. That one letter is enough to
    // drop the face from the English list, while kana keeps it in the Japanese one.
    const Ranges noQ{{U'A', U'Z'}, {U'a', U'p'}, {U'r', U'z'}}, symbols{{U'\u2700', U'\u27BF'}};
    // The first argument is taken by value, so the ranges reused in later rows stay as they are.
    const auto join = [](Ranges a, const Ranges& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        Ranges map;
        bool english, japanese;
    };
    const Case cases[] = {
        {"a Latin face", latin, true, true},
        {"a Japanese face", join(latin, kana), true, true},
        {"a face of kana alone", kana, false, true},
        {"a dingbat face", symbols, false, false},
        {"a face missing one letter", join(noQ, kana), false, true},
        {"capitals only", {{U'A', U'Z'}}, false, false},
    };
    for (const Case& c : cases) {
        // The rule asks about one character at a time through this callback, so it can be tested
        // on made-up character maps without any installed font. Both ends of a range count as
        // drawn.
        const auto draws = [&](char32_t ch) {
            return std::any_of(c.map.begin(), c.map.end(),
                               [ch](auto r) { return r.first <= ch && ch <= r.second; });
        };
        EXPECT_EQ(titleFaceListed(draws, false), c.english) << c.what;
        EXPECT_EQ(titleFaceListed(draws, true), c.japanese) << c.what;
    }
}

TEST(TitleFontList, InstalledFacesSortedByBytesWithoutSymbolFaces) {
    for (const bool japanese : {false, true}) {
        // Bound by reference because the last check in the loop compares addresses; a copy would
        // make it fail.
        const std::vector<std::string>& names = titleFontPostScriptNames(japanese);
        ASSERT_FALSE(names.empty());
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        // Equal names are neighbors in a sorted list, so finding no equal pair means there are no
        // duplicates.
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
        // This needs the Liberation fonts on the machine that runs the tests, as does the font
        // step of the inspector test below.
        EXPECT_NE(std::find(names.begin(), names.end(), "LiberationSans"), names.end());
        // The symbol faces Debian installs with Ghostscript draw no letters of a title.
        for (const char* symbols : {"D050000L", "StandardSymbolsPS"})
            EXPECT_EQ(std::find(names.begin(), names.end(), symbols), names.end()) << symbols;
        // Read once: the same list object on every call.
        EXPECT_EQ(&titleFontPostScriptNames(japanese), &names);
    }
}

// Members are built in the order they are declared, so the fixture exists before it makes the
// store and outlives it. The id in titleID ties the helpers together: open() sets it and stored()
// looks the title up by it after every edit.
struct OpeningTitleInspectorTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Media m = medium(30, 10'000);
    Uuid titleID;

    // Labels and notes are compared with English strings, so the language is fixed before a page
    // is built.
    void SetUp() override { settings::setValue(L10n::languageSettingKey, "en"); }
    void TearDown() override { settings::remove(L10n::languageSettingKey); }

    // Two clips of 3 s and 4 s; a title on the first that runs into the second, selected.
    void open(Graphic title) {
        // The id is taken first because the title is moved into the project below.
        titleID = title.id;
        Project p = timeline({m}, {videoClip(m, 0, 90), videoClip(m, 100, 220)});
        p.segments[0].graphics.push_back(std::move(title));
        store->project = test::withHolds(std::move(p));
        store->setShowingProjectStart(false);
        store->normalize();
        // The clip is selected before the title on it, the order the tests below also follow when
        // they change the selection.
        store->setSelected(0);
        store->setSelectedGraphic(titleID);
        // Steps left from setting up are dropped, so a test can count its own edits from zero.
        store->undoStack.clear();
        QCoreApplication::processEvents();
    }
    // Finds the title again by id on whichever clip holds it, so it reads the stored state and not
    // the copy a test started from. The reference points into the project, so fetch it anew after
    // an edit.
    const Graphic& stored() const {
        for (const Segment& s : store->project.segments)
            for (const Graphic& g : s.graphics)
                if (g.id == titleID) return g;
        throw std::runtime_error("no title");
    }
    template <class T> static T* child(QWidget& page, const char* name) {
        T* w = page.findChild<T*>(name);
        // Throwing with the widget's name fails the test with a clear message, where a null
        // pointer would crash it.
        if (!w) throw std::runtime_error(name);
        return w;
    }
    // Typed as an input method commits it, so any character arrives as one edit.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        // The committed text replaces the selection; without it the new text would be added to the
        // old.
        field->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(field, &commit);
        // Return ends the edit, so the whole text reaches the store as one change.
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(OpeningTitleInspectorTest, EachControlIsOneEditOfTheSelectedTitle) {
    Graphic title = test::openingTitle(0, std::nullopt);
    // This shared scale applies to both lines as long as neither has a scale of its own, so both
    // labels start at 140%.
    title.openingTitle->textScale = 1.4;
    open(title);
    OpeningTitleInspector page(*store);
    page.resize(300, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* mainLabel = child<QLabel>(page, "titleMainScaleLabel");
    auto* subtitleLabel = child<QLabel>(page, "titleSubtitleScaleLabel");
    EXPECT_EQ(mainLabel->text(), "Main text 140%");
    EXPECT_EQ(subtitleLabel->text(), "Subtitle 140%");

    // Steps run in order on one title and build on each other: the style default font step, for
    // example, clears the font picked just before it.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<bool()> holds;
    };
    const QString sixty = QString(QStringLiteral("é")).repeated(60); // two bytes per character
    // 120 characters are typed and 60 + 40 are kept. The accented letter takes two bytes in UTF-8,
    // so the stored text is 200 bytes long; a limit counted in bytes would have kept 50 letters.
    const std::vector<Step> steps{
        {"title cut at 100 characters",
         [&] { type(child<QLineEdit>(page, "titleTextField"), sixty + sixty); },
         [&] { return stored().text == fromQString(sixty + sixty.left(40)); }},
        {"subtitle cut at 160 characters",
         [&] { type(child<QLineEdit>(page, "titleSubtitleField"), QString(200, 'S')); },
         [&] { return stored().openingTitle->subtitle == std::string(160, 'S'); }},
        {"main slider", [&] { child<QSlider>(page, "titleMainScale")->setValue(800); },
         [&] {
             // Slider values are thousandths, so 800 is stored as 0.8. Moving one slider must
             // leave the other line's scale unset and the shared 1.4 in place, so the subtitle
             // keeps its size.
             return stored().openingTitle->mainTextScale == 0.8 &&
                    !stored().openingTitle->subtitleTextScale && stored().openingTitle->textScale == 1.4;
         }},
        {"subtitle slider", [&] { child<QSlider>(page, "titleSubtitleScale")->setValue(2500); },
         [&] { return stored().openingTitle->subtitleTextScale == 2.5; }},
        {"font",
         [&] {
             auto* font = child<QComboBox>(page, "titleFontPicker");
             // The row is found by the face name kept as its data, since the text shown for it may
             // differ.
             font->setCurrentIndex(font->findData(QStringLiteral("LiberationSans")));
             // Qt sends activated for a choice made by the user and not for an index set from
             // code, so the test has to send it itself.
             emit font->activated(font->currentIndex());
         },
         [&] { return stored().openingTitle->fontName == "LiberationSans"; }},
        {"style default font",
         [&] {
             auto* font = child<QComboBox>(page, "titleFontPicker");
             EXPECT_EQ(font->itemText(0), "Style default");
             // The first row stands for the style's own font and is stored as an empty font name.
             font->setCurrentIndex(0);
             emit font->activated(0);
         },
         [&] { return stored().openingTitle->fontName.empty(); }},
        {"animation toggle", [&] { child<QCheckBox>(page, "titleAnimationToggle")->click(); },
         [&] { return !stored().openingTitle->animationEnabled; }},
        {"style",
         [&] {
             auto* style = child<QComboBox>(page, "titleStylePicker");
             const int scan = style->findData(QStringLiteral("cornerScan"));
             style->setCurrentIndex(scan);
             emit style->activated(scan);
         },
         [&] {
             // The title still sits at impact's default place, so it moves along to the new
             // style's corner. The store also remembers the style for the next title added.
             return stored().openingTitle->style == OpeningTitleStyle::cornerScan &&
                    stored().points.front() == Point{0.8, 0.09} &&
                    store->lastOpeningTitleStyle == OpeningTitleStyle::cornerScan;
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const std::size_t before = store->undoStack.size();
        s.act();
        // Pending events are handled before the checks, so a refresh of the page that caused a
        // further edit would show up in the undo count.
        QCoreApplication::processEvents();
        EXPECT_TRUE(s.holds());
        EXPECT_EQ(store->undoStack.size(), before + 1);
    }
    // The labels now follow the separate scales and no longer the shared 140%.
    EXPECT_EQ(mainLabel->text(), "Main text 80%");
    EXPECT_EQ(subtitleLabel->text(), "Subtitle 250%");

    // An unchanged value takes no step; a text typed for one title never lands on another.
    const std::size_t before = store->undoStack.size();
    type(child<QLineEdit>(page, "titleTextField"), toQString(stored().text));
    EXPECT_EQ(store->undoStack.size(), before);
}

// The font picker offers the style's default and the faces that draw a title, in either
// language's window; a symbol face is not among them.
TEST_F(OpeningTitleInspectorTest, TheFontPickerOffersOnlyFacesThatDrawTheTitle) {
    open(test::openingTitle(0, std::nullopt));
    OpeningTitleInspector page(*store);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (const bool japanese : {false, true}) {
        // Lasts for one pass of the loop; the language has to change while the page is open, since
        // the picker must follow it.
        const test::LanguageScope language(japanese ? DisplayLanguage::ja : DisplayLanguage::en);
        QCoreApplication::processEvents();
        // Looked up again in each pass, so the test holds even if the page replaces its widgets
        // when the language changes.
        auto* font = child<QComboBox>(page, "titleFontPicker");
        QStringList offered;
        // Starts at 1 because row 0 is the style's default and names no face.
        for (int i = 1; i < font->count(); ++i)
            offered << font->itemData(i).toString();
        QStringList expected;
        for (const std::string& name : titleFontPostScriptNames(japanese))
            expected << QString::fromStdString(name);
        // Comparing whole lists checks the order of the rows as well as their number.
        EXPECT_EQ(offered, expected) << japanese;
        EXPECT_FALSE(offered.contains("D050000L")) << japanese;
    }
}

TEST_F(OpeningTitleInspectorTest, BottomCaptionHidesItsRowsAndTheOthersShowThemAgain) {
    Graphic title = test::openingTitle(0, std::nullopt);
    title.openingTitle->style = OpeningTitleStyle::bottomCaption;
    open(title);
    OpeningTitleInspector page(*store);
    page.resize(300, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Asks whether the row would show within the page, so a row outside the visible part of the
    // window still counts as shown.
    const auto shown = [&](const char* name) { return child<QWidget>(page, name)->isVisibleTo(&page); };
    const char* hidden[] = {"titleSubtitleField", "titleSubtitleScale", "titleSubtitleScaleLabel",
                            "titleAccentColor"};
    for (const char* name : hidden)
        EXPECT_FALSE(shown(name)) << name;
    EXPECT_TRUE(shown("titleMainScale"));
    EXPECT_TRUE(shown("titleTextColor"));

    // The style is written straight into the stored title and not chosen in the picker, so the
    // page has to notice the change through the store.
    store->editGraphic([](Graphic& g) { g.openingTitle->style = OpeningTitleStyle::cinema; });
    QCoreApplication::processEvents();
    for (const char* name : hidden)
        EXPECT_TRUE(shown(name)) << name;
    // The subtitle was kept while its row was hidden, and the field shows it again.
    EXPECT_EQ(child<QLineEdit>(page, "titleSubtitleField")->text(), "MATCH HIGHLIGHTS");
}

TEST_F(OpeningTitleInspectorTest, DurationShowsACardsHoldAndGoesThroughTheDurationCommand) {
    open(test::openingTitle(0, std::nullopt));
    // A black title clip of 3.5 s whose title has no start of its own.
    const Media background = titleBackgroundMedium();
    // The hold of 3.5 s and the title's own 5 s differ on purpose, so the field reveals which of
    // the two it shows.
    Segment card = freezeClip(background, 0, 3.5);
    card.titleCard = true;
    Graphic cardTitle = newOpeningTitle(OpeningTitleStyle::impact);
    cardTitle.openingTitle->duration = 5;
    card.graphics = {cardTitle};
    store->project.media.push_back(background);
    // Putting the card first moves the footage clip with the overlay title from index 0 to 1.
    store->project.segments.insert(store->project.segments.begin(), card);
    store->setSelected(0);
    store->setSelectedGraphic(cardTitle.id);
    OpeningTitleInspector page(*store);
    auto* field = child<QLineEdit>(page, "titleDurationField");
    // The field writes numbers in the user's locale, so the expected text is built the same way; a
    // fixed "3.5" would fail where the decimal sign is a comma.
    EXPECT_EQ(field->text(), QLocale().toString(3.5, 'f', 1));

    // The overlay title on footage: its own duration, edited through the range command.
    store->setSelected(1);
    store->setSelectedGraphic(titleID);
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), QLocale().toString(5.0, 'f', 1));
    // The page is shown before typing because a hidden field does not take the keyboard focus.
    page.show();
    type(field, QLocale().toString(2.5, 'f', 1));
    EXPECT_DOUBLE_EQ(stored().openingTitle->duration, 2.5);
    EXPECT_EQ(field->text(), QLocale().toString(2.5, 'f', 1));
    // The project was changed directly above and selecting adds no step, so the typed duration is
    // the single entry.
    EXPECT_EQ(store->undoStack.size(), 1u);
}

TEST_F(OpeningTitleInspectorTest, LayerNoteShowsWhileAnotherClipIsSelected) {
    // Frame 45 at 30 fps is 1.5 s; the clip ends at 3 s, so the title reaches into the second one.
    open(test::openingTitle(45, true)); // from 1.5 s on the first clip into the second
    OpeningTitleInspector page(*store);
    page.resize(300, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* note = child<QLabel>(page, "titleLayerNote");
    EXPECT_FALSE(note->isVisibleTo(&page));
    store->setSelected(1);
    store->setSelectedGraphic(titleID);
    QCoreApplication::processEvents();
    // The title stays the selected graphic although the selected clip is not the one that holds
    // it, which is the state the note is for.
    ASSERT_TRUE(store->graphic().has_value());
    EXPECT_TRUE(note->isVisibleTo(&page));
    EXPECT_EQ(note->text(), "Change layer order on the clip where this title starts.");
}

} // namespace opening_title_inspector_test
} // namespace zb
