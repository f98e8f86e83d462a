#pragma once

// The speed section of one video clip: the current speed, six presets, a typed percentage with
// Apply, the hint and the silent-export note, and the length the clip would have at the typed
// speed. Shown in the timeline's custom speed popover (and wherever a clip panel wants it).
// Holds no document data: the typed text is its only state, rewritten from the clip whenever
// the clip's speed changes. Main thread only.

// Qt first: moc cannot read the standard headers Uuid.h pulls in before a Qt header has set up
// its definitions.
#include <QWidget>

#include "model/Uuid.h"

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zb {

class EditorStore;

class ClipSpeedControls : public QWidget {
    Q_OBJECT

  public:
    ClipSpeedControls(EditorStore& store, const Uuid& segmentID, std::function<void()> applied = nullptr,
                      QWidget* parent = nullptr);

    void setSegmentID(const Uuid& id);
    // The typed percent, when the field reads as one.
    std::optional<double> typedPercent() const;
    // Applies the typed percent (Return and Apply).
    void applyTyped();

    QLineEdit* field() const { return field_; }
    QPushButton* applyButton() const { return apply_; }
    const std::vector<QPushButton*>& presetButtons() const { return presets_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* durationLabel() const { return duration_; }
    QLabel* currentLabel() const { return current_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    double currentPercent() const;
    void synchronize();
    void showStore();
    void press(double percent);

    EditorStore& store_;
    Uuid segmentID_;
    std::function<void()> applied_;
    std::optional<double> shownPercent_;

    QLabel* title_ = nullptr;
    QLabel* current_ = nullptr;
    std::vector<QPushButton*> presets_;
    QLineEdit* field_ = nullptr;
    QLabel* percentSign_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* note_ = nullptr;
    QWidget* durationRow_ = nullptr;
    QLabel* durationTitle_ = nullptr;
    QLabel* duration_ = nullptr;
};

} // namespace zb
