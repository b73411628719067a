// race RACE.json: a race file judged; the ranking printed, the result files written.

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>

#include "cli/commands.h"
#include "cli/output_choices.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "platform/text_width.h"
#include "race/judgement.h"
#include "race/race_file.h"
#include "race/result_sheet.h"
#ifdef WING_RACE_PAGE
#include "raceweb/race_page.h"
#endif
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing::cli {
namespace {

// The result files asked for, and whether the web page is among them.
struct RaceOutputs {
    // Which of the csv, json and html sheets to write, plus the paper orientation that RunRace
    // sets later.
    RaceResultFormats files;
    bool page = false;
};

// Works like ResultFormatsFrom, with "web" added only in builds with WING_RACE_PAGE. Empty text
// keeps the default sheets and leaves the page off, so the page is written only when "web" is
// named. In other builds, "web" is refused.
std::optional<RaceOutputs> OutputsFrom(const std::string& text) {
    if (text.empty()) return RaceOutputs{};
    RaceOutputs chosen{{false, false, false}, false};
    std::stringstream list(text);
    for (std::string name; std::getline(list, name, ',');) {
        if (name == "csv") chosen.files.csv = true;
        else if (name == "json") chosen.files.json = true;
        else if (name == "html") chosen.files.html = true;
#ifdef WING_RACE_PAGE
        else if (name == "web") chosen.page = true;
#endif
        else return std::nullopt;
    }
    return chosen;
}

#ifdef WING_RACE_PAGE
// The page beside the result files: the settings' tiles unless --tiles none, the lofts only
// with --lofts shown.
void WritePage(const Context& ctx, const RaceOptions& options, const RaceJudgement& judgement,
               const std::vector<CLogRecordList>& tracks, const std::filesystem::path& path, RaceResultFiles& files) {
    RacePageOptions page;
    page.loftsShown = options.lofts == "shown";
    // Map tiles are used only when --tiles is not "none" and the settings' map is not offline.
    // Otherwise the page is drawn without tiles.
    if (options.tiles != "none" && !ctx.config.map.offline) page.tiles = ctx.config.map;
    // A page that cannot be written is recorded in notWritten beside the other result files, and
    // the run goes on.
    if (auto failure = WriteRacePage(judgement, tracks, path, page, ctx.langId)) files.notWritten.push_back(std::move(*failure));
    else files.written.push_back(path);
}
#endif

// What the judge should look at, at the end of the bird's line.
std::wstring Notes(const BirdResult& bird) {
    std::wstring text;
    // For notes {"late", "gap"} this gives "\t(late; gap)". With no notes it gives an empty
    // string.
    for (const std::string& note : bird.notes) text += (text.empty() ? L"\t(" : L"; ") + FromUtf8(note);
    return text.empty() ? text : text + L")";
}

// The ranking as a table in the terminal: rank, ring, owner, loft, arrival, distance and
// velocity, then the awards the rules give, in columns that line up (a Chinese character
// takes two), the figures as the sheet prints them, under the sheet's counts of birds,
// lofts and prizes; a bird that did not arrive says how near it came, one not judged why.
void PrintRanking(const Context& ctx, const RaceJudgement& j) {
    // Keeps the C numeric locale for this scope, so decimal points match those in the written
    // files.
    ScopedCNumeric numeric;  // the figures as the files have them
    const RaceSheet sheet = RaceResultSheet(j, ctx.langId);
    // One flag per column: true means right-aligned. Rank, arrival, distance and velocity are
    // aligned right; ring, owner and loft are aligned left.
    std::vector<bool> number = {true, false, false, false, true, true, true};
    // Each award column adds one right-aligned flag. For example, with 10 leading columns and
    // awardsFrom 8, the table has 9 columns. This relies on leading having at least seven titles
    // and awardsFrom being at least seven.
    number.resize(number.size() + sheet.leading.size() - sheet.awardsFrom, true);
    const int kCount = static_cast<int>(number.size());
    constexpr int kOwnerWidth = 24;
    std::vector<std::vector<std::wstring>> lines;
    lines.push_back({FromUtf8(sheet.leading[0].title), FromUtf8(sheet.leading[1].title), ctx.Text(IDS_RACE_COL_OWNER),
                     FromUtf8(sheet.leading[3].title), FromUtf8(sheet.leading[4].title), FromUtf8(sheet.leading[5].title),
                     FromUtf8(sheet.leading[6].title)});
    for (std::size_t c = sheet.awardsFrom; c < sheet.leading.size(); ++c) lines[0].push_back(FromUtf8(sheet.leading[c].title));
    // The header row has nothing after it, so this keeps after the same length as lines.
    std::vector<std::wstring> after(1);  // what follows a bird's columns
    for (std::size_t i = 0; i < j.birds.size(); ++i) {
        const BirdResult& b = j.birds[i];
        // A bird with a problem gets no row, but sheet.rows is still indexed by i. It is named as
        // not judged after the table.
        if (!b.problem.empty()) continue;
        const RaceEntry& e = j.race.entries[b.entry];
        const auto& c = sheet.rows[i].cells;
        // An empty rank shows "-". An empty ring falls back to the bird's name cut to 24 columns.
        lines.push_back({c[0].empty() ? L"-" : FromUtf8(c[0]), FromUtf8(c[1].empty() ? CutToWidth(e.name, 24) : c[1]),
                         FromUtf8(CutToWidth(e.owner, kOwnerWidth)), FromUtf8(c[3]), FromUtf8(c[4]), FromUtf8(c[5]),
                         FromUtf8(c[6])});
        for (std::size_t a = sheet.awardsFrom; a < sheet.leading.size(); ++a) lines.back().push_back(FromUtf8(c[a]));
        // The closest approach, in km with three decimals (2500 m gives "2.500"), is shown only
        // for a bird that did not arrive and has a recorded distance.
        after.push_back(b.arrived || !b.closestMetres
                            ? std::wstring()
                            : L"  " + ctx.Text(IDS_RACE_COL_CLOSEST) + L" " + FromUtf8(FixedText(*b.closestMetres / 1000, 3)));
        after.back() += Notes(b);
    }
    std::vector<int> widths(number.size(), 0);
    // Widths are measured in terminal columns, so a Chinese character counts as two.
    for (const auto& line : lines)
        for (int c = 0; c < kCount; ++c) widths[c] = std::max(widths[c], TextWidth(line[c]));
    PrintLine(ctx.Text(IDS_RACE_TITLE) + L" - " + FromUtf8(j.race.name));
    std::wstring counts;
    for (const std::string& item : RaceCountItems(j, ctx.langId)) counts += (counts.empty() ? L"" : L"   ") + FromUtf8(item);
    if (!counts.empty()) PrintLine(counts);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::wstring text;
        for (int c = 0; c < kCount; ++c) {
            const std::wstring& cell = lines[l][c];
            const std::wstring blanks(static_cast<std::size_t>(widths[c] - TextWidth(cell)), L' ');
            // Number columns get their padding on the left. Text columns get it on the right,
            // except the last column, which is never padded.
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
    auto outputs = OutputsFrom(options.formats);
#ifdef WING_RACE_PAGE
    if (!outputs) return Report(ctx, Failure{Exit::Usage, "usage", L"--format: csv, json, html, web"});
#else
    if (!outputs) return Report(ctx, Failure{Exit::Usage, "usage", L"--format: csv, json, html"});
#endif
    RaceResultFormats& formats = outputs->files;
    // --portrait chooses upright paper for the sheets; otherwise they are laid out across.
    formats.paper = options.portrait ? SheetPaper::Upright : SheetPaper::Across;
    const std::filesystem::path file = std::filesystem::absolute(options.file);
    auto read = ReadRace(file);
    if (const auto* why = std::get_if<std::string>(&read))
        return Report(ctx, Failure{Exit::Usage, "bad-race", ctx.Text(IDS_RACE_CANNOT_READ) + L" " + Shown(FromUtf8(*why))});
    const Race& race = std::get<Race>(read);
    const ClubChoice club = ClubForRun(options.club);
    if (!club.error.empty())
        return Report(ctx, Failure{Exit::Usage, "bad-club", ctx.Text(IDS_CLUB_CANNOT_READ) + L" " + Shown(FromUtf8(club.error))});

    // The page draws each bird's fixes, so it needs the records the birds were judged from.
    std::vector<CLogRecordList> tracks;
    // Tracks are collected only when the page is asked for, since only the page draws them.
    RaceJudgement judgement = JudgeRace(race, ctx.config.lofts, file.parent_path(), outputs->page ? &tracks : nullptr,
                                        club.club ? &*club.club : nullptr);
    // The judging time is the current time in whole seconds.
    judgement.judgedAt = static_cast<std::int64_t>(std::time(nullptr));
    judgement.judgedFrom = file;
    const bool anyJudged = std::any_of(judgement.birds.begin(), judgement.birds.end(),
                                       [](const BirdResult& b) { return b.problem.empty(); });
    // Without --out, the results go beside the race file and are named after its stem.
    const std::filesystem::path folder = options.out.empty() ? file.parent_path() : std::filesystem::absolute(options.out);
    RaceResultFiles files = WriteRaceResults(judgement, folder, file.stem().string(), formats, ctx.langId);
#ifdef WING_RACE_PAGE
    if (outputs->page)
        WritePage(ctx, options, judgement, tracks, folder / RacePageFileName(file.stem().string()), files);
#endif

    // Having no judgeable bird outranks files that could not be written. For example, if every
    // bird is judged but the html file fails, the run ends with FilesNotWritten.
    const Exit exit = !anyJudged ? Exit::NoJudgeableBird : !files.notWritten.empty() ? Exit::FilesNotWritten : Exit::Done;
    if (ctx.json) {
        // The --json answer is the judgement's own JSON, with ok, exit and the file lists added on
        // top.
        nlohmann::json doc = nlohmann::json::parse(RaceResultJson(judgement));
        doc["ok"] = exit == Exit::Done;
        doc["exit"] = static_cast<int>(exit);
        PutResultFiles(doc, files);
        if (!anyJudged) doc["message"] = ToUtf8(ctx.Text(IDS_RACE_NONE_JUDGEABLE));
        PrintJson(doc);
        return static_cast<int>(exit);
    }
    // The ranking is printed even when no bird could be judged, followed by the reason.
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
