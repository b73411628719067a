#include "race/track_input.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>
#include <utility>

#include <expat.h>

#include "archive/download_archive.h"
#include "flight/coordinates.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "race/race_time.h"

namespace wing {
namespace {

namespace fs = std::filesystem;

constexpr char kArchiveMagic[] = "WING-ARCHIVE";
// Far above any real track: a GPX file of a whole day at one fix a second is under 10 MiB.
constexpr std::uintmax_t kMaxTrackBytes = 64u << 20;
// A GPX point lies a few elements deep; a file nested far deeper is no track, and every
// open element costs memory.
constexpr std::size_t kMaxDepth = 100;

bool ReadNumber(const char* text, double& value) {
    const auto number = ReadDecimal(text == nullptr ? "" : text);
    if (number) value = *number;
    return number.has_value();
}

std::string Trimmed(const char* text) {
    std::string s(text);
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// ---- GPX: read as a stream (expat), so that memory follows the points kept, not the file.

// One usable point, small while the file is read; records are made once all are known.
struct GpxPoint {
    std::uint32_t time = 0;
    std::int32_t latitude = 0;  // packed, as CLogRecord keeps them
    std::int32_t longitude = 0;
    std::uint16_t speed = 0;
    std::uint16_t altitude = 0;
};

// The points of one kind (track or route points) and those left out, by reason.
struct GpxPoints {
    const char* kind = "";
    std::vector<GpxPoint> kept;
    std::size_t seen = 0;
    std::size_t noTime = 0, badTime = 0, before1970 = 0, noPosition = 0;
    std::string firstProblem;  // "track point 2 (line 7): no time"
};

// The point being read: its attributes, and the text of its time, ele and speed.
struct OpenPoint {
    GpxPoints* into = nullptr;
    std::size_t depth = 0;  // the point element's depth
    unsigned long line = 0;
    std::optional<std::string> lat, lon;
    std::string* field = nullptr;  // the child whose text is being read
    std::string time, ele, speed;
    bool hasTime = false, hasEle = false, hasSpeed = false;
};

struct GpxReader {
    XML_Parser parser = nullptr;
    std::vector<std::string> path;  // the open elements' names, without prefixes
    std::string refusal;            // the file is no GPX file we read
    GpxPoints track{"track point", {}, 0, 0, 0, 0, 0, {}};
    GpxPoints route{"route point", {}, 0, 0, 0, 0, 0, {}};
    std::optional<OpenPoint> point;
    TimeZone utc = TimeZone::Utc();  // GPX times are UTC; one without an offset is read as such
};

std::string_view LocalName(const XML_Char* name) {
    std::string_view n = name;
    const auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

void Stop(GpxReader& r, std::string why) {
    if (r.refusal.empty()) r.refusal = std::move(why);
    XML_StopParser(r.parser, XML_FALSE);
}

// A point lies in a track (or route), perhaps in segments: gpx, trk, then trk or trkseg only.
GpxPoints* PointList(GpxReader& r, std::string_view name) {
    const bool trk = name == "trkpt";
    if ((!trk && name != "rtept") || r.path.size() < 2 || r.path[1] != (trk ? "trk" : "rte")) return nullptr;
    for (std::size_t i = 2; i < r.path.size(); ++i)
        if (r.path[i] != "trkseg" && r.path[i] != r.path[1]) return nullptr;
    return trk ? &r.track : &r.route;
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& r = *static_cast<GpxReader*>(data);
    if (!r.refusal.empty()) return;
    if (r.path.size() >= kMaxDepth) return Stop(r, "neither an archive nor a GPX file (nested deeper than " + std::to_string(kMaxDepth) + " elements)");
    const std::string_view local = LocalName(name);
    if (r.path.empty()) {
        if (local != "gpx") return Stop(r, "neither an archive nor a GPX file");
        for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
            const std::string_view value = a[1];
            if (LocalName(a[0]) == "version" && !value.empty() && value != "1.0" && value != "1.1")
                return Stop(r, "GPX version " + std::string(value) + " (1.0 and 1.1 are read)");
        }
    } else if (r.point) {
        OpenPoint& p = *r.point;
        if (r.path.size() == p.depth + 1 && p.field == nullptr) {
            // The first time, ele and speed child each; their text only.
            auto open = [&](bool& has, std::string& text) {
                if (!has) has = true, p.field = &text;
            };
            if (local == "time") open(p.hasTime, p.time);
            else if (local == "ele") open(p.hasEle, p.ele);
            else if (local == "speed") open(p.hasSpeed, p.speed);
        }
    } else if (GpxPoints* list = PointList(r, local)) {
        OpenPoint p;
        p.into = list;
        p.depth = r.path.size();
        p.line = XML_GetCurrentLineNumber(r.parser);
        for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
            if (std::string_view(a[0]) == "lat") p.lat = a[1];
            else if (std::string_view(a[0]) == "lon") p.lon = a[1];
        }
        r.point = std::move(p);
    }
    r.path.emplace_back(local);
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    auto& r = *static_cast<GpxReader*>(data);
    // A field is a few dozen characters; a longer one is no value anyway.
    if (r.point && r.point->field != nullptr && r.path.size() == r.point->depth + 2 && r.point->field->size() < 256)
        r.point->field->append(text, static_cast<std::size_t>(std::min(length, 256)));
}

void Keep(GpxReader& r, OpenPoint& p);

void XMLCALL OnEnd(void* data, const XML_Char*) {
    auto& r = *static_cast<GpxReader*>(data);
    // Once stopped, expat may still end the element it was in (an empty one, say).
    if (!r.refusal.empty() || r.path.empty()) return;
    r.path.pop_back();
    if (!r.point) return;
    if (r.path.size() == r.point->depth + 1) r.point->field = nullptr;
    if (r.path.size() == r.point->depth) {
        Keep(r, *r.point);
        r.point.reset();
    }
}

// Entities are no part of GPX; declaring them is refused rather than expanded.
void XMLCALL OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*) {
    auto& r = *static_cast<GpxReader*>(data);
    Stop(r, "neither an archive nor a GPX file (it declares entities)");
}

// Any single-byte code set (windows-1252, say) read byte for byte: the numbers and times
// a race reads are ASCII in every one of them.
int XMLCALL OnUnknownEncoding(void*, const XML_Char*, XML_Encoding* info) {
    for (int i = 0; i < 256; ++i) info->map[i] = i;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// One point as a position fix of ours, or left out and counted with the reason: a fix,
// the elevation as the altitude (whole metres, 0 to 65535), the speed where GPX 1.0 gives
// one (m/s, as km/h up to 255).
void Keep(GpxReader& r, OpenPoint& p) {
    GpxPoints& list = *p.into;
    ++list.seen;
    auto leaveOut = [&](std::size_t& count, const std::string& why) {
        ++count;
        if (list.firstProblem.empty())
            list.firstProblem = std::string(list.kind) + " " + std::to_string(list.seen) + " (line " + std::to_string(p.line) + "): " + why;
    };
    GeoPoint where;
    if (!p.lat || !p.lon || !ReadNumber(p.lat->c_str(), where.lat) || !ReadNumber(p.lon->c_str(), where.lon))
        return leaveOut(list.noPosition, "no lat and lon");
    if (!IsValidPoint(where)) return leaveOut(list.noPosition, "lat and lon off the globe");
    if (!p.hasTime) return leaveOut(list.noTime, "no time");
    const std::string timeText = Trimmed(p.time.c_str());
    const TimeReading time = ReadIsoTime(timeText, &r.utc);
    if (!time.utc && time.why == "before 1970") return leaveOut(list.before1970, "a time before 1970 (\"" + timeText + "\")");
    if (!time.utc) return leaveOut(list.badTime, "a time that is not one (\"" + timeText + "\")");

    GpxPoint kept;
    kept.time = static_cast<std::uint32_t>(*time.utc);
    kept.latitude = DegreesToPacked(where.lat);
    kept.longitude = DegreesToPacked(where.lon);
    double value = 0;
    if (p.hasEle && ReadNumber(p.ele.c_str(), value))
        kept.altitude = static_cast<std::uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
    if (p.hasSpeed && ReadNumber(p.speed.c_str(), value))
        kept.speed = static_cast<std::uint16_t>(std::clamp(std::lround(value * 3.6), 0L, 255L));
    list.kept.push_back(kept);
}

// "358 of 871 points had no time and were left out"; empty when none was.
std::string LeftOutNote(const GpxPoints& list) {
    const std::pair<std::size_t, const char*> reasons[] = {{list.noTime, "no time"},
                                                           {list.badTime, "a time that could not be read"},
                                                           {list.before1970, "a time before 1970"},
                                                           {list.noPosition, "no usable position"}};
    std::size_t total = 0, kinds = 0;
    std::string which;
    for (const auto& [count, what] : reasons) {
        if (count == 0) continue;
        total += count;
        ++kinds;
        which += (which.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    }
    if (total == 0) return {};
    const std::string head = std::to_string(total) + " of " + std::to_string(list.seen) + " points ";
    if (kinds == 1) {
        for (const auto& [count, what] : reasons)
            if (count != 0) return head + "had " + what + " and were left out";
    }
    return head + "were left out (" + which + ")";
}

// The track's records from its kept points, in time order (several tracks or segments
// need not come in it); the points are let go.
CLogRecordList GpxRecords(std::vector<GpxPoint>& points) {
    if (!std::is_sorted(points.begin(), points.end(), [](const GpxPoint& a, const GpxPoint& b) { return a.time < b.time; }))
        std::stable_sort(points.begin(), points.end(), [](const GpxPoint& a, const GpxPoint& b) { return a.time < b.time; });
    CLogRecordList records(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        CLogRecord& r = records[i];
        r.kind = 0;
        r.debugStatus = 0;
        r.time = points[i].time;
        r.latitude = points[i].latitude;
        r.longitude = points[i].longitude;
        r.switchBit = r.pluginBit = r.wakeOnBit = r.status = 0;
        r.altitude = points[i].altitude;
        r.speed = points[i].speed;
    }
    std::vector<GpxPoint>().swap(points);
    return records;
}

}  // namespace

std::variant<RaceTrack, std::string> ReadGpx(std::istream& in, const std::string& name) {
    GpxReader r;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser) return name + ": out of memory";
    r.parser = parser.get();
    XML_SetUserData(r.parser, &r);
    XML_SetElementHandler(r.parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(r.parser, OnText);
    XML_SetEntityDeclHandler(r.parser, OnEntity);
    XML_SetUnknownEncodingHandler(r.parser, OnUnknownEncoding, nullptr);
    std::vector<char> chunk(1 << 16);
    for (bool last = false; !last;) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (in.bad()) return name + ": " + std::strerror(errno);
        last = in.gcount() < static_cast<std::streamsize>(chunk.size());
        if (XML_Parse(r.parser, chunk.data(), static_cast<int>(in.gcount()), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            if (!r.refusal.empty()) return name + ": " + r.refusal;
            return name + ": neither an archive nor a GPX file (" + XML_ErrorString(XML_GetErrorCode(r.parser)) + ", line " +
                   std::to_string(XML_GetCurrentLineNumber(r.parser)) + ")";
        }
    }
    // The routes only when there is no track.
    GpxPoints& points = r.track.seen > 0 ? r.track : r.route;
    if (points.seen == 0) return name + ": no track or route points";
    if (points.kept.empty()) return name + ": " + points.firstProblem + "; no " + points.kind + " can be used";
    RaceTrack track;
    track.leftOut = LeftOutNote(points);
    track.records = GpxRecords(points.kept);
    return track;
}

namespace {

std::variant<RaceTrack, std::string> ReadGpxFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return path.string() + ": " + std::strerror(errno);
    return ReadGpx(in, path.string());
}

bool StartsAsArchive(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char head[sizeof kArchiveMagic - 1] = {};
    return in.read(head, sizeof head) && std::memcmp(head, kArchiveMagic, sizeof head) == 0;
}

}  // namespace

std::variant<RaceTrack, std::string> ReadTrack(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return path.string() + ": missing";
    if (ec == std::errc::too_many_symbolic_link_levels) return path.string() + ": a link that loops (" + ec.message() + ")";
    if (ec) return path.string() + ": " + ec.message();
    if (!fs::is_regular_file(status)) return path.string() + ": not a file";
    // Checked before a byte is read: a track is never near this, a wrong file may be huge.
    if (const auto size = fs::file_size(path, ec); !ec && size > kMaxTrackBytes)
        return path.string() + ": " + std::to_string(size >> 20) + " MiB, larger than any track (at most " +
               std::to_string(kMaxTrackBytes >> 20) + " MiB)";
    if (!StartsAsArchive(path)) return ReadGpxFile(path);
    auto read = ReadArchive(path);
    if (const auto* why = std::get_if<std::string>(&read)) return path.string() + ": " + *why;
    const auto& download = std::get<ArchivedDownload>(read);
    return RaceTrack{RecordsOf(download), ToUtf8(download.serial), {}};
}

}  // namespace wing
