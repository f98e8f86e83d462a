// The status line follows the editor: a command's message stands while what it speaks about is
// still on screen, and the line of the present state takes its place when that goes. The rule
// runs where the store's changes are gathered, once per round, so the many commands that write
// a message need not know which later change makes it untrue.

#include "store/StatusLine.h"

#include "canvas/CanvasTools.h"
#include "model/Localization.h"
#include "repair/PlayerRepairSourceEditing.h"
#include "store/EditorStore.h"
#include "store/PreviewRender.h"

namespace zb {

namespace {

// The prompt the preview gives for the players it cuts out, as the selected material needs it.
std::optional<std::string> playerPreviewStatus(const EditorStore& store, const Segment& clip) {
    const std::size_t index = std::size_t(std::max(store.selected(), 0));
    const Segment* previous = store.project.previousFreeze(index);
    if (store.base && wantsPlayerProtection(clip, previous) && !store.foreground)
        return L10n::text(
            "人物認識が難しい映像です。「選手の保護」で地面色を選ぶと、キーイングで保護できます");
    if (!needsPlayerCutouts(clip, previous)) return std::nullopt;
    if (auto message = playerRepairMessage(store)) return message;
    const auto selected = store.graphic();
    const auto kind = selected ? std::optional(selected->kind) : std::nullopt;
    if (kind == GraphicKind::playerErase)
        return L10n::choose("選手の消去はOFFです • 右側で切り替えられます",
                            "Player erasure is off • Enable it in the inspector");
    if (kind == GraphicKind::playerGlow)
        return L10n::text("輪郭発光を追加しました • 右側の「輪郭を手直し」で補正できます");
    return L10n::text("白い点を移動先へドラッグ · 切り抜きは右側で手直しできます");
}

} // namespace

StatusSubject statusSubject(const EditorStore& store) {
    StatusSubject s;
    s.tool = store.tool();
    s.recordingPitch = store.recordingPitch && s.tool;
    s.pickingGround = store.pickingGround();
    s.protecting = store.protecting();
    s.calibration = store.calibration();
    s.protectionEditing = store.protectionEditing;
    s.trackingPicking = store.trackingPicking;
    s.cutoutEditing = store.cutoutEditing();
    s.repairPicking = store.playerRepairPicking.has_value();
    s.importEpoch = store.importEpoch;
    if (const Segment* clip = store.segment()) s.clip = clip->id;
    s.material = store.selectedGraphic();
    s.documentRevision = store.documentRevision();
    return s;
}

std::string stateStatus(const EditorStore& store) {
    if (store.tool()) return toolPrompt(store);
    if (store.previewError) return L10n::text("映像を表示できません：") + *store.previewError;
    const Segment* clip = store.segment();
    if (!clip)
        return store.project.segments.empty() ? L10n::text("DEMO • 映像をIMPORTするか、中央へドロップ") : "";
    if (auto players = playerPreviewStatus(store, *clip)) return *players;
    if (clip->kind == Segment::Kind::freeze) return L10n::text("FREEZE • 素材を選び、映像上に配置");
    return {};
}

void settleStatus(EditorStore& store) {
    StatusLine& line = store.status;
    StatusSubject now = statusSubject(store);
    const bool written = line.writes_ != line.settledWrites_;
    line.settledWrites_ = line.writes_;
    if (written) {
        line.subject_ = now;
        return;
    }
    // The editor's own line follows every change of what it speaks about.
    if (!line.derived_ && line.subject_ && now.keeps(*line.subject_)) return;
    line.text_ = stateStatus(store);
    line.derived_ = true;
    line.subject_ = now;
}

} // namespace zb
