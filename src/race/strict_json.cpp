/*
 * Reads hand-written JSON strictly and gives the decoder small accessors that throw BadValue
 * naming the place of a wrong or missing member. StrictReader passes each parse event on to
 * nlohmann's DOM builder after its own checks. It keeps a stack of frames, one per open object or
 * array, and Where() walks that stack to name the place for a message, joining names with Key as
 * the accessors do. ParseStrict runs the reader and returns its first refusal, or a generic one.
 * ReadWholeFile supplies the text, refusing an oversized file before reading it.
 */
#include "race/strict_json.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace wing::strict_json {
namespace {

// A hand-written file is a few levels deep; unknown keys may add some. Deeper is no such
// file, and would only make writing it back recurse that deep.
constexpr std::size_t kMaxDepth = 64;

// The JSON reader's events, building the document as nlohmann's own reader does, but
// refusing what that reader lets through: a key given twice in one object (it keeps the
// last) and nesting beyond kMaxDepth. Every failure, a number too large for a double
// among them, ends up in `error` instead of an exception.
class StrictReader {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
    // The DOM builder is made with exceptions off, so a failure such as a number too large for a
    // double reaches parse_error instead of throwing. The list names are copied into the reader's
    // own vector.
    StrictReader(Json& doc, std::string_view text, const char* document, std::initializer_list<ListItems> lists)
        : m_dom(doc, false), m_text(text), m_document(document), m_lists(lists) {}
    const std::string& Error() const { return m_error; }

