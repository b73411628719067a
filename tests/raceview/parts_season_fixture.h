#pragma once
// A season of two races of the parts race's birds, judged from their GPX files: in the
// second SLOW stays home and the file lists the others the other way round, so each bird
// is another entry of that race's file than of the first's. Its championships: speed (each
// bird that arrived), the lofts by points and an ace by points.

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "race/race_file.h"
#include "raceview/race_parts_fixture.h"

namespace wing::test {

inline std::filesystem::path MakePartsSeason(const TempFolder& folder) {
    const PartsRace first = MakePartsRace(folder);
    Race second = first.race;
    second.name = "Parts race 2";
    second.entries.erase(second.entries.begin() + 2);
    std::reverse(second.entries.begin(), second.entries.end());
    const std::string wroteFirst = WriteRace(first.race, folder.Path() / "first.json");
    const std::string wroteSecond = WriteRace(second, folder.Path() / "second.json");
    if (!wroteFirst.empty() || !wroteSecond.empty()) ADD_FAILURE() << wroteFirst << wroteSecond;
    return folder.Write("season.json", R"({"version": 1, "name": "Spring 2025", "races": ["first.json", "second.json"],
  "championships": [
    {"name": "Fastest bird", "kind": "speed"},
    {"name": "Loft", "kind": "loft", "by": "points"},
    {"name": "Ace by points", "kind": "ace", "by": "points", "best": 2}
  ]})");
}

}  // namespace wing::test
