/*
 * Turns a ranked judgement into awards. AwardPrizes counts the arrived birds and their distinct
 * lofts, takes the number of prizes from the birds basketed, then sets each bird's coefficient
 * and, for ranks within the prizes, its place and PrizePoints. All arithmetic is done on integers
 * in hundredths, or ten-thousandths for coefficients, rounded half up, and converted to double
 * only at the end.
 */
#include "race/prizes.h"

#include <algorithm>
#include <set>
#include <utility>

#include "race/prize_rules.h"

namespace wing {
namespace {

// num / den rounded half up to a whole number; both positive. Integers throughout: a
// binary fraction would round 1.125 or 0.00005 the wrong way now and then.
long long HalfUp(long long num, long long den) { return (2 * num + den) / (2 * den); }

// Rounds up for positive operands: (23 + 3) / 4 = 6.
long long CeilDiv(long long num, long long den) { return (num + den - 1) / den; }

}  // namespace

AwardsGiven AwardsOf(const RaceRules& rules) {
    AwardsGiven given;
    given.prizes = rules.prizes.kind != PrizeRule::Kind::None;
    // Points are given only where prizes are.
    given.points = given.prizes && rules.points.kind != PointsRule::Kind::None;
    given.coefficient = rules.coefficient.enabled;
    return given;
}

int BirdsBasketed(const Race& race) { return race.basketed.value_or(static_cast<int>(race.entries.size())); }

int PrizesFor(const PrizeRule& rule, int basketed) {
    if (basketed <= 0) return 0;
    long long num = basketed, den = 1;
    switch (rule.kind) {
        case PrizeRule::Kind::None: return 0;
        case PrizeRule::Kind::PerBirds: den = std::max(rule.perBirds, 1); break;
        // A percent in hundredths over 10000: 23 basketed at 20% gives 46000 / 10000 = 4.6, so 5
        // prizes, or 4 when rounding down.
        case PrizeRule::Kind::Percent: num *= Hundredths(rule.percent), den = 10000; break;
    }
    return static_cast<int>(rule.roundDown ? num / den : CeilDiv(num, den));
}

std::optional<double> PrizePoints(const PointsRule& rule, int place, int prizes) {
    if (place < 1 || prizes < 1) return std::nullopt;
    const long long k = place, p = prizes;
    long long hundredths = 0;
    switch (rule.kind) {
        case PointsRule::Kind::None: return std::nullopt;
        // FCI gives 100 (P - K + 1) / P points: with 5 prizes, place 2 gives 40000 / 5 = 8000
        // hundredths, which is 80.
        case PointsRule::Kind::Fci: hundredths = HalfUp(std::max(p - k + 1, 0LL) * 10000, p); break;
        case PointsRule::Kind::Linear: {
            // HIGH - (k - 1/2) (HIGH - LOW) / P over the common denominator 2P.
            const long long high = Hundredths(rule.high), low = Hundredths(rule.low);
            // With 1000-500 and 5 prizes, place 1 gives (1000000 - 50000) / 10 = 95000 hundredths,
            // which is 950, and place 5 gives 550.
            hundredths = HalfUp(std::max(2 * p * high - (2 * k - 1) * (high - low), 0LL), 2 * p);
            break;
        }
        case PointsRule::Kind::Table:
            // A place past the table's end scores 0 rather than none.
            hundredths = k <= static_cast<long long>(rule.table.size()) ? Hundredths(rule.table[k - 1]) : 0;
            break;
    }
    return static_cast<double>(hundredths) / 100;
}

std::optional<double> Coefficient(const CoefficientRule& rule, int place, int basketed, int onResult) {
    if (!rule.enabled || place < 1) return std::nullopt;
    long long divisor = rule.divisor == CoefficientRule::Divisor::OnResult ? onResult : basketed;
    // The cap can only lower the divisor. Under "result" with no arrivals, the divisor is 0 and no
    // coefficient is given.
    if (rule.cap) divisor = std::min<long long>(divisor, *rule.cap);
    if (divisor <= 0) return std::nullopt;
    return static_cast<double>(HalfUp(static_cast<long long>(place) * rule.multiplier * 10000, divisor)) / 10000;
}

void AwardPrizes(RaceJudgement& judgement) {
    const RaceRules& rules = judgement.race.rules;
    judgement.basketed = BirdsBasketed(judgement.race);
    int arrived = 0;
    // Lofts are told apart by their exact coordinates.
    std::set<std::pair<double, double>> lofts;
    for (const BirdResult& bird : judgement.birds) {
        if (bird.rank < 1) continue;
        ++arrived;
        lofts.emplace(bird.loft.lat, bird.loft.lon);
    }
    judgement.lofts = static_cast<int>(lofts.size());

    // Prizes follow the birds basketed, not those arrived. When fewer birds arrive,
    // judgement.prizes ends below this number, while points are still spread over all of it.
    const int prizes = PrizesFor(rules.prizes, judgement.basketed);
    judgement.prizes = 0;
    for (BirdResult& bird : judgement.birds) {
        // Clearing first means judging the race again leaves no award from an earlier ranking.
        bird.prize.reset();
        bird.points.reset();
        bird.coefficient = Coefficient(rules.coefficient, bird.rank, judgement.basketed, arrived);
        // The ranking leads with the arrived birds, so the winners are its first rows and a
        // bird's place among them is its rank.
        if (bird.rank < 1 || bird.rank > prizes) continue;
        ++judgement.prizes;
        bird.prize = bird.rank;
        bird.points = PrizePoints(rules.points, bird.rank, prizes);
    }
}

}  // namespace wing
