// The season window: each championship's table is the standings the season's judgement
// gives, sorted as numbers from the mouse and the keyboard; a race's figure opens that
// race's window with the bird chosen; a season that cannot be judged opens no window.

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include "framework/qt_test_env.h"
#include "race/season.h"
#include "race/season_result.h"
#include "raceview/parts_season_fixture.h"
#include "raceview/race_table.h"
#include "raceview/race_window.h"
#include "raceview/season_window.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"
#include "support/accessibility.h"

namespace wing {
namespace {

WING_QT_TEST_ENVIRONMENT();

using test::OfflineConfig;
using test::TempFolder;

constexpr std::size_t kSpeed = 0, kLoft = 1;

struct OpenSeason {
    TempFolder folder;
    std::filesystem::path file = test::MakePartsSeason(folder);
    std::unique_ptr<SeasonWindow> window;
    explicit OpenSeason(unsigned langId = LANG_EN_US) {
        auto opened = SeasonWindow::OpenFile(file, OfflineConfig(), langId);
        if (auto* why = std::get_if<std::string>(&opened)) ADD_FAILURE() << *why;
        else window.reset(std::get<SeasonWindow*>(opened));
        window->show();
        test::PumpFor(std::chrono::milliseconds(50));
    }
    // The line of a championship whose ring (or, for a loft, owner) this is.
    std::size_t LineOf(std::size_t championship, const std::string& who) const {
        const auto& lines = window->Standings().championships.at(championship).lines;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].ring == who || (lines[i].ring.empty() && lines[i].owner == who)) return i;
        ADD_FAILURE() << "no line of " << who;
        return 0;
    }
    // The table's index of a line's cell, wherever the table's sorting put it.
    QModelIndex CellOf(std::size_t championship, std::size_t line, int column) const {
        QTableView& table = window->Table(championship);
        const auto* proxy = static_cast<const QSortFilterProxyModel*>(table.model());
        return proxy->mapFromSource(proxy->sourceModel()->index(static_cast<int>(line), column));
    }
};

// The entry the race window has chosen, as its table's selection says.
std::wstring Str(unsigned id) {
    std::wstring text;
    LoadLanguageString(LANG_EN_US, id, text);
    return text;
}

const RaceEntry* ChosenEntry(RaceWindow& race) {
    const auto bird = race.Table().SelectedBird();
    if (!bird) return nullptr;
    return &race.Judgement().race.entries.at(race.Judgement().birds.at(*bird).entry);
}

// Every championship's tab, "how counted" line and table cell is what the season's judgement
// gives, judged apart from the window, in each language.
TEST(SeasonWindow, EachChampionshipShowsTheStandingsTheSeasonGives) {
    for (unsigned lang : {LANG_EN_US, LANG_ZH_TW, LANG_ZH_CN}) {
        SCOPED_TRACE(lang);
        OpenSeason s(lang);
        const SeasonStandings core = JudgeSeasonFile(s.file, OfflineConfig().lofts, lang);
        ASSERT_TRUE(core.problem.empty()) << core.problem;
        ASSERT_EQ(s.window->Tabs().count(), static_cast<int>(core.championships.size()));
        // Not vacuous: FAST, EAST and SLOW arrived; SHORT did not and GONE has no track.
        EXPECT_EQ(core.championships[kSpeed].lines.size(), 3u);
        for (std::size_t c = 0; c < core.championships.size(); ++c) {
            SCOPED_TRACE(core.championships[c].championship.name);
            EXPECT_EQ(s.window->Tabs().tabText(static_cast<int>(c)).toStdString(), core.championships[c].championship.name);
            EXPECT_EQ(s.window->Counting(c).text().toStdString(), core.championships[c].counting);
            // A championship without a line says so on its tab.
            const auto labels = s.window->Tabs().widget(static_cast<int>(c))->findChildren<QLabel*>();
            std::wstring none;
            LoadLanguageString(lang, IDS_SEASON_NO_LINES, none);
            const bool saysNone = std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text().toStdWString() == none; });
            EXPECT_EQ(saysNone, core.championships[c].lines.empty());
            const RaceSheet sheet = ChampionshipSheet(core, c, lang);
            const QAbstractItemModel& shown = *s.window->Table(c).model();
            ASSERT_EQ(shown.rowCount(), static_cast<int>(sheet.rows.size()));
            ASSERT_EQ(shown.columnCount(), static_cast<int>(sheet.leading.size()));
            for (int k = 0; k < shown.columnCount(); ++k)
                EXPECT_EQ(shown.headerData(k, Qt::Horizontal).toString().toStdString(), sheet.leading[k].title);
            for (int r = 0; r < shown.rowCount(); ++r)
                for (int k = 0; k < shown.columnCount(); ++k)
                    EXPECT_EQ(shown.index(r, k).data().toString().toStdString(), sheet.rows[r].cells[k]) << r << "," << k;
        }
    }
}

