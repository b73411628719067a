#pragma once
// Reading the small JSON files a user writes by hand (the race file, the season file)
// strictly: a key given twice, nesting beyond reason, a value of the wrong kind or out of
// range is refused with a message naming where it is ("release.time", "entry 2: loft").

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace wing::strict_json {

using Json = nlohmann::ordered_json;

// A value of the file that is wrong: the message names where it is.
struct BadValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what);

// Where a key lies: "release.time" under an object, "entry 2 (ring X): track" under a
// list's item (any place whose name has a blank and no colon yet).
std::string Key(const std::string& where, const char* key);

// The member, or null when it is absent or null.
const Json* Member(const Json& object, const char* key);
const Json& Required(const Json& object, const char* key, const std::string& where);
std::string Text(const Json& object, const char* key, const std::string& where, bool required);
double Number(const Json& object, const char* key, const std::string& where);
// An optional whole number in [low, high]; `fallback` when absent.
int Whole(const Json& object, const char* key, const std::string& where, int low, int high, int fallback);
const Json& Object(const Json& value, const std::string& where);

// The line and column of a byte of `text`, for messages: "line 3, column 7".
std::string LineAt(std::string_view text, std::size_t offset);

// A list at the top of a document whose items messages call "<item> N": {"entries", "entry"}.
struct ListItems {
    const char* list;
    const char* item;
};
// Parses `text` into `doc`, refusing a key given twice in one object and nesting beyond 64
// levels. Empty on success; else what is wrong, where (`document` names the whole:
// "the race file").
std::string ParseStrict(std::string_view text, Json& doc, const char* document, std::initializer_list<ListItems> lists);

// A file's bytes, or (index 1) why they could not be read; a file over `maxBytes` is
// refused before it is read, named as larger than any `what` ("race file").
std::variant<std::string, std::string> ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                                     const char* what);

}  // namespace wing::strict_json
