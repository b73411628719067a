/*
 * Turns sheet cells into sort keys and orders table rows by them, with keyboard sorting and
 * opening. FigureSortKey yields seconds for a signed h:mm:ss, the leading number, the text itself,
 * or nothing for an empty cell; these go under kSortRole, which FigureSortProxy::lessThan reads.
 * SortAndOpenFromKeyboard installs KeyFilter on a table.
 */
#include "raceview/figure_sort.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QTableView>

#include <cstdio>

namespace wing {
namespace {

class KeyFilter : public QObject {
public:
    KeyFilter(QTableView* table, std::function<void()> open) : QObject(table), m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* press = static_cast<QKeyEvent*>(event);
        const int key = press->key();
        // Enter is consumed here and opens the row.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_open();
            return true;
        }
        auto* table = static_cast<QTableView*>(parent());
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

}  // namespace

QVariant FigureSortKey(const std::string& cell) {
    if (cell.empty()) return {};
    long long h = 0, m = 0, s = 0;
    char sign = '+';
    int used = 0;
    const char* text = cell.c_str();
    if (*text == '-') sign = *text++;
    // %n with the final '\0' check means the whole cell must be three fields; "-1:02:03" gives
    // -3723.
    if (std::sscanf(text, "%lld:%lld:%lld%n", &h, &m, &s, &used) == 3 && text[used] == '\0') {
        const double seconds = static_cast<double>(h * 3600 + m * 60 + s);
        return sign == '-' ? -seconds : seconds;
    }
    bool ok = false;
    // The figure is the text before the first ';', ':' or blank: "12.5; 3" gives 12.5, and "1:02"
    // gives 1.
    const QString lead = QString::fromStdString(cell).section(QRegularExpression("[;: ]"), 0, 0);
    const double value = lead.toDouble(&ok);  // QString reads "." whatever the locale
    return ok ? QVariant(value) : QVariant(QString::fromStdString(cell));
}

bool FigureSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    const QVariant l = left.data(kSortRole), r = right.data(kSortRole);
    int order = 0;
    if (!l.isValid() || !r.isValid()) {
        // Qt reverses lessThan for descending order, so returning !l.isValid() there still places
        // empty cells last.
        if (l.isValid() != r.isValid()) return ascending ? !r.isValid() : !l.isValid();
    } else if (l.typeId() == QMetaType::Double && r.typeId() == QMetaType::Double) {
        order = l.toDouble() < r.toDouble() ? -1 : r.toDouble() < l.toDouble() ? 1 : 0;
    } else {
        order = QString::localeAwareCompare(l.toString(), r.toString());
    }
    if (order != 0) return order < 0;
    // Equal keys keep the table's own order either way.
    return ascending ? left.row() < right.row() : left.row() > right.row();
}

void SortAndOpenFromKeyboard(QTableView& table, std::function<void()> open) {
    // The filter is parented to the table and deleted with it.
    table.installEventFilter(new KeyFilter(&table, std::move(open)));
}

}  // namespace wing
