/*
 * Exercises the automation without a real browser: its defaults, its session folder, the rule for
 * typing credentials, and what happens when a browser cannot start. A helper builds most runs with
 * a recorder for the status lines, and a mocked or fake driver is handed to the methods that talk
 * to a page. The tests share the download directory on disk, so they check it for leftover session
 * folders, and the one that puts a file in its place removes that file again.
 */
#include "automation/pelora_automation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "app/errors.h"
#include "app/paths.h"
#include "automation/folder_fault.h"
#include "fake_webdriver.h"
#include "isolated_home.h"
#include "platform/drivers/browser_start_error.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;
using ::testing::_;
using ::testing::Return;
using ::testing::Throw;

// A client whose DevTools answers a test decides.
class ScriptedDevTools : public WebDriver {
public:
    // A mocked call without an expectation does not fail a test: gmock prints a warning and
    // returns the default of the return type. Calls that must not happen need an explicit
    // Times(0).
    MOCK_METHOD(void, set_page_load_timeout, (Duration), (override));
    MOCK_METHOD(Duration, script_timeout, (), (override));
    MOCK_METHOD(void, set_script_timeout, (Duration), (override));
    MOCK_METHOD(void, get, (const std::string&), (override));
    MOCK_METHOD(std::string, current_url, (), (override));
    MOCK_METHOD(std::vector<WebElement>, find_elements, (By, const std::string&), (override));
    MOCK_METHOD(WebElement, find_element, (By, const std::string&), (override));
    MOCK_METHOD(std::vector<WebElement>, find_child_elements, (const std::string&, By, const std::string&),
                (override));
    MOCK_METHOD(WebElement, find_child_element, (const std::string&, By, const std::string&), (override));
    MOCK_METHOD(bool, element_displayed, (const std::string&), (override));
    MOCK_METHOD(bool, element_enabled, (const std::string&), (override));
    MOCK_METHOD(bool, element_selected, (const std::string&), (override));
    MOCK_METHOD(std::string, element_text, (const std::string&), (override));
    MOCK_METHOD(std::optional<std::string>, element_attribute, (const std::string&, const std::string&),
                (override));
    MOCK_METHOD(Json, element_property, (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, element_click, (const std::string&), (override));
    MOCK_METHOD(void, element_clear, (const std::string&), (override));
    MOCK_METHOD(void, element_send_keys, (const std::string&, std::string_view), (override));
    MOCK_METHOD(Json, execute_script, (const std::string&, const Json&), (override));
    MOCK_METHOD(Json, execute_async_script, (const std::string&, const Json&), (override));
    MOCK_METHOD(Json, execute_cdp_cmd, (const std::string&, const Json&), (override));
    // gmock has no built-in default for a returned reference, so a test whose path reads the
    // capabilities must set an action for this method first.
    MOCK_METHOD(const Json&, capabilities, (), (const, override));
    MOCK_METHOD(void, quit, (), (override));
};

// The callback keeps a pointer to this object, so a recorder must be declared before the run that
// uses it and must not be moved while that run can still report.
struct Recorder {
    std::vector<std::string> lines;
    StatusCallback callback() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// Credentials are present and filling them in is switched on. Timeouts keep their defaults, so a
// test that waits shortens them on the returned object.
PeloraAutomation automation(const std::string& browser, Recorder& recorder,
                            BrowserLaunchSettings settings = {}) {
    return PeloraAutomation("/tmp/doc.pdf", "user", "secret", true, browser, recorder.callback(), nullptr,
                            default_service_endpoints(), Timeouts{}, std::move(settings));
}

std::vector<fs::path> session_folders() {
    std::vector<fs::path> found;
    // directory_iterator throws on a missing path, and the download directory need not exist
    // before a browser is opened, so a missing one counts as having no session folders.
    if (!fs::exists(DOWNLOAD_DIRECTORY())) return found;
    for (const auto& entry : fs::directory_iterator(DOWNLOAD_DIRECTORY())) {
        if (entry.path().filename().string().starts_with(SESSION_DOWNLOAD_PREFIX))
            found.push_back(entry.path());
    }
    return found;
}

TEST(PeloraAutomation, ConstructorStoresTheFieldsAndStartsWithoutBrowserOrFolder) {
    Recorder recorder;
    // Endpoints and timeouts are left out here, which makes the values checked below, 45 s and 60
    // s among them, the defaults of the constructor.
    const PeloraAutomation run("/tmp/doc.pdf", "user", "secret", false, "Chrome", recorder.callback(),
                               nullptr);
    EXPECT_EQ(run.pdf_path, "/tmp/doc.pdf");
    EXPECT_EQ(run.username, "user");
    EXPECT_EQ(run.password, "secret");
    EXPECT_FALSE(run.fill_credentials);
    EXPECT_EQ(run.browser_name, "Chrome");
    EXPECT_EQ(run.driver, nullptr);
    EXPECT_TRUE(run.session_download_directory.empty());
    EXPECT_EQ(run.timeouts.default_timeout, seconds(45));
    EXPECT_EQ(run.timeouts.page_load, seconds(60));
    EXPECT_EQ(run.endpoints.START_URL(), default_service_endpoints().START_URL());
}

TEST(PeloraAutomation, ActionXpathMatchesButtonsLinksAndSubmitInputsByExactLabel) {
    // The label is compared with both the text and the value attribute because an input has no
    // text of its own. normalize-space trims the ends and joins runs of blanks, and the equals
    // sign keeps partial labels out.
    EXPECT_EQ(PeloraAutomation::_action_xpath("Συνέχεια"),
              "//*[self::button or self::a or (self::input and (@type='submit' or @type='button'))]"
              "[normalize-space(.)='Συνέχεια' or normalize-space(@value)='Συνέχεια']");
}

TEST(PeloraAutomation, ActiveDownloadFolderIsTheSessionFolderWhileOneIsSet) {
    Recorder recorder;
    auto run = automation("Chrome", recorder);
    EXPECT_EQ(run._active_download_directory(), DOWNLOAD_DIRECTORY());
    run._cleanup_session_download_directory();  // nothing set: nothing happens

    test::TemporaryDirectory parent("session");
    run.session_download_directory = parent / ".pelora-session-x";
    // A file inside a subfolder makes the session folder non-empty, so the cleanup has to delete
    // recursively.
    test::write_file(run.session_download_directory / "nested" / "file.crdownload", "partial");
    EXPECT_EQ(run._active_download_directory(), run.session_download_directory);
    // The path is copied because the cleanup empties the member, and the test still needs it to
    // look at the disk.
    const fs::path folder = run.session_download_directory;
    run._cleanup_session_download_directory();
    EXPECT_TRUE(run.session_download_directory.empty());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(run._active_download_directory(), DOWNLOAD_DIRECTORY());

    // This folder was never created. The member must be cleared all the same, or later downloads
    // would be expected in a folder that does not exist.
    run.session_download_directory = parent / "already-gone";
    run._cleanup_session_download_directory();  // deletion errors are ignored
    EXPECT_TRUE(run.session_download_directory.empty());
}

TEST(PeloraAutomation, CredentialsAreTypedOnlyIntoAPageThatCannotBeOverheard) {
    // A sign-in page over plain http to another machine gets no password;
    // http on this machine (a local copy of the services) and https do.
    for (const auto& [url, typed] :
         std::vector<std::pair<std::string, bool>>{{"http://login.taxisnet.example/oauth", false},
                                                   {"http://127.0.0.1.example/login", false},
                                                   {"https://login.taxisnet.example/oauth", true},
                                                   {"http://127.0.0.1:8080/login", true}}) {
        Recorder recorder;
        auto run = automation("Chrome", recorder);
        // The form never goes away in this test, so the accepted addresses run into these waits.
        // Short limits keep each case brief.
        run.timeouts.transition_timeout = seconds(0.2);
        run.timeouts.transition_poll = seconds(0.05);
        run.timeouts.sign_in_refusal = seconds(0.1);
        ScriptedDevTools driver;
        // Any search finds the same displayed field, so both credential fields are present at once
        // and the form still seems to be there after the sign-in button is clicked.
        EXPECT_CALL(driver, find_elements(_, _))
            .WillRepeatedly(Return(std::vector<WebElement>{WebElement(driver, "field")}));
        EXPECT_CALL(driver, element_displayed(_)).WillRepeatedly(Return(true));
        EXPECT_CALL(driver, current_url()).WillRepeatedly(Return(url));
        // Two calls stand for the user name and the password. For a refused address the count is
        // zero, so even clearing a field fails the test. The counts are verified when the mock is
        // destroyed at the end of each round.
        EXPECT_CALL(driver, element_clear(_)).Times(typed ? 2 : 0);
        EXPECT_CALL(driver, element_send_keys(_, _)).Times(typed ? 2 : 0);
        EXPECT_CALL(driver, execute_script(_, _)).WillRepeatedly(Return(Json()));
        EXPECT_CALL(driver, element_click(_)).WillRepeatedly(Return());
        try {
            run._authenticate(driver);
            ADD_FAILURE() << url;
        } catch (const AutomationError& error) {
            // This page keeps its sign-in form after "Σύνδεση": typed credentials count as refused.
            const std::string expected = typed ? "Η σύνδεση στο Taxisnet απέτυχε" : "(https)";
            // Both kinds of address end in an AutomationError, so only the message tells a refusal
            // to type from a sign-in that was tried and failed.
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << url << error.what();
        }
    }
}

TEST(PeloraAutomation, UnsupportedBrowserIsRefusedBeforeAnyFolderIsMade) {
    Recorder recorder;
    auto run = automation("Opera", recorder);
    try {
        run._open_browser();
        ADD_FAILURE() << "opened";
    } catch (const AutomationError& error) {
        EXPECT_STREQ(error.what(), "Δεν επιλέχθηκε υποστηριζόμενος browser.");
    }
    // The browser name is checked before anything else happens, which leaves no folder, no status
    // line and no driver to undo.
    EXPECT_TRUE(session_folders().empty());
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_EQ(run.driver, nullptr);
}

TEST(PeloraAutomation, BrowserThatCannotStartLeavesNoSessionFolder) {
    struct Case {
        const char* browser;
        const char* status;
    };
    const Case cases[] = {
        {"Chrome", "Άνοιγμα ιδιωτικού παραθύρου Chrome…"},
        {"Microsoft Edge", "Άνοιγμα παραθύρου InPrivate του Microsoft Edge…"},
        {"Firefox", "Άνοιγμα ιδιωτικού παραθύρου Firefox…"},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        BrowserLaunchSettings settings;
        // The driver path does not exist, so the start fails after the status line was sent and
        // the session folder is due. This reaches the path that has to clean up.
        settings.driver_executable = "/nonexistent/driver";
        auto run = automation(c.browser, recorder, settings);
        EXPECT_THROW(run._open_browser(), BrowserStartError) << c.browser;
        EXPECT_EQ(recorder.lines, std::vector<std::string>{c.status});
        // Only the session folder is taken back. The download directory above it stays, and the
        // member is emptied so that it does not point to a deleted folder.
        EXPECT_TRUE(fs::is_directory(DOWNLOAD_DIRECTORY()));
        EXPECT_TRUE(session_folders().empty()) << c.browser;
        EXPECT_TRUE(run.session_download_directory.empty());
        EXPECT_EQ(run.driver, nullptr);
    }
}

TEST(PeloraAutomation, ADownloadFolderThatCannotBeMadeIsNamedBeforeAnyBrowserOpens) {
    // A file where the download folder belongs: no folder, no browser, and the message names the folder.
    std::error_code ignored;
    // An earlier test may have left a real directory here, and a file cannot be written over a
    // directory. The error code overload keeps a missing path from throwing.
    fs::remove_all(DOWNLOAD_DIRECTORY(), ignored);
    // An output stream creates the file but not the directories above it.
    fs::create_directories(DOWNLOAD_DIRECTORY().parent_path());
    { std::ofstream(DOWNLOAD_DIRECTORY()) << "not a folder"; }
    Recorder recorder;
    auto run = automation("Chrome", recorder);
    // Stays empty if nothing is thrown, so the comparison below then fails.
    std::string message;
    try {
        run._open_browser();
    } catch (const AutomationError& error) {
        message = error.what();
    }
    // The file goes before any check is made, so that later tests can create the directory again
    // whatever the result here.
    fs::remove(DOWNLOAD_DIRECTORY(), ignored);
    EXPECT_EQ(message, "Ο φάκελος «" + DOWNLOAD_DIRECTORY().string() +
                           "» δεν είναι πλέον διαθέσιμος. Αν ήταν σε USB, συνδέστε το ξανά.");
    EXPECT_EQ(message.find("έμεινε ανοιχτός"), std::string::npos);
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_EQ(run.driver, nullptr);

    // The message is built from the path and the error code alone, so this folder need not exist.
    // Denied permission and a read-only file system share one wording, a vanished device gets the
    // advice about the USB drive, and a full disk gets the general wording.
    const fs::path folder = "/media/usb/Λήψεις";
    EXPECT_EQ(folder_fault_message(folder, std::make_error_code(std::errc::permission_denied)),
              "Δεν επιτρέπεται η εγγραφή στον φάκελο «/media/usb/Λήψεις».");
    EXPECT_EQ(folder_fault_message(folder, std::make_error_code(std::errc::read_only_file_system)),
              "Δεν επιτρέπεται η εγγραφή στον φάκελο «/media/usb/Λήψεις».");
    EXPECT_EQ(folder_fault_message(folder, std::make_error_code(std::errc::no_such_device)),
              "Ο φάκελος «/media/usb/Λήψεις» δεν είναι πλέον διαθέσιμος. Αν ήταν σε USB, συνδέστε το ξανά.");
    EXPECT_EQ(folder_fault_message(folder, std::make_error_code(std::errc::no_space_on_device)),
              "Δεν ήταν δυνατή η εγγραφή στον φάκελο «/media/usb/Λήψεις».");
}

// Chromium accepts both commands (tested in the real browser); a refusal must be scripted.
TEST(PeloraAutomation, DevToolsDownloadSetupReportsOnlyWhenBothCommandsAreRefused) {
    // One accepted command is enough for downloads to be set up, so the two mixed cases expect no
    // line. Only the case with both refused expects the message, which also names the browser.
    const struct {
        const char* browser;
        bool browser_command_accepted;
        bool page_command_accepted;
        std::vector<std::string> lines;
    } cases[] = {
        {"Microsoft Edge",
         false,
         false,
         {"Ο Microsoft Edge δεν δέχτηκε την αρχική ρύθμιση λήψεων. Θα χρησιμοποιηθεί η απευθείας ασφαλής "
          "λήψη "
          "του PDF."}},
        {"Chrome", false, true, {}},
        {"Chrome", true, false, {}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        auto run = automation(c.browser, recorder);
        test::TemporaryDirectory folder("session");
        run.session_download_directory = folder.path();
        const std::string path = folder.path().string();
        ScriptedDevTools browser;
        // Return and Throw give objects of different types, and a conditional expression needs one
        // common type. The first branch is therefore turned into an Action explicitly, and the
        // second converts to it.
        auto answer = [](bool accepted) {
            return accepted ? ::testing::Action<Json(const std::string&, const Json&)>(Return(Json::object()))
                            : Throw(WebDriverError("unknown error", "{\"code\":-32000}"));
        };
        // Each command is expected exactly once with exactly these parameters, so the page command
        // must be sent even when the browser command was accepted. Only the browser command
        // carries eventsEnabled.
        EXPECT_CALL(browser, execute_cdp_cmd("Browser.setDownloadBehavior", Json{{"behavior", "allow"},
                                                                                 {"downloadPath", path},
                                                                                 {"eventsEnabled", true}}))
            .WillOnce(answer(c.browser_command_accepted));
        EXPECT_CALL(browser, execute_cdp_cmd("Page.setDownloadBehavior",
                                             Json{{"behavior", "allow"}, {"downloadPath", path}}))
            .WillOnce(answer(c.page_command_accepted));
        run._configure_chrome_downloads(browser);
        EXPECT_EQ(recorder.lines, c.lines)
            << c.browser << c.browser_command_accepted << c.page_command_accepted;
    }
}

TEST(PeloraAutomation, CookieNoticeSearchPassesALostDriverAtOnce) {
    Recorder recorder;
    auto run = automation("Chrome", recorder);
    auto session = test::start_fake_session();
    // Shows that the fake driver answers and that the missing notice gives false, so the exception
    // further down can only come from the lost process.
    EXPECT_FALSE(run._dismiss_cookie_notice(*session));  // a live driver without a notice

    ::kill(static_cast<pid_t>(session->driver_process_id()), SIGKILL);
    const auto start = std::chrono::steady_clock::now();
    // The search treats a missing notice as a normal answer, but a lost connection must not be
    // taken for one. If it were, the call would poll for the full 15 s; the limit of 5 s leaves
    // room for a slow machine.
    EXPECT_THROW(run._dismiss_cookie_notice(*session, seconds(15)), DriverConnectionError);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_TRUE(recorder.lines.empty());
    // Quitting must also work with the process already dead, since an exception here would fail
    // the test.
    session->quit();
}

}  // namespace
}  // namespace pelora
