// The race file: what is written reads back the same, keys this version does not know
// survive a rewrite, the liberation is read in each form it may be written in, and every
// bad value is refused with the entry and key it lies at.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "race/race_file.h"
#include "race/race_fixture.h"
#include "race/race_time.h"
#include "support/files.h"

namespace wing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::int64_t kRelease = 1781327700;  // 2026-06-13 05:15:00 UTC, 07:15 in Brussels

Race SampleRace() {
    Race race;
    race.name = "Orléans national";
    race.releasePoint = {47.902964, 1.909251};
    race.releaseTime = kRelease;
    race.zone = "Europe/Brussels";
    race.rules.unit = VelocityUnit::YardsPerMinute;
    race.rules.velocityDecimals = 2;
    race.rules.deadTime = {DeadTimeRule::Kind::Sun, 0, 0, 60};
    race.rules.arrivalRadiusMetres = 75.5;
    race.rules.maxDays = 2;
    race.rules.arrivalBy = ArrivalBy::Track;
    race.basketed = 40;
    // A bird with a logger and a clock time, one with a logger alone, one clocked without a logger.
    race.entries.push_back({"BE-2025-1234567", "Blue", "J. Peeters", {"Home", "50.846667, 4.352500"}, "tracks/blue.wing",
                            kRelease + 13960, 1});
    race.entries.push_back({"", "", "", {"Second loft", ""}, "/srv/gpx/bird two.gpx", {}, {}});
    race.entries.push_back({"BE-2025-7654321", "", "J. Peeters", {"Home", "50.846667, 4.352500"}, "", kRelease + 14021, 2});
    return race;
}

void ExpectSameRace(const Race& a, const Race& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.releasePoint.lat, b.releasePoint.lat);
    EXPECT_EQ(a.releasePoint.lon, b.releasePoint.lon);
    EXPECT_EQ(a.releaseTime, b.releaseTime);
    EXPECT_EQ(a.zone, b.zone);
    EXPECT_EQ(a.rules, b.rules);
    EXPECT_EQ(a.entries, b.entries);
    EXPECT_EQ(a.basketed, b.basketed);
}

std::string Refusal(const std::string& text) {
    auto race = DecodeRace(text);
    const auto* why = std::get_if<std::string>(&race);
    return why != nullptr ? *why : std::string("(read)");
}

// A minimal valid file with `patch` (a JSON merge patch) applied.
std::string Patched(const json& patch) {
    json doc = {{"name", "Club race"},
                {"release", {{"lat", 47.9}, {"lon", 1.9}, {"time", "2026-06-13T05:15:00Z"}}},
                {"entries", {{{"loft", {{"position", "50.85, 4.35"}}}, {"track", "a.gpx"}}}}};
    doc.merge_patch(patch);
    return doc.dump();
}

TEST(RaceFile, WrittenRaceReadsBackWithEveryValue) {
    test::TempFolder dir;
    const fs::path path = dir.Path() / "races" / "orleans.json";  // the folder is made
    const Race race = SampleRace();
    ASSERT_EQ(WriteRace(race, path), "");
    auto read = ReadRace(path);
    ASSERT_TRUE(std::holds_alternative<Race>(read)) << std::get<std::string>(read);
    ExpectSameRace(std::get<Race>(read), race);

    // The liberation is written as the local time of the race's zone, with its offset.
    const json doc = json::parse(test::ReadWhole(path));
    EXPECT_EQ(doc["release"]["time"], "2026-06-13T07:15:00+02:00");
    EXPECT_EQ(doc["rules"]["dead_time"], "sun:60");
    EXPECT_EQ(doc["rules"]["unit"], "yd/min");
    EXPECT_EQ(doc["entries"][1]["track"], "/srv/gpx/bird two.gpx");
    EXPECT_FALSE(doc["entries"][1].contains("ring"));  // an empty optional value is left out
    // A clock time is written as the liberation is; a bird without a logger has no track.
    EXPECT_EQ(doc["entries"][0]["arrival"], "2026-06-13T11:07:40+02:00");
    EXPECT_EQ(doc["entries"][2]["arrival"], "2026-06-13T11:08:41+02:00");
    EXPECT_FALSE(doc["entries"][2].contains("track"));
    EXPECT_FALSE(doc["entries"][1].contains("arrival"));
    EXPECT_EQ(doc["entries"][2]["nominated"], 2);
    EXPECT_FALSE(doc["entries"][1].contains("nominated"));
    EXPECT_EQ(doc["basketed"], 40);
    EXPECT_EQ(doc["rules"]["arrival_by"], "track");
    // Nothing but the file is left in the folder.
    EXPECT_EQ(test::FilesUnder(dir.Path()).size(), 1u);
}

