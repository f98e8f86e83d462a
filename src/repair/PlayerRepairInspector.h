#pragma once

// The inspector section of an erase or move material that controls how the filmed player is
// hidden: the switch, what the repair does now, the ground to copy from, and a pitch cover cut by
// hand with its soft edge. It holds no state of its own: every row is read from the store, every
// control calls a store command.

#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

namespace zb {

class EditorStore;
class WrappingToggle;

class PlayerRepairInspector : public QWidget {
    Q_OBJECT

  public:
    explicit PlayerRepairInspector(EditorStore& store, QWidget* parent = nullptr);

    // Whether the section shows anything: a move or erase material is selected.
    static bool shows(const EditorStore& store);
    void refresh();

  private:
    void setErasing(bool on);
    void setFeather(int sliderValue);

    EditorStore& store_;
    WrappingToggle* erase_ = nullptr;
    QWidget* rows_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* modeHint_ = nullptr;
    QPushButton* cancelCrop_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* cancelChoosing_ = nullptr;
    QPushButton* chooseGround_ = nullptr;
    QPushButton* automaticGround_ = nullptr;
    QPushButton* cutCover_ = nullptr;
    QWidget* coverRows_ = nullptr;
    QLabel* featherLabel_ = nullptr;
    QSlider* feather_ = nullptr;
    QLabel* featherHint_ = nullptr;
    QPushButton* adjust_ = nullptr;
    QPushButton* automaticRepair_ = nullptr;
};

} // namespace zb
