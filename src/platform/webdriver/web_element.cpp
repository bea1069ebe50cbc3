/*
 * Turns element handles into driver calls and script results back into element handles. A
 * WebElement holds just a driver pointer and a reference id, so its methods pass that id to the
 * driver, which does the work. References go out to scripts through to_json and come back through
 * element_from, both using the same W3C key. The XPath quoting helper stands apart and needs no
 * session.
 */
#include "platform/webdriver/webdriver.h"

#include <algorithm>

namespace pelora {

std::string xpath_string_literal(const std::string& text) {
    if (text.find('\'') == std::string::npos) return "'" + text + "'";
    if (text.find('"') == std::string::npos) return "\"" + text + "\"";
    // Runs without an apostrophe go in '...', each apostrophe on its own in "'".
    std::string pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        // With no apostrophe left, min turns npos into the text's end, so the last run is still
        // added before the loop breaks.
        const std::size_t quote = std::min(text.find('\'', start), text.size());
        if (quote > start) pieces += ",'" + text.substr(start, quote - start) + "'";
        if (quote == text.size()) break;
        pieces += ",\"'\"";
        start = quote + 1;
    }
    // Each piece starts with a comma, so the first one is dropped: a'b"c gives
    // concat('a',"'",'b"c'). Text that gets here holds both quote kinds, so there are at least the
    // two arguments concat() requires.
    return "concat(" + pieces.substr(1) + ")";
}

bool WebElement::is_displayed() const { return driver_->element_displayed(id_); }
bool WebElement::is_enabled() const { return driver_->element_enabled(id_); }
bool WebElement::is_selected() const { return driver_->element_selected(id_); }
std::string WebElement::text() const { return driver_->element_text(id_); }

std::optional<std::string> WebElement::get_attribute(const std::string& name) const {
    return driver_->element_attribute(id_, name);
}

Json WebElement::get_property(const std::string& name) const { return driver_->element_property(id_, name); }

std::string WebElement::get_property_text(const std::string& name) const {
    const Json value = get_property(name);
    if (value.is_null()) return {};
    // dump() would put quotes around a string and escape it.
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

void WebElement::click() const { driver_->element_click(id_); }
void WebElement::clear() const { driver_->element_clear(id_); }
void WebElement::send_keys(std::string_view keys) const { driver_->element_send_keys(id_, keys); }

std::vector<WebElement> WebElement::find_elements(By by, const std::string& selector) const {
    return driver_->find_child_elements(id_, by, selector);
}

WebElement WebElement::find_element(By by, const std::string& selector) const {
    return driver_->find_child_element(id_, by, selector);
}

// nlohmann::json finds this by argument-dependent lookup, so a WebElement can go straight into a
// Json array.
void to_json(Json& json, const WebElement& element) { json = Json{{ELEMENT_REFERENCE_KEY, element.id()}}; }

std::optional<WebElement> WebDriver::element_from(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto found = value.find(ELEMENT_REFERENCE_KEY);
    if (found == value.end() || !found->is_string()) return std::nullopt;
    return WebElement(*this, found->get<std::string>());
}

std::vector<WebElement> WebDriver::elements_from(const Json& value) {
    std::vector<WebElement> elements;
    if (!value.is_array()) return elements;
    for (const auto& item : value) {
        // Items that are no reference are skipped, so positions may differ from the script's list.
        if (auto element = element_from(item)) elements.push_back(*element);
    }
    return elements;
}

std::string WebDriver::browser_name() const {
    const auto& caps = capabilities();
    const auto found = caps.find("browserName");
    return found != caps.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace pelora
