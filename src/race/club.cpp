/*
 * Reads, checks and writes a club file in JSON: members with a loft position, each with birds
 * holding a ring, an optional name and an optional logger serial. ReadClub reads the file with a
 * size cap, and DecodeClub strictly parses it, decodes members and birds, refuses repeated names,
 * rings and loggers, and keeps the raw text in keptJson. EncodeClub starts from that kept text so
 * unknown keys survive, matched by position, and WriteClub writes only what decodes back to the
 * same club. The lookups compare names and serials case-blind and blank-trimmed, and rings by
 * RingKey.
 */
#include "race/club.h"

#include <cwctype>
#include <map>

#include "flight/coordinates.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "race/json_document.h"
#include "race/ring.h"

namespace wing {
namespace {

namespace fs = std::filesystem;
using namespace json_document;

// Written into every saved file; a file giving a larger version is refused.
constexpr int kFormatVersion = 1;
// A federation's whole membership is far below this; a bigger file is refused unread.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
const ItemNames kItems = {{"members", "member"}, {"birds", "bird"}};

// An all-blank text gives an empty view.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Names and serials as people type them again: blanks around ignored, either case.
std::wstring Folded(std::string_view text) {
    // towlower works per wide character and follows the process's C locale.
    std::wstring folded = FromUtf8(Trimmed(text));
    for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    return folded;
}

ClubBird DecodeBird(const Json& json, const std::string& member, std::size_t index) {
    // Labels errors as, for example, "member 2 (Ann): bird 3", extended with the ring once that is
    // read.
    std::string where = member + ": bird " + std::to_string(index + 1);
    const Json& b = Object(json, where);
    ClubBird bird;
    bird.ring = Text(b, "ring", where, true);
    // A ring whose RingKey is empty could not be matched by FindBirdByRing or told apart from
    // other rings, so it is refused.
    if (RingKey(bird.ring).empty()) Fail(where + ": ring", "is empty");
    where += " (ring " + bird.ring + ")";
    bird.name = Text(b, "name", where, false);
    bird.logger = Text(b, "logger", where, false);
    return bird;
}

ClubMember DecodeMember(const Json& json, std::size_t index) {
    std::string where = "member " + std::to_string(index + 1);
    const Json& m = Object(json, where);
    ClubMember member;
    member.name = Text(m, "name", where, true);
    if (Trimmed(member.name).empty()) Fail(where + ": name", "is empty");
    where += " (" + member.name + ")";
    member.loft = Text(m, "loft", where, true);
    // Every race of the season flies to it: a position that cannot be read is refused now.
    if (!ParseCoordinates(member.loft)) Fail(where + ": loft", "not a position: \"" + member.loft + "\"");
    if (const Json* birds = Member(m, "birds")) {
        if (!birds->is_array()) Fail(where + ": birds", "must be a list");
        // Each bird's errors carry this member's label, name included.
        for (std::size_t i = 0; i < birds->size(); ++i) member.birds.push_back(DecodeBird((*birds)[i], where, i));
    }
    return member;
}

// A member, ring or logger given twice would make a look-up answer one of two.
void RefuseRepeats(const Club& club) {
    // Names and loggers are compared folded and rings by RingKey; each map remembers the first
    // holder so the error can name it.
    std::map<std::wstring, std::string> names, loggers;
    std::map<std::string, std::string> rings;
    for (std::size_t m = 0; m < club.members.size(); ++m) {
        const ClubMember& member = club.members[m];
        const std::string label = "member " + std::to_string(m + 1) + " (" + member.name + ")";
        if (const auto [at, added] = names.emplace(Folded(member.name), label); !added)
            Fail(label, "the name of " + at->second + " again");
        for (std::size_t b = 0; b < member.birds.size(); ++b) {
            const ClubBird& bird = member.birds[b];
            const std::string birdLabel = label + ": bird " + std::to_string(b + 1) + " (ring " + bird.ring + ")";
            if (const auto [at, added] = rings.emplace(RingKey(bird.ring), birdLabel); !added)
                Fail(birdLabel, "the ring of " + at->second + " again");
            // Blank loggers may repeat: a bird need not carry one.
            if (Trimmed(bird.logger).empty()) continue;
            if (const auto [at, added] = loggers.emplace(Folded(bird.logger), birdLabel); !added)
                Fail(birdLabel + ": logger", "the logger of " + at->second + " again");
        }
    }
}

Club DecodeDocument(const Json& doc) {
    if (!doc.is_object()) Fail("the club file", "must be a JSON object");
    // A version above kFormatVersion is refused, so fields of a newer format are not silently
    // dropped on saving.
    if (const int version = Whole(doc, "version", "", 1, 1 << 30, kFormatVersion); version > kFormatVersion)
        Fail("version", std::to_string(version) + " is newer than this tool reads (" + std::to_string(kFormatVersion) + ")");
    Club club;
    club.name = Text(doc, "name", "", false);
    const Json& members = Required(doc, "members", "");
    if (!members.is_array()) Fail("members", "must be a list");
    for (std::size_t i = 0; i < members.size(); ++i) club.members.push_back(DecodeMember(members[i], i));
    RefuseRepeats(club);
    return club;
}

void PutText(Json& object, const char* key, const std::string& value) {
    // Clearing a field removes its key instead of leaving an empty string in the file.
    if (value.empty()) object.erase(key);
    else object[key] = value;
}

// The n-th item of `kept` when it is an object (its unknown keys kept), else a new object.
Json KeptItem(const Json& kept, std::size_t n) { return n < kept.size() && kept[n].is_object() ? kept[n] : Json::object(); }

// A missing key or a value that is not a list gives an empty list, so no kept keys.
Json KeptList(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : Json::array();
}

// Returns the first match, member by member and bird by bird; the pointers point into `club` and
// stay valid only while its vectors are unchanged.
std::optional<ClubBirdFound> FindBird(const Club& club, auto&& matches) {
    for (const ClubMember& member : club.members)
        for (const ClubBird& bird : member.birds)
            if (matches(bird)) return ClubBirdFound{&member, &bird};
    return std::nullopt;
}

}  // namespace

fs::path DefaultClubFile() { return ResolveDrivePath(L"C:\\GPSLOG\\club.json"); }

std::variant<Club, std::string> DecodeClub(std::string_view json) {
    try {
        auto doc = ReadStrict(json, kItems, "the club file");
        if (auto* why = std::get_if<std::string>(&doc)) return std::move(*why);
        Club club = DecodeDocument(std::get<Json>(doc));
        // The whole source text is kept so that EncodeClub can carry over keys this code does not
        // know.
        club.keptJson = std::string(json);
        return club;
    } catch (const std::exception& e) {  // BadValue; the JSON library's own; memory
        return std::string(e.what());
    }
}

std::string EncodeClub(const Club& club) {
    Json doc = Json::object();
    if (!club.keptJson.empty()) {
        // Parsed without exceptions; kept text that is not an object is dropped and the document
        // is built afresh.
        Json kept = Json::parse(club.keptJson, nullptr, false);
        if (kept.is_object()) doc = std::move(kept);
    }
    doc["version"] = kFormatVersion;
    PutText(doc, "name", club.name);
    // Members and their birds keep their unknown keys by position.
    const Json keptMembers = KeptList(doc, "members");
    Json members = Json::array();
    for (std::size_t m = 0; m < club.members.size(); ++m) {
        const ClubMember& member = club.members[m];
        // Unknown keys follow list position, not identity: after members are reordered, member m
        // takes the unknown keys of whoever stood at m before.
        Json out = KeptItem(keptMembers, m);
        out["name"] = member.name;
        out["loft"] = member.loft;
        const Json keptBirds = KeptList(out, "birds");
        Json birds = Json::array();
        for (std::size_t b = 0; b < member.birds.size(); ++b) {
            Json bird = KeptItem(keptBirds, b);
            bird["ring"] = member.birds[b].ring;
            PutText(bird, "name", member.birds[b].name);
            PutText(bird, "logger", member.birds[b].logger);
            birds.push_back(std::move(bird));
        }
        if (birds.empty()) out.erase("birds");
        else out["birds"] = std::move(birds);
        members.push_back(std::move(out));
    }
    doc["members"] = std::move(members);
    // Indented by two spaces; invalid UTF-8 is replaced rather than making dump throw.
    return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::variant<Club, std::string> ReadClub(const fs::path& path) {
    auto text = ReadWholeFile(path, kMaxFileBytes, "club file");
    if (text.index() == 1) return path.string() + ": " + std::get<1>(text);
    auto club = DecodeClub(std::get<0>(text));
    if (auto* why = std::get_if<std::string>(&club)) return path.string() + ": " + *why;
    return club;
}

std::string WriteClub(const Club& club, const fs::path& path) {
    const std::string text = EncodeClub(club);
    // What would be written must give the club back, or nothing is written.
    const auto decoded = DecodeClub(text);
    if (const auto* why = std::get_if<std::string>(&decoded)) return path.string() + ": " + *why;
    const Club& back = std::get<Club>(decoded);
    // keptJson always differs after encoding, so only name and members are compared.
    if (back.name != club.name || back.members != club.members)
        return path.string() + ": the club does not read back as it was given";
    return WriteCheckedFile(path, text);
}

ClubChoice ClubForRun(const fs::path& given) {
    ClubChoice choice;
    choice.file = given.empty() ? DefaultClubFile() : given;
    std::error_code ec;
    // With no path given, a missing default file means no club and no error; a path that was given
    // is always read, and its error is reported.
    if (given.empty() && (choice.file.empty() || !fs::exists(choice.file, ec))) return ClubChoice{};
    auto read = ReadClub(choice.file);
    if (auto* why = std::get_if<std::string>(&read)) choice.error = std::move(*why);
    else choice.club = std::move(std::get<Club>(read));
    return choice;
}

const ClubMember* FindMember(const Club& club, std::string_view name) {
    const std::wstring wanted = Folded(name);
    // A blank name finds nobody, rather than a member whose name folds to nothing.
    if (wanted.empty()) return nullptr;
    for (const ClubMember& member : club.members)
        if (Folded(member.name) == wanted) return &member;
    return nullptr;
}

std::optional<ClubBirdFound> FindBirdByLogger(const Club& club, std::string_view serial) {
    const std::wstring wanted = Folded(serial);
    // A blank serial finds nothing; birds without a logger fold to empty and never match a
    // non-empty serial.
    if (wanted.empty()) return std::nullopt;
    return FindBird(club, [&](const ClubBird& bird) { return Folded(bird.logger) == wanted; });
}

std::optional<ClubBirdFound> FindBirdByRing(const Club& club, std::string_view ring) {
    const std::string wanted = RingKey(ring);
    // Ring spellings that RingKey takes as equal match each other.
    if (wanted.empty()) return std::nullopt;
    return FindBird(club, [&](const ClubBird& bird) { return RingKey(bird.ring) == wanted; });
}

}  // namespace wing
