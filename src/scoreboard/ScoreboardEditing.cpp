/*
 * Turns inspector actions on the selected scoreboard into document edits and parses typed scores
 * and match times. Score edits go through editScoreboardHistory, which changes a copy of the
 * segments and puts it into the project only when the edit succeeded on every matching board.
 * Clock edits use the store's editGraphic instead, and applyScoreboardToSameMedia puts the whole
 * selected board into the other clips of the same medium. The editing functions first ask
 * canEditScoreboard; those that write to the project directly call checkpoint before they do so.
 * The current… functions only read, and work without a selected scoreboard.
 */
#include "scoreboard/ScoreboardEditing.h"

#include "materials/MaterialPreset.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

namespace zb {

namespace {

// Full-width ASCII forms and the ideographic space as their half-width forms, then trimmed, so
// input typed with a Japanese input method reads like plain digits.
QString halfWidthTrimmed(std::string_view text) {
    // The full-width forms lie 0xFEE0 above their ASCII counterparts: U+FF11 becomes the digit 1
    // (U+0031) and U+FF1A becomes the colon (U+003A).
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(static_cast<char16_t>(u - 0xFEE0));
        else if (u == 0x3000)
            c = QChar(u' ');
    }
    return s.trimmed();
}

// Compares with 0 to 9 directly, since QChar::isDigit also accepts digits of other scripts. An
// empty text passes, so callers check the length themselves.
bool asciiDigits(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The selected graphic when it is a scoreboard.
std::optional<Graphic> selectedScoreboard(const EditorStore& store) {
    auto g = store.graphic();
    if (!g || g->kind != GraphicKind::scoreboard) return std::nullopt;
    return g;
}

// Without a stored scoreboard the defaults stand in: 0–0 and a clock running from frame 0, so
// frame 300 at 30 fps reads 00:10.
ScoreboardSettings settingsOf(const std::optional<Graphic>& g) {
    return g && g->scoreboard ? *g->scoreboard : ScoreboardSettings{};
}

// 30 fps is assumed when there is no medium, so the clock still has a rate to count with.
double mediaFPS(const EditorStore& store) {
    const Media* m = store.media();
    return m ? m->fps : 30;
}

// Applies one settings edit to the selected scoreboard and to its copies in the clips of the
// same medium, as one undo step. An edit that fails leaves everything as it was.
bool editScoreboardHistory(EditorStore& store, const std::function<bool(ScoreboardSettings&)>& edit) {
    const Segment* shown = store.segment();
    const auto selected = selectedScoreboard(store);
    // Refusals come before playback is stopped and the preview is cleared, so a refused call has
    // no side effects.
    if (!canEditScoreboard(store) || !selected || !shown) return false;
    store.setRate(0);
    store.movementPreviewID.reset();

    // All edits go into this copy, which is simply dropped on an early return.
    DocumentList<Segment> segments = store.project.segments;
    bool changed = false;
    for (Segment& clip : segments.edit()) {
        if (clip.mediaID != shown->mediaID) continue;
        for (Graphic& g : clip.graphics.edit()) {
            // Boards are matched by id: a scoreboard with another id in a clip of the same medium
            // is left alone.
            if (g.id != selected->id || g.kind != GraphicKind::scoreboard) continue;
            ScoreboardSettings settings = g.scoreboard.value_or(ScoreboardSettings{});
            const ScoreboardSettings before = settings;
            // One failure gives up the edits already made to other clips in the copy, so the
            // boards never end up half updated.
            if (!edit(settings)) return false;
            // An edit may succeed without changing anything. If that holds for every board, no
            // checkpoint is taken, yet the call still returns true.
            if (settings != before) {
                g.scoreboard = std::move(settings);
                changed = true;
            }
        }
    }
    if (changed) {
        // The checkpoint has to come while the project still holds the old segments; taken after
        // the assignment, it would miss the state to return to.
        store.checkpoint();
        store.project.segments = std::move(segments);
        store.refresh();
    }
    store.markChanged();
    return true;
}

} // namespace

// Needs a shown clip and none of the listed jobs in progress. Editing functions call it
// themselves, so they do not depend on the controls being disabled.
bool canEditScoreboard(const EditorStore& store) {
    return store.segment() && !store.projectBusy() && !store.exporting && !store.reconnecting &&
           !store.processingAsset() && !store.detectingPlayer && !store.trackingJob;
}

void addScoreboard(EditorStore& store, const MaterialPreset* preset, std::optional<Point> at) {
    if (!canEditScoreboard(store) || !store.segment()) return;
    // The other editing modes are left and hidden graphics shown again before the clip is
    // searched, so selecting an existing board and adding a new one end in the same state.
    store.setRate(0);
    store.movementPreviewID.reset();
    store.cancelTracking();
    clearMaterialPreset(store);
    store.setTool(std::nullopt);
    store.pendingPoints.clear();
    store.hiddenGraphics = false;
    store.setCalibration(false);
    store.setProtecting(false);
    store.protectionEditing = false;
    store.setPickingGround(false);

    const Segment& clip = *store.segment();
    // Without a preset, a clip that already has a scoreboard gets it selected instead of a second
    // one. With a preset, a new board is added in any case.
    if (!preset) {
        const auto existing = std::find_if(clip.graphics.begin(), clip.graphics.end(), [](const Graphic& g) {
            return g.kind == GraphicKind::scoreboard;
        });
        if (existing != clip.graphics.end()) {
            selectGraphicForEditing(store, existing->id);
            store.status = L10n::choose("スコア・タイムコードを選択しました • 右側で編集できます",
                                        "Scoreboard selected • Edit it in the inspector");
            store.markChanged();
            return;
        }
    }

    Graphic g = Graphic::newMaterial(GraphicKind::scoreboard);
    const Point corner = at.value_or(Point{0.07, 0.06});
    // NaN becomes the nearer edge rather than travelling into the document.
    const auto clamped = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -3.0, 3.0); };
    g.points = {Point{clamped(corner.x), clamped(corner.y)}};
    ScoreboardSettings settings;
    // With startSeconds still 0, the new clock reads 00:00 at the frame where it was added, unless
    // a preset changes that.
    settings.anchorFrame = store.frame();
    g.scoreboard = settings;
    g.entranceEnabled = false;
    // Applied last, so the preset works on the finished graphic and its result replaces all of it.
    // The id for the selection below is therefore read only afterwards.
    if (preset) g = preset->applying(g);

    store.checkpoint();
    store.project.segments[static_cast<std::size_t>(store.selected())].graphics.push_back(g);
    selectGraphicForEditing(store, g.id);
    store.refresh();
    store.status = L10n::choose("スコア・タイムコードを追加しました • 現在の試合時間を右側で設定",
                                "Scoreboard added • Set the current match time in the inspector");
    store.markChanged();
}

