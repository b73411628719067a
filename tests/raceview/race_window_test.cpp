// The race window: every marker where the replay puts the bird, the slider, the chart's
// cursor and the map at one time, the table's birds the judgement's, selection shown
// everywhere, and the exports whole.

#include <QAccessible>
#include <QApplication>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <QtCharts/QChartView>

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <clocale>
#include <fstream>
#include <functional>
#include <iterator>

#include "framework/qt_test_env.h"
#include "race/race_file.h"
#include "race/result_sheet.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"
#include "raceview/race_chart.h"
#include "raceview/race_map.h"
#include "raceview/race_parts_fixture.h"
#include "raceview/race_table.h"
#include "raceview/race_window.h"
#include "flightview/flight_window.h"
#include "framework/spoken_label.h"
#include "support/accessibility.h"
#include "support/pdf.h"
#include "support/process.h"

namespace wing {
namespace {

WING_QT_TEST_ENVIRONMENT();

using test::OfflineConfig;
using test::TempFolder;


GeoPoint FixOf(const CLogRecord& r) { return {r.LatitudeDegrees(), r.LongitudeDegrees()}; }

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct OpenRace {
    TempFolder folder;
    test::PartsRace parts = test::MakePartsRace(folder);
    RaceWindow window{parts.race, folder.Path(), OfflineConfig(), LANG_EN_US};
    OpenRace() {
        window.show();
        test::PumpFor(std::chrono::milliseconds(50));
    }
    // The judgement's index of the bird of an entry.
    std::size_t BirdOf(std::size_t entry) const {
        for (std::size_t i = 0; i < window.Judgement().birds.size(); ++i)
            if (window.Judgement().birds[i].entry == entry) return i;
        ADD_FAILURE() << "no bird for entry " << entry;
        return 0;
    }
};

// A hostile race file opens no window and ends nothing: the message names the file and the
// place (the JSON library's own failures among them: a number beyond a double, a key twice).
TEST(RaceWindow, AHostileRaceFileIsRefusedNamingThePlace) {
    TempFolder folder;
    const std::string release = R"("release": {"lat": 50, "lon": 4, "time": "2026-06-13T05:15:00Z"}, "entries": [])";
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"overflow.json", "{\"name\": \"A\", \"club\": 1e400, " + release + "}", "overflow.json: not a JSON document"},
        {"twice.json", "{\"name\": \"A\", \"name\": \"B\", " + release + "}", "twice.json: the race file: the key \"name\" is given twice"},
        {"offset.json", R"({"name": "A", "release": {"lat": 50, "lon": 4, "time": "2026-06-13T05:15:00+25:00"}, "entries": []})",
         "offset.json: release.time: the offset +25:00 is beyond"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = RaceWindow::OpenFile(folder.Write(c.name, c.text), OfflineConfig(), LANG_EN_US);
        ASSERT_TRUE(std::holds_alternative<std::string>(opened));
        EXPECT_NE(std::get<std::string>(opened).find(c.says), std::string::npos) << std::get<std::string>(opened);
    }
}

// At chosen times each marker is the interpolation of the bird's two fixes around that
// time (on the geodesic), the release point before the release, the last fix after it;
// the slider and the chart's cursor show the same time.
TEST(RaceWindow, MarkersSliderAndChartCursorAreAtTheReplayTime) {
    OpenRace r;
    RaceWindow& w = r.window;
    const CLogRecordList& fast = r.parts.written[0];
    const CLogRecordList& shortOne = r.parts.written[3];
    const std::size_t fastBird = r.BirdOf(0), shortBird = r.BirdOf(3);
    auto between = [](const CLogRecord& a, const CLogRecord& b, double share) {
        const auto line = GeographicLib::Geodesic::WGS84().InverseLine(a.LatitudeDegrees(), a.LongitudeDegrees(),
                                                                        b.LatitudeDegrees(), b.LongitudeDegrees());
        GeoPoint p;
        line.Position(line.Distance() * share, p.lat, p.lon);
        return p;
    };
    struct Case {
        const char* what;
        std::size_t bird;
        double t;
        GeoPoint expected;
    };
    const double start = w.Replay().Start();
    const Case cases[] = {
        {"at the release", fastBird, start, r.parts.release},
        {"a third between two fixes", fastBird, fast[3].time + 20.0, between(fast[3], fast[4], 1.0 / 3)},
        {"the short bird mid-way", shortBird, shortOne[6].time + 30.0, between(shortOne[6], shortOne[7], 0.5)},
        {"the short bird after its last fix", shortBird, w.Replay().End(), FixOf(shortOne.back())},
    };
    for (const Case& c : cases) {
        w.SetReplayTime(c.t);
        EXPECT_EQ(w.ReplayTime(), c.t) << c.what;
        const QPointF marker = w.Map().MarkerAt(c.bird);
        const QPointF expected = w.Map().ScreenOf(c.expected);
        EXPECT_NEAR(marker.x(), expected.x(), 0.01) << c.what;
        EXPECT_NEAR(marker.y(), expected.y(), 0.01) << c.what;
        EXPECT_DOUBLE_EQ(w.Chart().Cursor(), c.t) << c.what;
        EXPECT_EQ(w.findChild<QSlider*>()->value(), static_cast<int>(c.t - start)) << c.what;
    }
    // Before the release and past the end the replay holds at the race's ends.
    w.SetReplayTime(start - 3600);
    EXPECT_EQ(w.ReplayTime(), start);
    w.SetReplayTime(w.Replay().End() + 3600);
    EXPECT_EQ(w.ReplayTime(), w.Replay().End());

    // The other way: the slider and a click on the chart move the replay, the map and the cursor.
    QSignalSpy moved(&w, &RaceWindow::ReplayTimeChanged);
    w.findChild<QSlider*>()->setValue(600);
    EXPECT_EQ(w.ReplayTime(), start + 600);
    EXPECT_EQ(w.Map().ReplayTime(), start + 600);
    EXPECT_DOUBLE_EQ(w.Chart().Cursor(), start + 600);
    Q_EMIT w.Chart().TimeChosen(start + 900);
    EXPECT_EQ(w.ReplayTime(), start + 900);
    EXPECT_EQ(w.findChild<QSlider*>()->value(), 900);
    EXPECT_EQ(moved.count(), 2);
}

// The window judges the race as the command line does: the same birds in the same order
// with the same figures; the missing track is named and the other birds are all drawn.
TEST(RaceWindow, TheTableIsTheJudgementAndAMissingTrackIsNamed) {
    OpenRace r;
    const RaceJudgement expected = JudgeRace(r.parts.race, {}, r.folder.Path());
    const RaceJudgement& got = r.window.Judgement();
    ASSERT_EQ(got.birds.size(), expected.birds.size());
    const auto columns = RaceResultColumns(expected, LANG_EN_US);
    for (std::size_t i = 0; i < got.birds.size(); ++i) {
        EXPECT_EQ(got.birds[i].entry, expected.birds[i].entry) << i;
        EXPECT_EQ(got.birds[i].rank, expected.birds[i].rank) << i;
        EXPECT_EQ(got.birds[i].velocityMetresPerMinute, expected.birds[i].velocityMetresPerMinute) << i;
    }
    const BirdResult& gone = got.birds.back();
    EXPECT_EQ(gone.entry, 4u);
    EXPECT_NE(gone.problem.find("GONE"), std::string::npos) << gone.problem;
    bool named = false;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        named = named || r.window.Table().CellText(got.birds.size() - 1, c).contains("gone.gpx");
    EXPECT_TRUE(named) << "the table names the missing track";
    // Every judged bird has its track and a marker on the map; the missing one has none.
    r.window.SetReplayTime(r.window.Replay().Start() + 300);
    for (std::size_t i = 0; i + 1 < got.birds.size(); ++i)
        EXPECT_GT(r.window.Replay().DistanceSeries(i).size(), 2u) << i;
    EXPECT_TRUE(r.window.Replay().DistanceSeries(got.birds.size() - 1).empty());
}

// A fancier whose locale writes a decimal comma (de_DE) sees the race as under C.UTF-8:
// the GPX tracks are read, every bird judged alike, the table's texts the same.
TEST(RaceWindow, UnderAGermanLocaleTheGpxBirdsAreJudgedAsUnderCUtf8) {
    struct Restore {
        std::string locale = std::setlocale(LC_ALL, nullptr);
        ~Restore() { std::setlocale(LC_ALL, locale.c_str()); }
    } restore;
    struct Seen {
        RaceJudgement judgement;
        std::vector<std::vector<std::string>> cells;
    };
    TempFolder folder;
    const test::PartsRace parts = test::MakePartsRace(folder);
    auto open = [&](const char* locale) {
        EXPECT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale << " (Debian: locales-all)";
        RaceWindow window{parts.race, folder.Path(), OfflineConfig(), LANG_EN_US};
        window.show();
        test::PumpFor(std::chrono::milliseconds(50));
        Seen seen{window.Judgement(), {}};
        for (std::size_t b = 0; b < seen.judgement.birds.size(); ++b) {
            seen.cells.emplace_back();
            for (int c = 0; c < window.Table().model()->columnCount(); ++c)
                seen.cells.back().push_back(window.Table().CellText(b, c).toStdString());
        }
        return seen;
    };
    const Seen c = open("C.UTF-8");
    const Seen de = open("de_DE.UTF-8");
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    ASSERT_EQ(de.judgement.birds.size(), c.judgement.birds.size());
    for (std::size_t i = 0; i < de.judgement.birds.size(); ++i) {
        const BirdResult &a = c.judgement.birds[i], &b = de.judgement.birds[i];
        EXPECT_EQ(b.entry, a.entry) << i;
        EXPECT_EQ(b.problem, a.problem) << i;
        EXPECT_EQ(b.velocityMetresPerMinute, a.velocityMetresPerMinute) << i;
        EXPECT_EQ(b.distanceMetres, a.distanceMetres) << i;
        EXPECT_EQ(de.cells[i], c.cells[i]) << i;
    }
    // Four GPX birds judged, three of them arrived.
    int judged = 0, arrived = 0;
    for (const BirdResult& b : de.judgement.birds) {
        judged += b.problem.empty();
        arrived += b.velocityMetresPerMinute.has_value();
    }
    EXPECT_EQ(judged, 4);
    EXPECT_EQ(arrived, 3);
}

// A bird chosen in the table is highlighted on the map and in the chart, and the other way
// round; a double click asks for its flight, and a GPX track, no archive, says why not.
TEST(RaceWindow, SelectionIsSharedAndADoubleClickAsksForTheFlight) {
    OpenRace r;
    RaceWindow& w = r.window;
    w.SelectBird(2);
    EXPECT_EQ(w.Map().Highlighted(), 2u);
    EXPECT_EQ(w.Table().SelectedBird(), 2u);
    // A click on the table's second row, as the user chooses a bird.
    QTableView& table = w.Table();
    const QModelIndex second = table.model()->index(1, 1);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(second).center());
    ASSERT_TRUE(w.Table().SelectedBird());
    EXPECT_NE(w.Table().SelectedBird(), 2u);
    EXPECT_EQ(w.Map().Highlighted(), w.Table().SelectedBird());
    w.SelectBird(std::nullopt);
    EXPECT_EQ(w.Map().Highlighted(), std::nullopt);
    EXPECT_EQ(w.Table().SelectedBird(), std::nullopt);

