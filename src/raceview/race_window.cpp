/*
 * Shows one judged race as a replay window: a map, a distance chart and a results table, with
 * play, speed, slider, follow and next-arrival controls, exports and adding birds. The constructor
 * stores the settings, calls Judge (which judges the race and builds the replay, colours and
 * labels), builds the widgets, then calls ShowJudgement to fill the map, chart, table and slider.
 * Every change of replay time, from the timer, slider, chart or next-arrival button, goes through
 * SetReplayTime, which updates the slider, chart cursor, map and clock. A table selection reaches
 * SelectBird, which highlights the bird on the map and chart. AddBirds rewrites the race file,
 * reads it back and judges it again.
 */
#include "raceview/race_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>

#include "flight/coordinates.h"
#include "flightview/flight_window.h"
#include "flightview/picture.h"
#include "framework/qt_text.h"
#include "framework/screen_fit.h"
#include "framework/spoken_label.h"
#include "framework/window_dialogs.h"
#include "platform/text.h"
#include "platform/time_zone.h"
#include "race/club.h"
#include "race/race_additions.h"
#include "race/race_file.h"
#include "race/result_sheet.h"
#include "raceview/race_chart.h"
#include "raceview/race_map.h"
#include "raceview/race_table.h"
#include "raceview/result_sheet_pdf.h"
#ifdef WING_RACE_PAGE
#include "raceweb/race_page.h"
#endif
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing {
namespace {

// The speeds offered, times real time.
constexpr int kSpeeds[] = {1, 10, 30, 60, 120, 300, 600, 1200, 1800, 3600};
// Must be one of kSpeeds: the constructor selects it with findData, and a value missing from the
// list would give index -1 and leave the combo box with nothing chosen.
constexpr int kDefaultSpeed = 300;
// Only the smoothness depends on this interval: Tick advances by the real time measured since the
// last frame, not by the interval.
constexpr int kFrameMs = 16;  // about 60 frames a second

// Loads the string in the given language into a wide string and converts it for Qt.
QString Text(unsigned langId, unsigned id) {
    std::wstring text;
    LoadLanguageString(langId, id, text);
    return ToQString(text);
}

// Builds the label from the ring, then the ring plus the name, else the track's file name, else
// the 1-based entry number, and prefixes the rank when there is one. Example: rank 3, ring
// "NL-123", name "Blue" gives "3. NL-123 Blue". An entry index outside the race gives only the
// number, without a rank.
QString BirdLabel(const Race& race, const BirdResult& bird) {
    if (bird.entry >= race.entries.size()) return QString::number(bird.entry + 1);
    const RaceEntry& e = race.entries[bird.entry];
    QString label = QString::fromStdString(e.ring);
    if (!e.name.empty()) label += (label.isEmpty() ? "" : " ") + QString::fromStdString(e.name);
    if (label.isEmpty()) label = QString::fromStdString(e.track.filename().string());
    if (label.isEmpty()) label = QString::number(bird.entry + 1);
    return bird.rank > 0 ? QStringLiteral("%1. %2").arg(bird.rank).arg(label) : label;
}

// What the map draws of each bird: its good fixes, the points left out, its rests.
std::vector<RaceMapBird> MapBirds(const RaceJudgement& judgement, const std::vector<CLogRecordList>& tracks,
                                  const std::vector<QColor>& colours, const std::vector<QString>& labels) {
    // One map bird per judged bird. labels and colours are read by the same index without a bounds
    // check, so both must hold at least as many items as judgement.birds; Judge builds them that
    // way.
    std::vector<RaceMapBird> birds(judgement.birds.size());
    for (std::size_t i = 0; i < birds.size(); ++i) {
        const BirdResult& result = judgement.birds[i];
        RaceMapBird& bird = birds[i];
        bird.label = labels[i];
        bird.colour = colours[i];
        bird.rank = result.rank;
        // A bird with a problem, or without a track, keeps only its label, colour and rank: no
        // loft, track, flagged points or rests are drawn for it.
        if (!result.problem.empty() || i >= tracks.size()) continue;
        bird.loft = result.loft;
        if (result.entry < judgement.race.entries.size()) {
            const RaceEntry& entry = judgement.race.entries[result.entry];
            // The owner's name is preferred over the loft's name.
            bird.loftName = QString::fromStdString(entry.owner.empty() ? entry.loft.name : entry.owner);
        }
        // The track drawn is the judged fixes from the release time, not the raw records.
        for (const JudgedFix& fix : JudgedFixes(tracks[i], result, judgement.race.releaseTime)) bird.track.push_back(fix.point);
        const CLogRecordList& records = tracks[i];
        // The flags run parallel to the records, so k stops at whichever list is shorter.
        for (std::size_t k = 0; k < records.size() && k < result.flight.flags.size(); ++k) {
            const PointFlag flag = result.flight.flags[k];
            // The flags skipped here are not marked on the map. Every other flag adds the record's
            // position to the flagged points.
            if (flag == PointFlag::Ok || flag == PointFlag::NotPosition || flag == PointFlag::ZeroPosition ||
                flag == PointFlag::OutOfRange)
                continue;
            bird.flagged.push_back({records[k].LatitudeDegrees(), records[k].LongitudeDegrees()});
        }
        for (const JudgedRest& rest : result.rests) bird.rests.push_back(rest.rest.centre);
    }
    return birds;
}

// The last bird home, or the replay's end when none arrived.
double LastArrival(const RaceJudgement& judgement, const RaceReplay& replay) {
    // The latest arrival among the birds that have one. It is clamped into the replay's span, so
    // an arrival after End gives End.
    std::optional<std::int64_t> last;
    for (const BirdResult& bird : judgement.birds)
        if (bird.arrival && (!last || *bird.arrival > *last)) last = bird.arrival;
    return last ? std::clamp(static_cast<double>(*last), replay.Start(), replay.End()) : replay.End();
}

// The replay slider in seconds after the liberation: an arrow key moves a minute, a page
// key a tenth of the race, Home goes to the liberation and End to the last arrival.
class SliderKeys : public QObject {
public:
    // Parented to the slider, so the filter is deleted with it; it installs itself on that slider.
    explicit SliderKeys(QSlider* slider) : QObject(slider) { slider->installEventFilter(this); }
    void SetLastArrival(int value) { m_lastArrival = value; }

protected:
    // Only End is taken. The arrows, the page keys and Home reach QSlider, which uses the steps
    // set by SetSliderSteps, and Home goes to the minimum 0, the liberation. Returning true keeps
    // QSlider from sending End to the maximum.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_End) {
            static_cast<QSlider*>(watched)->setValue(m_lastArrival);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_lastArrival = 0;
};

void SetSliderSteps(QSlider& slider, SliderKeys& keys, const RaceReplay& replay, double lastArrival) {
    // The range is in whole seconds, rounded up so the end can be reached. Example: Start 1000.0
    // and End 4600.5 give 0..3601.
    const int range = static_cast<int>(std::ceil(replay.End() - replay.Start()));
    slider.setRange(0, range);
    slider.setSingleStep(60);
    // A tenth of the race, but at least a minute: a range of 300 gives 60, a range of 36000 gives
    // 3600.
    slider.setPageStep(std::max(60, range / 10));
    // The last arrival as a slider offset, rounded to the nearest second.
    keys.SetLastArrival(static_cast<int>(std::lround(lastArrival - replay.Start())));
}

// The changes "Add birds..." would make, a line a bird: what was added or updated and from
// which file; nothing for a bird the files give as the race has it.
QStringList ChangeLines(const std::vector<RaceChange>& changes, const Race& race, const QString& added,
                        const QString& updated) {
    // One line per added or updated bird, in the order of the changes.
    QStringList lines;
    for (const RaceChange& change : changes) {
        // Unchanged birds, and changes whose entry index is outside the race, give no line.
        if (change.kind == RaceChange::Kind::Unchanged || change.entry >= race.entries.size()) continue;
        const RaceEntry& entry = race.entries[change.entry];
        const bool isNew = change.kind == RaceChange::Kind::Added;
        QStringList fields;
        for (const RaceFieldChange& field : change.fields) {
            // An empty value is shown as "-".
            const QString after = QString::fromStdString(field.after.empty() ? "-" : field.after);
            // An added bird lists "key value"; an updated one lists "key before -> after".
            // Example: a field going from empty to "12:03:04" reads "key - -> 12:03:04".
            fields << QString::fromStdString(field.key) + " " +
                          (isNew ? after : QString::fromStdString(field.before.empty() ? "-" : field.before) + " -> " + after);
        }
        // The bird is named by its ring, or by its track's file name when it has no ring.
        const std::string who = entry.ring.empty() ? entry.track.filename().string() : entry.ring;
        lines << (isNew ? added : updated) + "  " + QString::fromStdString(who) + ":  " + fields.join(QStringLiteral("; ")) +
                     "  (" + QString::fromStdString(change.source) + ")";
    }
    return lines;
}

}  // namespace

// The window's shared state, set by Judge and read by every view update.
struct RaceWindow::Parts {
    Config config;
    unsigned langId = 0;
    std::filesystem::path raceFolder;
    std::filesystem::path raceFile;
    TimeZone zone = TimeZone::Utc();
    std::vector<CLogRecordList> tracks;
    RaceJudgement judgement;
    // Optional because it can only be built from a finished judgement; Judge emplaces it, and
    // every later method dereferences it.
    std::optional<RaceReplay> replay;
    std::vector<QColor> colours;
    std::vector<QString> labels;

    // The replay clock, in the same seconds as the replay's Start and End; the slider shows it as
    // seconds after Start.
    double time = 0;
    bool playing = false;
    int speed = kDefaultSpeed;
    QTimer timer;
    // Measures real time between frames for Tick.
    QElapsedTimer clock;

    // Widgets owned by their Qt parents; these are only views onto them.
    RaceMap* map = nullptr;
    RaceDistanceChart* chart = nullptr;
    RaceResultsTable* table = nullptr;
    QSlider* slider = nullptr;
    QPushButton* play = nullptr;
    QPushButton* next = nullptr;
    QPushButton* addBirds = nullptr;
    SliderKeys* sliderKeys = nullptr;
    QComboBox* speeds = nullptr;
    QCheckBox* follow = nullptr;
    QLabel* clockText = nullptr;
    QLabel* note = nullptr;
    // Each flight window opened from the table stays owned here until this window is destroyed.
    std::vector<std::unique_ptr<FlightWindow>> flights;

    QString Text(unsigned id) const { return wing::Text(langId, id); }
};

// Judge runs before any widget exists because ShowJudgement and the slider's handler dereference
// the replay it builds.
RaceWindow::RaceWindow(Race race, std::filesystem::path raceFolder, const Config& config, unsigned langId, QWidget* parent)
    : QWidget(parent, Qt::Window), m_parts(std::make_unique<Parts>()) {
    Parts& p = *m_parts;
    p.config = config;
    p.langId = langId;
    p.raceFolder = std::move(raceFolder);
    Judge(std::move(race));

    setWindowTitle(p.Text(IDS_RACEWIN_TITLE) + " - " + QString::fromStdString(p.judgement.race.name));
    TileSourceOptions tiles;
    tiles.map = config.map;
    p.map = new RaceMap(std::move(tiles), langId, this);
    p.map->setAccessibleName(p.Text(IDS_RACEWIN_MAP));
    // When the map stops following, the check box is unchecked to match.
    connect(p.map, &RaceMap::FollowStopped, this, [this] { SetFollowLeader(false); });
    p.chart = new RaceDistanceChart(langId, this);
    p.table = new RaceResultsTable(langId, this);

    // The replay's controls under the map.
    p.play = new QPushButton(p.Text(IDS_RACEWIN_PLAY), this);
    // A plain button whose name says what a press does ("Play" or "Pause"): a screen reader
    // would read a checkable one as a check box.
    connect(p.play, &QPushButton::clicked, this, [this] { Playing() ? Pause() : Play(); });
    auto* speedLabel = new QLabel(p.Text(IDS_RACEWIN_SPEED), this);
    p.speeds = new QComboBox(this);
    // Each item carries its speed as data, which the change handler reads back into SetSpeed.
    for (int s : kSpeeds) p.speeds->addItem(p.Text(IDS_RACEWIN_SPEED_TIMES).arg(s), s);
    p.speeds->setCurrentIndex(p.speeds->findData(kDefaultSpeed));
    // The label's mnemonic moves focus to the combo box.
    speedLabel->setBuddy(p.speeds);
    p.speeds->setAccessibleName(speedLabel->text());
    connect(p.speeds, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetSpeed(m_parts->speeds->itemData(index).toInt()); });
    auto* next = new QPushButton(p.Text(IDS_RACEWIN_NEXT_ARRIVAL), this);
    connect(next, &QPushButton::clicked, this, &RaceWindow::StepToNextArrival);
    p.next = next;
    p.follow = new QCheckBox(p.Text(IDS_RACEWIN_FOLLOW), this);
    connect(p.follow, &QCheckBox::toggled, this, &RaceWindow::SetFollowLeader);
    p.slider = new QSlider(Qt::Horizontal, this);
    p.slider->setAccessibleName(p.Text(IDS_RACEWIN_TIME));
    p.sliderKeys = new SliderKeys(p.slider);
    // The slider counts seconds after the replay's start. SetReplayTime blocks the slider's
    // signals when it moves the slider, so this handler does not run again.
    connect(p.slider, &QSlider::valueChanged, this,
            [this](int value) { SetReplayTime(m_parts->replay->Start() + value); });
    p.clockText = new QLabel(this);
    p.clockText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* controls = new QHBoxLayout();
    controls->addWidget(p.play);
    controls->addWidget(p.slider, 1);
    controls->addWidget(p.clockText);
    auto* controls2 = new QHBoxLayout();
    controls2->addWidget(speedLabel);
    controls2->addWidget(p.speeds);
    controls2->addWidget(next);
    controls2->addWidget(p.follow);
    controls2->addStretch(1);

    // The exports and the close under the table.
    auto* saveMap = new QPushButton(p.Text(IDS_RACEWIN_SAVE_MAP), this);
    // The widget pointer passed here chooses the saver later: the chart saves itself, and anything
    // else goes through Save, which draws the map for a PNG or SVG.
    connect(saveMap, &QPushButton::clicked, this, [this] { SaveWithDialog(&Map(), QStringLiteral("map"), QStringLiteral("PNG (*.png);;SVG (*.svg)")); });
    auto* saveChart = new QPushButton(p.Text(IDS_RACEWIN_SAVE_CHART), this);
    connect(saveChart, &QPushButton::clicked, this, [this] { SaveWithDialog(&Chart(), QStringLiteral("chart"), QStringLiteral("PNG (*.png);;SVG (*.svg)")); });
    auto* savePdf = new QPushButton(p.Text(IDS_RACEWIN_SAVE_PDF), this);
    // The sheet's filters offer each file type twice, once per paper orientation.
    connect(savePdf, &QPushButton::clicked, this, [this] { SaveWithDialog(nullptr, QStringLiteral("results"), SheetFilter(QStringLiteral("PDF"), QStringLiteral("*.pdf"))); });
    auto* saveHtml = new QPushButton(p.Text(IDS_RACEWIN_SAVE_HTML), this);
    connect(saveHtml, &QPushButton::clicked, this, [this] { SaveWithDialog(nullptr, QStringLiteral("results"), SheetFilter(QStringLiteral("HTML"), QStringLiteral("*.html"))); });
    // Clock times and late tracks into the race file; only for a race opened from one.
    p.addBirds = new QPushButton(p.Text(IDS_RACEADD_BUTTON), this);
    // Enabled only by OpenFile, because AddBirds reads and writes the race file, which a window
    // built without one does not have.
    p.addBirds->setEnabled(false);
    connect(p.addBirds, &QPushButton::clicked, this, [this] {
        AskOpenFileNames(this, m_parts->Text(IDS_RACEADD_BUTTON), QString::fromStdString(m_parts->raceFolder.string()),
                         m_parts->Text(IDS_RACEADD_FILTER), [this](const QStringList& names) {
                             std::vector<std::filesystem::path> files;
                             for (const QString& name : names) files.emplace_back(name.toStdString());
                             AddBirds(files);
                         });
    });
#ifdef WING_RACE_PAGE
    // The race as one web page; the dialog's file type says whether it shows the lofts.
    auto* saveWeb = new QPushButton(p.Text(IDS_RACEWEB_SAVE), this);
    connect(saveWeb, &QPushButton::clicked, this, [this] {
        const Parts& p = *m_parts;
        SaveWithDialog(nullptr, QStringLiteral("web"),
                       p.Text(IDS_RACEWEB_TYPE_HIDDEN) + " (*.html);;" + p.Text(IDS_RACEWEB_TYPE_SHOWN) + " (*.html)");
    });
#endif
    auto* close = new QPushButton(p.Text(IDS_RACEWIN_CLOSE), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    p.note = new QLabel(this);
    p.note->setWordWrap(true);
    p.note->setStyleSheet(QStringLiteral("color: #7f0000"));
    p.note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    p.note->hide();
    auto* exports = new QHBoxLayout();
    exports->addWidget(p.addBirds);
    // The exports sit after the add button, in the same order as the tab chain below.
    for (QPushButton* b : {saveMap, saveChart, savePdf, saveHtml}) exports->addWidget(b);
#ifdef WING_RACE_PAGE
    exports->addWidget(saveWeb);
#endif
    exports->addStretch(1);
    exports->addWidget(close);

    // Linking: the chart's cursor and the table's selection drive the replay and the map.
    connect(p.chart, &RaceDistanceChart::TimeChosen, this, &RaceWindow::SetReplayTime);
    connect(p.table, &RaceResultsTable::BirdSelected, this, &RaceWindow::SelectBird);
    // Opening a bird both tells listeners and opens its flight window here.
    connect(p.table, &RaceResultsTable::BirdOpened, this, [this](std::size_t bird) {
        Q_EMIT FlightWanted(bird);
        OpenFlight(bird);
    });
    // The timer runs only while playing: Play starts it and Pause stops it.
    connect(&p.timer, &QTimer::timeout, this, &RaceWindow::Tick);
    p.timer.setInterval(kFrameMs);

    auto* content = new QWidget(this);
    auto* left = new QWidget(content);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(p.map, 1);
    leftLayout->addLayout(controls);
    leftLayout->addLayout(controls2);
    auto* right = new QSplitter(Qt::Vertical, content);
    right->addWidget(p.chart);
    right->addWidget(p.table);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 1);
    auto* split = new QSplitter(Qt::Horizontal, content);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // The table has the larger share: its leading columns, velocity among them, show whole.
    split->setSizes({600, 800});
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split, 1);
    layout->addWidget(p.note);
    layout->addLayout(exports);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(ScrollingWhenSmall(*this, content));
    // Tab goes through the controls as they stand: the map's, the chart, the table, the exports.
    QList<QWidget*> order{p.play,     p.slider, p.speeds,  next,    p.follow, p.chart, p.table,
                          p.addBirds, saveMap,  saveChart, savePdf, saveHtml, close};
