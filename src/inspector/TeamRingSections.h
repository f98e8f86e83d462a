#pragma once

// The visible parts of a team ring (member rings, joining line, filled area) and the entrance
// of every kind that animates in.

#include "inspector/MaterialSection.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace zb {

class WrappingToggle;

class TeamRingPartsSection : public SectionRule<TeamRingPartsSection> {
  public:
    explicit TeamRingPartsSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    WrappingToggle* rings_ = nullptr;
    WrappingToggle* line_ = nullptr;
    WrappingToggle* fill_ = nullptr;
    QLabel* hint_ = nullptr;
};

class EntranceSection : public SectionRule<EntranceSection> {
  public:
    explicit EntranceSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    WrappingToggle* enabled_ = nullptr;
    QWidget* details_ = nullptr;
    QLabel* styleLabel_ = nullptr;
    QComboBox* style_ = nullptr;
    QLabel* explanation_ = nullptr;
    QPushButton* preview_ = nullptr;
    QLabel* continues_ = nullptr;
};

} // namespace zb
