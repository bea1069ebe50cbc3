// The page operations every browser step rests on: waiting for one element,
// action buttons by label, clicks that get past overlays, page transitions and
// the service's cookie notice.
#include "automation/page_toolkit.h"

#include <string>

#include "app/errors.h"
#include "app/polling_wait.h"
#include "automation/pelora_automation.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {

namespace {

// Changes only the input itself, so a hidden ancestor still hides it. The 1px box gives it an
// area, which a displayed element needs. Browsers let a script set a file input's value only to
// the empty string, which drops the files chosen before.
constexpr const char* MAKE_FILE_INPUT_USABLE_SCRIPT = R"JS(
const input = arguments[0];
input.hidden = false;
input.disabled = false;
input.removeAttribute('hidden');
input.removeAttribute('disabled');
input.style.display = 'block';
input.style.visibility = 'visible';
input.style.opacity = '1';
input.style.width = '1px';
input.style.height = '1px';
if (arguments[1]) input.value = '';
)JS";

// Finds the first shown button, link or submit/button input whose label is
// arguments[0]; null when there is none. (After SHOWN_SCRIPT_FUNCTION.)
constexpr const char* COOKIE_NOTICE_SCRIPT = R"JS(
const wanted = arguments[0];
const normalize = (text) => String(text || '').replace(/\s+/g, ' ').trim();
const candidates = document.querySelectorAll("button, a, input[type='submit'], input[type='button']");
for (const element of candidates) {
  if (!shown(element)) continue;
  let label;
  if (element.tagName === 'INPUT') {
    label = normalize(element.value);
  } else {
    label = normalize(element.innerText);
    if (label === '') label = normalize(element.textContent);
  }
  if (label === wanted) return element;
}
return null;
)JS";

// Fires the click inside the page, so whatever lies over the button cannot intercept it as it
// would a native click.
constexpr const char* SCRIPT_CLICK = "arguments[0].click();";

}  // namespace

// Keeps the order of the input. An element replaced between the search and this check is left out
// without losing the others; other driver errors reach the caller.
std::vector<WebElement> _visible(const std::vector<WebElement>& elements) {
    std::vector<WebElement> shown;
    for (const auto& element : elements) {
        try {
            if (element.is_displayed()) shown.push_back(element);
        } catch (const StaleElementReferenceError&) {
        }
    }
    return shown;
}

WebElement PeloraAutomation::_wait_unique(WebDriver& session, By by, const std::string& selector,
                                          std::optional<Duration> timeout, const std::string& description) {
    return wait_unique(session, by, selector, timeout.value_or(timeouts.default_timeout), description,
                       WaitFor::page);
}

// No match and several matches both mean "not yet", so a page that briefly shows two copies while
// it renders is waited out. Only the timeout becomes an AutomationError; a lost session or a stop
// passes through unchanged.
WebElement PeloraAutomation::wait_unique(WebDriver& session, By by, const std::string& selector,
                                         Duration timeout, const std::string& description, WaitFor kind) {
    std::size_t last_count = 0;
    try {
        return *wait_on_page(
            [&]() -> std::optional<WebElement> {
                // Searched anew on each poll, because elements kept from an earlier one may have
                // been replaced.
                const auto shown = _visible(session.find_elements(by, selector));
                last_count = shown.size();
                if (shown.size() == 1) return shown.front();
                return std::nullopt;
            },
            timeout, timeouts.poll_interval, status, kind);
    } catch (const WaitTimeoutError&) {
        // A count of one has already returned, so this is zero or at least two: with 3 visible
        // matches the message says "βρέθηκαν 3 αντί για ένα".
        const std::string reason = last_count > 1 ? "βρέθηκαν " + std::to_string(last_count) + " αντί για ένα"
                                                  : std::string("δεν βρέθηκε");
        throw AutomationError("Το στοιχείο «" + description + "» " + reason + ".");
    }
}

std::string PeloraAutomation::_action_xpath(const std::string& text) {
    const std::string label = xpath_string_literal(text);
    // An input has no inner text, so its label is read from @value. The page's spaces are trimmed
    // and collapsed but those of `text` are not: "Είσοδος" matches a button holding " Είσοδος ",
    // while a label passed with a double space matches nothing.
    return "//*[self::button or self::a or (self::input and (@type='submit' or @type='button'))]"
           "[normalize-space(.)=" +
           label + " or normalize-space(@value)=" + label + "]";
}

void make_file_input_usable(WebDriver& driver, const WebElement& input, bool clear_value) {
    driver.execute_script(MAKE_FILE_INPUT_USABLE_SCRIPT, Json::array({input, clear_value}));
}

void PeloraAutomation::_click(WebDriver& session, const WebElement& element) {
    ClickOptions options;
    // True from here earns a second native click; false sends click_past_overlays on to its script
    // click. The lambda borrows `session`, so the options must not outlive this call.
    options.on_intercepted = [&] { return _dismiss_cookie_notice(session, timeouts.cookie_after_intercept); };
    options.dialog_limit = timeouts.default_timeout;
    options.dialog_poll = timeouts.poll_interval;
    options.status = status;
    click_past_overlays(session, element, options);
}