#ifdef WING_RACE_PAGE
    // The web export goes just before Close, which stays last.
    order.insert(order.size() - 1, saveWeb);
#endif
    // Chains each widget to the next in the list.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    EnterPressesFocusedButton(*this);
    FitToScreen(*this, QSize(1400, 850));
    // Fills the new widgets with the judgement made above.
    ShowJudgement();
}

RaceWindow::~RaceWindow() = default;

void RaceWindow::Judge(Race race) {
    Parts& p = *m_parts;
    // UTC unless the race names a zone that can be found.
    p.zone = TimeZone::Utc();
    if (!race.zone.empty())
        if (auto zone = TimeZone::Named(race.zone)) p.zone = *zone;
    // An entry that names only its owner flies to that member's loft of the club file; an
    // unreadable club file counts as none here (the command line names it).
    const ClubChoice club = ClubForRun();
    p.tracks.clear();
    // JudgeRace fills tracks in the same order as the judged birds; OpenFlight and MapBirds index
    // both lists by the same number.
    p.judgement = JudgeRace(race, p.config.lofts, p.raceFolder, &p.tracks, club.club ? &*club.club : nullptr);
    // The sheet says when the race was judged and from which file (the file is known once
    // the window is opened from one, and for every judgement after).
    p.judgement.judgedAt = static_cast<std::int64_t>(std::time(nullptr));
    // Empty on the first judgement from the constructor; OpenFile sets judgedFrom afterwards, and
    // later judgements take it from raceFile.
    p.judgement.judgedFrom = p.raceFile;
    p.replay.emplace(p.judgement, p.tracks);
    p.colours = BirdColours(p.judgement.birds.size());
    p.labels.clear();
    for (const BirdResult& bird : p.judgement.birds) p.labels.push_back(BirdLabel(p.judgement.race, bird));
    // Every judgement restarts the replay at its start, so adding birds also rewinds it.
    p.time = p.replay->Start();
}

