#pragma once

// The preview worker of the application: one dedicated thread, named "zembrolite.preview", that
// runs posted jobs one after another in the order posted.

#include "store/PreviewWorker.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zb {

class PreviewWorkerThread : public PreviewWorker {
  public:
    PreviewWorkerThread();
    // Waits for the running job; jobs not yet started are dropped (their results would have
    // nobody to go to).
    ~PreviewWorkerThread() override;
    PreviewWorkerThread(const PreviewWorkerThread&) = delete;
    PreviewWorkerThread& operator=(const PreviewWorkerThread&) = delete;

    void post(std::function<void()> job) override;

  private:
    void run();

    std::mutex lock_; // guards jobs_ and stopping_
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace zb
