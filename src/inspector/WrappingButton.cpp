#include "inspector/WrappingButton.h"

#include "app/StudioDesign.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// The size of `title` on its lines as given, measured as `brokenTitle` measures a line, so that
// a button given the width of its title keeps the title on one line.
QSize titleSize(const QString& title, const QFont& font, const QFontMetrics& metrics) {
    const QString shown = title.isEmpty() ? QStringLiteral("X") : title;
    qreal widest = 0;
    for (const QString& line : shown.split(QLatin1Char('\n'))) {
        QTextLayout layout(line, font);
        layout.beginLayout();
        if (QTextLine laid = layout.createLine(); laid.isValid()) {
            laid.setLineWidth(1e6);
            widest = std::max(widest, laid.naturalTextWidth());
        }
        layout.endLayout();
    }
    return {int(std::ceil(widest)), metrics.size(Qt::TextShowMnemonic, shown).height()};
}

} // namespace

WrappingButton::WrappingButton(QWidget* parent) : QPushButton(parent) {
    // Taller than one line where the title wraps: the height follows the width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrappingButton::sizeFor(const QString& title) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = title;
    QSize content = titleSize(title, font(), fontMetrics());
    // An icon stands before the title and takes its width, as QPushButton measures it.
    if (!option.icon.isNull()) content.rwidth() += option.iconSize.width() + 4;
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

namespace {

// `title` broken into lines no wider than `room`, at word boundaries where it can.
QString brokenTitle(const QString& title, const QFont& font, int room) {
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList broken;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        broken << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return broken.join('\n');
}

// The title of a button `width` wide broken into lines, where `sizeFor` gives the button's size
// for a title: the room for the title is what the style leaves inside the button's frame.
template <class SizeFor>
QString wrappedTitle(const QString& title, const QFont& font, const QFontMetrics& metrics, int width,
                     const SizeFor& sizeFor) {
    // Measured on a title wider than any least width the style gives a button.
    const QString wide(64, QLatin1Char('X'));
    const int room = std::max(1, width - (sizeFor(wide).width() - titleSize(wide, font, metrics).width()));
    return brokenTitle(title, font, room);
}

// The widest part of `title` that is not broken between words: a word, or in Japanese a
// character or two.
QString widestWord(const QString& title, const QFont& font) {
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QString widest;
    qreal width = -1;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(0);
        if (line.naturalTextWidth() > width) {
            width = line.naturalTextWidth();
            widest = title.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return widest;
}

// Wide enough for the title's widest word, so that a layout that can give the button that
// much breaks the title between words only; one line high.
template <class SizeFor> QSize narrowestSize(const QString& title, const QFont& font, const SizeFor& sizeFor) {
    const int word = sizeFor(widestWord(title, font)).width();
    return {std::max(sizeFor(QStringLiteral("XXXX")).width(), word), sizeFor(QString()).height()};
}

} // namespace

QString WrappingButton::lines(int width) const {
    return wrappedTitle(text(), font(), fontMetrics(), width,
                        [this](const QString& t) { return sizeFor(t); });
}

int WrappingButton::heightForWidth(int width) const {
    return sizeFor(lines(width)).height();
}

QSize WrappingButton::sizeHint() const {
    return sizeFor(text());
}

QSize WrappingButton::minimumSizeHint() const {
    return narrowestSize(text(), font(), [this](const QString& t) { return sizeFor(t); });
}

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = lines(width());
    painter.drawControl(QStyle::CE_PushButton, option);
}

WrappingToolButton::WrappingToolButton(QWidget* parent) : QToolButton(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrappingToolButton::sizeFor(const QString& title) const {
    // As QToolButton measures itself, for a title of our choosing.
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = title;
    const QFontMetrics metrics = fontMetrics();
    QSize content;
    if (option.toolButtonStyle != Qt::ToolButtonTextOnly) content = option.iconSize;
    if (option.toolButtonStyle != Qt::ToolButtonIconOnly) {
        QSize text = titleSize(title, font(), metrics);
        text.rwidth() += 2 * metrics.horizontalAdvance(' ');
        if (option.toolButtonStyle == Qt::ToolButtonTextOnly)
            content = text;
        else
            content = {content.width() + 4 + text.width(), std::max(content.height(), text.height())};
    }
    option.rect.setSize(content);
    return style()->sizeFromContents(QStyle::CT_ToolButton, &option, content, this);
}

QString WrappingToolButton::lines(int width) const {
    return wrappedTitle(text(), font(), fontMetrics(), width,
                        [this](const QString& t) { return sizeFor(t); });
}

int WrappingToolButton::heightForWidth(int width) const {
    return sizeFor(lines(width)).height();
}

QSize WrappingToolButton::sizeHint() const {
    return sizeFor(text());
}

QSize WrappingToolButton::minimumSizeHint() const {
    return narrowestSize(text(), font(), [this](const QString& t) { return sizeFor(t); });
}

void WrappingToolButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = lines(width());
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

WrappingToggle::WrappingToggle(QWidget* parent, const char* name) : QWidget(parent) {
    setObjectName(QString::fromLatin1(name) + QStringLiteral("Row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    box_ = new QCheckBox(this);
    box_->setObjectName(name);
    row->addWidget(box_, 0, Qt::AlignTop);
    title_ = new QLabel(this);
    title_->setWordWrap(true);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(box_->font());
    title_->installEventFilter(this);
    row->addWidget(title_, 1);
}

void WrappingToggle::setText(const QString& text) {
    title_->setText(text);
    box_->setAccessibleName(text);
    // A check box with this title on one line: the box as tall as it, so that its mark stands
    // where that check box puts it, and the title with the room it has above and below its line
    // (further lines add their height).
    QStyleOptionButton option;
    option.initFrom(box_);
    option.text = text;
    const int line =
        box_->style()->itemTextRect(box_->fontMetrics(), QRect(), Qt::TextShowMnemonic, false, text).height();
    const int titled =
        std::max(box_->style()->sizeFromContents(QStyle::CT_CheckBox, &option, QSize(1, line), box_).height(),
                 box_->minimumSizeHint().height());
    box_->setFixedHeight(titled);
    const int above = std::max(0, titled - line) / 2;
    title_->setContentsMargins(0, above, 0, std::max(0, titled - line - above));
}

bool WrappingToggle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_ && event->type() == QEvent::MouseButtonRelease && box_->isEnabled() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        box_->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

WrappingButton* wrappingButton(QWidget* parent, const char* name, std::function<void()> action) {
    auto* button = new WrappingButton(parent);
    button->setObjectName(name);
    Studio::setButtonStyle(button, Studio::ButtonKind::ordinary);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

} // namespace zb
