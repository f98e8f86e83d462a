/*
 * Builds the sections that end a material's panel and decides which materials get them. Each
 * constructor creates its widgets once; show() then fills in the localized texts and current
 * values, while the static rule() functions choose by kind, tracking state or movie. The two
 * sliders write into the Graphic through callbacks. The size row also follows the playhead, since
 * a manual track's size depends on the frame. The protection rows work on the current clip, not on
 * the material.
 */
#include "inspector/ClosingSections.h"

#include "canvas/CanvasCommit.h"
#include "canvas/ProtectionBrush.h"
#include "inspector/SectionControls.h"
#include "inspector/WrappingButton.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "tracking/TrackingEvaluation.h"

#include <QCheckBox>
#include <QPushButton>

#include <algorithm>

namespace zb {

namespace {

// The step counts below follow from the ranges: (3.0 - 0.2) / 280 is 0.01 and 360 / 3600 is 0.1.
// Changing a range without its count changes the slider's precision.
constexpr double smallestSize = 0.2;
constexpr double largestSize = 3.0;
// Hundredths of a size factor, tenths of a degree: fine enough to feel continuous.
constexpr int sizeSteps = 280;
constexpr int rotationSteps = 3600;

// A manual track sizes its material per frame, and only where one of its tracks has a position.
bool sizeEditableAt(const Graphic& material, std::int64_t frame) {
    // Without a manual track one size holds for all frames, so the playhead does not matter.
    if (!material.isManualTracking()) return true;
    const std::vector<RingTrack> tracks = material.tracks();
    // One track with a position at this frame is enough. With no tracks at all the result is false
    // and the slider is disabled.
    return std::ranges::any_of(tracks, [frame](const RingTrack& t) { return t.position(frame).has_value(); });
}

} // namespace

// ---------------------------------------------------------------- size

SizeSection::SizeSection(EditorStore& store, QWidget* parent) : SectionRule(store, "sizeSection", parent) {
    title_ = sectionLabel(this, "sizeTitle", Studio::TextStyle::caption);
    rows()->addWidget(title_);
    size_ = new SectionSlider(
        store_, "sizeSlider", smallestSize, largestSize, sizeSteps,
        [](Graphic& g, double value) { g.size = value; }, this);
    rows()->addWidget(size_);
    // A manual track's size changes from frame to frame: the slider follows the playhead.
    connect(&store_, &EditorStore::playheadMoved, this, [this] {
        // A hidden slider is left alone. Below, only a manually tracked material is refreshed,
        // because any other size is the same at each frame, and showSize() suffices since the
        // title depends on the kind alone.
        if (!isVisible()) return;
        if (const std::optional<Graphic> material = store_.graphic();
            material && material->isManualTracking())
            showSize(*material);
    });
    refresh();
}

bool SizeSection::rule(const EditorStore&, const Graphic& material) {
    using K = GraphicKind;
    // A kind not named here gets the size row by default, so a new kind without a usable size must
    // be added to the list.
    switch (material.kind) {
    case K::ghostReplay:
    case K::lineAndSpace:
    case K::playerGlow:
    case K::laserWall:
    case K::zoom:
    case K::playerMove:
    case K::playerErase:
    case K::space:
    case K::line:
        return false;
    case K::qvrSpotlight:
        // This kind has a size to edit only while it is manually tracked.
        return material.isManualTracking();
    default:
        return true;
    }
}

// Only the wording differs: whatever the title, the slider's callback writes the same `size`
// field. Kinds not matched by a test get the general size title.
std::string SizeSection::title(GraphicKind kind) {
    using K = GraphicKind;
    if (kind == K::colorSpot) return L10n::choose("範囲", "Range");
    if (isTeamRingMaterial(kind)) return L10n::choose("全体のサイズ", "Overall size");
    if (kind == K::simpleArrow || kind == K::arrow || kind == K::loftedArc || kind == K::visionCone)
        return L10n::text("線の太さ");
    return L10n::text("サイズ");
}

void SizeSection::show(const Graphic& material) {
    title_->setText(toQString(title(material.kind)));
    showSize(material);
}

void SizeSection::showSize(const Graphic& material) {
    const std::int64_t frame = store_.frame();
    const bool manual = material.isManualTracking();
    // A manual track shows its size at the playhead, other materials their stored one. The value
    // is set even where the slider is then disabled.
    size_->showValue(manual ? trackingSize(material, double(frame)) : material.size);
    size_->setEnabled(sizeEditableAt(material, frame));
}

// ---------------------------------------------------------------- rotation

RotationSection::RotationSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "rotationSection", parent) {
    title_ = sectionLabel(this, "rotationTitle", Studio::TextStyle::caption);
    rows()->addWidget(title_);
    // Covers a full turn in both directions from 0, so 3600 steps give a tenth of a degree each.
    rotation_ = new SectionSlider(
        store_, "rotationSlider", -180, 180, rotationSteps,
        [](Graphic& g, double value) { g.rotation = value; }, this);
    rows()->addWidget(rotation_);
    refresh();
}

bool RotationSection::rule(const EditorStore&, const Graphic& material) {
    return material.movie.has_value();
}

void RotationSection::show(const Graphic& material) {
    title_->setText(toQString(L10n::text("回転角度")));
    // A material without a stored rotation shows 0.
    rotation_->showValue(material.rotation.value_or(0));
}

// ---------------------------------------------------------------- usage hint

UsageHintSection::UsageHintSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "usageHintSection", parent) {
    rows()->addWidget(Studio::divider(this));
    hint_ = secondaryLabel(this, "usageHint", Studio::TextStyle::caption);
    rows()->addWidget(hint_);
    refresh();
}