TEST(RaceFile, UnknownKeysSurviveARewrite) {
    const std::string text = R"({
      "name": "Club race", "club": {"id": 17, "federation": "KBDB"},
      "release": {"lat": 47.9, "lon": 1.9, "time": "2026-06-13T05:15:00Z", "weather": "clear"},
      "rules": {"dead_time": "21:30-05:00", "basketing": "friday"},
      "entries": [
        {"ring": "A1", "loft": {"position": "50.85, 4.35", "postcode": "1000"}, "track": "a.gpx", "basket": 3},
        {"ring": "A2", "loft": {"name": "Home"}, "track": "b.gpx", "colour": "red"}
      ]})";
    auto decoded = DecodeRace(text);
    ASSERT_TRUE(std::holds_alternative<Race>(decoded)) << std::get<std::string>(decoded);
    Race race = std::get<Race>(decoded);
    race.name = "Club race (corrected)";
    race.entries[0].ring = "A1-bis";
    race.entries[1].loft.position = "51.0, 4.0";

    const json doc = json::parse(EncodeRace(race));
    EXPECT_EQ(doc["name"], "Club race (corrected)");
    EXPECT_EQ(doc["club"], json({{"id", 17}, {"federation", "KBDB"}}));
    EXPECT_EQ(doc["release"]["weather"], "clear");
    EXPECT_EQ(doc["rules"]["basketing"], "friday");
    EXPECT_EQ(doc["entries"][0]["basket"], 3);
    EXPECT_EQ(doc["entries"][0]["ring"], "A1-bis");
    EXPECT_EQ(doc["entries"][0]["loft"]["postcode"], "1000");
    EXPECT_EQ(doc["entries"][1]["colour"], "red");
    EXPECT_EQ(doc["entries"][1]["loft"], json({{"name", "Home"}, {"position", "51.0, 4.0"}}));
}

TEST(RaceFile, LiberationIsReadInEveryForm) {
    struct Case {
        const char* zone;  // empty: none given
        const char* time;
        std::int64_t utc;
    } cases[] = {
        {"", "2026-06-13T05:15:00Z", kRelease},
        {"", "2026-06-13T05:15:00", kRelease},  // no zone: UTC
        {"", "2026-06-13T07:15:00+02:00", kRelease},
        {"", "2026-06-13T07:15:00+0200", kRelease},
        {"", "2026-06-13 05:15:00.6Z", kRelease + 1},  // to the nearest second
        {"Europe/Brussels", "2026-06-13T07:15:00", kRelease},
        {"Europe/Brussels", "2026-06-13 07:15:00", kRelease},
        {"Asia/Taipei", "2026-06-13T05:15:00Z", kRelease},  // an offset wins over the zone
        {"Europe/Brussels", "2026-01-10T07:15:00", 1768025700},  // winter: +01:00
        // As the command line takes it: seconds optional.
        {"Europe/Brussels", "2026-06-13 07:15", kRelease},
        {"", "2026-06-13T07:15+02:00", kRelease},
        {"", "2026-06-13t05:15:00z", kRelease},
        {"", "2026-06-13T05:14:59.9999999999999Z", kRelease},
        {"", "2026-06-13T07:15:00+02", kRelease},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.time);
        json patch = {{"release", {{"time", c.time}}}};
        if (*c.zone != '\0') patch["zone"] = c.zone;
        auto race = DecodeRace(Patched(patch));
        ASSERT_TRUE(std::holds_alternative<Race>(race)) << std::get<std::string>(race);
        EXPECT_EQ(std::get<Race>(race).releaseTime, c.utc);
    }
}

