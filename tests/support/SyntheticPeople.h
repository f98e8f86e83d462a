#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <string>
#include <vector>

namespace zb::test {

// People as a camera at broadcast distance shows them, 40 to 100 pixels tall: hair over a skin
// face, a shirt of one colour over shorts or trousers of another, bare or covered legs, socks and
// boots, arms swinging, edges softened by the lens. Each scene comes with the exact mask of the
// one person a user would click, so cut-outs are measured against known answers. The same options
// always give the same pixels.

struct SyntheticPerson {
    QPointF feet;        // frame pixels, between the feet on the ground
    double height = 70;  // from the soles to the top of the hair
    double stride = 0.5; // -1…1: how far the legs and arms swing
    QColor hair = QColor(40, 28, 20);
    QColor skin = QColor(214, 160, 128);
    QColor shirt = QColor(30, 32, 40);
    QColor legwear = QColor(225, 225, 220); // shorts, or trousers when `trousers`
    bool trousers = false;
    QColor socks = QColor(230, 230, 230);
    QColor boots = QColor(20, 20, 20);
};

enum class SyntheticGround {
    grass, // striped pitch with white markings
    road,  // grey tarmac with a painted line and a grass verge along its far side
};

struct PeopleSceneOptions {
    int width = 1280;
    int height = 720;
    SyntheticGround ground = SyntheticGround::grass;
    // The ground's colour: grass green, or the tarmac's grey.
    QColor groundColor = QColor(70, 140, 55);
    // A pitch line (or the road's painted line) through the clicked person's feet, along the frame.
    bool lineUnderFeet = false;
    // A shade (a stand's or a building's) over the clicked person and the ground around him.
    bool shade = false;
    int noise = 4; // per-pixel noise amplitude, 8-bit levels
    std::uint32_t seed = 1;
};

struct PeopleScene {
    QImage frame; // Format_ARGB32_Premultiplied
    // Format_Grayscale8: 255 where the clicked person shows (anti-aliased edge between), 0 elsewhere,
    // also where a person in front of him hides him.
    QImage mask;
    // Where a user clicks him: his chest, in frame pixels.
    QPointF chest;
};

// Draws `people` (in this order, the last in front) on the ground the options give; the first of
// them is the one clicked.
PeopleScene peopleScene(const PeopleSceneOptions& options, const std::vector<SyntheticPerson>& people);

// One row of the cut-out test set: a scene and its name.
struct NamedPeopleScene {
    std::string name;
    PeopleScene scene;
};
// The cut-out test set: people 40 to 100 pixels tall in two-tone clothing on grass with lines, on
// a grey road, in shade and beside a second person.
std::vector<NamedPeopleScene> cutoutTestSet();

} // namespace zb::test