void PeloraAutomation::_click(WebDriver& session, const FindElement& find, const std::string& gone_message,
                              bool wait_for_transition, const std::string& description,
                              std::optional<Duration> limit) {
    // Finding, clicking and waiting are repeated as one unit. The limit is looked at only after a
    // try failed on a replaced element, so it does not cut a running try short.
    redo_when_replaced(
        [&] {
            const WebElement element = find();
            // Read before the click, since afterwards it could already be the new address and the
            // transition would go unnoticed.
            const std::string url = read_past_dialog([&] { return session.current_url(); });
            _click(session, element);
            // This wait takes a replaced element as a completed transition and lets no such error
            // out, so a click that worked is not repeated.
            if (wait_for_transition) _wait_for_page_transition(session, element, url, description);
        },
        limit.value_or(timeouts.default_timeout), gone_message);
}

void PeloraAutomation::_click_action(WebDriver& session, const std::string& text,
                                     std::optional<Duration> timeout, bool wait_for_transition,
                                     WaitFor kind) {
    // Were the notice's own button the target, dismissing the notice first would remove it and the
    // wait below would find nothing.
    if (text != COOKIE_NOTICE_LABEL) _dismiss_cookie_notice(session);
    const Duration limit = timeout.value_or(timeouts.default_timeout);
    // A wait that runs out is no replaced button: it ends the action at once.
    _click(
        session, [&] { return wait_unique(session, By::xpath, _action_xpath(text), limit, text, kind); },
        replaced_button_message(text), wait_for_transition, text, limit);
}

// Either sign is enough: a new address, or the clicked element hidden or gone, which covers pages
// that change without navigating. Running out of time is only reported, and the caller goes on to
// the next page.
void PeloraAutomation::_wait_for_page_transition(WebDriver& session, const WebElement& previous_element,
                                                 const std::string& previous_url,
                                                 const std::string& description) {
    try {
        wait_on_page(
            [&] {
                if (session.current_url() != previous_url) return true;
                try {
                    return !previous_element.is_displayed();
                } catch (const StaleElementReferenceError&) {
                    return true;
                }
            },
            timeouts.transition_timeout, timeouts.transition_poll, status);
    } catch (const WaitTimeoutError&) {
        report("Η σελίδα καθυστέρησε μετά το «" + description +
               "». Συνεχίζεται ο έλεγχος της επόμενης σελίδας…");
    }
}

std::optional<WebElement> PeloraAutomation::find_cookie_notice_button(WebDriver& session) {
    try {
        // The joined text runs as one script, so all candidates are checked in a single driver
        // call.
        return session.element_from(
            session.execute_script(std::string(SHOWN_SCRIPT_FUNCTION) + COOKIE_NOTICE_SCRIPT,
                                   Json::array({COOKIE_NOTICE_LABEL})));
    } catch (const WebDriverError&) {
        // Not found. (A lost browser is no WebDriverError: it has no notice to wait for.)
        return std::nullopt;
    }
}

// Returns true only when a notice was found and has closed, false when none appeared. A positive
// wait polls for a late notice; zero looks once.
bool PeloraAutomation::_dismiss_cookie_notice(WebDriver& session, Duration wait_timeout) {
    std::optional<WebElement> button;
    if (wait_timeout > Duration::zero()) {
        try {
            button = poll_until([&] { return find_cookie_notice_button(session); }, wait_timeout,
                                timeouts.cookie_poll);
        } catch (const WaitTimeoutError&) {
            return false;
        }
    } else {
        button = find_cookie_notice_button(session);
        if (!button) return false;
    }

    report("Κλείσιμο ενημέρωσης cookies του Pelora…");
    try {
        // Not sent through _click, whose interception handler would lead back into this function.
        session.execute_script(SCRIPT_CLICK, Json::array({*button}));
    } catch (const WebDriverError&) {
        // A stale or otherwise refused click is judged by whether the notice goes away.
    }
    try {
        poll_until([&] { return !find_cookie_notice_button(session).has_value(); }, timeouts.cookie_close,
                   timeouts.cookie_poll);
    } catch (const WaitTimeoutError&) {
        // Thrown because false would tell _click that there was no notice, and it would press on
        // with the script click.
        throw AutomationError("Η ενημέρωση cookies του Pelora δεν έκλεισε.");
    }
    return true;
}

// When this runs while a SessionLostError is being handled, as in run_browser_job, an exception
// let out here would replace that error, so everything quit() throws is swallowed.
void quit_lost_session(const std::shared_ptr<WebDriver>& session) {
    if (!session) return;
    try {
        session->quit();
    } catch (...) {
        // Its processes and folders are gone as far as they can go.
    }
}

}  // namespace pelora
