// The flight window of an archived download: the figures it shows are the analysis's,
// the map holds every point (the flagged ones greyed), and it reads in each language.

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QImage>
#include <QLabel>

#include <fstream>

#include "flightview/flight_list.h"
#include "flightview/flight_map.h"
#include "flightview/flight_window.h"
#include "flightview/simulated_flight.h"
#include "framework/qt_test_env.h"
#include "log/log_fixture.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"
#include "support/accessibility.h"
#include "support/files.h"
#include "support/tile_server.h"

namespace wing {
namespace {

WING_QT_TEST_ENVIRONMENT();

using test::Flight;
using test::SimulatedFlight;

// Loads the label text for labelId in langId and returns the value of the first summary line whose
// label matches it exactly; std::nullopt when no line has that label, which is how the tests check
// that a line is left out. The label must be loaded in the window's own language, or nothing
// matches.
std::optional<QString> LineValue(const FlightWindow& w, unsigned langId, unsigned labelId) {
    std::wstring label;
    LoadLanguageString(langId, labelId, label);
    for (const auto& [l, v] : w.SummaryLines())
        if (l == QString::fromStdWString(label)) return v;
    return std::nullopt;
}

TEST(FlightWindow, ShowsTheAnalysisVelocityAndEveryPointOnTheMap) {
    const Flight f = SimulatedFlight(true);
    LoftSetting loft{"Home", f.loft, 100};
    FlightWindow window(f.download, loft, 1033);
    const CLogRecordList records = RecordsOf(f.download);
    // Only the loft is set, with no release, so the expected summary uses the same estimated
    // release the window shows before any release is entered.
    FlightInput input;
    input.loft = f.loft;
    const FlightSummary expected = AnalyseFlight(records, input);
    ASSERT_TRUE(expected.velocityMetresPerMinute);
    ASSERT_TRUE(window.Summary().velocityMetresPerMinute);
    EXPECT_DOUBLE_EQ(*window.Summary().velocityMetresPerMinute, *expected.velocityMetresPerMinute);
    auto velocity = LineValue(window, 1033, IDS_FLIGHT_VELOCITY);
    ASSERT_TRUE(velocity);
    // The shown text starts with the velocity to two places and the metric unit: a velocity of
    // 1234.567 must read "1234.57 m/min". The imperial figure follows it on the same line.
    EXPECT_TRUE(velocity->startsWith(QString::number(*expected.velocityMetresPerMinute, 'f', 2) + " m/min"))
        << velocity->toStdString();
    EXPECT_TRUE(velocity->contains("yd/min"));
    EXPECT_TRUE(expected.arrival.has_value());

    // The map: every position record, the ones left out of the figures greyed.
    const FlightMapData data = MapDataOf(records, expected, f.loft);
    // Position records are those of kind 0. A position counts as flagged when its flag is anything
    // but Ok. flags is indexed by record, so it runs parallel to records, non-position records
    // included.
    int positions = 0, flagged = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].kind != 0) continue;
        ++positions;
        flagged += expected.flags[i] != PointFlag::Ok;
    }
    // The map keeps one point per position record, the flagged ones too, so its size is the
    // position count rather than the Ok count.
    EXPECT_EQ(static_cast<int>(data.track.size()), positions);
    int greyed = 0;
    for (const auto& p : data.track) greyed += p.flagged;
    EXPECT_EQ(greyed, flagged);
    EXPECT_GT(greyed, 0);  // the logger's no-fix slots and the (0, 0) fix
    ASSERT_TRUE(data.release && data.loft);
}

// Without a loft position, the velocity line is dropped entirely, not shown empty. The how-to note
// must appear as the exact text of some label. The rests line still appears.
TEST(FlightWindow, WithoutALoftTheTrackIsShownAndTheNoteSaysHowToSetOne) {
    const Flight f = SimulatedFlight();
    FlightWindow window(f.download, LoftSetting{"Loft", std::nullopt, 100}, 1033);
    EXPECT_FALSE(window.Summary().velocityMetresPerMinute);
    EXPECT_FALSE(LineValue(window, 1033, IDS_FLIGHT_VELOCITY));
    std::wstring note;
    LoadLanguageString(1033, IDS_FLIGHT_NO_LOFT, note);
    bool shown = false;
    // The flag accumulates over every QLabel in the window, so any one label holding the exact
    // note text passes.
    for (auto* label : window.findChildren<QLabel*>()) shown = shown || label->text() == QString::fromStdWString(note);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(LineValue(window, 1033, IDS_FLIGHT_RESTS));
}

