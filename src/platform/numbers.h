#pragma once
// Numbers as files, command lines and machine output carry them: a decimal point and no
// grouping, whatever locale the process took from its user (a German or French user's
// writes a decimal comma, which the C library's printf and strtod would follow).

#include <optional>
#include <string>
#include <string_view>

namespace wing {

// `value` with `places` digits after the point (0 to 30), rounded as "%.*f" rounds.
std::string FixedText(double value, int places);
// The same with a sign always written, as "%+.*f" writes it.
std::string SignedFixedText(double value, int places);

// The decimal number that `text` holds whole, blanks (space, tab, line ends) around it
// allowed: an optional sign, digits with at most one point, an optional exponent.
// Nothing for any other text and for a value beyond a double.
std::optional<double> ReadDecimal(std::string_view text);

}  // namespace wing
