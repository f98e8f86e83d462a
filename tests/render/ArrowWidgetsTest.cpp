/*
 * Drives arrow controls as live Qt widgets: a curve inspector, a selector for the arrow's end cap
 * and the small preview of a cap. Clicks and slider moves go in, and the results are read from
 * signal spies and from the widgets' own state. Two selector tests measure labels, so they let the
 * event loop run first. The preview test paints into an image and samples its pixels. Display
 * language is state shared outside the widgets; the expected texts depend on it, and some tests
 * switch it.
 */
#include "render/ArrowCurveInspector.h"
#include "render/ArrowEndSelectorView.h"

#include "model/Localization.h"
#include "support/LanguageScope.h"
#include "support/ScreenProbes.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace zb {
namespace arrow_widgets_test {

// An empty bend and a bend of 0.0 are different values here: the inspector test starts from an
// empty one and expects 0.0 once the curve is switched off.
Graphic arrow(std::optional<double> bend) {
    Graphic g = Graphic::make(GraphicKind::arrow, 1);
    g.arrowBend = bend;
    return g;
}

// Unpacks the Graphic carried as the first argument of the newest emission. The spy must hold at
// least one, since last() needs a non-empty list; check the count first.
std::optional<double> lastBend(const QSignalSpy& spy) {
    return spy.last().at(0).value<Graphic>().arrowBend;
}

TEST(ArrowWidgets, CurveInspectorTogglesBendsAndReverses) {
    ArrowCurveInspector view;
    view.setGraphic(arrow(std::nullopt));
    view.show();
    QSignalSpy edits(&view, &ArrowCurveInspector::edited);
    EXPECT_FALSE(view.curveToggle()->isChecked());
    EXPECT_TRUE(view.bendSlider()->isHidden());
    EXPECT_TRUE(view.reverseButton()->isHidden());
    EXPECT_EQ(view.curveToggle()->text(), QStringLiteral("曲線にする"));

    QTest::mouseClick(view.curveToggle(), Qt::LeftButton);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(lastBend(edits), 0.35);
    EXPECT_FALSE(view.bendSlider()->isHidden());
    // The slider works in whole thousandths of the bend: 0.35 is 350.
    EXPECT_EQ(view.bendSlider()->value(), 350);

    QTest::mouseClick(view.reverseButton(), Qt::LeftButton);
    EXPECT_EQ(lastBend(edits), -0.35);
    // setValue() emits valueChanged just as a drag does, so it stands in for user input: 800 /
    // 1000 gives a bend of 0.8.
    view.bendSlider()->setValue(800);
    EXPECT_DOUBLE_EQ(*lastBend(edits), 0.8);

    QTest::mouseClick(view.curveToggle(), Qt::LeftButton);
    // Switching the curve off reports a present 0.0; an empty optional would not compare equal to
    // it.
    EXPECT_EQ(lastBend(edits), 0.0);
    EXPECT_TRUE(view.bendSlider()->isHidden());
    // One edit per action: curve on, reverse, slider, curve off. A control that echoed its own
    // refresh would push the count above 4.
    EXPECT_EQ(edits.count(), 4);

    // Showing a graphic updates the controls without reporting an edit.
    view.setGraphic(arrow(-0.6));
    EXPECT_TRUE(view.curveToggle()->isChecked());
    EXPECT_EQ(view.bendSlider()->value(), -600);
    EXPECT_EQ(edits.count(), 4);
}

TEST(ArrowWidgets, EndSelectorPicksACap) {
    ArrowEndSelector selector(QStringLiteral("終点"), ArrowEnd::triangle);
    selector.resize(240, 200);
    selector.show();
    QSignalSpy picks(&selector, &ArrowEndSelector::selectionChanged);
    EXPECT_EQ(selector.titleLabel()->text(), QStringLiteral("終点"));
    EXPECT_TRUE(selector.cell(ArrowEnd::triangle)->isChecked());
    // The accessible name joins title and cap name with a full-width colon; whether the cap is
    // selected goes into the description.
    EXPECT_EQ(selector.cell(ArrowEnd::triangle)->accessibleName(), QStringLiteral("終点：三角"));
    EXPECT_EQ(selector.cell(ArrowEnd::triangle)->accessibleDescription(), QStringLiteral("選択中"));
    EXPECT_EQ(selector.cell(ArrowEnd::bar)->accessibleDescription(), QStringLiteral("未選択"));

    // Three columns: none, triangle, open on the first row; circle and bar under them.
    EXPECT_LT(selector.cell(ArrowEnd::none)->x(), selector.cell(ArrowEnd::triangle)->x());
    // Cells fill row by row: circle is the fourth, index 3, so column 3 % 3 = 0 and row 3 / 3 = 1,
    // directly under none.
    EXPECT_EQ(selector.cell(ArrowEnd::circle)->x(), selector.cell(ArrowEnd::none)->x());
    EXPECT_GT(selector.cell(ArrowEnd::circle)->y(), selector.cell(ArrowEnd::open)->y());
    EXPECT_GE(selector.cell(ArrowEnd::bar)->height(), 50);

    QTest::mouseClick(selector.cell(ArrowEnd::circle), Qt::LeftButton);
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks.last().at(0).value<ArrowEnd>(), ArrowEnd::circle);
    EXPECT_EQ(selector.selection(), ArrowEnd::circle);
    EXPECT_TRUE(selector.cell(ArrowEnd::circle)->isChecked());
    EXPECT_FALSE(selector.cell(ArrowEnd::triangle)->isChecked());

