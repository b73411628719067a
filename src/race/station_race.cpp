/*
 * Keeps one club station's race file per local day. StationRaceFile names the file after that day,
 * and ArchivesOfDay picks that day's downloads, oldest first. LoggerBird turns one logger read
 * into a RaceEntry, filled from the club's records when the club knows the logger.
 * SetStationRelease and AddStationBird read the file, add only the birds whose track file is not
 * in it yet, and write it back. An entry is identified only by its track path, resolved against
 * the race file's folder and normalized.
 */
#include "race/station_race.h"

#include <algorithm>
#include <variant>

#include "platform/text.h"
#include "race/race_file.h"

namespace wing {
namespace {

namespace fs = std::filesystem;

// The same "%Y-%m-%d" key in the same zone names the file and filters the archives, so the two
// always agree on which day a download belongs to.
std::string DayText(std::int64_t utc, const TimeZone& zone) { return zone.Format(utc, "%Y-%m-%d"); }

// The track as one file, wherever the entry names it from.
fs::path TrackFile(const RaceEntry& entry, const fs::path& raceFile) {
    // A relative track is taken from the race file's folder. lexically_normal makes
    // "tracks/../a.json" and "a.json" compare equal.
    const fs::path track = entry.track.is_relative() ? raceFile.parent_path() / entry.track : entry.track;
    return fs::absolute(track).lexically_normal();
}

bool HasTrack(const Race& race, const RaceEntry& bird, const fs::path& raceFile) {
    const fs::path wanted = TrackFile(bird, raceFile);
    return std::any_of(race.entries.begin(), race.entries.end(),
                       [&](const RaceEntry& e) { return TrackFile(e, raceFile) == wanted; });
}

// Each bird is checked against entries that already include the birds added before it, so a
// repeated track in `birds` is added only once.
void AddNew(Race& race, const std::vector<RaceEntry>& birds, const fs::path& raceFile) {
    for (const RaceEntry& bird : birds)
        if (!HasTrack(race, bird, raceFile)) race.entries.push_back(bird);
}

}  // namespace

fs::path StationRaceFile(const fs::path& folder, std::int64_t utc, const TimeZone& zone) {
    return folder / ("station-" + DayText(utc, zone) + ".json");
}

// stable_sort keeps the listing's own order for archives with the same download time.
std::vector<ArchiveEntry> ArchivesOfDay(const ArchiveListing& listing, std::int64_t utc, const TimeZone& zone) {
    const std::string day = DayText(utc, zone);
    std::vector<ArchiveEntry> out;
    for (const ArchiveEntry& entry : listing.entries)
        if (DayText(entry.downloadedUtc, zone) == day) out.push_back(entry);
    std::stable_sort(out.begin(), out.end(),
                     [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.downloadedUtc < b.downloadedUtc; });
    return out;
}

RaceEntry LoggerBird(const std::wstring& serial, const fs::path& archive, const RaceLoft& loft, const fs::path& raceFile,
                     const Club* club) {
    RaceEntry entry;
    entry.track = RaceTrackPath(archive, raceFile);
    // Without a club, or with a logger the club does not know, the ring and owner stay empty and
    // the serial becomes the name.
    const auto known = club ? FindBirdByLogger(*club, ToUtf8(serial)) : std::nullopt;
    if (!known) {
        entry.name = ToUtf8(serial);
        entry.loft = loft;
        return entry;
    }
    entry.ring = known->bird->ring;
    entry.name = known->bird->name;
    entry.owner = known->member->name;
    // The member's loft, when set, replaces the `loft` passed in.
    entry.loft = known->member->loft.empty() ? loft : RaceLoft{"", known->member->loft};
    return entry;
}

std::string SetStationRelease(const fs::path& raceFile, const Race& release, const std::vector<RaceEntry>& birds) {
    Race race;
    std::error_code ec;
    // A missing file starts an empty race. The error code keeps a status failure from throwing.
    if (fs::exists(fs::symlink_status(raceFile, ec))) {
        auto read = ReadRace(raceFile);
        // A day's race that no longer reads is not written over: its birds would be lost.
        if (const auto* why = std::get_if<std::string>(&read)) return *why;
        race = std::move(std::get<Race>(read));
    }
    // Only the release fields are replaced; the existing entries stay as they were before the new
    // birds are added.
    race.name = release.name;
    race.releasePoint = release.releasePoint;
    race.releaseTime = release.releaseTime;
    race.zone = release.zone;
    race.rules = release.rules;
    AddNew(race, birds, raceFile);
    return WriteRace(race, raceFile);
}

std::string AddStationBird(const fs::path& raceFile, const RaceEntry& bird) {
    auto read = ReadRace(raceFile);
    if (const auto* why = std::get_if<std::string>(&read)) return *why;
    Race& race = std::get<Race>(read);
    // A bird that is already present returns success without writing the file.
    if (HasTrack(race, bird, raceFile)) return {};
    race.entries.push_back(bird);
    return WriteRace(race, raceFile);
}

}  // namespace wing
