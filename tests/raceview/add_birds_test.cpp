// "Add birds..." in the race window: clock times from a CSV file and late tracks go into
// the race file it was opened from. The change is shown before anything is saved; its yes
// writes the file and judges the race again, its no leaves file and window as they were,
// and a file that cannot be read adds nothing at all.

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "framework/qt_test_env.h"
#include "platform/paths.h"
#include "race/race_file.h"
#include "raceview/race_parts_fixture.h"
#include "raceview/race_window.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"
#include "support/files.h"

namespace wing {
namespace {

namespace fs = std::filesystem;
using test::kPartsRelease;

QString Text(unsigned id) {
    std::wstring text;
    LoadLanguageString(1033, id, text);
    return QString::fromStdWString(text);
}

void Press(QDialog& dialog, QDialogButtonBox::ButtonRole role) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    for (QAbstractButton* b : buttons->buttons())
        if (buttons->buttonRole(b) == role) return b->click();
    ADD_FAILURE() << "no button of role " << role;
}

// The parts race written as a file in the log folder, which holds the club file too, and
// its window opened from it.
class AddBirds : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogFolder(folder.Path());
        parts = test::MakePartsRace(folder);
        file = folder.Path() / "parts.json";
        ASSERT_EQ(WriteRace(parts.race, file), "");
        before = test::ReadWhole(file);
        auto opened = RaceWindow::OpenFile(file, test::OfflineConfig(), 1033);
        ASSERT_TRUE(std::holds_alternative<RaceWindow*>(opened));
        window.reset(std::get<RaceWindow*>(opened));
        window->show();
    }
    void TearDown() override { SetLogFolder({}); }

    QString Note() const {
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && label->styleSheet().contains("#7f0000")) return label->text();
        return {};
    }

    test::TempFolder folder;
    test::PartsRace parts;
    fs::path file;
    std::string before;
    std::unique_ptr<RaceWindow> window;
};

TEST_F(AddBirds, ClockTimesAreShownThenWrittenAndTheRaceJudgedAgain) {
    // A club's clock export: semicolons, a ring written another way, a time of day.
    const fs::path csv = folder.Write("clock.csv", "Ring;Arrival;Owner;Loft\n"
                                                   "fast;2025-05-01 07:11:00;;\n"
                                                   "NEW-1;07:20:30;Zed;50.1, 5.0\n");
    QDialog* dialog = window->AddBirds({csv});
    ASSERT_NE(dialog, nullptr) << Note().toStdString();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    const QString shown = dialog->findChild<QPlainTextEdit*>()->toPlainText();
    const QStringList lines = shown.split('\n');
    ASSERT_EQ(lines.size(), 2) << shown.toStdString();
    EXPECT_TRUE(lines[0].startsWith(Text(IDS_RACEADD_UPDATED) + "  FAST:  arrival - -> ")) << shown.toStdString();
    EXPECT_TRUE(lines[0].contains("07:11:00")) << shown.toStdString();
    EXPECT_TRUE(lines[0].contains("clock.csv")) << shown.toStdString();
    EXPECT_TRUE(lines[1].startsWith(Text(IDS_RACEADD_ADDED) + "  NEW-1:  ")) << shown.toStdString();
    EXPECT_TRUE(lines[1].contains("owner Zed")) << shown.toStdString();
    EXPECT_EQ(test::ReadWhole(file), before) << "nothing saved before the yes";

    Press(*dialog, QDialogButtonBox::AcceptRole);
    auto read = ReadRace(file);
    ASSERT_TRUE(std::holds_alternative<Race>(read)) << std::get<std::string>(read);
    std::vector<RaceEntry> expected = parts.race.entries;
    expected[0].arrival = kPartsRelease + 11 * 60;
    expected.push_back({"NEW-1", "", "Zed", {"", "50.1, 5.0"}, {}, kPartsRelease + 20 * 60 + 30, {}});
    const std::vector<RaceEntry>& written = std::get<Race>(read).entries;
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(written[i], expected[i]) << "entry " << i;

    // Judged again from the file: the clocked bird among the others, by its clock time.
    const RaceJudgement& judged = window->Judgement();
    ASSERT_EQ(judged.race.entries.size(), 6u);
    ASSERT_EQ(judged.birds.size(), 6u);
    const auto clocked = std::find_if(judged.birds.begin(), judged.birds.end(), [](const BirdResult& b) { return b.entry == 5; });
    ASSERT_NE(clocked, judged.birds.end());
    EXPECT_EQ(clocked->arrival, kPartsRelease + 20 * 60 + 30);
    EXPECT_GT(clocked->rank, 0) << clocked->problem;
    EXPECT_EQ(Note(), QString());
}

TEST_F(AddBirds, RefusedTheFileAndTheWindowStayAsTheyWere) {
    const fs::path csv = folder.Write("clock.csv", "ring,arrival,loft\nNEW-1,2025-05-01T07:20:30Z,50.1 5.0\nFAST,07:11,\n");
    QDialog* dialog = window->AddBirds({csv});
    ASSERT_NE(dialog, nullptr) << Note().toStdString();
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>()->toPlainText().count('\n'), 1);
    Press(*dialog, QDialogButtonBox::RejectRole);
    EXPECT_EQ(test::ReadWhole(file), before);
    EXPECT_EQ(window->Judgement().birds.size(), 5u);
    EXPECT_FALSE(window->Judgement().race.entries[0].arrival.has_value());
}

