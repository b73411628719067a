// race new: a race file from the command line (the release, the loft, the dead-time rule
// and the birds' tracks, each filled from the club file by its logger), each track read first: one that cannot be read is left out and
// named, so that a race is never made of files that cannot be judged.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "archive/download_archive.h"
#include "cli/commands.h"
#include "export/file_output.h"
#include "platform/text.h"
#include "race/dead_time.h"
#include "race/race_additions.h"
#include "race/race_file.h"
#include "race/race_time.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing::cli {
namespace {

namespace fs = std::filesystem;

Failure Usage(const std::string& message) { return Failure{Exit::Usage, "usage", FromUtf8(message)}; }

// The race the options describe, or why they do not describe one; `leftOut` receives why
// each track that could not be read was left out. A track whose logger the club file
// knows flies to its owner's loft; the others to the loft of the options (or settings).
std::variant<Race, Failure> RaceFrom(const Context& ctx, const RaceNewOptions& options, const fs::path& file,
                                     const Club* club, std::vector<std::string>& leftOut) {
    Race race;
    race.name = options.name;
    race.zone = options.zone.empty() ? PortableZoneName(CurrentTimeZone()) : options.zone;
    const auto zone = TimeZone::Named(race.zone);
    if (!zone) return Usage("--zone: not a time zone this system knows: " + race.zone);

    const auto release = ParseCoordinates(options.release);
    if (!release) return Failure{Exit::Usage, "usage", ctx.Text(IDS_FLIGHT_BAD_POSITION) + L" " + FromUtf8(options.release)};
    race.releasePoint = *release;
    const TimeReading time = ReadIsoTime(options.releaseTime, &*zone);
    if (!time.utc)
        return Usage("--release-time: " + time.why + ": " + options.releaseTime + " (YYYY-MM-DD HH:MM[:SS], in " + race.zone +
                     " or with its offset: Z, +08:00)");
    race.releaseTime = *time.utc;

    if (!options.deadTime.empty()) {
        const auto rule = ParseDeadTime(options.deadTime);
        if (!rule) return Usage("--dead-time: none, HH:MM-HH:MM or sun:MINUTES: " + options.deadTime);
        race.rules.deadTime = *rule;
    }
    race.rules.arrivalRadiusMetres = ctx.config.arrivalRadius;

    std::optional<GeoPoint> loftPoint;
    LoftEntry loft;
    if (auto failure = ChooseLoft(ctx, options.loftName, options.loftAt, loftPoint, loft)) return *failure;

    // Every bird's file is read now: a typing error is found before the race is judged.
    // A file that cannot be read is left out and named; the race is made of the others.
    std::vector<RaceAddition> additions;
    for (const std::string& track : options.tracks) {
        auto read = AdditionFromTrack(track, file);
        if (const auto* why = std::get_if<std::string>(&read)) leftOut.push_back(*why);
        else additions.push_back(std::move(std::get<RaceAddition>(read)));
    }
    // The club knows a logger's bird: its ring, name, owner and the owner's loft.
    AddToRace(race, additions, club);
    const bool loftNeeded = std::any_of(race.entries.begin(), race.entries.end(), [](const RaceEntry& e) {
        return e.loft.name.empty() && e.loft.position.empty();
    });
    if (loftNeeded) {
        if (!loftPoint) return Failure{Exit::Usage, "usage", ctx.Text(IDS_FLIGHT_NO_LOFT)};
        for (RaceEntry& entry : race.entries)
            if (entry.loft.name.empty() && entry.loft.position.empty()) entry.loft = RaceLoft{loft.name, loft.position};
    }
    if (race.entries.empty())
        return Failure{Exit::Usage, "bad-track", ctx.Text(IDS_RACE_BAD_TRACK) + L" " + FromUtf8(leftOut.front())};
    return race;
}

}  // namespace

CLI::App* AddRaceNewCommand(CLI::App& race, RaceNewOptions& options) {
    CLI::App* command = race.add_subcommand("new", "Make a race file: the release, the loft, the dead-time rule and the birds' tracks");
    command->add_option("--name", options.name, "The race's name")->required();
    command->add_option("--release", options.release, "The release point, e.g. \"47.9030, 1.9093\"")->required();
    command->add_option("--release-time", options.releaseTime,
                        "The liberation, \"YYYY-MM-DD HH:MM[:SS]\" in the race's zone, or with an offset (Z, +02:00)")
        ->required();
    command->add_option("--zone", options.zone, "The race's time zone, e.g. Europe/Brussels (default: the PC's)");
    auto* loftName = command->add_option("--loft", options.loftName, "A loft of the settings, by name (default: the first)");
    auto* loftAt = command->add_option("--loft-at", options.loftAt, "The loft's position, e.g. \"50.8467, 4.3525\"");
    loftName->excludes(loftAt);
    command->add_option("--dead-time", options.deadTime,
                        "Night time not timed: none (default), HH:MM-HH:MM in the race's zone, or sun:MINUTES "
                        "(sunset to sunrise at the loft, narrowed by MINUTES at both ends)");
    command->add_option("--out", options.out, "The race file to write (default: <log folder>/races/<name>.json)");
    command->add_option("--club", options.club,
                        "The club file: a track's ring, owner and loft by its logger's serial "
                        "(default: <log folder>/club.json when it exists)");
    command->add_option("track", options.tracks, "The birds' tracks: archives (.wing) or GPX files")->required();
    return command;
}

int RunRaceNew(const Context& ctx, const RaceNewOptions& options) {
    const fs::path file = options.out.empty() ? DefaultRaceFile(options.name) : fs::path(options.out);
    if (file.empty())
        return Report(ctx, Failure{Exit::FilesNotWritten, "not-written", ctx.Text(IDS_FILE_NOT_SAVED) + L" races"});
    const ClubChoice club = ClubForRun(options.club);
    if (!club.error.empty())
        return Report(ctx, Failure{Exit::Usage, "bad-club", ctx.Text(IDS_CLUB_CANNOT_READ) + L" " + Shown(FromUtf8(club.error))});
    std::vector<std::string> leftOut;
    auto made = RaceFrom(ctx, options, file, club.club ? &*club.club : nullptr, leftOut);
    if (const auto* failure = std::get_if<Failure>(&made)) return Report(ctx, *failure);
    const Race& race = std::get<Race>(made);

    // A race file made earlier may hold corrections: it is never replaced by a new race.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec)))
        return Report(ctx, Failure{Exit::Usage, "exists", ctx.Text(IDS_RACE_FILE_EXISTS) + L" " + Shown(FromLocale8(file.string()))});
    if (const std::string why = WriteRace(race, file); !why.empty())
        return Report(ctx, Failure{Exit::FilesNotWritten, "not-written", ctx.Text(IDS_FILE_NOT_SAVED) + L" " + Shown(FromUtf8(why))});

    if (ctx.json) {
        PrintJson({{"ok", true}, {"exit", 0}, {"race", file.string()}, {"entries", race.entries.size()}, {"left_out", leftOut}});
    } else {
        for (const std::string& why : leftOut) PrintError(ctx.Text(IDS_RACE_BAD_TRACK) + L" " + Shown(FromUtf8(why)));
        PrintLine(ctx.Text(IDS_RACE_WRITTEN) + L" " + Shown(FromLocale8(file.string())) + L" (" +
                  std::to_wstring(race.entries.size()) + L" " + ctx.Text(IDS_RACE_BIRDS) + L")");
    }
    return 0;
}

}  // namespace wing::cli
