// How a race is made from the archived flights and any GPX track: "Race..." asks the
// release and each bird's loft and writes the race file into the race folder. Nothing is
// proposed that the program cannot know: without a release point and a liberation typed,
// OK says what is missing and writes nothing. The station's day gets its release from the
// same questions.

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include "framework/qt_test_env.h"
#include "platform/paths.h"
#include "race/dead_time.h"
#include "race/race_file.h"
#include "race/race_fixture.h"
#include "race/station_race.h"
#include "raceview/race_release_dialog.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"
#include "support/accessibility.h"
#include "support/files.h"

namespace wing {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kRelease = 1781327700;  // 2026-06-13 05:15:00 UTC, 07:15 in Brussels

QString Text(unsigned id) {
    std::wstring text;
    LoadLanguageString(1033, id, text);
    return QString::fromStdWString(text);
}

// The log folder (and so the race folder) in a fresh folder for the test's life.
class RaceFolderTest : public ::testing::Test {
protected:
    void SetUp() override { SetLogFolder(dir.Path()); }
    void TearDown() override { SetLogFolder({}); }

    Config Settings() const {
        Config config;
        config.lofts = {{"Home", "50.846667, 4.352500"}, {"Club", "50.9, 4.4"}};
        config.arrivalRadius = 80;
        return config;
    }
    std::vector<ArchiveEntry> Archives() const {
        return {{dir.Path() / "archive" / "WGA" / "1.wing", L"WGA", kRelease + 7200, 900},
                {dir.Path() / "archive" / "WGB" / "1.wing", L"WGB", kRelease + 3600, 800},
                {dir.Path() / "archive" / "WGC" / "1.wing", L"WGC", kRelease + 600, 700}};
    }
    static void Fill(RaceReleaseDialog& d, const char* name, const char* point, const char* time, const char* zone,
                     const char* dead) {
        d.NameEdit().setText(QString::fromUtf8(name));
        d.ReleasePointEdit().setText(QString::fromUtf8(point));
        d.ReleaseTimeEdit().setText(time);
        d.ZoneEdit().setText(zone);
        d.DeadTimeEdit().setText(dead);
    }
    static void Type(RaceReleaseDialog& d, int row, int column, const char* text) {
        d.BirdTable()->item(row, column)->setText(QString::fromUtf8(text));
    }

    test::TempFolder dir;
};

TEST_F(RaceFolderTest, NothingIsProposedAndOkSaysWhatIsMissingUntilItIsTyped) {
    RaceReleaseDialog dialog(Archives(), Settings(), 1033);
    EXPECT_TRUE(dialog.ReleasePointEdit().text().isEmpty());
    EXPECT_TRUE(dialog.ReleaseTimeEdit().text().isEmpty());
    // A hint of the forms, never a position that could pass for one.
    EXPECT_FALSE(dialog.ReleasePointEdit().placeholderText().contains(QRegularExpression("[0-9]")));
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(dialog.BirdTable()->item(row, 2)->text().isEmpty()) << row;  // ring
        EXPECT_TRUE(dialog.BirdTable()->item(row, 3)->text().isEmpty()) << row;  // owner
    }

    dialog.NameEdit().setText("Orléans");
    EXPECT_FALSE(dialog.Save());
    EXPECT_EQ(dialog.Problem(), Text(IDS_RACENEW_POINT_MISSING));
    dialog.ReleasePointEdit().setText("47.902964, 1.909251");
    EXPECT_FALSE(dialog.Save());
    EXPECT_EQ(dialog.Problem(), Text(IDS_RACENEW_TIME_MISSING));
    EXPECT_TRUE(test::FilesUnder(dir.Path()).empty());

    dialog.ReleaseTimeEdit().setText("2026-06-13 07:15");
    dialog.ZoneEdit().setText("Europe/Brussels");
    EXPECT_TRUE(dialog.Save()) << dialog.Problem().toStdString();
    EXPECT_EQ(std::get<Race>(ReadRace(dialog.RaceFile())).releaseTime, kRelease);
}

