#pragma once

// The inspector column's content: the header, the pitch-keying group while a video clip is
// selected, and one panel chosen from the store's editing state, in this priority: the
// protection brush, the selected material (the rows of InspectorRows), the placement of a
// picked or armed kind, the empty state.
//
// The column keeps no document state. Sections are made with the column and panels the first
// time they show, and all are kept; a store change shows and hides them (with updates suspended, so nothing
// flickers) and each section updates its own values. Playback frames reach the sections that show playhead
// values through the store's playhead signal, never through the column, which makes and deletes nothing then.
// Main thread only.

#include "inspector/InspectorRows.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zb {

class EditorStore;

class InspectorColumn : public QWidget {
    Q_OBJECT

  public:
    enum class Panel { protectionBrush, material, placement, empty };

    InspectorColumn(EditorStore& store, InspectorRows rows, QWidget* parent = nullptr);

    // Which panel the store's state asks for.
    static Panel panelFor(const EditorStore& store);
    Panel panel() const { return panel_; }

    // The object names of what the column shows, top to bottom: the header, the keying group,
    // the panel's rows (or the panel itself when it has no rows).
    QStringList shownNames() const;

    // Panels whose content comes from another file, made on first show.
    void setPanelFactory(Panel panel, std::function<QWidget*(EditorStore&)> make);
    // The content of the pitch-keying group, made on the group's first expansion.
    void setKeyingFactory(std::function<QWidget*(EditorStore&)> make);

    // Re-reads the store: chooses the panel and shows the rows whose conditions hold.
    void refresh();

  private:
    struct Slot {
        InspectorRow row;
        QWidget* holder = nullptr;
        QWidget* section = nullptr;
        // What brings the row's sections up to date as the row shows again.
        std::vector<std::function<void()>> refreshes;
    };
    void buildHeader(QVBoxLayout* stack);
    void buildKeyingGroup(QVBoxLayout* stack);
    void showTexts();
    void showRows();
    QWidget* panelWidget(Panel panel);

    EditorStore& store_;
    Panel panel_ = Panel::empty;
    std::vector<Slot> slots_;
    QVBoxLayout* stack_ = nullptr;
    QLabel* headerSubtitle_ = nullptr;
    QWidget* keyingGroup_ = nullptr;
    QToolButton* keyingToggle_ = nullptr;
    QWidget* keyingContent_ = nullptr;
    std::function<QWidget*(EditorStore&)> makeKeying_;
    QWidget* materialPanel_ = nullptr;
    QVBoxLayout* materialRows_ = nullptr;
    QWidget* panels_[4] = {};
    std::function<QWidget*(EditorStore&)> makePanel_[4];
};

} // namespace zb
