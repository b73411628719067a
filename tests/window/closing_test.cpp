// A window closed, or deleted by its owner, while one of its dialogs is open (the save
// dialog, a folder or files to choose): the window goes and its dialog with it, nothing is
// freed twice, and the dialog's answer never reaches the window that went.

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "framework/qt_test_env.h"
#include "framework/qt_text.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"
#include "window/every_window.h"

WING_QT_TEST_ENVIRONMENT();

namespace wing {
namespace {

using namespace std::chrono_literals;

QPushButton* ButtonNamed(QWidget& window, unsigned langId, unsigned textId) {
    std::wstring text;
    LoadLanguageString(langId, textId, text);
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == ToQString(text)) return b;
    ADD_FAILURE() << "no button " << textId;
    return nullptr;
}

QDialog* OpenDialogOf(QWidget& window) {
    for (QDialog* d : window.findChildren<QDialog*>())
        if (d->isVisible()) return d;
    return nullptr;
}

// How the window goes while its dialog is open.
enum class Ending { Closed, Deleted };

// Presses the button that opens a dialog of `window`; once the dialog shows, the window is
// closed (it deletes itself on close) or deleted. True when it went and the program lives.
// A dialog that ran its own event loop inside the window would be freed twice here.
bool GoesWhileItsDialogIsOpen(QWidget* window, QPushButton* opener, Ending ending) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    test::PumpFor(50ms);
    QPointer<QWidget> alive(window);
    QPointer<QDialog> dialog;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!alive) return;
        dialog = OpenDialogOf(*alive);
        if (!dialog) return;
        watch.stop();
        if (ending == Ending::Closed) alive->close();
        else delete alive.data();
    });
    watch.start();
    opener->click();
    const bool gone = test::PumpUntil([&] { return alive.isNull(); }, 5s);
    EXPECT_TRUE(dialog.isNull()) << "the dialog went with its window";
    return gone;
}

struct Case {
    const char* name;
    std::function<QWidget*(const test::Language&, const test::TempFolder&)> open;
    unsigned button;
};

QWidget* RaceWindowOf(const test::Language& l, const test::TempFolder& folder) {
    const test::PartsRace parts = test::MakePartsRace(folder);
    Config config;
    config.map.offline = 1;
    return new RaceWindow(parts.race, folder.Path(), config, l.langId);
}

QWidget* SeasonWindowOf(const test::Language& l, const test::TempFolder& folder) {
    auto opened = SeasonWindow::OpenFile(test::MakePartsSeason(folder), test::OfflineConfig(), l.langId);
    if (const auto* why = std::get_if<std::string>(&opened)) ADD_FAILURE() << *why;
    return std::get<SeasonWindow*>(opened);
}

// Opened from its file, so that it can add birds to it.
QWidget* RaceWindowFromFileOf(const test::Language& l, const test::TempFolder& folder) {
    const test::PartsRace parts = test::MakePartsRace(folder);
    const std::filesystem::path file = folder.Path() / "parts.json";
    EXPECT_EQ(WriteRace(parts.race, file), "");
    Config config;
    config.map.offline = 1;
    return std::get<RaceWindow*>(RaceWindow::OpenFile(file, config, l.langId));
}

QWidget* NewRaceOf(const test::Language& l, const test::TempFolder& folder) {
    Config config;
    config.lofts = {{"Home", "50.8, 4.3"}};
    return new RaceReleaseDialog({{folder.Path() / "a.wing", L"WGA", 1430524800, 10}}, config, l.langId);
}

QWidget* FlightWindowOf(const test::Language& l, const test::TempFolder&) {
    const test::Flight f = test::SimulatedFlight();
    return new FlightWindow(f.download, LoftSetting{"Home", f.loft, 100}, l.langId);
}

QWidget* SettingsWindowOf(const test::Language& l, const test::TempFolder& folder) {
    Config config;
    config.map.offline = 1;
    return new SettingsWindow(config, folder.Path() / "Wing.ini", folder.Path() / "user.ini", l.langId);
}

TEST(ClosingAWindow, WithEachOfItsDialogsOpenTakesTheDialogAlongAndFreesNothingTwice) {
    const Case cases[] = {
        {"race window, save the map", RaceWindowOf, IDS_RACEWIN_SAVE_MAP},
        {"race window, save the chart", RaceWindowOf, IDS_RACEWIN_SAVE_CHART},
        {"race window, save the sheet as PDF", RaceWindowOf, IDS_RACEWIN_SAVE_PDF},
        {"race window, save the sheet as HTML", RaceWindowOf, IDS_RACEWIN_SAVE_HTML},
        {"season window, save the standings as PDF", SeasonWindowOf, IDS_SEASONWIN_SAVE_PDF},
        {"season window, save the standings as HTML", SeasonWindowOf, IDS_SEASONWIN_SAVE_HTML},
        {"race window, add birds", RaceWindowFromFileOf, IDS_RACEADD_BUTTON},
        {"new race, add tracks", NewRaceOf, IDS_RACENEW_ADD_TRACKS},
        {"flight window, save the map", FlightWindowOf, IDS_FLIGHT_SAVE_MAP},
        {"flight window, save the chart", FlightWindowOf, IDS_FLIGHT_SAVE_CHART},
        {"settings, the log folder", SettingsWindowOf, IDS_SETTINGS_BROWSE},
        {"settings, map files", SettingsWindowOf, IDS_SETTINGS_ADD_MAP_FILE},
    };
    const test::Language& english = test::kEveryLanguage[0];
    for (const Case& c : cases)
        for (Ending ending : {Ending::Closed, Ending::Deleted}) {
            SCOPED_TRACE(testing::Message() << c.name << (ending == Ending::Closed ? ", closed" : ", deleted"));
            test::TempFolder folder;
            QWidget* window = c.open(english, folder);
            QPushButton* opener = ButtonNamed(*window, english.langId, c.button);
            ASSERT_NE(opener, nullptr);
            EXPECT_TRUE(GoesWhileItsDialogIsOpen(window, opener, ending));
        }
}

// The main window runs its dialogs modally over itself, and it is never deleted before its
// own loop ends: closed while one is open, it goes once the dialog is answered, and the
// dialog's answer finds it whole.
class ClosingTheMainWindow : public test::MainDialogFixture {};

TEST_F(ClosingTheMainWindow, WithEachOfItsDialogsOpenEndsOnceTheDialogIsAnswered) {
    struct Dialog {
        const char* name;
        std::function<void(CWingUtilityDlg&)> open;
    } dialogs[] = {
        {"settings", [](CWingUtilityDlg& d) { d.ShowSettings(); }},
        {"flights", [](CWingUtilityDlg& d) { d.ShowFlightList(); }},
        {"open a race file", [](CWingUtilityDlg& d) { d.ChooseRace(); }},
        {"open a season file", [](CWingUtilityDlg& d) { d.ChooseSeason(); }},
        {"a new race", [](CWingUtilityDlg& d) { d.NewRace({}); }},
        {"the station's release", [](CWingUtilityDlg& d) { d.AskStationRelease(); }},
    };
    for (const Dialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        test::IniValues v;
        CWingUtilityDlg& main = Open(v);
        main.show();
        test::PumpFor(50ms);
        bool closed = false;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (modal == nullptr || modal == &main) return;
            if (!closed) {
                closed = true;
                main.close();
                return;
            }
            watch.stop();
            modal->reject();
        });
        watch.start();
        dialog.open(main);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(test::PumpUntil([&] { return !main.isVisible(); }, 5s));
        dlg.reset();
    }
}

}  // namespace
}  // namespace wing
