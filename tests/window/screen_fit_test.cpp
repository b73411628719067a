// Every window on a small screen (WING_TEST_SCREEN, e.g. a laptop's 1366x768, at the
// run's scale factor): it opens inside the screen's available area, frame and all, and
// every control a user can press or reach shows inside it. Where the screen is that
// laptop's at scale 1 nothing needs scrolling; on a smaller one, or at 1.5, a control may
// have to be scrolled to, and is reachable so.

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <cstdlib>

#include "support/accessibility.h"
#include "window/every_window.h"

WING_QT_TEST_ENVIRONMENT();

namespace wing {
namespace {

class ScreenFit : public test::EveryWindowFixture {
protected:
    void SetUp() override {
        if (std::getenv("WING_TEST_SCREEN") == nullptr) GTEST_SKIP() << "no small screen asked for (WING_TEST_SCREEN)";
    }

    // A laptop's screen at scale 1 or larger: every control shows without scrolling.
    static bool Roomy() {
        const QSize size = QGuiApplication::primaryScreen()->availableGeometry().size();
        return size.width() >= 1366 && size.height() >= 768;
    }

    static void Check(QWidget& window, const std::string& name) {
        SCOPED_TRACE(name);
        const QRect area = window.screen()->availableGeometry();
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << "the window " << frame.width() << "x" << frame.height() << "+" << frame.x()
                                      << "+" << frame.y() << " on a screen of " << area.width() << "x" << area.height();
        int controls = 0;
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (!w->isVisible() || !test::IsInteractive(w)) continue;
            ++controls;
            QScrollArea* scroll = nullptr;
            for (QWidget* p = w->parentWidget(); p != nullptr && p != &window; p = p->parentWidget())
                if (auto* s = qobject_cast<QScrollArea*>(p)) scroll = s;
            QRect shown = window.rect();
            if (scroll != nullptr) {
                if (Roomy()) {
                    EXPECT_TRUE(scroll->horizontalScrollBar()->maximum() == 0 && scroll->verticalScrollBar()->maximum() == 0)
                        << "scrolls at " << area.width() << "x" << area.height() << " for " << Describe(*w);
                }
                // Scrolled so that the whole control shows (a line edit would ask only for its cursor);
                // one larger than the view, a list that scrolls itself, from its top or left edge.
                const QPoint centre = w->mapTo(scroll->widget(), QPoint(w->width() / 2, w->height() / 2));
                scroll->ensureVisible(centre.x(), centre.y(), (w->width() + 1) / 2, (w->height() + 1) / 2);
                const QPoint corner = w->mapTo(scroll->widget(), QPoint(0, 0));
                if (w->width() > scroll->viewport()->width()) scroll->horizontalScrollBar()->setValue(corner.x());
                if (w->height() > scroll->viewport()->height()) scroll->verticalScrollBar()->setValue(corner.y());
                shown = shown.intersected(QRect(scroll->viewport()->mapTo(&window, QPoint(0, 0)), scroll->viewport()->size()));
            }
            const QRect at(w->mapTo(&window, QPoint(0, 0)), w->size());
            EXPECT_EQ(at.intersected(shown).size(), at.size().boundedTo(shown.size()))
                << Describe(*w) << " at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height() << " outside "
                << shown.width() << "x" << shown.height();
        }
        EXPECT_GT(controls, 0);
    }

    // A main window cut in height only, by a screen wide enough for it and a scroll bar,
    // scrolls up and down only.
    static void CheckScrollsOnlyWhereCut(CWingUtilityDlg& d) {
        auto* scroll = d.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        const QRect area = d.screen()->availableGeometry();
        const int frame = d.frameGeometry().width() - d.width();
        const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
        if (area.width() >= d.ClientSize().width() + bar + frame) {
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "on a screen of " << area.width() << "x" << area.height();
        }
    }

    static std::string Describe(const QWidget& w) {
        QString text;
        if (auto* b = qobject_cast<const QAbstractButton*>(&w)) text = b->text();
        return (QString::fromLatin1(w.metaObject()->className()) + " '" + w.objectName() + "' " + text).toStdString();
    }
};

TEST_F(ScreenFit, EveryWindowOpensInsideTheScreenWithEveryControlReachable) {
    for (const test::MainWindowCase& c : test::EveryMainWindowCase()) {
        Check(OpenMain(c), c.name);
        {
            SCOPED_TRACE(c.name);
            CheckScrollsOnlyWhereCut(*dlg);
        }
        dlg.reset();
    }
    for (const test::Language& l : test::kEveryLanguage) {
        const std::string tag = l.tag;
        Check(*OpenFlight(l, true), "flight-" + tag);
        Check(*OpenFlightList(l), "flights-" + tag);
        Check(*OpenSettings(l), "settings-" + tag);
        test::TempFolder folder;
        Check(*OpenRace(l, folder), "race-" + tag);
        test::TempFolder seasonFolder;
        Check(*OpenSeason(l, seasonFolder), "season-" + tag);
        {
            test::TempFolder adding;
            auto add = OpenAddBirds(l, adding);
            if (add.question) Check(*add.question, "add-birds-" + tag);
        }
        Check(*OpenRaceRelease(l, false), "race-new-" + tag);
        Check(*OpenRaceRelease(l, true), "station-release-" + tag);
    }
}

}  // namespace
}  // namespace wing