    QSignalSpy wanted(&w, &RaceWindow::FlightWanted);
    Q_EMIT w.Table().BirdOpened(0);
    ASSERT_EQ(wanted.count(), 1);
    EXPECT_EQ(wanted.at(0).at(0).value<std::size_t>(), 0u);
}

FlightWindow* ShownFlightWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* flight = qobject_cast<FlightWindow*>(top); flight && flight->isVisible()) return flight;
    return nullptr;
}

// A bird opened from the race (its track a GPX file here) gets a flight window that
// flies from the race's release point at the liberation and shows the race's velocity for
// it, the one the sheet publishes; a bird that could not be judged is said in plain words.
TEST(RaceWindow, ABirdsFlightWindowIsTheRacesFlight) {
    OpenRace r;
    RaceWindow& w = r.window;
    const std::size_t fast = r.BirdOf(0);
    const Race& race = w.Judgement().race;
    Q_EMIT w.Table().BirdOpened(fast);
    FlightWindow* flight = ShownFlightWindow();
    ASSERT_NE(flight, nullptr) << "a GPX bird has a flight window";
    ASSERT_TRUE(flight->Summary().release);
    EXPECT_FALSE(flight->Summary().release->Estimated());
    EXPECT_EQ(flight->Summary().release->time, race.releaseTime);
    EXPECT_NEAR(flight->Summary().release->point.lat, race.releasePoint.lat, 1e-9);
    EXPECT_NEAR(flight->Summary().release->point.lon, race.releasePoint.lon, 1e-9);
    const auto published = PublishedVelocity(race.rules, w.Judgement().birds[fast]);
    ASSERT_TRUE(published);
    const QString velocity = QString::number(*published, 'f', race.rules.velocityDecimals) + " m/min";
    ASSERT_TRUE(flight->AsRaceBird());
    EXPECT_EQ(flight->AsRaceBird()->velocity, velocity);
    std::wstring word;
    LoadLanguageString(LANG_EN_US, IDS_FLIGHT_VELOCITY, word);
    int velocityLines = 0;
    for (const auto& [label, value] : flight->SummaryLines())
        if (label == QString::fromStdWString(word)) {
            ++velocityLines;
            EXPECT_TRUE(value.startsWith(velocity)) << value.toStdString();
        }
    EXPECT_EQ(velocityLines, 1) << "one velocity for the bird";
    flight->close();

    const std::size_t gone = r.BirdOf(4);
    Q_EMIT w.Table().BirdOpened(gone);
    EXPECT_EQ(ShownFlightWindow(), nullptr);
    bool said = false;
    for (QLabel* label : w.findChildren<QLabel*>())
        said = said || (label->isVisible() && label->text().contains("GONE") &&
                        label->text().contains(QString::fromStdString(w.Judgement().birds[gone].problem)));
    EXPECT_TRUE(said) << "the window says why the flight cannot be shown";
}

