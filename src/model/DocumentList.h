#pragma once

// The lists of the document: its media, clips, materials and markers. The undo history keeps up
// to 80 snapshots of the whole project and every gesture takes one; copying every clip and
// material into each of them made the history of a large project grow by megabytes per step.
// Here the snapshots and the open document hold the same elements until one of them changes:
//
// - Each element lives in a cell. A snapshot for the history (`historyCopy`) takes the cells of
//   the document's lists instead of copying their elements, and a restore (`restoredCopy`) hands
//   a snapshot's cells back to the document.
// - Changing access (operator[], front(), back(), at(), emplace, `edit`) to an element whose cell
//   others share first gives the others a copy of the element; whoever changes it keeps the very
//   object. References and pointers the document's code holds therefore stay valid and see their
//   own changes, and no snapshot ever changes.
// - An element handed out for change may still be written through a reference held across the
//   next snapshot, so the history never takes such an element's cell: it compares the element
//   with what it kept of it last time and shares that when equal, else keeps a copy of its own.
// - Reading never counts as change: iteration and `begin()` are read-only even on a changeable
//   list. A loop that changes elements says so with `edit()`.
//
// An ordinary copy (for a background thread, or a working copy a command changes and puts back)
// copies every element, as a std::vector does; it only remembers the cells the history holds of
// equal values, so that putting it back costs the history nothing but what the command changed. (Two
// equal elements copied one from the other can so come back from a restore in one cell; the first
// to change takes the object, the other goes on with an equal copy.)
//
// The open document and the history belong to the main thread; an ordinary copy can go anywhere.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <ranges>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zb {

namespace document_list {

enum class CopyMode { ordinary, history, restore };

// How document lists copy on this thread just now.
inline thread_local CopyMode copyMode = CopyMode::ordinary;
// The cells a running restore has handed to the document: one cell never serves two elements.
inline thread_local std::unordered_set<const void*>* restoredCells = nullptr;
// An ordinary copy is copying an element that others hold too (its lists are theirs as well).
inline thread_local bool copyingShared = false;

class CopyScope {
  public:
    explicit CopyScope(CopyMode mode) : previous_(std::exchange(copyMode, mode)) {}
    ~CopyScope() { copyMode = previous_; }
    CopyScope(const CopyScope&) = delete;
    CopyScope& operator=(const CopyScope&) = delete;

  private:
    CopyMode previous_;
};

class SharedSourceScope {
  public:
    explicit SharedSourceScope(bool shared) : previous_(std::exchange(copyingShared, shared)) {}
    ~SharedSourceScope() { copyingShared = previous_; }
    SharedSourceScope(const SharedSourceScope&) = delete;
    SharedSourceScope& operator=(const SharedSourceScope&) = delete;

  private:
    bool previous_;
};

} // namespace document_list

// A copy of `value` for the undo history: every document list in it shares the elements of the
// original's lists (see above). Main thread.
template <class V> V historyCopy(const V& value) {
    const document_list::CopyScope scope(document_list::CopyMode::history);
    return V(value);
}

// The document a history snapshot holds, for the document to go on with: it shares the snapshot's
// elements. Main thread.
template <class V> V restoredCopy(const V& snapshot) {
    std::unordered_set<const void*> cells;
    auto* const previous = std::exchange(document_list::restoredCells, &cells);
    const document_list::CopyScope scope(document_list::CopyMode::restore);
    struct Reset {
        std::unordered_set<const void*>* previous;
        ~Reset() { document_list::restoredCells = previous; }
    } reset{previous};
    return V(snapshot);
}

template <class T> class DocumentList;

// The changeable view of a list that `DocumentList::edit()` gives, for loops and algorithms that
// change elements: every element it reaches counts as changed.
template <class T> class DocumentListEditing {
  public:
    using iterator = typename DocumentList<T>::iterator;
    DocumentListEditing() = default;
    explicit DocumentListEditing(DocumentList<T>& list) : list_(&list) {}
    iterator begin() const { return iterator(list_, 0); }
    iterator end() const { return iterator(list_, static_cast<std::ptrdiff_t>(list_->size())); }

  private:
    DocumentList<T>* list_ = nullptr;
};

