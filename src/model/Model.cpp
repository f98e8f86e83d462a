/*
 * Converts the document's records to and from JSON trees, and loads or writes a whole project as
 * text. Each record has a writing and a reading function that must agree on key names, and those
 * of Project and OrganizerTimeline reach each other through their nested fields. Loading takes the
 * clips out of the parsed tree, decodes the rest, then decodes the clips one at a time. Reading a
 * clip also brings an unversioned material order up to version 1. Saving builds the full tree
 * first and then prints it.
 */
#include "model/Model.h"

#include "materials/MaterialLayerOrder.h"
#include "model/JsonCodec.h"

namespace zb {

// The points go round the outline, so no edges cross: the edge at y 0.25 runs from x 0.2 to 0.8, a
// width of 0.6, and the one at y 0.95 from 0.98 back to 0.02, a width of 0.96.
std::vector<Point> defaultPitchQuad() {
    return {{0.2, 0.25}, {0.8, 0.25}, {0.98, 0.95}, {0.02, 0.95}};
}

void toJson(Json& out, const Media& v) {
    json::Writer w(out);
    w.required("id", v.id);
    w.required("name", v.name);
    w.optional("path", v.path);
    w.optional("handoffItemID", v.handoffItemID);
    w.optional("titleBackground", v.titleBackground);
    w.required("fps", v.fps);
    w.required("frameCount", v.frameCount);
}

void fromJson(const Json& in, Media& v) {
    json::Reader r(in, "Media");
    r.required("id", v.id);
    r.required("name", v.name);
    r.optional("path", v.path);
    r.optional("handoffItemID", v.handoffItemID);
    r.optional("titleBackground", v.titleBackground);
    r.required("fps", v.fps);
    r.required("frameCount", v.frameCount);
}

void toJson(Json& out, const Marker& v) {
    json::Writer w(out);
    w.required("id", v.id);
    w.required("segmentID", v.segmentID);
    w.required("frame", v.frame);
    w.required("name", v.name);
    w.optional("localTime", v.localTime);
}

void fromJson(const Json& in, Marker& v) {
    json::Reader r(in, "Marker");
    r.required("id", v.id);
    r.required("segmentID", v.segmentID);
    r.required("frame", v.frame);
    r.required("name", v.name);
    r.optional("localTime", v.localTime);
}

void toJson(Json& out, const Segment& v) {
    json::Writer w(out);
    w.required("id", v.id);
    w.required("kind", v.kind);
    w.required("mediaID", v.mediaID);
    w.required("startFrame", v.startFrame);
    w.required("endFrame", v.endFrame);
    w.optional("transitionIn", v.transitionIn);
    w.optional("transitionOut", v.transitionOut);
    w.optional("clipTransform", v.clipTransform);
    w.required("speed", v.speed);
    w.required("hold", v.hold);
    w.optional("storyID", v.storyID);
    w.required("graphics", v.graphics);
    w.required("playerMask", v.playerMask);
    w.optional("groundRGB", v.groundRGB);
    w.optional("keyTolerance", v.keyTolerance);
    w.optional("groundSamples", v.groundSamples);
    w.optional("keySoftness", v.keySoftness);
    w.optional("groundKeyEnabled", v.groundKeyEnabled);
    w.optional("protectedPlayers", v.protectedPlayers);
    w.optional("protectionStrokes", v.protectionStrokes);
    w.required("pitch", v.pitch);
    w.required("perspective", v.perspective);
    w.optional("pitchRecording", v.pitchRecording);
    w.optional("materialLayerOrderVersion", v.materialLayerOrderVersion);
    w.optional("titleCard", v.titleCard);
}

// Fields are fetched by key, so the order need not match the writer's, but `kind`, `graphics` and
// the version must be read before the version check that uses them.
void fromJson(const Json& in, Segment& v) {
    json::Reader r(in, "Segment");
    r.required("id", v.id);
    r.required("kind", v.kind);
    r.required("mediaID", v.mediaID);
    r.required("startFrame", v.startFrame);
    r.required("endFrame", v.endFrame);
    r.optional("pitchRecording", v.pitchRecording);
    r.optional("transitionIn", v.transitionIn);
    r.optional("transitionOut", v.transitionOut);
    r.optional("clipTransform", v.clipTransform);
    r.required("speed", v.speed);
    r.required("hold", v.hold);
    r.optional("storyID", v.storyID);
    r.required("graphics", v.graphics);
    r.required("playerMask", v.playerMask);
    r.optional("groundRGB", v.groundRGB);
    r.optional("keyTolerance", v.keyTolerance);
    r.optional("groundSamples", v.groundSamples);
    r.optional("keySoftness", v.keySoftness);
    r.optional("groundKeyEnabled", v.groundKeyEnabled);
    r.optional("protectedPlayers", v.protectedPlayers);
    r.optional("protectionStrokes", v.protectionStrokes);
    r.required("pitch", v.pitch);
    r.required("perspective", v.perspective);
    r.optional("materialLayerOrderVersion", v.materialLayerOrderVersion);
    // A fresh Segment starts at version 1, so this test depends on the read above clearing the
    // field when the key is absent.
    if (!v.materialLayerOrderVersion) {
        // Files from before the current material order: freezes get the old kind-ranked order
        // once; writing always stores the version, so this happens on the first load only.
        if (v.kind == Segment::Kind::freeze)
            v.graphics = MaterialLayerOrder::legacyFreezeOrder(v.graphics.toVector());
        // Video clips are stamped too, with their graphics left in the order they were read.
        v.materialLayerOrderVersion = 1;
    }
    r.optional("titleCard", v.titleCard);
}

// Differs from a default-constructed Project, whose frame rate settings are absent, so the two
// compare unequal.
Project Project::makeNew() {
    Project p;
    p.frameRateSettings = FrameRateSettings{.automatic = true, .resolved = std::nullopt};
    return p;
}

void toJson(Json& out, const Project& v) {
    json::Writer w(out);
    w.required("version", v.version);
    w.optional("frameRateSettings", v.frameRateSettings);
    w.required("name", v.name);
    w.optional("mediaStorage", v.mediaStorage);
    w.optional("organizerHandoff", v.organizerHandoff);
    w.optional("organizerTimelineID", v.organizerTimelineID);
    w.optional("organizerTimelines", v.organizerTimelines);
    w.required("media", v.media);
    w.required("segments", v.segments);
    w.required("markers", v.markers);
    w.optional("squadPlayers", v.squadPlayers);
}

void fromJson(const Json& in, Project& v) {
    json::Reader r(in, "Project");
    r.required("version", v.version);
    r.optional("frameRateSettings", v.frameRateSettings);
    r.required("name", v.name);
    r.optional("mediaStorage", v.mediaStorage);
    r.optional("organizerHandoff", v.organizerHandoff);
    r.optional("organizerTimelineID", v.organizerTimelineID);
    r.optional("organizerTimelines", v.organizerTimelines);
    r.required("media", v.media);
    r.required("segments", v.segments);
    r.required("markers", v.markers);
    r.optional("squadPlayers", v.squadPlayers);
}

void toJson(Json& out, const OrganizerTimeline& v) {
    json::Writer w(out);
    w.required("id", v.id);
    w.required("name", v.name);
    w.required("project", v.project);
}

// Reads a nested Project through the plain fromJson, which may in turn hold further timelines, so
// the recursion goes as deep as the data does.
void fromJson(const Json& in, OrganizerTimeline& v) {
    json::Reader r(in, "OrganizerTimeline");
    r.required("id", v.id);
    r.required("name", v.name);
    r.required("project", v.project);
}

Project Project::fromJsonText(std::string_view text) {
    return fromJsonTree(json::parse(text));
}

// The caller's tree is changed even when decoding throws, so it must not be read again after a
// failure.
Project Project::fromJsonTree(Json&& tree) {
    // The clips hold nearly all of a document. Built one by one with each clip's tree freed
    // after it, the tree and the records are never both held whole: opening a project costs
    // its records and little more.
    Json clips;
    // An empty array stays behind under "segments" because reading the Project requires that key.
    // If the key is missing or holds something else, the tree is left as it is and the ordinary
    // decoding deals with it.
    if (tree.is_object())
        if (const auto found = tree.find("segments"); found != tree.end() && found->is_array())
            clips = std::exchange(*found, Json::array());
    // Everything but the clips is decoded here, so an error in the markers, say, is reported
    // before one in a clip.
    Project p;
    fromJson(tree, p);
    // Frees the rest of the tree before the first clip is built; the clips survive because they
    // were moved out.
    tree = Json();
    std::vector<Segment> segments;
    segments.reserve(clips.size());
    for (std::size_t i = 0; i < clips.size(); ++i) {
        try {
            json::decodeValue(clips[i], segments.emplace_back());
        } catch (const json::DecodeError& e) {
            // The index goes on first and the list name second, working outwards: a failure in the
            // third clip is placed within "[2]" and then within "segments".
            throw e.within("[" + std::to_string(i) + "]").within("segments");
        }
        clips[i] = Json();
    }
    // Replaces the empty list that was decoded from the placeholder array.
    p.segments = DocumentList<Segment>(std::move(segments));
    return p;
}

std::string Project::toJsonText() const {
    Json j;
    toJson(j, *this);
    return json::dump(j);
}

// Written out by hand, so a field added to Project must be added here too or changes to it go
// unnoticed. Comparing the organizer timelines compares their nested projects through this same
// operator.
bool Project::operator==(const Project& o) const {
    return version == o.version && frameRateSettings == o.frameRateSettings && name == o.name &&
           mediaStorage == o.mediaStorage && organizerHandoff == o.organizerHandoff &&
           organizerTimelineID == o.organizerTimelineID && organizerTimelines == o.organizerTimelines &&
           media == o.media && segments == o.segments && markers == o.markers &&
           squadPlayers == o.squadPlayers;
}

} // namespace zb