// A race's column sorts by value (900 before 1200, which text would reverse), a line
// without a figure last whichever way; Ctrl+Up and Ctrl+Down sort by the column the
// cursor is in, as a click on its title does.
TEST(SeasonWindow, ColumnsSortAsNumbersFromTheKeyboardWithEmptyCellsLast) {
    OpenSeason s;
    QTableView& table = s.window->Table(kSpeed);
    const int second = s.window->RaceColumn(kSpeed, 1);
    table.setFocus();
    table.setCurrentIndex(table.model()->index(0, second));
    auto column = [&] {
        std::vector<QString> cells;
        for (int r = 0; r < table.model()->rowCount(); ++r) cells.push_back(table.model()->index(r, second).data().toString());
        return cells;
    };
    auto values = [&](const std::vector<QString>& cells) {
        std::vector<double> out;
        for (const QString& cell : cells)
            if (!cell.isEmpty()) out.push_back(cell.toDouble());
        return out;
    };
    QTest::keyClick(&table, Qt::Key_Up, Qt::ControlModifier);
    auto rising = column();
    EXPECT_TRUE(rising.back().isEmpty()) << "SLOW stayed home in the second race";
    auto v = values(rising);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_LT(v[0], v[1]);
    QTest::keyClick(&table, Qt::Key_Down, Qt::ControlModifier);
    auto falling = column();
    EXPECT_TRUE(falling.back().isEmpty());
    v = values(falling);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_GT(v[0], v[1]);
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorSection(), second);
}

// A double click on a race's figure, or Enter on it, opens that race's window with the
// line's bird chosen: the entry of that race's file, which is not the first race's; a
// loft's line chooses its member's bird. Other columns, and a
// race the bird missed, open nothing.
TEST(SeasonWindow, ARacesFigureOpensThatRaceWithTheBirdChosen) {
    OpenSeason s;
    SeasonWindow& w = *s.window;
    QSignalSpy opened(&w, &SeasonWindow::RaceOpened);
    QTableView& speed = w.Table(kSpeed);

    const QModelIndex east = s.CellOf(kSpeed, s.LineOf(kSpeed, "EAST"), w.RaceColumn(kSpeed, 1));
    speed.scrollTo(east);
    QTest::mouseClick(speed.viewport(), Qt::LeftButton, {}, speed.visualRect(east).center());
    QTest::mouseDClick(speed.viewport(), Qt::LeftButton, {}, speed.visualRect(east).center());
    ASSERT_EQ(opened.count(), 1);
    auto* race = opened.takeFirst().at(0).value<RaceWindow*>();
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->Judgement().race.name, "Parts race 2");
    ASSERT_NE(ChosenEntry(*race), nullptr);
    EXPECT_EQ(ChosenEntry(*race)->ring, "EAST");

    speed.setFocus();
    speed.setCurrentIndex(s.CellOf(kSpeed, s.LineOf(kSpeed, "FAST"), w.RaceColumn(kSpeed, 0)));
    QTest::keyClick(&speed, Qt::Key_Return);
    ASSERT_EQ(opened.count(), 1);
    race = opened.takeFirst().at(0).value<RaceWindow*>();
    EXPECT_EQ(race->Judgement().race.name, "Parts race");
    ASSERT_NE(ChosenEntry(*race), nullptr);
    EXPECT_EQ(ChosenEntry(*race)->ring, "FAST");

    race = w.OpenRace(kLoft, s.LineOf(kLoft, "Bob"), 1);
    ASSERT_NE(race, nullptr);
    ASSERT_NE(ChosenEntry(*race), nullptr);
    EXPECT_EQ(ChosenEntry(*race)->owner, "Bob");
    opened.clear();

    const QModelIndex total = s.CellOf(kSpeed, s.LineOf(kSpeed, "EAST"), w.RaceColumn(kSpeed, 0) - 2);
    QTest::mouseClick(speed.viewport(), Qt::LeftButton, {}, speed.visualRect(total).center());
    QTest::mouseDClick(speed.viewport(), Qt::LeftButton, {}, speed.visualRect(total).center());
    EXPECT_EQ(w.OpenRace(kSpeed, s.LineOf(kSpeed, "SLOW"), 1), nullptr);
    EXPECT_EQ(opened.count(), 0);
}

