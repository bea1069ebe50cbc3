// The page toolkit in real headless Chromium against the fixture pages.
#include <gtest/gtest.h>

#include <chrono>

#include "app/errors.h"
#include "automation/pelora_automation.h"
#include "browser_harness.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace {
using test::SharedBrowser;
using Clock = std::chrono::steady_clock;

// Tests compare the whole recorded list with this one line, so a missing or repeated report fails
// just as wrong wording does.
constexpr const char* COOKIE_STATUS = "Κλείσιμο ενημέρωσης cookies του Pelora…";

// GoogleTest builds a new fixture object for each test, so the recorded lines and the run start
// fresh, while the browser behind the driver reference comes from SharedBrowser. A test therefore
// has to open its page itself before it touches the driver.
class PageToolkit : public ::testing::Test {
protected:
    WebDriver& driver = SharedBrowser::driver();
    std::vector<std::string> lines;
    // The callback writes into lines through this. Members are built in declaration order and
    // destroyed in reverse, so lines has to stay above run to exist for as long as run can report.
    PeloraAutomation run{"/tmp/doc.pdf",
                         "",
                         "",
                         false,
                         "Chrome",
                         [this](const std::string& line) { lines.push_back(line); },
                         nullptr,
                         SharedBrowser::server().endpoints(),
                         test::short_timeouts()};

    void open(const std::string& path) { driver.get(SharedBrowser::server().url(path)); }
    // The expression is pasted between "return" and ";", so it must be a single JavaScript
    // expression and not a statement.
    Json page_value(const std::string& expression) { return driver.execute_script("return " + expression + ";"); }

    // Turns the outcome into text that can be compared. A step that succeeds yields "no error",
    // which no expected message equals, and an exception of another type passes through and fails
    // the test.
    std::string failure_of(const std::function<void()>& step) {
        try {
            step();
        } catch (const AutomationError& error) {
            return error.what();
        }
        return "no error";
    }
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST_F(PageToolkit, WaitUniqueTakesTheOneDisplayedMatchAtOnce) {
    open("/toolkit/unique.html");
    // A poll interval of 3 s is longer than the 1.5 s allowed below, so even one sleep before the
    // first look would fail the test.
    run.timeouts.poll_interval = seconds(3);
    const auto start = Clock::now();
    const WebElement found = run._wait_unique(driver, By::css, ".one", std::nullopt, "Ένα");
    EXPECT_LT(seconds_since(start), 1.5);  // found by the first evaluation, before any sleep
    EXPECT_EQ(found, driver.find_element(By::id, "shown"));
}

TEST_F(PageToolkit, WaitUniqueNamesTheCountOrTheAbsenceWhenItTimesOut) {
    open("/toolkit/unique.html");
    const auto start = Clock::now();
    // Two displayed matches may still become one, so the wait uses up its full 0.5 s before it
    // reports the count. No match at all gets the separate wording checked further down.
    EXPECT_EQ(failure_of([&] { run._wait_unique(driver, By::css, ".two", seconds(0.5), "Διπλό"); }),
              "Το στοιχείο «Διπλό» βρέθηκαν 2 αντί για ένα.");
    EXPECT_GE(seconds_since(start), 0.5);
    EXPECT_EQ(failure_of([&] { run._wait_unique(driver, By::id, "nowhere", seconds(0.3), "Πουθενά"); }),
              "Το στοιχείο «Πουθενά» δεν βρέθηκε.");
}

TEST_F(PageToolkit, ElementsThatWentStaleAreNotCounted) {
    open("/toolkit/unique.html");
    // Both handles are taken before the script removes one element, which leaves the first list
    // with a reference that the browser no longer knows. _visible has to drop it instead of
    // letting the stale error out.
    const auto both = driver.find_elements(By::css, ".leaving");
    ASSERT_EQ(both.size(), 2u);
    driver.execute_script("document.getElementById('leaving').remove();");
    const auto shown = _visible(both);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], driver.find_element(By::id, "staying"));

    // On a fresh page the duplicate leaves after 0.4 s: the wait then finds the one left.
    open("/toolkit/unique.html");
    const WebElement found = run._wait_unique(driver, By::css, ".leaving", seconds(3), "Μένει");
    EXPECT_EQ(found, driver.find_element(By::id, "staying"));
}

