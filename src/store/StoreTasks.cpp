#include "store/StoreTasks.h"

#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "model/Primitives.h"

#include <map>
#include <mutex>
#include <vector>

namespace zb::StoreTasks {

namespace {

std::mutex registryLock;
std::map<QObject*, std::vector<QFuture<void>>>& registry() {
    static std::map<QObject*, std::vector<QFuture<void>>> tasks;
    return tasks;
}

} // namespace

std::string describe(const std::exception& error) {
    // Decoder texts name JSON paths; what the user can act on is that the document is not valid,
    // and, for a text too long to take in, which one it is.
    if (const auto* decoding = dynamic_cast<const json::DecodeError*>(&error)) {
        std::string message = ModelError().what();
        if (decoding->kind() == json::DecodeError::Kind::textTooLong)
            message +=
                "\n" + L10n::text("長すぎる文字があります（1項目 65,536 バイトまで）：") + decoding->path();
        static_assert(json::maxTextBytes == 65'536, "the message states the limit");
        return message;
    }
    return error.what();
}

std::string unknownFailure() {
    return L10n::text("不明なエラーが発生しました。");
}

void track(QObject* owner, QFuture<void> future) {
    std::lock_guard guard(registryLock);
    auto& tasks = registry()[owner];
    std::erase_if(tasks, [](const QFuture<void>& f) { return f.isFinished(); });
    tasks.push_back(std::move(future));
}

void waitForAll(QObject* owner) {
    std::vector<QFuture<void>> tasks;
    {
        std::lock_guard guard(registryLock);
        auto it = registry().find(owner);
        if (it == registry().end()) return;
        tasks = std::move(it->second);
        registry().erase(it);
    }
    for (auto& f : tasks)
        f.waitForFinished();
}

} // namespace zb::StoreTasks
