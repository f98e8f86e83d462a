// Titles and images dragged onto the real canvas (with the title features' hooks played by the
// test), the drop autoscroll, and the key markers of moving materials.

#include "TimelineCanvasFixture.h"
#include "support/LanguageScope.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace zb {
namespace timeline_title_drop_test {

using Target = OpeningTitleDropTarget;

struct TimelineTitleDropTest : test::TimelineCanvasFixture {
    Media m = test::footage(30, 30000);
    Segment a = test::videoClip(m, 0, 300), b = test::videoClip(m, 0, 300); // 10 s each
    std::vector<std::pair<OpeningTitleStyle, Target>> titles;
    std::vector<std::pair<std::string, Target>> images;

    // Plays the title features: titles are recorded and, over a clip, added to it.
    void installTitleFeature() {
        TimelineTitleHooks& hooks = timelineTitleHooks();
        hooks.canAddOpeningTitle = [](const EditorStore&) { return true; };
        hooks.addOpeningTitle = [this](EditorStore&, OpeningTitleStyle style, const Target& target) {
            titles.emplace_back(style, target);
            for (Segment& s : store->project.segments.edit())
                if (target.kind == Target::Kind::overlay && s.id == target.segmentID)
                    s.graphics.push_back(test::openingTitle(0, false));
        };
        hooks.addImages = [this](EditorStore&, const std::vector<std::filesystem::path>& dropped,
                                 const Target& target) {
            for (const auto& image : dropped)
                images.emplace_back(image.filename().string(), target);
        };
    }
    static std::unique_ptr<QMimeData> title(const char* raw) {
        auto data = std::make_unique<QMimeData>();
        data->setData(QString::fromLatin1(openingTitleDragType), QByteArray(raw));
        return data;
    }
    // A drag entering at the point and dropped there (the drop goes to the widget the drag entered).
    bool drop(const QMimeData& data, QPointF at) {
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&canvas(), &enter);
        QDropEvent e(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&canvas(), &e);
        return e.isAccepted();
    }
    double rowY() { return canvas().layout().clipRowTop() + 30; }
    // The hooks are the program's: every test leaves them empty.
    void TearDown() override { timelineTitleHooks() = {}; }
};

TEST_F(TimelineTitleDropTest, WithoutTheTitleFeatureTitlesAndImagesAreRefusedSilently) {
    open(test::timeline({m}, {a, b}), 10);
    timelineTitleHooks() = {}; // the store installs the title commands: a build without them
    EXPECT_FALSE(canvas().dragUpdated(*title("impact"), {66, rowY()}));
    QMimeData picture;
    picture.setUrls({QUrl::fromLocalFile("/pictures/crest.png")});
    EXPECT_FALSE(canvas().dragUpdated(picture, {66, rowY()}));
    EXPECT_FALSE(canvas().titleDropTarget);
    EXPECT_FALSE(canvas().insertion);
    EXPECT_FALSE(drop(*title("impact"), {66, rowY()}));
    EXPECT_FALSE(drop(picture, {66, rowY()}));
    EXPECT_FALSE(store->error);
}

TEST_F(TimelineTitleDropTest, ATitleOverAClipShowsWhereItStartsAndSnapsToAMarker) {
    Project p = test::timeline({m}, {a, b});
    p.markers.push_back(test::markerOn(a, 150)); // 5 s, x 66
    open(p, 10);
    installTitleFeature();
    EXPECT_FALSE(canvas().dragUpdated(*title("Impact"), {69, rowY()})); // not a style

    ASSERT_TRUE(canvas().dragUpdated(*title("impact"), {69, rowY()})); // 5.3 s, 3 points off
    EXPECT_EQ(canvas().titleDropTarget, Target::overlay(a.id, 5));
    ASSERT_TRUE(canvas().titleSnapPoint);
    EXPECT_EQ(canvas().titleSnapPoint->kind, TimelineSnapPoint::Kind::marker);
    test::LanguageScope english(DisplayLanguage::en);
    const QImage image = render("title-drop-overlay-en");
    const QColor preview = image.pixelColor(112, 57); // the preview band in the first lane
    EXPECT_GT(preview.blue(), 150);
    EXPECT_LT(preview.green(), 140);
    const QColor hint = image.pixelColor(80, canvas().layout().clipRowTop() + 30); // the dark hint box
    EXPECT_LT(hint.red() + hint.green() + hint.blue(), 90);
    EXPECT_TRUE(drop(*title("impact"), {69, rowY()}));
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], std::pair(OpeningTitleStyle::impact, Target::overlay(a.id, 5)));
    EXPECT_FALSE(canvas().titleDropTarget);

    // With snapping off the title lands under the pointer.
    store->timelineSnapping = false;
    ASSERT_TRUE(canvas().dragUpdated(*title("impact"), {69, rowY()}));
    EXPECT_EQ(canvas().titleDropTarget->kind, Target::Kind::overlay);
    EXPECT_NEAR(canvas().titleDropTarget->localTime, 5.3, 1e-9);
    EXPECT_FALSE(canvas().titleSnapPoint);
    canvas().clearExternalDrop();
}

