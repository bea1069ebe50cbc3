// Whole e-fee runs, each in a headless Chromium window of its own, against the
// fee service's fixture pages with zero page delays; the page plays the user
// who types the captcha and submits. The wall time of each run is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "app/errors.h"
#include "app/file_io.h"
#include "app/path_text.h"
#include "app/paths.h"
#include "app/polling_wait.h"
#include "browser_harness.h"
#include "eparavolo/eparavolo_workflow.h"
#include "eparavolo_site.h"
#include "isolated_home.h"
#include "platform/webdriver/driver_process.h"
#include "platform/webdriver/remote_webdriver.h"
#include "platform/webdriver/webdriver_errors.h"
#include "typed_documents.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs one fee from start to end and keeps what the workflow reported and asked. Use a new runner
// for each run: the lines and titles are not cleared, and the timing counts on an empty list.
struct FeeRunner {
    test::EParavoloSite site;
    std::vector<std::string> lines;
    std::vector<std::string> titles;
    Clock::time_point browser_started;

    // The workflow is local to this call, but the result carries the browser session. On success
    // the caller must quit it; on failure it is quit here.
    EParavoloResult issue(const std::string& code, const std::string& completion, const char* label) {
        site.configure(test::EParavoloSite::zero_delays());
        Timeouts limits;
        limits.eparavolo_manual = seconds(30);
        EParavoloWorkflow workflow(
            {"Γ. Παπαδόπουλος", "123456789", "Παπαδόπουλος", "Γιώργος", "Νικόλαος"}, code, "Chrome",
            [this](const std::string& line) {
                // The first line after the browser start marks where the service's own steps begin.
                if (lines.size() == 1) browser_started = Clock::now();
                // Added after the check above, so a size of 1 there means the second line is just
                // arriving. The first one announces the opening of the browser, which puts its
                // start between the two.
                lines.push_back(line);
            },
            [this, completion](const std::shared_ptr<UiPrompt>& question) -> PromptResponse {
                titles.push_back(question->title);
                // The completion question is recognized by its two options, the first being
                // "print_agency". Any other question, such as the three lists, gets its first
                // option.
                if (question->options.size() == 2 && question->options[0].value == "print_agency")
                    return completion;
                return question->options.front().value;
            },
            site.server().endpoints(), limits, test::test_launch_settings());
        const auto start = Clock::now();
        try {
            EParavoloResult result = workflow.run();
            const auto end = Clock::now();
            std::cout << "e-fee run, " << label << ": " << std::chrono::duration<double>(end - start).count()
                      << " s, of which the browser start "
                      << std::chrono::duration<double>(browser_started - start).count() << " s\n";
            return result;
        } catch (...) {
            // The exception leaves the caller without a result, and so without a way to reach the
            // browser.
            if (workflow.driver) workflow.driver->quit();
            throw;
        }
    }
};

// Throws std::bad_cast if the session is not a WebDriver. The reference must not be used after the
// result is gone.
WebDriver& browser_of(const EParavoloResult& result) { return dynamic_cast<WebDriver&>(*result.driver); }

