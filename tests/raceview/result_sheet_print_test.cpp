// The result sheet on paper, read back as a member would search it: the PDF and the HTML
// sheet printed by a headless Chromium, in each language, counted in pages (pdfinfo) and
// their text extracted (pdftotext -layout): every ranked bird's rank, ring and published
// velocity stand on one line of one page, and the bounds on the pages hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "framework/qt_test_env.h"
#include "race/club_race_fixture.h"
#include "race/result_sheet.h"
#include "raceview/result_sheet_pdf.h"
#include "resources/string_table.h"
#include "support/files.h"
#include "support/pdf.h"
#include "support/process.h"

namespace wing {
namespace {

WING_QT_TEST_ENVIRONMENT();

using test::ClubRace;
using test::TempFolder;

const std::string kChromium = "/usr/bin/chromium";

int PagesOf(const std::filesystem::path& pdf) {
    const std::string pages = test::PdfInfo(pdf, "Pages");
    return pages.empty() ? -1 : std::stoi(pages);
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The birds whose rank, ring and published velocity are not together on one line.
std::vector<std::string> BirdsNotOnOneLine(const RaceJudgement& j, const std::vector<std::string>& pages) {
    std::vector<std::string> lines;
    for (const std::string& page : pages) {
        std::istringstream in(page);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    ScopedCNumeric point;
    std::vector<std::string> missing;
    for (const BirdResult& b : j.birds) {
        const std::string ring = j.race.entries[b.entry].ring;
        const auto v = PublishedVelocity(j.race.rules, b);
        if (b.rank == 0 || !v) continue;
        const std::string velocity = Format("%.*f", j.race.rules.velocityDecimals, *v);
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            const auto words = Words(line);
            return !words.empty() && words[0] == std::to_string(b.rank) &&
                   std::find(words.begin(), words.end(), ring) != words.end() &&
                   std::find(words.begin(), words.end(), velocity) != words.end();
        });
        if (!found) missing.push_back(std::to_string(b.rank) + " " + ring + " " + velocity);
    }
    return missing;
}

std::filesystem::path PrintedByChromium(const TempFolder& folder, const std::filesystem::path& html) {
    const auto pdf = html.parent_path() / (html.stem().string() + "-chromium.pdf");
    const auto r = test::RunProcess({kChromium, "--headless", "--no-sandbox", "--disable-gpu",
                                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                     "--no-first-run", "--user-data-dir=" + (folder.Path() / "chromium").string(),
                                     "--print-to-pdf=" + pdf.string(), "file://" + html.string()},
                                    {}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return pdf;
}

struct Bound {
    int birds;
    int pages;
};

const unsigned kLanguages[] = {LANG_EN_US, LANG_ZH_TW, LANG_ZH_CN};

// Both sheets of a race of `birds` in each language: within `pages`, every bird found.
void CheckSheets(const Bound& bound) {
    ASSERT_TRUE(std::filesystem::exists(kChromium)) << "scripts/install-deps installs chromium";
    TempFolder folder;

    for (unsigned lang : kLanguages) {
        const RaceJudgement j = ClubRace(bound.birds, lang);
        const std::string name = std::to_string(bound.birds) + "-" + std::to_string(lang);
        const auto pdf = folder.Path() / (name + ".pdf");
        ASSERT_FALSE(SaveResultSheetPdf(j, lang, pdf));
        const auto html = folder.Path() / (name + ".html");
        ASSERT_FALSE(SaveResultSheetHtml(j, lang, html));
        const auto printed = PrintedByChromium(folder, html);
        for (const auto& sheet : {pdf, printed}) {
            const std::string what = sheet.filename().string();
            // WING_KEEP_SHEETS=folder keeps the sheets to look at.
            if (const char* keep = std::getenv("WING_KEEP_SHEETS"))
                std::filesystem::copy_file(sheet, std::filesystem::path(keep) / what,
                                           std::filesystem::copy_options::overwrite_existing);
            const int pages = PagesOf(sheet);
            EXPECT_GE(pages, 1) << what;
            EXPECT_LE(pages, bound.pages) << what;
            const auto text = test::PdfPagesText(sheet);
            EXPECT_EQ(static_cast<int>(text.size()), pages) << what;
            const auto missing = BirdsNotOnOneLine(j, text);
            EXPECT_TRUE(missing.empty()) << what << ": " << missing.size() << " birds not on one line, first "
                                         << (missing.empty() ? "" : missing.front());
        }
    }
}

TEST(ResultSheetOnPaper, ThirtyBirdsOnOnePageInEachLanguage) { CheckSheets({30, 1}); }
TEST(ResultSheetOnPaper, AHundredBirdsOnAtMostFourPages) { CheckSheets({100, 4}); }
TEST(ResultSheetOnPaper, AThousandBirdsOnAtMostThirtyFivePages) { CheckSheets({1000, 35}); }

// Every page of the PDF carries the race, the column titles and its number among all.
TEST(ResultSheetOnPaper, EveryPageHasTheHeadTheTitlesAndItsNumber) {
    TempFolder folder;
    const RaceJudgement j = ClubRace(100, LANG_EN_US);
    for (SheetPaper paper : {SheetPaper::Across, SheetPaper::Upright}) {
        const auto pdf = folder.Path() / (paper == SheetPaper::Across ? "across.pdf" : "upright.pdf");
        ASSERT_FALSE(SaveResultSheetPdf(j, LANG_EN_US, pdf, paper));
        const auto pages = test::PdfPagesText(pdf);
        ASSERT_GE(pages.size(), 2u);
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const std::string& page = pages[p];
            EXPECT_NE(page.find("Race results - Spring race 3: Quievrain"), std::string::npos) << p;
            EXPECT_NE(page.find("Liberation: 2025-05-01 09:00:00 (Europe/Brussels)"), std::string::npos) << p;
            EXPECT_NE(page.find("Dead time: None"), std::string::npos) << p;
            EXPECT_NE(page.find("Rank"), std::string::npos) << p;
            EXPECT_NE(page.find("Ring"), std::string::npos) << p;
            EXPECT_NE(page.find("Page " + std::to_string(p + 1) + " of " + std::to_string(pages.size())), std::string::npos)
                << p;
        }
        // Upright, the flight line follows the ranking in a table of its own.
        const bool second = std::any_of(pages.begin(), pages.end(), [](const std::string& page) {
            return page.find("Along the flight line") != std::string::npos;
        });
        EXPECT_EQ(second, paper == SheetPaper::Upright);
        EXPECT_EQ(test::PdfInfo(pdf, "Page size"), paper == SheetPaper::Across ? "842 x 595 pts (A4)" : "595 x 842 pts (A4)");
    }
}

// A ring of thousands of characters is cut, and the sheet stays as it was: as many pages,
// the other birds all found.
TEST(ResultSheetOnPaper, AnEndlessRingIsCutAndWidensNothing) {
    ASSERT_TRUE(std::filesystem::exists(kChromium));
    TempFolder folder;
    RaceJudgement j = ClubRace(30, LANG_EN_US);
    const std::string endless(5000, '7');
    j.race.entries[j.birds[3].entry].ring = endless;
    const auto pdf = folder.Path() / "long.pdf";
    ASSERT_FALSE(SaveResultSheetPdf(j, LANG_EN_US, pdf));
    const auto html = folder.Path() / "long.html";
    ASSERT_FALSE(SaveResultSheetHtml(j, LANG_EN_US, html));
    for (const auto& sheet : {pdf, PrintedByChromium(folder, html)}) {
        EXPECT_EQ(PagesOf(sheet), 1) << sheet;
        const auto text = test::PdfPagesText(sheet);
        EXPECT_EQ(text.front().find(std::string(100, '7')), std::string::npos) << sheet;
        EXPECT_EQ(BirdsNotOnOneLine(j, text).size(), 1u) << sheet;  // the endless one alone
        // Every column still on the page: the flight line's last title among them.
        EXPECT_NE(text.front().find("Nearest"), std::string::npos) << sheet;
    }
}

}  // namespace
}  // namespace wing
