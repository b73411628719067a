#include "race/race_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/file_output.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "race/dead_time.h"
#include "race/judgement.h"
#include "race/race_time.h"

namespace wing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr int kFormatVersion = 1;
constexpr int kMaxDecimals = 6;
constexpr int kMaxRaceDays = 31;
// Far beyond a national race's file; a bigger file is refused before it is read.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
// A race file is a few levels deep; unknown keys may add some. Deeper is no race file, and
// would only make writing it back recurse that deep.
constexpr std::size_t kMaxDepth = 64;

// A value of the file that is wrong: the message names where it is.
struct BadValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw BadValue(where + ": " + what); }

// "release.time", "entry 2 (ring X): track", "entry 2: loft.position".
std::string Key(const std::string& where, const char* key) {
    if (where.empty()) return key;
    const bool entry = where.rfind("entry ", 0) == 0 && where.find(':') == std::string::npos;
    return where + (entry ? ": " : ".") + key;
}

const Json* Member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

const Json& Required(const Json& object, const char* key, const std::string& where) {
    const Json* value = Member(object, key);
    if (value == nullptr) Fail(Key(where, key), "missing");
    return *value;
}

std::string Text(const Json& object, const char* key, const std::string& where, bool required) {
    const Json* value = required ? &Required(object, key, where) : Member(object, key);
    if (value == nullptr) return {};
    if (!value->is_string()) Fail(Key(where, key), "must be text");
    return value->get<std::string>();
}

double Number(const Json& object, const char* key, const std::string& where) {
    const Json& value = Required(object, key, where);
    if (!value.is_number()) Fail(Key(where, key), "must be a number");
    return value.get<double>();
}