TEST(FeeRun, CodeModeIssuesTheFeeAndCapturesTheAgencyCopy) {
    FeeRunner run;
    // The blanks around the code test the trimming in a whole run; the search line below shows
    // plain 0123.
    const EParavoloResult result = run.issue(" 0123 ", "print_agency", "code mode");
    WebDriver& browser = browser_of(result);
    // The fixture pages leave a record of the request in sessionStorage, which is read back here
    // to see what was really filled in.
    const Json request =
        Json::parse(browser.execute_script("return sessionStorage.getItem('request');").get<std::string>());
    // The search for code 0123 leads to the type with value 5501, the same one that list mode
    // reaches below.
    EXPECT_EQ(request["type"], "5501");
    EXPECT_EQ(request["afm"], "123456789");
    EXPECT_EQ(request["fatherName"], "Νικόλαος");
    EXPECT_EQ(request["email"], false);
    EXPECT_EQ(request["templateClicked"], false);
    // getItem gives null for a key that was never set, so null means that no wrong click was
    // recorded.
    EXPECT_EQ(browser.execute_script("return sessionStorage.getItem('wrongClicks');"), nullptr);

    ASSERT_TRUE(result.saved_pdf.has_value());
    EXPECT_EQ(result.saved_pdf->parent_path(), EPARAVOLO_DOWNLOAD_DIRECTORY());
    // With a code given, none of the three list questions may appear.
    EXPECT_EQ(run.titles, (std::vector<std::string>{"Ολοκλήρωση e-Παραβόλου"}));
    // Compares the whole list, so a line that is added, dropped, reworded or moved in the workflow
    // has to be changed here too.
    EXPECT_EQ(
        run.lines,
        (std::vector<std::string>{
            "Άνοιγμα ιδιωτικού παραθύρου Chrome για το e-Παράβολο…",
            "Άνοιγμα της επίσημης υπηρεσίας e-Παραβόλου…",
            "Αναζήτηση κωδικού τύπου 0123…",
            "Συμπλήρωση στοιχείων από το επιλεγμένο προφίλ…",
            "Η φόρμα είναι έτοιμη. Πληκτρολογήστε χειροκίνητα το CAPTCHA και πατήστε «Υποβολή Αιτήματος».",
            "Αναμονή για το CAPTCHA και την «Υποβολή Αιτήματος» από τον χρήστη…",
            "Οριστική υποβολή του αιτήματος e-Παραβόλου…",
            "Το e-Παράβολο εκδόθηκε. Επιλέξτε το επόμενο βήμα…",
            "Λήψη του e-Παραβόλου μόνο για τον Φορέα…",
            "Αποθηκεύτηκε το PDF e-Παραβόλου: e-paravolo-foreas.pdf",
        }));
    result.driver->quit();
}

// Two PDFs arrive after the copy is requested, and only the payment code in their text tells them
// apart. In the first case the served copy names the fee's code and is captured. In the second it
// names another code, so both files are passed over and the user is asked.
TEST(FeeRun, AgencyCopyIsThePdfThatNamesThePaymentCodeNotAnotherSavedMeanwhile) {
    const fs::path stray = user_downloads_directory() / "κίνηση λογαριασμού.pdf";
    const fs::path fee_copy = EPARAVOLO_DOWNLOAD_DIRECTORY() / "e-paravolo-foreas.pdf";
    const struct {
        const char* code_line;  // on the copy that the service serves
        bool asked;             // the file question instead of a capture
    } cases[] = {{"Κωδικός πληρωμής: 123456789012345678901", false},
                 {"Κωδικός πληρωμής: 999999999012345678901", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code_line);
        // Both folders are emptied for each case: the copy must not meet one left by an earlier
        // run, and copy_file below throws if the stray file already exists.
        fs::remove_all(EPARAVOLO_DOWNLOAD_DIRECTORY());
        fs::remove_all(user_downloads_directory());
        const test::TemporaryDirectory made("fee-copies");
        test::write_text_pdf(made / "copy.pdf", {{"e-Παράβολο μόνο για τον Φορέα", c.code_line}});
        // The 22-digit number begins with the fee's 21-digit payment code 123456789012345678901. A
        // plain substring search would take this statement for the fee's copy, so the code has to
        // match as a whole number.
        test::write_text_pdf(made / "stray.pdf",
                             {{"Κίνηση λογαριασμού", "Αριθμός κίνησης 1234567890123456789012"}});

        test::EParavoloSite site;
        site.configure(test::EParavoloSite::zero_delays());
        // Another PDF lands in the Downloads folder once the copy has been asked
        // for, and is finished well before the copy arrives.
        site.set_agency_copy(
            *read_file(made / "copy.pdf"),
            [&] {
                // The folder was removed at the start of the case and may not be there yet.
                fs::create_directories(stray.parent_path());
                fs::copy_file(made / "stray.pdf", stray);
            },
            std::chrono::milliseconds(2000));
        Timeouts limits;
        limits.eparavolo_manual = seconds(30);
        limits.eparavolo_download = seconds(30);
        // Longer than the 2 s by which the copy is delayed. With a shorter grace the statement
        // alone could end the wait before the copy arrives.
        limits.eparavolo_other_pdf_grace = seconds(6);
        std::vector<std::string> lines;
        std::vector<std::string> titles;
        EParavoloWorkflow workflow(
            {"Γ. Παπαδόπουλος", "123456789", "Παπαδόπουλος", "Γιώργος", "Νικόλαος"}, "0123", "Chrome",
            [&](const std::string& line) { lines.push_back(line); },
            [&](const std::shared_ptr<UiPrompt>& question) -> PromptResponse {
                titles.push_back(question->title);
                // Plays a user who picks the served copy by hand. It is accepted although it names
                // another code, since the person's choice replaces the search.
                if (question->kind == "file") return path_to_utf8(fee_copy);
                return question->options.front().value;
            },
            site.server().endpoints(), limits, test::test_launch_settings());
        EParavoloResult result;
        try {
            result = workflow.run();
        } catch (...) {
            if (const auto session = workflow.browser_session()) session->quit();
            throw;
        }
        // Quit before the checks, because a failing ASSERT leaves the test at once and would leave
        // the browser running.
        result.driver->quit();

        ASSERT_TRUE(result.saved_pdf.has_value());
        EXPECT_EQ(*result.saved_pdf, fee_copy);
        // The file question appears exactly once when no file matched, and not at all when the
        // copy was captured.
        EXPECT_EQ(std::count(titles.begin(), titles.end(), "Εντοπισμός PDF e-Παραβόλου"), c.asked ? 1 : 0);
        // Expected in both cases: the statement is turned down with a reason in the progress
        // lines, not silently.
        EXPECT_NE(
            std::find(lines.begin(), lines.end(),
                      "Το κίνηση λογαριασμού.pdf δεν αναφέρει τον κωδικό πληρωμής 123456789012345678901 "
                      "και δεν θεωρείται PDF αυτού του e-Παραβόλου."),
            lines.end());
        EXPECT_TRUE(fs::exists(stray));  // passed over, never touched
    }
}

