#include "platform/webdriver/webdriver_errors.h"

namespace pelora {

WebDriverError::WebDriverError(std::string code, const std::string& message)
    : std::runtime_error(code + ": " + message), code_(std::move(code)) {}

SessionLostError::SessionLostError(std::string code, const std::string& message)
    : std::runtime_error(code + ": " + message), code_(std::move(code)) {}

void throw_webdriver_error(const std::string& code, const std::string& message) {
    if (code == "no such element") throw NoSuchElementError(message);
    if (code == "stale element reference") throw StaleElementReferenceError(message);
    if (code == "element click intercepted") throw ElementClickInterceptedError(message);
    if (code == "element not interactable") throw ElementNotInteractableError(message);
    if (code == "timeout" || code == "script timeout") throw TimeoutError(code, message);
    if (code == "session not created") throw DriverStartError(message, true);
    if (code == "unexpected alert open") throw UnexpectedAlertOpenError(message);
    if (code == "invalid session id") throw SessionLostError(code, message);
    throw WebDriverError(code, message);
}

}  // namespace pelora
