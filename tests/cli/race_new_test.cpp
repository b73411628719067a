// race new: the race file the command line writes holds what was typed and what the
// settings give (the loft's position, the arrival radius), every track is read before
// anything is written, and each bad argument ends with exit 1 and no file.

#include <fstream>

#include "archive/download_archive.h"
#include "cli/cli_rig.h"
#include "logger-sim/flight_log.h"
#include "race/race_file.h"
#include "support/files.h"

namespace wing::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A track another logger could have written: two points ten minutes apart, each with a time, so it
// reads as a track, unlike the point with no time that the failing cases write.
constexpr char kGpx[] = R"(<?xml version="1.0"?>
<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>
<trkpt lat="47.95" lon="2.0"><time>2026-06-13T05:20:00Z</time></trkpt>
<trkpt lat="48.10" lon="2.2"><time>2026-06-13T05:30:00Z</time></trkpt>
</trkseg></trk></gpx>
)";

// Every test starts from the same settings and two readable tracks in the tracks folder: a
// simulator archive and a GPX file.
class RaceNew : public CliRig {
protected:
    void SetUp() override {
        CliRig::SetUp();
        // The settings give the loft named Home and an arrival radius of 80; race new copies both
        // into the race file, so the first test can check them there.
        WriteIni(1, 40, "[Flight]\nLoft=50.846667, 4.352500\nLoftName=Home\nArrivalRadius=80\n");
        tracks = root / "tracks";
        fs::create_directories(tracks);
        ArchivedDownload download;
        download.serial = L"WG1507A0042";
        download.downloadedUtc = 1781400000;
        // The archive holds the simulator's default flight under a fixed serial and download time,
        // so it always reads as a track.
        for (const auto& slot : sim::GenerateFlightLog(sim::FlightSpec{})) download.rawSlots.push_back(slot);
        archive = tracks / "bird.wing";
        std::ofstream(archive, std::ios::binary) << EncodeArchive(download);
        gpx = tracks / "other.gpx";
        std::ofstream(gpx) << kGpx;
    }
    // Every option race new needs, with defaults that are valid, so each failing case changes just
    // one of release, zone or time; `extra` goes after the zone and usually carries the tracks.
    std::vector<std::string> Made(std::vector<std::string> extra, const std::string& release = "47.902964, 1.909251",
                                  const std::string& zone = "Europe/Brussels",
                                  const std::string& time = "2026-06-13 07:15") const {
        std::vector<std::string> args{"race", "new", "--name", "Club race", "--release", release,
                                      "--release-time", time, "--zone", zone};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // Where race new writes when there is no --out: the races folder in the drive's GPSLOG folder,
    // under the race's name.
    fs::path races() const { return drive / "GPSLOG" / "races"; }

    fs::path tracks, archive, gpx;
};

TEST_F(RaceNew, WritesTheRaceWithTheSettingsLoftAndEveryTrack) {
    // "home" is typed in lower case, yet the entry is expected to carry the name as the settings
    // spell it, "Home".
    const auto r = Run(Made({"--json", "--loft", "home", "--dead-time", "sun:60", archive.string(), gpx.string()}));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // With no --out the file is named after --name, space included.
    const fs::path file = races() / "Club race.json";
    const json doc = LastJson(r);
    EXPECT_EQ(doc["race"], file.string());
    EXPECT_EQ(doc["entries"], 2);

    auto read = ReadRace(file);
    ASSERT_TRUE(std::holds_alternative<Race>(read)) << std::get<std::string>(read);
    const Race& race = std::get<Race>(read);
    EXPECT_EQ(race.name, "Club race");
    EXPECT_EQ(race.zone, "Europe/Brussels");
    EXPECT_EQ(race.releaseTime, 1781327700);  // 07:15 in Brussels is 05:15 UTC
    EXPECT_EQ(race.releasePoint.lat, 47.902964);
    // "sun:60" reads as the Sun kind, with 60 in the last field and the two others zero.
    EXPECT_EQ(race.rules.deadTime, (DeadTimeRule{DeadTimeRule::Kind::Sun, 0, 0, 60}));
    EXPECT_EQ(race.rules.arrivalRadiusMetres, 80);
    ASSERT_EQ(race.entries.size(), 2u);
    // The named loft keeps the position it has now, so the file judges alike elsewhere.
    EXPECT_EQ(race.entries[0].loft, (RaceLoft{"Home", "50.846667, 4.352500"}));
    EXPECT_EQ(race.entries[0].track, archive);
    EXPECT_EQ(race.entries[1].track, gpx);
}

TEST_F(RaceNew, TracksBesideTheRaceFileAreKeptRelative) {
    const fs::path file = tracks / "race.json";
    // The race file goes into the same folder as the archive, and the loft is given as text in
    // degrees and minutes.
    const auto r = Run(Made({"--loft-at", "N50 51.000 E4 21.150", "--out", file.string(), archive.string()}));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Race written: " + file.string() + " (1 birds)"), std::string::npos) << r.out;
    const Race race = std::get<Race>(ReadRace(file));
    // The track is stored relative to the race file's folder, so the folder can be moved whole.
    EXPECT_EQ(race.entries[0].track, fs::path("bird.wing"));
    EXPECT_EQ(race.entries[0].loft, (RaceLoft{"", "N50 51.000 E4 21.150"}));
}

// Each case must end with exit 1, a JSON answer with ok false and a message holding `said`, and no
// races folder.
TEST_F(RaceNew, BadArgumentsWriteNothing) {
    // A track point with no time, which cannot be read as a track.
    std::ofstream(tracks / "no-time.gpx") << "<gpx version=\"1.1\"><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>";
    const std::string a = archive.string();
    struct Case {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"race", "new", "--release", "47.9, 1.9", "--release-time", "2026-06-13 07:15", a}, "--name"},
        {Made({}), "track"},
        {Made({"--loft-at", "95, 200", a}), "95, 200"},
        {Made({"--loft", "Nowhere", a}), "Nowhere"},
        {Made({"--dead-time", "dusk", a}), "--dead-time"},
        {Made({a}, "47.9, 1.9", "Mars/Olympus"), "Mars/Olympus"},
        {Made({a}, "north"), "north"},
        {Made({a}, "47.9, 1.9", "Europe/Brussels", "13.06.2026 07:15"), "--release-time: not a date and time"},
        // The clocks skipped 02:30 that night.
        {Made({a}, "47.9, 1.9", "Europe/Brussels", "2026-03-29 02:30"), "--release-time: not one moment in Europe/Brussels"},
        {Made({a}, "47.9, 1.9", "Europe/Brussels", "1969-06-13 07:15"), "--release-time: before 1970"},
        {Made({a}, "47.9, 1.9", "Europe/Brussels", "2026-06-13 07:15+24:00"), "+24:00 is beyond"},
        // Not one track can be read: no race.
        {Made({(tracks / "gone.wing").string()}), "gone.wing: missing"},
        {Made({(tracks / "no-time.gpx").string()}), "no-time.gpx: track point 1"},
    };
    // --json goes after the other arguments, so the command must take it anywhere on the line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        auto args = c.args;
        args.push_back("--json");
        const auto r = Run(args);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        const json doc = LastJson(r);
        EXPECT_EQ(doc["ok"], false);
        EXPECT_NE(doc.value("message", std::string()).find(c.said), std::string::npos) << r.out;
    }
    // The first case has no --name and no case gives --out, so every race file would go to
    // races(); that folder not existing proves nothing was written.
    EXPECT_FALSE(fs::exists(races()));
}

