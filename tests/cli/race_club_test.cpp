// The club file on the command line: race new fills each track's ring, owner and loft from
// its logger's serial, race add puts a late track on the bird's entry, an entry naming
// only its owner is judged at that member's loft, and clock times that cannot be read
// leave the race file as it was, naming the file and line.

#include <fstream>

#include "archive/download_archive.h"
#include "cli/cli_rig.h"
#include "flight/coordinates.h"
#include "logger-sim/flight_log.h"
#include "race/club.h"
#include "race/race_file.h"
#include "race/race_fixture.h"
#include "support/files.h"

namespace wing::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::int64_t kRelease = 1781327700;  // 2026-06-13 05:15 UTC, 07:15 in Brussels
constexpr char kPeetersLoft[] = "50.846667, 4.352500";

class RaceClub : public CliRig {
protected:
    void SetUp() override {
        CliRig::SetUp();
        WriteIni(1, 40, "[Flight]\nLoft=50.5, 4.5\nLoftName=Home\n");
        tracks = root / "tracks";
        fs::create_directories(tracks);
        blue = Archive("blue.wing", L"WG1507A0042");
        red = Archive("red.wing", L"WG2");
        gpx = tracks / "other.gpx";
        std::ofstream(gpx) << GpxOf(TrackBuilder(kRelease).At({47.95, 2.0}).At({48.1, 2.2}).records);

        Club club;
        club.members.push_back({"J. Peeters", kPeetersLoft, {{"BE-2025-1234567", "Blue", "WG1507A0042"}}});
        club.members.push_back({"M. Claes", "N50 51.000 E4 21.150", {{"BE-2025-7654321", "Red", "wg2"}}});
        clubFile = drive / "GPSLOG" / "club.json";  // where the log folder keeps it by default
        EXPECT_EQ(WriteClub(club, clubFile), "");
    }
    fs::path Archive(const std::string& name, const std::wstring& serial) const {
        ArchivedDownload download;
        download.serial = serial;
        download.downloadedUtc = 1781400000;
        for (const auto& slot : sim::GenerateFlightLog(sim::FlightSpec{})) download.rawSlots.push_back(slot);
        const fs::path path = tracks / name;
        std::ofstream(path, std::ios::binary) << EncodeArchive(download);
        return path;
    }
    // A race file of one bird, BE-9, at the loft of the settings.
    fs::path OneBirdRace() const {
        Race race = test::OneBirdRace({47.902964, 1.909251}, kRelease, "BE-9");
        race.zone = "Europe/Brussels";
        race.entries[0].loft = {"", "50.5, 4.5"};
        race.entries[0].track = gpx;
        const fs::path file = root / "race.json";
        EXPECT_EQ(WriteRace(race, file), "");
        return file;
    }
    static Race Read(const fs::path& file) {
        auto read = ReadRace(file);
        EXPECT_TRUE(std::holds_alternative<Race>(read)) << std::get<std::string>(read);
        return read.index() == 0 ? std::get<Race>(read) : Race{};
    }

    fs::path tracks, blue, red, gpx, clubFile;
};

