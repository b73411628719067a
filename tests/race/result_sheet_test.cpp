// The result files: every figure as the judgement has it, in the interface's language,
// text from a race file escaped or defused.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "export/file_output.h"
#include "platform/numbers.h"
#include "race/race_fixture.h"
#include "platform/text_width.h"
#include "race/prize_rules.h"
#include "race/prizes.h"
#include "race/result_sheet.h"
#include "resources/string_table.h"
#include "support/decimal_comma.h"

namespace wing {
namespace {

using test::Direct;
using test::TrackBuilder;

constexpr std::int64_t kRelease = 1746082800;  // 2025-05-01 07:00 UTC, 09:00 in Brussels

// Three birds to one loft: a fast one, a slow one, one that stops 3 km short; and one whose
// loft cannot be found. Texts a sheet must not take as markup or formulas.
RaceJudgement SmallRace() {
    const GeoPoint release{50.0, 5.0};
    const GeoPoint loft = Direct(release, 0, 60000);
    Race race;
    race.name = "Spring <1> & \"Co\"";
    race.releasePoint = release;
    race.releaseTime = kRelease;
    race.zone = "Europe/Brussels";
    race.entries = {
        {"BE-1<b>", "Fast", "=HYPERLINK(\"x\")", {"", FormatCoordinates(loft)}, "fast.wing", {}, {}},
        {"BE-2", "Slow, but steady", "Jan", {"", FormatCoordinates(loft)}, "slow.gpx", {}, {}},
        {"BE-3", "Short", "Jan", {"", FormatCoordinates(loft)}, "short.wing", {}, {}},
        {"BE-4", "", "", {"Nowhere", ""}, "lost.wing", {}, {}},
    };
    std::vector<CLogRecordList> tracks(4);
    TrackBuilder fast(kRelease, 60), slow(kRelease, 60), shortOne(kRelease, 60);
    fast.At(release).To(loft, 1200);
    slow.At(release).To(Direct(release, 0, 30000), 900).Stay(15).To(loft, 900);
    shortOne.At(release).To(Direct(release, 0, 57000), 800);
    tracks = {fast.records, slow.records, shortOne.records, {}};
    RaceJudgement j;
    j.race = race;
    for (std::size_t i = 0; i < 3; ++i) j.birds.push_back(JudgeBird(race, i, loft, tracks[i]));
    BirdResult lost;
    lost.entry = 3;
    lost.problem = EntryLabel(race, 3) + ": the settings have no loft named \"Nowhere\"";
    j.birds.push_back(lost);
    RankRace(j, tracks);
    return j;
}

// Three places with a decimal point, as the files write them.
std::string Places3(double value) { return FixedText(value, 3); }

TEST(RaceResultFiles, CsvAndJsonCarryTheJudgementsFiguresRowForBird) {
    test::ScopedDecimalComma comma;  // the files keep a decimal point whatever the locale
    const RaceJudgement j = SmallRace();
    const auto rows = test::ParseCsv(RaceResultCsv(j, LANG_EN_US));
    const auto doc = nlohmann::json::parse(RaceResultJson(j));
    ASSERT_EQ(rows.size(), 1 + j.birds.size());
    ASSERT_EQ(doc["birds"].size(), j.birds.size());
    const auto& head = rows[0];
    auto column = [&](const std::string& title) {
        const auto it = std::find(head.begin(), head.end(), title);
        EXPECT_NE(it, head.end()) << title;
        return static_cast<std::size_t>(it - head.begin());
    };
    for (const auto& row : rows) EXPECT_EQ(row.size(), head.size());

    for (std::size_t i = 0; i < j.birds.size(); ++i) {
        const BirdResult& b = j.birds[i];
        const auto& row = rows[i + 1];
        const auto& bird = doc["birds"][i];
        const std::string ring = j.race.entries[b.entry].ring;
        EXPECT_EQ(row[column("Ring")], ring);
        EXPECT_EQ(bird["ring"], ring);
        EXPECT_EQ(row[column("Rank")], b.rank ? std::to_string(b.rank) : "");
        EXPECT_EQ(bird["rank"], b.rank ? nlohmann::json(b.rank) : nlohmann::json());
        EXPECT_EQ(bird["arrived"], b.arrived);
        EXPECT_EQ(bird["track"], j.race.entries[b.entry].track.string());
        if (!b.problem.empty()) {
            EXPECT_EQ(row[column("Not judged because")], b.problem);
            EXPECT_EQ(bird["problem"], b.problem);
            EXPECT_TRUE(bird["velocity_m_per_min"].is_null());
            continue;
        }
        EXPECT_DOUBLE_EQ(bird["distance_m"].get<double>(), b.distanceMetres);
        EXPECT_EQ(bird["flying_seconds"], b.flyingSeconds);
        EXPECT_EQ(bird["dead_seconds"], b.deadSeconds);
        EXPECT_DOUBLE_EQ(bird["path_m"].get<double>(), b.pathMetres);
        EXPECT_DOUBLE_EQ(bird["max_cross_track_m"].get<double>(), b.maxCrossTrackMetres);
        EXPECT_EQ(bird["rests"].size(), b.rests.size());
        EXPECT_EQ(row[column("Distance (km)")], Places3(b.distanceMetres / 1000));
        if (b.arrived) {
            EXPECT_DOUBLE_EQ(bird["velocity_m_per_min"].get<double>(), *b.velocityMetresPerMinute);
            EXPECT_DOUBLE_EQ(bird["velocity_yd_per_min"].get<double>(), *b.velocityYardsPerMinute);
            // CSV and JSON publish the same rounded figure.
            EXPECT_EQ(row[column("Velocity (m/min)")], Places3(*PublishedVelocity(j.race.rules, b)));
            EXPECT_EQ(row[column("Velocity (m/min)")], Places3(bird["velocity_published"].get<double>()));
        } else {
            EXPECT_EQ(row[column("Arrival")], "not arrived");
            EXPECT_DOUBLE_EQ(bird["closest_m"].get<double>(), *b.closestMetres);
        }
        if (b.behindWinnerMetres) EXPECT_DOUBLE_EQ(bird["behind_winner_m"].get<double>(), *b.behindWinnerMetres);
        else EXPECT_TRUE(bird["behind_winner_m"].is_null());
    }
    // The winner's arrival with the race's offset: 09:00 in Brussels plus its 50 minutes.
    EXPECT_EQ(doc["birds"][0]["arrival"], "2025-05-01T09:50:00+02:00");
    EXPECT_EQ(doc["race"]["release"]["time"], "2025-05-01T09:00:00+02:00");
    EXPECT_EQ(doc["race"]["rules"]["dead_time"], "none");
    // The slow bird's rest, and what it cost.
    const auto& slow = doc["birds"][1];
    ASSERT_EQ(slow["ring"], "BE-2");
    ASSERT_EQ(slow["rests"].size(), 1u);
    EXPECT_EQ(slow["rests"][0]["seconds"], 15 * 60);
    EXPECT_GT(slow["rests"][0]["velocity_without_m_per_min"].get<double>(), slow["velocity_m_per_min"].get<double>());
    // Text that a spreadsheet would run is defused; the comma in a name is quoted, not split.
    EXPECT_EQ(rows[1][column("Owner")], "'=HYPERLINK(\"x\")");
    EXPECT_EQ(rows[2][column("Name")], "Slow, but steady");
}

// Prize, points and coefficient: in the CSV (its last columns) and the JSON always, on the
// sheet only where the rules give them, with the count of birds basketed, lofts and prizes
// in its head; every output shows the same published figures, a decimal point in each.
TEST(RaceResultFiles, TheAwardsAreInEveryOutputWhereTheRulesGiveThem) {
    test::ScopedDecimalComma comma;
    RaceJudgement j = SmallRace();
    auto lastThree = [](const std::vector<std::string>& row) { return std::vector<std::string>(row.end() - 3, row.end()); };
    {
        const auto csv = test::ParseCsv(RaceResultCsv(j, LANG_EN_US));
        EXPECT_EQ(lastThree(csv[0]), (std::vector<std::string>{"Prize", "Points", "Coefficient"}));
        EXPECT_EQ(lastThree(csv[1]), (std::vector<std::string>{"", "", ""}));
        const auto doc = nlohmann::json::parse(RaceResultJson(j));
        EXPECT_TRUE(doc["birds"][0]["prize"].is_null() && doc["birds"][0]["points"].is_null() &&
                    doc["birds"][0]["coefficient"].is_null());
        EXPECT_EQ(doc["race"]["basketed"], 4);
        EXPECT_EQ(doc["race"]["prizes"], 0);
        EXPECT_EQ(doc["race"]["rules"]["prizes"], "none");
        const RaceSheet sheet = RaceResultSheet(j, LANG_EN_US);
        EXPECT_EQ(sheet.leading.size(), 8u);
        for (const std::string& item : sheet.head) EXPECT_EQ(item.find("basketed"), std::string::npos) << item;
    }

    j.race.basketed = 5;  // the club lists only some of its birds
    j.race.rules.prizes = *ParsePrizeRule("1:2");
    j.race.rules.points = *ParsePointsRule("fci");
    j.race.rules.coefficient.enabled = true;
    AwardPrizes(j);
    ASSERT_EQ(j.prizes, 2);  // 1:2 of 5 gives 3 prizes, rounded up, and two birds arrived
    const auto csv = test::ParseCsv(RaceResultCsv(j, LANG_EN_US));
    const auto doc = nlohmann::json::parse(RaceResultJson(j));
    const RaceSheet sheet = RaceResultSheet(j, LANG_EN_US);
    struct Want {
        const char* prize;
        const char* points;
        const char* coefficient;
    } want[] = {{"1", "100.00", "200.0000"}, {"2", "66.67", "400.0000"}, {"", "", ""}, {"", "", ""}};
    ASSERT_EQ(j.birds.size(), std::size(want));
    for (std::size_t i = 0; i < j.birds.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& w = want[i];
        EXPECT_EQ(lastThree(csv[i + 1]), (std::vector<std::string>{w.prize, w.points, w.coefficient}));
        EXPECT_EQ(std::vector<std::string>(sheet.rows[i].cells.begin() + 8, sheet.rows[i].cells.begin() + 11),
                  (std::vector<std::string>{w.prize, w.points, w.coefficient}));
        const auto& bird = doc["birds"][i];
        if (*w.prize == '\0') {
            EXPECT_TRUE(bird["prize"].is_null() && bird["points"].is_null() && bird["coefficient"].is_null());
            continue;
        }
        EXPECT_EQ(bird["prize"], std::stoi(w.prize));
        EXPECT_EQ(FixedText(bird["points"].get<double>(), 2), w.points);
        EXPECT_EQ(FixedText(bird["coefficient"].get<double>(), 4), w.coefficient);
    }
    EXPECT_EQ(doc["race"]["basketed"], 5);
    EXPECT_EQ(doc["race"]["lofts"], 1);
    EXPECT_EQ(doc["race"]["prizes"], 2);
    EXPECT_EQ(doc["race"]["rules"]["points"], "fci");
    EXPECT_EQ(doc["race"]["rules"]["coefficient"], nlohmann::json({{"multiplier", 1000}, {"divisor", "basketed"}}));
    std::vector<std::string> titles;
    for (std::size_t c = sheet.awardsFrom; c < sheet.leading.size(); ++c) titles.push_back(sheet.leading[c].title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Prize", "Points", "Coefficient"}));
    const std::vector<std::string> head(sheet.head.end() - 3, sheet.head.end());
    EXPECT_EQ(head, (std::vector<std::string>{"Birds basketed: 5", "Lofts: 1", "Prizes: 2 (1:2)"}));
    // Only the coefficient: its column alone.
    j.race.rules.prizes = {};
    j.race.rules.points = {};
    AwardPrizes(j);
    const RaceSheet coefficientOnly = RaceResultSheet(j, LANG_EN_US);
    ASSERT_EQ(coefficientOnly.leading.size(), 9u);
    EXPECT_EQ(coefficientOnly.leading.back().title, "Coefficient");
    EXPECT_EQ(coefficientOnly.rows[1].cells[8], "400.0000");
    // In the interface's language.
    EXPECT_EQ(lastThree(test::ParseCsv(RaceResultCsv(j, LANG_ZH_TW))[0]), (std::vector<std::string>{"獎次", "積分", "係數"}));
}

TEST(RaceResultFiles, TheSheetIsEscapedPrintableHtmlInTheInterfacesLanguage) {
    const RaceJudgement j = SmallRace();
    const std::string en = RaceResultHtml(j, LANG_EN_US);
    EXPECT_EQ(en.find("<b>"), std::string::npos);
    EXPECT_NE(en.find("BE-1&lt;b&gt;"), std::string::npos);
    EXPECT_NE(en.find("Spring &lt;1&gt; &amp; &quot;Co&quot;"), std::string::npos);
    EXPECT_NE(en.find("@page { size: A4"), std::string::npos);
    EXPECT_NE(en.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(en.find("<meta charset=\"utf-8\">"), std::string::npos);
    std::size_t rows = 0;
    for (std::size_t at = en.find("<tbody>"); (at = en.find("<tr", at + 1)) != std::string::npos;) ++rows;
    EXPECT_EQ(rows, j.birds.size());
    EXPECT_NE(en.find("<tr class=\"problem\">"), std::string::npos);

    struct Case {
        unsigned lang;
        const char* attribute;
        const char* title;
        const char* rank;
    } cases[] = {
        {LANG_ZH_TW, "zh-TW", "比賽成績", "名次"},
        {LANG_ZH_CN, "zh-CN", "比赛成绩", "名次"},
    };
    for (const auto& c : cases) {
        const std::string html = RaceResultHtml(j, c.lang);
        EXPECT_NE(html.find(std::string("<html lang=\"") + c.attribute + "\">"), std::string::npos) << c.attribute;
        EXPECT_NE(html.find(c.title), std::string::npos) << c.attribute;
        const auto csv = test::ParseCsv(RaceResultCsv(j, c.lang));
        EXPECT_EQ(csv[0][0], c.rank) << c.attribute;
    }
}

// The sheet leads with the figures a fancier looks for, keeps every text cell to a bounded
// width and says why a bird was not judged in place of its figures.
TEST(RaceResultSheet, LeadsWithTheFancierFiguresAndBoundsEveryText) {
    RaceJudgement j = SmallRace();
    j.race.entries[1].ring = std::string(5000, '8');
    j.race.entries[2].owner = std::string(300, 'o');
    const RaceSheet sheet = RaceResultSheet(j, LANG_EN_US);
    std::vector<std::string> titles;
    for (const auto& c : sheet.leading) titles.push_back(c.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Rank", "Ring", "Name / Owner", "Loft", "Arrival", "Distance (km)",
                                                "Velocity (m/min)", "Flying time"}));
    ASSERT_EQ(sheet.flightLine.size(), 11u);
    EXPECT_EQ(sheet.flightLine.front().title, "Dead time");
    EXPECT_EQ(sheet.flightLine.back().title, "Nearest to the loft (km)");
    ASSERT_EQ(sheet.rows.size(), j.birds.size());
    const auto csv = test::ParseCsv(RaceResultCsv(j, LANG_EN_US));
    for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
        const auto& row = sheet.rows[i];
        ASSERT_EQ(row.cells.size(), sheet.leading.size() + sheet.flightLine.size());
        for (const std::string& cell : row.cells) EXPECT_LE(TextWidth(cell), 32) << cell.substr(0, 40);
        // The figures are the CSV's: rank, distance, velocity, flying time.
        EXPECT_EQ(row.cells[0], csv[i + 1][0]);
        EXPECT_EQ(row.cells[5], csv[i + 1][7]);
        EXPECT_EQ(row.cells[6], csv[i + 1][10]);
        EXPECT_EQ(row.cells[7], csv[i + 1][8]);
    }
    EXPECT_EQ(sheet.rows[0].cells[2], "Fast / =HYPERLINK(\"x\")");
    EXPECT_EQ(sheet.rows[0].cells[4], "09:50:00");  // on the liberation's day, the time alone
    EXPECT_EQ(sheet.rows[1].cells[1], std::string(23, '8') + "\u2026");
    EXPECT_TRUE(sheet.rows[0].problem.empty());
    EXPECT_EQ(sheet.rows[3].problem, j.birds[3].problem);
    EXPECT_EQ(SheetPageText(sheet, 3, 12), "Page 3 of 12");
    EXPECT_EQ(SheetPageText(RaceResultSheet(j, LANG_ZH_TW), 3, 12), "\u7b2c 3 \u9801\uff0c\u5171 12 \u9801");
    // Head: the liberation with its zone, and each rule.
    ASSERT_GE(sheet.head.size(), 7u);
    EXPECT_EQ(sheet.head[0], "Liberation: 2025-05-01 09:00:00 (Europe/Brussels)");
    EXPECT_EQ(sheet.head[4], "Dead time: None");