// A bird clocked at its loft without a logger, beside the tracked ones: ranked in the table
// with them, no line in the chart and no marker until its clock time puts it on its loft;
// the replay steps to its arrival and plays through; no flight to open, said plainly; the
// sheet says when the race was judged and from which file.
TEST(RaceWindow, AClockedBirdIsInTheTableAndSitsOnItsLoftFromItsArrival) {
    TempFolder folder;
    test::PartsRace parts = test::MakePartsRace(folder);
    const std::int64_t clock = test::kPartsRelease + 900;  // 10 km in 15 minutes
    parts.race.entries.push_back({"CLOCK", "Ruby", "Ann", {"", FormatCoordinates(test::Direct(parts.release, 45, 10000))}, "", clock, {}});
    parts.race.entries[0].arrival = test::kPartsRelease + 960;  // FAST clocked six minutes after its track came home
    const std::filesystem::path file = folder.Path() / "race.json";
    ASSERT_EQ(WriteRace(parts.race, file), "");
    auto opened = RaceWindow::OpenFile(file, OfflineConfig(), LANG_EN_US);
    ASSERT_TRUE(std::holds_alternative<RaceWindow*>(opened)) << std::get<std::string>(opened);
    std::unique_ptr<RaceWindow> window(std::get<RaceWindow*>(opened));
    RaceWindow& w = *window;
    w.show();
    test::PumpFor(std::chrono::milliseconds(50));

    const RaceJudgement& j = w.Judgement();
    EXPECT_EQ(j.judgedFrom, file);
    EXPECT_TRUE(j.judgedAt);
    std::size_t clocked = j.birds.size(), fast = j.birds.size();
    for (std::size_t i = 0; i < j.birds.size(); ++i) {
        if (j.birds[i].entry == 5) clocked = i;
        if (j.birds[i].entry == 0) fast = i;
    }
    ASSERT_LT(clocked, j.birds.size());
    ASSERT_LT(fast, j.birds.size());
    EXPECT_GT(j.birds[clocked].rank, 0);
    EXPECT_TRUE(j.birds[fast].arrivalsDisagree);

    // The table: the clocked bird's row says so; FAST's has its track's arrival beside.
    const QAbstractItemModel& model = *w.Table().model();
    int by = -1, other = -1;
    for (int c = 0; c < model.columnCount(); ++c) {
        const QString title = model.headerData(c, Qt::Horizontal).toString();
        if (title == "Arrival by") by = c;
        if (title == "Other arrival") other = c;
    }
    ASSERT_GE(by, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(w.Table().CellText(clocked, by), "clock");
    EXPECT_EQ(w.Table().CellText(clocked, other), "");
    EXPECT_EQ(w.Table().CellText(fast, other), QString::fromStdString(TimeZone::Utc().Format(test::kPartsRelease + 600, "%Y-%m-%d %H:%M:%S")));

    // The chart: a line for each tracked bird that was judged, none for the clocked one.
    EXPECT_TRUE(w.Replay().DistanceSeries(clocked).empty());
    EXPECT_EQ(w.Chart().findChild<QChartView*>()->chart()->series().size(), 4);

    // The map: nothing of the clocked bird before its clock time, its marker on its loft from then on.
    const QRgb colour = model.index(static_cast<int>(clocked), 0).data(Qt::DecorationRole).value<QColor>().rgb();
    auto colourAt = [&](const QPointF& at) {
        test::PumpFor(std::chrono::milliseconds(20));
        return w.Map().grab().toImage().pixel(at.toPoint());
    };
    w.SetReplayTime(static_cast<double>(clock));
    const QPointF loft = w.Map().MarkerAt(clocked);
    EXPECT_EQ(colourAt(loft), colour);
    w.SetReplayTime(static_cast<double>(clock - 300));
    EXPECT_NE(colourAt(loft), colour);
    EXPECT_NE(colourAt(w.Map().MarkerAt(clocked)), colour);

    // The replay steps to its arrival and plays to the end.
    w.SetReplayTime(w.Replay().Start());
    bool stepped = false;
    for (int k = 0; k < 10 && !stepped; ++k) {
        w.StepToNextArrival();
        stepped = w.ReplayTime() == static_cast<double>(clock);
    }
    EXPECT_TRUE(stepped);
    EXPECT_GE(w.Replay().End(), static_cast<double>(clock));
    w.SetSpeed(3600);
    w.Play();
    EXPECT_TRUE(test::PumpUntil([&] { return !w.Playing(); }, std::chrono::seconds(30)));

    // No flight to open: said, with the bird's name and nothing else.
    Q_EMIT w.Table().BirdOpened(clocked);
    EXPECT_EQ(ShownFlightWindow(), nullptr);
    bool said = false;
    for (QLabel* label : w.findChildren<QLabel*>())
        said = said || (label->isVisible() && label->text().endsWith("CLOCK Ruby") && !label->text().contains('\n'));
    EXPECT_TRUE(said);

    const std::filesystem::path sheet = folder.Path() / "sheet.html";
    ASSERT_EQ(w.Save(sheet), std::nullopt);
    const std::string html = Contents(sheet);
    EXPECT_NE(html.find("Judged: " + TimeZone::Utc().Format(*j.judgedAt, "%Y-%m-%d %H:%M:%S") + ", race.json"), std::string::npos);
    // The PDF lays the other arrival's column out with the flight line's, across and upright.
    for (const SheetPaper paper : {SheetPaper::Across, SheetPaper::Upright}) {
        const std::filesystem::path pdf = folder.Path() / "sheet.pdf";
        ASSERT_EQ(w.Save(pdf, paper), std::nullopt);
        const std::string text = test::RunProcess({"/usr/bin/pdftotext", "-layout", pdf.string(), "-"}).out;
        EXPECT_NE(text.find("(-0:06:00) !"), std::string::npos) << text;
        EXPECT_NE(text.find(", race.json"), std::string::npos) << text;
    }
}

// Next arrival steps from arrival to arrival; playing moves the replay on and stops at the
// end; following keeps the leading bird in the middle of the map.
TEST(RaceWindow, StepPlayAndFollow) {
    OpenRace r;
    RaceWindow& w = r.window;
    std::vector<double> arrivals;
    for (const BirdResult& b : w.Judgement().birds)
        if (b.arrival) arrivals.push_back(static_cast<double>(*b.arrival));
    std::sort(arrivals.begin(), arrivals.end());
    arrivals.erase(std::unique(arrivals.begin(), arrivals.end()), arrivals.end());  // FAST and EAST arrive together
    ASSERT_GE(arrivals.size(), 2u);
    w.StepToNextArrival();
    EXPECT_EQ(w.ReplayTime(), arrivals[0]);
    w.StepToNextArrival();
    EXPECT_EQ(w.ReplayTime(), arrivals[1]);

    w.SetReplayTime(w.Replay().Start() + 120);
    w.SetFollowLeader(true);
    const auto leader = w.Replay().LeaderAt(w.ReplayTime());
    ASSERT_TRUE(leader);
    const QPointF centre(w.Map().width() / 2.0, w.Map().height() / 2.0);
    const QPointF at = w.Map().MarkerAt(*leader);
    EXPECT_NEAR(at.x(), centre.x(), 1);
    EXPECT_NEAR(at.y(), centre.y(), 1);
    EXPECT_TRUE(w.findChild<QCheckBox*>()->isChecked());

    w.SetSpeed(3600);
    w.Play();
    EXPECT_TRUE(w.Playing());
    EXPECT_TRUE(test::PumpUntil([&] { return !w.Playing(); }, std::chrono::seconds(30)));
    EXPECT_EQ(w.ReplayTime(), w.Replay().End());
}

// The tracks drawn once are shifted while the view only pans: after any pan, near or past
// the edge of what was drawn, in any direction, the map is the one drawn afresh.
TEST(RaceWindow, APannedMapIsTheMapDrawnAfresh) {
    OpenRace r;
    RaceMap& map = r.window.Map();
    map.resize(400, 300);
    test::PumpFor(std::chrono::milliseconds(20));
    const double zoom = map.Viewport().Zoom();
    const QPointF centre(map.width() / 2.0, map.height() / 2.0);
    const QPointF pans[] = {{7, -3}, {-60, 45}, {190, 0}, {0, -140}, {-250, 180}, {1, 1}};
    for (const QPointF& pan : pans) {
        SCOPED_TRACE(testing::Message() << pan.x() << "," << pan.y());
        map.grab();  // the layer as the view is now
        map.SetView(map.GeoAt(centre + pan), zoom);
        const QImage panned = map.grab().toImage();
        map.Highlight(0);  // a highlight and back: the layer is drawn again for this view
        map.Highlight(std::nullopt);
        const QImage fresh = map.grab().toImage();
        ASSERT_EQ(panned.size(), fresh.size());
        int differing = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x) differing += panned.pixel(x, y) != fresh.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// The map at the replay time as PNG and SVG, the sheet as the judgement's HTML and as a PDF;
// a file that cannot be written is a failure said, not a success.
TEST(RaceWindow, ExportsAreWholeOrTheFailureIsSaid) {
    OpenRace r;
    r.window.SetReplayTime(r.window.Replay().Start() + 400);
    const auto dir = r.folder.Path();
    for (const char* name : {"map.png", "map.svg", "sheet.html", "sheet.pdf"})
        EXPECT_EQ(r.window.Save(dir / name), std::nullopt) << name;
    QImage png(QString::fromStdString((dir / "map.png").string()));
    EXPECT_EQ(png.size(), r.window.Map().size() * r.window.Map().devicePixelRatioF());
    EXPECT_NE(Contents(dir / "map.svg").find("<svg"), std::string::npos);
    EXPECT_EQ(Contents(dir / "sheet.html"), RaceResultHtml(r.window.Judgement(), LANG_EN_US));
    EXPECT_EQ(Contents(dir / "sheet.pdf").rfind("%PDF", 0), 0u);
    EXPECT_NE(r.window.Save(dir / "no-such-folder" / "map.png"), std::nullopt);
}

// A control's name, or on this platform for a combo box (whose name is its value) the
// name of the label that labels it, as a screen reader reads them.
bool NamedOrLabelled(QAccessibleInterface* a, const QString& name) {
    if (a->text(QAccessible::Name) == name) return true;
    for (const auto& [label, relation] : a->relations(QAccessible::Label))
        if (label->text(QAccessible::Name) == name) return true;
    return false;
}

// The control a screen reader finds by its role and the name it reads out, searched
// through the accessibility tree only.
QAccessibleInterface* Accessible(QWidget* top, QAccessible::Role role, unsigned langId, unsigned nameId) {
    std::wstring name;
    LoadLanguageString(langId, nameId, name);
    std::vector<QAccessibleInterface*> open{QAccessible::queryAccessibleInterface(top)};
    while (!open.empty()) {
        QAccessibleInterface* a = open.back();
        open.pop_back();
        if (a == nullptr) continue;
        if (a->role() == role && NamedOrLabelled(a, QString::fromStdWString(name))) return a;
        for (int i = 0; i < a->childCount(); ++i) open.push_back(a->child(i));
    }
    ADD_FAILURE() << "no control named \"" << QString::fromStdWString(name).toStdString() << "\" with role " << role;
    return nullptr;
}

// Play, pause, the time, the next arrival, following the leader and the speed, each driven
// as assistive technology drives it: by the control's actions and value, found by name.
TEST(RaceWindow, AScreenReaderRunsTheReplayThroughTheControlsActions) {
    OpenRace r;
    RaceWindow& w = r.window;
    QAccessibleInterface* time = Accessible(&w, QAccessible::Slider, LANG_EN_US, IDS_RACEWIN_TIME);
    QAccessibleInterface* next = Accessible(&w, QAccessible::Button, LANG_EN_US, IDS_RACEWIN_NEXT_ARRIVAL);
    QAccessibleInterface* follow = Accessible(&w, QAccessible::CheckBox, LANG_EN_US, IDS_RACEWIN_FOLLOW);
    QAccessibleInterface* speed = Accessible(&w, QAccessible::ComboBox, LANG_EN_US, IDS_RACEWIN_SPEED);
    QAccessibleInterface* play = Accessible(&w, QAccessible::Button, LANG_EN_US, IDS_RACEWIN_PLAY);
    ASSERT_TRUE(time && next && follow && speed && play);
    // A button pressed this way clicks a moment later, as a click it animates.
    auto press = [](QAccessibleInterface* button, const std::function<bool()>& done) {
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return test::PumpUntil(done, std::chrono::seconds(5));
    };

    ASSERT_NE(time->valueInterface(), nullptr);
    time->valueInterface()->setCurrentValue(150);
    EXPECT_EQ(w.ReplayTime(), w.Replay().Start() + 150);
    EXPECT_DOUBLE_EQ(w.Chart().Cursor(), w.ReplayTime());

    const auto first = w.Replay().NextArrivalAfter(w.ReplayTime());
    ASSERT_TRUE(first);
    EXPECT_TRUE(press(next, [&] { return w.ReplayTime() == *first; }));
    EXPECT_EQ(time->valueInterface()->currentValue().toDouble(), w.ReplayTime() - w.Replay().Start());

    time->valueInterface()->setCurrentValue(120);
    follow->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(follow->state().checked);
    const auto leader = w.Replay().LeaderAt(w.ReplayTime());
    ASSERT_TRUE(leader);
    const QPointF at = w.Map().MarkerAt(*leader);
    EXPECT_NEAR(at.x(), w.Map().width() / 2.0, 1);
    EXPECT_NEAR(at.y(), w.Map().height() / 2.0, 1);

    // A combo box is opened by its action; the reader's user then picks from its list with
    // the keys.
    speed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    auto* speeds = qobject_cast<QComboBox*>(speed->object());
    ASSERT_NE(speeds, nullptr);
    ASSERT_TRUE(test::PumpUntil([&] { return speeds->view()->isVisible(); }, std::chrono::seconds(5)));
    QTest::keyClick(speeds->view(), Qt::Key_End);
    QTest::keyClick(speeds->view(), Qt::Key_Return);
    EXPECT_TRUE(test::PumpUntil([&] { return !speeds->view()->isVisible(); }, std::chrono::seconds(5)));
    std::wstring times;
    LoadLanguageString(LANG_EN_US, IDS_RACEWIN_SPEED_TIMES, times);
    EXPECT_EQ(speed->text(QAccessible::Value), QString::fromStdWString(times).arg(3600));

    EXPECT_TRUE(press(play, [&] { return w.Playing(); }));
    EXPECT_FALSE(play->state().checkable) << "read as a button, not a check box";
    EXPECT_EQ(play, Accessible(&w, QAccessible::Button, LANG_EN_US, IDS_RACEWIN_PAUSE)) << "its name says what a press does now";
    EXPECT_TRUE(press(play, [&] { return !w.Playing(); }));
    // At 3600 times real time the rest of the race (under half an hour) plays in well under a minute.
    EXPECT_TRUE(press(play, [&] { return w.Playing(); }));
    EXPECT_TRUE(test::PumpUntil([&] { return !w.Playing(); }, std::chrono::seconds(60)));
    EXPECT_EQ(w.ReplayTime(), w.Replay().End());
    EXPECT_EQ(time->valueInterface()->currentValue().toInt(), time->valueInterface()->maximumValue().toInt());
    EXPECT_EQ(play->text(QAccessible::Name).toStdWString(), [] {
        std::wstring name;
        LoadLanguageString(LANG_EN_US, IDS_RACEWIN_PLAY, name);
        return name;
    }());
}

TEST(RaceWindow, EveryControlHasARoleAndAName) {
    OpenRace r;
    int checked = 0;
    EXPECT_TRUE(test::EveryControlIsNamed(&r.window, &checked));
    EXPECT_GT(checked, 8);
}

QPushButton* ButtonNamed(QWidget& window, unsigned textId) {
    std::wstring text;
    LoadLanguageString(LANG_EN_US, textId, text);
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == QString::fromStdWString(text)) return b;
    ADD_FAILURE() << "no button " << textId;
    return nullptr;
}

// The window with the keyboard's focus, as a user has it after clicking into it.
void Focus(QWidget& window) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Tab goes through the controls in the order they stand (the replay's under the map, then
// the chart and the table beside it, then the exports), passing the table in one step;
// Enter and Space press the focused button.
TEST(RaceWindow, TabFollowsTheScreenAndPassesTheTableInOneStepAndEnterOrSpacePress) {
    OpenRace r;
    RaceWindow& w = r.window;
    Focus(w);
    QPushButton* play = ButtonNamed(w, IDS_RACEWIN_PLAY);
    const std::vector<QWidget*> stops{play,
                                      w.findChild<QSlider*>(),
                                      w.findChild<QComboBox*>(),
                                      ButtonNamed(w, IDS_RACEWIN_NEXT_ARRIVAL),
                                      w.findChild<QCheckBox*>(),
                                      &w.Chart(),
                                      &w.Table(),
                                      ButtonNamed(w, IDS_RACEWIN_SAVE_MAP),
                                      ButtonNamed(w, IDS_RACEWIN_SAVE_CHART),
                                      ButtonNamed(w, IDS_RACEWIN_SAVE_PDF),
                                      ButtonNamed(w, IDS_RACEWIN_SAVE_HTML),
#ifdef WING_RACE_PAGE
                                      ButtonNamed(w, IDS_RACEWEB_SAVE),
#endif
                                      ButtonNamed(w, IDS_RACEWIN_CLOSE),
                                      play};
    play->setFocus(Qt::TabFocusReason);
    for (std::size_t i = 0; i < stops.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus == stops[i] || stops[i]->isAncestorOf(focus))
            << "stop " << i << " is " << focus->metaObject()->className() << " '" << focus->accessibleName().toStdString() << "'";
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // Shift+Tab goes back the same way, past the table in one step too.
    ButtonNamed(w, IDS_RACEWIN_SAVE_MAP)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), &w.Table());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(w.Chart().isAncestorOf(QApplication::focusWidget()));

    const auto first = w.Replay().NextArrivalAfter(w.ReplayTime());
    ASSERT_TRUE(first);
    ButtonNamed(w, IDS_RACEWIN_NEXT_ARRIVAL)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(test::PumpUntil([&] { return w.ReplayTime() == *first; }, std::chrono::seconds(5))) << "Enter";
    play->setFocus(Qt::TabFocusReason);
    QTest::keyClick(play, Qt::Key_Space);
    EXPECT_TRUE(test::PumpUntil([&] { return w.Playing(); }, std::chrono::seconds(5))) << "Space";
    w.Pause();
}

