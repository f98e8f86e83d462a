/*
 * Turns clip facts, the project's frame rate, playback values and counts into the texts and
 * enabling answers that the workspace rows show. The functions keep no state and call nothing in
 * each other. Their results depend on the arguments and, for localized texts, on the current
 * language, so a widget has to ask again whenever either changes.
 */
#include "editor/WorkspaceRules.h"

#include "model/FrameRate.h"
#include "model/Localization.h"
#include "timeline/TimelineExportRange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zb {

std::string modeBadgeWord(const ClipFacts& clip) {
    // The title test has to come first: a title card that is also a freeze clip would otherwise
    // read FREEZE.
    if (clip.titleCard) return "TITLE";
    if (clip.freeze) return "FREEZE";
    return "VIDEO";
}

bool modeBadgeAccented(const ClipFacts& clip) {
    return clip.freeze;
}

std::string modeMotto(const ClipFacts& clip) {
    return L10n::text(clip.freeze ? "止めて、伝える。" : "プレーを見つける。");
}

std::string focusButtonText(bool focusMode) {
    return L10n::text(focusMode ? "編集に戻る" : "映像を広く");
}

std::vector<DisplayMenuEntry> displayMenuEntries(const std::vector<std::string>& screenNames) {
    std::vector<DisplayMenuEntry> entries;
    const bool english = L10n::english();
    for (std::size_t i = 0; i < screenNames.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        DisplayMenuEntry entry;
        entry.title = english ? "Display " + number + ": " + screenNames[i]
                              : "モニター " + number + "：" + screenNames[i];
        // Shortcuts stop at digit 9, so a tenth screen still gets an entry, but without a digit.
        if (i < 9) entry.shortcutDigit = int(i + 1);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::string> rateBadgeText(double rate) {
    // NaN does not compare equal to 0, so the finite test is needed to keep it off the badge.
    if (rate == 0 || !std::isfinite(rate)) return std::nullopt;
    char magnitude[32];
    // The arrow carries the sign and the number keeps two significant digits: -0.5 gives "◀ 0.5×"
    // and 0.333 gives "▶ 0.33×".
    std::snprintf(magnitude, sizeof magnitude, "%.2g", std::abs(rate));
    return std::string(rate < 0 ? "◀" : "▶") + " " + magnitude + "×";
}

std::string emptyProjectFootnote(const std::optional<MediaStorage>& storage) {
    // A project with no storage choice reads as linked.
    return L10n::text(storage == MediaStorage::copy ? "映像をコピーして管理" : "元の映像にリンク");
}

std::string trackingCancelledStatus() {
    return L10n::text("追跡を中止しました");
}

double scrubUpperBound(double duration) {
    // Negative durations also end up at 0.001, as do NaN and infinity.
    return std::isfinite(duration) ? std::max(duration, 0.001) : 0.001;
}

std::string transportTimecode(double timelineTime, const Project& project) {
    FrameRate rate{30, 1};
    if (project.frameRateSettings && project.frameRateSettings->resolved)
        rate = *project.frameRateSettings->resolved;
    return TimelineExportRange::timecode(timelineTime, rate);
}

bool canCut(const ClipFacts& clip) {
    return clip.video;
}

bool canFreeze(const ClipFacts& clip) {
    return clip.hasClip;
}

bool canTrimRange(const std::optional<std::int64_t>& inFrame, const std::optional<std::int64_t>& outFrame) {
    // Equal IN and OUT frames are refused, since they enclose nothing.
    return inFrame && outFrame && *inFrame < *outFrame;
}

bool showsPendingPoints(std::size_t pendingPoints, bool calibration) {
    return pendingPoints > 0 && !calibration;
}

std::string pendingPointsText(std::size_t count) {
    const std::string n = std::to_string(count);
    return L10n::choose(n + " 点", n + (count == 1 ? " point" : " points"));
}

std::vector<std::string> shortcutHints() {
    return {L10n::text("J K L  再生"), L10n::text("← →  1フレーム"), L10n::text("M  マーク"),
            L10n::text("⌘D  複製")};
}

} // namespace zb
