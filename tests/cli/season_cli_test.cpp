// wing-utility-cli season: two races from GPX tracks judged as their own process; the
// season's figures are the races' own, the files written read back as printed, and a
// season naming a missing race writes nothing.

#include <gtest/gtest.h>

#include <fstream>

#include "cli/cli_rig.h"
#include "cli/commands.h"
#include "platform/numbers.h"
#include "race/race_file.h"
#include "race/race_fixture.h"
#include "support/files.h"

namespace wing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test::Direct;
using test::TrackBuilder;

constexpr std::int64_t kFirst = 1781414100;  // 2026-06-14 07:15 in Brussels
constexpr std::int64_t kWeek = 7 * 24 * 3600;
const GeoPoint kRelease{49.5, 3.0};

class SeasonCli : public test::CliRig {
protected:
    // A race of two birds from GPX tracks: BE-1 to a loft 80 km away, the other 60 km away,
    // flying `metresPerFix[i]` a minute.
    void WriteRace(const std::string& name, std::int64_t release, const std::string& secondRing,
                   const std::vector<double>& metresPerFix) {
        const GeoPoint lofts[] = {Direct(kRelease, 20, 80000), Direct(kRelease, 40, 60000)};
        Race race;
        race.name = name;
        race.releasePoint = kRelease;
        race.releaseTime = release;
        race.zone = "Europe/Brussels";
        const std::string rings[] = {"BE-1", secondRing};
        for (int i = 0; i < 2; ++i) {
            TrackBuilder track(release - 300);
            track.At(kRelease).Stay(4).To(lofts[i], metresPerFix[i]).Stay(5);
            const std::string gpx = name + "-" + std::to_string(i) + ".gpx";
            std::ofstream(folder / gpx) << test::GpxOf(track.records);
            race.entries.push_back({rings[i], "", i == 0 ? "Jan" : "Piet", {"", FormatCoordinates(lofts[i])}, gpx, {}, {}});
        }
        ASSERT_EQ(wing::WriteRace(race, folder / (name + ".json")), "");
    }
    fs::path folder;
};

TEST_F(SeasonCli, TheStandingsHoldTheRacesOwnFiguresAndTheFilesReadBackAsPrinted) {
    folder = root / "club";
    fs::create_directories(folder);
    WriteRace("first", kFirst, "NL-2", {1300, 1100});
    WriteRace("second", kFirst + kWeek, "nl 2", {1000, 1200});  // the second bird's ring written another way
    std::ofstream(folder / "season.json") << R"({"name": "Old birds", "races": ["first.json", "second.json"],
        "championships": [{"name": "Fastest", "kind": "speed", "min_races": 2},
                          {"name": "Loft", "kind": "loft", "nominated": 1}]})";

    const auto r = Run({"--json", "season", (folder / "season.json").string(), "--out", (root / "out").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const json doc = LastJson(r);
    ASSERT_TRUE(doc.is_object()) << r.out;
    EXPECT_TRUE(doc["ok"].get<bool>());

    // Each race's own judgement, as `race` prints it.
    std::map<std::string, std::vector<json>> birds;  // ring as written in the first race -> its two results
    for (const char* name : {"first", "second"}) {
        const auto race = Run({"--json", "race", (folder / (std::string(name) + ".json")).string(), "--out",
                               (root / "races").string()});
        ASSERT_EQ(race.exitCode, 0) << race.out << race.err;
        const json judged = LastJson(race);
        for (const json& bird : judged["birds"])
            birds[bird["ring"].get<std::string>() == "nl 2" ? "NL-2" : bird["ring"].get<std::string>()].push_back(bird);
    }

    // Speed: distance over flying time summed over both races, not the mean of the velocities;
    // each race's figure its published velocity.
    const json& speed = doc["championships"][0];
    EXPECT_EQ(speed["name"], "Fastest");
    EXPECT_EQ(speed["kind"], "speed");
    EXPECT_EQ(speed["unit"], "m/min");
    ASSERT_EQ(speed["standings"].size(), 2u) << speed.dump();
    for (const json& line : speed["standings"]) {
        const auto& mine = birds.at(line["ring"].get<std::string>());
        ASSERT_EQ(mine.size(), 2u);
        const double metres = mine[0]["distance_m"].get<double>() + mine[1]["distance_m"].get<double>();
        const double minutes = (mine[0]["flying_seconds"].get<double>() + mine[1]["flying_seconds"].get<double>()) / 60;
        EXPECT_NEAR(line["total"].get<double>(), metres / minutes, 0.0005) << line["ring"];
        for (int i = 0; i < 2; ++i)
            EXPECT_DOUBLE_EQ(line["races"][i]["value"].get<double>(), mine[static_cast<std::size_t>(i)]["velocity_published"].get<double>());
        EXPECT_TRUE(line["flags"].empty());
    }
    EXPECT_EQ(speed["standings"][0]["place"], 1);
    EXPECT_EQ(speed["standings"][1]["place"], 2);
    // The loft: a line per member, its figure each race (no prizes: no points yet).
    const json& loft = doc["championships"][1];
    EXPECT_EQ(loft["kind"], "loft");
    ASSERT_EQ(loft["standings"].size(), 2u);
    EXPECT_FALSE(loft["standings"][0].contains("ring"));
    EXPECT_EQ(loft["standings"][0]["total"], 0.0);
    EXPECT_EQ(loft["standings"][0]["place"], 1);
    EXPECT_EQ(loft["standings"][1]["place"], 1);

    // The files: the JSON as printed, the CSV line for line with it.
    ASSERT_EQ(doc["files"].size(), 3u);
    const json saved = json::parse(test::ReadWhole(root / "out" / "season-standings.json"));
    EXPECT_EQ(saved["championships"], doc["championships"]);
    EXPECT_EQ(saved["season"], doc["season"]);
    const auto rows = test::ParseCsv(test::ReadWhole(root / "out" / "season-standings.csv"));
    ASSERT_EQ(rows.size(), 1u + 2 + 2);
    EXPECT_EQ(rows[0][7], "1 first");
    for (std::size_t i = 0; i < 2; ++i) {
        const json& line = speed["standings"][i];
        EXPECT_EQ(rows[1 + i][0], "Fastest");
        EXPECT_EQ(rows[1 + i][2], line["ring"]);
        EXPECT_EQ(ReadDecimal(rows[1 + i][5]), line["total"].get<double>());
        EXPECT_EQ(ReadDecimal(rows[1 + i][7]), line["races"][0]["value"].get<double>());
    }
    EXPECT_NE(test::ReadWhole(root / "out" / "season-standings.html").find("NL-2"), std::string::npos);

    // For people: each bird's line holds its total as the files write it.
    const auto shown = Run({"season", (folder / "season.json").string(), "--format", "json", "--out", (root / "shown").string()});
    ASSERT_EQ(shown.exitCode, 0) << shown.out << shown.err;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string ring = rows[1 + i][2];
        const auto at = shown.out.find("  " + ring + "  ");
        ASSERT_NE(at, std::string::npos) << ring << "\n" << shown.out;
        const std::string line = shown.out.substr(at, shown.out.find('\n', at) - at);
        EXPECT_NE(line.find(rows[1 + i][5]), std::string::npos) << line;
    }
    EXPECT_EQ(test::FilesUnder(root / "shown").size(), 1u);
}

