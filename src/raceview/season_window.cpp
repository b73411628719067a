/*
 * Builds the season window: the constructor turns each championship of the judged standings into a
 * sheet, then into a sortable tab (a standard item model behind a FigureSortProxy), and puts save
 * buttons and a note line under the tabs. Parts holds the standings, the sheets, the tab views and
 * every race window opened, so the window and the saved file show the same sheets. A double click
 * or the keyboard on a cell goes through OpenAt, which maps the sorted index back to the model and
 * the column to a race, then to OpenRace, which reopens that race's file and chooses the bird.
 * Saving picks PDF or HTML by the file's ending and the paper by the dialog's chosen filter.
 * Failures to save or to open a race are written in the note.
 */
#include "raceview/season_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <vector>

#include "framework/qt_text.h"
#include "framework/screen_fit.h"
#include "framework/spoken_label.h"
#include "framework/window_dialogs.h"
#include "platform/text.h"
#include "race/season_result.h"
#include "raceview/figure_sort.h"
#include "raceview/race_window.h"
#include "raceview/result_sheet_pdf.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing {
namespace {

// A string missing in the chosen language falls back to US English; if that fails too, the text
// stays empty.
QString Text(unsigned langId, unsigned id) {
    std::wstring text;
    if (!LoadLanguageString(langId, id, text)) LoadLanguageString(LANG_EN_US, id, text);
    return ToQString(text);
}

// No column wider than this many average characters; the whole text is in the tooltip.
constexpr int kWidestColumnChars = 40;

// A figure not counted in the total is shown in brackets; it sorts by its value all the same.
QVariant SortKey(const std::string& cell) {
    // Only a cell of three or more characters with a bracket at each end is unwrapped: "[12.5]"
    // sorts by the key of "12.5", while "[]" goes to FigureSortKey as it stands.
    if (cell.size() > 2 && cell.front() == '[' && cell.back() == ']') return FigureSortKey(cell.substr(1, cell.size() - 2));
    return FigureSortKey(cell);
}

// One championship's tab: its line of how it was counted over its table, the sheet's
// columns and cells, so that the window shows what the saved sheet prints.
struct ChampionshipView {
    // The rows as the sheet gives them; the table sees them only through the proxy, so a table
    // index must be mapped back before its row or column means anything here.
    QStandardItemModel model;
    FigureSortProxy proxy;
    QTableView* table = nullptr;
    QLabel* counting = nullptr;
    int firstRace = 0;  // the table's column of the season's first race
};

}  // namespace

// Everything the window owns, behind a pointer so the header needs none of these types complete;
// sheets and views are indexed alike, by championship in the standings' order.
struct SeasonWindow::Parts {
    Config config;
    unsigned langId = 0;
    SeasonStandings standings;
    std::vector<RaceSheet> sheets;
    // Each view is held by pointer so its model and proxy keep their addresses while the vector
    // grows; the proxy and the table point at them.
    std::vector<std::unique_ptr<ChampionshipView>> views;
    // Every race window opened stays owned here and goes with the season window; none is ever
    // removed.
    std::vector<std::unique_ptr<RaceWindow>> races;
    QTabWidget* tabs = nullptr;
    QLabel* note = nullptr;

    QString Text(unsigned id) const { return wing::Text(langId, id); }
};

