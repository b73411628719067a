#pragma once
// What a ranked race awards by its rules: the prizes its birds basketed give, each prize
// winner's place among them and its points, every arrived bird's coefficient, and the
// counts the sheet's head gives. Each figure is computed exactly and rounded as published
// (points two decimals, the coefficient four, half up), so every output shows the same.

#include <optional>

#include "race/judgement.h"

namespace wing {

// The columns and head items a race's rules call for; a race without them shows as before.
struct AwardsGiven {
    bool prizes = false;
    bool points = false;
    bool coefficient = false;
    bool Any() const { return prizes || points || coefficient; }
};
AwardsGiven AwardsOf(const RaceRules& rules);

// The birds basketed: the race's count, or its entries.
int BirdsBasketed(const Race& race);

// Prizes the rule gives for `basketed` birds, before birds sharing the last prize's place
// add any: one per N birds or P % of them, rounded up unless the rule rounds down.
int PrizesFor(const PrizeRule& rule, int basketed);

// The points of prize place `place` (1 = first) among `prizes`; none without a points rule.
std::optional<double> PrizePoints(const PointsRule& rule, int place, int prizes);

// place x multiplier / divisor, the divisor the birds basketed or on the result (arrived),
// capped; none when the rule is off or there is no divisor.
std::optional<double> Coefficient(const CoefficientRule& rule, int place, int basketed, int onResult);

// Sets basketed, lofts (distinct loft positions with an arrived bird) and prizes (the
// prize winners) on the judgement, and each bird's prize, points and coefficient, from the
// ranking: a bird's place is its rank, shared by tied birds, so birds sharing the last
// prize's place all win one and tied birds get the same points and coefficient.
void AwardPrizes(RaceJudgement& judgement);

}  // namespace wing
