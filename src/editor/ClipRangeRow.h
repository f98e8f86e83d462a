#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QToolButton;

namespace zb {

class EditorStore;

// The clip range row under the transport, shown while a clip is selected: IN and OUT marks, the
// export-range summary, clearing the range and, on a video clip, keeping or deleting the marked
// part of the clip.
class ClipRangeRow : public QWidget {
    Q_OBJECT

  public:
    explicit ClipRangeRow(EditorStore& store, QWidget* parent = nullptr);

  private:
    void showState();
    void showLanguage();

    EditorStore& store_;
    QToolButton* in_;
    QToolButton* out_;
    QLabel* summary_;
    QToolButton* clear_;
    QToolButton* trim_;
    QAction* keep_;
    QAction* delete_;
};

} // namespace zb
