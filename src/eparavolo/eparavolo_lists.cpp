// The fee chosen through the service's three live lists. The page reloads the
// next list in the background after each choice and replaces its option
// elements meanwhile, so a list is read in one script run, offered only after
// identical readings in a row, and set with exactly one change event.
#include <chrono>

#include "app/errors.h"
#include "app/limits.h"
#include "app/run_stop.h"
#include "app/text.h"
#include "eparavolo/eparavolo_workflow.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {

namespace {

// Returns plain data rather than element references, so nothing in the result can go stale when
// the page rebuilds the list. A missing or disabled list gives null, which _select_options turns
// into an empty reading.
constexpr const char* READ_OPTIONS_SCRIPT = R"JS(
const list = document.getElementById(arguments[0]);
if (!list || !list.options || list.disabled) return null;
return Array.from(list.options).map((option) => ({
  value: String(option.value).trim(),
  text: String(option.text).trim(),
  disabled: !!option.disabled,
}));
)JS";

// Finds the option by its trimmed value but assigns the value exactly as the page has it. The
// event bubbles so that listeners on enclosing elements hear it too. Handlers run before
// dispatchEvent returns, so the last line also notices a handler that changed the selection back.
constexpr const char* SET_OPTION_SCRIPT = R"JS(
const list = document.getElementById(arguments[0]);
const wanted = String(arguments[1]);
if (!list || !list.options) return false;
const match = Array.from(list.options).find((option) => !option.disabled && String(option.value).trim() === wanted);
if (!match) return false;
list.value = match.value;
list.dispatchEvent(new Event('change', {bubbles: true}));
return String(list.value).trim() === wanted;
)JS";

// Order matters: the same options in a different sequence count as a changed list.
bool same_options(const std::vector<PromptOption>& a, const std::vector<PromptOption>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].value != b[i].value || a[i].label != b[i].label) return false;
    }
    return true;
}

struct ListStep {
    const char* status;
    const char* element_id;
    const char* title;
    const char* message;
};

// The order of the rows is the order of the questions, and it has to follow the page, where a
// choice in one list loads the next.
constexpr ListStep LIST_STEPS[] = {
    {"Επιλέξτε φορέα e-Παραβόλου (βήμα 1 από 3)…", "foreasId", "Φορέας Δημοσίου — 1/3",
     "Αναζητήστε και επιλέξτε τον φορέα του παραβόλου:"},
    {"Φόρτωση κατηγοριών e-Παραβόλου…", "categoryId", "Κατηγορία Παραβόλου — 2/3",
     "Αναζητήστε και επιλέξτε την κατηγορία:"},
    {"Φόρτωση τύπων e-Παραβόλου…", "typeId", "Τύπος Παραβόλου — 3/3",
     "Αναζητήστε και επιλέξτε τον τύπο παραβόλου:"},
};

}  // namespace

void EParavoloWorkflow::_choose_by_lists() {
    for (const ListStep& step : LIST_STEPS) {
        say(status, step.status);
        _choose_dynamic_option(step.element_id, step.title, step.message);
    }
}

// Waits for a settled list, asks the user, then writes the choice back to the page. Throws
// EParavoloCancelled when the answer holds no text value, and AutomationError when the page does
// not take the choice.
std::string EParavoloWorkflow::_choose_dynamic_option(const std::string& element_id, const std::string& title,
                                                      const std::string& message) {
    std::vector<PromptOption> options = _wait_for_stable_options(element_id, title);
    const PromptResponse answer =
        ask(prompt, std::make_shared<UiPrompt>("choice", title, message, std::move(options)));
    const auto* value = std::get_if<std::string>(&answer);
    if (value == nullptr) throw EParavoloCancelled("Η επιλογή παραβόλου ακυρώθηκε.");
    // The list may have changed while the question was open, so the value is looked up afresh and
    // a missing or disabled option is reported instead of being replaced by another.
    if (!_set_dynamic_option(element_id, *value)) {
        throw AutomationError(
            "Η επιλογή άλλαξε στη σελίδα πριν ολοκληρωθεί. Ανοίξτε ξανά τη διαδικασία και επιλέξτε το "
            "παράβολο.");
    }
    return *value;
}

// One reading of the list, reduced to what can be offered. An empty result covers both a list that
// is not ready and one holding nothing but its placeholder.
std::vector<PromptOption> EParavoloWorkflow::_select_options(const std::string& element_id) {
    const Json raw = page().execute_script(READ_OPTIONS_SCRIPT, Json::array({element_id}));
    std::vector<PromptOption> options;
    if (!raw.is_array()) return options;
    static const std::string placeholder = _fold_text("Επιλέξτε...");
    for (const Json& entry : raw) {
        if (!entry.is_object() || entry.value("disabled", false)) continue;
        const std::string value = entry.value("value", "");
        const std::string text = collapse_white_space(entry.value("text", ""));
        // The placeholder is recognised by its folded text as well as by an empty value, since it
        // may carry a value of its own.
        if (value.empty() || text.empty() || _fold_text(text) == placeholder) continue;
        options.push_back({text, value});
    }
    return options;
}

// Polls until enough consecutive readings agree. If three were required, the readings A, A, B, B,
// B would be accepted at the fifth, because the change to B restarts the count at 1. An empty
// reading or a WebDriver error sets the count back to 0.
std::vector<PromptOption> EParavoloWorkflow::_wait_for_stable_options(const std::string& element_id,
                                                                      const std::string& title) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeouts.eparavolo_timeout;
    std::vector<PromptOption> reference;
    int identical = 0;
    std::string last_error;
    bool dialog_reported = false;
    for (;;) {
        try {
            std::vector<PromptOption> reading = _select_options(element_id);
            if (reading.empty()) {
                reference.clear();
                identical = 0;
            } else if (identical > 0 && same_options(reading, reference)) {
                ++identical;
            } else {
                reference = std::move(reading);
                identical = 1;
            }
        } catch (const WebDriverError& error) {
            // The dialog is announced once per wait, not on each poll that runs into it.
            if (dynamic_cast<const UnexpectedAlertOpenError*>(&error) != nullptr && !dialog_reported) {
                dialog_reported = true;
                say(status, PAGE_DIALOG_STATUS);
            }
            last_error = error.what();
            reference.clear();
            identical = 0;
        }
        // Tested before the deadline, so a list that settles on the last reading is still
        // returned, and at least one reading takes place however short the limit.
        if (identical >= EPARAVOLO_OPTIONS_STABLE_POLLS) return reference;
        run_pause(timeouts.eparavolo_options_poll);
        if (Clock::now() >= deadline) break;
    }
    std::string message = "Δεν φορτώθηκαν σταθερά οι επιλογές για το πεδίο «" + title +
                          "». Δοκιμάστε ξανά ή χρησιμοποιήστε τον κωδικό τύπου παραβόλου.";
    // This is the latest error seen during the wait, and later polls may have succeeded without
    // settling.
    if (!last_error.empty()) message += " (" + last_error + ")";
    throw AutomationError(message);
}

bool EParavoloWorkflow::_set_dynamic_option(const std::string& element_id, const std::string& value) {
    const Json done = page().execute_script(SET_OPTION_SCRIPT, Json::array({element_id, value}));
    // Anything but a boolean true counts as not set, so an unexpected script result is treated as
    // a failure.
    return done.is_boolean() && done.get<bool>();
}

}  // namespace pelora
