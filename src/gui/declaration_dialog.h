#pragma once
// DeclarationDialog, "Νέα Υπεύθυνη Δήλωση": the two free texts of a solemn
// declaration, the recipient and the statement. The issuer's details come
// from the selected profile.
#include <QString>
#include <optional>

#include "gui/document_form_dialog.h"

class QLineEdit;
class QPlainTextEdit;

namespace pelora {

// Both texts with outer white space removed.
struct DeclarationValues {
    QString recipient;
    QString statement;
};

class DeclarationDialog : public DocumentFormDialog {
    Q_OBJECT
public:
    DeclarationDialog(QWidget* parent, DialogService& dialogs);

    QLineEdit* recipient_field() const { return recipient_field_; }
    QPlainTextEdit* statement_field() const { return statement_field_; }
    // The texts once confirmed; nothing before or when cancelled.
    const std::optional<DeclarationValues>& values() const { return result_; }

protected:
    bool validate() override;
    void apply() override;

private:
    QWidget* body();

    QLineEdit* recipient_field_ = nullptr;
    QPlainTextEdit* statement_field_ = nullptr;
    std::optional<DeclarationValues> result_;
};

}  // namespace pelora
