#pragma once
// The page toolkit that every browser run shares (the certification, the
// portal steps and the e-fee): its waits, clicks, status lines and questions.
// The rules for what a run meets on the way live here, once:
//
// - a lost session (SessionLostError: the browser was closed) and a stop
//   (RunStoppedError, CommandInterruptedError) end every wait at once;
// - a page dialog (alert, confirm) is the person's: a wait takes it for "not
//   yet", and where the run itself must act it says so once in the status line
//   and waits for the person to answer it, within the step's own limit;
// - a wait for a person (the SMS code, a sign-in by hand, the captcha) lets a
//   few passing browser errors go before one ends it;
// - an element that the page removes or replaces while the run finds, reads or
//   clicks it (the page re-rendered it, or navigated) is found again and the
//   action done again, within the step's limit (redo_when_replaced); a wait
//   takes it for "not yet", as its next evaluation finds the element afresh.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/errors.h"
#include "app/polling_wait.h"
#include "app/run_stop.h"
#include "app/ui_prompt.h"
#include "app/worker_callbacks.h"
#include "platform/webdriver/browser_options.h"
#include "platform/webdriver/webdriver.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {

inline constexpr const char* PAGE_DIALOG_STATUS =
    "Η σελίδα εμφανίζει ένα μήνυμα. Απαντήστε του στον browser για να συνεχιστεί η διαδικασία.";
// Browser errors in a row that a wait for a person lets go before one ends it.
inline constexpr int PERSON_WAIT_ERRORS_LET_GO = 3;

// Who the wait is for: the run, which acts once the page is ready, or a person
// who works in the browser meanwhile.
enum class WaitFor { page, person };

// Decides, inside the catch block of a failed evaluation, whether the wait goes
// on; one per wait.
class PageWaitJudge {
public:
    // `replaced_is_not_yet`: the condition finds its elements afresh, so one
    // replaced by the page meanwhile is "not yet"; an action on an element it
    // was given (act_on_page) must hear of it instead.
    PageWaitJudge(WaitFor kind, const StatusCallback& status, bool replaced_is_not_yet = true)
        : kind_(kind), status_(status), replaced_is_not_yet_(replaced_is_not_yet) {}
    // Inside a catch block: true when the error counts as "not yet".
    bool operator()();
    // An evaluation ended without an error.
    void evaluated() { errors_in_a_row_ = 0; }

private:
    WaitFor kind_;
    const StatusCallback& status_;
    bool replaced_is_not_yet_;
    bool dialog_reported_ = false;
    int errors_in_a_row_ = 0;
};

// The polling wait of a browser step (app/polling_wait.h) under the rules above.
// No such element counts as "not yet". `status` receives the dialog line.
template <class Condition>
auto wait_on_page(Condition&& condition, Duration limit, Duration interval, const StatusCallback& status,
                  WaitFor kind = WaitFor::page) {
    PageWaitJudge judge(kind, status);
    return poll_until_judged(
        [&] {
            auto result = condition();
            judge.evaluated();
            return result;
        },
        limit, interval, [&] { return judge(); });
}

// A wait while a person works in the browser: a page dialog is silently "not
// yet", and a few passing browser errors in a row are let go.
template <class Condition>
auto wait_for_person(Condition&& condition, Duration limit, Duration interval) {
    static const StatusCallback no_status;
    return wait_on_page(std::forward<Condition>(condition), limit, interval, no_status, WaitFor::person);
}

// Runs an action of the run on the page; while a page dialog refuses it, the
// dialog line is reported once and the action is tried again every `interval`
// up to `limit` (then WaitTimeoutError).
template <class Action>
void act_on_page(Action&& action, Duration limit, Duration interval, const StatusCallback& status) {
    PageWaitJudge judge(WaitFor::page, status, false);
    poll_until_judged(
        [&] {
            action();
            judge.evaluated();
            return true;
        },
        limit, interval, [&] { return judge(); });
}

// A reading the run needs before it acts (the address, whether a radio took),
// held up by a page dialog as act_on_page does.
template <class Read>
auto read_on_page(Read&& read, Duration limit, Duration interval, const StatusCallback& status) {
    std::optional<std::remove_cvref_t<decltype(read())>> value;
    act_on_page([&] { value.emplace(read()); }, limit, interval, status);
    return std::move(*value);
}

// The one rule of the page scripts for "shown", as the browser's own
// displayedness has it (what _visible asks the driver): rendered with an area
// (its own or a child's), not hidden by display, visibility or a fully
// transparent ancestor. A script that starts with it calls shown(element).
inline constexpr const char* SHOWN_SCRIPT_FUNCTION = R"JS(
const shown = (element) => {
  const hiddenByStyle = () => {
    if (typeof element.checkVisibility === 'function') {
      return !element.checkVisibility({opacityProperty: true, visibilityProperty: true});
    }
    const own = getComputedStyle(element);
    if (own.visibility === 'hidden' || own.visibility === 'collapse') return true;
    for (let node = element; node instanceof Element; node = node.parentElement) {
      const style = getComputedStyle(node);
      if (style.display === 'none' || Number(style.opacity) === 0) return true;
    }
    return false;
  };
  const hasArea = () => {
    const box = element.getBoundingClientRect();
    if (box.width > 0 && box.height > 0) return true;
    return Array.from(element.querySelectorAll('*')).some((child) => {
      const inner = child.getBoundingClientRect();
      return inner.width > 0 && inner.height > 0;
    });
  };
  return !hiddenByStyle() && hasArea();
};
)JS";

