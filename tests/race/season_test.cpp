// The season: its file read strictly, and every championship counted over four races whose
// figures are given by hand, so each total is worked out on paper.

#include <gtest/gtest.h>

#include <map>

#include "platform/numbers.h"
#include "race/race_fixture.h"
#include "race/ring.h"
#include "race/season.h"
#include "race/season_fixture.h"
#include "race/season_result.h"
#include "support/files.h"

namespace wing {
namespace {

using test::Flown;
using test::Judged;

// Five birds over four races. A (BE-1001) and B (BE-1002) are Jan's, C (NL-2001) and D
// (NL-2002) Piet's; E (BE-3001) is Kees's but entered under Mia in the third race. D's ring
// is written "nl 2002" in the third race, B's owner "JAN" in the fourth; A misses the
// fourth. Lofts: A and B 100 km, C and D 120 km, E 90 km from every liberation.
std::vector<RaceJudgement> FourRaces() {
    // Each brace is a Flown: ring, owner, prize, points, coefficient, km, minutes and an optional
    // nominated order. Minutes 0 leaves a bird unarrived, so E in R1 and C in R3 get no rank and
    // no flying time. Birds without a prize still carry a coefficient (D's 8 in R1), so the counts
    // can show those are ignored. Only R1 nominates birds: B and D first, A second.
    return {
        Judged("R1", {{"BE-1001", "Jan", 1, 100, 2, 100, 80, 2},
                      {"NL-2001", "Piet", 2, 66.67, 4, 120, 100},
                      {"BE-1002", "Jan", 3, 33.33, 6, 100, 90, 1},
                      {"NL-2002", "Piet", {}, {}, 8, 120, 110, 1},
                      {"BE-3001", "Kees", {}, {}, {}, 90, 0}}),
        Judged("R2", {{"NL-2001", "Piet", 1, 100, 2, 120, 96},
                      {"BE-1001", "Jan", 2, 70, 4, 100, 85},
                      {"NL-2002", "Piet", 3, 33.33, 6, 120, 110},
                      {"BE-1002", "Jan", {}, {}, 8, 100, 95},
                      {"BE-3001", "Kees", {}, {}, 10, 90, 100}}),
        Judged("R3", {{"nl 2002", "Piet", 1, 100, 2, 120, 100},
                      {"BE-3001", "Mia", 2, 70, 4, 90, 80},
                      {"BE-1001", "Jan", 3, 40, 6, 100, 90},
                      {"BE-1002", "Jan", {}, {}, 8, 100, 95},
                      {"NL-2001", "Piet", {}, {}, {}, 120, 0}}),
        Judged("R4", {{"BE-3001", "Kees", 1, 90, 2.5, 90, 75},
                      {"BE-1002", "JAN", 2, 60, 5, 100, 85},
                      {"NL-2001", "Piet", 3, 30, 7.5, 120, 105},
                      {"NL-2002", "Piet", {}, {}, 10, 120, 115}}),
    };
}

// The championships see the races through pointers into races, which is alive for the whole call.
// Counting texts come back in English, and a refusal lands in problem when one is passed.
std::vector<ChampionshipStandings> Count(const std::vector<RaceJudgement>& races, std::vector<Championship> championships,
                                         std::string* problem = nullptr) {
    std::vector<const RaceJudgement*> judged;
    for (const RaceJudgement& r : races) judged.push_back(&r);
    return CountChampionships(championships, judged, LANG_EN_US, problem);
}

// Leaving best empty lets every race count, as A's all-races points total of 210 shows. minPrizes
// is the fewest prize races a bird needs to stand at all.
Championship Ace(Championship::Kind kind, std::optional<int> best, int minPrizes) {
    Championship c;
    c.name = "Ace";
    c.kind = kind;
    c.best = best;
    c.minPrizes = minPrizes;
    return c;
}

// A line as "place ring total": the whole order at a glance.
std::vector<std::string> Placing(const ChampionshipStandings& s) {
    // A line without a ring belongs to a loft championship and is keyed by its member. The total
    // is printed with the standings' own decimals: 4 for coefficients, 2 for points and 3 for
    // speed in these tests.
    std::vector<std::string> out;
    for (const SeasonLine& l : s.lines)
        out.push_back(std::to_string(l.place) + " " + (l.ring.empty() ? l.owner : l.ring) + " " + FixedText(l.total, s.decimals));
    return out;
}

// Each race's figure of a line, "-" for none and in brackets when it does not count.
std::string Figures(const SeasonLine& line) {
    std::string out;
    // There is one figure per race in the season's order, so a bird absent from R4 still ends with
    // "-" and the positions line up with R1 to R4.
    for (const SeasonFigure& f : line.races) {
        if (!out.empty()) out += " ";
        if (!f.value) out += "-";
        else out += (f.counted ? "" : "[") + FixedText(*f.value, 2) + (f.counted ? "" : "]");
    }
    return out;
}

// Rings are compared exactly as the standings keep them, so a key must be the ring as first
// written. Throwing when nothing matches turns a missing bird into a failed test.
const SeasonLine& LineOf(const ChampionshipStandings& s, const std::string& key) {
    for (const SeasonLine& l : s.lines)
        if (l.ring == key || (l.ring.empty() && l.owner == key)) return l;
    throw std::runtime_error("no line " + key);
}

TEST(SeasonChampionships, AceByCoefficientSumsTheLowestPrizeCoefficientsAndTiesSharePlaces) {
    const auto races = FourRaces();
    // Best 2 prize races with at least 2 prizes. A's coefficients 2, 4 and 6 give 2 + 4 = 6, the
    // same as C's 2 + 4. Both take place 1 and the next bird takes place 3, not 2.
    const auto s = Count(races, {Ace(Championship::Kind::AceByCoefficient, 2, 2)});
    ASSERT_EQ(s.size(), 1u);
    // A: 2 + 4 (6 not counted); C: 2 + 4 (7.5 not counted); E 4 + 2.5; D 6 + 2; B 6 + 5.
    EXPECT_EQ(Placing(s[0]), (std::vector<std::string>{"1 BE-1001 6.0000", "1 NL-2001 6.0000", "3 BE-3001 6.5000",
                                                       "4 NL-2002 8.0000", "5 BE-1002 11.0000"}));
    EXPECT_EQ(Figures(LineOf(s[0], "BE-1001")), "2.00 4.00 [6.00] -");
    // D's non-prize coefficients are no figure of this championship.
    EXPECT_EQ(Figures(LineOf(s[0], "NL-2002")), "- 6.00 2.00 -");
    // Coefficient standings carry four decimals, like the "200.0000" coefficients on a race's
    // result.
    EXPECT_EQ(s[0].decimals, 4);
    EXPECT_EQ(s[0].counting, "Ace by coefficient: a bird's coefficients in its best 2 prize races summed, with at least 2 "
                             "prizes; the most races counted, then the lowest sum, wins");

    // At least 3 prizes: only A and C stand.
    EXPECT_EQ(Placing(Count(races, {Ace(Championship::Kind::AceByCoefficient, 2, 3)})[0]),
              (std::vector<std::string>{"1 BE-1001 6.0000", "1 NL-2001 6.0000"}));
    // The best 3 of at least 2: a bird with three prizes counted stands before any with two,
    // however low their sums.
    EXPECT_EQ(Placing(Count(races, {Ace(Championship::Kind::AceByCoefficient, 3, 2)})[0]),
              (std::vector<std::string>{"1 BE-1001 12.0000", "2 NL-2001 13.5000", "3 BE-3001 6.5000",
                                        "4 NL-2002 8.0000", "5 BE-1002 11.0000"}));
}

TEST(SeasonChampionships, AceByPointsSumsTheBestRacesHighestFirst) {
    const auto races = FourRaces();
    // By points the highest sum wins, the opposite of the ace by coefficient.
    const auto s = Count(races, {Ace(Championship::Kind::AceByPoints, 2, 1)});
    // A 100 + 70 (40 not counted); C 100 + 66.67; E 70 + 90; D 100 + 33.33; B 33.33 + 60.
    EXPECT_EQ(Placing(s[0]), (std::vector<std::string>{"1 BE-1001 170.00", "2 NL-2001 166.67",
                                                       "3 BE-3001 160.00", "4 NL-2002 133.33",
                                                       "5 BE-1002 93.33"}));
    EXPECT_EQ(Figures(LineOf(s[0], "BE-1001")), "100.00 70.00 [40.00] -");
    // counted is the number of figures in the total, here 100 and 70, not the three races in which
    // A won a prize.
    EXPECT_EQ(LineOf(s[0], "BE-1001").counted, 2);
    // Every race counts when no best is given.
    EXPECT_EQ(LineOf(Count(races, {Ace(Championship::Kind::AceByPoints, {}, 1)})[0], "BE-1001").total, 210);
}

TEST(SeasonChampionships, LoftByPointsCountsEachMembersFirstNominatedBirds) {
    const auto races = FourRaces();
    Championship loft;
    loft.name = "Loft";
    loft.kind = Championship::Kind::LoftByPoints;
    // A member's first nominated bird in a race counts. In a race without nominations, the first
    // of the member's birds in the entries' order stands in. A bird entered without a prize scores
    // 0 rather than no figure.
    loft.nominated = 1;
    const auto s = Count(races, {loft});
    // Jan: B nominated first in R1 (33.33, not A's 100), then by the entries' order A 70,
    // A 40, and B 60 under "JAN". Piet: D nominated first in R1 (no prize: 0), C 100, D 100,
    // C 30. Kees: 0, 0, -, 90. Mia only in R3.
    EXPECT_EQ(Placing(s[0]), (std::vector<std::string>{"1 Piet 230.00", "2 Jan 203.33", "3 Kees 90.00",
                                                       "4 Mia 70.00"}));
    // R4's "JAN" lands on Jan's line, so members are matched without regard to case.
    EXPECT_EQ(Figures(LineOf(s[0], "Jan")), "33.33 70.00 40.00 60.00");
    EXPECT_EQ(Figures(LineOf(s[0], "Kees")), "0.00 0.00 - 90.00");
    // Loft lines carry no ring, which is why Placing and LineOf fall back to the owner.
    EXPECT_TRUE(LineOf(s[0], "Jan").ring.empty());

    // Two birds each: all of them here.
    loft.nominated = 2;
    // With two birds each, both of Jan's birds count in every race: 133.33 + 70 + 40 + 60 =
    // 303.33. B's prizeless R2 and R3 add 0.
    EXPECT_EQ(LineOf(Count(races, {loft})[0], "Jan").total, 303.33);
}

TEST(SeasonChampionships, SpeedIsTotalDistanceOverTotalFlyingTime) {
    const auto races = FourRaces();
    Championship speed;
    speed.name = "Speed";
    speed.kind = Championship::Kind::Speed;
    speed.minRaces = 2;
    // C arrived in R1, R2 and R4, 120 km each, in 100, 96 and 105 minutes. That gives 360000 m /
    // 301 min = 1196.013 m/min, not the mean of its three velocities.
    const auto s = Count(races, {speed});
    // C 360 km / 301 min; A 300 / 255; D 480 / 435; B 400 / 365; E 270 / 255 (not 4 races' mean).
    EXPECT_EQ(Placing(s[0]), (std::vector<std::string>{"1 NL-2001 1196.013", "2 BE-1001 1176.471",
                                                       "3 NL-2002 1103.448", "4 BE-1002 1095.890",
                                                       "5 BE-3001 1058.824"}));
    // The per-race figures are each race's own velocity, such as 120000 / 105 = 1142.86 in R4;
    // they are shown but not averaged.
    EXPECT_EQ(Figures(LineOf(s[0], "NL-2001")), "1200.00 1250.00 - 1142.86");
    EXPECT_EQ(s[0].counting, "Speed: a bird's total distance over its total flying time in the races it arrived in, with "
                             "at least 2 races, in m/min; the highest wins");
    // Only D and B arrived in all four races; A, C and E arrived in three each.
    speed.minRaces = 4;
    EXPECT_EQ(Placing(Count(races, {speed})[0]),
              (std::vector<std::string>{"1 NL-2002 1103.448", "2 BE-1002 1095.890"}));

    // In yards per minute when the championship says so.
    speed.unit = VelocityUnit::YardsPerMinute;
    // The yard figure is the metre figure over 0.9144, so 1103.448 / 0.9144 for D.
    EXPECT_NEAR(LineOf(Count(races, {speed})[0], "NL-2002").total, 480000.0 / 435 / 0.9144, 0.001);
}

TEST(SeasonChampionships, SpeedOverRacesInTwoUnitsNeedsTheChampionshipsUnit) {
    auto races = FourRaces();
    // Only R3 is timed in yd/min, so the four races mix units.
    races[2].race.rules.unit = VelocityUnit::YardsPerMinute;
    Championship speed;
    speed.name = "Speed";
    speed.kind = Championship::Kind::Speed;
    std::string problem;
    // Without a unit the counting is refused whole: no standings come back at all, and the reason
    // names both units.
    EXPECT_TRUE(Count(races, {speed}, &problem).empty());
    EXPECT_EQ(problem, "Speed: the races are timed in m/min and yd/min; give the championship a \"unit\"");
    // Naming a unit settles the mix, so the standings come back and problem stays empty.
    speed.unit = VelocityUnit::MetresPerMinute;
    problem.clear();
    EXPECT_EQ(Count(races, {speed}, &problem).size(), 1u);
    EXPECT_EQ(problem, "");
}

TEST(SeasonChampionships, ABirdIsOneBirdByItsRingAndItsOwnersAreFlagged) {
    const auto races = FourRaces();
    const auto s = Count(races, {Ace(Championship::Kind::AceByPoints, {}, 1)});
    // "nl 2002" in R3 is NL-2002: one line, its R3 figure on it, its ring as first written.
    EXPECT_EQ(s[0].lines.size(), 5u);
    const SeasonLine& d = LineOf(s[0], "NL-2002");
    EXPECT_EQ(Figures(d), "- 33.33 100.00 -");
    // entry is the bird's index in that race's entries; "nl 2002" was the first entry of R3.
    EXPECT_EQ(d.races[2].entry, 0u);
    // A missed R4: no figure, no entry.
    EXPECT_FALSE(LineOf(s[0], "BE-1001").races[3].value);
    EXPECT_FALSE(LineOf(s[0], "BE-1001").races[3].entry);
    // E under Kees and Mia: flagged, with both; B under "Jan" and "JAN" is not.
    const SeasonLine& e = LineOf(s[0], "BE-3001");
    // E is flagged and lists both owners. The line's owner is the name from R1, where E first
    // flew.
    EXPECT_EQ(e.flags, std::vector<std::string>{kFlagTwoOwners});
    EXPECT_EQ(e.owners, (std::vector<std::string>{"Kees", "Mia"}));
    EXPECT_EQ(e.owner, "Kees");
    EXPECT_TRUE(LineOf(s[0], "BE-1002").flags.empty());

    // One ring twice in one race: the first on the result stands, and it is flagged.
    auto twice = races;
    // "be1001" is the same ring as "BE-1001" under SameRing's rules, so R1 holds one bird twice.
    // The first, with 100 points, keeps the figure.
    twice[0] = Judged("R1", {{"BE-1001", "Jan", 1, 100, 2, 100, 80}, {"be1001", "Jan", 2, 50, 4, 100, 90}});
    const auto counted = Count(twice, {Ace(Championship::Kind::AceByPoints, {}, 1)});
    const SeasonLine& a = LineOf(counted[0], "BE-1001");
    EXPECT_EQ(*a.races[0].value, 100);
    EXPECT_EQ(a.flags, std::vector<std::string>{kFlagTwiceInRace});
}

TEST(SeasonChampionships, ASeasonWithoutRacesYetHasEmptyStandings) {
    // An empty race list still yields one standings per championship, each with no lines.
    const auto s = Count({}, {Ace(Championship::Kind::AceByCoefficient, 3, 2)});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s[0].lines.empty());
}

TEST(Ring, TheSameRingIgnoresCaseBlanksAndDashes) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"BE-2025-4100007", "be 2025 4100007", true},
        {"BE-2025-4100007", "BE20254100007", true},
        {"NL 2002", "nl-2002", true},
        {"BE-2025-4100007", "BE-2025-4100070", false},
        {"DV-0123", "DV-123", false},  // a leading zero is part of the number
    };
    // The leading-zero case shows rings are compared as text with blanks, dashes and case dropped,
    // never as numbers.
    for (const auto& c : cases) EXPECT_EQ(SameRing(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// --- the standings as files ----------------------------------------------------------------

SeasonStandings FourRaceStandings(std::vector<RaceJudgement>& races) {
    SeasonStandings s;
    // Markup characters in the season's name exercise the escaping of the HTML title.
    s.season.name = "Old <birds> & Co";
    std::vector<const RaceJudgement*> judged;
    // races is taken by reference, and the pointers to it are used only while CountChampionships
    // runs.
    for (const RaceJudgement& r : races) {
        // Each race gets a path under /c/ built from its name, and its name; the other fields are
        // left empty or zero.
        s.races.push_back({"/c/" + r.race.name + ".json", r.race.name, "", 0, 0});
        judged.push_back(&r);
    }
    Championship loft;
    loft.name = "Loft";
    loft.kind = Championship::Kind::LoftByPoints;
    loft.nominated = 1;
    // There are two championships, the ace by coefficient and a loft by points, and they give the
    // CSV's two blocks.
    s.championships = CountChampionships({Ace(Championship::Kind::AceByCoefficient, 2, 2), loft}, judged, LANG_EN_US);
    return s;
}

TEST(SeasonResults, TheCsvAndTheSheetShowEachFigureAsCountedAndDefuseTheText) {
    auto races = FourRaces();
    // R1's E becomes the first sighting of "=cmd()". That name becomes E's owner on its line and a
    // fifth loft member.
    races[0].race.entries[4].owner = "=cmd()";  // E's owner in the first race, as a spreadsheet would run it
    const SeasonStandings s = FourRaceStandings(races);
    const auto rows = test::ParseCsv(SeasonResultCsv(s, LANG_EN_US));
    // The rows are the header, then five ace birds, then five loft members: Piet, Jan, Kees, Mia
    // and "=cmd()".
    ASSERT_EQ(rows.size(), 1u + 5 + 5);  // five birds, five members
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Season standings", "Place", "Ring", "Name", "Owner / Member", "Total",
                                                 "Races counted", "1 R1", "2 R2", "3 R3", "4 R4", "Remarks"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Ace", "1", "BE-1001", "bird BE-1001", "Jan", "6.0000", "2", "2.0000",
                                                 "4.0000", "[6.0000]", "", ""}));
    EXPECT_EQ(rows[3][2], "BE-3001");
    // An owner starting with "=" gets a leading apostrophe in the Owner cell. The remark lists the
    // same name without one.
    EXPECT_EQ(rows[3][4], "'=cmd()");
    EXPECT_EQ(rows[3][11], "two owners: =cmd(), Kees, Mia");
    // Piet leads the loft block with 230 over four races, and the loft figures carry two decimals.
    EXPECT_EQ(rows[6], (std::vector<std::string>{"Loft", "1", "", "", "Piet", "230.00", "4", "0.00", "100.00", "100.00",
                                                 "30.00", ""}));

    const std::string html = SeasonResultHtml(s, LANG_EN_US);
    EXPECT_NE(html.find("<title>Season standings - Old &lt;birds&gt; &amp; Co</title>"), std::string::npos);
    std::size_t tables = 0;
    for (std::size_t at = html.find("<table class=\"sheet\">"); at != std::string::npos;
         at = html.find("<table class=\"sheet\">", at + 1))
        ++tables;
    // The HTML holds one sheet table per championship.
    EXPECT_EQ(tables, 2u);
    EXPECT_NE(html.find("<td class=\"n\">[6.0000]</td>"), std::string::npos);
    // The note on brackets stands only over a championship that has a figure not counted.
    EXPECT_EQ(ChampionshipSheet(s, 0, LANG_EN_US).head.size(), 2u);
    // Only the ace has a figure in brackets, so only its head carries the note on them; the loft's
    // head has one item.
    EXPECT_EQ(ChampionshipSheet(s, 1, LANG_EN_US).head.size(), 1u);
    // Column titles follow the language passed, not the one the standings were counted in.
    EXPECT_EQ(ChampionshipSheet(s, 0, LANG_ZH_TW).leading[0].title, "\u540d\u6b21");
}

