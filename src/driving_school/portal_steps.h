#pragma once
// Small pieces shared by the portal's steps: status lines, the three kinds of
// question, and waits that read a not-yet result from the page.
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/polling_wait.h"
#include "app/ui_prompt.h"
#include "automation/pelora_automation.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora::portal {

inline void say(const PeloraAutomation& run, const std::string& line) {
    if (run.status) run.status(line);
}

inline PromptResponse ask(const PeloraAutomation& run, std::shared_ptr<UiPrompt> question) {
    if (!run.prompt) return std::monostate{};
    return run.prompt(question);
}

// True only for an explicit yes.
inline bool ask_yes_no(const PeloraAutomation& run, const std::string& title, const std::string& message) {
    const PromptResponse answer = ask(run, std::make_shared<UiPrompt>("yes_no", title, message));
    const bool* yes = std::get_if<bool>(&answer);
    return yes != nullptr && *yes;
}

// The text as typed, or nothing when the user cancelled.
inline std::optional<std::string> ask_text(const PeloraAutomation& run, const std::string& title,
                                           const std::string& message, const std::string& initial) {
    const PromptResponse answer =
        ask(run, std::make_shared<UiPrompt>("text", title, message, std::vector<PromptOption>{}, initial));
    if (const auto* text = std::get_if<std::string>(&answer)) return *text;
    return std::nullopt;
}

// The chosen option's value, or nothing when the user gave no answer.
inline std::optional<std::string> ask_choice(const PeloraAutomation& run, const std::string& title,
                                             const std::string& message, std::vector<PromptOption> options) {
    const PromptResponse answer =
        ask(run, std::make_shared<UiPrompt>("choice", title, message, std::move(options)));
    if (const auto* value = std::get_if<std::string>(&answer); value != nullptr && !value->empty())
        return *value;
    return std::nullopt;
}

// A fixed pause of a step.
inline void pause(Duration length) { std::this_thread::sleep_for(length); }

// The polling wait of the browser steps: no such element counts as not yet.
template <class Condition>
auto wait_for(Condition&& condition, Duration limit, Duration interval) {
    return poll_until<NoSuchElementError>(std::forward<Condition>(condition), limit, interval);
}

// The first displayed element of a CSS selector, or nothing.
inline std::optional<WebElement> first_displayed(WebDriver& driver, const std::string& css) {
    const auto shown = _visible(driver.find_elements(By::css, css));
    if (shown.empty()) return std::nullopt;
    return shown.front();
}

inline constexpr const char* SEARCH_FIELD_CSS =
    "input[matinput][name='textSearch'], input[name='textSearch']";

// The first displayed and enabled search field of the candidates list; a field
// replaced while it is looked at is skipped.
inline std::optional<WebElement> find_search_field(WebDriver& driver) {
    for (const auto& field : _visible(driver.find_elements(By::css, SEARCH_FIELD_CSS))) {
        try {
            if (field.is_enabled()) return field;
        } catch (const StaleElementReferenceError&) {
        }
    }
    return std::nullopt;
}

}  // namespace pelora::portal
