// Link, Read and Save, Open Log Folder and Exit, the window's closing, and the display
// of every status answer.

#include <QDesktopServices>
#include <QPalette>
#include <QUrl>

#include <cstdio>

#include "export/save_worker.h"
#include "resources/string_ids.h"
#include "platform/locale.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "serial/port_discovery.h"
#include "window/wing_utility_dlg.h"

namespace wing {

void CWingUtilityDlg::OnLink() {
    if (ItemText(IDC_LINK) == Text(IDS_LINK)) {
        ListReset(IDC_STATUS_LIST);
        ClearStatic(IDC_READ_MESSAGE);
        ClearStatic(IDC_ERROR_LINE);
        EnableItem(IDC_LINK, false);
        EnableItem(IDC_EXIT, false);
        // The Link button toggles on its own text: while it reads Link, a press clears the status
        // list, read message and error line, disables Link and Exit, and links on the adapter's
        // port in personal mode or on the configured COM number otherwise. Any other text means a
        // link is up, so the press unlinks.
        m_session->Link(m_personal != 0 ? FindAdapterPort() : m_comNumber);
        return;
    }
    LockLinkControls();
    m_session->Unlink();
    ClearStatic(IDC_SERIAL);
}

// Returns the controls to their unlinked state: the button says Link again, Link and Exit are
// enabled, Setting and Read and Save are disabled, and both progress bars go to 0.
void CWingUtilityDlg::ResetLinkControls() {
    ListReset(IDC_STATUS_LIST);
    ClearStatic(IDC_READ_MESSAGE);
    ClearStatic(IDC_READ_COUNTER);
    EnableItem(IDC_SETTING, false);
    EnableItem(IDC_READ_SAVE, false);
    SetProgress(IDC_LINK_PROGRESS, 0);
    SetProgress(IDC_READ_PROGRESS, 0);
    SetItemText(IDC_LINK, Text(IDS_LINK));
    EnableItem(IDC_LINK, true);
    EnableItem(IDC_EXIT, true);
    ClearStatic(IDC_BATTERY);
    EnableItem(IDC_AUTO_READ, true);
    EnableItem(IDC_AUTO_SET, true);
}

void CWingUtilityDlg::OnReadAndSave() {
    const ReadRequest request = m_session->ReadAndSave();
    // Busy leaves everything as it is.
    if (request == ReadRequest::Busy) return;
    SetProgress(IDC_READ_PROGRESS, 0);
    ClearStatic(IDC_READ_MESSAGE);

    // With the switch on, a note asks for it to be turned off, and Read and Save stays enabled so
    // the user can try again.
    if (request == ReadRequest::SwitchOn) {
        SetStatic(IDC_ERROR_LINE, Text(IDS_SWITCH_TO_OFF), DarkRed(), kSwitchNotePoints);
        EnableItem(IDC_READ_SAVE, true);
        return;
    }
    ClearStatic(IDC_ERROR_LINE);

    if (request == ReadRequest::NotStarted) {
        // The race has not started: there is nothing to read yet.
        SetStatic(IDC_READ_MESSAGE, Text(IDS_RACE_NOT_STARTED), DarkRed());
        // This line overwrites the not-started text above. In personal mode the start time goes to
        // a message box instead, so the not-started text stays in the static.
        std::wstring text = Text(IDS_RACE_TIME) + L" " + FormatDeviceTime(m_session->ShownStartTime());
        if (m_personal != 0) {
            ShowMessageBox(text, kApplicationName, MB_OK);
        } else {
            SetStatic(IDC_READ_MESSAGE, text, DarkRed());
        }
        return;
    }

    // A read has begun, so closing, Exit, Link, Auto Read and Read and Save are all locked.
    EnableCloseItem(false);
    EnableItem(IDC_AUTO_READ, false);
    EnableItem(IDC_READ_SAVE, false);
    EnableItem(IDC_LINK, false);
    EnableItem(IDC_EXIT, false);
    ClearStatic(IDC_READ_COUNTER);
    SetStatic(IDC_READ_MESSAGE, Text(IDS_READING_COUNT), DarkGreen());
    ClearStatic(IDC_ERROR_LINE);
}

void CWingUtilityDlg::OnOpenLogFolder() {
    if (!DriveDirectoryExists(LOG_FOLDER)) {
        // First click: the folder is made; the next click opens it.
        CreateDriveDirectory(LOG_FOLDER);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(ResolveDrivePath(LOG_FOLDER).string())));
}

