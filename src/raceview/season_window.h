#pragma once
// The season window: each championship's standings on a tab of its own, with the line
// saying how it was counted, sortable by any column; the standings saved as the race's
// sheets are, and a race's figure opening that race's window with the bird chosen. Every
// figure comes from the season's standings (race/).

#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "export/file_output.h"
#include "race/result_sheet.h"
#include "race/season.h"
#include "raceview/race_window.h"
#include "settings/config.h"

class QLabel;
class QModelIndex;
class QTabWidget;
class QTableView;

namespace wing {

class SeasonWindow : public QWidget {
    Q_OBJECT
public:
    // The standings of a season that could be judged whole (no problem).
    SeasonWindow(SeasonStandings standings, const Config& config, unsigned langId, QWidget* parent = nullptr);
    ~SeasonWindow() override;  // out of line: Parts is complete only in season_window.cpp
    // A season file judged: the window, or the message saying why the season cannot be
    // judged (the file, a race missing or unreadable); no window is half shown.
    static std::variant<SeasonWindow*, std::string> OpenFile(const std::filesystem::path& seasonFile, const Config& config,
                                                              unsigned langId, QWidget* parent = nullptr);

    const SeasonStandings& Standings() const;
    QTabWidget& Tabs() const;
    // A championship's table (shown through a sort proxy) and its "how counted" line.
    QTableView& Table(std::size_t championship) const;
    QLabel& Counting(std::size_t championship) const;
    // The table's column of a race of the season.
    int RaceColumn(std::size_t championship, std::size_t race) const;

    // Every championship's sheet (.pdf, .html by the name's ending) on A4 across or upright;
    // the failure, if any.
    std::optional<ExportFailure> Save(const std::filesystem::path& path, SheetPaper paper = SheetPaper::Across) const;

    // The race's window with the bird of a championship's line chosen (a loft's first
    // counted bird); none where the line has no bird in that race, or the race cannot be
    // read again (said under the table).
    RaceWindow* OpenRace(std::size_t championship, std::size_t line, std::size_t race);

Q_SIGNALS:
    void RaceOpened(RaceWindow* window);

private:
    void OpenAt(std::size_t championship, const QModelIndex& index);
    void SaveWithDialog(const QString& filter);
    QString SheetFilter(const QString& kind, const QString& pattern) const;
    void ShowNote(const QString& text);

    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace wing