    selector.setSelection(ArrowEnd::bar);
    EXPECT_EQ(picks.count(), 1) << "a selection shown from outside is not reported back";
    EXPECT_TRUE(selector.cell(ArrowEnd::bar)->isChecked());

    // The selector was built under the earlier language. After the switch and the new title, the
    // cap names and state texts are expected in English too.
    const auto previous = L10n::overridePreferredLanguages(std::vector<std::string>{"en-GB"});
    selector.setTitle(QStringLiteral("End"));
    EXPECT_EQ(selector.cell(ArrowEnd::open)->accessibleName(), QStringLiteral("End：Open arrow"));
    EXPECT_EQ(selector.cell(ArrowEnd::bar)->accessibleDescription(), QStringLiteral("Selected"));
    // The override belongs to no widget and would outlast this test, so the value returned by the
    // first call is put back.
    L10n::overridePreferredLanguages(previous);
}

// In a column as narrow as the inspector's narrowest, a name that takes two lines has the room
// for both; its cell grows with it.
TEST(ArrowWidgets, EndSelectorNamesAreWholeInANarrowColumn) {
    const auto previous = L10n::overridePreferredLanguages(std::vector<std::string>{"en-GB"});
    ArrowEndSelector selector(QStringLiteral("Start"), ArrowEnd::none);
    selector.resize(140, 300);
    selector.show();
    // Runs the event loop so that pending layout and resize events are handled before any label is
    // measured.
    for (int i = 0; i < 5; ++i)
        QTest::qWait(5);
    for (const ArrowEnd end :
         {ArrowEnd::none, ArrowEnd::triangle, ArrowEnd::open, ArrowEnd::circle, ArrowEnd::bar}) {
        QAbstractButton* cell = selector.cell(end);
        auto* name = cell->findChild<QLabel*>();
        ASSERT_NE(name, nullptr);
        // Measures the name wrapped at the label's real width. The height of 1000 is only a
        // generous bound, so the result is what all its lines need.
        const QRect needed = name->fontMetrics().boundingRect(QRect(0, 0, name->width(), 1000),
                                                              Qt::TextWordWrap, name->text());
        EXPECT_GE(name->height(), needed.height()) << name->text().toStdString();
        EXPECT_LE(name->geometry().bottom(), cell->rect().bottom()) << name->text().toStdString();
    }
    L10n::overridePreferredLanguages(previous);
}