std::string currentScoreboardClockText(const EditorStore& store) {
    const ScoreboardSettings s = settingsOf(store.graphic());
    return ScoreboardSettings::format(s.clockSeconds(store.frame(), mediaFPS(store)));
}

ScoreboardScore currentScoreboardScore(const EditorStore& store) {
    return settingsOf(store.graphic()).scores(store.frame());
}

// True only for a change stored exactly at the current frame, which is the one
// removeScoreboardScoreChange removes. A score in force from an earlier change does not count.
bool hasScoreboardScoreChange(const EditorStore& store) {
    if (!store.selectedGraphicLocation()) return false;
    const auto g = store.graphic();
    if (!g || !g->scoreboard || !g->scoreboard->scoreChanges) return false;
    const std::int64_t f = store.frame();
    const auto& changes = *g->scoreboard->scoreChanges;
    return std::any_of(changes.begin(), changes.end(), [f](const auto& c) { return c.frame == f; });
}

bool setScoreboardScore(EditorStore& store, std::int64_t value, bool home) {
    if (!canEditScoreboard(store) || !selectedScoreboard(store) || value < 0 ||
        value > ScoreboardSettings::maxScore)
        return false;
    const std::int64_t f = store.frame();
    const bool done = editScoreboardHistory(store, [&](ScoreboardSettings& s) {
        const ScoreboardScore current = s.scores(f);
        // setScore returns false for a score already in force, which would abort the edit for
        // every clip. Reporting success here lets copies that still differ be updated. As the
        // value was checked above, a full change list is what makes setScore fail for a frame in
        // range.
        if ((home ? current.home : current.away) == value) return true;
        return s.setScore(value, home, f);
    });
    if (done)
        store.status =
            L10n::choose("この位置からの得点を変更しました • それ以前の得点は保持 • ⌘Zで戻す",
                         "Score updated from this frame • Earlier scores are preserved • ⌘Z to undo");
    else
        store.status = L10n::choose("得点変更の上限に達しました。不要な変更を解除してください",
                                    "The score-change limit was reached. Remove an unused change first.");
    store.markChanged();
    return done;
}