TEST(SeasonResults, FilesThatCannotBeWrittenAreNamedAndNoneIsLeftHalf) {
    auto races = FourRaces();
    const SeasonStandings s = FourRaceStandings(races);
    test::TempFolder folder;
    // The "out" folder does not exist before the call. All three files are written into it with
    // "2027" leading their names, and the CSV and JSON match their text functions byte for byte.
    const auto written = WriteSeasonResults(s, folder.Path() / "out", "2027", RaceResultFormats{}, LANG_EN_US);
    ASSERT_EQ(written.written.size(), 3u);
    EXPECT_EQ(test::ReadWhole(folder.Path() / "out" / "2027-standings.csv"), SeasonResultCsv(s, LANG_EN_US));
    EXPECT_EQ(test::ReadWhole(folder.Path() / "out" / "2027-standings.json"), SeasonResultJson(s));
    // A file where the folder should be: every file named as not written.
    const auto blocked = WriteSeasonResults(s, folder.Write("taken", "x"), "2027", RaceResultFormats{}, LANG_EN_US);
    // folder.Write returns the path of a file, so the output folder cannot be made there. Every
    // file is named as not written, and "taken" keeps its text.
    EXPECT_TRUE(blocked.written.empty());
    EXPECT_EQ(blocked.notWritten.size(), 3u);
    EXPECT_EQ(test::ReadWhole(folder.Path() / "taken"), "x");
}

