/*
 * Asks the user for a race's release and writes it, either as a new race file of chosen birds
 * (Flights) or as the release of a station's day race. Both public constructors delegate to the
 * private one, which loads the club once, then build the form first, since every later step adds
 * to the layout it creates. The Flights form also gets a bird table whose row i always matches
 * m_birds[i]. OK runs Save, which checks the fields through RaceOfFields, then writes the race or
 * the station release. Any failure goes to the red problem label.
 */
#include "raceview/race_release_dialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "flight/coordinates.h"
#include "framework/grow_to_fit.h"
#include "framework/qt_text.h"
#include "framework/window_dialogs.h"
#include "platform/text.h"
#include "platform/time_zone.h"
#include "race/dead_time.h"
#include "race/race_file.h"
#include "race/race_time.h"
#include "race/station_race.h"
#include "race/track_input.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing {
namespace {

namespace fs = std::filesystem;

QString FromUtf8Q(const std::string& text) { return QString::fromStdString(text); }
// Every field is trimmed before use, so "  Ghent " is read as "Ghent" and a field of only spaces
// counts as empty.
std::string Utf8(const QString& text) { return text.trimmed().toStdString(); }

// Order must match the header labels given in BuildBirdTable; kColumns is the count, five.
enum BirdColumn { kTrackColumn, kLoggerColumn, kRingColumn, kOwnerColumn, kLoftColumn, kColumns };

// A loft without a name is shown by its position.
QString LoftLabel(const LoftEntry& loft) { return FromUtf8Q(loft.name.empty() ? loft.position : loft.name); }

// The liberation as the time field shows it: minutes, and seconds only where it has them.
QString LiberationText(std::int64_t utc, const TimeZone& zone) {
    // Seconds appear only when the time is not on a whole minute: 3600 shows as minutes, 3605 adds
    // ":05".
    return FromUtf8Q(zone.Format(utc, utc % 60 == 0 ? "%Y-%m-%d %H:%M" : "%Y-%m-%d %H:%M:%S"));
}

// Track and logger cells use this; ring and owner cells are plain items and stay editable for
// corrections.
QTableWidgetItem* ReadOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

// The club is read here once, before any row needs it.
RaceReleaseDialog::RaceReleaseDialog(const Config& config, unsigned langId, QWidget* parent)
    : QDialog(parent), m_config(config), m_langId(langId), m_club(ClubForRun()) {}

RaceReleaseDialog::RaceReleaseDialog(std::vector<ArchiveEntry> birds, const Config& config, unsigned langId,
                                     QWidget* parent)
    : RaceReleaseDialog(config, langId, parent) {
    // BuildFields must run first: it creates the dialog's QVBoxLayout, which BuildBirdTable and
    // BuildButtons reach through layout().
    setWindowTitle(Text(IDS_RACEOPEN_NEW_TITLE));
    BuildFields();
    BuildBirdTable();
    for (const ArchiveEntry& bird : birds) {
        const QDateTime downloaded = QDateTime::fromSecsSinceEpoch(bird.downloadedUtc);
        // The table shows the archive's download time in place of a file name; the bird's name
        // stays empty unless AddRow finds it in the club.
        AddRow({bird.path, bird.serial, downloaded.toString(QStringLiteral("yyyy-MM-dd HH:mm")), {}});
    }
    FitColumns();
    BuildButtons();
    // Needs m_problem, so it comes after BuildButtons.
    ShowClubProblem();
}

RaceReleaseDialog::RaceReleaseDialog(fs::path stationFile, std::vector<ArchiveEntry> dayBirds, const Config& config,
                                     unsigned langId, QWidget* parent)
    : RaceReleaseDialog(config, langId, parent) {
    // No bird table is built here, so m_table stays null and LoftChooser returns nullptr.
    m_dayBirds = std::move(dayBirds);
    m_station = true;
    m_file = std::move(stationFile);
    setWindowTitle(Text(IDS_RACEOPEN_STATION_TITLE));
    BuildFields();
    // The file's stem is the default name; a readable race file replaces it below.
    m_name->setText(FromUtf8Q(m_file.stem().string()));
    // A release entered earlier today is shown to be corrected, not typed again.
    if (auto read = ReadRace(m_file); std::holds_alternative<Race>(read)) {
        const Race& race = std::get<Race>(read);
        m_name->setText(FromUtf8Q(race.name));
        m_point->setText(FromUtf8Q(FormatCoordinates(race.releasePoint)));
        m_zone->setText(FromUtf8Q(race.zone));
        m_dead->setText(FromUtf8Q(DeadTimeText(race.rules.deadTime)));
        // An empty zone means UTC; an unknown zone name leaves the time field empty rather than
        // wrong.
        const auto zone = TimeZone::Named(race.zone.empty() ? "UTC" : race.zone);
        if (zone) m_time->setText(LiberationText(race.releaseTime, *zone));
    }
    // The note names the loft FirstLoft will give every station bird.
    const QString loft = m_config.lofts.empty() ? Text(IDS_RACEOPEN_NO_LOFT) : LoftLabel(m_config.lofts.front());
    auto* note = new QLabel(Text(IDS_RACEOPEN_STATION_NOTE) + " " + loft, this);
    note->setWordWrap(true);
    layout()->addWidget(note);
    BuildButtons();
    ShowClubProblem();
}

// A club file that is there but does not read is said at once: its birds would be unknown.
void RaceReleaseDialog::ShowClubProblem() {
    if (!m_club.error.empty()) ShowProblem(Text(IDS_CLUB_CANNOT_READ) + " " + FromUtf8Q(m_club.error));
}

QString RaceReleaseDialog::Text(unsigned id) const {
    std::wstring text;
    // The string is loaded into a wide string, then converted for Qt.
    LoadLanguageString(m_langId, id, text);
    return ToQString(text);
}

void RaceReleaseDialog::BuildFields() {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Each field's accessible name is its label, so screen readers and tests find it by the same
    // text.
    auto add = [&](unsigned label, QWidget* field) {
        field->setAccessibleName(Text(label));
        form->addRow(Text(label), field);
    };
    m_name = new QLineEdit(this);
    add(IDS_RACEOPEN_NAME, m_name);
    // No example position: one far from the club would be taken for a proposal.
    m_point = new QLineEdit(this);
    m_point->setPlaceholderText(Text(IDS_RACENEW_POINT_HINT));
    add(IDS_RACE_POINT, m_point);
    m_time = new QLineEdit(this);
    m_time->setPlaceholderText(Text(IDS_RACENEW_TIME_HINT));
    add(IDS_FLIGHT_RELEASE_TIME, m_time);
    // The zone is the one field filled in advance: the computer's current zone.
    m_zone = new QLineEdit(FromUtf8Q(PortableZoneName(CurrentTimeZone())), this);
    add(IDS_RACE_ZONE, m_zone);
    m_dead = new QLineEdit(this);
    m_dead->setPlaceholderText(Text(IDS_RACEOPEN_DEAD_HINT));
    add(IDS_RACE_DEAD_TIME, m_dead);
    for (QLineEdit* edit : {m_name, m_point, m_time, m_zone, m_dead}) FitLineEditToText(*edit);
    layout->addLayout(form);
}

void RaceReleaseDialog::BuildBirdTable() {
    m_table = new QTableWidget(0, kColumns, this);
    m_table->setAccessibleName(Text(IDS_RACE_TABLE_BIRDS));
    m_table->setHorizontalHeaderLabels({Text(IDS_RACE_COL_TRACK), Text(IDS_RACEOPEN_COL_LOGGER), Text(IDS_RACE_COL_RING),
                                        Text(IDS_RACE_COL_OWNER), Text(IDS_RACE_COL_LOFT)});
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    layout()->addWidget(m_table);
    m_addTracks = new QPushButton(Text(IDS_RACENEW_ADD_TRACKS), this);
    connect(m_addTracks, &QPushButton::clicked, this, [this] {
        // The file dialog opens in the race folder's parent; chosen names go through AddTracks,
        // which reads each file and skips duplicates.
        AskOpenFileNames(this, Text(IDS_RACENEW_ADD_TRACKS), FromUtf8Q(RaceFolder().parent_path().string()),
                         Text(IDS_RACENEW_TRACK_FILTER), [this](const QStringList& names) {
                             std::vector<fs::path> files;
                             for (const QString& name : names) files.emplace_back(name.toStdString());
                             AddTracks(files);
                         });
    });
    auto* row = new QHBoxLayout;
    row->addWidget(m_addTracks);
    row->addStretch(1);
    // The cast holds because layout() is the QVBoxLayout made in BuildFields.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void RaceReleaseDialog::AddRow(Bird bird) {
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    // A bird without a logger serial shows "-" and is never looked up in the club.
    const QString logger = ToQString(bird.serial.empty() ? L"-" : bird.serial);
    auto* track = ReadOnlyItem(bird.shown);
    track->setToolTip(FromUtf8Q(bird.track.string()));
    m_table->setItem(row, kTrackColumn, track);
    m_table->setItem(row, kLoggerColumn, ReadOnlyItem(logger));
    auto* loft = new QComboBox(m_table);
    // What the club knows of the bird wearing this logger, to be corrected if need be.
    QString ring, owner;
    if (m_club.club && !bird.serial.empty())
        if (const auto known = FindBirdByLogger(*m_club.club, ToUtf8(bird.serial))) {
            ring = FromUtf8Q(known->bird->ring);
            owner = FromUtf8Q(known->member->name);
            bird.name = known->bird->name;
            // The owner's loft comes first, so it is the default choice. Each item's data is
            // {name, position}, which LoftOf reads; here the name is empty and the position is the
            // member's loft.
            if (!known->member->loft.empty()) loft->addItem(owner, QStringList{QString(), FromUtf8Q(known->member->loft)});
        }
    m_table->setItem(row, kRingColumn, new QTableWidgetItem(ring));
    m_table->setItem(row, kOwnerColumn, new QTableWidgetItem(owner));
    // The settings' lofts follow, so a bird the club does not know still has a choice unless the
    // settings have none.
    for (const LoftEntry& entry : m_config.lofts)
        loft->addItem(LoftLabel(entry), QStringList{FromUtf8Q(entry.name), FromUtf8Q(entry.position)});
    // Pushed in the same order as the rows, keeping m_birds[i] and row i together.
    m_birds.push_back(std::move(bird));
    loft->setAccessibleName(Text(IDS_RACE_COL_LOFT) + " " + logger);
    m_table->setCellWidget(row, kLoftColumn, loft);
    // The widest chooser is remembered for FitColumns, since the loft column is sized from it.
    m_loftWidth = std::max(m_loftWidth, loft->sizeHint().width());
}

// Once the rows are in: measured per row, a club's hundreds of birds would take long.
void RaceReleaseDialog::FitColumns() {
    // Each column as wide as its contents, with room to type a ring or an owner in one that
    // is still empty; every column in view: the loft chooser is what the user came to set.
    const int typed = m_table->fontMetrics().horizontalAdvance(QStringLiteral("BE-2026-1234567")) + 16;
    // The table's minimum width is both frame edges plus the scroll bar plus every column, so no
    // column is hidden behind scrolling.
    int wanted = 2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < kColumns; ++column) {
        int width = m_table->horizontalHeader()->sectionSizeHint(column);
        if (column == kLoftColumn) {
            width = std::max(width, m_loftWidth);
            m_table->setColumnWidth(column, width);
        } else {
            m_table->resizeColumnToContents(column);
            width = std::max(width, m_table->columnWidth(column));
            if (column == kRingColumn || column == kOwnerColumn) width = std::max(width, typed);
            m_table->setColumnWidth(column, width);
        }
        wanted += width;
    }
    m_table->setMinimumWidth(wanted);
}

