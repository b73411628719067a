// The settings window as a user works it: fields changed, OK pressed, the user's file
// read back; Cancel and refused input write nothing; every control is named for
// assistive technology.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>

#include <sys/stat.h>

#include <fstream>

#include "framework/qt_test_env.h"
#include "platform/paths.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"
#include "settings/config_writer.h"
#include "settings/settings_test_env.h"
#include "settingsview/settings_window.h"
#include "support/accessibility.h"
#include "support/files.h"
#include "support/modal.h"
#include "support/temp_config.h"

WING_QT_TEST_ENVIRONMENT();

namespace fs = std::filesystem;

namespace wing {
namespace {

// A settings file as the package ships one, with a line of the user's own.
constexpr const char* kSystemIni =
    "; the club's defaults\n"
    "[Mode]\nCompetition=1\n"
    "[Power]\n; tenths of a volt\nThreshold=40\n"
    "[Language]\nLanguageByOS=1\n"
    "[NTP]\nNTP=0\n;Server=pool.ntp.org\n"
    "[Personal]\nENABLE=1\nCOM=0\n"
    "[Flight]\nLoft=24.123456, 120.654321\nLoftName=Home\nArrivalRadius=100\n"
    "[Club]\nMember=1234\n";

// Looks up a text, in English unless lang says otherwise, so that expected messages match the
// window's own; an id with no text gives an empty QString.
QString Str(unsigned id, unsigned lang = LANG_EN_US) {
    std::wstring text;
    LoadLanguageString(lang, id, text);
    return QString::fromStdWString(text);
}

// The user's folder, the system's file and a port the tool sees (COM7), in a temporary
// folder of their own.
class SettingsWindowTest : public ::testing::Test {
protected:
    // The system file is written to Root/etc/Wing.ini, an empty file at Root/dev/ttyUSB7 serves as
    // COM7's device, and device-map.ini in ConfigDir points COM7 at it. Only the folder for the
    // user's file is made, never the file itself, so fs::exists(UserConfigPath()) tells whether OK
    // wrote.
    SettingsWindowTest() {
        system = fs::path(config.Root()) / "etc" / "Wing.ini";
        fs::create_directories(system.parent_path());
        std::ofstream(system) << kSystemIni;
        const fs::path node = fs::path(config.Root()) / "dev" / "ttyUSB7";
        std::ofstream(node) << "";
        fs::create_directories(config.ConfigDir());
        std::ofstream(fs::path(config.ConfigDir()) / "device-map.ini") << "[ports]\nCOM7 = " << node.string() << "\n";
    }

    std::unique_ptr<SettingsWindow> Open(unsigned lang = LANG_EN_US) {
        // The config is reloaded from the system file on every call, so a test that rewrites that
        // file before Open sees the new contents.
        inForce = LoadConfig(lang, system);
        auto w = std::make_unique<SettingsWindow>(inForce, system, UserConfigPath(), lang);
        // The window is shown so that isVisible can tell whether OK closed it or kept it open.
        w->show();
        return w;
    }
    template <class T>
    static T* Field(SettingsWindow& w, const char* name) {
        // A child is found by object name; a missing one is reported with that name, and null is
        // returned.
        T* field = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(field, nullptr) << name;
        return field;
    }
    static void Press(SettingsWindow& w, const char* button) { Field<QPushButton>(w, button)->click(); }
    static void SetCell(SettingsWindow& w, int row, int column, const QString& text) {
        // Row 0 of the lofts table is the loft from the system file, Home; row 1 exists only after
        // addLoft is pressed.
        auto* table = Field<QTableWidget>(w, "lofts");
        table->item(row, column)->setText(text);
    }
    // findData gives -1 for a value the combo lacks, which clears the selection instead of keeping
    // the old one.
    static void SelectData(QComboBox* combo, int value) { combo->setCurrentIndex(combo->findData(value)); }
    // An offline map file (any bytes: the window checks only that it can be read).
    fs::path MapFile(const char* name) const {
        const fs::path file = fs::path(config.Root()) / "maps" / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "SQLite format 3";
        return file;
    }
    // Add Files... with `names` typed into the file dialog in `folder` ("a" "b" for two);
    // empty names cancel it.
    static void ChooseMapFiles(SettingsWindow& w, const fs::path& folder, const QString& names) {
        const bool shown = test::WhileModal<QFileDialog>([&] { Press(w, "addMapFile"); },
                                                         [&](QFileDialog& d) {
                                                             // The dialog is pointed at folder before the names
                                                             // are typed, so the names resolve there.
                                                             d.setDirectory(QString::fromStdString(folder.string()));
                                                             if (names.isEmpty()) return d.reject();
                                                             d.findChild<QLineEdit*>("fileNameEdit")->setText(names);
                                                             static_cast<QDialog&>(d).accept();  // checks the names
                                                         });
        // A false result means pressing addMapFile showed no file dialog.
        EXPECT_TRUE(shown);
    }
    static QStringList MapFilesShown(SettingsWindow& w) {
        QStringList out;
        auto* list = Field<QListWidget>(w, "mapFiles");
        // Rows are read top to bottom, the order later compared with the reloaded MBTiles list.
        for (int row = 0; row < list->count(); ++row) out << list->item(row)->text();
        return out;
    }

