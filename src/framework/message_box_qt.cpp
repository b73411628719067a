/*
 * Shows MessageBoxRequests as QMessageBox dialogs, mapping the request's type bits to an icon and
 * buttons and the pressed button back to an ID answer. QtMessageBox shows the box directly on the
 * application's thread. From any other thread it posts the box there and waits for the answer.
 * When no application exists, or the application closes before the box starts, CautiousAnswer
 * gives the refusing answer for the button set. MessageBoxResponder replaces the handler while it
 * lives: it records each request and answers from a function, then restores the previous handler
 * when destroyed.
 */
#include "framework/message_box_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>

#include "framework/qt_text.h"

namespace wing {
namespace {

// Set by SetMessageBoxesClosing and read by waiting threads, hence atomic.
std::atomic<bool> g_closing{false};

int ShowOnUiThread(const MessageBoxRequest& request) {
    // Over the active window, which may go while the box runs its loop (closed and deleted,
    // or replaced by its owner): the box goes with it then, so it is no object of this
    // stack frame, and a box that went answers cautiously.
    QPointer<QMessageBox> guard = new QMessageBox(QApplication::activeWindow());
    QMessageBox& box = *guard;
    box.setText(ToQString(request.text));
    box.setWindowTitle(ToQString(request.caption));
    box.setTextFormat(Qt::PlainText);
    // The 0xF0 bits choose the icon; the low nibble below chooses the buttons.
    switch (request.type & 0xF0) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
    }
    switch (request.type & 0xF) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            break;
        // Any other button set becomes a single OK.
        default:
            box.setStandardButtons(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            break;
    }
    const int pressed = box.exec();
    // A null guard means the parent window took the box with it during exec.
    if (guard.isNull()) return CautiousAnswer(request.type);
    // The box has a parent, so it is deleted here rather than living on until that window goes.
    delete guard.data();
    switch (pressed) {
        case QMessageBox::Cancel: return IDCANCEL;
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        case QMessageBox::Ok: return IDOK;
        // Any other result maps to the cautious answer.
        default: return CautiousAnswer(request.type);
    }
}

int QtMessageBox(const MessageBoxRequest& request) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return CautiousAnswer(request.type);
    if (QThread::currentThread() == app->thread()) return ShowOnUiThread(request);

    // Shared through shared_ptr, so a posted lambda that runs after the caller has returned still
    // has valid state.
    struct Wait {
        std::mutex mutex;
        std::condition_variable cv;
        bool started = false;
        bool done = false;
        bool abandoned = false;
        int answer = 0;
    };
    auto wait = std::make_shared<Wait>();
    QMetaObject::invokeMethod(
        app,
        [wait, request] {
            {
                std::lock_guard<std::mutex> lock(wait->mutex);
                // The caller has already given up, so the box is never shown.
                if (wait->abandoned) return;
                wait->started = true;
            }
            int answer = ShowOnUiThread(request);
            std::lock_guard<std::mutex> lock(wait->mutex);
            wait->answer = answer;
            wait->done = true;
            wait->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(wait->mutex);
    while (!wait->done) {
        // A caller abandons the request only before the box has started; once it shows, the caller
        // waits for its answer. The 10 ms wait lets the closing flags be polled, since nothing
        // notifies on close.
        if (!wait->started && (g_closing || QCoreApplication::closingDown())) {
            wait->abandoned = true;
            return CautiousAnswer(request.type);
        }
        wait->cv.wait_for(lock, std::chrono::milliseconds(10));
    }
    return wait->answer;
}

}  // namespace

int CautiousAnswer(unsigned type) {
    switch (type & 0xF) {
        // OK/Cancel answers Cancel, Yes/No answers No, and anything else answers OK.
        case MB_OKCANCEL: return IDCANCEL;
        case MB_YESNO: return IDNO;
        default: return IDOK;
    }
}

void InstallQtMessageBoxHandler() { SetMessageBoxHandler(QtMessageBox); }

void SetMessageBoxesClosing(bool closing) { g_closing = closing; }

MessageBoxResponder::MessageBoxResponder(int answer)
    : MessageBoxResponder([answer](const MessageBoxRequest&) { return answer; }) {}

MessageBoxResponder::MessageBoxResponder(std::function<int(const MessageBoxRequest&)> decide)
    : m_decide(std::move(decide)) {
    // The handler captures this, so it is valid only while the responder lives; the destructor
    // restores the previous handler. The list is locked because requests may come from any thread.
    m_previous = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        // m_decide runs outside the lock.
        return m_decide(request);
    });
}

MessageBoxResponder::~MessageBoxResponder() { SetMessageBoxHandler(std::move(m_previous)); }

std::vector<MessageBoxRequest> MessageBoxResponder::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::size_t MessageBoxResponder::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

}  // namespace wing