template <class T> class DocumentList {
    struct Cell {
        explicit Cell(std::shared_ptr<T> v) : value(std::move(v)) {}
        std::shared_ptr<T> value;
    };
    using CellPtr = std::shared_ptr<Cell>;
    using Cells = std::vector<CellPtr>;

    // What a list knows of one element beyond its cell.
    struct Mark {
        enum class Kept { none, current, stale };
        bool held = false;       // handed out for change: a reference may still write to it
        Kept state = Kept::none; // current: `kept` holds the element's value as it is now
        CellPtr kept;            // the history's cell last taken of this element
    };

  public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;

    class iterator;

    // Reads, by position: it stays on its place when the list changes.
    class const_iterator {
      public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = const T&;
        using pointer = const T*;

        const_iterator() = default;
        reference operator*() const { return (*list_)[static_cast<size_type>(at_)]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() { return ++at_, *this; }
        const_iterator operator++(int) { return {list_, at_++}; }
        const_iterator& operator--() { return --at_, *this; }
        const_iterator operator--(int) { return {list_, at_--}; }
        const_iterator& operator+=(difference_type n) { return at_ += n, *this; }
        const_iterator& operator-=(difference_type n) { return at_ -= n, *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.at_ - b.at_;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

      private:
        friend class DocumentList;
        const_iterator(const DocumentList* list, difference_type at) : list_(list), at_(at) {}
        const DocumentList* list_ = nullptr;
        difference_type at_ = 0;
    };

    // Changes, by position: each element it reaches counts as changed (see `edit()`).
    class iterator {
      public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = T&;
        using pointer = T*;

        iterator() = default;
        iterator(DocumentList* list, difference_type at) : list_(list), at_(at) {}
        reference operator*() const { return list_->changeAt(static_cast<size_type>(at_)); }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        iterator& operator++() { return ++at_, *this; }
        iterator operator++(int) { return {list_, at_++}; }
        iterator& operator--() { return --at_, *this; }
        iterator operator--(int) { return {list_, at_--}; }
        iterator& operator+=(difference_type n) { return at_ += n, *this; }
        iterator& operator-=(difference_type n) { return at_ -= n, *this; }
        friend iterator operator+(iterator i, difference_type n) { return i += n; }
        friend iterator operator+(difference_type n, iterator i) { return i += n; }
        friend iterator operator-(iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const iterator& a, const iterator& b) { return a.at_ <=> b.at_; }
        operator const_iterator() const { return const_iterator(list_, at_); }

      private:
        DocumentList* list_ = nullptr;
        difference_type at_ = 0;
    };

    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    DocumentList() = default;
    DocumentList(std::initializer_list<T> values) { append(values.begin(), values.end()); }
    DocumentList(const std::vector<T>& values) { append(values.begin(), values.end()); }
    DocumentList(std::vector<T>&& values) {
        reserve(values.size());
        for (T& v : values)
            push_back(std::move(v));
    }
    template <std::input_iterator It> DocumentList(It first, It last) { append(first, last); }

    DocumentList(const DocumentList& other) { copyFrom(other); }
    DocumentList(DocumentList&&) noexcept = default;
    DocumentList& operator=(const DocumentList& other) {
        if (this != &other) *this = DocumentList(other);
        return *this;
    }
    DocumentList& operator=(DocumentList&&) noexcept = default;
    DocumentList& operator=(std::initializer_list<T> values) { return *this = DocumentList(values); }

    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

    // ---- reading
    size_type size() const { return cells_ ? cells_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T& operator[](size_type i) const { return *(*cells_)[i]->value; }
    const T& at(size_type i) const { return (*this)[checked(i)]; }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, static_cast<difference_type>(size())); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // ---- changing one element
    T& operator[](size_type i) { return changeAt(i); }
    T& at(size_type i) { return changeAt(checked(i)); }
    T& front() { return changeAt(0); }
    T& back() { return changeAt(size() - 1); }
    T& edit(const_iterator pos) { return changeAt(index(pos)); }
    // Every element, for a loop or algorithm that changes them.
    DocumentListEditing<T> edit() { return DocumentListEditing<T>(*this); }

    // ---- changing the list
    void push_back(const T& value) { insertValue(size(), std::make_shared<T>(value)); }
    void push_back(T&& value) { insertValue(size(), std::make_shared<T>(std::move(value))); }
    template <class... Args> T& emplace_back(Args&&... args) {
        insertValue(size(), std::make_shared<T>(std::forward<Args>(args)...));
        return back();
    }
    void pop_back() { erase(end() - 1); }
    const_iterator insert(const_iterator pos, const T& value) {
        insertValue(index(pos), std::make_shared<T>(value));
        return pos;
    }
    const_iterator insert(const_iterator pos, T&& value) {
        insertValue(index(pos), std::make_shared<T>(std::move(value)));
        return pos;
    }
    template <std::input_iterator It> const_iterator insert(const_iterator pos, It first, It last) {
        size_type at = index(pos);
        for (; first != last; ++first)
            insertValue(at++, std::make_shared<T>(*first));
        return pos;
    }
    const_iterator insert(const_iterator pos, std::initializer_list<T> values) {
        return insert(pos, values.begin(), values.end());
    }
    const_iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
    const_iterator erase(const_iterator first, const_iterator last) {
        if (first == last) return first;
        ownCells();
        const auto from = static_cast<difference_type>(index(first));
        const auto to = static_cast<difference_type>(index(last));
        cells_->erase(cells_->begin() + from, cells_->begin() + to);
        if (!marks_.empty()) marks_.erase(marks_.begin() + from, marks_.begin() + to);
        return first;
    }
    void clear() {
        cells_.reset();
        marks_.clear();
    }
    void reserve(size_type n) {
        ownCells();
        cells_->reserve(n);
    }
    // Nothing this list (and the lists inside its elements) handed out for change is in use any
    // more: for a document just installed, which no command holds references into. The history
    // then shares its elements again instead of comparing them at every snapshot.
    void settle() {
        for (Mark& mark : marks_)
            mark.held = false;
        if constexpr (requires(T & element) { settleLists(element); })
            if (cells_)
                for (const CellPtr& cell : *cells_)
                    settleLists(*cell->value);
    }

    // The elements in a new order: `order` names each present position once. Elements keep their
    // cells, so the history keeps sharing them.
    void arrange(const std::vector<size_type>& order) {
        ownCells();
        Cells cells;
        std::vector<Mark> marks;
        cells.reserve(order.size());
        for (const size_type i : order) {
            cells.push_back((*cells_)[i]);
            if (!marks_.empty()) marks.push_back(marks_[i]);
        }
        *cells_ = std::move(cells);
        marks_ = std::move(marks);
    }
    void swap(DocumentList& other) noexcept {
        std::swap(cells_, other.cells_);
        std::swap(marks_, other.marks_);
        std::swap(keptCells_, other.keptCells_);
    }

    friend bool operator==(const DocumentList& a, const DocumentList& b) {
        if (a.size() != b.size()) return false;
        if (a.cells_ == b.cells_) return true;
        for (size_type i = 0; i < a.size(); ++i) {
            const Cell& x = *(*a.cells_)[i];
            const Cell& y = *(*b.cells_)[i];
            if (&x != &y && x.value != y.value && !(*x.value == *y.value)) return false;
        }
        return true;
    }
    friend bool operator==(const DocumentList& a, const std::vector<T>& b) {
        return std::ranges::equal(a, b);
    }

    // Removes the elements `pred` holds for; reads them without counting them as changed.
    template <class Pred> friend size_type erase_if(DocumentList& list, Pred pred) {
        const size_type before = list.size();
        for (size_type i = list.size(); i-- > 0;)
            if (pred(std::as_const(list)[i])) list.erase(list.begin() + static_cast<difference_type>(i));
        return before - list.size();
    }

  private:
    friend class DocumentListEditing<T>;

    size_type checked(size_type i) const {
        if (i >= size()) throw std::out_of_range("DocumentList::at");
        return i;
    }
    size_type index(const_iterator pos) const { return static_cast<size_type>(pos - begin()); }

    template <class It> void append(It first, It last) {
        for (; first != last; ++first)
            insertValue(size(), std::make_shared<T>(*first));
    }

    // The cell array to change: copied first while a snapshot shares it.
    void ownCells() {
        if (!cells_) {
            cells_ = std::make_shared<Cells>();
            return;
        }
        if (cells_.use_count() > 1) cells_ = std::make_shared<Cells>(*cells_);
    }

    Mark& markAt(size_type i) {
        if (marks_.empty()) marks_.resize(size());
        return marks_[i];
    }

    void insertValue(size_type at, std::shared_ptr<T> value) {
        ownCells();
        cells_->insert(cells_->begin() + static_cast<difference_type>(at),
                       std::make_shared<Cell>(std::move(value)));
        if (!marks_.empty()) marks_.insert(marks_.begin() + static_cast<difference_type>(at), Mark{});
    }

    T& changeAt(size_type i) {
        ownCells();
        Mark& mark = markAt(i);
        CellPtr& cell = (*cells_)[i];
        const long own = mark.kept == cell ? 2 : 1;
        if (cell.use_count() > own) {
            // Others share the element: they are given a copy of it as it is, this list keeps the
            // object its code may already hold.
            std::shared_ptr<T> object = cell->value;
            {
                const document_list::CopyScope scope(document_list::CopyMode::history);
                cell->value = std::make_shared<T>(std::as_const(*object));
            }
            mark.kept = cell;
            mark.state = Mark::Kept::stale;
            cell = std::make_shared<Cell>(std::move(object));
        } else if (mark.kept == cell) {
            // Nothing else holds it any more: it changes in place and is nobody's copy.
            mark.kept.reset();
            mark.state = Mark::Kept::none;
        } else if (mark.state == Mark::Kept::current) {
            mark.state = Mark::Kept::stale;
        }
        mark.held = true;
        return *cell->value;
    }

    // The cells the history takes for this list now (see the top of the file).
    std::shared_ptr<Cells> historyCells() const {
        if (!cells_ || marks_.empty()) return cells_;
        auto out = std::make_shared<Cells>();
        out->reserve(cells_->size());
        for (size_type i = 0; i < cells_->size(); ++i) {
            const CellPtr& cell = (*cells_)[i];
            Mark& mark = marks_[i];
            if (mark.state == Mark::Kept::stale && !(*mark.kept->value == *cell->value)) {
                mark.kept.reset();
                mark.state = Mark::Kept::none;
            }
            if (mark.state == Mark::Kept::none) {
                // Never shared as it is while a reference may still write to it.
                mark.kept = mark.held
                                ? std::make_shared<Cell>(std::make_shared<T>(std::as_const(*cell->value)))
                                : cell;
                mark.state = mark.held ? Mark::Kept::stale : Mark::Kept::current;
            } else if (!mark.held) {
                mark.state = Mark::Kept::current;
            }
            out->push_back(mark.kept);
        }
        if (keptCells_ && *keptCells_ == *out) return keptCells_;
        keptCells_ = out;
        return out;
    }

    void copyFrom(const DocumentList& other) {
        using document_list::CopyMode;
        if (document_list::copyMode != CopyMode::ordinary) {
            cells_ = other.historyCells();
            if (document_list::copyMode == CopyMode::restore && document_list::restoredCells && cells_)
                for (size_type i = 0; i < cells_->size(); ++i)
                    if (!document_list::restoredCells->insert((*cells_)[i].get()).second) {
                        ownCells();
                        (*cells_)[i] =
                            std::make_shared<Cell>(std::make_shared<T>(std::as_const(*(*cells_)[i]->value)));
                    }
            return;
        }
        if (!other.cells_) return;
        const bool arrayShared = document_list::copyingShared || other.cells_.use_count() > 1;
        cells_ = std::make_shared<Cells>();
        cells_->reserve(other.cells_->size());
        std::vector<bool> shared(other.cells_->size());
        for (size_type i = 0; i < other.cells_->size(); ++i) {
            const CellPtr& cell = (*other.cells_)[i];
            shared[i] = arrayShared || cell.use_count() > 1;
            const document_list::SharedSourceScope scope(shared[i]);
            cells_->push_back(std::make_shared<Cell>(std::make_shared<T>(std::as_const(*cell->value))));
        }
        // The copy's values are the original's: a cell the history holds of one serves it too.
        for (size_type i = 0; i < size(); ++i) {
            const Mark* theirs = other.marks_.empty() ? nullptr : &other.marks_[i];
            if (theirs && theirs->state != Mark::Kept::none)
                markAt(i) = Mark{.held = false,
                                 .state = theirs->held ? Mark::Kept::stale : theirs->state,
                                 .kept = theirs->kept};
            else if ((!theirs || !theirs->held) && shared[i])
                markAt(i) = Mark{.held = false, .state = Mark::Kept::current, .kept = (*other.cells_)[i]};
        }
        keptCells_ = other.marks_.empty() && arrayShared ? other.cells_ : other.keptCells_;
    }

    std::shared_ptr<Cells> cells_;
    // Empty while no element was handed out for change; else one per element.
    mutable std::vector<Mark> marks_;
    // The cell array the history took for this list last time.
    mutable std::shared_ptr<Cells> keptCells_;
};

template <class T> void swap(DocumentList<T>& a, DocumentList<T>& b) noexcept {
    a.swap(b);
}

} // namespace zb

template <class T>
inline constexpr bool std::ranges::enable_borrowed_range<zb::DocumentListEditing<T>> = true;
