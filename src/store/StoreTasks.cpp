#include "store/StoreTasks.h"

#include "model/InvalidAt.h"
#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "model/Primitives.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

std::string detail(const std::exception& error) {
    static_assert(json::maxTextBytes == 65'536, "the message states the limit");
    const auto tooLong = [](const std::string& place) {
        return L10n::text("長すぎる文字があります（1項目 65,536 バイトまで）：") + place;
    };
    if (const auto* decoding = dynamic_cast<const json::DecodeError*>(&error)) {
        switch (decoding->kind()) {
        case json::DecodeError::Kind::textTooLong:
            return tooLong(decoding->path());
        case json::DecodeError::Kind::tooLarge:
            return L10n::text("ファイルの項目が多すぎます。上限に達した場所：") + decoding->path();
        case json::DecodeError::Kind::malformed:
            return decoding->what();
        }
    }
    // Saving refuses what opening would, in the same words.
    if (const auto* text = dynamic_cast<const TextTooLongAt*>(&error)) return tooLong(text->where());
    if (const auto* refused = dynamic_cast<const RefusedBecause*>(&error)) return refused->cause();
    if (const auto* invalid = dynamic_cast<const InvalidAt*>(&error))
        return invalid->where() + ": " +
               (!invalid->cause().empty()
                    ? invalid->cause()
                    : L10n::choose("値が許される範囲を外れているか、ほかの項目と合いません。",
                                   "a value is outside its allowed range or does not fit the others."));
    return {};
}

std::string withDetail(const std::string& first, const std::exception& error) {
    const std::string line = detail(error);
    return line.empty() ? first : first + "\n" + line;
}

std::string describe(const std::exception& error) {
    // What the user can act on is that the document is not valid; the line under it names the
    // place in the file (`segments[0].startFrame: expected integer, found string`), the limit a
    // file went past or the cause of a refusal, in the display language where it is ours.
    if (dynamic_cast<const json::DecodeError*>(&error)) return withDetail(ModelError().what(), error);
    if (dynamic_cast<const ModelError*>(&error)) return withDetail(error.what(), error);
    return error.what();
}

std::string unknownFailure() {
    return L10n::text("不明なエラーが発生しました。");
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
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
