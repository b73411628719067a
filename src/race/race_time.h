#pragma once
// Dates and times as the race file, GPX files and the command line write them: RFC 3339
// and the ISO 8601 forms a person types.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time_zone.h"

namespace wing {

// A moment read from text, or why the text is not one.
struct TimeReading {
    std::optional<std::int64_t> utc;  // UTC seconds
    std::string why;                  // empty when read
};

// "2026-06-01T07:00:00Z", "2026-06-01 07:00", "...+02:00", "...+0200", "...+02": the 'T'
// or a blank (either case of 'T' and 'Z'), seconds optional, a fraction of any length,
// rounded to the nearest second. A time without an offset is local time in `zone`; with
// no zone, or one whose clocks skipped that time or showed it twice, it is refused.
// Offsets beyond ±18:00 are refused, and so are moments before 1970 or after
// 2106-02-07 06:28:15 UTC (no logger writes them), each saying so.
TimeReading ReadIsoTime(std::string_view text, const TimeZone* zone);
// ReadIsoTime's moment alone.
std::optional<std::int64_t> ParseIsoTime(std::string_view text, const TimeZone* zone);

// UTC seconds as local time in `zone` with its offset, "2026-06-01T07:00:00+02:00"
// ("Z" when the offset is 0), which ParseIsoTime reads back.
std::string IsoTimeText(std::int64_t utc, const TimeZone& zone);

}  // namespace wing
