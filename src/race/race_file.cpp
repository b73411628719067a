/*
 * Reads and writes the race file as JSON. DecodeRace parses the text strictly, then DecodeDocument
 * checks and fills a Race key by key; a bad value is thrown as BadValue and turned into a message,
 * and the text read is kept in keptJson. EncodeRace starts from that kept JSON so keys it does not
 * know survive, then writes every known key over it. WriteRace writes only when the encoded text
 * decodes back to the same values. ReadRace bounds the file's size, and RaceTrackPath and
 * PortableZoneName shape paths and zone names for storing.
 */
#include "race/race_file.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/file_output.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "race/dead_time.h"
#include "race/json_document.h"
#include "race/judgement.h"
#include "race/race_time.h"
#include "race/ring.h"

namespace wing {
namespace {

namespace fs = std::filesystem;
using namespace json_document;

// A file with a higher version is refused; a file without one reads as this version.
constexpr int kFormatVersion = 1;
// velocity_decimals may be 0 to 6, max_days 1 to 31.
constexpr int kMaxDecimals = 6;
constexpr int kMaxRaceDays = 31;
// Far beyond a national race's file; a bigger file is refused before it is read.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

const json_document::ItemNames kItems = {{"entries", "entry"}};

// No "rules" object leaves every default; each key inside it is optional and keeps its default
// when left out.
RaceRules DecodeRules(const Json* json) {
    RaceRules rules;
    if (json == nullptr) return rules;
    const Json& r = Object(*json, "rules");
    const std::string unit = Text(r, "unit", "rules", false);
    // An absent or empty unit keeps metres per minute.
    if (unit == "yd/min") rules.unit = VelocityUnit::YardsPerMinute;
    else if (!unit.empty() && unit != "m/min") Fail("rules.unit", "\"m/min\" or \"yd/min\", not \"" + unit + "\"");
    rules.velocityDecimals = Whole(r, "velocity_decimals", "rules", 0, kMaxDecimals, rules.velocityDecimals);
    if (const std::string dead = Text(r, "dead_time", "rules", false); !dead.empty()) {
        const auto rule = ParseDeadTime(dead);
        if (!rule) Fail("rules.dead_time", "\"none\", \"HH:MM-HH:MM\" or \"sun:MINUTES\", not \"" + dead + "\"");
        rules.deadTime = *rule;
    }
    // The radius is read only when present and must lie in (0, 100000] metres.
    if (Member(r, "arrival_radius_m") != nullptr) {
        rules.arrivalRadiusMetres = Number(r, "arrival_radius_m", "rules");
        if (!(rules.arrivalRadiusMetres > 0 && rules.arrivalRadiusMetres <= 100000))
            Fail("rules.arrival_radius_m", "must be above 0 and at most 100000");
    }
    rules.maxDays = Whole(r, "max_days", "rules", 1, kMaxRaceDays, rules.maxDays);
    if (const std::string by = Text(r, "arrival_by", "rules", false); by == "track") rules.arrivalBy = ArrivalBy::Track;
    else if (!by.empty() && by != "clock") Fail("rules.arrival_by", "\"clock\" or \"track\", not \"" + by + "\"");
    return rules;
}

RaceEntry DecodeEntry(const Json& json, std::size_t index, const TimeZone& zone) {
    // The label gains the ring once it is known, so later messages read "entry 3 (ring ...)";
    // entries count from 1.
    std::string where = "entry " + std::to_string(index + 1);
    const Json& e = Object(json, where);
    RaceEntry entry;
    entry.ring = Text(e, "ring", where, false);
    if (!entry.ring.empty()) where += " (ring " + entry.ring + ")";
    entry.name = Text(e, "name", where, false);
    entry.owner = Text(e, "owner", where, false);
    // An owner without a loft flies to that member's loft of the club file, found when the
    // race is judged. A position that cannot be read, or an owner the club does not know,
    // is that bird's problem then: the other birds are judged.
    if (const Json* loftJson = Member(e, "loft")) {
        const Json& loft = Object(*loftJson, where + ": loft");
        entry.loft.name = Text(loft, "name", where + ": loft", false);
        entry.loft.position = Text(loft, "position", where + ": loft", false);
    }
    // An entry needs a loft name, a loft position or an owner whose loft the club file gives.
    if (entry.loft.name.empty() && entry.loft.position.empty() && entry.owner.empty())
        Fail(where + ": loft", "needs a name or a position (or the entry an owner of the club)");
    entry.track = Text(e, "track", where, false);
    // An absent track means a bird clocked without a logger; a track key present but empty is
    // refused.
    if (entry.track.empty() && Member(e, "track") != nullptr) Fail(where + ": track", "is empty");
    // The clock's time, read as the liberation is.
    if (const std::string arrival = Text(e, "arrival", where, false); !arrival.empty() || Member(e, "arrival") != nullptr) {
        const TimeReading moment = ReadIsoTime(arrival, &zone);
        if (!moment.utc) Fail(where + ": arrival", moment.why + ": \"" + arrival + "\"");
        entry.arrival = moment.utc;
    }
    // A bird with neither a track nor a clock time could not be judged.
    if (entry.track.empty() && !entry.arrival) Fail(where, "needs a track or an arrival (its clock time)");
    if (Member(e, "nominated") != nullptr) entry.nominated = Whole(e, "nominated", where, 1, 1 << 30, 0);
    return entry;
}

// One bird entered twice, or one track under two rings, would be ranked twice.
void RefuseRepeats(const Race& race) {
    // Each map keeps the first entry of a ring or track, so a repeat names both entries.
    std::map<std::string, std::size_t> rings, tracks;
    for (std::size_t i = 0; i < race.entries.size(); ++i) {
        const RaceEntry& e = race.entries[i];
        const std::string label = EntryLabel(race, i);
        if (!e.ring.empty()) {
            if (const auto [at, added] = rings.emplace(RingKey(e.ring), i); !added)
                Fail(label, "the ring of " + EntryLabel(race, at->second) + " again");
        }
        if (e.track.empty()) continue;  // clocked without a logger
        // Tracks compare as normalized paths, so two spellings of one file count as one track.
        if (const auto [at, added] = tracks.emplace(e.track.lexically_normal().generic_string(), i); !added)
            Fail(label + ": track", "the track of " + EntryLabel(race, at->second) + " again");
    }
}

Race DecodeDocument(const Json& doc) {
    if (!doc.is_object()) Fail("the race file", "must be a JSON object");
    // A missing version defaults to this one; below 1 or above 1 << 30 is refused by Whole.
    if (const int version = Whole(doc, "version", "", 1, 1 << 30, kFormatVersion); version > kFormatVersion)
        Fail("version", std::to_string(version) + " is newer than this tool reads (" + std::to_string(kFormatVersion) + ")");
    Race race;
    race.name = Text(doc, "name", "", true);
    if (race.name.empty()) Fail("name", "is empty");
    race.zone = Text(doc, "zone", "", false);
    // An empty zone key is refused so that UTC is only ever meant by leaving the key out.
    if (race.zone.empty() && Member(doc, "zone") != nullptr) Fail("zone", "is empty (leave the key out for UTC)");
    const auto zone = race.zone.empty() ? TimeZone::Utc() : TimeZone::Named(race.zone);
    if (!zone) Fail("zone", "not a time zone this system knows: \"" + race.zone + "\"");

    const Json& release = Object(Required(doc, "release", ""), "release");
    race.releasePoint = GeoPoint{Number(release, "lat", "release"), Number(release, "lon", "release")};
    if (!IsValidPoint(race.releasePoint)) Fail("release", "lat and lon are off the globe");
    const std::string time = Text(release, "time", "release", true);
    // The release time is read in the race's zone when it has no offset, as arrivals are.
    const TimeReading moment = ReadIsoTime(time, &*zone);
    if (!moment.utc) Fail("release.time", moment.why + ": \"" + time + "\"");
    race.releaseTime = *moment.utc;

    race.rules = DecodeRules(Member(doc, "rules"));
    const Json& entries = Required(doc, "entries", "");
    if (!entries.is_array()) Fail("entries", "must be a list");
    // Entries are decoded in file order and each is given its index for messages.
    for (std::size_t i = 0; i < entries.size(); ++i) race.entries.push_back(DecodeEntry(entries[i], i, *zone));
    RefuseRepeats(race);
    // A club may list only the birds clocked; every bird on the result was basketed.
    const int listed = static_cast<int>(std::min<std::size_t>(race.entries.size(), 1 << 30));
    if (Member(doc, "basketed") != nullptr) {
        const Json& count = *Member(doc, "basketed");
        // basketed must be an integer from max(entries, 1) to 1 << 30: 40 entries refuse 35, and a
        // race without entries refuses 0.
        if (!count.is_number_integer() || count.get<long long>() < std::max(listed, 1) || count.get<long long>() > (1 << 30))
            Fail("basketed", "must be a whole number of birds, no fewer than the entries (" + std::to_string(listed) + ") and at least 1");
        race.basketed = count.get<int>();
    }
    return race;
}

// `base`'s object under `key` (made when missing or not an object), for values written over it.
Json& ObjectIn(Json& base, const char* key) {
    Json& value = base[key];
    // A kept value that is not an object, say "release": "x", is replaced by an empty object.
    if (!value.is_object()) value = Json::object();
    return value;
}

// Optional text: written when set, removed when cleared.
void PutText(Json& object, const char* key, const std::string& value) {
    // Clearing a value removes its key from the kept JSON instead of writing "".
    if (value.empty()) object.erase(key);
    else object[key] = value;
}

bool SameValues(const Race& a, const Race& b) {
    // Every field but keptJson is compared; lat and lon are compared exactly, so a coordinate that
    // does not survive writing and reading refuses the write.
    return a.name == b.name && a.releasePoint.lat == b.releasePoint.lat && a.releasePoint.lon == b.releasePoint.lon &&
           a.releaseTime == b.releaseTime && a.zone == b.zone && a.rules == b.rules && a.entries == b.entries && a.basketed == b.basketed;
}

}  // namespace

fs::path RaceFolder() { return ResolveDrivePath(L"C:\\GPSLOG\\races"); }

fs::path DefaultRaceFile(const std::string& name) {
    const fs::path folder = RaceFolder();
    // An empty folder gives no default file.
    if (folder.empty()) return {};
    // The race's name is made fit for a file name in wide form and converted back.
    return folder / (ToUtf8(FileNameSafe(FromUtf8(name))) + ".json");
}

fs::path RaceTrackPath(const fs::path& track, const fs::path& raceFile) {
    const fs::path full = fs::absolute(track).lexically_normal();
    // Relative to the race file's folder: race C:/r/a.json and track C:/r/t/b.gpx give "t/b.gpx".
    const fs::path relative = full.lexically_relative(fs::absolute(raceFile).parent_path().lexically_normal());
    // A track outside that folder, whose relative path starts with "..", or one with no relative
    // path, is kept absolute.
    if (!relative.empty() && *relative.begin() != "..") return relative;
    return full;
}

std::string PortableZoneName(std::string name) {
    const auto at = name.find("zoneinfo/");
    // An absolute name containing "zoneinfo/" keeps only what follows it:
    // "/usr/share/zoneinfo/Europe/Brussels" gives "Europe/Brussels", 9 being that text's length.
    // Other names pass unchanged.
    if (!name.empty() && name.front() == '/' && at != std::string::npos) name.erase(0, at + 9);
    return name;
}

std::variant<Race, std::string> DecodeRace(std::string_view json) {
    try {
        auto doc = ReadStrict(json, kItems, "the race file");
        if (auto* why = std::get_if<std::string>(&doc)) return std::move(*why);
        Race race = DecodeDocument(std::get<Json>(doc));
        // The text is kept only when the whole race decodes.
        race.keptJson = std::string(json);
        return race;
    } catch (const BadValue& e) {
        return std::string(e.what());
    } catch (const std::exception& e) {  // the JSON library's own, a number beyond int, say; memory
        return std::string(e.what());
    }
}

std::string EncodeRace(const Race& race) {
    Json doc = Json::object();
    if (!race.keptJson.empty()) {
        // Parsed without exceptions; kept text that fails to parse, or is not an object, is
        // dropped and the file is written from scratch.
        Json kept = Json::parse(race.keptJson, nullptr, false);
        if (kept.is_object()) doc = std::move(kept);
    }
    doc["version"] = kFormatVersion;
    doc["name"] = race.name;
    PutText(doc, "zone", race.zone);
    const auto zone = race.zone.empty() ? std::optional(TimeZone::Utc()) : TimeZone::Named(race.zone);
    Json& release = ObjectIn(doc, "release");
    release["lat"] = race.releasePoint.lat;
    release["lon"] = race.releasePoint.lon;
    // An unknown zone writes the time in UTC.
    release["time"] = IsoTimeText(race.releaseTime, zone ? *zone : TimeZone::Utc());

    Json& rules = ObjectIn(doc, "rules");
    rules["unit"] = race.rules.unit == VelocityUnit::YardsPerMinute ? "yd/min" : "m/min";
    rules["velocity_decimals"] = race.rules.velocityDecimals;
    rules["dead_time"] = DeadTimeText(race.rules.deadTime);
    rules["arrival_radius_m"] = race.rules.arrivalRadiusMetres;
    rules["max_days"] = race.rules.maxDays;
    rules["arrival_by"] = race.rules.arrivalBy == ArrivalBy::Track ? "track" : "clock";

    // Entries keep their unknown keys by position: the n-th entry over the file's n-th.
    Json kept = doc.contains("entries") && doc["entries"].is_array() ? doc["entries"] : Json::array();
    Json entries = Json::array();
    for (std::size_t i = 0; i < race.entries.size(); ++i) {
        const RaceEntry& e = race.entries[i];
        // An entry past the kept list, or whose kept value is not an object, starts empty.
        Json entry = i < kept.size() && kept[i].is_object() ? kept[i] : Json::object();
        PutText(entry, "ring", e.ring);
        PutText(entry, "name", e.name);
        PutText(entry, "owner", e.owner);
        Json& loft = ObjectIn(entry, "loft");
        PutText(loft, "name", e.loft.name);
        PutText(loft, "position", e.loft.position);
        // An entry whose loft has neither name nor position gets no loft key.
        if (loft.empty()) entry.erase("loft");  // the owner's loft of the club file
        PutText(entry, "track", e.track.generic_string());
        PutText(entry, "arrival", e.arrival ? IsoTimeText(*e.arrival, zone ? *zone : TimeZone::Utc()) : std::string());
        if (e.nominated) entry["nominated"] = *e.nominated;
        else entry.erase("nominated");
        entries.push_back(std::move(entry));
    }
    doc["entries"] = std::move(entries);
    // Without a count the key is removed, so the entries are taken as the basketed birds.
    if (race.basketed) doc["basketed"] = *race.basketed;
    else doc.erase("basketed");
    // Text that is no UTF-8 (a name typed in another code set) is written with U+FFFD
    // in its place, and WriteRace then refuses the race as not reading back.
    return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::variant<Race, std::string> ReadRace(const fs::path& path) {
    auto text = ReadWholeFile(path, kMaxFileBytes, "race file");
    // Index 1 holds why the file could not be read; its message is prefixed with the path.
    if (text.index() == 1) return path.string() + ": " + std::get<1>(text);
    auto race = DecodeRace(std::get<0>(text));
    if (auto* why = std::get_if<std::string>(&race)) return path.string() + ": " + *why;
    return race;
}

std::string WriteRace(const Race& race, const fs::path& path) {
    const std::string text = EncodeRace(race);
    // What would be written must give the race back, or nothing is written.
    const auto decoded = DecodeRace(text);
    if (const auto* why = std::get_if<std::string>(&decoded)) return path.string() + ": " + *why;
    if (!SameValues(std::get<Race>(decoded), race)) return path.string() + ": the race does not read back as it was given";
    // Only reached when the text read back equal; WriteCheckedFile's result is returned as it is.
    return WriteCheckedFile(path, text);
}

}  // namespace wing
