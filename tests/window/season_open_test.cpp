// The main window's seasons: "Open Season..." beside "Open Race..." in the Flights list, a
// season file opened in its window, and one that cannot be judged said in a box that names
// it, with no window left half shown.

#include <QPushButton>

#include "flightview/flight_list.h"
#include "raceview/parts_season_fixture.h"
#include "raceview/season_window.h"
#include "resources/string_ids.h"
#include "window/controller_fixture.h"

namespace wing {
namespace {

class SeasonOpen : public test::MainDialogFixture {};

TEST_F(SeasonOpen, TheFlightsListOffersItBesideOpenRace) {
    FlightList list(ArchiveListing{}, LANG_EN_US, [](const std::filesystem::path&) {});
    int races = 0, seasons = 0;
    list.SetRaceActions([](std::vector<ArchiveEntry>) {}, [&] { ++races; }, [&] { ++seasons; });
    ASSERT_NE(list.OpenSeasonButton(), nullptr);
    EXPECT_EQ(list.OpenSeasonButton()->text().toStdWString(), Str(LANG_EN_US, IDS_SEASONWIN_OPEN));
    list.OpenSeasonButton()->click();
    EXPECT_EQ(seasons, 1);
    EXPECT_EQ(races, 0);
}

TEST_F(SeasonOpen, ASeasonOpensInItsWindowAndABadOneIsSaidInABox) {
    test::IniValues v;
    CWingUtilityDlg& main = Open(v);
    test::TempFolder folder;
    const auto good = test::MakePartsSeason(folder);
    main.OpenSeason(good);
    auto* season = qobject_cast<SeasonWindow*>(main.SeasonView());
    ASSERT_NE(season, nullptr);
    EXPECT_TRUE(season->isVisible());
    EXPECT_EQ(season->Standings().file, good);
    EXPECT_EQ(boxes.Count(), 0u);

    std::filesystem::remove(folder.Path() / "second.json");
    main.OpenSeason(good);
    ASSERT_EQ(boxes.Count(), 1u);
    const std::wstring said = boxes.Requests().front().text;
    EXPECT_NE(said.find(Str(LANG_EN_US, IDS_SEASON_CANNOT_JUDGE)), std::wstring::npos);
    EXPECT_NE(said.find(L"second.json"), std::wstring::npos);
    // The season shown before stays as it was.
    EXPECT_EQ(main.SeasonView(), season);
}

}  // namespace
}  // namespace wing
