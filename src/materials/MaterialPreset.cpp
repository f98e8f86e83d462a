/*
 * Turns placed materials into reusable looks, puts a look onto another material, and reads and
 * writes the library file of looks. One field list in copyAppearance serves both directions:
 * appearance() copies a graphic into a blank one, and applying() copies the stored style over a
 * target, then adjusts what depends on the target's own members and points. Loading goes from
 * bytes to JSON to looks decoded in parallel, then checks format, version and the list rules.
 * Saving checks the list and loads the existing file before anything is replaced. Both paths test
 * each look inside a throwaway project with Project::validate.
 */
#include "materials/MaterialPreset.h"

#include "materials/PresetLibraryBytes.h"

#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "model/Model.h"
#include "model/TextCount.h"
#include "render/RenderError.h"
#include "rings/RingPalette.h"
#include "scoreboard/Scoreboard.h"

#include <QSaveFile>
#include <QString>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <exception>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <utility>

namespace zb {

namespace {

// The kinds that carry per-member sizes and colours; copyAppearance clears both lists for other
// kinds.
bool isTeamRingKind(GraphicKind kind) {
    return kind == GraphicKind::teamRing || kind == GraphicKind::manToMan;
}

// A palette entry without an asset name matches nothing here. The comparison is exact, with no
// Unicode normalisation, unlike the movie name lookup in builtInRingAssetName.
bool isPaletteAssetName(const std::string& name) {
    for (const auto& choice : RingPalette::colors())
        if (choice.assetName == name) return true;
    return false;
}

// The number of points a probe material needs to pass the document check for its kind.
std::optional<std::size_t> probePointCount(const Graphic& style) {
    switch (style.kind) {
    case GraphicKind::colorSpot:
    case GraphicKind::ghostReplay:
    case GraphicKind::scoreboard:
    case GraphicKind::trail:
    case GraphicKind::name:
    case GraphicKind::zoom:
    case GraphicKind::qvrSpotlight:
    case GraphicKind::ring:
    case GraphicKind::spotlight:
    case GraphicKind::text:
        return 1;
    case GraphicKind::teamFill:
    case GraphicKind::playerGlow:
    case GraphicKind::playerMove:
    case GraphicKind::playerErase:
        return 3;
    // A polygon needs three points; the other space shapes are checked with two.
    case GraphicKind::space:
        return style.spaceShape == SpaceShape::polygon ? 3 : 2;
    case GraphicKind::teamRing: {
        // The longer list decides, so 3 sizes with 5 colours give 5 points. With neither list, or
        // with empty ones, the count ends at 1.
        std::size_t count = style.teamRingSizes ? style.teamRingSizes->size() : 1;
        if (style.memberRingColors) count = std::max(count, style.memberRingColors->size());
        count = std::max<std::size_t>(count, 1);
        // Refused before any points are allocated; checkWithProbeDocument turns the empty result
        // into invalidPreset.
        if (count > 64) return std::nullopt;
        return count;
    }
    // manToMan lands here too, so it is probed with two points whatever the length of its member
    // lists.
    default:
        return 2;
    }
}

// The one-clip document the preset's look is checked in: a freeze clip of a 30-frame medium.
// Built once; every check copies it and puts its probe material on the clip.
const Project& probeDocument() {
    // Several pool threads may arrive here first at the same moment; the language runs the
    // initialiser of a local static once and makes the others wait.
    static const Project document = [] {
        Project p;
        p.version = 1;
        p.name = "Untitled Match";
        Media medium;
        medium.id = Uuid::random();
        medium.name = "Preset validation";
        medium.fps = 30.0;
        medium.frameCount = 30;
        Segment clip;
        clip.id = Uuid::random();
        clip.kind = Segment::Kind::freeze;
        clip.mediaID = medium.id;
        clip.startFrame = 0;
        // Equal to the medium's frameCount, so the clip spans the whole medium and stays inside
        // it.
        clip.endFrame = 30;
        clip.speed = 1.0;
        clip.hold = 5.0;
        clip.playerMask = true;
        clip.pitch = {Point{0.2, 0.25}, Point{0.8, 0.25}, Point{0.98, 0.95}, Point{0.02, 0.95}};
        clip.perspective = false;
        clip.materialLayerOrderVersion = 1;
        p.media = {medium};
        p.segments = {clip};
        return p;
    }();
    return document;
}

// Runs the whole-document check on a one-clip document holding the preset's look, so every
// range and per-kind rule of a placed material also holds for the saved look.
void checkWithProbeDocument(const Graphic& style) {
    // Normalised again even if the style already is, so stray placement data in a preset cannot
    // influence the verdict.
    Graphic probe = MaterialPreset::appearance(style);
    const auto count = probePointCount(probe);
    if (!count) throw MaterialPresetError(MaterialPresetError::Case::invalidPreset);
    probe.points.assign(*count, Point{0.5, 0.5});

    // A copy per check: the shared document is only read, which lets many looks be checked at
    // once.
    Project document = probeDocument();
    document.segments.front().graphics.push_back(std::move(probe));
    try {
        document.validate();
    } catch (const std::exception&) {
        // The specific rule that failed is dropped here; callers learn only that the preset is
        // invalid.
        throw MaterialPresetError(MaterialPresetError::Case::invalidPreset);
    }
}

// Runs `work(i)` for every i below `count` on the shared thread pool, the calling thread
// helping, and gives back what the first of them in index order threw. The library is read
// while the editor starts; its looks are decoded and checked side by side.
template <class Work> std::exception_ptr firstFailureOfEach(std::size_t count, const Work& work) {
    std::vector<std::size_t> indices(count);
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    // One slot per index, allocated up front, so the tasks write to separate elements and need no
    // lock.
    std::vector<std::exception_ptr> failures(count);
    // Returns only when every task has finished, which is what makes capturing the locals by
    // reference valid.
    QtConcurrent::blockingMap(indices, [&](const std::size_t& i) {
        // Catching inside the task keeps one failure from cutting the others short. If item 7
        // fails before item 2 does, the scan below still reports item 2, so the result does not
        // depend on thread timing.
        try {
            work(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (const auto& failure : failures)
        if (failure) return failure;
    return nullptr;
}

} // namespace

bool supportsMaterialPreset(GraphicKind kind) {
    return kind != GraphicKind::openingTitle && kind != GraphicKind::playerGlow &&
           kind != GraphicKind::playerMove && kind != GraphicKind::playerErase;
}

Graphic MaterialPreset::appearance(const Graphic& graphic) {
    Graphic look;
    // A fixed id keeps the source material's identity out of the saved look.
    look.id = Uuid();
    look.kind = graphic.kind;
    copyAppearance(graphic, look);
    look.text = graphic.text;
    look.size = graphic.size;
    return look;
}

// Id, kind, points, movie and ring track are not written, so the target keeps its own. Unset
// optional fields are copied as well and clear the target's value. A new look field of Graphic has
// to be added here, or it is lost both when a look is saved and when it is applied.
void MaterialPreset::copyAppearance(const Graphic& s, Graphic& t) {
    t.ringTintRGB = s.ringTintRGB;
    t.ringStyle = s.ringStyle;
    t.trailEnabled = s.trailEnabled;
    t.trailRGB = s.trailRGB;
    t.trailDuration = s.trailDuration;
    // For other kinds the target keeps its own tracking choice.
    if (s.kind == GraphicKind::trail) t.trackingTarget = s.trackingTarget;
    t.entranceEnabled = s.entranceEnabled;
    t.entranceStyle = s.effectiveEntranceStyle();
    t.arrowBend = s.arrowBend;
    t.ringsVisible = s.ringsVisible;
    t.ghostReplay = s.ghostReplay;
    t.spotlightIntensity = s.spotlightIntensity;
    t.colorSpotDarkness = s.colorSpotDarkness;
    // A source without scoreboard settings leaves the target's alone. When appearance() calls this
    // the target has none, so the merge starts from defaults and the source's match state stays
    // out of the saved look.
    if (s.kind == GraphicKind::scoreboard && s.scoreboard) {
        // The look comes from the source; the match state stays with the target.
        ScoreboardSettings merged = t.scoreboard.value_or(ScoreboardSettings{});
        merged.homeName = s.scoreboard->homeName;
        merged.awayName = s.scoreboard->awayName;
        merged.homeRGB = s.scoreboard->homeRGB;
        merged.awayRGB = s.scoreboard->awayRGB;
        merged.clockRGB = s.scoreboard->clockRGB;
        merged.textRGB = s.scoreboard->textRGB;
        merged.clockTextRGB = s.scoreboard->clockTextRGB;
        merged.period = s.scoreboard->period;
        merged.style = s.scoreboard->style;
        t.scoreboard = merged;
    }
    t.nameStyle = s.nameStyle;
    t.nameLift = s.nameLift;
    // The lists are copied at the source's length; applying() afterwards refits them to the number
    // of members in its target.
    if (isTeamRingKind(s.kind)) {
        t.memberRingColors = s.memberRingColors;
        t.teamRingSizes = s.teamRingSizes;
    } else {
        t.memberRingColors.reset();
        t.teamRingSizes.reset();
    }
    t.text = s.text;
    t.size = s.size;
    t.spaceShape = s.spaceShape;
    t.rotation = s.rotation;
    t.arrowStyle = s.arrowStyle;
    t.arcHeight = s.arcHeight;
    t.coneAngle = s.coneAngle;
    t.opacity = s.opacity;
    t.colorRGB = s.colorRGB;
    t.shadowOpacity = s.shadowOpacity;
    t.dashed = s.dashed;
    t.linePattern = s.linePattern;
    t.lineWidth = s.lineWidth;
    t.lineAnimated = s.lineAnimated;
    t.lightWidth = s.lightWidth;
    t.lightHeight = s.lightHeight;
    t.glowWidth = s.glowWidth;
    t.glowIntensity = s.glowIntensity;
    t.wallHeight = s.wallHeight;
    t.wallFillOpacity = s.wallFillOpacity;
    t.shadeLeft = s.shadeLeft;
    t.shadeOpacity = s.shadeOpacity;
    t.shadeFalloff = s.shadeFalloff;
    t.moveDelay = s.moveDelay;
    t.moveScale = s.moveScale;
    t.arrowAnimated = s.arrowAnimated;
    t.arrowStart = s.arrowStart;
    t.arrowEnd = s.arrowEnd;
    t.moveArrowScale = s.moveArrowScale;
    t.moveArrow = s.moveArrow;
    t.spaceFillRGB = s.spaceFillRGB;
    t.spaceFillOpacity = s.spaceFillOpacity;
    t.spaceStrokeOpacity = s.spaceStrokeOpacity;
    t.spaceSolid = s.spaceSolid;
    t.spaceGlowEnabled = s.spaceGlowEnabled;
    t.spaceGlowSpeed = s.spaceGlowSpeed;
    t.spaceGlowRGB = s.spaceGlowRGB;
    t.headSize = s.headSize;
    t.teamLine = s.teamLine;
    t.teamFill = s.teamFill;
    t.textBackground = s.textBackground;
    t.textOutline = s.textOutline;
    t.backgroundRGB = s.backgroundRGB;
    t.outlineRGB = s.outlineRGB;
    t.moveDuration = s.moveDuration;
    t.ghostFade = s.ghostFade;
    t.eraseOriginal = s.eraseOriginal;
    t.textAlignment = s.textAlignment;
    t.textWidth = s.textWidth;
    t.zoomFactor = s.zoomFactor;
    t.zoomRadius = s.zoomRadius;
}

std::optional<std::string> MaterialPreset::builtInRingAssetName(const Graphic& g) {
    if (!supportsRingStyle(g.kind)) return std::nullopt;
    // An unset style counts as rotating, the one style whose movie comes from the palette.
    if (g.ringStyle && *g.ringStyle != RingStyle::rotating) return std::nullopt;
    // Rings with a tint or member colours, and every manToMan ring, resolve to this one movie
    // without looking at the movie they hold.
    if (g.ringTintRGB || g.memberRingColors || g.kind == GraphicKind::manToMan) return "オレンジ";
    if (!g.movie) return std::nullopt;
    // The same name can be stored composed or decomposed, for example ジ as one code point or as シ
    // plus a voicing mark. Only the movie's name is normalised, so palette names must be in
    // composed form to match.
    const QString wanted = QString::fromStdString(g.movie->name).normalized(QString::NormalizationForm_C);
    for (const auto& choice : RingPalette::colors())
        if (choice.assetName && QString::fromStdString(*choice.assetName) == wanted) return choice.assetName;
    return std::nullopt;
}

Graphic MaterialPreset::applying(const Graphic& target) const {
    if (target.kind != style.kind || !supportsMaterialPreset(target.kind)) return target;
    Graphic result = target;
    copyAppearance(style, result);
    // copyAppearance leaves the movie alone, so a style that plays none has to drop the target's
    // here. For a style that plays one, the target must already hold the right movie, as
    // applyingPendingMaterialPreset arranges.
    if (supportsRingStyle(target.kind) && !usesMovie(result.ringStyle.value_or(RingStyle::rotating)))
        result.movie.reset();
    if (isTeamRingKind(target.kind)) {
        // The target decides how many members there are. Preset sizes {1.5, 0.8} on a target with
        // sizes {1, 1, 2} give {1.5, 0.8, 2}; preset entries beyond the target's count are
        // ignored.
        const auto n = static_cast<std::size_t>(target.teamRingCount());
        std::vector<double> sizes(n, 1.0);
        for (std::size_t i = 0; i < n; ++i) {
            if (style.teamRingSizes && i < style.teamRingSizes->size())
                sizes[i] = (*style.teamRingSizes)[i];
            else if (target.teamRingSizes && i < target.teamRingSizes->size())
                sizes[i] = (*target.teamRingSizes)[i];
        }
        result.teamRingSizes = sizes;
        // Without member colours in the preset, the list stays unset, because copyAppearance has
        // already cleared the target's.
        if (style.memberRingColors) {
            std::vector<RGB> colors(n);
            for (std::size_t i = 0; i < n; ++i) {
                // Members past the preset's list fall back to the target's member colour, then its
                // tint, then the manToMan defaults (first white, the rest red), then the colour of
                // its movie. These are read from target, since result already holds the preset's
                // values.
                if (i < style.memberRingColors->size())
                    colors[i] = (*style.memberRingColors)[i];
                else if (target.memberRingColors && i < target.memberRingColors->size())
                    colors[i] = (*target.memberRingColors)[i];
                else if (target.ringTintRGB)
                    colors[i] = *target.ringTintRGB;
                else if (target.kind == GraphicKind::manToMan)
                    colors[i] = i == 0 ? RGB{1, 1, 1} : RGB{1, 0.12, 0.08};
                else
                    colors[i] = RingPalette::sourceRGB(target.ringStyle, target.movie);
            }
            result.memberRingColors = colors;
        }
    }
    // A target with two points or fewer cannot form a polygon, so it keeps its own shape and takes
    // only the rest of the look.
    if (target.kind == GraphicKind::space && result.spaceShape == SpaceShape::polygon &&
        target.points.size() <= 2)
        result.spaceShape = target.spaceShape;
    return result;
}

void MaterialPreset::validate() const {
    const auto fail = [] { throw MaterialPresetError(MaterialPresetError::Case::invalidPreset); };
    if (!supportsMaterialPreset(style.kind)) fail();
    // The limit counts characters, not bytes: 80 kana pass although they take 240 bytes in UTF-8.
    if (blankText(name) || graphemeCount(name) > 80) fail();
    if (graphemeCount(style.text) > 4096) fail();
    if (shortcut && (*shortcut < 1 || *shortcut > 9)) fail();
    // Removing or renaming a palette asset makes presets that name it invalid, and load() then
    // rejects the whole library containing them.
    if (ringAssetName && (!supportsRingStyle(style.kind) || !isPaletteAssetName(*ringAssetName))) fail();
    // Comes last because it is the costly check, and because unsupported kinds must be turned away
    // before a probe is built.
    checkWithProbeDocument(style);
}

void toJson(Json& out, const MaterialPreset& v) {
    json::Writer w(out);
    w.required("id", v.id);
    w.required("name", v.name);
    w.optional("shortcut", v.shortcut);
    // Normalised on writing too, so the file holds only look fields even if the struct was filled
    // by hand.
    w.required("style", MaterialPreset::appearance(v.style));
    w.optional("ringAssetName", v.ringAssetName);
}

void fromJson(const Json& in, MaterialPreset& v) {
    json::Reader r(in, "MaterialPreset");
    r.required("id", v.id);
    r.required("name", v.name);
    r.optional("shortcut", v.shortcut);
    // Decoded into a local because builtInRingAssetName needs the movie, which appearance() drops
    // before the style is stored.
    Graphic style;
    r.required("style", style);
    r.optional("ringAssetName", v.ringAssetName);
    // Files written before presets named their ring movie still show the palette movie.
    if (!v.ringAssetName) v.ringAssetName = MaterialPreset::builtInRingAssetName(style);
    v.style = MaterialPreset::appearance(style);
}

std::string MaterialPresetError::errorDescription() const {
    switch (case_) {
    case Case::invalidPreset:
        return L10n::choose("プリセットの名前・設定・ショートカットを確認してください。",
                            "Check the preset name, settings and shortcut.");
    case Case::invalidLibrary:
        return L10n::choose("保存済みのプリセットを読み込めませんでした。ファイルは変更していません。",
                            "The saved preset library could not be read. Its file has not been changed.");
    case Case::unsupportedVersion:
        return L10n::choose("このプリセットは新しいバージョンのZEMBROLITEで保存されています。",
                            "These presets were saved by a newer version of ZEMBROLITE.");
    case Case::duplicateShortcut:
        return L10n::choose("同じショートカットが複数のプリセットに設定されています。",
                            "More than one preset uses the same shortcut.");
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new case lacks a message.
    return {};
}

// The pointer refers to one buffer per thread, shared by all errors of this class. It holds until
// the next what() on that thread, so copy the text to keep it longer.
const char* MaterialPresetError::what() const noexcept {
    // The language may change while the error is held, so the text is made on each call.
    thread_local std::string message;
    message = errorDescription();
    return message.c_str();
}

void toJson(Json& out, const MaterialPresetLibrary::Document& v) {
    json::Writer w(out);
    w.required("format", v.format);
    w.required("version", v.version);
    w.required("presets", v.presets);
}

void fromJson(const Json& in, MaterialPresetLibrary::Document& v) {
    json::Reader r(in, "MaterialPresetLibrary.Document");
    r.required("format", v.format);
    r.required("version", v.version);
    r.required("presets", v.presets);
}

void MaterialPresetLibrary::validate(const std::vector<MaterialPreset>& presets) {
    using Case = MaterialPresetError::Case;
    if (presets.size() > maxPresets) throw MaterialPresetError(Case::invalidLibrary);
    // Ids must be unique because presets are found, reordered and removed by id.
    std::set<Uuid> ids;
    for (const auto& preset : presets)
        if (!ids.insert(preset.id).second) throw MaterialPresetError(Case::invalidLibrary);
    // Presets without a shortcut never clash. The range 1 to 9 is checked later, so two presets
    // both using 12 are reported as a duplicate, not as an invalid preset.
    std::set<std::int64_t> shortcuts;
    for (const auto& preset : presets)
        if (preset.shortcut && !shortcuts.insert(*preset.shortcut).second)
            throw MaterialPresetError(Case::duplicateShortcut);
    if (const auto failure =
            firstFailureOfEach(presets.size(), [&](std::size_t i) { presets[i].validate(); }))
        std::rethrow_exception(failure);
}

std::string readPresetLibraryBytes(const std::filesystem::path& file, std::uintmax_t sizeSeen) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw MaterialPresetError(MaterialPresetError::Case::invalidLibrary);
    std::string data;
    std::size_t have = 0;
    // One byte past the size seen, so a file that grew is noticed without a second pass.
    std::size_t want = static_cast<std::size_t>(std::min(sizeSeen, MaterialPresetLibrary::maxFileBytes)) + 1;
    // With 100 bytes seen, the first read asks for 101. A file that is still 100 bytes long comes
    // up short and ends the loop; one that grew to 250 fills 101, then 202, and stops short of
    // 404.
    for (;;) {
        data.resize(want);
        in.read(data.data() + have, static_cast<std::streamsize>(want - have));
        have += static_cast<std::size_t>(in.gcount());
        // A short read at the end of the file sets the eof and fail bits, which is the normal way
        // out; only the bad bit means a read error.
        if (in.bad()) throw MaterialPresetError(MaterialPresetError::Case::invalidLibrary);
        // Once the buffer of maxFileBytes + 1 is full, reading stops. The extra byte stays in the
        // result, and that is how load() recognises a file over the limit.
        if (have < want || want > MaterialPresetLibrary::maxFileBytes) break;
        want = static_cast<std::size_t>(
            std::min<std::uintmax_t>(MaterialPresetLibrary::maxFileBytes + 1, std::uintmax_t(want) * 2));
    }
    data.resize(have);
    return data;
}

std::vector<MaterialPreset> MaterialPresetLibrary::load() const {
    using Case = MaterialPresetError::Case;
    if (!std::filesystem::exists(url)) return {};
    // Checked before reading so a huge file is never pulled into memory.
    const std::uintmax_t size = std::filesystem::file_size(url);
    if (size > maxFileBytes) throw MaterialPresetError(Case::invalidLibrary);
    const std::string bytes = readPresetLibraryBytes(url, size);
    // The file may have grown since its size was taken, so the limit is applied again to what was
    // actually read.
    if (bytes.size() > maxFileBytes) throw MaterialPresetError(Case::invalidLibrary);
    Document document;
    try {
        Json root = json::parse(bytes);
        // The looks are taken out and decoded side by side; the rest is decoded as it stands.
        Json looks;
        // A missing or non-array "presets" is left in place for the Document decoder to judge, and
        // looks then stays null with size 0.
        if (root.is_object())
            if (const auto found = root.find("presets"); found != root.end() && found->is_array())
                looks = std::exchange(*found, Json::array());
        fromJson(root, document);
        // Sized before the parallel decode, so each task fills its own element and the vector does
        // not reallocate.
        document.presets.resize(looks.size());
        if (firstFailureOfEach(looks.size(),
                               [&](std::size_t i) { fromJson(looks.at(i), document.presets[i]); }))
            throw MaterialPresetError(Case::invalidLibrary);
    } catch (const std::exception&) {
        throw MaterialPresetError(Case::invalidLibrary);
    }
    // Compared before the version, since a version number means something only within its own
    // format.
    if (document.format != format) throw MaterialPresetError(Case::invalidLibrary);
    if (document.version != version) throw MaterialPresetError(Case::unsupportedVersion);
    // The same rules as on saving, so load() can also throw invalidPreset or duplicateShortcut.
    validate(document.presets);
    // A member of a local is not moved implicitly on return; without std::move the whole list
    // would be copied.
    return std::move(document.presets);
}

void MaterialPresetLibrary::save(const std::vector<MaterialPreset>& presets) const {
    using Case = MaterialPresetError::Case;
    // Runs first, so a bad list is refused before the disk is touched.
    validate(presets);
    // A library that cannot be read may hold looks the user still wants: it is never replaced.
    (void)load();
    Json document;
    toJson(document, Document{std::string(format), version, presets});
    std::string text;
    try {
        text = json::dump(document);
    } catch (const Json::exception&) {
        // Only a name that is not UTF-8 text gets this far.
        throw MaterialPresetError(Case::invalidPreset);
    }
    // The same limit that load() enforces; a larger file could be written but not read back.
    if (text.size() > maxFileBytes) throw MaterialPresetError(Case::invalidLibrary);
    std::filesystem::create_directories(url.parent_path());
    // QSaveFile writes to a temporary file and puts it in place on commit(). If an earlier step
    // fails, the commit is skipped and the previous library stays as it was.
    QSaveFile out(QString::fromStdString(url.string()));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(text.data(), qint64(text.size())) != qint64(text.size()) || !out.commit())
        throw RenderError(out.errorString().toStdString());
}

} // namespace zb
