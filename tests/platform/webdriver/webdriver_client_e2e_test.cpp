// The WebDriver client against real headless Chromium and the fixture pages.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <thread>

#include "browser_harness.h"
#include "isolated_home.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace {
using test::SharedBrowser;

// One browser is shared by these tests, so a page left open or a limit left changed carries over
// to the next test. A test that needs a page opens it itself, and one that changes a limit sets it
// again before it ends.
class WebDriverClient : public ::testing::Test {
protected:
    WebDriver& driver = SharedBrowser::driver();
    void open(const std::string& path) { driver.get(SharedBrowser::server().url(path)); }
};

TEST_F(WebDriverClient, FindsByCssXpathAndExactIdInTheDocumentAndBelowAnElement) {
    open("/client/elements.html");
    EXPECT_EQ(driver.find_elements(By::css, ".item").size(), 3u);
    EXPECT_EQ(driver.find_elements(By::xpath, "//p[@class='item']").size(), 3u);
    const WebElement box = driver.find_element(By::id, "box");
    // The document holds three .item elements and only two lie below the box, so a search that
    // ignored its starting element would show up here as 3.
    const auto inside = box.find_elements(By::css, ".item");
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(inside[1].text(), "δύο");
    // The leading dot keeps the XPath relative to the box. An expression starting with // would
    // search from the document root even when it is sent for an element.
    EXPECT_EQ(box.find_element(By::xpath, "./p[1]").text(), "ένα");

    // Spaces, quotes, a backslash, a colon and a dot would all break a plain #id selector. By::id
    // is sent as an attribute selector with the id quoted and escaped, so such ids work as they
    // are.
    EXPECT_EQ(driver.find_element(By::id, R"(odd "id" \ with:colon.dot [x])").text(), "παράξενο");
    EXPECT_EQ(driver.find_element(By::id, "σύνδεση").text(), "ελληνικό");
    EXPECT_TRUE(driver.find_elements(By::id, "odd").empty());  // ids match whole, never in part

    EXPECT_TRUE(driver.find_elements(By::css, ".missing").empty());
    // No match is an empty list for find_elements but an exception for find_element. The next
    // check uses #link, which exists in the document but not below the box, so it must fail as
    // well.
    EXPECT_THROW(driver.find_element(By::css, ".missing"), NoSuchElementError);
    EXPECT_THROW(box.find_element(By::css, "#link"), NoSuchElementError);
}

TEST_F(WebDriverClient, ElementQueriesReadLivePropertiesAndMarkupAttributes) {
    open("/client/elements.html");
    EXPECT_FALSE(driver.find_element(By::id, "hidden-button").is_displayed());
    EXPECT_TRUE(driver.find_element(By::css, ".below").is_displayed());  // below the fold still counts
    EXPECT_FALSE(driver.find_element(By::id, "disabled").is_enabled());
    EXPECT_TRUE(driver.find_element(By::id, "name").is_enabled());
    EXPECT_TRUE(driver.find_element(By::id, "checked").is_selected());
    EXPECT_FALSE(driver.find_element(By::id, "unchecked").is_selected());
    EXPECT_EQ(driver.find_element(By::id, "spaced").text(), "πολλά κενά εδώ");

    const WebElement link = driver.find_element(By::id, "link");
    // The property is the live DOM value, which the browser resolves to a full address. The
    // attribute is the text written in the markup, here just "target.html".
    EXPECT_EQ(link.get_property_text("href"), SharedBrowser::server().url("/client/target.html"));
    EXPECT_EQ(link.get_attribute("href"), "target.html");
    EXPECT_EQ(link.get_property_text("textContent"), "Σύνδεσμος");
    EXPECT_EQ(link.get_property_text("innerText"), "Σύνδεσμος");
    EXPECT_EQ(driver.find_element(By::id, "name-label").get_attribute("for"), "name");
    // An attribute that is absent gives nullopt, which callers can tell from one that is present
    // but empty.
    EXPECT_EQ(link.get_attribute("data-missing"), std::nullopt);

    const WebElement name = driver.find_element(By::id, "name");
    // Typing adds to what the field holds: "αρχική" followed by " και νέα" gives "αρχική και νέα".
    name.send_keys(" και νέα");
    EXPECT_EQ(name.get_property_text("value"), "αρχική και νέα");
    EXPECT_EQ(name.get_attribute("value"), "αρχική");  // the markup keeps its value
}

