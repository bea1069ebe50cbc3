#pragma once
// The dialog with which the user says what happens once the fee has been
// issued: print the agency copy or go on to card payment.
#include <QDialog>
#include <optional>
#include <string>

#include "app/ui_prompt.h"

class QPushButton;

namespace pelora {

class EParavoloCompletionDialog : public QDialog {
    Q_OBJECT
public:
    EParavoloCompletionDialog(QWidget* parent, const UiPrompt& request);

    // "print_agency" or "pay_card" after a click; nothing when the dialog was closed.
    const std::optional<std::string>& answer() const { return answer_; }
    QPushButton* print_button() const { return print_; }
    QPushButton* card_button() const { return card_; }

    // Centred over `parent`, never left of or above its top-left corner.
    void place_over(const QWidget* parent);

private:
    std::optional<std::string> answer_;
    QPushButton* print_ = nullptr;
    QPushButton* card_ = nullptr;
};

// Shows the dialog modally over `parent` and waits until it closes.
std::optional<std::string> ask_eparavolo_completion(QWidget* parent, const UiPrompt& request);

}  // namespace pelora
