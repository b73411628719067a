#pragma once
// What the race file and the club file share in reading and writing their JSON: strict
// reading (a key given twice, nesting too deep and a number beyond a double refused as
// messages that say where), typed values that name their key when wrong, and the write
// that checks what is on disk.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace wing::json_document {

using Json = nlohmann::ordered_json;

// A value of the file that is wrong: the message names where it is.
struct BadValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what);

// The name of `key` inside `where`: "release.time", "entry 2 (ring X): track",
// "entry 2: loft.position", "member 1: bird 2: ring".
std::string Key(const std::string& where, const char* key);

// A key that is present and not null, or nullptr.
const Json* Member(const Json& object, const char* key);
const Json& Required(const Json& object, const char* key, const std::string& where);
std::string Text(const Json& object, const char* key, const std::string& where, bool required);
double Number(const Json& object, const char* key, const std::string& where);
// An optional whole number in [low, high]; `fallback` when absent.
int Whole(const Json& object, const char* key, const std::string& where, int low, int high, int fallback);
const Json& Object(const Json& value, const std::string& where);

// A list's key and what one of its items is called in messages: {"entries", "entry"}
// makes the third element "entry 3".
using ItemNames = std::vector<std::pair<std::string, std::string>>;

// The document, or why `text` is none (a key twice, too deep, the line of a syntax error);
// `what` names the file in messages about the whole ("the race file").
std::variant<Json, std::string> ReadStrict(std::string_view text, const ItemNames& items, const std::string& what);

// The file's bytes, or why not; a file above `maxBytes` is refused unread, `what` naming
// the kind of file it is larger than.
std::variant<std::string, std::string> ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                                     const std::string& what);

// `text` written to `path` under a temporary name and renamed into place, its folder made
// when missing, then read back and compared. Empty on success; else what failed (naming
// the path), the file left as it was.
std::string WriteCheckedFile(const std::filesystem::path& path, const std::string& text);

}  // namespace wing::json_document
