#pragma once

// The inspector column's panel while a kind is about to be placed (an armed tool, or the kind a
// tracking pick creates) and nothing is selected: the kind's name, the choices that must be made
// before the material exists (ground keying for a moved player, the shape of a space, the ring
// style and colour), progress while a clicked player is detected, and how to place it.
// Keeps no state of its own. Main thread only.

#include "model/GraphicKind.h"

#include <QWidget>

#include <functional>
#include <string>

class QButtonGroup;
class QLabel;

namespace zb {

class EditorStore;
class SegmentRow;

class PlacementPanel : public QWidget {
    Q_OBJECT

  public:
    explicit PlacementPanel(EditorStore& store, QWidget* parent = nullptr);

    // The kind being placed: the tracking pick's while one is running, else the armed tool's.
    static GraphicKind placedKind(const EditorStore& store);
    // The one-line how-to under the panel, in the display language.
    static std::string instruction(GraphicKind kind, SpaceShape shape);

    // The ground key controls under the title for a moved player, and the ring colour grid,
    // each made once by the feature that owns it.
    void setGroundKeyFactory(const std::function<QWidget*(EditorStore&)>& make);
    void setRingColorsFactory(const std::function<QWidget*(EditorStore&)>& make);

    QStringList shownNames() const;
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* progressRow(const char* name, QLabel*& label);
    void showTexts();

    EditorStore& store_;
    QLabel* title_ = nullptr;
    QWidget* groundKey_ = nullptr;
    QWidget* detectingPlayers_ = nullptr;
    QLabel* detectingPlayersText_ = nullptr;
    QWidget* detectingOutline_ = nullptr;
    QLabel* detectingOutlineText_ = nullptr;
    QWidget* shapeRow_ = nullptr;
    SegmentRow* shapeSegments_ = nullptr;
    QLabel* shapeLabel_ = nullptr;
    QButtonGroup* shapes_ = nullptr;
    QWidget* ringStyles_ = nullptr;
    QWidget* ringColors_ = nullptr;
    QLabel* instruction_ = nullptr;
};

} // namespace zb
