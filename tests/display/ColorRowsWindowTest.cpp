// The inspector's colour rows in the editor window under a real X server, in both languages: the
// ring colour grid of a selected ring and of the ring placement, and the material colour row of
// a text material. Checked by geometry (inside the column, past its inset) and a few pixels.

#include "inspector/InspectorColumn.h"

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "rings/RingPalette.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QTest>

#include "support/ScreenProbes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace zb {
namespace color_rows_window_test {

// Passes straight through to the shared probe helper. It has no default tolerance, so a caller has
// to choose how far the channels may differ.
bool near(const QColor& a, const QColor& b, int tolerance) { return test::nearColor(a, b, tolerance); }

int countShowing(const QImage& image, const QRect& area, const QColor& color, int tolerance = 24) {
    return test::countShowing(image, area, color, tolerance);
}

// The channels of an RGB are fractions of one, so {1, 0.6, 0} comes out as the 8-bit colour 255,
// 153, 0.
QColor shown(const RGB& rgb) {
    return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]));
}

// One colour check: within the named widget's area, at least atLeast pixels of the screenshot must
// lie within tolerance of ink. A minimum count, rather than one fixed pixel, leaves room for
// rounded edges and small shifts in layout.
struct Probe {
    const char* part; // a widget inside the row
    QColor ink;       // it must show this colour
    int atLeast;
    int tolerance = 24; // text is antialiased
};

// One state of the inspector to check. The function arrange brings the store into that state, row
// is the object name of the widget expected to appear, and shot is the stem of the screenshot's
// file name, also used in failure messages.
struct Row {
    const char* shot;
    std::function<void(EditorStore&)> arrange;
    const char* row;
    std::vector<Probe> probes;
    const char* unlit = nullptr; // a palette choice that must not be ringed in the accent colour
};

TEST(ColorRowsWindow, ColourRowsFitTheColumnInBothLanguages) {
    Studio::install();
    test::StoreFixture fixture;
    auto store = fixture.makeOnAVideoAndAFreeze();
    Graphic ring = Graphic::make(GraphicKind::ring, 1);
    ring.points = {{0.5, 0.6}};
    ring.ringStyle = RingStyle::plain;
    // Index 6 has to agree with the widget name ringColorChoice6 in the first row below, where
    // both the green fill and the accent ring around it are looked for.
    ring.ringTintRGB = RingPalette::colors()[6].rgb; // green
    Graphic text = Graphic::make(GraphicKind::text, 1);
    text.points = {{0.4, 0.3}};
    text.text = "4-4-2";
    text.colorRGB = RGB{1, 0.6, 0};
    store->project.segments[1].graphics = {ring, text};
    const QColor green = shown(RingPalette::colors()[6].rgb);
    const std::vector<Row> rows = {
        {"inspector-ring-colors",
         [&](EditorStore& s) {
             s.setSelected(1);
             s.setSelectedGraphic(ring.id);
         },
         "ringColorsRow",
         {{"ringColorChoice6", green, 40},
          {"ringColorChoice6", Studio::accent(), 8},
          {"ringColorChoice0", shown(RingPalette::colors()[0].rgb), 40},
          {"ringCustomColorWell", green, 40}},
         "ringColorChoice0"},
        {"inspector-text-color",
         [&](EditorStore& s) {
             s.setSelected(1);
             s.setSelectedGraphic(text.id);
         },
         "graphicColorsRow",
         {{"graphicColorSwatch2", QColor::fromRgbF(1, 0.2f, 0.2f), 40},
          {"graphicColorSwatch4", QColor::fromRgbF(0.2f, 0.65f, 1), 40},
          {"graphicCustomColorWell", QColor::fromRgbF(1, 0.6f, 0), 40},
          {"graphicColorsHeading", Studio::primaryText(), 5, 70}}},
        {"inspector-ring-placement",
         [](EditorStore& s) {
             // The selection is dropped before the tool is chosen, so this row covers the colours
             // offered for a ring yet to be placed. Its widget is ringColors, not the
             // ringColorsRow of a selected ring.
             s.setSelectedGraphic(std::nullopt);
             s.setTool(GraphicKind::ring);
         },
         "ringColors",
         {{"ringColorChoice0", shown(RingPalette::colors()[0].rgb), 40}}},
    };
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        EditorView view(*store);
        view.resize(EditorView::defaultSize);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto* column = view.findChild<QScrollArea*>("inspectorColumn");
        ASSERT_NE(column, nullptr);
        for (const Row& r : rows) {
            r.arrange(*store);
            store->markChanged();
            // Handling one event can post others, such as a rebuild followed by a layout, so
            // several rounds run before the widgets are looked up and measured.
            for (int i = 0; i < 8; ++i)
                QCoreApplication::processEvents();
            QWidget* row = nullptr;
            // Several widgets may carry the same name, hidden ones among them; the last visible
            // one is taken.
            for (QWidget* w : column->findChildren<QWidget*>(r.row))
                if (w->isVisible()) row = w;
            ASSERT_NE(row, nullptr) << r.shot;
            // The later grab of the column holds just what is scrolled into view, so the row is
            // brought in with 20 pixels to spare above and below.
            column->ensureWidgetVisible(row, 0, 20);
            for (int i = 0; i < 8; ++i)
                QCoreApplication::processEvents();
            const QRect inColumn(row->mapTo(column, QPoint(0, 0)), row->size());
            // QRect::right() is the last column inside the rectangle, hence the minus one below:
            // in a viewport 300 wide, a row may reach column 299.
            EXPECT_GE(inColumn.left(), 14) << r.shot << ": the column's inset";
            EXPECT_LE(inColumn.right(), column->viewport()->width() - 1) << r.shot;
            const QImage shot = column->grab().toImage();
            test::keepShot(shot, QString::fromUtf8(r.shot) + (language == DisplayLanguage::en ? "-en.png" : "-ja.png"));
            // Maps a part of the row to the column's coordinates, which are those of the
            // screenshot. An ASSERT cannot be used in a lambda that returns a value, so a missing
            // part is recorded as a failure and an empty rectangle is returned.
            const auto area = [&](const char* name) {
                QWidget* part = row->findChild<QWidget*>(name);
                EXPECT_NE(part, nullptr) << r.shot << " " << name;
                if (!part) return QRect();
                const QRect a(part->mapTo(column, QPoint(0, 0)), part->size());
                EXPECT_TRUE(column->rect().contains(a)) << r.shot << " " << name;
                return a;
            };
            for (const Probe& p : r.probes)
                EXPECT_GE(countShowing(shot, area(p.part), p.ink, p.tolerance), p.atLeast)
                    << r.shot << " " << p.part;
            if (r.unlit) {
                // The tolerance is tighter than the probes' 24, since here a single pixel taken
                // for the accent colour fails the test.
                EXPECT_EQ(countShowing(shot, area(r.unlit), Studio::accent(), 10), 0) << r.shot;
            }
        }
        // The last row leaves the ring tool chosen in the store, which both languages share; it is
        // cleared before the next window is built.
        store->setTool(std::nullopt);
    }
}

} // namespace color_rows_window_test
} // namespace zb