// One track that cannot be read does not stop the club's race: it is named and left out.
TEST_F(RaceNew, ATrackThatCannotBeReadIsLeftOutAndNamed) {
    // A track that cannot be read, a missing one and two good ones: when some track can be read,
    // the race is written with the rest.
    std::ofstream(tracks / "no-time.gpx") << "<gpx version=\"1.1\"><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>";
    const auto r = Run(Made({"--loft", "Home", archive.string(), (tracks / "no-time.gpx").string(), gpx.string(),
                             (tracks / "gone.wing").string()}));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The reason names the file, the track point and its line.
    EXPECT_NE(r.err.find("no-time.gpx: track point 1 (line 1): no time"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("gone.wing: missing"), std::string::npos) << r.err;
    const Race race = std::get<Race>(ReadRace(races() / "Club race.json"));
    ASSERT_EQ(race.entries.size(), 2u);
    EXPECT_EQ(race.entries[0].track, archive);
    EXPECT_EQ(race.entries[1].track, gpx);

    // The same with --json: the count of entries written and each file left out, with its reason.
    const auto j = Run(Made({"--json", "--loft", "Home", "--out", (root / "second.json").string(), archive.string(),
                             (tracks / "gone.wing").string()}));
    ASSERT_EQ(j.exitCode, 0) << j.out << j.err;
    const json doc = LastJson(j);
    EXPECT_EQ(doc["entries"], 1);
    ASSERT_EQ(doc["left_out"].size(), 1u);
    EXPECT_NE(doc["left_out"][0].get<std::string>().find("gone.wing: missing"), std::string::npos);
}

// A file name typed with control characters is shown escaped, never sent to the terminal.
TEST_F(RaceNew, ControlCharactersInTheFileNameAreShownEscaped) {
    // The name holds an ESC sequence that clears the screen and a BEL, both of which a terminal
    // would act on.
    const fs::path file = root / "race\x1b[2J\x07.json";
    const auto r = Run(Made({"--loft", "Home", "--out", file.string(), archive.string()}));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
    // Shown as hex escapes with upper-case digits.
    EXPECT_NE(r.out.find("race\\x1B[2J\\x07.json"), std::string::npos) << r.out;
    // The second run fails because the file exists now, and its error on stderr escapes the name
    // too.
    const auto again = Run(Made({"--loft", "Home", "--out", file.string(), archive.string()}));
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err.find('\x1b'), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("race\\x1B[2J\\x07.json"), std::string::npos) << again.err;
}

TEST_F(RaceNew, AnExistingRaceFileIsNeverReplaced) {
    ASSERT_EQ(Run(Made({archive.string()})).exitCode, 0);
    const fs::path file = races() / "Club race.json";
    const std::string before = ReadWhole(file);
    // Other options and another track do not matter: a race file of that name is refused and its
    // bytes stay the same.
    const auto again = Run(Made({"--dead-time", "21:30-05:00", gpx.string()}));
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    EXPECT_EQ(ReadWhole(file), before);

    // A folder that cannot be made: exit 5, the files not written.
    const auto blocked = Run(Made({"--out", (archive / "race.json").string(), archive.string()}));
    EXPECT_EQ(blocked.exitCode, 5) << blocked.err;
}

}  // namespace
}  // namespace wing::test