// The replay's slider: an arrow key moves a minute, a page key a tenth of the race, Home
// goes to the liberation and End to the last arrival.
TEST(RaceWindow, TheSliderCrossesTheRaceInAFewKeys) {
    OpenRace r;
    RaceWindow& w = r.window;
    Focus(w);
    auto* slider = w.findChild<QSlider*>();
    slider->setFocus(Qt::TabFocusReason);
    const double start = w.Replay().Start();
    const double race = w.Replay().End() - start;
    double last = 0;
    for (const BirdResult& b : w.Judgement().birds)
        if (b.arrival) last = std::max(last, static_cast<double>(*b.arrival));
    ASSERT_GT(last, start);
    struct Step {
        Qt::Key key;
        double expected;  // seconds after the liberation
    } steps[] = {
        {Qt::Key_Right, 60},
        {Qt::Key_Right, 120},
        {Qt::Key_Left, 60},
        {Qt::Key_PageUp, 60 + std::max(60.0, std::floor(std::ceil(race) / 10))},
        {Qt::Key_PageDown, 60},
        {Qt::Key_End, last - start},
        {Qt::Key_Home, 0},
    };
    for (const Step& step : steps) {
        QTest::keyClick(slider, step.key);
        EXPECT_EQ(w.ReplayTime(), start + step.expected) << step.key;
    }
    // Next arrival stays.
    ButtonNamed(w, IDS_RACEWIN_NEXT_ARRIVAL)->click();
    EXPECT_EQ(w.ReplayTime(), w.Replay().NextArrivalAfter(start));
}

