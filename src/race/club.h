#pragma once
// The club file: each member's name and loft position, kept once for every race, and the
// birds each member races (ring, name, the serial of the logger it wears). A small JSON
// document (docs/club-file.md), by default <log folder>/club.json, written as race files are.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wing {

struct ClubBird {
    std::string ring;
    std::string name;    // optional
    std::string logger;  // the serial of the logger it wears; optional
    bool operator==(const ClubBird&) const = default;
};

struct ClubMember {
    std::string name;
    std::string loft;  // the loft's position in any form ParseCoordinates reads
    std::vector<ClubBird> birds;
    bool operator==(const ClubMember&) const = default;
};

struct Club {
    std::string name;  // optional
    std::vector<ClubMember> members;
    // The file's JSON as it was read (empty for a new club): keys this version does not
    // know are written back unchanged.
    std::string keptJson;
};

// <log folder>/club.json; empty when there is no log folder.
std::filesystem::path DefaultClubFile();

// The club a file's text holds, or a message naming what is wrong (the member, the key).
std::variant<Club, std::string> DecodeClub(std::string_view json);
// The file's text: the club's values over keptJson's, unknown keys untouched.
std::string EncodeClub(const Club& club);
std::variant<Club, std::string> ReadClub(const std::filesystem::path& path);
// Empty on success; else what failed, the file left as it was.
std::string WriteClub(const Club& club, const std::filesystem::path& path);

// The club a run works with: `given` when named (it must read), else DefaultClubFile()
// when it exists; none when neither. The command line and the race window both ask here.
struct ClubChoice {
    std::optional<Club> club;
    std::filesystem::path file;  // where it was read from
    std::string error;           // non-empty: the club file named or found could not be read
};
ClubChoice ClubForRun(const std::filesystem::path& given = {});

// The member of that name: blanks around it ignored, letters in either case.
const ClubMember* FindMember(const Club& club, std::string_view name);

struct ClubBirdFound {
    const ClubMember* member = nullptr;
    const ClubBird* bird = nullptr;
};
// The bird wearing the logger of that serial (blanks around it ignored, either case).
std::optional<ClubBirdFound> FindBirdByLogger(const Club& club, std::string_view serial);
// The bird of that ring, rings compared as RingKey does.
std::optional<ClubBirdFound> FindBirdByRing(const Club& club, std::string_view ring);

}  // namespace wing
