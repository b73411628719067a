// The race map as a club reads it: one label per loft with the places of its birds home,
// the owner at the pin where there is room and on hover, a legend that stays within a
// quarter of the map, scrolls and folds, a saved picture that names the race and the time,
// and following the leader that a drag ends.

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <map>

#include "framework/qt_test_env.h"
#include "raceview/club_race_fixture.h"
#include "raceview/race_map.h"
#include "raceview/race_parts_fixture.h"
#include "raceview/race_window.h"
#include "resources/string_table.h"
#include "support/files.h"

namespace wing {
namespace {

WING_QT_TEST_ENVIRONMENT();

using test::OfflineConfig;
using test::TempFolder;


struct Window {
    RaceWindow window;
    Window(const Race& race, const TempFolder& folder) : window(race, folder.Path(), OfflineConfig(), LANG_EN_US) {
        window.show();
        test::PumpFor(std::chrono::milliseconds(50));
    }
    RaceMap& Map() { return window.Map(); }
};

void Wheel(QWidget* w, const QPointF& at, int delta) {
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// A press at `from`, the mouse moved to `to` with the button held, and let go.
void Drag(QWidget* w, const QPointF& from, const QPointF& to) {
    QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    for (int k = 1; k <= 4; ++k) {
        const QPointF at = from + (to - from) * k / 4.0;
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, w->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// The places label drawn beside a loft (its pin's foot at `loft`), and how many there are.
std::vector<RaceMapLabel> LabelsBeside(const RaceMap& map, const QPointF& loft, bool places) {
    std::vector<RaceMapLabel> found;
    for (const RaceMapLabel& label : map.Labels())
        if (label.places == places && std::abs(label.box.center().y() - (loft.y() - 17)) < 40 &&
            std::abs(label.box.center().x() - loft.x()) < label.box.width() / 2 + 12)
            found.push_back(label);
    return found;
}

// Birds of one loft share one label with their places, in order, once they are home; no
// label covers another, the legend or a pin's head; the owners stand at their pins where
// there is room, and hovering a pin names its owner and birds.
TEST(RaceMap, ALoftHasOneLabelWithThePlacesOfItsBirdsHome) {
    TempFolder folder;
    const test::PartsRace parts = test::MakePartsRace(folder);
    Window w(parts.race, folder);
    RaceMap& map = w.Map();
    map.resize(900, 650);
    map.FitToRace();
    const RaceJudgement& judgement = w.window.Judgement();
    // The places expected at each loft: every ranked bird of it, as the judgement placed them.
    std::map<std::pair<double, double>, std::vector<int>> places;
    std::map<std::pair<double, double>, GeoPoint> lofts;
    for (const BirdResult& b : judgement.birds) {
        if (!b.problem.empty()) continue;
        lofts[{b.loft.lat, b.loft.lon}] = b.loft;
        if (b.rank > 0) places[{b.loft.lat, b.loft.lon}].push_back(b.rank);
    }
    ASSERT_EQ(lofts.size(), 2u) << "the north loft of three birds and the east loft";

    w.window.SetReplayTime(w.window.Replay().Start());
    for (const RaceMapLabel& label : map.Labels()) EXPECT_FALSE(label.places) << "nobody is home at the release";

    w.window.SetReplayTime(w.window.Replay().End());
    const std::vector<RaceMapLabel> all = map.Labels();
    for (const auto& [key, loft] : lofts) {
        std::vector<int> ranks = places[key];
        std::sort(ranks.begin(), ranks.end());
        QStringList expected;
        for (int rank : ranks) expected << QString::number(rank);
        const auto beside = LabelsBeside(map, map.ScreenOf(loft), true);
        ASSERT_EQ(beside.size(), 1u) << "one label per loft";
        EXPECT_EQ(beside[0].text, expected.join(", "));
    }
    QStringList placeTexts;
    for (const RaceMapLabel& label : all)
        if (label.places) placeTexts << label.text;
    placeTexts.sort();
    EXPECT_EQ(placeTexts, QStringList({"1, 3", "2"})) << "FAST and SLOW share the north loft's label";
    for (std::size_t a = 0; a < all.size(); ++a) {
        EXPECT_FALSE(all[a].box.intersects(map.LegendBox())) << all[a].text.toStdString();
        for (std::size_t b = a + 1; b < all.size(); ++b)
            EXPECT_FALSE(all[a].box.intersects(all[b].box)) << all[a].text.toStdString() << " / " << all[b].text.toStdString();
        for (const auto& [key, loft] : lofts) {
            const QPointF foot = map.ScreenOf(loft);
            EXPECT_FALSE(all[a].box.intersects(QRectF(foot.x() - 7, foot.y() - 24, 14, 24))) << all[a].text.toStdString();
        }
    }
    // The owners: the north loft's three birds' owners on one label, the east loft's one.
    QStringList names;
    for (const RaceMapLabel& label : all)
        if (!label.places) names << label.text;
    names.sort();
    EXPECT_EQ(names, QStringList({"Ann, Cid, Dee", "Bob"}));

    // Hovering the north pin's head, a tool tip names the owners and the birds.
    GeoPoint northLoft{};
    for (const BirdResult& b : judgement.birds)
        if (b.entry == 0) northLoft = b.loft;
    const QPointF head = map.ScreenOf(northLoft) + QPointF(0, -17);
    const QString tip = map.ToolTipAt(head);
    EXPECT_TRUE(tip.startsWith("Ann, Cid, Dee\n")) << tip.toStdString();
    for (const char* ring : {"FAST", "SLOW", "SHORT"}) EXPECT_TRUE(tip.contains(ring)) << ring;
    EXPECT_FALSE(tip.contains("EAST"));
    EXPECT_EQ(map.ToolTipAt(map.ScreenOf(northLoft) + QPointF(80, 80)), QString()) << "nothing to say away from a pin";
    QHelpEvent hover(QEvent::ToolTip, head.toPoint(), map.mapToGlobal(head.toPoint()));
    QApplication::sendEvent(&map, &hover);
    EXPECT_EQ(QToolTip::text(), tip);
}

// With 40 birds at any size the legend covers at most a quarter of the map; the wheel over
// it scrolls its rows and elsewhere zooms the map; a click on its head folds it and opens
// it again; a press on it never drags the map; choosing a bird brings its row into view.
TEST(RaceMap, TheLegendStaysSmallScrollsAndFolds) {
    TempFolder folder;
    Window w(test::MakeClubRace(folder, 40, 9), folder);
    RaceMap& map = w.Map();
    for (const QSize size : {QSize(240, 200), QSize(500, 400), QSize(1000, 700), QSize(1600, 1000)}) {
        map.resize(size);
        const QRectF box = map.LegendBox();
        EXPECT_LE(box.width() * box.height(), size.width() * size.height() / 4.0) << size.width();
        EXPECT_LE(map.LegendRows(), RaceMap::kLegendRowsAtMost);
        EXPECT_GE(map.LegendRows(), 1) << size.width();
    }
    map.resize(1000, 700);
    const QRectF box = map.LegendBox();
    const QPointF inside = box.center(), outside(700, 500);
    const double zoom = map.Viewport().Zoom();
    const int rows = map.LegendRows();
    Wheel(&map, inside, -120);
    EXPECT_EQ(map.LegendFirstRow(), 3);
    EXPECT_EQ(map.Viewport().Zoom(), zoom) << "the map did not zoom";
    for (int k = 0; k < 20; ++k) Wheel(&map, inside, -120);
    EXPECT_EQ(map.LegendFirstRow(), 40 - rows) << "stops at the last bird";
    Wheel(&map, outside, 120);
    EXPECT_GT(map.Viewport().Zoom(), zoom);
    EXPECT_EQ(map.LegendFirstRow(), 40 - rows);

    w.window.SelectBird(2);
    EXPECT_EQ(map.LegendFirstRow(), 2) << "the chosen bird's row came into view";
    w.window.SelectBird(39);
    EXPECT_EQ(map.LegendFirstRow(), 40 - rows);

    const WorldPoint centre = map.Viewport().Centre();
    Drag(&map, inside, inside + QPointF(200, 150));
    EXPECT_EQ(map.Viewport().Centre().x, centre.x) << "a drag from the legend does not move the map";
    EXPECT_EQ(map.Viewport().Centre().y, centre.y);

    const QPointF head(box.left() + 10, box.top() + 6);
    QTest::mouseClick(&map, Qt::LeftButton, Qt::NoModifier, head.toPoint());
    EXPECT_FALSE(map.LegendOpen());
    EXPECT_EQ(map.LegendRows(), 0);
    EXPECT_LT(map.LegendBox().height(), box.height() / 4);
    EXPECT_TRUE(map.LegendBox().contains(head));
    QTest::mouseClick(&map, Qt::LeftButton, Qt::NoModifier, head.toPoint());
    EXPECT_TRUE(map.LegendOpen());
    EXPECT_EQ(map.LegendBox(), box);
}

// The saved map names the race and the replay time on the picture itself (as text in the
// SVG; in the PNG, drawn over the top right corner and nowhere else), and the map shown
// in the window stays without it.
TEST(RaceMap, ASavedMapNamesTheRaceAndTheReplayTime) {
    TempFolder folder;
    const test::PartsRace parts = test::MakePartsRace(folder);
    Window w(parts.race, folder);
    RaceMap& map = w.Map();
    map.resize(800, 600);
    w.window.SetReplayTime(w.window.Replay().Start() + 400);  // 07:06:40 UTC
    const QImage shown = map.grab().toImage();
    ASSERT_EQ(w.window.Save(folder.Path() / "map.svg"), std::nullopt);
    ASSERT_EQ(w.window.Save(folder.Path() / "map.png"), std::nullopt);
    const std::string svg = test::ReadWhole(folder.Path() / "map.svg");
    EXPECT_NE(svg.find("Parts race"), std::string::npos);
    EXPECT_NE(svg.find("2025-05-01 07:06:40"), std::string::npos);
    const QImage saved = QImage(QString::fromStdString((folder.Path() / "map.png").string())).convertToFormat(shown.format());
    ASSERT_EQ(saved.size(), shown.size());
    QRect differs;
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            if (saved.pixel(x, y) != shown.pixel(x, y)) differs |= QRect(x, y, 1, 1);
    ASSERT_FALSE(differs.isEmpty()) << "the caption is on the picture";
    EXPECT_GE(differs.left(), shown.width() / 2);
    EXPECT_LT(differs.bottom(), 80);
    EXPECT_EQ(map.grab().toImage(), shown) << "the window's map is as it was";
}

// Following keeps the leader in the middle until the user drags the map: the drag ends
// following (the check box says so) and later frames leave the view where the drag put it.
TEST(RaceMap, ADragWhileFollowingStopsFollowing) {
    TempFolder folder;
    const test::PartsRace parts = test::MakePartsRace(folder);
    Window w(parts.race, folder);
    RaceMap& map = w.Map();
    auto* follow = w.window.findChild<QCheckBox*>();
    ASSERT_NE(follow, nullptr);
    w.window.SetReplayTime(w.window.Replay().Start() + 120);
    follow->setChecked(true);
    ASSERT_TRUE(map.FollowsLeader());
    const QPointF middle(map.width() / 2.0, map.height() / 2.0);
    // A press on the legend is no drag: following goes on.
    Drag(&map, map.LegendBox().center(), map.LegendBox().center() + QPointF(40, 40));
    EXPECT_TRUE(map.FollowsLeader());

    Drag(&map, middle, middle + QPointF(-120, 90));
    EXPECT_FALSE(map.FollowsLeader());
    EXPECT_FALSE(follow->isChecked());
    const WorldPoint dragged = map.Viewport().Centre();
    for (double t : {300.0, 480.0, 900.0}) {
        w.window.SetReplayTime(w.window.Replay().Start() + t);
        map.grab();
        EXPECT_EQ(map.Viewport().Centre().x, dragged.x) << t;
        EXPECT_EQ(map.Viewport().Centre().y, dragged.y) << t;
    }
    follow->setChecked(true);
    const auto leader = w.window.Replay().LeaderAt(w.window.ReplayTime());
    ASSERT_TRUE(leader);
    EXPECT_NEAR(map.MarkerAt(*leader).x(), middle.x(), 1);
    EXPECT_NEAR(map.MarkerAt(*leader).y(), middle.y(), 1);
}

// The tracks' layer for a view the map has panned to is drawn on a worker and taken when
// ready: every frame, from a layer shifted or from the worker's, is the frame drawn afresh.
TEST(RaceMap, FramesFromTheWorkersLayerAreTheFramesDrawnAfresh) {
    TempFolder folder;
    Window w(test::MakeClubRace(folder, 12, 4), folder);
    RaceMap& map = w.Map();
    map.resize(420, 300);
    w.window.SetReplayTime(w.window.Replay().Start() + 1200);
    test::PumpFor(std::chrono::milliseconds(20));
    const double zoom = map.Viewport().Zoom() + 1;
    const QPointF centre(map.width() / 2.0, map.height() / 2.0);
    map.SetView(map.GeoAt(centre), zoom);
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        // Past half the margin (a quarter of the view) the frame starts the worker ...
        map.SetView(map.GeoAt(centre + QPointF(step % 2 ? 131 : -117, 90)), zoom);
        map.grab();
        test::PumpFor(std::chrono::milliseconds(300));
        // ... and a later frame takes its layer.
        map.SetView(map.GeoAt(centre + QPointF(5, -3)), zoom);
        const QImage frame = map.grab().toImage();
        map.Highlight(0);  // a highlight and back: the layer is drawn again for this view
        map.Highlight(std::nullopt);
        const QImage fresh = map.grab().toImage();
        ASSERT_EQ(frame.size(), fresh.size());
        int differing = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x) differing += frame.pixel(x, y) != fresh.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
}  // namespace wing
