// The club file: what is written reads back, unknown keys survive a rewrite, bad values are
// refused naming the member, bird and key; members and birds are found as people type them;
// and a race entry that names only its owner is judged at that member's loft.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "race/club.h"
#include "race/judgement.h"
#include "race/race_file.h"
#include "race/race_fixture.h"
#include "race/ring.h"
#include "support/files.h"

namespace wing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

Club SampleClub() {
    Club club;
    club.name = "De Snelle Duif";
    club.members.push_back({"J. Peeters", "50.846667, 4.352500",
                            {{"BE-2025-1234567", "Blue", "WG1507A0042"}, {"BE-2025-1234568", "", ""}}});
    club.members.push_back({"陳建國", "N50 51.000 E4 21.150", {}});
    return club;
}

std::string Refusal(const std::string& text) {
    auto club = DecodeClub(text);
    const auto* why = std::get_if<std::string>(&club);
    return why != nullptr ? *why : std::string("(read)");
}

// A minimal valid file with `patch` (a JSON merge patch) applied.
std::string Patched(const json& patch) {
    json doc = {{"members", {{{"name", "A"}, {"loft", "50.85, 4.35"}}}}};
    doc.merge_patch(patch);
    return doc.dump();
}

TEST(ClubFile, WrittenClubReadsBackAndKeepsUnknownKeys) {
    test::TempFolder dir;
    const fs::path path = dir.Path() / "log" / "club.json";  // the folder is made
    ASSERT_EQ(WriteClub(SampleClub(), path), "");
    auto read = ReadClub(path);
    ASSERT_TRUE(std::holds_alternative<Club>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<Club>(read).name, "De Snelle Duif");
    EXPECT_EQ(std::get<Club>(read).members, SampleClub().members);
    const json doc = json::parse(test::ReadWhole(path));
    EXPECT_FALSE(doc["members"][0]["birds"][1].contains("logger"));  // an empty optional value is left out
    EXPECT_FALSE(doc["members"][1].contains("birds"));
    EXPECT_EQ(test::FilesUnder(dir.Path()).size(), 1u);

    // A secretary's notes at every level survive the tool changing a loft.
    json withNotes = doc;
    withNotes["treasurer"] = "M. Claes";
    withNotes["members"][0]["phone"] = "+32 2 000 00 00";
    withNotes["members"][0]["birds"][0]["colour"] = "blue chequer";
    auto club = DecodeClub(withNotes.dump());
    ASSERT_TRUE(std::holds_alternative<Club>(club)) << std::get<std::string>(club);
    std::get<Club>(club).members[0].loft = "50.85, 4.36";
    ASSERT_EQ(WriteClub(std::get<Club>(club), path), "");
    const json back = json::parse(test::ReadWhole(path));
    EXPECT_EQ(back["treasurer"], "M. Claes");
    EXPECT_EQ(back["members"][0]["phone"], "+32 2 000 00 00");
    EXPECT_EQ(back["members"][0]["birds"][0]["colour"], "blue chequer");
    EXPECT_EQ(back["members"][0]["loft"], "50.85, 4.36");
}