// Tries made at least, however short the limit, before an element that keeps
// being replaced ends a step.
inline constexpr int REPLACED_ELEMENT_TRIES = 3;

// Runs `action`, which finds its elements itself, and runs it again whenever
// an element it found was removed or replaced by the page meanwhile
// (StaleElementReferenceError), until `limit` has passed since the first try
// (and at least REPLACED_ELEMENT_TRIES tries); then AutomationError
// `gone_message`. Every other error passes on.
template <class Action>
auto redo_when_replaced(Action&& action, Duration limit, const std::string& gone_message) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (int tries = 1;; ++tries) {
        try {
            return action();
        } catch (const StaleElementReferenceError&) {
            if (tries >= REPLACED_ELEMENT_TRIES && std::chrono::steady_clock::now() >= deadline)
                throw AutomationError(gone_message);
        }
    }
}

// The message of an element that kept being replaced: "Το στοιχείο «…» …".
std::string replaced_element_message(const std::string& description);
// The same for an action button: "Το κουμπί «…» …".
std::string replaced_button_message(const std::string& label);

// How a step finds its element, again when the page replaced it.
using FindElement = std::function<WebElement()>;

// A click that gets past what covers the element: scroll it to the centre,
// click natively; when another element would receive the click,
// `on_intercepted` may clear the way (true: try natively once more); a click
// still refused ends as the page's own click through a page script. A page
// dialog holds the click back as act_on_page does, within `dialog_limit`.
struct ClickOptions {
    std::function<bool()> on_intercepted;
    Duration dialog_limit = seconds(45);
    Duration dialog_poll = seconds(0.5);
    StatusCallback status;
};
void click_past_overlays(WebDriver& driver, const WebElement& element, const ClickOptions& options);
// The same click on the element that `find` yields, found again and clicked
// again while the page replaces it (redo_when_replaced, within
// `options.dialog_limit`); AutomationError `gone_message` when it never holds.
void click_past_overlays(WebDriver& driver, const FindElement& find, const ClickOptions& options,
                         const std::string& gone_message);

// Runs a browser job's steps with its stop in effect. A lost session is
// handed to `drop_lost` (which quits it: nothing goes to the window) and
// passed on; a browser command cut short by the stop ends the run as stopped.
template <class Steps, class DropLost>
auto run_browser_job(RunStop& stop, Steps&& steps, DropLost&& drop_lost) {
    const RunStopScope stop_scope(&stop);
    try {
        return steps();
    } catch (const SessionLostError&) {
        drop_lost();
        throw;
    } catch (const CommandInterruptedError&) {
        throw RunStoppedError();
    }
}

// How a job's private browser window opens: its status line first, and the
// line for a Chromium browser that takes neither download command.
struct BrowserOpening {
    std::string status_line;
    std::string downloads_refused_line;
};

// The status line of a private window of the browser, "Άνοιγμα ιδιωτικού
// παραθύρου Chrome{purpose}…" (Edge: "…παραθύρου InPrivate του Microsoft
// Edge{purpose}…"); AutomationError "Δεν επιλέχθηκε υποστηριζόμενος browser."
// for a browser of no such window.
std::string private_window_status(const std::string& browser_name, const std::string& purpose = {});

// Starts a private window of `browser_name` whose downloads go to
// `download_folder`, hands the session to `started` at once (so that a later
// failure still leaves the open browser with its job), directs a Chromium
// browser's downloads there (DevTools) and sets the page-load limit.
std::shared_ptr<WebDriver> open_private_browser(const std::string& browser_name,
                                                const std::filesystem::path& download_folder,
                                                const BrowserLaunchSettings& settings,
                                                const StatusCallback& status, const BrowserOpening& opening,
                                                Duration page_load,
                                                const std::function<void(std::shared_ptr<WebDriver>)>& started);

// The check before each poll of a download wait: a browser closed meanwhile
// saves nothing more, so its lost session ends the wait; a page dialog or a
// passing refusal does not (the download may still come).
std::function<void()> browser_still_open(std::shared_ptr<WebDriver> session);

// Quits a session whose browser is gone: its driver, profile and work folders
// end as far as they still can.
void quit_lost_session(const std::shared_ptr<WebDriver>& session);

// A status line of a run.
inline void say(const StatusCallback& status, const std::string& line) {
    if (status) status(line);
}

// The questions of a run. Without a prompt callback every question is
// unanswered (none).
PromptResponse ask(const PromptCallback& prompt, std::shared_ptr<UiPrompt> question);
// True only for an explicit yes.
bool ask_yes_no(const PromptCallback& prompt, const std::string& title, const std::string& message);
// The text as typed, or nothing when the user cancelled.
std::optional<std::string> ask_text(const PromptCallback& prompt, const std::string& title,
                                    const std::string& message, const std::string& initial);
// The chosen option's value, or nothing when the user gave no answer.
std::optional<std::string> ask_choice(const PromptCallback& prompt, const std::string& title,
                                      const std::string& message, std::vector<PromptOption> options);
// The file the user picked, as typed text; nothing when none was picked.
std::optional<std::string> ask_file(const PromptCallback& prompt, const std::string& title,
                                    const std::string& message);

}  // namespace pelora
