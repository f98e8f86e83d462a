#pragma once

// The inspector page of a selected name material: for now only the way to its player's
// portrait, the button that opens the player library to change it.

#include <QWidget>

class QPushButton;

namespace zb {

class EditorStore;

class NameMaterialInspector : public QWidget {
    Q_OBJECT

  public:
    explicit NameMaterialInspector(EditorStore& store, QWidget* parent = nullptr);

    // Whether the page is the one to show: a name material is selected.
    static bool shows(const EditorStore& store);
    void update();

  private:
    EditorStore& store_;
    QPushButton* choosePlayer_ = nullptr;
};

} // namespace zb
