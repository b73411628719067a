#include "race/ring.h"

namespace wing {

std::string RingKey(std::string_view ring) {
    std::string key;
    key.reserve(ring.size());
    for (const char c : ring) {
        // Blanks of any kind a spreadsheet or a clock may put in, and the dash.
        if (c == ' ' || c == '-' || c == '\t' || c == '\r' || c == '\n') continue;
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

bool SameRing(std::string_view a, std::string_view b) { return RingKey(a) == RingKey(b); }

}  // namespace wing