TEST_F(RaceFolderTest, TheReleaseAndEachBirdsRingOwnerAndLoftAreWrittenAsTheRaceFile) {
    RaceReleaseDialog dialog(Archives(), Settings(), 1033);
    // The release point in degrees and minutes, as the flight window reads it too.
    Fill(dialog, "Orléans", "N47 54.17784 E1 54.55506", "2026-06-13 07:15", "Europe/Brussels", "21:30-05:00");
    ASSERT_NE(dialog.LoftChooser(1), nullptr);
    EXPECT_EQ(dialog.LoftChooser(0)->currentIndex(), 0);  // the settings' first loft
    dialog.LoftChooser(1)->setCurrentIndex(1);
    Type(dialog, 0, 2, " BE-26-1001 ");
    Type(dialog, 0, 3, "Janssens");
    ASSERT_TRUE(dialog.Save()) << dialog.Problem().toStdString();
    EXPECT_EQ(dialog.RaceFile(), dir.Path() / "races" / "Orléans.json");

    auto read = ReadRace(dialog.RaceFile());
    ASSERT_TRUE(std::holds_alternative<Race>(read)) << std::get<std::string>(read);
    const Race& race = std::get<Race>(read);
    EXPECT_EQ(race.name, "Orléans");
    EXPECT_NEAR(race.releasePoint.lat, 47.902964, 1e-6);
    EXPECT_NEAR(race.releasePoint.lon, 1.909251, 1e-6);
    EXPECT_EQ(race.releaseTime, kRelease);  // 07:15 in Brussels's summer time
    EXPECT_EQ(race.zone, "Europe/Brussels");
    EXPECT_EQ(DeadTimeText(race.rules.deadTime), "21:30-05:00");
    EXPECT_EQ(race.rules.arrivalRadiusMetres, 80);
    // No logger's serial number passes for a bird's name.
    const RaceLoft home{"Home", "50.846667, 4.352500"}, club{"Club", "50.9, 4.4"};
    const std::vector<RaceEntry> expected{{"BE-26-1001", "", "Janssens", home, Archives()[0].path, {}, {}},
                                          {"", "", "", club, Archives()[1].path, {}, {}},
                                          {"", "", "", home, Archives()[2].path, {}, {}}};
    EXPECT_EQ(race.entries, expected);
}

TEST_F(RaceFolderTest, FieldsThatDescribeNoRaceWriteNothingAndSayWhy) {
    const struct {
        const char* what;
        const char* name;
        const char* point;
        const char* time;
        const char* zone;
        const char* dead;
        unsigned says;
    } cases[] = {
        {"no name", "  ", "47.9, 1.9", "2026-06-13 07:15", "Europe/Brussels", "", IDS_RACEOPEN_NAME_MISSING},
        {"no position typed", "A", "  ", "2026-06-13 07:15", "Europe/Brussels", "", IDS_RACENEW_POINT_MISSING},
        {"no position", "A", "47.9 north", "2026-06-13 07:15", "Europe/Brussels", "", IDS_FLIGHT_BAD_POSITION},
        {"off the globe", "A", "95, 200", "2026-06-13 07:15", "Europe/Brussels", "", IDS_FLIGHT_BAD_POSITION},
        {"unknown zone", "A", "47.9, 1.9", "2026-06-13 07:15", "Europe/Nowhere", "", IDS_RACEOPEN_ZONE_BAD},
        {"no time typed", "A", "47.9, 1.9", " ", "Europe/Brussels", "", IDS_RACENEW_TIME_MISSING},
        {"not a time", "A", "47.9, 1.9", "7.15 am", "Europe/Brussels", "", IDS_RACENEW_TIME_BAD},
        {"no such day", "A", "47.9, 1.9", "2026-02-30 07:15", "Europe/Brussels", "", IDS_RACENEW_TIME_BAD},
        {"clocks skipped it", "A", "47.9, 1.9", "2026-03-29 02:30", "Europe/Brussels", "", IDS_RACEOPEN_TIME_BAD},
        {"clocks showed it twice", "A", "47.9, 1.9", "2026-10-25 02:30", "Europe/Brussels", "", IDS_RACEOPEN_TIME_BAD},
        {"bad dead time", "A", "47.9, 1.9", "2026-06-13 07:15", "Europe/Brussels", "21:30", IDS_RACEOPEN_DEAD_BAD},
    };
    for (const auto& c : cases) {
        RaceReleaseDialog dialog(Archives(), Settings(), 1033);
        Fill(dialog, c.name, c.point, c.time, c.zone, c.dead);
        EXPECT_FALSE(dialog.Save()) << c.what;
        EXPECT_TRUE(dialog.Problem().startsWith(Text(c.says))) << c.what << ": " << dialog.Problem().toStdString();
        EXPECT_TRUE(test::FilesUnder(dir.Path()).empty()) << c.what;
    }

    // Without a loft in the settings no bird has one to fly to.
    Config noLoft = Settings();
    noLoft.lofts.clear();
    RaceReleaseDialog dialog(Archives(), noLoft, 1033);
    Fill(dialog, "A", "47.9, 1.9", "2026-06-13 07:15", "Europe/Brussels", "");
    EXPECT_FALSE(dialog.Save());
    EXPECT_EQ(dialog.Problem(), Text(IDS_RACEOPEN_NO_LOFT));
    EXPECT_TRUE(test::FilesUnder(dir.Path()).empty());
}

