/*
 * Draws arrow caps in miniature and lets the user pick one from a grid of checkable cells. The
 * selector owns the selection: a click stores the cap, presents every cell again and then emits
 * selectionChanged, while setSelection does the same without the signal. Presenting a cell sets
 * its checked state, the colour of its miniature, its name and its accessible texts. A cell also
 * fits its name to its width by itself, both when presented and when resized. A language change
 * runs through the same path, as names are looked up anew each time.
 */
#include "render/ArrowEndSelectorView.h"

#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "platform/text/WordBreaks.h"
#include "render/Fonts.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zb {
namespace {

// The panels' shared selection colour.
QColor selectionColor() {
    return QColor::fromRgbF(1, 0.53f, 0.16f);
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QString capName(ArrowEnd end) {
    return QString::fromStdString(L10n::text(rawValue(end)));
}

// A name's size in device-independent pixels, and the smallest it shrinks to before a word is
// broken: the size of the smallest names under pictures in the inspector column.
constexpr int labelPixelSize = 12;
constexpr int smallestLabelPixelSize = 8;
// Limits both the fitting and the cutting of a name, and sets how tall a label may grow.
constexpr int labelLines = 2;

// One cap of the picker: its miniature over its name, on a rounded plate.
class ArrowEndCell : public QAbstractButton {
  public:
    ArrowEndCell(ArrowEnd end, QWidget* parent) : QAbstractButton(parent), end_(end) {
        setCheckable(true);
        setAutoExclusive(false);
        setFocusPolicy(Qt::TabFocus);
        // An explicit minimum keeps the layout from imposing its own, so a long name cannot hold
        // the cell wide; the column may narrow and fitLabel then breaks the name.
        setMinimumSize(10, 50);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(5, 5, 5, 5);
        stack->setSpacing(2);
        stack->setAlignment(Qt::AlignHCenter);
        preview_ = new ArrowEndPreview(end, palette().color(QPalette::WindowText), this);
        // The miniature and the label let the mouse through, so a press on either reaches the
        // button beneath.
        preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(preview_);
        label_ = new QLabel(this);
        label_->setAlignment(Qt::AlignCenter);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(label_);
    }

    ArrowEnd end() const { return end_; }
    ArrowEndPreview* preview() const { return preview_; }
    QLabel* label() const { return label_; }

    // The checked state set here is what paintEvent reads for the plate. fitLabel replaces the
    // plain name with its broken lines, so it has to follow the setText.
    void present(bool selected, const QString& title) {
        setChecked(selected);
        preview_->setColor(selected ? selectionColor() : palette().color(QPalette::WindowText));
        label_->setText(capName(end_));
        fitLabel();
        setAccessibleName(title + QStringLiteral("：") + capName(end_));
        setAccessibleDescription(
            toQString(L10n::choose(selected ? "選択中" : "未選択", selected ? "Selected" : "Not selected")));
        update();
    }

    QSize sizeHint() const override {
        return QSize(std::max(10, layout()->sizeHint().width()), std::max(50, layout()->sizeHint().height()));
    }
    QSize minimumSizeHint() const override { return QSize(10, 50); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        const QColor fill = selected ? withAlpha(selectionColor(), 0.18)
                                     : withAlpha(palette().color(QPalette::WindowText), 0.04);
        const QColor border =
            selected ? selectionColor() : withAlpha(palette().color(QPalette::PlaceholderText), 0.3);
        // A pen one pixel wide is centred on the outline, so half a pixel of inset keeps it
        // inside: on a cell 100 wide the left edge runs along 0.5 and covers 0 to 1.
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(plate, 5, 5);
    }

    void resizeEvent(QResizeEvent* event) override {
        QAbstractButton::resizeEvent(event);
        // The line breaks depend on the width, so each new width needs a new fit.
        fitLabel();
    }

  private:
    // The name in two lines at most: the font shrinks a pixel at a time, down to the smallest
    // size, for the name to fit on lines broken between words (Japanese words too, which have no
    // spaces between them); only a name that does not fit even then is broken inside its words
    // and cut after the second line. The label shows the lines as broken here.
    void fitLabel() {
        const QMargins margins = layout()->contentsMargins();
        // A cell 90 wide with margins of 5 leaves 80 for the name. The lower bound of 1 keeps the
        // line width positive while the cell is narrower than its margins.
        const double room = std::max(1, width() - margins.left() - margins.right());
        const QString name = capName(end_);
        const std::vector<qsizetype> betweenWords = text::wordBreaks(name);
        QFont font = this->font();
        QStringList lines;
        bool fits = false;
        // Tries 12, 11, 10, 9 and 8 and stops at the first size that fits. The font keeps the last
        // size tried, so after a failure the fallback below works at 8.
        for (int size = labelPixelSize; size >= smallestLabelPixelSize && !fits; --size) {
            font.setPixelSize(size);
            std::vector<qsizetype> starts;
            lines = brokenName(name, font, room, QTextOption::WordWrap, &starts);
            // Three things must hold. The line count is within the limit; no line is wider than
            // the room, as word wrapping lets a single long word stick out (half a pixel is
            // allowed for rounding); and each line after the first starts at a word break, as
            // wrapping may split Japanese text between any two characters. The first start is
            // skipped because it is the beginning of the name, not a break.
            fits = lines.size() <= labelLines &&
                   std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
                       return QFontMetricsF(font).horizontalAdvance(line) <= room + 0.5;
                   }) &&
                   std::all_of(starts.begin() + 1, starts.end(), [&](qsizetype at) {
                       return std::binary_search(betweenWords.begin(), betweenWords.end(), at);
                   });
        }
        if (!fits) {
            // This wrap mode may break inside a word, so lines keep to the width; what does not
            // fit on two lines is dropped.
            lines = brokenName(name, font, room, QTextOption::WrapAtWordBoundaryOrAnywhere);
            if (lines.size() > labelLines) lines.resize(labelLines);
        }
        label_->setFont(font);
        label_->setText(lines.join(QLatin1Char('\n')));
        // A name that takes two lines gets their height: the row of cells grows with it instead of
        // cutting the second line.
        const double line = QFontMetricsF(font).lineSpacing();
        int shown = static_cast<int>(std::ceil(std::max<qsizetype>(1, lines.size()) * line));
        // Two lines as tall as the label draws them, whole pixels a line.
        if (lines.size() > 1)
            shown = std::max(shown, QFontMetrics(font).boundingRect(QRect(0, 0, int(room), 1000), 0,
                                                                    label_->text()).height());
        // The maximum takes in the shown height too, so it cannot fall below the minimum set next.
        // A name on one line may still be given the height of two.
        label_->setMaximumHeight(std::max(static_cast<int>(std::ceil(labelLines * line)), shown));
        label_->setMinimumHeight(shown);
    }

