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

std::string textTooLong(const std::string& place) {
    static_assert(json::maxTextBytes == 65'536, "the message states the limit");
    return std::string(ModelError().what()) + "\n" + L10n::text("長すぎる文字があります（1項目 65,536 バイトまで）：") +
           place;
}

} // namespace

std::string describe(const std::exception& error) {
    // What the user can act on is that the document is not valid; the line under it names the
    // place in the file (`segments[0].startFrame: expected integer, found string`), for a text too
    // long to take in in the display language.
    if (const auto* decoding = dynamic_cast<const json::DecodeError*>(&error)) {
        if (decoding->kind() == json::DecodeError::Kind::textTooLong) return textTooLong(decoding->path());
        if (decoding->kind() == json::DecodeError::Kind::tooLarge)
            return std::string(ModelError().what()) + "\n" +
                   L10n::text("ファイルの項目が多すぎます。上限に達した場所：") +
                   decoding->path();
        return std::string(ModelError().what()) + "\n" + decoding->what();
    }
    // Saving refuses what opening would, in the same words.
    if (const auto* tooLong = dynamic_cast<const TextTooLongAt*>(&error)) return textTooLong(tooLong->where());
    if (const auto* refused = dynamic_cast<const RefusedBecause*>(&error))
        return std::string(refused->what()) + "\n" + refused->cause();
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