// A GPX file from another logger is a bird like an archive; a file that is no track is
// named and left out, and one added twice is one bird.
TEST_F(RaceFolderTest, GpxTracksAreAddedAndAFileThatIsNoTrackIsNamedAndLeftOut) {
    test::TrackBuilder flown(kRelease);
    flown.At({47.9, 1.9}).To({48.0, 2.0}, 1000).Stay(3);
    const fs::path gpx = dir.Write("other-logger.gpx", test::GpxOf(flown.records));
    const fs::path notes = dir.Write("notes.gpx", "<gpx><trk>no points</trk></gpx>");

    RaceReleaseDialog dialog({Archives()[0]}, Settings(), 1033);
    EXPECT_FALSE(dialog.AddTracks({gpx, notes, gpx}));
    EXPECT_TRUE(dialog.Problem().startsWith(Text(IDS_RACENEW_NOT_READ))) << dialog.Problem().toStdString();
    EXPECT_TRUE(dialog.Problem().contains("notes.gpx"));
    ASSERT_EQ(dialog.BirdTable()->rowCount(), 2);
    EXPECT_EQ(dialog.BirdTable()->item(1, 0)->text(), "other-logger.gpx");
    EXPECT_TRUE(dialog.AddTracks({gpx}));  // there already: nothing to say
    EXPECT_EQ(dialog.BirdTable()->rowCount(), 2);

    Fill(dialog, "Mixed", "47.9, 1.9", "2026-06-13 07:15", "Europe/Brussels", "");
    Type(dialog, 1, 2, "NL-26-777");
    ASSERT_TRUE(dialog.Save()) << dialog.Problem().toStdString();
    const Race race = std::get<Race>(ReadRace(dialog.RaceFile()));
    ASSERT_EQ(race.entries.size(), 2u);
    EXPECT_EQ(race.entries[0].track, Archives()[0].path);
    EXPECT_EQ(race.entries[1].track, gpx);
    EXPECT_EQ(race.entries[1].ring, "NL-26-777");
    EXPECT_EQ(race.entries[1].loft, (RaceLoft{"Home", "50.846667, 4.352500"}));
}