TEST_F(WebDriverClient, ReferenceIdentityTellsTheSameElementApart) {
    open("/client/elements.html");
    const WebElement first = driver.find_element(By::id, "link");
    const WebElement again = driver.find_element(By::css, "a#link");
    const WebElement other = driver.find_element(By::id, "name");
    // Two lookups with different locators return the same element reference, and equality of
    // WebElement rests on that.
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // A DOM node returned by a script arrives as a JSON element reference. element_from turns it
    // back into a WebElement and can come back empty, so it is checked before it is dereferenced.
    const auto from_script = driver.element_from(driver.execute_script("return document.getElementById('link');"));
    ASSERT_TRUE(from_script);
    EXPECT_EQ(*from_script, first);
}

TEST_F(WebDriverClient, SendKeysTypesSelectsAllDeletesAndChoosesFiles) {
    open("/client/elements.html");
    const WebElement name = driver.find_element(By::id, "name");
    name.clear();
    EXPECT_EQ(name.get_property_text("value"), "");
    name.send_keys("Παπαδόπουλος");
    EXPECT_EQ(name.get_property_text("value"), "Παπαδόπουλος");
    // Control stays down for the keys that follow it, so "a" selects all the text. KEY_NULL
    // releases it, and only then does Backspace arrive as a plain key that deletes the selection.
    name.send_keys(std::string(KEY_CONTROL) + "a" + KEY_NULL + KEY_BACKSPACE);
    EXPECT_EQ(name.get_property_text("value"), "");

    test::TemporaryDirectory folder("upload");
    test::write_file(folder / "έγγραφο.pdf", "%PDF-1.4\n");
    const WebElement file = driver.find_element(By::id, "file");
    // For a file input the typed text is the path of the file to choose. The page sees only the
    // file name, which is what the script reads back.
    file.send_keys((folder / "έγγραφο.pdf").string());
    EXPECT_EQ(driver.execute_script("return arguments[0].files[0].name;", Json::array({file})), "έγγραφο.pdf");
    try {
        file.send_keys((folder / "missing.pdf").string());
        // ADD_FAILURE records the failure without throwing, so a call that wrongly succeeds is
        // reported here and never reaches the catch block.
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const WebDriverError& error) {
        EXPECT_EQ(error.code(), "invalid argument");
    }
}

TEST_F(WebDriverClient, ClicksReportInterceptionAndElementsThatCannotBeClicked) {
    open("/client/elements.html");
    try {
        driver.find_element(By::id, "covered").click();
        ADD_FAILURE() << "the covered button was clicked";
    } catch (const ElementClickInterceptedError& error) {
        EXPECT_NE(std::string(error.what()).find("cover"), std::string::npos) << error.what();
    }
    // A hidden button has no place to click, which is a different error from a visible one that
    // another element covers.
    EXPECT_THROW(driver.find_element(By::id, "hidden-button").click(), ElementNotInteractableError);

    // There is no wait between the click and the next line: the navigation that the link starts
    // must already show in current_url.
    driver.find_element(By::id, "link").click();
    EXPECT_EQ(driver.current_url(), SharedBrowser::server().url("/client/target.html"));
}

TEST_F(WebDriverClient, ScriptsTakeAndReturnElementsMapsAndNull) {
    open("/client/elements.html");
    const WebElement box = driver.find_element(By::id, "box");
    // A WebElement placed in the JSON arguments reaches the script as the DOM node itself, so its
    // id can be read: "box" + "!" gives "box!".
    EXPECT_EQ(driver.execute_script("return arguments[0].id + arguments[1];", Json::array({box, "!"})), "box!");
    const auto items = driver.elements_from(driver.execute_script("return document.querySelectorAll('.item');"));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].text(), "τρία");
    const Json map = driver.execute_script("return {count: 2, label: 'Ενημερώθηκα', nested: {ok: true}};");
    ASSERT_TRUE(map.is_object());
    EXPECT_EQ(map["count"], 2);
    EXPECT_EQ(map["label"], "Ενημερώθηκα");
    EXPECT_EQ(map["nested"]["ok"], true);
    EXPECT_TRUE(driver.execute_script("return null;").is_null());
    // A script without a return statement yields undefined, which JSON cannot hold, so it comes
    // back as null.
    EXPECT_TRUE(driver.execute_script("document.title = 'x';").is_null());
    // A returned promise is awaited by the driver, and the caller gets the settled value 7.
    EXPECT_EQ(driver.execute_script("return Promise.resolve(7);"), 7);
    try {
        driver.execute_script("throw new Error('broken page');");
        ADD_FAILURE() << "no error";
    } catch (const WebDriverError& error) {
        EXPECT_EQ(error.code(), "javascript error");
    }
}

