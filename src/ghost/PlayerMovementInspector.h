#pragma once

// The inspector section of a selected player movement: its cut-out, its route, when and how
// fast it moves, how large it ends, its arrow, how the filmed player at the start is hidden,
// and the preview of the motion. It keeps no state of its own.

#include <QWidget>

class QButtonGroup;
class QLabel;
class QPushButton;
class QSlider;

namespace zb {

class EditorStore;
class PlayerMovementPathInspector;
class WrappingToggle;

class PlayerMovementInspector : public QWidget {
    Q_OBJECT

  public:
    explicit PlayerMovementInspector(EditorStore& store, QWidget* parent = nullptr);

    static bool shows(const EditorStore& store);
    void refresh();

  private:
    EditorStore& store_;
    QLabel* method_ = nullptr;
    QPushButton* refine_ = nullptr;
    QLabel* corrections_ = nullptr;
    QLabel* cutoutStatus_ = nullptr;
    PlayerMovementPathInspector* path_ = nullptr;
    QLabel* delayText_ = nullptr;
    QSlider* delay_ = nullptr;
    QLabel* scaleText_ = nullptr;
    QSlider* scale_ = nullptr;
    WrappingToggle* arrow_ = nullptr;
    QWidget* arrowRows_ = nullptr;
    QLabel* arrowScaleText_ = nullptr;
    QSlider* arrowScale_ = nullptr;
    QLabel* lineTitle_ = nullptr;
    QButtonGroup* line_ = nullptr;
    QLabel* arrowHint_ = nullptr;
    QLabel* tooLong_ = nullptr;
    QLabel* durationTitle_ = nullptr;
    QSlider* duration_ = nullptr;
    QLabel* durationText_ = nullptr;
    QWidget* fadeRows_ = nullptr;
    QLabel* fadeText_ = nullptr;
    QSlider* fade_ = nullptr;
    QPushButton* preview_ = nullptr;
};

} // namespace zb
