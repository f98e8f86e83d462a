#pragma once

// The route panel of a selected player movement: the route style, adding points, the right
// angle and one row per numbered point with its delete button. It keeps no state of its own and
// reads the selected material on every store change.

#include <QWidget>

class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zb {

class EditorStore;

class PlayerMovementPathInspector : public QWidget {
    Q_OBJECT

  public:
    explicit PlayerMovementPathInspector(EditorStore& store, QWidget* parent = nullptr);

    // Whether it shows anything: a player movement is selected.
    static bool shows(const EditorStore& store);
    void refresh();

  private:
    EditorStore& store_;
    QWidget* body_ = nullptr;
    QLabel* heading_ = nullptr;
    QButtonGroup* styles_ = nullptr;
    QWidget* shaped_ = nullptr; // what only a curve or corners route shows
    QPushButton* add_ = nullptr;
    QPushButton* rightAngle_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace zb
