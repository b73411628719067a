// Pictures of every window in each language at the run's scale factor, for a person to
// look at: <build>/screenshots/<window>-<language>@<scale>x.png (main-en@1.5x.png); the
// main window also with the largest refusal report it can show (main-en-refusal@1x.png).

#include <QApplication>
#include <QDir>
#include <QImage>

#include "window/every_window.h"
#include "window/view_constants.h"

namespace wing {
namespace {

class Screenshots : public test::EveryWindowFixture {
protected:
    static void Save(QWidget& window, const std::string& name) {
        const QString dir = QStringLiteral(WING_BINARY_DIR "/screenshots");
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString file = dir + "/" + QString::fromStdString(name + "@" + test::ScaleTag() + ".png");
        const QImage image = window.grab().toImage();
        // The picture holds the window's device pixels.
        EXPECT_EQ(image.size(), window.size() * window.devicePixelRatioF());
        EXPECT_TRUE(image.save(file)) << file.toStdString();
    }
};

TEST_F(Screenshots, EveryWindowInEachLanguage) {
    for (const test::MainWindowCase& c : test::EveryMainWindowCase()) {
        auto& d = OpenMain(c);
        Save(d, c.name);
        if (c.competition == 1) {
            // With the largest refusal report the logger can give, as it is drawn then.
            const auto largest = d.LargestLaterText(IDC_ERROR_LINE);
            ASSERT_TRUE(largest);
            d.SetStatic(IDC_ERROR_LINE, largest->text, DarkRed(), largest->points);
            Save(d, c.name + "-refusal");
        }
        dlg.reset();
    }
    for (const test::Language& l : test::kEveryLanguage) {
        auto about = OpenAbout(l);
        Save(*about, std::string("about-") + l.tag);
        about->DestroyWindow();
        Save(*OpenFlight(l, true), std::string("flight-") + l.tag);
        Save(*OpenFlight(l, false), std::string("flight-") + l.tag + "-no-loft");
        Save(*OpenFlightList(l), std::string("flights-") + l.tag);
        Save(*OpenSettings(l), std::string("settings-") + l.tag);
        test::TempFolder folder;
        auto race = OpenRace(l, folder);
        Save(*race, std::string("race-") + l.tag);
        // The winner's flight as the race shows it: the race's release and velocity.
        Q_EMIT race->Table().BirdOpened(0);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* flight = qobject_cast<FlightWindow*>(top); flight && flight->isVisible()) {
                test::PumpFor(std::chrono::milliseconds(200));
                Save(*flight, std::string("race-flight-") + l.tag);
                flight->close();
            }
        test::TempFolder seasonFolder;
        Save(*OpenSeason(l, seasonFolder), std::string("season-") + l.tag);
        {
            test::TempFolder adding;
            auto add = OpenAddBirds(l, adding);
            if (add.question) Save(*add.question, std::string("add-birds-") + l.tag);
        }
        Save(*OpenRaceRelease(l, false), std::string("race-new-") + l.tag);
        Save(*OpenRaceRelease(l, true), std::string("station-release-") + l.tag);
    }
}

}  // namespace
}  // namespace wing
