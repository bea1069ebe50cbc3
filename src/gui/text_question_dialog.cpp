/*
 * Builds the dialog in its constructor: message, field and buttons in one column. It stores no
 * answer of its own; the caller runs exec() and, if accepted, reads the text from field() while
 * the dialog still lives.
 */
#include "gui/text_question_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/field_labels.h"

namespace pelora {

TextQuestionDialog::TextQuestionDialog(QWidget* parent, const QString& title, const QString& message,
                                       const QString& initial, bool masked)
    : QDialog(parent) {
    setObjectName(QStringLiteral("text_question_dialog"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);

    message_ = new QLabel(message, this);
    message_->setObjectName(QStringLiteral("text_question_message"));
    message_->setWordWrap(true);
    // Plain text keeps characters such as "<" in a message from being read as markup.
    message_->setTextFormat(Qt::PlainText);
    // A short question keeps its own width; a long one wraps at MESSAGE_WIDTH.
    const int text_width = QFontMetrics(message_->font()).horizontalAdvance(message);
    // A text 200 pixels wide gets the range 200 to 520; one of 1400 gets 520 to 520, a fixed
    // width, so it wraps there and grows downwards.
    message_->setMinimumWidth(std::min(text_width, MESSAGE_WIDTH));
    message_->setMaximumWidth(MESSAGE_WIDTH);
    layout->addWidget(message_);

    field_ = new QLineEdit(initial, this);
    field_->setObjectName(QStringLiteral("text_question_field"));
    if (masked) {
        field_->setEchoMode(QLineEdit::Password);
        // "●" (U+25CF) whatever the style's own choice.
        field_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 9679; }"));
    }
    name_field_by(message_, field_);
    layout->addWidget(field_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Άκυρο"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons_);
    // The dialog is as tall as the wrapped message needs.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    // The initial text is selected, so typing replaces it at once and Enter accepts it unchanged.
    field_->selectAll();
    field_->setFocus(Qt::OtherFocusReason);
}

}  // namespace pelora
