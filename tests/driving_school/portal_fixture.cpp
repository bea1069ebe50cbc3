/*
 * Prepares the portal's browser storage for a test, reads back what the portal recorded, shortens
 * the time limits and forwards browser calls with chosen refusals. Set the scenario before opening
 * portal pages, since doing so clears earlier records.
 */
#include "portal_fixture.h"

#include "browser_harness.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora::test {

void set_portal_scenario(WebDriver& driver, const FixtureServer& server, const Json& scenario,
                         bool signed_in) {
    // localStorage belongs to an origin, so a page of the fixture server must be open before the
    // script writes to it.
    driver.get(server.url("/portal/setup.html"));
    driver.execute_script(
        "localStorage.clear();"
        "localStorage.setItem('portalScenario', arguments[0]);"
        "if (arguments[1]) localStorage.setItem('portalSignedIn', '1');",
        Json::array({scenario.dump(), signed_in}));
}

nlohmann::json portal_record(WebDriver& driver) {
    // Dumping and parsing again converts the driver's Json into the plain nlohmann type. A missing
    // record reads as an empty object.
    return nlohmann::json::parse(
        driver.execute_script("return JSON.parse(localStorage.getItem('portalRecord') || '{}');").dump());
}

Timeouts portal_test_timeouts() {
    Timeouts limits = short_timeouts();
    // Page loads and the TAXISnet pages take longer on a loaded machine than a failing step should wait.
    limits.default_timeout = seconds(3);
    limits.manual_login = seconds(3);
    limits.portal_menu = seconds(1);
    limits.portal_query_in_url = seconds(1);
    limits.portal_query_in_rebuilt_url = seconds(2);
    limits.portal_busy = seconds(1.5);
    limits.portal_preview = seconds(2);
    limits.portal_preview_retry = seconds(1.5);
    limits.portal_add_button = seconds(1);
    limits.portal_add_button_retry = seconds(2);
    limits.portal_add_button_after_stale = seconds(1);
    limits.portal_attachment_options = seconds(1.5);
    limits.portal_upload_result = seconds(4);
    limits.portal_filter_settle = seconds(0.05);
    limits.portal_results_settle = seconds(0.05);
    limits.portal_type_chosen = seconds(0.05);
    limits.portal_before_file = seconds(0.05);
    limits.portal_rechoice_settle = seconds(0.05);
    limits.portal_rechoice_retry = seconds(0.05);
    return limits;
}

void RefusingDriver::element_send_keys(const std::string& id, std::string_view keys) {
    // File paths are told from typed text by a leading slash and a .pdf ending. With two refusals
    // set, the first two paths throw and the third reaches the browser, leaving the count of sent
    // paths at 3.
    if (keys.starts_with("/") && keys.ends_with(".pdf")) {
        ++file_paths_sent;
        if (refuse_file_paths > 0) {
            --refuse_file_paths;
            throw ElementNotInteractableError("element not interactable (refused by the test)");
        }
    }
    inner_.element_send_keys(id, keys);
}

Json RefusingDriver::execute_cdp_cmd(const std::string& command, const Json& parameters) {
    devtools_commands.push_back(command);
    if (refuse_devtools) throw WebDriverError("unknown error", "DevTools refused by the test");
    return inner_.execute_cdp_cmd(command, parameters);
}

// Elements found by the inner driver would send their keys straight to it. Binding the same ids to
// this driver brings those calls back through the refusals.
std::vector<WebElement> RefusingDriver::rebind(const std::vector<WebElement>& elements) {
    std::vector<WebElement> mine;
    for (const auto& element : elements) mine.emplace_back(*this, element.id());
    return mine;
}

}  // namespace pelora::test
