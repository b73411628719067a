// The parts of the page that are plain text: the track code, the JSON made safe for its
// script element, the policy's hashes and the tile server's origin.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "raceweb/page_policy.h"
#include "raceweb/script_json.h"
#include "raceweb/track_code.h"

namespace wing {
namespace {

TEST(TrackCode, ValuesComeBackExactlyWhateverTheirSignAndSize) {
    const std::vector<std::vector<std::int64_t>> cases = {
        {},
        {0},
        {3850354, 3850360, 3850349, 3850349},  // a fix a metre or so from the last, then still
        {-12000000, 12000000, -1, 1, 0},
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()},
        {1'700'000'000'000LL, -1'700'000'000'000LL},
    };
    for (const auto& values : cases) {
        const std::string text = EncodeDeltas(values);
        for (char c : text) ASSERT_TRUE(c >= 63 && c <= 126) << int(c);
        EXPECT_EQ(DecodeDeltas(text), values) << text;
    }
    // Well-known polyline figures: 38.5 -> 3850000 codes as "_p~iF".
    EXPECT_EQ(EncodeDeltas({3850000}), "_p~iF");
    // Fixes a few metres and seconds apart take a character or two each.
    std::vector<std::int64_t> walk;
    for (int i = 0; i < 1000; ++i) walk.push_back(5'200'000 + i * 7);
    EXPECT_LE(EncodeDeltas(walk).size(), 1000u + 8);
}

TEST(TrackCode, TextCutShortOrForeignIsRefused) {
    for (const char* bad : {"_p~i", "_", "abc!", "\x7f"}) EXPECT_FALSE(DecodeDeltas(bad)) << bad;
}

TEST(ScriptSafeJson, NothingInADataStringCanEndTheScriptOrEndALine) {
    const std::string json = "{\"ring\":\"</script><script>alert(1)</script>&amp;\xE2\x80\xA8\xE2\x80\xA9 \xE2\x82\xAC\"}";
    const std::string safe = ScriptSafeJson(json);
    EXPECT_EQ(safe, "{\"ring\":\"\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\\u0026amp;"
                    "\\u2028\\u2029 \xE2\x82\xAC\"}");
}

TEST(PagePolicy, HashesAreSha256InBase64AsBrowsersCompareThem) {
    // echo -n 'alert(1)' | openssl dgst -sha256 -binary | base64
    EXPECT_EQ(CspHash("alert(1)"), "sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI=");
    EXPECT_EQ(CspHash(""), "sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

TEST(PagePolicy, ImagesComeOnlyFromTheTileServersOrigin) {
    const struct {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://tile.openstreetmap.org/{z}/{x}/{y}.png", "https://tile.openstreetmap.org"},
        {"https://{s}.tile.example.org/{z}/{x}/{y}.png", "https://*.tile.example.org"},
        {"https://tiles-{s}.example.org/{z}/{x}/{y}", "https://*.example.org"},
        {"http://127.0.0.1:8123/{z}/{x}/{y}.png?key=1", "http://127.0.0.1:8123"},
        {"https://{s}/{z}/{x}/{y}.png", ""},
        {"https://exa\"mple.org/{z}/{x}/{y}.png", ""},
        {"tile.example.org/{z}/{x}/{y}.png", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TileOrigin(c.url), c.origin) << c.url;

    const std::string policy = ContentSecurityPolicy({"a()", "b()"}, {"p{}"}, "http://127.0.0.1:8123");
    EXPECT_EQ(policy, "default-src 'none'; script-src '" + CspHash("a()") + "' '" + CspHash("b()") + "'; style-src '" +
                          CspHash("p{}") + "'; img-src data: http://127.0.0.1:8123; base-uri 'none'; form-action 'none'");
    // No tile server: no image but data: URLs.
    EXPECT_NE(ContentSecurityPolicy({}, {}, "").find("; img-src data:; base-uri"), std::string::npos);
}

}  // namespace
}  // namespace wing
