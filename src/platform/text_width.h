#pragma once
// How wide text stands in a fixed-width grid (a terminal, a sheet's column measured in
// characters): a Chinese character takes two columns, a combining mark none.

#include <string>
#include <string_view>

namespace wing {

// Columns one character takes: 0, 1 or 2.
int CharWidth(char32_t c);
int TextWidth(std::wstring_view text);
int TextWidth(std::string_view utf8);

// `utf8` cut to at most `columns` columns, ending in "…" where anything was cut.
std::string CutToWidth(std::string_view utf8, int columns);
// `text` followed by blanks up to `columns` columns (unchanged when already wider).
std::wstring PadToWidth(std::wstring_view text, int columns);

}  // namespace wing