// Pushes the current judgement into every view and then reapplies the replay time, so that all of
// them show it.
void RaceWindow::ShowJudgement() {
    Parts& p = *m_parts;
    p.map->SetRace(*p.replay, MapBirds(p.judgement, p.tracks, p.colours, p.labels));
    p.chart->SetReplay(*p.replay, p.colours, p.labels);
    p.table->SetJudgement(p.judgement, p.colours);
    SetSliderSteps(*p.slider, *p.sliderKeys, *p.replay, LastArrival(p.judgement, *p.replay));
    // Searches from one second before the start so that an arrival at the start itself can enable
    // the button.
    p.next->setEnabled(p.replay->NextArrivalAfter(p.replay->Start() - 1).has_value());
    SetReplayTime(p.time);
}

// Returns the reader's reason when the file cannot be read, otherwise a new window whose file is
// known, which enables adding birds.
std::variant<RaceWindow*, std::string> RaceWindow::OpenFile(const std::filesystem::path& raceFile, const Config& config,
                                                            unsigned langId, QWidget* parent) {
    auto read = ReadRace(raceFile);
    if (auto* why = std::get_if<std::string>(&read)) return *why;
    auto* window = new RaceWindow(std::get<Race>(std::move(read)), raceFile.parent_path(), config, langId, parent);
    window->m_parts->judgement.judgedFrom = raceFile;  // the sheet says which file it judged
    window->m_parts->raceFile = raceFile;
    window->m_parts->addBirds->setEnabled(true);
    return window;
}

