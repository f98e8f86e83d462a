/*
 * Supplies the controls of the inspector's sections and the functions that show values in them. A
 * user's change travels from the control through the caller's write function into
 * store.editGraphic; sectionButton instead runs the action it is given. The show functions go the
 * other way and block the control's signals, so displaying a value does not edit the material.
 * Text fields add a TypingSession, which ties a run of keystrokes to the material it began on. The
 * controls hold the store by reference, so it must outlive them.
 */
#include "inspector/SectionControls.h"

#include "app/StudioColorWell.h"
#include "app/StudioRGB.h"
#include "inspector/FittingPicker.h"
#include "inspector/SegmentRow.h"
#include "inspector/WrappingButton.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace zb {

// Counts what a reader sees as characters, so an emoji made of several code points counts once and
// is not split. With limit 2, "abc" stops at boundary 2 and gives "ab", while "ab" comes back
// untouched. A limit of 0 or less leaves nothing of the text.
std::string firstCharacters(const std::string& utf8, int limit) {
    const QString text = toQString(utf8);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Grapheme, text);
    int kept = 0;
    qsizetype end = 0;
    while (kept < limit) {
        const qsizetype next = breaks.toNextBoundary();
        if (next < 0) return utf8; // the whole text fits
        end = next;
        ++kept;
    }
    return end >= text.size() ? utf8 : fromQString(text.left(end));
}

// The order matters: showPatternChoices uses a pattern's position here as its row in the picker.
const std::array<std::pair<LinePattern, const char*>, 5>& linePatternChoices() {
    static const std::array<std::pair<LinePattern, const char*>, 5> choices{{
        {LinePattern::solid, "実線"},
        {LinePattern::dotted, "丸い点線"},
        {LinePattern::shortDash, "短い破線"},
        {LinePattern::longDash, "長い破線"},
        {LinePattern::dashDot, "一点鎖線"},
    }};
    return choices;
}

QColor shownColor(const RGB& rgb) {
    // A colour with fewer than three components is shown as white. Otherwise each one is brought
    // into 0 to 1, so 1.4 becomes 1 and a NaN becomes 0.
    if (rgb.size() < 3) return Qt::white;
    const auto c = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(float(c(rgb[0])), float(c(rgb[1])), float(c(rgb[2])));
}

long long shownWhole(double value) {
    // Far above the error of a slider's arithmetic, far below a hundredth of a shown unit.
    constexpr double tolerance = 1e-6;
    if (!std::isfinite(value)) return 0;
    const double whole = std::round(value);
    // Cuts toward zero, except where the value is a whole number but for rounding error: 2.9999999
    // gives 3, while 2.7 gives 2 and -2.7 gives -2.
    return static_cast<long long>(std::abs(value - whole) < tolerance ? whole : std::trunc(value));
}

QLabel* sectionLabel(QWidget* parent, const char* name, Studio::TextStyle style) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Keeps text that contains angle brackets from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Studio::font(style));
    return label;
}

QLabel* secondaryLabel(QWidget* parent, const char* name, Studio::TextStyle style) {
    QLabel* label = sectionLabel(parent, name, style);
    Studio::setTextRole(label, Studio::TextRole::secondary);
    return label;
}

// ---------------------------------------------------------------- slider

SectionSlider::SectionSlider(EditorStore& store, const char* name, double low, double high, int steps,
                             std::function<void(Graphic&, double)> write, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), store_(store), low_(low), high_(high), write_(std::move(write)) {
    setObjectName(name);
    // The slider moves in whole positions from 0 to steps, which valueAt and positionOf map to and
    // from the range low to high. The page step below is a tenth of that, but at least 1 so that
    // paging still moves a short slider.
    setRange(0, steps);
    setPageStep(std::max(1, steps / 10));
    connect(this, &QSlider::valueChanged, this, [this](int position) { deliver(position); });
}

double SectionSlider::valueAt(int position) const {
    // With no steps there is nothing to divide by, so the low end stands for the whole range.
    // Otherwise, from 0.5 to 2.5 in 100 steps, position 25 gives 1.0.
    if (maximum() <= 0) return low_;
    return low_ + (high_ - low_) * double(position) / double(maximum());
}

int SectionSlider::positionOf(double value) const {
    if (high_ <= low_) return 0;
    // Rounds to the nearest position, so one turned into a value comes back as itself. In the same
    // range 1.013 falls at 25.65 and gives 26; values outside the range stop at its ends.
    const double at = std::round((value - low_) / (high_ - low_) * maximum());
    return int(std::clamp(at, 0.0, double(maximum())));
}

void SectionSlider::showValue(double value) {
    // A drag is not disturbed by the store's answer to it. The blocker keeps rounding out of the
    // material: 1.013 shown at position 26 would otherwise be written back as 1.02.
    if (isSliderDown()) return;
    const QSignalBlocker quiet(this);
    setValue(positionOf(value));
}