// --- the season file ----------------------------------------------------------------------

constexpr char kExample[] = R"({"version": 1, "name": "Old birds 2027", "races": ["orleans.json", "chateauroux.json"],
 "championships": [{"name": "Ace pigeon", "kind": "ace", "by": "coefficient", "best": 3, "min_prizes": 2},
                   {"name": "Loft", "kind": "loft", "by": "points", "nominated": 2},
                   {"name": "Fastest", "kind": "speed", "min_races": 2, "unit": "yd/min"},
                   {"name": "Points", "kind": "ace", "by": "points"}]})";

TEST(SeasonFile, TheExampleReadsAsWritten) {
    const auto read = DecodeSeason(kExample);
    ASSERT_TRUE(std::holds_alternative<Season>(read)) << std::get<std::string>(read);
    const Season& s = std::get<Season>(read);
    EXPECT_EQ(s.name, "Old birds 2027");
    EXPECT_EQ(s.races, (std::vector<std::filesystem::path>{"orleans.json", "chateauroux.json"}));
    EXPECT_EQ(s.raceLines, (std::vector<int>{1, 1}));
    ASSERT_EQ(s.championships.size(), 4u);
    EXPECT_EQ(s.championships[0].kind, Championship::Kind::AceByCoefficient);
    EXPECT_EQ(s.championships[0].best, 3);
    EXPECT_EQ(s.championships[0].minPrizes, 2);
    EXPECT_EQ(s.championships[1].kind, Championship::Kind::LoftByPoints);
    EXPECT_EQ(s.championships[1].nominated, 2);
    EXPECT_EQ(s.championships[2].kind, Championship::Kind::Speed);
    EXPECT_EQ(s.championships[2].minRaces, 2);
    EXPECT_EQ(s.championships[2].unit, VelocityUnit::YardsPerMinute);
    EXPECT_EQ(s.championships[3].kind, Championship::Kind::AceByPoints);
    // An ace by points without best counts every race and needs one prize.
    EXPECT_EQ(s.championships[3].best, std::nullopt);
    EXPECT_EQ(s.championships[3].minPrizes, 1);
}