void CWingUtilityDlg::OnExit() { Close(); }

void CWingUtilityDlg::OnAutoRead() {
    // Auto Read and Auto Set are exclusive: ticking Auto Read clears Auto Set before the auto job
    // is synced.
    if (IsChecked(IDC_AUTO_READ)) SetChecked(IDC_AUTO_SET, false);
    SyncAutoJob();
}

void CWingUtilityDlg::OnPortDropDown() {
    // Adapter that sends FillPortList's calls to the port combo. The combo is emptied first so
    // that each drop-down lists the ports once.
    struct Combo : IPortComboBox {
        CWingUtilityDlg* dlg;
        void AddString(const std::wstring& text) override { dlg->ComboAdd(IDC_PORT_LIST, text); }
        void SetCurSel(int index) override { dlg->ComboSetCurSel(IDC_PORT_LIST, index); }
    } combo;
    combo.dlg = this;
    ComboReset(IDC_PORT_LIST);
    FillPortList(combo);
}

void CWingUtilityDlg::OnClose() {
    // Set before the base handler so that session events still queued change nothing.
    m_closing = true;
    CDialog::OnClose();
}

void CWingUtilityDlg::OnDestroy() {
    m_closing = true;
    CDialog::OnDestroy();
    StopClockThread();
    // The session reports nothing from here on; it closes the link and ends its threads.
    if (m_session) m_session->Shutdown();
    m_flightWindow.reset();
    m_raceWindow.reset();
    m_seasonWindow.reset();
}

void CWingUtilityDlg::ShowDeviceStatus(const ev::StatusRead& e) {
    if (e.refreshLines) RefreshStatusList(e.status);
    if (e.settingHeld) VerifyAfterSetMode(e.status, *e.settingHeld);
    const std::uint32_t battery = e.status.battery;
    QColor lamp = DarkGreen();
    // Battery is in tenths of a volt. 0 gives the neutral button colour. With a threshold of 40, a
    // reading of 37 gives dark red and "3.7 V".
    if (battery == 0) {
        lamp = palette().color(QPalette::Button);
    } else if (battery < m_threshold) {
        lamp = DarkRed();
    }
    // Every status answer comes here, twice a second: only a change is painted.
    if (lamp != m_lampColor) {
        m_lampColor = lamp;
        RepaintLamp();
    }
    wchar_t volts[32];
    std::swprintf(volts, std::size(volts), L"%.1f V", battery / 10.0);
    SetStatic(IDC_BATTERY, volts, DarkBlue());
    // Switch-driven enabling is skipped while a setting or read runs, or while an auto job is
    // ticked, so it cannot undo their locks.
    if (!m_session->SettingUnderWay() && !m_session->ReadUnderWay() && !IsChecked(IDC_AUTO_READ) &&
        !IsChecked(IDC_AUTO_SET))
        EnableBySwitch(e.status.switchState);
}

void CWingUtilityDlg::EnableBySwitch(std::uint8_t switchState) {
    // A switchState of 1 enables Setting and Auto Set. Any other value enables Read and Save and
    // Auto Read instead.
    const bool on = switchState == 1;
    EnableItem(IDC_SETTING, on);
    EnableItem(IDC_AUTO_SET, on);
    EnableItem(IDC_READ_SAVE, !on);
    EnableItem(IDC_AUTO_READ, !on);
}

}  // namespace wing
