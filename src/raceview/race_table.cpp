#include "raceview/race_table.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "export/file_output.h"
#include "framework/qt_text.h"
#include "platform/text.h"
#include "race/result_sheet.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing {
namespace {

// The key a column sorts by: a number for the sheet's figures, the text for the rest; an
// empty cell has none.
constexpr int kSortRole = Qt::UserRole + 1;

QString Text(unsigned langId, unsigned id) {
    std::wstring text;
    if (!LoadLanguageString(langId, id, text)) LoadLanguageString(LANG_EN_US, id, text);
    return ToQString(text);
}

// The value a figure of the sheet stands for: "h:mm:ss" in seconds, otherwise the number
// it starts with (a list of rests or turn-backs sorts by its first). The sheet writes a
// decimal point whatever the locale, so this reads one.
QVariant NumberKey(const std::string& cell) {
    if (cell.empty()) return {};
    long long h = 0, m = 0, s = 0;
    char sign = '+';
    int used = 0;
    const char* text = cell.c_str();
    if (*text == '-') sign = *text++;
    if (std::sscanf(text, "%lld:%lld:%lld%n", &h, &m, &s, &used) == 3 && text[used] == '\0') {
        const double seconds = static_cast<double>(h * 3600 + m * 60 + s);
        return sign == '-' ? -seconds : seconds;
    }
    bool ok = false;
    const QString lead = QString::fromStdString(cell).section(QRegularExpression("[;: ]"), 0, 0);
    const double value = lead.toDouble(&ok);  // QString reads "." whatever the locale
    return ok ? QVariant(value) : QVariant(QString::fromStdString(cell));
}

// Sorts by the key role; a bird with nothing in the column comes last whichever way the
// column is sorted (a velocity sorted fastest first shows the birds that arrived first).
class ResultsProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const bool ascending = sortOrder() == Qt::AscendingOrder;
        const QVariant l = left.data(kSortRole), r = right.data(kSortRole);
        int order = 0;
        if (!l.isValid() || !r.isValid()) {
            if (l.isValid() != r.isValid()) return ascending ? !r.isValid() : !l.isValid();
        } else if (l.typeId() == QMetaType::Double && r.typeId() == QMetaType::Double) {
            order = l.toDouble() < r.toDouble() ? -1 : r.toDouble() < l.toDouble() ? 1 : 0;
        } else {
            order = QString::localeAwareCompare(l.toString(), r.toString());
        }
        if (order != 0) return order < 0;
        // Equal keys keep the ranking's order either way.
        return ascending ? left.row() < right.row() : left.row() > right.row();
    }
};

// Enter or Return on a row opens it, as a double click does; Ctrl+Up and Ctrl+Down sort
// by the current column (the arrow keys move along the row to it), rising and falling.
class KeyFilter : public QObject {
public:
    KeyFilter(RaceResultsTable* table, std::function<void()> open) : QObject(table), m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* press = static_cast<QKeyEvent*>(event);
        const int key = press->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_open();
            return true;
        }
        auto* table = static_cast<RaceResultsTable*>(parent());
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && press->modifiers() == Qt::ControlModifier &&
            table->currentIndex().isValid()) {
            table->sortByColumn(table->currentIndex().column(), key == Qt::Key_Up ? Qt::AscendingOrder : Qt::DescendingOrder);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_open;
};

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
    ResultsProxy proxy;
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
    installEventFilter(new KeyFilter(this, [this] {
        if (auto bird = SelectedBird()) Q_EMIT BirdOpened(*bird);
    }));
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
                item->setData(NumberKey(cell), kSortRole);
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
