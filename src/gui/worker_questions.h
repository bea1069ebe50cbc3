#pragma once
// Questions from the workers, shown over the main window: the window comes to
// the front (restored, raised, on top for the question) so that the question
// is seen in front of the browser that the job drives, and the answer is
// handed back to the waiting worker in every case.
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui_prompt.h"

class QWidget;

namespace pelora {

class DialogService;

class WorkerQuestions {
public:
    // The e-fee completion question ("print_agency" or "pay_card"), asked in a dialog of its own.
    using CompletionQuestion = std::function<std::optional<std::string>(const UiPrompt&)>;

    WorkerQuestions(QWidget& window, DialogService& dialogs, CompletionQuestion completion);

    // Shows the question and completes it, also when showing it failed.
    void _handle_prompt(const std::shared_ptr<UiPrompt>& request);
    // The value of the chosen option, or nothing.
    std::optional<std::string> _ask_choice(const UiPrompt& request);
    // Whether the window is set to stay in front of other windows.
    bool stays_on_top() const;

private:
    PromptResponse ask(const UiPrompt& request);
    void set_stays_on_top(bool on_top);

    QWidget& window_;
    DialogService& dialogs_;
    CompletionQuestion completion_;
};

}  // namespace pelora