TEST_F(TimelineTitleDropTest, NearACutATitleBecomesABlackTitleClipAndImagesFollowOneAnother) {
    open(test::timeline({m}, {a, b}), 10); // the cut at x 116
    installTitleFeature();
    ASSERT_TRUE(canvas().dragUpdated(*title("impact"), {113, rowY()}));
    EXPECT_EQ(canvas().titleDropTarget, Target::insert(1));
    test::LanguageScope japanese(DisplayLanguage::ja);
    const QImage image = render("title-drop-insert-ja");
    const QColor marker = image.pixelColor(116, 40);
    EXPECT_GT(marker.blue(), 150);
    EXPECT_GT(marker.red(), 120);
    // The store added nothing to the project: the drop answers false.
    EXPECT_FALSE(drop(*title("impact"), {113, rowY()}));
    EXPECT_EQ(titles.size(), 1u);

    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile("/p/a.png"), QUrl::fromLocalFile("/p/b.jpg"),
                   QUrl::fromLocalFile("/p/notes.txt")});
    EXPECT_TRUE(canvas().dragUpdated(mixed, {400, rowY()})); // feedback: at least one image
    EXPECT_FALSE(drop(mixed, {400, rowY()}));                // but one file is not an image
    EXPECT_TRUE(images.empty());
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile("/p/a.png"), QUrl::fromLocalFile("/p/b.jpg")});
    EXPECT_TRUE(drop(two, {400, rowY()})); // right of every clip: insertion at 2
    ASSERT_EQ(images.size(), 2u);
    // One drop: the store lays its images one after another from where it landed.
    EXPECT_EQ(images[0], std::pair(std::string("a.png"), Target::insert(2)));
    EXPECT_EQ(images[1], std::pair(std::string("b.jpg"), Target::insert(2)));
    images.clear();
    EXPECT_TRUE(drop(two, {66, rowY()})); // over a clip both stack on one time
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].second, images[1].second);
}

