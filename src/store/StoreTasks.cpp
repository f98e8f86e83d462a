#include "store/StoreTasks.h"

#include "model/InvalidAt.h"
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
    // What the user can act on is that the document is not valid; the line under it names the
    // place in the file (`segments[0].startFrame: expected integer, found string`).
    if (const auto* decoding = dynamic_cast<const json::DecodeError*>(&error))
        return std::string(ModelError().what()) + "\n" + decoding->what();
    if (const auto* invalid = dynamic_cast<const InvalidAt*>(&error))
        return std::string(invalid->what()) + "\n" + invalid->where() + ": " +
               L10n::choose("値が許される範囲を外れているか、ほかの項目と合いません。",
                            "a value is outside its allowed range or does not fit the others.");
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
