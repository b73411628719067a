/*
 * Builds the stand-alone race page: RacePageData gathers the race, each judged bird's track, the
 * result sheet and the interface texts in every page language, the zone's offsets and the tile
 * settings into one JSON object, and RacePageHtml wraps it with the built-in scripts and styles
 * under a policy hashing exactly those inline texts. Coordinates, times and distances to fly are
 * rounded to integers and delta-encoded per bird. With lofts hidden the page drops loft positions,
 * a bird's last fixes near its loft, loft positions in problem text and unnamed lofts' cells.
 * WriteRacePage makes the folder and writes the page.
 */
#include "raceweb/race_page.h"

#include <GeographicLib/Geodesic.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "map/tile_url.h"
#include "platform/text.h"
#include "platform/time_zone.h"
#include "race/replay.h"
#include "race/result_sheet.h"
#include "raceweb/page_assets.h"
#include "raceweb/page_policy.h"
#include "raceweb/script_json.h"
#include "raceweb/track_code.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing {
namespace {

using Json = nlohmann::json;

// Every page carries texts and sheets in each of these three languages, keyed by their HTML
// language, so the reader switches without the program.
constexpr unsigned kLanguages[] = {LANG_EN_US, LANG_ZH_TW, LANG_ZH_CN};
// Degrees times 1e5, rounded: a latitude of 51.123456 becomes 5112346, a step of about 1.1 m.
constexpr double kDegreeUnits = 1e5;   // fixes to about a metre
// Metres divided by 10 and rounded: 12345 m still to fly becomes 1235.
constexpr double kDistanceUnit = 10;   // distances still to fly, in tens of metres

std::string Text(unsigned langId, unsigned id) {
    std::wstring text;
    // No fallback here: a string missing in a language is empty in that language's texts.
    LoadLanguageString(langId, id, text);
    return ToUtf8(text);
}

TimeZone RaceZone(const Race& race) {
    if (race.zone.empty()) return TimeZone::Utc();
    // An empty or unknown zone name gives UTC.
    return TimeZone::Named(race.zone).value_or(TimeZone::Utc());
}

// The zone's offsets over the race and a day either side, as [from UTC, seconds east]: the
// page shows every time in the race's zone, whatever the browser's.
Json ZoneOffsets(const TimeZone& zone, std::int64_t from, std::int64_t to) {
    constexpr std::int64_t kStep = 900;  // zones change on a quarter hour at the finest
    Json offsets = Json::array();
    // The first entry is at from; the scan then steps 900 s at a time to one step past to, so a
    // change just before to is caught.
    long offset = zone.OffsetAt(from);
    offsets.push_back({from, offset});
    for (std::int64_t t = from + kStep; t <= to + kStep; t += kStep) {
        if (zone.OffsetAt(t) == offset) continue;
        std::int64_t lo = t - kStep, hi = t;  // the change lies in (lo, hi]
        // Halves the interval until it is one second wide, leaving hi at the first second of the
        // new offset; a change found between 3600 and 4500 ends with hi at the exact second it
        // takes effect.
        while (hi - lo > 1) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            (zone.OffsetAt(mid) == offset ? lo : hi) = mid;
        }
        // The new offset becomes the one later steps compare with.
        offset = zone.OffsetAt(hi);
        offsets.push_back({hi, offset});
    }
    return offsets;
}

Json Texts(unsigned langId) {
    const auto t = [langId](unsigned id) { return Text(langId, id); };
    // The keys are the names the page's script looks texts up by.
    return {
        {"languageName", t(IDS_RACEWEB_LANGUAGE_NAME)}, {"language", t(IDS_RACEWEB_LANGUAGE)},
        {"race", t(IDS_RACEWIN_TITLE)},                  {"map", t(IDS_RACEWIN_MAP)},
        {"play", t(IDS_RACEWIN_PLAY)},                   {"pause", t(IDS_RACEWIN_PAUSE)},
        {"speed", t(IDS_RACEWIN_SPEED)},                 {"speedTimes", t(IDS_RACEWIN_SPEED_TIMES)},
        {"replayTime", t(IDS_RACEWIN_TIME)},             {"nextArrival", t(IDS_RACEWIN_NEXT_ARRIVAL)},
        {"release", t(IDS_RACEWIN_RELEASE)},             {"follow", t(IDS_RACEWEB_FOLLOW)},
        {"followNone", t(IDS_RACEWEB_FOLLOW_NONE)},      {"followLeader", t(IDS_RACEWEB_FOLLOW_LEADER)},
        {"results", t(IDS_RACE_RESULTS_NAME)},           {"notJudged", t(IDS_RACEWIN_NOT_JUDGED)},
        {"tilesFailed", t(IDS_RACEWEB_TILES_FAILED)},    {"privacy", t(IDS_RACEWEB_PRIVACY)},
        {"chartTitle", t(IDS_RACE_CHART_TITLE)},         {"chartDistance", t(IDS_RACE_CHART_DISTANCE)},
        {"chartHours", t(IDS_RACE_CHART_HOURS)},         {"chartHint", t(IDS_RACE_CHART_HINT)},
    };
}

