#pragma once

#include "model/Model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zb::test {

Media medium(double fps, std::int64_t frameCount = 100'000);
// A medium with an absolute path, as every medium of an open project has.
Media footage(double fps = 30, std::int64_t frameCount = 10'000, std::string path = "/footage/match.mp4");
Segment videoClip(const Media& media, std::int64_t start, std::int64_t end, double speed = 1);
Segment freezeClip(const Media& media, std::int64_t frame, double hold,
                   std::optional<Uuid> storyID = std::nullopt);
// A project of the given clips, with every medium they name.
Project timeline(std::vector<Media> media, std::vector<Segment> segments);
Marker markerOn(const Segment& segment, std::int64_t frame);

// A track running in a straight line from `foot0` at `frame0` to `foot1` at `frame1`.
RingTrack straightTrack(std::int64_t frame0, Point foot0, std::int64_t frame1, Point foot1);
// A one-point material of `kind` following `track`.
Graphic trackedGraphic(GraphicKind kind, const RingTrack& track);
// An opening title starting at `startFrame`; `spans` sets whether it runs on across clip cuts.
Graphic openingTitle(std::int64_t startFrame, std::optional<bool> spans = true);
// A ghost replay whose player is tracked over `track` and whose camera is known from `cameraFrom`
// to `cameraTo`.
Graphic ghostReplay(const RingTrack& track, std::int64_t cameraFrom, std::int64_t cameraTo);

} // namespace zb::test
