#pragma once
// The texts a race file gives its awards in: prizes ("none", "1:4", "20%"), points ("none",
// "fci", "linear:1000-500", "table:10,9,8") and the coefficient's divisor ("basketed",
// "result"). Read and written alike on every PC: a decimal point whatever the locale.

#include <optional>
#include <string>
#include <string_view>

#include "race/race.h"

namespace wing {

// "none", "1:N" (N from 1) or "P%" (above 0, at most 100, at most two decimals); the
// rounding is a key of its own and stays up. None for any other text.
std::optional<PrizeRule> ParsePrizeRule(std::string_view text);
std::string PrizeRuleText(const PrizeRule& rule);

// "none", "fci", "linear:HIGH-LOW" (HIGH above LOW) or "table:a,b,c" (at least one); every
// figure from 0 to 1,000,000 with at most two decimals. None for any other text.
std::optional<PointsRule> ParsePointsRule(std::string_view text);
std::string PointsRuleText(const PointsRule& rule);

std::optional<CoefficientRule::Divisor> ParseCoefficientDivisor(std::string_view text);
std::string CoefficientDivisorText(CoefficientRule::Divisor divisor);

// A figure of these rules in hundredths, exactly: every one has at most two decimals.
long long Hundredths(double value);

}  // namespace wing
