#pragma once

// A blob as the key of a cache that is asked on every drawn frame. Comparing the bytes each time
// would read a whole PNG per frame (a cut-out may be megabytes), but the copies of a document
// share their blobs, so the very buffer is recognised by its address first. The same bytes in
// another buffer (a reopened project) are compared once; that buffer is then remembered beside
// the key. The key holds its buffers, so an address it knows is never reused for other bytes.
// Not thread-safe: the cache that holds it locks.

#include "model/Blob.h"

#include <vector>

namespace zb {

class BlobKey {
  public:
    explicit BlobKey(Blob blob) : blob_(std::move(blob)) {}

    const Blob& blob() const { return blob_; }

    // The key's buffer, or one remembered beside it.
    bool sameBuffer(const Blob& other) const {
        if (other.empty() || blob_.empty()) return false;
        if (&blob_.bytes() == &other.bytes()) return true;
        for (const Blob& alias : aliases_)
            if (&alias.bytes() == &other.bytes()) return true;
        return false;
    }

    // The key's bytes in another buffer, which is remembered (a few of them at most).
    bool sameBytes(const Blob& other) {
        if (other.size() != blob_.size() || !(other == blob_)) return false;
        if (aliases_.size() < kMaxAliases) aliases_.push_back(other);
        return true;
    }

  private:
    static constexpr std::size_t kMaxAliases = 4;
    Blob blob_;
    std::vector<Blob> aliases_;
};

} // namespace zb
