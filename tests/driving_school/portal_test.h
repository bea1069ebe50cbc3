/*
 * Shares one server and a browser across the tests, while `lines`, `prompts`, `run` and `portal`
 * are new for each test. What the fixture remembers therefore has to be reset through scenario()
 * before a page is opened; the test then drives `portal` with `run` and `browser` and reads the
 * outcome from record(), said() and the prompts.
 */
#pragma once
// What the portal's real-browser tests share: the fixture server with the
// portal's routes, the shared headless browser, a run pointed at the server
// with short limits, the status lines and the scripted answers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/errors.h"
#include "automation/pelora_automation.h"
#include "browser_harness.h"
#include "driving_school/driving_school_portal.h"
#include "portal_fixture.h"

namespace pelora::test {

class PortalTest : public ::testing::Test {
protected:
    static FixtureServer& server() {
        static FixtureServer instance;
        return instance;
    }

    WebDriver& browser = SharedBrowser::driver();
    std::vector<std::string> lines;
    // Declared before `run`, whose initializer calls prompts.callback(); members are built in
    // declaration order.
    ScriptedPrompts prompts;
    PeloraAutomation run{"/tmp/doc.pdf",
                         "taxis-user",
                         "taxis-secret",
                         true,
                         "Chrome",
                         [this](const std::string& line) { lines.push_back(line); },
                         prompts.callback(),
                         server().endpoints(),
                         portal_test_timeouts()};
    DrivingSchoolPortal portal;

    void scenario(const Json& settings, bool signed_in = false) {
        set_portal_scenario(browser, server(), settings, signed_in);
    }
    void open(const std::string& path) { browser.get(server().url(path)); }
    nlohmann::json record() { return portal_record(browser); }
    bool said(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Only AutomationError is turned into text; another exception leaves the helper and fails the
    // test.
    static std::string failure_of(const std::function<void()>& step) {
        try {
            step();
        } catch (const AutomationError& error) {
            return error.what();
        }
        return "no error";
    }
    static double seconds_since(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

}  // namespace pelora::test
