// Page operations of the fee service: clicks (the page toolkit's), typing
// into fields, and action buttons found by their visible label.
#include <chrono>
#include <utility>

#include "app/errors.h"
#include "app/text.h"
#include "eparavolo/eparavolo_workflow.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {

namespace {

constexpr const char* ACTION_BUTTON_SELECTOR =
    "button, input[type='submit'], input[type='button'], a.btn, a[role='button']";

// Every candidate that is shown and enabled, in page order, with the texts its
// label is made of: [element, rendered text, value, aria-label, title]. One
// script per poll instead of several commands per button, so a page with many
// buttons is searched in milliseconds. "Shown" is the toolkit's one rule
// (SHOWN_SCRIPT_FUNCTION, before this script). "Enabled" is the form control's
// :disabled state (a fieldset that is disabled included); links are always enabled.
constexpr const char* READ_ACTION_BUTTONS_SCRIPT = R"JS(
const rows = [];
for (const element of document.querySelectorAll(arguments[0])) {
  if (!shown(element) || element.matches(':disabled')) continue;
  rows.push([element, element.innerText || '', element.getAttribute('value') || '',
             element.getAttribute('aria-label') || '', element.getAttribute('title') || '']);
}
return rows;
)JS";

// The visible text, else the first non-blank of the value, aria-label and
// title attributes, with runs of white space as one blank.
std::string label_of(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        std::string trimmed = trim(text);
        if (!trimmed.empty()) return collapse_white_space(trimmed);
    }
    return {};
}

// The name of a page element in the messages: the label the person sees beside it.
std::string described(const std::string& element_id) {
    static const std::pair<const char*, const char*> names[] = {
        {"createParavolo", "Δημιουργία παραβόλου"}, {"paravCode", "Κωδικός τύπου"},
        {"searchByCode", "Αναζήτηση κωδικού"},      {"afmid", "ΑΦΜ"},
        {"lastNameid", "Επώνυμο/Επωνυμία"},         {"firstNameid", "Όνομα"},
        {"fatherNameid", "Πατρώνυμο"},              {"emailRequestedId", "Αποστολή με e-mail"},
        {"resultN", "CAPTCHA"},
    };
    for (const auto& [id, name] : names) {
        if (element_id == id) return name;
    }
    return element_id;
}

std::string read_or_blank(const std::function<std::string()>& read) {
    try {
        return read();
    } catch (const WebDriverError&) {
        return {};
    }
}

}  // namespace

ClickOptions EParavoloWorkflow::click_options() const {
    // A loading layer or a banner over the element: the page's own click still works.
    ClickOptions options;
    options.dialog_limit = timeouts.eparavolo_timeout;
    options.dialog_poll = timeouts.poll_interval;
    options.status = status;
    return options;
}

std::string EParavoloWorkflow::replaced_message(const std::string& element_id) {
    return replaced_element_message(described(element_id));
}

void EParavoloWorkflow::_click(const WebElement& element) { click_past_overlays(page(), element, click_options()); }

void EParavoloWorkflow::click_id(const std::string& element_id) {
    click_past_overlays(
        page(), [&] { return wait_for_id(element_id, true); }, click_options(),
        replaced_element_message(described(element_id)));
}

void EParavoloWorkflow::click_button(const std::string& label) {
    click_past_overlays(
        page(), [&] { return _wait_action_button(label); }, click_options(), replaced_button_message(label));
}

void EParavoloWorkflow::_fill(const std::string& element_id, const std::string& value) {
    redo_when_replaced(
        [&] {
            const WebElement field = wait_for_id(element_id);
            field.clear();
            field.send_keys(value);
        },
        timeouts.eparavolo_timeout, replaced_element_message(described(element_id)));
}

std::string EParavoloWorkflow::_button_label(const WebElement& element) {
    std::vector<std::string> texts{read_or_blank([&] { return element.text(); })};
    for (const char* attribute : {"value", "aria-label", "title"}) {
        if (!trim(texts.back()).empty()) break;
        texts.push_back(read_or_blank([&] { return element.get_attribute(attribute).value_or(""); }));
    }
    return label_of(texts);
}

std::optional<WebElement> EParavoloWorkflow::_find_action_button(const std::string& label) {
    const std::string expected = _fold_text(label);
    Json rows;
    // A lost browser is no WebDriverError and ends the search; a page dialog is
    // left to the wait, which tells the person about it.
    try {
        rows = page().execute_script(std::string(SHOWN_SCRIPT_FUNCTION) + READ_ACTION_BUTTONS_SCRIPT,
                                     Json::array({ACTION_BUTTON_SELECTOR}));
    } catch (const UnexpectedAlertOpenError&) {
        throw;
    } catch (const WebDriverError&) {
        return std::nullopt;
    }
    if (!rows.is_array()) return std::nullopt;
    std::optional<WebElement> containing;
    for (const Json& row : rows) {
        if (!row.is_array() || row.size() != 5) continue;
        std::optional<WebElement> candidate = page().element_from(row[0]);
        if (!candidate) continue;
        std::vector<std::string> texts;
        for (std::size_t i = 1; i < row.size(); ++i)
            texts.push_back(row[i].is_string() ? row[i].get<std::string>() : "");
        const std::string folded = _fold_text(label_of(texts));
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
