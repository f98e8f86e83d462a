#pragma once

// What the inspector column shows with nothing selected, armed or being painted: the selected
// clip's zoom and position (while a clip is selected) above a short invitation to select a
// graphic. Main thread only.

#include <QWidget>

class QLabel;

namespace zb {

class EditorStore;

class InspectorEmptyState : public QWidget {
    Q_OBJECT

  public:
    explicit InspectorEmptyState(EditorStore& store, QWidget* parent = nullptr);

    // The object names of the parts shown, top to bottom.
    QStringList shownNames() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    void showTexts();

    EditorStore& store_;
    QWidget* clipBlock_ = nullptr; // made when a clip is first selected
    QWidget* invitation_ = nullptr;
    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLabel* dragHint_ = nullptr;
    QLabel* editHint_ = nullptr;
};

} // namespace zb
