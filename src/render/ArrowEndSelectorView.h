#pragma once

#include "model/GraphicKind.h"

#include <QColor>
#include <QWidget>

#include <array>

class QAbstractButton;
class QLabel;

namespace zb {

// A miniature of an arrow cap: a short shaft ending in the cap, 24 high and as wide as offered.
class ArrowEndPreview : public QWidget {
    Q_OBJECT

  public:
    static constexpr int previewHeight = 24;

    explicit ArrowEndPreview(ArrowEnd end = ArrowEnd::triangle, const QColor& color = Qt::black,
                             QWidget* parent = nullptr);

    ArrowEnd end() const { return end_; }
    void setEnd(ArrowEnd end);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    // The miniature drawn into `size` (the widget paints itself with this).
    static void paint(QPainter& painter, const QSizeF& size, ArrowEnd end, const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ArrowEnd end_;
    QColor color_;
};

// The picker of one end's cap: a title over a grid of the five caps, three to a row, each cell a
// miniature with the cap's name. Clicking a cell selects its cap and reports it with
// `selectionChanged`. Main thread only.
class ArrowEndSelector : public QWidget {
    Q_OBJECT

  public:
    explicit ArrowEndSelector(const QString& title = QString(), ArrowEnd selection = ArrowEnd::none,
                              QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    ArrowEnd selection() const { return selection_; }
    // Shows `end` as selected without reporting it.
    void setSelection(ArrowEnd end);

    QLabel* titleLabel() const { return titleLabel_; }
    QAbstractButton* cell(ArrowEnd end) const;

  signals:
    // The user picked a cap (also when it was already selected).
    void selectionChanged(zb::ArrowEnd end);

  private:
    void showSelection();
    void showTexts();

    QString title_;
    ArrowEnd selection_;
    QLabel* titleLabel_ = nullptr;
    std::array<QAbstractButton*, 5> cells_{};
};

} // namespace zb