    // Every value first counts itself as an element of an enclosing array, so Where names its
    // index even if it is refused.
    bool null() { return Element() && m_dom.null(); }
    bool boolean(bool v) { return Element() && m_dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return Element() && m_dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return Element() && m_dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return Element() && m_dom.number_float(v, s); }
    bool string(Json::string_t& v) { return Element() && m_dom.string(v); }
    bool binary(Json::binary_t& v) { return Element() && m_dom.binary(v); }
    // Element comes before Enter, so an object inside an array advances that array's count before
    // pushing its own frame.
    bool start_object(std::size_t n) { return Element() && Enter(false) && m_dom.start_object(n); }
    bool end_object() { return Leave() && m_dom.end_object(); }
    bool start_array(std::size_t n) { return Element() && Enter(true) && m_dom.start_array(n); }
    bool end_array() { return Leave() && m_dom.end_array(); }
    bool key(Json::string_t& k) {
        Frame& frame = m_frames.back();
        // The set's insert fails on a key already seen in this object; {"a":1,"a":2} is refused at
        // the second "a".
        if (!frame.keys.insert(k).second) return Refuse(Where() + ": the key \"" + k + "\" is given twice");
        // The last key is kept so that Where can name whatever is nested under it.
        frame.key = k;
        return m_dom.key(k);
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        std::string what = e.what();
        // nlohmann's messages usually carry the line; when one does not, the line and column of
        // the byte position are added.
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

    // Only the first message is kept, and returning false stops sax_parse.
    bool Refuse(std::string why) {
        if (m_error.empty()) m_error = std::move(why);
        return false;
    }
    // An array's index is the count of elements begun, so it is 1-based while its element is read.
    bool Element() {
        if (!m_frames.empty() && m_frames.back().array) ++m_frames.back().index;
        return true;
    }
    bool Enter(bool array) {
        // With 64 frames open, the 65th level is refused.
        if (m_frames.size() >= kMaxDepth) return Refuse(Where() + ": nested deeper than " + std::to_string(kMaxDepth) + " levels");
        m_frames.push_back(Frame{array, 0, {}, {}});
        return true;
    }
    bool Leave() {
        m_frames.pop_back();
        return true;
    }
    // The item a top-level list's element is called: "entry" for "entries"; null otherwise.
    const char* ItemOf(const std::string& list) const {
        const auto it = std::find_if(m_lists.begin(), m_lists.end(), [&](const ListItems& l) { return list == l.list; });
        return it == m_lists.end() ? nullptr : it->item;
    }
    // Where the reader is, as the decoder's messages name it: "release", "entry 2: loft".
    std::string Where() const {
        std::string where;
        // The innermost frame is skipped. Tracing {"entries":[{},{"loft":{"a":1,"a":2}}]} gives
        // "entries", then "entry 2" (the item name replaces the list key at depth 1), then "entry
        // 2: loft".
        for (std::size_t i = 0; i + 1 < m_frames.size(); ++i) {
            const Frame& f = m_frames[i];
            if (!f.array) {
                where = Key(where, f.key.c_str());
            } else if (const char* item = i == 1 ? ItemOf(m_frames[0].key) : nullptr) {
                where = std::string(item) + " " + std::to_string(f.index);
            } else {
                where += "[" + std::to_string(f.index - 1) + "]";
            }
        }
        // A fault directly in the top-level value is named by the document name, such as "the race
        // file".
        return where.empty() ? m_document : where;
    }

    Dom m_dom;
    // A view of the caller's text; it must outlive the reader, as it does inside ParseStrict.
    std::string_view m_text;
    std::string m_document;
    std::vector<ListItems> m_lists;
    std::vector<Frame> m_frames;
    std::string m_error;
};

}  // namespace

void Fail(const std::string& where, const std::string& what) { throw BadValue(where + ": " + what); }

// A place holding a blank and no colon is a list item, so "entry 2" and "loft" give "entry 2:
// loft". Otherwise the result is dotted: "release" and "time" give "release.time", and "entry 2:
// loft" and "x" give "entry 2: loft.x".
std::string Key(const std::string& where, const char* key) {
    if (where.empty()) return key;
    const bool item = where.find(' ') != std::string::npos && where.find(':') == std::string::npos;
    return where + (item ? ": " : ".") + key;
}

// A member set to null counts as absent.
const Json* Member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

const Json& Required(const Json& object, const char* key, const std::string& where) {
    const Json* value = Member(object, key);
    if (value == nullptr) Fail(Key(where, key), "missing");
    return *value;
}

// An absent optional member yields an empty string, so callers cannot tell it from "".
std::string Text(const Json& object, const char* key, const std::string& where, bool required) {
    const Json* value = required ? &Required(object, key, where) : Member(object, key);
    if (value == nullptr) return {};
    if (!value->is_string()) Fail(Key(where, key), "must be text");
    return value->get<std::string>();
}

double Number(const Json& object, const char* key, const std::string& where) {
    const Json& value = Required(object, key, where);
    if (!value.is_number()) Fail(Key(where, key), "must be a number");
    // Integers are accepted as well and read as double.
    return value.get<double>();
}

int Whole(const Json& object, const char* key, const std::string& where, int low, int high, int fallback) {
    const Json* value = Member(object, key);
    if (value == nullptr) return fallback;
    // The range is checked as long long before narrowing to int, so a large value is refused
    // rather than cut down. 3.0 is refused as not an integer.
    if (!value->is_number_integer() || value->get<long long>() < low || value->get<long long>() > high)
        Fail(Key(where, key), "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return value->get<int>();
}

const Json& Object(const Json& value, const std::string& where) {
    if (!value.is_object()) Fail(where, "must be an object");
    return value;
}

std::string LineAt(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    const std::size_t start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t column = offset - (start == std::string_view::npos || offset == 0 ? 0 : start + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string ParseStrict(std::string_view text, Json& doc, const char* document, std::initializer_list<ListItems> lists) {
    StrictReader reader(doc, text, document, lists);
    // A refusal is checked even when sax_parse succeeds.
    if (!Json::sax_parse(text, &reader) || !reader.Error().empty())
        return reader.Error().empty() ? std::string("not a JSON document") : reader.Error();
    return {};
}

std::variant<std::string, std::string> ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                                     const char* what) {
    std::error_code ec;
    // A failing size query does not stop the read; opening the file reports the error instead. The
    // limit is shown in whole MiB (maxBytes >> 20).
    if (const auto size = std::filesystem::file_size(path, ec); !ec && size > maxBytes)
        return std::variant<std::string, std::string>(
            std::in_place_index<1>, std::string("larger than any ") + what + " (" + std::to_string(maxBytes >> 20) + " MiB)");
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::variant<std::string, std::string>(std::in_place_index<1>, std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end sets eof and fail but not bad, so only a real read error is caught here.
    if (in.bad()) return std::variant<std::string, std::string>(std::in_place_index<1>, "read error");
    return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(text));
}

}  // namespace wing::strict_json