bool RaceReleaseDialog::AddTracks(const std::vector<fs::path>& files) {
    QStringList problems;
    for (const fs::path& file : files) {
        std::error_code ec;
        // Paths are compared in canonical form, so two spellings of one file count as the same
        // track; an already added file is skipped without a problem, and the call can still return
        // true.
        const fs::path same = fs::weakly_canonical(file, ec);
        const bool there = std::any_of(m_birds.begin(), m_birds.end(), [&](const Bird& bird) {
            std::error_code ec2;
            return fs::weakly_canonical(bird.track, ec2) == same;
        });
        if (there) continue;  // a track is one bird's
        // Read now, as the command line does: a file that cannot be judged makes no bird.
        auto read = ReadTrack(file);
        // ReadTrack returns either the track or a reason; a reason is collected and the file left
        // out.
        if (const auto* why = std::get_if<std::string>(&read)) {
            problems << Text(IDS_RACENEW_NOT_READ) + " " + FromUtf8Q(*why);
            continue;
        }
        // The serial comes from the track itself, and the file name is what the table shows.
        AddRow({file, FromUtf8(std::get<RaceTrack>(read).serial), FromUtf8Q(file.filename().string()), {}});
    }
    FitColumns();
    // An empty join hides the label, clearing any earlier problem.
    ShowProblem(problems.join('\n'));
    return problems.isEmpty();
}

