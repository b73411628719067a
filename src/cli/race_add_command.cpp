// race add: clock times from a CSV file, or tracks read late, added to a race file; a ring
// already in the race is updated. What changed is printed, and the file is written as race
// files are (read back, never half), or not at all when any input is refused.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "platform/text.h"
#include "race/judgement.h"
#include "race/race_additions.h"
#include "race/race_file.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing::cli {
namespace {

namespace fs = std::filesystem;

// Gives the fixed English word used as "change" in the --json answer. The empty string is returned
// only for a value outside the three kinds.
const char* KindName(RaceChange::Kind kind) {
    switch (kind) {
    case RaceChange::Kind::Added: return "added";
    case RaceChange::Kind::Updated: return "updated";
    case RaceChange::Kind::Unchanged: return "unchanged";
    }
    return "";
}

// Unchanged, and any value the switch does not name, falls through to the unchanged text after the
// switch.
unsigned KindText(RaceChange::Kind kind) {
    switch (kind) {
    case RaceChange::Kind::Added: return IDS_RACE_ENTRY_ADDED;
    case RaceChange::Kind::Updated: return IDS_RACE_ENTRY_UPDATED;
    case RaceChange::Kind::Unchanged: break;
    }
    return IDS_RACE_ENTRY_UNCHANGED;
}

// Every addition, the CSV's first: all of them read, or the first refusal.
std::variant<std::vector<RaceAddition>, std::string> ReadAdditions(const RaceAddOptions& options, const Race& race,
                                                                   const fs::path& file) {
    // The CSV's additions come first, then each track in command-line order. The first refusal
    // ends the reading, so a partial list is never returned.
    std::vector<RaceAddition> additions;
    if (!options.csv.empty()) {
        auto read = ReadClockTimes(options.csv, race);
        // The CSV's reason for refusing is passed up as it is, and no track is read after it.
        if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
        additions = std::move(std::get<std::vector<RaceAddition>>(read));
    }
    for (const std::string& track : options.tracks) {
        auto read = AdditionFromTrack(track, file);
        if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
        additions.push_back(std::move(std::get<RaceAddition>(read)));
    }
    return additions;
}

void PrintChanges(const Context& ctx, const Race& race, const std::vector<RaceChange>& changes) {
    for (const RaceChange& change : changes) {
        // Builds one line per change: the kind, the entry's label, then each field as "key before
        // -> after", or just "key after" when there was no earlier value. For example: "updated 7:
        // arrival 10:02 -> 10:05; name Blue".
        std::wstring line = ctx.Text(KindText(change.kind)) + L" " + FromUtf8(EntryLabel(race, change.entry));
        for (std::size_t i = 0; i < change.fields.size(); ++i) {
            const RaceFieldChange& f = change.fields[i];
            line += (i == 0 ? L": " : L"; ") + FromUtf8(f.key) + L" " +
                    (f.before.empty() ? FromUtf8(f.after) : FromUtf8(f.before) + L" -> " + FromUtf8(f.after));
        }
        PrintLine(Shown(line));
    }
}

nlohmann::json ChangesJson(const Race& race, const std::vector<RaceChange>& changes) {
    nlohmann::json list = nlohmann::json::array();
    for (const RaceChange& change : changes) {
        nlohmann::json fields = nlohmann::json::array();
        for (const RaceFieldChange& f : change.fields) {
            // An empty before becomes JSON null, marking a field that had no value until now.
            fields.push_back({{"key", f.key},
                              {"before", f.before.empty() ? nlohmann::json() : nlohmann::json(f.before)},
                              {"after", f.after}});
        }
        // change.entry indexes the race after AddToRace, so it also covers entries that were
        // appended.
        const RaceEntry& entry = race.entries[change.entry];
        list.push_back({{"change", KindName(change.kind)},
                        {"entry", change.entry + 1},
                        {"ring", entry.ring.empty() ? nlohmann::json() : nlohmann::json(entry.ring)},
                        {"source", change.source},
                        {"fields", std::move(fields)}});
    }
    return list;
}

}  // namespace

