#pragma once

// The small records every part of the document shares.

#include "model/EnumStrings.h"
#include "model/JsonFwd.h"

#include <array>
#include <exception>
#include <string_view>
#include <vector>

namespace zb {

// Colours are stored as arrays of components red, green, blue in 0…1. A document may hold any
// number of components; validation requires exactly three.
using RGB = std::vector<double>;

// A point normalised to the video frame: x from the left edge (0) to the right (1), y from the
// top (0) to the bottom (1).
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};
void toJson(Json& out, const Point& v);
void fromJson(const Json& in, Point& v);

// The point a fraction t of the way from a to b.
inline Point lerp(Point a, Point b, double t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

// One brush stroke of the protection or cut-out brush.
struct ProtectionStroke {
    enum class Mode { restore, erase };
    std::vector<Point> points;
    double width = 0;
    Mode mode = Mode::restore;
    bool operator==(const ProtectionStroke&) const = default;
};
void toJson(Json& out, const ProtectionStroke& v);
void fromJson(const Json& in, ProtectionStroke& v);

// The user's own patch of pitch laid over an erased player.
struct PlayerPitchCover {
    std::vector<Point> source; // two opposite corners of the copied rectangle
    Point center;
    Point size;
    double feather = 12; // absent in a file reads as 12
    bool valid() const;
    bool operator==(const PlayerPitchCover&) const = default;
};
void toJson(Json& out, const PlayerPitchCover& v);
void fromJson(const Json& in, PlayerPitchCover& v);

// The one error of document code: a broken invariant of a project or an edit range.
class ModelError : public std::exception {
public:
    enum class Case { invalid };
    explicit ModelError(Case c = Case::invalid) : case_(c) {}
    Case which() const { return case_; }
    // "The project format or edit range is invalid." in the display language.
    const char* what() const noexcept override;
    friend bool operator==(const ModelError& a, const ModelError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

template <> struct EnumStrings<ProtectionStroke::Mode> {
    static constexpr std::array<std::pair<ProtectionStroke::Mode, std::string_view>, 2> table{{
        {ProtectionStroke::Mode::restore, "restore"},
        {ProtectionStroke::Mode::erase, "erase"},
    }};
};

} // namespace zb
