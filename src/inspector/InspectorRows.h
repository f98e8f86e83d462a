#pragma once

// The rows of the selected material's panel in the inspector column: a numbered table of
// (condition, section). A feature puts its section into the column with one `add` in
// InspectorSectionTable.cpp and never touches the column itself.
//
// The column orders the rows by number (rows of one number keep the order they were added in),
// makes every section once, with the column, and keeps it for the column's life; a store change
// only shows or hides rows. A number without a row shows nothing.
//
// A condition is asked with the selected material and the store, on the main thread, at every
// store change: it must be cheap and must not change anything.

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace zb {

class EditorStore;
struct Graphic;

using InspectorCondition = std::function<bool(const Graphic& material, const EditorStore& store)>;
// Makes the section; the column takes ownership.
using InspectorFactory = std::function<QWidget*(EditorStore& store)>;

struct InspectorRow {
    int number = 0;
    // The object name of the row's holder in the column, for tests and the keyboard map.
    QString name;
    InspectorCondition shows;
    InspectorFactory make;
};

class InspectorRows {
  public:
    InspectorRows& add(int number, QString name, InspectorCondition shows, InspectorFactory make);
    // In the column's order.
    const std::vector<InspectorRow>& rows() const { return rows_; }

  private:
    std::vector<InspectorRow> rows_;
};

// The material panel's rows, one registration per section.
InspectorRows materialPanelRows();

} // namespace zb