TEST(FeeRun, ListModeGoesThroughTheThreeListsAndStopsOnTheCardPage) {
    FeeRunner run;
    // An empty code selects list mode, and "pay_card" is the answer to the completion question.
    const EParavoloResult result = run.issue("", "pay_card", "list mode");
    WebDriver& browser = browser_of(result);
    // The order matters: each list is asked for in turn, and the completion question comes last.
    EXPECT_EQ(run.titles, (std::vector<std::string>{"Φορέας Δημοσίου — 1/3", "Κατηγορία Παραβόλου — 2/3",
                                                    "Τύπος Παραβόλου — 3/3", "Ολοκλήρωση e-Παραβόλου"}));
    EXPECT_TRUE(browser.current_url().ends_with("/payment.htm"));
    // The page counts touches of its card fields; zero shows that the workflow stops there and
    // leaves the payment to the person.
    EXPECT_EQ(browser.execute_script("return window.cardTouches;"), 0);
    const Json request =
        Json::parse(browser.execute_script("return sessionStorage.getItem('request');").get<std::string>());
    EXPECT_EQ(request["type"], "5501");
    // One change event for each list: every choice is announced to the page, and none is made
    // twice.
    EXPECT_EQ(request["changeEvents"], (Json{{"foreasId", 1}, {"categoryId", 1}, {"typeId", 1}}));
    EXPECT_FALSE(result.saved_pdf.has_value());
    EXPECT_EQ(result.action, "pay_card");
    result.driver->quit();
}

