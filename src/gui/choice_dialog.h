#pragma once
// The searchable list with which a worker's "choice" question is answered.
#include <QDialog>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui_prompt.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace pelora {

// Indexes of the options to show for a search text, in display order. Labels
// and search text are compared folded (_fold_text). A blank search shows every
// option in its given order; otherwise labels that begin with the search text
// come before those that only contain it, each group by folded label, equal
// labels in their given order.
std::vector<std::size_t> rank_choice_options(const std::vector<PromptOption>& options, std::string_view search);

class ChoiceDialog : public QDialog {
    Q_OBJECT
public:
    ChoiceDialog(QWidget* parent, const QString& title, const QString& message, std::vector<PromptOption> options);

    // The chosen option's value once accepted; nothing when cancelled.
    const std::optional<std::string>& answer() const { return answer_; }

    QLineEdit* search_field() const { return search_; }
    QListWidget* option_list() const { return list_; }
    QPushButton* choose_button() const { return choose_; }
    QPushButton* cancel_button() const { return cancel_; }

    // Accepts the selected item; does nothing when no item is selected.
    void accept_selection();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill_list();

    std::vector<PromptOption> options_;
    std::vector<std::size_t> shown_;  // option index of each list row
    std::optional<std::string> answer_;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace pelora