    // Root() and ConfigDir() give the folders that every path in these tests is built under.
    test::TempConfig config;
    fs::path system;
    // Holds the config loaded by the last call to Open.
    Config inForce;
};

TEST_F(SettingsWindowTest, OkWritesEveryChangedFieldToTheUsersFileAndKeepsTheRest) {
    auto w = Open();
    // Every value chosen here is checked against the reloaded file below: language 0 gives
    // LanguageByOS=0, recording 0 gives competition 0, and mode 0 gives personal 0.
    SelectData(Field<QComboBox>(*w, "language"), 0);   // Simplified Chinese
    SelectData(Field<QComboBox>(*w, "recording"), 0);  // training
    // 3.8 V is kept in tenths of a volt, so the file must read 38.
    Field<QDoubleSpinBox>(*w, "threshold")->setValue(3.8);
    Field<QCheckBox>(*w, "ntp")->setChecked(true);
    // The blanks around the server, and later around the tile address, must be trimmed before
    // saving.
    Field<QLineEdit>(*w, "ntpServer")->setText(" time.example.org ");
    SelectData(Field<QComboBox>(*w, "mode"), 0);       // station
    SelectData(Field<QComboBox>(*w, "port"), 7);
    Field<QLineEdit>(*w, "logFolder")->setText("~/Pigeons");
    Field<QCheckBox>(*w, "gpx")->setChecked(true);
    // addLoft appends row 1 below Home, and SetCell then fills its name and position.
    Press(*w, "addLoft");
    SetCell(*w, 1, 0, "Club");
    SetCell(*w, 1, 1, "N24 07.407 E120 39.260");
    Field<QSpinBox>(*w, "arrivalRadius")->setValue(60);
    Field<QCheckBox>(*w, "openAfterSave")->setChecked(false);
    Field<QLineEdit>(*w, "tileUrl")->setText(" http://127.0.0.1:8080/{z}/{x}/{y}.png ");
    Field<QLineEdit>(*w, "attribution")->setText("Club maps");
    Field<QSpinBox>(*w, "maxZoom")->setValue(14);
    Field<QSpinBox>(*w, "cacheMiB")->setValue(64);
    Field<QCheckBox>(*w, "offline")->setChecked(true);
    const fs::path mapFile = MapFile("taiwan.mbtiles");
    // A single quoted name picks the one map file.
    ChooseMapFiles(*w, mapFile.parent_path(), "\"taiwan.mbtiles\"");
    Press(*w, "ok");

    // Problem() is printed so that a refused save shows its reason.
    EXPECT_EQ(w->result(), QDialog::Accepted) << w->Problem().toStdString();
    ASSERT_TRUE(fs::exists(UserConfigPath()));
    const Config back = LoadConfig(LANG_EN_US, UserConfigPath());
    EXPECT_EQ(back.languageByOS, 0);
    EXPECT_EQ(back.competition, 0);
    EXPECT_EQ(back.threshold, 38u);
    EXPECT_EQ(back.ntpEnable, 1);
    EXPECT_EQ(back.ntpServer, "time.example.org");
    EXPECT_EQ(back.personal, 0);
    EXPECT_EQ(back.comNumber, 7);
    EXPECT_EQ(back.logFolder, "~/Pigeons");
    EXPECT_EQ(back.gpx, 1);
    // Home comes from the system file and stays first; Club follows in the table's order.
    EXPECT_EQ(back.lofts, (std::vector<LoftEntry>{{"Home", "24.123456, 120.654321"}, {"Club", "N24 07.407 E120 39.260"}}));
    EXPECT_EQ(back.arrivalRadius, 60);
    EXPECT_EQ(back.openFlightAfterSave, 0);
    EXPECT_EQ(back.map.tileUrl, "http://127.0.0.1:8080/{z}/{x}/{y}.png");
    EXPECT_EQ(back.map.attribution, "Club maps");
    EXPECT_EQ(back.map.maxZoom, 14);
    EXPECT_EQ(back.map.cacheMiB, 64);
    EXPECT_EQ(back.map.offline, 1);
    EXPECT_EQ(back.map.mbtiles, std::vector<fs::path>{mapFile});
    // The window's record of what it saved must equal what the file yields when read back.
    EXPECT_EQ(w->Saved().lofts, back.lofts);
    EXPECT_EQ(w->Saved().map, back.map);

    // Comments and keys the window does not know are carried over; the system's file stays.
    const std::string text = test::ReadWhole(UserConfigPath());
    // Along with the comments and the unknown [Club] key, the last fragment requires the new
    // Server key right below its commented-out line.
    for (const char* kept : {"; the club's defaults\n", "; tenths of a volt\n", "[Club]\nMember=1234\n",
                             ";Server=pool.ntp.org\nServer=time.example.org\n"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
    // The system file must be byte for byte as it was written.
    EXPECT_EQ(test::ReadWhole(system), kSystemIni);
}

// A German user sees the threshold with a decimal comma and types one: the window reads
// back what it shows, and the file keeps its whole tenths of a volt.
TEST_F(SettingsWindowTest, AFigureShownWithADecimalCommaIsReadBack) {
    // Restore captures the default locale when it is built and puts it back in its destructor, so
    // German does not leak into later tests, even if an assertion ends this one early.
    struct Restore {
        QLocale locale;
        ~Restore() { QLocale::setDefault(locale); }
    } restore;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto w = Open();
    auto* threshold = Field<QDoubleSpinBox>(*w, "threshold");
    // Threshold=40 is forty tenths, shown as 4,0 with the " V" suffix.
    EXPECT_EQ(threshold->text(), "4,0 V");
    auto* typed = threshold->findChild<QLineEdit*>();
    ASSERT_NE(typed, nullptr);
    typed->setText("3,6 V");
    // interpretText makes the spin box parse the typed text now rather than when focus leaves it.
    threshold->interpretText();
    EXPECT_DOUBLE_EQ(threshold->value(), 3.6);
    Press(*w, "ok");
    EXPECT_EQ(w->result(), QDialog::Accepted) << w->Problem().toStdString();
    // "3,6" is read as 3.6 and stored as 36 tenths.
    EXPECT_EQ(LoadConfig(LANG_EN_US, UserConfigPath()).threshold, 36u);
    EXPECT_NE(test::ReadWhole(UserConfigPath()).find("Threshold=36"), std::string::npos);
}

TEST_F(SettingsWindowTest, CancelAndAnUnchangedOkWriteNothing) {
    auto w = Open();
    // A real change is made before Cancel, so the missing file proves that Cancel discards it.
    Field<QDoubleSpinBox>(*w, "threshold")->setValue(3.1);
    Press(*w, "cancel");
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_FALSE(fs::exists(UserConfigPath()));

    // The second window reloads the unchanged system file, and nothing is edited.
    w = Open();
    Press(*w, "ok");
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_FALSE(fs::exists(UserConfigPath()));  // the file in force already says it all
}

TEST_F(SettingsWindowTest, InputThatCannotBeUsedIsRefusedWithItsMessageAndNothingIsWritten) {
    // A FIFO where a map file should be: opened, it would hold the window until a writer came.
    const fs::path fifo = fs::path(config.Root()) / "maps.fifo";
    // mkfifo returns 0 on success; the FIFO is later added to the map list as a case.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // tileUrl and mapFile build the edit step for a case from a single value.
    auto tileUrl = [](const char* url) {
        return [url](SettingsWindow& w) { Field<QLineEdit>(w, "tileUrl")->setText(url); };
    };
    // The path is added to the list directly, without the file dialog, so paths the dialog would
    // never offer still reach the check on OK.
    auto mapFile = [](const std::string& path) {
        return [path](SettingsWindow& w) { Field<QListWidget>(w, "mapFiles")->addItem(QString::fromStdString(path)); };
    };
    struct Case {
        const char* what;
        std::function<void(SettingsWindow&)> edit;
        QString message;
    };
    // Each message is the text for the fault, a space, then the value at fault. "home" clashes
    // with the system file's "Home", so loft names clash whatever their case. "95, 120" is refused
    // because 95 exceeds 90.
    const Case cases[] = {
        {"a loft position that is no position", [](SettingsWindow& w) { SetCell(w, 0, 1, "24.5 north-ish"); },
         Str(IDS_FLIGHT_BAD_POSITION) + " 24.5 north-ish"},
        {"a loft off the globe", [](SettingsWindow& w) { SetCell(w, 0, 1, "95, 120"); },
         Str(IDS_FLIGHT_BAD_POSITION) + " 95, 120"},
        {"a loft without a position",
         [](SettingsWindow& w) {
             Press(w, "addLoft");
             SetCell(w, 1, 0, "Club");
         },
         Str(IDS_SETTINGS_LOFT_MISSING) + " Club"},
        {"two lofts of one name",
         [](SettingsWindow& w) {
             Press(w, "addLoft");
             SetCell(w, 1, 0, "home");
             SetCell(w, 1, 1, "25, 121");
         },
         Str(IDS_SETTINGS_SAME_LOFT_NAME) + " home"},
        {"a log folder that is not a full path",
         [](SettingsWindow& w) { Field<QLineEdit>(w, "logFolder")->setText("Pigeons"); },
         Str(IDS_SETTINGS_FOLDER_NOT_FULL) + " Pigeons"},
        {"a time server with a blank", [](SettingsWindow& w) { Field<QLineEdit>(w, "ntpServer")->setText("a b"); },
         Str(IDS_SETTINGS_BAD_SERVER) + " a b"},
        {"a loft name the file cannot hold", [](SettingsWindow& w) { SetCell(w, 0, 0, "Home ; old"); },
         Str(IDS_SETTINGS_CANNOT_STORE) + " [Flight] LoftName"},
        {"a tile address of another scheme", tileUrl("ftp://t.example.org/{z}/{x}/{y}.png"),
         Str(IDS_SETTINGS_TILE_URL_NOT_HTTP) + " ftp://t.example.org/{z}/{x}/{y}.png"},
        {"a tile address with a blank", tileUrl("https://t.example.org/{z}/{x}/{y} .png"),
         Str(IDS_SETTINGS_TILE_URL_BLANK) + " https://t.example.org/{z}/{x}/{y} .png"},
        {"a tile address without {y}", tileUrl("https://t.example.org/{z}/{x}.png"),
         Str(IDS_SETTINGS_TILE_URL_PLACEHOLDERS) + " https://t.example.org/{z}/{x}.png"},
        {"a tile address with a brace of its own", tileUrl("https://t.example.org/{zoom}/{x}/{y}.png"),
         Str(IDS_SETTINGS_TILE_URL_BRACES) + " https://t.example.org/{zoom}/{x}/{y}.png"},
        {"an attribution the file cannot hold",
         [](SettingsWindow& w) { Field<QLineEdit>(w, "attribution")->setText("\"Club\""); },
         Str(IDS_SETTINGS_CANNOT_STORE) + " [Map] Attribution"},
        {"a map file that is not there", mapFile("/nonexistent/taiwan.mbtiles"),
         Str(IDS_SETTINGS_MAP_FILE_UNREADABLE) + " /nonexistent/taiwan.mbtiles"},
        {"a map file by a relative path", mapFile("maps/taiwan.mbtiles"),
         Str(IDS_SETTINGS_MAP_FILE_NOT_FULL) + " maps/taiwan.mbtiles"},
        {"a folder as a map file", mapFile(config.Root()),
         Str(IDS_SETTINGS_MAP_FILE_UNREADABLE) + " " + QString::fromStdString(config.Root())},
        {"a FIFO as a map file", mapFile(fifo.string()),
         Str(IDS_SETTINGS_MAP_FILE_UNREADABLE) + " " + QString::fromStdString(fifo.string())},
    };
    for (const auto& c : cases) {
        // Every case gets a fresh window, so no edit carries over.
        auto w = Open();
        // 3.5 V differs from the 4.0 in force, so without the bad edit OK would write a file; the
        // missing file therefore proves the refusal.
        Field<QDoubleSpinBox>(*w, "threshold")->setValue(3.5);  // a change that would be written
        c.edit(*w);
        Press(*w, "ok");
        // A refused OK keeps the window open and shows the problem label.
        EXPECT_TRUE(w->isVisible()) << c.what;
        EXPECT_EQ(w->Problem(), c.message) << c.what;
        EXPECT_TRUE(Field<QLabel>(*w, "problem")->isVisible()) << c.what;
        EXPECT_FALSE(fs::exists(UserConfigPath())) << c.what;
    }

    // Mended, the same window saves.
    auto w = Open();
    // The first OK is refused and the window stays; once the cell is corrected, the same window
    // saves, and the position is stored exactly as typed.
    SetCell(*w, 0, 1, "24.5 north-ish");
    Press(*w, "ok");
    ASSERT_TRUE(w->isVisible());
    SetCell(*w, 0, 1, "24°07'24.4\"N 120°39'15.6\"E");
    Press(*w, "ok");
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(w->Problem().isEmpty());
    EXPECT_EQ(LoadConfig(LANG_EN_US, UserConfigPath()).lofts.at(0).position, "24°07'24.4\"N 120°39'15.6\"E");
}

TEST_F(SettingsWindowTest, MapFilesAreChosenInTheFileDialogAndKeptInTheirOrder) {
    const fs::path a = MapFile("a.mbtiles"), b = MapFile("b.mbtiles"), c = MapFile("c.mbtiles");
    // Opening in append mode adds a [Map] section with two files and non-default texts after
    // kSystemIni.
    std::ofstream(system, std::ios::app) << "[Map]\nMBTiles=" << a.string() << "\nMBTiles2=" << b.string()
                                         << "\nTileUrl=http://127.0.0.1:8080/{z}/{x}/{y}.png\nAttribution=Club maps\n";
    auto w = Open();
    const QString qa = QString::fromStdString(a.string()), qb = QString::fromStdString(b.string()),
                  qc = QString::fromStdString(c.string());
    ASSERT_EQ(MapFilesShown(*w), (QStringList{qa, qb}));
    ChooseMapFiles(*w, a.parent_path(), "");  // cancelled: nothing added
    EXPECT_EQ(MapFilesShown(*w), (QStringList{qa, qb}));
    ChooseMapFiles(*w, a.parent_path(), "\"c.mbtiles\" \"a.mbtiles\"");  // a is there already
    // c is appended after b, and a, already listed, is not added again.
    EXPECT_EQ(MapFilesShown(*w), (QStringList{qa, qb, qc}));
    // Row 1 holds b, so removing it leaves a and c.
    Field<QListWidget>(*w, "mapFiles")->setCurrentRow(1);
    Press(*w, "removeMapFile");
    // Emptied, the texts are the defaults again, as an empty key in the file is.
    Field<QLineEdit>(*w, "tileUrl")->setText("");
    Field<QLineEdit>(*w, "attribution")->setText(" ");
    Press(*w, "ok");
    ASSERT_EQ(w->result(), QDialog::Accepted) << w->Problem().toStdString();
    const MapConfig back = LoadConfig(LANG_EN_US, UserConfigPath()).map;
    // The saved keys keep the list's order: a, then c.
    EXPECT_EQ(back.mbtiles, (std::vector<fs::path>{a, c}));
    // An empty tile address and a blank attribution save as the defaults.
    EXPECT_EQ(back.tileUrl, kDefaultTileUrl);
    EXPECT_EQ(back.attribution, kDefaultTileAttribution);
}

TEST_F(SettingsWindowTest, AFileThatCannotBeWrittenIsReportedAndTheWindowStays) {
    // A file stands where the user's folder would be made.
    fs::remove_all(config.ConfigDir());
    std::ofstream(config.ConfigDir()) << "not a folder";
    auto w = Open();
    Field<QDoubleSpinBox>(*w, "threshold")->setValue(3.5);
    Press(*w, "ok");
    EXPECT_TRUE(w->isVisible());
    // The report begins with the NOT_SAVED text and a space, with the details after it.
    EXPECT_TRUE(w->Problem().startsWith(Str(IDS_SETTINGS_NOT_SAVED) + " ")) << w->Problem().toStdString();
    // The file in the way keeps its contents.
    EXPECT_EQ(test::ReadWhole(config.ConfigDir()), "not a folder");
}

TEST_F(SettingsWindowTest, ThePortsAreTheOnesTheToolSeesAndOnlyAStationUsesOne) {
    // COM12 is configured but not plugged in: it stays on offer, marked.
    std::ofstream(system) << "[Personal]\nENABLE=0\nCOM=12\n";
    // The system file is overwritten, not appended to: station mode, with COM12 chosen.
    auto w = Open();
    auto* port = Field<QComboBox>(*w, "port");
    // There are two entries: COM7 from device-map.ini and COM12 from the file.
    ASSERT_EQ(port->count(), 2);
    // COM7's entry starts with its name and ends with the device file it maps to.
    EXPECT_TRUE(port->itemText(0).startsWith("COM7")) << port->itemText(0).toStdString();
    EXPECT_TRUE(port->itemText(0).endsWith("ttyUSB7"));
    EXPECT_EQ(port->itemText(1), "COM12   (" + Str(IDS_SETTINGS_NOT_CONNECTED) + ")");
    // The configured port stays selected even though it is not connected.
    EXPECT_EQ(port->currentData().toInt(), 12);
    EXPECT_TRUE(port->isEnabled());
    // Mode data 1 disables the port box; while the file's ENABLE=0 mode held, it was enabled.
    SelectData(Field<QComboBox>(*w, "mode"), 1);
    EXPECT_FALSE(port->isEnabled());

    // The line naming the file in force and the file OK writes, with every place in its tooltip.
    auto* source = Field<QLabel>(*w, "source");
    // The label names both the system file and the user's file, and its tooltip lists every path
    // ConfigCandidates gives.
    EXPECT_TRUE(source->text().contains(QString::fromStdString(system.string())));
    EXPECT_TRUE(source->text().contains(QString::fromStdString(UserConfigPath().string())));
    for (const auto& c : ConfigCandidates())
        EXPECT_TRUE(source->toolTip().contains(QString::fromStdString(c.path.string())));
}

TEST_F(SettingsWindowTest, NumbersTheUserLeftAloneKeepTheirSpelling) {
    // Competition=2 is racing as much as 1, ENABLE=2 personal mode with the automatic boxes
    // shown, LanguageByOS=4 English: changing something else must not rewrite them.
    const std::string odd = "[Mode]\nCompetition=2\n[Personal]\nENABLE=2\n[Language]\nLanguageByOS=4\n[Power]\nThreshold=-5\n"
                            "[Map]\nOffline=2\n";
    // The values here are ones the controls themselves would not produce.
    std::ofstream(system) << odd;
    auto w = Open();
    Field<QCheckBox>(*w, "gpx")->setChecked(true);
    Press(*w, "ok");
    ASSERT_EQ(w->result(), QDialog::Accepted);
    // The only change is a new [Export] section at the end; every line of the system file is
    // copied exactly as written.
    EXPECT_EQ(test::ReadWhole(UserConfigPath()), odd + "[Export]\nGPX=1\n");
}

TEST_F(SettingsWindowTest, EveryControlHasARoleAndANameInEachLanguage) {
    for (unsigned lang : {LANG_EN_US, LANG_ZH_TW, LANG_ZH_CN}) {
        // Each language gets its own window, and every check below repeats per language.
        auto w = Open(lang);
        int checked = 0;
        EXPECT_TRUE(test::EveryControlIsNamed(w.get(), &checked)) << lang;
        EXPECT_GE(checked, 15) << lang;  // every field, button and box of the window
        // A problem shown under the fields is read out whole.
        SetCell(*w, 0, 1, "24.5 north-ish");
        // A bad position forces a problem label, which is then read with the other labels.
        Press(*w, "ok");
        EXPECT_FALSE(w->Problem().isEmpty());
        EXPECT_TRUE(test::EveryLabelSaysItsText(w.get())) << lang;
        // The title must be IDS_SETTINGS_TITLE in the window's language.
        EXPECT_EQ(w->windowTitle(), Str(IDS_SETTINGS_TITLE, lang));
    }
}

TEST_F(SettingsWindowTest, ScreenshotsInEachLanguage) {
    // A club station as the README shows it: the paths a fancier's machine has, the
    // station's port on the machine's first serial port when there is one.
    const QString dir = QStringLiteral(WING_BINARY_DIR "/screenshots");
    // Shots go to a screenshots folder inside WING_BINARY_DIR, made if missing.
    ASSERT_TRUE(QDir().mkpath(dir));
    std::string station = kSystemIni;
    // "ENABLE=1\nCOM=0" is 14 characters long and is swapped for station mode on COM3.
    station.replace(station.find("ENABLE=1\nCOM=0"), 14, "ENABLE=0\nCOM=3");
    // A second loft is inserted ahead of ArrivalRadius, inside [Flight].
    station.insert(station.find("ArrivalRadius"), "Loft2=N24 07.407 E120 39.260\nLoftName2=Club\n");
    station += "[Map]\nMBTiles=~/maps/taiwan.mbtiles\nMBTiles2=~/maps/world.mbtiles\n";
    std::ofstream(system) << station;
    // COM3 is mapped only where /dev/ttyS0 exists; otherwise nothing maps it, as with COM12
    // earlier.
    if (fs::exists("/dev/ttyS0"))
        std::ofstream(fs::path(config.ConfigDir()) / "device-map.ini") << "[ports]\nCOM3 = /dev/ttyS0\n";
    // HOME points at /home/fancier while the windows are made.
    testing_ui::ScopedEnv home("HOME", "/home/fancier");
    for (auto [lang, file] : {std::pair{LANG_EN_US, "settings-en.png"}, std::pair{LANG_ZH_TW, "settings-zh-tw.png"},
                              std::pair{LANG_ZH_CN, "settings-zh-cn.png"}}) {
        // These two paths are only shown in the window; nothing is saved, because OK is never
        // pressed.
        SettingsWindow w(LoadConfig(lang, system), "/etc/xdg/wing-utility/Wing.ini",
                         "/home/fancier/.config/wing-utility/Wing.ini", lang);
        w.show();
        // The whole form, as a screen with room for it shows it: no scroll bars.
        const auto* scroll = Field<QScrollArea>(w, "fields");
        // The window's own hint grows by how much the scroll content's hint exceeds the scroll
        // area's hint, with negative parts clamped to 0. With hints of 700x400, 650x900 and
        // 600x300, the difference is (50, 600), giving 750x1000; the result is then raised to at
        // least 860x520.
        const QSize whole = w.sizeHint() + (scroll->widget()->sizeHint() - scroll->sizeHint()).expandedTo(QSize(0, 0));
        w.resize(whole.expandedTo(QSize(860, 520)));
        // Events run for a while so that layout and painting finish before the grab.
        test::PumpFor(std::chrono::milliseconds(100));
        const QImage image = w.grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir + "/" + file)) << file;
    }
}

}  // namespace
}  // namespace wing
