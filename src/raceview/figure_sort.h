#pragma once
// Tables of the sheet's figures (a race's results, a season's standings) sorted as a
// reader expects: figures as numbers, h:mm:ss as seconds, empty cells last whichever way,
// ties in the table's own order; from the keyboard as with the mouse.

#include <QSortFilterProxyModel>
#include <QVariant>

#include <functional>
#include <string>

class QTableView;

namespace wing {

// The role a cell's sort key is kept under: a number for a figure, the text for the rest;
// an empty cell has none.
inline constexpr int kSortRole = Qt::UserRole + 1;

// The value a figure of the sheet stands for: "h:mm:ss" in seconds, otherwise the number it
// starts with (a list sorts by its first). The sheet writes a decimal point whatever the
// locale, so this reads one; a text that is no figure is its own key.
QVariant FigureSortKey(const std::string& cell);

// Sorts by kSortRole.
class FigureSortProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// Enter or Return on a row calls `open`, as a double click does; Ctrl+Up and Ctrl+Down sort
// by the current column (the arrow keys move along the row to it), rising and falling.
void SortAndOpenFromKeyboard(QTableView& table, std::function<void()> open);

}  // namespace wing
