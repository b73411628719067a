#pragma once
// A bird's ring number as the same bird across files: "BE-2025-4100007", "be 2025 4100007"
// and "BE20254100007" are one ring, however a club's secretary typed it.

#include <string>
#include <string_view>

namespace wing {

// The ring without blanks or dashes, its ASCII letters in lower case; equal keys, one bird.
std::string RingKey(std::string_view ring);
bool SameRing(std::string_view a, std::string_view b);

}  // namespace wing
