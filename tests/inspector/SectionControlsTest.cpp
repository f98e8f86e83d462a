// The editing rules every material section shares: a slider gesture is one undo step while the
// material follows it live, a typing session is one undo step, a store change leaves a field
// the user is typing in alone, the character limits count what the user sees as one
// character, and a switch whose title wraps stands as a check box does.

#include "app/StudioDesign.h"
#include "inspector/SectionTestSupport.h"
#include "inspector/WrappingButton.h"
#include "model/QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QVBoxLayout>

namespace zb {
namespace section_controls_test {

using test::SectionPage;

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(SectionControls, FirstCharactersKeepsWholeUserPerceivedCharacters) {
    const std::string accented = "e\u0301";       // e and a combining acute
    const std::string family = "👨\u200d👩\u200d👧"; // one emoji joined from three
    const std::string flag = "🇯🇵";
    const struct {
        std::string text;
        int limit;
        std::string kept;
    } cases[] = {
        {repeated(accented, 20), 16, repeated(accented, 16)},
        {repeated(family, 3), 2, repeated(family, 2)},
        {"12" + flag + "3", 3, "12" + flag},
        {repeated("a", 16), 16, repeated("a", 16)},
        {"", 16, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(firstCharacters(c.text, c.limit), c.kept);
    }
}

TEST(SectionControls, TextFieldsKeepAndShowTheirLimitInCharactersTheUserSees) {
    const std::string accented = "1\u0301";
    const std::string family = "👨\u200d👩\u200d👧";
    const std::string flag = "🇯🇵";
    const struct {
        const char* field;
        GraphicKind kind;
        std::string typed;
        std::function<std::string(const Graphic&)> stored;
        std::string kept;
    } cases[] = {
        {"nameNumber", GraphicKind::name, repeated(accented, 20),
         [](const Graphic& g) { return g.playerNumber.value_or("?"); }, repeated(accented, 16)},
        {"nameNumber", GraphicKind::name, repeated(family, 17),
         [](const Graphic& g) { return g.playerNumber.value_or("?"); }, repeated(family, 16)},
        {"nameTeam", GraphicKind::name, repeated("e\u0301", 150),
         [](const Graphic& g) { return g.playerTeam.value_or("?"); }, repeated("e\u0301", 100)},
        {"nameText", GraphicKind::name, repeated(flag, 130), [](const Graphic& g) { return g.text; },
         repeated(flag, 130)},
        {"textContent", GraphicKind::text, repeated(flag, 200), [](const Graphic& g) { return g.text; },
         repeated(flag, 120)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Graphic g = test::graphic(c.kind);
        g.text.clear();
        SectionPage p(g);
        // A paste: the material keeps the limit, and the field shows what it kept at once.
        QString shown;
        if (auto* line = p.page->findChild<QLineEdit*>(c.field)) {
            line->insert(toQString(c.typed));
            shown = line->text();
        } else {
            auto* box = p.child<QPlainTextEdit>(c.field);
            box->insertPlainText(toQString(c.typed));
            shown = box->toPlainText();
        }
        EXPECT_EQ(fromQString(shown), c.kept);
        p.settle();
        EXPECT_EQ(c.stored(p.material()), c.kept);
    }
}

TEST(SectionControls, ASliderDragIsOneUndoStepWhileTheMaterialFollowsIt) {
    SectionPage p(test::graphic(GraphicKind::name));
    SectionSlider* lift = p.slider("nameLift");
    lift->setSliderDown(true);
    for (double value : {80.0, 100.0, 120.0}) {
        lift->setSliderPosition(lift->positionOf(value));
        p.settle();
        EXPECT_DOUBLE_EQ(p.material().nameLift.value_or(0), value);
    }
    lift->setSliderDown(false);
    p.settle();
    EXPECT_EQ(p.undoSteps(), 1u);

    // Each key step is a step of its own.
    QTest::keyClick(lift, Qt::Key_Right);
    QTest::keyClick(lift, Qt::Key_Right);
    p.settle();
    EXPECT_DOUBLE_EQ(p.material().nameLift.value_or(0), 122);
    EXPECT_EQ(p.undoSteps(), 3u);

    p.s.undo();
    p.s.undo();
    p.s.undo();
    p.reselect(); // undo drops the selection
    EXPECT_FALSE(p.material().nameLift);
    EXPECT_NEAR(lift->shownValue(), 70, 0.5);
}

TEST(SectionControls, AnUndoDuringADragEndsIt) {
    SectionPage p(test::graphic(GraphicKind::zoom));
    SectionSlider* radius = p.slider("zoomRadius");
    radius->setSliderDown(true);
    radius->setSliderPosition(radius->positionOf(150));
    p.settle();
    p.s.undo();
    radius->setSliderPosition(radius->positionOf(200));
    radius->setSliderDown(false);
    p.settle();
    EXPECT_FALSE(p.material().zoomRadius);
    EXPECT_EQ(p.undoSteps(), 0u);
}

TEST(SectionControls, ATypingSessionIsOneUndoStepAndAStoreChangeLeavesTheFieldAlone) {
    SectionPage p(test::graphic(GraphicKind::name));
    auto* team = p.child<QLineEdit>("nameTeam");
    p.page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.page.get()));
    team->setFocus();
    QTest::keyClicks(team, "FC Tok");
    p.settle();
    EXPECT_EQ(p.material().playerTeam, "FC Tok");

    // Something else changes the material while the user types: the field keeps what is typed.
    p.s.editGraphic([](Graphic& g) { g.playerTeam = "Other"; });
    p.settle();

    EXPECT_EQ(team->text(), "FC Tok");
    QTest::keyClicks(team, "yo");

    QTest::keyClick(team, Qt::Key_Return);
    p.settle();
    EXPECT_EQ(p.material().playerTeam, "FC Tokyo");
    // The first session, the other change, then typing on as a step of its own.
    EXPECT_EQ(p.undoSteps(), 3u);

    // After Return a new session begins.
    QTest::keyClicks(team, "!");
    p.settle();
    EXPECT_EQ(p.undoSteps(), 4u);
    team->clearFocus();
    const char* undone[] = {"FC Tokyo", "Other", "FC Tok", ""};
    for (const char* text : undone) {
        p.s.undo();
        p.reselect(); // undo drops the selection
        EXPECT_EQ(team->text(), text);
    }
}

TEST(SectionControls, TheTextBoxIsOneUndoStepUntilTheFocusLeaves) {
    Graphic g = test::graphic(GraphicKind::text);
    g.text = "Press";
    SectionPage p(g);
    auto* box = p.child<QPlainTextEdit>("textContent");
    EXPECT_EQ(box->toPlainText(), "Press");
    p.page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.page.get()));
    box->setFocus();
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, " high");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, "now");
    p.settle();
    EXPECT_EQ(p.material().text, "Press high\nnow");
    EXPECT_EQ(p.undoSteps(), 1u);
    box->clearFocus();
    box->setFocus();
    QTest::keyClicks(box, "!");
    p.settle();
    EXPECT_EQ(p.material().text, "Press high\nnow!");
    EXPECT_EQ(p.undoSteps(), 2u);
}

