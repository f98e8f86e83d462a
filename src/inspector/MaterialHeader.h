#pragma once

// The first row of the selected material's panel: a picture of the material (its title style's
// symbol, its ring style, or its kind's swatch) and its name, the tracked player's name for a
// tracked material. Main thread only.

#include <QWidget>

class QLabel;

namespace zb {

class EditorStore;
struct Graphic;

class MaterialHeader : public QWidget {
    Q_OBJECT

  public:
    explicit MaterialHeader(EditorStore& store, QWidget* parent = nullptr);

    // The name the header gives the material, in the display language.
    static QString title(const Graphic& material);

    QString shownTitle() const;
    QString shownSubtitle() const;

  private:
    void refresh();

    EditorStore& store_;
    QWidget* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
};

} // namespace zb
