#include "platform/webdriver/webdriver_errors.h"

namespace pelora {

WebDriverError::WebDriverError(std::string code, const std::string& message)
    : std::runtime_error(code + ": " + message), code_(std::move(code)) {}

SessionLostError::SessionLostError(std::string code, const std::string& message)
    : std::runtime_error(code + ": " + message), code_(std::move(code)) {}

namespace {

// chromedriver's answers for an element whose node left the page between the
// run's finding it and its command (the page re-rendered or navigated): it
// says "unknown error" with the DevTools protocol's complaint, where another
// moment gives "stale element reference". Both mean the same to a step.
bool names_a_node_gone(const std::string& message) {
    for (const char* sign : {"does not belong to the document", "No node with given id found",
                             "Node is detached from document", "Could not find node with given id"}) {
        if (message.find(sign) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

void throw_webdriver_error(const std::string& code, const std::string& message) {
    if (code == "no such element") throw NoSuchElementError(message);
    if (code == "stale element reference") throw StaleElementReferenceError(message);
    if (code == "unknown error" && names_a_node_gone(message)) throw StaleElementReferenceError(message);
    if (code == "element click intercepted") throw ElementClickInterceptedError(message);
    if (code == "element not interactable") throw ElementNotInteractableError(message);
    if (code == "timeout" || code == "script timeout") throw TimeoutError(code, message);
    if (code == "session not created") throw DriverStartError(message, true);
    if (code == "unexpected alert open") throw UnexpectedAlertOpenError(message);
    if (code == "invalid session id") throw SessionLostError(code, message);
    throw WebDriverError(code, message);
}

}  // namespace pelora
