/*
 * Runs a modal form whose fields come from a subclass. The constructor leaves an empty grid, the
 * subclass fills it and then calls finish, which adds the buttons and records the starting texts.
 * Confirming goes through validate, apply and accept in that order, so a refused form stores
 * nothing. Escape and the window's close button compare the current texts with the recorded ones
 * before the form may go.
 */
#include "gui/document_form_dialog.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QVBoxLayout>

#include "gui/dialog_service.h"

namespace pelora {

std::size_t visible_length(const QString& text) {
    const QString trimmed = text.trimmed();
    // toNextBoundary gives the end position of each grapheme and then -1, which ends the loop.
    // "e", a combining accent and "!" give 2, 3, -1, so the count is 2; empty text gives -1 at
    // once and counts 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    std::size_t count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

DocumentFormDialog::DocumentFormDialog(QWidget* parent, const QString& title, DialogService& dialogs)
    : QDialog(parent), dialogs_(dialogs) {
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    body_grid_ = new QGridLayout();
    layout->addLayout(body_grid_, 1);
}

void DocumentFormDialog::finish(QWidget* focus) {
    auto* buttons = new QDialogButtonBox(this);
    confirm_button_ = buttons->addButton(QStringLiteral("Δημιουργία PDF"), QDialogButtonBox::AcceptRole);
    confirm_button_->setObjectName(QStringLiteral("confirm_button"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Άκυρο"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel_button"));
    connect(buttons, &QDialogButtonBox::accepted, this, &DocumentFormDialog::try_accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    static_cast<QVBoxLayout*>(layout())->addWidget(buttons);
    // No button is pressed by Enter: a stray Enter must not submit the form.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    if (focus != nullptr) focus->setFocus();
    // Must stay last: text the subclass filled in beforehand then belongs to the starting state
    // and does not count as typed.
    initial_texts_ = field_texts();
}

QStringList DocumentFormDialog::field_texts() const {
    QStringList texts;
    for (const QLineEdit* field : findChildren<QLineEdit*>()) texts << field->text();
    for (const QPlainTextEdit* box : findChildren<QPlainTextEdit*>()) texts << box->toPlainText();
    for (const QTextEdit* box : findChildren<QTextEdit*>()) texts << box->toPlainText();
    return texts;
}

bool DocumentFormDialog::has_typed_text() const { return field_texts() != initial_texts_; }

bool DocumentFormDialog::may_discard() {
    return !has_typed_text() ||
           dialogs_.ask_yes_no(this, QStringLiteral("Κλείσιμο φόρμας"),
                               QStringLiteral("Το κείμενο που γράψατε θα χαθεί. Να κλείσει η φόρμα;"));
}

void DocumentFormDialog::closeEvent(QCloseEvent* event) {
    if (!may_discard()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DocumentFormDialog::try_accept() {
    if (!validate()) return;
    apply();
    accept();
}

bool DocumentFormDialog::refuse(const QString& title, const QString& text) {
    // The fixed false lets a validate override show its error and fail in one return statement.
    dialogs_.error(this, title, text);
    return false;
}

void DocumentFormDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && qobject_cast<QLineEdit*>(focusWidget()) != nullptr) {
        focusNextChild();
        event->accept();
        return;
    }
    // Enter outside a one-line field is swallowed, so QDialog never sees it.
    if (enter) {
        event->accept();
        return;
    }
    // The base class answers Escape with reject, not through closeEvent, so the question has to be
    // asked here as well.
    if (event->key() == Qt::Key_Escape && !may_discard()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace pelora
