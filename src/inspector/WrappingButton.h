#pragma once

// A push button whose title breaks onto further lines where the inspector column is too narrow
// for one, at word boundaries or, in Japanese, between any two characters. The button grows in
// height with its lines, so a narrow column neither cuts its title nor squeezes the button.
// `text()` stays the whole title.

#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

namespace zb {

class WrappingButton : public QPushButton {
    Q_OBJECT

  public:
    explicit WrappingButton(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The title broken into the lines that fit a button `width` wide.
    QString lines(int width) const;
    QSize sizeFor(const QString& title) const;
};

// A tool button (title beside its icon or arrow) whose title wraps in the same way, for rows of
// buttons that share a narrow column and a disclosure title longer than the column is wide.
class WrappingToolButton : public QToolButton {
    Q_OBJECT

  public:
    explicit WrappingToolButton(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString lines(int width) const;
    QSize sizeFor(const QString& title) const;
};

// A check box whose title wraps in the same way: the box, then the title as a word-wrapping label
// beside it; a click on the title toggles the box as a click on the box does.
class WrappingToggle : public QWidget {
    Q_OBJECT

  public:
    // `name` names the check box, which tests and the keyboard reach.
    WrappingToggle(QWidget* parent, const char* name);
    QCheckBox* box() const { return box_; }
    void setText(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCheckBox* box_ = nullptr;
    QLabel* title_ = nullptr;
};

// An ordinary inspector button of this kind running `action`.
WrappingButton* wrappingButton(QWidget* parent, const char* name, std::function<void()> action);

} // namespace zb
