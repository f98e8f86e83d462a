#pragma once

// The ring style picker of the inspector column: a titled grid of two columns (one where a name
// would not fit its half) with one cell per offered style, each a drawn preview and the style's
// name. Pressing a cell restyles the
// selected ring material, or sets the style of the next ring (and of an armed preset). The cell
// of the style in force for what a press would change is marked. While a ring movie is being
// prepared the cells are disabled and a progress row shows under the grid.
//
// Holds no document state: it rereads the store whenever the store signals a change. Main
// thread only.

#include "rings/RingStyle.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QLabel;
class QPainter;
class QSizeF;

namespace zb {

class EditorStore;
class FittingGrid;

// The preview of a style drawn into a `size` canvas: a ring lying flat in a band at most 68
// points wide, centred. `highlighted` colours the rotating and plain previews in the selection
// colour (the others keep their own colours).
void drawRingStyleSwatch(QPainter& painter, const QSizeF& size, RingStyle style, bool highlighted);

class RingStyleCell : public QAbstractButton {
    Q_OBJECT

  public:
    RingStyleCell(RingStyle style, QWidget* parent = nullptr);
    RingStyle style() const { return style_; }
    void setSelectedStyle(bool selected);
    bool selectedStyle() const { return selected_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The width the cell needs to show its name whole on one line: the name shrinks to fit, down
    // to 80 % of its size.
    int nameRoom() const;
    // The name as the cell draws it at its width: whole, cut with "…" only where even the smallest
    // size is too wide.
    QString shownName() const;
    // Texts follow the display language.
    void retranslate();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont shownNameFont() const;

    RingStyle style_;
    bool selected_ = false;
};

class RingStyleInspector : public QWidget {
    Q_OBJECT

  public:
    // The styles the inspector column offers, in display order.
    static std::vector<RingStyle> offeredStyles();

    RingStyleInspector(EditorStore& store, std::vector<RingStyle> styles, QWidget* parent = nullptr);

    // The style shown as selected: the selected ring or team-ring material's (rotating when it has
    // none), else the armed preset's, else the next ring's.
    static RingStyle selectedStyle(const EditorStore& store);
    // Whether the column shows the picker: for a selected material whose kind supports ring styles
    // or, with nothing selected, for the kind about to be placed.
    static bool shows(const EditorStore& store);

    void refresh();

  private:
    EditorStore& store_;
    std::vector<RingStyleCell*> cells_;
    FittingGrid* grid_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
};

} // namespace zb