const std::filesystem::path& RaceWindow::RaceFile() const { return m_parts->raceFile; }

// Reads the race again from disk, not from memory, and returns the confirmation dialog, or nullptr
// after showing a note instead. An unreadable club file stops adding here, while Judge goes on
// without one.
QDialog* RaceWindow::AddBirds(const std::vector<std::filesystem::path>& files) {
    Parts& p = *m_parts;
    auto read = ReadRace(p.raceFile);
    if (const auto* why = std::get_if<std::string>(&read)) {
        ShowNote(p.Text(IDS_RACEADD_NOT_READ) + "\n" + QString::fromStdString(*why));
        return nullptr;
    }
    Race race = std::get<Race>(std::move(read));
    const ClubChoice club = ClubForRun();
    if (!club.error.empty()) {
        ShowNote(p.Text(IDS_RACEADD_NOT_READ) + "\n" + p.Text(IDS_CLUB_CANNOT_READ) + " " + QString::fromStdString(club.error));
        return nullptr;
    }
    // Every file read before anything changes: one that cannot be read adds nothing at all.
    std::vector<RaceAddition> additions;
    QStringList problems;
    for (const std::filesystem::path& file : files) {
        std::string ext = file.extension().string();
        // The extension is lowercased, so ".CSV" counts as clock times; any other extension is
        // read as a track.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".csv") {
            auto times = ReadClockTimes(file, race);
            if (const auto* why = std::get_if<std::string>(&times)) problems << QString::fromStdString(*why);
            else for (RaceAddition& add : std::get<std::vector<RaceAddition>>(times)) additions.push_back(std::move(add));
        } else {
            auto track = AdditionFromTrack(file, p.raceFile);
            if (const auto* why = std::get_if<std::string>(&track)) problems << QString::fromStdString(*why);
            else additions.push_back(std::get<RaceAddition>(std::move(track)));
        }
    }
    // Every problem is reported together, and the race stays as it was.
    if (!problems.isEmpty()) {
        ShowNote(p.Text(IDS_RACEADD_NOT_READ) + "\n" + problems.join('\n'));
        return nullptr;
    }
    // AddToRace changes the race copy in place and returns what changed for each bird.
    const std::vector<RaceChange> changes = AddToRace(race, additions, club.club ? &*club.club : nullptr);
    // A new bird with no loft to fly to would make a file that cannot be judged.
    if (const std::string why = NewEntryWithoutLoft(race, changes); !why.empty()) {
        ShowNote(p.Text(IDS_RACEADD_NOT_READ) + "\n" + QString::fromStdString(why));
        return nullptr;
    }
    const QStringList lines = ChangeLines(changes, race, p.Text(IDS_RACEADD_ADDED), p.Text(IDS_RACEADD_UPDATED));
    // No line means that the files only repeated what the race already has.
    if (lines.isEmpty()) {
        ShowNote(p.Text(IDS_RACEADD_NOTHING));
        return nullptr;
    }
    // Clears any earlier note before the question is asked.
    ShowNote({});
    // The changed race moves into the confirm handler; nothing is written unless the user
    // confirms.
    return AskToConfirm(this, p.Text(IDS_RACEADD_TITLE), p.Text(IDS_RACEADD_QUESTION), lines, p.Text(IDS_RACEWIN_EXPORTS),
                        p.Text(IDS_SETTINGS_CANCEL), [this, race = std::move(race)] {
                            Parts& p = *m_parts;
                            if (const std::string why = WriteRace(race, p.raceFile); !why.empty()) {
                                ShowNote(p.Text(IDS_RACEOPEN_NOT_WRITTEN) + " " + QString::fromStdString(why));
                                return;
                            }
                            // Judged as the file now reads, as any later opening will judge it.
                            auto written = ReadRace(p.raceFile);
                            if (const auto* why = std::get_if<std::string>(&written)) {
                                ShowNote(p.Text(IDS_RACEOPEN_NOT_WRITTEN) + " " + QString::fromStdString(*why));
                                return;
                            }
                            // Judge rewinds the replay, and ShowJudgement rebuilds every view from
                            // the new judgement.
                            Judge(std::get<Race>(std::move(written)));
                            ShowJudgement();
                        });
}

