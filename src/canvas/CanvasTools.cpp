/*
 * Arms the viewer's placement tools and words their prompts, with all state kept in the store.
 * Arming tests the selected clip first, then clears the other canvas modes, and sets the tool
 * before the prompt is read back from the store. Pitch recording is the space tool plus a flag, so
 * it goes through the same arming and raises the flag afterwards. The prompt and the hint over the
 * viewer only read the store and can be asked for at any moment.
 */
#include "canvas/CanvasTools.h"

#include "model/Localization.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"

namespace zb {

namespace {

// Kinds with their own wording return from the switch; the rest get the text for ordered points or
// a general one built from the kind's name.
std::string armedStatus(const EditorStore& store, GraphicKind kind) {
    switch (kind) {
    case GraphicKind::colorSpot:
        return L10n::choose("色を残す選手の足元をクリックしてください",
                            "Click the feet of the player to keep in color");
    case GraphicKind::playerGlow:
        return L10n::choose("選手をクリックして輪郭を抽出します",
                            "Click a player to detect their silhouette");
    case GraphicKind::laserWall:
        return L10n::choose("始点・終点をクリックして壁を配置します",
                            "Click the start and end points to place the wall");
    case GraphicKind::playerErase:
        return L10n::choose("消したい選手の胸をクリックしてください",
                            "Click the chest of the player to erase");
    default:
        break;
    }
    // A space takes ordered points only in polygon shape; in another shape it gets the general
    // text.
    const bool ordered = kind == GraphicKind::line || kind == GraphicKind::teamFill ||
                         kind == GraphicKind::teamRings ||
                         (kind == GraphicKind::space && store.spaceShape == SpaceShape::polygon);
    if (ordered)
        return L10n::choose("点を順番にクリック → Returnで確定（Escで中止）",
                            "Click points in order → Return to finish (Esc to cancel)");
    const std::string name = displayName(kind);
    return L10n::english() ? name + " • Click the video to place" : name + " • 映像上をクリックして配置";
}

} // namespace

std::string toolPrompt(const EditorStore& store) {
    if (!store.tool()) return {};
    // Tested before the kind's own prompt, because recording arms the space tool too and would
    // otherwise show the polygon text.
    if (store.recordingPitch && store.tool() == GraphicKind::space)
        return L10n::choose("ピッチ上の広い範囲を時計回りに4点指定してください",
                            "Select four ground points clockwise");
    return armedStatus(store, *store.tool());
}

void activate(EditorStore& store, GraphicKind kind) {
    // Both refusals come before the first change, so a refused tool leaves the armed one, its
    // points and the status line as they were.
    const Segment* clip = store.segment();
    if (!clip) return;
    // Moving video is placed on only by spaces and text. A material that follows a player starts
    // from the library or the viewer's menu, which pick the player; a tool key there does nothing,
    // so a stray digit cannot pause playback and drop the selection.
    if (clip->kind == Segment::Kind::video && kind != GraphicKind::space && kind != GraphicKind::text) return;

    // Cleared here so that choosing the space tool after a recording places an ordinary space.
    store.recordingPitch = false;
    store.cancelTracking();
    clearMaterialPreset(store);
    store.setRate(0);
    store.movementPreviewID.reset();
    store.hiddenGraphics = false;
    store.setPickingGround(false);
    store.protectionEditing = false;
    store.brushDraft.clear();
    store.setProtecting(false);
    store.setSelectedGraphic(std::nullopt);
    store.setTool(kind);
    store.pendingPoints.clear();
    store.setCalibration(false);
    store.status = toolPrompt(store);
    store.markChanged();
}

void beginPitchRecording(EditorStore& store) {
    const Segment* clip = store.segment();
    if (store.exporting || store.projectBusy() || store.trackingJob || !clip ||
        clip->kind == Segment::Kind::freeze)
        return;
    activate(store, GraphicKind::space);
    store.spaceShape = SpaceShape::polygon;
    // Has to follow activate, which resets this flag; the prompt is then written again, since
    // activate worded it for a plain space.
    store.recordingPitch = true;
    store.status = toolPrompt(store);
    store.markChanged();
}

std::optional<std::string> canvasPlacementHint(const EditorStore& store) {
    // Signed, so that 4 - n below cannot wrap around.
    const auto n = static_cast<long long>(store.pendingPoints.size());
    const bool english = L10n::english();
    if (store.recordingPitch && store.tool() == GraphicKind::space) {
        const std::string next = std::to_string(n + 1);
        return english ? "Record pitch: four clockwise points • Click " + next
                       : "ピッチを記録：時計回りに4点 • 次は" + next + "点目";
    }
    if (store.pickingGround())
        return english ? std::string("Click grass to protect players • Esc to cancel")
                       : std::string("芝をクリック → 選手を素材の前に表示  •  Escで中止");
    if (store.tool() == GraphicKind::lineAndSpace) {
        // No points yet asks for click 1 and one point for click 2; with two points the text
        // changes to the area corners and shows 4 - 2 = 2 clicks left.
        if (n <= 1) {
            const std::string next = std::to_string(n + 1);
            return english ? "4 clicks: ①② offside line • Click " + next + " next"
                           : "4点で指定：①② オフサイドライン  •  次は" + next + "点目";
        }
        const std::string left = std::to_string(4 - n);
        return english ? "③④ corners of the shaded area • " + left + " clicks left"
                       : "③④ 暗くする範囲の角を指定  •  あと" + left + "点";
    }
    return std::nullopt;
}

} // namespace zb
