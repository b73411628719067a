#pragma once
// A club or national race of many birds judged from GPX files: `birds` birds in `lofts`
// lofts fanned out north-east of the release, 20 to 60 km away, each bird at its own
// speed, so several birds of one loft arrive and the places of a loft are far apart.

#include <string>

#include "race/judgement.h"
#include "race/race_fixture.h"

namespace wing::test {

constexpr std::int64_t kClubRelease = 1746082800;  // 2025-05-01 07:00 UTC

inline Race MakeClubRace(const TempFolder& folder, int birds, int lofts) {
    static const char* const kOwners[] = {"Janssens", "Peeters", "Maes", "Jacobs", "Mertens", "Willems",
                                          "Claes", "Goossens", "Wouters", "De Smet", "Dubois", "Lambert"};
    const GeoPoint release{50.0, 5.0};
    Race race;
    race.name = "Club race " + std::to_string(birds);
    race.releasePoint = release;
    race.releaseTime = kClubRelease;
    for (int i = 0; i < birds; ++i) {
        const int j = i % lofts;
        const GeoPoint loft = Direct(release, 15 + 60.0 * j / lofts, 20000 + 40000.0 * ((j * 7) % lofts) / lofts);
        const double speed = 800 + (i * 137) % 500;  // m/min: one fix a minute, this far apart
        TrackBuilder track(kClubRelease);
        track.At(release).To(loft, speed).Stay(3);
        const std::string file = "bird" + std::to_string(i) + ".gpx";
        folder.Write(file, GpxOf(track.records));
        const std::string owner = std::string(kOwners[j % 12]) + (j >= 12 ? " " + std::to_string(j / 12 + 1) : "");
        race.entries.push_back({"BE-25-" + std::to_string(4000 + i), "", owner, {"", FormatCoordinates(loft)}, file, {}, {}});
    }
    return race;
}

}  // namespace wing::test
