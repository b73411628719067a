/*
 * Drops spaces, tabs and dashes from a ring and upper-cases its ASCII letters; two rings are the
 * same when these keys match.
 */
#include "race/ring.h"

namespace wing {

std::string RingKey(std::string_view ring) {
    std::string key;
    key.reserve(ring.size());
    for (const char c : ring) {
        if (c == ' ' || c == '-' || c == '\t') continue;
        key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return key;
}

bool SameRing(std::string_view a, std::string_view b) { return RingKey(a) == RingKey(b); }

}  // namespace wing
