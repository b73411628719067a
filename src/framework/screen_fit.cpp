#include "framework/screen_fit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

namespace wing {
namespace {

// The room a window manager's frame and title bar take around the client area; before the
// window is shown nobody knows it, so this is the style's own guess.
QSize FrameRoom(const QWidget& window) {
    if (window.isVisible() && window.frameGeometry() != window.geometry())
        return window.frameGeometry().size() - window.geometry().size();
    const QStyle* style = window.style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return {2 * border, title + 2 * border};
}

class EnterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (!enter || !plain || button == nullptr || !button->isEnabled() || button->window() != watched)
            return QObject::eventFilter(watched, event);
        button->animateClick();
        return true;
    }
};

}  // namespace

void FitToScreen(QWidget& window, QSize wanted) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window.resize(wanted);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize frame = FrameRoom(window);
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    const QSize size = wanted.expandedTo(window.minimumSize()).boundedTo(room).boundedTo(window.maximumSize());
    window.resize(size);
    // Where the window would stand, moved back inside the area where it sticks out.
    QRect outer(window.pos(), size + frame);
    if (outer.right() > area.right()) outer.moveRight(area.right());
    if (outer.bottom() > area.bottom()) outer.moveBottom(area.bottom());
    if (outer.left() < area.left()) outer.moveLeft(area.left());
    if (outer.top() < area.top()) outer.moveTop(area.top());
    // A window that fits stays where the window manager puts it.
    if (outer.topLeft() != window.pos()) window.move(outer.topLeft());
}

QScrollArea* ScrollingWhenSmall(QWidget& window, QWidget* content) {
    auto* scroll = new QScrollArea(&window);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is no stop of its own on the way through the window's controls.
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

void EnterPressesFocusedButton(QWidget& window) { window.installEventFilter(new EnterFilter(&window)); }

}  // namespace wing
