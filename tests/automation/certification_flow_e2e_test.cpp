// Whole certification runs and their steps in real headless Chromium against the
// fixture copy of the certification service and TAXISnet.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "app/errors.h"
#include "app/paths.h"
#include "app/polling_wait.h"
#include "automation/certified_pdf_filing.h"
#include "automation/pelora_automation.h"
#include "browser_harness.h"
#include "certification_site.h"
#include "isolated_home.h"
#include "platform/webdriver/driver_process.h"
#include "platform/webdriver/remote_webdriver.h"
#include "platform/webdriver/webdriver_errors.h"
#include "refusing_folder.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;
using test::CertificationSite;

// The password has characters that change in a query string: "@" becomes %40, the space "+" and
// "!" %21. The next constant is the same password in that form, so the two must be changed
// together.
constexpr const char* PASSWORD = "p@ss w0rd!";
constexpr const char* PASSWORD_QUERY = "p%40ss+w0rd%21";

// What one run reported and asked.
struct RunLog {
    // Guards the three lists while a run on another thread reports and asks.
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::string> questions;   // kind and title
    std::vector<PromptResponse> answers;  // given in order; none when they run out

    StatusCallback status() {
        // The callback holds a pointer to this log, so the log must outlive any automation that
        // was given it.
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    PromptCallback prompt() {
        // Answers are used up from the front. Once they run out, the question counts as cancelled,
        // so a test must supply one for each question it wants answered.
        return [this](const std::shared_ptr<UiPrompt>& question) -> PromptResponse {
            std::lock_guard lock(mutex);
            questions.push_back(question->kind + ": " + question->title);
            if (answers.empty()) return std::monostate{};
            PromptResponse answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
    }
    // This and the next method read without the lock, so they are for use when no run is writing,
    // such as after it has ended.
    bool said(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool said_containing(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

std::vector<fs::path> session_folders() {
    std::vector<fs::path> found;
    std::error_code error;
    // The error_code forms are used so that a missing download folder gives an empty list and not
    // an exception.
    for (fs::directory_iterator entry(DOWNLOAD_DIRECTORY(), error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().starts_with(SESSION_DOWNLOAD_PREFIX))
            found.push_back(entry->path());
    }
    return found;
}

// Makes the input file on first use and hands out the same path afterwards. The name has Greek
// letters and a space, so each run also tests that such a name survives the upload.
fs::path input_pdf() {
    const fs::path path = test::isolated_home() / "input" / "Βεβαίωση παρακολούθησης.pdf";
    if (!fs::exists(path)) test::write_file(path, test::read_file_bytes(test::certified_fixture_pdf()));
    return path;
}

// Zero means that the process is not known, as for a session that is not a RemoteWebDriver.
struct BrowserProcesses {
    long driver = 0;
    long browser = 0;
};

BrowserProcesses processes_of(const BrowserSessionPtr& session) {
    const auto remote = std::dynamic_pointer_cast<RemoteWebDriver>(session);
    if (!remote) return {};
    return {remote->driver_process_id(), remote->browser_process_id()};
}

// Shows that a run handed over a live browser and that quitting it ends both the browser and its
// driver process. An ASSERT that fails here returns only from this function, and the calling test
// goes on.
void expect_quit_leaves_nothing(const BrowserSessionPtr& session) {
    ASSERT_NE(session, nullptr);
    // The ids are taken before quit(), so that the same two processes can be looked up afterwards.
    // The next line rules out the zero of an unknown session.
    const BrowserProcesses started = processes_of(session);
    ASSERT_GT(started.browser, 0);
    EXPECT_TRUE(process_running(started.browser));  // handed back open
    session->quit();
    EXPECT_FALSE(process_running(started.driver));
    EXPECT_FALSE(process_running(started.browser));
}

// Gives each test its own copy of the site and an empty log. The automations built here use the
// site's endpoints and call back into the log, so they must not outlive the fixture.
class CertificationRun : public ::testing::Test {
protected:
    CertificationSite site;
    RunLog log;

    std::unique_ptr<PeloraAutomation> automation(bool fill_credentials, const std::string& username = "user1",
                                                 const std::string& password = PASSWORD) {
        const CertificationRunSettings settings = test::run_settings(site);
        return std::make_unique<PeloraAutomation>(input_pdf(), username, password, fill_credentials, "Chrome",
                                                  log.status(), log.prompt(), settings.endpoints,
                                                  settings.timeouts, settings.launch_settings);
    }

    // Turns the outcome of a run into text for comparison. Only AutomationError is caught; an
    // exception of another type leaves the function and fails the test.
    std::string failure_of(PeloraAutomation& run) {
        try {
            run.run();
        } catch (const AutomationError& error) {
            return error.what();
        }
        return "no error";
    }

    void TearDown() override {
        // This comes before the download folder is deleted, which would hide a session folder left
        // behind. The deletion then lets the next test start again at "pelora_document.pdf".
        EXPECT_TRUE(session_folders().empty());
        std::error_code ignored;
        fs::remove_all(DOWNLOAD_DIRECTORY(), ignored);
    }
};

TEST_F(CertificationRun, AutomaticSignInThroughSixPagesFilesTheDirectDownloadThenTheBrowserDownload) {
    // The scenario tells the site how many intermediate pages to show, how the PDF is saved, and
    // which user name and password to accept.
    site.set_scenario(std::string("steps=6&save=link&user=user1&pass=") + PASSWORD_QUERY);
    // The only question of this run is whether to upload to the student, and the answer is no.
    log.answers = {false};
    auto run = automation(true);
    const AutomationResult result = run->run();

    EXPECT_EQ(result.message,
              "Το ψηφιακά βεβαιωμένο PDF αποθηκεύτηκε επιτυχώς. Δεν έγινε μεταφόρτωση στον μαθητή.");
    EXPECT_FALSE(result.uploaded_to_student);
    EXPECT_EQ(result.verified_pdf, DOWNLOAD_DIRECTORY() / "pelora_document.pdf");
    EXPECT_EQ(test::read_file_bytes(result.verified_pdf),
              test::read_file_bytes(test::certified_fixture_pdf()));
    EXPECT_EQ(result.driver, run->driver);
    // The run wipes the user name and password once it has ended, and forgets its session folder.
    EXPECT_EQ(run->username, "");
    EXPECT_EQ(run->password, "");
    EXPECT_TRUE(run->session_download_directory.empty());

    EXPECT_TRUE(log.said("Συμπλήρωση κωδικών μόνο στην επίσημη σελίδα Taxisnet…"));
    EXPECT_TRUE(log.said("Κλείσιμο ενημέρωσης cookies του Pelora…"));
    // Step 2 is not in the list because that page asks for personal details and is reported with a
    // line of its own, checked next.
    for (int step : {1, 3, 4, 5, 6})
        EXPECT_TRUE(log.said("Μετάβαση στο επόμενο βήμα (" + std::to_string(step) + ")…"));
    EXPECT_TRUE(log.said("Επιβεβαίωση προσωπικών στοιχείων και επιλογή «Συνέχεια»…"));  // page 2
    EXPECT_TRUE(log.said("Το PDF επιλέχθηκε επιτυχώς: Βεβαίωση παρακολούθησης.pdf"));
    EXPECT_TRUE(log.said("Λήψη του νέου ψηφιακά βεβαιωμένου PDF χωρίς παράθυρο «Αποθήκευση ως»…"));
    EXPECT_TRUE(log.said("Αποθηκεύτηκε το ψηφιακά βεβαιωμένο PDF: pelora_document.pdf"));
    EXPECT_FALSE(log.said_containing(PASSWORD));
    EXPECT_EQ(log.questions, std::vector<std::string>{"yes_no: Μεταφόρτωση στον μαθητή"});
    // The site notes in the browser how the sign-in was done, which tells typed credentials from a
    // sign-in by hand.
    EXPECT_EQ(run->driver->execute_script("return sessionStorage.getItem('signed_in');"), "typed:user1");
    // An entry would mean that the file page had reported an upload error, for example after being
    // sent on without a file.
    EXPECT_TRUE(run->driver->execute_script("return sessionStorage.getItem('upload_errors');").is_null());
    expect_quit_leaves_nothing(result.driver);

    // The next run files beside it: the save action is a form answering with an
    // attachment, which only the browser's own download can take.
    site.set_scenario(std::string("steps=0&save=form&user=user1&pass=") + PASSWORD_QUERY);
    // Cleared so that the checks on lines below see the second run only.
    log.lines.clear();
    log.answers = {false};
    auto second = automation(true);
    const AutomationResult next = second->run();
    // The first PDF is still in the folder, so the second takes the next free name and does not
    // overwrite it.
    EXPECT_EQ(next.verified_pdf, DOWNLOAD_DIRECTORY() / "pelora_document (1).pdf");
    EXPECT_EQ(test::read_file_bytes(next.verified_pdf), test::read_file_bytes(test::certified_fixture_pdf()));
    // This shorter line belongs to the browser's own download; the direct one says that no "save
    // as" window is used.
    EXPECT_TRUE(log.said("Λήψη του νέου ψηφιακά βεβαιωμένου PDF…"));
    EXPECT_FALSE(log.said_containing("Μετάβαση στο επόμενο βήμα"));  // the file page came at once
    EXPECT_TRUE(fs::exists(DOWNLOAD_DIRECTORY() / "pelora_document.pdf"));
    expect_quit_leaves_nothing(next.driver);
}

TEST_F(CertificationRun, PagesThatDrawTheirActionsAgainEveryFewMillisecondsStillEndWithTheFiledPdf) {
    // For 3 s after they load, the provider's button and the save action are
    // replaced every 10 to 30 ms, as a page does while its framework settles: the
    // provider is clicked, the save link read (direct download) and the save form
    // clicked (browser download), each found again as often as it goes stale.
    constexpr int rounds = 3;
    // The first counter holds the runs that threw, the second the PDFs filed so far, from which
    // the next expected name follows: "pelora_document.pdf", then " (1)" and so on up to " (5)".
    int escapes = 0;
    int index = 0;
    for (const char* save : {"link", "form"}) {
        for (int round = 0; round < rounds; ++round) {
            site.set_scenario(std::string("steps=0&rerender=3000&cookie_delay=0&sms_delay=0&save=") + save +
                              "&user=user1&pass=" + PASSWORD_QUERY);
            log.lines.clear();
            log.answers = {false};
            auto run = automation(true);
            // One failed round is recorded and counted without ending the others, so the figure
            // printed at the end covers all six runs.
            try {
                const AutomationResult result = run->run();
                const std::string name = index == 0 ? std::string("pelora_document.pdf")
                                                    : "pelora_document (" + std::to_string(index) + ").pdf";
                // Advanced only after a run has returned a PDF, since a run that threw should not
                // have used up a name.
                ++index;
                EXPECT_EQ(result.verified_pdf, DOWNLOAD_DIRECTORY() / name) << save;
                result.driver->quit();
            } catch (const std::exception& error) {
                ++escapes;
                ADD_FAILURE() << save << ": " << error.what();
                // A run can fail before it has a browser, so the pointer is tested first.
                if (run->driver) run->driver->quit();
            }
        }
    }
    std::printf("pages re-drawn every 10-30 ms: %d of %d runs ended without the filed PDF\n", escapes,
                2 * rounds);
    RecordProperty("rerender_escapes", escapes);
}

TEST_F(CertificationRun, SignInByHandAndAFailedDirectFetchFallBackToTheBrowserDownload) {
    // With this scenario the direct fetch of the PDF gets HTTP 503, so the run must get the file
    // another way.
    site.set_scenario("steps=1&save=failing&manual=600");
    // The first answer asks for the upload, the second picks theory lessons as the kind of
    // declaration.
    log.answers = {true, std::string("theory")};
    // Without credentials to fill in, the run waits for a sign-in that it does not perform, and
    // the site then records it as done by hand.
    auto run = automation(false, "", "");
    const AutomationResult result = run->run();

    EXPECT_TRUE(log.said("Συνδεθείτε χειροκίνητα στο Taxisnet. Η εφαρμογή περιμένει έως 5 λεπτά…"));
    EXPECT_FALSE(log.said("Συμπλήρωση κωδικών μόνο στην επίσημη σελίδα Taxisnet…"));
    EXPECT_EQ(run->driver->execute_script("return sessionStorage.getItem('signed_in');"), "by hand");
    // The failed fetch is reported with its reason and does not end the run: the browser's own
    // download follows and files the same bytes under the usual name.
    EXPECT_TRUE(
        log.said("Η απευθείας λήψη δεν ολοκληρώθηκε (Ο Chrome δεν μπόρεσε να λάβει απευθείας το βεβαιωμένο "
                 "PDF: Error: HTTP 503). Δοκιμή με τη ρύθμιση λήψεων του Chrome…"));
    EXPECT_EQ(result.verified_pdf, DOWNLOAD_DIRECTORY() / "pelora_document.pdf");
    EXPECT_EQ(test::read_file_bytes(result.verified_pdf),
              test::read_file_bytes(test::certified_fixture_pdf()));

    // Upload wanted, of theory lessons, but no portal in this build: row 2.
    EXPECT_EQ(log.questions,
              (std::vector<std::string>{"yes_no: Μεταφόρτωση στον μαθητή", "choice: Είδος δήλωσης"}));
    EXPECT_TRUE(
        log.said("Η μεταφόρτωση στον μαθητή δεν είναι ακόμη διαθέσιμη σε αυτή την έκδοση της εφαρμογής."));
    // The upload cannot be made, yet the run still returns normally, with the filed PDF in its
    // result.
    EXPECT_EQ(result.message, "Η μεταφόρτωση ακυρώθηκε. Το ψηφιακά βεβαιωμένο PDF παραμένει αποθηκευμένο.");
    expect_quit_leaves_nothing(result.driver);
}

TEST_F(CertificationRun, FailuresEndTheRunWithTheirMessageAndKeepTheBrowserOpen) {
    struct Case {
        std::string scenario;
        Duration limit;
        std::string message;
    };
    const std::string credentials = std::string("&user=user1&pass=") + PASSWORD_QUERY;
    // Seven pages are one more than the run will pass, and this case gets ten seconds because six
    // pages have to load first. In the second case two enabled «Συνέχεια» buttons leave no clear
    // choice, so the wait ends and the message gives the counts. In the third the site expects
    // another password.
    const Case cases[] = {
        {"steps=7" + credentials, seconds(10),
         "Δεν εμφανίστηκε η σελίδα επιλογής PDF μετά από έξι επιβεβαιωμένα βήματα «Συνέχεια»."},
        {"steps=2&twins=1" + credentials, seconds(2),
         "Η επόμενη σελίδα του Pelora δεν ολοκλήρωσε τη φόρτωσή της (πεδία PDF: 0, ενεργά «Συνέχεια»: 2)."},
        {"steps=1&user=user1&pass=other", seconds(2),
         "Η σύνδεση στο Taxisnet απέτυχε. Ελέγξτε το όνομα χρήστη και τον κωδικό."},
    };
    for (const Case& c : cases) {
        site.set_scenario(c.scenario);
        log.lines.clear();
        auto run = automation(true);
        // Set after construction to replace the limit from the fixture's settings, so that a wait
        // that must fail fails soon.
        run->timeouts.default_timeout = c.limit;
        EXPECT_EQ(failure_of(*run), c.message) << c.scenario;
        EXPECT_EQ(run->password, "");
        EXPECT_TRUE(session_folders().empty());
        EXPECT_FALSE(log.said_containing(PASSWORD));
        // A failed run keeps its browser open for the person, so the driver must be non-null here,
        // and the test has to quit it.
        expect_quit_leaves_nothing(run->driver);
    }
}

using test::RefusingFolder;

// The session folders that a run kept, hidden or shown again.
std::vector<fs::path> kept_session_folders() {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator entry(DOWNLOAD_DIRECTORY(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Looks for both prefixes, while session_folders() knows only the first. A kept folder
        // under the second prefix is therefore missed by the check in TearDown, and tests that
        // expect none left ask this function.
        if (name.starts_with(SESSION_DOWNLOAD_PREFIX) || name.starts_with(KEPT_SESSION_DOWNLOAD_PREFIX))
            found.push_back(entry->path());
    }
    return found;
}

TEST_F(CertificationRun, ADownloadFolderThatRefusesTheMoveKeepsThePdfNamesItAndFilesItAtTheNextStart) {
    site.set_scenario(std::string("steps=0&save=form&user=user1&pass=") + PASSWORD_QUERY);
    // The folder has to exist before its permissions can be changed to refuse new entries.
    fs::create_directories(DOWNLOAD_DIRECTORY());
    RefusingFolder downloads(DOWNLOAD_DIRECTORY());
    // Records whether the refusal took effect. It stays false if the file system cannot do it, or
    // if the run never reached the line that triggers it.
    bool refusing = false;
    const CertificationRunSettings settings = test::run_settings(site);
    PeloraAutomation run(input_pdf(), "user1", PASSWORD, true, "Chrome", nullptr, log.prompt(),
                         settings.endpoints, settings.timeouts, settings.launch_settings);
    run.timeouts.publish_retry = seconds(1);
    // The run starts without a status callback, and the lambda below is set afterwards. It passes
    // each line on to the log, so the later checks on reported lines still work.
    const StatusCallback record = log.status();
    run.status = [&](const std::string& line) {
        record(line);
        // The session folder exists by now; the browser's download goes on into it.
        if (line == "Λήψη του νέου ψηφιακά βεβαιωμένου PDF…") refusing = downloads.set(true);
    };
    const std::string failure = failure_of(run);
    // The browser is closed before the test may skip, so a skipped test leaves no process running.
    if (run.driver) run.driver->quit();
    if (!refusing) GTEST_SKIP() << "this file system cannot make a folder refuse new entries";

    const auto kept = kept_session_folders();
    ASSERT_EQ(kept.size(), 1u);
    // The PDF still has the name that the browser gave it, because the new name comes only with
    // the move.
    const fs::path pdf = kept.front() / "certified.pdf";
    EXPECT_EQ(test::read_file_bytes(pdf), test::read_file_bytes(test::certified_fixture_pdf()));
    // The message has to name both the folder that refused and the full path of the PDF, as these
    // are what the person needs to find the file.
    EXPECT_EQ(failure,
              "Το νέο ψηφιακά βεβαιωμένο PDF δεν μπόρεσε να μεταφερθεί στον φάκελο λήψεων. Δεν επιτρέπεται η "
              "εγγραφή στον φάκελο «" +
                  DOWNLOAD_DIRECTORY().string() + "». Το PDF παραμένει στο «" +
                  pdf.string() +
                  "» και θα μεταφερθεί στον φάκελο λήψεων στην επόμενη εκκίνηση της εφαρμογής.");
    EXPECT_TRUE(log.said("Το ψηφιακά βεβαιωμένο PDF παραμένει στο " + pdf.string() + "."));
    EXPECT_FALSE(fs::exists(DOWNLOAD_DIRECTORY() / "pelora_document.pdf"));

    // The next start files it under the first free name and removes the folder.
    downloads.set(false);
    // One line comes back for each PDF filed. Nothing was filed under the usual name before, as
    // checked above, so this one gets it without a number.
    EXPECT_EQ(file_certified_pdfs_left_behind(DOWNLOAD_DIRECTORY()),
              std::vector<std::string>{"Ψηφιακά βεβαιωμένο PDF από προηγούμενη εκτέλεση αποθηκεύτηκε στον "
                                       "φάκελο λήψεων ως pelora_document.pdf."});
    EXPECT_EQ(test::read_file_bytes(DOWNLOAD_DIRECTORY() / "pelora_document.pdf"),
              test::read_file_bytes(test::certified_fixture_pdf()));
    EXPECT_TRUE(kept_session_folders().empty());
}

TEST_F(CertificationRun, ALateDownloadIsOfferedInTheSessionFolderAndKeptWhenTheQuestionIsCancelled) {
    site.set_scenario(std::string("steps=0&save=form&user=user1&pass=") + PASSWORD_QUERY);
    // The site holds the file back for 2.5 s while the run waits only 1 s for it, so the run has
    // to ask the person for the file.
    site.set_download_delay(std::chrono::milliseconds(2500));  // after the wait for the download
    for (const bool pick : {true, false}) {
        SCOPED_TRACE(pick ? "picked" : "cancelled");
        std::string start_folder;
        const CertificationRunSettings settings = test::run_settings(site);
        PeloraAutomation run(
            input_pdf(), "user1", PASSWORD, true, "Chrome", log.status(),
            [&](const std::shared_ptr<UiPrompt>& question) -> PromptResponse {
                // Questions of any other kind, here the one about uploading, are answered with no.
                if (question->kind != "file") return false;  // no upload to the candidate
                start_folder = question->initial;
                // The user looks where the dialog opens once the browser has saved the file.
                const fs::path late = fs::path(start_folder) / "certified.pdf";
                // Waits for the whole file to arrive, so that both the picked and the cancelled
                // round go on with a complete PDF in the session folder.
                poll_until([&] { return is_complete_pdf(late); }, seconds(30), seconds(0.1));
                if (!pick) return std::monostate{};
                return late.string();
            },
            settings.endpoints, settings.timeouts, settings.launch_settings);
        run.timeouts.download = seconds(1);
        log.lines.clear();
        const std::string failure = failure_of(run);
        if (run.driver) run.driver->quit();

        // The dialog must open in the folder that the browser downloads to, directly below the
        // download folder, or the person would not see the late file.
        EXPECT_TRUE(fs::path(start_folder).filename().string().starts_with(SESSION_DOWNLOAD_PREFIX))
            << start_folder;
        EXPECT_EQ(fs::path(start_folder).parent_path(), DOWNLOAD_DIRECTORY());
        if (pick) {
            EXPECT_EQ(failure, "no error");
            EXPECT_EQ(test::read_file_bytes(DOWNLOAD_DIRECTORY() / "pelora_document.pdf"),
                      test::read_file_bytes(test::certified_fixture_pdf()));
            EXPECT_TRUE(kept_session_folders().empty());
            // Frees the usual name for the second round, where the same name must come from filing
            // at the next start.
            fs::remove(DOWNLOAD_DIRECTORY() / "pelora_document.pdf");
            continue;
        }
        EXPECT_EQ(failure, "Δεν επιλέχθηκε το νέο ψηφιακά βεβαιωμένο PDF.");
        // A cancelled question must not cost the person the PDF: the folder stays because a PDF is
        // in it, and its path is reported.
        const auto kept = kept_session_folders();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(log.said(
            "Ο φάκελος λήψεων αυτής της εκτέλεσης κρατήθηκε επειδή περιέχει PDF: " + kept.front().string() +
            ". Ένα ολοκληρωμένο PDF θα μεταφερθεί στον φάκελο λήψεων στην επόμενη εκκίνηση."));
        EXPECT_EQ(file_certified_pdfs_left_behind(DOWNLOAD_DIRECTORY()).size(), 1u);
        EXPECT_EQ(test::read_file_bytes(DOWNLOAD_DIRECTORY() / "pelora_document.pdf"),
                  test::read_file_bytes(test::certified_fixture_pdf()));
        EXPECT_TRUE(kept_session_folders().empty());
    }
}

TEST_F(CertificationRun, FiguresOfAWholeRunWithTheProductsLimitsAndNoPageDelays) {
    // Not a pass/fail timing: the wall time and the WebDriver commands per page of
    // a whole run (6 intermediate pages, direct download) for the record.
    site.set_scenario(std::string("steps=6&save=link&cookie_delay=0&sms_delay=0&user=user1&pass=") +
                      PASSWORD_QUERY);
    log.answers = {false};
    const CertificationRunSettings settings = test::run_settings(site);
    // Timeouts{} gives the built-in limits in place of the ones from the test settings.
    PeloraAutomation run(input_pdf(), "user1", PASSWORD, true, "Chrome", nullptr, log.prompt(),
                         settings.endpoints, Timeouts{}, settings.launch_settings);
    std::vector<std::pair<std::string, long>> marks;  // status line, commands sent before it
    run.status = [&](const std::string& line) {
        const auto remote = std::dynamic_pointer_cast<RemoteWebDriver>(run.driver);
        // Before the browser is up the driver is null, the cast gives null, and the count is taken
        // as 0.
        marks.emplace_back(line, remote ? remote->command_count() : 0);
    };
    const auto start = std::chrono::steady_clock::now();
    const AutomationResult result = run.run();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long commands = std::dynamic_pointer_cast<RemoteWebDriver>(result.driver)->command_count();
    // Five pages up to the authorization, six intermediate ones and three for file, method and
    // save make 14. The number only divides the printed figure and must follow the scenario's
    // steps.
    constexpr int pages =
        14;  // start, notice, provider, sign-in, authorization, 6 intermediate, file, method, save
    std::printf("whole run: %.2f s wall, %ld WebDriver commands over %d pages (%.1f per page)\n", wall,
                commands, pages, static_cast<double>(commands) / pages);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        // The cost of a status line is the count at the next line minus its own, and the last line
        // is measured against the total. Marks of 0, 12 and 30 with a total of 34 would print 12,
        // 18 and 4.
        const long until = i + 1 < marks.size() ? marks[i + 1].second : commands;
        std::printf("  %4ld  %s\n", until - marks[i].second, marks[i].first.c_str());
    }
    // These values go into the test report, so runs can be compared without a limit that fails on
    // a slow machine.
    RecordProperty("wall_seconds", std::to_string(wall));
    RecordProperty("webdriver_commands", static_cast<int>(commands));
    EXPECT_EQ(result.verified_pdf, DOWNLOAD_DIRECTORY() / "pelora_document.pdf");
    result.driver->quit();
}

// --- single steps on the shared browser ----------------------------------------------

class CertificationSteps : public ::testing::Test {
protected:
    // The browser is shared between the tests, so what a page stored earlier may still be there.
    // Tests that read sessionStorage clear it first.
    WebDriver& driver = test::SharedBrowser::driver();
    RunLog log;
    // The steps are called one by one with the shared driver, and run() is not used, so no second
    // browser starts. The log is declared before this member because its callbacks are needed here
    // during construction.
    PeloraAutomation run{input_pdf(),
                         "",
                         "",
                         false,
                         "Chrome",
                         log.status(),
                         log.prompt(),
                         test::SharedBrowser::server().endpoints(),
                         test::run_timeouts()};

    void open(const std::string& path) { driver.get(test::SharedBrowser::server().url(path)); }
    // Evaluates a JavaScript expression in the open page and returns its value.
    Json page(const std::string& expression) { return driver.execute_script("return " + expression + ";"); }
};

TEST_F(CertificationSteps, AnEnabledContinueWithADisabledTwinIsPressed) {
    // The disabled twin must not count as a second candidate. This differs from the failing case
    // above, where both buttons are enabled.
    open("/certification/step.html?i=1&steps=2&personal=9&disabled_twin=1&form=disabling");
    run._advance_to_upload(driver);
    EXPECT_NE(driver.current_url().find("/certification/upload.html"), std::string::npos);
    EXPECT_TRUE(log.said("Μετάβαση στο επόμενο βήμα (2)…"));
}

TEST_F(CertificationSteps, APageThatNavigatesAfterHidingItsButtonNeverGetsTheFilePagePressed) {
    // The last intermediate page hides "Συνέχεια" at the click and navigates to the
    // file page a second later; the file page's own "Συνέχεια" must stay untouched.
    for (int round = 0; round < 6; ++round) {
        // The delay runs from 900 to 1100 ms in steps of 40, so the button disappears shortly
        // before, at about, or shortly after the moment of the navigation.
        open("/certification/step.html?i=1&steps=1&form=delayed&hide_delay=" +
             std::to_string(900 + 40 * round));
        // The storage belongs to the origin of the loaded page, so it can be cleared only after
        // the page is open.
        driver.execute_script("sessionStorage.clear();");
        run._advance_to_upload(driver);
        EXPECT_NE(driver.current_url().find("/certification/upload.html"), std::string::npos) << round;
        // Null means that the file page noted no error, as it would have if «Συνέχεια» had been
        // pressed there with no file chosen.
        EXPECT_TRUE(page("sessionStorage.getItem('upload_errors')").is_null()) << round;
    }
}

TEST_F(CertificationSteps, TheRealFileInputIsFoundBehindThePickerAndADecoyIsPassedOver) {
    for (const char* variant : {"label", "block"}) {
        open(std::string("/certification/upload.html?file=") + variant);
        driver.execute_script("sessionStorage.clear();");
        run._upload_pdf(driver);
        // The page sends the file to the service before it moves on.
        for (int wait = 0;
             wait < 50 && driver.current_url().find("/certification/method.html") == std::string::npos;
             ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The wait above looks every 100 ms for at most five seconds and does not fail by itself;
        // this check does.
        EXPECT_NE(driver.current_url().find("/certification/method.html"), std::string::npos) << variant;
        // The page records the name of the file that arrived, so a file put into the decoy input
        // would not give this name.
        EXPECT_EQ(page("sessionStorage.getItem('uploaded')"), "Βεβαίωση παρακολούθησης.pdf") << variant;
        EXPECT_TRUE(page("sessionStorage.getItem('upload_errors')").is_null()) << variant;
    }
    // Continues on the method page that the last variant has reached.
    run._choose_sms(driver);
    EXPECT_TRUE(log.said("Επιλογή επιβεβαίωσης με SMS…"));
}

TEST_F(CertificationSteps, TheFileQuestionChecksWhatTheUserPicked) {
    // No save action shows: after the (short) wait the user is asked for the file.
    run.timeouts.otp = seconds(0.3);
    // run() would normally set the session folder. Here it is made and assigned by hand, because
    // only the saving step is called.
    const fs::path session = DOWNLOAD_DIRECTORY() / ".pelora-session-test";
    fs::create_directories(session);
    run.session_download_directory = session;
    // The extension is in capitals to show that its case does not matter.
    const fs::path outside = test::isolated_home() / "picked" / "certified.PDF";
    test::write_file(outside, "%PDF-1.4 outside");
    test::write_file(test::isolated_home() / "picked" / "fake.pdf", "<html>not a pdf</html>");
    test::write_file(test::isolated_home() / "picked" / "notes.txt", "%PDF-1.4 but named .txt");

    struct Case {
        PromptResponse answer;
        std::string outcome;  // the error, or the path filed
    };
    const std::string picked = (test::isolated_home() / "picked").string();
    // An empty monostate and an empty string both count as no choice. A picked file needs the
    // right content and the right extension, and must exist, with one message for all three
    // failures. A good file from outside the session folder is not moved or renamed.
    const Case cases[] = {
        {std::monostate{}, "Δεν επιλέχθηκε το νέο ψηφιακά βεβαιωμένο PDF."},
        {std::string(), "Δεν επιλέχθηκε το νέο ψηφιακά βεβαιωμένο PDF."},
        {picked + "/fake.pdf", "Το επιλεγμένο αρχείο δεν είναι έγκυρο PDF."},
        {picked + "/notes.txt", "Το επιλεγμένο αρχείο δεν είναι έγκυρο PDF."},
        {picked + "/missing.pdf", "Το επιλεγμένο αρχείο δεν είναι έγκυρο PDF."},
        {outside.string(), outside.string()},  // kept where it is, under its own name
    };
    for (const Case& c : cases) {
        // The code never arrives on this page, so no save action appears. It is opened again for
        // each case to start from the same state.
        open("/certification/method.html?sms_delay=never");
        log.answers = {c.answer};
        std::string outcome;
        try {
            outcome = run._save_verified_pdf(driver).string();
        } catch (const AutomationError& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, c.outcome);
    }
    EXPECT_EQ(log.questions.back(), "file: Εντοπισμός βεβαιωμένου PDF");

    // One picked inside the session folder is filed under the next free name.
    test::write_file(session / "download.pdf", "%PDF-1.4 inside");
    log.answers = {(session / "download.pdf").string()};
    const fs::path filed = run._save_verified_pdf(driver);
    EXPECT_EQ(filed, DOWNLOAD_DIRECTORY() / "pelora_document.pdf");
    EXPECT_EQ(test::read_file_bytes(filed), "%PDF-1.4 inside");
    // The file was moved and not copied, so the session folder can be removed without a PDF in it.
    EXPECT_FALSE(fs::exists(session / "download.pdf"));
    // The run removes its own session folder first; the next line clears the PDF that was filed.
    run._cleanup_session_download_directory();
    fs::remove_all(DOWNLOAD_DIRECTORY());
}

TEST_F(CertificationSteps, DirectDownloadChecksWhatItGotAndPutsTheScriptLimitBack) {
    // The file is fetched by a script inside the open page, so a page from the same server has to
    // be loaded first.
    open("/certification/save.html?save=missing");
    const Duration original = driver.script_timeout();
    struct Case {
        std::string path;
        std::string outcome;  // the error, or the file name filed
    };
    const Case cases[] = {
        {"/toolkit/sample.pdf", "pelora_document.pdf"},
        {"/toolkit/sample.pdf", "pelora_document (1).pdf"},  // never over an existing file
        {"/certification/start.html", "Η απευθείας λήψη δεν επέστρεψε έγκυρο PDF."},
        {"/certification/missing.pdf",
         "Ο Chrome δεν μπόρεσε να λάβει απευθείας το βεβαιωμένο PDF: Error: HTTP 404"},
    };
    for (const Case& c : cases) {
        std::string outcome;
        try {
            outcome = run._download_pdf_through_browser(driver, test::SharedBrowser::server().url(c.path))
                          .filename()
                          .string();
        } catch (const AutomationError& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, c.outcome) << c.path;
        // Checked after every case, because the limit must be put back after an error as well as
        // after a success. The browser is shared, and a changed limit would carry over to other
        // tests.
        EXPECT_EQ(driver.script_timeout(), original) << c.path;
    }
    EXPECT_EQ(test::read_file_bytes(DOWNLOAD_DIRECTORY() / "pelora_document (1).pdf"),
              test::read_file_bytes(test::certified_fixture_pdf()));
    fs::remove_all(DOWNLOAD_DIRECTORY());
}

TEST(DownloadWait, TakesOnlyANewPdfWhoseSizeHeldStillForThreeEvaluations) {
    RunLog log;
    Timeouts limits = test::run_timeouts();
    // Three equal looks at 0.2 s apart need about 0.4 s. The limit of 1.5 s is therefore long
    // enough for a file to settle, and page.pdf is refused for its content and not for lack of
    // time.
    limits.poll_interval = seconds(0.2);
    limits.download = seconds(1.5);
    PeloraAutomation run(input_pdf(), "", "", false, "Chrome", log.status(), log.prompt(),
                         default_service_endpoints(), limits);
    test::TemporaryDirectory session("session");
    run.session_download_directory = session.path();
    test::write_file(session / "earlier.pdf", "%PDF-1.4 earlier");
    // Records the files already present, so that the wait can tell a new or changed one from them.
    const DownloadSnapshot baseline = run._download_snapshot();
    ASSERT_EQ(baseline.size(), 1u);

    // Unchanged since the baseline, or not a PDF however still: never taken.
    test::write_file(session / "page.pdf", "<html>an error page</html>");
    EXPECT_THROW(run._wait_for_download(baseline), AutomationError);
    run.timeouts.download = seconds(10);

    // A download that grows for a while is taken once it has held still.
    std::thread browser([&] {
        for (int part = 0; part < 4; ++part) {
            // The file grows through 108, 208, 308 and 408 bytes. Each size lasts about 250 ms,
            // too short for three looks at 0.2 s apart, so only the last one can pass as finished.
            test::write_file(session / "certified.pdf", "%PDF-1.4" + std::string(100 * (part + 1), 'x'));
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const fs::path found = run._wait_for_download(baseline);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    browser.join();
    EXPECT_EQ(found, fs::absolute(session / "certified.pdf"));
    // The text "%PDF-1.4" has 8 bytes and the last write adds 400. A smaller size would mean that
    // the file was taken while still growing.
    EXPECT_EQ(fs::file_size(found), 8u + 400u);  // the finished size
    // The last write comes after three pauses of 250 ms, and three equal looks span two intervals,
    // so at least 0.75 + 0.4 = 1.15 s must pass.
    EXPECT_GE(waited, 0.75 + 2 * 0.2);           // growing, then three evaluations alike

    // A file rewritten since the baseline counts as new.
    fs::remove(found);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    test::write_file(session / "earlier.pdf", "%PDF-1.4 earlier");
    // Size and content are the same as in the baseline, so only the write time can mark the file
    // as changed. It is set explicitly so as not to depend on the rewrite alone.
    fs::last_write_time(session / "earlier.pdf", fs::file_time_type::clock::now());
    EXPECT_EQ(run._wait_for_download(baseline), fs::absolute(session / "earlier.pdf"));
    // The folder belongs to the TemporaryDirectory, so the run gives up its path before both are
    // destroyed.
    run.session_download_directory.clear();
}

}  // namespace
}  // namespace pelora

// --- runs that the person ends or holds up -------------------------------------------------

namespace pelora {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A run on a thread of its own, as the window's worker runs it.
class BackgroundRun {
public:
    explicit BackgroundRun(PeloraAutomation& run)
        : thread_([this, &run] {
              try {
                  result_ = run.run();
              } catch (...) {
                  // An exception that left the thread's function would end the whole process, so
                  // it is stored for the test to look at after the join.
                  failure_ = std::current_exception();
              }
              ended_ = Clock::now();
          }) {}
    // Covers a test that a failed ASSERT leaves early, since destroying a thread that is still
    // joinable ends the process. The automation must therefore outlive this object.
    ~BackgroundRun() {
        if (thread_.joinable()) thread_.join();
    }
    // Joins the run; when it ended.
    Clock::time_point join() {
        // To be called once. The end time, the result and the failure are written by the thread
        // without a lock and may be read only after this.
        thread_.join();
        return ended_;
    }
    std::exception_ptr failure() const { return failure_; }
    const std::optional<AutomationResult>& result() const { return result_; }

private:
    std::optional<AutomationResult> result_;
    std::exception_ptr failure_;
    Clock::time_point ended_;
    // Declared last because members are set up in this order: the thread starts at once and writes
    // to the three above, which must exist by then.
    std::thread thread_;
};

// Waits until the run has reported a line that begins with `start`.
bool reported(RunLog& log, const std::string& start, Duration limit = seconds(60)) {
    try {
        return poll_until(
            [&] {
                // The lock is held only for one look at the lines, so the run can go on reporting
                // in between.
                std::lock_guard lock(log.mutex);
                return std::any_of(log.lines.begin(), log.lines.end(),
                                   [&](const std::string& line) { return line.starts_with(start); });
            },
            limit, seconds(0.05));
    } catch (const WaitTimeoutError&) {
        // A timeout becomes false, so the caller can fail with its own message.
        return false;
    }
}

TEST_F(CertificationRun, ABrowserClosedByHandEndsTheRunWithinFiveSecondsAndLeavesNothingBehind) {
    const std::string credentials = std::string("&user=user1&pass=") + PASSWORD_QUERY;
    // The two cases cover the long waits in which the run depends on the person. The log is not
    // cleared between them, so each waits for a line that the other does not produce before it.
    const struct {
        const char* waiting_for;
        std::string scenario;
        bool fill_credentials;
        const char* waiting_line;
    } cases[] = {
        {"a sign-in by hand", "steps=0&save=link", false, "Αναμονή για την εξουσιοδότηση Taxisnet…"},
        {"the SMS code", "steps=0&save=link&sms_delay=never" + credentials, true,
         "Αναμονή ολοκλήρωσης του SMS."},
    };
    for (const auto& c : cases) {
        site.set_scenario(c.scenario);
        auto run = automation(c.fill_credentials);
        // With limits of 120 s, an end within five seconds cannot come from a wait running out.
        run->timeouts.manual_login = seconds(120);
        run->timeouts.otp = seconds(120);
        BackgroundRun background(*run);
        ASSERT_TRUE(reported(log, c.waiting_line)) << c.waiting_for;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the wait is under way
        const auto remote = std::dynamic_pointer_cast<RemoteWebDriver>(run->driver);
        ASSERT_NE(remote, nullptr);
        // The process ids and the profile folder are read now, because the run drops its driver
        // once the browser is lost.
        const BrowserProcesses started = processes_of(remote);
        const fs::path profile = remote->browser_user_data_directory();

        const auto closed = Clock::now();
        test::close_browser_by_hand(remote);
        // The join returns the moment at which the run ended, so the time the test itself spends
        // waiting is not counted.
        const double took = seconds_between(closed, background.join());
        std::printf("browser closed during %s: the run ended %.2f s later\n", c.waiting_for, took);

        EXPECT_LT(took, 5.0) << c.waiting_for;
        // Asserted because rethrowing a null exception pointer is undefined.
        ASSERT_TRUE(background.failure()) << c.waiting_for;
        EXPECT_THROW(std::rethrow_exception(background.failure()), SessionLostError) << c.waiting_for;
        EXPECT_EQ(run->driver, nullptr) << "a lost browser is not handed over";
        EXPECT_FALSE(process_running(started.driver)) << c.waiting_for;
        // The profile path must have been known and the folder must be gone; an empty path would
        // prove nothing and fails too.
        EXPECT_FALSE(profile.empty() || fs::exists(profile)) << c.waiting_for;
        EXPECT_TRUE(session_folders().empty());
        EXPECT_TRUE(log.questions.empty()) << c.waiting_for;
        EXPECT_EQ(run->password, "");
    }
}

TEST_F(CertificationRun, RefusedCredentialsEndTheRunWithinTenSeconds) {
    site.set_scenario("steps=0&user=user1&pass=other");
    auto run = automation(true);
    // The general limit is 45 s, so an end within ten seconds shows that the refusal was
    // recognised on the page and not waited out.
    run->timeouts.default_timeout = seconds(45);
    Clock::time_point typing;
    run->status = [&](const std::string& line) {
        // The clock starts when the run reports that it is typing the credentials, which leaves
        // the start of the browser out of the measurement. The line then goes on to the log for
        // the later checks.
        if (line.starts_with("Συμπλήρωση κωδικών")) typing = Clock::now();
        log.status()(line);
    };
    EXPECT_EQ(failure_of(*run), "Η σύνδεση στο Taxisnet απέτυχε. Ελέγξτε το όνομα χρήστη και τον κωδικό.");
    const double took = seconds_between(typing, Clock::now());
    std::printf("refused sign-in: the run ended %.2f s after the credentials were typed\n", took);
    EXPECT_LT(took, 10.0);
    EXPECT_EQ(run->password, "");
    EXPECT_FALSE(log.said_containing(PASSWORD));
    expect_quit_leaves_nothing(run->driver);
}

TEST_F(CertificationRun, PageDialogsAreLeftToThePersonAndTheRunGoesOnAfterTheirAnswer) {
    const std::string credentials = std::string("&user=user1&pass=") + PASSWORD_QUERY;
    const struct {
        const char* dialog;
        std::string scenario;
        // The alert appears while the run is only waiting and needs no line. The confirm stands in
        // the way of a click, so the person is told, and only once however long the dialog stays.
        int dialog_lines;  // the run tells the person once when it must act itself
    } cases[] = {
        {"an alert during the SMS wait", "steps=0&save=link&sms_delay=200&sms_alert=1" + credentials, 0},
        {"a confirm before a click", "steps=2&confirm=1&save=link&sms_delay=0" + credentials, 1},
    };
    for (const auto& c : cases) {
        site.set_scenario(c.scenario);
        log.lines.clear();
        log.answers = {false};
        auto run = automation(true);
        BackgroundRun background(*run);
        ASSERT_TRUE(reported(log, "Άνοιγμα της υπηρεσίας docs.Pelora…")) << c.dialog;  // the browser is up
        const BrowserSessionPtr session = run->driver;
        ASSERT_TRUE(test::wait_for_page_dialog(session, seconds(30)).has_value()) << c.dialog;
        // The run keeps sending commands during this time, and none of them may close the dialog.
        // The check that follows has a limit of zero, so it finds only a dialog that is still
        // open.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the run keeps looking meanwhile
        ASSERT_TRUE(test::wait_for_page_dialog(session, seconds(0)).has_value()) << "still the person's";
        test::answer_page_dialog(session, true);
        background.join();

        // The message of the exception is reported first, because the assertion below would say
        // only that there is no result.
        if (background.failure()) {
            try {
                std::rethrow_exception(background.failure());
            } catch (const std::exception& error) {
                ADD_FAILURE() << c.dialog << ": " << error.what();
            }
        }
        ASSERT_TRUE(background.result().has_value()) << c.dialog;
        EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), PAGE_DIALOG_STATUS), c.dialog_lines)
            << c.dialog;
        if (c.dialog_lines > 0) {
            // The page stores the answer it received, which shows that the acceptance given by the
            // person reached it and not a dismissal by the driver.
            EXPECT_EQ(run->driver->execute_script("return sessionStorage.getItem('confirmed');"), "true");
        }
        expect_quit_leaves_nothing(background.result()->driver);
    }
}

}  // namespace
}  // namespace pelora
