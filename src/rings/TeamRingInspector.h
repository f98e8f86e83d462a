#pragma once

// The inspector of a selected team ring or man-to-man material: the members as a grid of
// labelled buttons, and for the chosen member its ring colour (palette and custom colour), its
// size, and for team rings adding and removing members.
//
// The panel keeps no document data: it re-reads the store on every change and every control
// calls one of the team-ring commands. While a tracking job, an export, a save, share or import,
// or a ring movie preparation runs, the editing controls are disabled; the member buttons still
// show which member is chosen. Main thread only.

#include "model/Primitives.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;

namespace zb {

class EditorStore;

namespace team_ring_detail {
class MemberGrid;
class SwatchButton;
} // namespace team_ring_detail
class FittingGrid;
class StudioColorWell;

class TeamRingInspector : public QWidget {
    Q_OBJECT

  public:
    explicit TeamRingInspector(EditorStore& store, QWidget* parent = nullptr);
    ~TeamRingInspector() override;

    // Whether the panel has anything to show for the store's selection.
    static bool shows(const EditorStore& store);
    // A colour picked in the custom-colour well, as the well delivers it: its opaque red, green
    // and blue become the chosen member's colour; a colour that cannot be converted is ignored.
    void pickCustomColor(const QColor& color);
    // Whether a palette colour counts as the member's: every component within 0.002.
    static bool matchesColor(const RGB& choice, const RGB& member);

  private:
    void build();
    void showStore();
    bool adding() const;
    bool canResizeSelected() const;

    EditorStore& store_;

    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* addingHint_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* doneButton_ = nullptr;
    team_ring_detail::MemberGrid* members_ = nullptr;
    QWidget* memberSection_ = nullptr;
    // Lays the reset and remove buttons side by side or one above the other for the width.
    std::function<void()> actionsArrange_;
    QWidget* colorBlock_ = nullptr;
    QLabel* colorTitle_ = nullptr;
    FittingGrid* palette_ = nullptr;
    std::vector<team_ring_detail::SwatchButton*> swatches_;
    StudioColorWell* customColor_ = nullptr;
    QLabel* sizeTitle_ = nullptr;
    QLabel* sizeValue_ = nullptr;
    QSlider* sizeSlider_ = nullptr;
    QPushButton* resetSize_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QLabel* manualNote_ = nullptr;
    QLabel* footer_ = nullptr;
};

} // namespace zb
