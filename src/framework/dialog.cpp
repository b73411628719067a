/*
 * Builds a Qt dialog from a Windows-style dialog template and gives it a Win32-like message
 * interface. The constructor measures the template font to get base units, sizes the client area
 * from them, and creates one Qt widget per template control; afterwards controls are reached by id
 * through Impl::items, where the first control with a given id is the one kept. Messages go
 * through Dispatch, which runs a handler set with MapMessage, or else the built-in close, command
 * and system-command handling. Post and Send from other threads arrive as MessageEvents on the
 * dialog's own thread. The alive and closing flags, shared across threads, decide when such
 * messages are still run. Create or DoModal runs OnInitDialog once, and DestroyWindow runs
 * OnDestroy once.
 */
#include "framework/dialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCollator>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "framework/assets.h"
#include "framework/message_box_qt.h"
#include "framework/qt_text.h"
#include "framework/screen_fit.h"
#include "framework/color_font_static.h"
#include "framework/xgroup_box.h"

namespace wing {
namespace {

// A Send from another thread: the caller waits on it while the UI thread runs the handler.
struct SendCall {
    // The mutex guards every field below; the sending thread and the UI thread each hold the
    // shared_ptr, so the record outlives whichever of them finishes first.
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    bool done = false;
    bool abandoned = false;
    LRESULT result = 0;
};

// Registered once at static initialisation; event() uses this type to tell the dialog's messages
// from Qt's own events.
const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A null call marks a Post; a Send carries the SendCall its caller waits on.
class MessageEvent : public QEvent {
public:
    MessageEvent(unsigned m, WPARAM w, LPARAM l, std::shared_ptr<SendCall> c = {})
        : QEvent(kMessageEvent), msg(m), wParam(w), lParam(l), call(std::move(c)) {}
    unsigned msg;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<SendCall> call;
};

// Set on list widgets and combo boxes from LBS_SORT or CBS_SORT; ListAdd and ComboAdd read it to
// decide between appending and sorted insertion.
const char* kSortedProperty = "wingSorted";

// The position a sorted list or combo puts `text` at: after every entry that does not
// sort after it, comparing without regard to case as the platform's sorted lists do.
int SortedPosition(const QStringList& entries, const QString& text) {
    // A linear scan that assumes the entries are already in order. Example: with entries {"apple",
    // "Banana", "cherry"} and text "banana", "Banana" compares equal and so is passed, giving
    // position 2; an equal entry is therefore placed after the existing ones.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    int pos = 0;
    while (pos < entries.size() && collator.compare(entries[pos], text) <= 0) ++pos;
    return pos;
}

// Rounds to the nearest value, with halves away from zero, and uses a 64-bit product so that large
// values cannot overflow. Example: MulDiv(10, 7, 4) is (70 + 2) / 4 = 18, and MulDiv(-10, 7, 4) is
// -18.
int MulDiv(int value, int numerator, int denominator) {
    long long v = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(v >= 0 ? (v + half) / denominator : (v - half) / denominator);
}

}  // namespace

namespace {
// The client area the template's controls stand on, and the dialog's own painting.
class ClientSurface : public QWidget {
public:
    // The dialog creates the surface as its own child, so the reference stays valid for the
    // surface's whole life.
    ClientSurface(CDialog& dialog, QWidget* parent) : QWidget(parent), m_dialog(dialog) {}

protected:
    // The dialog's painting goes to OnPaintDialog, which draws nothing by default.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_dialog.OnPaintDialog(painter);
    }

private:
    CDialog& m_dialog;
};

// A combo box that tells its dialog before it drops down (CBN_DROPDOWN).
class DropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // The callback runs before the popup opens, so a handler can fill or change the list the user
    // is about to see.
    void showPopup() override {
        if (onDropDown) onDropDown();
        QComboBox::showPopup();
    }
    std::function<void()> onDropDown;
};
}  // namespace

struct CDialog::Impl {
    // Maps a control id to the first widget created with that id; IDC_STATIC is never a key.
    std::map<int, QWidget*> items;
    // Holds every created widget, unnamed statics included.
    std::vector<QWidget*> controls;  // template order
    std::vector<QWidget*> groupBoxes;
    // Handlers keyed by message number; a handler here takes priority over the built-in handling
    // in Dispatch.
    std::map<unsigned, Handler> messages;
    // The mapped ids again, for Post on other threads: a message nothing handles is not
    // queued, so it does not wake the UI thread.
    mutable std::mutex mappedLock;
    std::set<unsigned> mapped;
    // Per-control-id click handlers; one for IDOK or IDCANCEL is run in place of OnOK or OnCancel.
    std::map<int, std::function<void()>> commands;
    std::vector<std::pair<int, QString>> systemMenuItems;
    QWidget* client = nullptr;
    QFont font;
    QSize baseUnits{1, 1};
    // Enter falls back to this id; it is IDOK until a BS_DEFPUSHBUTTON is built.
    int defaultButtonId = IDOK;
    // Atomic because Post and Send read it from other threads.
    std::atomic<bool> alive{true};
    std::atomic<bool> closing{false};
    std::atomic<bool> closeItemEnabled{true};
    // Set the first time Create or DoModal runs, so that OnInitDialog runs at most once.
    bool initialised = false;
    bool destroyed = false;
};

