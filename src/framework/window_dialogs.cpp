/*
 * Builds each dialog with the window as its parent and WA_DeleteOnClose set, then shows it with
 * open() instead of exec(), so control returns at once and the answer comes later through a
 * signal. FileDialog holds the setup shared by the three file questions. OpenForOne joins a single
 * chosen name to the caller's callback, while AskOpenFileNames connects the list signal itself.
 * TellProblem and AskToConfirm follow the same ownership and modality rules for their own boxes.
 * Every callback connection uses the dialog as its context object, so deleting the window deletes
 * the dialog and drops the connection with it.
 */
#include "framework/window_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace wing {
namespace {

// A file dialog of `window`: deleted once answered, or with the window.
QFileDialog* FileDialog(QWidget* window, const QString& caption, const QString& start, const QString& filter,
                        QFileDialog::AcceptMode accept, QFileDialog::FileMode mode) {
    auto* dialog = new QFileDialog(window, caption, start, filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // WindowModal blocks input to this window only; the program's other windows stay usable while
    // the question is open.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(accept);
    dialog->setFileMode(mode);
    // In Directory mode, files are hidden as well, so only folders can be picked.
    if (mode == QFileDialog::Directory) dialog->setOption(QFileDialog::ShowDirsOnly);
    return dialog;
}

// Opens `dialog` for one name, told with the file type chosen. The dialog is the receiver:
// deleted with the window, it calls nothing back.
QFileDialog* OpenForOne(QFileDialog* dialog, std::function<void(const QString&, const QString&)> chosen) {
    // The dialog is captured so the name filter is read when the name is chosen; an empty name is
    // passed over.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [dialog, chosen = std::move(chosen)](const QString& file) {
        if (!file.isEmpty()) chosen(file, dialog->selectedNameFilter());
    });
    // open() returns at once; fileSelected fires only when the user accepts, never on cancel.
    dialog->open();
    return dialog;
}

}  // namespace

QFileDialog* AskSaveFileName(QWidget* window, const QString& caption, const QString& suggested, const QString& filter,
                             std::function<void(const QString&, const QString&)> chosen) {
    return OpenForOne(FileDialog(window, caption, suggested, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile),
                      std::move(chosen));
}

QFileDialog* AskOpenFileNames(QWidget* window, const QString& caption, const QString& folder, const QString& filter,
                              std::function<void(const QStringList&)> chosen) {
    QFileDialog* dialog = FileDialog(window, caption, folder, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
    // An empty list is passed over, so `chosen` always gets at least one file.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [chosen = std::move(chosen)](const QStringList& files) {
        if (!files.isEmpty()) chosen(files);
    });
    dialog->open();
    return dialog;
}

QFileDialog* AskFolder(QWidget* window, const QString& caption, const QString& folder,
                       std::function<void(const QString&)> chosen) {
    // No name filter is given for a folder, and this adapter drops the empty type so `chosen`
    // receives only the folder's name.
    return OpenForOne(FileDialog(window, caption, folder, QString(), QFileDialog::AcceptOpen, QFileDialog::Directory),
                      [chosen = std::move(chosen)](const QString& name, const QString&) { chosen(name); });
}

QMessageBox* TellProblem(QWidget* window, const QString& caption, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Plain text, so a message that contains '<' or '&' is shown as written instead of being read
    // as rich text.
    box->setTextFormat(Qt::PlainText);
    box->open();
    return box;
}

QDialog* AskToConfirm(QWidget* window, const QString& caption, const QString& question, const QStringList& lines,
                      const QString& yes, const QString& no, std::function<void()> confirmed) {
    auto* dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(caption);
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLabel(question, dialog);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    // A list, not a label: a club's hundreds of clock times scroll inside a dialog that fits.
    auto* list = new QPlainTextEdit(lines.join('\n'), dialog);
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setAccessibleName(caption);
    list->setMinimumSize(480, 160);
    layout->addWidget(list, 1);
    // The buddy ties the label to the list, so keyboard focus and assistive tools treat the
    // question as the list's label.
    text->setBuddy(list);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(yes, QDialogButtonBox::AcceptRole);
    // "No" is the default button, so pressing Enter refuses; Escape also rejects, which never
    // calls `confirmed`.
    buttons->addButton(no, QDialogButtonBox::RejectRole)->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The dialog is the receiver: deleted with the window, it calls nothing back.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, confirmed = std::move(confirmed)] {
        // The dialog is accepted first, which hides it and schedules its deletion, and only then
        // is `confirmed` run.
        dialog->accept();
        confirmed();
    });
    // A starting size bigger than the list's minimum, so a few lines show without resizing.
    dialog->resize(640, 360);
    dialog->open();
    return dialog;
}

}  // namespace wing
