#pragma once

// Sections in the rows of the inspector column follow the store only while their row shows. A
// section in a hidden row (or in the material panel while another panel shows) skips the store's,
// the playhead's and the language's signals; the column brings it up to date through its row
// refresh as it shows the row again. A section used outside the column never skips.
// Main thread only.

#include <functional>
#include <vector>

class QWidget;

namespace zb {

// Whether `section` sits in a row of the inspector column that the column does not show now.
bool inHiddenRow(const QWidget* section);

// `refresh`, skipped while `section` sits in a hidden row: what a section connects to the signals
// it follows.
std::function<void()> whileRowShows(const QWidget* section, std::function<void()> refresh);

// Registers what the column runs as it shows the row holding `section` again: `refresh` brings
// every value and text of the section up to date. Returns `whileRowShows(section, refresh)`.
std::function<void()> setRowRefresh(QWidget* section, std::function<void()> refresh);

namespace row_refresh {

// The column's side: the holder of one row, and the refreshes registered within it.
QWidget* makeRowHolder(QWidget* parent);
std::vector<std::function<void()>> refreshesIn(const QWidget* row);

} // namespace row_refresh

} // namespace zb
