#pragma once
// Answers to a job's questions, given in order by a test, and the questions asked.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/worker_callbacks.h"

namespace pelora::test {

// Answers the portal's questions in order and remembers each question.
class ScriptedPrompts {
public:
    struct Asked {
        std::string kind, title, message, initial;
        std::vector<PromptOption> options;
    };

    void then(PromptResponse answer) { answers_.push_back(std::move(answer)); }
    PromptCallback callback() {
        return [this](const std::shared_ptr<UiPrompt>& prompt) -> PromptResponse {
            asked_.push_back(
                {prompt->kind, prompt->title, prompt->message, prompt->initial, prompt->options});
            if (answers_.empty()) return std::monostate{};
            PromptResponse answer = answers_.front();
            answers_.pop_front();
            return answer;
        };
    }
    const std::vector<Asked>& asked() const { return asked_; }
    void clear() {
        answers_.clear();
        asked_.clear();
    }

private:
    std::deque<PromptResponse> answers_;
    std::vector<Asked> asked_;
};

}  // namespace pelora::test