CDialog::CDialog(const DialogTemplate& tmpl, QWidget* parent)
    : QDialog(parent), m_impl(new Impl), m_template(tmpl) {
    InstallFontSubstitutions();

    // The dialog font and the base units Windows derives from it: the average width of
    // the 52 Latin letters, rounded as GdiGetCharDimensions does, and the character height.
    m_impl->font = MakePixelFont(ToQString(tmpl.fontName ? tmpl.fontName : L"MS Shell Dlg"),
                                 PointsToPixels(tmpl.fontPointSize > 0 ? tmpl.fontPointSize : 8));
    // Child widgets inherit this font, which is the same one the base units below are measured
    // from.
    setFont(m_impl->font);
    QFontMetrics fm(m_impl->font);
    // letters / 26 is twice the average letter width, and the + 1 then / 2 rounds it. Example: 338
    // px gives 338 / 26 = 13, then (13 + 1) / 2 = 7; the max keeps both units at 1 pixel or more.
    int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_impl->baseUnits = QSize(std::max(1, (letters / 26 + 1) / 2), std::max(1, fm.height()));

    // With CustomizeWindowHint only the listed hints show. The close button appears only with
    // WS_SYSMENU, and minimise only for a WS_POPUP window that has WS_MINIMIZEBOX.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (tmpl.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((tmpl.style & WS_MINIMIZEBOX) && (tmpl.style & WS_POPUP)) flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    setWindowTitle(ToQString(tmpl.title ? tmpl.title : L""));
    setWindowIcon(ApplicationIcon());
    // The client surface sits inside ScrollingWhenSmall in a margin-free layout with no size
    // constraint, so SetClientSize alone decides the window's size.
    m_impl->client = new ClientSurface(*this, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(ScrollingWhenSmall(*this, m_impl->client));
    // The template's width and height are in dialog units, so they are converted with the base
    // units measured above.
    SetClientSize(DialogUnitsToPixels({0, 0, tmpl.width, tmpl.height}).size());

    // This must come after the base units are known, because every control rectangle is converted
    // with them.
    BuildControls();
}

CDialog::~CDialog() {
    // Post and Send refuse messages once alive is false.
    m_impl->alive = false;
    delete m_impl;
}

// Walks the template in order and creates one widget per control. Tab order is chained among the
// WS_TABSTOP controls, and an exclusive radio group starts at each WS_GROUP radio, or at the first
// radio.
void CDialog::BuildControls() {
    QWidget* previousTab = nullptr;
    QButtonGroup* radioGroup = nullptr;
    QWidget* client = m_impl->client;
    for (const DialogControl& c : m_template.controls) {
        const QString cls = QString::fromLatin1(c.className);
        const QRect rect = DialogUnitsToPixels(c.rect);
        const QString ownText = c.text ? ToQString(c.text) : QString();
        QWidget* w = nullptr;
        bool focusable = false;

        if (cls == QLatin1String(kButtonClass)) {
            const std::uint32_t type = c.style & BS_TYPEMASK;
            if (type == BS_GROUPBOX) {
                QGroupBox* box = c.binding == ControlBinding::XGroupBox ? new CXGroupBox(client) : new QGroupBox(client);
                box->setTitle(ownText);
                // The frame ignores the mouse and takes no focus, so clicks reach the controls it
                // surrounds.
                box->setAttribute(Qt::WA_TransparentForMouseEvents);
                box->setFocusPolicy(Qt::NoFocus);
                m_impl->groupBoxes.push_back(box);
                w = box;
            } else {
                QAbstractButton* button = nullptr;
                if (type == BS_AUTOCHECKBOX) {
                    button = new QCheckBox(ownText, client);
                } else if (type == BS_AUTORADIOBUTTON) {
                    auto* radio = new QRadioButton(ownText, client);
                    // Radios without WS_GROUP join the current group even when other controls lie
                    // between them in the template.
                    if ((c.style & WS_GROUP) || radioGroup == nullptr) {
                        radioGroup = new QButtonGroup(client);
                        radioGroup->setExclusive(true);
                    }
                    radioGroup->addButton(radio);
                    button = radio;
                } else {
                    auto* push = new QPushButton(ownText, client);
                    // autoDefault is off so that a push button does not become the default just by
                    // gaining focus; Enter is handled in keyPressEvent.
                    push->setAutoDefault(false);
                    if (type == BS_DEFPUSHBUTTON) {
                        push->setDefault(true);
                        // When several buttons carry BS_DEFPUSHBUTTON, the last one in template
                        // order sets the default id.
                        m_impl->defaultButtonId = c.id;
                    }
                    button = push;
                }
                const int id = c.id;
                // Every button, check boxes and radios included, reports its clicks through
                // OnButtonClicked with its control id.
                connect(button, &QAbstractButton::clicked, this, [this, id] { OnButtonClicked(id); });
                focusable = true;
                w = button;
            }
        } else if (cls == QLatin1String(kStaticClass)) {
            const std::uint32_t type = c.style & SS_TYPEMASK;
            if (type == SS_ICON || type == SS_BITMAP) {
                auto* label = new QLabel(client);
                // SS_ICON shows the application icon at 32x32, and SS_BITMAP shows the product
                // picture scaled to fit.
                QPixmap pixmap = type == SS_ICON ? ApplicationIcon().pixmap(32, 32) : ProductPicture();
                if (type == SS_BITMAP && !pixmap.isNull()) {
                    // A one-pixel border on each side takes 2 pixels from each dimension before
                    // the picture is scaled.
                    int inner = (c.style & WS_BORDER) ? 2 : 0;
                    pixmap = pixmap.scaled(rect.size() - QSize(inner, inner), Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation);
                    label->setAlignment(Qt::AlignCenter);
                } else {
                    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                }
                label->setPixmap(pixmap);
                if (c.style & WS_BORDER) {
                    label->setFrameStyle(QFrame::Box | QFrame::Plain);
                    label->setLineWidth(1);
                }
                w = label;
            } else if (c.binding == ControlBinding::ColorFontStatic) {
                auto* text = new CColorFontStatic(client);
                text->SetNoPrefix((c.style & SS_NOPREFIX) != 0);
                w = text;
            } else {
                auto* label = new QLabel(ownText, client);
                // Plain text, so template text is never read as markup; it wraps within the
                // template's rectangle.
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(true);
                label->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
                w = label;
            }
        } else if (cls == QLatin1String(kEditClass)) {
            auto* edit = new QLineEdit(ownText, client);
            edit->setReadOnly((c.style & ES_READONLY) != 0);
            // The edit field draws a frame only when the template gives WS_BORDER.
            edit->setFrame((c.style & WS_BORDER) != 0);
            focusable = true;
            w = edit;
        } else if (cls == QLatin1String(kListBoxClass)) {
            auto* list = new QListWidget(client);
            list->setProperty(kSortedProperty, (c.style & LBS_SORT) != 0);
            list->setVerticalScrollBarPolicy((c.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            list->setTextElideMode(Qt::ElideNone);
            focusable = true;
            w = list;
        } else if (cls == QLatin1String(kComboBoxClass)) {
            auto* combo = new DropDownCombo(client);
            // The low two style bits hold the combo type; only the CBS_DROPDOWN type gets an
            // editable field.
            combo->setEditable((c.style & 0x3) == CBS_DROPDOWN);
            combo->setProperty(kSortedProperty, (c.style & CBS_SORT) != 0);
            // With NoInsert, text typed into an editable combo never adds an item by itself.
            combo->setInsertPolicy(QComboBox::NoInsert);
            focusable = true;
            w = combo;
        } else if (cls == QLatin1String(kProgressClass)) {
            auto* bar = new QProgressBar(client);
            // The bar runs from 0 to 100 until SetProgressRange changes its range.
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            w = bar;
        } else if (cls == QLatin1String(kDatePickerClass)) {
            auto* picker = new QDateTimeEdit(QDateTime::currentDateTime(), client);
            // All the DTS_TIMEFORMAT bits must be set for a time-only field; anything else becomes
            // a date field with a calendar popup.
            if ((c.style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) {
                picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
            } else {
                picker->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
                picker->setCalendarPopup(true);
            }
            focusable = true;
            w = picker;
        } else {
            // An unknown class still gets a plain widget, so its id, geometry and visibility
            // behave like those of any other control.
            w = new QWidget(client);
        }

        w->setGeometry(rect);
        w->setProperty("wingControlId", c.id);
        if (focusable) {
            // Controls without the tab-stop style take focus by click only, as Tab skips them.
            w->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
            if (c.style & WS_TABSTOP) {
                // Chaining each tab stop after the previous one makes Tab follow template order.
                if (previousTab) QWidget::setTabOrder(previousTab, w);
                previousTab = w;
            }
        }
        if (!(c.style & WS_VISIBLE)) w->hide();
        // Because many controls share IDC_STATIC it is not indexed, and for a repeated id the
        // earlier control keeps the entry; both cases are still listed in controls.
        if (c.id != IDC_STATIC && !m_impl->items.count(c.id)) m_impl->items[c.id] = w;
        m_impl->controls.push_back(w);

        // Attach runs only after geometry and visibility are set.
        if (auto* text = dynamic_cast<CColorFontStatic*>(w)) text->Attach();
        if (auto* box = dynamic_cast<CXGroupBox*>(w)) box->Attach();
    }

    // A combo box is as tall as its edit field; the template's height is that of the
    // dropped list.
    for (auto& [id, w] : m_impl->items) {
        if (auto* combo = dynamic_cast<QComboBox*>(w)) {
            QRect r = combo->geometry();
            // Example: a template height of 120 px, meant for the dropped list, with a size hint
            // of 24 px gives a 24 px box.
            int h = std::min(r.height(), combo->sizeHint().height());
            combo->setGeometry(r.x(), r.y(), r.width(), h);
        }
    }
    // Group frames lie below the controls they frame, whatever the template order.
    for (QWidget* box : m_impl->groupBoxes) box->lower();
}

// Horizontal values are in quarters of the base width and vertical values in eighths of the base
// height. Example: with base units (7, 16), x = 10 gives MulDiv(10, 7, 4) = 18 and height = 14
// gives 28.
QRect CDialog::DialogUnitsToPixels(const DialogRect& r) const {
    const int cx = m_impl->baseUnits.width();
    const int cy = m_impl->baseUnits.height();
    return QRect(MulDiv(r.x, cx, 4), MulDiv(r.y, cy, 8), MulDiv(r.width, cx, 4), MulDiv(r.height, cy, 8));
}

const QFont& CDialog::DialogFont() const { return m_impl->font; }
QSize CDialog::BaseUnits() const { return m_impl->baseUnits; }

// ---- life ----------------------------------------------------------------------------

bool CDialog::OnInitDialog() { return true; }

// This is the modeless path. A second call does nothing, and focus is placed only when
// OnInitDialog returns true.
void CDialog::Create() {
    if (m_impl->initialised) return;
    m_impl->initialised = true;
    const bool setFocus = OnInitDialog();
    show();
    if (setFocus) SetInitialFocus();
}

// Chooses the first control in template order that is a tab stop, enabled and not hidden.
// Item(c.id) means a shared id resolves to the first widget that has it.
void CDialog::SetInitialFocus() {
    for (const DialogControl& c : m_template.controls) {
        QWidget* w = Item(c.id);
        if (w && (c.style & WS_TABSTOP) && w->isEnabled() && !w->isHidden()) {
            w->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

// Returns IDCANCEL without showing the window if OnInitDialog destroyed it. Whichever way the call
// returns, it calls DestroyWindow, so OnDestroy runs once the modal loop ends.
int CDialog::DoModal() {
    int result = IDCANCEL;
    if (!m_impl->initialised) {
        // Initialised while still hidden, then shown by the modal loop itself so that the
        // window is modal from its first appearance.
        m_impl->initialised = true;
        const bool setFocus = OnInitDialog();
        if (!m_impl->destroyed) {
            // The call is queued, so it runs inside exec after the window is shown; focus cannot
            // be set on a hidden window.
            if (setFocus) QMetaObject::invokeMethod(this, [this] { SetInitialFocus(); }, Qt::QueuedConnection);
            result = exec();
        }
    } else if (!m_impl->destroyed) {
        result = exec();
    }
    DestroyWindow();
    return result;
}

void CDialog::EndDialog(int result) {
    // closing is set before the loop ends, so that Sends from other threads give up instead of
    // waiting.
    SetClosing(true);
    done(result);
}

void CDialog::DestroyWindow() {
    // Only the first call does anything, whether it comes from DoModal or from the owner.
    if (m_impl->destroyed) return;
    m_impl->destroyed = true;
    SetClosing(true);
    // A worker waiting on a message box may be one that OnDestroy waits for.
    const bool topLevel = parentWidget() == nullptr;
    if (topLevel) SetMessageBoxesClosing(true);
    OnDestroy();
    if (topLevel) SetMessageBoxesClosing(false);
    // Until this point Post still queues messages, but event() drops the plain ones that arrive
    // after alive is cleared.
    m_impl->alive = false;
    hide();
}

void CDialog::SetClosing(bool closing) { m_impl->closing = closing; }
bool CDialog::IsClosing() const { return m_impl->closing; }

// The default path is WM_CLOSE, then OnClose, then OnCancel, which ends the dialog with IDCANCEL.
void CDialog::OnClose() { OnCancel(); }
void CDialog::OnDestroy() {}
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnSysCommand(int command) {
    // SC_CLOSE is ignored while the close item is greyed, and other commands do nothing by
    // default.
    if (command == SC_CLOSE && m_impl->closeItemEnabled) Dispatch(WM_CLOSE, 0, 0);
}

void CDialog::OnPaintDialog(QPainter&) {}

// Going through Send means the close runs on the UI thread from any thread, and the caller waits
// for it.
void CDialog::Close() { Send(WM_CLOSE, 0, 0); }

// ---- Qt events -------------------------------------------------------------------------

bool CDialog::event(QEvent* e) {
    // A plain Post is dispatched only while the dialog is alive. A Send is skipped if its caller
    // gave up, and finished with result 0 without running if the dialog is dead or closing.
    if (e->type() != kMessageEvent) return QDialog::event(e);
    auto* m = static_cast<MessageEvent*>(e);
    if (!m->call) {
        if (m_impl->alive) Dispatch(m->msg, m->wParam, m->lParam);
        return true;
    }
    SendCall& call = *m->call;
    {
        std::lock_guard<std::mutex> lock(call.mutex);
        // The sending thread has already returned 0, so the handler must not run.
        if (call.abandoned) return true;
        if (!m_impl->alive || m_impl->closing) {
            call.done = true;
            call.cv.notify_all();
            return true;
        }
        // Once started is set under the lock, Send keeps waiting for the result even if the window
        // begins closing.
        call.started = true;
    }
    // The handler runs outside the lock, so the waiting thread can keep checking its flags
    // meanwhile.
    LRESULT result = Dispatch(m->msg, m->wParam, m->lParam);
    {
        std::lock_guard<std::mutex> lock(call.mutex);
        call.result = result;
        call.done = true;
    }
    call.cv.notify_all();
    return true;
}

void CDialog::closeEvent(QCloseEvent* e) {
    // The close button and Alt+F4 are the system menu's Close item: greyed, they do nothing.
    e->ignore();
    // Qt never closes the window by itself here; WM_CLOSE decides, and a mapped handler can refuse
    // to close.
    if (!m_impl->closeItemEnabled || m_impl->destroyed) return;
    Dispatch(WM_CLOSE, 0, 0);
}

// QDialog's reject goes straight to OnCancel and does not pass through the commands map.
void CDialog::reject() { OnCancel(); }

void CDialog::keyPressEvent(QKeyEvent* e) {
    // Only unmodified or keypad keys are taken here; all others go to QDialog.
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        if (e->key() == Qt::Key_Escape) {
            // Escape goes through OnButtonClicked, so a command mapped to IDCANCEL sees it.
            OnButtonClicked(IDCANCEL);
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // A focused push button is the default one; otherwise the dialog's default id.
            if (auto* push = qobject_cast<QPushButton*>(focusWidget()); push && push->isEnabled()) {
                push->click();
            } else {
                // An enabled default button is clicked, and a disabled one swallows the key. When
                // no button has the default id, Enter acts as IDOK.
                QWidget* def = Item(m_impl->defaultButtonId);
                auto* button = qobject_cast<QAbstractButton*>(def);
                if (button && button->isEnabled())
                    button->click();
                else if (!button)
                    OnButtonClicked(IDOK);
            }
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

void CDialog::contextMenuEvent(QContextMenuEvent* e) {
    // The window's context menu stands in for the system menu.
    QMenu menu(this);
    // Minimise is enabled only when the constructor gave the window a minimise button.
    QAction* minimise = menu.addAction(tr("Minimize"));
    minimise->setEnabled((windowFlags() & Qt::WindowMinimizeButtonHint) != 0);
    connect(minimise, &QAction::triggered, this, [this] { showMinimized(); });
    menu.addSeparator();
    QAction* close = menu.addAction(tr("Close") + QStringLiteral("\tAlt+F4"));
    close->setEnabled(m_impl->closeItemEnabled);
    // Close is sent as WM_SYSCOMMAND, so a handler mapped to that message sees it before
    // OnSysCommand does.
    connect(close, &QAction::triggered, this, [this] { Dispatch(WM_SYSCOMMAND, SC_CLOSE, 0); });
    if (!m_impl->systemMenuItems.empty()) menu.addSeparator();
    for (const auto& [command, text] : m_impl->systemMenuItems) {
        QAction* a = menu.addAction(text);
        const int cmd = command;
        connect(a, &QAction::triggered, this, [this, cmd] { Dispatch(WM_SYSCOMMAND, static_cast<WPARAM>(cmd), 0); });
    }
    menu.exec(e->globalPos());
}

void CDialog::OnButtonClicked(int id) {
    // A mapped command replaces OnOK and OnCancel. Any other id without a command does nothing.
    auto it = m_impl->commands.find(id);
    if (it != m_impl->commands.end()) {
        it->second();
        return;
    }
    if (id == IDOK) OnOK();
    else if (id == IDCANCEL) OnCancel();
}

// ---- messages --------------------------------------------------------------------------

LRESULT CDialog::Dispatch(unsigned msg, WPARAM wParam, LPARAM lParam) {
    // A mapped handler overrides the built-in cases, WM_CLOSE included. WM_COMMAND takes the
    // control id from the low 16 bits of wParam, and unknown messages return 0.
    auto it = m_impl->messages.find(msg);
    if (it != m_impl->messages.end()) return it->second(wParam, lParam);
    switch (msg) {
        case WM_CLOSE: OnClose(); return 0;
        case WM_COMMAND: OnButtonClicked(static_cast<int>(wParam & 0xFFFF)); return 0;
        case WM_SYSCOMMAND: OnSysCommand(static_cast<int>(wParam)); return 0;
        default: return 0;
    }
}

bool CDialog::Post(unsigned msg, WPARAM wParam, LPARAM lParam) {
    // Returns false only once the dialog is no longer alive; a queued message is run later on the
    // dialog's thread, in posting order.
    if (!m_impl->alive) return false;
    const bool builtIn = msg == WM_CLOSE || msg == WM_COMMAND || msg == WM_SYSCOMMAND;
    if (!builtIn) {
        std::lock_guard<std::mutex> lock(m_impl->mappedLock);
        if (m_impl->mapped.count(msg) == 0) return true;  // it would change nothing
    }
    QCoreApplication::postEvent(this, new MessageEvent(msg, wParam, lParam));
    return true;
}

LRESULT CDialog::Send(unsigned msg, WPARAM wParam, LPARAM lParam) {
    // On the UI thread the handler runs at once, or returns 0 when the dialog is dead.
    if (IsUiThread()) return m_impl->alive ? Dispatch(msg, wParam, lParam) : 0;
    if (!m_impl->alive || m_impl->closing) return 0;
    auto call = std::make_shared<SendCall>();
    QCoreApplication::postEvent(this, new MessageEvent(msg, wParam, lParam, call));
    std::unique_lock<std::mutex> lock(call->mutex);
    while (!call->done) {
        // A window that starts closing while we wait may be waiting for this thread:
        // give the message up unless its handler is already running.
        if (!call->started && (m_impl->closing || !m_impl->alive)) {
            call->abandoned = true;
            return 0;
        }
        // Polling every 10 ms lets the loop notice the closing and alive flags, which change
        // without notifying this condition variable.
        call->cv.wait_for(lock, std::chrono::milliseconds(10));
    }
    return call->result;
}

bool CDialog::IsWindow() const { return m_impl->alive; }

void CDialog::MapMessage(unsigned msg, Handler handler) {
    // A later call replaces the earlier handler for the same message. The mapped set is updated
    // under its lock, so Post on other threads sees the new id.
    m_impl->messages[msg] = std::move(handler);
    std::lock_guard<std::mutex> lock(m_impl->mappedLock);
    m_impl->mapped.insert(msg);
}

// A later call replaces the earlier handler; for IDOK or IDCANCEL it runs in place of OnOK or
// OnCancel.
void CDialog::MapCommand(int id, std::function<void()> handler) { m_impl->commands[id] = std::move(handler); }

void CDialog::MapToggled(int id, std::function<void()> handler) {
    // This works only if the id is a button when called, and the handler does not get the new
    // state. Qt emits toggled on both checking and unchecking, including through SetChecked, and
    // each call adds another connection.
    if (auto* button = qobject_cast<QAbstractButton*>(Item(id)))
        connect(button, &QAbstractButton::toggled, this, [handler = std::move(handler)](bool) { handler(); });
}

void CDialog::MapDropDown(int id, std::function<void()> handler) {
    // Only combos built from the template's combo class are DropDownCombo; for any other id this
    // does nothing.
    if (auto* combo = dynamic_cast<DropDownCombo*>(Item(id))) combo->onDropDown = std::move(handler);
}

void CDialog::RunOnUiThread(std::function<void()> fn) {
    if (IsUiThread()) {
        fn();
        return;
    }
    // The function is queued to the dialog's thread, and the caller does not wait for it.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// The UI thread is the thread the dialog object belongs to, so Send and RunOnUiThread judge by
// that.
bool CDialog::IsUiThread() const { return QThread::currentThread() == thread(); }

// ---- system menu -----------------------------------------------------------------------

void CDialog::EnableCloseItem(bool enable) { m_impl->closeItemEnabled = enable; }
// The flag also governs closeEvent, OnSysCommand and the Close item in the context menu.
bool CDialog::IsCloseItemEnabled() const { return m_impl->closeItemEnabled; }

void CDialog::AddSystemMenuItem(int command, const std::wstring& text) {
    // Items appear in this order after a separator, below Minimize and Close in the context menu.
    m_impl->systemMenuItems.emplace_back(command, ToQString(text));
}

std::vector<int> CDialog::SystemMenuCommands() const {
    std::vector<int> out;
    for (const auto& item : m_impl->systemMenuItems) out.push_back(item.first);
    return out;
}

// ---- controls ----------------------------------------------------------------------------

QWidget* CDialog::Item(int id) const {
    // Gives nullptr for ids the template lacks and for IDC_STATIC.
    auto it = m_impl->items.find(id);
    return it == m_impl->items.end() ? nullptr : it->second;
}

const std::vector<QWidget*>& CDialog::Controls() const { return m_impl->controls; }

CColorFontStatic* CDialog::ColorStatic(int id) const { return ItemAs<CColorFontStatic>(id); }
CXGroupBox* CDialog::GroupBox(int id) const { return ItemAs<CXGroupBox>(id); }
QDateTimeEdit* CDialog::Picker(int id) const { return ItemAs<QDateTimeEdit>(id); }

QWidget* CDialog::Client() const { return m_impl->client; }
QSize CDialog::ClientSize() const { return m_impl->client->size(); }

void CDialog::SetClientSize(QSize size) {
    // The client keeps the template size, and the window may not grow beyond it.
    m_impl->client->setFixedSize(size);
    setMinimumSize(0, 0);
    setMaximumSize(size);
    FitToScreen(*this, size);
    // Where the screen has room the window keeps the template's one size; on a smaller one
    // it can be resized, and its controls scroll.
    if (this->size() == size) {
        setMinimumSize(size);
        return;
    }
    // Room for the scroll bar, so that content cut only in height needs none across.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    QSize wanted = size;
    // Example: a 400x600 client fitted into 400x500 is short only in height, so the width allowed
    // becomes 400 plus the scroll bar extent.
    if (height() < size.height()) wanted.rwidth() += bar;
    if (width() < size.width()) wanted.rheight() += bar;
    setMaximumSize(wanted);
    FitToScreen(*this, wanted);
}

QRect CDialog::ItemRect(int id) const {
    QWidget* w = Item(id);
    return w ? w->geometry() : QRect();
}

void CDialog::SetItemText(int id, const std::wstring& text) {
    QWidget* w = Item(id);
    const QString q = ToQString(text);
    // CXGroupBox is tested before QGroupBox, which it derives from. A non-editable combo and an
    // unknown id are left unchanged.
    if (auto* cfs = dynamic_cast<CColorFontStatic*>(w)) {
        cfs->SetText(text);
    } else if (auto* box = dynamic_cast<CXGroupBox*>(w)) {
        box->SetCaption(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(q);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(q);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(q);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(q);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable()) combo->setEditText(q);
    }
}

std::wstring CDialog::ItemText(int id) const {
    QWidget* w = Item(id);
    if (auto* cfs = dynamic_cast<CColorFontStatic*>(w)) return cfs->Text();
    // A CXGroupBox reports its title through the QGroupBox case, and a combo reports its current
    // text.
    if (auto* group = qobject_cast<QGroupBox*>(w)) return FromQString(group->title());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return FromQString(button->text());
    if (auto* label = qobject_cast<QLabel*>(w)) return FromQString(label->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return FromQString(edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(w)) return FromQString(combo->currentText());
    return {};
}

void CDialog::EnableItem(int id, bool enable) {
    if (QWidget* w = Item(id)) w->setEnabled(enable);
}
bool CDialog::IsItemEnabled(int id) const {
    QWidget* w = Item(id);
    return w && w->isEnabled();
}
void CDialog::ShowItem(int id, bool show) {
    if (QWidget* w = Item(id)) w->setVisible(show);
}
bool CDialog::IsItemVisible(int id) const {
    QWidget* w = Item(id);
    // isHidden reports the widget's own flag, so a control hidden only because its parent is
    // hidden still counts as visible.
    return w && !w->isHidden();
}

bool CDialog::IsChecked(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(Item(id));
    return b && b->isChecked();
}
void CDialog::SetChecked(int id, bool checked) {
    if (auto* b = qobject_cast<QAbstractButton*>(Item(id))) b->setChecked(checked);
}

// Counts only the radios from firstId up to the next WS_GROUP control. Example: with radios A (the
// first), B and C, a checked B gives 1; the result is -1 when none is checked or firstId is not in
// the template.
int CDialog::RadioGroupValue(int firstId) const {
    bool inGroup = false;
    int index = 0;
    for (const DialogControl& c : m_template.controls) {
        if (!inGroup) {
            if (c.id != firstId) continue;
            inGroup = true;
        } else if (c.style & WS_GROUP) {
            break;
        }
        auto* radio = qobject_cast<QRadioButton*>(Item(c.id));
        if (!radio) continue;
        if (radio->isChecked()) return index;
        ++index;
    }
    return -1;
}

void CDialog::SetProgressRange(int id, int low, int high) {
    if (auto* bar = qobject_cast<QProgressBar*>(Item(id))) bar->setRange(low, high);
}
void CDialog::SetProgress(int id, int pos) {
    if (auto* bar = qobject_cast<QProgressBar*>(Item(id)))
        bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
}
int CDialog::Progress(int id) const {
    auto* bar = qobject_cast<QProgressBar*>(Item(id));
    return bar ? bar->value() : 0;
}

// Gives -1 when the id is not a list. Without the sort flag the text is appended; with it, the
// text goes where SortedPosition puts it. The index used is returned.
int CDialog::ListAdd(int id, const std::wstring& text) {
    auto* list = qobject_cast<QListWidget*>(Item(id));
    if (!list) return -1;
    const QString q = ToQString(text);
    int index = list->count();
    if (list->property(kSortedProperty).toBool()) {
        QStringList entries;
        for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
        index = SortedPosition(entries, q);
    }
    list->insertItem(index, q);
    return index;
}

int CDialog::ListInsert(int id, int index, const std::wstring& text) {
    auto* list = qobject_cast<QListWidget*>(Item(id));
    if (!list) return -1;
    // An out-of-range index, -1 included, appends to the end.
    if (index < 0 || index > list->count()) index = list->count();
    list->insertItem(index, ToQString(text));
    return index;
}

void CDialog::ListDelete(int id, int index) {
    auto* list = qobject_cast<QListWidget*>(Item(id));
    // takeItem hands the item back to the caller, so it is deleted here.
    if (list && index >= 0 && index < list->count()) delete list->takeItem(index);
}

void CDialog::ListReset(int id) {
    if (auto* list = qobject_cast<QListWidget*>(Item(id))) list->clear();
}

int CDialog::ListCount(int id) const {
    auto* list = qobject_cast<QListWidget*>(Item(id));
    return list ? list->count() : 0;
}

std::wstring CDialog::ListText(int id, int index) const {
    auto* list = qobject_cast<QListWidget*>(Item(id));
    if (!list || index < 0 || index >= list->count()) return {};
    return FromQString(list->item(index)->text());
}

void CDialog::ComboReset(int id) {
    if (auto* combo = qobject_cast<QComboBox*>(Item(id))) combo->clear();
}

int CDialog::ComboAdd(int id, const std::wstring& text) {
    auto* combo = qobject_cast<QComboBox*>(Item(id));
    if (!combo) return -1;
    const QString q = ToQString(text);
    int index = combo->count();
    // The sorted position is worked out the same way as in ListAdd.
    if (combo->property(kSortedProperty).toBool()) {
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
        index = SortedPosition(entries, q);
    }
    // A box without a selection keeps none after the insertion, as the platform's does.
    const int current = combo->currentIndex();
    combo->insertItem(index, q);
    if (current < 0) combo->setCurrentIndex(-1);
    return index;
}

void CDialog::ComboSetCurSel(int id, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(Item(id)))
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

int CDialog::ComboCurSel(int id) const {
    auto* combo = qobject_cast<QComboBox*>(Item(id));
    return combo ? combo->currentIndex() : -1;
}

int CDialog::ComboCount(int id) const {
    auto* combo = qobject_cast<QComboBox*>(Item(id));
    return combo ? combo->count() : 0;
}

std::wstring CDialog::ComboText(int id, int index) const {
    auto* combo = qobject_cast<QComboBox*>(Item(id));
    // An unknown id or an out-of-range index gives an empty string.
    if (!combo || index < 0 || index >= combo->count()) return {};
    return FromQString(combo->itemText(index));
}

}  // namespace wing
