/*
 * Reads a season file (a name, a list of race files and the championships counted over them) from
 * JSON and judges it. Decoding is strict: an unknown key, a bad value, a race named twice or a
 * championship name given twice refuses the whole file with one message. After decoding, the raw
 * text is scanned again for the line each race path sits on, so a race that later fails to read
 * can be reported with its line. Judging reads every race first and stops if any fails; only then
 * is each race judged and the championships counted over all the judgements.
 */
#include "race/season.h"

#include <algorithm>
#include <set>

#include "platform/paths.h"
#include "race/race_file.h"
#include "race/json_document.h"

namespace wing {
namespace {

namespace fs = std::filesystem;
using namespace json_document;

// A file with no "version" is taken as this one; a higher one is refused.
constexpr int kFormatVersion = 1;
// A season file names its races and championships: a few KiB.
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;
// The upper bound for "best", "min_prizes", "nominated" and "min_races".
constexpr int kMaxCount = 1000;

// The keys each kind of championship reads; any other is a typing error the user must hear
// of, not a rule silently left out.
bool KeyAllowed(Championship::Kind kind, const std::string& key) {
    // These three keys are read for every kind.
    if (key == "name" || key == "kind" || key == "by") return true;
    switch (kind) {
        case Championship::Kind::AceByCoefficient:
        case Championship::Kind::AceByPoints: return key == "best" || key == "min_prizes";
        case Championship::Kind::LoftByPoints: return key == "nominated";
        case Championship::Kind::Speed: return key == "min_races" || key == "unit";
    }
    // Reached only by a kind value outside the listed ones.
    return false;
}

// "by" is required for an ace only: a loft or speed championship with no "by" takes its one
// counting. For example, kind "loft" without "by" gives LoftByPoints, while kind "ace" with by
// "velocity" is refused with a message naming "velocity".
Championship::Kind KindOf(const Json& c, const std::string& where) {
    const std::string kind = Text(c, "kind", where, true), by = Text(c, "by", where, false);
    if (kind == "ace") {
        if (by == "coefficient") return Championship::Kind::AceByCoefficient;
        if (by == "points") return Championship::Kind::AceByPoints;
        // When "by" is missing, the message leaves out the "not ..." part.
        Fail(Key(where, "by"), "an ace is counted by \"coefficient\" or \"points\"" + (by.empty() ? "" : ", not \"" + by + "\""));
    }
    if (kind == "loft") {
        if (by.empty() || by == "points") return Championship::Kind::LoftByPoints;
        Fail(Key(where, "by"), "a loft is counted by \"points\", not \"" + by + "\"");
    }
    if (kind == "speed") {
        if (by.empty() || by == "velocity") return Championship::Kind::Speed;
        Fail(Key(where, "by"), "speed is counted by \"velocity\", not \"" + by + "\"");
    }
    Fail(Key(where, "kind"), "\"ace\", \"loft\" or \"speed\", not \"" + kind + "\"");
}

Championship DecodeChampionship(const Json& json, std::size_t index) {
    std::string where = "championship " + std::to_string(index + 1);
    const Json& c = Object(json, where);
    Championship championship;
    championship.name = Text(c, "name", where, true);
    if (championship.name.empty()) Fail(Key(where, "name"), "is empty");
    where += " (" + championship.name + ")";
    championship.kind = KindOf(c, where);
    // The keys are checked only after the kind is known, because which keys are allowed depends on
    // it.
    for (const auto& item : c.items())
        if (!KeyAllowed(championship.kind, item.key()))
            Fail(where, "\"" + item.key() + "\" is no key of a championship of its kind");
    // "best" and "nominated" are set only when present, so a missing one keeps the Championship's
    // own default.
    if (Member(c, "best") != nullptr) championship.best = Whole(c, "best", where, 1, kMaxCount, 1);
    // "min_prizes" may be 0; when missing, the value already in the Championship is kept.
    championship.minPrizes = Whole(c, "min_prizes", where, 0, kMaxCount, championship.minPrizes);
    if (Member(c, "nominated") != nullptr) championship.nominated = Whole(c, "nominated", where, 1, kMaxCount, 1);
    championship.minRaces = Whole(c, "min_races", where, 1, kMaxCount, championship.minRaces);
    // An empty or missing unit leaves the default unit.
    if (const std::string unit = Text(c, "unit", where, false); unit == "m/min") {
        championship.unit = VelocityUnit::MetresPerMinute;
    } else if (unit == "yd/min") {
        championship.unit = VelocityUnit::YardsPerMinute;
    } else if (!unit.empty()) {
        Fail(Key(where, "unit"), "\"m/min\" or \"yd/min\", not \"" + unit + "\"");
    }
    return championship;
}

// The line each race's text starts on: the strings of the top-level "races" list in order.
// The list has been read already, so it is a list of strings; a key "races" inside a
// championship is refused, so the first "races" followed by a colon is the list's.
std::vector<int> RaceLines(std::string_view text, std::size_t count) {
    std::vector<int> lines(count, 0);
    std::size_t at = 0;
    for (;;) {
        at = text.find("\"races\"", at);
        if (at == std::string_view::npos) return lines;
        // Steps past the seven characters of "races" with its quotes.
        at += 7;
        // A "races" not followed by a colon is a string value, not the key, so the search goes on.
        const std::size_t colon = text.find_first_not_of(" \t\r\n", at);
        if (colon != std::string_view::npos && text[colon] == ':') break;
    }
    at = text.find('[', at);
    for (std::size_t i = 0; i < count && at != std::string_view::npos; ++i) {
        at = text.find('"', at);
        if (at == std::string_view::npos) break;
        lines[i] = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        // Skips to the closing quote, stepping over each escaped character so that \" does not end
        // the string.
        for (++at; at < text.size() && text[at] != '"'; ++at)
            if (text[at] == '\\') ++at;
        ++at;
    }
    return lines;
}

Season DecodeDocument(const Json& doc) {
    if (!doc.is_object()) Fail("the season file", "must be a JSON object");
    for (const auto& item : doc.items())
        if (item.key() != "version" && item.key() != "name" && item.key() != "races" && item.key() != "championships")
            Fail("the season file", "\"" + item.key() + "\" is no key of a season");
    // The version must lie in 1 to 2^30; only values above kFormatVersion are refused here.
    if (const int version = Whole(doc, "version", "", 1, 1 << 30, kFormatVersion); version > kFormatVersion)
        Fail("version", std::to_string(version) + " is newer than this tool reads (" + std::to_string(kFormatVersion) + ")");
    Season season;
    season.name = Text(doc, "name", "", true);
    if (season.name.empty()) Fail("name", "is empty");

    const Json& races = Required(doc, "races", "");
    if (!races.is_array()) Fail("races", "must be a list of race files");
    std::set<std::string> seen;
    for (std::size_t i = 0; i < races.size(); ++i) {
        const std::string where = "race " + std::to_string(i + 1);
        // An empty path is refused like a non-string.
        if (!races[i].is_string() || races[i].get<std::string>().empty()) Fail(where, "must be a race file's path");
        const fs::path path = races[i].get<std::string>();
        // One race counted twice would count its figures twice.
        if (!seen.insert(path.lexically_normal().generic_string()).second)
            Fail(where, "\"" + path.generic_string() + "\" is named twice");
        season.races.push_back(path);
    }

    const Json& championships = Required(doc, "championships", "");
    // An empty championships list is refused, not just a missing one.
    if (!championships.is_array() || championships.empty()) Fail("championships", "must be a list of at least one");
    std::set<std::string> names;
    for (std::size_t i = 0; i < championships.size(); ++i) {
        season.championships.push_back(DecodeChampionship(championships[i], i));
        // Names are compared exactly, so names differing only in case count as two.
        if (!names.insert(season.championships.back().name).second)
            Fail("championship " + std::to_string(i + 1), "the name \"" + season.championships.back().name + "\" is given twice");
    }
    return season;
}

SeasonRace RaceProblem(const fs::path& seasonFile, const Season& season, std::size_t i, const fs::path& full,
                       const std::string& why) {
    SeasonRace race;
    race.file = full;
    const int line = i < season.raceLines.size() ? season.raceLines[i] : 0;
    race.problem = seasonFile.string() + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": race " +
                   std::to_string(i + 1) + ": " + why;
    return race;
}

}  // namespace

fs::path DefaultSeasonFolder() { return ResolveDrivePath(L"C:\\GPSLOG\\seasons"); }

std::variant<Season, std::string> DecodeSeason(std::string_view json) {
    try {
        auto doc = ReadStrict(json, {{"races", "race"}, {"championships", "championship"}}, "the season file");
        if (const auto* why = std::get_if<std::string>(&doc)) return *why;
        Season season = DecodeDocument(std::get<Json>(doc));
        season.raceLines = RaceLines(json, season.races.size());
        return season;
    } catch (const BadValue& e) {
        return std::string(e.what());
    } catch (const std::exception& e) {  // the JSON library's own, memory
        return std::string(e.what());
    }
}

std::variant<Season, std::string> ReadSeason(const fs::path& path) {
    // Index 1 holds the reason the file could not be read, for example when it is larger than
    // kMaxFileBytes.
    auto text = ReadWholeFile(path, kMaxFileBytes, "season file");
    if (text.index() == 1) return path.string() + ": " + std::get<1>(text);
    auto season = DecodeSeason(std::get<0>(text));
    if (auto* why = std::get_if<std::string>(&season)) return path.string() + ": " + *why;
    return season;
}

SeasonStandings JudgeSeason(const Season& season, const fs::path& seasonFile, const std::vector<LoftEntry>& lofts,
                            unsigned langId, const Club* club) {
    SeasonStandings out;
    out.season = season;
    out.file = seasonFile;
    // Race paths are resolved against the season file's own folder; making it absolute lets a
    // relative season path work too.
    const fs::path folder = fs::absolute(seasonFile).parent_path();
    // Every race is read before any is judged: one that is missing refuses the season at
    // once, and names every race that is.
    std::vector<Race> races;
    for (std::size_t i = 0; i < season.races.size(); ++i) {
        // With the season at /s/2026.json, the race "../races/r1.json" resolves to /races/r1.json.
        const fs::path full = (folder / season.races[i]).lexically_normal();
        auto read = ReadRace(full);
        if (const auto* why = std::get_if<std::string>(&read)) {
            out.races.push_back(RaceProblem(seasonFile, season, i, full, *why));
            // out.problem keeps the first failure, while each failed race still gets its own entry
            // with its message.
            if (out.problem.empty()) out.problem = out.races.back().problem;
            continue;
        }
        races.push_back(std::move(std::get<Race>(read)));
        SeasonRace race;
        race.file = full;
        race.name = races.back().name;
        out.races.push_back(std::move(race));
    }
    // Nothing is judged when any race failed, so no standings are built from part of a season.
    if (!out.problem.empty()) return out;

    std::vector<RaceJudgement> judgements;
    judgements.reserve(races.size());
    for (std::size_t i = 0; i < races.size(); ++i) {
        // races and out.races line up index by index here, because a single failed read would have
        // returned above; each race is judged with its own file's folder.
        judgements.push_back(JudgeRace(races[i], lofts, out.races[i].file.parent_path(), nullptr, club));
        for (const BirdResult& bird : judgements.back().birds) {
            ++out.races[i].birds;
            // A bird that has a problem still counts among the birds but also counts as not
            // judged.
            if (!bird.problem.empty()) ++out.races[i].notJudged;
        }
    }
    std::vector<const RaceJudgement*> judged;
    for (const RaceJudgement& j : judgements) judged.push_back(&j);
    out.championships = CountChampionships(season.championships, judged, langId, &out.problem);
    // When counting reports a problem, every standing is dropped, not just the one that failed.
    if (!out.problem.empty()) out.championships.clear();
    return out;
}

SeasonStandings JudgeSeasonFile(const fs::path& seasonFile, const std::vector<LoftEntry>& lofts, unsigned langId,
                                const Club* club) {
    auto read = ReadSeason(seasonFile);
    // When the season cannot be read, the standings carry only the file and the reason.
    if (const auto* why = std::get_if<std::string>(&read)) {
        SeasonStandings out;
        out.file = seasonFile;
        out.problem = *why;
        return out;
    }
    return JudgeSeason(std::get<Season>(read), seasonFile, lofts, langId, club);
}

}  // namespace wing