TEST_F(WebDriverClient, ScriptResultsWithAnErrorMemberAreResultsNotDriverErrors) {
    // A page script's own failure report (the direct download's) comes back as a
    // map from both kinds of script; only an HTTP error status is a driver error.
    open("/client/elements.html");
    const Json sync = driver.execute_script("return {ok: false, error: 'Error: HTTP 503'};");
    ASSERT_TRUE(sync.is_object());
    EXPECT_EQ(sync["ok"], false);
    EXPECT_EQ(sync["error"], "Error: HTTP 503");
    const Json async = driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; setTimeout(() => done({ok: false, error: 'FileReader'}), 10);");
    ASSERT_TRUE(async.is_object());
    EXPECT_EQ(async["error"], "FileReader");
    // This map has the same error and message members as a W3C error body. A client that judged by
    // the members would throw NoSuchElementError instead of returning the value.
    const Json w3c_shaped = driver.execute_script("return {error: 'no such element', message: 'looks like one'};");
    EXPECT_EQ(w3c_shaped["error"], "no such element");
}

TEST_F(WebDriverClient, AsynchronousScriptsReportThroughTheCallbackWithinTheScriptLimit) {
    open("/client/elements.html");
    // The limit belongs to the shared session, so it is kept here and put back at the end.
    const Duration original = driver.script_timeout();
    driver.set_script_timeout(seconds(0.5));
    EXPECT_EQ(driver.script_timeout(), seconds(0.5));
    // The driver appends its callback after the caller's arguments, so here arguments[0] is the
    // box and arguments[1] the callback. The arrow function has no arguments of its own and still
    // sees the outer ones. Its 50 ms delay fits well within the half-second limit.
    const Json value = driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; setTimeout(() => done({id: arguments[0].id}), 50);",
        Json::array({driver.find_element(By::id, "box")}));
    EXPECT_EQ(value["id"], "box");
    EXPECT_THROW(driver.execute_async_script("/* never calls back */"), TimeoutError);
    driver.set_script_timeout(original);
}

TEST_F(WebDriverClient, NavigationPastThePageLoadLimitIsATimeout) {
    driver.set_page_load_timeout(seconds(0.5));
    // The page's script blocks its load event for two seconds.
    EXPECT_THROW(open("/client/slow_load.html"), TimeoutError);
    // The limit must be raised before the next page is opened. That page loading normally shows
    // that a timed-out navigation leaves the session usable.
    driver.set_page_load_timeout(seconds(15));
    open("/client/target.html");
    EXPECT_EQ(driver.find_element(By::id, "target").text(), "στόχος");
}

TEST_F(WebDriverClient, DevToolsCommandsPassThroughAndRefusalsAreWebDriverErrors) {
    test::TemporaryDirectory folder("cdp");
    const Json accepted = driver.execute_cdp_cmd(
        "Page.setDownloadBehavior", Json{{"behavior", "allow"}, {"downloadPath", folder.path().string()}});
    EXPECT_TRUE(accepted.is_object());
    open("/client/elements.html");
    // DOM.querySelector needs a node id to search from, and node ids belong to the current
    // document, so the page is opened first and its root is fetched next.
    const Json document = driver.execute_cdp_cmd("DOM.getDocument", Json::object());
    const Json found = driver.execute_cdp_cmd(
        "DOM.querySelector", Json{{"nodeId", document["root"]["nodeId"]}, {"selector", "#file"}});
    // DevTools answers a selector without a match with node id 0, so a positive id means the file
    // input was found.
    EXPECT_GT(found["nodeId"].get<int>(), 0);
    EXPECT_THROW(driver.execute_cdp_cmd("Nothing.doesNotExist", Json::object()), WebDriverError);
}

TEST_F(WebDriverClient, CapabilitiesNameTheBrowserAndItsProcess) {
    EXPECT_EQ(driver.browser_name(), "chrome");
    // A missing capability falls back to 0 and fails the comparison, rather than throwing.
    EXPECT_GT(driver.capabilities().value("goog:processID", 0L), 0);
}

}  // namespace
}  // namespace pelora
