/*
 * Shows the tracking state of the selected material in one of two groups of rows, manual or
 * automatic, of which show() makes exactly one visible. The manual group compares the store's
 * current frame with the keyed frames and the range of the tracks. The automatic group reports
 * whether a track was lost and offers two buttons that start tracking through activateTracking()
 * or repairTracking(). All of it is derived anew on each show(); the section keeps no tracking
 * state of its own.
 */
#include "inspector/TrackingStatusSection.h"

#include "inspector/SectionControls.h"
#include "inspector/WrappingButton.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "tracking/TrackingPickMode.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zb {

bool TrackingStatusSection::rule(const EditorStore& store, const Graphic& material) {
    if (!material.ringTrack) return false;
    // Kinds other than a ghost replay need only the ring track, whatever clip is selected.
    if (material.kind != GraphicKind::ghostReplay) return true;
    const Segment* clip = store.segment();
    return clip && clip->kind == Segment::Kind::video;
}

std::set<std::int64_t> TrackingStatusSection::keyframes(const Graphic& material) {
    // The set merges keys that share a frame: a position key at 10 with size keys at 10 and 25
    // counts as two keyframes, not three.
    std::set<std::int64_t> frames;
    for (const RingTrack& track : material.tracks())
        if (track.manualKeys)
            for (const RingTrackSample& key : *track.manualKeys)
                frames.insert(key.frame);
    if (material.trackingSizeKeys)
        for (const TrackingSizeKey& key : *material.trackingSizeKeys)
            frames.insert(key.frame);
    // This field holds one list of keys per member, hence the extra loop.
    if (material.teamRingSizeKeys)
        for (const auto& member : *material.teamRingSizeKeys)
            for (const TrackingSizeKey& key : member)
                frames.insert(key.frame);
    return frames;
}

TrackingStatusSection::TrackingStatusSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "trackingStatusSection", parent) {
    status_ = sectionLabel(this, "trackingStatus", Studio::TextStyle::caption);
    QFont bold = status_->font();
    bold.setWeight(QFont::DemiBold);
    status_->setFont(bold);
    rows()->addWidget(status_);

    // Each group sits in a widget of its own, so a single setVisible() switches all its rows
    // without touching their own visibility, which outsideRange_ sets separately.
    manual_ = new QWidget(this);
    auto* manual = new QVBoxLayout(manual_);
    manual->setContentsMargins(0, 0, 0, 0);
    manual->setSpacing(6);
    atKeyframe_ = sectionLabel(manual_, "trackingKeyframeMark", Studio::TextStyle::caption2);
    keyframeCount_ = secondaryLabel(manual_, "trackingKeyframeCount", Studio::TextStyle::caption2);
    outsideRange_ = sectionLabel(manual_, "trackingOutsideRange", Studio::TextStyle::caption2);
    Studio::setTextRole(outsideRange_, Studio::TextRole::selection);
    manualHint_ = secondaryLabel(manual_, "trackingManualHint", Studio::TextStyle::caption2);
    for (QLabel* row : {atKeyframe_, keyframeCount_, outsideRange_, manualHint_})
        manual->addWidget(row);
    rows()->addWidget(manual_);

    automatic_ = new QWidget(this);
    auto* automatic = new QVBoxLayout(automatic_);
    automatic->setContentsMargins(0, 0, 0, 0);
    automatic->setSpacing(6);
    result_ = sectionLabel(automatic_, "trackingResult", Studio::TextStyle::caption);
    review_ = sectionLabel(automatic_, "trackingReview", Studio::TextStyle::caption2);
    // Re-tracking titles are long in English and the column may be narrow: they wrap.
    restart_ = wrappingButton(automatic_, "trackingRestartHere",
                              [this] { activateTracking(store_, true, GraphicKind::ring, false); });
    continue_ = wrappingButton(automatic_, "trackingContinueFromEnd", [this] { repairTracking(store_); });
    for (QWidget* row : std::initializer_list<QWidget*>{result_, review_, restart_, continue_})
        automatic->addWidget(row);
    rows()->addWidget(automatic_);
    // Must follow the creation of both groups, since show() fills labels from either one without
    // null checks.
    refresh();
}

void TrackingStatusSection::show(const Graphic& material) {
    const bool manual = material.isManualTracking();
    status_->setText(QString::fromUtf8(manual ? "◆ " : "◎ ") +
                     toQString(L10n::text(manual ? "手動追跡" : "自動追跡")));
    Studio::setTextRole(status_, manual ? Studio::TextRole::selection : Studio::TextRole::accent);
    manual_->setVisible(manual);
    automatic_->setVisible(!manual);
    const std::vector<RingTrack> tracks = material.tracks();
    if (manual) {
        const std::set<std::int64_t> keys = keyframes(material);
        const std::int64_t frame = store_.frame();
        // Only an exact frame match counts as keyed; a frame between two keys shows the hollow
        // mark.
        const bool keyed = keys.contains(frame);
        atKeyframe_->setText(keyed ? QString::fromUtf8("◆ ") + toQString(L10n::text("このフレームに記録済み"))
                                   : QString::fromUtf8("◇ ") +
                                         toQString(L10n::text("このフレームを編集して記録")));
        Studio::setTextRole(atKeyframe_, keyed ? Studio::TextRole::selection : Studio::TextRole::secondary);
        // This counts distinct frames, so several members keyed on the same frame add one.
        const std::string n = std::to_string(keys.size());
        keyframeCount_->setText(toQString(L10n::choose("キーフレーム " + n + " · ← → で1フレーム移動",
                                                       n + " keyframes · ← → to move one frame")));
        // One track with a position at this frame is enough, so a team ring counts as in range
        // while any member has one. The notice appears when no track does.
        const bool inRange = std::ranges::any_of(
            tracks, [frame](const RingTrack& track) { return track.position(frame).has_value(); });
        outsideRange_->setText(toQString(L10n::text("素材の表示区間へ移動してください")));
        outsideRange_->setVisible(!inRange);
        manualHint_->setText(toQString(
            L10n::text("位置やサイズを変えると自動で記録。キーフレームの間はなめらかにつながります。")));
        // The automatic rows keep their earlier texts and enabled state here, which does not show
        // because their container is hidden.
        return;
    }
    // A single lost track marks the whole material as lost, even if the other tracks ran through.
    const bool lost = std::ranges::any_of(tracks, [](const RingTrack& track) { return track.lost; });
    result_->setText(toQString(L10n::text(lost ? "途中で見失いました" : "追跡済み")));
    review_->setText(toQString(L10n::text("動画を再生して対象を確認してください")));
    // Two-point kinds get their own wording because the action applies to the selected endpoint.
    restart_->setText(
        toQString(isTwoPointTracking(material.kind)
                      ? L10n::choose("選んだ地点をここから追跡し直す", "Retrack selected endpoint here")
                      : L10n::text("この位置から追跡し直す")));
    continue_->setText(toQString(L10n::text("追跡の最後から続ける")));
    // Both buttons are disabled while a job exists, so a second one cannot be started from here.
    // The state is read only in show(), so a job's start or end reaches the buttons with the next
    // call.
    const bool idle = !store_.trackingJob;
    restart_->setEnabled(idle);
    continue_->setEnabled(idle);
}

} // namespace zb