SeasonWindow::SeasonWindow(SeasonStandings standings, const Config& config, unsigned langId, QWidget* parent)
    : QWidget(parent, Qt::Window), m_parts(std::make_unique<Parts>()) {
    Parts& p = *m_parts;
    p.config = config;
    p.langId = langId;
    p.standings = std::move(standings);
    // One sheet per championship, built once; the tabs and every save read these same sheets.
    for (std::size_t c = 0; c < p.standings.championships.size(); ++c)
        p.sheets.push_back(ChampionshipSheet(p.standings, c, langId));
    setWindowTitle(p.Text(IDS_SEASONWIN_TITLE) + " - " + QString::fromStdString(p.standings.season.name));

    auto* content = new QWidget(this);
    p.tabs = new QTabWidget(content);
    p.tabs->setAccessibleName(p.Text(IDS_SEASONWIN_CHAMPIONSHIPS));
    // The tab bar itself: the tab widget would hand the focus back to it.
    QList<QWidget*> order{p.tabs->tabBar()};
    for (std::size_t c = 0; c < p.sheets.size(); ++c) {
        const RaceSheet& sheet = p.sheets[c];
        const QString name = QString::fromStdString(p.standings.championships[c].championship.name);
        auto& view = *p.views.emplace_back(std::make_unique<ChampionshipView>());
        // The races' columns end one column before the last leading column: with 6 leading columns
        // and 3 races, firstRace = 6 - 1 - 3 = 2, so the races are columns 2 to 4 and column 5
        // follows them.
        view.firstRace = static_cast<int>(sheet.leading.size()) - 1 - static_cast<int>(p.standings.races.size());
        auto* page = new QWidget(p.tabs);
        view.counting = new QLabel(page);
        view.counting->setWordWrap(true);
        view.counting->setTextInteractionFlags(Qt::TextSelectableByMouse);
        SetSpokenText(*view.counting, QString::fromStdString(p.standings.championships[c].counting), p.Text(IDS_SEASONWIN_COUNTED));

        QStringList titles;
        for (const RaceSheet::Column& column : sheet.leading) titles << QString::fromStdString(column.title);
        view.model.setColumnCount(static_cast<int>(titles.size()));
        view.model.setHorizontalHeaderLabels(titles);
        for (const RaceSheet::Row& row : sheet.rows) {
            QList<QStandardItem*> items;
            // A row with fewer cells than columns leaves its last cells empty; cells beyond the
            // columns are dropped.
            for (std::size_t k = 0; k < row.cells.size() && k < sheet.leading.size(); ++k) {
                auto* item = new QStandardItem(QString::fromStdString(row.cells[k]));
                // Number columns carry a figure key under kSortRole, other columns their own text,
                // so every cell has a value in that role.
                item->setData(sheet.leading[k].number ? SortKey(row.cells[k]) : QVariant(item->text()), kSortRole);
                if (sheet.leading[k].number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // The length is counted in bytes of the UTF-8 cell, so a text of multi-byte
                // characters gets its tooltip sooner than its width alone would suggest.
                if (row.cells[k].size() > kWidestColumnChars) item->setToolTip(item->text());
                items << item;
            }
            view.model.appendRow(items);
        }
        // The proxy gets its source before the table gets the proxy, so the table opens on the
        // full rows.
        view.proxy.setSourceModel(&view.model);
        view.table = new QTableView(page);
        QTableView& table = *view.table;
        table.setModel(&view.proxy);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.setSelectionMode(QAbstractItemView::SingleSelection);
        table.setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Tab passes the table in one step; the arrow keys move inside it.
        table.setTabKeyNavigation(false);
        table.setAlternatingRowColors(true);
        table.verticalHeader()->setVisible(false);
        // Unsorted to begin with: the standings' own order, best first.
        table.horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        table.setSortingEnabled(true);
        table.setAccessibleName(name + " - " + p.Text(IDS_SEASONWIN_STANDINGS));
        table.setAccessibleDescription(p.Text(IDS_SEASONWIN_STANDINGS_HINT));
        table.setToolTip(table.accessibleDescription());
        // Widths from content first, then each capped: with an average character of 7 pixels no
        // column is wider than 280.
        table.resizeColumnsToContents();
        const int widest = table.fontMetrics().averageCharWidth() * kWidestColumnChars;
        for (int k = 0; k < view.model.columnCount(); ++k)
            if (table.columnWidth(k) > widest) table.setColumnWidth(k, widest);
        // c is captured by value, so each tab's handlers open races of its own championship.
        connect(&table, &QAbstractItemView::doubleClicked, this, [this, c](const QModelIndex& index) { OpenAt(c, index); });
        SortAndOpenFromKeyboard(table, [this, c] { OpenAt(c, m_parts->views[c]->table->currentIndex()); });

        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(view.counting);
        // A championship no bird or member stands in yet says so, rather than show an empty table alone.
        if (sheet.rows.empty()) {
            auto* empty = new QLabel(page);
            SetSpokenText(*empty, p.Text(IDS_SEASON_NO_LINES));
            pageLayout->addWidget(empty);
        }
        // Stretch 1: the table takes whatever height the counting line and the empty note leave.
        pageLayout->addWidget(view.table, 1);
        p.tabs->addTab(page, name);
        order << view.table;
    }

    auto* savePdf = new QPushButton(p.Text(IDS_SEASONWIN_SAVE_PDF), this);
    // The filter offers A4 across before upright, so a dialog that takes its first entry saves
    // across.
    connect(savePdf, &QPushButton::clicked, this, [this] { SaveWithDialog(SheetFilter(QStringLiteral("PDF"), QStringLiteral("*.pdf"))); });
    auto* saveHtml = new QPushButton(p.Text(IDS_SEASONWIN_SAVE_HTML), this);
    connect(saveHtml, &QPushButton::clicked, this, [this] { SaveWithDialog(SheetFilter(QStringLiteral("HTML"), QStringLiteral("*.html"))); });
    auto* close = new QPushButton(p.Text(IDS_RACEWIN_CLOSE), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    p.note = new QLabel(this);
    p.note->setWordWrap(true);
    // Dark red and hidden until ShowNote gives it text.
    p.note->setStyleSheet(QStringLiteral("color: #7f0000"));
    p.note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    p.note->hide();
    auto* exports = new QHBoxLayout();
    exports->addWidget(savePdf);
    exports->addWidget(saveHtml);
    exports->addStretch(1);
    exports->addWidget(close);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(p.tabs, 1);
    layout->addWidget(p.note);
    layout->addLayout(exports);
    auto* outer = new QVBoxLayout(this);
    // The whole content scrolls instead of squeezing when the window is smaller than it needs.
    outer->addWidget(ScrollingWhenSmall(*this, content));
    // Tab goes from the championships' tabs to the table shown, then the exports.
    order << savePdf << saveHtml << close;
    // Chains the order pair by pair: tab bar, each championship's table in tab order, then the
    // PDF, HTML and close buttons.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    EnterPressesFocusedButton(*this);
    FitToScreen(*this, QSize(1100, 700));
}

SeasonWindow::~SeasonWindow() = default;

// A season with any problem returns the message before a window is built, so a window always holds
// whole standings.
std::variant<SeasonWindow*, std::string> SeasonWindow::OpenFile(const std::filesystem::path& seasonFile, const Config& config,
                                                                unsigned langId, QWidget* parent) {
    SeasonStandings standings = JudgeSeasonFile(seasonFile, config.lofts, langId);
    if (!standings.problem.empty()) return standings.problem;
    return new SeasonWindow(std::move(standings), config, langId, parent);
}

const SeasonStandings& SeasonWindow::Standings() const { return m_parts->standings; }
QTabWidget& SeasonWindow::Tabs() const { return *m_parts->tabs; }
QTableView& SeasonWindow::Table(std::size_t championship) const { return *m_parts->views.at(championship)->table; }
QLabel& SeasonWindow::Counting(std::size_t championship) const { return *m_parts->views.at(championship)->counting; }

int SeasonWindow::RaceColumn(std::size_t championship, std::size_t race) const {
    // A model column; sorting reorders only rows, so it is the table's column as well.
    return m_parts->views.at(championship)->firstRace + static_cast<int>(race);
}

void SeasonWindow::OpenAt(std::size_t championship, const QModelIndex& index) {
    if (!index.isValid()) return;
    const ChampionshipView& view = *m_parts->views[championship];
    const QModelIndex source = view.proxy.mapToSource(index);
    // Cells outside the races' columns, such as a ring or a total, give a negative or too large
    // race and open nothing.
    const int race = source.column() - view.firstRace;
    if (race < 0 || race >= static_cast<int>(m_parts->standings.races.size())) return;
    // The model's row is taken as the championship's line, since rows were appended in the sheet's
    // order and the proxy was mapped back.
    OpenRace(championship, static_cast<std::size_t>(source.row()), static_cast<std::size_t>(race));
}

RaceWindow* SeasonWindow::OpenRace(std::size_t championship, std::size_t line, std::size_t race) {
    Parts& p = *m_parts;
    // Indexes out of range, or a line without a bird in that race, return null without a note;
    // only a race file that fails to open says why.
    if (championship >= p.standings.championships.size() || race >= p.standings.races.size()) return nullptr;
    const std::vector<SeasonLine>& lines = p.standings.championships[championship].lines;
    if (line >= lines.size() || race >= lines[line].races.size()) return nullptr;
    const std::optional<std::size_t> entry = lines[line].races[race].entry;
    if (!entry) return nullptr;
    // The race file as it is now: it may have been corrected, or gone, since the season was judged.
    const std::filesystem::path& file = p.standings.races[race].file;
    auto opened = RaceWindow::OpenFile(file, p.config, p.langId);
    if (const auto* why = std::get_if<std::string>(&opened)) {
        ShowNote(p.Text(IDS_SEASONWIN_RACE_NOT_OPENED) + " " + ToQString(FromLocale8(file.string())) + "\n" +
                 QString::fromStdString(*why));
        return nullptr;
    }
    // A race opened clears any earlier note.
    ShowNote({});
    // The window is owned by p.races before it is shown, so it lives as long as this window.
    RaceWindow* window = p.races.emplace_back(std::get<RaceWindow*>(opened)).get();
    window->ChooseEntry(*entry);
    window->show();
    Q_EMIT RaceOpened(window);
    return window;
}

void SeasonWindow::ShowNote(const QString& text) {
    Parts& p = *m_parts;
    SetSpokenText(*p.note, text);
    // Empty text hides the note entirely rather than leave a blank red line.
    p.note->setVisible(!text.isEmpty());
}

std::optional<ExportFailure> SeasonWindow::Save(const std::filesystem::path& path, SheetPaper paper) const {
    const Parts& p = *m_parts;
    const std::string ext = path.extension().string();
    // Only the ending ".pdf" gives the PDF; every other ending, or none, writes the HTML.
    if (ext == ".pdf") return SaveSheetsPdf(p.sheets, path, paper);
    return WriteResultFile(path, SeasonResultHtml(p.standings, p.langId, paper));
}

// The sheet's file types, A4 across first: the type chosen in the dialog chooses the paper.
QString SeasonWindow::SheetFilter(const QString& kind, const QString& pattern) const {
    const Parts& p = *m_parts;
    // For PDF the result is "PDF, <across text> (*.pdf);;PDF, <upright text> (*.pdf)", two dialog
    // entries split by ";;".
    return kind + ", " + p.Text(IDS_RACE_SHEET_ACROSS) + " (" + pattern + ");;" + kind + ", " + p.Text(IDS_RACE_SHEET_UPRIGHT) +
           " (" + pattern + ")";
}

void SeasonWindow::SaveWithDialog(const QString& filter) {
    Parts& p = *m_parts;
    // Takes the text between the first "*" and the next ")": for the PDF filter above this is
    // ".pdf", the ending proposed with the name.
    const QString ext = filter.section(QStringLiteral("*"), 1, 1).section(QStringLiteral(")"), 0, 0);
    const std::filesystem::path folder = std::filesystem::absolute(p.standings.file).parent_path();
    // The proposed name lies in the season file's folder: the season's name made fit for a file
    // name, then "_standings" and the ending.
    const QString base = QString::fromStdString((folder / ToLocale8(FileNameSafe(FromUtf8(p.standings.season.name)))).string()) +
                         "_standings";
    AskSaveFileName(this, windowTitle(), base + ext, filter, [this](const QString& chosen, const QString& type) {
        Parts& p = *m_parts;
        // The paper follows the entry chosen: upright only when its text holds the upright word,
        // across otherwise.
        const SheetPaper paper = type.contains(p.Text(IDS_RACE_SHEET_UPRIGHT)) ? SheetPaper::Upright : SheetPaper::Across;
        const std::optional<ExportFailure> failure = Save(std::filesystem::path(chosen.toStdString()), paper);
        // A failure shows the path and reason; a success clears the note.
        ShowNote(failure ? p.Text(IDS_RACEWIN_NOT_SAVED) + " " + ToQString(failure->path) + "\n" + ToQString(failure->reason)
                         : QString());
    });
}

}  // namespace wing
