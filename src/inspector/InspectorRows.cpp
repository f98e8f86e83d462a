/*
 * Keeps the table sorted by inserting each row at its place.
 */
#include "inspector/InspectorRows.h"

#include <algorithm>

namespace zb {

InspectorRows& InspectorRows::add(int number, QString name, InspectorCondition shows, InspectorFactory make) {
    InspectorRow row{number, std::move(name), std::move(shows), std::move(make)};
    // With 5, 7 and 9 present, another 7 goes in just before the 9.
    const auto at = std::upper_bound(rows_.begin(), rows_.end(), number,
                                     [](int n, const InspectorRow& r) { return n < r.number; });
    rows_.insert(at, std::move(row));
    return *this;
}

} // namespace zb