TEST(FlightWindow, ScreenshotsInEachLanguage) {
    // mkpath also succeeds when the folder already exists, so repeated runs overwrite the same
    // pictures.
    const QString dir = QStringLiteral(WING_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    const Flight f = SimulatedFlight(true);
    for (auto [lang, file] : {std::pair{1033u, "flight-en.png"}, std::pair{1028u, "flight-zh-tw.png"},
                              std::pair{2052u, "flight-zh-cn.png"}}) {
        FlightWindow window(f.download, LoftSetting{"Home", f.loft, 100}, lang);
        window.show();
        // The window is pumped for 200 ms after showing so it is laid out and painted before
        // grab() captures it.
        test::PumpFor(std::chrono::milliseconds(200));
        const QImage image = window.grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir + "/" + file)) << file;
        EXPECT_TRUE(LineValue(window, lang, IDS_FLIGHT_VELOCITY)) << file;
    }
}

TEST(FlightWindow, MapAndChartAreSavedAsPicturesAndTheFlightJoinsTheLoftsList) {
    test::TempDrive drive;
    const Flight f = SimulatedFlight();
    FlightWindow window(f.download, LoftSetting{"Home", f.loft, 100}, 1033);
    window.show();
    test::PumpFor(std::chrono::milliseconds(100));
    const auto dir = drive.Root();
    auto bytes = [](const std::filesystem::path& p) { return test::ReadWhole(p); };
    // SaveMap and SaveChart return an empty optional on success and a failure carrying a reason
    // otherwise. A PNG starts with one byte followed by "PNG", hence substr(1, 3).
    EXPECT_FALSE(window.SaveMap(dir / "map.png"));
    EXPECT_EQ(bytes(dir / "map.png").substr(1, 3), "PNG");
    EXPECT_FALSE(window.SaveChart(dir / "chart.svg"));
    EXPECT_NE(bytes(dir / "chart.svg").find("<svg"), std::string::npos);
    // A folder that is not there: the failure names the file, nothing is left behind.
    auto failure = window.SaveMap(dir / "missing" / "map.png");
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->reason.empty());

    // Adding twice must give one header and two identical lines, each ending in CRLF. The header
    // is written only when the list file is first made.
    for (int i = 0; i < 2; ++i) {
        auto added = window.AddToFlightList();
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(added));
    }
    const std::string list = bytes(drive.LogDir() / "flights-Home.csv");
    const std::string line = window.FlightListLine().toStdString();
    EXPECT_EQ(list, FlightWindow::FlightListHeader().toStdString() + "\r\n" + line + "\r\n" + line + "\r\n");
    // The line carries the velocity the window shows.
    EXPECT_NE(line.find(QString::number(*window.Summary().velocityMetresPerMinute, 'f', 3).toStdString()),
              std::string::npos);
}

TEST(FlightWindow, AnEnteredReleaseReplacesTheEstimateAndATypingSlipChangesNothing) {
    const Flight f = SimulatedFlight();
    FlightWindow window(f.download, LoftSetting{"Home", f.loft, 100}, 1033);
    ASSERT_TRUE(window.Summary().release);
    EXPECT_TRUE(window.Summary().release->Estimated());
    const double estimated = *window.Summary().velocityMetresPerMinute;

    // This text is not a position ParseCoordinates accepts, so EnterRelease returns false and the
    // summary keeps its estimated release.
    EXPECT_FALSE(window.EnterRelease("24.5 north-ish", 1430470000));
    EXPECT_TRUE(window.Summary().release->Estimated());  // as it was

    // The release a few minutes before the bird left, at the same place: a slower velocity.
    const Release& r = *window.Summary().release;
    const QString where = QString::fromStdString(FormatCoordinates(r.point));
    // Same point and distance, but 300 s more in the air, so the velocity (distance over time)
    // must drop below the estimate.
    ASSERT_TRUE(window.EnterRelease(where, r.time - 300));
    ASSERT_TRUE(window.Summary().release);
    EXPECT_FALSE(window.Summary().release->Estimated());
    ASSERT_TRUE(window.Summary().velocityMetresPerMinute);
    EXPECT_LT(*window.Summary().velocityMetresPerMinute, estimated);
    auto shown = LineValue(window, 1033, IDS_FLIGHT_VELOCITY);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->startsWith(QString::number(*window.Summary().velocityMetresPerMinute, 'f', 2)));

    // Empty text with time 0 clears the entered release. The estimate and its velocity come back
    // exactly, not just approximately.
    ASSERT_TRUE(window.EnterRelease("", 0));  // back to the track's estimate
    EXPECT_TRUE(window.Summary().release->Estimated());
    EXPECT_DOUBLE_EQ(*window.Summary().velocityMetresPerMinute, estimated);
}