const RaceJudgement& RaceWindow::Judgement() const { return m_parts->judgement; }
const RaceReplay& RaceWindow::Replay() const { return *m_parts->replay; }
RaceMap& RaceWindow::Map() const { return *m_parts->map; }
RaceDistanceChart& RaceWindow::Chart() const { return *m_parts->chart; }
RaceResultsTable& RaceWindow::Table() const { return *m_parts->table; }
double RaceWindow::ReplayTime() const { return m_parts->time; }
bool RaceWindow::Playing() const { return m_parts->playing; }

void RaceWindow::SetReplayTime(double t) {
    Parts& p = *m_parts;
    // Any time is clamped into the replay's span, so callers can pass values outside it.
    p.time = std::clamp(t, p.replay->Start(), p.replay->End());
    {
        // Blocks valueChanged, whose handler would call back into this method.
        const QSignalBlocker quiet(p.slider);
        p.slider->setValue(static_cast<int>(std::lround(p.time - p.replay->Start())));
    }
    p.chart->SetCursor(p.time);
    p.map->SetReplayTime(p.time);
    // The clock shows whole seconds, rounded down, in the race's zone.
    SetSpokenText(*p.clockText, QString::fromStdString(p.zone.Format(static_cast<std::int64_t>(std::floor(p.time)), "%Y-%m-%d %H:%M:%S")),
                  p.Text(IDS_RACEWIN_TIME));
    Q_EMIT ReplayTimeChanged(p.time);
}

