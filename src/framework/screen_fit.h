#pragma once
// Top-level windows that open within the screen's available area (without the panels),
// whatever its size and scale factor, and the keys every window of ours shares.

#include <QSize>

class QScrollArea;
class QWidget;

namespace wing {

// Sizes `window` to `wanted`, or less where the screen has no room for it (its frame and
// title bar counted), and places it inside the screen's available area.
void FitToScreen(QWidget& window, QSize wanted);

// `content` inside a scroll area without a frame: it scrolls only where the window is
// smaller than the content's smallest size (a small screen at a large scale factor), so
// every control stays reachable.
QScrollArea* ScrollingWhenSmall(QWidget& window, QWidget* content);

// Enter and Return press the focused push button, as Space does, in a window that is no
// dialog (where Qt gives Enter to the default button only).
void EnterPressesFocusedButton(QWidget& window);

}  // namespace wing
