#pragma once

// The least-recently-used cache shared by the two patch sources (ground patches and pitch
// covers): bounded by a count and by bytes, where the bytes count everything an entry keeps
// alive (the base frame included). The lock is held while a missing entry is made, so two
// threads asking for the same patch make it once and every patch of a cache is made in turn.

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zb {

template <class Key, class Value> class RepairPatchCache {
  public:
    static constexpr std::size_t mostEntries = 12;
    static constexpr std::int64_t mostBytes = 64'000'000;

    // The value stored under `key`, now the most recently used; else `make()` (an optional pair
    // of the value and its cost in bytes) under the lock, stored unless it is absent or alone
    // exceeds the byte budget. Absent when `make` gives nothing.
    template <class Make> std::optional<Value> get(const Key& key, Make&& make) {
        QMutexLocker locker(&lock_);
        const auto hit =
            std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
        if (hit != entries_.end()) {
            std::rotate(hit, hit + 1, entries_.end());
            return entries_.back().value;
        }
        std::optional<std::pair<Value, std::int64_t>> made = make();
        if (!made) return std::nullopt;
        const std::int64_t cost = made->second;
        while (!entries_.empty() && (entries_.size() >= mostEntries || bytes_ + cost > mostBytes)) {
            bytes_ -= entries_.front().cost;
            entries_.erase(entries_.begin());
        }
        if (cost > mostBytes) return std::move(made->first);
        bytes_ += cost;
        entries_.push_back({key, std::move(made->first), cost});
        return entries_.back().value;
    }

    std::size_t size() {
        QMutexLocker locker(&lock_);
        return entries_.size();
    }

  private:
    struct Entry {
        Key key;
        Value value;
        std::int64_t cost = 0;
    };
    QMutex lock_;                // guards everything below
    std::vector<Entry> entries_; // least recently used first
    std::int64_t bytes_ = 0;
};

} // namespace zb
