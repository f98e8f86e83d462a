#pragma once

// The launch splash: on a near-black backdrop the brand mark zooms in while its arrow draws in,
// the product name and series line fade up, an accent rule grows and the tagline fades in, all
// over 0.65 s; 1.65 s after the start (counted from the start of the reveal) the splash calls
// its finish action. A click anywhere or the Skip button finishes at once. With reduced motion
// the final state shows at once and the splash ends after 0.25 s.
//
// Qt exposes no reduced-motion setting of the desktop, so the application passes false; tests
// pass true to check the short path.

#include <QWidget>

#include <functional>

class QPushButton;
class QTimer;
class QVariantAnimation;

namespace zb {

class OpeningView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int revealMilliseconds = 650;
    static constexpr int holdMilliseconds = 1650;
    static constexpr int reducedHoldMilliseconds = 250;

    OpeningView(std::function<void()> finish, bool reduceMotion, QWidget* parent = nullptr);

    // Replaces the finish action; when the splash was already finished without one, the new
    // action runs at once.
    void setFinish(std::function<void()> finish);

    // 0 before the reveal, 1 once it has played (eased).
    double reveal() const { return reveal_; }
    QPushButton* skipButton() const { return skip_; }
    // Where the mark is drawn at the current reveal (132 × 132 points when fully revealed).
    QRectF markRect() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void start();
    void callFinish();
    void showLanguage();
    void placeSkip();

    std::function<void()> finish_;
    bool reduceMotion_;
    bool started_ = false;
    bool finishPending_ = false;
    double reveal_ = 0;
    QPushButton* skip_;
    QVariantAnimation* animation_ = nullptr;
    QTimer* timer_;
};

} // namespace zb
