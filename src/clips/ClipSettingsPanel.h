#pragma once

// The settings of the selected clip, shown in the workspace bar's clip-settings popover: the
// clip's zoom and position; for a freeze its display time, the next-step duplicate and the
// person-in-front and perspective switches; for a video clip its speed, IN/OUT marks, keep-range
// and cut; for every clip moving and deleting it. Buttons that change the timeline's structure
// close the panel through `close` after their command ran. Holds no document data: every value
// is re-read from the store when it changes. Main thread only.

// Qt first: moc cannot read the standard headers the model pulls in before a Qt header has set
// up its definitions.
#include <QWidget>

#include "model/Uuid.h"

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zb {

class ClipSpeedControls;
class ClipTransformInspector;
class EditorStore;
class TypedField;

class ClipSettingsPanel : public QWidget {
    Q_OBJECT

  public:
    ClipSettingsPanel(EditorStore& store, std::function<void()> close, QWidget* parent = nullptr);

    // Stores a display time typed into the field (on Return and leaving the field, to the clip it
    // was typed for).
    void commitHold(const QString& text);

    QLabel* heading() const { return heading_; }
    QLineEdit* holdField() const { return hold_; }
    QLabel* marksLabel() const { return marks_; }
    ClipSpeedControls* speedControls() const { return speed_; }

  private:
    void showStore();
    void showLanguage();
    QPushButton* button(const char* name, QWidget* parent, std::function<void()> command, bool closes);

    EditorStore& store_;
    std::function<void()> close_;
    std::optional<Uuid> speedClip_;

    QWidget* body_ = nullptr;
    QLabel* heading_ = nullptr;
    ClipTransformInspector* transform_ = nullptr;
    QWidget* freezeRows_ = nullptr;
    QLabel* holdTitle_ = nullptr;
    QLineEdit* hold_ = nullptr;
    TypedField* typedHold_ = nullptr;
    QPushButton* duplicate_ = nullptr;
    QWidget* freezeSwitches_ = nullptr;
    QCheckBox* playerMask_ = nullptr;
    QLabel* experimental_ = nullptr;
    QCheckBox* perspective_ = nullptr;
    QPushButton* calibrate_ = nullptr;
    QWidget* videoRows_ = nullptr;
    ClipSpeedControls* speed_ = nullptr;
    QPushButton* in_ = nullptr;
    QPushButton* out_ = nullptr;
    QLabel* marks_ = nullptr;
    QPushButton* keepRange_ = nullptr;
    QPushButton* cut_ = nullptr;
    QPushButton* earlier_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* delete_ = nullptr;
};

// "IN 120 / OUT —": the decimal frame of each mark, or "—" when it is unset.
QString clipMarksText(std::optional<std::int64_t> in, std::optional<std::int64_t> out);

} // namespace zb
