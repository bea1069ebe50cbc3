#pragma once
// Small pieces shared by the portal's steps: the run's status lines, questions,
// pauses and waits (page_toolkit.h) in the portal's terms.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run_stop.h"
#include "app/ui_prompt.h"
#include "automation/pelora_automation.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora::portal {

inline void say(const PeloraAutomation& run, const std::string& line) { pelora::say(run.status, line); }

// True only for an explicit yes.
inline bool ask_yes_no(const PeloraAutomation& run, const std::string& title, const std::string& message) {
    return pelora::ask_yes_no(run.prompt, title, message);
}

// The text as typed, or nothing when the user cancelled.
inline std::optional<std::string> ask_text(const PeloraAutomation& run, const std::string& title,
                                           const std::string& message, const std::string& initial) {
    return pelora::ask_text(run.prompt, title, message, initial);
}

// The chosen option's value, or nothing when the user gave no answer.
inline std::optional<std::string> ask_choice(const PeloraAutomation& run, const std::string& title,
                                             const std::string& message, std::vector<PromptOption> options) {
    return pelora::ask_choice(run.prompt, title, message, std::move(options));
}

// A fixed pause of a step; a stop ends it.
inline void pause(Duration length) { run_pause(length); }

// The polling wait of the portal's steps (page_toolkit.h): no such element and
// a page dialog count as not yet; the dialog is told in the run's status line.
template <class Condition>
auto wait_for(const PeloraAutomation& run, Condition&& condition, Duration limit, Duration interval) {
    return wait_on_page(std::forward<Condition>(condition), limit, interval, run.status);
}

// Clicks the element that `find` yields once it yields one within `limit` (a
// polling wait; WaitTimeoutError when it never does), found again and clicked
// again while the page replaces it.
template <class Find>
void click_when_shown(PeloraAutomation& run, WebDriver& driver, Find&& find, Duration limit,
                      const std::string& description) {
    run._click(
        driver, [&] { return *wait_for(run, find, limit, run.timeouts.poll_interval); },
        replaced_element_message(description), false, {}, limit);
}

// The first displayed element of a CSS selector, or nothing.
inline std::optional<WebElement> first_displayed(WebDriver& driver, const std::string& css) {
    const auto shown = _visible(driver.find_elements(By::css, css));
    if (shown.empty()) return std::nullopt;
    return shown.front();
}

// The portal's busy indicator while it loads or stores something.
inline constexpr const char* BUSY_INDICATOR_CSS =
    "mat-spinner, mat-progress-spinner, .mat-mdc-progress-spinner";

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
