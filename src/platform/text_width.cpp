#include "platform/text_width.h"

#include "platform/text.h"

namespace wing {

int CharWidth(char32_t c) {
    // Combining marks and zero-width spaces and joiners.
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || c == 0xFE0F) return 0;
    // East Asian wide and fullwidth blocks: Hangul Jamo, CJK punctuation, kana, ideographs,
    // Hangul syllables, compatibility forms, fullwidth forms, the supplementary ideographs.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
                      (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

int TextWidth(std::wstring_view text) {
    int width = 0;
    for (wchar_t c : text) width += CharWidth(static_cast<char32_t>(c));
    return width;
}

int TextWidth(std::string_view utf8) { return TextWidth(FromUtf8(utf8)); }

std::string CutToWidth(std::string_view utf8, int columns) {
    const std::wstring text = FromUtf8(utf8);
    if (TextWidth(text) <= columns) return std::string(utf8);
    std::wstring cut;
    int width = 0;
    for (wchar_t c : text) {
        const int w = CharWidth(static_cast<char32_t>(c));
        if (width + w > columns - 1) break;  // one column kept for the ellipsis
        cut += c;
        width += w;
    }
    return ToUtf8(cut + L"\u2026");
}

std::wstring PadToWidth(std::wstring_view text, int columns) {
    std::wstring out(text);
    for (int width = TextWidth(text); width < columns; ++width) out += L' ';
    return out;
}

}  // namespace wing