// The table leads with the sheet's columns; Left and Right move to a column and Ctrl+Down
// or Ctrl+Up sort by it, as a click on its head does; the CSV keeps its order.
TEST(RaceWindow, TheTableLeadsWithTheSheetsColumnsAndSortsFromTheKeyboard) {
    OpenRace r;
    RaceWindow& w = r.window;
    RaceResultsTable& table = w.Table();
    const auto columns = RaceResultColumns(w.Judgement(), LANG_EN_US);
    std::vector<std::string> shown;  // logical (CSV) order, sheet columns only
    for (const auto& c : columns)
        if (c.onSheet) shown.push_back(c.title);
    auto word = [](unsigned id) {
        std::wstring text;
        LoadLanguageString(LANG_EN_US, id, text);
        return QString::fromStdWString(text).toStdString();
    };
    const unsigned leading[] = {IDS_RACE_COL_RANK,    IDS_RACE_COL_RING,     IDS_RACE_COL_NAME,
                                IDS_RACE_COL_OWNER,   IDS_RACE_COL_LOFT,     IDS_RACE_COL_ARRIVAL,
                                IDS_RACE_COL_DISTANCE, IDS_RACE_COL_VELOCITY, IDS_RACE_COL_FLYING};
    int velocity = -1;
    for (int place = 0; place < static_cast<int>(std::size(leading)); ++place) {
        const int logical = table.horizontalHeader()->logicalIndex(place);
        ASSERT_GE(logical, 0);
        EXPECT_EQ(shown[static_cast<std::size_t>(logical)].rfind(word(leading[place]), 0), 0u)
            << "place " << place << " shows " << shown[static_cast<std::size_t>(logical)];
        if (leading[place] == IDS_RACE_COL_VELOCITY) velocity = logical;
    }
    ASSERT_GE(velocity, 0);
    // Every column is as wide as its head and its widest cell.
    for (int c = 0; c < table.model()->columnCount(); ++c)
        EXPECT_GE(table.columnWidth(c), table.horizontalHeader()->sectionSizeHint(c)) << shown[static_cast<std::size_t>(c)];
    EXPECT_EQ(RaceResultCsv(w.Judgement(), LANG_EN_US).substr(0, 12), "Rank,Ring,Na") << "the CSV keeps its order";

    Focus(w);
    table.setFocus(Qt::TabFocusReason);
    table.setCurrentIndex(table.model()->index(0, velocity));
    auto velocityAt = [&](int row) { return table.model()->index(row, velocity).data().toString().toDouble(); };
    QTest::keyClick(&table, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorSection(), velocity);
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_GT(velocityAt(0), velocityAt(1));
    QTest::keyClick(&table, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_LT(velocityAt(0), velocityAt(1));
    // The sort holds while the replay moves and a bird is chosen.
    w.SetReplayTime(w.Replay().Start() + 600);
    w.SelectBird(r.BirdOf(0));
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorSection(), velocity);
    EXPECT_LT(velocityAt(0), velocityAt(1));
}

