#pragma once

// The one thread that talks to OpenGL. It owns the offscreen surface, the context, the
// framebuffer and the compiled programs (GlContext) and runs draw requests one at a time from a
// queue; callers on any thread block until their image is read back. No GL call happens on any
// other thread, so the preview worker and an export may draw at the same time without sharing
// a context.
//
// When the process cannot have a context (no GUI application, a platform without OpenGL such
// as `offscreen` without a display, a driver older than GL 3.3 / GLES 3.0), every request gives
// no image, and so does a program that does not compile or a target that cannot be made; the
// callers then use their CPU fallbacks.

#include "platform/gpu/FullScreenPass.h"

#include <QImage>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zb::gpu {

class GlContext;

class GlThread {
  public:
    struct Options {
        // Behave as on a machine without GL: never make a context. For tests of the fallbacks.
        bool refuseContext = false;
    };

    explicit GlThread(Options options);
    GlThread() : GlThread(Options{}) {}
    // Finishes the queued requests, releases the GL objects on the thread and joins it.
    ~GlThread();
    GlThread(const GlThread&) = delete;
    GlThread& operator=(const GlThread&) = delete;

    // The process-wide thread. It is stopped when the application object is destroyed; requests
    // after that give no image.
    static std::shared_ptr<GlThread> shared();

    // The pass drawn and read back as an upright ARGB32 premultiplied image of `pass.region`
    // (of `pass.size` when the region is empty), or none. Blocks the caller; safe from any thread.
    std::optional<QImage> render(const FullScreenPass& pass);

    // Whether the thread has a GL context (made on first use; this call may wait for that).
    bool available();
    // "330 core" or "300 es" when available.
    std::optional<std::string> glslVersion();

    // Refuses further requests, finishes the queued ones and joins the thread. Idempotent.
    void stop();

  private:
    using Job = std::function<void(GlContext*)>;
    class Worker;

    // False when the thread has stopped; the job then never runs.
    bool post(Job job);
    void runJobs();

    const Options options_;
    std::mutex lock_; // guards everything below
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::unique_ptr<Worker> worker_; // started on the first request
};

} // namespace zb::gpu