void SectionSlider::deliver(int position) {
    const double value = valueAt(position);
    store_.editGraphic([this, value](Graphic& g) { write_(g, value); });
}

// ---------------------------------------------------------------- text fields

bool TypingSession::write(EditorStore& store, const std::function<void()>& write) {
    // resume fails either because no gesture has begun, and then one is started, or because the
    // selection changed under it. In the second case the write is dropped and false returned, so
    // text typed for one material does not land in another.
    if (!gesture_.resume()) {
        // Begun on a material no longer selected: the field still shows that material's text.
        if (gesture_.begun()) {
            gesture_.finish();
            return false;
        }
        gesture_.begin(store);
    }
    write();
    // The gesture is released but not finished, so the next keystroke can resume it; finish is
    // what ends it.
    gesture_.release();
    return true;
}

namespace {

// The typed text as the field stores it: cut to its limit.
std::string keptText(const QString& typed, int limit) {
    const std::string text = fromQString(typed);
    // A limit of 0 or less means unlimited here, which also keeps firstCharacters from emptying
    // the text.
    return limit > 0 ? firstCharacters(text, limit) : text;
}

} // namespace

SectionLineEdit::SectionLineEdit(EditorStore& store, const char* name, int limit,
                                 std::function<void(Graphic&, const std::string&)> write, QWidget* parent)
    : QLineEdit(parent), store_(store), limit_(limit), write_(std::move(write)) {
    setObjectName(name);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string kept = keptText(text, limit_);
        const bool written =
            session_.write(store_, [&] { store_.editGraphic([&](Graphic& g) { write_(g, kept); }); });
        // What the limit cut off goes from the field at once.
        const QString shown = toQString(kept);
        // The field is left alone when the write was dropped, and during input method composition,
        // where replacing the text would break off the composition.
        if (written && !composing_ && shown != text) {
            const QSignalBlocker quiet(this);
            const int cursor = cursorPosition();
            setText(shown);
            // setText moves the cursor to the end, so it is put back. With limit 3, typing X after
            // the a of "abc" gives "aXb" and the cursor stays behind the X.
            setCursorPosition(std::min(cursor, int(shown.size())));
        }
    });
    connect(this, &QLineEdit::editingFinished, this, [this] { session_.finish(); });
}

void SectionLineEdit::showText(const std::string& text) {
    // While the user types, the store's echo of the text must not replace what is in the field.
    if (composing_ || (hasFocus() && session_.running())) return;
    // Typing for a material no longer selected has ended; the next keystroke is this one's.
    session_.finish();
    const QString shown = toQString(text);
    // Setting equal text again would still move the cursor and clear the field's undo history.
    if (this->text() == shown) return;
    const QSignalBlocker quiet(this);
    setText(shown);
}

void SectionLineEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Set before the base class handles the event, because that may emit the edit signal whose
    // handler reads it.
    composing_ = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
}

SectionTextEdit::SectionTextEdit(EditorStore& store, const char* name, int limit,
                                 std::function<void(Graphic&, const std::string&)> write, QWidget* parent)
    : QPlainTextEdit(parent), store_(store), limit_(limit), write_(std::move(write)) {
    setObjectName(name);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Unlike textEdited, textChanged also fires when code sets the text, which is why replaceText
    // blocks signals.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { typed(); });
    fitHeight();
}

void SectionTextEdit::typed() {
    fitHeight();
    const QString text = toPlainText();
    const std::string kept = keptText(text, limit_);
    const bool written =
        session_.write(store_, [&] { store_.editGraphic([&](Graphic& g) { write_(g, kept); }); });
    // The write comes first with the shortened text, then the field is brought in line with it.
    if (written && !composing_ && toQString(kept) != text) replaceText(toQString(kept));
}

void SectionTextEdit::showText(const std::string& text) {
    if (composing_ || (hasFocus() && session_.running())) return;
    session_.finish();
    if (toPlainText() != toQString(text)) replaceText(toQString(text));
}

void SectionTextEdit::replaceText(const QString& text) {
    const int cursor = textCursor().position();
    {
        const QSignalBlocker quiet(this);
        setPlainText(text);
        // setPlainText puts the cursor back to the start. It is restored for a field in use, held
        // within the new length.
        if (hasFocus()) {
            QTextCursor kept = textCursor();
            kept.setPosition(std::min(cursor, int(text.size())));
            setTextCursor(kept);
        }
    }
    // With signals blocked typed did not run, so the height has to be fitted here.
    fitHeight();
}

QSize SectionTextEdit::sizeHint() const {
    const int lines = std::max(1, int(document()->lineCount()));
    // Three lines at a spacing of 16, a frame of 1 and a document margin of 4 make 48 + 2 + 8 + 2
    // = 60. An empty field keeps the height of one line.
    const int height = lines * fontMetrics().lineSpacing() + 2 * frameWidth() +
                       int(std::ceil(2 * document()->documentMargin())) + 2;
    return {QPlainTextEdit::sizeHint().width(), height};
}

