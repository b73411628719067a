// The race's web page as written: its data decodes to the judgement's fixes and figures,
// hides the lofts unless asked, keeps hostile text as data, and its policy lets in exactly
// its own scripts and styles.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "flight/coordinates.h"
#include "race/judgement.h"
#include "race/replay.h"
#include "race/result_sheet.h"
#include "race/race_fixture.h"
#include "raceweb/page_assets.h"
#include "raceweb/page_policy.h"
#include "raceweb/race_page.h"
#include "raceweb/track_code.h"
#include "resources/string_table.h"

namespace wing {
namespace {

using Json = nlohmann::json;

constexpr std::int64_t kRelease = 1711800000;  // 2024-03-30 12:00 UTC; Berlin's summer time starts that night
// A ring that, copied into the page raw, would close the data's script element and open one of its
// own; the later test counts the page's script elements to prove it stayed inside the JSON.
const std::string kHostileRing = "</script><script>alert(1)</script>";
// U+2028 and U+2029 in UTF-8: the page's data must carry neither as raw bytes, yet must decode
// back to this exact name.
const std::string kLineSeparatorName = "Blue\xE2\x80\xA8" "Bar\xE2\x80\xA9";

// Builds a three-entry race with two written tracks and one absent file, judges it, and keeps the
// judgement and the loaded tracks that every page call takes together.
class RacePage : public ::testing::Test {
protected:
    void SetUp() override {
        release = {52.0, 5.0};
        // Two lofts at different places from the release point, so each bird has its own home for
        // the page to hide.
        lofts = {test::Direct(release, 80, 21000), test::Direct(release, 95, 26000)};
        race.name = "Spring <b>open</b>";
        race.releasePoint = release;
        race.releaseTime = kRelease;
        race.zone = "Europe/Berlin";
        // Each track logs at its own interval, so the two birds' fix counts differ.
        const std::uint32_t every[] = {30, 40};
        const char* files[] = {"a-track.gpx", "b-track.gpx"};
        for (std::size_t i = 0; i < 2; ++i) {
            test::TrackBuilder track(kRelease + 60, every[i]);
            // Each bird starts near the release point, flies to its own loft and stays there, so
            // its last fixes lie inside the hidden kilometre.
            track.At(test::Direct(release, 80, 50)).To(lofts[i], 350).Stay(3);
            folder.Write(files[i], test::GpxOf(track.records));
        }
        // The first entry carries both hostile strings, so one bird's data and table row test the
        // ring and the name at once.
        race.entries.push_back({kHostileRing, kLineSeparatorName, "Ann", {"", FormatCoordinates(lofts[0])}, "a-track.gpx", {}, {}});
        race.entries.push_back({"NL-2024-7", "", "Bob", {"", FormatCoordinates(lofts[1])}, "b-track.gpx", {}, {}});
        // This entry's file is never written, so it cannot be judged, and its file name must still
        // never reach the page.
        race.entries.push_back({"GONE-1", "", "Cy", {"", FormatCoordinates(lofts[1])}, "secret-home.gpx", {}, {}});
        // Fills tracks with the loaded records, one per bird in the judgement's order; the page
        // calls need both.
        judgement = JudgeRace(race, {}, folder.Path(), &tracks);
        ASSERT_EQ(judgement.birds.size(), 3u);
        for (std::size_t i = 0; i < 2; ++i) ASSERT_TRUE(judgement.birds[i].arrived) << judgement.birds[i].problem;
        ASSERT_FALSE(judgement.birds[2].problem.empty());
    }

    // The page's JSON data in English; parse throws if the page wrote anything that is not JSON.
    Json Data(const RacePageOptions& options) const {
        return Json::parse(RacePageData(judgement, tracks, options, LANG_EN_US));
    }

