#pragma once

// The sheet that points moved source movies at their new files. One row per missing medium (in
// the project's media order) with its name, last known path and a "Locate…" button; "Check
// again" looks for every file once more; "Close" (or Escape) closes it. Relinking replaces only
// the medium's file, through the store; the sheet redraws from the store and keeps nothing.

#include <QDialog>

class QLabel;
class QProgressBar;
class QScrollArea;
class QPushButton;
class QVBoxLayout;

namespace zb {

class EditorStore;

class ReconnectSheet : public QDialog {
    Q_OBJECT

  public:
    explicit ReconnectSheet(EditorStore& store, QWidget* parent = nullptr);

  protected:
    void reject() override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void updateFromStore();
    void rebuildRows();
    void fitList();
    void fitHeight();

    EditorStore& store_;
    QLabel* title_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLabel* allConnected_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* checkAgain_ = nullptr;
    QPushButton* close_ = nullptr;
    std::vector<std::string> shownRows_; // ids of the listed media, to rebuild only on change
};

} // namespace zb
