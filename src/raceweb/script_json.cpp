#include "raceweb/script_json.h"

namespace wing {

std::string ScriptSafeJson(std::string_view json) {
    std::string out;
    out.reserve(json.size() + json.size() / 16);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
        else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Skips the two continuation bytes, which the escape has already stood for.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace wing
