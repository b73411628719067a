#include "raceview/race_table.h"

#include <QHeaderView>
#include <QStandardItemModel>

#include <algorithm>
#include <cmath>
#include <string>

#include "export/file_output.h"
#include "framework/qt_text.h"
#include "platform/text.h"
#include "race/result_sheet.h"
#include "raceview/figure_sort.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing {
namespace {

QString Text(unsigned langId, unsigned id) {
    std::wstring text;
    if (!LoadLanguageString(langId, id, text)) LoadLanguageString(LANG_EN_US, id, text);
    return ToQString(text);
}

// The columns a fancier looks for first, in the sheet's order (the awards where the rules
// give them); the others follow as the CSV has them. The columns are known by their
// titles, which carry a unit after the word.
constexpr unsigned kLeadingColumns[] = {IDS_RACE_COL_RANK,    IDS_RACE_COL_RING,     IDS_RACE_COL_NAME,
                                        IDS_RACE_COL_OWNER,   IDS_RACE_COL_LOFT,     IDS_RACE_COL_ARRIVAL,
                                        IDS_RACE_COL_DISTANCE, IDS_RACE_COL_VELOCITY, IDS_RACE_COL_FLYING,
                                        IDS_RACE_COL_PRIZE,   IDS_RACE_COL_POINTS,   IDS_RACE_COL_COEFFICIENT};

bool IsColumn(const QString& title, const QString& word) { return title == word || title.startsWith(word + " ("); }

// No column wider than this many average characters: a long text (a problem, a ring
// typed wrong) is cut with an ellipsis and shown whole in the cell's tooltip.
constexpr int kWidestColumnChars = 40;

}  // namespace

struct RaceResultsTable::Parts {
    unsigned langId = LANG_EN_US;
    QStandardItemModel model;
    FigureSortProxy proxy;
    int velocityColumn = -1;
    bool selecting = false;  // a selection made by SelectBird, not the user: not announced
};

RaceResultsTable::RaceResultsTable(unsigned langId, QWidget* parent)
    : QTableView(parent), m_parts(std::make_unique<Parts>()) {
    m_parts->langId = langId;
    m_parts->proxy.setSourceModel(&m_parts->model);
    setModel(&m_parts->proxy);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab passes the table in one step; the arrow keys move inside it.
    setTabKeyNavigation(false);
    setAlternatingRowColors(true);
    verticalHeader()->setVisible(false);
    // Unsorted to begin with: the judgement's own order, the ranking.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    setAccessibleName(Text(langId, IDS_RACE_RESULTS_NAME));
    setAccessibleDescription(Text(langId, IDS_RACE_RESULTS_HINT));
    setToolTip(accessibleDescription());

    auto birdAt = [this](const QModelIndex& index) -> std::optional<std::size_t> {
        if (!index.isValid()) return std::nullopt;
        return static_cast<std::size_t>(m_parts->proxy.mapToSource(index).row());
    };
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_parts->selecting) Q_EMIT BirdSelected(SelectedBird());
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this, birdAt](const QModelIndex& index) {
        if (auto bird = birdAt(index)) Q_EMIT BirdOpened(*bird);
    });
    SortAndOpenFromKeyboard(*this, [this] {
        if (auto bird = SelectedBird()) Q_EMIT BirdOpened(*bird);
    });
}

RaceResultsTable::~RaceResultsTable() = default;

void RaceResultsTable::SetJudgement(const RaceJudgement& judgement, const std::vector<QColor>& colours) {
    // The figures as the sheet has them: a decimal point whatever the user's locale.
    ScopedCNumeric numeric;
    const std::vector<RaceResultColumn> columns = RaceResultColumns(judgement, m_parts->langId);
    QStandardItemModel& model = m_parts->model;
    model.clear();
    QStringList titles;
    std::vector<const RaceResultColumn*> shown;
    for (const RaceResultColumn& c : columns) {
        if (!c.onSheet) continue;
        shown.push_back(&c);
        titles << QString::fromStdString(c.title);
    }
    model.setColumnCount(static_cast<int>(shown.size()));
    model.setHorizontalHeaderLabels(titles);
    for (std::size_t b = 0; b < judgement.birds.size(); ++b) {
        QList<QStandardItem*> row;
        for (const RaceResultColumn* c : shown) {
            const std::string cell = c->cell(judgement.birds[b]);
            auto* item = new QStandardItem(QString::fromStdString(cell));
            if (c->number) {
                item->setData(FigureSortKey(cell), kSortRole);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            } else if (!cell.empty()) {
                item->setData(QString::fromStdString(cell), kSortRole);
                if (cell.size() > kWidestColumnChars) item->setToolTip(item->text());
            }
            row << item;
        }
        // The bird's colour on the map and in the chart beside its first column.
        if (b < colours.size() && !row.isEmpty()) row.front()->setData(colours[b], Qt::DecorationRole);
        model.appendRow(row);
    }
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_parts->proxy.sort(-1);
    LeadWithTheSheetsColumns(titles);
    resizeColumnsToContents();
    const int widest = fontMetrics().averageCharWidth() * kWidestColumnChars;
    for (int c = 0; c < model.columnCount(); ++c)
        if (columnWidth(c) > widest) setColumnWidth(c, widest);
}

void RaceResultsTable::LeadWithTheSheetsColumns(const QStringList& titles) {
    QHeaderView& header = *horizontalHeader();
    m_parts->velocityColumn = -1;
    int place = 0;
    for (unsigned id : kLeadingColumns) {
        const QString word = Text(m_parts->langId, id);
        const int column = static_cast<int>(std::find_if(titles.begin(), titles.end(), [&](const QString& t) { return IsColumn(t, word); }) -
                                            titles.begin());
        if (column >= titles.size()) continue;
        if (id == IDS_RACE_COL_VELOCITY) m_parts->velocityColumn = column;
        header.moveSection(header.visualIndex(column), place++);
    }
}

QString RaceResultsTable::VelocityText(std::size_t bird) const {
    if (m_parts->velocityColumn < 0) return {};
    const QString value = CellText(bird, m_parts->velocityColumn);
    if (value.isEmpty()) return value;
    // The unit as the column's title gives it: "Velocity (m/min)".
    const QString title = m_parts->model.headerData(m_parts->velocityColumn, Qt::Horizontal).toString();
    return value + " " + title.section(QLatin1Char('('), 1).chopped(1);
}

void RaceResultsTable::SelectBird(std::optional<std::size_t> bird) {
    m_parts->selecting = true;
    if (bird && *bird < static_cast<std::size_t>(m_parts->model.rowCount())) {
        const QModelIndex at = m_parts->proxy.mapFromSource(m_parts->model.index(static_cast<int>(*bird), 0));
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(at);
    } else {
        selectionModel()->clearSelection();
    }
    m_parts->selecting = false;
}

std::optional<std::size_t> RaceResultsTable::SelectedBird() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return static_cast<std::size_t>(m_parts->proxy.mapToSource(rows.front()).row());
}

QString RaceResultsTable::CellText(std::size_t bird, int column) const {
    return m_parts->model.data(m_parts->model.index(static_cast<int>(bird), column)).toString();
}

}  // namespace wing
