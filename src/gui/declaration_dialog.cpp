/*
 * Builds a two-field form and turns its input into a DeclarationValues. The constructor lays out
 * the fields through body() and passes the result to finish() of the base class. validate() judges
 * the texts as they stand in the widgets, and apply() reads them again and stores them trimmed, so
 * it relies on validate() having passed on the same input.
 */
#include "gui/declaration_dialog.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "gui/document_text_box.h"
#include "gui/readable_colour.h"

namespace pelora {

DeclarationDialog::DeclarationDialog(QWidget* parent, DialogService& dialogs)
    : DocumentFormDialog(parent, QStringLiteral("Νέα Υπεύθυνη Δήλωση"), dialogs) {
    finish(body());
}

QWidget* DeclarationDialog::body() {
    QGridLayout* grid = body_grid();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);

    auto* hint =
        new QLabel(QStringLiteral("Συμπληρώστε μόνο τον αποδέκτη και το κείμενο της δήλωσης."), this);
    hint->setStyleSheet(readable_colour_style(hint, QColor(0x4b, 0x55, 0x63)));
    grid->addWidget(hint, 0, 0, 1, 2, Qt::AlignLeft);
    grid->setRowMinimumHeight(0, hint->sizeHint().height() + 2);

    grid->addWidget(new QLabel(QStringLiteral("Προς:"), this), 1, 0, Qt::AlignTop | Qt::AlignLeft);
    recipient_field_ = new QLineEdit(this);
    recipient_field_->setObjectName(QStringLiteral("recipient_field"));
    // Room for 70 zeros in the field's own font: at 7 pixels a digit, 490 pixels.
    recipient_field_->setMinimumWidth(
        QFontMetrics(recipient_field_->font()).horizontalAdvance(QLatin1Char('0')) * 70);
    grid->addWidget(recipient_field_, 1, 1);

    grid->addWidget(new QLabel(QStringLiteral("Δηλώνω ότι:"), this), 2, 0, Qt::AlignTop | Qt::AlignLeft);
    statement_field_ = make_document_text_box(this, 70, 12);
    statement_field_->setObjectName(QStringLiteral("statement_field"));
    grid->addWidget(statement_field_, 2, 1);

    // Extra space goes to the statement box, in column 1 and row 2; the label column and the other
    // rows have no stretch.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    return recipient_field_;
}

bool DeclarationDialog::validate() {
    const QString recipient = recipient_field_->text();
    const QString statement = statement_field_->toPlainText();
    if (recipient.trimmed().isEmpty())
        return refuse(QStringLiteral("Λείπει αποδέκτης"), QStringLiteral("Συμπληρώστε το πεδίο «Προς»."));
    if (statement.trimmed().isEmpty())
        return refuse(QStringLiteral("Λείπει κείμενο"),
                      QStringLiteral("Συμπληρώστε το κείμενο μετά το «δηλώνω ότι»."));
    // The limits are inclusive, so a text of exactly the maximum length passes. The untrimmed
    // texts are measured here, unlike what apply() stores.
    if (visible_length(recipient) > MAX_RECIPIENT_LENGTH ||
        visible_length(statement) > MAX_DOCUMENT_TEXT_LENGTH)
        return refuse(QStringLiteral("Πολύ μεγάλο κείμενο"),
                      QStringLiteral("Μειώστε το κείμενο του εγγράφου."));
    return true;
}

// Trimming takes only the outer white space; line breaks inside the statement stay.
void DeclarationDialog::apply() {
    result_ =
        DeclarationValues{recipient_field_->text().trimmed(), statement_field_->toPlainText().trimmed()};
}

}  // namespace pelora