TEST_F(PageToolkit, ActionXpathMatchesWholeNormalizedLabelsOnly) {
    open("/toolkit/actions.html");
    const struct {
        const char* label;
        const char* id;  // nullptr: no action element
    } cases[] = {
        {"Συνέχεια στην επόμενη σελίδα", "spread"},  // text spread over line breaks and spaces
        {"Αποστολή", "submit"},                      // a submit input by its value, not the text input
        {"Έξοδος", "link-action"},
        {"Σύνδεση", nullptr},                        // only contained in a link's text, or not an action
        {"Συνέχεια", nullptr},
    };
    // find_elements gives an empty list when nothing matches, where find_element would throw, so
    // the labels without an action can be checked in the same loop.
    for (const auto& c : cases) {
        const auto found = driver.find_elements(By::xpath, PeloraAutomation::_action_xpath(c.label));
        if (c.id == nullptr) {
            EXPECT_TRUE(found.empty()) << c.label;
        } else {
            ASSERT_EQ(found.size(), 1u) << c.label;
            EXPECT_EQ(found[0].get_attribute("id"), c.id);
        }
    }
}

TEST_F(PageToolkit, ActionLabelsWithQuotesAndApostrophesAreFound) {
    open("/toolkit/actions.html");
    // XPath 1.0 has no escape inside a string literal. A label with one kind of quote can be
    // wrapped in the other kind, but the third and the last label hold both and cannot be written
    // as a single literal.
    const std::vector<std::string> labels = {"Pelora's", "Το \"νέο\" αρχείο", "Μην \"ξεχνάς\" τ' αρχεία", "'",
                                             "\"'\""};
    // The outer array is the argument list, so arguments[0] is the whole list of labels. Setting
    // textContent keeps the quotes as plain text, and the index in each id ties a button to its
    // label.
    driver.execute_script(R"JS(
      for (const [index, label] of arguments[0].entries()) {
        const button = document.createElement('button');
        button.id = 'quoted-' + index;
        button.textContent = label;
        document.body.appendChild(button);
      }
    )JS",
                          Json::array({labels}));
    for (std::size_t index = 0; index < labels.size(); ++index) {
        const auto found = driver.find_elements(By::xpath, PeloraAutomation::_action_xpath(labels[index]));
        ASSERT_EQ(found.size(), 1u) << labels[index];
        EXPECT_EQ(found[0].get_attribute("id"), "quoted-" + std::to_string(index)) << labels[index];
    }
}

TEST_F(PageToolkit, ClickInterceptedByTheCookieNoticeClosesItAndClicksNatively) {
    open("/toolkit/cookie_overlay.html");
    run._click(driver, driver.find_element(By::id, "target"));
    EXPECT_EQ(lines, std::vector<std::string>{COOKIE_STATUS});
    // Exactly one entry shows that the click was repeated natively after the notice closed and
    // that the script fallback did not run as well.
    EXPECT_EQ(page_value("window.clicks"), Json::array({"native"}));
    EXPECT_EQ(page_value("window.noticeClicks"), 1);
}

TEST_F(PageToolkit, ClickInterceptedByAnotherOverlayEndsInAScriptClick) {
    open("/toolkit/other_overlay.html");
    const auto start = Clock::now();
    // No cookie notice exists on this page, so the search for it ends without a status line and
    // the script click is what remains.
    run._click(driver, driver.find_element(By::id, "target"));
    EXPECT_GE(seconds_since(start), 0.5);  // the cookie notice was looked for first
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(page_value("window.clicks"), Json::array({"script"}));

    // An element that cannot be clicked natively at all goes straight to the script.
    run._click(driver, driver.find_element(By::id, "zero"));
    EXPECT_EQ(page_value("window.zeroClicks"), 1);
}

TEST_F(PageToolkit, ClickActionOnAButtonThePageKeepsReplacingFailsOnceTheStepsLimitHasPassed) {
    // Every scroll draws the button anew: each try is found again and goes stale again.
    open("/toolkit/replaced_button.html");
    const auto start = Clock::now();
    // Tries on a stale button are limited by time, not by a count, and running out of time gives
    // its own message instead of the one for an element that was not found.
    EXPECT_EQ(failure_of([&] { run._click_action(driver, "Συνέχεια"); }),
              "Το κουμπί «Συνέχεια» ανανεωνόταν συνεχώς από τη σελίδα.");
    EXPECT_GE(seconds_since(start), 1.5);                  // the default limit of these tests
    EXPECT_GE(page_value("window.renders").get<int>(), 4);  // the first render and one per try
}

