/*
 * SetSpokenText sets a label's text and an accessible name joining caption and text, then raises a
 * NameChanged accessibility event, also passed to any listener from ListenToAnnouncements. An
 * unchanged text and name raise nothing.
 */
#include "framework/spoken_label.h"

#include <QLabel>

namespace wing {
namespace {

AnnouncementListener g_listener = nullptr;

}  // namespace

void SetSpokenText(QLabel& label, const QString& text, const QString& caption) {
    const QString name = caption.isEmpty() ? text : text.isEmpty() ? caption : caption + " " + text;
    if (label.text() == text && label.accessibleName() == name) return;
    label.setText(text);
    label.setAccessibleName(name);
    QAccessibleEvent changed(&label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    if (g_listener) g_listener(&label, QAccessible::NameChanged);
}

void ListenToAnnouncements(AnnouncementListener listener) { g_listener = listener; }

}  // namespace wing
