// The shared waits and clicks of the page toolkit, and the questions of a run.
#include "automation/page_toolkit.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {

namespace {
constexpr const char* SCROLL_SCRIPT = "arguments[0].scrollIntoView({block: 'center', inline: 'center'});";
constexpr const char* SCRIPT_CLICK = "arguments[0].click();";
}  // namespace

bool PageWaitJudge::operator()() {
    try {
        throw;
    } catch (const NoSuchElementError&) {
        return true;
    } catch (const StaleElementReferenceError&) {
        // Replaced by the page while it was read: the next evaluation finds it afresh.
        return replaced_is_not_yet_;
    } catch (const UnexpectedAlertOpenError&) {
        // The dialog waits for the person; the run says so once, unless a person is at work anyway.
        if (kind_ == WaitFor::page && !dialog_reported_) {
            dialog_reported_ = true;
            say(status_, PAGE_DIALOG_STATUS);
        }
        return true;
    } catch (const WebDriverError&) {
        // A passing glitch must not throw away a long wait for a person; a lasting one ends it.
        return kind_ == WaitFor::person && ++errors_in_a_row_ <= PERSON_WAIT_ERRORS_LET_GO;
    } catch (...) {
        // A lost session, a stop and everything else end the wait.
        return false;
    }
}

void click_past_overlays(WebDriver& driver, const WebElement& element, const ClickOptions& options) {
    const auto on_page = [&](auto&& action) {
        act_on_page(action, options.dialog_limit, options.dialog_poll, options.status);
    };
    const auto scroll = [&] { driver.execute_script(SCROLL_SCRIPT, Json::array({element})); };
    // A native click: true when done, false when something covers or disables the element.
    bool intercepted = false;
    const auto native_click = [&] {
        for (;;) {
            try {
                element.click();
                return true;
            } catch (const ElementClickInterceptedError&) {
                intercepted = true;
                return false;
            } catch (const ElementNotInteractableError&) {
                return false;
            } catch (const UnexpectedAlertOpenError&) {
                // A dialog that was open before the click, or that the page opened during it
                // (the next page opening one as it loads). Once the person has answered it,
                // an element that has gone was clicked; one still there was not.
                on_page([&] { driver.current_url(); });
                try {
                    if (!element.is_displayed()) return true;
                } catch (const StaleElementReferenceError&) {
                    return true;
                }
            }
        }
    };

    on_page(scroll);
    if (native_click()) return;
    if (intercepted && options.on_intercepted && options.on_intercepted()) {
        on_page(scroll);
        if (native_click()) return;
    }
    on_page([&] { driver.execute_script(SCRIPT_CLICK, Json::array({element})); });
}

void click_past_overlays(WebDriver& driver, const FindElement& find, const ClickOptions& options,
                         const std::string& gone_message) {
    redo_when_replaced([&] { click_past_overlays(driver, find(), options); }, options.dialog_limit,
                       gone_message);
}

std::string private_window_status(const std::string& browser_name, const std::string& purpose) {
    if (browser_name == "Chrome" || browser_name == "Firefox")
        return "Άνοιγμα ιδιωτικού παραθύρου " + browser_name + purpose + "…";
    if (browser_name == "Microsoft Edge") return "Άνοιγμα παραθύρου InPrivate του Microsoft Edge" + purpose + "…";
    throw AutomationError("Δεν επιλέχθηκε υποστηριζόμενος browser.");
}

std::shared_ptr<WebDriver> open_private_browser(const std::string& browser_name,
                                                const std::filesystem::path& download_folder,
                                                const BrowserLaunchSettings& settings,
                                                const StatusCallback& status, const BrowserOpening& opening,
                                                Duration page_load,
                                                const std::function<void(std::shared_ptr<WebDriver>)>& started) {
    say(status, opening.status_line);
    std::shared_ptr<WebDriver> session = start_private_browser(browser_name, download_folder, settings, status);
    started(session);
    if (browser_name == "Chrome" || browser_name == "Microsoft Edge") {
        if (!configure_chromium_downloads(*session, download_folder)) say(status, opening.downloads_refused_line);
    }
    session->set_page_load_timeout(page_load);
    return session;
}

std::function<void()> browser_still_open(std::shared_ptr<WebDriver> session) {
    return [session = std::move(session)] {
        if (!session) return;
        try {
            session->current_url();
        } catch (const WebDriverError&) {
        }
    };
}

std::string replaced_element_message(const std::string& description) {
    return "Το στοιχείο «" + description + "» ανανεωνόταν συνεχώς από τη σελίδα.";
}

std::string replaced_button_message(const std::string& label) {
    return "Το κουμπί «" + label + "» ανανεωνόταν συνεχώς από τη σελίδα.";
}

PromptResponse ask(const PromptCallback& prompt, std::shared_ptr<UiPrompt> question) {
    if (!prompt) return std::monostate{};
    return prompt(question);
}

bool ask_yes_no(const PromptCallback& prompt, const std::string& title, const std::string& message) {
    const PromptResponse answer = ask(prompt, std::make_shared<UiPrompt>("yes_no", title, message));
    const bool* yes = std::get_if<bool>(&answer);
    return yes != nullptr && *yes;
}

std::optional<std::string> ask_text(const PromptCallback& prompt, const std::string& title,
                                    const std::string& message, const std::string& initial) {
    const PromptResponse answer =
        ask(prompt, std::make_shared<UiPrompt>("text", title, message, std::vector<PromptOption>{}, initial));
    if (const auto* text = std::get_if<std::string>(&answer)) return *text;
    return std::nullopt;
}

std::optional<std::string> ask_choice(const PromptCallback& prompt, const std::string& title,
                                      const std::string& message, std::vector<PromptOption> options) {
    const PromptResponse answer =
        ask(prompt, std::make_shared<UiPrompt>("choice", title, message, std::move(options)));
    if (const auto* value = std::get_if<std::string>(&answer); value != nullptr && !value->empty())
        return *value;
    return std::nullopt;
}

std::optional<std::string> ask_file(const PromptCallback& prompt, const std::string& title,
                                    const std::string& message) {
    const PromptResponse answer = ask(prompt, std::make_shared<UiPrompt>("file", title, message));
    if (const auto* text = std::get_if<std::string>(&answer); text != nullptr && !text->empty()) return *text;
    return std::nullopt;
}

}  // namespace pelora
