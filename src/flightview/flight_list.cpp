/*
 * A dialog that lists archive entries one per row as serial ("-" when empty), local download time
 * and record count, with damaged files and their reasons named beneath. Each row stores its index
 * into m_entries, the copy of the listing taken at construction, and Chosen and the open action
 * map rows back through it. Open, by button or double-click, passes the current row's path to
 * `open` and accepts the dialog. SetRaceActions adds race buttons to the button box the
 * constructor made, so it can only be called after construction.
 */
#include "flightview/flight_list.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/qt_text.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing {
namespace {

// Fetches string `id` in language `langId` and converts it to a QString.
QString Text(unsigned langId, unsigned id) {
    std::wstring text;
    LoadLanguageString(langId, id, text);
    return ToQString(text);
}

}  // namespace

FlightList::FlightList(const ArchiveListing& listing, unsigned langId,
                       std::function<void(const std::filesystem::path&)> open, QWidget* parent)
    : QDialog(parent), m_entries(listing.entries), m_langId(langId) {
    setWindowTitle(Text(langId, IDS_FLIGHTS_TITLE));
    m_list = new QListWidget(this);
    m_list->setAccessibleName(Text(langId, IDS_FLIGHTS_TITLE));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        const ArchiveEntry& entry = listing.entries[i];
        // fromSecsSinceEpoch with no time spec gives the PC's local time.
        const QString when =
            QDateTime::fromSecsSinceEpoch(entry.downloadedUtc).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        auto* item = new QListWidgetItem(ToQString(entry.serial.empty() ? L"-" : entry.serial) + "   " + when + "   " +
                                         QString::number(entry.count));
        // The entry's index travels with the row and is read back with at(), which throws on an
        // index outside m_entries.
        item->setData(Qt::UserRole, static_cast<qulonglong>(i));
        m_list->addItem(item);
    }
    // Selecting the first row lets Open work at once; with no entries the Open button is disabled
    // below.
    if (m_list->count() > 0) m_list->setCurrentRow(0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    if (!listing.problems.empty()) {
        QString damaged = Text(langId, IDS_FLIGHT_DAMAGED);
        for (const auto& p : listing.problems)
            damaged += "\n" + QString::fromStdString(p.path.filename().string() + ": " + p.reason);
        auto* note = new QLabel(damaged, this);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* openButton = buttons->addButton(Text(langId, IDS_FLIGHT_OPEN), QDialogButtonBox::AcceptRole);
    buttons->addButton(Text(langId, IDS_FLIGHT_CLOSE), QDialogButtonBox::RejectRole);
    openButton->setEnabled(m_list->count() > 0);
    layout->addWidget(buttons);
    // Does nothing when no row is current, so the dialog is accepted only after a real pick.
    auto pick = [this, open] {
        if (auto* item = m_list->currentItem()) {
            open(m_entries.at(item->data(Qt::UserRole).toULongLong()).path);
            accept();
        }
    };
    connect(buttons, &QDialogButtonBox::accepted, this, pick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, pick);
    resize(460, 360);
}

void FlightList::SetRaceActions(std::function<void(std::vector<ArchiveEntry>)> race, std::function<void()> openRace,
                                std::function<void()> openSeason) {
    // Uses the QDialogButtonBox that the constructor created; each call adds another set of
    // buttons.
    auto* buttons = findChild<QDialogButtonBox*>();
    m_raceButton = buttons->addButton(Text(m_langId, IDS_RACEOPEN_RACE), QDialogButtonBox::ActionRole);
    m_openRaceButton = buttons->addButton(Text(m_langId, IDS_RACEOPEN_OPEN), QDialogButtonBox::ActionRole);
    // A race is of birds: one flight at least.
    auto enable = [this] { m_raceButton->setEnabled(!m_list->selectedItems().isEmpty()); };
    // Run once so the button starts right for the initial selection, then again on every selection
    // change.
    enable();
    connect(m_list, &QListWidget::itemSelectionChanged, this, enable);
    connect(m_raceButton, &QPushButton::clicked, this, [this, race] {
        const auto chosen = Chosen();
        if (chosen.empty()) return;
        // The dialog is accepted before the callback runs, so the action happens with the list
        // already closed.
        accept();
        race(chosen);
    });
    connect(m_openRaceButton, &QPushButton::clicked, this, [this, openRace] {
        accept();
        openRace();
    });
    // The season button exists only when a callback is given; otherwise m_openSeasonButton stays
    // null.
    if (!openSeason) return;
    m_openSeasonButton = buttons->addButton(Text(m_langId, IDS_SEASONWIN_OPEN), QDialogButtonBox::ActionRole);
    connect(m_openSeasonButton, &QPushButton::clicked, this, [this, openSeason] {
        accept();
        openSeason();
    });
}

std::vector<ArchiveEntry> FlightList::Chosen() const {
    std::vector<ArchiveEntry> out;
    // Walks rows in display order and copies the selected entries, so the result follows the list,
    // not the order of clicks.
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->isSelected()) out.push_back(m_entries.at(m_list->item(row)->data(Qt::UserRole).toULongLong()));
    return out;
}

int FlightList::Count() const { return m_list->count(); }

}  // namespace wing
