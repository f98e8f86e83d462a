// The material sections of the inspector on the real store: what a material without optional
// fields shows (nothing stored), what each control writes as one undo step, when rows show,
// and how value texts round.

#include "inspector/SectionTestSupport.h"
#include "inspector/TextSections.h"
#include "render/ArrowEndSelectorView.h"

#include <QComboBox>
#include <QPushButton>

#include <functional>

namespace zb {
namespace material_sections_test {

using test::SectionPage;

// The starting point for rows that need no track. Rows that need a stored field set it through
// `with`, so whatever a row does not mention stays as test::graphic leaves it.
Graphic material(GraphicKind kind) {
    return test::graphic(kind);
}

// Same graphic with a track attached, running level at y 0.6 from x 0.4 to x 0.6. The trail,
// moving light circle and tracking status rows depend on it, and those that expect a row to show
// also pass clip 1.
Graphic tracked(GraphicKind kind) {
    return test::trackedGraphic(kind, test::straightTrack(0, {0.4, 0.6}, 200, {0.6, 0.6}));
}

// One row of the write table: open `material` on `clip`, run `act` on the page, then ask `wrote`
// about the stored graphic. The loop in the test adds the undo checks, so a row describes nothing
// but the edit and its result.
struct Write {
    const char* name;
    Graphic material;
    // Clip the page is opened on. The row names further down call clip 1 the video and clip 0 the
    // freeze, and some rows show on one but not on the other.
    std::size_t clip;
    std::function<void(SectionPage&)> act;
    // Sees the stored graphic, not the widgets, so a control that changed its own look without
    // writing would fail here.
    std::function<bool(const Graphic&)> wrote;
};

// The user moves a slider to `value` with one key or click (one delivered value).
std::function<void(SectionPage&)> slide(const char* name, double value) {
    // The returned action runs later, inside the loop, so name and value are captured by copy. The
    // name is a bare pointer and has to outlive the table, which the string literals passed here
    // do.
    return [name, value](SectionPage& p) {
        SectionSlider* s = p.slider(name);
        // setValue takes a slider position, not a material value, so the value is converted first.
        // Positions are steps, so the stored number can differ slightly from the requested one;
        // this is why most slider rows compare with `near`.
        s->setValue(s->positionOf(value));
    };
}
std::function<void(SectionPage&)> press(const char* name) {
    // click() toggles a checkable button and does nothing on a disabled one, so a row whose
    // control is wrongly disabled ends with no undo step and fails.
    return [name](SectionPage& p) { p.child<QAbstractButton>(name)->click(); };
}
std::function<void(SectionPage&)> choose(const char* name, int index) {
    // The index is the position in the combo box, so reordering the entries of a list changes what
    // these rows choose.
    return [name, index](SectionPage& p) { p.pick(name, index); };
}
// Clicks the cell of one arrow end inside the selector, so the row goes through the same path as a
// mouse click instead of setting the selection directly.
std::function<void(SectionPage&)> cap(const char* selector, ArrowEnd end) {
    return [selector, end](SectionPage& p) { p.child<ArrowEndSelector>(selector)->cell(end)->click(); };
}
// An empty optional gives false, so a control that wrote nothing cannot pass as near, not even
// when the expected value is 0. The default tolerance of 0.01 covers slider steps; rows with
// coarser steps pass their own, such as 0.1 for the simple arrowhead.
bool near(std::optional<double> stored, double expected, double tolerance = 0.01) {
    return stored && std::abs(*stored - expected) <= tolerance;
}

// Takes the graphic by value and returns the changed copy, which lets a table row set up stored
// fields inside its initializer without touching another row.
Graphic with(Graphic g, const std::function<void(Graphic&)>& change) {
    change(g);
    return g;
}

// Covers two promises for each row: one user action makes exactly one undo step, even when it
// changes two fields, and undoing that step restores the whole graphic.
TEST(MaterialSections, EachControlWritesItsFieldAsOneUndoStepThatUndoRemoves) {
    using K = GraphicKind;
    // Several rows also check a second field. Setting one arrow end must leave the other empty,
    // choosing a name style must clear nameOffset, and moving the wall height must clear
    // wallTopPoints. trailKeepAll appears twice because it works both ways: with no trailDuration
    // it stores 2.0, with 3 stored it empties the field. The 12.3 trail duration is compared
    // exactly, so the slider has to deliver clean tenths and not a nearby fraction.
    const Write writes[] = {
        // arc bend, light shape, line, simple arrow
        {"straight", material(K::loftedArc), 0, press("arcStraight"), [](auto& g) { return g.arcHeight == 0.0; }},
        {"curve stores the shown default", material(K::loftedArc), 0, press("arcCurve"),
         [](auto& g) { return g.arcHeight == 175.0; }},
        {"arc bend height", material(K::loftedArc), 0, slide("arcBendHeight", 300),
         [](auto& g) { return near(g.arcHeight, 300); }},
        {"shadow", material(K::loftedArc), 0, slide("arcShadow", 0.5), [](auto& g) { return near(g.shadowOpacity, 0.5); }},
        {"light width", material(K::qvrSpotlight), 0, slide("lightWidth", 200),
         [](auto& g) { return near(g.lightWidth, 200); }},
        {"light height", material(K::qvrSpotlight), 0, slide("lightHeight", 300),
         [](auto& g) { return near(g.lightHeight, 300); }},
        {"line end", material(K::line), 0, cap("lineEnd", ArrowEnd::triangle),
         [](auto& g) { return g.arrowEnd == ArrowEnd::triangle; }},
        {"line arrowhead", with(material(K::line), [](Graphic& g) { g.arrowEnd = ArrowEnd::open; }), 0,
         slide("lineArrowhead", 40), [](auto& g) { return near(g.headSize, 40); }},
        {"line animation", material(K::line), 0, press("lineAnimated"), [](auto& g) { return g.lineAnimated == false; }},
        {"line width", material(K::line), 0, slide("lineWidth", 10), [](auto& g) { return near(g.lineWidth, 10); }},
        {"line pattern", material(K::line), 0, choose("linePattern", 2),
         [](auto& g) { return g.linePattern == LinePattern::shortDash; }},
        {"arrow start", material(K::simpleArrow), 0, cap("simpleArrowStart", ArrowEnd::circle),
         [](auto& g) { return g.arrowStart == ArrowEnd::circle && !g.arrowEnd; }},
        {"arrow end", material(K::simpleArrow), 0, cap("simpleArrowEnd", ArrowEnd::bar),
         [](auto& g) { return g.arrowEnd == ArrowEnd::bar && !g.arrowStart; }},
        {"dotted", material(K::simpleArrow), 0, press("simpleArrowLineStyle1"), [](auto& g) { return g.dashed == true; }},
        {"arrowhead", material(K::simpleArrow), 0, slide("simpleArrowHead", 30),
         [](auto& g) { return near(g.headSize, 30, 0.1); }},
        // zoom
        {"zoom factor", material(K::zoom), 0, slide("zoomFactor", 3), [](auto& g) { return near(g.zoomFactor, 3); }},
        {"zoom radius", material(K::zoom), 0, slide("zoomRadius", 120), [](auto& g) { return near(g.zoomRadius, 120); }},
        // trail
        {"ring trail", tracked(K::ring), 1, press("trailEnabled"), [](auto& g) { return g.trailEnabled == true; }},
        {"keep only the last seconds", tracked(K::trail), 1, press("trailKeepAll"),
         [](auto& g) { return g.trailDuration == 2.0; }},
        {"keep the whole trail", with(tracked(K::trail), [](Graphic& g) { g.trailDuration = 3; }), 1,
         press("trailKeepAll"), [](auto& g) { return !g.trailDuration; }},
        {"trail preset", with(tracked(K::trail), [](Graphic& g) { g.trailDuration = 3; }), 1, press("trailPreset0"),
         [](auto& g) { return g.trailDuration == 0.5; }},
        {"trail duration in tenths", with(tracked(K::trail), [](Graphic& g) { g.trailDuration = 3; }), 1,
         slide("trailDuration", 12.3), [](auto& g) { return g.trailDuration == 12.3; }},
        // arrow style
        {"arrow style", material(K::arrow), 0, choose("arrowStyle", 1),
         [](auto& g) { return g.arrowStyle == ArrowStyle::flowing && !g.linePattern; }},
        {"arrow pattern", with(material(K::arrow), [](Graphic& g) { g.dashed = true; }), 0, choose("arrowPattern", 3),
         [](auto& g) { return g.linePattern == LinePattern::longDash && g.dashed == true; }},
        // team ring and entrance
        {"team rings", material(K::teamRing), 0, press("teamShowRings"), [](auto& g) { return g.ringsVisible == false; }},
        {"team line", material(K::teamRing), 0, press("teamConnectLine"), [](auto& g) { return g.teamLine == true; }},
        {"team fill", material(K::teamRing), 0, press("teamFillArea"),
         [](auto& g) { return g.teamFill == true && !g.teamLine; }},
        {"entrance", material(K::name), 0, press("entranceEnabled"), [](auto& g) { return g.entranceEnabled == true; }},
        {"entrance style", with(material(K::zoom), [](Graphic& g) { g.entranceEnabled = true; }), 0,
         choose("entranceStyle", 2), [](auto& g) { return g.entranceStyle == MaterialEntranceStyle::trace; }},
        // name callout
        {"name style clears the badge offset",
         with(material(K::name), [](Graphic& g) { g.nameOffset = Point{0.1, 0.1}; }), 0, choose("nameStyle", 3),
         [](auto& g) { return g.nameStyle == NameStyle::card && !g.nameOffset; }},
        {"remove image", with(material(K::name), [](Graphic& g) { g.portraitPNG = Blob({1, 2, 3}); }), 0,
         press("nameRemoveImage"), [](auto& g) { return !g.portraitPNG; }},
        {"name plate", material(K::name), 0, press("nameShowBackground"),
         [](auto& g) { return g.textBackground == false; }},
        {"name plate width", material(K::name), 0, slide("nameBackgroundWidth", 300),
         [](auto& g) { return near(g.textWidth, 300); }},
        {"name outline", material(K::name), 0, press("nameTextOutline"), [](auto& g) { return g.textOutline == true; }},
        {"name lift", material(K::name), 0, slide("nameLift", 120), [](auto& g) { return near(g.nameLift, 120); }},
        // text style
        {"alignment", material(K::text), 0, press("textAlignment2"),
         [](auto& g) { return g.textAlignment == TextAlignment::right; }},
        {"text width", material(K::text), 0, slide("textWidth", 500), [](auto& g) { return near(g.textWidth, 500); }},
        {"text plate", material(K::text), 0, press("textFillBackground"),
         [](auto& g) { return g.textBackground == false; }},
        {"text outline", material(K::text), 0, press("textOutline"), [](auto& g) { return g.textOutline == true; }},
        // lights and markers
        {"intensity", material(K::spotlight), 0, slide("lightIntensity", 2.5),
         [](auto& g) { return near(g.spotlightIntensity, 2.5); }},
        {"circle across keeps the stored height",
         with(tracked(K::spotlight), [](Graphic& g) { g.trackedLightOffset = Point{0, 0.1}; }), 1,
         slide("lightCircleHorizontal", -0.2),
         [](auto& g) {
             // The moved axis gets a tolerance of 0.002 because it comes from a slider position.
             // The other axis is compared exactly: both share one stored point, and moving across
             // must carry the old y of 0.1 over unchanged.
             return g.trackedLightOffset && std::abs(g.trackedLightOffset->x + 0.2) < 0.002 &&
                    g.trackedLightOffset->y == 0.1;
         }},
        {"circle up from none", tracked(K::spotlight), 1, slide("lightCircleVertical", 0.25),
         [](auto& g) {
             // With no offset stored, the first move has to create the whole point, so the axis
             // that was not moved must come out as exactly 0.
             return g.trackedLightOffset && g.trackedLightOffset->x == 0 &&
                    std::abs(g.trackedLightOffset->y - 0.25) < 0.002;
         }},
        {"circle reset", with(tracked(K::spotlight), [](Graphic& g) { g.trackedLightOffset = Point{0.1, 0.1}; }), 1,
         press("lightCircleReset"), [](auto& g) { return !g.trackedLightOffset; }},
        {"outside darkness", material(K::colorSpot), 0, slide("outsideDarkness", 0.5),
         [](auto& g) { return near(g.colorSpotDarkness, 0.5); }},
        {"arc height", material(K::loftedArc), 0, slide("arcHeight", 250), [](auto& g) { return near(g.arcHeight, 250); }},
        {"fan angle", material(K::visionCone), 0, slide("fanAngle", 90), [](auto& g) { return near(g.coneAngle, 90); }},
        // laser wall and line-and-space
        {"wall height puts the top back",
         with(material(K::laserWall), [](Graphic& g) { g.wallTopPoints = std::vector<Point>{{0.4, 0.1}, {0.6, 0.1}}; }),
         0, slide("wallHeight", 200), [](auto& g) { return near(g.wallHeight, 200) && !g.wallTopPoints; }},
        {"wall fill", material(K::laserWall), 0, slide("wallFill", 0.5), [](auto& g) { return near(g.wallFillOpacity, 0.5); }},
        {"darken left", material(K::lineAndSpace), 0, press("shadeSide1"), [](auto& g) { return g.shadeLeft == true; }},
        {"darkness", material(K::lineAndSpace), 0, slide("shadeDarkness", 0.3),
         [](auto& g) { return near(g.shadeOpacity, 0.3); }},
        {"gradient width", material(K::lineAndSpace), 0, slide("shadeFalloff", 500),
         [](auto& g) { return near(g.shadeFalloff, 500); }},
        {"line-and-space width", material(K::lineAndSpace), 0, slide("shadeLineWidth", 10),
         [](auto& g) { return near(g.lineWidth, 10); }},
    };
    // A new page per row keeps the undo counts independent; an edit from one row cannot show up in
    // the next.
    for (const Write& w : writes) {
        SCOPED_TRACE(w.name);
        SectionPage p(w.material, w.clip);
        // Taken from the page before the action, so the comparison after undo is against what the
        // store held and not against the table row.
        const Graphic before = p.material();
        // Opening the sections must not record an edit. This is an ASSERT because the later count
        // of one means nothing otherwise; a failure ends the whole test, including the rows still
        // to come.
        ASSERT_EQ(p.undoSteps(), 0u);
        w.act(p);
        // Must come before the reads below, so that the checks see the page after the action has
        // been carried through. The same holds after the undo.
        p.settle();
        EXPECT_TRUE(w.wrote(p.material()));
        // Zero would mean the control did not write; two would mean that an edit of two fields,
        // such as nameStyle together with nameOffset, was split and would need two undos.
        EXPECT_EQ(p.undoSteps(), 1u);
        p.s.undo();
        p.settle();
        // Compares the whole graphic, so a field cleared on the side, such as wallTopPoints or
        // trailDuration, has to come back too, and a field that was empty has to be empty again
        // rather than hold its default.
        EXPECT_EQ(p.material(), before);
    }
}

// One row of the visibility table: the widget named `row` is expected to be visible or not for
// this material on this clip. Nothing is clicked.
struct Shown {
    const char* name;
    Graphic material;
    std::size_t clip;
    // Object name of the widget to look up. It can be a single control, a note or a whole section
    // such as trailSection.
    const char* row;
    bool shown;
};

// Visibility is derived from the stored graphic, its track and the clip. Most conditions are
// tested from both sides, so a row that is shown or hidden permanently fails one of its pair.
TEST(MaterialSections, RowsShowOnlyWhileTheirStoredConditionHolds) {
    using K = GraphicKind;
    // Gives the wall stored top points, which is the condition that brings up the height hint.
    const auto tops = [](Graphic& g) { g.wallTopPoints = std::vector<Point>{{0.4, 0.1}, {0.6, 0.1}}; };
    // Different inputs decide the rows. A stored field decides for lineArrowhead or entranceStyle;
    // the kind decides for trailEnabled, which a ring has and a trail has not; the clip decides
    // for lightCircleHorizontal, shown on clip 1 and hidden on clip 0 for the same tracked
    // spotlight.
    const Shown rows[] = {
        {"a new line has no arrowhead rows", material(K::line), 0, "lineArrowhead", false},
        {"a capped line has them",
         with(material(K::line), [](Graphic& g) { g.arrowEnd = ArrowEnd::triangle; }), 0, "lineArrowhead",
         true},
        {"a line set back to no cap hides them",
         with(material(K::line),
              [](Graphic& g) {
                  // A stored `none` is not the same as an empty arrowEnd, yet both must hide the
                  // arrowhead rows. The stored headSize of 30 is there to show that a leftover
                  // size does not keep them visible.
                  g.arrowEnd = ArrowEnd::none;
                  g.headSize = 30;
              }),
         0, "lineArrowhead", false},
        {"a ring without trail shows the switch", tracked(K::ring), 1, "trailEnabled", true},
        {"…but not its colour", tracked(K::ring), 1, "trailColor", false},
        {"a ring with trail shows the colour",
         with(tracked(K::ring), [](Graphic& g) { g.trailEnabled = true; }), 1, "trailColor", true},
        {"a trail has no switch", tracked(K::trail), 1, "trailEnabled", false},
        {"a trail shows its colour", tracked(K::trail), 1, "trailColor", true},
        {"a whole trail has no duration rows", tracked(K::trail), 1, "trailDuration", false},
        {"a timed trail has them", with(tracked(K::trail), [](Graphic& g) { g.trailDuration = 1; }), 1,
         "trailDuration", true},
        {"an untracked ring has no trail section", material(K::ring), 0, "trailSection", false},
        {"IN off hides the style", material(K::name), 0, "entranceStyle", false},
        {"IN on shows it", with(material(K::name), [](Graphic& g) { g.entranceEnabled = true; }), 0,
         "entranceStyle", true},
        {"a ring has an entrance", material(K::ring), 0, "entranceSection", true},
        {"a trail has none", tracked(K::trail), 1, "entranceSection", false},
        {"a colour spot has none", material(K::colorSpot), 0, "entranceSection", false},
        {"a plate by default", material(K::name), 0, "nameBackgroundColor", true},
        {"no plate rows without a plate",
         with(material(K::name), [](Graphic& g) { g.textBackground = false; }), 0, "nameBackgroundWidth",
         false},
        {"no outline colour by default", material(K::name), 0, "nameOutlineColor", false},
        {"an outline colour with an outline",
         with(material(K::name), [](Graphic& g) { g.textOutline = true; }), 0, "nameOutlineColor", true},
        {"no drag hint for a tag", material(K::name), 0, "nameDragHint", false},
        {"a drag hint for a card", with(material(K::name), [](Graphic& g) { g.nameStyle = NameStyle::card; }),
         0, "nameDragHint", true},
        {"no image to remove", material(K::name), 0, "nameRemoveImage", false},
        {"text plate colour by default", material(K::text), 0, "textBackgroundColor", true},
        {"no text plate colour without plate",
         with(material(K::text), [](Graphic& g) { g.textBackground = false; }), 0, "textBackgroundColor",
         false},
        {"no text outline colour by default", material(K::text), 0, "textOutlineColor", false},
        {"a tracked spotlight on video moves its circle", tracked(K::spotlight), 1, "lightCircleHorizontal",
         true},
        {"…not on a freeze", tracked(K::spotlight), 0, "lightCircleHorizontal", false},
        {"…nor untracked", material(K::spotlight), 0, "lightCircleHorizontal", false},
        {"a tracked light shape never", tracked(K::qvrSpotlight), 1, "lightCircleHorizontal", false},
        {"…but has its intensity", tracked(K::qvrSpotlight), 1, "lightIntensity", true},
        {"no height hint without hand-moved top", material(K::laserWall), 0, "wallHeightHint", false},
        {"a height hint with one", with(material(K::laserWall), tops), 0, "wallHeightHint", true},
        {"a two-point line-and-space has a side", material(K::lineAndSpace), 0, "shadeSide0", true},
        {"a four-point one has none",
         with(material(K::lineAndSpace),
              [](Graphic& g) {
                  // Two pairs of points, at y 0.5 and y 0.8. The side buttons go away while the
                  // darkness slider stays; the next row reaches four points with resize alone, so
                  // the count matters there and not the positions.
                  g.points = {{0.1, 0.5}, {0.9, 0.5}, {0.1, 0.8}, {0.9, 0.8}};
              }),
         0, "shadeSide0", false},
        {"…but its sliders", with(material(K::lineAndSpace), [](Graphic& g) { g.points.resize(4); }), 0,
         "shadeDarkness", true},
        {"a tracked ghost on video has a tracking status", tracked(K::ghostReplay), 1,
         "trackingStatusSection", true},
        {"…not on a freeze", tracked(K::ghostReplay), 0, "trackingStatusSection", false},
        {"an arrow in an older look keeps no pattern row",
         with(material(K::arrow), [](Graphic& g) { g.arrowStyle = ArrowStyle::inset; }), 0, "arrowPattern",
         false},
        {"a draw pass explains itself",
         with(material(K::arrow), [](Graphic& g) { g.arrowStyle = ArrowStyle::drawPass; }), 0,
         "arrowDrawPassNote", true},
        {"a new arrow does not", material(K::arrow), 0, "arrowDrawPassNote", false},
    };
    for (const Shown& r : rows) {
        SCOPED_TRACE(r.name);
        SectionPage p(r.material, r.clip);
        // Read straight after construction, without settle, so the visibility has to be right as
        // soon as the page is built.
        EXPECT_EQ(p.shown(r.row), r.shown);
        // Working out which rows to show must not write to the graphic, whichever way the row
        // turned out.
        EXPECT_EQ(p.undoSteps(), 0u);
    }
}

// Follows the reset button through its states: disabled without wallTopPoints, enabled with them,
// and disabled again once the height slider has removed them.
TEST(MaterialSections, TheWallTopResetIsOfferedOnlyForAHandMovedTop) {
    SectionPage plain(material(GraphicKind::laserWall));
    EXPECT_FALSE(plain.child<QPushButton>("wallResetTop")->isEnabled());
    Graphic raised = material(GraphicKind::laserWall);
    // Same top points as in the tables above; their presence is what enables the button.
    raised.wallTopPoints = std::vector<Point>{{0.4, 0.1}, {0.6, 0.1}};
    SectionPage moved(raised);
    EXPECT_TRUE(moved.child<QPushButton>("wallResetTop")->isEnabled());
    // Moving the height slider clears wallTopPoints, as the write table checks. Here the effect on
    // the open page is checked: the button and the hint have to follow the new stored state
    // without the page being reopened.
    moved.slider("wallHeight")->setValue(moved.slider("wallHeight")->positionOf(250));
    moved.settle();
    EXPECT_FALSE(moved.child<QPushButton>("wallResetTop")->isEnabled());
    EXPECT_FALSE(moved.shown("wallHeightHint"));
}

// One row of the defaults table. `expect` holds the checks on the widgets; the loop then checks
// that the graphic is still the one from the row.
struct Default {
    const char* name;
    Graphic material;
    std::size_t clip;
    std::function<void(SectionPage&)> expect;
};

// Checks what a slider displays. The tolerance of 0.6 suits values counted in whole units, where
// the nearest position can be off by part of one; rows with fractions pass a tighter one, such as
// 0.001 for a shadow of 0.4.
std::function<void(SectionPage&)> reads(const char* slider, double value, double tolerance = 0.6) {
    return [=](SectionPage& p) { EXPECT_NEAR(p.sliderValue(slider), value, tolerance) << slider; };
}

// A default is display only. The field stays empty until the user edits it, so showing 175 for an
// arc must not store 175.
TEST(MaterialSections, AbsentFieldsShowTheirDefaultsWithoutStoringThem) {
    using K = GraphicKind;
    // Joins several checks into one action and runs them in order. The vector is captured by copy
    // because the braced list at the call is gone by the time the loop runs it. The checks use
    // EXPECT, so one failure does not hide the next.
    const auto all = [](std::vector<std::function<void(SectionPage&)>> checks) {
        return [checks](SectionPage& p) {
            for (const auto& check : checks)
                check(p);
        };
    };
    const auto isChecked = [](const char* name, bool on) {
        return [=](SectionPage& p) { EXPECT_EQ(p.checked(name), on) << name; };
    };
    // The expected texts are UTF-8 literals with characters such as ×, so they are converted
    // explicitly before being compared.
    const auto says = [](const char* name, const char* text) {
        return [=](SectionPage& p) { EXPECT_EQ(p.text(name), QString::fromUtf8(text)) << name; };
    };
    const auto picked = [](const char* name, int index) {
        return [=](SectionPage& p) { EXPECT_EQ(p.child<QComboBox>(name)->currentIndex(), index) << name; };
    };
    // Has a size but neither lightWidth nor lightHeight, so the sliders must derive their values
    // from the size: 1.5 is expected to show 150 and 330, which is 1.5 times 100 and 1.5 times
    // 220.
    Graphic bigLight = material(K::qvrSpotlight);
    bigLight.size = 1.5;
    // Some defaults depend on another field. An arrow with dashed set and no linePattern shows
    // pattern index 2, the index that stores shortDash for a line. A team with teamFill set shows
    // its connecting line as on while teamLine is still empty. arcBendHeight and arcHeight both
    // write arcHeight, but while it is empty they are expected to read 175 and 173.
    const Default defaults[] = {
        {"lofted arc", material(K::loftedArc), 0,
         all({reads("arcBendHeight", 175), reads("arcShadow", 0.4, 0.001), reads("arcHeight", 173)})},
        {"light shape from its size", bigLight, 0,
         all({reads("lightWidth", 150), reads("lightHeight", 330), says("lightWidthLabel", "Light width"),
              reads("lightIntensity", 1, 0.005)})},
        {"line", material(K::line), 0,
         all({[](SectionPage& p) {
                  // An empty arrowEnd on a line shows as no cap, which agrees with its arrowhead
                  // rows being hidden.
                  EXPECT_EQ(p.child<ArrowEndSelector>("lineEnd")->selection(), ArrowEnd::none);
              },
              isChecked("lineAnimated", true), says("lineWidthLabel", "Line width 4 px"),
              reads("lineWidth", 4, 0.05), picked("linePattern", 0)})},
        {"simple arrow", material(K::simpleArrow), 0,
         all({[](SectionPage& p) {
                  // The two ends of a simple arrow have different defaults, so an empty arrowEnd
                  // reads as a triangle here although it reads as no cap on a line.
                  EXPECT_EQ(p.child<ArrowEndSelector>("simpleArrowStart")->selection(), ArrowEnd::none);
                  EXPECT_EQ(p.child<ArrowEndSelector>("simpleArrowEnd")->selection(), ArrowEnd::triangle);
              },
              isChecked("simpleArrowLineStyle0", true), reads("simpleArrowHead", 20, 0.1)})},
        {"zoom", material(K::zoom), 0,
         all({says("zoomFactorLabel", "Zoom 2.0×"), reads("zoomFactor", 2), reads("zoomRadius", 90)})},
        {"trail", tracked(K::trail), 1, all({isChecked("trailKeepAll", true)})},
        {"arrow", material(K::arrow), 0, all({picked("arrowStyle", 0), picked("arrowPattern", 0)})},
        {"dashed arrow", with(material(K::arrow), [](Graphic& g) { g.dashed = true; }), 0,
         all({picked("arrowPattern", 2)})},
        {"team ring", material(K::teamRing), 0,
         all({isChecked("teamShowRings", true), isChecked("teamConnectLine", false),
              isChecked("teamFillArea", false)})},
        {"a filled team shows its line until the line is stored",
         with(material(K::teamRing), [](Graphic& g) { g.teamFill = true; }), 0,
         all({isChecked("teamConnectLine", true)})},
        {"entrance", material(K::ring), 0, all({isChecked("entranceEnabled", false)})},
        {"name", material(K::name), 0,
         all({picked("nameStyle", 0), isChecked("nameShowBackground", true),
              reads("nameBackgroundWidth", 200), isChecked("nameTextOutline", false),
              reads("nameLift", 70)})},
        {"text", material(K::text), 0,
         all({isChecked("textAlignment0", true), isChecked("textFillBackground", true),
              isChecked("textOutline", false)})},
        {"colour spot", material(K::colorSpot), 0,
         all({says("outsideDarknessLabel", "Outside darkness 0%"), reads("outsideDarkness", 0, 0.001)})},
        {"vision cone", material(K::visionCone), 0, all({reads("fanAngle", 65)})},
        {"laser wall", material(K::laserWall), 0,
         all({says("wallHeightText", "Wall height 160 px"), reads("wallHeight", 160),
              says("wallFillText", "Fill opacity 20%")})},
        {"line and space", material(K::lineAndSpace), 0,
         all({isChecked("shadeSide0", true), says("shadeDarknessText", "Darkness 55%"),
              says("shadeFalloffText", "Gradient width 180 px"),
              says("shadeLineWidthText", "Line width 3 px")})},
        {"tracked spotlight", tracked(K::spotlight), 1,
         all({says("lightCircleHorizontalLabel", "Horizontal 0"),
              says("lightCircleVerticalLabel", "Vertical 0")})},
    };
    for (const Default& d : defaults) {
        SCOPED_TRACE(d.name);
        SectionPage p(d.material, d.clip);
        d.expect(p);
        // Compared with the table row and not with a copy taken from the page, so a default
        // written while the page was being built is noticed as well.
        EXPECT_EQ(p.material(), d.material);
        // Catches a write that would leave the graphic equal but still add a step to the undo
        // history.
        EXPECT_EQ(p.undoSteps(), 0u);
    }
}

// One row of the text table: the label named `label` must show exactly `text` when the page is
// opened in `language`.
struct ValueText {
    const char* name;
    Graphic material;
    std::size_t clip;
    DisplayLanguage language;
    const char* label;
    const char* text;
};

// Texts do not share one rule: zoom, wall fill and wall height round, while line width, darkness
// and circle offsets drop the fraction. Unifying the formatting would break some of these rows.
TEST(MaterialSections, ValueTextsRoundOrTruncateAsTheyShould) {
    using K = GraphicKind;
    using L = DisplayLanguage;
    const auto zoom = [](double factor) {
        return with(material(K::zoom), [=](Graphic& g) { g.zoomFactor = factor; });
    };
    // Offsets are fractions of the canvas and the labels show pixels. The expected texts fit a
    // canvas of 1280 by 720: -0.2 across gives -256 and 0.1 up gives 72.
    const auto circle = [](double x, double y) {
        return with(tracked(K::spotlight), [=](Graphic& g) { g.trackedLightOffset = Point{x, y}; });
    };
    // Values are picked so that rounding and truncating differ. A line width of 2.9 shows 2 and a
    // size of 1.6 gives 4 × 1.6 = 6.4, shown as 6. Darkness 0.377 shows 37%, but wall fill 0.126
    // shows 13%. For the circle, -0.0013 across is -1.664 pixels and shows -1, where rounding down
    // would show -2; up it is -0.936 and must read 0, without a minus sign.
    const ValueText cases[] = {
        {"zoom rounds to a tenth", zoom(3.96), 0, L::en, "zoomFactorLabel", "Zoom 4.0×"},
        {"zoom in Japanese", material(K::zoom), 0, L::ja, "zoomFactorLabel", "拡大倍率 2.0×"},
        {"line width truncates", with(material(K::line), [](Graphic& g) { g.lineWidth = 2.9; }), 0, L::en,
         "lineWidthLabel", "Line width 2 px"},
        {"line width from size", with(material(K::line), [](Graphic& g) { g.size = 1.6; }), 0, L::ja,
         "lineWidthLabel", "線の太さ 6 px"},
        {"circle across in canvas pixels", circle(-0.2, 0), 1, L::en, "lightCircleHorizontalLabel",
         "Horizontal -256"},
        {"circle across truncates toward zero", circle(-0.0013, 0), 1, L::ja, "lightCircleHorizontalLabel",
         "横位置 -1"},
        {"circle up truncates toward zero", circle(0, -0.0013), 1, L::en, "lightCircleVerticalLabel",
         "Vertical 0"},
        {"circle up in canvas pixels", circle(0, 0.1), 1, L::ja, "lightCircleVerticalLabel", "縦位置 72"},
        {"darkness truncates", with(material(K::colorSpot), [](Graphic& g) { g.colorSpotDarkness = 0.377; }),
         0, L::en, "outsideDarknessLabel", "Outside darkness 37%"},
        {"trail seconds", with(tracked(K::trail), [](Graphic& g) { g.trailDuration = 0.5; }), 1, L::ja,
         "trailDurationValue", "0.5 秒"},
        {"trail seconds in English", with(tracked(K::trail), [](Graphic& g) { g.trailDuration = 2; }), 1,
         L::en, "trailDurationValue", "2.0 sec"},
        {"wall fill rounds", with(material(K::laserWall), [](Graphic& g) { g.wallFillOpacity = 0.126; }), 0,
         L::en, "wallFillText", "Fill opacity 13%"},
        {"wall height rounds", with(material(K::laserWall), [](Graphic& g) { g.wallHeight = 99.5; }), 0,
         L::ja, "wallHeightText", "壁の高さ 100 px"},
        {"manual light shape",
         with(tracked(K::qvrSpotlight), [](Graphic& g) { g.ringTrack->manualKeys = g.ringTrack->samples; }),
         0, L::en, "lightWidthLabel", "Light shape · Width"},
    };
    for (const ValueText& c : cases) {
        SCOPED_TRACE(c.name);
        SectionPage p(c.material, c.clip, c.language);
        EXPECT_EQ(p.text(c.label), QString::fromUtf8(c.text));
    }
}

// While textWidth is empty the shown width depends on the number of characters, held between 300
// and 1100. The figures fit 28.2 per character plus 8: 4 characters give 120.8 and show 300, 20
// give 572 and show that, 40 give 1136 and show 1100.
TEST(MaterialSections, TheTextBoxWidthFollowsItsTextUntilOneIsStored) {
    // The emoji row has four visible characters but at least 30 bytes. Counting bytes would give
    // 854 or more in place of 300.
    const struct {
        std::string text;
        // A stored width wins over the text: "abcd" with 500 stored shows 500, although its length
        // alone would give 300.
        std::optional<double> stored;
        double shown;
    } cases[] = {
        {"abcd", std::nullopt, 300},                           // the formula gives 120.8
        {std::string(40, 'x'), std::nullopt, 1100},            // the formula gives 1136
        {"éé🇯🇵👨‍👩‍👧", std::nullopt, 300}, // four characters, however many bytes
        {std::string(20, 'x'), std::nullopt, 572},
        {"abcd", 500.0, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Graphic g = material(GraphicKind::text);
        g.text = c.text;
        // Copies the optional as it is, so nullopt leaves the field empty and the width has to
        // come from the text.
        g.textWidth = c.stored;
        // Tests the calculation directly, where hardly any tolerance is needed. The slider check
        // below allows 0.5 because a slider can show no more than its nearest position.
        EXPECT_NEAR(TextStyleSection::shownWidth(g), c.shown, 0.001);
        SectionPage p(g);
        EXPECT_NEAR(p.sliderValue("textWidth"), c.shown, 0.5);
    }
}

} // namespace material_sections_test
} // namespace zb