TEST_F(TimelineTitleDropTest, DragsHeldNearAnEdgeScrollOnATimer) {
    EXPECT_DOUBLE_EQ(TimelineCanvas::externalAutoscrollStep(490, 0, 500), 8.1);
    EXPECT_DOUBLE_EQ(TimelineCanvas::externalAutoscrollStep(560, 0, 500), 28);
    EXPECT_DOUBLE_EQ(TimelineCanvas::externalAutoscrollStep(27.5, 0, 500), -1);
    EXPECT_DOUBLE_EQ(TimelineCanvas::externalAutoscrollStep(250, 0, 500), 0);

    open(test::timeline({m}, {test::videoClip(m, 0, 9000)}), 10); // 300 s: 3000 points
    installTitleFeature();
    const double edge = canvas().width() - 10.0;
    ASSERT_TRUE(canvas().dragUpdated(*title("impact"), {edge, rowY()}));
    ASSERT_TRUE(canvas().externalDragScrollTimer());
    const Target before = *canvas().titleDropTarget;
    canvas().externalAutoscrollTick();
    EXPECT_NEAR(canvas().origin().x(), 8.1, 1e-9);
    EXPECT_NE(*canvas().titleDropTarget, before); // the pointer is over a later time now
    canvas().clearExternalDrop();
    EXPECT_FALSE(canvas().externalDragScrollTimer());

    // A file dragged from outside scrolls as well, carrying its insertion marker along.
    panel->scroll().scrollTo({canvas().contentSize().width(), 0});
    const double end = canvas().origin().x();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/footage/next.mp4")});
    QDragEnterEvent enter(QPoint(20, int(rowY())), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(&canvas(), &enter);
    QDragMoveEvent over(QPoint(20, int(rowY())), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(&canvas(), &over);
    ASSERT_TRUE(over.isAccepted());
    ASSERT_TRUE(canvas().externalDragScrollTimer());
    canvas().externalAutoscrollTick();
    EXPECT_NEAR(canvas().origin().x(), end - std::clamp((28 - 20) * 0.45, 1.0, 28.0), 1e-9);
    EXPECT_TRUE(canvas().insertion);
    // At the far end nothing moves.
    panel->scroll().scrollTo({0, 0});
    canvas().externalAutoscrollTick();
    EXPECT_EQ(canvas().origin().x(), 0);
    canvas().clearExternalDrop();
}

TEST_F(TimelineTitleDropTest, ABlackTitleClipDraggedOverAClipBecomesItsOverlayTitle) {
    Segment card = test::freezeClip(m, 0, 5);
    card.titleCard = true;
    open(test::timeline({m}, {card, a}), 10); // the card at x 16…66, a at 66…166
    const double y = rowY();
    // Without the title feature it is reordered like any clip.
    timelineTitleHooks() = {}; // the store installs the title commands: a build without them
    mouse(QEvent::MouseButtonPress, {41, y});
    mouse(QEvent::MouseMove, {150, y});
    EXPECT_FALSE(canvas().movingTitleCardTarget);
    EXPECT_EQ(canvas().insertion, 2u);
    mouse(QEvent::MouseButtonRelease, {150, y});
    ASSERT_EQ(store->project.segments[1].id, card.id);

    std::vector<std::tuple<Uuid, Uuid, double>> moves;
    timelineTitleHooks().canAddOpeningTitle = [](const EditorStore&) { return true; };
    timelineTitleHooks().moveTitleCardToOverlay = [&](EditorStore&, const Uuid& source, const Uuid& target,
                                                      double t) { moves.emplace_back(source, target, t); };
    mouse(QEvent::MouseButtonPress, {141, y}); // the card, now at x 116…166
    mouse(QEvent::MouseMove, {60, y});         // 4.4 s into a
    ASSERT_TRUE(canvas().movingTitleCardTarget);
    EXPECT_EQ(canvas().movingTitleCardTarget->first, a.id);
    EXPECT_NEAR(canvas().movingTitleCardTarget->second, 4.4, 1e-9);
    EXPECT_FALSE(canvas().insertion);
    EXPECT_EQ(canvas().titleDropTarget->kind, Target::Kind::overlay);
    render("title-card-move");
    mouse(QEvent::MouseButtonRelease, {60, y});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(std::get<0>(moves[0]), card.id);
    EXPECT_EQ(std::get<1>(moves[0]), a.id);
    EXPECT_FALSE(canvas().movingTitleCardTarget);
}

TEST_F(TimelineTitleDropTest, KeyMarkersJumpToTheirKeyAndTrackKeysAreMarked) {
    Graphic kickoff = test::openingTitle(0, false); // a band on lane 0 from x 16
    Graphic ring =
        test::trackedGraphic(GraphicKind::ring, test::straightTrack(0, {0.2, 0.2}, 240, {0.4, 0.4}));
    ring.ringTrack->manualKeys = std::vector<RingTrackSample>{ring.ringTrack->samples.front()};
    ring.ringTrack->manualKeys->front().frame = 60; // 2 s: x 36
    a.graphics = {kickoff, ring};
    open(test::timeline({m}, {a, b}), 10);
    std::vector<std::pair<Uuid, double>> jumps;
    timelineTitleHooks().overlayKeyTimes = [&](const Project&, const Graphic& g) {
        return g.id == kickoff.id ? std::vector<double>{2.0} : std::vector<double>{};
    };
    timelineTitleHooks().jumpToOverlayKey = [&](EditorStore&, const Uuid& id, double t) {
        jumps.emplace_back(id, t);
    };

    const auto markers = canvas().overlayKeyMarkers();
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].point, QPointF(36, 56)); // 4 points above the band's bottom (60)
    const QImage image = render("key-markers");
    EXPECT_EQ(image.pixelColor(36, 56), QColor(Qt::white));
    const double mid = canvas().layout().materialTop() + 9;
    EXPECT_EQ(image.pixelColor(36, int(mid)), QColor(Qt::white)); // the manual key's diamond

    mouse(QEvent::MouseButtonPress, {43, 56}, Qt::AltModifier); // Alt ignores markers
    mouse(QEvent::MouseButtonRelease, {43, 56}, Qt::AltModifier);
    EXPECT_TRUE(jumps.empty());
    mouse(QEvent::MouseButtonPress, {43.01, 56}); // 7.01 points away
    mouse(QEvent::MouseButtonRelease, {43.01, 56});
    EXPECT_TRUE(jumps.empty());
    mouse(QEvent::MouseButtonPress, {43, 56}); // exactly 7 points away
    mouse(QEvent::MouseButtonRelease, {43, 56});
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0], std::pair(kickoff.id, 2.0));

    // Scrubbing the ruler catches the key like a marker.
    mouse(QEvent::MouseButtonPress, {38, 10});
    mouse(QEvent::MouseButtonRelease, {38, 10});
    EXPECT_NEAR(store->timelineTime(), 2.0, 1e-9);
}

} // namespace timeline_title_drop_test
} // namespace zb
