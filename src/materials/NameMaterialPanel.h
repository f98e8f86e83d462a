#pragma once

// "NAME SERIES" of the material library: the four layouts of the name material and the button
// that opens the player library. It keeps nothing; it reads the store on every change.

#include "render/NameStyle.h"

#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QPushButton;

namespace zb {

class EditorStore;

// The layout whose row is highlighted: none unless the materials shown are names; then the
// selected name material's layout when it has one, else the pending layout.
std::optional<NameStyle> highlightedNameStyle(const EditorStore& store);

class NameMaterialLibrary : public QWidget {
    Q_OBJECT

  public:
    explicit NameMaterialLibrary(EditorStore& store, QWidget* parent = nullptr);

    void update();

  private:
    void choose(NameStyle style);

    EditorStore& store_;
    QLabel* header_ = nullptr;
    std::array<QPushButton*, 4> rows_{};
    std::array<QLabel*, 4> details_{};
    std::array<QLabel*, 4> symbols_{};
    std::array<bool, 4> symbolSelected_{};
    QPushButton* players_ = nullptr;
};

} // namespace zb
