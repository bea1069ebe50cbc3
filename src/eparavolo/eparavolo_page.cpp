// Page operations of the fee service: clicks that get past overlays, typing
// into fields, and action buttons found by their visible label.
#include <chrono>

#include "app/errors.h"
#include "app/polling_wait.h"
#include "app/text.h"
#include "eparavolo/eparavolo_workflow.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {

namespace {

constexpr const char* ACTION_BUTTON_SELECTOR =
    "button, input[type='submit'], input[type='button'], a.btn, a[role='button']";

std::string read_or_blank(const std::function<std::string()>& read) {
    try {
        return trim(read());
    } catch (const WebDriverError&) {
        return {};
    }
}

// The browser window or its driver is gone: no later look will find anything,
// so the search must not go on for the rest of its limit.
bool session_lost(const WebDriverError& error) {
    return dynamic_cast<const DriverConnectionError*>(&error) != nullptr ||
           error.code() == "invalid session id" || error.code() == "no such window";
}

}  // namespace

void EParavoloWorkflow::_click(const WebElement& element) {
    page().execute_script("arguments[0].scrollIntoView({block: 'center', inline: 'center'});",
                          Json::array({element}));
    try {
        element.click();
        return;
    } catch (const ElementClickInterceptedError&) {
    } catch (const ElementNotInteractableError&) {
    }
    // A loading layer or a banner over the element: the page's own click still works.
    page().execute_script("arguments[0].click();", Json::array({element}));
}

void EParavoloWorkflow::_fill(const std::string& element_id, const std::string& value) {
    const WebElement field = wait_for_id(element_id);
    field.clear();
    field.send_keys(value);
}

std::string EParavoloWorkflow::_button_label(const WebElement& element) {
    std::string label = read_or_blank([&] { return element.text(); });
    for (const char* attribute : {"value", "aria-label", "title"}) {
        if (!label.empty()) break;
        label = read_or_blank([&] { return element.get_attribute(attribute).value_or(""); });
    }
    return collapse_white_space(label);
}

std::optional<WebElement> EParavoloWorkflow::_find_action_button(const std::string& label) {
    const std::string expected = _fold_text(label);
    std::vector<WebElement> candidates;
    try {
        candidates = page().find_elements(By::css, ACTION_BUTTON_SELECTOR);
    } catch (const WebDriverError& error) {
        if (session_lost(error)) throw;
        return std::nullopt;
    }
    std::optional<WebElement> containing;
    for (const WebElement& candidate : candidates) {
        std::string folded;
        try {
            if (!candidate.is_displayed() || !candidate.is_enabled()) continue;
            folded = _fold_text(_button_label(candidate));
        } catch (const WebDriverError& error) {
            if (session_lost(error)) throw;
            continue;
        }
        if (folded.empty()) continue;
        // An exact label wins over one that merely mentions it ("… πριν την Οριστική Υποβολή …").
        if (folded == expected) return candidate;
        if (!containing && folded.find(expected) != std::string::npos) containing = candidate;
    }
    return containing;
}

WebElement EParavoloWorkflow::_wait_action_button(const std::string& label, std::optional<Duration> timeout) {
    try {
        return *poll_until([&] { return _find_action_button(label); },
                           timeout.value_or(timeouts.eparavolo_timeout), timeouts.eparavolo_button_poll);
    } catch (const WaitTimeoutError&) {
        throw AutomationError("Δεν εμφανίστηκε το κουμπί «" + label + "» στην επίσημη σελίδα.");
    }
}

}  // namespace pelora
