#pragma once
// The driving-school portal of the local services (practice/sites/portal) as
// the portal tests use it: its scenario switches, what it recorded, scripted answers to the portal's
// questions, and a browser client that passes everything to the real one except the refusals a test asks for.
#include <memory>
#include <string>
#include <vector>

#include "app/timeouts.h"
#include "app/worker_callbacks.h"
#include "fixture_server.h"
#include "platform/webdriver/webdriver.h"
#include "scripted_prompts.h"

namespace pelora::test {

// Opens a blank page of the fixture origin, forgets the portal's sign-in and
// records, and sets the scenario (see scenario() in portal/app.html).
void set_portal_scenario(WebDriver& driver, const FixtureServer& server, const Json& scenario,
                         bool signed_in = false);
// What the portal recorded (localStorage "portalRecord") on a page of the fixture
// origin. Unordered: the browser hands objects over with their keys sorted.
nlohmann::json portal_record(WebDriver& driver);

// Short limits and pauses for the portal steps.
Timeouts portal_test_timeouts();

// The real browser, with DevTools or the first file selections refused on request.
class RefusingDriver final : public WebDriver {
public:
    explicit RefusingDriver(WebDriver& inner) : inner_(inner) {}

    bool refuse_devtools = false;
    int refuse_file_paths = 0;  // this many paths sent to file inputs are refused as not interactable
    std::vector<std::string> devtools_commands;
    int file_paths_sent = 0;

    void quit() override {}
    void set_page_load_timeout(Duration limit) override { inner_.set_page_load_timeout(limit); }
    Duration script_timeout() override { return inner_.script_timeout(); }
    void set_script_timeout(Duration limit) override { inner_.set_script_timeout(limit); }
    void get(const std::string& url) override { inner_.get(url); }
    std::string current_url() override { return inner_.current_url(); }
    std::vector<WebElement> find_elements(By by, const std::string& selector) override {
        return rebind(inner_.find_elements(by, selector));
    }
    WebElement find_element(By by, const std::string& selector) override {
        return WebElement(*this, inner_.find_element(by, selector).id());
    }
    std::vector<WebElement> find_child_elements(const std::string& id, By by,
                                                const std::string& selector) override {
        return rebind(inner_.find_child_elements(id, by, selector));
    }
    WebElement find_child_element(const std::string& id, By by, const std::string& selector) override {
        return WebElement(*this, inner_.find_child_element(id, by, selector).id());
    }
    bool element_displayed(const std::string& id) override { return inner_.element_displayed(id); }
    bool element_enabled(const std::string& id) override { return inner_.element_enabled(id); }
    bool element_selected(const std::string& id) override { return inner_.element_selected(id); }
    std::string element_text(const std::string& id) override { return inner_.element_text(id); }
    std::optional<std::string> element_attribute(const std::string& id, const std::string& name) override {
        return inner_.element_attribute(id, name);
    }
    Json element_property(const std::string& id, const std::string& name) override {
        return inner_.element_property(id, name);
    }
    void element_click(const std::string& id) override { inner_.element_click(id); }
    void element_clear(const std::string& id) override { inner_.element_clear(id); }
    void element_send_keys(const std::string& id, std::string_view keys) override;
    Json execute_script(const std::string& script, const Json& arguments) override {
        return inner_.execute_script(script, arguments);
    }
    Json execute_async_script(const std::string& script, const Json& arguments) override {
        return inner_.execute_async_script(script, arguments);
    }
    Json execute_cdp_cmd(const std::string& command, const Json& parameters) override;
    const Json& capabilities() const override { return inner_.capabilities(); }

private:
    std::vector<WebElement> rebind(const std::vector<WebElement>& elements);
    WebDriver& inner_;
};

}  // namespace pelora::test
