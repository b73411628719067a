#pragma once
// The questions a window asks (a file to save, files or a folder to open) and the problems
// it tells, each as a dialog of that window, modal to it alone, answered through a call
// back in the application's own event loop. No event loop runs nested inside the window
// while one is open, so the window may be closed and deleted meanwhile (the window
// manager's close, Alt+F4, an accessibility action): the dialog goes with it, and its call
// back never runs.

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;
class QFileDialog;
class QMessageBox;

namespace wing {

// A name to save under, starting at `suggested`; `chosen` gets it and the file type chosen
// of `filter`, and is not called when the user cancels.
QFileDialog* AskSaveFileName(QWidget* window, const QString& caption, const QString& suggested, const QString& filter,
                             std::function<void(const QString& name, const QString& type)> chosen);
// Existing files to open (one or more), starting in `folder`.
QFileDialog* AskOpenFileNames(QWidget* window, const QString& caption, const QString& folder, const QString& filter,
                              std::function<void(const QStringList&)> chosen);
// An existing folder, starting at `folder`.
QFileDialog* AskFolder(QWidget* window, const QString& caption, const QString& folder,
                       std::function<void(const QString&)> chosen);
// A warning with an OK button.
QMessageBox* TellProblem(QWidget* window, const QString& caption, const QString& text);
// A question over a list (each line an item, scrolling when long) answered `yes` or `no`;
// `confirmed` is called on `yes` only.
QDialog* AskToConfirm(QWidget* window, const QString& caption, const QString& question, const QStringList& lines,
                      const QString& yes, const QString& no, std::function<void()> confirmed);

}  // namespace wing
