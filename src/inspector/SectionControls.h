#pragma once

// The controls the material sections of the inspector are built from, with the editing rules
// they share:
//   - a slider gesture (press to release) is one undo step while the material follows the slider
//     live; a key step or a click on the groove is a step of its own (the inspector column binds
//     every slider to the store's control gesture, store/ControlGesture.h);
//   - a text field changes its material as the user types and is one undo step per editing
//     session (until Return or the focus leaves); a store change never replaces the text of a
//     field that has the focus, so neither the cursor nor an input-method composition is lost;
//   - labels that may show project texts show them as plain text.
// Main thread only, as the store.

#include "app/StudioDesign.h"
#include "model/GraphicKind.h"
#include "model/Primitives.h"
#include "store/LiveGestures.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

class QComboBox;
class QPushButton;
class QButtonGroup;
class QLayout;

namespace zb {

class EditorStore;
class StudioColorWell;
class WrappingToggle;
struct Graphic;

// The first `limit` user-perceived characters of a UTF-8 text; a character made of several
// code points (a letter with combining marks, an emoji sequence, a flag) is kept whole or left out.
std::string firstCharacters(const std::string& utf8, int limit);

// The plate, text and outline colours of name and text materials without their own.
inline const RGB plateDefaultRGB{0.03, 0.03, 0.03};
inline const RGB textDefaultRGB{1, 1, 1};
inline const RGB outlineDefaultRGB{0, 0, 0};

// The five dash patterns in their picker order, each with its name (a table text).
const std::array<std::pair<LinePattern, const char*>, 5>& linePatternChoices();

// A stored colour as the inspector shows it (a picked colour is stored through studioRGB).
QColor shownColor(const RGB& rgb);

// A word-wrapping plain-text label in one of the design's text styles.
QLabel* sectionLabel(QWidget* parent, const char* name, Studio::TextStyle style);
QLabel* secondaryLabel(QWidget* parent, const char* name, Studio::TextStyle style);

// A slider over `low`…`high` in `steps` equal positions that writes each delivered value into the
// selected material through `write`.
class SectionSlider : public QSlider {
    Q_OBJECT

  public:
    SectionSlider(EditorStore& store, const char* name, double low, double high, int steps,
                  std::function<void(Graphic&, double)> write, QWidget* parent);

    // The value of the slider's position, and the position nearest to a value (clamped).
    double valueAt(int position) const;
    int positionOf(double value) const;
    double shownValue() const { return valueAt(value()); }
    // Shows `value` without writing it; left alone while the user drags.
    void showValue(double value);

  private:
    void deliver(int position);

    EditorStore& store_;
    double low_;
    double high_;
    std::function<void(Graphic&, double)> write_;
};

// The editing session of a text field: the typed text is written under one undo step until the
// session ends. A change made meanwhile by something else (which took its own step) ends it, so
// what is typed afterwards is a step of its own and undo never takes back the other change with it.
class TypingSession {
  public:
    void write(EditorStore& store, const std::function<void(Graphic&)>& edit);
    void finish() { gesture_.finish(); }

  private:
    LiveGesture gesture_;
    std::uint64_t revision_ = 0; // the document revision after the session's last write
};

// A one-line text field writing the typed text through `write` (which applies any limit).
class SectionLineEdit : public QLineEdit {
    Q_OBJECT

  public:
    SectionLineEdit(EditorStore& store, const char* name,
                    std::function<void(Graphic&, const std::string&)> write, QWidget* parent);
    // Shows the stored text unless the user is editing here.
    void showText(const std::string& text);

  private:
    EditorStore& store_;
    std::function<void(Graphic&, const std::string&)> write_;
    TypingSession session_;
};

// A text box that grows with its lines; its editing session ends when the focus leaves it.
class SectionTextEdit : public QPlainTextEdit {
    Q_OBJECT

  public:
    SectionTextEdit(EditorStore& store, const char* name,
                    std::function<void(Graphic&, const std::string&)> write, QWidget* parent);
    void showText(const std::string& text);
    QSize sizeHint() const override;

  protected:
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void fitHeight();

    EditorStore& store_;
    std::function<void(Graphic&, const std::string&)> write_;
    TypingSession session_;
};

// A check box whose click stores its new state through `write` (one undo step); its title wraps
// where the column is narrow. The check box itself is named `name`.
WrappingToggle* sectionToggle(EditorStore& store, QWidget* parent, const char* name,
                              std::function<void(Graphic&, bool)> write);
// A push button running `action`.
QPushButton* sectionButton(QWidget* parent, const char* name, std::function<void()> action);
// A drop-down list whose chosen row index goes to `write`.
QComboBox* sectionPicker(EditorStore& store, QWidget* parent, const char* name,
                         std::function<void(Graphic&, int)> write);
// `count` exclusive segments in a row, ids 0…count−1, each click going to `write`.
QButtonGroup* sectionSegments(EditorStore& store, QWidget* parent, QLayout* into, const char* name, int count,
                              std::function<void(Graphic&, int)> write);
// A titled colour row writing the picked colour into one optional colour field.
StudioColorWell* sectionColorRow(EditorStore& store, QWidget* parent, const char* name,
                                 std::optional<RGB> Graphic::*field);

// Shows `checked` on a check box without reporting it.
void showChecked(QAbstractButton* button, bool checked);
void showChecked(WrappingToggle* toggle, bool checked);
// Shows the row `index` of a picker without reporting it.
void showIndex(QComboBox* picker, int index);

} // namespace zb
