#pragma once
// The release of a race, asked of the user: its name, where and when the birds were
// liberated, the race's time zone and dead time. Nothing is proposed that the program
// cannot know: the release point and the liberation stay empty until typed, and OK says
// what is missing. From the Flights list it makes a race of the archives chosen there,
// and of any archive or GPX file added, each bird with its loft, written into the race
// folder; for a station it gives the day's race its release, for every bird the station
// reads that day.

#include <QDialog>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "archive/download_archive.h"
#include "race/club.h"
#include "race/race.h"
#include "settings/config.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace wing {

class RaceReleaseDialog : public QDialog {
    Q_OBJECT
public:
    // A new race of `birds` (archives), written to DefaultRaceFile(name), never over a race
    // already there. Each bird's ring, name, owner and loft come from the club file
    // (ClubForRun) where it knows the logger the bird wore.
    RaceReleaseDialog(std::vector<ArchiveEntry> birds, const Config& config, unsigned langId,
                      QWidget* parent = nullptr);
    // The station's day: the release of the race in `stationFile`, which gathers every bird
    // of `dayBirds` and those read later, each flying to the settings' first loft.
    RaceReleaseDialog(std::filesystem::path stationFile, std::vector<ArchiveEntry> dayBirds, const Config& config,
                      unsigned langId, QWidget* parent = nullptr);

    // The fields, for the user and for tests.
    QLineEdit& NameEdit() const { return *m_name; }
    QLineEdit& ReleasePointEdit() const { return *m_point; }
    // The liberation as typed, "YYYY-MM-DD HH:MM" in the race's zone (or with an offset).
    QLineEdit& ReleaseTimeEdit() const { return *m_time; }
    QLineEdit& ZoneEdit() const { return *m_zone; }
    QLineEdit& DeadTimeEdit() const { return *m_dead; }
    // Bird i's loft (Flights only): its owner's when the club file knows the bird by its
    // logger, then the settings' lofts.
    QComboBox* LoftChooser(int bird) const;
    // The birds' table (Flights only), a row a bird.
    QTableWidget* BirdTable() const { return m_table; }
    // "Add tracks...": archives or GPX files chosen in a dialog of this one (Flights only).
    QPushButton* AddTracksButton() const { return m_addTracks; }
    // Each file read first; one that cannot be read is named and left out. True when
    // every file was added.
    bool AddTracks(const std::vector<std::filesystem::path>& files);

    // The race the fields describe, or what is wrong with them.
    std::variant<Race, QString> RaceOfFields() const;
    // What OK does: the race checked and written; false, with the reason shown in red and
    // nothing written, when it cannot be.
    bool Save();
    // The race file written by Save.
    const std::filesystem::path& RaceFile() const { return m_file; }
    QString Problem() const;

private:
    // A bird of the new race: its track and what is known of it.
    struct Bird {
        std::filesystem::path track;
        std::wstring serial;
        QString shown;     // the track as the table names it
        std::string name;  // the club's name for it
    };

    RaceReleaseDialog(const Config& config, unsigned langId, QWidget* parent);
    QString Text(unsigned id) const;
    void BuildFields();
    void BuildBirdTable();
    void BuildButtons();
    void AddRow(Bird bird);
    void FitColumns();
    void ShowProblem(const QString& text);
    void ShowClubProblem();
    RaceLoft FirstLoft() const;
    RaceLoft LoftOf(int bird) const;
    RaceEntry EntryOf(int bird, const std::filesystem::path& raceFile) const;

    Config m_config;
    unsigned m_langId = 0;
    ClubChoice m_club;
    std::vector<Bird> m_birds;
    std::vector<ArchiveEntry> m_dayBirds;  // station
    bool m_station = false;
    std::filesystem::path m_file;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_point = nullptr;
    QLineEdit* m_time = nullptr;
    QLineEdit* m_zone = nullptr;
    QLineEdit* m_dead = nullptr;
    QTableWidget* m_table = nullptr;
    int m_loftWidth = 0;  // the widest loft chooser
    QPushButton* m_addTracks = nullptr;
    QLabel* m_problem = nullptr;
};

}  // namespace wing