void RaceWindow::Play() {
    Parts& p = *m_parts;
    if (p.playing) return;
    // From the end, a new play starts the race again.
    if (p.time >= p.replay->End()) SetReplayTime(p.replay->Start());
    p.playing = true;
    // Starts the frame clock so that the first tick measures from now.
    p.clock.start();
    p.timer.start();
    p.play->setText(p.Text(IDS_RACEWIN_PAUSE));
}

void RaceWindow::Pause() {
    Parts& p = *m_parts;
    p.playing = false;
    p.timer.stop();
    p.play->setText(p.Text(IDS_RACEWIN_PLAY));
}

void RaceWindow::Tick() {
    Parts& p = *m_parts;
    // The real time since the last frame, so a slow frame does not slow the race down.
    const double seconds = static_cast<double>(p.clock.restart()) / 1000.0;
    SetReplayTime(p.time + seconds * p.speed);
    // SetReplayTime has already clamped to the end, so playing stops exactly there.
    if (p.time >= p.replay->End()) Pause();
}

void RaceWindow::SetSpeed(int timesRealTime) {
    Parts& p = *m_parts;
    // Kept between 1 and 3600. A speed not in the list still applies, and the combo box keeps its
    // current item.
    p.speed = std::clamp(timesRealTime, 1, 3600);
    const int index = p.speeds->findData(p.speed);
    if (index >= 0 && index != p.speeds->currentIndex()) {
        // Blocks currentIndexChanged, which would call SetSpeed again.
        const QSignalBlocker quiet(p.speeds);
        p.speeds->setCurrentIndex(index);
    }
}