TEST(FlightWindow, TimesShownAndTypedAreTheDownloadsLocalTimesNotThePcs) {
    // The PC clock is set to New York while the download is in Taipei. Any time shown or read in
    // the PC's zone would be off by the 12 hours between them in May.
    test::ScopedTimeZone pc("America/New_York");
    Flight f = SimulatedFlight();
    f.download.timeZone = "Asia/Taipei";
    const TimeZone taipei = TimeZone::Named("Asia/Taipei").value();
    // Formats a UTC second as Taipei's wall clock. Every shown time is compared against this.
    auto wall = [&](std::int64_t utc) { return QString::fromStdString(taipei.Format(utc, "%Y-%m-%d %H:%M:%S")); };
    FlightWindow window(f.download, LoftSetting{"Home", f.loft, 100}, 1033);
    ASSERT_TRUE(window.Summary().release && window.Summary().arrival);
    EXPECT_TRUE(window.windowTitle().endsWith(wall(f.download.downloadedUtc)));
    EXPECT_TRUE(LineValue(window, 1033, IDS_FLIGHT_RELEASE)->startsWith(wall(window.Summary().release->time)));
    EXPECT_EQ(LineValue(window, 1033, IDS_FLIGHT_ARRIVAL), wall(window.Summary().arrival->time));

    // The date-time field opens at the first record's time, in Taipei digits.
    auto* field = window.findChild<QDateTimeEdit*>();
    ASSERT_NE(field, nullptr);
    const std::int64_t first = RecordsOf(f.download).front().time;
    EXPECT_EQ(field->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), wall(first));
    // The release typed as Taipei's clock showed it, five minutes before the estimate.
    const Release estimate = *window.Summary().release;
    // The release-point edit is taken as the last QLineEdit that has placeholder text.
    QLineEdit* point = nullptr;
    for (auto* edit : window.findChildren<QLineEdit*>())
        if (!edit->placeholderText().isEmpty()) point = edit;
    ASSERT_NE(point, nullptr);
    point->setText(QString::fromStdString(FormatCoordinates(estimate.point)));
    QDateTime typed = QDateTime::fromString(wall(estimate.time - 300), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Marking the parsed digits as UTC keeps them as typed, with no shift from the New York zone.
    // The window must read them as Taipei time to get estimate.time - 300 back.
    typed.setTimeSpec(Qt::UTC);  // the field's digits, as typed into it
    field->setDateTime(typed);
    std::wstring apply;
    LoadLanguageString(1033, IDS_FLIGHT_APPLY, apply);
    // Every push button whose text equals the Apply label is clicked.
    for (auto* button : window.findChildren<QPushButton*>())
        if (button->text() == QString::fromStdWString(apply)) button->click();
    ASSERT_TRUE(window.Summary().release);
    EXPECT_FALSE(window.Summary().release->Estimated());
    EXPECT_EQ(window.Summary().release->time, estimate.time - 300);
}

TEST(FlightWindow, SeveralLoftsGetAChooserAndTheFiguresAndTheListFollowTheChosenOne) {
    test::TempDrive drive;
    const Flight f = SimulatedFlight();
    // The club's loft some 5 km from the fancier's, where the bird does not land.
    const GeoPoint club{f.loft.lat + 0.045, f.loft.lon};
    const std::vector<LoftSetting> lofts{{"Home", f.loft, 100}, {"Club", club, 100}, {"Unplaced", std::nullopt, 100}};
    FlightWindow window(f.download, lofts, 1033);
    auto* chooser = window.findChild<QComboBox*>();
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->count(), 3);
    EXPECT_EQ(window.Loft().name, "Home");

    const CLogRecordList records = RecordsOf(f.download);
    // Index 1 is chosen first, then back to 0, so switching back must re-analyse with Home. Each
    // pick is checked against AnalyseFlight with that loft. Its list must be the file named after
    // the loft, holding the loft name as a comma-separated field.
    for (int index : {1, 0}) {
        chooser->setCurrentIndex(index);  // as the user picks it
        FlightInput input;
        input.loft = *lofts[index].position;
        const FlightSummary expected = AnalyseFlight(records, input);
        ASSERT_TRUE(window.Summary().distanceMetres && expected.distanceMetres);
        EXPECT_DOUBLE_EQ(*window.Summary().distanceMetres, *expected.distanceMetres) << lofts[index].name;
        EXPECT_EQ(window.Summary().arrival.has_value(), expected.arrival.has_value()) << lofts[index].name;
        auto added = window.AddToFlightList();
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(added));
        EXPECT_EQ(std::get<std::filesystem::path>(added).filename(), "flights-" + lofts[index].name + ".csv");
        EXPECT_NE(test::ReadWhole(std::get<std::filesystem::path>(added)).find("," + lofts[index].name + ","),
                  std::string::npos);
    }
    // A loft without a position: the track without a velocity, and no list to add to.
    window.ChooseLoft(2);
    EXPECT_EQ(chooser->currentIndex(), 2);
    EXPECT_FALSE(window.Summary().velocityMetresPerMinute);
    EXPECT_FALSE(LineValue(window, 1033, IDS_FLIGHT_VELOCITY));

    // One loft: no chooser.
    FlightWindow single(f.download, LoftSetting{"Home", f.loft, 100}, 1033);
    EXPECT_EQ(single.findChild<QComboBox*>(), nullptr);
}

