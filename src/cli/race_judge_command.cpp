// race RACE.json: a race file judged; the ranking printed, the result files written.

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "platform/text_width.h"
#include "race/judgement.h"
#include "race/race_file.h"
#include "race/result_sheet.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing::cli {
namespace {

std::optional<RaceResultFormats> FormatsFrom(const std::string& text) {
    if (text.empty()) return RaceResultFormats{};
    RaceResultFormats chosen{false, false, false};
    std::stringstream list(text);
    for (std::string name; std::getline(list, name, ',');) {
        if (name == "csv") chosen.csv = true;
        else if (name == "json") chosen.json = true;
        else if (name == "html") chosen.html = true;
        else return std::nullopt;
    }
    return chosen;
}

// What the judge should look at, at the end of the bird's line.
std::wstring Notes(const BirdResult& bird) {
    std::wstring text;
    for (const std::string& note : bird.notes) text += (text.empty() ? L"\t(" : L"; ") + FromUtf8(note);
    return text.empty() ? text : text + L")";
}

// The ranking as a table in the terminal: rank, ring, owner, loft, arrival, distance and
// velocity in columns that line up (a Chinese character takes two), the figures as the
// sheet prints them; a bird that did not arrive says how near it came, one not judged why.
void PrintRanking(const Context& ctx, const RaceJudgement& j) {
    ScopedCNumeric numeric;  // the figures as the files have them
    const RaceSheet sheet = RaceResultSheet(j, ctx.langId);
    enum { kRank, kRing, kOwner, kLoft, kArrival, kDistance, kVelocity, kCount };
    const bool number[kCount] = {true, false, false, false, true, true, true};
    constexpr int kOwnerWidth = 24;
    std::vector<std::array<std::wstring, kCount>> lines;
    lines.push_back({FromUtf8(sheet.leading[0].title), FromUtf8(sheet.leading[1].title), ctx.Text(IDS_RACE_COL_OWNER),
                     FromUtf8(sheet.leading[3].title), FromUtf8(sheet.leading[4].title), FromUtf8(sheet.leading[5].title),
                     FromUtf8(sheet.leading[6].title)});
    std::vector<std::wstring> after(1);  // what follows a bird's columns
    for (std::size_t i = 0; i < j.birds.size(); ++i) {
        const BirdResult& b = j.birds[i];
        if (!b.problem.empty()) continue;
        const RaceEntry& e = j.race.entries[b.entry];
        const auto& c = sheet.rows[i].cells;
        lines.push_back({c[0].empty() ? L"-" : FromUtf8(c[0]), FromUtf8(c[1].empty() ? CutToWidth(e.name, 24) : c[1]),
                         FromUtf8(CutToWidth(e.owner, kOwnerWidth)), FromUtf8(c[3]), FromUtf8(c[4]), FromUtf8(c[5]),
                         FromUtf8(c[6])});
        after.push_back(b.arrived || !b.closestMetres
                            ? std::wstring()
                            : L"  " + ctx.Text(IDS_RACE_COL_CLOSEST) + L" " + FromUtf8(FixedText(*b.closestMetres / 1000, 3)));
        after.back() += Notes(b);
    }
    int widths[kCount] = {};
    for (const auto& line : lines)
        for (int c = 0; c < kCount; ++c) widths[c] = std::max(widths[c], TextWidth(line[c]));
    PrintLine(ctx.Text(IDS_RACE_TITLE) + L" - " + FromUtf8(j.race.name));
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::wstring text;
        for (int c = 0; c < kCount; ++c) {
            const std::wstring& cell = lines[l][c];
            const std::wstring blanks(static_cast<std::size_t>(widths[c] - TextWidth(cell)), L' ');
            text += (c ? L"  " : L"") + (number[c] ? blanks + cell : c + 1 < kCount ? cell + blanks : cell);
        }
        while (!text.empty() && text.back() == L' ') text.pop_back();
        PrintLine(text + after[l]);
    }
    for (const BirdResult& b : j.birds)
        if (!b.problem.empty()) PrintError(ctx.Text(IDS_RACE_NOT_JUDGED) + L" " + FromUtf8(b.problem));
}

}  // namespace

int RunRace(const Context& ctx, const RaceOptions& options) {
    auto formats = FormatsFrom(options.formats);
    if (!formats) return Report(ctx, Failure{Exit::Usage, "usage", L"--format: csv, json, html"});
    formats->paper = options.portrait ? SheetPaper::Upright : SheetPaper::Across;
    const std::filesystem::path file = std::filesystem::absolute(options.file);
    auto read = ReadRace(file);
    if (const auto* why = std::get_if<std::string>(&read))
        return Report(ctx, Failure{Exit::Usage, "bad-race", ctx.Text(IDS_RACE_CANNOT_READ) + L" " + Shown(FromUtf8(*why))});
    const Race& race = std::get<Race>(read);
    const ClubChoice club = ClubForRun(options.club);
    if (!club.error.empty())
        return Report(ctx, Failure{Exit::Usage, "bad-club", ctx.Text(IDS_CLUB_CANNOT_READ) + L" " + Shown(FromUtf8(club.error))});

    const RaceJudgement judgement =
        JudgeRace(race, ctx.config.lofts, file.parent_path(), nullptr, club.club ? &*club.club : nullptr);
    const bool anyJudged = std::any_of(judgement.birds.begin(), judgement.birds.end(),
                                       [](const BirdResult& b) { return b.problem.empty(); });
    const std::filesystem::path folder = options.out.empty() ? file.parent_path() : std::filesystem::absolute(options.out);
    const RaceResultFiles files = WriteRaceResults(judgement, folder, file.stem().string(), *formats, ctx.langId);

    const Exit exit = !anyJudged ? Exit::NoJudgeableBird : !files.notWritten.empty() ? Exit::FilesNotWritten : Exit::Done;
    if (ctx.json) {
        nlohmann::json doc = nlohmann::json::parse(RaceResultJson(judgement));
        doc["ok"] = exit == Exit::Done;
        doc["exit"] = static_cast<int>(exit);
        nlohmann::json written = nlohmann::json::array(), missing = nlohmann::json::array();
        for (const auto& path : files.written) written.push_back(path.string());
        for (const auto& f : files.notWritten) missing.push_back({{"path", ToUtf8(f.path)}, {"reason", ToUtf8(f.reason)}});
        doc["files"] = written;
        doc["not_written"] = missing;
        if (!anyJudged) doc["message"] = ToUtf8(ctx.Text(IDS_RACE_NONE_JUDGEABLE));
        PrintJson(doc);
        return static_cast<int>(exit);
    }
    PrintRanking(ctx, judgement);
    if (!anyJudged) PrintError(ctx.Text(IDS_RACE_NONE_JUDGEABLE));
    for (const auto& f : files.notWritten) PrintError(ctx.Text(IDS_FILE_NOT_SAVED) + L" " + Shown(f.path) + L": " + f.reason);
    if (!files.written.empty()) {
        PrintLine(ctx.Text(IDS_RACE_FILES));
        for (const auto& path : files.written) PrintLine(L"  " + Shown(FromLocale8(path.string())));
    }
    return static_cast<int>(exit);
}

}  // namespace wing::cli
