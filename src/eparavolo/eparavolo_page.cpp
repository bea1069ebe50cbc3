// Page operations of the fee service: clicks (the page toolkit's), typing
// into fields, and action buttons found by their visible label.
#include <chrono>

#include "app/errors.h"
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

}  // namespace

void EParavoloWorkflow::_click(const WebElement& element) {
    // A loading layer or a banner over the element: the page's own click still works.
    ClickOptions options;
    options.dialog_limit = timeouts.eparavolo_timeout;
    options.dialog_poll = timeouts.poll_interval;
    options.status = status;
    click_past_overlays(page(), element, options);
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
    // A lost browser is no WebDriverError and ends the search; a page dialog is
    // left to the wait, which tells the person about it.
    try {
        candidates = page().find_elements(By::css, ACTION_BUTTON_SELECTOR);
    } catch (const UnexpectedAlertOpenError&) {
        throw;
    } catch (const WebDriverError&) {
        return std::nullopt;
    }
    std::optional<WebElement> containing;
    for (const WebElement& candidate : candidates) {
        std::string folded;
        try {
            if (!candidate.is_displayed() || !candidate.is_enabled()) continue;
            folded = _fold_text(_button_label(candidate));
        } catch (const UnexpectedAlertOpenError&) {
            throw;
        } catch (const WebDriverError&) {
            continue;
        }
        if (folded.empty()) continue;
        // An exact label wins over one that merely mentions it ("… πριν την Οριστική Υποβολή …").
        if (folded == expected) return candidate;
        if (!containing && folded.find(expected) != std::string::npos) containing = candidate;
    }
    return containing;
}

WebElement EParavoloWorkflow::_wait_action_button(const std::string& label, std::optional<Duration> timeout,
                                                  WaitFor kind) {
    try {
        return *wait_on_page([&] { return _find_action_button(label); },
                             timeout.value_or(timeouts.eparavolo_timeout), timeouts.eparavolo_button_poll,
                             status, kind);
    } catch (const WaitTimeoutError&) {
        throw AutomationError("Δεν εμφανίστηκε το κουμπί «" + label + "» στην επίσημη σελίδα.");
    }
}

}  // namespace pelora
