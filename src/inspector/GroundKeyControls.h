#pragma once

// The inspector block that sets up pitch keying: picking the grass colour on the viewer, the
// sampled colour, the clip's colour count, reset and edge softness, the keying strength and the
// switch that keys the clip's grass away. One block is placed in several panels (the video
// clip's pitch-keying group, the protection brush, the placement of a moved player, the
// movement and erase sections); each reads the store whenever it shows.
//
// With a cut-out material selected (glow, move, erase) the strength is the material's and the
// clip-only rows hide; an erase material shows a hint in place of the protect switch.
// Main thread only.

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace zb {

class EditorStore;

class WrappingToggle;

class GroundKeyControls : public QWidget {
    Q_OBJECT

  public:
    explicit GroundKeyControls(EditorStore& store, QWidget* parent = nullptr);

    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QSlider* slider(QWidget* parent, const char* name, double low, double high,
                    void (*write)(EditorStore&, double));
    void showTexts();

    EditorStore& store_;
    QLabel* title_ = nullptr;
    QPushButton* pick_ = nullptr;
    QWidget* sampled_ = nullptr;
    QWidget* swatch_ = nullptr;
    QLabel* sampledText_ = nullptr;
    QWidget* clipRows_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* reset_ = nullptr;
    QLabel* softnessText_ = nullptr;
    QSlider* softness_ = nullptr;
    QLabel* strengthText_ = nullptr;
    QSlider* strength_ = nullptr;
    QLabel* eraseHint_ = nullptr;
    WrappingToggle* protect_ = nullptr;
    QLabel* protectHint_ = nullptr;
};

} // namespace zb