    // `name` broken into lines no wider than `room` where `wrap` allows it; `starts` (when given)
    // receives where each line starts in `name`.
    static QStringList brokenName(const QString& name, const QFont& font, double room, QTextOption::WrapMode wrap,
                                  std::vector<qsizetype>* starts = nullptr) {
        QTextLayout layout(name, font);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(wrap);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's start and length are read, as it decides
            // how much text the line takes.
            line.setLineWidth(room);
            // Trimming affects only the text shown; the starts stay positions in the untrimmed
            // name, so they can be compared with the word breaks.
            lines << name.mid(line.textStart(), line.textLength()).trimmed();
            if (starts) starts->push_back(line.textStart());
        }
        layout.endLayout();
        return lines;
    }

    ArrowEnd end_;
    ArrowEndPreview* preview_ = nullptr;
    QLabel* label_ = nullptr;
};

} // namespace

// ---- ArrowEndPreview ----

ArrowEndPreview::ArrowEndPreview(ArrowEnd end, const QColor& color, QWidget* parent)
    : QWidget(parent), end_(end), color_(color) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(previewHeight);
}

void ArrowEndPreview::setEnd(ArrowEnd end) {
    if (end_ == end) return;
    end_ = end;
    update();
}

void ArrowEndPreview::setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    update();
}

