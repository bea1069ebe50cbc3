/*
 * Builds modal dialogs on the stack or in a unique_ptr, runs them with exec() and turns the
 * outcome into a plain value. The message and yes/no questions share show_box, and both file
 * questions share make_file_dialog, so the Greek button texts and the owner's lifetime rule sit in
 * one place each. The larger dialogs keep their own result, which is read after exec() returns.
 * Nothing is kept between calls.
 */
#include "gui/qt_dialog_service.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "gui/choice_dialog.h"
#include "gui/text_question_dialog.h"

namespace pelora {
namespace {

// Pairs a standard button with the text shown on it. The button keeps its standard identity, so
// exec() can report it whatever its text says.
struct ButtonText {
    QMessageBox::StandardButton button;
    QString text;
};

// Returns the StandardButton value of the pressed button. Enter presses default_button; Esc or
// closing the box counts as escape_button. Both must be among the given buttons, because the box
// starts with none and Qt looks them up among those added.
int show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             std::initializer_list<ButtonText> buttons, QMessageBox::StandardButton default_button,
             QMessageBox::StandardButton escape_button) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    for (const auto& entry : buttons) box.addButton(entry.button)->setText(entry.text);
    box.setDefaultButton(default_button);
    box.setEscapeButton(escape_button);
    return box.exec();
}

void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    show_box(parent, icon, title, text, {{QMessageBox::Ok, QStringLiteral("OK")}}, QMessageBox::Ok,
             QMessageBox::Ok);
}

// The caller owns the returned dialog and must delete it, even when it also has a parent.
QFileDialog* make_file_dialog(QWidget* parent, const QString& title, const QString& directory,
                              const QStringList& filters, QFileDialog::AcceptMode mode) {
    auto* dialog = new QFileDialog(parent, title, directory);
    // The callers hold the dialog in a unique_ptr and read selectedFiles() after exec(), so
    // closing it must not delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(mode);
    dialog->setNameFilters(filters);
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("Αναζήτηση σε:"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Όνομα αρχείου:"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Τύπος αρχείων:"));
    dialog->setLabelText(QFileDialog::Accept, mode == QFileDialog::AcceptOpen ? QStringLiteral("Άνοιγμα")
                                                                              : QStringLiteral("Αποθήκευση"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("Άκυρο"));
    return dialog;
}

}  // namespace

void QtDialogService::information(QWidget* parent, const QString& title, const QString& text) {
    show_message(parent, QMessageBox::Information, title, text);
}

void QtDialogService::warning(QWidget* parent, const QString& title, const QString& text) {
    show_message(parent, QMessageBox::Warning, title, text);
}

void QtDialogService::error(QWidget* parent, const QString& title, const QString& text) {
    show_message(parent, QMessageBox::Critical, title, text);
}

// Closing the box without choosing counts as No, so true needs a deliberate Yes or Enter on the
// default button.
bool QtDialogService::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    return show_box(parent, QMessageBox::Question, title, text,
                    {{QMessageBox::Yes, QStringLiteral("Ναι")}, {QMessageBox::No, QStringLiteral("Όχι")}},
                    QMessageBox::Yes, QMessageBox::No) == QMessageBox::Yes;
}

// Here Esc or closing the box means Cancel, not No, so the caller can tell a refusal from a
// withdrawn question.
YesNoCancel QtDialogService::ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) {
    const int answer = show_box(parent, QMessageBox::Question, title, text,
                                {{QMessageBox::Yes, QStringLiteral("Ναι")},
                                 {QMessageBox::No, QStringLiteral("Όχι")},
                                 {QMessageBox::Cancel, QStringLiteral("Άκυρο")}},
                                QMessageBox::Yes, QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) return YesNoCancel::yes;
    if (answer == QMessageBox::No) return YesNoCancel::no;
    // Whatever is neither Yes nor No ends here, so an unexpected result stops the action instead
    // of choosing a side.
    return YesNoCancel::cancel;
}

// An accepted empty field gives an empty string, while nullopt means the question was cancelled;
// callers must keep the two apart.
std::optional<QString> QtDialogService::ask_text(QWidget* parent, const QString& title, const QString& label,
                                                 const QString& initial, bool masked) {
    TextQuestionDialog dialog(parent, title, label, initial, masked);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.field()->text();
}

// An empty string means that no file was chosen. ExistingFile limits the choice to one file that
// is already there, so front() is the whole selection.
QString QtDialogService::open_file(QWidget* parent, const QString& title, const QString& directory,
                                   const QStringList& filters) {
    std::unique_ptr<QFileDialog> dialog(
        make_file_dialog(parent, title, directory, filters, QFileDialog::AcceptOpen));
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    return dialog->selectedFiles().front();
}

// Returns the path only; nothing is written here. As with open_file, an empty string means
// cancelled.
QString QtDialogService::save_file(QWidget* parent, const QString& title, const QString& proposed_path,
                                   const QStringList& filters, const QString& default_suffix) {
    std::unique_ptr<QFileDialog> dialog(
        make_file_dialog(parent, title, proposed_path, filters, QFileDialog::AcceptSave));
    dialog->setFileMode(QFileDialog::AnyFile);
    QString suffix = default_suffix;
    // Takes off one leading dot, so ".pdf" and "pdf" both give the suffix "pdf", and a typed name
    // "report" comes back as "report.pdf".
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    dialog->setDefaultSuffix(suffix);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    return dialog->selectedFiles().front();
}

std::optional<std::string> QtDialogService::ask_choice(QWidget* parent, const QString& title,
                                                       const QString& message,
                                                       const std::vector<PromptOption>& options) {
    ChoiceDialog dialog(parent, title, message, options);
    // Opens the list 60 pixels right of and below the parent's top left corner: a window at (100,
    // 80) puts it at (160, 140). Without a parent the placement is left to Qt.
    if (parent != nullptr) dialog.move(parent->frameGeometry().topLeft() + QPoint(60, 60));
    dialog.raise();
    dialog.exec();
    // The result code of exec() is not used; the dialog's own answer decides.
    return dialog.answer();
}

std::optional<EditedProfile> QtDialogService::edit_profile(QWidget* parent, const QString& title,
                                                           const CredentialProfile* profile,
                                                           ProfileEditorTab tab) {
    // The editor receives this service as well, so the service must outlive the dialog; exec()
    // returning before the end of this method ensures that.
    CredentialProfileDialog dialog(parent, title, profile, *this, tab);
    dialog.exec();
    // The result must be taken before the return destroys the dialog.
    return dialog.take_result();
}

std::optional<DeclarationValues> QtDialogService::ask_declaration(QWidget* parent) {
    DeclarationDialog dialog(parent, *this);
    dialog.exec();
    return dialog.values();
}

std::optional<AuthorizationValues> QtDialogService::ask_authorization(QWidget* parent) {
    AuthorizationDialog dialog(parent, *this);
    dialog.exec();
    return dialog.values();
}

}  // namespace pelora
