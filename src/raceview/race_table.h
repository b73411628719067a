#pragma once
// The race's results as a table: the sheet's leading columns first (rank, ring, name,
// owner, loft, arrival, distance, velocity, flying time), then the flight line's figures,
// sortable by any column with the mouse or the keyboard, the figures formatted as the
// result sheet formats them.

#include <QTableView>

#include <memory>
#include <optional>
#include <vector>

#include "race/judgement.h"

namespace wing {

class RaceResultsTable : public QTableView {
    Q_OBJECT
public:
    RaceResultsTable(unsigned langId, QWidget* parent = nullptr);
    ~RaceResultsTable() override;
    void SetJudgement(const RaceJudgement& judgement, const std::vector<QColor>& colours);
    void SelectBird(std::optional<std::size_t> bird);  // index into the judgement's birds
    std::optional<std::size_t> SelectedBird() const;
    // The text of a cell as shown, by the judgement's bird index and column (the CSV's
    // order, whatever order the columns are shown in).
    QString CellText(std::size_t bird, int column) const;
    // The bird's published velocity with its unit ("1514.639 m/min"); empty when it has none.
    QString VelocityText(std::size_t bird) const;

Q_SIGNALS:
    void BirdSelected(std::optional<std::size_t> bird);
    void BirdOpened(std::size_t bird);

private:
    void LeadWithTheSheetsColumns(const QStringList& titles);
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace wing