    // A bird home the day after shows its date as well.
    RaceJudgement late = SmallRace();
    *late.birds[0].arrival += 86400;
    EXPECT_EQ(RaceResultSheet(late, LANG_EN_US).rows[0].cells[4], "2025-05-02 09:50:00");
}

TEST(RaceResultSheet, TheHtmlSheetIsLaidOutForAcrossOrUpright) {
    const RaceJudgement j = SmallRace();
    const std::string across = RaceResultHtml(j, LANG_EN_US);
    const std::string upright = RaceResultHtml(j, LANG_EN_US, SheetPaper::Upright);
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
        return n;
    };
    EXPECT_NE(across.find("size: A4 landscape"), std::string::npos);
    EXPECT_NE(upright.find("size: A4 portrait"), std::string::npos);
    // The page's number in its foot, and the head repeated with the titles on each page.
    EXPECT_NE(across.find("content: \"Page \" counter(page) \" of \" counter(pages) \"\""), std::string::npos);
    EXPECT_NE(across.find("thead { display: table-header-group; }"), std::string::npos);
    EXPECT_EQ(count(across, "<table class=\"sheet\">"), 1u);
    EXPECT_EQ(count(upright, "<table class=\"sheet\">"), 2u);
    EXPECT_EQ(count(across, "<th class=\"head\""), 1u);
    EXPECT_EQ(count(upright, "<th class=\"head\""), 2u);
    EXPECT_NE(upright.find("<caption>Along the flight line</caption>"), std::string::npos);
    // The unjudged bird's reason spans the figures' columns.
    EXPECT_NE(across.find("<td class=\"why\" colspan=\"15\">"), std::string::npos);
}

}  // namespace
}  // namespace wing
