#pragma once
// The WebDriver error family. Each W3C error code that the browser steps tell
// apart has its own class; every other code is a plain WebDriverError that
// carries the code. The texts are the driver's own (English): the window shows
// its own words for them.
#include <stdexcept>
#include <string>

namespace pelora {

class WebDriverError : public std::runtime_error {
public:
    WebDriverError(std::string code, const std::string& message);
    // The W3C error code ("no such element", "unknown error", ...).
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

class NoSuchElementError : public WebDriverError {
public:
    explicit NoSuchElementError(const std::string& message) : WebDriverError("no such element", message) {}
};

// The element is no longer in the page: a "stale element reference", or
// chromedriver's "unknown error" that its node does not belong to the document.
class StaleElementReferenceError : public WebDriverError {
public:
    explicit StaleElementReferenceError(const std::string& message)
        : WebDriverError("stale element reference", message) {}
};

class ElementClickInterceptedError : public WebDriverError {
public:
    explicit ElementClickInterceptedError(const std::string& message)
        : WebDriverError("element click intercepted", message) {}
};

class ElementNotInteractableError : public WebDriverError {
public:
    explicit ElementNotInteractableError(const std::string& message)
        : WebDriverError("element not interactable", message) {}
};

// "timeout" (a page load past its limit) and "script timeout".
class TimeoutError : public WebDriverError {
public:
    TimeoutError(std::string code, const std::string& message) : WebDriverError(std::move(code), message) {}
};

// A command refused because a page dialog (alert, confirm, prompt) is open. The
// session leaves the dialog to the person ("unhandledPromptBehavior": "ignore").
class UnexpectedAlertOpenError : public WebDriverError {
public:
    explicit UnexpectedAlertOpenError(const std::string& message)
        : WebDriverError("unexpected alert open", message) {}
};

// The session cannot be used any more: its browser was closed (by hand or by a
// crash), its last window is gone, or its driver has exited or cannot be
// reached. Deliberately no WebDriverError: the steps catch WebDriverError as a
// page that is not ready yet or as a reason to try another way, and a lost
// session is neither; it must end the run at once.
class SessionLostError : public std::runtime_error {
public:
    SessionLostError(std::string code, const std::string& message);
    // The W3C error code or transport failure that told ("invalid session id", ...).
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

// The driver cannot be reached any more (it died or never answered): the session is lost.
class DriverConnectionError : public SessionLostError {
public:
    explicit DriverConnectionError(const std::string& message)
        : SessionLostError("driver connection lost", message) {}
};

// A command cut short, or refused, because its run was asked to stop; the
// session itself is intact. No WebDriverError either, for the same reason.
class CommandInterruptedError : public std::runtime_error {
public:
    explicit CommandInterruptedError(const std::string& what) : std::runtime_error(what) {}
};

// The driver could not be found or started, or it could not start the browser.
class DriverStartError : public WebDriverError {
public:
    // `driver_started`: the driver ran and answered, and it is the browser that
    // did not start (its message says why).
    explicit DriverStartError(const std::string& message, bool driver_started = false)
        : WebDriverError("session not created", message), driver_started_(driver_started) {}
    bool driver_started() const { return driver_started_; }

private:
    bool driver_started_ = false;
};

// Throws the error class that belongs to a W3C error code ("invalid session id":
// SessionLostError).
[[noreturn]] void throw_webdriver_error(const std::string& code, const std::string& message);

}  // namespace pelora
