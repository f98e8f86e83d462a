// Copy and paste through the system clipboard: timeline items, and single freeze-frame
// materials, which win over timeline items when both are on the clipboard.

#include "model/InvalidAt.h"
#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "store/Pasteboard.h"
#include "store/StoreTasks.h"
#include "timeline/FreezeMaterialClipboard.h"
#include "timeline/TimelineClipboardPayload.h"
#include "timeline/TimelineCommit.h"
#include "timeline/TimelineEditing.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <variant>

namespace zb {

// Copied data may be tens of megabytes and its parse many times that, so a paste reads the
// clipboard on the main thread (where the desktop's clipboard lives) and decodes it in the
// background; the decoded items are applied on the main thread in the order the pastes were
// asked for, each to the document and playhead of that moment.
struct TimelinePasting {
    std::uint64_t asked = 0;   // pastes handed to the background
    std::uint64_t settled = 0; // of those, the ones applied, refused or dropped
    // Decoded pastes waiting for an earlier one, by their number.
    std::map<std::uint64_t, std::function<void(EditorStore&)>> waiting;
};

namespace {

std::string tooLargeToCopy() {
    return L10n::text("コピーする素材が大きすぎます。選択する項目を減らしてください。");
}

std::string clipboardRefused() {
    return L10n::text("クリップボードにコピーできませんでした。もう一度お試しください。");
}

void showError(EditorStore& store, const std::string& message) {
    store.error = message;
    store.markChanged();
}

void showStatus(EditorStore& store, std::string message) {
    store.status = std::move(message);
    store.markChanged();
}

// Writes one entry, replacing whatever the clipboard held.
bool write(Pasteboard& pasteboard, std::string bytes, std::string_view type) {
    pasteboard.clearContents();
    return pasteboard.setData(std::move(bytes), type);
}

// Runs the steps of finished pastes that are next in line.
void settlePaste(EditorStore& store, std::uint64_t paste, std::function<void(EditorStore&)> step) {
    TimelinePasting& pasting = *store.timelinePasting;
    pasting.waiting.emplace(paste, std::move(step));
    while (!pasting.waiting.empty() && pasting.waiting.begin()->first == pasting.settled + 1) {
        const auto next = std::move(pasting.waiting.begin()->second);
        pasting.waiting.erase(pasting.waiting.begin());
        ++pasting.settled;
        next(store);
    }
}

// Decodes `bytes` with `decode` in the background, then hands the result (or the refusal's
// message, from `refusal`) to `apply` on the main thread, unless another document was opened
// meanwhile. The text and the parse are freed and given back to the system before the result
// leaves the background.
template <class Payload>
void decodeThenApply(EditorStore& store, std::string bytes, Payload (*decode)(std::string_view),
                     std::string (*refusal)(const std::exception&),
                     std::function<void(EditorStore&, Payload)> apply) {
    if (!store.timelinePasting) store.timelinePasting = std::make_shared<TimelinePasting>();
    const std::uint64_t paste = ++store.timelinePasting->asked;
    const std::uint64_t document = store.documentGeneration();
    using Result = std::variant<std::shared_ptr<Payload>, std::string>;
    StoreTasks::run(
        &store,
        [bytes = std::make_shared<std::string>(std::move(bytes)), decode, refusal]() -> Result {
            Result result;
            try {
                result = std::make_shared<Payload>(decode(*bytes));
            } catch (const std::exception& e) {
                result = refusal(e);
            }
            std::string().swap(*bytes); // a moved-in empty string would keep the buffer
            StoreTasks::releaseFreedMemory();
            return result;
        },
        [&store, paste, document, apply = std::move(apply)](Result result) {
            settlePaste(store, paste, [document, apply, result = std::move(result)](EditorStore& s) {
                if (s.documentGeneration() != document) return; // the copy was meant for another
                if (const auto* message = std::get_if<std::string>(&result)) return showError(s, *message);
                apply(s, std::move(*std::get<std::shared_ptr<Payload>>(result)));
            });
        },
        [&store, paste, document](const std::string& message) {
            settlePaste(store, paste, [document, message](EditorStore& s) {
                if (s.documentGeneration() == document) showError(s, message);
            });
        });
}

std::string timelinePayloadRefusal(const std::exception& e) {
    // A decoding error's text names a JSON path; the user needs to know the copy cannot be read.
    if (dynamic_cast<const json::DecodeError*>(&e))
        return TimelineClipboardPayload::ClipboardError(
                   TimelineClipboardPayload::ClipboardError::Case::invalid)
            .what();
    return e.what();
}

std::string freezeMaterialRefusal(const std::exception& e) {
    if (dynamic_cast<const json::DecodeError*>(&e)) return ModelError().what();
    return e.what();
}

TimelineClipboardPayload decodeTimelinePayload(std::string_view text) {
    return TimelineClipboardPayload::decode(text);
}

FreezeMaterialClipboard decodeFreezeMaterial(std::string_view text) {
    return FreezeMaterialClipboard::decode(text);
}

void applyFreezeMaterial(EditorStore& store, const FreezeMaterialClipboard& clipboard);

} // namespace

void copyTimelineSelection(EditorStore& store, Pasteboard& pasteboard) {
    if (!canEditTimeline(store)) return;
    const std::set<TimelineSelectionID> selection = currentTimelineSelection(store);
    const auto payload = TimelineClipboardPayload::capture(store.project, selection);
    if (!payload) return;
    std::string bytes;
    try {
        bytes = payload->encoded();
    } catch (const std::exception& e) {
        return showError(store, e.what());
    }
    if (bytes.size() > TimelineClipboardPayload::maxBytes) return showStatus(store, tooLargeToCopy());
    if (!write(pasteboard, std::move(bytes), timelinePasteboardType))
        return showStatus(store, clipboardRefused());
    const std::string n = std::to_string(selection.size());
    showStatus(store, statusLine(n + "項目をコピーしました • 貼り付け先へ移動して⌘V",
                                 "Copied " + n + " items • Move to the destination and press ⌘V"));
}

void pasteTimelineSelection(EditorStore& store, Pasteboard& pasteboard) {
    if (!canEditTimeline(store)) return;
    if (pasteboard.offers(freezeMaterialPasteboardType)) return pasteFreezeMaterial(store, pasteboard);
    auto bytes = pasteboard.data(timelinePasteboardType);
    if (!bytes) return showStatus(store, L10n::text("タイムラインで素材を選び、⌘Cでコピーしてください"));
    if (bytes->size() > TimelineClipboardPayload::maxBytes)
        return showStatus(store,
                          L10n::text("コピーしたデータが大きすぎます。選択する項目を減らしてください。"));
    decodeThenApply<TimelineClipboardPayload>(store, std::move(*bytes), decodeTimelinePayload,
                                              timelinePayloadRefusal,
                                              [](EditorStore& s, TimelineClipboardPayload payload) {
                                                  try {
                                                      pasteTimelinePayload(s, payload);
                                                  } catch (const std::exception& e) {
                                                      showError(s, timelinePayloadRefusal(e));
                                                  }
                                              });
}

void pasteTimelinePayload(EditorStore& store, const TimelineClipboardPayload& payload) {
    if (!canEditTimeline(store)) return;
    TimelinePasteResult result = payload.applying(store.project, store.timelineTime());
    result.project.validate();
    commitTimelinePaste(store, std::move(result), true, "貼り付けました", "Pasted");
}

void copyFreezeMaterial(EditorStore& store, Pasteboard& pasteboard) {
    if (!canEditTimeline(store)) return;
    const auto location = store.selectedGraphicLocation();
    if (!location || store.project.segments[location->segmentIndex].kind != Segment::Kind::freeze ||
        !store.graphic())
        return;
    const FreezeMaterialClipboard clipboard =
        FreezeMaterialClipboard::copying(store.project, location->segmentIndex, location->graphicIndex);
    std::string bytes;
    try {
        clipboard.graphic(); // only a valid copy is written
        bytes = clipboard.encoded();
    } catch (const TextTooLongAt&) {
        // A text beyond what a document may hold would be refused by the paste.
        return showStatus(store, tooLargeToCopy());
    } catch (const json::EncodeError&) {
        return showError(store, ModelError().what());
    } catch (const std::exception& e) {
        return showError(store, e.what());
    }
    if (bytes.size() > FreezeMaterialClipboard::maxBytes) return showStatus(store, tooLargeToCopy());
    if (!write(pasteboard, std::move(bytes), freezeMaterialPasteboardType))
        return showStatus(store, clipboardRefused());
    showStatus(store, statusLine("素材をコピーしました · 別のフリーズを選んで⌘V",
                                 "Material copied · Select another freeze and press ⌘V"));
}

void pasteFreezeMaterial(EditorStore& store, Pasteboard& pasteboard) {
    if (!canEditTimeline(store)) return;
    const Segment* s = store.segment();
    if (!s || s->kind != Segment::Kind::freeze || s->titleCard == true)
        return showStatus(store, L10n::choose("貼り付け先のフリーズフレームを選んでください",
                                              "Select a destination freeze frame"));
    auto bytes = pasteboard.data(freezeMaterialPasteboardType);
    if (!bytes || bytes->size() > FreezeMaterialClipboard::maxBytes) return;
    decodeThenApply<FreezeMaterialClipboard>(store, std::move(*bytes), decodeFreezeMaterial,
                                             freezeMaterialRefusal, applyFreezeMaterial);
}

namespace {

// Pastes a decoded material onto the freeze selected now.
void applyFreezeMaterial(EditorStore& store, const FreezeMaterialClipboard& clipboard) {
    if (!canEditTimeline(store)) return;
    const Segment* s = store.segment();
    if (!s || s->kind != Segment::Kind::freeze || s->titleCard == true)
        return showStatus(store, L10n::choose("貼り付け先のフリーズフレームを選んでください",
                                              "Select a destination freeze frame"));
    std::pair<Project, Uuid> pasted;
    try {
        pasted = clipboard.applying(store.project, static_cast<std::size_t>(store.selected()));
    } catch (const std::exception& e) {
        return showError(store, freezeMaterialRefusal(e));
    }
    prepareTimelineChange(store);
    store.project = std::move(pasted.first);
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    selectGraphicForEditing(store, pasted.second);
    store.refresh();
    showStatus(store, statusLine("素材を貼り付けました · ⌘Zで戻せます", "Material pasted · ⌘Z to undo"));
}

} // namespace

bool hasFreezeMaterialClipboard(const EditorStore& store) {
    const auto& pasteboard = store.services().pasteboard;
    return pasteboard && pasteboard->offers(freezeMaterialPasteboardType);
}

} // namespace zb
