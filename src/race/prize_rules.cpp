/*
 * Reads and writes the award texts of a race file: each parser accepts only the forms the header
 * lists and returns none for anything else, and each Text function writes a rule back in a form
 * its parser accepts. Every figure is read through ReadFigure, which keeps at most two decimals,
 * and written through FigureText, which drops trailing zeros, so "20.50%" reads as 20.5 and is
 * written back as "20.5%".
 */
#include "race/prize_rules.h"

#include <charconv>
#include <cmath>

#include "platform/numbers.h"

namespace wing {
namespace {

// The upper bound for every points figure, the two ends of a linear rule and each table entry
// alike.
constexpr double kMostPoints = 1e6;

// A figure with at most two decimals in [0, most]; the text as ReadDecimal reads it.
std::optional<double> ReadFigure(std::string_view text, double most) {
    const std::optional<double> value = ReadDecimal(text);
    if (!value || *value < 0 || *value > most) return std::nullopt;
    // Scaling to hundredths and requiring a whole number within 1e-6 rejects a third decimal:
    // 12.345 gives 1234.5 and fails, while 12.5 gives 1250 and comes back as 1250 / 100.
    const double scaled = *value * 100;
    if (std::abs(scaled - std::round(scaled)) > 1e-6) return std::nullopt;
    return std::round(scaled) / 100;
}

// "12.5", "20", never "20.00": the shortest text of a figure with at most two decimals.
std::string FigureText(double value) {
    std::string text = FixedText(value, 2);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

// Rounding to the nearest whole number gives the exact count even where value * 100 lands just
// below it, as 0.29 * 100 does.
long long Hundredths(double value) { return std::llround(value * 100); }

std::optional<PrizeRule> ParsePrizeRule(std::string_view text) {
    PrizeRule rule;
    if (text == "none") return rule;
    if (text.substr(0, 2) == "1:") {
        const std::string_view number = text.substr(2);
        int n = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
        // The number must fill the rest of the text and be at least 1: "1:", "1:0" and "1:4x" all
        // fail.
        if (number.empty() || ec != std::errc() || end != number.data() + number.size() || n < 1) return std::nullopt;
        rule.kind = PrizeRule::Kind::PerBirds;
        rule.perBirds = n;
        return rule;
    }
    if (!text.empty() && text.back() == '%') {
        const std::optional<double> percent = ReadFigure(text.substr(0, text.size() - 1), 100);
        // ReadFigure already holds the percent to [0, 100]; zero is refused here, so "0%" fails
        // while "0.01%" is read.
        if (!percent || *percent <= 0) return std::nullopt;
        rule.kind = PrizeRule::Kind::Percent;
        rule.percent = *percent;
        return rule;
    }
    return std::nullopt;
}

std::string PrizeRuleText(const PrizeRule& rule) {
    switch (rule.kind) {
        case PrizeRule::Kind::PerBirds: return "1:" + std::to_string(rule.perBirds);
        case PrizeRule::Kind::Percent: return FigureText(rule.percent) + "%";
        case PrizeRule::Kind::None: break;
    }
    return "none";
}

std::optional<PointsRule> ParsePointsRule(std::string_view text) {
    PointsRule rule;
    if (text == "none") return rule;
    if (text == "fci") {
        rule.kind = PointsRule::Kind::Fci;
        return rule;
    }
    if (text.substr(0, 7) == "linear:") {
        const std::string_view range = text.substr(7);
        const std::size_t dash = range.find('-');
        // The split is at the first dash, and no figure can carry a minus sign. HIGH must exceed
        // LOW, so "linear:500-500" fails.
        if (dash == std::string_view::npos) return std::nullopt;
        const auto high = ReadFigure(range.substr(0, dash), kMostPoints);
        const auto low = ReadFigure(range.substr(dash + 1), kMostPoints);
        if (!high || !low || *high <= *low) return std::nullopt;
        rule.kind = PointsRule::Kind::Linear;
        rule.high = *high;
        rule.low = *low;
        return rule;
    }
    if (text.substr(0, 6) == "table:") {
        std::string_view list = text.substr(6);
        for (;;) {
            const std::size_t comma = list.find(',');
            // With no comma left, substr takes the rest, so the last piece is read by this same
            // line; any piece that does not read as a figure fails the whole rule.
            const auto points = ReadFigure(list.substr(0, comma), kMostPoints);
            if (!points) return std::nullopt;
            rule.table.push_back(*points);
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
        rule.kind = PointsRule::Kind::Table;
        return rule;
    }
    return std::nullopt;
}

std::string PointsRuleText(const PointsRule& rule) {
    switch (rule.kind) {
        case PointsRule::Kind::Fci: return "fci";
        case PointsRule::Kind::Linear: return "linear:" + FigureText(rule.high) + "-" + FigureText(rule.low);
        case PointsRule::Kind::Table: {
            std::string text = "table:";
            for (std::size_t i = 0; i < rule.table.size(); ++i) text += (i ? "," : "") + FigureText(rule.table[i]);
            return text;
        }
        case PointsRule::Kind::None: break;
    }
    return "none";
}

std::optional<CoefficientRule::Divisor> ParseCoefficientDivisor(std::string_view text) {
    if (text == "basketed") return CoefficientRule::Divisor::Basketed;
    if (text == "result") return CoefficientRule::Divisor::OnResult;
    return std::nullopt;
}

std::string CoefficientDivisorText(CoefficientRule::Divisor divisor) {
    // Any divisor other than OnResult is written as "basketed".
    return divisor == CoefficientRule::Divisor::OnResult ? "result" : "basketed";
}

}  // namespace wing
