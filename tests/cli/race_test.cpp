// wing-utility-cli race: a race of three downloads from the simulator and one GPX file
// from another logger, judged as its own process; and what it does with bad input.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "archive/download_archive.h"
#include "cli/cli_rig.h"
#include "export/file_output.h"
#include "flight/flight_analysis.h"
#include "platform/numbers.h"
#include "race/race_file.h"
#include "race/race_fixture.h"
#include "race/track_input.h"
#include "logger-sim/sim_options.h"
#include "platform/text.h"
#include "platform/text_width.h"
#include "support/track_slots.h"

namespace wing {
namespace {

using json = nlohmann::json;
using test::Direct;
using test::SlotsOf;
using test::TrackBuilder;

constexpr std::int64_t kRelease = 1748754000;  // 2025-06-01 05:00 UTC, 07:00 in Brussels
// The release point of MakeRace, which most tests build their lofts and tracks from.
const GeoPoint kReleasePoint{50.0, 4.0};

// Writes records as GPX 1.1 from a "creator" that is not this program, with coordinates to eight
// decimals, a fixed elevation and each time in UTC with a Z; gmtime_r is the POSIX call.
std::string Gpx(const CLogRecordList& records) {
    std::string gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"another logger\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    for (const CLogRecord& r : records) {
        const std::time_t t = r.time;
        std::tm tm{};
        gmtime_r(&t, &tm);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
        gpx += "<trkpt lat=\"" + FixedText(r.LatitudeDegrees(), 8) + "\" lon=\"" + FixedText(r.LongitudeDegrees(), 8) +
               "\"><ele>150</ele><time>" + when + "</time></trkpt>\n";
    }
    return gpx + "</trkseg></trk></gpx>\n";
}

// Tests that run the command line as its own process; Download gets its archives by reading a
// simulated logger over its serial port, as a user would.
class RaceCli : public test::CliRig {
protected:
    // The log read from a simulated logger holding `records`, as its archive; the archive
    // holds exactly the slots the logger held.
    std::string Download(const std::string& serial, const CLogRecordList& records) {
        // The quick simulator setup with this serial, holding these records in place of a
        // generated flight.
        auto config = Quick();
        config.serialNumber = serial;
        config.records = SlotsOf(records);
        return Download(config);
    }
    // The log read from a simulated logger set up by `config`; the archive holds exactly
    // the slots the logger held, its generated flight or its given records.
    std::string Download(const sim::SimConfig& config) {
        StartSimulator(config);
        const auto r = Run({"--json", "read", "--port", Com()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The simulator is dropped once read, so the next Download can start another on a fresh
        // port.
        simulator.reset();
        const std::string archive = LastJson(r)["archive"];
        const auto download = std::get<ArchivedDownload>(ReadArchive(archive));
        sim::FlightSpec flight = config.flight;
        // The flight the simulator would generate takes the config's record mode when its own is
        // negative, so the slots are generated in the same way here.
        if (flight.recordMode < 0) flight.recordMode = config.recordMode;
        // What the logger held: the given records, or else the generated flight; the archive must
        // match it slot for slot.
        const std::vector<sim::LogSlot> held = config.records ? *config.records : sim::GenerateFlightLog(flight);
        EXPECT_EQ(download.rawSlots.size(), held.size()) << config.serialNumber;
        for (std::size_t i = 0; i < std::min(held.size(), download.rawSlots.size()); ++i)
            EXPECT_EQ(download.rawSlots[i], held[i]) << config.serialNumber << " slot " << i;
        return archive;
    }

    // A race with a release point, release time and zone but no entries and no rules; each test
    // adds its own birds.
    Race MakeRace() {
        Race race;
        race.name = "Spring national";
        race.releasePoint = kReleasePoint;
        race.releaseTime = kRelease;
        race.zone = "Europe/Brussels";
        return race;
    }
};

TEST_F(RaceCli, ThreeDownloadsAndAForeignGpxAreRankedAsTheFlightAnalysisTimesThem) {
    // The settings' loft, 80 km from the release; the first bird names it only as "home".
    const GeoPoint home = Direct(kReleasePoint, 30, 80000);
    WriteIni(1, 40, "[Flight]\nLoft=" + FormatCoordinates(home) + "\nLoftName=Home\n");
    struct Bird {
        const char* ring;
        RaceLoft loft;
        GeoPoint at;
        CLogRecordList records;
    };
    const GeoPoint loftB = Direct(kReleasePoint, 45, 100000), loftC = Direct(kReleasePoint, 10, 60000),
                   loftD = Direct(kReleasePoint, 60, 90000);
    // Each track starts 300 seconds before release, so the birds are sitting at the release point
    // when it opens.
    TrackBuilder a(kRelease - 300), b(kRelease - 300), c(kRelease - 300), d(kRelease - 300);
    a.At(kReleasePoint).Stay(4).To(home, 1300).Stay(5);                                 // fastest
    // B flies halfway, stays there, then flies on to its loft.
    b.At(kReleasePoint).Stay(4).To(Direct(kReleasePoint, 45, 50000), 1100).Stay(20).To(loftB, 1100).Stay(5);
    c.At(kReleasePoint).Stay(4).To(Direct(kReleasePoint, 10, 55000), 900).Stay(5);    // 5 km short
    d.At(kReleasePoint).Stay(4).To(loftD, 1200).Stay(5);

    const std::filesystem::path races = root / "races";
    std::filesystem::create_directories(races / "tracks");
    // D is a GPX file from another logger, named in the race file relative to the race file's
    // folder.
    std::ofstream(races / "tracks" / "d.gpx") << Gpx(d.records);
    Race race = MakeRace();
    race.entries = {
        {"BE-A", "Ace", "Jan", {"home", ""}, Download("WGA", a.records), {}, {}},
        {"BE-B", "Blue", "Piet", {"", FormatCoordinates(loftB)}, Download("WGB", b.records), {}, {}},
        {"BE-C", "Chequer", "Jan", {"", FormatCoordinates(loftC)}, Download("WGC", c.records), {}, {}},
        {"NL-D", "Dun", "Kees", {"", FormatCoordinates(loftD)}, "tracks/d.gpx", {}, {}},
        {"BE-E", "", "", {"", FormatCoordinates(loftD)}, "tracks/gone.wing", {}, {}},
    };
    ASSERT_EQ(WriteRace(race, races / "spring.json"), "");

    const auto r = Run({"--json", "race", (races / "spring.json").string(), "--out", (root / "results").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const json doc = LastJson(r);
    ASSERT_TRUE(doc.is_object()) << r.out;
    const json& birds = doc["birds"];
    std::vector<std::string> rings;
    for (const auto& bird : birds) rings.push_back(bird["ring"]);
    // The three ranked birds by velocity, then C, which never reached its loft, then E, which
    // could not be judged.
    EXPECT_EQ(rings, (std::vector<std::string>{"BE-A", "NL-D", "BE-B", "BE-C", "BE-E"}));
    EXPECT_EQ(birds[0]["rank"], 1);
    EXPECT_EQ(birds[1]["rank"], 2);
    EXPECT_EQ(birds[2]["rank"], 3);
    EXPECT_TRUE(birds[3]["rank"].is_null());
    EXPECT_FALSE(birds[3]["arrived"].get<bool>());
    // C stopped 55 km out on the way to a loft 60 km out, so it came within 5 km.
    EXPECT_NEAR(birds[3]["closest_m"].get<double>(), 5000, 1);
    EXPECT_NE(birds[4]["problem"].get<std::string>().find("entry 5 (ring BE-E, gone.wing)"), std::string::npos)
        << birds[4]["problem"];

    // Each bird's velocity is the flight analysis's for its track, the race's release and its loft.
    const std::map<std::string, std::pair<GeoPoint, std::filesystem::path>> tracks{
        {"BE-A", {home, race.entries[0].track}}, {"BE-B", {loftB, race.entries[1].track}},
        {"BE-C", {loftC, race.entries[2].track}}, {"NL-D", {loftD, races / "tracks" / "d.gpx"}}};
    for (const auto& bird : birds) {
        const auto it = tracks.find(bird["ring"]);
        if (it == tracks.end()) continue;
        const auto read = ReadTrack(it->second.second);
        ASSERT_TRUE(std::holds_alternative<RaceTrack>(read)) << std::get<std::string>(read);
        FlightInput input;
        // Formatted and parsed again because the race file holds the loft as text; the expected
        // figures must use the same rounded position the race command reads.
        input.loft = *ParseCoordinates(FormatCoordinates(it->second.first));
        input.release = ReleaseEntry{kReleasePoint, kRelease};
        const FlightSummary expected = AnalyseFlight(std::get<RaceTrack>(read).records, input);
        if (expected.velocityMetresPerMinute)
            EXPECT_DOUBLE_EQ(bird["velocity_m_per_min"].get<double>(), *expected.velocityMetresPerMinute) << it->first;
        else
            EXPECT_TRUE(bird["velocity_m_per_min"].is_null()) << it->first;
        EXPECT_DOUBLE_EQ(bird["distance_m"].get<double>(), *expected.distanceMetres) << it->first;
        // Every judged bird carries these keys, even where the value is null.
        for (const char* key : {"rank", "ring", "track", "arrived", "arrival", "distance_m", "flying_seconds", "dead_seconds",
                                "velocity_m_per_min", "velocity_yd_per_min", "path_m", "max_cross_track_m", "rests",
                                "behind_winner_m"})
            EXPECT_TRUE(bird.contains(key)) << key;
    }
    // Characters from 19 on follow "YYYY-MM-DDTHH:MM:SS": the Brussels summer offset.
    EXPECT_EQ(birds[0]["arrival"].get<std::string>().substr(19), "+02:00");

    // The CSV beside it agrees with the JSON, bird for bird, and so does the JSON file.
    const std::filesystem::path csvPath = root / "results" / "spring-results.csv";
    // With no --format the run writes the JSON, CSV and HTML results, all three checked below.
    ASSERT_EQ(doc["files"].size(), 3u);
    const auto rows = test::ParseCsv(test::ReadWhole(csvPath));
    // One title row, then one row per bird, in the same order as the JSON.
    ASSERT_EQ(rows.size(), birds.size() + 1);
    // The velocity column is found by its title, not its place.
    const auto velocity = std::find(rows[0].begin(), rows[0].end(), "Velocity (m/min)") - rows[0].begin();
    for (std::size_t i = 0; i < birds.size(); ++i) {
        // The rank column is empty for a bird with no rank.
        EXPECT_EQ(rows[i + 1][0], birds[i]["rank"].is_null() ? "" : std::to_string(birds[i]["rank"].get<int>()));
        EXPECT_EQ(rows[i + 1][1], birds[i]["ring"]);
        // Only birds with a published velocity are compared; ReadDecimal reads the CSV figure back
        // as a number.
        if (!birds[i]["velocity_published"].is_null()) {
            EXPECT_DOUBLE_EQ(ReadDecimal(rows[i + 1][velocity]).value_or(NAN), birds[i]["velocity_published"].get<double>());
        }
    }
    // The ranking printed for people shows the sheet's figures: each ranked bird's line
    // holds its velocity as the CSV writes it.
    const auto shown = Run({"race", (races / "spring.json").string(), "--out", (root / "shown").string()});
    ASSERT_EQ(shown.exitCode, 0) << shown.out << shown.err;
    // Only the three ranked birds have a velocity in the sheet to look for.
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string ring = birds[i]["ring"], figure = rows[i + 1][velocity];
        const auto at = shown.out.find(ring);
        ASSERT_NE(at, std::string::npos) << ring << "\n" << shown.out;
        const auto start = shown.out.rfind('\n', at) + 1;  // npos + 1: the first line
        const std::string line = shown.out.substr(start, shown.out.find('\n', at) - start);
        EXPECT_NE(line.find(figure), std::string::npos) << figure << " in " << line;
    }
    // The saved JSON holds the same birds as the JSON on stdout.
    const json saved = json::parse(test::ReadWhole(root / "results" / "spring-results.json"));
    EXPECT_EQ(saved["birds"], birds);
    // Which judgement this is: the file it was read from, and a moment of this run.
    EXPECT_EQ(doc["race"]["judged_from"], (races / "spring.json").string());
    EXPECT_EQ(saved["race"]["judged_from"], doc["race"]["judged_from"]);
    // judged_at is only checked as a string, since it changes with every run.
    EXPECT_TRUE(doc["race"]["judged_at"].is_string());
    EXPECT_NE(test::ReadWhole(root / "results" / "spring-results.html").find("BE-A"), std::string::npos);
    // The race file itself is left as it was.
    EXPECT_TRUE(std::holds_alternative<Race>(ReadRace(races / "spring.json")));
}

// Flights the simulator flies on a route of its command line, read over the serial path:
// a bird that flies its distance in 50 minutes has a velocity of that distance over 50
// minutes, a rest of 20 minutes on the way adds those 20, a lost bird stays short.
TEST_F(RaceCli, RoutedFlightsReadFromTheLoggerAreJudgedAtTheirRoutesVelocities) {
    const std::string release = "50.1,4.2";  // the race's release point, as the simulator is told
    const GeoPoint releasePoint{50.1, 4.2};
    struct Bird {
        const char* ring;
        const char* loft;        // "LAT,LON"
        double minutesOnTheWing;  // release to loft, rests left out
        std::vector<std::string> more;
        std::optional<double> minutes;  // release to arrival; none: never arrives
    };
    // Each bird's speed is set so it flies its distance in minutesOnTheWing; BE-REST's "--rest
    // 40:20" adds 20 minutes (60 + 20 = 80); BE-LOST is expected to come no closer than its
    // distance less 30 km.
    const std::vector<Bird> birds = {
        {"BE-STRAIGHT", "50.6231,4.7507", 50, {"--nonfix-percent", "0"}, 50},
        {"BE-REST", "50.9012,4.4038", 60, {"--nonfix-percent", "0", "--rest", "40:20"}, 80},
        {"BE-LOST", "50.7345,5.0951", 70, {"--lost-at", "30"}, std::nullopt},
    };
    Race race = MakeRace();
    race.releasePoint = releasePoint;
    race.releaseTime = 1781414100;  // 2026-06-14 07:15 in Brussels
    std::map<std::string, double> distance;
    for (const Bird& bird : birds) {
        const GeoPoint loft = *ParseCoordinates(bird.loft);
        distance[bird.ring] = test::Geodesic(releasePoint, loft);
        // Metres per minute: the distance over the minutes, as text with six decimals.
        const std::string speed = FixedText(distance[bird.ring] / bird.minutesOnTheWing, 6);
        std::vector<std::string> args = {"--fly-from", release, "--fly-to", bird.loft, "--speed", speed,
                                         "--start", "2026-06-14T07:15:00+02:00", "--sn", bird.ring};
        args.insert(args.end(), bird.more.begin(), bird.more.end());
        sim::SimOptions options;
        std::string error;
        ASSERT_TRUE(sim::ParseSimOptions(args, options, error)) << error;
        // Set after parsing, so they take the place of what the options parsed.
        options.config.pacing = false;
        options.config.switchPos = 0;
        // The track of each entry is the archive the read command wrote.
        race.entries.push_back({bird.ring, "", "", {"", FormatCoordinates(loft)}, Download(options.config), {}, {}});
    }
    const std::filesystem::path file = root / "routed.json";
    ASSERT_EQ(WriteRace(race, file), "");

    const auto r = Run({"--json", "race", file.string(), "--out", (root / "results").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const json judged = LastJson(r)["birds"];
    ASSERT_EQ(judged.size(), birds.size());
    for (std::size_t i = 0; i < birds.size(); ++i) {
        const Bird& bird = birds[i];
        const json& b = judged[i];
        SCOPED_TRACE(bird.ring);
        EXPECT_EQ(b["ring"], bird.ring) << "in the order of their velocities";
        EXPECT_DOUBLE_EQ(b["distance_m"].get<double>(), distance[bird.ring]);
        if (bird.minutes) {
            // Whole minutes of flight: 50 is 3000 seconds, 80 is 4800.
            EXPECT_EQ(b["flying_seconds"], *bird.minutes * 60);
            EXPECT_DOUBLE_EQ(b["velocity_m_per_min"].get<double>(), distance[bird.ring] / *bird.minutes);
        } else {
            EXPECT_FALSE(b["arrived"].get<bool>());
            EXPECT_NEAR(b["closest_m"].get<double>(), distance[bird.ring] - 30000, 1);
        }
    }
}

// The ranking in the terminal: owner, loft, arrival and distance beside ring and velocity,
// in columns that line up though an owner's name is Chinese (two columns a character).
TEST_F(RaceCli, TheRankingLinesUpOwnerLoftArrivalAndDistance) {
    const std::filesystem::path races = root / "races";
    std::filesystem::create_directories(races);
    struct Bird {
        const char* ring;
        const char* owner;
        const char* loft;
        double metres;
        double step;
    } birds[] = {
        {"BE-2025-1234567", "J. Peeters", "Home", 80000, 1300},
        {"TW-2025-0042", "\u738b\u5927\u660e", "\u53f0\u5317", 90000, 1250},
        {"NL-7", "\u9673\u5efa\u570b\u8207\u5b50", "Gent", 60000, 1100},
    };
    Race race = MakeRace();
    for (const Bird& b : birds) {
        const GeoPoint loft = Direct(kReleasePoint, 30, b.metres);
        TrackBuilder t(kRelease - 300);
        t.At(kReleasePoint).Stay(4).To(loft, b.step).Stay(5);
        const std::string file = std::string(b.ring) + ".gpx";
        std::ofstream(races / file) << Gpx(t.records);
        race.entries.push_back({b.ring, "", b.owner, {b.loft, FormatCoordinates(loft)}, file, {}, {}});
    }
    ASSERT_EQ(WriteRace(race, races / "lined.json"), "");
    // The layout must hold in both languages.
    for (const char* lang : {"en", "zh-TW"}) {
        const auto r = Run({"--lang", lang, "race", (races / "lined.json").string(), "--format", "csv"});
        ASSERT_EQ(r.exitCode, 0) << lang << r.out << r.err;
        // A JSON run of the same race gives the figures each printed line must hold.
        const auto json = Run({"--json", "race", (races / "lined.json").string(), "--format", "csv"});
        const auto judged = LastJson(json)["birds"];
        std::vector<std::wstring> lines;
        std::istringstream out(r.out);
        for (std::string line; std::getline(out, line);) lines.push_back(FromUtf8(line));
        // The titles are taken from the second line and the birds from the third on.
        ASSERT_GE(lines.size(), 2 + judged.size()) << r.out;
        const std::wstring& head = lines[1];
        for (std::size_t i = 0; i < judged.size(); ++i) {
            const std::wstring& line = lines[2 + i];
            const auto& bird = judged[i];
            // Characters 11 to 18 of the ISO arrival: its local time of day, HH:MM:SS.
            const std::string arrival = bird["arrival"].get<std::string>().substr(11, 8);
            for (const std::string& part : {std::to_string(bird["rank"].get<int>()), bird["ring"].get<std::string>(),
                                            bird["owner"].get<std::string>(), bird["loft"]["name"].get<std::string>(),
                                            arrival, FixedText(bird["distance_m"].get<double>() / 1000, 3),
                                            FixedText(bird["velocity_published"].get<double>(), 3)})
                EXPECT_NE(line.find(FromUtf8(part)), std::wstring::npos) << lang << ": " << part << " in " << r.out;
            // Right-aligned velocity last: every line ends where the titles' line ends; the
            // ring and the arrival stand at the same column on every line.
            auto column = [](const std::wstring& text, const std::wstring& part) {
                // The terminal columns before `part`, with two columns for each wide character.
                return TextWidth(std::wstring_view(text).substr(0, text.find(part)));
            };
            EXPECT_EQ(TextWidth(line), TextWidth(head)) << lang << "\n" << r.out;
            EXPECT_EQ(column(line, FromUtf8(bird["ring"].get<std::string>())),
                      column(lines[2], FromUtf8(judged[0]["ring"].get<std::string>())))
                << lang << "\n" << r.out;
            EXPECT_EQ(column(line, FromUtf8(arrival)),
                      column(lines[2], FromUtf8(judged[0]["arrival"].get<std::string>().substr(11, 8))))
                << lang << "\n" << r.out;
        }
    }
}

TEST_F(RaceCli, BadInputEndsWithItsExitCodeAndNamesTheCause) {
    const std::filesystem::path races = root / "races";
    std::filesystem::create_directories(races);
    // The JSON breaks off inside a string.
    std::ofstream(races / "broken.json") << "{ \"name\": \"half";
    Race early = MakeRace();
    TrackBuilder home(kRelease - 300);
    home.At(kReleasePoint).Stay(4).To(Direct(kReleasePoint, 0, 30000), 1000).Stay(30);
    std::ofstream(races / "t.gpx") << Gpx(home.records);
    // Liberation typed a day late: the bird is home before it.
    early.releaseTime = kRelease + 86400;
    // The bird flies 30 km straight to its loft and stays there, all before the release typed a
    // day late.
    early.entries = {{"BE-1", "", "", {"", FormatCoordinates(Direct(kReleasePoint, 0, 30000))}, "t.gpx", {}, {}}};
    ASSERT_EQ(WriteRace(early, races / "late.json"), "");
    Race fine = early;
    fine.releaseTime = kRelease;
    ASSERT_EQ(WriteRace(fine, races / "fine.json"), "");
    std::ofstream(root / "a-file") << "x";
    // A number too large for a double under a key this version does not know, a key twice.
    std::string overflow = test::ReadWhole(races / "fine.json");
    // An unknown key "club" goes in right after the opening brace, with a number beyond the range
    // of a double.
    overflow.insert(overflow.find('{') + 1, "\n  \"club\": 1e400,");
    std::ofstream(races / "overflow.json") << overflow;
    std::string twice = test::ReadWhole(races / "fine.json");
    // "\"release\": {" is 12 characters, so a second "lat" goes first in the release object.
    twice.insert(twice.find("\"release\": {") + 12, "\"lat\": 1,");
    std::ofstream(races / "twice.json") << twice;

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit;
        const char* says;
    } cases[] = {
        {"not JSON", {"race", (races / "broken.json").string()}, 1, "broken.json"},
        {"1e400", {"race", (races / "overflow.json").string()}, 1, "overflow.json: not a JSON document"},
        {"a key twice", {"race", (races / "twice.json").string()}, 1, "twice.json: release: the key \"lat\" is given twice"},
        {"no such file", {"race", (races / "none.json").string()}, 1, "none.json"},
        {"unknown format", {"race", (races / "fine.json").string(), "--format", "pdf"}, 1, "--format"},
        {"release after every arrival", {"race", (races / "late.json").string()}, 6, "entry 1 (ring BE-1, t.gpx)"},
        {"result folder is a file", {"race", (races / "fine.json").string(), "--out", (root / "a-file").string()}, 5,
         "a-file"},
    };
    for (const auto& c : cases) {
        const auto r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.what << "\n" << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << c.what << "\n" << r.out << r.err;
        // The same case again with --json in front of the command: the same exit code, and ok
        // false.
        auto withJson = c.args;
        withJson.insert(withJson.begin(), "--json");
        const auto j = Run(withJson);
        EXPECT_EQ(j.exitCode, c.exit) << c.what;
        EXPECT_FALSE(LastJson(j)["ok"].get<bool>()) << c.what << j.out;
    }
    // The good race writes its three files, and nothing else beside the race file.
    const auto r = Run({"race", (races / "fine.json").string(), "--format", "csv,html"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(races / "fine-results.csv"));
    EXPECT_TRUE(std::filesystem::exists(races / "fine-results.html"));
    EXPECT_FALSE(std::filesystem::exists(races / "fine-results.json"));
}

// The race file's award rules, as a club writes them: the terminal shows prize, points and
// coefficient after the velocity, the JSON and the CSV carry the same figures with a
// decimal point (this test also runs under a decimal comma), and a bad rule names its key.
TEST_F(RaceCli, TheAwardsOfTheRulesArePrintedAndWritten) {
    const std::filesystem::path races = root / "races";
    std::filesystem::create_directories(races);
    json entries = json::array();
    // Each bird is set a slower step and a loft one kilometre farther (60, 61, 62 and 63 km), so
    // BE-1 ranks first and BE-4 last.
    const double steps[] = {1300, 1200, 1100, 1000};
    for (int i = 0; i < 4; ++i) {
        const GeoPoint loft = Direct(kReleasePoint, 30, 60000 + 1000 * i);
        TrackBuilder t(kRelease - 300);
        t.At(kReleasePoint).Stay(4).To(loft, steps[i]).Stay(5);
        const std::string ring = "BE-" + std::to_string(i + 1);
        std::ofstream(races / (ring + ".gpx")) << Gpx(t.records);
        // Entries written as a club would write them: ring, loft position and track only.
        entries.push_back({{"ring", ring}, {"loft", {{"position", FormatCoordinates(loft)}}}, {"track", ring + ".gpx"}});
    }
    // The rules as text: 40 % of the birds win prizes, linear points from 1000 to 500, and a
    // coefficient multiplier of 100; the release time is given in UTC.
    json file = {{"name", "Club race"},
                 {"release", {{"lat", kReleasePoint.lat}, {"lon", kReleasePoint.lon}, {"time", "2025-06-01T05:00:00Z"}}},
                 {"rules", {{"prizes", "40%"}, {"points", "linear:1000-500"}, {"coefficient", {{"multiplier", 100}}}}},
                 {"entries", entries}};
    std::ofstream(races / "club.json") << file.dump(2);

    // 40 % of 4 birds is 1.6, two prizes; linear points over P = 2: 1000 - 0.5 x 250 and 1000 - 1.5 x 250.
    const struct {
        const char* ring;
        json prize, points;
        double coefficient;
        std::vector<std::string> printed;  // the line's last words
    } want[] = {{"BE-1", 1, 875.0, 25, {"1", "875.00", "25.0000"}},
                {"BE-2", 2, 625.0, 50, {"2", "625.00", "50.0000"}},
                {"BE-3", nullptr, nullptr, 75, {"75.0000"}},
                {"BE-4", nullptr, nullptr, 100, {"100.0000"}}};
    const auto r = Run({"--json", "race", (races / "club.json").string(), "--format", "csv"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const json doc = LastJson(r);
    EXPECT_EQ(doc["race"]["basketed"], 4);
    // Four lofts, since each bird has a loft of its own.
    EXPECT_EQ(doc["race"]["lofts"], 4);
    EXPECT_EQ(doc["race"]["prizes"], 2);
    const auto rows = test::ParseCsv(test::ReadWhole(races / "club-results.csv"));
    ASSERT_EQ(rows.size(), 5u);
    const auto printed = Run({"race", (races / "club.json").string(), "--format", "csv"});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_NE(printed.out.find("Velocity (m/min)  Prize  Points  Coefficient"), std::string::npos) << printed.out;
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const auto& w = want[i];
        const json& bird = doc["birds"][i];
        SCOPED_TRACE(w.ring);
        ASSERT_EQ(bird["ring"], w.ring);
        EXPECT_EQ(bird["prize"], w.prize);
        EXPECT_EQ(bird["points"], w.points);
        EXPECT_EQ(bird["coefficient"], w.coefficient);
        // Prize, points and coefficient are the last three columns of the bird's row.
        const std::vector<std::string> csv(rows[i + 1].end() - 3, rows[i + 1].end());
        // An empty field for no prize or points; points with two decimals and the coefficient with
        // four, as printed.
        EXPECT_EQ(csv, (std::vector<std::string>{w.prize.is_null() ? "" : std::to_string(w.prize.get<int>()),
                                                 w.points.is_null() ? "" : FixedText(w.points.get<double>(), 2),
                                                 FixedText(w.coefficient, 4)}));
        const auto at = printed.out.find(w.ring);
        ASSERT_NE(at, std::string::npos) << printed.out;
        // The bird's printed line from its ring on, split into words; its last words must be the
        // awards.
        std::istringstream line(printed.out.substr(at, printed.out.find('\n', at) - at));
        std::vector<std::string> words{std::istream_iterator<std::string>(line), std::istream_iterator<std::string>()};
        ASSERT_GE(words.size(), w.printed.size());
        EXPECT_EQ(std::vector<std::string>(words.end() - static_cast<std::ptrdiff_t>(w.printed.size()), words.end()), w.printed);
    }

    // A linear rule with only one figure is refused, and the error names the key.
    file["rules"]["points"] = "linear:1000";
    std::ofstream(races / "club.json", std::ios::trunc) << file.dump(2);
    const auto bad = Run({"race", (races / "club.json").string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("rules.points"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace wing
