#pragma once

#include <QWidget>

#include <vector>

class QLabel;

namespace zb {

class EditorStore;

// The line of key hints under the workspace: the four playback and editing keys while no tool
// is armed, the armed kind's placement hint otherwise. The window hides it in focus mode.
class ShortcutHintRow : public QWidget {
    Q_OBJECT

  public:
    explicit ShortcutHintRow(EditorStore& store, QWidget* parent = nullptr);

    static constexpr int rowHeight = 14;

  private:
    void showState();

    EditorStore& store_;
    std::vector<QLabel*> keyHints_;
    QLabel* toolIcon_;
    QLabel* toolHint_;
};

} // namespace zb