    test::TempFolder folder;
    GeoPoint release;
    std::vector<GeoPoint> lofts;
    Race race;
    RaceJudgement judgement;
    std::vector<CLogRecordList> tracks;
};

// On text that will not decode, records a failure and gives an empty list, so the size checks
// after it fail instead of reading past the end.
std::vector<std::int64_t> Decoded(const Json& text) {
    auto values = DecodeDeltas(text.get<std::string>());
    EXPECT_TRUE(values.has_value());
    return values.value_or(std::vector<std::int64_t>{});
}

TEST_F(RacePage, DataDecodesToTheJudgedFixesAndTheSheetsFiguresRecordByRecord) {
    RacePageOptions options;
    options.loftsShown = true;
    const Json data = Data(options);
    const RaceReplay replay(judgement, tracks);
    // The unjudged bird is the last entry, so data index i still matches judgement.birds[i].
    ASSERT_EQ(data["birds"].size(), 2u);  // the bird not judged has no place on the map
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Json& bird = data["birds"][i];
        const BirdResult& b = judgement.birds[i];
        const std::vector<JudgedFix> fixes = JudgedFixes(tracks[i], b, kRelease);
        const auto lat = Decoded(bird["lat"]), lon = Decoded(bird["lon"]), t = Decoded(bird["t"]), d = Decoded(bird["d"]);
        ASSERT_EQ(lat.size(), fixes.size());
        ASSERT_EQ(lon.size(), fixes.size());
        ASSERT_EQ(t.size(), fixes.size());
        ASSERT_EQ(d.size(), fixes.size());
        for (std::size_t k = 0; k < fixes.size(); ++k) {
            // Positions travel as whole 1e-5 degrees; the tolerance is just over half a unit, e.g.
            // 52.123456 rounds to 5212346, read back as 52.12346.
            EXPECT_NEAR(lat[k] / 1e5, fixes[k].point.lat, 0.501e-5) << k;
            EXPECT_NEAR(lon[k] / 1e5, fixes[k].point.lon, 0.501e-5) << k;
            // Times are seconds after the release, so adding kRelease must give each fix's time
            // exactly.
            EXPECT_EQ(kRelease + t[k], fixes[k].time) << k;
            // Distances travel in tens of metres: a value of 2100 is 21000 m, and 5 m is half a
            // unit of rounding.
            EXPECT_NEAR(d[k] * 10.0, replay.DistanceToFlyAt(i, static_cast<double>(fixes[k].time)), 5.0) << k;
        }
        EXPECT_EQ(bird["ring"], race.entries[b.entry].ring);
        EXPECT_EQ(bird["rank"], b.rank);
        EXPECT_EQ(bird["arrival"], *b.arrival);
        EXPECT_NEAR(bird["loft"][0].get<double>(), b.loft.lat, 1e-9);
        EXPECT_NEAR(bird["loft"][1].get<double>(), b.loft.lon, 1e-9);
    }
    // Each language's table is the sheet's, cell for cell, velocity among them.
    for (auto [key, lang] : {std::pair{"en", LANG_EN_US}, {"zh-TW", LANG_ZH_TW}, {"zh-CN", LANG_ZH_CN}}) {
        SCOPED_TRACE(key);
        const RaceSheet sheet = RaceResultSheet(judgement, lang);
        const Json& table = data["sheets"][key];
        ASSERT_EQ(table["columns"].size(), sheet.leading.size() + sheet.flightLine.size());
        EXPECT_EQ(table["columns"][6]["title"], sheet.leading[6].title);
        ASSERT_EQ(table["rows"].size(), 2u);
        // The ring in full, as the reader looks for it; the sheet cuts it to its column.
        for (std::size_t i = 0; i < 2; ++i) {
            std::vector<std::string> cells = sheet.rows[i].cells;
            // Column 1 is the ring: the page keeps it whole where the sheet shortens it, so the
            // expected row swaps the full ring in.
            cells[1] = race.entries[judgement.birds[i].entry].ring;
            EXPECT_EQ(table["rows"][i], Json(cells));
        }
        ASSERT_EQ(table["notJudged"].size(), 1u);
        // rfind at position 0 tests a prefix: the unjudged line opens with its ring and a colon.
        EXPECT_EQ(table["notJudged"][0].get<std::string>().rfind("GONE-1: ", 0), 0u);
        EXPECT_FALSE(data["texts"][key]["play"].get<std::string>().empty());
    }
    // Times are shown in the race's zone: its offsets, the change to summer time included.
    const Json expected = Json::array({Json::array({data["start"].get<std::int64_t>() - 86400, 3600}),
                                       Json::array({1711846800, 7200})});
    // One hour's offset from a day before the start, then two hours from 1711846800, 13 hours
    // after the release.
    EXPECT_EQ(data["zone"]["offsets"], expected);
    EXPECT_EQ(data["start"], kRelease);
}

TEST_F(RacePage, ByDefaultNoLoftNorTrackFileIsInThePageAndEachTrackStopsAKilometreShort) {
    const Json data = Data(RacePageOptions{});
    const std::string text = RacePageHtml(judgement, tracks, RacePageOptions{}, LANG_EN_US);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Json& bird = data["birds"][i];
        EXPECT_FALSE(bird.contains("loft"));
        const std::vector<JudgedFix> fixes = JudgedFixes(tracks[i], judgement.birds[i], kRelease);
        const auto lat = Decoded(bird["lat"]), lon = Decoded(bird["lon"]);
        ASSERT_FALSE(lat.empty());
        // Strictly fewer than judged: hiding the last kilometre removed at least one fix.
        ASSERT_LT(lat.size(), fixes.size());
        // A prefix of the judged fixes: the last kept over a kilometre from the loft, the
        // first left out within it.
        for (std::size_t k = 0; k < lat.size(); ++k) EXPECT_NEAR(lat[k] / 1e5, fixes[k].point.lat, 0.501e-5);
        const GeoPoint last{lat.back() / 1e5, lon.back() / 1e5};
        // One metre of slack covers the rounding of the decoded position to 1e-5 degree.
        EXPECT_GE(test::Geodesic(last, lofts[i]), kHiddenNearLoftMetres - 1);
        // fixes[lat.size()] is the first fix left out; lying inside the radius shows the track is
        // cut at the first fix within it, not later.
        EXPECT_LT(test::Geodesic(fixes[lat.size()].point, lofts[i]), kHiddenNearLoftMetres);
        // The figures stay those judged; only the loft's position is gone.
        Json shownRow = Data({true, {}})["sheets"]["en"]["rows"][i];
        shownRow[3] = "";
        EXPECT_EQ(data["sheets"]["en"]["rows"][i], shownRow);
    }
    // The loft column gave the position where the loft has no name: left empty.
    EXPECT_EQ(data["sheets"]["en"]["rows"][0][3], "");
    for (const GeoPoint& loft : lofts) {
        // Neither the full coordinate text nor either coordinate to four places may appear
        // anywhere in the page.
        for (const std::string& shown : {FormatCoordinates(loft), FixedText(loft.lat, 4), FixedText(loft.lon, 4)})
            EXPECT_EQ(text.find(shown), std::string::npos) << shown;
    }
    for (const char* file : {"a-track", "b-track", "secret-home"}) EXPECT_EQ(text.find(file), std::string::npos) << file;
    // The page must tell the reader why the tracks stop short.
    EXPECT_NE(text.find("last kilometre"), std::string::npos);
}