// Ends the browser from the test's thread while run() is waiting on the worker, and checks that
// both processes are gone and the run fails.
TEST(FeeRun, BrowserEndedFromAnotherThreadLeavesNoProcessAndFailsTheRun) {
    test::EParavoloSite site;
    nlohmann::json config = test::EParavoloSite::zero_delays();
    config["userSubmitMs"] = -1;  // nobody solves the captcha
    site.configure(config);
    // Set on the worker's thread and polled on this one, hence atomic.
    std::atomic<bool> form_ready{false};
    EParavoloWorkflow workflow(
        {"Γ. Παπαδόπουλος", "123456789", "Παπαδόπουλος", "Γιώργος", "Νικόλαος"}, "0123", "Chrome",
        [&](const std::string& line) {
            // This progress line marks the start of the wait for the captcha, the moment the test
            // needs.
            if (line.starts_with("Αναμονή για το CAPTCHA")) form_ready = true;
        },
        nullptr, site.server().endpoints(), Timeouts{}, test::test_launch_settings());
    std::atomic<bool> failed{false};
    std::thread worker([&] {
        try {
            workflow.run();
        } catch (...) {
            // An exception that left the thread function would end the whole program, so it is
            // turned into a flag.
            failed = true;
        }
    });
    // A timeout becomes false instead of leaving the test, because the worker has to be joined
    // first: destroying a joinable thread ends the program. The assertions therefore come after
    // the join.
    const bool ready = [&] {
        try {
            return poll_until([&] { return form_ready.load(); }, seconds(60), seconds(0.05));
        } catch (const WaitTimeoutError&) {
            return false;
        }
    }();
    std::shared_ptr<RemoteWebDriver> remote;
    if (ready) {
        // Fetched before the browser is ended, so the test keeps its own hold on the session and
        // can still read the process ids afterwards.
        remote = std::dynamic_pointer_cast<RemoteWebDriver>(workflow.browser_session());
        workflow.end_browser_now();
    }
    worker.join();  // the wait for the final button fails at its next look
    ASSERT_TRUE(ready);
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(process_running(remote->browser_process_id()));
    EXPECT_FALSE(process_running(remote->driver_process_id()));
    remote->quit();  // removes what is left of its folders
}

}  // namespace
}  // namespace pelora

namespace pelora {
namespace {

// The person closes the window while the workflow waits for the captcha. The run must notice the
// lost session by itself, report it as SessionLostError, and clean up the driver process and the
// browser's data folder without asking anything.
TEST(FeeRun, ABrowserClosedByHandAtTheCaptchaEndsTheRunWithinFiveSecondsAndLeavesNothing) {
    test::EParavoloSite site;
    nlohmann::json config = test::EParavoloSite::zero_delays();
    config["userSubmitMs"] = -1;  // the person is still at the captcha
    site.configure(config);
    std::atomic<bool> form_ready{false};
    std::vector<std::string> questions;
    Timeouts limits;
    // Far above the 5 s allowed below, so a run that merely waited out its limit would fail the
    // test.
    limits.eparavolo_manual = seconds(120);
    EParavoloWorkflow workflow(
        {"Γ. Παπαδόπουλος", "123456789", "Παπαδόπουλος", "Γιώργος", "Νικόλαος"}, "0123", "Chrome",
        [&](const std::string& line) {
            if (line.starts_with("Αναμονή για το CAPTCHA")) form_ready = true;
        },
        [&](const std::shared_ptr<UiPrompt>& question) -> PromptResponse {
            questions.push_back(question->title);
            return std::monostate{};
        },
        site.server().endpoints(), limits, test::test_launch_settings());
    // Written by the worker and read only after the join, so this and the end time need no lock.
    std::exception_ptr failure;
    Clock::time_point ended;
    std::thread worker([&] {
        try {
            workflow.run();
        } catch (...) {
            failure = std::current_exception();
        }
        ended = Clock::now();
    });
    const bool ready = [&] {
        try {
            return poll_until([&] { return form_ready.load(); }, seconds(60), seconds(0.05));
        } catch (const WaitTimeoutError&) {
            return false;
        }
    }();
    std::shared_ptr<RemoteWebDriver> remote;
    Clock::time_point closed;
    if (ready) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the wait is under way
        // The workflow drops a lost session, as checked below, so this pointer is what keeps the
        // ids and the folder path readable.
        remote = std::dynamic_pointer_cast<RemoteWebDriver>(workflow.browser_session());
        // Taken before the signal is sent, so the measured time includes the browser's own exit.
        closed = Clock::now();
        if (remote) test::close_browser_by_hand(remote);
    }
    worker.join();
    ASSERT_TRUE(ready);
    ASSERT_NE(remote, nullptr);
    const double took = std::chrono::duration<double>(ended - closed).count();
    std::printf("browser closed during the fee captcha: the run ended %.2f s later\n", took);
    EXPECT_LT(took, 5.0);
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), SessionLostError);
    EXPECT_EQ(workflow.browser_session(), nullptr) << "a lost browser is not handed over";
    EXPECT_FALSE(process_running(remote->driver_process_id()));
    EXPECT_FALSE(fs::exists(remote->browser_user_data_directory()));
    EXPECT_TRUE(questions.empty());
}

