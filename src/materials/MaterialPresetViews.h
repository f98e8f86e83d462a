#pragma once

// "MY PRESETS" of the material library: the saved looks that can be placed on the selected clip,
// most recently used first, the armed one highlighted. A click (or the row's menu) places a look,
// the menu also deletes it. The section keeps nothing of its own: rows follow the store's list,
// made once per look and updated in place, so a store change that leaves the list alone costs
// a few comparisons per row.

#include "materials/MaterialPreset.h"
#include "model/Uuid.h"
#include "render/NameStyle.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QLabel;
class QMenu;
class QVBoxLayout;

namespace zb {

class EditorStore;
class MaterialSwatch;

// One saved look: swatch, name, kind text and its shortcut. While unavailable (no clip, or the
// store busy) it is greyed and ignores clicks, but its context menu still opens: the store's
// commands refuse by themselves.
class MaterialPresetRow : public QAbstractButton {
    Q_OBJECT

  public:
    MaterialPresetRow(EditorStore& store, const Uuid& id, QWidget* parent = nullptr);

    const Uuid& presetID() const { return id_; }
    bool selected() const { return selected_; }
    bool available() const { return available_; }

    // Shows the look; does nothing when nothing it shows changed.
    void show(const MaterialPreset& preset, bool selected, bool available, bool english);

    // The row's menu: place, then delete. Shown at a right-click; made here for the tests too.
    QMenu* makeContextMenu();

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void place();
    void showColours();

    EditorStore& store_;
    Uuid id_;
    // What is shown, to skip updates that change nothing.
    std::string name_;
    std::optional<std::int64_t> shortcut_;
    GraphicKind kind_ = GraphicKind::ring;
    std::optional<NameStyle> nameStyle_;
    bool selected_ = false;
    bool available_ = true;
    std::optional<bool> english_;

    MaterialSwatch* swatch_;
    QLabel* nameLabel_;
    QLabel* kindLabel_;
    QLabel* shortcutLabel_;
};

class MaterialPresetLibraryView : public QWidget {
    Q_OBJECT

  public:
    explicit MaterialPresetLibraryView(EditorStore& store, QWidget* parent = nullptr);

    // Re-reads the store; called on every store change.
    void showStore();
    // The rows in the order shown.
    const std::vector<MaterialPresetRow*>& rows() const { return order_; }

  private:
    void syncRows(const std::vector<const MaterialPreset*>& listed);

    EditorStore& store_;
    QLabel* header_;
    QLabel* notice_;
    QWidget* rowBox_;
    QVBoxLayout* rowLayout_;
    QLabel* hint_;
    std::unordered_map<Uuid, MaterialPresetRow*> byID_;
    std::vector<MaterialPresetRow*> order_;
    std::optional<bool> english_;
};

} // namespace zb
