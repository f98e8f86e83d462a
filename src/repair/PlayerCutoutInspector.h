#pragma once

// The inspector page of a selected player material (movement, erase, glow): how its cut-out
// stands, the button that opens the refinement sheet and how many corrections it carries. Made
// to move whole into the player sections of the inspector column later.

#include <QWidget>

class QLabel;
class QPushButton;

namespace zb {

class EditorStore;

class PlayerCutoutInspector : public QWidget {
    Q_OBJECT

  public:
    explicit PlayerCutoutInspector(EditorStore& store, QWidget* parent = nullptr);

    // Whether the page is the one to show: a player material is selected.
    static bool shows(const EditorStore& store);
    void update();

  private:
    EditorStore& store_;
    QLabel* status_ = nullptr;
    QPushButton* refine_ = nullptr;
    QLabel* corrections_ = nullptr;
};

} // namespace zb