TEST_F(PageToolkit, ClickActionWaitTimeoutIsNotRetried) {
    open("/toolkit/actions.html");
    const auto start = Clock::now();
    // A button that never appears ends the call after a single wait of 0.6 s. Only a button that
    // was found and then went stale is worth another try.
    EXPECT_EQ(failure_of([&] { run._click_action(driver, "Ανύπαρκτο", seconds(0.6)); }),
              "Το στοιχείο «Ανύπαρκτο» δεν βρέθηκε.");
    EXPECT_LT(seconds_since(start), 1.7);  // three attempts would take at least 1.8 s
}

TEST_F(PageToolkit, ClickActionOnTheNoticeLabelDoesNotLookForTheNoticeFirst) {
    open("/toolkit/cookie_overlay.html");
    // The label asked for is the notice's own button. Closing the notice first would record a
    // status line and take away the very button to be clicked.
    run._click_action(driver, COOKIE_NOTICE_LABEL);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(page_value("window.noticeClicks"), 1);
}

TEST_F(PageToolkit, ClickActionClosesTheNoticeFirstAndWaitsForTheNextPage) {
    open("/toolkit/transition.html");
    // The button removes its parent, so one click makes the whole notice disappear and the run can
    // see that it closed.
    driver.execute_script(
        "const notice = document.createElement('div');"
        "notice.innerHTML = '<button onclick=\"this.parentNode.remove()\">Ενημερώθηκα</button>';"
        "document.body.appendChild(notice);");
    // The last argument asks for a wait until the page changes. Without it the address read below
    // could still be that of the old page.
    run._click_action(driver, "Επόμενη", std::nullopt, true);
    EXPECT_EQ(lines, std::vector<std::string>{COOKIE_STATUS});
    EXPECT_EQ(driver.current_url(), SharedBrowser::server().url("/toolkit/target.html"));
}

TEST_F(PageToolkit, TransitionWaitSeesAHiddenButtonAsAChange) {
    open("/toolkit/transition.html");
    // The button stays in the document and only stops being displayed. If that did not count as a
    // change, the line about a slow page would be recorded.
    run._click_action(driver, "Κρύβομαι", std::nullopt, true);
    EXPECT_TRUE(lines.empty());
}

TEST_F(PageToolkit, TransitionWaitWithoutChangeGivesOneStatusLineAndNoError) {
    open("/toolkit/transition.html");
    const auto start = Clock::now();
    // A page that does not change is no failure: the call waits out its limit, reports once and
    // returns normally. The single entry in stayClicks shows that the click was not repeated
    // meanwhile.
    run._click_action(driver, "Μένω", std::nullopt, true);
    EXPECT_GE(seconds_since(start), 0.8);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Η σελίδα καθυστέρησε μετά το «Μένω». Συνεχίζεται ο έλεγχος της επόμενης σελίδας…"});
    EXPECT_EQ(page_value("window.stayClicks"), 1);
}

TEST_F(PageToolkit, NoNoticeWithoutWaitingIsFalseAtOnce) {
    open("/toolkit/transition.html");
    const auto start = Clock::now();
    // Without a duration the page is checked and the answer is false straight away. With one,
    // running out of time also gives false and not an exception.
    EXPECT_FALSE(run._dismiss_cookie_notice(driver));
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_FALSE(run._dismiss_cookie_notice(driver, seconds(0.3)));
    EXPECT_TRUE(lines.empty());
}

TEST_F(PageToolkit, NoticeThatAppearsLateIsWaitedFor) {
    open("/toolkit/transition.html");
    // The notice comes after 200 ms, well inside the 2 s wait. It is an input whose value has
    // spaces around the label, so it matches only through the value and only after the spaces are
    // trimmed.
    driver.execute_script(
        "setTimeout(() => { const b = document.createElement('input'); b.type = 'button';"
        "b.value = ' Ενημερώθηκα '; b.onclick = () => b.remove(); document.body.appendChild(b); }, 200);");
    EXPECT_TRUE(run._dismiss_cookie_notice(driver, seconds(2)));
    EXPECT_EQ(lines, std::vector<std::string>{COOKIE_STATUS});
}

TEST_F(PageToolkit, NoticeThatNeverClosesGivesItsMessage) {
    open("/toolkit/stuck_notice.html");
    // The status line is recorded before the outcome is known, so it is there even though closing
    // fails.
    EXPECT_EQ(failure_of([&] { run._dismiss_cookie_notice(driver); }), "Η ενημέρωση cookies του Pelora δεν έκλεισε.");
    EXPECT_EQ(lines, std::vector<std::string>{COOKIE_STATUS});
}

}  // namespace
}  // namespace pelora
