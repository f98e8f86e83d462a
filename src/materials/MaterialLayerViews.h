#pragma once

// The two panels of the layer order: the ON FRAME list of the library (every material of the
// frame at the playhead, front first, reordered by dragging a row or by its menu) and the
// layer section of the inspector (the selected material's place and the four moves). Both read
// the store and call its layer commands; they keep no document state.

#include "materials/MaterialLayerOrder.h"
#include "model/Uuid.h"

#include <QWidget>

#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace zb {

class EditorStore;
class MaterialLayerRow;

// The row's text: a tracked material's tracking name, a name material's layout, "Image" for an
// image, a text's or a timeline text's own words, else the kind's name.
std::string materialLayerName(const Graphic& graphic);

// A drag of one row, measured from where the pointer went down.
struct MaterialLayerDrag {
    Uuid segmentID;                // the clip current when the drag began
    Uuid graphicID;                // the dragged material
    std::vector<Uuid> originalIDs; // the list, front first, when the drag began
    int sourceIndex = 0;
    double translation = 0; // points, positive downwards

    // Rows are 36 points high with 3 between them.
    static constexpr double pitch = 39;
    // The row the drop lands on: the source moved by whole pitches (halves away from zero),
    // kept inside the list.
    int targetIndex() const;
};

class MaterialLayerLibraryView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int rowHeight = 36;
    static constexpr int spacing = 3;
    // A press must travel this far before it becomes a drag.
    static constexpr double minimumDragDistance = 6;

    explicit MaterialLayerLibraryView(EditorStore& store, QWidget* parent = nullptr);

    const std::optional<MaterialLayerDrag>& drag() const { return drag_; }
    // The rows shown, front first (hidden spare rows are not counted).
    std::vector<MaterialLayerRow*> rows() const;
    // The context menu of a row, its four moves enabled as the rules say.
    QMenu* contextMenu(MaterialLayerRow* row);

    QSize sizeHint() const override;
    // Any width the library column gives; all rows high.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    // The rows' texts in the display language, and a number that changes with it.
    int languageEpoch() const { return languageEpoch_; }
    const QString& rowToolTip() const { return rowToolTip_; }
    const QString& selectionText(bool selected) const { return selected ? selectedText_ : notSelectedText_; }

    // Pointer input of the rows, in global coordinates.
    void rowPressed(MaterialLayerRow* row, QPointF global);
    void rowMoved(MaterialLayerRow* row, QPointF global);
    void rowReleased(MaterialLayerRow* row, QPointF global);

  protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();
    void placeRows();
    void showLanguage();
    bool ownsMaterial(const Uuid& id) const;
    void endDrag();

    EditorStore& store_;
    QWidget* header_;
    QLabel* headerIcon_;
    QLabel* headerText_;
    QWidget* dropLine_;
    std::vector<MaterialLayerRow*> rows_; // kept and reused; the first `shown_` are in use
    std::size_t shown_ = 0;
    std::vector<Uuid> ids_;
    std::optional<Uuid> clipID_;
    std::optional<MaterialLayerDrag> drag_;
    // The press that may become a drag or a tap.
    MaterialLayerRow* pressed_ = nullptr;
    QPointF pressPoint_;
    bool moved_ = false;
    int languageEpoch_ = 0;
    QString rowToolTip_;
    QString selectedText_;
    QString notSelectedText_;
};

// One row of the list. Painted by itself; its pointer input goes to the list.
class MaterialLayerRow : public QWidget {
    Q_OBJECT

  public:
    MaterialLayerRow(MaterialLayerLibraryView& list, QWidget* parent);

    // The material shown: its id and kind (the row keeps no copy of it: a tracked material's
    // samples would be held once more per row).
    const Uuid& graphicID() const { return id_; }
    GraphicKind kind() const { return kind_; }
    bool own() const { return own_; }
    bool selected() const { return selected_; }
    bool dragged() const { return dragged_; }
    QString name() const;
    // In place: the material, whether the current clip holds it, whether it is selected.
    void setMaterial(const Graphic& graphic, bool own, bool selected);
    void setDragged(bool dragged);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    MaterialLayerLibraryView& list_;
    Uuid id_;
    GraphicKind kind_ = GraphicKind::ring;
    std::string name_; // materialLayerName
    bool shown_ = false;
    bool own_ = true;
    bool selected_ = false;
    bool dragged_ = false;
    int languageEpoch_ = 0; // of the list, when the texts were set
};

// The layer section of the inspector: "Layer order", the selected material's place from the
// front, and the four moves in two columns.
class MaterialLayerInspector : public QWidget {
    Q_OBJECT

  public:
    explicit MaterialLayerInspector(EditorStore& store, QWidget* parent = nullptr);

    QToolButton* button(MaterialLayerAction action) const;
    QString position() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    // Two buttons to a row while each has the room for its widest word, else one to a row.
    void arrangeButtons();

    EditorStore& store_;
    QLabel* title_;
    QLabel* position_;
    QGridLayout* grid_ = nullptr;
    int columns_ = 2;
    std::vector<QToolButton*> buttons_; // in the order of the actions
};

} // namespace zb
