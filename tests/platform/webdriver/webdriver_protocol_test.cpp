/*
 * Checks the parts of the WebDriver client that need no real browser. The first tests feed fixed
 * input to the functions that turn error codes into exception types, build locators and XPath
 * literals, and read a port from driver output. The launch tests then go through
 * RemoteWebDriver::start with programs that are missing, end at once or never answer the session
 * request, and expect DriverStartError each time. The last test changes PATH for the whole process
 * and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <typeinfo>

#include "isolated_home.h"
#include "platform/webdriver/browser_options.h"
#include "platform/webdriver/driver_process.h"
#include "platform/webdriver/remote_webdriver.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace {

TEST(WebDriverErrors, W3cCodesBecomeTheirTypedErrors) {
    struct Case {
        const char* code;
        const std::type_info& type;
    };
    // Both kinds of timeout share one type, and the last three codes have no type of their own and
    // stay plain WebDriverError.
    const Case cases[] = {
        {"no such element", typeid(NoSuchElementError)},
        {"stale element reference", typeid(StaleElementReferenceError)},
        {"element click intercepted", typeid(ElementClickInterceptedError)},
        {"element not interactable", typeid(ElementNotInteractableError)},
        {"timeout", typeid(TimeoutError)},
        {"script timeout", typeid(TimeoutError)},
        {"session not created", typeid(DriverStartError)},
        {"unknown error", typeid(WebDriverError)},
        {"invalid argument", typeid(WebDriverError)},
        {"unknown command", typeid(WebDriverError)},
    };
    for (const auto& c : cases) {
        try {
            throw_webdriver_error(c.code, "detail");
            ADD_FAILURE() << c.code;
        } catch (const WebDriverError& error) {
            // typeid on the reference gives the type that was really thrown. The catch clause
            // alone would accept any derived type, so it could not show that "unknown error" stays
            // the base class.
            EXPECT_EQ(typeid(error), c.type) << c.code;
            EXPECT_EQ(error.code(), c.code);
            EXPECT_STREQ(error.what(), (std::string(c.code) + ": detail").c_str());
        }
    }
}

TEST(WebDriverErrors, ChromedriversNodeGoneAnswerIsAStaleElementAndOtherUnknownErrorsAreNot) {
    // The code is "unknown error" in every case, so the message alone decides whether the error
    // becomes a stale element.
    const struct {
        const char* message;
        bool stale;
    } cases[] = {
        {R"(unhandled inspector error: {"code":-32000,"message":"Node with given id does not belong to the document"})",
         true},
        {R"(unhandled inspector error: {"code":-32000,"message":"No node with given id found"})", true},
        {"Node is detached from document", true},
        {"cannot determine loading status", false},
        {"chrome not reachable", false},
    };
    for (const auto& c : cases) {
        try {
            // The stale type is caught first because it is also a WebDriverError, and the general
            // handler would otherwise take it.
            throw_webdriver_error("unknown error", c.message);
        } catch (const StaleElementReferenceError&) {
            EXPECT_TRUE(c.stale) << c.message;
        } catch (const WebDriverError& error) {
            EXPECT_FALSE(c.stale) << c.message;
            EXPECT_EQ(error.code(), "unknown error");
        }
    }
    // Only "unknown error" carries it; another code keeps its own kind.
    try {
        // The message is one that counts as stale above, so only the code can keep this error a
        // plain WebDriverError.
        throw_webdriver_error("no such window", "Node with given id does not belong to the document");
    } catch (const WebDriverError& error) {
        EXPECT_EQ(typeid(error), typeid(WebDriverError));
    }
}

TEST(WebDriverLocator, CssAndXpathPassThroughAndIdsMatchExactly) {
    EXPECT_EQ(webdriver_locator(By::css, "a.b > c"), Json::parse(R"({"using":"css selector","value":"a.b > c"})"));
    EXPECT_EQ(webdriver_locator(By::xpath, "//a[@x='1']"), Json::parse(R"({"using":"xpath","value":"//a[@x='1']"})"));
    // Ids become a quoted attribute selector in which quotes and backslashes get a backslash. A
    // line break becomes the hex escape \a, and the space after it ends the escape: without it,
    // the "b" of "break" would be read as another hex digit.
    const struct {
        std::string id;
        std::string css;
    } cases[] = {
        {"j_username", R"([id="j_username"])"},
        {"a.b:c [d]", R"([id="a.b:c [d]"])"},
        {R"(say "hi" \ there)", R"([id="say \"hi\" \\ there"])"},
        {"line\nbreak", "[id=\"line\\a break\"]"},
        {"σύνδεση", R"([id="σύνδεση"])"},
    };
    for (const auto& c : cases) EXPECT_EQ(webdriver_locator(By::id, c.id)["value"], c.css) << c.id;
}

TEST(WebDriverLocator, XpathLiteralsQuoteAnyLabel) {
    // XPath 1.0 has no escape for a quote inside a literal. Text without an apostrophe goes in
    // single quotes, text with only apostrophes goes in double quotes, and text with both is split
    // at each apostrophe and joined by concat. In the last case, "a''b" with its double quotes,
    // the two apostrophes become two pieces with no empty piece between them.
    const struct {
        std::string text;
        std::string literal;
    } cases[] = {
        {"Συνέχεια", "'Συνέχεια'"},
        {"", "''"},
        {"Pelora's", R"("Pelora's")"},
        {R"(say "hi")", R"('say "hi"')"},
        {R"(it's "new")", R"(concat('it',"'",'s "new"'))"},
        {R"('"')", R"(concat("'",'"',"'"))"},
        {R"("a''b")", R"(concat('"a',"'","'",'b"'))"},
    };
    for (const auto& c : cases) EXPECT_EQ(xpath_string_literal(c.text), c.literal) << c.text;
}

TEST(DriverPort, ReadFromWhatEachDriverPrints) {
    // Port 0 in the first line only asks the system for a free port. The port that counts is
    // 41235, from the later line that reports success.
    EXPECT_EQ(announced_driver_port("Starting ChromeDriver 156.0 on port 0\nOnly local connections are allowed.\n"
                                    "ChromeDriver was started successfully on port 41235.\n"),
              41235);
    EXPECT_EQ(announced_driver_port("Microsoft Edge WebDriver was started successfully on port 9515.\n"), 9515);
    EXPECT_EQ(announced_driver_port("1700000000000\tgeckodriver\tINFO\tListening on 127.0.0.1:4444\n"), 4444);
    // Output that has only the request for port 0 so far holds no answer yet, so the result is
    // nullopt and not 0.
    EXPECT_EQ(announced_driver_port("Starting ChromeDriver 156.0 on port 0\n"), std::nullopt);
    // 99999 is above 65535, the highest port number, so it is refused even though the wording
    // matches.
    EXPECT_EQ(announced_driver_port("was started successfully on port 99999."), std::nullopt);
    EXPECT_EQ(announced_driver_port(""), std::nullopt);
}

TEST(DriverLaunch, MissingOrFailingDriverIsAStartError) {
    DriverLaunch missing{"no-such-driver-for-pelora", {}, "goog", seconds(5)};
    EXPECT_THROW(RemoteWebDriver::start(missing, Json::object()), DriverStartError);

    // Here the driver is given by path, unlike the case before, which has only a name to go by.
    DriverLaunch absent{"chromedriver", "/nonexistent/chromedriver", "goog", seconds(5)};
    EXPECT_THROW(RemoteWebDriver::start(absent, Json::object()), DriverStartError);

    // A program that ends at once without announcing a port.
    DriverLaunch failing{"false", "/bin/false", "goog", seconds(5)};
    try {
        RemoteWebDriver::start(failing, Json::object());
        ADD_FAILURE() << "started";
    } catch (const DriverStartError& error) {
        // The message must say that the program ended, which tells this case from a driver that
        // runs but stays silent until the limit.
        EXPECT_NE(std::string(error.what()).find("ended at start"), std::string::npos) << error.what();
    }
}

TEST(DriverLaunch, SessionRequestNeverAnsweredIsAStartErrorAndLeavesNothing) {
    test::TemporaryDirectory scratch("hanging");
    const std::filesystem::path report = scratch / "report.txt";
    // The helper takes its report file from the arguments; the client passes only
    // --port=0, so a wrapper script adds it.
    test::write_file(scratch / "driver",
                     "#!/bin/sh\nexec '" PELORA_HANGING_DRIVER_HELPER "' '" + report.string() + "' \"$@\"\n");
    // The script is started as a program, so it needs the execute permission.
    std::filesystem::permissions(scratch / "driver", std::filesystem::perms::owner_all);
    // The helper reports itself ready on /status but holds POST /session for ten minutes, so it is
    // the two-second limit that has to end the start.
    DriverLaunch hanging{"chromedriver", scratch / "driver", "goog", seconds(2)};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(RemoteWebDriver::start(hanging, Json::object()), DriverStartError);
    // The bound leaves ample time for stopping the processes after the limit, yet stays far below
    // the helper's ten minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

    std::ifstream in(report);
    // Zero stands for a report that was never written or could not be read, and the fatal check
    // below then stops the test.
    long browser = 0;
    std::string temporary;
    in >> browser >> temporary;
    ASSERT_GT(browser, 0);
    EXPECT_FALSE(process_running(browser));
    // An empty path never exists, so without this check the next one would pass even if the driver
    // had been given no folder of its own.
    ASSERT_FALSE(temporary.empty());
    EXPECT_FALSE(std::filesystem::exists(temporary));  // the browser's profile went with it
}

TEST(DriverLaunch, DriversAreFoundOnPath) {
    test::TemporaryDirectory bin("bin");
    test::write_file(bin / "fake-driver", "#!/bin/sh\n");
    std::filesystem::permissions(bin / "fake-driver", std::filesystem::perms::owner_all);
    test::write_file(bin / "not-executable", "");
    // The value is copied into a string because setenv may invalidate the pointer that getenv
    // returned.
    const std::string old_path = std::getenv("PATH");
    // The search has to get past a folder that does not exist before it reaches the one with the
    // driver.
    setenv("PATH", ("/nonexistent:" + bin.path().string() + ":" + old_path).c_str(), 1);
    EXPECT_EQ(find_executable_on_path("fake-driver"), bin / "fake-driver");
    // The file is in a folder on PATH but was never given execute permission, so being there is
    // not enough.
    EXPECT_EQ(find_executable_on_path("not-executable"), std::nullopt);
    EXPECT_EQ(find_executable_on_path("no-such-program-for-pelora"), std::nullopt);

    // A folder name outside ASCII must come through the split of PATH unchanged.
    test::TemporaryDirectory greek("Οδηγοί");
    test::write_file(greek / "greek-driver", "#!/bin/sh\n");
    std::filesystem::permissions(greek / "greek-driver", std::filesystem::perms::owner_all);
    setenv("PATH", (greek.path().string() + ":" + old_path).c_str(), 1);
    EXPECT_EQ(find_executable_on_path("greek-driver"), greek / "greek-driver");
    setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
}  // namespace pelora