// What assistive technology was told changed, by object.
std::vector<std::pair<QObject*, QAccessible::Event>>& Heard() {
    static std::vector<std::pair<QObject*, QAccessible::Event>> heard;
    return heard;
}

// Every label that shows a value or a message says that text to a screen reader (as its
// name, with what it is about), and a change of it is announced: the replay's time, the
// note that a flight cannot be shown, the note that a file was not saved and why.
TEST(RaceWindow, EveryLabelShowingAValueOrAMessageSaysItAndItsChangesAreHeard) {
    OpenRace r;
    RaceWindow& w = r.window;
    ListenToAnnouncements([](QObject* object, QAccessible::Event change) { Heard().emplace_back(object, change); });
    auto says = [](QLabel* label) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
        const QString all = a->text(QAccessible::Name) + "\n" + a->text(QAccessible::Description) + "\n" + a->text(QAccessible::Value);
        return all.contains(label->text());
    };
    auto heard = [](QLabel* label) {
        return std::any_of(Heard().begin(), Heard().end(),
                           [&](const auto& e) { return e.first == label && e.second == QAccessible::NameChanged; });
    };
    EXPECT_TRUE(test::EveryLabelSaysItsText(&w));

    Heard().clear();
    w.SetReplayTime(w.Replay().Start() + 610);
    QLabel* clock = nullptr;
    for (QLabel* label : w.findChildren<QLabel*>())
        if (label->text().contains(':') && label->text().size() == 19) clock = label;
    ASSERT_NE(clock, nullptr);
    std::wstring caption;
    LoadLanguageString(LANG_EN_US, IDS_RACEWIN_TIME, caption);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(clock)->text(QAccessible::Name).startsWith(QString::fromStdWString(caption)));
    EXPECT_TRUE(says(clock));
    EXPECT_TRUE(heard(clock));

    Heard().clear();
    Q_EMIT w.Table().BirdOpened(r.BirdOf(4));
    EXPECT_TRUE(test::EveryLabelSaysItsText(&w));
    QLabel* note = nullptr;
    for (QLabel* label : w.findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains("gone.gpx")) note = label;
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(heard(note));

    // A save that fails: the note says why, and is heard.
    Heard().clear();
    ButtonNamed(w, IDS_RACEWIN_SAVE_PDF)->click();
    auto* dialog = w.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    Q_EMIT dialog->fileSelected(QString::fromStdString((r.folder.Path() / "no-such-folder" / "sheet.pdf").string()));
    dialog->reject();
    std::wstring notSaved;
    LoadLanguageString(LANG_EN_US, IDS_RACEWIN_NOT_SAVED, notSaved);
    EXPECT_TRUE(note->text().startsWith(QString::fromStdWString(notSaved)));
    EXPECT_TRUE(note->text().contains("no-such-folder"));
    EXPECT_GT(note->text().size(), QString::fromStdWString(notSaved).size() + 40) << "it says why";
    EXPECT_TRUE(says(note));
    EXPECT_TRUE(heard(note));

    ListenToAnnouncements(nullptr);
}