// The shaft ends at the tip (x, y), 5 in from the right edge and halfway down, and each cap is
// placed from that point. At 40 by 24 the shaft runs from (3, 12) to (35, 12). The caller's pen,
// brush and hints are restored at the end.
void ArrowEndPreview::paint(QPainter& painter, const QSizeF& size, ArrowEnd end, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double y = size.height() / 2;
    const double x = size.width() - 5;
    const QPen line(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(3, y), QPointF(x, y));
    switch (end) {
    case ArrowEnd::none:
        break;
    case ArrowEnd::triangle:
        // Filled caps drop the pen, as a stroke 2 wide would add a pixel all round. The open and
        // bar caps keep the shaft's pen.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF({QPointF(x, y), QPointF(x - 10, y - 6), QPointF(x - 10, y + 6)}));
        break;
    case ArrowEnd::open:
        painter.drawPolyline(QPolygonF({QPointF(x - 9, y - 6), QPointF(x, y), QPointF(x - 9, y + 6)}));
        break;
    case ArrowEnd::circle:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Centred on the tip with a radius of 5, the circle just reaches the right edge: at a
        // width of 40 it spans 30 to 40.
        painter.drawEllipse(QRectF(x - 5, y - 5, 10, 10));
        break;
    case ArrowEnd::bar:
        painter.drawLine(QPointF(x, y - 7), QPointF(x, y + 7));
        break;
    }
    painter.restore();
}

QSize ArrowEndPreview::sizeHint() const {
    return {40, previewHeight};
}

QSize ArrowEndPreview::minimumSizeHint() const {
    // No minimum width, so the miniature does not stop its column from narrowing.
    return {0, previewHeight};
}

void ArrowEndPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QSizeF(size()), end_, color_);
}

// ---- ArrowEndSelector ----

ArrowEndSelector::ArrowEndSelector(const QString& title, ArrowEnd selection, QWidget* parent)
    : QWidget(parent), title_(title), selection_(selection) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName("arrowEndTitle");
    titleLabel_->setFont(Fonts::scaled(titleLabel_->font(), 0.85));
    stack->addWidget(titleLabel_);

    auto* grid = new QGridLayout;
    grid->setSpacing(5);
    constexpr int columns = 3;
    for (int column = 0; column < columns; ++column) {
        grid->setColumnStretch(column, 1);
        grid->setColumnMinimumWidth(column, 10);
    }
    const auto ends = allCases<ArrowEnd>();
    for (std::size_t i = 0; i < ends.size(); ++i) {
        auto* cell = new ArrowEndCell(ends[i], this);
        cell->setObjectName(QStringLiteral("arrowEndCell_%1").arg(static_cast<int>(i)));
        // The index in allCases is also the index in cells_, which cell() relies on. The array has
        // room for five, so a further cap needs a larger one.
        cells_[i] = cell;
        // Rows fill from the left: index 4 gives row 1, column 1.
        grid->addWidget(cell, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        const ArrowEnd end = ends[i];
        connect(cell, &QAbstractButton::clicked, this, [this, end] {
            selection_ = end;
            // The click has already flipped the button's own checked state, so picking the
            // selected cap again would leave it unchecked. Calling showSelection directly puts
            // that right, where setSelection would return early.
            showSelection();
            emit selectionChanged(end);
        });
    }
    stack->addLayout(grid);

    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] { showTexts(); });
    // Runs after the loop because it presents every cell and so needs cells_ filled.
    showTexts();
}

void ArrowEndSelector::setTitle(const QString& title) {
    title_ = title;
    // The title is also part of each cell's accessible name, so the cells are presented again with
    // it.
    showTexts();
}

void ArrowEndSelector::setSelection(ArrowEnd end) {
    if (selection_ == end) return;
    selection_ = end;
    showSelection();
}

QAbstractButton* ArrowEndSelector::cell(ArrowEnd end) const {
    const auto ends = allCases<ArrowEnd>();
    for (std::size_t i = 0; i < ends.size(); ++i)
        if (ends[i] == end) return cells_[i];
    return nullptr;
}

void ArrowEndSelector::showSelection() {
    for (QAbstractButton* button : cells_) {
        // The cast holds because the constructor fills cells_ with ArrowEndCell objects only; the
        // type is local to this source, so the header stores the base class.
        auto* cell = static_cast<ArrowEndCell*>(button);
        cell->present(cell->end() == selection_, title_);
    }
}

void ArrowEndSelector::showTexts() {
    titleLabel_->setText(title_);
    showSelection();
}

} // namespace zb
