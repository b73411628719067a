#pragma once
// JSON that can stand inside an HTML <script> element as data: no text in it can end the
// element, open a comment or be taken as a line end by a script reading it.

#include <string>
#include <string_view>

namespace wing {

// `json` (valid JSON text, UTF-8) with < > & U+2028 and U+2029 written as \u escapes;
// these only ever occur inside strings, where the escape reads back as the same character.
std::string ScriptSafeJson(std::string_view json);

}  // namespace wing
