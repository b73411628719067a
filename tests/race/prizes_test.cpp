// Prizes, points and coefficients: the worked examples clubs count by, rounding half up on
// the exact value (where a binary fraction would round the other way), ties at the last
// prize's place, and the rule texts read and written back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "race/judgement.h"
#include "race/prize_rules.h"
#include "race/prizes.h"

namespace wing {
namespace {

PrizeRule Prizes(const char* text, bool down = false) {
    PrizeRule rule = ParsePrizeRule(text).value();
    rule.roundDown = down;
    return rule;
}

PointsRule Points(const char* text) { return ParsePointsRule(text).value(); }

CoefficientRule Coeff(int multiplier, CoefficientRule::Divisor divisor = CoefficientRule::Divisor::Basketed,
                      std::optional<int> cap = {}) {
    return CoefficientRule{true, multiplier, divisor, cap};
}

// A ranked judgement of `basketed` birds whose arrived ones hold `ranks` in order (ties
// share a rank, as the ranking gives them), each at its own loft, then one bird that did
// not arrive and one that could not be judged.
RaceJudgement Ranked(const std::vector<int>& ranks, int basketed) {
    RaceJudgement j;
    j.race.basketed = basketed;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        BirdResult b;
        b.entry = i;
        b.rank = ranks[i];
        b.arrived = true;
        b.loft = {50.0 + static_cast<double>(i) / 100, 4.0};
        j.birds.push_back(b);
    }
    BirdResult out, problem;
    out.entry = ranks.size();
    problem.entry = ranks.size() + 1;
    problem.problem = "entry: no track";
    j.birds.push_back(out);
    j.birds.push_back(problem);
    return j;
}

int WinnersWithATieOnTheTenthPlace() {
    std::vector<int> ranks{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10};
    for (int r = 12; r <= 30; ++r) ranks.push_back(r);
    RaceJudgement j = Ranked(ranks, 37);
    j.race.rules.prizes = Prizes("1:4");
    AwardPrizes(j);
    EXPECT_EQ(j.birds[10].prize, 10);  // the tied bird's place among the winners is shared
    EXPECT_FALSE(j.birds[11].prize);
    return j.prizes;
}

TEST(Awards, TheWorkedExamples) {
    using D = CoefficientRule::Divisor;
    const struct {
        const char* what;
        std::optional<double> got;
        double expected;
    } examples[] = {
        {"1:4 of 37 birds", PrizesFor(Prizes("1:4"), 37), 10},
        {"1:4 of 37 birds rounded down", PrizesFor(Prizes("1:4", true), 37), 9},
        {"20 % of 37 birds", PrizesFor(Prizes("20%"), 37), 8},
        {"a tie on the 10th place of 10 prizes", WinnersWithATieOnTheTenthPlace(), 11},
        {"fci, P = 80, place 1", PrizePoints(Points("fci"), 1, 80), 100.00},
        {"fci, P = 80, place 3", PrizePoints(Points("fci"), 3, 80), 97.50},
        {"fci, P = 80, place 80", PrizePoints(Points("fci"), 80, 80), 1.25},
        {"linear:1000-500, P = 100, the first", PrizePoints(Points("linear:1000-500"), 1, 100), 997.50},
        {"linear:1000-500, P = 100, the last", PrizePoints(Points("linear:1000-500"), 100, 100), 502.50},
        {"x1000, place 1 of 400 basketed", Coefficient(Coeff(1000), 1, 400, 300), 2.5},
        {"x1000, place 80 of 400 basketed", Coefficient(Coeff(1000), 80, 400, 300), 200},
        {"x1000, place 10 of 12,000 basketed, cap 5,000", Coefficient(Coeff(1000, D::Basketed, 5000), 10, 12000, 9000), 2},
        // Beyond the worked examples: what a binary fraction would get wrong, and the other forms.
        {"7 % of 100 birds (0.07 x 100 is above 7 in binary)", PrizesFor(Prizes("7%"), 100), 7},
        {"12.5 % of 37 birds", PrizesFor(Prizes("12.5%"), 37), 5},
        {"fci, P = 160, place 160: 0.625 half up", PrizePoints(Points("fci"), 160, 160), 0.63},
        {"linear:1000-500, P = 16, place 2: 953.125 half up", PrizePoints(Points("linear:1000-500"), 2, 16), 953.13},
        {"table, place 2", PrizePoints(Points("table:10,9.5,8"), 2, 30), 9.5},
        {"table, beyond the list", PrizePoints(Points("table:10,9.5,8"), 4, 30), 0},
        {"x100, place 1 of 16,000: 0.00625 half up", Coefficient(Coeff(100), 1, 16000, 10), 0.0063},
        {"x1000, place 3 on a result of 12 birds", Coefficient(Coeff(1000, D::OnResult), 3, 400, 12), 250},
        {"1:3 of 0 birds", PrizesFor(Prizes("1:3"), 0), 0},
    };
    for (const auto& e : examples) {
        ASSERT_TRUE(e.got) << e.what;
        EXPECT_EQ(*e.got, e.expected) << e.what;
    }
    EXPECT_FALSE(PrizePoints(PointsRule{}, 1, 10));
    EXPECT_FALSE(Coefficient(CoefficientRule{}, 1, 10, 10));
}

// Through the ranking: birds sharing the last prize's place all win and score alike; a bird
// that did not arrive or was not judged gets nothing; the counts are the judgement's.
TEST(Awards, FollowTheRankingAndItsTies) {
    RaceJudgement j = Ranked({1, 2, 2, 4, 5}, 8);
    j.birds[2].loft = j.birds[1].loft;  // two birds of one loft
    j.race.rules.prizes = Prizes("1:4");  // 2 prizes, and the tie on the 2nd place makes 3 winners
    j.race.rules.points = Points("fci");
    j.race.rules.coefficient = Coeff(1000, CoefficientRule::Divisor::OnResult);
    AwardPrizes(j);
    EXPECT_EQ(j.basketed, 8);
    EXPECT_EQ(j.lofts, 4);
    EXPECT_EQ(j.prizes, 3);
    struct Want {
        std::optional<int> prize;
        std::optional<double> points, coefficient;
    };
    const Want want[] = {{1, 100, 200}, {2, 50, 400}, {2, 50, 400}, {{}, {}, 800}, {{}, {}, 1000}, {}, {}};
    ASSERT_EQ(j.birds.size(), std::size(want));
    for (std::size_t i = 0; i < j.birds.size(); ++i) {
        EXPECT_EQ(j.birds[i].prize, want[i].prize) << i;
        EXPECT_EQ(j.birds[i].points, want[i].points) << i;
        EXPECT_EQ(j.birds[i].coefficient, want[i].coefficient) << i;
    }

    // Judged again without the rules: nothing is left of them. Without a count, the entries.
    j.race.rules = RaceRules{};
    j.race.basketed.reset();
    j.race.entries.resize(6);
    AwardPrizes(j);
    EXPECT_EQ(j.basketed, 6);
    EXPECT_EQ(j.prizes, 0);
    for (const BirdResult& b : j.birds) EXPECT_TRUE(!b.prize && !b.points && !b.coefficient) << b.entry;
}

TEST(Awards, RankRaceAwardsOnItsOwnRanking) {
    RaceJudgement j;
    j.race.entries.resize(4);
    j.race.rules.prizes = Prizes("50%");
    j.race.rules.points = Points("table:30,20");
    for (std::size_t i = 0; i < 3; ++i) {
        BirdResult b;
        b.entry = i;
        b.arrived = true;
        b.arrival = 1000 + static_cast<std::int64_t>(i);
        b.velocityMetresPerMinute = 1000.0 + static_cast<double>(i);  // the last entry is the fastest
        b.velocityYardsPerMinute = *b.velocityMetresPerMinute / kMetresPerYard;
        j.birds.push_back(b);
    }
    RankRace(j, {});
    ASSERT_EQ(j.birds[0].entry, 2u);
    EXPECT_EQ(j.birds[0].points, 30);
    EXPECT_EQ(j.birds[1].points, 20);
    EXPECT_FALSE(j.birds[2].prize);
    EXPECT_EQ(j.prizes, 2);
}

TEST(AwardRules, TextsReadAndWriteBack) {
    const struct {
        const char* text;
        const char* written;  // nullptr: refused
    } prizes[] = {
        {"none", "none"}, {"1:4", "1:4"}, {"1:1", "1:1"}, {"20%", "20%"}, {"12.50%", "12.5%"}, {"100%", "100%"},
        {"1:0", nullptr}, {"1:4.5", nullptr}, {"1:", nullptr}, {"2:4", nullptr}, {"0%", nullptr}, {"101%", nullptr},
        {"12.345%", nullptr}, {"20", nullptr}, {"", nullptr}, {"None", nullptr},
    };
    for (const auto& c : prizes) {
        const auto rule = ParsePrizeRule(c.text);
        ASSERT_EQ(rule.has_value(), c.written != nullptr) << c.text;
        if (rule) {
            EXPECT_EQ(PrizeRuleText(*rule), c.written) << c.text;
        }
    }
    const struct {
        const char* text;
        const char* written;
    } points[] = {
        {"none", "none"}, {"fci", "fci"}, {"linear:1000-500", "linear:1000-500"}, {"linear:100.5-0", "linear:100.5-0"},
        {"table:10,9,8", "table:10,9,8"}, {"table:10, 7.25", "table:10,7.25"}, {"table:5", "table:5"},
        {"linear:500-1000", nullptr}, {"linear:1000", nullptr}, {"linear:1000-1000", nullptr}, {"table:", nullptr},
        {"table:10,,8", nullptr}, {"table:10,-1", nullptr}, {"table:1.005", nullptr}, {"table:2000000", nullptr},
        {"FCI", nullptr}, {"linear:1000-500x", nullptr},
    };
    for (const auto& c : points) {
        const auto rule = ParsePointsRule(c.text);
        ASSERT_EQ(rule.has_value(), c.written != nullptr) << c.text;
        if (rule) {
            EXPECT_EQ(PointsRuleText(*rule), c.written) << c.text;
        }
    }
}

}  // namespace
}  // namespace wing
