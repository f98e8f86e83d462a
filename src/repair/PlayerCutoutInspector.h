#pragma once

// The inspector blocks of the materials that work on one player's cut-out: erase (the player
// removed and the ground behind him repaired) and glow (a glowing outline). Both tell how the
// cut-out the preview prepares stands and open the refinement sheet; neither keeps state of its
// own. Made to move whole into the player sections of the inspector column later.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace zb {

class EditorStore;

class PlayerEraseControls : public QWidget {
    Q_OBJECT

  public:
    explicit PlayerEraseControls(EditorStore& store, QWidget* parent = nullptr);

    static bool shows(const EditorStore& store);
    void refresh();

  private:
    EditorStore& store_;
    QLabel* method_ = nullptr;
    QWidget* preparing_ = nullptr;
    QLabel* preparingText_ = nullptr;
    QLabel* failed_ = nullptr;
    QPushButton* refine_ = nullptr;
    QLabel* corrections_ = nullptr;
};

class PlayerGlowControls : public QWidget {
    Q_OBJECT

  public:
    explicit PlayerGlowControls(EditorStore& store, QWidget* parent = nullptr);

    static bool shows(const EditorStore& store);
    void refresh();

  private:
    EditorStore& store_;
    QLabel* widthText_ = nullptr;
    QSlider* width_ = nullptr;
    QLabel* intensityText_ = nullptr;
    QSlider* intensity_ = nullptr;
    QLabel* outline_ = nullptr;
    QPushButton* refine_ = nullptr;
    QLabel* corrections_ = nullptr;
};

} // namespace zb