CLI::App* AddRaceAddCommand(CLI::App& race, RaceAddOptions& options) {
    CLI::App* command = race.add_subcommand(
        "add", "Add clock times (--csv) or tracks to a race file: a ring already in the race is updated, a new one appended");
    command->add_option("race", options.file, "The race file (.json)")->required();
    command->add_option("--csv", options.csv,
                        "Clock times: a CSV file with a header naming ring, arrival and any of owner, name, loft, track");
    command->add_option("--club", options.club, "The club file (default: <log folder>/club.json when it exists)");
    command->add_option("track", options.tracks, "Tracks of birds: archives (.wing) or GPX files");
    return command;
}

int RunRaceAdd(const Context& ctx, const RaceAddOptions& options) {
    // At least one source of additions is needed, or there is nothing to add.
    if (options.csv.empty() && options.tracks.empty())
        return Report(ctx, Failure{Exit::Usage, "usage", L"race add: --csv FILE, or tracks"});
    const fs::path file = fs::absolute(options.file);
    auto read = ReadRace(file);
    if (const auto* why = std::get_if<std::string>(&read))
        return Report(ctx, Failure{Exit::Usage, "bad-race", ctx.Text(IDS_RACE_CANNOT_READ) + L" " + Shown(FromUtf8(*why))});
    Race& race = std::get<Race>(read);
    const ClubChoice club = ClubForRun(options.club);
    if (!club.error.empty())
        return Report(ctx, Failure{Exit::Usage, "bad-club", ctx.Text(IDS_CLUB_CANNOT_READ) + L" " + Shown(FromUtf8(club.error))});

    // Every input is read before the race is touched, so a refused CSV row or track leaves the
    // race file as it was.
    auto additions = ReadAdditions(options, race, file);
    if (const auto* why = std::get_if<std::string>(&additions))
        return Report(ctx, Failure{Exit::Usage, "bad-input", ctx.Text(IDS_RACE_ADD_REFUSED) + L" " + Shown(FromUtf8(*why))});
    // AddToRace changes the race in memory. A club that could not be found is passed as null.
    const std::vector<RaceChange> changes =
        AddToRace(race, std::get<std::vector<RaceAddition>>(additions), club.club ? &*club.club : nullptr);

    // An entry added without a loft refuses the whole run. The in-memory race is dropped and
    // nothing is written.
    if (const std::string why = NewEntryWithoutLoft(race, changes); !why.empty())
        return Report(ctx, Failure{Exit::Usage, "bad-input", ctx.Text(IDS_RACE_ADD_REFUSED) + L" " + Shown(FromUtf8(why))});
    // A file that would not change is left as it is.
    const bool changed = std::any_of(changes.begin(), changes.end(),
                                     [](const RaceChange& c) { return c.kind != RaceChange::Kind::Unchanged; });
    if (changed) {
        // The file is rewritten only when at least one entry was added or updated. A failed write
        // ends the run with FilesNotWritten and prints no changes.
        if (const std::string why = WriteRace(race, file); !why.empty())
            return Report(ctx, Failure{Exit::FilesNotWritten, "not-written", ctx.Text(IDS_FILE_NOT_SAVED) + L" " + Shown(FromUtf8(why))});
    }
    if (ctx.json) {
        PrintJson({{"ok", true},
                   {"exit", 0},
                   {"race", file.string()},
                   {"written", changed},
                   {"entries", race.entries.size()},
                   {"changes", ChangesJson(race, changes)}});
        // The --json answer reports "written" as false when every change was unchanged, and it
        // still lists those changes.
        return 0;
    }
    PrintChanges(ctx, race, changes);
    // The "written" line appears only when the file was actually rewritten; the change lines are
    // printed either way.
    if (changed)
        PrintLine(ctx.Text(IDS_RACE_WRITTEN) + L" " + Shown(FromLocale8(file.string())) + L" (" +
                  std::to_wstring(race.entries.size()) + L" " + ctx.Text(IDS_RACE_BIRDS) + L")");
    return 0;
}

}  // namespace wing::cli
