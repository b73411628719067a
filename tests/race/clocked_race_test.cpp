// Birds clocked at their lofts beside birds with loggers: one ranking from a race file, each
// velocity the clock's or the flight analysis's as worked out by hand, the other arrival
// beside the judged one and a difference of more than five minutes flagged, in every output.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include "platform/text.h"
#include "race/dead_time.h"
#include "race/judgement.h"
#include "race/race_file.h"
#include "race/race_fixture.h"
#include "race/race_time.h"
#include "race/result_sheet.h"
#include "race/track_input.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing {
namespace {

using test::Direct;
using test::Geodesic;
using test::TrackBuilder;

constexpr std::int64_t kRelease = 1746082800;  // 2025-05-01 07:00 UTC, 09:00 in Brussels
const GeoPoint kReleasePoint{50.35, 4.10};

Race ClockedRace(std::int64_t arrival, const GeoPoint& loft) {
    Race race = test::OneBirdRace(kReleasePoint, kRelease, "CLOCKED");
    race.zone = "Europe/Brussels";
    race.entries[0].track.clear();
    race.entries[0].loft.position = FormatCoordinates(loft);
    race.entries[0].arrival = arrival;
    return race;
}

// A clocked bird: distance from the release to its loft over the clock time less the dead
// time, with no flight line; a clock time that cannot be is that bird's problem.
TEST(JudgeBird, AClockedBirdIsJudgedFromItsClockTime) {
    const GeoPoint loft = Direct(kReleasePoint, 30, 150000);
    const double distance = Geodesic(kReleasePoint, loft);
    struct Case {
        const char* what;
        std::int64_t after;  // seconds after the liberation
        const char* dead;
        int maxDays;
        std::int64_t deadSeconds;  // by hand
        const char* problem;       // empty: judged
    } cases[] = {
        {"two hours", 7200, "none", 3, 0, ""},
        // Liberated 09:00 local, home 06:00 the next morning: 21:30-05:00 is not timed.
        {"over the night", 21 * 3600, "21:30-05:00", 3, 7 * 3600 + 1800, ""},
        {"on the race's last second", 86400, "none", 1, 0, ""},
        {"a second beyond the race", 86401, "none", 1, 0, "is more than 1 day after the liberation, beyond the race (rules.max_days)"},
        {"at the liberation", 0, "none", 3, 0, "(2025-05-01 09:00:00) is not after the liberation (2025-05-01 09:00:00)"},
        {"before the liberation", -600, "none", 3, 0, "its clock time (2025-05-01 08:50:00) is not after the liberation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Race race = ClockedRace(kRelease + c.after, loft);
        race.rules.deadTime = *ParseDeadTime(c.dead);
        race.rules.maxDays = c.maxDays;
        const BirdResult bird = JudgeBird(race, 0, loft, {});
        if (*c.problem != '\0') {
            EXPECT_EQ(bird.problem.rfind("entry 1 (ring CLOCKED): ", 0), 0u) << bird.problem;
            EXPECT_NE(bird.problem.find(c.problem), std::string::npos) << bird.problem;
            EXPECT_FALSE(bird.arrived);
            continue;
        }
        ASSERT_TRUE(bird.problem.empty()) << bird.problem;
        EXPECT_TRUE(bird.arrived);
        EXPECT_EQ(bird.arrival, kRelease + c.after);
        EXPECT_EQ(bird.arrivalSource, BirdResult::ArrivalSource::Clock);
        EXPECT_FALSE(bird.otherArrival);
        EXPECT_EQ(bird.deadSeconds, c.deadSeconds);
        EXPECT_EQ(bird.flyingSeconds, c.after - c.deadSeconds);
        EXPECT_NEAR(bird.distanceMetres, distance, 1e-6);
        EXPECT_DOUBLE_EQ(*bird.velocityMetresPerMinute, bird.distanceMetres / ((c.after - c.deadSeconds) / 60.0));
        EXPECT_FALSE(HasFlightLine(bird));
        EXPECT_EQ(bird.pathMetres, 0);
        EXPECT_TRUE(bird.rests.empty());
        EXPECT_TRUE(bird.notes.empty());
    }
}

// A bird with a logger and a clock: the rules say which arrival is judged; the other stands
// beside it, and more than five minutes between them is flagged with a note.
TEST(JudgeBird, ClockAndTrackTogetherOneJudgedTheOtherBeside) {
    const GeoPoint loft = Direct(kReleasePoint, 30, 60000);
    TrackBuilder track(kRelease, 60);
    track.At(kReleasePoint).To(loft, 1000).Stay(10);
    FlightInput input;
    input.loft = loft;
    input.release = ReleaseEntry{kReleasePoint, kRelease};
    const FlightSummary analysed = AnalyseFlight(track.records, input);
    ASSERT_TRUE(analysed.arrival);
    const std::int64_t tracked = analysed.arrival->time;
    struct Case {
        std::int64_t clockAfterTrack;
        bool flagged;
    } cases[] = {{0, false}, {300, false}, {-300, false}, {301, true}, {-301, true}, {450, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clockAfterTrack);
        const std::int64_t clock = tracked + c.clockAfterTrack;
        Race race = ClockedRace(clock, loft);
        race.entries[0].track = "bird.wing";

        const BirdResult byClock = JudgeBird(race, 0, loft, track.records);
        ASSERT_TRUE(byClock.problem.empty()) << byClock.problem;
        EXPECT_EQ(byClock.arrivalSource, BirdResult::ArrivalSource::Clock);
        EXPECT_EQ(byClock.arrival, clock);
        EXPECT_EQ(byClock.otherArrival, tracked);
        EXPECT_EQ(byClock.flyingSeconds, clock - kRelease);
        EXPECT_DOUBLE_EQ(*byClock.velocityMetresPerMinute, *analysed.distanceMetres / ((clock - kRelease) / 60.0));
        EXPECT_TRUE(HasFlightLine(byClock));  // the track's line still stands
        EXPECT_NEAR(byClock.pathMetres, 60000, 1);

        race.rules.arrivalBy = ArrivalBy::Track;
        const BirdResult byTrack = JudgeBird(race, 0, loft, track.records);
        EXPECT_EQ(byTrack.arrivalSource, BirdResult::ArrivalSource::Track);
        EXPECT_EQ(byTrack.arrival, tracked);
        EXPECT_EQ(byTrack.otherArrival, clock);
        EXPECT_DOUBLE_EQ(*byTrack.velocityMetresPerMinute, *analysed.velocityMetresPerMinute);

        for (const BirdResult* bird : {&byClock, &byTrack}) {
            EXPECT_EQ(bird->arrivalsDisagree, c.flagged);
            ASSERT_EQ(bird->notes.size(), c.flagged ? 1u : 0u);
            if (c.flagged) {
                EXPECT_NE(bird->notes[0].find("apart: was the clock set wrong"), std::string::npos) << bird->notes[0];
            }
        }
    }
    // The note says both times and how far apart they are.
    Race race = ClockedRace(tracked + 450, loft);
    race.entries[0].track = "bird.wing";
    const BirdResult bird = JudgeBird(race, 0, loft, track.records);
    const TimeZone brussels = *TimeZone::Named("Europe/Brussels");
    EXPECT_EQ(bird.notes[0], "its clock time (" + brussels.Format(tracked + 450, "%Y-%m-%d %H:%M:%S") + ") and its track's arrival (" +
                                 brussels.Format(tracked, "%Y-%m-%d %H:%M:%S") + ") are 7:30 apart: was the clock set wrong, or did it sit on the roof?");
}

// The club's race on disk: 12 birds clocked at lofts 80 to 124 km out, 3 with loggers (GPX
// files), the fastest of them clocked too, 7.5 minutes after its track reached the loft.
struct ClubRaceOnDisk {
    test::TempFolder folder;
    std::filesystem::path file;
    std::vector<GeoPoint> lofts;                       // by entry, as the file gives them
    std::map<std::size_t, std::int64_t> clocks;        // entry: clock time
    std::map<std::size_t, std::filesystem::path> gpx;  // entry: its track

    explicit ClubRaceOnDisk(ArrivalBy by = ArrivalBy::Clock) {
        Race race;
        race.name = "Club race: Quievrain";
        race.releasePoint = kReleasePoint;
        race.releaseTime = kRelease;
        race.zone = "Europe/Brussels";
        race.rules.arrivalBy = by;
        race.basketed = 40;
        for (int i = 0; i < 12; ++i) {
            const GeoPoint loft = Direct(kReleasePoint, 10 + 7 * i, 80000 + 4000 * i);
            // 1,000 to about 1,300 m/min, in another order than the entries'.
            const double velocity = 1000 + (i * 53) % 300;
            const std::int64_t clock = kRelease + std::llround(Geodesic(kReleasePoint, loft) / velocity * 60);
            race.entries.push_back({"BE-2025-" + std::to_string(500 + i), "", "Member " + std::to_string(i % 5), {"", FormatCoordinates(loft)},
                                    "", clock, i % 3 + 1});
            lofts.push_back(*ParseCoordinates(FormatCoordinates(loft)));
            clocks[race.entries.size() - 1] = clock;
        }
        const double speeds[] = {1050, 1150, 1250};  // metres a minute
        for (int k = 0; k < 3; ++k) {
            const GeoPoint loft = Direct(kReleasePoint, 100 + 10 * k, 90000 + 5000 * k);
            TrackBuilder track(kRelease - 300, 60);
            track.At(kReleasePoint).Stay(4).To(loft, speeds[k]).Stay(5);
            const std::string name = "logger" + std::to_string(k) + ".gpx";
            const std::size_t entry = race.entries.size();
            gpx[entry] = folder.Write(name, test::GpxOf(track.records));
            race.entries.push_back({"BE-2025-9" + std::to_string(k), "", "Logger member", {"", FormatCoordinates(loft)}, name, {}, {}});
            lofts.push_back(*ParseCoordinates(FormatCoordinates(loft)));
        }
        // The fastest logger's bird was clocked too, late: it sat on the roof.
        const std::size_t both = race.entries.size() - 1;
        clocks[both] = TrackArrival(both) + 450;
        race.entries[both].arrival = clocks[both];
        file = folder.Path() / "club.json";
        EXPECT_EQ(WriteRace(race, file), "");
    }

    FlightSummary Analysed(std::size_t entry) const {
        FlightInput input;
        input.loft = lofts[entry];
        input.release = ReleaseEntry{kReleasePoint, kRelease};
        return AnalyseFlight(std::get<RaceTrack>(ReadTrack(gpx.at(entry))).records, input);
    }
    std::int64_t TrackArrival(std::size_t entry) const { return Analysed(entry).arrival->time; }

    RaceJudgement Judge() const {
        auto read = ReadRace(file);
        EXPECT_TRUE(std::holds_alternative<Race>(read)) << std::get<std::string>(read);
        return JudgeRace(std::get<Race>(read), {}, folder.Path());
    }
};

TEST(JudgeRace, ClockedAndTrackedBirdsRankAsOne) {
    for (const ArrivalBy by : {ArrivalBy::Clock, ArrivalBy::Track}) {
        SCOPED_TRACE(by == ArrivalBy::Clock ? "by clock" : "by track");
        const ClubRaceOnDisk club(by);
        const RaceJudgement j = club.Judge();
        ASSERT_EQ(j.birds.size(), 15u);
        const std::size_t both = 14;
        std::vector<double> velocities;
        for (const BirdResult& b : j.birds) {
            SCOPED_TRACE(b.entry);
            ASSERT_TRUE(b.problem.empty()) << b.problem;
            const bool clocked = b.entry < 12 || (b.entry == both && by == ArrivalBy::Clock);
            if (clocked) {
                // By hand: the geodesic to the loft over the minutes the clock gives.
                const double minutes = (club.clocks.at(b.entry) - kRelease) / 60.0;
                EXPECT_EQ(b.arrivalSource, BirdResult::ArrivalSource::Clock);
                EXPECT_NEAR(*b.velocityMetresPerMinute, Geodesic(kReleasePoint, club.lofts[b.entry]) / minutes, 1e-9);
            } else {
                EXPECT_EQ(b.arrivalSource, BirdResult::ArrivalSource::Track);
                EXPECT_DOUBLE_EQ(*b.velocityMetresPerMinute, *club.Analysed(b.entry).velocityMetresPerMinute);
            }
            EXPECT_EQ(HasFlightLine(b), b.entry >= 12);
            velocities.push_back(*b.velocityMetresPerMinute);
        }
        // One ranking: every bird placed, fastest first.
        EXPECT_TRUE(std::is_sorted(velocities.rbegin(), velocities.rend()));
        for (std::size_t k = 0; k < j.birds.size(); ++k) EXPECT_EQ(j.birds[k].rank, static_cast<int>(k) + 1);
        // The bird with both is flagged, the other arrival beside the judged one.
        const BirdResult& flagged = *std::find_if(j.birds.begin(), j.birds.end(), [&](const BirdResult& b) { return b.entry == both; });
        EXPECT_TRUE(flagged.arrivalsDisagree);
        const std::int64_t tracked = club.TrackArrival(both);
        EXPECT_EQ(flagged.arrival, by == ArrivalBy::Clock ? tracked + 450 : tracked);
        EXPECT_EQ(flagged.otherArrival, by == ArrivalBy::Clock ? tracked : tracked + 450);
        EXPECT_EQ(std::count_if(j.birds.begin(), j.birds.end(), [](const BirdResult& b) { return b.arrivalsDisagree; }), 1);
    }
}

// What a bird's track cannot give, its clock time does where the clock is the record; where
// the tracks are, the clock time stands beside it.
TEST(JudgeRace, AClockTimeStandsInForATrackThatCannotBeUsed) {
    test::TempFolder folder;
    const GeoPoint loft = Direct(kReleasePoint, 0, 30000);
    TrackBuilder shortOne(kRelease, 60);
    shortOne.At(kReleasePoint).To(Direct(kReleasePoint, 0, 20000), 1000);  // its logger stopped 10 km out
    folder.Write("short.gpx", test::GpxOf(shortOne.records));
    TrackBuilder before(kRelease - 3600, 60);
    before.At(kReleasePoint).Stay(10);  // switched off before the liberation
    folder.Write("before.gpx", test::GpxOf(before.records));
    const std::int64_t clock = kRelease + 1800;
    Race race = ClockedRace(clock, loft);
    const std::string at = FormatCoordinates(loft);
    race.entries = {{"SHORT", "", "", {"", at}, "short.gpx", clock, {}},
                    {"GONE", "", "", {"", at}, "gone.gpx", clock, {}},
                    {"BEFORE", "", "", {"", at}, "before.gpx", clock, {}},
                    {"NOCLOCK", "", "", {"", at}, "", kRelease - 60, {}}};
    struct Expect {
        const char* ring;
        bool arrived;
        const char* says;  // in a note, or the problem
    };
    const Expect byClock[] = {
        {"SHORT", true, "judged by its clock: its track never came within the arrival radius"},
        {"GONE", true, "judged by its clock: its track was not used ("},
        {"BEFORE", true, "judged by its clock: its track was not used (its track has no position after the release"},
        {"NOCLOCK", false, "entry 4 (ring NOCLOCK): its clock time (2025-05-01 08:59:00) is not after the liberation"},
    };
    const Expect byTrack[] = {
        {"SHORT", false, "its clock time (2025-05-01 09:30:00) is not judged: the race is judged by the tracks"},
        {"GONE", false, "entry 2 (ring GONE, gone.gpx): "},
        {"BEFORE", false, "entry 3 (ring BEFORE, before.gpx): its track has no position after the release"},
        {"NOCLOCK", false, "entry 4 (ring NOCLOCK): its clock time (2025-05-01 08:59:00) is not after the liberation"},
    };
    for (const ArrivalBy by : {ArrivalBy::Clock, ArrivalBy::Track}) {
        race.rules.arrivalBy = by;
        const RaceJudgement j = JudgeRace(race, {}, folder.Path());
        for (const Expect& e : by == ArrivalBy::Clock ? byClock : byTrack) {
            SCOPED_TRACE(std::string(e.ring) + (by == ArrivalBy::Clock ? " by clock" : " by track"));
            const BirdResult& b = *std::find_if(j.birds.begin(), j.birds.end(), [&](const BirdResult& x) { return race.entries[x.entry].ring == e.ring; });
            EXPECT_EQ(b.arrived, e.arrived);
            const std::string said = b.problem.empty() ? (b.notes.empty() ? "" : b.notes.front()) : b.problem;
            EXPECT_NE(said.find(e.says), std::string::npos) << said;
            if (e.arrived) {
                EXPECT_EQ(b.arrival, clock);
                EXPECT_FALSE(b.closestMetres);
                EXPECT_EQ(b.rank, 1);  // the three share the clock's time and loft
            }
        }
    }
    // By the tracks the bird that stopped short is not placed, its clock time beside it.
    race.rules.arrivalBy = ArrivalBy::Track;
    const RaceJudgement j = JudgeRace(race, {}, folder.Path());
    const BirdResult& shortBird = *std::find_if(j.birds.begin(), j.birds.end(), [](const BirdResult& b) { return b.entry == 0; });
    EXPECT_EQ(shortBird.otherArrival, clock);
    EXPECT_NEAR(*shortBird.closestMetres, 10000, 1);
    EXPECT_FALSE(shortBird.arrivalsDisagree);
}

// Every output shows which arrival was judged and the other beside it; a clocked bird's
// flight-line figures are empty, not zero; the sheet says when and from which file.
TEST(RaceResults, ShowTheOtherArrivalAndWhenTheRaceWasJudged) {
    const ClubRaceOnDisk club;
    RaceJudgement j = club.Judge();
    j.judgedAt = 1781337600;  // 2026-06-13 08:00 UTC
    j.judgedFrom = club.file;
    const std::size_t both = 14;
    const std::int64_t tracked = club.TrackArrival(both);
    const TimeZone brussels = *TimeZone::Named("Europe/Brussels");

    const auto csv = test::ParseCsv(RaceResultCsv(j, LANG_EN_US));
    ASSERT_EQ(csv.size(), 16u);
    const std::vector<std::string> header = csv[0];
    ASSERT_EQ(header.size(), 25u);
    // Today's columns stay where scripts find them; the new ones follow.
    EXPECT_EQ(header[5], "Track");
    EXPECT_EQ(header[21], "Not judged because");
    EXPECT_EQ(std::vector<std::string>(header.end() - 3, header.end()),
              (std::vector<std::string>{"Arrival by", "Other arrival", "Arrival difference"}));
    for (std::size_t k = 0; k < j.birds.size(); ++k) {
        const BirdResult& b = j.birds[k];
        const std::vector<std::string>& row = csv[k + 1];
        SCOPED_TRACE(row[1]);
        EXPECT_EQ(row[22], b.entry == 12 || b.entry == 13 ? "track" : "clock");
        if (b.entry == both) {
            EXPECT_EQ(row[23], brussels.Format(tracked, "%Y-%m-%d %H:%M:%S"));
            EXPECT_EQ(row[24], "-0:07:30");  // the track came first
            EXPECT_NE(row[21].find("are 7:30 apart"), std::string::npos) << row[21];
        } else {
            EXPECT_EQ(row[23], "");
            EXPECT_EQ(row[24], "");
        }
        if (b.entry < 12) {
            EXPECT_EQ(row[5], "");
            for (std::size_t c : {11u, 12u, 13u, 14u}) EXPECT_EQ(row[c], "") << header[c];  // path, extra, cross-track
            EXPECT_NE(row[7], "");  // distance
        } else {
            EXPECT_NE(row[11], "");
        }
    }

    const nlohmann::json doc = nlohmann::json::parse(RaceResultJson(j));
    EXPECT_EQ(doc["race"]["rules"]["arrival_by"], "clock");
    EXPECT_EQ(doc["race"]["judged_at"], "2026-06-13T10:00:00+02:00");
    EXPECT_EQ(doc["race"]["judged_from"], club.file.string());
    for (const auto& bird : doc["birds"]) {
        const int entry = bird["entry"].get<int>() - 1;
        SCOPED_TRACE(entry);
        EXPECT_EQ(bird["arrival_source"], entry == 12 || entry == 13 ? "track" : "clock");
        EXPECT_EQ(bird["arrivals_disagree"], entry == static_cast<int>(both));
        if (entry == static_cast<int>(both)) {
            EXPECT_EQ(bird["other_arrival"], IsoTimeText(tracked, brussels));
            EXPECT_EQ(bird["arrival_difference_seconds"], -450);
        } else {
            EXPECT_TRUE(bird["other_arrival"].is_null());
            EXPECT_TRUE(bird["arrival_difference_seconds"].is_null());
        }
        EXPECT_EQ(bird["track"].is_null(), entry < 12);
        EXPECT_EQ(bird["path_m"].is_null(), entry < 12);
        EXPECT_EQ(bird["max_cross_track_m"].is_null(), entry < 12);
        EXPECT_FALSE(bird["velocity_m_per_min"].is_null());
    }

    for (const unsigned lang : {LANG_EN_US, LANG_ZH_TW, LANG_ZH_CN}) {
        SCOPED_TRACE(lang);
        const RaceSheet sheet = RaceResultSheet(j, lang);
        std::wstring judged, by, clock, other;
        LoadLanguageString(lang, IDS_RACE_JUDGED, judged);
        LoadLanguageString(lang, IDS_RACE_ARRIVALS_BY, by);
        LoadLanguageString(lang, IDS_RACE_BY_CLOCK, clock);
        LoadLanguageString(lang, IDS_RACE_COL_OTHER_ARRIVAL, other);
        auto headHas = [&](const std::wstring& label, const std::string& value) {
            return std::any_of(sheet.head.begin(), sheet.head.end(), [&](const std::string& item) {
                return item.rfind(ToUtf8(label), 0) == 0 && item.size() >= value.size() &&
                       item.compare(item.size() - value.size(), value.size(), value) == 0;
            });
        };
        EXPECT_TRUE(headHas(judged, "2026-06-13 10:00:00, club.json"));
        EXPECT_TRUE(headHas(by, ToUtf8(clock)));
        // The other arrival leads the flight line: its time, how much later, flagged.
        ASSERT_EQ(sheet.flightLine.front().title, ToUtf8(other));
        for (std::size_t k = 0; k < j.birds.size(); ++k) {
            const std::string& cell = sheet.rows[k].cells[sheet.leading.size()];
            EXPECT_EQ(cell, j.birds[k].entry == both ? brussels.Format(tracked, "%H:%M:%S") + " (-0:07:30) !" : "");
        }
        const std::string html = RaceResultHtml(j, lang);
        EXPECT_NE(html.find("2026-06-13 10:00:00, club.json"), std::string::npos);
    }

    // A race of clocked birds alone: no column for another arrival, no rule about it.
    RaceJudgement clockedOnly = j;
    clockedOnly.birds.erase(std::remove_if(clockedOnly.birds.begin(), clockedOnly.birds.end(), [](const BirdResult& b) { return b.entry >= 12; }),
                            clockedOnly.birds.end());
    clockedOnly.race.entries.resize(12);
    const RaceSheet sheet = RaceResultSheet(clockedOnly, LANG_EN_US);
    EXPECT_EQ(sheet.flightLine.front().title, "Dead time");
    EXPECT_FALSE(std::any_of(sheet.head.begin(), sheet.head.end(), [](const std::string& item) { return item.rfind("Arrivals judged by", 0) == 0; }));
}

}  // namespace
}  // namespace wing