// A clock time is read as the liberation is, local times in the race's zone; clocked birds
// need no track, and many of them are no track given twice.
TEST(RaceFile, ClockTimesAreReadInTheRacesZone) {
    const json clocked = {{"loft", {{"position", "50.85, 4.35"}}}, {"arrival", "2026-06-13 11:07:40"}};
    const json tracked = {{"loft", {{"position", "50.85, 4.35"}}}, {"track", "a.gpx"}, {"arrival", "2026-06-13T09:07:40Z"}};
    auto race = DecodeRace(Patched({{"zone", "Europe/Brussels"}, {"entries", {clocked, clocked, tracked}}}));
    ASSERT_TRUE(std::holds_alternative<Race>(race)) << std::get<std::string>(race);
    const Race& r = std::get<Race>(race);
    for (const RaceEntry& e : r.entries) EXPECT_EQ(e.arrival, kRelease + 13960);
    EXPECT_TRUE(r.entries[0].track.empty());
    EXPECT_EQ(r.rules.arrivalBy, ArrivalBy::Clock);  // the clock is the record unless the rules say otherwise
    EXPECT_FALSE(r.basketed);
}

TEST(RaceFile, BadValuesAreRefusedNamingWhereTheyAre) {
    struct Case {
        std::string text;
        std::vector<std::string> said;
    } cases[] = {
        {"{\"name\": \"Club race\", ", {"not a JSON document"}},
        {"[1, 2]", {"must be a JSON object"}},
        {Patched({{"name", nullptr}}), {"name: missing"}},
        {Patched({{"name", 7}}), {"name: must be text"}},
        {Patched({{"version", 2}}), {"version", "newer"}},
        {Patched({{"zone", "Mars/Olympus"}}), {"zone", "Mars/Olympus"}},
        {Patched({{"release", nullptr}}), {"release: missing"}},
        {Patched({{"release", {{"time", nullptr}}}}), {"release.time: missing"}},
        {Patched({{"release", {{"lat", "47.9"}}}}), {"release.lat: must be a number"}},
        {Patched({{"release", {{"lat", 95.0}}}}), {"release", "off the globe"}},
        {Patched({{"release", {{"time", "13/06/2026 07:15"}}}}), {"release.time", "13/06/2026 07:15"}},
        // The clocks skipped 02:30 that night.
        {Patched({{"zone", "Europe/Brussels"}, {"release", {{"time", "2026-03-29T02:30:00"}}}}), {"release.time"}},
        {Patched({{"rules", {{"unit", "km/h"}}}}), {"rules.unit", "km/h"}},
        {Patched({{"rules", {{"dead_time", "25:00-05:00"}}}}), {"rules.dead_time", "25:00-05:00"}},
        {Patched({{"rules", {{"velocity_decimals", 2.5}}}}), {"rules.velocity_decimals"}},
        {Patched({{"rules", {{"max_days", 0}}}}), {"rules.max_days"}},
        {Patched({{"rules", {{"arrival_radius_m", -5}}}}), {"rules.arrival_radius_m"}},
        {Patched({{"entries", nullptr}}), {"entries: missing"}},
        {Patched({{"entries", "a.gpx"}}), {"entries: must be a list"}},
        {Patched({{"entries", {{{"ring", "B7"}, {"loft", {{"position", "50, 4"}}}}}}}),
         {"entry 1 (ring B7): needs a track or an arrival (its clock time)"}},
        {Patched({{"entries", {{{"ring", "B7"}, {"loft", {{"position", "50, 4"}}}, {"arrival", "11:07"}}}}}),
         {"entry 1 (ring B7): arrival: ", "\"11:07\""}},
        {Patched({{"entries", {{{"ring", "B7"}, {"loft", {{"position", "50, 4"}}}, {"arrival", 1781341660}}}}}),
         {"entry 1 (ring B7): arrival: must be text"}},
        {Patched({{"entries", {{{"ring", "B7"}, {"loft", {{"position", "50, 4"}}}, {"track", "a.gpx"}, {"nominated", 0}}}}}),
         {"entry 1 (ring B7): nominated: must be a whole number from 1"}},
        {Patched({{"rules", {{"arrival_by", "gps"}}}}), {"rules.arrival_by", "\"clock\" or \"track\", not \"gps\""}},
        {Patched({{"basketed", 0}}), {"basketed: must be a whole number of birds, no fewer than the entries (1) and at least 1"}},
        {Patched({{"basketed", 12.5}}), {"basketed: must be a whole number"}},
        {Patched({{"entries", {{{"loft", {{"position", "50, 4"}}}, {"track", "a.gpx"}}, {{"loft", {{"position", "50, 4"}}}, {"track", "b.gpx"}}}},
                  {"basketed", 1}}),
         {"basketed", "no fewer than the entries (2)"}},
        {Patched({{"zone", ""}}), {"zone: is empty", "leave the key out for UTC"}},
        {Patched({{"release", {{"time", "2026-06-13T07:15:00+25:00"}}}}), {"release.time", "+25:00 is beyond"}},
        {Patched({{"release", {{"time", "2026-06-13T07:15:00+99:99"}}}}), {"release.time", "+99:99 is beyond"}},
        {Patched({{"release", {{"time", "2026-06-13T07:15:00+24:00"}}}}), {"release.time", "+24:00 is beyond"}},
        {Patched({{"release", {{"time", "0000-01-01T00:00:00Z"}}}}), {"release.time: before 1970", "0000-01-01"}},
        {Patched({{"release", {{"time", "2107-01-01T00:00:00Z"}}}}), {"release.time: after 2106"}},
        // One bird entered twice, one track under two rings: both entries named.
        {Patched({{"entries", {{{"ring", "B8"}, {"loft", {{"position", "50, 4"}}}, {"track", "a.gpx"}},
                               {{"ring", "B8"}, {"loft", {{"position", "50, 4"}}}, {"track", "b.gpx"}}}}}),
         {"entry 2 (ring B8, b.gpx): the ring of entry 1 (ring B8, a.gpx) again"}},
        {Patched({{"entries", {{{"ring", "B8"}, {"loft", {{"position", "50, 4"}}}, {"track", "tracks/a.gpx"}},
                               {{"ring", "B9"}, {"loft", {{"position", "50, 4"}}}, {"track", "tracks/./a.gpx"}}}}}),
         {"entry 2 (ring B9, a.gpx): track: the track of entry 1 (ring B8, a.gpx) again"}},
        {Patched({{"entries", {{{"loft", json::object()}, {"track", "a.gpx"}}}}}), {"entry 1: loft", "name or a position"}},
        {Patched({{"entries", {{{"loft", {{"position", "50, 4"}}}, {"track", ""}}}}}), {"entry 1: track: is empty"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string why = Refusal(c.text);
        for (const auto& part : c.said) EXPECT_NE(why.find(part), std::string::npos) << why;
    }
}

// What the JSON reader itself would let through, or fail on with an exception of its own.
TEST(RaceFile, HostileJsonIsRefusedNamingThePlace) {
    struct Case {
        std::string text;
        std::vector<std::string> said;
    } cases[] = {
        // Too large for a double, even under a key this version does not know.
        {Patched({{"club", 1}}).replace(Patched({{"club", 1}}).find("\"club\":1"), 8, "\"club\":1e400"),
         {"not a JSON document", "number overflow", "line 1"}},
        {"{\n\"release\": {\"lat\": -1e999}}", {"not a JSON document", "line 2"}},
        // nlohmann keeps the last of two equal keys; the file says something twice.
        {R"({"name": "A", "name": "B"})", {"the race file: the key \"name\" is given twice"}},
        {R"({"release": {"lat": 1, "lat": 2}})", {"release: the key \"lat\" is given twice"}},
        {R"({"entries": [{"track": "a"}, {"loft": {"name": "x", "name": "y"}}]})", {"entry 2: loft: the key \"name\" is given twice"}},
        {std::string(200, '[') + std::string(200, ']'), {"nested deeper than 64"}},
        {Patched({{"version", 18446744073709551615ull}}), {"version"}},
        {"\xff\xfe{}", {"not a JSON document"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        const std::string why = Refusal(c.text);
        for (const auto& part : c.said) EXPECT_NE(why.find(part), std::string::npos) << why;
    }
}

// One reading of times for the file, GPX files and the command line: what is refused says why.
TEST(RaceTime, RefusalsSayWhy) {
    const TimeZone brussels = *TimeZone::Named("Europe/Brussels");
    struct Case {
        const char* text;
        const TimeZone* zone;
        const char* why;
    } cases[] = {
        {"2026-06-13T07:15:00+18:01", nullptr, "+18:01 is beyond"},
        {"2026-06-13T07:15:00-19:00", nullptr, "-19:00 is beyond"},
        {"1969-12-31T23:59:59Z", nullptr, "before 1970"},
        {"1970-01-01T00:30:00+01:00", nullptr, "before 1970"},
        {"2106-02-07T06:28:16Z", nullptr, "after 2106"},
        {"2026-02-30T07:15:00Z", nullptr, "no such date"},
        {"2026-06-13T24:00:00Z", nullptr, "no such date"},
        {"2026-06-13T07:15:00", nullptr, "no time zone"},
        {"2026-03-29 02:30", &brussels, "skipped"},
        {"2026-06-13T07:15:00Zjunk", nullptr, "not a date and time"},
        {"2026-06-13T07:15:00.Z", nullptr, "not a date and time"},
        {"13/06/2026 07:15", &brussels, "not a date and time"},
        {"2026-6-13 7:15", &brussels, "not a date and time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TimeReading read = ReadIsoTime(c.text, c.zone);
        EXPECT_FALSE(read.utc) << *read.utc;
        EXPECT_NE(read.why.find(c.why), std::string::npos) << read.why;
    }
    // The extremes that can be, and a leap second (RFC 3339's 23:59:60) as the next moment.
    EXPECT_EQ(ReadIsoTime("1970-01-01T00:00:00Z", nullptr).utc, 0);
    EXPECT_EQ(ReadIsoTime("2106-02-07T06:28:15Z", nullptr).utc, 4294967295);
    EXPECT_EQ(ReadIsoTime("2016-12-31T23:59:60Z", nullptr).utc, ReadIsoTime("2017-01-01T00:00:00Z", nullptr).utc);
    EXPECT_EQ(ReadIsoTime("2026-06-13T05:15:00.5Z", nullptr).utc, kRelease);  // a tie goes to the even second
    EXPECT_EQ(ReadIsoTime("2026-06-13T05:15:01.5Z", nullptr).utc, kRelease + 2);
    EXPECT_EQ(ReadIsoTime("2026-06-13T05:15:00.50000000001Z", nullptr).utc, kRelease + 1);
}

TEST(RaceFile, ARaceThatWouldNotReadBackIsNotWritten) {
    test::TempFolder dir;
    const fs::path path = dir.Path() / "race.json";
    ASSERT_EQ(WriteRace(SampleRace(), path), "");
    const std::string before = test::ReadWhole(path);

    Race bad = SampleRace();
    bad.entries[1].ring = bad.entries[0].ring;
    const std::string why = WriteRace(bad, path);
    EXPECT_NE(why.find("entry 2"), std::string::npos) << why;
    EXPECT_EQ(test::ReadWhole(path), before);

    // A name that is no UTF-8 cannot be kept as it is.
    bad = SampleRace();
    bad.name = "Orl\xe9" "ans";
    EXPECT_NE(WriteRace(bad, path), "");
    EXPECT_EQ(test::ReadWhole(path), before);

    // A folder where the file should be: named, nothing left behind.
    fs::create_directories(dir.Path() / "taken.json");
    EXPECT_NE(WriteRace(SampleRace(), dir.Path() / "taken.json"), "");
    EXPECT_EQ(test::FilesUnder(dir.Path()).size(), 1u);
}

TEST(RaceFile, ReadingNamesTheFile) {
    test::TempFolder dir;
    const auto missing = ReadRace(dir.Path() / "gone.json");
    ASSERT_TRUE(std::holds_alternative<std::string>(missing));
    EXPECT_NE(std::get<std::string>(missing).find("gone.json"), std::string::npos);
    const auto bad = ReadRace(dir.Write("bad.json", "not json"));
    ASSERT_TRUE(std::holds_alternative<std::string>(bad));
    EXPECT_NE(std::get<std::string>(bad).find("bad.json: not a JSON document"), std::string::npos);
    // Far larger than any race: refused before it is read.
    const auto huge = dir.Write("huge.json", "{}");
    std::filesystem::resize_file(huge, std::uintmax_t{65} << 20);
    const auto big = ReadRace(huge);
    ASSERT_TRUE(std::holds_alternative<std::string>(big));
    EXPECT_NE(std::get<std::string>(big).find("huge.json: larger than any race file"), std::string::npos);
}

}  // namespace
}  // namespace wing
