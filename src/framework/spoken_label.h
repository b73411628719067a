#pragma once
// Labels that show a value or a message (a time, a figure, why a file was not saved):
// assistive technology reads what the label is about together with what it shows, and
// hears each change.

#include <QAccessible>
#include <QString>

class QLabel;

namespace wing {

// Shows `text`; the label's accessible name becomes "<caption> <text>" (the text alone
// without a caption), and a change of it is announced.
void SetSpokenText(QLabel& label, const QString& text, const QString& caption = {});

// Qt hands an announcement on only while a screen reader listens; a listener set here
// (the tests', which run without one) hears every announcement SetSpokenText makes.
using AnnouncementListener = void (*)(QObject* object, QAccessible::Event change);
void ListenToAnnouncements(AnnouncementListener listener);

}  // namespace wing