void RaceWindow::StepToNextArrival() {
    // Does nothing when no arrival comes after the current time.
    if (const auto next = m_parts->replay->NextArrivalAfter(m_parts->time)) SetReplayTime(*next);
}

void RaceWindow::SetFollowLeader(bool follow) {
    Parts& p = *m_parts;
    // Updates the box without its toggled signal, which would call this method again.
    if (p.follow->isChecked() != follow) {
        const QSignalBlocker quiet(p.follow);
        p.follow->setChecked(follow);
    }
    p.map->SetFollowLeader(follow);
}

void RaceWindow::SelectBird(std::optional<std::size_t> bird) {
    Parts& p = *m_parts;
    // An index outside the judgement is treated as no bird.
    if (bird && *bird >= p.judgement.birds.size()) bird.reset();
    p.map->Highlight(bird);
    p.chart->Highlight(bird);
    // The table is moved only when it differs. Its own SelectBird does not announce the change, so
    // this does not loop back through BirdSelected.
    if (p.table->SelectedBird() != bird) p.table->SelectBird(bird);
}

bool RaceWindow::ChooseEntry(std::size_t entry) {
    const std::vector<BirdResult>& birds = m_parts->judgement.birds;
    // The first judged bird flying that race entry; false when none does.
    const auto at = std::find_if(birds.begin(), birds.end(), [entry](const BirdResult& b) { return b.entry == entry; });
    if (at == birds.end()) return false;
    SelectBird(static_cast<std::size_t>(at - birds.begin()));
    return true;
}

void RaceWindow::OpenFlight(std::size_t bird) {
    Parts& p = *m_parts;
    if (bird >= p.judgement.birds.size()) return;
    const BirdResult& result = p.judgement.birds[bird];
    // at throws when the bird's entry index is outside the race.
    const RaceEntry& entry = p.judgement.race.entries.at(result.entry);
    // The records the race judged, whether the track was an archive or a GPX file.
    if (!result.problem.empty() || bird >= p.tracks.size() || p.tracks[bird].empty()) {
        // A bird clocked without a logger has no file to name.
        const std::string why = result.problem.empty() ? entry.track.string() : result.problem;
        ShowNote(p.Text(IDS_RACEWIN_NO_FLIGHT) + " " + p.labels[bird] + (why.empty() ? QString() : "\n" + QString::fromStdString(why)));
        return;
    }
    // The bird's own loft first, then the settings' others.
    std::vector<LoftSetting> lofts;
    // The bird's own loft comes first: the position the race judged it against, with the race's
    // arrival radius. Its name falls back to the bird's label.
    lofts.push_back(LoftSetting{entry.loft.name.empty() ? p.labels[bird].toStdString() : entry.loft.name, result.loft,
                                p.judgement.race.rules.arrivalRadiusMetres});
    for (const LoftEntry& loft : p.config.lofts)
        if (loft.name != entry.loft.name)
            lofts.push_back(LoftSetting{loft.name, ParseCoordinates(loft.position), static_cast<double>(p.config.arrivalRadius)});
    TileSourceOptions tiles;
    tiles.map = p.config.map;
    auto window = std::make_unique<FlightWindow>(p.tracks[bird], FromQString(p.labels[bird]), p.zone, std::move(lofts), p.langId,
                                                 std::move(tiles));
    const Race& race = p.judgement.race;
    // The velocity text is passed only when the rules publish a velocity for this bird.
    const auto velocity = PublishedVelocity(race.rules, result);
    window->ShowAsRaceBird({QString::fromStdString(race.name), race.releasePoint, race.releaseTime,
                            velocity ? p.table->VelocityText(bird) : QString()});
    window->show();
    // Kept alive here; a window without an owner would be destroyed at the end of this scope.
    p.flights.push_back(std::move(window));
}

