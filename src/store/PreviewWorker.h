#pragma once

// The one background thread that renders preview frames. Jobs run one after another, in the
// order posted; the store keeps at most one render in flight and hands results back to the
// main thread itself.

#include <functional>

namespace zb {

class PreviewWorker {
  public:
    virtual ~PreviewWorker() = default;
    virtual void post(std::function<void()> job) = 0;
};

} // namespace zb