// Unlike a lost browser, a stop requested by the user ends only the run: the window stays open,
// and its session is handed over in working order.
TEST(FeeRun, AStopAtTheCaptchaEndsTheRunWithinTwoSecondsAndKeepsTheBrowserOpen) {
    test::EParavoloSite site;
    nlohmann::json config = test::EParavoloSite::zero_delays();
    config["userSubmitMs"] = -1;  // the person is still at the captcha
    site.configure(config);
    std::atomic<bool> form_ready{false};
    Timeouts limits;
    // With 120 s for the captcha, an end within 2 s can only come from the stop.
    limits.eparavolo_manual = seconds(120);
    EParavoloWorkflow workflow(
        {"Γ. Παπαδόπουλος", "123456789", "Παπαδόπουλος", "Γιώργος", "Νικόλαος"}, "0123", "Chrome",
        [&](const std::string& line) {
            if (line.starts_with("Αναμονή για το CAPTCHA")) form_ready = true;
        },
        nullptr, site.server().endpoints(), limits, test::test_launch_settings());
    std::exception_ptr failure;
    Clock::time_point ended;
    std::thread worker([&] {
        try {
            workflow.run();
        } catch (...) {
            failure = std::current_exception();
        }
        ended = Clock::now();
    });
    const bool ready = [&] {
        try {
            return poll_until([&] { return form_ready.load(); }, seconds(60), seconds(0.05));
        } catch (const WaitTimeoutError&) {
            return false;
        }
    }();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto stopped = Clock::now();
    // Sent even if the form never became ready, so that the worker ends and the join returns. The
    // readiness is asserted after that.
    workflow.request_stop();
    worker.join();
    ASSERT_TRUE(ready);
    const double took = std::chrono::duration<double>(ended - stopped).count();
    std::printf("stop during the fee captcha: the run ended %.2f s later\n", took);
    EXPECT_LT(took, 2.0);
    ASSERT_TRUE(failure);
    // Rethrown here to check type and text together; any other standard exception is reported with
    // its message.
    try {
        std::rethrow_exception(failure);
    } catch (const RunStoppedError& error) {
        EXPECT_STREQ(error.what(), "Η διαδικασία διακόπηκε από τον χρήστη.");
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    // The browser is kept open, and the session answers again for the window.
    const auto session = std::dynamic_pointer_cast<WebDriver>(workflow.browser_session());
    ASSERT_NE(session, nullptr);
    // Getting the address at all shows that the stop no longer blocks commands, and create.htm
    // that the page was left where it was.
    EXPECT_TRUE(session->current_url().find("create.htm") != std::string::npos);
    // The run left the browser open, so the test has to close it.
    session->quit();
}

// Past the final submission a plain "button not found" would invite a second request for the same
// fee. The message must therefore go on to say that the fee may exist already and where to check.
TEST(FeeRun, ACompletionThatNeverShowsAfterTheFinalSubmissionWarnsThatTheFeeMayBeIssued) {
    test::EParavoloSite site;
    nlohmann::json config = test::EParavoloSite::zero_delays();
    // Ten minutes against a default limit of 5 s: the wait for the buttons is sure to run out
    // first.
    config["issuedDelayMs"] = 600000;  // the issued page never shows its buttons
    site.configure(config);
    Timeouts limits;
    limits.default_timeout = seconds(5);
    limits.eparavolo_manual = seconds(30);
    EParavoloWorkflow workflow(
        {"Γ. Παπαδόπουλος", "123456789", "Παπαδόπουλος", "Γιώργος", "Νικόλαος"}, "0123", "Chrome",
        [](const std::string&) {}, [](const std::shared_ptr<UiPrompt>&) -> PromptResponse { return {}; },
        site.server().endpoints(), limits, test::test_launch_settings());
    std::string message;
    try {
        workflow.run();
    } catch (const AutomationError& error) {
        // If the run ends without this error the message stays empty, and the checks below fail.
        message = error.what();
    }
    if (const auto session = workflow.browser_session()) session->quit();
    // Only the beginning and the end are compared, which leaves open the button's name between
    // them.
    EXPECT_TRUE(message.starts_with("Δεν εμφανίστηκε το κουμπί «"));
    EXPECT_TRUE(message.ends_with(
        " Το αίτημα μπορεί να έχει ήδη υποβληθεί· ελέγξτε τη λίστα των παραβόλων σας στην υπηρεσία "
        "e-Παραβόλου πριν το υποβάλετε ξανά."))
        << message;
}

// Two ways to lose the answer to the final post, each with its own first sentence and the same
// closing note. In both the request may have reached the service, so it must not be sent again.
TEST(FeeRun, EveryEndingAfterTheFinalSubmissionSaysTheFeeMayBeIssuedAndNeverToTryAgain) {
    // The service's answer to the final post comes after the page-load limit, or
    // the browser is closed while the post is under way.
    const std::string note =
        " Το αίτημα μπορεί να έχει ήδη υποβληθεί· ελέγξτε τη λίστα των παραβόλων σας στην υπηρεσία "
        "e-Παραβόλου πριν το υποβάλετε ξανά.";
    struct Case {
        const char* ending;
        bool close_browser;
        std::string message;
    };
    const Case cases[] = {
        {"late answer", false, "Η υπηρεσία e-Παραβόλου άργησε να απαντήσει στην οριστική υποβολή." + note},
        {"browser closed", true, "Ο browser έκλεισε μετά την οριστική υποβολή του αιτήματος." + note},
    };
    for (const Case& c : cases) {
        test::EParavoloSite site;
        nlohmann::json config = test::EParavoloSite::zero_delays();
        config["finalPost"] = true;
        site.configure(config);
        Timeouts limits;
        // The late answer takes 4 s, twice this limit, so the page load times out while the post
        // is still open.
        limits.page_load = seconds(2);
        limits.eparavolo_manual = seconds(30);
        EParavoloWorkflow workflow(
            {"Γ. Παπαδόπουλος", "123456789", "Παπαδόπουλος", "Γιώργος", "Νικόλαος"}, "0123", "Chrome",
            [](const std::string&) {}, [](const std::shared_ptr<UiPrompt>&) -> PromptResponse { return {}; },
            site.server().endpoints(), limits, test::test_launch_settings());
        std::shared_ptr<RemoteWebDriver> remote;
        // The hook acts while the final submission is being handled. It closes the browser in the
        // second case and does nothing in the first, where the delay alone causes the failure.
        site.set_final_submission(
            [&] {
                if (!c.close_browser) return;
                remote = std::dynamic_pointer_cast<RemoteWebDriver>(workflow.browser_session());
                if (remote) test::close_browser_by_hand(remote);
            },
            c.close_browser ? std::chrono::milliseconds(0) : std::chrono::milliseconds(4000));
        // Differs from every expected message, so a run that ends normally is reported as a
        // mismatch.
        std::string message = "no error";
        try {
            workflow.run();
        } catch (const AutomationError& error) {
            message = error.what();
        } catch (const std::exception& error) {
            // The prefix keeps an exception of another type from passing, even if its text were
            // the expected one.
            message = std::string("other error: ") + error.what();
        }
        EXPECT_EQ(message, c.message) << c.ending;
        // The Greek words mean "try again", advice that could lead to a second fee.
        EXPECT_EQ(message.find("δοκιμάστε ξανά"), std::string::npos) << c.ending;
        // Exactly one post: the workflow does not repeat the submission by itself after losing the
        // answer.
        EXPECT_EQ(site.final_submissions(), 1) << c.ending;
        if (c.close_browser) {
            EXPECT_EQ(workflow.browser_session(), nullptr) << "a lost browser is not handed over";
            // Null if the hook never ran or found no session; the process check is then skipped,
            // and the message and count above show the failure.
            if (remote) {
                EXPECT_FALSE(process_running(remote->driver_process_id()));
            }
        } else if (const auto session = workflow.browser_session()) {
            // After a late answer the browser is still open and belongs to the test.
            session->quit();
        }
    }
}

}  // namespace
}  // namespace pelora