void SectionTextEdit::fitHeight() {
    setFixedHeight(sizeHint().height());
}

void SectionTextEdit::focusOutEvent(QFocusEvent* event) {
    // QPlainTextEdit has no editingFinished signal, so losing the focus ends the typing session.
    session_.finish();
    QPlainTextEdit::focusOutEvent(event);
}

void SectionTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    composing_ = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

// ---------------------------------------------------------------- buttons, pickers, colours

WrappingToggle* sectionToggle(EditorStore& store, QWidget* parent, const char* name,
                              std::function<void(Graphic&, bool)> write) {
    auto* toggle = new WrappingToggle(parent, name);
    QCheckBox* box = toggle->box();
    // clicked comes from the user and not from setChecked, so showing a value does not write it.
    QObject::connect(box, &QCheckBox::clicked, box, [&store, write = std::move(write)](bool on) {
        store.editGraphic([&](Graphic& g) { write(g, on); });
    });
    return toggle;
}

QPushButton* sectionButton(QWidget* parent, const char* name, std::function<void()> action) {
    // Titles such as "choose player image" or "extend above the frame" are longer than the
    // narrowest column is wide in either language: they break onto lines instead of being cut.
    return wrappingButton(parent, name, std::move(action));
}

QComboBox* sectionPicker(EditorStore& store, QWidget* parent, const char* name,
                         std::function<void(Graphic&, int)> write) {
    auto* picker = new FittingPicker(parent);
    picker->setObjectName(name);
    // activated is emitted for a user's choice, not when code sets the index.
    QObject::connect(picker, &QComboBox::activated, picker, [&store, write = std::move(write)](int index) {
        store.editGraphic([&](Graphic& g) { write(g, index); });
    });
    return picker;
}

QButtonGroup* sectionSegments(EditorStore& store, QWidget* parent, QLayout* into, const char* name, int count,
                              std::function<void(Graphic&, int)> write) {
    // The ids run from 0 to count - 1 and reach write unchanged, so their order is the caller's
    // meaning. The parent owns the group; pressing the segment already chosen writes its value
    // again.
    auto* group = new QButtonGroup(parent);
    group->setExclusive(true);
    // Side by side where their titles fit, else one under the other.
    auto* row = new SegmentRow(parent);
    for (int id = 0; id < count; ++id) {
        auto* b = new QToolButton(row);
        b->setObjectName(QString::fromLatin1(name) + QString::number(id));
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(b, id);
        row->addSegment(b);
    }
    into->addWidget(row);
    row->spaceAs(into);
    QObject::connect(group, &QButtonGroup::idClicked, parent, [&store, write = std::move(write)](int id) {
        store.editGraphic([&](Graphic& g) { write(g, id); });
    });
    return group;
}

StudioColorWell* sectionColorRow(EditorStore& store, QWidget* parent, const char* name,
                                 std::optional<RGB> Graphic::*field) {
    return new StudioColorWell(
        name,
        [&store, field](const QColor& c) {
            // The member pointer lets one function serve different optional colours of a Graphic.
            // A pick gives the field a value and cannot clear it; a colour that does not convert
            // leaves it alone.
            if (const auto rgb = studioRGB(c))
                store.editGraphic([field, &rgb](Graphic& g) { g.*field = *rgb; });
        },
        parent);
}

void showChecked(QAbstractButton* button, bool checked) {
    // Blocks the button's own signals; an exclusive group still unchecks its other button.
    const QSignalBlocker quiet(button);
    button->setChecked(checked);
}

void showChecked(WrappingToggle* toggle, bool checked) {
    showChecked(toggle->box(), checked);
}

void showIndex(QComboBox* picker, int index) {
    const QSignalBlocker quiet(picker);
    picker->setCurrentIndex(index);
}

void showChoices(QComboBox* picker, const QStringList& texts, int index) {
    const QSignalBlocker quiet(picker);
    // The list is rebuilt when the number of rows differs. Otherwise just the changed texts are
    // replaced, so a language change keeps the rows and the current index.
    if (picker->count() != texts.size()) {
        picker->clear();
        picker->addItems(texts);
    } else {
        for (int row = 0; row < texts.size(); ++row)
            if (picker->itemText(row) != texts[row]) picker->setItemText(row, texts[row]);
    }
    if (picker->currentIndex() != index) picker->setCurrentIndex(index);
}

void showPatternChoices(QComboBox* picker, LinePattern pattern) {
    QStringList names;
    int index = 0;
    for (const auto& [choice, name] : linePatternChoices()) {
        // The number of names gathered so far is the row about to be added, so longDash gives 3. A
        // pattern not in the table shows row 0.
        if (choice == pattern) index = int(names.size());
        names << toQString(L10n::text(name));
    }
    showChoices(picker, names, index);
}

} // namespace zb
