/*
 * Reads a file's JSON through a SAX reader that builds the document while refusing keys given
 * twice and nesting deeper than kMaxDepth, each refusal a message naming where in the file it
 * happened. Decoders then take typed values with Member, Required, Text, Number, Whole and Object,
 * which throw BadValue through Fail with a key path built by Key. Files are read whole under a
 * size cap. They are written by replacing the contents, then read back and compared byte for byte.
 */
#include "race/json_document.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include "export/file_output.h"

namespace wing::json_document {
namespace {

namespace fs = std::filesystem;

// Our files are a few levels deep; unknown keys may add some. Deeper is none of ours, and
// would only make writing it back recurse that deep.
constexpr std::size_t kMaxDepth = 64;

// The line and column of a byte of `text`, for messages.
std::string LineAt(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    // Searching from offset - 1 makes a newline byte belong to the line it ends, not the next one.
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
    // m_dom gets false for its allow_exceptions argument, so the DOM builder reports failure by
    // its return value as the other events do.
    StrictReader(Json& doc, std::string_view text, const ItemNames& items, const std::string& what)
        : m_dom(doc, false), m_text(text), m_items(items), m_what(what) {}
    const std::string& Error() const { return m_error; }

    // Each value event first calls Element, so an enclosing array's count already includes this
    // element when Where is asked.
    bool null() { return Element() && m_dom.null(); }
    bool boolean(bool v) { return Element() && m_dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return Element() && m_dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return Element() && m_dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return Element() && m_dom.number_float(v, s); }
    bool string(Json::string_t& v) { return Element() && m_dom.string(v); }
    bool binary(Json::binary_t& v) { return Element() && m_dom.binary(v); }
    // Element runs before Enter, so the new container counts as an element of its parent. The
    // depth check comes before the DOM grows.
    bool start_object(std::size_t n) { return Element() && Enter(false) && m_dom.start_object(n); }
    bool end_object() { return Leave() && m_dom.end_object(); }
    bool start_array(std::size_t n) { return Element() && Enter(true) && m_dom.start_array(n); }
    bool end_array() { return Leave() && m_dom.end_array(); }
    // key only arrives inside an object, so m_frames is not empty here. The key is stored so that
    // Where can name it in later messages.
    bool key(Json::string_t& k) {
        Frame& frame = m_frames.back();
        if (!frame.keys.insert(k).second) return Refuse(Where() + ": the key \"" + k + "\" is given twice");
        frame.key = k;
        return m_dom.key(k);
    }
    // Line and column are added only when nlohmann's message does not already give a line.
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

    // Only the first reason is kept; each event returns false so the parse stops.
    bool Refuse(std::string why) {
        if (m_error.empty()) m_error = std::move(why);
        return false;
    }
    bool Element() {
        if (!m_frames.empty() && m_frames.back().array) ++m_frames.back().index;
        return true;
    }
    bool Enter(bool array) {
        // With 64 containers already open, the 65th is refused.
        if (m_frames.size() >= kMaxDepth) return Refuse(Where() + ": nested deeper than " + std::to_string(kMaxDepth) + " levels");
        m_frames.push_back(Frame{array, 0, {}, {}});
        return true;
    }
    bool Leave() {
        m_frames.pop_back();
        return true;
    }
    const std::string* ItemName(const std::string& list) const {
        for (const auto& [key, item] : m_items)
            if (key == list) return &item;
        return nullptr;
    }
    // Where the reader is, as the decoders' messages name it: "release", "entry 2: loft".
    std::string Where() const {
        // Each frame except the innermost is named. Example, with items {"entries","entry"}:
        // {"entries":[{"loft":{…}}]} gives "entries", then the list's key is replaced by "entry
        // 1", then "entry 1: loft". `before` is what lets the item name drop the list's key.
        std::string where, before;  // before: `where` without the last object's key
        for (std::size_t i = 0; i + 1 < m_frames.size(); ++i) {
            const Frame& f = m_frames[i];
            if (!f.array) {
                before = where;
                where = Key(where, f.key.c_str());
            } else if (const std::string* item = i > 0 && !m_frames[i - 1].array ? ItemName(m_frames[i - 1].key) : nullptr) {
                where = (before.empty() ? "" : before + ": ") + *item + " " + std::to_string(f.index);
            } else {
                where += "[" + std::to_string(f.index - 1) + "]";
            }
        }
        // At the top level there is no path, so the whole file is named.
        return where.empty() ? m_what : where;
    }

    Dom m_dom;
    std::string_view m_text;
    // m_items and m_what are held by reference and must outlive the reader, as they do in
    // ReadStrict.
    const ItemNames& m_items;
    const std::string& m_what;
    std::vector<Frame> m_frames;
    std::string m_error;
};

}  // namespace

void Fail(const std::string& where, const std::string& what) { throw BadValue(where + ": " + what); }

std::string Key(const std::string& where, const char* key) {
    if (where.empty()) return key;
    // An item of a list is named with a blank ("entry 2 (ring X)"); keys never hold one.
    const std::size_t colon = where.rfind(": ");
    // Examples: ("release", "time") gives "release.time"; ("entry 2 (ring X)", "track") gives
    // "entry 2 (ring X): track"; ("entry 2: loft", "position") gives "entry 2: loft.position".
    const std::string_view last = std::string_view(where).substr(colon == std::string::npos ? 0 : colon + 2);
    return where + (last.find(' ') != std::string_view::npos ? ": " : ".") + key;
}

const Json* Member(const Json& object, const char* key) {
    const auto it = object.find(key);
    // A null value counts as absent, so an optional key may be written as null.
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

const Json& Required(const Json& object, const char* key, const std::string& where) {
    const Json* value = Member(object, key);
    if (value == nullptr) Fail(Key(where, key), "missing");
    return *value;
}

std::string Text(const Json& object, const char* key, const std::string& where, bool required) {
    // A required key that is absent or null throws through Required; an optional one gives the
    // empty string.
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

int Whole(const Json& object, const char* key, const std::string& where, int low, int high, int fallback) {
    const Json* value = Member(object, key);
    if (value == nullptr) return fallback;
    // The check is made on a long long before narrowing to int, so an out-of-range value is
    // refused rather than wrapped. 3.0 is not an integer and is refused.
    if (!value->is_number_integer() || value->get<long long>() < low || value->get<long long>() > high)
        Fail(Key(where, key), "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return value->get<int>();
}

const Json& Object(const Json& value, const std::string& where) {
    if (!value.is_object()) Fail(where, "must be an object");
    return value;
}

std::variant<Json, std::string> ReadStrict(std::string_view text, const ItemNames& items, const std::string& what) {
    Json doc;
    StrictReader reader(doc, text, items, what);
    // The reader's own message is preferred; the generic one is used only when the parse failed
    // without one.
    if (!Json::sax_parse(text, &reader) || !reader.Error().empty())
        return reader.Error().empty() ? std::string("not a JSON document") : reader.Error();
    return doc;
}

std::variant<std::string, std::string> ReadWholeFile(const fs::path& path, std::uintmax_t maxBytes, const std::string& what) {
    using Result = std::variant<std::string, std::string>;
    std::error_code ec;
    // When the size cannot be read, nothing is refused here; opening the file then reports the
    // failure. The MiB figure rounds down: 8388608 >> 20 = 8.
    if (const auto size = fs::file_size(path, ec); !ec && size > maxBytes)
        return Result(std::in_place_index<1>, "larger than any " + what + " (" + std::to_string(maxBytes >> 20) + " MiB)");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Result(std::in_place_index<1>, std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading to the end sets eofbit; only badbit means the read failed.
    if (in.bad()) return Result(std::in_place_index<1>, "read error");
    return Result(std::in_place_index<0>, std::move(text));
}

std::string WriteCheckedFile(const fs::path& path, const std::string& text) {
    std::error_code ec;
    // With no parent path, ec stays clear and the check below passes.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    if (ec) return path.parent_path().string() + ": " + ec.message();
    RemoveStaleTempFiles(path.has_parent_path() ? path.parent_path() : fs::path("."), path.filename().string());
    std::string why;
    if (!ReplaceFileContents(path, text, &why)) return path.string() + ": " + why;
    // There is no size cap here: the file was just written from `text`.
    const auto back = ReadWholeFile(path, std::numeric_limits<std::uintmax_t>::max(), "file");
    if (back.index() == 1) return path.string() + ": read back: " + std::get<1>(back);
    // A file that reads back with other bytes counts as failed even though the write reported
    // success.
    if (std::get<0>(back) != text) return path.string() + ": read back: the file differs from what was written";
    return {};
}

}  // namespace wing::json_document
