// The Flights list's race buttons: several flights chosen make a race, "Open Race..." asks
// for a race file, and a screen reader names every control in each language.

#include <QListWidget>
#include <QPushButton>

#include "flightview/flight_list.h"
#include "framework/qt_test_env.h"
#include "support/accessibility.h"

namespace wing {
namespace {

namespace fs = std::filesystem;

std::vector<ArchiveEntry> Archives() {
    return {{"/nonexistent/archive/WGA/1.wing", L"WGA", 1781335000, 900},
            {"/nonexistent/archive/WGB/1.wing", L"WGB", 1781331400, 800},
            {"/nonexistent/archive/WGC/1.wing", L"WGC", 1781328300, 700}};
}

TEST(FlightListRace, TheFlightsChosenInTheListMakeTheRace) {
    ArchiveListing listing;
    listing.entries = Archives();
    FlightList list(listing, 1033, [](const fs::path&) {});
    std::vector<ArchiveEntry> raced;
    int opened = 0;
    list.SetRaceActions([&](std::vector<ArchiveEntry> birds) { raced = std::move(birds); }, [&] { ++opened; });
    ASSERT_NE(list.RaceButton(), nullptr);
    list.List().clearSelection();
    EXPECT_FALSE(list.RaceButton()->isEnabled());  // a race of no bird is not offered

    list.List().item(2)->setSelected(true);
    list.List().item(0)->setSelected(true);
    ASSERT_TRUE(list.RaceButton()->isEnabled());
    list.RaceButton()->click();
    ASSERT_EQ(raced.size(), 2u);
    EXPECT_EQ(raced[0].path, Archives()[0].path);  // in the list's order
    EXPECT_EQ(raced[1].path, Archives()[2].path);
    EXPECT_EQ(opened, 0);
    list.OpenRaceButton()->click();
    EXPECT_EQ(opened, 1);
}

TEST(FlightListRace, EveryControlIsNamedInEachLanguage) {
    ArchiveListing listing;
    listing.entries = {Archives()[0]};
    for (unsigned lang : {1033u, 1028u, 2052u}) {
        int checked = 0;
        FlightList list(listing, lang, [](const fs::path&) {});
        list.SetRaceActions([](std::vector<ArchiveEntry>) {}, [] {});
        list.show();
        EXPECT_TRUE(test::EveryControlIsNamed(&list, &checked)) << lang;
        EXPECT_GE(checked, 5) << lang;  // the list, Open, Close, Race... and Open Race...
    }
}

}  // namespace
}  // namespace wing
