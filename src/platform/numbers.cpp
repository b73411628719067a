#include "platform/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace wing {

std::string FixedText(double value, int places) {
    places = std::clamp(places, 0, 30);
    // Every digit of the largest double before the point, the sign, the point and the places.
    std::string text(std::numeric_limits<double>::max_exponent10 + 4 + places, '\0');
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, places);
    text.resize(ec == std::errc() ? static_cast<std::size_t>(end - text.data()) : 0);
    return text;
}

std::string SignedFixedText(double value, int places) {
    std::string text = FixedText(value, places);
    if (!std::signbit(value) && !std::isnan(value)) text.insert(0, 1, '+');
    return text;
}

std::optional<double> ReadDecimal(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    // from_chars takes a minus but no plus, and also "inf" and "nan": a number starts
    // with a digit or a point after its sign.
    if (text.front() == '+' || text.front() == '-') {
        if (text.size() < 2 || text[1] == '+' || text[1] == '-') return std::nullopt;
        if (text.front() == '+') text.remove_prefix(1);
    }
    const char lead = text.front() == '-' ? text[1] : text.front();
    if (lead != '.' && (lead < '0' || lead > '9')) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace wing
