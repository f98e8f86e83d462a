#pragma once

// The laser wall (a translucent wall on a base line whose top can be raised by hand) and the
// line-and-space material (a line with a darkened area on one side).

#include "inspector/MaterialSection.h"

class QButtonGroup;
class QLabel;
class QPushButton;

namespace zb {

class SectionSlider;

class LaserWallSection : public SectionRule<LaserWallSection> {
  public:
    explicit LaserWallSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QPushButton* extend_ = nullptr;
    QPushButton* resetTop_ = nullptr;
    QLabel* heightText_ = nullptr;
    SectionSlider* height_ = nullptr;
    QLabel* heightHint_ = nullptr;
    QLabel* fillText_ = nullptr;
    SectionSlider* fill_ = nullptr;
};

class LineAndSpaceSection : public SectionRule<LineAndSpaceSection> {
  public:
    explicit LineAndSpaceSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QWidget* sideRows_ = nullptr;
    QLabel* sideLabel_ = nullptr;
    QButtonGroup* side_ = nullptr;
    QLabel* sideHint_ = nullptr;
    QLabel* pointsHint_ = nullptr;
    QLabel* darknessText_ = nullptr;
    SectionSlider* darkness_ = nullptr;
    QLabel* falloffText_ = nullptr;
    SectionSlider* falloff_ = nullptr;
    QLabel* widthText_ = nullptr;
    SectionSlider* width_ = nullptr;
};

} // namespace zb
