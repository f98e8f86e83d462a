#pragma once

// The ring colour grid: the ten palette colours and a custom colour, which colour the selected
// ring, a chosen team-ring member, the armed preset or the next ring to be placed. A palette
// colour with a ring movie of its own plays that movie when the library has it (its file name
// compared in composed Unicode form, as file systems may hand names out decomposed); otherwise
// the colour becomes a tint. While a ring movie is being prepared the grid is disabled.
// Main thread only.

#include "model/Graphic.h"
#include "rings/RingPalette.h"

#include <QWidget>

#include <vector>

class QAbstractButton;
class QLabel;

namespace zb {

class EditorStore;
class FittingGrid;
class StudioColorWell;

// The material whose ring look the grid shows: the selected material, else the armed preset's
// look with its movie, else a new ring with the look the next ring will have.
Graphic ringColorAppearance(const EditorStore& store);
// A ring look's colour: its tint, else the colour its style and movie show.
RGB currentRingColor(const Graphic& ring);
// What a press on a palette colour does: its own movie when the library has it, else its tint.
void chooseRingPaletteColor(EditorStore& store, const RingPalette::Choice& choice);

// The face a palette colour's name is drawn in under its disc, `width` wide: 8 points, 7 where 8
// is too wide; bold when the colour is chosen.
QFont ringColorNameFont(const QString& name, bool chosen, int width);
// The width a palette colour's name needs to show whole, chosen or not (at the smaller size).
int ringColorNameRoom(const QString& name);

class RingColors : public QWidget {
    Q_OBJECT

  public:
    explicit RingColors(EditorStore& store, QWidget* parent = nullptr);

    const std::vector<QAbstractButton*>& choices() const { return choices_; }
    StudioColorWell* custom() const { return custom_; }
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    EditorStore& store_;
    QLabel* heading_ = nullptr;
    FittingGrid* grid_ = nullptr;
    std::vector<QAbstractButton*> choices_;
    StudioColorWell* custom_ = nullptr;
};

} // namespace zb