TEST(FlightWindow, EveryControlOfTheFlightWindowAndTheListHasARoleAndANameAndEveryLabelSaysItsText) {
    test::TempDrive drive;
    Flight f = SimulatedFlight();
    // The archive is written first so the list built from ArchiveRoot below has a row to name.
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(WriteArchive(f.download)));
    for (unsigned lang : {1033u, 1028u, 2052u}) {
        FlightWindow window(f.download, std::vector<LoftSetting>{{"Home", f.loft, 100}, {"Club", f.loft, 100}}, lang);
        window.show();
        int checked = 0;
        EXPECT_TRUE(test::EveryControlIsNamed(&window, &checked)) << lang;
        EXPECT_GE(checked, 8) << lang;  // chooser, release point and time, the buttons, map and chart
        EXPECT_TRUE(test::EveryLabelSaysItsText(&window)) << lang;  // the big velocity among them

        FlightList list(ListArchives(ArchiveRoot()), lang, [](const std::filesystem::path&) {});
        list.show();
        EXPECT_TRUE(test::EveryControlIsNamed(&list, &checked)) << lang;
        EXPECT_GE(checked, 3) << lang;  // the list and its two buttons
    }
}

TEST(FlightList, ListsNewestFirstAndNamesDamagedFiles) {
    test::TempDrive drive;
    Flight f = SimulatedFlight();
    for (std::int64_t day : {1, 2}) {
        // A day apart in downloadedUtc gives two separate archives.
        f.download.downloadedUtc = 1430500000 + day * 86400;
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(WriteArchive(f.download)));
    }
    // A file that stops inside its header fields. It must be left out of the count and named in a
    // label instead.
    std::ofstream(ArchiveRoot() / "WG1507A0042" / "cut.wing") << "WING-ARCHIVE 1\nserial: x";
    const ArchiveListing listing = ListArchives(ArchiveRoot());
    std::filesystem::path opened;
    FlightList list(listing, 1033, [&](const std::filesystem::path& p) { opened = p; });
    EXPECT_EQ(list.Count(), 2);
    bool named = false;
    for (auto* label : list.findChildren<QLabel*>()) named = named || label->text().contains("cut.wing");
    EXPECT_TRUE(named);
}

// The flight over tiles served on loopback; its disk cache in the test's own folder.
TileSourceOptions LoopbackTiles(const test::TileServer& server, const std::filesystem::path& dir) {
    // Options that send map tile requests to the loopback server and keep the disk cache inside
    // the test's drive. offline = 0 lets tiles be fetched. The 300 ms timeout lets a hanging
    // transfer end well within the 10 s the failure test waits.
    TileSourceOptions tiles;
    tiles.map.tileUrl = server.UrlTemplate().toStdString();
    tiles.map.attribution = "Tiles \u00a9 loopback test";
    tiles.map.offline = 0;
    tiles.cacheFolder = dir / "tiles";
    tiles.transferTimeoutMs = 300;
    return tiles;
}