// Why a bird was not judged, without what the page must not hold: the judgement's label of
// the entry (it names the track's file), any word holding the track's file name, and the
// loft's position where the lofts are not shown.
std::string PageProblem(const Race& race, const BirdResult& bird, bool loftsShown) {
    std::string why = bird.problem;
    const std::string label = EntryLabel(race, bird.entry) + ": ";
    // The entry's label is taken off only where the problem starts with it.
    if (why.rfind(label, 0) == 0) why.erase(0, label.size());
    const RaceEntry* entry = bird.entry < race.entries.size() ? &race.entries[bird.entry] : nullptr;
    // Each occurrence widens to the whole word around it, bounded before by a space or quote and
    // after also by ":" or ",", and becomes the mark written below: "cannot read C:\t\b12.gpx:
    // bad" with secret "b12.gpx" gives "cannot read " then the mark then ": bad".
    auto redact = [&why](const std::string& secret) {
        if (secret.empty()) return;
        for (std::size_t at = why.find(secret); at != std::string::npos; at = why.find(secret, at + 1)) {
            std::size_t from = at, to = at + secret.size();
            while (from > 0 && why[from - 1] != ' ' && why[from - 1] != '"' && why[from - 1] != '\'') --from;
            while (to < why.size() && why[to] != ' ' && why[to] != '"' && why[to] != '\'' && why[to] != ':' && why[to] != ',')
                ++to;
            why.replace(from, to - from, "\xE2\x80\xA6");
            // The search resumes at the mark, so the replaced word is not searched again.
            at = from;
        }
    };
    // An entry index out of range only loses its label; nothing else is redacted.
    if (entry) {
        redact(entry->track.filename().string());
        if (!loftsShown) redact(entry->loft.position);
    }
    return why;
}

// The result sheet in one language: its columns, a row of cells per judged bird (in the
// judgement's order, as the page's birds), and a line per bird not judged.
Json Sheet(const RaceJudgement& j, unsigned langId, bool loftsShown) {
    const RaceSheet sheet = RaceResultSheet(j, langId);
    Json columns = Json::array();
    // Leading columns, then the flight line's, as one list: row cells are expected in the same
    // order.
    for (const auto* part : {&sheet.leading, &sheet.flightLine})
        for (const RaceSheet::Column& c : *part) columns.push_back({{"title", c.title}, {"number", c.number}});
    constexpr std::size_t kRingColumn = 1, kLoftColumn = 3;
    Json rows = Json::array(), notJudged = Json::array();
    // Stops at the shorter of birds and rows; row i is taken as bird i's.
    for (std::size_t i = 0; i < j.birds.size() && i < sheet.rows.size(); ++i) {
        const BirdResult& b = j.birds[i];
        const RaceEntry& e = j.race.entries[b.entry];
        if (!b.problem.empty()) {
            // A bird not judged is named by its ring, else its name, else only its problem is
            // listed.
            const std::string who = !e.ring.empty() ? e.ring : e.name;
            notJudged.push_back((who.empty() ? "" : who + ": ") + PageProblem(j.race, b, loftsShown));
            continue;
        }
        std::vector<std::string> cells = sheet.rows[i].cells;
        // The ring in full: the sheet cuts it to its printed column, the reader searches for it.
        if (cells.size() > kRingColumn) cells[kRingColumn] = e.ring;
        // The loft's cell names the loft, or gives its position where it has no name.
        if (!loftsShown && e.loft.name.empty() && cells.size() > kLoftColumn) cells[kLoftColumn].clear();
        rows.push_back(cells);
    }
    return {{"columns", columns}, {"rows", rows}, {"ringColumn", kRingColumn}, {"notJudged", notJudged}};
}

