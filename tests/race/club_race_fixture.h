#pragma once
// A club race judged in memory for the sheet's tests and benchmark: `birds` birds home to
// lofts 150 to 210 km from the liberation at velocities from 1,100 to 1,500 m/min, rings,
// names, owners and lofts in the sheet's language, every 17th bird short of its loft and
// the last one not judged (its loft cannot be found).

#include <string>
#include <vector>

#include "flight/coordinates.h"
#include "race/judgement.h"
#include "race/race_fixture.h"
#include "resources/string_table.h"

namespace wing::test {

inline RaceJudgement ClubRace(int birds, unsigned langId = LANG_EN_US) {
    const bool chinese = langId != LANG_EN_US;
    const GeoPoint release{50.35, 4.10};
    constexpr std::int64_t kStart = 1746082800;  // 2025-05-01 07:00 UTC, 09:00 in Brussels
    const char* owners[] = {"J. Peeters & Son", "M. Janssens", "Vandenabeele-Dewilde Brothers", "A. Maes"};
    const char* ownersZh[] = {"\u738b\u5927\u660e", "\u9673\u5efa\u570b", "\u6797\u5fd7\u660e\u8207\u5b50",
                              "\u5f35\u570b\u83ef"};
    Race race;
    race.name = chinese ? "\u6625\u5b63\u8cfd \u7b2c 3 \u95dc" : "Spring race 3: Quievrain";
    race.releasePoint = release;
    race.releaseTime = kStart;
    race.zone = "Europe/Brussels";
    std::vector<CLogRecordList> tracks;
    RaceJudgement j;
    for (int i = 0; i < birds; ++i) {
        const GeoPoint loft = Direct(release, 20 + i % 40, 150000 + (i * 9973) % 60000);
        const std::string n = std::to_string(i + 1);
        race.entries.push_back({"BE-2025-" + std::to_string(4100000 + i * 7),
                                (chinese ? "\u85cd\u96e8\u9ede " : "Blue chequer ") + n,
                                chinese ? ownersZh[i % 4] : owners[i % 4],
                                {(chinese ? "\u9d3f\u820d " : "Loft ") + std::to_string(i / 4 + 1), FormatCoordinates(loft)},
                                "bird" + n + ".wing", {}, {}});
        TrackBuilder track(kStart, 60);
        if (i % 17 == 16) track.At(release).To(Direct(release, 20 + i % 40, 100000), 1000);  // came down on the way
        else track.At(release).To(loft, 1100 + (i * 37) % 400);
        tracks.push_back(track.records);
    }
    j.race = race;
    for (int i = 0; i < birds; ++i) {
        const std::size_t e = static_cast<std::size_t>(i);
        if (i + 1 == birds && birds > 1) {
            BirdResult lost;
            lost.entry = e;
            lost.problem = EntryLabel(race, e) + ": the settings have no loft named \"" + race.entries[e].loft.name + "\"";
            j.birds.push_back(lost);
            tracks[e].clear();
            continue;
        }
        j.birds.push_back(JudgeBird(race, e, *ParseCoordinates(race.entries[e].loft.position), tracks[e]));
    }
    RankRace(j, tracks);
    return j;
}

}  // namespace wing::test
