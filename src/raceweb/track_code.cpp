/*
 * Turns a list of integers into text and back. Each value becomes its difference from the previous
 * one. That difference is folded so the sign sits in bit 0, then cut into five-bit groups, lowest
 * first, each offset by 63, with 0x20 set on every group but the last. Decoding undoes these steps
 * and adds the differences up again.
 */
#include "raceweb/track_code.h"

namespace wing {

std::string EncodeDeltas(const std::vector<std::int64_t>& values) {
    std::string out;
    out.reserve(values.size() * 3);
    std::int64_t previous = 0;
    for (std::int64_t value : values) {
        const std::int64_t delta = value - previous;
        previous = value;
        // The sign in the lowest bit, so small changes either way stay short.
        std::uint64_t bits = delta < 0 ? ~(static_cast<std::uint64_t>(delta) << 1) : static_cast<std::uint64_t>(delta) << 1;
        // Example: a delta of -3 folds to ~(-6) = 5, one character, 'D'. A delta of 40 folds to
        // 80, which is written as 0x20|16 then 2, giving 'o' then 'A'.
        while (bits >= 0x20) {
            out += static_cast<char>((0x20 | (bits & 0x1F)) + 63);
            bits >>= 5;
        }
        out += static_cast<char>(bits + 63);
    }
    return out;
}

std::optional<std::vector<std::int64_t>> DecodeDeltas(std::string_view text) {
    std::vector<std::int64_t> values;
    std::int64_t value = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint64_t bits = 0;
        int shift = 0;
        int chunk = 0;
        do {
            // shift passes 60 only on a fourteenth group, so a value longer than thirteen
            // characters (65 bits) is refused rather than shifted out.
            if (i >= text.size() || shift > 60) return std::nullopt;
            chunk = static_cast<unsigned char>(text[i++]) - 63;
            if (chunk < 0 || chunk > 63) return std::nullopt;
            bits |= static_cast<std::uint64_t>(chunk & 0x1F) << shift;
            shift += 5;
        } while (chunk >= 0x20);
        value += (bits & 1) ? static_cast<std::int64_t>(~(bits >> 1)) : static_cast<std::int64_t>(bits >> 1);
        values.push_back(value);
    }
    return values;
}

}  // namespace wing
