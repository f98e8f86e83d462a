#pragma once

// The look of a moving arrow: one of the three moving styles, its dash pattern and a replay of
// its drawing. An arrow that still has one of the two older looks keeps it until the user picks
// a moving style. The bend controls follow as a section of their own.

#include "inspector/MaterialSection.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace zb {

class ArrowCurveInspector;

class ArrowStyleSection : public SectionRule<ArrowStyleSection> {
  public:
    explicit ArrowStyleSection(EditorStore& store, QWidget* parent = nullptr);

    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* legacyNote_ = nullptr;
    QLabel* styleLabel_ = nullptr;
    QComboBox* style_ = nullptr;
    // The style picker starts with the no-style row (an arrow in an older look).
    bool offersNoStyle_ = false;
    QLabel* patternLabel_ = nullptr;
    QComboBox* pattern_ = nullptr;
    QLabel* drawPassNote_ = nullptr;
    QPushButton* preview_ = nullptr;
};

// The bend of a straight or simple arrow; a drag of its slider is one undo step.
class ArrowBendSection : public SectionRule<ArrowBendSection> {
  public:
    explicit ArrowBendSection(EditorStore& store, QWidget* parent = nullptr);

    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    ArrowCurveInspector* bend_ = nullptr;
};

} // namespace zb
