#pragma once

// The controls the material sections of the inspector are built from, with the editing rules
// they share:
//   - a slider gesture (press to release) is one undo step while the material follows the slider
//     live; a key step or a click on the groove is a step of its own (the inspector column binds
//     every slider to the store's control gesture, store/ControlGesture.h);
//   - a text field changes its material as the user types and is one undo step per editing
//     session (until Return or the focus leaves); a store change does not replace what the user
//     is typing into the material still selected, so neither the cursor nor an input-method
//     composition is lost, but text cut at the field's limit goes at once and a material selected
//     meanwhile shows its own text;
//   - labels that may show project texts show them as plain text.
// Main thread only, as the store.

#include "app/StudioDesign.h"
#include "model/GraphicKind.h"
#include "model/Primitives.h"
#include "store/ControlGesture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStringList>

#include <array>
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

// A stored colour as the inspector shows it: its first three components, clamped, and white when
// it has fewer (a picked colour is stored through studioRGB).
QColor shownColor(const RGB& rgb);

// The whole number a value reads as: cut toward zero, except that a value a hair from a whole
// number shows that number. A slider's positions give values such as 0.19999999999999996 for
// 0.2, whose per cent would otherwise read one less than the one set. 0 for a value that is
// not a number.
long long shownWhole(double value);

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
// session ends. A change made meanwhile by something else (which took its own step) splits it, so
// what is typed afterwards is a step of its own and undo never takes back the other change with
// it. The session belongs to the material it began on: text typed after the selection moved on
// (into a field still showing the material before) is not written.
class TypingSession {
  public:
    // Runs `write`, the session's edits of the selected material; false when it did not run.
    bool write(EditorStore& store, const std::function<void()>& write);
    void finish() { gesture_.finish(); }
    // Typing goes on into the material it began on.
    bool running() const { return gesture_.running(); }

  private:
    ControlGesture gesture_;
};

// A one-line text field writing the typed text, cut to its first `limit` characters (no limit
// when 0), through `write`.
class SectionLineEdit : public QLineEdit {
    Q_OBJECT

  public:
    SectionLineEdit(EditorStore& store, const char* name, int limit,
                    std::function<void(Graphic&, const std::string&)> write, QWidget* parent);
    // Shows the stored text unless the user is typing into the material it belongs to.
    void showText(const std::string& text);

  protected:
    void inputMethodEvent(QInputMethodEvent* event) override;

  private:
    EditorStore& store_;
    int limit_;
    std::function<void(Graphic&, const std::string&)> write_;
    TypingSession session_;
    bool composing_ = false;
};

// A text box that grows with its lines; its editing session ends when the focus leaves it.
class SectionTextEdit : public QPlainTextEdit {
    Q_OBJECT

  public:
    SectionTextEdit(EditorStore& store, const char* name, int limit,
                    std::function<void(Graphic&, const std::string&)> write, QWidget* parent);
    void showText(const std::string& text);
    QSize sizeHint() const override;

  protected:
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

  private:
    void typed();
    void replaceText(const QString& text);
    void fitHeight();

    EditorStore& store_;
    int limit_;
    std::function<void(Graphic&, const std::string&)> write_;
    TypingSession session_;
    bool composing_ = false;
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
// Shows `texts` as the picker's rows with the row `index` chosen, without reporting it. The rows
// are made again only when their number changes and otherwise only re-titled where a text
// differs, so a store change (a job's progress) leaves an open list alone.
void showChoices(QComboBox* picker, const QStringList& texts, int index);
// Shows the five dash patterns of `linePatternChoices` with `pattern` chosen.
void showPatternChoices(QComboBox* picker, LinePattern pattern);

} // namespace zb