// The window closed, or deleted, while its question is open: the question goes with it
// and nothing is written.
TEST_F(AddBirds, TheWindowGoingWhileTheQuestionIsOpenTakesItAlongAndWritesNothing) {
    const fs::path csv = folder.Write("clock.csv", "ring,arrival\nFAST,07:11\n");
    QPointer<QDialog> question = window->AddBirds({csv});
    ASSERT_FALSE(question.isNull()) << Note().toStdString();
    window.reset();
    EXPECT_TRUE(question.isNull());
    EXPECT_EQ(test::ReadWhole(file), before);

    auto opened = RaceWindow::OpenFile(file, test::OfflineConfig(), 1033);
    QPointer<RaceWindow> closing(std::get<RaceWindow*>(opened));
    closing->setAttribute(Qt::WA_DeleteOnClose);
    closing->show();
    question = closing->AddBirds({csv});
    ASSERT_FALSE(question.isNull());
    closing->close();
    EXPECT_TRUE(test::PumpUntil([&] { return closing.isNull() && question.isNull(); }, std::chrono::seconds(5)));
    EXPECT_EQ(test::ReadWhole(file), before);
}

// Each of these adds nothing, says why naming the file (and the line), and writes nothing.
TEST_F(AddBirds, AFileThatCannotBeReadAddsNothingAndSaysWhy) {
    folder.Write("good.csv", "ring,arrival\nFAST,2025-05-01T07:11:00Z\n");
    const struct {
        const char* what;
        const char* name;
        const char* text;
        const char* says;
    } cases[] = {
        {"no arrival column", "a.csv", "ring,owner\nFAST,Ann\n", "a.csv"},
        {"a time that is no time", "b.csv", "ring,arrival\nFAST,soon\n", "line 2"},
        {"a ring twice", "c.csv", "ring,arrival\nX-1,07:30\nx 1,07:31\n", "line 3"},
        {"a track that is no track", "d.gpx", "<gpx/>", "d.gpx"},
        {"a new bird with no loft", "e.csv", "ring,arrival\nNOBODY,07:30\n", "e.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path bad = folder.Write(c.name, c.text);
        EXPECT_EQ(window->AddBirds({folder.Path() / "good.csv", bad}), nullptr);
        EXPECT_TRUE(Note().startsWith(Text(IDS_RACEADD_NOT_READ))) << Note().toStdString();
        EXPECT_TRUE(Note().contains(c.says)) << Note().toStdString();
        EXPECT_EQ(test::ReadWhole(file), before);
    }
    // Times the race has already: nothing to ask.
    EXPECT_EQ(window->AddBirds({folder.Write("same.csv", "ring,arrival\n")}), nullptr);
    EXPECT_EQ(Note(), Text(IDS_RACEADD_NOTHING));
}

// The club knows the owner: a clocked bird that names only its owner flies to that
// member's loft, in the change shown and in the judgement.
TEST_F(AddBirds, TheClubFileGivesANewBirdItsOwnersLoft) {
    folder.Write("club.json", R"({"members": [{"name": "Zed", "loft": "50.1, 5.0",
        "birds": [{"ring": "NEW-1", "name": "Zorro"}]}]})");
    QDialog* dialog = window->AddBirds({folder.Write("clock.csv", "ring,arrival\nnew 1,07:20:30\n")});
    ASSERT_NE(dialog, nullptr) << Note().toStdString();
    const QString shown = dialog->findChild<QPlainTextEdit*>()->toPlainText();
    EXPECT_TRUE(shown.contains("owner Zed")) << shown.toStdString();
    Press(*dialog, QDialogButtonBox::AcceptRole);
    const Race race = std::get<Race>(ReadRace(file));
    ASSERT_EQ(race.entries.size(), 6u);
    EXPECT_EQ(race.entries[5].name, "Zorro");
    EXPECT_EQ(race.entries[5].owner, "Zed");
    EXPECT_EQ(race.entries[5].loft.position, "50.1, 5.0");
    EXPECT_EQ(window->Judgement().birds.size(), 6u);
}

TEST_F(AddBirds, TheButtonAsksForFilesInADialogOfTheWindowAndOnlyForARaceFromAFile) {
    QPushButton* button = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == Text(IDS_RACEADD_BUTTON)) button = b;
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    auto* files = window->findChild<QFileDialog*>();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(files->nameFilters().join(";").contains("*.csv"));
    files->reject();

    RaceWindow fromMemory(parts.race, folder.Path(), test::OfflineConfig(), 1033);
    for (QPushButton* b : fromMemory.findChildren<QPushButton*>()) {
        if (b->text() == Text(IDS_RACEADD_BUTTON)) {
            EXPECT_FALSE(b->isEnabled());
        }
    }
}

}  // namespace
}  // namespace wing
