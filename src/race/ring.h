#pragma once
// Ring numbers as people write them: "BE-2026-1234567", "be 2026 1234567" and
// "BE20261234567" are one bird.

#include <string>
#include <string_view>

namespace wing {

// The ring without blanks and dashes, its letters upper case (ASCII): what two writings of
// one ring share.
std::string RingKey(std::string_view ring);
bool SameRing(std::string_view a, std::string_view b);

}  // namespace wing