// A race file gone since the season was judged opens nothing, and the note under the
// tables names it.
TEST(SeasonWindow, ARaceGoneSinceIsSaidUnderTheTables) {
    OpenSeason s;
    std::filesystem::remove(s.folder.Path() / "second.json");
    EXPECT_EQ(s.window->OpenRace(kSpeed, s.LineOf(kSpeed, "EAST"), 1), nullptr);
    const auto labels = s.window->findChildren<QLabel*>();
    const bool said = std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->isVisible() && l->text().contains("second.json") && l->text().contains("cannot be opened");
    });
    EXPECT_TRUE(said);
}

// A season that cannot be judged whole opens no window: the message names what is wrong.
TEST(SeasonWindow, ASeasonThatCannotBeJudgedOpensNoWindow) {
    TempFolder folder;
    const struct {
        const char* file;
        std::string text;
        const char* says;
    } cases[] = {
        {"missing.json", R"({"name": "S", "races": ["gone.json"], "championships": [{"name": "Speed", "kind": "speed"}]})",
         "gone.json"},
        {"broken.json", R"({"name": "S", "races": [)", "broken.json"},
        {"unknown.json", R"({"name": "S", "races": [], "championships": [{"name": "X", "kind": "fastest"}]})", "kind"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto opened = SeasonWindow::OpenFile(folder.Write(c.file, c.text), OfflineConfig(), LANG_EN_US);
        ASSERT_TRUE(std::holds_alternative<std::string>(opened));
        EXPECT_NE(std::get<std::string>(opened).find(c.says), std::string::npos) << std::get<std::string>(opened);
    }
}

// Every control a person reaches has a role and a name; Tab goes from the tabs to the
// table shown and on to the exports.
TEST(SeasonWindow, EveryControlIsNamedAndTabFollowsTheScreen) {
    for (unsigned lang : {LANG_EN_US, LANG_ZH_TW, LANG_ZH_CN}) {
        OpenSeason s(lang);
        int checked = 0;
        EXPECT_TRUE(test::EveryControlIsNamed(s.window.get(), &checked)) << lang;
        EXPECT_GE(checked, 5) << lang;  // the tabs, the table, two saves and Close
    }
    // Tab from the championships' tabs to the table shown, past it in one step to the exports,
    // and round to the tabs again.
    OpenSeason s;
    SeasonWindow& w = *s.window;
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.Tabs().setCurrentIndex(static_cast<int>(kLoft));
    std::vector<QWidget*> stops{w.Tabs().tabBar(), &w.Table(kLoft)};
    for (unsigned id : {IDS_SEASONWIN_SAVE_PDF, IDS_SEASONWIN_SAVE_HTML, IDS_RACEWIN_CLOSE})
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text().toStdWString() == Str(id)) stops.push_back(b);
    stops.push_back(w.Tabs().tabBar());
    ASSERT_EQ(stops.size(), 6u);
    w.Tabs().tabBar()->setFocus(Qt::TabFocusReason);
    for (std::size_t i = 0; i < stops.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus, stops[i]) << "stop " << i << " is " << focus->metaObject()->className();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
}

}  // namespace
}  // namespace wing
