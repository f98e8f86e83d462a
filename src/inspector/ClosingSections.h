#pragma once

// The rows that close the selected material's panel, after every kind's own sections: the size
// (a manually tracked material's size at the playhead), the rotation of a material with a motion
// movie, a usage hint chosen by kind and tracking state, the delete button and the clip's
// player protection options. Main thread only.

#include "inspector/MaterialSection.h"

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zb {

class SectionSlider;
class WrappingToggle;

class SizeSection : public SectionRule<SizeSection> {
  public:
    explicit SizeSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);
    // The slider's title for a kind, in the display language.
    static std::string title(GraphicKind kind);

  protected:
    void show(const Graphic& material) override;

  private:
    void showSize(const Graphic& material);

    QLabel* title_ = nullptr;
    SectionSlider* size_ = nullptr;
};

class RotationSection : public SectionRule<RotationSection> {
  public:
    explicit RotationSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* title_ = nullptr;
    SectionSlider* rotation_ = nullptr;
};

class UsageHintSection : public SectionRule<UsageHintSection> {
  public:
    explicit UsageHintSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore&, const Graphic&) { return true; }
    // How to handle the material on the viewer, in the display language.
    static std::string hint(const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* hint_ = nullptr;
};

class DeleteSection : public SectionRule<DeleteSection> {
  public:
    explicit DeleteSection(EditorStore& store, QWidget* parent = nullptr);
    static bool rule(const EditorStore&, const Graphic&) { return true; }

  protected:
    void show(const Graphic& material) override;

  private:
    QPushButton* delete_ = nullptr;
};

class PlayerProtectionSection : public SectionRule<PlayerProtectionSection> {
  public:
    explicit PlayerProtectionSection(EditorStore& store, QWidget* parent = nullptr);
    // Untracked materials of the kinds drawn among the players.
    static bool rule(const EditorStore& store, const Graphic& material);

  protected:
    void show(const Graphic& material) override;

  private:
    QLabel* title_ = nullptr;
    WrappingToggle* automatic_ = nullptr;
    QPushButton* brush_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* undoArea_ = nullptr;
};

} // namespace zb