// A switch whose title wraps stands, with one line, as a check box with that title does: as tall,
// its box at the same height beside the text. In the studio style and in Qt's own, each language.
TEST(SectionControls, AOneLineSwitchStandsAsACheckBoxDoes) {
    for (const bool studio : {false, true}) {
        if (studio) Studio::install();
        for (const QString& title : {QStringLiteral("Keep full trail"), QStringLiteral("軌跡をすべて残す")}) {
            QWidget page;
            auto* column = new QVBoxLayout(&page);
            auto* toggle = new WrappingToggle(&page, "toggle");
            toggle->setText(title);
            auto* plain = new QCheckBox(title, &page);
            column->addWidget(toggle);
            column->addWidget(plain);
            column->addStretch(1);
            page.resize(400, 200);
            page.show();
            QCoreApplication::processEvents();
            const std::string what = (studio ? "studio: " : "qt: ") + title.toStdString();
            EXPECT_EQ(toggle->height(), plain->height()) << what;
            QStyleOptionButton option;
            option.initFrom(plain);
            option.text = title;
            const QRect mark = plain->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, plain);
            QStyleOptionButton own;
            own.initFrom(toggle->box());
            const QRect ownMark =
                toggle->box()->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &own, toggle->box());
            EXPECT_NEAR(toggle->box()->mapTo(toggle, ownMark.center()).y(), mark.center().y(), 1) << what;
        }
    }
}

} // namespace section_controls_test
} // namespace zb
