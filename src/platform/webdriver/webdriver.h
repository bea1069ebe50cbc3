#pragma once
// The browser session as the page steps use it: a W3C WebDriver session plus,
// for Chrome and Microsoft Edge, the DevTools command pass-through. A session
// whose browser is gone fails every command with SessionLostError
// (webdriver_errors.h); a page dialog left open, with UnexpectedAlertOpenError.
//
// WebDriver is an interface so that a step can be given a scripted client (a
// refusal the real browser never gives); RemoteWebDriver is the real one. A
// WebElement is a reference into one session and is only used while that
// session lives.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/browser_session.h"
#include "app/timeouts.h"

namespace pelora {

using Json = nlohmann::ordered_json;

// The W3C key under which element references travel, also inside scripts.
inline constexpr const char* ELEMENT_REFERENCE_KEY = "element-6066-11e4-a52e-4f735466cecf";

// Special keys for send_keys (WebDriver's private-use code points).
inline constexpr const char* KEY_NULL = "\uE000";  // releases held modifiers
inline constexpr const char* KEY_BACKSPACE = "\uE003";
inline constexpr const char* KEY_CONTROL = "\uE009";

// How an element is looked up. `id` matches the id attribute exactly, whatever
// characters it holds.
enum class By { css, xpath, id };

// Text as an XPath 1.0 string literal: quoted with ' or ", and where it holds
// both, pieced together with concat() (XPath has no escapes inside literals).
std::string xpath_string_literal(const std::string& text);

class WebDriver;

class WebElement {
public:
    WebElement(WebDriver& driver, std::string id) : driver_(&driver), id_(std::move(id)) {}

    const std::string& id() const { return id_; }
    // Reference identity: both references denote the same element of the page.
    bool operator==(const WebElement& other) const { return driver_ == other.driver_ && id_ == other.id_; }

    bool is_displayed() const;
    bool is_enabled() const;
    bool is_selected() const;
    std::string text() const;  // the rendered text
    // The markup attribute ("for"), or nothing when the element has none.
    std::optional<std::string> get_attribute(const std::string& name) const;
    // The live DOM property ("value", "href" as an absolute target, "textContent", "innerText").
    Json get_property(const std::string& name) const;
    // A property as text: strings as they are, null as empty text, anything else as JSON.
    std::string get_property_text(const std::string& name) const;

    void click() const;
    void clear() const;
    // Text, special keys (KEY_CONTROL + "a" + KEY_NULL + KEY_BACKSPACE), or an
    // absolute path on a file input.
    void send_keys(std::string_view keys) const;

    std::vector<WebElement> find_elements(By by, const std::string& selector) const;
    WebElement find_element(By by, const std::string& selector) const;

private:
    WebDriver* driver_;
    std::string id_;
};

// Script arguments: an element travels as its W3C reference.
void to_json(Json& json, const WebElement& element);

class WebDriver : public BrowserSession {
public:
    // --- timeouts ---------------------------------------------------------------
    virtual void set_page_load_timeout(Duration limit) = 0;
    virtual Duration script_timeout() = 0;
    virtual void set_script_timeout(Duration limit) = 0;

    // --- navigation ---------------------------------------------------------------
    // Returns once the page has loaded; TimeoutError past the page-load limit.
    virtual void get(const std::string& url) = 0;
    virtual std::string current_url() = 0;

    // --- finding (an empty list, or NoSuchElementError for a single element) ----
    virtual std::vector<WebElement> find_elements(By by, const std::string& selector) = 0;
    virtual WebElement find_element(By by, const std::string& selector) = 0;
    virtual std::vector<WebElement> find_child_elements(const std::string& element_id, By by,
                                                        const std::string& selector) = 0;
    virtual WebElement find_child_element(const std::string& element_id, By by,
                                          const std::string& selector) = 0;

    // --- element queries and actions ------------------------------------------------
    virtual bool element_displayed(const std::string& element_id) = 0;
    virtual bool element_enabled(const std::string& element_id) = 0;
    virtual bool element_selected(const std::string& element_id) = 0;
    virtual std::string element_text(const std::string& element_id) = 0;
    virtual std::optional<std::string> element_attribute(const std::string& element_id,
                                                         const std::string& name) = 0;
    virtual Json element_property(const std::string& element_id, const std::string& name) = 0;
    virtual void element_click(const std::string& element_id) = 0;
    virtual void element_clear(const std::string& element_id) = 0;
    virtual void element_send_keys(const std::string& element_id, std::string_view keys) = 0;

    // --- page scripts -------------------------------------------------------------
    // `arguments` is a JSON array; elements go in as WebElement values and come out
    // as references (element_from). A null result is a null JSON value.
    virtual Json execute_script(const std::string& script, const Json& arguments = Json::array()) = 0;
    // The callback is the last argument; TimeoutError past the script limit.
    virtual Json execute_async_script(const std::string& script, const Json& arguments = Json::array()) = 0;

    // --- DevTools pass-through (Chrome and Microsoft Edge) -------------------------
    // The command's result; a WebDriverError when the browser refuses the command.
    virtual Json execute_cdp_cmd(const std::string& command, const Json& parameters) = 0;

    // --- session ----------------------------------------------------------------
    // The capabilities the driver returned for the session ("browserName", ...).
    virtual const Json& capabilities() const = 0;
    // From any thread: while true, a command in flight ends at once and every new
    // one is refused, with CommandInterruptedError; the session stays open.
    virtual void interrupt_commands(bool /*interrupted*/) {}

    // The element a script result refers to, or nothing when it is no element reference.
    std::optional<WebElement> element_from(const Json& value);
    // Every element reference of a script result that is a list.
    std::vector<WebElement> elements_from(const Json& value);
    // The "browserName" capability ("chrome", "msedge", "firefox").
    std::string browser_name() const;
};

}  // namespace pelora
