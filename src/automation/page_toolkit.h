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
//   few passing browser errors go before one ends it.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/polling_wait.h"
#include "app/run_stop.h"
#include "app/ui_prompt.h"
#include "app/worker_callbacks.h"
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
    PageWaitJudge(WaitFor kind, const StatusCallback& status) : kind_(kind), status_(status) {}
    // Inside a catch block: true when the error counts as "not yet".
    bool operator()();
    // An evaluation ended without an error.
    void evaluated() { errors_in_a_row_ = 0; }

private:
    WaitFor kind_;
    const StatusCallback& status_;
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
    wait_on_page(
        [&] {
            action();
            return true;
        },
        limit, interval, status);
}

// A reading the run needs before it acts (the address, whether a radio took),
// held up by a page dialog as act_on_page does.
template <class Read>
auto read_on_page(Read&& read, Duration limit, Duration interval, const StatusCallback& status) {
    std::optional<std::remove_cvref_t<decltype(read())>> value;
    act_on_page([&] { value.emplace(read()); }, limit, interval, status);
    return std::move(*value);
}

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
