#include "repair/ProtectedForeground.h"

#include "render/FrameReader.h"
#include "repair/AutomaticGroundProtection.h"
#include "repair/EllipseDilation.h"
#include "repair/GroundKey.h"
#include "repair/KeyRows.h"

#include <algorithm>
#include <mutex>

namespace zb {

namespace {

constexpr double defaultKeyTolerance = 0.085;
constexpr double defaultKeySoftness = 0.045;
// How far the automatic layer may reach beyond a person the segmentation found: the soft edge
// of the key and the limbs the segmentation trims.
constexpr int personReach = 6;

bool groundKeyed(const Segment& segment) {
    return segment.groundKeyEnabled.value_or(false) && segment.groundRGB.has_value();
}

// `person` is a cut-out (people where it is not transparent) or a Format_Grayscale8 person
// mask (people where it is not zero).
bool isPersonMask(const QImage& person) {
    return person.format() == QImage::Format_Grayscale8;
}

// The runs of the people of `person`.
const RowRuns& peopleIn(const QImage& person) {
    thread_local RowRuns people;
    if (isPersonMask(person)) {
        nonzeroRuns(person.constBits(), std::size_t(person.bytesPerLine()), person.width(), person.height(),
                    people);
        return people;
    }
    const QImage p = person.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    people.clear(p.width());
    for (int y = 0; y < p.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(p.constScanLine(y));
        for (int x = 0; x < p.width();) {
            while (x < p.width() && !qAlpha(in[x]))
                ++x;
            const int begin = x;
            while (x < p.width() && qAlpha(in[x]))
                ++x;
            people.add(begin, x);
        }
        people.endRow();
    }
    return people;
}

// Where the people found in `people` reach: within `personReach` of one of their pixels.
const RowRuns& peopleReach(const RowRuns& people) {
    // One per thread, reused frame after frame.
    thread_local RowRuns reach;
    dilateRunsByEllipse(people, reach, personReach);
    return reach;
}

// The automatic layer kept only near the people of `person`. Everything the automatic key does
// not call pitch would otherwise stand in front of the materials, a road or the stands as much
// as a player; the person cut-out counts only what is shaped and sized like people.
QImage nearPeople(QImage automatic, const QImage& person) {
    if (automatic.size() != person.size()) return automatic;
    const RowRuns& reach = peopleReach(peopleIn(person));
    const int width = automatic.width();
    GroundKey::clearUpperRegisters();
    // Taken by value and moved in, the layer is changed in place rather than copied.
    QImage out = automatic.format() == QImage::Format_ARGB32_Premultiplied
                     ? std::move(automatic)
                     : automatic.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        int x = 0;
        for (const PixelRun& run : reach.row(y)) {
            std::fill(o + x, o + run.begin, 0u);
            x = run.end;
        }
        std::fill(o + x, o + width, 0u);
    }
    return out;
}

// The last players layer of a freeze, by the frame and the very picture it was made from. A
// freeze's preview renders again for every edit of its materials (a pitch-cover drag on every
// pointer step) while its frame, and so its players, stay the same.
struct LastFreezeForeground {
    std::mutex lock;
    std::string frameID;
    qint64 pictureKey = 0;
    QImage layer;
};

// Most frames of a video clip have no players in front; they all share one cleared layer of their
// size rather than each filling a new one.
struct ClearLayer {
    std::mutex lock;
    QImage layer;
};

QImage sharedClearLayer(FrameReader& reader, const QImage& image) {
    auto& kept = reader.extension<ClearLayer>();
    const std::lock_guard guard(kept.lock);
    if (kept.layer.size() != image.size()) {
        kept.layer = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
        kept.layer.fill(Qt::transparent);
    }
    return kept.layer;
}

} // namespace

std::string groundKeyFrameID(const Media& media, std::int64_t frame) {
    // Its own prefix: the ground key's cache is shared, and its other users key frames by the
    // medium's id and frame as well.
    return "players-layer:" + media.id.toString() + ":" + media.path.value_or("demo") + ":" +
           std::to_string(frame);
}

QImage protectedForeground(FrameReader& reader, const Media& media, std::int64_t frame, const QImage& image,
                           const Segment& segment, const QImage* halved) {
    if (groundKeyed(segment)) {
        std::vector<GroundKey::Color> colors;
        if (segment.groundSamples && !segment.groundSamples->empty())
            for (const RGB& c : *segment.groundSamples)
                colors.push_back(GroundKey::color(c));
        else
            colors.push_back(GroundKey::color(*segment.groundRGB));
        return GroundKey::cachedForeground(image, groundKeyFrameID(media, frame), colors,
                                           segment.keyTolerance.value_or(defaultKeyTolerance),
                                           segment.keySoftness.value_or(defaultKeySoftness));
    }

    const bool freeze = segment.kind == Segment::Kind::freeze;
    if (!freeze) {
        // On video the automatic layer counts only near people: with none found, it would be
        // cleared whole, so it is not made at all. Only where people are counts, so their mask
        // serves: a cut-out would be a frame-sized picture made for its transparency alone.
        std::optional<QImage> person;
        try {
            person = reader.personMask(media, frame, image, halved);
        } catch (const std::exception&) {
        }
        const RowRuns* people = person ? &peopleIn(*person) : nullptr;
        if (people && people->empty()) return sharedClearLayer(reader, image);
        std::optional<QImage> automatic;
        if (person && person->size() == image.size()) {
            // Keyed only near the people, the rest of the frame is never keyed at all.
            const RowRuns& near = peopleReach(*people);
            const GroundKey::KeptArea kept{nullptr, 0, &near};
            automatic = halved ? GroundKey::automaticForeground(image, kept, *halved)
                               : GroundKey::automaticForeground(image, kept);
            if (!automatic) return sharedClearLayer(reader, image);
            return *automatic;
        }
        automatic = GroundKey::automaticForeground(image);
        if (!automatic) return sharedClearLayer(reader, image);
        if (!person) return *automatic;
        return nearPeople(std::move(*automatic), *person);
    }

    auto& last = reader.extension<LastFreezeForeground>();
    const std::string frameID = groundKeyFrameID(media, frame);
    {
        const std::lock_guard guard(last.lock);
        if (!last.layer.isNull() && last.frameID == frameID && last.pictureKey == image.cacheKey())
            return last.layer;
    }
    std::optional<QImage> automatic = GroundKey::automaticForeground(image);
    std::optional<QImage> person;
    try {
        person = reader.foreground(media, frame, image);
    } catch (const std::exception&) {
        if (automatic) return *automatic;
        // Nothing else to stand on: one more try, whose error is the caller's to show.
        return reader.foreground(media, frame, image);
    }
    const QImage layer =
        automatic ? GroundKey::combinedForeground(image, *person, nearPeople(std::move(*automatic), *person))
                  : *person;
    const std::lock_guard guard(last.lock);
    last.frameID = frameID;
    last.pictureKey = image.cacheKey();
    last.layer = layer;
    return layer;
}

} // namespace zb