TEST(ClubFile, BadValuesAreRefusedNamingWhereTheyAre) {
    const json bird = {{"ring", "BE-1"}, {"logger", "WG1"}};
    struct Case {
        std::string text;
        std::vector<std::string> said;
    } cases[] = {
        {"{\"members\": [", {"not a JSON document"}},
        {Patched({{"version", 2}}), {"version", "newer"}},
        {Patched({{"members", nullptr}}), {"members: missing"}},
        {Patched({{"members", {{{"loft", "50, 4"}}}}}), {"member 1: name: missing"}},
        {Patched({{"members", {{{"name", "  "}, {"loft", "50, 4"}}}}}), {"member 1: name: is empty"}},
        {Patched({{"members", {{{"name", "A"}}}}}), {"member 1 (A): loft: missing"}},
        {Patched({{"members", {{{"name", "A"}, {"loft", "50.84, 4.35 E"}}}}}), {"member 1 (A): loft: not a position", "4.35 E"}},
        {Patched({{"members", {{{"name", "A"}, {"loft", "50, 4"}, {"birds", {{{"name", "Blue"}}}}}}}}),
         {"member 1 (A): bird 1: ring: missing"}},
        {Patched({{"members", {{{"name", "A"}, {"loft", "50, 4"}, {"birds", {{{"ring", 7}}}}}}}}),
         {"member 1 (A): bird 1: ring: must be text"}},
        {Patched({{"members", {{{"name", "A"}, {"loft", "50, 4"}, {"birds", "BE-1"}}}}}), {"member 1 (A): birds: must be a list"}},
        // Two members of one name, one ring or one logger twice: a look-up would answer one of two.
        {Patched({{"members", {{{"name", "J. Peeters"}, {"loft", "50, 4"}}, {{"name", " j. peeters"}, {"loft", "51, 4"}}}}}),
         {"member 2 ( j. peeters): the name of member 1 (J. Peeters) again"}},
        {Patched({{"members", {{{"name", "A"}, {"loft", "50, 4"}, {"birds", {bird}}},
                               {{"name", "B"}, {"loft", "51, 4"}, {"birds", {{{"ring", "be 1"}}}}}}}}),
         {"member 2 (B): bird 1 (ring be 1): the ring of member 1 (A): bird 1 (ring BE-1) again"}},
        {Patched({{"members", {{{"name", "A"}, {"loft", "50, 4"}, {"birds", {bird, {{"ring", "BE-2"}, {"logger", "wg1"}}}}}}}}),
         {"member 1 (A): bird 2 (ring BE-2): logger: the logger of member 1 (A): bird 1 (ring BE-1) again"}},
        // The strict reader names the place in the club's own terms.
        {R"({"members": [{"name": "A", "loft": "50, 4"}, {"name": "B", "name": "C"}]})",
         {"member 2: the key \"name\" is given twice"}},
        {R"({"members": [{"name": "A", "loft": "50, 4", "birds": [{"ring": "1", "ring": "2"}]}]})",
         {"member 1: bird 1: the key \"ring\" is given twice"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string why = Refusal(c.text);
        for (const auto& part : c.said) EXPECT_NE(why.find(part), std::string::npos) << why;
    }
}

TEST(ClubFile, FindsMembersAndBirdsAsPeopleTypeThem) {
    const Club club = SampleClub();
    EXPECT_EQ(FindMember(club, "  j. PEETERS "), &club.members[0]);
    EXPECT_EQ(FindMember(club, "陳建國"), &club.members[1]);
    EXPECT_EQ(FindMember(club, "J. Peeter"), nullptr);
    EXPECT_EQ(FindMember(club, ""), nullptr);

    const auto byLogger = FindBirdByLogger(club, " wg1507a0042");
    ASSERT_TRUE(byLogger);
    EXPECT_EQ(byLogger->member, &club.members[0]);
    EXPECT_EQ(byLogger->bird->ring, "BE-2025-1234567");
    EXPECT_FALSE(FindBirdByLogger(club, ""));  // a bird without a logger is not found by "no logger"
    EXPECT_FALSE(FindBirdByLogger(club, "WG1507A0043"));

    const auto byRing = FindBirdByRing(club, "be 2025 1234568");
    ASSERT_TRUE(byRing);
    EXPECT_EQ(byRing->bird, &club.members[0].birds[1]);
    EXPECT_FALSE(FindBirdByRing(club, "BE-2025-123456"));
    EXPECT_TRUE(SameRing("BE-2025-1234567", "be20251234567"));
    EXPECT_FALSE(SameRing("BE-2025-1234567", "BE-2025-1234568"));
}

TEST(ClubFile, TheClubOfARunIsTheOneNamedOrNone) {
    test::TempFolder dir;
    const ClubChoice missing = ClubForRun(dir.Path() / "club.json");
    EXPECT_FALSE(missing.club);
    EXPECT_NE(missing.error.find("club.json"), std::string::npos) << missing.error;

    const fs::path bad = dir.Write("bad.json", Patched({{"members", {{{"name", "A"}}}}}));
    const ClubChoice refused = ClubForRun(bad);
    EXPECT_FALSE(refused.club);
    EXPECT_NE(refused.error.find("bad.json: member 1 (A): loft: missing"), std::string::npos) << refused.error;

    const fs::path good = dir.Write("good.json", Patched(json::object()));
    const ClubChoice chosen = ClubForRun(good);
    ASSERT_TRUE(chosen.club) << chosen.error;
    EXPECT_EQ(chosen.file, good);
    EXPECT_EQ(chosen.club->members.at(0).name, "A");
}

// An entry that names only its owner flies to the owner's loft: the same figures as an
// entry that gives that loft's position. Without the member, or a club, the bird is not
// judged and says why; the others are.
TEST(ClubFile, AnOwnerWithoutALoftFliesToTheMembersLoft) {
    constexpr std::int64_t kRelease = 1781327700;
    test::TempFolder folder;
    const GeoPoint release{50.0, 5.0};
    const GeoPoint loft = test::Direct(release, 10, 42000);
    test::TrackBuilder track(kRelease - 120);
    track.At(release).Stay(1).To(loft, 1000).Stay(3);
    folder.Write("bird.gpx", test::GpxOf(track.records));
    folder.Write("twin.gpx", test::GpxOf(track.records));
    folder.Write("stranger.gpx", test::GpxOf(track.records));

    Club club;
    club.members.push_back({"J. Peeters", FormatCoordinates(loft), {}});
    Race race = test::OneBirdRace(release, kRelease, "BY-POSITION");
    race.entries[0] = {"BY-POSITION", "", "", {"", FormatCoordinates(loft)}, "bird.gpx", {}, {}};
    race.entries.push_back({"BY-OWNER", "", " j. peeters", {}, "twin.gpx", {}, {}});
    race.entries.push_back({"STRANGER", "", "M. Claes", {}, "stranger.gpx", {}, {}});

    auto birdOf = [](const RaceJudgement& j, std::size_t entry) {
        return *std::find_if(j.birds.begin(), j.birds.end(), [&](const BirdResult& b) { return b.entry == entry; });
    };
    const RaceJudgement j = JudgeRace(race, {}, folder.Path(), nullptr, &club);
    ASSERT_EQ(j.birds.size(), 3u);
    const BirdResult byPosition = birdOf(j, 0), byOwner = birdOf(j, 1), stranger = birdOf(j, 2);
    ASSERT_TRUE(byPosition.problem.empty()) << byPosition.problem;
    ASSERT_TRUE(byOwner.problem.empty()) << byOwner.problem;
    EXPECT_TRUE(byOwner.arrived);
    EXPECT_EQ(byOwner.distanceMetres, byPosition.distanceMetres);
    EXPECT_EQ(byOwner.velocityMetresPerMinute, byPosition.velocityMetresPerMinute);
    EXPECT_EQ(stranger.problem, "entry 3 (ring STRANGER, stranger.gpx): it names no loft, and the club file has no member \"M. Claes\"");

    const BirdResult noClub = birdOf(JudgeRace(race, {}, folder.Path()), 1);
    EXPECT_NE(noClub.problem.find("no club file"), std::string::npos) << noClub.problem;
}

// Such an entry is kept in the race file as it is: an owner and no loft.
TEST(ClubFile, ARaceEntryMayNameAnOwnerInsteadOfALoft) {
    test::TempFolder dir;
    Race race = test::OneBirdRace({50.0, 5.0}, 1781327700, "BE-1");
    race.entries[0].owner = "J. Peeters";
    const fs::path path = dir.Path() / "race.json";
    ASSERT_EQ(WriteRace(race, path), "");
    const json doc = json::parse(test::ReadWhole(path));
    EXPECT_FALSE(doc["entries"][0].contains("loft"));
    auto back = ReadRace(path);
    ASSERT_TRUE(std::holds_alternative<Race>(back)) << std::get<std::string>(back);
    EXPECT_EQ(std::get<Race>(back).entries, race.entries);
    race.entries[0].owner.clear();  // no loft and no owner: nowhere to fly to
    const std::string why = WriteRace(race, path);
    EXPECT_NE(why.find("entry 1 (ring BE-1): loft: needs a name or a position"), std::string::npos) << why;
}

}  // namespace
}  // namespace wing