// The club file knows the birds by the loggers they wore: ring, name, owner and the
// owner's loft are filled in, to be corrected if need be; a logger it does not know keeps
// the settings' loft and an empty ring.
TEST_F(RaceFolderTest, TheClubFileFillsRingOwnerAndLoftByTheLoggersSerial) {
    dir.Write("club.json", R"({"version": 1, "members": [
        {"name": "J. Peeters", "loft": "N50 50.800 E4 21.150",
         "birds": [{"ring": "BE-2026-1234567", "name": "Blue", "logger": "wga"}]},
        {"name": "M. Claes", "loft": "50.85, 4.36", "birds": [{"ring": "BE-2026-7654321", "logger": "WGC"}]}]})");
    RaceReleaseDialog dialog(Archives(), Settings(), 1033);
    EXPECT_EQ(dialog.Problem(), QString());
    QTableWidget& table = *dialog.BirdTable();
    EXPECT_EQ(table.item(0, 2)->text(), "BE-2026-1234567");
    EXPECT_EQ(table.item(0, 3)->text(), "J. Peeters");
    EXPECT_EQ(dialog.LoftChooser(0)->currentText(), "J. Peeters");
    EXPECT_EQ(table.item(1, 2)->text(), "");
    EXPECT_EQ(dialog.LoftChooser(1)->currentText(), "Home");
    Type(dialog, 2, 3, "M. Claes-Janssens");  // corrected by hand

    Fill(dialog, "Club", "47.9, 1.9", "2026-06-13 07:15", "Europe/Brussels", "");
    ASSERT_TRUE(dialog.Save()) << dialog.Problem().toStdString();
    const Race race = std::get<Race>(ReadRace(dialog.RaceFile()));
    const std::vector<RaceEntry> expected{
        {"BE-2026-1234567", "Blue", "J. Peeters", {"", "N50 50.800 E4 21.150"}, Archives()[0].path, {}, {}},
        {"", "", "", {"Home", "50.846667, 4.352500"}, Archives()[1].path, {}, {}},
        {"BE-2026-7654321", "", "M. Claes-Janssens", {"", "50.85, 4.36"}, Archives()[2].path, {}, {}}};
    EXPECT_EQ(race.entries, expected);

    // The station's day: its birds likewise, the others to the settings' first loft.
    const fs::path day = dir.Path() / "races" / "station-2026-06-13.json";
    RaceReleaseDialog station(day, {Archives()[0], Archives()[1]}, Settings(), 1033);
    Fill(station, "Saturday", "47.9, 1.9", "2026-06-13 07:15", "Europe/Brussels", "");
    ASSERT_TRUE(station.Save()) << station.Problem().toStdString();
    const Race stationRace = std::get<Race>(ReadRace(day));
    ASSERT_EQ(stationRace.entries.size(), 2u);
    EXPECT_EQ(stationRace.entries[0], expected[0]);
    EXPECT_EQ(stationRace.entries[1].loft, expected[1].loft);
}

TEST_F(RaceFolderTest, AClubFileThatDoesNotReadIsSaidAtOnce) {
    dir.Write("club.json", R"({"members": [{"name": "J. Peeters", "loft": "north of here"}]})");
    RaceReleaseDialog dialog(Archives(), Settings(), 1033);
    EXPECT_TRUE(dialog.Problem().startsWith(Text(IDS_CLUB_CANNOT_READ))) << dialog.Problem().toStdString();
    EXPECT_TRUE(dialog.Problem().contains("north of here")) << dialog.Problem().toStdString();
}

// The table is as wide as its columns, whatever the number of birds: a club's forty
// loggers make no wider a dialog than one does.
TEST_F(RaceFolderTest, TheBirdTableIsAsWideAsItsColumnsHoweverManyBirds) {
    std::vector<ArchiveEntry> many;
    for (int i = 0; i < 40; ++i) many.push_back({dir.Path() / ("WG" + std::to_string(10 + i) + ".wing"), L"WG" + std::to_wstring(10 + i), kRelease, 10});
    RaceReleaseDialog one({many[0]}, Settings(), 1033), forty(many, Settings(), 1033);
    EXPECT_EQ(forty.BirdTable()->minimumWidth(), one.BirdTable()->minimumWidth());
}

TEST_F(RaceFolderTest, AddTracksAsksInADialogOfItsOwn) {
    RaceReleaseDialog dialog(Archives(), Settings(), 1033);
    dialog.show();
    ASSERT_NE(dialog.AddTracksButton(), nullptr);
    dialog.AddTracksButton()->click();
    auto* files = dialog.findChild<QFileDialog*>();
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->isVisible());
    EXPECT_EQ(files->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(files->nameFilters().join(";").contains("*.gpx"));
    files->reject();
}