std::string UsageHintSection::hint(const Graphic& material) {
    using K = GraphicKind;
    // Kinds with a text of their own return here, before tracking is looked at. A scoreboard, for
    // example, gets the same hint whether tracked or not; the remaining kinds go on to the tests
    // below.
    switch (material.kind) {
    case K::ghostReplay:
        return L10n::choose("選手の過去の姿を残像として表示します。間隔・数・濃さ・輪郭の色を変更できます。",
                            "Shows the player’s past poses as ghosts. Adjust their spacing, count, opacity "
                            "and outline color.");
    case K::scoreboard:
        return L10n::choose("ドラッグで表示位置を調整。チーム名・得点・時計は右側で変更できます。",
                            "Drag to position the scoreboard. Edit team names, scores and the clock here.");
    case K::lineAndSpace:
        return L10n::text("白い点で線と範囲を調整。4点で囲んだ範囲だけを暗くします。");
    case K::playerGlow:
        return L10n::text(
            "ドラッグで光の位置を調整。輪郭の欠けや余分な部分は「輪郭を手直し」で補正できます。");
    case K::laserWall:
        return L10n::text(
            "4つの白い点をそれぞれドラッグして形を調整。画面外の点はオレンジの点で引き戻せます。");
    case K::playerErase:
        return L10n::choose(
            "点線の枠が消去対象です。地面の選び直し・ピッチカバー・消す範囲の手直しで調整できます。",
            "The dashed box marks the erased player. Refine the ground, pitch cover or erase mask here.");
    default:
        break;
    }
    // Tested before ringTrack, so a material that has both gets the keyframe hint and not the one
    // about analysing again.
    if (material.isManualTracking())
        return L10n::text("ドラッグで位置、オレンジの四角でサイズを調整。その時点にキーフレームを記録します。"
                          "⌘Zで戻せます。");
    if (material.ringTrack)
        return L10n::text(
            "動画を止めて素材を動かすと、離した位置から先を自動で解析し直します。⌘Zで戻せます。");
    return L10n::text("ドラッグで移動。白い点は個別に調整できます。");
}

void UsageHintSection::show(const Graphic& material) {
    hint_->setText(toQString(hint(material)));
}

// ---------------------------------------------------------------- delete

DeleteSection::DeleteSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "deleteSection", parent) {
    // The callback hands over only the store, so the target is settled at the click and not by the
    // material last shown.
    delete_ = wrappingButton(this, "deleteGraphic", [this] { deleteGraphic(store_); });
    rows()->addWidget(delete_);
    refresh();
}

void DeleteSection::show(const Graphic&) {
    delete_->setText(toQString(L10n::text("この素材を削除")));
}

// ---------------------------------------------------------------- player protection

PlayerProtectionSection::PlayerProtectionSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "playerProtectionSection", parent) {
    rows()->addWidget(Studio::divider(this));
    title_ = sectionLabel(this, "playerProtectionTitle", Studio::TextStyle::caption);
    // Starts from the label's own font so that only the weight changes and the caption size stays.
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    rows()->addWidget(title_);
    automatic_ = new WrappingToggle(this, "playerProtectionAutomatic");
    // Uses clicked, which Qt does not emit for setChecked(), so only a user's click writes the
    // mask setting and showing the clip's state cannot write it back.
    connect(automatic_->box(), &QCheckBox::clicked, this, [this](bool on) { setClipPlayerMask(store_, on); });
    rows()->addWidget(automatic_);
    brush_ = wrappingButton(this, "playerProtectionBrush", [this] { editProtection(store_); });
    rows()->addWidget(brush_);
    note_ = secondaryLabel(this, "playerProtectionNote", Studio::TextStyle::caption2);
    rows()->addWidget(note_);
    undoArea_ = wrappingButton(this, "playerProtectionUndoArea", [this] { undoLastProtectionArea(store_); });
    rows()->addWidget(undoArea_);
    refresh();
}

bool PlayerProtectionSection::rule(const EditorStore&, const Graphic& material) {
    using K = GraphicKind;
    // A ring track rules the section out for any kind, so this comes before the switch. Untracked
    // kinds not listed below get the section by default.
    if (material.ringTrack) return false;
    switch (material.kind) {
    case K::ghostReplay:
    case K::scoreboard:
    case K::lineAndSpace:
    case K::playerGlow:
    case K::playerErase:
    case K::spotlight:
    case K::text:
        return false;
    default:
        return true;
    }
}

void PlayerProtectionSection::show(const Graphic&) {
    // May be null. The toggle then shows unchecked and the undo button is hidden, while the texts
    // are set as usual.
    const Segment* clip = store_.segment();
    title_->setText(toQString(L10n::text("選手を隠さない")));
    automatic_->setText(toQString(L10n::text("人物を自動で前に表示")));
    showChecked(automatic_->box(), clip && clip->playerMask);
    brush_->setText(toQString(L10n::text("ブラシで選手の保護を補正")));
    note_->setText(
        toQString(L10n::text("自動認識の漏れや余分な範囲をブラシで補正。保護はこのフリーズ全体に適用。")));
    undoArea_->setText(toQString(L10n::text("最後の保護範囲を戻す")));
    // Shown only when there is an area to take back: a clip, a stored list and at least one entry
    // in it. The order of the tests keeps a null clip or a missing list from being read.
    undoArea_->setVisible(clip && clip->protectedPlayers && !clip->protectedPlayers->empty());
}

} // namespace zb