TEST(SeasonFile, EachMistakeIsNamedWhereItIs) {
    // with() puts a valid first championship before the case, so each championship mistake below
    // is reported as championship 2.
    const auto with = [](const std::string& championship) {
        return R"({"name": "S", "races": ["a.json"], "championships": [{"name": "Ace", "kind": "ace", "by": "points"}, )" +
               championship + "]}";
    };
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"[1]", "the season file: must be a JSON object"},
        {R"({"name": "S", "races": [], "championships": [], "name": "T"})", "the season file: the key \"name\" is given twice"},
        {R"({"name": "S", "races": [], "championships": [], "round": 1})", "the season file: \"round\" is no key of a season"},
        {R"({"version": 2, "name": "S", "races": [], "championships": []})", "version: 2 is newer than this tool reads (1)"},
        {R"({"name": "", "races": [], "championships": []})", "name: is empty"},
        {R"({"name": "S", "races": "a.json", "championships": []})", "races: must be a list of race files"},
        {R"({"name": "S", "races": ["a.json", 3], "championships": []})", "race 2: must be a race file's path"},
        {R"({"name": "S", "races": ["a.json", "./a.json"], "championships": []})", "race 2: \"./a.json\" is named twice"},
        {R"({"name": "S", "races": []})", "championships: missing"},
        {R"({"name": "S", "races": [], "championships": []})", "championships: must be a list of at least one"},
        {with(R"({"name": "Ace", "kind": "loft"})"), "championship 2: the name \"Ace\" is given twice"},
        {with(R"({"name": "X", "kind": "best"})"), "championship 2 (X): kind: \"ace\", \"loft\" or \"speed\", not \"best\""},
        {with(R"({"name": "X", "kind": "ace"})"), "championship 2 (X): by: an ace is counted by \"coefficient\" or \"points\""},
        {with(R"({"name": "X", "kind": "loft", "by": "coefficient"})"),
         "championship 2 (X): by: a loft is counted by \"points\", not \"coefficient\""},
        {with(R"({"name": "X", "kind": "ace", "by": "points", "min_prize": 2})"),
         "championship 2 (X): \"min_prize\" is no key of a championship of its kind"},
        {with(R"({"name": "X", "kind": "loft", "best": 2})"), "championship 2 (X): \"best\" is no key of a championship of its kind"},
        {with(R"({"name": "X", "kind": "ace", "by": "points", "best": 0})"),
         "championship 2 (X): best: must be a whole number from 1 to 1000"},
        {with(R"({"name": "X", "kind": "speed", "unit": "km/h"})"), "championship 2 (X): unit: \"m/min\" or \"yd/min\", not \"km/h\""},
        {with(R"({"name": "X", "kind": "speed", "min_races": 2, "min_races": 3})"),
         "championship 2: the key \"min_races\" is given twice"},
    };
    // Every case must be refused with exactly its message, the place named first.
    for (const auto& c : cases) {
        const auto read = DecodeSeason(c.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.text;
        EXPECT_EQ(std::get<std::string>(read), c.message) << c.text;
    }
    const auto broken = DecodeSeason("{\"name\": \"S\",\n \"races\": [\"a.json\"\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(broken));
    EXPECT_NE(std::get<std::string>(broken).find("not a JSON document"), std::string::npos);
    EXPECT_NE(std::get<std::string>(broken).find("line 3"), std::string::npos) << std::get<std::string>(broken);
}

TEST(SeasonFile, AMissingRaceRefusesTheSeasonNamingTheFileTheLineAndTheRace) {
    test::TempFolder folder;
    const auto file = folder.Write("season.json", "{\"name\": \"S\",\n \"races\": [\n  \"missing.json\",\n  "
                                                  "\"also \\\"gone\\\".json\"\n ],\n \"championships\": "
                                                  "[{\"name\": \"Ace\", \"kind\": \"ace\", \"by\": \"points\"}]}\n");
    // Race paths are resolved against the season file's folder, as the expected messages show.
    const SeasonStandings s = JudgeSeasonFile(file, {});
    // The season's problem is the first race's own. Each race keeps its own problem, and no
    // championship is counted once a race is missing.
    EXPECT_EQ(s.problem, file.string() + ", line 3: race 1: " + (folder.Path() / "missing.json").string() +
                             ": No such file or directory");
    ASSERT_EQ(s.races.size(), 2u);
    EXPECT_EQ(s.races[1].problem, file.string() + ", line 4: race 2: " + (folder.Path() / "also \"gone\".json").string() +
                                      ": No such file or directory");
    EXPECT_TRUE(s.championships.empty());

    // A season file that cannot be read is refused with its own path and the system's message.
    const SeasonStandings none = JudgeSeasonFile(folder.Path() / "nothing.json", {});
    EXPECT_EQ(none.problem, (folder.Path() / "nothing.json").string() + ": No such file or directory");
}

}  // namespace
}  // namespace wing
