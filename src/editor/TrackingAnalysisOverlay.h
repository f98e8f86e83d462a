#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QToolButton;

namespace zb {

class EditorStore;

// The panel over the viewer while an analysis runs: the operation, its overall percentage, a
// cancel button, the progress bar and a line of detail (which target, how many seconds of video
// analysed). It reads `trackingAnalysis` from the store on every change and follows the display
// language; the viewer area shows and places it.
class TrackingAnalysisOverlay : public QWidget {
    Q_OBJECT

  public:
    TrackingAnalysisOverlay(EditorStore& store, std::function<void()> cancel, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void showState();
    void showLanguage();

    EditorStore& store_;
    std::function<void()> cancel_;
    QLabel* icon_;
    QLabel* operation_;
    QLabel* percent_;
    QToolButton* cancelButton_;
    QProgressBar* bar_;
    QLabel* detail_;
};

} // namespace zb
