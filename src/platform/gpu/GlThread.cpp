/*
 * Funnels GL work from many threads onto one worker. render() and glslVersion() wrap their work in
 * a job that fulfils a promise, post() queues it, and the caller blocks on the future while
 * runJobs() takes jobs in order and passes each the context, or null when there is none. The
 * queue, the stop flag and the worker pointer are shared under lock_.
 */
#include "platform/gpu/GlThread.h"

#include "platform/gpu/GlContext.h"
#include "platform/gpu/GpuLog.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <future>

namespace zb::gpu {

class GlThread::Worker : public QThread {
  public:
    explicit Worker(GlThread& owner) : owner_(owner) { setObjectName(QStringLiteral("zembrolite.gpu")); }

  protected:
    void run() override { owner_.runJobs(); }

  private:
    GlThread& owner_;
};

GlThread::GlThread(Options options) : options_(options) {}

GlThread::~GlThread() {
    stop();
}

namespace {

void stopSharedThread() {
    GlThread::shared()->stop();
}

} // namespace

std::shared_ptr<GlThread> GlThread::shared() {
    static const std::shared_ptr<GlThread> instance = [] {
        auto thread = std::make_shared<GlThread>();
        // The GL objects must go while the platform that made them still exists.
        qAddPostRoutine(stopSharedThread);
        return thread;
    }();
    return instance;
}

void GlThread::stop() {
    // The worker is moved out under the lock but joined outside it, because runJobs() needs lock_
    // to drain the queue. A later call finds no worker and has nothing to join.
    std::unique_ptr<Worker> worker;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        worker = std::move(worker_);
    }
    wake_.notify_all();
    if (worker) worker->wait();
}

bool GlThread::post(Job job) {
    {
        std::lock_guard guard(lock_);
        if (stopping_) return false;
        if (worker_ && QThread::currentThread() == worker_.get()) return false; // would wait on itself
        jobs_.push_back(std::move(job));
        // Checked and started under lock_, so two first callers cannot start two workers.
        if (!worker_) {
            worker_ = std::make_unique<Worker>(*this);
            worker_->start();
        }
    }
    wake_.notify_one();
    return true;
}

void GlThread::runJobs() {
    std::unique_ptr<GlContext> gl = options_.refuseContext ? nullptr : GlContext::create();
    for (;;) {
        Job job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            // An empty queue here means stopping_ woke the wait; jobs queued before the stop still
            // run first.
            if (jobs_.empty()) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without lock_, so other threads can queue requests during a slow draw.
        job(gl.get());
    }
    // The context must be destroyed on the thread that created it, before that thread ends.
    gl.reset();
}

std::optional<QImage> GlThread::render(const FullScreenPass& pass) {
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<std::optional<QImage>>>();
    auto future = promise->get_future();
    const bool posted = post([promise, &pass](GlContext* gl) {
        std::optional<QImage> image;
        try {
            if (gl) image = gl->draw(pass);
        } catch (const std::exception& e) {
            qCWarning(lcGpu) << "drawing failed:" << e.what();
        }
        promise->set_value(std::move(image));
    });
    if (!posted) return std::nullopt;
    return future.get(); // `pass` stays alive until here
}

bool GlThread::available() {
    return glslVersion().has_value();
}

std::optional<std::string> GlThread::glslVersion() {
    auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = promise->get_future();
    const bool posted = post([promise](GlContext* gl) {
        promise->set_value(gl ? std::optional<std::string>(gl->glslVersion()) : std::nullopt);
    });
    if (!posted) return std::nullopt;
    return future.get();
}

} // namespace zb::gpu
