#pragma once

// Qt's allocation limit for image reading is one value for the whole process, and other readers
// lower it for their own bounds. A read that needs a known larger bound runs through here: the
// limit is raised to it for that read and put back afterwards, one such read at a time, so two
// threads cannot leave it raised or lowered for each other.

#include <QImageReader>

#include <mutex>

namespace zb {

template <class Read> auto withImageAllocationLimit(int megabytes, Read&& read) {
    static std::mutex guard;
    const std::lock_guard lock(guard);
    struct Restore {
        int previous = QImageReader::allocationLimit();
        ~Restore() { QImageReader::setAllocationLimit(previous); }
    } restore;
    if (megabytes > restore.previous || restore.previous <= 0) QImageReader::setAllocationLimit(megabytes);
    return read();
}

} // namespace zb
