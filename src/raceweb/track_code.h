#pragma once
// Whole numbers written compactly as text, the way encoded polylines are: each value as its
// change from the one before (the first from 0), in printable characters 63 to 126, five
// bits a character, small changes in one or two characters. A track's fixes, a few metres
// and seconds apart, take a few characters each.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wing {

std::string EncodeDeltas(const std::vector<std::int64_t>& values);
// The values again; none when the text ends inside a value or holds a character outside
// the code.
std::optional<std::vector<std::int64_t>> DecodeDeltas(std::string_view text);

}  // namespace wing
