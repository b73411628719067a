// Text in a fixed-width grid: Chinese takes two columns, a cut never splits a character.

#include <gtest/gtest.h>

#include "platform/text_width.h"

namespace wing {
namespace {

TEST(TextWidth, ChineseTakesTwoColumnsAndACutEndsInAnEllipsis) {
    struct Case {
        const char* text;
        int width;
        int cutTo;
        const char* cut;
    } cases[] = {
        {"BE-2026-123", 11, 11, "BE-2026-123"},
        {"BE-2026-123", 11, 6, "BE-20\u2026"},
        {"\u738b\u5927\u660e", 6, 6, "\u738b\u5927\u660e"},  // three ideographs
        {"\u738b\u5927\u660e", 6, 5, "\u738b\u5927\u2026"},
        {"\u738b\u5927\u660e", 6, 4, "\u738b\u2026"},       // a wide character is never halved
        {"\uff21\uff22 x", 6, 6, "\uff21\uff22 x"},          // fullwidth letters
        {"e\u0301t\u00e9", 3, 3, "e\u0301t\u00e9"},          // a combining accent takes no column
        {"", 0, 3, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextWidth(std::string_view(c.text)), c.width) << c.text;
        EXPECT_EQ(CutToWidth(c.text, c.cutTo), c.cut) << c.text << " to " << c.cutTo;
        EXPECT_LE(TextWidth(CutToWidth(c.text, c.cutTo)), c.cutTo) << c.text;
    }
    EXPECT_EQ(PadToWidth(L"\u738b\u5927", 6), L"\u738b\u5927  ");
    EXPECT_EQ(PadToWidth(L"longer", 3), L"longer");
}

}  // namespace
}  // namespace wing