// An optional whole number in [low, high]; `fallback` when absent.
int Whole(const Json& object, const char* key, const std::string& where, int low, int high, int fallback) {
    const Json* value = Member(object, key);
    if (value == nullptr) return fallback;
    if (!value->is_number_integer() || value->get<long long>() < low || value->get<long long>() > high)
        Fail(Key(where, key), "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return value->get<int>();
}

const Json& Object(const Json& value, const std::string& where) {
    if (!value.is_object()) Fail(where, "must be an object");
    return value;
}

// The line and column of a byte of `text`, for messages.
std::string LineAt(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    const std::size_t start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t column = offset - (start == std::string_view::npos || offset == 0 ? 0 : start + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The JSON reader's events, building the document as nlohmann's own reader does, but
// refusing what that reader lets through: a key given twice in one object (it keeps the
// last) and nesting beyond kMaxDepth. Every failure, a number too large for a double
// among them, ends up in `error` instead of an exception.
class StrictReader {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
    StrictReader(Json& doc, std::string_view text) : m_dom(doc, false), m_text(text) {}
    const std::string& Error() const { return m_error; }

    bool null() { return Element() && m_dom.null(); }
    bool boolean(bool v) { return Element() && m_dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return Element() && m_dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return Element() && m_dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return Element() && m_dom.number_float(v, s); }
    bool string(Json::string_t& v) { return Element() && m_dom.string(v); }
    bool binary(Json::binary_t& v) { return Element() && m_dom.binary(v); }
    bool start_object(std::size_t n) { return Element() && Enter(false) && m_dom.start_object(n); }
    bool end_object() { return Leave() && m_dom.end_object(); }
    bool start_array(std::size_t n) { return Element() && Enter(true) && m_dom.start_array(n); }
    bool end_array() { return Leave() && m_dom.end_array(); }
    bool key(Json::string_t& k) {
        Frame& frame = m_frames.back();
        if (!frame.keys.insert(k).second) return Refuse(Where() + ": the key \"" + k + "\" is given twice");
        frame.key = k;
        return m_dom.key(k);
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        std::string what = e.what();
        if (what.find(" line ") == std::string::npos) what += " (" + LineAt(m_text, position) + ")";
        return Refuse("not a JSON document: " + what);
    }

private:
    struct Frame {
        bool array = false;
        std::size_t index = 0;  // arrays: elements so far
        std::string key;        // objects: the last key
        std::set<std::string, std::less<>> keys;
    };

    bool Refuse(std::string why) {
        if (m_error.empty()) m_error = std::move(why);
        return false;
    }
    bool Element() {
        if (!m_frames.empty() && m_frames.back().array) ++m_frames.back().index;
        return true;
    }
    bool Enter(bool array) {
        if (m_frames.size() >= kMaxDepth) return Refuse(Where() + ": nested deeper than " + std::to_string(kMaxDepth) + " levels");
        m_frames.push_back(Frame{array, 0, {}, {}});
        return true;
    }
    bool Leave() {
        m_frames.pop_back();
        return true;
    }
    // Where the reader is, as the decoder's messages name it: "release", "entry 2: loft".
    std::string Where() const {
        std::string where;
        for (std::size_t i = 0; i + 1 < m_frames.size(); ++i) {
            const Frame& f = m_frames[i];
            if (!f.array) {
                where = Key(where, f.key.c_str());
            } else if (i == 1 && m_frames[0].key == "entries") {
                where = "entry " + std::to_string(f.index);
            } else {
                where += "[" + std::to_string(f.index - 1) + "]";
            }
        }
        return where.empty() ? "the race file" : where;
    }

    Dom m_dom;
    std::string_view m_text;
    std::vector<Frame> m_frames;
    std::string m_error;
};

RaceRules DecodeRules(const Json* json) {
    RaceRules rules;
    if (json == nullptr) return rules;
    const Json& r = Object(*json, "rules");
    const std::string unit = Text(r, "unit", "rules", false);
    if (unit == "yd/min") rules.unit = VelocityUnit::YardsPerMinute;
    else if (!unit.empty() && unit != "m/min") Fail("rules.unit", "\"m/min\" or \"yd/min\", not \"" + unit + "\"");
    rules.velocityDecimals = Whole(r, "velocity_decimals", "rules", 0, kMaxDecimals, rules.velocityDecimals);
    if (const std::string dead = Text(r, "dead_time", "rules", false); !dead.empty()) {
        const auto rule = ParseDeadTime(dead);
        if (!rule) Fail("rules.dead_time", "\"none\", \"HH:MM-HH:MM\" or \"sun:MINUTES\", not \"" + dead + "\"");
        rules.deadTime = *rule;
    }
    if (Member(r, "arrival_radius_m") != nullptr) {
        rules.arrivalRadiusMetres = Number(r, "arrival_radius_m", "rules");
        if (!(rules.arrivalRadiusMetres > 0 && rules.arrivalRadiusMetres <= 100000))
            Fail("rules.arrival_radius_m", "must be above 0 and at most 100000");
    }
    rules.maxDays = Whole(r, "max_days", "rules", 1, kMaxRaceDays, rules.maxDays);
    return rules;
}

RaceEntry DecodeEntry(const Json& json, std::size_t index) {
    std::string where = "entry " + std::to_string(index + 1);
    const Json& e = Object(json, where);
    RaceEntry entry;
    entry.ring = Text(e, "ring", where, false);
    if (!entry.ring.empty()) where += " (ring " + entry.ring + ")";
    entry.name = Text(e, "name", where, false);
    entry.owner = Text(e, "owner", where, false);
    const Json& loft = Object(Required(e, "loft", where), where + ": loft");
    entry.loft.name = Text(loft, "name", where + ": loft", false);
    entry.loft.position = Text(loft, "position", where + ": loft", false);
    // A position that cannot be read is that bird's problem when the race is judged: the
    // other birds are judged.
    if (entry.loft.name.empty() && entry.loft.position.empty()) Fail(where + ": loft", "needs a name or a position");
    entry.track = Text(e, "track", where, true);
    if (entry.track.empty()) Fail(where + ": track", "is empty");
    return entry;
}

// One bird entered twice, or one track under two rings, would be ranked twice.
void RefuseRepeats(const Race& race) {
    std::map<std::string, std::size_t> rings, tracks;
    for (std::size_t i = 0; i < race.entries.size(); ++i) {
        const RaceEntry& e = race.entries[i];
        const std::string label = EntryLabel(race, i);
        if (!e.ring.empty()) {
            if (const auto [at, added] = rings.emplace(e.ring, i); !added)
                Fail(label, "the ring of " + EntryLabel(race, at->second) + " again");
        }
        if (const auto [at, added] = tracks.emplace(e.track.lexically_normal().generic_string(), i); !added)
            Fail(label + ": track", "the track of " + EntryLabel(race, at->second) + " again");
    }
}

Race DecodeDocument(const Json& doc) {
    if (!doc.is_object()) Fail("the race file", "must be a JSON object");
    if (const int version = Whole(doc, "version", "", 1, 1 << 30, kFormatVersion); version > kFormatVersion)
        Fail("version", std::to_string(version) + " is newer than this tool reads (" + std::to_string(kFormatVersion) + ")");
    Race race;
    race.name = Text(doc, "name", "", true);
    if (race.name.empty()) Fail("name", "is empty");
    race.zone = Text(doc, "zone", "", false);
    if (race.zone.empty() && Member(doc, "zone") != nullptr) Fail("zone", "is empty (leave the key out for UTC)");
    const auto zone = race.zone.empty() ? TimeZone::Utc() : TimeZone::Named(race.zone);
    if (!zone) Fail("zone", "not a time zone this system knows: \"" + race.zone + "\"");

    const Json& release = Object(Required(doc, "release", ""), "release");
    race.releasePoint = GeoPoint{Number(release, "lat", "release"), Number(release, "lon", "release")};
    if (!IsValidPoint(race.releasePoint)) Fail("release", "lat and lon are off the globe");
    const std::string time = Text(release, "time", "release", true);
    const TimeReading moment = ReadIsoTime(time, &*zone);
    if (!moment.utc) Fail("release.time", moment.why + ": \"" + time + "\"");
    race.releaseTime = *moment.utc;

    race.rules = DecodeRules(Member(doc, "rules"));
    const Json& entries = Required(doc, "entries", "");
    if (!entries.is_array()) Fail("entries", "must be a list");
    for (std::size_t i = 0; i < entries.size(); ++i) race.entries.push_back(DecodeEntry(entries[i], i));
    RefuseRepeats(race);
    return race;
}

// `base`'s object under `key` (made when missing or not an object), for values written over it.
Json& ObjectIn(Json& base, const char* key) {
    Json& value = base[key];
    if (!value.is_object()) value = Json::object();
    return value;
}

// Optional text: written when set, removed when cleared.
void PutText(Json& object, const char* key, const std::string& value) {
    if (value.empty()) object.erase(key);
    else object[key] = value;
}

bool SameValues(const Race& a, const Race& b) {
    return a.name == b.name && a.releasePoint.lat == b.releasePoint.lat && a.releasePoint.lon == b.releasePoint.lon &&
           a.releaseTime == b.releaseTime && a.zone == b.zone && a.rules == b.rules && a.entries == b.entries;
}

std::variant<std::string, std::string> ReadWholeFile(const fs::path& path) {
    std::error_code ec;
    if (const auto size = fs::file_size(path, ec); !ec && size > kMaxFileBytes)
        return std::variant<std::string, std::string>(std::in_place_index<1>, "larger than any race file (" +
                                                                                 std::to_string(kMaxFileBytes >> 20) + " MiB)");
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::variant<std::string, std::string>(std::in_place_index<1>, std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::variant<std::string, std::string>(std::in_place_index<1>, "read error");
    return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(text));
}

}  // namespace

fs::path RaceFolder() { return ResolveDrivePath(L"C:\\GPSLOG\\races"); }

fs::path DefaultRaceFile(const std::string& name) {
    const fs::path folder = RaceFolder();
    if (folder.empty()) return {};
    return folder / (ToUtf8(FileNameSafe(FromUtf8(name))) + ".json");
}

fs::path RaceTrackPath(const fs::path& track, const fs::path& raceFile) {
    const fs::path full = fs::absolute(track).lexically_normal();
    const fs::path relative = full.lexically_relative(fs::absolute(raceFile).parent_path().lexically_normal());
    if (!relative.empty() && *relative.begin() != "..") return relative;
    return full;
}

std::string PortableZoneName(std::string name) {
    const auto at = name.find("zoneinfo/");
    if (!name.empty() && name.front() == '/' && at != std::string::npos) name.erase(0, at + 9);
    return name;
}

std::variant<Race, std::string> DecodeRace(std::string_view json) {
    try {
        Json doc;
        StrictReader reader(doc, json);
        if (!Json::sax_parse(json, &reader) || !reader.Error().empty())
            return reader.Error().empty() ? std::string("not a JSON document") : reader.Error();
        Race race = DecodeDocument(doc);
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
    release["time"] = IsoTimeText(race.releaseTime, zone ? *zone : TimeZone::Utc());

    Json& rules = ObjectIn(doc, "rules");
    rules["unit"] = race.rules.unit == VelocityUnit::YardsPerMinute ? "yd/min" : "m/min";
    rules["velocity_decimals"] = race.rules.velocityDecimals;
    rules["dead_time"] = DeadTimeText(race.rules.deadTime);
    rules["arrival_radius_m"] = race.rules.arrivalRadiusMetres;
    rules["max_days"] = race.rules.maxDays;

    // Entries keep their unknown keys by position: the n-th entry over the file's n-th.
    Json kept = doc.contains("entries") && doc["entries"].is_array() ? doc["entries"] : Json::array();
    Json entries = Json::array();
    for (std::size_t i = 0; i < race.entries.size(); ++i) {
        const RaceEntry& e = race.entries[i];
        Json entry = i < kept.size() && kept[i].is_object() ? kept[i] : Json::object();
        PutText(entry, "ring", e.ring);
        PutText(entry, "name", e.name);
        PutText(entry, "owner", e.owner);
        Json& loft = ObjectIn(entry, "loft");
        PutText(loft, "name", e.loft.name);
        PutText(loft, "position", e.loft.position);
        entry["track"] = e.track.generic_string();
        entries.push_back(std::move(entry));
    }
    doc["entries"] = std::move(entries);
    // Text that is no UTF-8 (a name typed in another code set) is written with U+FFFD
    // in its place, and WriteRace then refuses the race as not reading back.
    return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::variant<Race, std::string> ReadRace(const fs::path& path) {
    auto text = ReadWholeFile(path);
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

    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    if (ec) return path.parent_path().string() + ": " + ec.message();
    RemoveStaleTempFiles(path.has_parent_path() ? path.parent_path() : fs::path("."), path.filename().string());
    std::string why;
    if (!ReplaceFileContents(path, text, &why)) return path.string() + ": " + why;
    const auto back = ReadWholeFile(path);
    if (back.index() == 1) return path.string() + ": read back: " + std::get<1>(back);
    if (std::get<0>(back) != text) return path.string() + ": read back: the file differs from what was written";
    return {};
}

}  // namespace wing
