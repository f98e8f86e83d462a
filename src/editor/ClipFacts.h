#pragma once

namespace zb {

struct Segment;

// The facts of the selected clip that the library and the workspace choose by.
struct ClipFacts {
    bool hasClip = false;
    bool video = false;
    bool freeze = false;
    bool titleCard = false; // a freeze clip that is a black title clip

    static ClipFacts of(const Segment* segment);
};

} // namespace zb
