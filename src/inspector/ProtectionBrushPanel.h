#pragma once

// The inspector column's panel while the protection brush is on: ground keying, the clip's
// automatic person detection, the brush's mode and width, the number of strokes with an undo of
// the last, and the button that ends the brush. Keeps no state of its own. Main thread only.

#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace zb {

class EditorStore;
class SegmentRow;

class ProtectionBrushPanel : public QWidget {
    Q_OBJECT

  public:
    explicit ProtectionBrushPanel(EditorStore& store, QWidget* parent = nullptr);

    // The ground key controls under the title, made once by their feature.
    void setGroundKeyFactory(const std::function<QWidget*(EditorStore&)>& make);

    QStringList shownNames() const;

  private:
    void refresh();
    void showTexts();

    EditorStore& store_;
    QLabel* title_ = nullptr;
    QWidget* groundKey_ = nullptr;
    QCheckBox* automatic_ = nullptr;
    QLabel* modeLabel_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    SegmentRow* modeRow_ = nullptr;
    QLabel* widthLabel_ = nullptr;
    QSlider* width_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* done_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace zb