bool setScoreboardScore(EditorStore& store, std::string_view text, bool home) {
    // The parsed value is an integer, so this calls the numeric overload above and not this
    // function again.
    if (const auto value = ScoreboardScoreInput::value(text)) return setScoreboardScore(store, *value, home);
    store.status = L10n::choose("得点は0〜99で入力してください", "Enter a score from 0 to 99");
    store.markChanged();
    return false;
}

void removeScoreboardScoreChange(EditorStore& store) {
    if (!canEditScoreboard(store) || !hasScoreboardScoreChange(store)) return;
    const std::int64_t f = store.frame();
    const bool done = editScoreboardHistory(store, [f](ScoreboardSettings& s) {
        // A copy without any changes counts as done; returning false would undo the removal in the
        // other clips.
        if (!s.scoreChanges) return true;
        auto& changes = *s.scoreChanges;
        const auto at =
            std::find_if(changes.begin(), changes.end(), [f](const auto& c) { return c.frame == f; });
        // Removes both sides of the change, so each falls back to the latest earlier change that
        // carries it, or to the base score.
        if (at != changes.end()) changes.erase(at);
        // An empty list is stored as absent, so the settings equal those of a board that never had
        // a change.
        if (changes.empty()) s.scoreChanges.reset();
        return true;
    });
    if (done) {
        store.status = L10n::choose("この位置の得点変更を解除しました • ⌘Zで戻す",
                                    "Removed the score change at this frame • ⌘Z to undo");
        store.markChanged();
    }
}

bool setScoreboardClock(EditorStore& store, std::string_view text) {
    if (!canEditScoreboard(store) || !selectedScoreboard(store)) return false;
    const auto seconds = ScoreboardClockInput::seconds(text);
    if (!seconds) {
        store.status = L10n::choose("試合時間は分:秒で入力してください（例 19:13、最大999:59）",
                                    "Enter minutes:seconds, for example 19:13 (up to 999:59)");
        store.markChanged();
        return false;
    }
    const std::int64_t f = store.frame();
    store.editGraphic([&](Graphic& g) {
        ScoreboardSettings s = g.scoreboard.value_or(ScoreboardSettings{});
        // Time and anchor only make sense as a pair. Typing 19:13 at frame 900 stores 1153 s at
        // 900, so at 30 fps a running clock reads 19:14 at frame 930.
        s.startSeconds = *seconds;
        s.anchorFrame = f;
        g.scoreboard = s;
    });
    store.refresh();
    store.status = L10n::choose("このフレームの試合時間を設定しました", "Match time set for this frame");
    store.markChanged();
    return true;
}

void setScoreboardRunning(EditorStore& store, bool running) {
    const auto selected = selectedScoreboard(store);
    if (!canEditScoreboard(store) || !selected) return;
    const ScoreboardSettings old = settingsOf(selected);
    if (old.running == running) return;
    const std::int64_t f = store.frame();
    ScoreboardSettings next = old;
    // The time now showing becomes the new start, computed with the old settings because the new
    // ones may already be stopped. A clock running from 0 at frame 0 and stopped at frame 300 with
    // 30 fps stores 10 s; without this it would jump back to 0. While stopped, it shows 10 s at
    // earlier frames too.
    next.startSeconds = old.clockSeconds(f, mediaFPS(store));
    next.anchorFrame = f;
    next.running = running;
    store.editGraphic([&](Graphic& g) { g.scoreboard = next; });
    store.refresh();
    store.markChanged();
}

