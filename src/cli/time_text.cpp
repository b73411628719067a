// Times as the command line reads and prints them.

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "race/race_time.h"

namespace wing::cli {

// One reading of times for the command line and the files alike.
std::optional<std::int64_t> ParseLocalTime(const std::string& text, const TimeZone& zone) {
    return ParseIsoTime(text, &zone);
}

std::optional<std::int64_t> ParseLocalTime(const std::string& text) { return ParseLocalTime(text, TimeZone::Pc()); }

std::string LocalTimeText(std::int64_t utc, const TimeZone& zone) {
    const std::string text = zone.Format(utc, "%Y-%m-%d %H:%M:%S");
    return text.empty() ? std::to_string(utc) : text;
}

std::string LocalTimeText(std::int64_t utc) { return LocalTimeText(utc, TimeZone::Pc()); }

std::string UtcTimeText(std::int64_t utc) {
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) return std::to_string(utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

}  // namespace wing::cli