double Metres(const GeoPoint& a, const GeoPoint& b) {
    double s = 0;
    // Distance on the WGS84 ellipsoid, in metres.
    GeographicLib::Geodesic::WGS84().Inverse(a.lat, a.lon, b.lat, b.lon, s);
    return s;
}

// A judged bird on the map: its good fixes, each with the distance it still had to fly; with
// the lofts hidden, without the fixes of its last kilometre.
Json Bird(const RaceJudgement& j, std::size_t i, const CLogRecordList& records, const RaceReplay& replay, bool loftsShown) {
    const BirdResult& b = j.birds[i];
    const RaceEntry& e = j.race.entries[b.entry];
    std::vector<JudgedFix> fixes = JudgedFixes(records, b, j.race.releaseTime);
    if (!loftsShown) {
        while (!fixes.empty() && Metres(fixes.back().point, b.loft) < kHiddenNearLoftMetres) fixes.pop_back();
    }
    std::vector<std::int64_t> lat, lon, time, togo;
    for (const JudgedFix& f : fixes) {
        lat.push_back(std::llround(f.point.lat * kDegreeUnits));
        lon.push_back(std::llround(f.point.lon * kDegreeUnits));
        // Times count seconds from the release.
        time.push_back(f.time - j.race.releaseTime);
        // The replay is indexed by the bird's place in the judgement, i, not by its place among
        // the page's birds.
        togo.push_back(std::llround(replay.DistanceToFlyAt(i, static_cast<double>(f.time)) / kDistanceUnit));
    }
    Json bird = {{"ring", e.ring},
                 {"name", e.name},
                 {"rank", b.rank},
                 {"arrival", b.arrived && b.arrival ? Json(*b.arrival) : Json()},
                 {"distance", std::round(b.distanceMetres)},
                 {"lat", EncodeDeltas(lat)},
                 {"lon", EncodeDeltas(lon)},
                 {"t", EncodeDeltas(time)},
                 {"d", EncodeDeltas(togo)}};
    if (loftsShown) bird["loft"] = {b.loft.lat, b.loft.lon};
    return bird;
}

std::string LanguageKey(unsigned langId) { return HtmlLang(langId); }

}  // namespace