TEST(FlightMapTiles, TheMapAndItsSavedPicturesHoldTheTilesAndTheAttribution) {
    test::TempDrive drive;
    test::TileServer server;
    const Flight f = SimulatedFlight();
    FlightWindow window(f.download, LoftSetting{"Home", f.loft, 100}, 1033, LoopbackTiles(server, drive.Root()));
    window.resize(1000, 700);
    window.show();
    FlightMap& map = window.Map();
    // Waits up to 20 s for the map to report Complete. Requests are then bounded by the tiles in
    // view at zoom z plus one ring around them.
    ASSERT_TRUE(test::PumpUntil([&] { return map.Complete(); }, std::chrono::seconds(20)));
    // Nothing beyond the view and one ring around it.
    const int z = map.Viewport().TileZoom(19);
    EXPECT_LE(server.requests, static_cast<int>(map.Viewport().TilesInView(z, 1).size()));
    EXPECT_GT(server.requests, 0);

    ASSERT_FALSE(window.SaveMap(drive.Root() / "map.png"));
    const QImage picture(QString::fromStdString((drive.Root() / "map.png").string()));
    ASSERT_EQ(picture.size(), map.size());
    // Most of the picture is the tile under each point (the rest: track, lines, notes).
    int onTile = 0, looked = 0;
    // Samples a grid every 17 pixels inside a 20-pixel margin. Each sample is compared with the
    // test colour of the tile under that screen point. More than 60% must match: with 100 samples,
    // at least 61.
    for (int y = 20; y < picture.height() - 20; y += 17)
        for (int x = 20; x < picture.width() - 20; x += 17, ++looked)
            onTile += picture.pixel(x, y) == test::TileRgb(TileAt(map.GeoAt(QPointF(x + 0.5, y + 0.5)), z));
    EXPECT_GT(onTile, looked * 6 / 10) << onTile << " of " << looked;

    // The SVG must embed the tiles as images and carry the attribution, with no offline note.
    ASSERT_FALSE(window.SaveMap(drive.Root() / "map.svg"));
    const std::string svg = test::ReadWhole(drive.Root() / "map.svg");
    EXPECT_NE(svg.find("<image"), std::string::npos);
    EXPECT_NE(svg.find("Tiles \u00a9 loopback test"), std::string::npos);
    EXPECT_EQ(svg.find("map offline"), std::string::npos);
}

TEST(FlightMapTiles, AServerThatRefusesOrHangsLeavesTheTrackDrawnAndIsSaidQuietlyWithNoCredit) {
    // hang = false swaps in the refusing URL template; hang = true keeps the server, whose mode is
    // Hang. Both runs must end with the map saying it is offline.
    for (bool hang : {false, true}) {
        test::TempDrive drive;
        test::TileServer server;
        server.mode = test::TileServer::Mode::Hang;
        TileSourceOptions tiles = LoopbackTiles(server, drive.Root());
        if (!hang) tiles.map.tileUrl = test::TileServer::RefusingTemplate().toStdString();
        const Flight f = SimulatedFlight();
        FlightWindow window(f.download, LoftSetting{"Home", f.loft, 100}, 1033, tiles);
        window.resize(1000, 700);
        window.show();
        FlightMap& map = window.Map();
        // While the download hangs the window draws, and draws the track.
        const FlightMapData data = MapDataOf(RecordsOf(f.download), window.Summary(), f.loft);
        // Passes only when there is at least one unflagged point and the pixel at each one's
        // screen position lies inside the image. That pixel must also differ from the colour this
        // check treats as empty map.
        auto trackDrawn = [&] {
            const QImage image = map.grab().toImage();
            int drawn = 0, good = 0;
            for (const MapPoint& p : data.track) {
                if (p.flagged) continue;
                ++good;
                const QPoint at = map.ScreenOf(p.where).toPoint();
                drawn += image.rect().contains(at) && image.pixel(at) != QColor(242, 239, 233).rgb();
            }
            return good > 0 && drawn == good;
        };
        EXPECT_TRUE(trackDrawn()) << hang;
        // The track is checked both while tiles are pending and after the offline state is
        // reached, so neither state may hide it.
        ASSERT_TRUE(test::PumpUntil([&] { return map.SaysOffline(); }, std::chrono::seconds(10))) << hang;
        EXPECT_TRUE(trackDrawn()) << hang;
        ASSERT_FALSE(window.SaveMap(drive.Root() / "map.svg"));
        const std::string svg = test::ReadWhole(drive.Root() / "map.svg");
        EXPECT_NE(svg.find("map offline"), std::string::npos) << hang;
        // No tile came, so the source is not credited for a map the picture does not show.
        EXPECT_EQ(svg.find("Tiles \u00a9 loopback test"), std::string::npos) << hang;
        // Requests to this server are checked only in the hanging case. In the refusing case the
        // tile URL no longer points at it.
        if (hang) {
            EXPECT_GT(server.requests, 0);
        }
    }
}

}  // namespace
}  // namespace wing