// At any width a cap's name shows in two lines at most, each line within its cell: a word
// wider than the cell shrinks the font and breaks inside the word only when it is wider than the
// cell at the smallest size, and a name longer than
// two lines is cut after the second. From the narrowest column on, every name shows whole.
TEST(ArrowWidgets, EndSelectorNamesBreakIntoTwoLinesThatFitTheirCells) {
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        // 90 is below the 138 from which names must show whole, so only there may a name be cut.
        for (const int width : {90, 138, 240}) {
            ArrowEndSelector selector(QStringLiteral("Start"), ArrowEnd::none);
            selector.resize(width, 300);
            selector.show();
            for (int i = 0; i < 5; ++i)
                QTest::qWait(5);
            for (const ArrowEnd end : allCases<ArrowEnd>()) {
                QAbstractButton* cell = selector.cell(end);
                auto* name = cell->findChild<QLabel*>();
                ASSERT_NE(name, nullptr);
                const QString whole = QString::fromStdString(L10n::text(rawValue(end)));
                const std::string what = whole.toStdString() + " at " + std::to_string(width);
                // The label's text carries its line breaks as newlines, so splitting it gives the
                // lines as shown. Even an empty text gives one entry, which keeps the division by
                // the line count below defined.
                const QStringList lines = name->text().split(QLatin1Char('\n'));
                EXPECT_LE(lines.size(), 2) << what;
                EXPECT_TRUE(cell->rect().contains(name->geometry())) << what;
                EXPECT_GE(name->height(), lines.size() * name->fontMetrics().lineSpacing()) << what;
                for (const QString& line : lines)
                    EXPECT_LE(name->fontMetrics().horizontalAdvance(line), name->width() + 1) << what;
                // The font shrinks before a word breaks: a word that fits the label at the
                // smallest size (8 px) stands whole on one line.
                QFont smallest = name->font();
                smallest.setPixelSize(8);
                for (const QString& word : whole.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                    // A word too wide even at 8 px is excused, as it has to break somewhere.
                    if (QFontMetricsF(smallest).horizontalAdvance(word) > name->width()) continue;
                    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                            [&](const QString& line) { return line.contains(word); }))
                        << what << ": " << word.toStdString() << " in " << name->text().toStdString();
                }
                // A break may replace a space or fall inside a word, so both are removed before
                // comparing: "Open\narrow" and "Open arrow" each become "Openarrow".
                QString shown = name->text();
                shown.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
                QString expected = whole;
                expected.remove(QLatin1Char(' '));
                if (width >= 138) {
                    EXPECT_EQ(shown, expected) << what;
                } else {
                    // A cut name must be a plain beginning of the whole one; an added ellipsis
                    // would fail. An empty text would pass here, which leaves it to the ink count
                    // below.
                    EXPECT_TRUE(expected.startsWith(shown)) << what;
                }
                // Each line shows ink in its own band of the label.
                const QImage image = name->grab().toImage();
                const QColor ink = name->palette().color(QPalette::WindowText);
                // Whole-number division: a 31 pixel label with two lines gives bands of 15 rows,
                // and the last row is not counted.
                const int band = name->height() / int(lines.size());
                for (int i = 0; i < int(lines.size()); ++i) {
                    int inked = 0;
                    for (int y = i * band; y < (i + 1) * band; ++y)
                        for (int x = 0; x < image.width(); ++x)
                            inked += test::nearColor(image.pixelColor(x, y), ink, 150) ? 1 : 0;
                    EXPECT_GT(inked, 3) << what << " line " << i << ": " << name->text().toStdString() << " " << name->height() << " " << name->font().pixelSize();
                }
            }
        }
    }
}

TEST(ArrowWidgets, EndPreviewDrawsEachCap) {
    const QSize size(60, ArrowEndPreview::previewHeight);
    const auto render = [&](ArrowEnd end) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ArrowEndPreview::paint(painter, QSizeF(size), end, Qt::red);
        return image;
    };
    // x = 55, y = 12: points each cap covers and the plain shaft does not.
    struct Case {
        ArrowEnd end;
        QPoint inside;
    };
    // The shaft without a cap is the baseline. Each probe point must be clear here and painted in
    // the cap's image, which shows that the paint there belongs to the cap.
    const QImage plain = render(ArrowEnd::none);
    EXPECT_GT(qAlpha(plain.pixel(30, 12)), 200) << "the shaft";
    for (const Case& c : {Case{ArrowEnd::triangle, {47, 8}}, Case{ArrowEnd::open, {48, 8}},
                          Case{ArrowEnd::circle, {52, 9}}, Case{ArrowEnd::bar, {55, 6}}}) {
        const QImage image = render(c.end);
        EXPECT_GT(qAlpha(image.pixel(c.inside)), 120) << rawValue(c.end);
        EXPECT_EQ(qAlpha(plain.pixel(c.inside)), 0) << rawValue(c.end);
        EXPECT_EQ(image.pixelColor(30, 12), QColor(Qt::red));
    }

    ArrowEndPreview preview(ArrowEnd::bar, Qt::blue);
    EXPECT_EQ(preview.sizeHint().height(), 24);
    preview.setEnd(ArrowEnd::circle);
    EXPECT_EQ(preview.end(), ArrowEnd::circle);
}

} // namespace arrow_widgets_test
} // namespace zb