std::string RacePageData(const RaceJudgement& judgement, const std::vector<CLogRecordList>& tracks,
                         const RacePageOptions& options, unsigned langId) {
    const Race& race = judgement.race;
    const RaceReplay replay(judgement, tracks);
    Json birds = Json::array();
    // A bird without a track of its own gets this empty list, hence no fixes.
    static const CLogRecordList kNone;
    // Only judged birds go on the map, in the judgement's order, matching the sheet's rows.
    for (std::size_t i = 0; i < judgement.birds.size(); ++i)
        if (judgement.birds[i].problem.empty())
            birds.push_back(Bird(judgement, i, i < tracks.size() ? tracks[i] : kNone, replay, options.loftsShown));
    Json texts = Json::object(), sheets = Json::object();
    for (unsigned lang : kLanguages) {
        texts[LanguageKey(lang)] = Texts(lang);
        sheets[LanguageKey(lang)] = Sheet(judgement, lang, options.loftsShown);
    }
    // Floor and ceiling so the whole replay lies within whole seconds.
    const auto start = static_cast<std::int64_t>(std::floor(replay.Start()));
    const auto end = static_cast<std::int64_t>(std::ceil(replay.End()));
    constexpr std::int64_t kDay = 86400;
    Json tiles;
    // Tiles stay null when none are set, when offline, or when the URL has a problem; RacePageHtml
    // makes the same test, so the policy admits exactly the server named here.
    if (options.tiles && !options.tiles->offline && TileUrlProblem(options.tiles->tileUrl).empty())
        tiles = {{"url", options.tiles->tileUrl},
                 {"attribution", options.tiles->attribution},
                 {"maxZoom", options.tiles->maxZoom}};
    const Json data = {
        {"name", race.name},
        {"language", LanguageKey(langId)},
        {"release", {{"lat", race.releasePoint.lat}, {"lon", race.releasePoint.lon}, {"time", race.releaseTime}}},
        {"start", start},
        {"end", end},
        {"zone", {{"name", race.zone.empty() ? "UTC" : race.zone},
                  {"offsets", ZoneOffsets(RaceZone(race), start - kDay, end + kDay)}}},
        {"tiles", tiles},
        {"loftsShown", options.loftsShown},
        {"texts", texts},
        {"sheets", sheets},
        {"birds", birds},
    };
    // Compact output; invalid UTF-8 in any text is replaced instead of throwing.
    return data.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string RacePageHtml(const RaceJudgement& judgement, const std::vector<CLogRecordList>& tracks,
                         const RacePageOptions& options, unsigned langId) {
    // The JSON is made fit to sit inside a script element before it is placed there.
    const std::string data = ScriptSafeJson(RacePageData(judgement, tracks, options, langId));
    const bool tiles = options.tiles && !options.tiles->offline && TileUrlProblem(options.tiles->tileUrl).empty();
    const std::string policy = ContentSecurityPolicy({kLeafletScript, kPageScript}, {kLeafletStyle, kPageStyle},
                                                     tiles ? TileOrigin(options.tiles->tileUrl) : std::string());
    const std::string title = HtmlText(Text(langId, IDS_RACEWIN_TITLE) + " - " + judgement.race.name);
    std::string page;
    // 4096 bytes more for the markup around the built-in texts and the data.
    page.reserve(data.size() + kLeafletScript.size() + kLeafletStyle.size() + kPageScript.size() + kPageStyle.size() + 4096);
    page += "<!DOCTYPE html>\n<html lang=\"" + HtmlLang(langId) + "\">\n<head>\n<meta charset=\"utf-8\">\n";
    // The policy is escaped for its place in an attribute.
    page += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + HtmlText(policy) + "\">\n";
    page += "<meta name=\"referrer\" content=\"strict-origin-when-cross-origin\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>" + title + "</title>\n";
    page.append("<style>").append(kLeafletStyle).append("</style>\n");
    page.append("<style>").append(kPageStyle).append("</style>\n");
    page += "</head>\n<body>\n<header>\n<h1 id=\"race-title\">" + title + "</h1>\n";
    // The privacy note is filled and shown only when the lofts are hidden.
    page += "<p class=\"note\" id=\"privacy-note\"" + std::string(options.loftsShown ? " hidden>" : ">") +
            (options.loftsShown ? "" : HtmlText(Text(langId, IDS_RACEWEB_PRIVACY))) + "</p>\n";
    page += "<p class=\"note\" id=\"tiles-note\" role=\"status\" data-text=\"tilesFailed\" hidden></p>\n</header>\n";
    page += "<main>\n<section id=\"map-side\"><div id=\"map\"></div><div id=\"replay-controls\"></div></section>\n";
    page += "<section id=\"table-side\"><table id=\"results\"></table>"
            "<h2 id=\"not-judged-title\" data-text=\"notJudged\" hidden></h2><ul id=\"not-judged\" hidden></ul></section>\n";
    // A JSON data block, which the browser does not run, so only the two scripts below need hashes
    // in the policy.
    page += "</main>\n<script type=\"application/json\" id=\"race-data\">" + data + "</script>\n";
    // Leaflet first: the page's own script comes after it.
    page.append("<script>").append(kLeafletScript).append("</script>\n");
    page.append("<script>").append(kPageScript).append("</script>\n");
    page += "</body>\n</html>\n";
    return page;
}

// A stem "spring" gives "spring-web.html".
std::string RacePageFileName(const std::string& stem) { return stem + "-web.html"; }

std::optional<ExportFailure> WriteRacePage(const RaceJudgement& judgement, const std::vector<CLogRecordList>& tracks,
                                           const std::filesystem::path& path, const RacePageOptions& options,
                                           unsigned langId) {
    std::error_code ec;
    // A folder that cannot be made is not reported here; the write then fails and reports it.
    std::filesystem::create_directories(path.parent_path(), ec);
    return WriteResultFile(path, RacePageHtml(judgement, tracks, options, langId));
}

}  // namespace wing