TEST_F(RaceClub, RaceNewFillsEachKnownLoggersBirdFromTheClub) {
    const fs::path file = root / "new.json";
    const auto r = Run({"race", "new", "--name", "Club race", "--release", "47.902964, 1.909251", "--release-time",
                        "2026-06-13 07:15", "--zone", "Europe/Brussels", "--loft-at", "51, 5", "--out", file.string(),
                        blue.string(), gpx.string(), red.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const Race race = Read(file);
    ASSERT_EQ(race.entries.size(), 3u);
    const RaceEntry expected[] = {
        {"BE-2025-1234567", "Blue", "J. Peeters", {"", kPeetersLoft}, "tracks/blue.wing", {}, {}},
        // A logger the club does not know: the loft given, as without a club.
        {"", "", "", {"", "51, 5"}, "tracks/other.gpx", {}, {}},
        {"BE-2025-7654321", "Red", "M. Claes", {"", "N50 51.000 E4 21.150"}, "tracks/red.wing", {}, {}},
    };
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(race.entries[i], expected[i]) << "entry " << i + 1;

    // A club file named that cannot be read stops the run before anything is written.
    const auto bad = Run({"--json", "race", "new", "--name", "Other", "--release", "47.9, 1.9", "--release-time",
                          "2026-06-13 07:15", "--club", (root / "none.json").string(), blue.string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(LastJson(bad)["error"], "bad-club");
    EXPECT_NE(LastJson(bad)["message"].get<std::string>().find("none.json"), std::string::npos) << bad.out;
    EXPECT_FALSE(fs::exists(drive / "GPSLOG" / "races"));
}

TEST_F(RaceClub, RaceAddPutsTracksOnTheirBirdsAndSaysWhatChanged) {
    const fs::path file = OneBirdRace();
    const auto added = Run({"--json", "race", "add", file.string(), blue.string()});
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    const json doc = LastJson(added);
    EXPECT_EQ(doc["written"], true);
    ASSERT_EQ(doc["changes"].size(), 1u);
    EXPECT_EQ(doc["changes"][0]["change"], "added");
    EXPECT_EQ(doc["changes"][0]["entry"], 2);
    EXPECT_EQ(doc["changes"][0]["ring"], "BE-2025-1234567");
    Race race = Read(file);
    ASSERT_EQ(race.entries.size(), 2u);
    EXPECT_EQ(race.entries[1], (RaceEntry{"BE-2025-1234567", "Blue", "J. Peeters", {"", kPeetersLoft}, "tracks/blue.wing", {}, {}}));

    // The same logger read again later: the bird's entry takes the new file, shown old -> new.
    const fs::path again = Archive("blue-again.wing", L"WG1507A0042");
    const auto updated = Run({"race", "add", file.string(), again.string()});
    ASSERT_EQ(updated.exitCode, 0) << updated.out << updated.err;
    EXPECT_NE(updated.out.find("updated entry 2 (ring BE-2025-1234567, blue-again.wing): track tracks/blue.wing -> tracks/blue-again.wing"),
              std::string::npos)
        << updated.out;
    race = Read(file);
    ASSERT_EQ(race.entries.size(), 2u);
    EXPECT_EQ(race.entries[1].track, fs::path("tracks/blue-again.wing"));

    // Nothing new: the file is left as it is.
    const std::string before = ReadWhole(file);
    const auto same = Run({"--json", "race", "add", file.string(), again.string()});
    ASSERT_EQ(same.exitCode, 0) << same.out;
    EXPECT_EQ(LastJson(same)["written"], false);
    EXPECT_EQ(LastJson(same)["changes"][0]["change"], "unchanged");
    EXPECT_EQ(ReadWhole(file), before);
}

// Clock times from a clock's export (semicolons, a BOM, CR LF) and then a correction typed
// with commas: the race file holds each time, a ring written another way updates its entry,
// new rings come in with what the club knows, and each change is said old -> new.
TEST_F(RaceClub, ClockTimesComeInFromACsvFile) {
    const fs::path file = OneBirdRace();
    const fs::path clock = root / "clock.csv";
    std::ofstream(clock, std::ios::binary) << "\xEF\xBB\xBFring;arrival;owner\r\n"
                                              "be 9;11:02:40;\r\n"
                                              "BE-2025-7654321;2026-06-13 11:05:12;\r\n"
                                              "NL-1;11:10;J. Peeters\r\n";
    const auto r = Run({"--json", "race", "add", file.string(), "--csv", clock.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const json doc = LastJson(r);
    ASSERT_EQ(doc["changes"].size(), 3u);
    EXPECT_EQ(doc["changes"][0]["change"], "updated");
    EXPECT_EQ(doc["changes"][0]["source"], clock.string() + " line 2");
    EXPECT_EQ(doc["changes"][0]["fields"], json::parse(R"([{"key": "arrival", "before": null, "after": "2026-06-13T11:02:40+02:00"}])"));
    EXPECT_EQ(doc["changes"][1]["change"], "added");
    EXPECT_EQ(doc["changes"][2]["change"], "added");

    Race race = Read(file);
    ASSERT_EQ(race.entries.size(), 3u);
    EXPECT_EQ(race.entries[0].ring, "BE-9");
    EXPECT_EQ(race.entries[0].arrival, kRelease + 3 * 3600 + 47 * 60 + 40);
    EXPECT_EQ(race.entries[1], (RaceEntry{"BE-2025-7654321", "Red", "M. Claes", {"", "N50 51.000 E4 21.150"}, "",
                                          kRelease + 3 * 3600 + 50 * 60 + 12, {}}));
    EXPECT_EQ(race.entries[2], (RaceEntry{"NL-1", "", "J. Peeters", {"", kPeetersLoft}, "", kRelease + 3 * 3600 + 55 * 60, {}}));
    const json written = json::parse(ReadWhole(file));
    EXPECT_EQ(written["entries"][0]["arrival"], "2026-06-13T11:02:40+02:00");
    EXPECT_FALSE(written["entries"][1].contains("track"));

    // A correction after a protest, typed with commas: only that time changes.
    std::ofstream(root / "fix.csv") << "Ring,Arrival\nBE-2025-7654321,11:05:02\n";
    const auto fix = Run({"race", "add", file.string(), "--csv", (root / "fix.csv").string()});
    ASSERT_EQ(fix.exitCode, 0) << fix.out << fix.err;
    EXPECT_NE(fix.out.find("arrival 2026-06-13T11:05:12+02:00 -> 2026-06-13T11:05:02+02:00"), std::string::npos) << fix.out;
    race = Read(file);
    EXPECT_EQ(race.entries[1].arrival, kRelease + 3 * 3600 + 50 * 60 + 2);
    EXPECT_EQ(race.entries[1].owner, "M. Claes");
    EXPECT_EQ(race.entries[2].arrival, kRelease + 3 * 3600 + 55 * 60);
}

TEST_F(RaceClub, RaceAddThatCannotBeDoneWritesNothing) {
    const fs::path file = OneBirdRace();
    const std::string before = ReadWhole(file);
    const fs::path noLogger = tracks / "no-logger.gpx";
    std::ofstream(noLogger) << GpxOf(TrackBuilder(kRelease).At({47.95, 2.1}).At({48.1, 2.3}).records);
    auto csv = [&](const std::string& name, const std::string& text) {
        std::ofstream(root / name, std::ios::binary) << text;
        return (root / name).string();
    };
    struct Case {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"race", "add", file.string()}, "--csv FILE, or tracks"},
        {{"race", "add", file.string(), (tracks / "gone.wing").string()}, "gone.wing: missing"},
        // A bird the club does not know, with no loft: nowhere to judge it at.
        {{"race", "add", file.string(), blue.string(), noLogger.string()}, "no-logger.gpx: no loft"},
        {{"race", "add", file.string(), "--club", (root / "none.json").string(), blue.string()}, "none.json"},
        // Clock times: a missing column, a time that is no time, a ring twice, each naming
        // the file and line; the semicolon file with a BOM as a spreadsheet writes it.
        {{"race", "add", file.string(), "--csv", csv("a.csv", "ring,owner\nBE-9,A\n")}, "a.csv: line 1: no column \"arrival\""},
        {{"race", "add", file.string(), "--csv", csv("b.csv", "\xEF\xBB\xBFring;arrival\r\nBE-9;11:00\r\nBE-8;noon\r\n")},
         "b.csv: line 3 (ring BE-8): arrival: "},
        {{"race", "add", file.string(), "--csv", csv("c.csv", "ring,arrival\nBE-7,11:00\nbe 7,11:01\n")},
         "c.csv: line 3: the ring be 7 again (line 2)"},
        {{"race", "add", file.string(), "--csv", (root / "gone.csv").string()}, "gone.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        auto args = c.args;
        args.push_back("--json");
        const auto r = Run(args);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        const json doc = LastJson(r);
        EXPECT_EQ(doc["ok"], false);
        EXPECT_NE(doc.value("message", std::string()).find(c.said), std::string::npos) << r.out;
        EXPECT_EQ(ReadWhole(file), before);
    }
    // And in words, on stderr.
    const auto words = Run({"race", "add", file.string(), "--csv", (root / "a.csv").string()});
    EXPECT_EQ(words.exitCode, 1);
    EXPECT_NE(words.err.find("Nothing was added, because of this: " + (root / "a.csv").string() + ": line 1: no column"),
              std::string::npos)
        << words.err;
}

// An entry that names only its owner flies to the member's loft of the club file (the
// default one, or --club); without that member the bird is named and not judged.
TEST_F(RaceClub, AnOwnerWithoutALoftIsJudgedAtTheMembersLoft) {
    const GeoPoint release{50.0, 4.0};
    const GeoPoint loft = Direct(release, 30, 40000);
    std::ofstream(tracks / "home.gpx") << GpxOf(TrackBuilder(kRelease - 120).At(release).Stay(1).To(loft, 1000).Stay(3).records);
    Race race = test::OneBirdRace(release, kRelease, "BE-1");
    race.entries[0] = {"BE-1", "", "j. peeters", {}, "tracks/home.gpx", {}, {}};
    const fs::path file = root / "owners.json";
    ASSERT_EQ(WriteRace(race, file), "");
    Club club;
    club.members.push_back({"J. Peeters", FormatCoordinates(loft), {}});
    ASSERT_EQ(WriteClub(club, clubFile), "");

    const auto judged = Run({"--json", "race", file.string(), "--format", "json"});
    ASSERT_EQ(judged.exitCode, 0) << judged.out << judged.err;
    const json bird = LastJson(judged)["birds"][0];
    EXPECT_EQ(bird["problem"], nullptr);
    EXPECT_EQ(bird["rank"], 1);
    EXPECT_NEAR(bird["loft"]["lat"].get<double>(), loft.lat, 1e-6);
    EXPECT_NEAR(bird["loft"]["lon"].get<double>(), loft.lon, 1e-6);
    EXPECT_NEAR(bird["distance_m"].get<double>(), 40000, 0.5);

    Club other;
    other.members.push_back({"M. Claes", "51, 5", {}});
    ASSERT_EQ(WriteClub(other, root / "other.json"), "");
    const auto stranger = Run({"--json", "race", file.string(), "--format", "json", "--club", (root / "other.json").string()});
    EXPECT_EQ(stranger.exitCode, 6) << stranger.out;
    EXPECT_EQ(LastJson(stranger)["birds"][0]["problem"],
              "entry 1 (ring BE-1, home.gpx): it names no loft, and the club file has no member \"j. peeters\"");
}

}  // namespace
}  // namespace wing::test
