#pragma once
// A question from a worker to the user. The worker creates it, posts it to the
// window and blocks in wait(); the GUI thread shows it and calls complete()
// exactly once, which writes the response before it sets the completion flag.
#include <condition_variable>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace pelora {

struct PromptOption {
    std::string label;  // what the user sees in the list
    std::string value;  // what the worker gets back
};

// The answer: none (cancelled, or an unknown kind), a yes/no, or a text.
using PromptResponse = std::variant<std::monostate, bool, std::string>;

class UiPrompt {
public:
    // "yes_no", "choice", "text" or "file".
    UiPrompt(std::string kind, std::string title, std::string message, std::vector<PromptOption> options = {},
             std::string initial = {})
        : kind(std::move(kind)),
          title(std::move(title)),
          message(std::move(message)),
          options(std::move(options)),
          initial(std::move(initial)) {}

    UiPrompt(const UiPrompt&) = delete;
    UiPrompt& operator=(const UiPrompt&) = delete;

    const std::string kind;
    const std::string title;
    const std::string message;
    const std::vector<PromptOption> options;
    const std::string initial;  // "text": the text offered; "file": the folder the dialog opens in

    // GUI thread: stores the answer, then sets the one-shot flag. Later calls are ignored.
    void complete(PromptResponse answer) {
        {
            std::lock_guard lock(mutex_);
            if (completed_) return;
            response_ = std::move(answer);
            completed_ = true;
        }
        done_.notify_all();
    }

    // Worker thread: blocks without a time limit until the prompt is answered.
    PromptResponse wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return completed_; });
        return response_;
    }

    bool completed() const {
        std::lock_guard lock(mutex_);
        return completed_;
    }

    PromptResponse response() const {
        std::lock_guard lock(mutex_);
        return response_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable done_;
    bool completed_ = false;
    PromptResponse response_;
};

}  // namespace pelora
