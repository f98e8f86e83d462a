#pragma once

// The inspector page of a selected opening title: style, the two texts, the sizes of both lines,
// typeface, text and accent colours, duration, the in/out animation and a button that plays the
// title. Still images and timeline texts are titles too, but have pages of their own.
//
// The page holds no document data: it shows what the store holds whenever the store changes, and
// every control writes one edit of the selected graphic at once (a slider drag is one undo step
// through the column's binding); the duration goes through the title's own duration command.
// Typed text is written when editing finishes, to the title it was typed for, so one typed edit is
// one undo step. Main thread only.

#include "titles/OpeningTitleStyle.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace zb {

class EditorStore;
class StudioColorWell;
class TypedField;
class WrappingToggle;

class OpeningTitleInspector : public QWidget {
    Q_OBJECT

  public:
    explicit OpeningTitleInspector(EditorStore& store, QWidget* parent = nullptr);

    // A title without an image or timeline-text motion is selected.
    static bool shows(const EditorStore& store);
    // The texts' lengths in user-perceived characters.
    static constexpr int titleCharacters = 100;
    static constexpr int subtitleCharacters = 160;

  private:
    void build();
    void showTexts();
    void showStore();
    void fillStylePicker();
    void fillFontPicker();
    void applyText(bool subtitle, const QString& typed);
    void applyDuration(const QString& typed);
    void editSettings(const std::function<void(OpeningTitleSettings&)>& change);

    EditorStore& store_;

    QLabel* styleLabel_ = nullptr;
    QComboBox* style_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLineEdit* title_ = nullptr;
    QWidget* subtitleRow_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    QLineEdit* subtitle_ = nullptr;
    QLabel* mainScaleLabel_ = nullptr;
    QSlider* mainScale_ = nullptr;
    QWidget* subtitleScaleRow_ = nullptr;
    QLabel* subtitleScaleLabel_ = nullptr;
    QSlider* subtitleScale_ = nullptr;
    QLabel* fontLabel_ = nullptr;
    QComboBox* font_ = nullptr;
    QLabel* editHint_ = nullptr;
    StudioColorWell* textColor_ = nullptr;
    StudioColorWell* accentColor_ = nullptr;
    QLabel* durationLabel_ = nullptr;
    QLineEdit* duration_ = nullptr;
    // The texts and the duration go to the title they were typed for (inspector/TypedField.h).
    TypedField* typed_[2] = {};
    TypedField* typedDuration_ = nullptr;
    WrappingToggle* animation_ = nullptr;
    QPushButton* play_ = nullptr;
    QLabel* positionHint_ = nullptr;
    QLabel* spanHint_ = nullptr;
    QLabel* layerNote_ = nullptr;
};

} // namespace zb