// Three races of four clocked birds to one loft, so the clock alone ranks them: one prize per
// two birds basketed, FCI points, coefficients x1000 over the birds basketed. A misses the
// third race, C's ring is written "be 3" there and D is entered under Kees.
TEST_F(SeasonCli, ChampionshipsOfClockedRacesAreCountedFromTheRaceFilesAsByHand) {
    folder = root / "club";
    fs::create_directories(folder);
    const std::string loft = FormatCoordinates(Direct(kRelease, 30, 100000));
    // The birds in the entries' order, each with its minutes on the wing and its nominated place.
    struct Bird {
        const char* ring;
        const char* owner;
        int minutes;
        int nominated;  // 0: none
    };
    auto race = [&](const std::string& name, std::int64_t release, const std::vector<Bird>& birds) {
        std::string entries;
        for (const Bird& b : birds)
            entries += std::string(entries.empty() ? "" : ",\n") + "{\"ring\": \"" + b.ring + "\", \"owner\": \"" + b.owner +
                       "\", \"loft\": {\"position\": \"" + loft + "\"}, \"arrival\": \"" + cli::UtcTimeText(release + b.minutes * 60) +
                       "\"" + (b.nominated ? ", \"nominated\": " + std::to_string(b.nominated) : std::string()) + "}";
        std::ofstream(folder / (name + ".json"))
            << "{\"name\": \"" << name << "\", \"release\": {\"lat\": " << FixedText(kRelease.lat, 6)
            << ", \"lon\": " << FixedText(kRelease.lon, 6) << ", \"time\": \"" << cli::UtcTimeText(release) << "\"},\n"
            << "\"rules\": {\"prizes\": \"1:2\", \"points\": \"fci\", \"coefficient\": {\"multiplier\": 1000}},\n"
            << "\"entries\": [" << entries << "]}\n";
    };
    race("r1", kFirst, {{"BE-1", "Jan", 80, 2}, {"BE-2", "Jan", 85, 1}, {"BE-3", "Piet", 90, 0}, {"BE-4", "Piet", 95, 0}});
    race("r2", kFirst + kWeek, {{"BE-1", "Jan", 85, 0}, {"BE-2", "Jan", 99, 0}, {"BE-3", "Piet", 80, 0}, {"BE-4", "Piet", 90, 0}});
    race("r3", kFirst + 2 * kWeek, {{"BE-2", "Jan", 95, 0}, {"be 3", "Piet", 90, 0}, {"BE-4", "Kees", 85, 0}});
    std::ofstream(folder / "season.json") << R"({"name": "Old birds", "races": ["r1.json", "r2.json", "r3.json"],
        "championships": [{"name": "Points", "kind": "ace", "by": "points", "best": 2},
                          {"name": "Coefficient", "kind": "ace", "by": "coefficient", "best": 2, "min_prizes": 2},
                          {"name": "Loft", "kind": "loft", "nominated": 1}]})";

    const auto r = Run({"--json", "season", (folder / "season.json").string(), "--format", "json", "--out", (root / "out").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const json doc = LastJson(r);
    auto placing = [&](std::size_t c) {
        std::vector<std::string> out;
        for (const json& l : doc["championships"][c]["standings"])
            out.push_back(std::to_string(l["place"].get<int>()) + " " + l.value("ring", l["owner"].get<std::string>()) + " " +
                          FixedText(l["total"].get<double>(), 4));
        return out;
    };
    // Points, P = 2 (two prizes of four, and of three): r1 BE-1 100, BE-2 50; r2 BE-3 100,
    // BE-1 50; r3 BE-4 100, BE-3 50.
    EXPECT_EQ(placing(0), (std::vector<std::string>{"1 BE-1 150.0000", "1 BE-3 150.0000", "3 BE-4 100.0000", "4 BE-2 50.0000"}));
    // Coefficients of prize races, place x 1000 / basketed: BE-1 250 + 500; BE-3 250 + 666.6667.
    EXPECT_EQ(placing(1), (std::vector<std::string>{"1 BE-1 750.0000", "2 BE-3 916.6667"}));
    // The loft: Jan's first nominated is BE-2 in r1 (50), then BE-1 (50), then BE-2 (0); Piet's
    // BE-3 each time (0, 100, 50); Kees only in r3, with BE-4's 100.
    EXPECT_EQ(placing(2), (std::vector<std::string>{"1 Piet 150.0000", "2 Jan 100.0000", "2 Kees 100.0000"}));
    const json& four = doc["championships"][0]["standings"][2];
    EXPECT_EQ(four["flags"], json::array({"two owners"}));
    EXPECT_TRUE(doc["championships"][0]["standings"][0]["races"][2]["value"].is_null());  // BE-1 missed r3

    // Every figure is the race's own, as `race` judges it.
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string name = "r" + std::to_string(i + 1);
        const auto judged = Run({"--json", "race", (folder / (name + ".json")).string(), "--format", "json", "--out",
                                 (root / "races").string()});
        ASSERT_EQ(judged.exitCode, 0) << judged.out << judged.err;
        const json result = LastJson(judged);
        for (const json& bird : result["birds"]) {
            const std::string ring = bird["ring"] == "be 3" ? "BE-3" : bird["ring"].get<std::string>();
            for (const auto& [c, key] : {std::pair<std::size_t, const char*>{0, "points"}, {1, "coefficient"}}) {
                for (const json& line : doc["championships"][c]["standings"])
                    if (line["ring"] == ring)  // a race without a prize is no figure of an ace
                        EXPECT_EQ(line["races"][i]["value"], bird["prize"].is_null() ? json(nullptr) : bird[key])
                            << name << " " << ring << " " << key;
            }
        }
    }
}