// The sheet's paper is the file type chosen in the save dialog: the upright PDF is on A4
// standing, the across one lying, each the race's, its first page with every ranked bird.
TEST(RaceWindow, TheSaveDialogsFileTypeChoosesTheSheetsPaper) {
    OpenRace r;
    RaceWindow& w = r.window;
    const struct {
        unsigned type;
        const char* file;
        const char* pageSize;
    } cases[] = {
        {IDS_RACE_SHEET_UPRIGHT, "upright.pdf", "595 x 842 pts (A4)"},
        {IDS_RACE_SHEET_ACROSS, "across.pdf", "842 x 595 pts (A4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ButtonNamed(w, IDS_RACEWIN_SAVE_PDF)->click();
        auto* dialog = w.findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr);
        std::wstring type;
        LoadLanguageString(LANG_EN_US, c.type, type);
        const QStringList types = dialog->nameFilters();
        const auto chosen = std::find_if(types.begin(), types.end(),
                                         [&](const QString& t) { return t.contains(QString::fromStdWString(type)); });
        ASSERT_NE(chosen, types.end()) << types.join(" | ").toStdString();
        dialog->selectNameFilter(*chosen);
        const auto path = r.folder.Path() / c.file;
        dialog->selectFile(QString::fromStdString(path.string()));
        static_cast<QDialog*>(dialog)->accept();  // as its Save button does
        // The answered dialog is gone before the next is asked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(w.findChild<QFileDialog*>(), nullptr);

        EXPECT_EQ(test::PdfInfo(path, "Page size"), c.pageSize);
        const auto pages = test::PdfPagesText(path);
        ASSERT_FALSE(pages.empty());
        EXPECT_NE(pages[0].find("Parts race"), std::string::npos);
        for (const BirdResult& bird : w.Judgement().birds) {
            if (bird.rank > 0) {
                EXPECT_NE(pages[0].find(w.Judgement().race.entries[bird.entry].ring), std::string::npos) << bird.rank;
            }
        }
    }
}

