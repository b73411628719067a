// Birds added to a race: clock times read from a CSV file as clubs write them (comma or
// semicolon, quoted, with a BOM, times in every form), every fault refusing the whole file
// naming its line; and AddToRace updating a ring already entered, appending a new one with
// what the club knows of it, and saying what changed.

#include <gtest/gtest.h>

#include "race/race_additions.h"
#include "race/race_fixture.h"
#include "race/race_time.h"

namespace wing {
namespace {

constexpr std::int64_t kRelease = 1781327700;  // 2026-06-13 05:15:00 UTC, 07:15 in Brussels

Race BrusselsRace() {
    Race race = test::OneBirdRace({47.902964, 1.909251}, kRelease, "BE-2025-1234567");
    race.zone = "Europe/Brussels";
    race.entries[0].loft.position = "50.846667, 4.352500";
    race.entries[0].arrival = kRelease + 3 * 3600;
    return race;
}

std::vector<RaceAddition> Read(const std::string& csv, const Race& race = BrusselsRace()) {
    auto read = DecodeClockTimes(csv, race, "times.csv");
    if (auto* why = std::get_if<std::string>(&read)) ADD_FAILURE() << *why;
    return read.index() == 0 ? std::get<0>(read) : std::vector<RaceAddition>{};
}

std::string Refusal(const std::string& csv) {
    auto read = DecodeClockTimes(csv, BrusselsRace(), "times.csv");
    return read.index() == 1 ? std::get<1>(read) : std::string("(read)");
}

TEST(ClockTimes, AreReadAsClubsWriteThem) {
    struct Case {
        const char* what;
        std::string csv;
    } cases[] = {
        {"comma", "ring,arrival,owner\nBE-1,2026-06-13 11:02:40,J. Peeters\n"},
        {"semicolon, columns in another order and case", "Owner;ARRIVAL;Ring\r\nJ. Peeters;2026-06-13 11:02:40;BE-1\r\n"},
        {"BOM, quotes, blanks and empty lines", "\xEF\xBB\xBFring , arrival,owner\n \"BE-1\" ,\"2026-06-13T09:02:40Z\", J. Peeters \n\n\n"},
        {"the time of day alone", "ring;arrival;owner\nBE-1;11:02:40;J. Peeters"},
        {"with its offset", "ring,arrival,owner\nBE-1,2026-06-13T11:02:40+02:00,J. Peeters\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto additions = Read(c.csv);
        ASSERT_EQ(additions.size(), 1u);
        EXPECT_EQ(additions[0].ring, "BE-1");
        EXPECT_EQ(additions[0].owner, "J. Peeters");
        EXPECT_EQ(additions[0].arrival, kRelease + 3 * 3600 + 47 * 60 + 40);
        EXPECT_EQ(additions[0].source, "times.csv line 2");
    }
    // A quoted field holds the separator, a quote and a line break; the next record's line
    // is counted from where it starts.
    const auto quoted = Read("ring;arrival;name;owner\n"
                             "BE-1;07:15;\"Blue \"\"Ace\"\"\";\"Claes; M.\"\n"
                             "BE-2;07:14;\"two\nlines\";\n"
                             "BE-3;2026-06-15 06:00;;\n");
    ASSERT_EQ(quoted.size(), 3u);
    EXPECT_EQ(quoted[0].name, "Blue \"Ace\"");
    EXPECT_EQ(quoted[0].owner, "Claes; M.");
    EXPECT_EQ(quoted[0].arrival, kRelease);  // the liberation itself is on or after it
    EXPECT_EQ(quoted[1].name, "two\nlines");
    EXPECT_EQ(quoted[1].arrival, kRelease + 24 * 3600 - 60);  // 07:14 has passed: the next morning
    EXPECT_EQ(quoted[2].source, "times.csv line 5");
    EXPECT_EQ(quoted[2].arrival, kRelease + 2 * 24 * 3600 - 75 * 60);
}

TEST(ClockTimes, AnyFaultRefusesTheFileNamingItsLine) {
    struct Case {
        std::string csv;
        std::string said;
    } cases[] = {
        {"", "times.csv: empty"},
        {"ring,owner\nBE-1,A\n", "times.csv: line 1: no column \"arrival\""},
        {"ring,arrival,onwer\nBE-1,11:00,A\n", "times.csv: line 1: unknown column \"onwer\""},
        {"ring,arrival,Ring\n", "times.csv: line 1: the column \"ring\" is named twice"},
        {"ring,arrival\nBE-1,11h05\n", "times.csv: line 2 (ring BE-1): arrival: "},
        {"ring,arrival\nBE-1,25:00\n", "times.csv: line 2 (ring BE-1): arrival: "},
        {"ring,arrival\nBE-1,2026-06-13 07:00\n", "times.csv: line 2 (ring BE-1): arrival: before the release"},
        // The clocks skipped 02:30 in Brussels that night: the time needs its offset.
        {"ring,arrival\nBE-1,2026-03-29 02:30\n", "times.csv: line 2 (ring BE-1): arrival: "},
        {"ring,arrival\nBE-1,\n", "times.csv: line 2 (ring BE-1): the arrival is empty"},
        {"ring,arrival\n,11:00\n", "times.csv: line 2: the ring is empty"},
        {"ring,arrival\nBE-1,11:00\nBE-2,11:01\nbe 1,11:02\n", "times.csv: line 4: the ring be 1 again (line 2)"},
        {"ring,arrival\nBE-1,11:00,x\n", "times.csv: line 2: 3 fields where the header names 2"},
        {"ring,arrival,loft\nBE-1,11:00,somewhere\n", "times.csv: line 2 (ring BE-1): loft: not a position"},
        {"ring,arrival,owner\nBE-1,11:00,Fran\xE7ois\n", "times.csv: line 2: not UTF-8 text"},
        {"ring,arrival\nBE-1,\"11:00\n", "times.csv: line 2: a quote that is never closed"},
        {"ring,arrival\nBE-1,\"11:00\"x\n", "times.csv: line 2: text after a closing quote"},
        {"ring,arrival\nBE\"1,11:00\n", "times.csv: line 2: a quote inside a field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        const std::string why = Refusal(c.csv);
        EXPECT_EQ(why.rfind(c.said, 0), 0u) << why;
    }
    // A time that is no time says what it was given.
    EXPECT_NE(Refusal("ring,arrival\nBE-1,11h05\n").find("\"11h05\""), std::string::npos);
}

TEST(AddToRace, UpdatesARingEnteredAndAppendsANewOneWithWhatTheClubKnows) {
    Race race = BrusselsRace();
    Club club;
    club.members.push_back({"J. Peeters", "50.846667, 4.352500", {{"BE-2025-1234567", "Blue", ""}}});
    club.members.push_back({"M. Claes", "50.9, 4.4", {{"BE-2025-7654321", "Red", "WG42"}}});

    const std::int64_t corrected = kRelease + 3 * 3600 + 10;
    std::vector<RaceAddition> additions(4);
    additions[0].ring = "be 2025 1234567";  // the entry's ring, written another way
    additions[0].arrival = corrected;
    additions[1].ring = "BE-2025-7654321";  // known to the club by its ring
    additions[1].arrival = kRelease + 4 * 3600;
    additions[2].ring = "NL-2025-1";  // its owner named, and the club knows the owner
    additions[2].owner = "m. claes";
    additions[2].arrival = kRelease + 5 * 3600;
    additions[3].ring = "BE-2025-1234567";  // the same time again
    additions[3].arrival = corrected;

    const auto changes = AddToRace(race, additions, &club);
    ASSERT_EQ(changes.size(), 4u);
    ASSERT_EQ(race.entries.size(), 3u);

    EXPECT_EQ(changes[0].kind, RaceChange::Kind::Updated);
    EXPECT_EQ(changes[0].entry, 0u);
    ASSERT_EQ(changes[0].fields.size(), 1u);
    EXPECT_EQ(changes[0].fields[0].key, "arrival");
    EXPECT_EQ(changes[0].fields[0].before, "2026-06-13T10:15:00+02:00");
    EXPECT_EQ(changes[0].fields[0].after, "2026-06-13T10:15:10+02:00");
    EXPECT_EQ(race.entries[0].ring, "BE-2025-1234567");  // kept as first written
    EXPECT_EQ(race.entries[0].owner, "");  // an update changes only what it gives

    EXPECT_EQ(changes[1].kind, RaceChange::Kind::Added);
    EXPECT_EQ(changes[1].entry, 1u);
    const RaceEntry& red = race.entries[1];
    EXPECT_EQ(red.name, "Red");
    EXPECT_EQ(red.owner, "M. Claes");
    EXPECT_EQ(red.loft.position, "50.9, 4.4");
    EXPECT_EQ(red.arrival, kRelease + 4 * 3600);
    EXPECT_TRUE(red.track.empty());

    EXPECT_EQ(race.entries[2].owner, "m. claes");
    EXPECT_EQ(race.entries[2].loft.position, "50.9, 4.4");
    EXPECT_EQ(race.entries[2].name, "");

    EXPECT_EQ(changes[3].kind, RaceChange::Kind::Unchanged);
    EXPECT_TRUE(changes[3].fields.empty());
}

// A bird clocked whose logger was read late: the club knows the logger, so its track goes
// to the bird's entry; the same track again changes nothing, and an unknown logger's track
// is a new entry with what it gives alone.
TEST(AddToRace, ATrackFindsItsBirdByTheLoggersSerial) {
    Race race = BrusselsRace();
    Club club;
    club.members.push_back({"J. Peeters", "50.846667, 4.352500", {{"BE-2025-1234567", "Blue", "WG1507A0042"}}});
    RaceAddition late;
    late.track = "archive/WG1507A0042/20260613T183012Z.wing";
    late.logger = "wg1507a0042";
    RaceAddition unknown;
    unknown.track = "other.gpx";
    unknown.logger = "XYZ";

    auto changes = AddToRace(race, {late, late, unknown}, &club);
    ASSERT_EQ(race.entries.size(), 2u);
    EXPECT_EQ(changes[0].kind, RaceChange::Kind::Updated);
    EXPECT_EQ(race.entries[0].track, late.track);
    EXPECT_EQ(race.entries[0].arrival, kRelease + 3 * 3600);  // the clock time stays
    EXPECT_EQ(changes[1].kind, RaceChange::Kind::Unchanged);
    EXPECT_EQ(changes[2].kind, RaceChange::Kind::Added);
    EXPECT_EQ(race.entries[1].track, "other.gpx");
    EXPECT_EQ(race.entries[1].ring, "");
    EXPECT_EQ(race.entries[1].loft, RaceLoft{});
}

}  // namespace
}  // namespace wing