void applyScoreboardToSameMedia(EditorStore& store) {
    const Segment* shown = store.segment();
    const auto selected = selectedScoreboard(store);
    if (!canEditScoreboard(store) || !selected || !shown) return;

    DocumentList<Segment> segments = store.project.segments;
    std::int64_t n = 0;
    for (Segment& clip : segments.edit()) {
        // Only other clips of the same medium are touched, as source frames of another video would
        // not fit the anchor and score changes.
        if (clip.id == shown->id || clip.mediaID != shown->mediaID) continue;
        const auto isBoard = [](const Graphic& g) { return g.kind == GraphicKind::scoreboard; };
        const auto first = std::find_if(clip.graphics.begin(), clip.graphics.end(), isBoard);
        // The first board's place among the graphics is kept for the replacement. In a clip
        // without a board this is the length of the list, so the new one goes to the end.
        const auto j = static_cast<std::size_t>(first - clip.graphics.begin());
        std::vector<Graphic> next;
        std::copy_if(clip.graphics.begin(), clip.graphics.end(), std::back_inserter(next),
                     [&](const Graphic& g) { return !isBoard(g); });
        // Ring, board, text, board becomes ring, new board, text: all old boards give way to one.
        // The copy keeps the id of the selected board, which lets later score edits find it
        // through editScoreboardHistory.
        next.insert(next.begin() + static_cast<std::ptrdiff_t>(std::min(j, next.size())), *selected);
        if (next != clip.graphics) {
            clip.graphics = std::move(next);
            ++n;
        }
    }
    // Only clips that really differed are counted. With none, playback, undo history and document
    // stay as they are.
    if (n > 0) {
        store.setRate(0);
        store.movementPreviewID.reset();
        store.checkpoint();
        store.project.segments = std::move(segments);
        store.refresh();
        const std::string count = std::to_string(n);
        store.status = L10n::choose("同じ映像の" + count + "クリップに反映しました • ⌘Zで戻せます",
                                    "Updated " + count + " clips from this video • ⌘Z to undo");
    } else {
        store.status = L10n::choose("同じ映像のクリップはすべて同じ表示になっています",
                                    "All clips from this video already use this scoreboard");
    }
    store.markChanged();
}

std::optional<std::int64_t> ScoreboardScoreInput::value(std::string_view text) {
    const QString s = halfWidthTrimmed(text);
    // At most two digits keeps the conversion far from overflow. Signs, decimals and 007 are
    // refused, while a full-width １２ reads as 12.
    if (s.isEmpty() || s.size() > 2 || !asciiDigits(s)) return std::nullopt;
    const std::int64_t v = s.toLongLong();
    if (v < 0 || v > ScoreboardSettings::maxScore) return std::nullopt;
    return v;
}

std::optional<double> ScoreboardClockInput::seconds(std::string_view text) {
    // Empty parts are kept so that :30 gives an empty minutes part, refused below, and 1:02:03
    // gives three parts.
    const QStringList pieces = halfWidthTrimmed(text).split(u':', Qt::KeepEmptyParts);
    if (pieces.size() != 2) return std::nullopt;
    const QString& minutes = pieces[0];
    const QString& secs = pieces[1];
    // Seconds need both digits, so 19:05 is accepted and 19:5 is not. Spaces beside the colon are
    // refused as well, because only the whole text was trimmed.
    if (minutes.isEmpty() || minutes.size() > 3 || secs.size() != 2) return std::nullopt;
    if (!asciiDigits(minutes) || !asciiDigits(secs)) return std::nullopt;
    const int s = secs.toInt();
    if (s > 59) return std::nullopt;
    // Three digits of minutes and at most 59 seconds give 999 × 60 + 59 = 59999 at most, exactly
    // maxSeconds, so no further range check is needed.
    return minutes.toInt() * 60.0 + s;
}

} // namespace zb
