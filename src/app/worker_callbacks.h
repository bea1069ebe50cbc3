#pragma once
// The two callbacks a window hands to every job it runs on a worker thread.
#include <functional>
#include <memory>
#include <string>

#include "app/ui_prompt.h"

namespace pelora {

// Reports one status line to the window; never blocks.
using StatusCallback = std::function<void(const std::string&)>;
// Asks the user through the window and blocks until the prompt is answered.
using PromptCallback = std::function<PromptResponse(const std::shared_ptr<UiPrompt>&)>;

}  // namespace pelora