TEST_F(SeasonCli, ASeasonNamingAMissingRaceWritesNothing) {
    folder = root / "club";
    fs::create_directories(folder);
    WriteRace("first", kFirst, "NL-2", {1300, 1100});
    std::ofstream(folder / "season.json") << "{\"name\": \"Old birds\",\n \"races\": [\"first.json\",\n"
                                             "  \"second.json\"],\n \"championships\": [{\"name\": \"Fastest\", \"kind\": \"speed\"}]}";
    const auto r = Run({"--json", "season", (folder / "season.json").string(), "--out", (root / "out").string()});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const json doc = LastJson(r);
    EXPECT_EQ(doc["error"], "bad-season");
    EXPECT_NE(doc["message"].get<std::string>().find((folder / "season.json").string() + ", line 3: race 2: " +
                                                     (folder / "second.json").string() + ": No such file or directory"),
              std::string::npos)
        << doc["message"];
    EXPECT_FALSE(fs::exists(root / "out"));

    // Bad input of the season file itself: the key named, nothing written.
    std::ofstream(folder / "season.json") << R"({"name": "S", "races": [], "championships": [{"name": "A", "kind": "ace"}]})";
    const auto bad = Run({"season", (folder / "season.json").string(), "--out", (root / "out").string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("championship 1 (A): by: an ace is counted by"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(root / "out"));
}

}  // namespace
}  // namespace wing
