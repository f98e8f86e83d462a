// Copy and paste through the system clipboard: timeline items, and single freeze-frame
// materials, which win over timeline items when both are on the clipboard.

#include "model/InvalidAt.h"
#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "store/Pasteboard.h"
#include "timeline/FreezeMaterialClipboard.h"
#include "timeline/TimelineClipboardPayload.h"
#include "timeline/TimelineCommit.h"
#include "timeline/TimelineEditing.h"

namespace zb {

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
    const auto bytes = pasteboard.data(timelinePasteboardType);
    if (!bytes) return showStatus(store, L10n::text("タイムラインで素材を選び、⌘Cでコピーしてください"));
    if (bytes->size() > TimelineClipboardPayload::maxBytes)
        return showStatus(store,
                          L10n::text("コピーしたデータが大きすぎます。選択する項目を減らしてください。"));
    try {
        pasteTimelinePayload(store, TimelineClipboardPayload::decode(*bytes));
    } catch (const json::DecodeError&) {
        // Its text names a JSON path; the user needs to know the copy cannot be read.
        showError(store, TimelineClipboardPayload::ClipboardError(
                             TimelineClipboardPayload::ClipboardError::Case::invalid)
                             .what());
    } catch (const std::exception& e) {
        showError(store, e.what());
    }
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
    const auto bytes = pasteboard.data(freezeMaterialPasteboardType);
    if (!bytes || bytes->size() > FreezeMaterialClipboard::maxBytes) return;
    std::pair<Project, Uuid> pasted;
    try {
        pasted = FreezeMaterialClipboard::decode(*bytes).applying(store.project,
                                                                  static_cast<std::size_t>(store.selected()));
    } catch (const json::DecodeError&) {
        return showError(store, ModelError().what());
    } catch (const std::exception& e) {
        return showError(store, e.what());
    }
    prepareTimelineChange(store);
    store.project = std::move(pasted.first);
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    selectGraphicForEditing(store, pasted.second);
    store.refresh();
    showStatus(store, statusLine("素材を貼り付けました · ⌘Zで戻せます", "Material pasted · ⌘Z to undo"));
}

bool hasFreezeMaterialClipboard(const EditorStore& store) {
    const auto& pasteboard = store.services().pasteboard;
    return pasteboard && pasteboard->offers(freezeMaterialPasteboardType);
}

} // namespace zb