void RaceReleaseDialog::BuildButtons() {
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #7f0000"));
    // Hidden until ShowProblem is given text.
    m_problem->hide();
    layout()->addWidget(m_problem);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Text(IDS_SETTINGS_OK), QDialogButtonBox::AcceptRole);
    buttons->addButton(Text(IDS_SETTINGS_CANCEL), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The dialog closes only when Save succeeds; otherwise it stays open with the reason
        // shown.
        if (Save()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout()->addWidget(buttons);
}

QComboBox* RaceReleaseDialog::LoftChooser(int bird) const {
    // Null without a table (station) or when the cell holds no chooser.
    return m_table ? qobject_cast<QComboBox*>(m_table->cellWidget(bird, kLoftColumn)) : nullptr;
}

// The station's birds fly to the settings' first loft unless the club knows them.
RaceLoft RaceReleaseDialog::FirstLoft() const {
    // Empty when the settings have no loft; RaceOfFields rejects that case for a station before
    // Save calls this.
    return m_config.lofts.empty() ? RaceLoft{} : RaceLoft{m_config.lofts.front().name, m_config.lofts.front().position};
}

RaceLoft RaceReleaseDialog::LoftOf(int bird) const {
    // Not null-checked: this is called only for Flights rows. An empty chooser gives no data, and
    // the size test below then yields an empty RaceLoft.
    const QStringList loft = LoftChooser(bird)->currentData().toStringList();
    // The position goes with the name: the file judges alike on a PC with other settings.
    return loft.size() == 2 ? RaceLoft{Utf8(loft[0]), Utf8(loft[1])} : RaceLoft{};
}

RaceEntry RaceReleaseDialog::EntryOf(int bird, const fs::path& raceFile) const {
    const Bird& b = m_birds.at(static_cast<std::size_t>(bird));
    RaceEntry entry;
    // Read from the editable cells, so rings or owners the user typed or corrected are what the
    // race gets.
    entry.ring = Utf8(m_table->item(bird, kRingColumn)->text());
    entry.owner = Utf8(m_table->item(bird, kOwnerColumn)->text());
    entry.name = b.name;
    entry.loft = LoftOf(bird);
    entry.track = RaceTrackPath(b.track, raceFile);
    return entry;
}

std::variant<Race, QString> RaceReleaseDialog::RaceOfFields() const {
    Race race;
    race.name = Utf8(m_name->text());
    // Checks run in field order, and only the first problem is returned.
    if (race.name.empty()) return Text(IDS_RACEOPEN_NAME_MISSING);
    if (m_point->text().trimmed().isEmpty()) return Text(IDS_RACENEW_POINT_MISSING);
    const auto point = ParseCoordinates(Utf8(m_point->text()));
    if (!point) return Text(IDS_FLIGHT_BAD_POSITION) + " " + m_point->text();
    race.releasePoint = *point;
    race.zone = Utf8(m_zone->text());
    const auto zone = race.zone.empty() ? std::optional<TimeZone>(TimeZone::Utc()) : TimeZone::Named(race.zone);
    if (!zone) return Text(IDS_RACEOPEN_ZONE_BAD) + " " + m_zone->text();
    const std::string typed = Utf8(m_time->text());
    if (typed.empty()) return Text(IDS_RACENEW_TIME_MISSING);
    // The time is read in the race's zone; an empty zone reads it as UTC.
    const TimeReading time = ReadIsoTime(typed, &*zone);
    if (!time.utc) {
        // A time of the right form that the zone's clocks skipped or showed twice.
        const TimeZone utc = TimeZone::Utc();
        // If the text parses as UTC, its form is right and only the zone rejects it, so
        // IDS_RACEOPEN_TIME_BAD is used; otherwise the form itself is wrong.
        const unsigned why = ParseIsoTime(typed, &utc) ? IDS_RACEOPEN_TIME_BAD : IDS_RACENEW_TIME_BAD;
        return Text(why) + " " + m_time->text();
    }
    race.releaseTime = *time.utc;
    // A blank dead time keeps the Race's default rule.
    if (const std::string dead = Utf8(m_dead->text()); !dead.empty()) {
        const auto rule = ParseDeadTime(dead);
        if (!rule) return Text(IDS_RACEOPEN_DEAD_BAD) + " " + m_dead->text();
        race.rules.deadTime = *rule;
    }
    race.rules.arrivalRadiusMetres = m_config.arrivalRadius;
    // A station race may start with no birds, since the station adds them as it reads them.
    if (!m_station && m_birds.empty()) return Text(IDS_RACEOPEN_NO_BIRDS);
    // A bird the club does not place needs a loft of the settings.
    const bool loftless = m_station ? m_config.lofts.empty() : [this] {
        for (int i = 0; i < static_cast<int>(m_birds.size()); ++i)
            if (LoftChooser(i)->count() == 0) return true;
        return false;
    }();
    if (loftless) return Text(IDS_RACEOPEN_NO_LOFT);
    return race;
}

bool RaceReleaseDialog::Save() {
    auto fields = RaceOfFields();
    if (const auto* why = std::get_if<QString>(&fields)) {
        ShowProblem(*why);
        return false;
    }
    Race& race = std::get<Race>(fields);
    std::string failed;
    if (m_station) {
        const Club* club = m_club.club ? &*m_club.club : nullptr;
        std::vector<RaceEntry> birds;
        // Every bird the station read that day is entered with the first loft and the club's
        // knowledge of its logger, where there is a club.
        for (const ArchiveEntry& bird : m_dayBirds) birds.push_back(LoggerBird(bird.serial, bird.path, FirstLoft(), m_file, club));
        failed = SetStationRelease(m_file, race, birds);
    } else {
        const fs::path file = DefaultRaceFile(race.name);
        std::error_code ec;
        // A race made earlier may hold the club's corrections: it is never replaced.
        if (!file.empty() && fs::exists(fs::symlink_status(file, ec))) {
            ShowProblem(Text(IDS_RACEOPEN_EXISTS) + " " + FromUtf8Q(file.string()));
            return false;
        }
        for (int i = 0; i < static_cast<int>(m_birds.size()); ++i) race.entries.push_back(EntryOf(i, file));
        // An empty default path is reported as a failure named "races".
        failed = file.empty() ? std::string("races") : WriteRace(race, file);
        // RaceFile changes only after a successful write; a station's file was set at
        // construction.
        if (failed.empty()) m_file = file;
    }
    if (!failed.empty()) {
        ShowProblem(Text(IDS_RACEOPEN_NOT_WRITTEN) + " " + FromUtf8Q(failed));
        return false;
    }
    ShowProblem({});
    return true;
}

// A hidden label means no problem, even if it still holds old text.
QString RaceReleaseDialog::Problem() const { return m_problem->isHidden() ? QString() : m_problem->text(); }

void RaceReleaseDialog::ShowProblem(const QString& text) {
    m_problem->setText(text);
    m_problem->setVisible(!text.isEmpty());
}

}  // namespace wing
