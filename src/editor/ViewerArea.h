#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;
class QProgressBar;
class QStackedLayout;
class QToolButton;

namespace zb {

class EditorStore;

// The viewer area of the workspace: with no clip the invitation to import the first video; with
// a clip the viewer (the canvas once it is installed, the published preview frame until then)
// with the playback-rate badge over its top-left corner, the full-screen button in the
// bottom-right corner and, while an analysis runs, its progress card at the top.
class ViewerArea : public QWidget {
    Q_OBJECT

  public:
    explicit ViewerArea(EditorStore& store, QWidget* parent = nullptr);

    // The editing canvas replaces the preview frame shown until then.
    void setCanvas(QWidget* canvas);
    // The analysis progress card of the tracking feature replaces the plain one shown until then.
    void setAnalysisOverlay(QWidget* overlay);
    // Stops the running analysis and says so in the status line: the overlay's cancel action.
    void cancelAnalysis();

    static constexpr double cornerRadius = 6;

  signals:
    // The full-screen button: show the video full screen on the active window's screen.
    void fullScreenRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showState();
    void showLanguage();
    void placeOverlays();

    EditorStore& store_;
    QStackedLayout* pages_;
    QWidget* invitation_;
    QLabel* inviteTitle_;
    QLabel* inviteText_;
    QPushButton* choose_;
    QLabel* footnote_;
    QWidget* viewerPage_;
    QWidget* preview_;
    QWidget* canvas_ = nullptr;
    QLabel* rateBadge_;
    QAbstractButton* fullScreen_;
    QWidget* analysisHost_;
    QWidget* analysisCard_;
    QLabel* analysisTitle_;
    QProgressBar* analysisBar_;
    QToolButton* analysisCancel_;
    QWidget* analysisOverlay_ = nullptr;
};

} // namespace zb