#ifdef WING_RACE_PAGE
// The race as a web page from the window: the dialog's file type chooses whether the page
// holds the lofts, and the page written holds the judged race's birds.
TEST(RaceWindow, SavesTheRaceAsAWebPageShowingTheLoftsOnlyWhenTheTypeSaysSo) {
    OpenRace r;
    RaceWindow& w = r.window;
    for (const auto& [typeId, loftsShown] : {std::pair{IDS_RACEWEB_TYPE_HIDDEN, false}, {IDS_RACEWEB_TYPE_SHOWN, true}}) {
        SCOPED_TRACE(loftsShown);
        ButtonNamed(w, IDS_RACEWEB_SAVE)->click();
        auto* dialog = w.findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr);
        std::wstring type;
        LoadLanguageString(LANG_EN_US, typeId, type);
        dialog->selectNameFilter(QString::fromStdWString(type) + " (*.html)");
        const std::filesystem::path path = r.folder.Path() / (loftsShown ? "shown.html" : "hidden.html");
        Q_EMIT dialog->fileSelected(QString::fromStdString(path.string()));
        dialog->reject();
        delete dialog;
        std::ifstream in(path, std::ios::binary);
        const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(page.empty());
        EXPECT_EQ(page.find("\"loft\":[") != std::string::npos, loftsShown);
        EXPECT_EQ(page.find("\"loftsShown\":true") != std::string::npos, loftsShown);
        for (const BirdResult& b : w.Judgement().birds)
            if (b.problem.empty()) EXPECT_NE(page.find("\"ring\":\"" + w.Judgement().race.entries[b.entry].ring + "\""), std::string::npos);
    }
}
#endif

}  // namespace
}  // namespace wing