void RaceWindow::ShowNote(const QString& text) {
    Parts& p = *m_parts;
    SetSpokenText(*p.note, text);
    // Empty text hides the note, so a blank line takes no space.
    p.note->setVisible(!text.isEmpty());
}

std::optional<ExportFailure> RaceWindow::Save(const std::filesystem::path& path, SheetPaper paper) const {
    const Parts& p = *m_parts;
    const std::string ext = path.extension().string();
    // The extension chooses the output; anything other than PDF or HTML goes to the map picture.
    if (ext == ".pdf") return SaveResultSheetPdf(p.judgement, p.langId, path, paper);
    if (ext == ".html" || ext == ".htm") return SaveResultSheetHtml(p.judgement, p.langId, path, paper);
    // The picture says which race and when, as the window around it did.
    return p.map->SavePicture(path, QString::fromStdString(p.judgement.race.name) + QStringLiteral("  ") + p.clockText->text());
}

// The sheet's file types, A4 across first: the type chosen in the dialog chooses the paper.
QString RaceWindow::SheetFilter(const QString& kind, const QString& pattern) const {
    const Parts& p = *m_parts;
    // Example: kind "PDF" with "*.pdf" gives "PDF, <across> (*.pdf);;PDF, <upright> (*.pdf)",
    // across first, so it is the default.
    return kind + ", " + p.Text(IDS_RACE_SHEET_ACROSS) + " (" + pattern + ");;" + kind + ", " + p.Text(IDS_RACE_SHEET_UPRIGHT) +
           " (" + pattern + ")";
}

void RaceWindow::SaveWithDialog(QWidget* picture, const QString& suffix, const QString& filter) {
    Parts& p = *m_parts;
    // The default extension is taken from the first pattern: "PNG (*.png);;SVG (*.svg)" gives
    // ".png".
    const QString ext = filter.section(QStringLiteral("*"), 1, 1).section(QStringLiteral(")"), 0, 0);
    // The suggested file sits in the race folder, named after the race, then "_", the suffix and
    // the extension, as in "<race>_map.png".
    const QString base = QString::fromStdString((p.raceFolder / ToLocale8(FileNameSafe(FromUtf8(p.judgement.race.name)))).string()) + "_" + suffix;
    AskSaveFileName(this, windowTitle(), base + ext, filter, [this, picture](const QString& chosen, const QString& type) {
        Parts& p = *m_parts;
        const std::filesystem::path path(chosen.toStdString());
        // Upright only when the chosen type names it; otherwise Across, which pictures ignore.
        const SheetPaper paper = type.contains(p.Text(IDS_RACE_SHEET_UPRIGHT)) ? SheetPaper::Upright : SheetPaper::Across;
        std::optional<ExportFailure> failure;
#ifdef WING_RACE_PAGE
        // The web types are told apart by their text, which also decides whether the lofts are
        // shown.
        if (type.startsWith(p.Text(IDS_RACEWEB_TYPE_HIDDEN)) || type.startsWith(p.Text(IDS_RACEWEB_TYPE_SHOWN))) {
            RacePageOptions page;
            page.loftsShown = type.startsWith(p.Text(IDS_RACEWEB_TYPE_SHOWN));
            // Map tiles go into the page only when the map is not offline.
            if (!p.config.map.offline) page.tiles = p.config.map;
            failure = WriteRacePage(p.judgement, p.tracks, path, page, p.langId);
        } else
#endif
        failure = picture == p.chart ? p.chart->Save(path) : Save(path, paper);
        // On failure the note names the path and the reason; on success it is cleared.
        ShowNote(failure ? p.Text(IDS_RACEWIN_NOT_SAVED) + " " + ToQString(failure->path) + "\n" + ToQString(failure->reason)
                         : QString());
    });
}

}  // namespace wing
