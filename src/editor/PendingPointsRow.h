#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace zb {

class EditorStore;

// The row that counts the points clicked for the armed tool, with Done and Cancel. It is always
// 20 points high, empty while no points are pending (or while perspective corners are being
// clicked), so the rows below the viewer do not move when points start or end; in a window too
// short for that it takes room only while a placement runs, from arming its tool to its end (the
// picture gives way meanwhile, the timeline keeps its clip row).
class PendingPointsRow : public QWidget {
    Q_OBJECT

  public:
    explicit PendingPointsRow(EditorStore& store, QWidget* parent = nullptr);

    static constexpr int rowHeight = 20;
    // Whether the row keeps its height while empty.
    void setKeepsRoom(bool keeps);

  private:
    void showState();
    void showLanguage();
    void cancel();

    EditorStore& store_;
    bool keepsRoom_ = true;
    QWidget* content_;
    QLabel* count_;
    QToolButton* done_;
    QToolButton* cancel_;
};

} // namespace zb