// The <script> elements of a page: their attributes and their text.
std::vector<std::pair<std::string, std::string>> Scripts(const std::string& page, const char* tag) {
    std::vector<std::pair<std::string, std::string>> found;
    const std::string open = std::string("<") + tag, close = std::string("</") + tag + ">";
    // Attributes are the text between the tag name and the first '>', the body runs to the next
    // closing tag, and the search resumes at that closing tag, so a tag name inside a body is not
    // counted again.
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        const std::size_t body = page.find('>', at) + 1;
        const std::size_t end = page.find(close, body);
        // An element never closed ends the scan.
        if (end == std::string::npos) break;
        found.emplace_back(page.substr(at + open.size(), body - 1 - at - open.size()), page.substr(body, end - body));
        at = end;
    }
    return found;
}

TEST_F(RacePage, HostileTextStaysDataAndThePolicyAdmitsExactlyThePagesOwnScriptsAndStyles) {
    RacePageOptions options;
    options.tiles = MapConfig{};
    options.tiles->tileUrl = "http://127.0.0.1:8123/{z}/{x}/{y}.png";
    const std::filesystem::path path = folder.Path() / "site" / RacePageFileName("spring");
    // A false result is taken as a successful write, and the file must then match RacePageHtml
    // byte for byte.
    ASSERT_FALSE(WriteRacePage(judgement, tracks, path, options, LANG_EN_US));
    std::ifstream in(path, std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(page, RacePageHtml(judgement, tracks, options, LANG_EN_US));

    const auto scripts = Scripts(page, "script");
    ASSERT_EQ(scripts.size(), 3u);  // the data, Leaflet, the page's own: the ring opened none
    EXPECT_EQ(scripts[0].first, " type=\"application/json\" id=\"race-data\"");
    // Raw line and paragraph separators would end a line in the page's script; they must be
    // escaped although JSON reads them back.
    EXPECT_EQ(scripts[0].second.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(scripts[0].second.find("\xE2\x80\xA9"), std::string::npos);
    const Json data = Json::parse(scripts[0].second);
    EXPECT_EQ(data["birds"][0]["ring"], kHostileRing);
    EXPECT_EQ(data["birds"][0]["name"], kLineSeparatorName);
    EXPECT_EQ(data["sheets"]["en"]["rows"][0][1], kHostileRing);
    EXPECT_EQ(scripts[1].second, kLeafletScript);
    EXPECT_EQ(scripts[2].second, kPageScript);
    EXPECT_EQ(kLeafletScript.rfind("/* @preserve\n * Leaflet 1.9.4", 0), 0u);  // its licence banner kept
    // The race name's markup is escaped in the title, not rendered.
    EXPECT_NE(page.find("<title>Race - Spring &lt;b&gt;open&lt;/b&gt;</title>"), std::string::npos);

    const std::smatch meta = [&] {
        std::smatch m;
        std::regex_search(page, m, std::regex("<meta http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\">"));
        return m;
    }();
    ASSERT_EQ(meta.size(), 2u);
    // The meta content writes single quotes as &#39;; undoing that lets it compare with
    // ContentSecurityPolicy's raw text.
    const std::string policy = std::regex_replace(meta[1].str(), std::regex("&#39;"), "'");
    const auto styleElements = Scripts(page, "style");
    std::vector<std::string_view> styles;
    for (const auto& [attributes, body] : styleElements) styles.push_back(body);
    ASSERT_EQ(styles.size(), 2u);
    // The hashes are exactly those of Leaflet, the page's script and the two styles; the JSON data
    // block is not among them.
    EXPECT_EQ(policy, ContentSecurityPolicy({scripts[1].second, scripts[2].second}, styles, "http://127.0.0.1:8123"));
    EXPECT_NE(page.find("\"tiles\":{\"attribution\""), std::string::npos);

    // Offline, or no tiles asked: no image from anywhere but data: URLs, no tile address.
    options.tiles->offline = 1;
    const std::string offline = RacePageHtml(judgement, tracks, options, LANG_EN_US);
    EXPECT_EQ(offline.find("127.0.0.1"), std::string::npos);
    // With tiles offline, img-src ends right after data:, and the data's tiles entry is null.
    EXPECT_NE(offline.find("img-src data:; "), std::string::npos);
    EXPECT_NE(offline.find("\"tiles\":null"), std::string::npos);
}

}  // namespace
}  // namespace wing