TEST_F(RaceFolderTest, ARaceOfTheSameNameIsNeverReplaced) {
    RaceReleaseDialog first(Archives(), Settings(), 1033);
    Fill(first, "Spring", "47.9, 1.9", "2026-06-13 07:15", "Europe/Brussels", "");
    ASSERT_TRUE(first.Save());
    const std::string before = test::ReadWhole(first.RaceFile());

    RaceReleaseDialog second({Archives()[0]}, Settings(), 1033);
    Fill(second, "Spring", "48, 2", "2026-06-14 07:15", "Europe/Brussels", "");
    EXPECT_FALSE(second.Save());
    EXPECT_TRUE(second.Problem().startsWith(Text(IDS_RACEOPEN_EXISTS))) << second.Problem().toStdString();
    EXPECT_EQ(test::ReadWhole(first.RaceFile()), before);
}

TEST_F(RaceFolderTest, TheStationsReleaseGathersTheDaysBirdsAndIsShownAgainToBeCorrected) {
    const fs::path day = dir.Path() / "races" / "station-2026-06-13.json";
    {
        RaceReleaseDialog dialog(day, {Archives()[2]}, Settings(), 1033);
        EXPECT_EQ(dialog.NameEdit().text(), "station-2026-06-13");
        EXPECT_TRUE(dialog.ReleaseTimeEdit().text().isEmpty());
        Fill(dialog, "Saturday", "47.902964, 1.909251", "2026-06-13 07:15", "Europe/Brussels", "sun:60");
        ASSERT_TRUE(dialog.Save()) << dialog.Problem().toStdString();
    }
    const Race race = std::get<Race>(ReadRace(day));
    EXPECT_EQ(race.releaseTime, kRelease);
    ASSERT_EQ(race.entries.size(), 1u);
    EXPECT_EQ(race.entries[0].track, Archives()[2].path);
    EXPECT_EQ(race.entries[0].loft, (RaceLoft{"Home", "50.846667, 4.352500"}));

    RaceReleaseDialog again(day, {Archives()[2], Archives()[1]}, Settings(), 1033);
    EXPECT_EQ(again.NameEdit().text(), "Saturday");
    EXPECT_EQ(again.ReleaseTimeEdit().text(), "2026-06-13 07:15");
    EXPECT_EQ(again.ZoneEdit().text(), "Europe/Brussels");
    EXPECT_EQ(again.DeadTimeEdit().text(), "sun:60");
    again.ReleaseTimeEdit().setText("2026-06-13 07:30:20");
    ASSERT_TRUE(again.Save());
    const Race corrected = std::get<Race>(ReadRace(day));
    EXPECT_EQ(corrected.releaseTime, kRelease + 920);
    ASSERT_EQ(corrected.entries.size(), 2u);
    EXPECT_EQ(corrected.entries[1].track, Archives()[1].path);
    RaceReleaseDialog third(day, {}, Settings(), 1033);
    EXPECT_EQ(third.ReleaseTimeEdit().text(), "2026-06-13 07:30:20");  // the seconds kept
}

// What a screen reader says of the race's questions, in each language: every control has
// its role and name.
TEST(RaceReleaseAccessibility, EveryControlIsNamedInEachLanguage) {
    Config config;
    config.lofts = {{"Home", "24.1, 120.6"}};
    const std::vector<ArchiveEntry> birds{{"/nonexistent/a.wing", L"WGA", 1430524800, 10}};
    for (unsigned lang : {1033u, 1028u, 2052u}) {
        int checked = 0;
        RaceReleaseDialog dialog(birds, config, lang);
        dialog.show();
        EXPECT_TRUE(test::EveryControlIsNamed(&dialog, &checked)) << lang;
        EXPECT_GE(checked, 10) << lang;  // five fields, the table, its loft chooser, Add tracks, OK and Cancel
        RaceReleaseDialog station("/nonexistent/station-2015-05-02.json", birds, config, lang);
        station.show();
        EXPECT_TRUE(test::EveryControlIsNamed(&station, &checked)) << lang;
        EXPECT_GE(checked, 7) << lang;
    }
}

}  // namespace
}  // namespace wing
