#pragma once

// A long list of small records inside a document value (a pitch track holds a polygon per
// analysed frame: an hour of a 72-point outline is tens of megabytes), shared by every copy of
// the value as a Blob's bytes are: undo snapshots, inspector reads and working copies of a
// material cost a pointer. A copy that changes the list takes its own buffer first.
//
// Reading is as of a const std::vector. Changing goes through `edit()` (or the few modifiers
// below), which copies the buffer while another copy shares it; keep the reference it returns
// for the statement at hand: a copy of the value taken while it is held shares what it then
// changes.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace zb {

template <class T> class SharedVector {
  public:
    using value_type = T;
    using size_type = std::size_t;
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = const_iterator;
    using const_reference = const T&;

    SharedVector() = default;
    SharedVector(std::vector<T> values)
        : values_(values.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(values))) {}
    SharedVector(std::initializer_list<T> values) : SharedVector(std::vector<T>(values)) {}

    const std::vector<T>& vector() const {
        static const std::vector<T> none;
        return values_ ? *values_ : none;
    }
    operator const std::vector<T>&() const { return vector(); }

    size_type size() const { return vector().size(); }
    bool empty() const { return vector().empty(); }
    const T& operator[](size_type i) const { return vector()[i]; }
    const T& at(size_type i) const { return vector().at(i); }
    const T& front() const { return vector().front(); }
    const T& back() const { return vector().back(); }
    const_iterator begin() const { return vector().begin(); }
    const_iterator end() const { return vector().end(); }

    // The list to change, no longer shared with any copy.
    std::vector<T>& edit() {
        if (!values_)
            values_ = std::make_shared<std::vector<T>>();
        else if (values_.use_count() > 1)
            values_ = std::make_shared<std::vector<T>>(*values_);
        return *values_;
    }
    void push_back(T value) { edit().push_back(std::move(value)); }
    void reserve(size_type n) { edit().reserve(n); }
    void clear() { values_.reset(); }

    // Whether both share one buffer (tests and benchmarks).
    bool sharesWith(const SharedVector& other) const { return values_ && values_ == other.values_; }

    friend bool operator==(const SharedVector& a, const SharedVector& b) {
        return a.values_ == b.values_ || a.vector() == b.vector();
    }

  private:
    std::shared_ptr<std::vector<T>> values_;
};

} // namespace zb
