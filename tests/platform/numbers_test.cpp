// Numbers in files and options: a decimal point both ways, whatever the user's locale.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/numbers.h"
#include "support/decimal_comma.h"

namespace wing {
namespace {

// What "%.*f" writes in the C locale, the form every file of ours has always had.
std::string CFixed(double value, int places) {
    // The locale name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    // 512 bytes fit the widest case here, the largest double to 17 places: its 309 integer digits,
    // a point and 17 decimals.
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    std::setlocale(LC_NUMERIC, before.c_str());
    return text;
}

TEST(Numbers, FixedTextIsPrintfsFixedFormWithAPointUnderADecimalComma) {
    const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 1e-7, -1e-7, 51.2345675, 1234.5678, -180.0,
                             123456789.987654321, 1e22, 0.1 + 0.2, std::numeric_limits<double>::max()};
    const int places[] = {0, 1, 2, 3, 6, 17};
    // The expected texts are made before the comma locale is switched on, so they hold the point
    // that the C locale writes.
    std::vector<std::string> expected;
    for (double v : values)
        for (int p : places) expected.push_back(CFixed(v, p));
    test::ScopedDecimalComma comma;
    // Where no locale with a decimal comma exists, the case cannot arise, so the test is skipped
    // rather than passed.
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma here";
    std::size_t i = 0;
    for (double v : values)
        for (int p : places) {
            EXPECT_EQ(FixedText(v, p), expected[i]) << v << " to " << p << " places";
            ++i;
        }
    // The sign is always written. Zero gets "+", while negative zero and small negatives that
    // round to zero keep "-". -3.5 to no places becomes "-4".
    EXPECT_EQ(SignedFixedText(1.25, 1), "+1.2");
    EXPECT_EQ(SignedFixedText(0.0, 1), "+0.0");
    EXPECT_EQ(SignedFixedText(-0.0, 1), "-0.0");
    EXPECT_EQ(SignedFixedText(-0.04, 1), "-0.0");
    EXPECT_EQ(SignedFixedText(-3.5, 0), "-4");
}

TEST(Numbers, ReadDecimalTakesWhatAFileWritesAndNothingElse) {
    test::ScopedDecimalComma comma;  // strtod would stop at the point here
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"51.2345", 51.2345},     {"-4.938", -4.938},       {"+4.938", 4.938},    {" \t51.5\r\n", 51.5},
        {"7", 7.0},               {".5", 0.5},              {"5.", 5.0},          {"-.25", -0.25},
        {"1e3", 1000.0},          {"2.5E-2", 0.025},        {"0", 0.0},           {"-0", -0.0},
        {"", std::nullopt},       {"  ", std::nullopt},     {"51,5", std::nullopt}, {"1.2.3", std::nullopt},
        {"12 34", std::nullopt},  {"+-1", std::nullopt},    {"--1", std::nullopt}, {"+", std::nullopt},
        {"-", std::nullopt},      {"inf", std::nullopt},    {"-inf", std::nullopt}, {"nan", std::nullopt},
        {"1e400", std::nullopt},  {"0x10", std::nullopt},   {"1e", std::nullopt}, {"e5", std::nullopt},
        {"5 m", std::nullopt},    {"1'000", std::nullopt},
    };
    // A text is accepted only when all of it, apart from surrounding whitespace, is one finite
    // decimal number using a point. Commas, hex, inf, nan, overflow, a bare sign or exponent, and
    // trailing text all give no value. The loop after this checks that FixedText to 6 places reads
    // back exactly as each 6-decimal value.
    for (const auto& c : cases) EXPECT_EQ(ReadDecimal(c.text), c.value) << '"' << c.text << '"';
    // What FixedText writes reads back as the value it was rounded to.
    for (double v : {51.123456, -179.999999, 0.000001})
        EXPECT_EQ(ReadDecimal(FixedText(v, 6)), v);
}

}  // namespace
}  // namespace wing
