#pragma once

// Background work of the store (save, share, file copies, probing, ring inspection): the work
// runs on Qt's shared thread pool and its result comes back to the owner's thread as a queued
// call. The owner waits for its unfinished work before it goes away, so a result is never
// posted to an object that no longer exists; results posted but not yet delivered die with it.

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace zb::StoreTasks {

// The text the user sees for a failure: ready messages as they are, a document that does not
// decode or breaks a rule as the document-format message with the place (and the fault) on a
// line under it (for a text too long to take in, in the display language), anything else by its
// own description.
std::string describe(const std::exception& error);
// The line `describe` puts under the document-format message (the place, the limit or the
// cause), empty for a failure that tells nothing more: the detail for refusals that keep a
// first line of their own.
std::string detail(const std::exception& error);
// `first`, with the detail of `error` on the line under it when there is one.
std::string withDetail(const std::string& first, const std::exception& error);
// The text for a failure that carries no description at all.
std::string unknownFailure();

// Hands the heap's free pages back to the system. A large parse leaves hundreds of megabytes
// free in the allocator once its tree is gone, which the process would otherwise keep resident;
// called by the work that freed them.
void releaseFreedMemory();

// Remembers a running task of `owner`.
void track(QObject* owner, QFuture<void> future);
// Blocks until every task of `owner` has finished.
void waitForAll(QObject* owner);

// Runs `work()` in the background, then `done(result)` (or `done()` for void work) on the owner's
// thread; an exception thrown by the work reaches `failed(message)` there instead.
template <class Work, class Done, class Failed>
void run(QObject* owner, Work work, Done done, Failed failed) {
    using Result = std::invoke_result_t<Work&>;
    auto onDone = std::make_shared<Done>(std::move(done));
    auto onFailed = std::make_shared<Failed>(std::move(failed));
    QFuture<void> future = QtConcurrent::run([owner, work = std::move(work), onDone, onFailed]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                QMetaObject::invokeMethod(
                    owner, [onDone] { (*onDone)(); }, Qt::QueuedConnection);
            } else {
                auto result = std::make_shared<Result>(work());
                QMetaObject::invokeMethod(
                    owner, [onDone, result] { (*onDone)(std::move(*result)); }, Qt::QueuedConnection);
            }
        } catch (const std::exception& e) {
            QMetaObject::invokeMethod(
                owner, [onFailed, message = describe(e)] { (*onFailed)(message); }, Qt::QueuedConnection);
        } catch (...) {
            QMetaObject::invokeMethod(
                owner, [onFailed] { (*onFailed)(unknownFailure()); }, Qt::QueuedConnection);
        }
    });
    track(owner, std::move(future));
}

// Runs `call()` on the owner's thread later (progress texts from a background task).
template <class Call> void post(QObject* owner, Call call) {
    QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection);
}

} // namespace zb::StoreTasks
